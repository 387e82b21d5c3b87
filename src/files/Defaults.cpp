#include "files/Defaults.h"

#include "files/IniFormat.h"

#include <QSettings>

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

IniDefaults::IniDefaults(const QString& path)
    : m_watch(std::make_unique<ini::DamageWatch>(path, [this](const QString& report) { reportDamage(report); }))
    , m_settings(std::make_unique<QSettings>(path, ini::settingsFormat()))
{
}

IniDefaults::~IniDefaults() { m_settings->sync(); }

QVariant IniDefaults::value(const QString& key) const { return m_settings->value(flatKey(key)); }

void IniDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(flatKey(key), value);
}

void IniDefaults::remove(const QString& key) { m_settings->remove(flatKey(key)); }

bool IniDefaults::contains(const QString& key) const { return m_settings->contains(flatKey(key)); }

void IniDefaults::sync() { m_settings->sync(); }

QVariant MemoryDefaults::value(const QString& key) const { return m_values.value(key); }

void MemoryDefaults::setValue(const QString& key, const QVariant& value) { m_values.insert(key, value); }

void MemoryDefaults::remove(const QString& key) { m_values.remove(key); }

bool MemoryDefaults::contains(const QString& key) const { return m_values.contains(key); }

} // namespace velled
