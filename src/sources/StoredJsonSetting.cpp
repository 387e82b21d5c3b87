#include "sources/StoredJsonSetting.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "sources/SourceSettings.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace velled {

StoredJsonSetting::StoredJsonSetting(SourceSettings& settings, QString key, const QLoggingCategory& category, Form form)
    : m_settings(settings)
    , m_key(std::move(key))
    , m_category(category)
{
    if (form == Form::items)
        settings.holdsItems(m_key);
}

std::optional<QJsonValue> StoredJsonSetting::readJson()
{
    // Read again (the value was written behind the store's back): only what is stored now
    // is kept aside.
    m_keepRaw = false;
    m_raw = m_settings.defaults().value(m_key);
    if (!m_raw.isValid())
        return std::nullopt;
    QByteArray bytes;
    if (m_raw.typeId() == QMetaType::QByteArray)
        bytes = m_raw.toByteArray();
    else if (m_raw.typeId() == QMetaType::QString)
        bytes = m_raw.toString().toUtf8();
    else {
        rejectWhole(QStringLiteral("not JSON text"));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        rejectWhole(QStringLiteral("not JSON (%1)").arg(error.errorString()));
        return std::nullopt;
    }
    if (document.isObject())
        return QJsonValue(document.object());
    return QJsonValue(document.array());
}

std::optional<QJsonObject> StoredJsonSetting::readObject()
{
    const auto value = readJson();
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        rejectWhole(QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    return value->toObject();
}

std::optional<QJsonArray> StoredJsonSetting::readArray()
{
    const auto value = readJson();
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        rejectWhole(QStringLiteral("not a JSON array"));
        return std::nullopt;
    }
    return value->toArray();
}

void StoredJsonSetting::rejectWhole(const QString& reason)
{
    m_keepRaw = true;
    log::error(m_category, QStringLiteral("%1 is unreadable, starting empty: %2").arg(m_key, reason));
}

void StoredJsonSetting::dropEntry(const QString& entryName, const QString& reason)
{
    m_keepRaw = true;
    log::error(m_category,
               QStringLiteral("%1: dropped unreadable entry %2: %3").arg(m_key, log::priv(entryName), reason));
}

void StoredJsonSetting::keyWins(const QString& entryName, const QString& storedId)
{
    m_keepRaw = true;
    log::error(m_category, QStringLiteral("%1: entry %2 names itself %3; kept under its key")
                               .arg(m_key, log::priv(entryName), log::priv(storedId)));
}

bool StoredJsonSetting::write(const SourceRun& run, const QByteArray& json, const QObject* origin)
{
    if (m_keepRaw) {
        if (!m_settings.write(run, unreadableKey(m_key), m_raw, origin))
            return false;
        log::info(m_category, QStringLiteral("%1: kept the unreadable stored value under %2")
                                  .arg(m_key, unreadableKey(m_key)));
        m_keepRaw = false;
        m_raw.clear();
    }
    return m_settings.write(run, m_key, json, origin);
}

std::optional<QString> StoredJsonSetting::optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QStringList StoredJsonSetting::stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return {};
        out.append(item.toString());
    }
    return out;
}

} // namespace velled
