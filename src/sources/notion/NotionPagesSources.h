#pragma once

#include "sources/SourceKeys.h"
#include "sources/StoredJsonSetting.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace velled {

class SourceRun;
class SourceSettings;

// The Notion pages picked for the pages mode (their unticked to-dos are tasks) and the
// workspace-mode switch, as the sources' settings hold them.
class NotionPagesSources : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("Velled.Notion.pagesSources");
    static inline const QString workspaceModeKey = QStringLiteral("Velled.Notion.pagesSources.workspaceMode");

    struct PageConfig {
        QString pageId;
        QString pageTitle;

        bool operator==(const PageConfig&) const = default;
    };

    using Configs = QMap<QString, PageConfig>;

    explicit NotionPagesSources(SourceSettings& settings, QObject* parent = nullptr);

    // Every user-defaults key this store reads or writes.
    static QStringList ownedKeys() { return source_keys::of(SourceKey::Source::notionPages); }
    // Reads the stored pages (and the switch) again, after someone else wrote them.
    void reload();

    const Configs& configs() const { return m_configs; }
    // Never written by the program: it keeps the value read at creation.
    bool workspaceMode() const { return m_workspaceMode; }

    // Saved as `run`'s; nothing changes once the run is over. A page that is already
    // configured keeps its title, and is saved as it is.
    void addPage(const SourceRun& run, const QString& pageId, const QString& pageTitle);
    void removePage(const SourceRun& run, const QString& pageId);

signals:
    void configsChanged();

private:
    void load();
    static QJsonObject encode(const PageConfig& config);

    SourceSettings& m_settings;
    StoredJsonSetting m_stored;
    Configs m_configs;
    bool m_workspaceMode = false;
};

} // namespace velled
