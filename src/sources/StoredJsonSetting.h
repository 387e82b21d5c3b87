#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QLoggingCategory;

namespace velled {

class SourceRun;
class SourceSettings;

// A JSON value kept under one user-defaults key. Whatever cannot be read is logged (once
// for each damaged value: it stays in place, and is read again, until a save changes the
// key), and the raw stored value is copied to "<key>.unreadable" just before the first save
// writes over it, so a damaged or hand-edited setting is never silently lost.
class StoredJsonSetting {
public:
    // Whether the value is one JSON object of items, one JSON array of strings that are
    // items, or a value written whole, is the key's form in the sources' key table.
    StoredJsonSetting(SourceSettings& settings, QString key, const QLoggingCategory& category);

    const QString& key() const { return m_key; }

    // Absent key: nullopt. Present but not a JSON object / array: logged, the raw value
    // kept for the next save, nullopt.
    std::optional<QJsonObject> readObject();
    std::optional<QJsonArray> readArray();

    // One entry of the stored value that could not be read: it is dropped and logged,
    // and the raw value is kept aside at the next save, which takes the entry out.
    void dropEntry(const QString& entryName, const QString& reason);

    // An entry stored under a key other than the id it names: the key is its identity.
    // The mismatch is logged, and the raw value is kept aside at the next save, which
    // stores the entry as `entry` (its id the key).
    void keyWins(const QString& entryName, const QString& storedId, const QJsonValue& entry = {});

    // The key read as the settings file holds it now; a change made outside the program
    // reaches the store (which reads it again) before this returns.
    void look();
    // The entry `item` of the object as stored now, as `keyWins` mended it where it did.
    std::optional<QJsonValue> entry(const QString& item) const;

    // One item saved (`value` under `item`), taken out, or every item taken out, as the
    // run's, after keeping an unreadable value aside (once) when the key changes; nothing
    // when the run is over. `origin` is the store writing.
    bool put(const SourceRun& run, const QString& item, const QJsonValue& value, const QObject* origin);
    bool take(const SourceRun& run, const QString& item, const QObject* origin);
    bool takeAll(const SourceRun& run, const QObject* origin);

    static QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }

    // Tolerant field readers: a missing or mistyped member reads as nothing.
    static std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
    // An array of strings; anything else (one element of another type included) is empty.
    static QStringList stringList(const QJsonValue& value);

private:
    std::optional<QJsonValue> readJson();
    void rejectWhole(const QString& reason);
    // What cannot be read in the value as read last, said where that value was not said before.
    void damaged(const QString& message);
    // Whether the key holds `item` as `value` already (none: holds no such item), so that
    // saving it leaves the key as it stands.
    bool holdsAlready(const QString& item, const std::optional<QJsonValue>& value) const;
    // Keeps an unreadable value aside and mends what was read in part; false when the run is over.
    bool keepRawAside(const SourceRun& run, const QObject* origin);

    SourceSettings& m_settings;
    QString m_key;
    const QLoggingCategory& m_category;
    QVariant m_raw;
    bool m_keepRaw = false;
    // Entries to take out, and entries to store under their key, at the next save.
    QStringList m_dropped;
    QHash<QString, QJsonValue> m_mended;
    // The damaged values told already (their digests), and the one read last.
    QSet<QByteArray> m_told;
    QByteArray m_read;
    bool m_tell = true;
};

} // namespace velled
