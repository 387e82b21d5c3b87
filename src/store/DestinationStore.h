#pragma once

#include "core/TaskDestination.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace velled {

class Defaults;
class NotionPagesSources;
class NotionTodoSources;
class ObsidianVaultStore;
class TrelloBoardSources;
struct Folvin;

// One list of the reminders store.
struct ReminderList {
    QString id;
    QString title;
    bool isDefault = false;

    bool operator==(const ReminderList&) const = default;
};

// The reminders source's list query: empty unless reminders access is granted; never
// throws.
class ReminderListProvider {
public:
    virtual ~ReminderListProvider() = default;
    virtual QCoro::Task<QList<ReminderList>> reminderLists() = 0;
};

// The destinations the current configuration allows, with their names looked up again
// (a renamed database shows its new name under the same key).
class DestinationCatalog final : public QObject {
    Q_OBJECT

public:
    struct Sources {
        const NotionTodoSources& notionDatabases;
        const NotionPagesSources& notionPages;
        const TrelloBoardSources& trelloBoards;
        const ObsidianVaultStore& obsidianVault;
        // Absent: no reminders lists (the reminders source is not there).
        ReminderListProvider* reminders = nullptr;
    };

    explicit DestinationCatalog(Sources sources, QObject* parent = nullptr);

    // Nothing when the key cannot be read or its target is no longer configured. A
    // reminders key is taken as it is, with an empty list title.
    std::optional<TaskDestination> fromStorageKey(const QString& key) const;

    // Local; databases, pages (by name); reminders lists (store order); today's daily
    // note when a vault is connected; each board's working and next lists (boards by
    // name). Waits only for the reminders lists.
    QCoro::Task<QList<TaskDestination>> availableDestinations();

    QCoro::Task<QList<ReminderList>> reminderLists();

    // The destination with fresh names, or local when its target is gone.
    TaskDestination validated(const TaskDestination& destination, const QList<ReminderList>& reminderLists) const;

    // Where a new task lands next to the Folvin's own task, when that place takes new
    // tasks.
    std::optional<TaskDestination> sameSource(const Folvin& folvin, const QList<ReminderList>& reminderLists) const;

private:
    std::optional<TaskDestination> trelloDestination(const QString& boardId, const QString& listId) const;
    std::optional<QString> connectedVaultName() const;

    Sources m_sources;
};

// What a destination picker shows: the offered rows and the one to preselect.
struct DestinationChoices {
    QList<TaskDestination> offered;
    TaskDestination preselected;
};

// The destination used last for a typed task or follow-ups, kept as its storage key and
// read from the settings at every use.
class DestinationStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString lastDestinationKey = QStringLiteral("Velled.NewTask.lastDestination");

    DestinationStore(Defaults& defaults, DestinationCatalog& catalog, QObject* parent = nullptr);

    // The stored key read with the names the configuration gives now; local when there is
    // none or it cannot be read.
    TaskDestination lastDestination() const;
    // Writes the destination's storage key.
    void remember(const TaskDestination& destination);

    // lastDestination with fresh names, or local when its target is gone; the stored
    // value itself is not changed.
    TaskDestination validatedLastDestination(const QList<ReminderList>& reminderLists) const;

    // The offered list, preselecting the validated last destination when a key was ever
    // stored, otherwise the first offered destination that is not local.
    QCoro::Task<DestinationChoices> loadChoices();

signals:
    // Whenever the stored key changes, whoever changed it.
    void lastDestinationChanged();

private:
    Defaults& m_defaults;
    DestinationCatalog& m_catalog;
    // What observers were last told.
    TaskDestination m_announced;
};

} // namespace velled
