#include "files/Defaults.h"

#include "files/FileIO.h"
#include "files/IniFormat.h"
#include "files/Log.h"
#include "files/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QStorageInfo>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <utility>

namespace velled {

namespace {

// QSettings treats "/" and "\" as group separators; keep keys flat so a key with
// slashes cannot reach into another group.
QString flatKey(const QString& key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    k.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return k;
}

// A write that failed for want of room: the disk has none left for this user.
bool diskIsFull(const QString& folder)
{
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() < 4096;
}

} // namespace

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true" || s == u"1" || s == u"yes")
            return true;
        if (s == u"false" || s == u"0" || s == u"no")
            return false;
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        return n != 0;
    return std::nullopt;
}

bool Defaults::boolValue(const QString& key, bool fallback) const
{
    return boolValue(key).value_or(fallback);
}

std::optional<qint64> Defaults::intValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

qint64 Defaults::intValue(const QString& key, qint64 fallback) const
{
    return intValue(key).value_or(fallback);
}

std::optional<double> Defaults::doubleValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

double Defaults::doubleValue(const QString& key, double fallback) const
{
    return doubleValue(key).value_or(fallback);
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    // A hand-edited INI value with commas (1,7) reads back as a list: it is the text
    // with its commas.
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
        if (const auto items = stringListValue(key))
            return items->join(u',');
        return std::nullopt;
    }
    if (v.canConvert<QString>())
        return v.toString();
    return std::nullopt;
}

QString Defaults::stringValue(const QString& key, const QString& fallback) const
{
    return stringValue(key).value_or(fallback);
}

std::optional<QStringList> Defaults::stringListValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& item : v.toList()) {
            if (!item.canConvert<QString>())
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    }
    // INI stores a one-element list as a plain string.
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    return std::nullopt;
}

std::optional<QByteArray> Defaults::bytesValue(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return std::nullopt;
}

Defaults::Defaults() : m_notifier(std::make_unique<DefaultsNotifier>()) {}

Defaults::~Defaults() = default;

QMetaObject::Connection Defaults::follow(QObject* context, const QStringList& keys, std::function<void()> onChange) const
{
    return QObject::connect(m_notifier.get(), &DefaultsNotifier::changed, context,
                            [keys, onChange = std::move(onChange)](const QStringList& changed) {
                                if (keys.isEmpty()
                                    || std::any_of(changed.begin(), changed.end(),
                                                   [&](const QString& key) { return keys.contains(key); }))
                                    onChange();
                            });
}

void Defaults::setDamageReporter(std::function<void(const QString& report)> reporter)
{
    m_damageReporter = std::move(reporter);
    if (!m_damageReporter)
        return;
    const QStringList unreported = std::exchange(m_unreportedDamage, {});
    for (const QString& report : unreported)
        m_damageReporter(report);
}

void Defaults::reportDamage(const QString& report)
{
    if (m_damageReporter)
        m_damageReporter(report);
    else
        m_unreportedDamage.append(report);
}

