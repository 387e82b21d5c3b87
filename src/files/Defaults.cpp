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

// A key's value as the file writes it; none where the key is absent.
using Text = std::optional<QByteArray>;

Text textOf(const std::optional<QVariant>& value)
{
    return value ? Text(ini::valueText(*value)) : std::nullopt;
}

Text textIn(const QMap<QString, QVariant>& values, const QString& key)
{
    const auto held = values.constFind(key);
    return held == values.cend() ? std::nullopt : Text(ini::valueText(*held));
}

// One change not on disk yet.
struct Change {
    // None: the key removed.
    std::optional<QVariant> value;
    // What the file held for the key when the change was made; unknown while it could not
    // be read.
    Text base;
    bool baseKnown = true;
    quint64 serial = 0;
};
using Changes = QMap<QString, Change>;

// What becomes of a change over what the file holds for its key now.
enum class Verdict {
    stands,    // still to be written
    inFile,    // the file holds it already
    overtaken, // the file changed the key since: its value stays
};

Verdict judge(const Change& change, const Text& onDisk)
{
    if (onDisk == textOf(change.value))
        return Verdict::inFile;
    // Made over the defaults of a file that could not be read: a key the file holds keeps
    // the file's value.
    if (change.baseKnown ? onDisk != change.base : onDisk.has_value())
        return Verdict::overtaken;
    return Verdict::stands;
}

// ---- the changes kept for the next start ----

const QString kChanges = QStringLiteral("changes");
const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");
const QString kBase = QStringLiteral("base");

QJsonValue textJson(const Text& text) { return text ? QJsonValue(QString::fromUtf8(*text)) : QJsonValue(QJsonValue::Null); }

QByteArray unsavedBytes(const Changes& changes)
{
    QJsonArray list;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        QJsonObject entry{{kKey, it.key()}, {kValue, textJson(textOf(it->value))}};
        if (it->baseKnown)
            entry.insert(kBase, textJson(it->base));
        list.append(entry);
    }
    return QJsonDocument(QJsonObject{{kChanges, list}}).toJson(QJsonDocument::Indented);
}

std::expected<Changes, QString> unsavedChanges(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("is not JSON (%1)").arg(error.errorString()));
    const QString notOurs = QStringLiteral("is not a record of unsaved settings");
    if (!document.isObject() || !document.object().value(kChanges).isArray())
        return std::unexpected(notOurs);
    Changes changes;
    for (const QJsonValue& entry : document.object().value(kChanges).toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue value = object.value(kValue);
        const QJsonValue base = object.value(kBase);
        const QString key = object.value(kKey).toString();
        if (key.isEmpty() || !(value.isString() || value.isNull()) || !(base.isString() || base.isNull() || base.isUndefined()))
            return std::unexpected(notOurs);
        Change change;
        if (value.isString()) {
            change.value = ini::valueFromText(value.toString().toUtf8());
            if (!change.value)
                return std::unexpected(notOurs);
        }
        change.baseKnown = !base.isUndefined();
        if (base.isString())
            change.base = base.toString().toUtf8();
        changes.insert(key, std::move(change));
    }
    return changes;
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
    QFile file(path);
    if (!file.exists())
        return std::optional<QByteArray>();
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QByteArray bytes = file.read(ini::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    return std::optional(std::move(bytes));
}

// ---- the writer's side of a save ----

struct SaveJob {
    QString path;
    // Beside the file, and where it goes when the file's folder takes nothing (read-only,
    // full).
    QStringList unsavedPaths;
    // The file as the program last read it, so an unchanged file is not read twice.
    bool known = false;
    std::optional<QByteArray> knownBytes;
    QMap<QString, QVariant> knownValues;
    Changes changes;
    int lockWaitMs = 0;
    // What is kept for the next start.
    bool unsavedOnDisk = false;
    QByteArray unsavedOnDiskBytes;
};

