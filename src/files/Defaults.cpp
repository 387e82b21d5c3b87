#include "files/Defaults.h"

#include "files/FileIO.h"
#include "files/IniFormat.h"
#include "files/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QStorageInfo>
#include <QTimer>

#include <cmath>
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

struct IniDefaults::File {
    explicit File(QString path) : path(std::move(path))
    {
        retry.setSingleShot(true);
        QObject::connect(&retry, &QTimer::timeout, &saver, [this] { save(kLockWaitMs); });
    }

    void set(const QString& key, std::optional<QVariant> value);
    // Reads the file when its bytes are not the ones last read or written; false when it
    // exists but cannot be read (said once).
    bool read();
    // `lockWaitMs`: how long to wait for the lock.
    void save(int lockWaitMs);
    // A failure of one kind: said once (the log, the owners' reporters) until a save lands,
    // and the save made again on a timer.
    void failed(const QString& kind, const QString& why);
    void tell(const QString& kind, const QString& log, const QString& report);
    void landed();

    const QString path;
    // The file's values as last read or written, with what is not saved yet over them.
    QMap<QString, QVariant> values;
    // Set (a value) or removed (none) and not saved yet.
    QMap<QString, std::optional<QVariant>> unsaved;
    // The file's bytes as last read or written; none while it was missing.
    std::optional<QByteArray> bytes;
    bool readOnce = false;
    // It exists and could not be read when last tried.
    bool unreadable = false;
    // Posts the save to the event loop of the thread it was made in.
    QObject saver;
    bool saveQueued = false;
    QTimer retry;
    int retryMs = kFirstRetryMs;
    // The kinds of failure told since the last save that landed.
    QSet<QString> told;
    // A save failed since the last one that landed.
    bool failing = false;
    // Since when a save waits for a lock another program holds.
    QElapsedTimer lockedOutSince;
    // The defaults over the file, told of its failures.
    QList<IniDefaults*> owners;

    static constexpr int kFirstRetryMs = 250;
    static constexpr int kLastRetryMs = 8000;
    // Another writer holds the lock for the moment of its own save: told once it held it
    // this long.
    static constexpr int kLockPatienceMs = 1000;
};

std::shared_ptr<IniDefaults::File> IniDefaults::fileAt(const QString& path)
{
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<File>> files;
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QMutexLocker lock(&mutex);
    if (std::shared_ptr<File> open = files.value(key).lock())
        return open;
    files.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto file = std::make_shared<File>(path);
    files.insert(key, file);
    return file;
}

IniDefaults::IniDefaults(const QString& path)
    : m_watch(std::make_unique<ini::DamageWatch>(path, [this](const QString& report) { reportDamage(report); }))
    , m_file(fileAt(path))
{
    m_file->owners.append(this);
    m_file->read();
}

IniDefaults::~IniDefaults()
{
    m_file->save(m_file->owners.size() == 1 ? kLastLockWaitMs : kLockWaitMs);
    m_file->owners.removeOne(this);
}

QVariant IniDefaults::value(const QString& key) const { return m_file->values.value(flatKey(key)); }

void IniDefaults::setValue(const QString& key, const QVariant& value) { m_file->set(flatKey(key), value); }

void IniDefaults::remove(const QString& key) { m_file->set(flatKey(key), std::nullopt); }

bool IniDefaults::contains(const QString& key) const { return m_file->values.contains(flatKey(key)); }

void IniDefaults::sync() { m_file->save(kLockWaitMs); }

void IniDefaults::reload() { m_file->read(); }

QString IniDefaults::filePath() const { return m_file->path; }

bool IniDefaults::unreadable() const { return m_file->unreadable; }

void IniDefaults::File::set(const QString& key, std::optional<QVariant> value)
{
    // What the key holds is what the file holds now (another program may have changed it)
    // with what is not saved yet over it; the same value again changes nothing.
    read();
    const auto held = values.constFind(key);
    if (value ? held != values.cend() && ini::valueText(*held) == ini::valueText(*value) : held == values.cend())
        return;
    if (value)
        values.insert(key, *value);
    else
        values.remove(key);
    unsaved.insert(key, std::move(value));
    if (saveQueued || !QCoreApplication::instance())
        return;
    saveQueued = true;
    QMetaObject::invokeMethod(
        &saver,
        [this] {
            saveQueued = false;
            save(kLockWaitMs);
        },
        Qt::QueuedConnection);
}