namespace {

using Text = SettingsLedger::Text;
using Change = SettingsLedger::Change;
using Changes = SettingsLedger::Changes;
using Verdict = SettingsLedger::Verdict;

Text textIn(const QMap<QString, QVariant>& values, const QString& key)
{
    const auto held = values.constFind(key);
    return held == values.cend() ? std::nullopt : Text(ini::valueText(*held));
}

// Where the changes not saved are kept: beside the file, or in the program's state folder
// when the file's folder takes nothing, under a name of the file's own.
QStringList unsavedPathsOf(const QString& path)
{
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return {QFileInfo(file).absolutePath() + u'/' + IniDefaults::unsavedName,
            paths::logDir() + QStringLiteral("/UnsavedSettings-") + QString::fromLatin1(hash) + QStringLiteral(".json")};
}

// The settings file's bytes (none while it is missing), or why it cannot be read.
std::expected<std::optional<QByteArray>, QString> settingsBytes(const QString& path)
{
    files::ReadResult read = files::readAll(path, ini::kMaxFileBytes + 1);
    switch (read.status) {
    case files::ReadStatus::Missing: return std::optional<QByteArray>();
    case files::ReadStatus::Unreadable: return std::unexpected(read.error);
    case files::ReadStatus::Ok: break;
    }
    return std::optional(std::move(read.data));
}

// ---- the writer's side of a save ----

struct Withdrawn {
    QMutex mutex;
    QSet<quint64> serials;
    bool contains(quint64 serial)
    {
        QMutexLocker lock(&mutex);
        return serials.contains(serial);
    }
};

struct SaveJob {
    QString path;
    // Beside the file, and where it goes when the file's folder takes nothing (read-only,
    // full).
    QStringList unsavedPaths;
    // The file as the program last read it, so an unchanged file is not read twice.
    bool known = false;
    std::optional<QByteArray> knownBytes;
    QMap<QString, QVariant> knownValues;
    SettingsLedger::Save save;
    int lockWaitMs = 0;
    // The reader keeps copies of damaged files aside: one reading at a time.
    QMutex* reading = nullptr;
    // Changes of this save given up since it was handed over.
    std::shared_ptr<Withdrawn> withdrawn;
};

struct WriterResult {
    SettingsLedger::SaveResult result;
    // The file as the writer left it, when it read it under the lock.
    bool read = false;
    std::optional<QByteArray> bytes;
    QMap<QString, QVariant> values;
};

// One of the paths holds exactly these bytes.
bool copyHolds(const QStringList& paths, const QByteArray& bytes)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.read(bytes.size() + 1) == bytes)
            return true;
    }
    return false;
}

// Removes every copy; whether none is left.
bool removeCopies(const QStringList& paths)
{
    bool gone = true;
    for (const QString& path : paths)
        gone = (QFile::remove(path) || !QFileInfo::exists(path)) && gone;
    return gone;
}

// What did not land is kept for the next start: the changes the file has not taken or
// given up already.
void keepForNextStart(const SaveJob& job, SettingsLedger::SaveResult& result)
{
    Changes kept;
    for (auto it = job.save.changes.cbegin(); it != job.save.changes.cend(); ++it) {
        const auto verdict = result.verdicts.constFind(it.key());
        if (verdict == result.verdicts.cend() || verdict->kind == Verdict::Kind::stands)
            kept.insert(it.key(), *it);
    }
    if (kept.isEmpty()) {
        result.kept = true;
        if (!job.save.keptCopy || removeCopies(job.unsavedPaths)) {
            result.keptCopy = false;
            result.keptBytes.clear();
        }
        return;
    }
    const QByteArray bytes = SettingsLedger::keptBytesOf(kept, result.refusedOver, result.refusedOver.isEmpty() ? QString() : result.why);
    // Written before and still there as written: nothing to write.
    if (job.save.keptCopy && bytes == job.save.keptBytes && copyHolds(job.unsavedPaths, bytes)) {
        result.kept = true;
        return;
    }
    files::WriteOptions options;
    options.tempName = files::TempName::Hidden;
    options.newFileMode = 0600;
    QStringList errors;
    for (const QString& path : job.unsavedPaths) {
        if (!paths::ensureDir(QFileInfo(path).absolutePath())) {
            errors << QStringLiteral("its folder cannot be made");
            continue;
        }
        if (const auto written = files::writeAtomically(path, bytes, options); !written) {
            errors << written.error();
            continue;
        }
        // One copy only: an older one elsewhere would come back.
        for (const QString& other : job.unsavedPaths)
            if (other != path)
                QFile::remove(other);
        result.kept = true;
        result.keptCopy = true;
        result.keptBytes = bytes;
        return;
    }
    result.keptError = errors.join(QStringLiteral("; "));
}

