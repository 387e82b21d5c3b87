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

// How each Trello board added as a task source is read and written: its next lists,
// working list, done list, owner filter and list names. Each board saved or removed on its own.
class TrelloBoardSources : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("Velled.Trello.boardSources");

    struct BoardConfig {
        QString boardId;
        QString boardName;
        QStringList nextListIds;
        std::optional<QString> workingListId;
        std::optional<QString> doneListId;
        bool ownerOnly = false;
        QMap<QString, QString> listNames;

        bool operator==(const BoardConfig&) const = default;
    };

    using Configs = QMap<QString, BoardConfig>;

    explicit TrelloBoardSources(SourceSettings& settings, QObject* parent = nullptr);

    // Every user-defaults key this store reads or writes.
    static QStringList ownedKeys() { return source_keys::of(SourceKey::Source::trello); }
    // Reads the stored boards again, after someone else wrote them.
    void reload();

    const Configs& configs() const { return m_configs; }
    std::optional<BoardConfig> config(const QString& boardId) const;

    // Saved as `run`'s; nothing changes once the run is over. A board that is already
    // configured is left as it is (name included), saved as it is.
    void addBoard(const SourceRun& run, const QString& boardId, const QString& boardName);
    void upsert(const SourceRun& run, const BoardConfig& config);
    void removeBoard(const SourceRun& run, const QString& boardId);

signals:
    void configsChanged();

private:
    void load();

    StoredJsonSetting m_stored;
    Configs m_configs;
};

} // namespace velled