struct SaveResult {
    // The file as it stands once the save ends, when it was read under the lock.
    bool read = false;
    std::optional<QByteArray> bytes;
    QMap<QString, QVariant> values;
    // It exists and could not be read.
    bool unreadable = false;
    QString unreadableWhy;
    QStringList inFile;
    QStringList overtaken;
    // Empty where the save landed; `why` empty where it was said already.
    QString failure;
    QString why;
    bool unsavedOnDisk = false;
    QByteArray unsavedOnDiskBytes;
    // The failed save's changes are kept for the next start.
    bool kept = false;
    QString keptError;
};

void keepForNextStart(const SaveJob& job, SaveResult& result)
{
    const QByteArray bytes = unsavedBytes(job.changes);
    if (job.unsavedOnDisk && bytes == job.unsavedOnDiskBytes) {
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
        result.unsavedOnDisk = true;
        result.unsavedOnDiskBytes = bytes;
        return;
    }
    result.keptError = errors.join(QStringLiteral("; "));
}

SaveResult saveOnWriter(const SaveJob& job)
{
    SaveResult result;
    result.unsavedOnDisk = job.unsavedOnDisk;
    result.unsavedOnDiskBytes = job.unsavedOnDiskBytes;
    const auto fail = [&](const QString& kind, const QString& why) {
        result.failure = kind;
        result.why = why;
        keepForNextStart(job, result);
        return result;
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
        result.unreadable = true;
        result.unreadableWhy = read.error();
        return fail(QStringLiteral("unreadable"), {});
    }
    std::optional<QByteArray> now = *read;
    QMap<QString, QVariant> values;
    if (job.known && now == job.knownBytes) {
        values = job.knownValues;
    } else if (now) {
        values = ini::readFile(job.path, *now);
        // A file moved aside whole is no more.
        if (!QFileInfo::exists(job.path))
            now.reset();
    }
    result.read = true;
    result.bytes = now;
    result.values = values;
    QMap<QString, std::optional<QVariant>> writes;
    for (auto it = job.changes.cbegin(); it != job.changes.cend(); ++it) {
        switch (judge(*it, textIn(values, it.key()))) {
        case Verdict::inFile: result.inFile << it.key(); break;
        case Verdict::overtaken: result.overtaken << it.key(); break;
        case Verdict::stands: writes.insert(it.key(), it->value); break;
        }
    }
    if (!writes.isEmpty()) {
        const auto written = ini::checkedBytesToWrite(job.path, now.value_or(QByteArray()), writes);
        if (!written) {
            // Unkept damage is said where it was found.
            if (written.error().kind == ini::Refusal::Kind::unkeptDamage)
                return fail(QStringLiteral("kept nowhere else"), {});
            // The file stays as it is: what would be written would not read as meant.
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
        result.bytes = *written;
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
            if (*it)
                result.values.insert(it.key(), **it);
            else
                result.values.remove(it.key());
            result.inFile << it.key();
        }
    }
    lock.unlock();
    // Every change kept for the next start was in this save (it holds every change not on
    // disk when it began), or was given up since.
    if (result.unsavedOnDisk) {
        bool gone = true;
        for (const QString& path : job.unsavedPaths)
            gone = (QFile::remove(path) || !QFileInfo::exists(path)) && gone;
        if (gone) {
            result.unsavedOnDisk = false;
            result.unsavedOnDiskBytes.clear();
        }
    }
    return result;
}

} // namespace

struct IniDefaults::File {
    explicit File(QString path);
    ~File();