WriterResult saveOnWriter(const SaveJob& job)
{
    WriterResult out;
    SettingsLedger::SaveResult& result = out.result;
    result.keptCopy = job.save.keptCopy;
    result.keptBytes = job.save.keptBytes;
    const auto fail = [&](const QString& kind, const QString& why) {
        result.failure = kind;
        result.why = why;
        keepForNextStart(job, result);
        return out;
    };
    const QFileInfo info(job.path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("folder"), QStringLiteral("its folder cannot be made"));
    // Other programs that write the file through QSettings take the same lock. The file is
    // read again under it, so what another holder saved meanwhile is written over by
    // nothing but the keys set here.
    const QString lockName = info.fileName() + QStringLiteral(".lock");
    QLockFile lock(job.path + QStringLiteral(".lock"));
    if (!lock.tryLock(job.lockWaitMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            if (QFileInfo(job.path + QStringLiteral(".lock")).isDir())
                return fail(QStringLiteral("lock is a folder"), QStringLiteral("its lock %1 is a folder").arg(lockName));
            return fail(QStringLiteral("lock held"), QStringLiteral("another program holds its lock %1").arg(lockName));
        case QLockFile::PermissionError:
            return fail(QStringLiteral("read-only"),
                        QStringLiteral("its lock %1 cannot be made: its folder is read-only").arg(lockName));
        default:
            if (diskIsFull(info.absolutePath()))
                return fail(QStringLiteral("full"), QStringLiteral("the disk is full"));
            return fail(QStringLiteral("lock"), QStringLiteral("its lock %1 cannot be made").arg(lockName));
        }
    }
    const auto read = settingsBytes(job.path);
    if (!read) {
        result.unreadableWhy = read.error();
        return fail(QStringLiteral("unreadable"), {});
    }
    std::optional<QByteArray> now = *read;
    QMap<QString, QVariant> values;
    if (job.known && now == job.knownBytes) {
        values = job.knownValues;
    } else if (now) {
        QMutexLocker reading(job.reading);
        values = ini::readFile(job.path, *now);
        // A file moved aside whole is no more.
        if (!QFileInfo::exists(job.path))
            now.reset();
    }
    out.read = true;
    out.bytes = now;
    out.values = values;
    QMap<QString, std::optional<QVariant>> writes;
    for (auto it = job.save.changes.cbegin(); it != job.save.changes.cend(); ++it) {
        if (job.withdrawn->contains(it->serial)) {
            result.verdicts.insert(it.key(), Verdict{Verdict::Kind::overtaken, it->value, {}});
            continue;
        }
        const auto form = job.save.forms.constFind(it.key());
        const Verdict verdict = SettingsLedger::judge(
            *it, textIn(values, it.key()), form == job.save.forms.cend() ? std::nullopt : std::optional(*form));
        result.verdicts.insert(it.key(), verdict);
        if (verdict.kind == Verdict::Kind::stands)
            writes.insert(it.key(), verdict.value);
    }
    if (!writes.isEmpty()) {
        const auto written = ini::checkedBytesToWrite(job.path, now.value_or(QByteArray()), writes);
        if (!written) {
            // Unkept damage is said where it was found.
            if (written.error().kind == ini::Refusal::Kind::unkeptDamage)
                return fail(QStringLiteral("kept nowhere else"), {});
            // The file stays as it is: what would be written would not read as meant.
            result.refusedOver = SettingsLedger::fingerprint(now);
            return fail(QStringLiteral("refused"), written.error().why);
        }
        if (*written != now) {
            // Not QSaveFile: on a full disk it can put an empty file in place of the file.
            if (const auto saved = files::writeAtomically(job.path, *written); !saved) {
                if (diskIsFull(info.absolutePath()))
                    return fail(QStringLiteral("full"), QStringLiteral("the disk is full"));
                return fail(saved.error(), saved.error());
            }
        }
        out.bytes = *written;
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
            if (*it)
                out.values.insert(it.key(), **it);
            else
                out.values.remove(it.key());
        }
    }
    lock.unlock();
    // Every change kept for the next start was in this save (it holds every change not on
    // disk when it began), or was given up since.
    if (result.keptCopy && removeCopies(job.unsavedPaths)) {
        result.keptCopy = false;
        result.keptBytes.clear();
    }
    return out;
}

} // namespace

struct IniDefaults::File {
    explicit File(QString path);
    ~File();