bool IniDefaults::File::read()
{
    QFile file(path);
    std::optional<QByteArray> now;
    if (file.exists()) {
        // What was read before stays, and nothing is written over the file.
        const bool opened = file.open(QIODevice::ReadOnly);
        if (opened)
            now = file.read(ini::kMaxFileBytes + 1);
        if (!opened || file.error() != QFileDevice::NoError) {
            unreadable = true;
            const QString name = QFileInfo(path).fileName();
            tell(QStringLiteral("unreadable"),
                 QStringLiteral("%1 cannot be read (%2): running on the defaults, and it is not written over")
                     .arg(name, file.errorString()),
                 QStringLiteral("%1 cannot be read (%2); Velled runs on its defaults and does not write over it")
                     .arg(name, file.errorString()));
            return false;
        }
    }
    const bool readableAgain = unreadable;
    if (unreadable) {
        unreadable = false;
        told.remove(QStringLiteral("unreadable"));
        log::info(logSettings(), QStringLiteral("%1 can be read again").arg(QFileInfo(path).fileName()));
    }
    if (readOnce && now == bytes)
        return true;
    readOnce = true;
    bytes = now;
    values = now ? ini::readFile(path, *now) : QMap<QString, QVariant>();
    // A file moved aside whole is no more.
    if (now && !file.exists())
        bytes.reset();
    if (readableAgain) {
        // What was set while the file could not be read was set over the defaults, not over
        // what the user stored: a key the file holds keeps the file's value.
        qsizetype kept = 0;
        for (auto it = unsaved.begin(); it != unsaved.end();) {
            if (values.contains(it.key())) {
                it = unsaved.erase(it);
                ++kept;
            } else {
                ++it;
            }
        }
        if (kept > 0)
            log::info(logSettings(), QStringLiteral("%1: %2 keys set while it could not be read keep the values it holds")
                                         .arg(QFileInfo(path).fileName())
                                         .arg(kept));
    }
    for (auto it = unsaved.cbegin(); it != unsaved.cend(); ++it) {
        if (*it)
            values.insert(it.key(), **it);
        else
            values.remove(it.key());
    }
    return true;
}

void IniDefaults::File::save(int lockWaitMs)
{
    if (unsaved.isEmpty())
        return;
    // What the file would hold: when that is what it holds, nothing is written (and no
    // lock taken, which syncs a file of its own).
    if (!read())
        return failed(QStringLiteral("unreadable"), {});
    std::optional<QByteArray> written = ini::bytesToWrite(path, bytes.value_or(QByteArray()), unsaved);
    if (!written)
        return failed(QStringLiteral("kept nowhere else"), {}); // said by the reader
    if (written == bytes) {
        unsaved.clear();
        return landed();
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return failed(QStringLiteral("folder"), QStringLiteral("its folder cannot be made"));
    // Other programs that write the file through QSettings take the same lock. The file is
    // read again under it, so what another holder saved meanwhile is written over by
    // nothing but the keys set here.
    const QString lockName = info.fileName() + QStringLiteral(".lock");
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            if (QFileInfo(path + QStringLiteral(".lock")).isDir())
                return failed(QStringLiteral("lock is a folder"), QStringLiteral("its lock %1 is a folder").arg(lockName));
            return failed(QStringLiteral("lock held"), QStringLiteral("another program holds its lock %1").arg(lockName));
        case QLockFile::PermissionError:
            return failed(QStringLiteral("read-only"),
                          QStringLiteral("its lock %1 cannot be made: its folder is read-only").arg(lockName));
        default:
            if (diskIsFull(info.absolutePath()))
                return failed(QStringLiteral("full"), QStringLiteral("the disk is full"));
            return failed(QStringLiteral("lock"), QStringLiteral("its lock %1 cannot be made").arg(lockName));
        }
    }
    const std::optional<QByteArray> seen = bytes;
    if (!read())
        return failed(QStringLiteral("unreadable"), {});
    if (bytes != seen)
        written = ini::bytesToWrite(path, bytes.value_or(QByteArray()), unsaved);
    if (!written)
        return failed(QStringLiteral("kept nowhere else"), {});
    if (written != bytes) {
        // Not QSaveFile: on a full disk it can put an empty file in place of the file.
        if (const auto saved = files::writeAtomically(path, *written); !saved) {
            if (diskIsFull(info.absolutePath()))
                return failed(QStringLiteral("full"), QStringLiteral("the disk is full"));
            return failed(saved.error(), saved.error());
        }
        bytes = *written;
    }
    unsaved.clear();
    landed();
}

void IniDefaults::File::failed(const QString& kind, const QString& why)
{
    failing = true;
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
    for (IniDefaults* owner : std::as_const(owners))
        owner->reportDamage(report);
}

void IniDefaults::File::landed()
{
    retry.stop();
    retryMs = kFirstRetryMs;
    lockedOutSince.invalidate();
    told.clear();
    if (std::exchange(failing, false))
        log::info(logSettings(), QStringLiteral("%1 saved").arg(QFileInfo(path).fileName()));
}

QVariant MemoryDefaults::value(const QString& key) const { return m_values.value(key); }

void MemoryDefaults::setValue(const QString& key, const QVariant& value) { m_values.insert(key, value); }

void MemoryDefaults::remove(const QString& key) { m_values.remove(key); }

bool MemoryDefaults::contains(const QString& key) const { return m_values.contains(key); }

} // namespace velled