    // The file's values as last read or written, with what is not saved yet over them.
    QMap<QString, QVariant> values() const;
    std::optional<QVariant> valueOf(const QString& key) const;
    void set(const QString& key, std::optional<QVariant> value);
    // Reads the file when its bytes are not the ones last read or written; false when it
    // exists but cannot be read (said once).
    bool read();
    // Takes in what the file holds now: changes it overtook are given up, and those who
    // follow the keys whose values changed are told.
    void takeIn(const std::optional<QByteArray>& now, const QMap<QString, QVariant>& held);
    void loadUnsaved();
    void tellSetMeanwhile(const QStringList& keys);
    void saveSoon();
    // Hands what is not saved to the writer; `wait`: until it is done (the program quits, a
    // test).
    void save(int lockWaitMs, bool wait);
    void finish(const SaveResult& result, const Changes& sent);
    // Results the writer posted and nobody took yet.
    void takeResults();
    void failed(const QString& kind, const QString& why);
    void tell(const QString& kind, const QString& log, const QString& report);
    void cannotBeRead(const QString& why);
    void landed();
    void settleWaiting();
    bool settled(quint64 serial) const;
    void keysChanged(const QStringList& keys);
    void lastSave();
    // Waits until the writer has nothing left, what it tells taken in (which may hand it
    // more: a job that waited for the changes to settle).
    void drain();
    void start(std::function<void()> job);

    const QString path;
    const QStringList unsavedPaths;
    // The file's values and bytes as last read or written; none while it was missing.
    QMap<QString, QVariant> disk;
    std::optional<QByteArray> bytes;
    bool readOnce = false;
    // It exists and could not be read when last tried: the values are the defaults.
    bool unreadable = false;
    // What was read before it could not be read: none at all when it never could.
    bool diskKnown = true;
    Changes pending;
    quint64 lastSerial = 0;
    // The pending changes up to this one are kept for the next start.
    quint64 keptUpTo = 0;
    bool unsavedOnDisk = false;
    QByteArray unsavedOnDiskBytes;
    QString keptError;

    // The writer: one thread, so saves and every job in order with them land in order.
    QThreadPool writer;
    QObject saver;
    bool saveQueued = false;
    // A save is on the writer: the file is read again when it is done.
    bool saving = false;
    bool readWhenSaved = false;
    QMutex resultsMutex;
    QList<std::pair<SaveResult, Changes>> results;
    // Jobs waiting for every change up to a serial to settle.
    QList<std::pair<quint64, std::function<void()>>> waiting;
    quint64 jobsStarted = 0;

    QTimer retry;
    int retryMs = kFirstRetryMs;
    QSet<QString> told;
    bool failing = false;
    QString lastFailure;
    QString lastWhy;
    QElapsedTimer lockedOutSince;
    QList<IniDefaults*> owners;