    void set(const QString& key, std::optional<QVariant> value);
    // Reads the file when its bytes are not the ones last read or written; false when it
    // exists but cannot be read. `writer`: what the writer read, used where the bytes are
    // the same.
    bool read(const WriterResult* writer = nullptr);
    void loadUnsaved();
    void saveSoon();
    // Hands what is not saved to the writer; `wait`: until it is done (the program quits, a
    // test); `force`: also a save the file refused and nothing changed since.
    void save(int lockWaitMs, bool wait, bool force = false);
    // Results the writer posted and nobody took yet.
    void takeResults();
    // Does what the ledger decided: says it, tells those who follow, saves, retries.
    void act();
    void settleWaiting(bool resultTaken);
    void lastSave();
    // Waits until the writer has nothing left, what it tells taken in (which may hand it
    // more: a job that waited for the changes to settle).
    void drain();
    void start(std::function<void()> job);

    const QString path;
    const QStringList unsavedPaths;
    SettingsLedger ledger;
    QMutex reading;
    // What the save on the writer is no longer to write.
    std::shared_ptr<Withdrawn> withdrawn;

    // The writer: one thread, so saves and every job in order with them land in order.
    QThreadPool writer;
    QObject saver;
    bool saveQueued = false;
    QMutex resultsMutex;
    QList<WriterResult> results;
    bool resultTaken = false;
    // Jobs waiting for every change up to a serial to settle.
    QList<std::pair<quint64, std::function<void()>>> waiting;
    quint64 jobsStarted = 0;
    bool wasSettled = true;

    QTimer retry;
    int retryMs = kFirstRetryMs;
    QElapsedTimer clock;
    QList<IniDefaults*> owners;

    // What the ledger decided in the operation under way is done at its end.
    int depth = 0;
    struct Operation {
        explicit Operation(File& f) : file(f) { ++file.depth; }
        ~Operation()
        {
            if (--file.depth == 0)
                file.act();
        }
        File& file;
    };

    std::unique_ptr<QFileSystemWatcher> watch;
    QTimer lookSoon;
    bool fileTouched = false;
    QByteArray lastLooked;
    QByteArray lookedAt() const;

    static constexpr int kLockWaitMs = 4;
    static constexpr int kLastLockWaitMs = 1000;
    static constexpr int kFirstRetryMs = 250;
    static constexpr int kLastRetryMs = 8000;
};

IniDefaults::File::File(QString filePath)
    : path(std::move(filePath))
    , unsavedPaths(unsavedPathsOf(path))
    , ledger(QFileInfo(path).fileName())
{
    clock.start();
    writer.setMaxThreadCount(1);
    // One thread for the file's life: a save pays for no thread of its own.
    writer.setExpiryTimeout(-1);
    retry.setSingleShot(true);
    QObject::connect(&retry, &QTimer::timeout, &saver, [this] { save(kLockWaitMs, false); });
    if (!QCoreApplication::instance())
        return;
    // A hand edit is seen at once. An editor that saves by replacing the file leaves the
    // old one watched no more: the folder is watched too, and the file added again.
    lookSoon.setSingleShot(true);
    lookSoon.setInterval(100);
    QObject::connect(&lookSoon, &QTimer::timeout, &saver, [this] {
        // A save's own lock file comes and goes in the folder: a folder that changed only so
        // is nothing new. Without this a save that keeps failing would make itself try again
        // at once, for as long as it fails.
        const QByteArray now = lookedAt();
        if (!std::exchange(fileTouched, false) && now == lastLooked)
            return;
        lastLooked = now;
        const QString file = QFileInfo(path).absoluteFilePath();
        if (watch && !watch->files().contains(file) && QFileInfo::exists(file))
            watch->addPath(file);
        Operation operation(*this);
        takeResults();
        read();
        // The way may be free again (the lock let go, the folder writable).
        if (ledger.retry() == SettingsLedger::Retry::onSchedule && !ledger.saving())
            saveSoon();
    });
    watch = std::make_unique<QFileSystemWatcher>();
    QDir().mkpath(QFileInfo(path).absolutePath());
    watch->addPath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path))
        watch->addPath(QFileInfo(path).absoluteFilePath());
    lastLooked = lookedAt();
    QObject::connect(watch.get(), &QFileSystemWatcher::fileChanged, &saver, [this] {
        fileTouched = true;
        lookSoon.start();
    });
    QObject::connect(watch.get(), &QFileSystemWatcher::directoryChanged, &saver, [this] { lookSoon.start(); });
}

