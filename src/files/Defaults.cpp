#include "files/Defaults.h"

#include "files/IniFormat.h"
#include "files/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>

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
    explicit File(QString path) : path(std::move(path)) {}

    void set(const QString& key, std::optional<QVariant> value);
    // Reads the file when its bytes are not the ones last read or written; false when it
    // exists but cannot be read.
    bool read();
    void save();

    const QString path;
    // The file's values as last read or written, with what is not saved yet over them.
    QMap<QString, QVariant> values;
    // Set (a value) or removed (none) and not saved yet.
    QMap<QString, std::optional<QVariant>> unsaved;
    // The file's bytes as last read or written; none while it was missing.
    std::optional<QByteArray> bytes;
    bool readOnce = false;
    // Posts the save to the event loop of the thread it was made in.
    QObject saver;
    bool saveQueued = false;
    QString lastSaveError;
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
    m_file->read();
}

IniDefaults::~IniDefaults() { m_file->save(); }

QVariant IniDefaults::value(const QString& key) const { return m_file->values.value(flatKey(key)); }

void IniDefaults::setValue(const QString& key, const QVariant& value) { m_file->set(flatKey(key), value); }

void IniDefaults::remove(const QString& key) { m_file->set(flatKey(key), std::nullopt); }

bool IniDefaults::contains(const QString& key) const { return m_file->values.contains(flatKey(key)); }

void IniDefaults::sync() { m_file->save(); }

void IniDefaults::reload() { m_file->read(); }

QString IniDefaults::filePath() const { return m_file->path; }

void IniDefaults::File::set(const QString& key, std::optional<QVariant> value)
{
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
            save();
        },
        Qt::QueuedConnection);
}

bool IniDefaults::File::read()
{
    QFile file(path);
    std::optional<QByteArray> now;
    if (file.exists()) {
        // As QSettings does: what was read before stays, and nothing is written over it.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        now = file.read(ini::kMaxFileBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return false;
    }
    if (readOnce && now == bytes)
        return true;
    readOnce = true;
    bytes = now;
    values = now ? ini::readFile(path, *now) : QMap<QString, QVariant>();
    for (auto it = unsaved.cbegin(); it != unsaved.cend(); ++it) {
        if (*it)
            values.insert(it.key(), **it);
        else
            values.remove(it.key());
    }
    return true;
}

void IniDefaults::File::save()
{
    // Over the file as it is now: a change made to it meanwhile is read first.
    if (!read() || unsaved.isEmpty())
        return;
    const std::optional<QByteArray> written = ini::bytesToWrite(path, values);
    if (!written)
        return;
    const QString error = [&]() -> QString {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return QStringLiteral("cannot create its folder");
        // Other programs that write the file through QSettings take the same lock.
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.lock())
            return QStringLiteral("cannot lock it");
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(*written) != written->size() || !out.commit())
            return out.errorString();
        return {};
    }();
    if (!error.isEmpty()) {
        // Kept to be saved again; said once for each kind of failure.
        if (std::exchange(lastSaveError, error) != error)
            log::error(logSettings(), QStringLiteral("%1 not saved: %2").arg(QFileInfo(path).fileName(), error));
        return;
    }
    lastSaveError.clear();
    bytes = *written;
    unsaved.clear();
}

QVariant MemoryDefaults::value(const QString& key) const { return m_values.value(key); }

void MemoryDefaults::setValue(const QString& key, const QVariant& value) { m_values.insert(key, value); }

void MemoryDefaults::remove(const QString& key) { m_values.remove(key); }

bool MemoryDefaults::contains(const QString& key) const { return m_values.contains(key); }

} // namespace velled