    // Keys whose values changed in the operation under way, told at its end.
    int depth = 0;
    QSet<QString> changedKeys;
    struct Operation {
        explicit Operation(File& f) : file(f) { ++file.depth; }
        ~Operation()
        {
            if (--file.depth > 0 || file.changedKeys.isEmpty())
                return;
            QStringList keys(file.changedKeys.cbegin(), file.changedKeys.cend());
            keys.sort();
            file.changedKeys.clear();
            const QList<IniDefaults*> told = file.owners;
            for (IniDefaults* owner : told)
                emit owner->notifier().changed(keys);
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
    // Another writer holds the lock for the moment of its own save: told once it held it
    // this long.
    static constexpr int kLockPatienceMs = 1000;
};

IniDefaults::File::File(QString filePath)
    : path(std::move(filePath))
    , unsavedPaths(unsavedPathsOf(path))
{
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
        read();
        // The way may be free again (the lock let go, the folder writable).
        if (failing && !pending.isEmpty() && !saving)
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

IniDefaults::IniDefaults(const QString& path)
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
    if (m_file->readOnce)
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

QVariant IniDefaults::value(const QString& key) const { return m_file->valueOf(flatKey(key)).value_or(QVariant()); }

void IniDefaults::setValue(const QString& key, const QVariant& value) { m_file->set(flatKey(key), value); }

void IniDefaults::remove(const QString& key) { m_file->set(flatKey(key), std::nullopt); }

bool IniDefaults::contains(const QString& key) const { return m_file->valueOf(flatKey(key)).has_value(); }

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

bool IniDefaults::unreadable() const { return m_file->unreadable; }

bool IniDefaults::unsettled(const QString& key) const
{
    const auto change = m_file->pending.constFind(flatKey(key));
    return change != m_file->pending.cend() && !m_file->settled(change->serial);
}

void IniDefaults::inOrder(std::function<void()> job) { m_file->start(std::move(job)); }

void IniDefaults::whenSettled(std::function<void()> job)
{
    const bool now = std::all_of(m_file->pending.cbegin(), m_file->pending.cend(),
                                 [&](const Change& change) { return m_file->settled(change.serial); });
    if (now)
        return m_file->start(std::move(job));
    m_file->waiting.append({m_file->lastSerial, std::move(job)});
}

QMap<QString, QVariant> IniDefaults::File::values() const
{
    QMap<QString, QVariant> all = disk;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (it->value)
            all.insert(it.key(), *it->value);
        else
            all.remove(it.key());
    }
    return all;
}

std::optional<QVariant> IniDefaults::File::valueOf(const QString& key) const
{
    if (const auto change = pending.constFind(key); change != pending.cend())
        return change->value;
    const auto held = disk.constFind(key);
    return held == disk.cend() ? std::nullopt : std::optional(*held);
}

bool IniDefaults::File::settled(quint64 serial) const { return serial <= keptUpTo; }

void IniDefaults::File::keysChanged(const QStringList& keys)
{
    for (const QString& key : keys)
        changedKeys.insert(key);
}

void IniDefaults::File::set(const QString& key, std::optional<QVariant> value)
{
    Operation operation(*this);
    // What the key holds is what the file holds now (another program may have changed it)
    // with what is not saved yet over it; the same value again changes nothing.
    takeResults();
    read();
    const Text wanted = textOf(value);
    if (textOf(valueOf(key)) == wanted)
        return;
    const Text onDisk = textIn(disk, key);
    if (!saving && diskKnown && !unreadable && onDisk == wanted) {
        // Back to what the file holds, and no save of the key under way: nothing to save.
        pending.remove(key);
    } else {
        // The key's base stays what the file held when the first change of it was made: the
        // file has not changed it since, or that change was given up.
        const auto earlier = pending.constFind(key);
        Change change;
        change.value = std::move(value);
        change.baseKnown = earlier != pending.cend() ? earlier->baseKnown : diskKnown;
        change.base = earlier != pending.cend() ? earlier->base : onDisk;
        change.serial = ++lastSerial;
        pending.insert(key, std::move(change));
    }
    keysChanged({key});
    saveSoon();
}

bool IniDefaults::File::read()
{
    // The writer may be replacing it: read once it is done.
    if (saving) {
        readWhenSaved = true;
        return !unreadable;
    }
    const auto read = settingsBytes(path);
    if (!read) {
        // What was read before stays, and nothing is written over the file.
        if (!readOnce)
            diskKnown = false;
        readOnce = true;
        cannotBeRead(read.error());
        return false;
    }
    std::optional<QByteArray> now = *read;
    if (readOnce && !unreadable && now == bytes)
        return true;
    QMap<QString, QVariant> held = now ? ini::readFile(path, *now) : QMap<QString, QVariant>();
    // A file moved aside whole is no more.
    if (now && !QFileInfo::exists(path))
        now.reset();
    takeIn(now, held);
    return true;
}

void IniDefaults::File::cannotBeRead(const QString& why)
{
    unreadable = true;
    const QString name = QFileInfo(path).fileName();
    tell(QStringLiteral("unreadable"),
         QStringLiteral("%1 cannot be read (%2): running on the defaults, and it is not written over").arg(name, why),
         QStringLiteral("%1 cannot be read (%2); Velled runs on its defaults and does not write over it").arg(name, why));
}

void IniDefaults::File::takeIn(const std::optional<QByteArray>& now, const QMap<QString, QVariant>& held)
{
    Operation operation(*this);
    const QString name = QFileInfo(path).fileName();
    // The keys whose values may have changed: those the file changed, and those pending.
    QSet<QString> touched;
    for (auto it = disk.cbegin(); it != disk.cend(); ++it)
        if (const auto now = held.constFind(it.key()); now == held.cend() || *now != *it)
            touched.insert(it.key());
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (!disk.contains(it.key()))
            touched.insert(it.key());
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        touched.insert(it.key());
    QHash<QString, Text> before;
    for (const QString& key : std::as_const(touched))
        before.insert(key, textOf(valueOf(key)));
    const bool readableAgain = unreadable;
    if (readableAgain) {
        unreadable = false;
        told.remove(QStringLiteral("unreadable"));
        log::info(logSettings(), QStringLiteral("%1 can be read again").arg(name));
    }
    readOnce = true;
    bytes = now;
    disk = held;
    diskKnown = true;
    QStringList overtaken;
    QStringList setMeanwhile;
    for (auto it = pending.begin(); it != pending.end();) {
        switch (judge(*it, textIn(disk, it.key()))) {
        case Verdict::inFile:
            it = pending.erase(it);
            break;
        case Verdict::overtaken:
            (it->baseKnown ? overtaken : setMeanwhile) << it.key();
            it = pending.erase(it);
            break;
        case Verdict::stands:
            if (!it->baseKnown) {
                it->baseKnown = true;
                it->base = textIn(disk, it.key());
            }
            ++it;
            break;
        }
    }
    for (const QString& key : std::as_const(overtaken))
        log::info(logSettings(), QStringLiteral("%1 changed in %2 outside Velled; its value there stays over the change "
                                                "not saved yet")
                                     .arg(key, name));
    tellSetMeanwhile(setMeanwhile);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (textOf(valueOf(it.key())) != *it)
            changedKeys.insert(it.key());
    settleWaiting();
}

void IniDefaults::File::tellSetMeanwhile(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    // Set over the defaults, not over what the user stored: what the file holds wins, and
    // the user hears of it, since the views showed the other values.
    const QString name = QFileInfo(path).fileName();
    const QString listed = keys.join(QStringLiteral(", "));
    log::info(logSettings(), QStringLiteral("%1: %2 keys set while it could not be read keep the values it holds: %3")
                                 .arg(name)
                                 .arg(keys.size())
                                 .arg(listed));
    const QList<IniDefaults*> reported = owners;
    for (IniDefaults* owner : reported)
        owner->reportDamage(QStringLiteral("%1 can be read again; Velled now uses the values it holds for settings "
                                           "changed while it could not be read (%2)")
                                .arg(name, listed));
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
    QFile file(unsavedPath);
    const QString name = QFileInfo(unsavedPath).fileName();
    const auto damaged = [&](const QString& why) {
        log::error(logSettings(), QStringLiteral("%1 %2; the changes it keeps are not saved").arg(name, why));
        if (const auto moved = files::moveAside(unsavedPath, QDateTime::currentDateTimeUtc()))
            log::error(logSettings(), QStringLiteral("%1 kept as %2").arg(name, QFileInfo(*moved).fileName()));
    };
    if (!file.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    const QByteArray content = file.read(ini::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || content.size() > ini::kMaxFileBytes)
        return damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    const auto kept = unsavedChanges(content);
    if (!kept)
        return damaged(kept.error());
    unsavedOnDisk = true;
    unsavedOnDiskBytes = content;
    Operation operation(*this);
    const QMap<QString, QVariant> before = values();
    QStringList taken;
    QStringList overtaken;
    QStringList setMeanwhile;
    for (auto it = kept->cbegin(); it != kept->cend(); ++it) {
        // A change made since (this start) is newer.
        if (pending.contains(it.key()))
            continue;
        Change change = *it;
        change.serial = ++lastSerial;
        if (!unreadable) {
            const Verdict verdict = judge(change, textIn(disk, it.key()));
            if (verdict == Verdict::overtaken)
                (change.baseKnown ? overtaken : setMeanwhile) << it.key();
            if (verdict != Verdict::stands)
                continue;
            change.base = textIn(disk, it.key());
            change.baseKnown = true;
        }
        taken << it.key();
        pending.insert(it.key(), std::move(change));
    }
    // Kept on disk already.
    keptUpTo = lastSerial;
    if (!taken.isEmpty())
        log::info(logSettings(), QStringLiteral("%1: saving what the last run could not: %2")
                                     .arg(QFileInfo(path).fileName(), taken.join(QStringLiteral(", "))));
    if (!overtaken.isEmpty())
        log::info(logSettings(), QStringLiteral("%1: changed outside Velled since the last run; its values stay over "
                                                "what that run could not save: %2")
                                     .arg(QFileInfo(path).fileName(), overtaken.join(QStringLiteral(", "))));
    tellSetMeanwhile(setMeanwhile);
    const QMap<QString, QVariant> after = values();
    for (const QString& key : std::as_const(taken))
        if (textIn(before, key) != textIn(after, key))
            changedKeys.insert(key);
    saveSoon();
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

void IniDefaults::File::save(int lockWaitMs, bool wait)
{
    Operation operation(*this);
    takeResults();
    if (saving) {
        if (!wait)
            return;
        writer.waitForDone();
        takeResults();
    }
    // Nothing to save, and nothing kept for the next start that is not needed any more.
    if (pending.isEmpty() && !unsavedOnDisk)
        return;
    SaveJob job;
    job.path = path;
    job.unsavedPaths = unsavedPaths;
    job.known = readOnce && !unreadable;
    job.knownBytes = bytes;
    job.knownValues = disk;
    job.changes = pending;
    job.lockWaitMs = lockWaitMs;
    job.unsavedOnDisk = unsavedOnDisk;
    job.unsavedOnDiskBytes = unsavedOnDiskBytes;
    saving = true;
    start([this, job = std::move(job)] {
        SaveResult result = saveOnWriter(job);
        {
            QMutexLocker lock(&resultsMutex);
            results.append({std::move(result), job.changes});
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
    }
}

void IniDefaults::File::takeResults()
{
    QList<std::pair<SaveResult, Changes>> done;
    {
        QMutexLocker lock(&resultsMutex);
        done.swap(results);
    }
    Operation operation(*this);
    for (const auto& [result, sent] : std::as_const(done))
        finish(result, sent);
}

void IniDefaults::File::finish(const SaveResult& result, const Changes& sent)
{
    saving = false;
    unsavedOnDisk = result.unsavedOnDisk;
    unsavedOnDiskBytes = result.unsavedOnDiskBytes;
    // A change made while the save was on the writer keeps a base of the file as it was
    // before: where the save wrote the key, it is this program's own value now. (The saved
    // changes themselves are in the file: taken in below.)
    for (const QString& key : result.inFile) {
        const auto change = pending.find(key);
        const Change& written = sent[key];
        if (change != pending.end() && change->serial != written.serial && change->baseKnown
            && change->base == written.base)
            change->base = textOf(written.value);
    }
    if (result.kept) {
        quint64 upTo = 0;
        for (const Change& change : sent)
            upTo = std::max(upTo, change.serial);
        keptUpTo = std::max(keptUpTo, upTo);
        keptError.clear();
    } else if (!result.keptError.isEmpty() && keptError != result.keptError) {
        keptError = result.keptError;
        log::error(logSettings(), QStringLiteral("%1 not saved: %2; the changes not saved are not kept for the next "
                                                 "start either")
                                      .arg(IniDefaults::unsavedName, result.keptError));
    }
    if (result.unreadable)
        cannotBeRead(result.unreadableWhy);
    // What the writer read under the lock is the file as it stands: what changed in it is
    // taken in, and the changes it overtook are given up.
    if (result.read)
        takeIn(result.bytes, result.values);
    if (!result.failure.isEmpty())
        failed(result.failure, result.why);
    else if (pending.isEmpty())
        landed();
    settleWaiting();
    if (std::exchange(readWhenSaved, false))
        read();
    // Set while the save was on the writer, or a save that landed in part.
    if (!pending.isEmpty() && result.failure.isEmpty())
        saveSoon();
}

void IniDefaults::File::settleWaiting()
{
    bool settledAll = true;
    for (auto it = waiting.begin(); it != waiting.end();) {
        const quint64 upTo = it->first;
        const bool done = std::all_of(pending.cbegin(), pending.cend(),
                                      [&](const Change& change) { return change.serial > upTo || settled(change.serial); });
        if (done) {
            start(std::move(it->second));
            it = waiting.erase(it);
        } else {
            settledAll = false;
            ++it;
        }
    }
    if (settledAll && std::all_of(pending.cbegin(), pending.cend(), [&](const Change& c) { return settled(c.serial); })) {
        const QList<IniDefaults*> told = owners;
        for (IniDefaults* owner : told)
            emit owner->notifier().settled();
    }
}

void IniDefaults::File::failed(const QString& kind, const QString& why)
{
    failing = true;
    lastFailure = kind;
    lastWhy = why;
    if (kind == u"lock held") {
        if (!lockedOutSince.isValid())
            lockedOutSince.start();
    } else {
        lockedOutSince.invalidate();
    }
    // Said already where it was found (the reader says what it does not write over).
    const bool toldElsewhere = why.isEmpty();
    if (!toldElsewhere && (kind != u"lock held" || lockedOutSince.hasExpired(kLockPatienceMs))) {
        const QString name = QFileInfo(path).fileName();
        tell(kind, QStringLiteral("%1 not saved: %2; the change is kept and saved again").arg(name, why),
             QStringLiteral("%1 not saved: %2; Velled keeps the change and saves it again").arg(name, why));
    }
    if (!QCoreApplication::instance() || retry.isActive())
        return;
    retry.start(retryMs);
    retryMs = std::min(retryMs * 2, kLastRetryMs);
}

void IniDefaults::File::tell(const QString& kind, const QString& log, const QString& report)
{
    if (told.contains(kind))
        return;
    told.insert(kind);
    log::error(logSettings(), log);
    const QList<IniDefaults*> reported = owners;
    for (IniDefaults* owner : reported)
        owner->reportDamage(report);
}

void IniDefaults::File::landed()
{
    retry.stop();
    retryMs = kFirstRetryMs;
    lockedOutSince.invalidate();
    told.clear();
    lastFailure.clear();
    lastWhy.clear();
    if (std::exchange(failing, false))
        log::info(logSettings(), QStringLiteral("%1 saved").arg(QFileInfo(path).fileName()));
}

void IniDefaults::File::lastSave()
{
    Operation operation(*this);
    retry.stop();
    save(kLastLockWaitMs, true);
    drain();
    if (pending.isEmpty())
        return;
    // Said whatever was said before: the user was told the change is saved again.
    QStringList keys = pending.keys();
    const QString name = QFileInfo(path).fileName();
    const QString why = !lastWhy.isEmpty()           ? lastWhy
                        : lastFailure == u"unreadable" ? QStringLiteral("it cannot be read")
                                                       : QStringLiteral("what could not be read in it is kept nowhere else");
    const bool kept = std::all_of(pending.cbegin(), pending.cend(), [&](const Change& c) { return settled(c.serial); });
    if (kept)
        log::error(logSettings(), QStringLiteral("%1 not saved before quitting: %2; kept in %3 and saved at the next "
                                                 "start: %4")
                                      .arg(name, why, IniDefaults::unsavedName, keys.join(QStringLiteral(", "))));
    else
        log::error(logSettings(), QStringLiteral("%1 not saved before quitting: %2; and %3 could not keep them (%4): "
                                                 "lost: %5")
                                      .arg(name, why, IniDefaults::unsavedName, keptError, keys.join(QStringLiteral(", "))));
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