QByteArray IniDefaults::File::lookedAt() const
{
    // What says the file or the way to it changed: the file's identity, times, size and
    // access, the folder's access, and whether a lock file is there.
    QByteArray seen;
    const auto add = [&seen](const QString& at, bool whole) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0) {
            seen += "-;";
            return;
        }
        seen += QByteArray::number(quint64(st.st_mode)) + ',' + QByteArray::number(quint64(st.st_uid)) + ',';
        if (whole)
            seen += QByteArray::number(quint64(st.st_dev)) + ',' + QByteArray::number(quint64(st.st_ino)) + ',' +
                    QByteArray::number(qint64(st.st_size)) + ',' + QByteArray::number(qint64(st.st_mtim.tv_sec)) +
                    '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ',' +
                    QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
        seen += ';';
    };
    add(path, true);
    add(QFileInfo(path).absolutePath(), false);
    seen += QFileInfo::exists(path + QStringLiteral(".lock")) ? "locked" : "free";
    return seen;
}

IniDefaults::File::~File()
{
    writer.waitForDone();
}

namespace {

struct OpenFiles {
    QMutex mutex;
    QHash<QString, std::weak_ptr<IniDefaults::File>> files;
};

OpenFiles& openFiles()
{
    static OpenFiles open;
    return open;
}

} // namespace

std::shared_ptr<IniDefaults::File> IniDefaults::fileAt(const QString& path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QMutexLocker lock(&openFiles().mutex);
    if (std::shared_ptr<File> open = openFiles().files.value(key).lock())
        return open;
    openFiles().files.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto file = std::make_shared<File>(path);
    openFiles().files.insert(key, file);
    return file;
}

QStringList IniDefaults::unsavedPathsFor(const QString& path) { return unsavedPathsOf(path); }

void IniDefaults::syncEvery()
{
    QList<std::shared_ptr<File>> open;
    {
        QMutexLocker lock(&openFiles().mutex);
        for (const auto& file : std::as_const(openFiles().files))
            if (auto held = file.lock())
                open << held;
    }
    for (const auto& file : std::as_const(open)) {
        File::Operation operation(*file);
        file->save(File::kLockWaitMs, true);
        file->drain();
    }
}

IniDefaults::IniDefaults(const QString& path, const QHash<QString, ItemsForm>& items)
    : m_watch(std::make_unique<ini::DamageWatch>(path,
                                                 [this](const QString& report) {
                                                     // The writer reads the file too: told on this side.
                                                     QMetaObject::invokeMethod(
                                                         &notifier(), [this, report] { reportDamage(report); },
                                                         Qt::AutoConnection);
                                                 }))
    , m_file(fileAt(path))
{
    m_file->owners.append(this);
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        m_file->ledger.setItemsForm(flatKey(it.key()), *it);
    if (m_file->ledger.readOnce())
        return;
    File::Operation operation(*m_file);
    m_file->read();
    m_file->loadUnsaved();
}

IniDefaults::~IniDefaults()
{
    // Nothing the writer does may reach this one once it is gone.
    m_file->writer.waitForDone();
    if (m_file->owners.size() == 1)
        m_file->lastSave();
    else
        m_file->save(File::kLockWaitMs, true);
    m_file->owners.removeOne(this);
    // A report the writer posted for this one goes with it.
    m_watch.reset();
}

QVariant IniDefaults::value(const QString& key) const { return m_file->ledger.value(flatKey(key)).value_or(QVariant()); }

void IniDefaults::setValue(const QString& key, const QVariant& value)
{
    // A value the file cannot keep would make every later save fail: refused here, at once.
    if (const std::optional<QString> why = ini::unwritable(value)) {
        log::error(logSettings(), QStringLiteral("%1 not set: %2").arg(flatKey(key), *why));
        return;
    }
    m_file->set(flatKey(key), value);
}

void IniDefaults::remove(const QString& key) { m_file->set(flatKey(key), std::nullopt); }

bool IniDefaults::contains(const QString& key) const { return m_file->ledger.value(flatKey(key)).has_value(); }

void IniDefaults::sync()
{
    File::Operation operation(*m_file);
    m_file->save(File::kLockWaitMs, true);
    m_file->drain();
}

void IniDefaults::reload()
{
    File::Operation operation(*m_file);
    m_file->takeResults();
    m_file->read();
}

