#pragma once

// What the write-back dispatch needs of each source. Every method is one background
// write: the dispatch starts it with startWrite and never awaits it. Arguments are
// copies, taken when the write starts. A write reports back only through its
// WriteBackResults (attachSourceRef, setSubtaskExternalId, the local fallback, a
// notice, the remembered destination), logs in its source's category, and never
// retries or undoes the local change.
//
// Division of work: the dispatch picks the writer by source id and, for creations
// (typed tasks, follow-ups), checks that the source is connected and configured and
// words the notices when it is not. The writers check everything else their writes
// need (tokens for start, done and subtask writes, lists, block ids).

#include "core/Folvin.h"
#include "core/SourceReference.h"
#include "core/TaskDestination.h"
#include "core/VelledItem.h"
#include "sources/notion/NotionTodoSources.h"
#include "store/FollowUpDraft.h"
#include "store/writeback/DoneNoteFormat.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velled {

// A done-note as Notion takes it: the parsed lines (their count is logged) and the tree.
struct DoneNoteBullets {
    QList<ParsedNoteLine> lines;
    QList<NoteBullet> roots;
};

// Subtask mirroring of the running Folvin: `running` is the Folvin as it is now, the
// item the subtask added (no external id yet), ticked or unticked, or removed.
class SubtaskMirror {
public:
    virtual ~SubtaskMirror() = default;
    virtual QCoro::Task<void> subtaskAdded(Folvin running, VelledItem subtask) = 0;
    virtual QCoro::Task<void> subtaskToggled(Folvin running, VelledItem subtask) = 0;
    virtual QCoro::Task<void> subtaskRemoved(Folvin running, VelledItem subtask) = 0;
};

// Rows of Notion databases (source id "notion").
class NotionDatabaseWriter : public SubtaskMirror {
public:
    // A Notion token is stored.
    virtual bool isConnected() const = 0;
    // Working status at start (done false), done status at done.
    virtual QCoro::Task<void> writeStatus(SourceReference ref, bool done) = 0;
    // A note with at least one line, under the row's page.
    virtual QCoro::Task<void> appendDoneNote(Folvin finished, DoneNoteBullets note) = 0;
    // Called only while connected and the database configured.
    virtual QCoro::Task<void> createTask(QString title, QUuid folvinId, TaskDestination destination,
                                         NotionTodoSources::SourceConfig database) = 0;
    // One follow-up; called only while connected and the database configured.
    virtual QCoro::Task<void> createFollowUp(QString title, NotionTodoSources::SourceConfig database,
                                             Folvin origin) = 0;
};

// To-dos on Notion pages (source id "notion-page").
class NotionPagesWriter : public SubtaskMirror {
public:
    virtual bool isConnected() const = 0;
    // Ticks the to-do at done.
    virtual QCoro::Task<void> checkTodo(SourceReference ref) = 0;
    // A note with at least one line, nested under the to-do.
    virtual QCoro::Task<void> appendDoneNote(Folvin finished, DoneNoteBullets note) = 0;
    // Called only while connected.
    virtual QCoro::Task<void> createTodo(QString title, QString pageId, QUuid folvinId,
                                         TaskDestination destination) = 0;
    // All follow-ups at once; called only while connected.
    virtual QCoro::Task<void> appendFollowUps(QStringList titles, QString pageId, Folvin origin) = 0;
};

// Trello cards (source id "trello").
class TrelloWriter : public SubtaskMirror {
public:
    // A Trello token is stored.
    virtual bool isConnected() const = 0;
    // The connected member, for boards whose new cards belong to their owner only.
    virtual std::optional<QString> connectedMemberId() const = 0;
    // Moves the card to its board's working list at start.
    virtual QCoro::Task<void> markCardWorking(SourceReference ref) = 0;
    // Due date complete and, with a done list, the move there. Called only while
    // connected and the card's board configured.
    virtual QCoro::Task<void> markCardDone(QString cardId, std::optional<QString> doneListId) = 0;
    // Appends "## header" and the body as a quote to the description; called only while
    // connected.
    virtual QCoro::Task<void> appendDoneNote(QString cardId, QString header, QString body) = 0;
    // Called only while connected and the board configured.
    virtual QCoro::Task<void> createCard(QString title, QString listId, QStringList memberIds, QString boardId,
                                         QUuid folvinId, TaskDestination destination) = 0;
    // One follow-up card; called only while connected and the board configured.
    virtual QCoro::Task<void> createFollowUpCard(QString title, QString listId, QStringList memberIds,
                                                 Folvin origin) = 0;
};

// The reminders store (source id "apple-reminders"). Its subtasks are never mirrored.
class RemindersWriter {
public:
    virtual ~RemindersWriter() = default;
    virtual QCoro::Task<void> createReminder(QString title, QString listIdentifier, std::optional<QDateTime> dueDate,
                                             bool hasTime, QUuid folvinId, TaskDestination destination) = 0;
    // One follow-up, its title trimmed.
    virtual QCoro::Task<void> createFollowUp(FollowUpDraft draft, QString listIdentifier, Folvin origin) = 0;
    // Completes the reminder, adding the note (a dash list) when there is one.
    virtual QCoro::Task<void> completeReminder(QString reminderId, std::optional<QString> note) = 0;
};

// Task lines in the connected Obsidian vault (source id "obsidian").
class ObsidianWriter : public SubtaskMirror {
public:
    // A vault is connected.
    virtual bool isConnected() const = 0;
    // Gives a task known by its line a block-id marker and attaches the block reference.
    virtual QCoro::Task<void> stampTask(SourceReference ref, QUuid folvinId) = 0;
    // Ticks the line, removes our markers and writes the note below it.
    virtual QCoro::Task<void> markTaskDone(Folvin finished, std::optional<QString> note) = 0;
    // Called only while connected.
    virtual QCoro::Task<void> appendTaskToDailyNote(QString title, QUuid folvinId, TaskDestination destination) = 0;
    // All follow-ups at once; called only while connected.
    virtual QCoro::Task<void> appendFollowUpsToDailyNote(QStringList titles, Folvin origin) = 0;
};

} // namespace velled
