#pragma once

#include "app/SourceLinks.h"
#include "picker/SubgoalPreload.h"
#include "store/DestinationStore.h"

#include <memory>

namespace velled {

class VdirRemindersConfig;
class VdirRemindersSource;
class Clock;
class Defaults;
class SourceSettings;
class LocalSecretStore;
class OAuthCallbackHandler;
class RemindersStore;
class RemindersWriteBack;
class SchemaDriftStore;
class TaskSource;
class TrelloBoardSources;
class TrelloConnectFlow;
class TrelloSource;
class TrelloTokenStore;
class TrelloWriteBack;
class TrelloWriteQueue;
class WriteBackDispatch;
class WriteFeedbackStore;

// The Trello and reminders sources as the running program has them: their stores,
// task sources and write-backs, built once at launch.
class AppTrelloReminders final : public ReminderListProvider {
public:
    struct Dependencies {
        Defaults& defaults;
        SourceSettings& settings;
        Clock& clock;
        WriteFeedbackStore& feedback;
        SchemaDriftStore& drift;
        TrelloBoardSources& trelloBoards;
        LocalSecretStore& secrets;
    };

    explicit AppTrelloReminders(Dependencies deps);
    ~AppTrelloReminders() override;

    VdirRemindersConfig& remindersConfig() const { return *m_remindersConfig; }
    VdirRemindersSource& reminders() const { return *m_reminders; }
    TrelloTokenStore& trelloTokens() const { return *m_trelloTokens; }
    // Takes the callbacks on "velled://oauth/trello".
    TrelloConnectFlow& trelloConnectFlow() const { return *m_trelloConnect; }
    OAuthCallbackHandler* trelloCallbacks() const;

    // The picker's sources, each in its place of the picker's order.
    void addTaskSources(QList<TaskSource*>& sources, TaskSource* before) const;
    // The writers join the dispatch beside the ones already plugged in.
    void plugWriters(WriteBackDispatch& dispatch);
    // The lists new tasks and follow-ups can go to.
    QCoro::Task<QList<ReminderList>> reminderLists() override;
    // Logs the reminders source's status once its folder has answered; does not wait.
    void logSourceState() const;
    // Finds the reminder's file for the open-in-source link.
    ReminderFileLookup reminderFileLookup() const;
    // The open check items of a picked card, as subgoals.
    SourceSubgoalPreloader::Reader trelloSubgoals() const;

private:
    Dependencies m_deps;
    std::unique_ptr<RemindersStore> m_remindersStore;
    std::unique_ptr<VdirRemindersConfig> m_remindersConfig;
    std::unique_ptr<VdirRemindersSource> m_reminders;
    std::unique_ptr<RemindersWriteBack> m_remindersWriteBack;
    std::unique_ptr<TrelloTokenStore> m_trelloTokens;
    std::unique_ptr<TrelloWriteQueue> m_trelloQueue;
    std::unique_ptr<TrelloSource> m_trello;
    std::unique_ptr<TrelloWriteBack> m_trelloWriteBack;
    std::unique_ptr<TrelloConnectFlow> m_trelloConnect;
};

} // namespace velled