QString IniDefaults::filePath() const { return m_file->path; }

bool IniDefaults::unreadable() const { return m_file->ledger.isUnreadable(); }

bool IniDefaults::saving() const { return m_file->ledger.saving(); }

bool IniDefaults::unsettled(const QString& key) const { return m_file->ledger.unsettled(flatKey(key)); }

void IniDefaults::mergeItems(const QString& key, ItemsForm form) { m_file->ledger.setItemsForm(flatKey(key), form); }

void IniDefaults::inOrder(std::function<void()> job) { m_file->start(std::move(job)); }

void IniDefaults::whenSettled(std::function<void()> job)
{
    if (m_file->ledger.allSettled())
        return m_file->start(std::move(job));
    m_file->waiting.append({m_file->ledger.lastSerial(), std::move(job)});
}

void IniDefaults::File::set(const QString& key, std::optional<QVariant> value)
{
    Operation operation(*this);
    // A change is made over the file as it is now (another program may have changed it,
    // whatever the writer is doing), with what is not saved yet over it.
    const std::optional<QVariant> shown = ledger.value(key);
    takeResults();
    read();
    ledger.set(key, std::move(value), shown);
}

bool IniDefaults::File::read(const WriterResult* writer)
{
    Operation operation(*this);
    const auto read = settingsBytes(path);
    if (!read) {
        // What was read before stays, and nothing is written over the file.
        ledger.unreadable(read.error());
        return false;
    }
    std::optional<QByteArray> now = *read;
    if (ledger.knows(now))
        return true;
    if (writer && writer->read && writer->bytes == now) {
        ledger.read(now, writer->values);
        return true;
    }
    QMap<QString, QVariant> held;
    if (now) {
        QMutexLocker locked(&reading);
        held = ini::readFile(path, *now);
        // A file moved aside whole is no more.
        if (!QFileInfo::exists(path))
            now.reset();
    }
    ledger.read(now, held);
    return true;
}

void IniDefaults::File::loadUnsaved()
{
    QString unsavedPath;
    for (const QString& candidate : unsavedPaths) {
        const QFileInfo info(candidate);
        if (info.exists() && (unsavedPath.isEmpty() || info.lastModified() > QFileInfo(unsavedPath).lastModified()))
            unsavedPath = candidate;
    }
    if (unsavedPath.isEmpty())
        return;
    Operation operation(*this);
    QFile file(unsavedPath);
    const QString name = QFileInfo(unsavedPath).fileName();
    const auto damaged = [&](const QString& why, const QStringList& keys) {
        const auto moved = files::moveAside(unsavedPath, QDateTime::currentDateTimeUtc());
        ledger.keptAtStartDamaged(name, why, keys, moved ? QFileInfo(*moved).fileName() : QString());
    };
    if (!file.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()), {});
    const QByteArray content = file.read(ini::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || content.size() > ini::kMaxFileBytes)
        return damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()), {});
    QString why;
    QStringList keys;
    if (!SettingsLedger::keptFrom(content, &why, &keys))
        return damaged(why, keys);
    ledger.keptAtStart(content);
}

void IniDefaults::File::saveSoon()
{
    if (saveQueued || !QCoreApplication::instance())
        return;
    saveQueued = true;
    QMetaObject::invokeMethod(
        &saver,
        [this] {
            saveQueued = false;
            save(kLockWaitMs, false);
        },
        Qt::QueuedConnection);
}

void IniDefaults::File::save(int lockWaitMs, bool wait, bool force)
{
    Operation operation(*this);
    takeResults();
    if (ledger.saving()) {
        if (!wait)
            return;
        writer.waitForDone();
        takeResults();
    }
    std::optional<SettingsLedger::Save> save = ledger.handOver(force);
    if (!save)
        return;
    SaveJob job;
    job.path = path;
    job.unsavedPaths = unsavedPaths;
    job.known = ledger.readOnce() && !ledger.isUnreadable();
    job.knownBytes = ledger.diskBytes();
    job.knownValues = ledger.disk();
    job.save = std::move(*save);
    job.lockWaitMs = lockWaitMs;
    job.reading = &reading;
    withdrawn = std::make_shared<Withdrawn>();
    job.withdrawn = withdrawn;
    start([this, job = std::move(job)] {
        WriterResult result = saveOnWriter(job);
        {
            QMutexLocker lock(&resultsMutex);
            results.append(std::move(result));
        }
        QMetaObject::invokeMethod(&saver, [this] { takeResults(); }, Qt::QueuedConnection);
    });
    if (wait) {
        writer.waitForDone();
        takeResults();
    }
}

