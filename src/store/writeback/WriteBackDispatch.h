#pragma once

#include "core/Folvin.h"
#include "core/SourceReference.h"
#include "core/TaskDestination.h"
#include "core/VelledItem.h"
#include "store/FollowUpDraft.h"
#include "store/writeback/WriteBackSink.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace velled {

class Clock;
class DestinationStore;
class NotionDatabaseWriter;
class NotionPagesWriter;
class NotionTodoSources;
class ObsidianWriter;
class RemindersWriter;
class TrelloBoardSources;
class TrelloWriter;
class WriteFeedbackStore;

// Between the focus session store and the sources: the store changes and saves its own
// state first, then tells this dispatch, which starts the matching source's write in the
// background. A source whose writer is not plugged in counts as not connected.
class WriteBackDispatch final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        WriteBackSink& store;
        WriteFeedbackStore& feedback;
        DestinationStore& destinations;
        const NotionTodoSources& notionDatabases;
        const TrelloBoardSources& trelloBoards;
        Clock& clock;
    };

    // Not owned; each must outlive the dispatch. Null: the source has no writer.
    struct Writers {
        NotionDatabaseWriter* notionDatabase = nullptr;
        NotionPagesWriter* notionPages = nullptr;
        TrelloWriter* trello = nullptr;
        RemindersWriter* reminders = nullptr;
        ObsidianWriter* obsidian = nullptr;
    };

    static inline const QString remindersUnavailable = QStringLiteral("Reminders are not available");

    explicit WriteBackDispatch(Dependencies deps, QObject* parent = nullptr);

    void setWriters(const Writers& writers) { m_writers = writers; }
    const Writers& writers() const { return m_writers; }
    // The channel the writers report through.
    WriteBackResults results() const;

    // A typed task: the Folvin starts (or replaces the running one) locally at once, and
    // the task is created in the destination in the background. A blank title starts
    // nothing and sends nothing.
    void startNewTask(const QString& title, const TaskDestination& destination, bool switching,
                      const std::optional<QDateTime>& dueDate = std::nullopt, bool hasTime = false);

    // A Folvin started on a source's task.
    void folvinStarted(const std::optional<SourceReference>& sourceRef);
    // A Folvin was marked done. `note` is the trimmed done-note (empty when the user's
    // note was blank), or nothing when none was given; no destination means local.
    void folvinFinished(const Folvin& finished, const std::optional<QString>& note,
                        const QList<FollowUpDraft>& followUps,
                        const std::optional<TaskDestination>& destination);
    void routeFollowUps(const QList<FollowUpDraft>& drafts, const TaskDestination& destination,
                        const Folvin& finished);

    // The running Folvin got its reference: its subtasks without an external id are
    // mirrored now.
    void sourceRefAttached(const Folvin& folvin);
    void subtaskAdded(const VelledItem& subtask);
    void subtaskToggled(const VelledItem& subtask);
    void subtaskRemoved(const VelledItem& subtask);

private:
    enum class SubtaskEvent { added, toggled, removed };

    void mirror(SubtaskEvent event, const VelledItem& subtask);
    void completeReminder(const std::optional<SourceReference>& ref, const std::optional<QString>& note);
    void completeTrelloCard(const std::optional<SourceReference>& ref);
    void appendTrelloDoneNote(const Folvin& finished, const QString& note);
    void appendNotionDoneNote(const Folvin& finished, const QString& note);
    QStringList trelloMemberIds(bool ownerOnly) const;
    bool trelloConnected() const;
    bool notionConnected(bool pages) const;
    bool obsidianConnected() const;

    QPointer<WriteBackSink> m_store;
    QPointer<WriteFeedbackStore> m_feedback;
    QPointer<DestinationStore> m_destinations;
    const NotionTodoSources& m_notionDatabases;
    const TrelloBoardSources& m_trelloBoards;
    Clock& m_clock;
    Writers m_writers;
};

} // namespace velled
