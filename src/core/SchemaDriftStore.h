#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <variant>

namespace velled {

// Places where a source's structure no longer matches the user's configuration (a
// database or board that is gone, a property that can no longer be used), collected for
// the running process so the picker and the settings diagnostics can point at them.
class SchemaDriftStore final : public QObject {
    Q_OBJECT

public:
    // A property of the item that can no longer be used.
    struct InvalidProperty {
        QString propertyName;
        bool operator==(const InvalidProperty&) const = default;
    };
    // The source reported that the item no longer exists.
    struct MissingItem {
        bool operator==(const MissingItem&) const = default;
    };
    using Kind = std::variant<InvalidProperty, MissingItem>;

    struct Entry {
        QString id; // source id + ":" + item id, made by the recording source
        QString sourceId;
        QString itemId;
        QString displayName;
        Kind kind;
        bool operator==(const Entry&) const = default;
    };

    explicit SchemaDriftStore(QObject* parent = nullptr);

    const QList<Entry>& entries() const { return m_entries; }
    // The picker clears the list before each refresh so sources record drift afresh.
    void setEntries(QList<Entry> entries);

    // Appends `entry` unless one with the same id is present; the earlier one stays as it was.
    void record(const Entry& entry);
    // Removes every entry with this id, keeping the others in order.
    void remove(const QString& id);

signals:
    void entriesChanged();

private:
    QList<Entry> m_entries;
};

} // namespace velled