void IniDefaults::File::start(std::function<void()> job)
{
    ++jobsStarted;
    writer.start(std::move(job));
}

void IniDefaults::File::drain()
{
    Operation operation(*this);
    for (quint64 seen = ~quint64(0); seen != jobsStarted;) {
        seen = jobsStarted;
        writer.waitForDone();
        takeResults();
        // What the answers decided may hand the writer more (a job that waited for the
        // changes to settle, a save of a change made by one who follows them).
        act();
    }
}

void IniDefaults::File::takeResults()
{
    QList<WriterResult> done;
    {
        QMutexLocker lock(&resultsMutex);
        done.swap(results);
    }
    if (done.isEmpty())
        return;
    Operation operation(*this);
    for (const WriterResult& result : std::as_const(done)) {
        ledger.saved(result.result, clock.elapsed());
        // The file as it stands now, which may be newer than what the writer saw: another
        // program may have changed it since.
        read(&result);
    }
    resultTaken = true;
}

void IniDefaults::File::act()
{
    // Taken first: a follower told below may change a setting, an operation of its own.
    SettingsLedger::Decisions decisions = ledger.take();
    if (!decisions.withdrawn.isEmpty() && withdrawn) {
        QMutexLocker lock(&withdrawn->mutex);
        for (const quint64 serial : std::as_const(decisions.withdrawn))
            withdrawn->serials.insert(serial);
    }
    for (const SettingsLedger::Said& said : std::as_const(decisions.said)) {
        if (!said.log.isEmpty())
            (said.error ? log::error : log::info)(logSettings(), said.log);
        if (!said.report.isEmpty()) {
            const QList<IniDefaults*> reported = owners;
            for (IniDefaults* owner : reported)
                owner->reportDamage(said.report);
        }
    }
    switch (ledger.retry()) {
    case SettingsLedger::Retry::none:
        retry.stop();
        retryMs = kFirstRetryMs;
        break;
    case SettingsLedger::Retry::onSchedule:
        if (decisions.failed && QCoreApplication::instance() && !retry.isActive()) {
            retry.start(retryMs);
            retryMs = std::min(retryMs * 2, kLastRetryMs);
        }
        break;
    case SettingsLedger::Retry::whenTheFileChanges: retry.stop(); break;
    }
    if (!decisions.changed.isEmpty()) {
        const QList<IniDefaults*> told = owners;
        for (IniDefaults* owner : told)
            emit owner->notifier().changed(decisions.changed);
    }
    settleWaiting(std::exchange(resultTaken, false));
    if (decisions.save)
        saveSoon();
}

void IniDefaults::File::settleWaiting(bool resultTaken)
{
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (ledger.settledUpTo(it->first)) {
            start(std::move(it->second));
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    const bool settled = ledger.allSettled();
    if (settled && (!wasSettled || resultTaken)) {
        const QList<IniDefaults*> told = owners;
        for (IniDefaults* owner : told)
            emit owner->notifier().settled();
    }
    wasSettled = settled;
}

void IniDefaults::File::lastSave()
{
    Operation operation(*this);
    retry.stop();
    save(kLastLockWaitMs, true, true);
    drain();
    ledger.quit();
}

QVariant MemoryDefaults::value(const QString& key) const { return m_values.value(key); }

void MemoryDefaults::setValue(const QString& key, const QVariant& value)
{
    const auto held = m_values.constFind(key);
    if (held != m_values.cend() && ini::valueText(*held) == ini::valueText(value) && held->typeId() == value.typeId())
        return;
    m_values.insert(key, value);
    emit notifier().changed({key});
}

void MemoryDefaults::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        emit notifier().changed({key});
}

bool MemoryDefaults::contains(const QString& key) const { return m_values.contains(key); }

} // namespace velled
