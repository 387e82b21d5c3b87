/*
 * Reads and writes one stored JSON value, and copies the raw value to a side key before a save
 * changes a value that was damaged in whole or in part. A read resets the shared state (raw value,
 * keep flag, dropped and mended entries, digest), the reporting methods then mark the damage, and
 * a save acts on those marks through keepRawAside. Damage has to be reported after the read it
 * belongs to, because the next read clears the marks. Saves call look first, so that the marks
 * they act on belong to the value as it is stored now.
 */
#include "sources/StoredJsonSetting.h"

#include "files/Defaults.h"
#include "files/Log.h"
#include "sources/SourceKeys.h"
#include "sources/SourceSettings.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <utility>

namespace velled {

namespace {

// Gives the bytes to parse or digest. A stored string is encoded as UTF-8; another type goes
// through toByteArray, which is empty where the type has no such conversion and then parses as no
// document.
QByteArray storedBytes(const QVariant& stored)
{
    return stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
}

} // namespace

StoredJsonSetting::StoredJsonSetting(SourceSettings& settings, QString key, const QLoggingCategory& category)
    : m_settings(settings)
    , m_key(std::move(key))
    , m_category(category)
{
}

std::optional<QJsonValue> StoredJsonSetting::readJson()
{
    // Read again (the value was written behind the store's back): only what is stored now
    // is kept aside.
    m_keepRaw = false;
    m_dropped.clear();
    m_mended.clear();
    m_raw = m_settings.defaults().value(m_key);
    // What is damaged in it is told at its first read only: a store reads it again at every
    // change it hears of, and it stays as it is until a save changes the key.
    m_read = QCryptographicHash::hash(QByteArray::number(m_raw.typeId()) + ':' + storedBytes(m_raw),
                                      QCryptographicHash::Sha256);
    // The type id in the digest makes the same text stored as a string and as bytes count as two
    // values. The answer is fixed once per read, so a new value with three bad entries gets three
    // log lines, although the first of them already puts the digest into m_told.
    m_tell = !m_told.contains(m_read);
    if (!m_raw.isValid())
        return std::nullopt;
    QByteArray bytes;
    if (m_raw.typeId() == QMetaType::QByteArray)
        bytes = m_raw.toByteArray();
    else if (m_raw.typeId() == QMetaType::QString)
        bytes = m_raw.toString().toUtf8();
    else {
        // A number or a list is not turned into text and parsed. m_raw still holds it in its own
        // type for the copy.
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
    // Either the key is absent or readJson has already rejected the value, so there is nothing
    // more to log.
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

void StoredJsonSetting::damaged(const QString& message)
{
    if (!m_tell)
        return;
    m_told.insert(m_read);
    log::error(m_category, message);
}

void StoredJsonSetting::rejectWhole(const QString& reason)
{
    // Set whether or not the message is logged again: a value told at an earlier read must still
    // be copied aside before it is changed.
    m_keepRaw = true;
    damaged(QStringLiteral("%1 is unreadable, starting empty: %2").arg(m_key, reason));
}

void StoredJsonSetting::dropEntry(const QString& entryName, const QString& reason)
{
    m_keepRaw = true;
    // A string list's other entries are left out when it is next saved.
    if (source_keys::formOf(m_key) == SourceKey::Form::members)
        m_dropped << entryName;
    damaged(QStringLiteral("%1: dropped unreadable entry %2: %3").arg(m_key, log::priv(entryName), reason));
}

void StoredJsonSetting::keyWins(const QString& entryName, const QString& storedId, const QJsonValue& entry)
{
    m_keepRaw = true;
    if (!entry.isUndefined())
        m_mended.insert(entryName, entry);
    damaged(QStringLiteral("%1: entry %2 names itself %3; kept under its key")
                .arg(m_key, log::priv(entryName), log::priv(storedId)));
}

void StoredJsonSetting::look() { m_settings.look({m_key}); }

std::optional<QJsonValue> StoredJsonSetting::entry(const QString& item) const
{
    // Until the next save the settings still hold the entry under its wrong id, so the mended form
    // goes first. Once keepRawAside has emptied m_mended, the stored value answers.
    if (const auto mended = m_mended.constFind(item); mended != m_mended.cend())
        return *mended;
    const QJsonDocument document = QJsonDocument::fromJson(storedBytes(m_settings.defaults().value(m_key)));
    if (!document.isObject() || !document.object().contains(item))
        return std::nullopt;
    return document.object().value(item);
}

// Called before a change to the key; true means that the change may go ahead. With nothing marked
// since the last read there is nothing to copy.
bool StoredJsonSetting::keepRawAside(const SourceRun& run, const QObject* origin)
{
    if (!run.isCurrent())
        return false;
    if (!m_keepRaw)
        return true;
    // The copy comes before the key is touched. If it fails the marks stay set, the caller writes
    // nothing, and the next save tries the copy again.
    if (!m_settings.write(run, unreadableKey(m_key), m_raw, origin))
        return false;
    log::info(m_category, QStringLiteral("%1: kept the unreadable stored value under %2").arg(m_key, unreadableKey(m_key)));
    // The lists are moved to locals and the flag is cleared before the writes below. A read during
    // one of those writes would clear the members, and the loops must not be walking them then.
    const QStringList dropped = std::exchange(m_dropped, {});
    const QHash<QString, QJsonValue> mended = std::exchange(m_mended, {});
    m_keepRaw = false;
    m_raw.clear();
    for (const QString& item : dropped)
        if (!m_settings.take(run, m_key, item, origin))
            return false;
    for (auto it = mended.begin(); it != mended.end(); ++it)
        if (!m_settings.put(run, m_key, it.key(), it.value(), origin))
            return false;
    return true;
}

bool StoredJsonSetting::holdsAlready(const QString& item, const std::optional<QJsonValue>& value) const
{
    const QJsonDocument document = QJsonDocument::fromJson(storedBytes(m_settings.defaults().value(m_key)));
    const bool taking = !value;
    if (source_keys::formOf(m_key) == SourceKey::Form::strings) {
        // A value of another shape holds no item to take.
        if (!document.isArray())
            return taking;
        // True when a save would change nothing. With only "a" stored, putting "a" gives true !=
        // false, so true; taking "a" gives true != true, so false. The value is not compared,
        // since the string itself is the item.
        return document.array().contains(item) != taking;
    }
    // A value that is no object holds no item: taking one leaves the key alone, while putting one
    // changes it.
    if (!document.isObject())
        return taking;
    const QJsonObject items = document.object();
    if (taking)
        return !items.contains(item);
    return items.contains(item) && items.value(item) == *value;
}

bool StoredJsonSetting::put(const SourceRun& run, const QString& item, const QJsonValue& value, const QObject* origin)
{
    // An outside change has to be read in first, since that read sets the marks anew. Then a save
    // that changes nothing skips the copy, and a copy that fails stops the save.
    look();
    // Saved as it stands, the key is not written: what could not be read stays in it.
    return (holdsAlready(item, value) || keepRawAside(run, origin)) && m_settings.put(run, m_key, item, value, origin);
}

bool StoredJsonSetting::take(const SourceRun& run, const QString& item, const QObject* origin)
{
    look();
    return (holdsAlready(item, std::nullopt) || keepRawAside(run, origin)) && m_settings.take(run, m_key, item, origin);
}

bool StoredJsonSetting::takeAll(const SourceRun& run, const QObject* origin)
{
    look();
    // There is no holdsAlready test here, so a marked value is copied aside whenever all items are
    // taken out.
    return keepRawAside(run, origin) && m_settings.takeAll(run, m_key, origin);
}

std::optional<QString> StoredJsonSetting::optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // A missing key gives an undefined value, which is no string either. An empty string is
    // returned as such, so callers can tell it from nothing.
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
