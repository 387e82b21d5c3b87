#pragma once

#include "sources/SourceKeys.h"
#include "sources/StoredJsonSetting.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velled {

class SourceRun;
class SourceSettings;

// How each Notion database connected in database mode maps onto next / working /
// done, kept in the sources' settings: each database saved or removed on its own, as the
// run's that makes the change.
class NotionTodoSources : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("Velled.Notion.todoSources");

    // Kind of the status column: filters and updates use "status" or "select" to match.
    enum class StatusKind { status, select };

    struct SourceConfig {
        QString databaseId;
        QString databaseName;
        QString statusPropertyName;
        QStringList nextStatuses;
        std::optional<QString> workingStatus;
        std::optional<QString> doneStatus;
        std::optional<QString> ownerPropertyName;
        bool ownerOnly = false;
        std::optional<QString> titlePropertyName;
        StatusKind statusKind = StatusKind::status;

        // The statuses whose rows are offered: the working status first, then the next
        // statuses without repeats. A row's rank is its status's index here.
        QStringList activeStatuses() const;

        bool operator==(const SourceConfig&) const = default;
    };

    struct StatusClassification {
        QStringList next;
        std::optional<QString> working;
        std::optional<QString> done;

        bool operator==(const StatusClassification&) const = default;
    };

    using Configs = QMap<QString, SourceConfig>;

    explicit NotionTodoSources(SourceSettings& settings, QObject* parent = nullptr);

    // Every user-defaults key this store reads or writes.
    static QStringList ownedKeys() { return source_keys::of(SourceKey::Source::notionDatabases); }
    // Reads the stored mappings again (someone else wrote them).
    void reload();

    const Configs& configs() const { return m_configs; }
    std::optional<SourceConfig> config(const QString& databaseId) const;

    // Saved as `run`'s; nothing changes once the run is over.
    void setConfig(const SourceRun& run, const SourceConfig& config);
    void removeDatabase(const SourceRun& run, const QString& databaseId);

    // Proposes a mapping from a status column's option names (in schema order).
    static StatusClassification classifyStatuses(const QStringList& optionNames);

    static QString toString(StatusKind kind);

signals:
    void configsChanged();

private:
    void load();

    StoredJsonSetting m_stored;
    Configs m_configs;
};

} // namespace velled
