/*
 * Decides which external source hears about a Folvin's start, finish, typed task, follow-ups and
 * subtask changes, and starts the matching write on that source's writer. Existing Folvins are
 * routed by their sourceRef, new tasks and follow-ups by a TaskDestination. Nothing is awaited
 * here: a new task starts in the local store first, and its id goes along with the write for the
 * reply. A missing writer, connection or configuration ends in a notice, a local copy or silence,
 * depending on the step. Subtasks added before the reference exists can be sent later by
 * sourceRefAttached.
 */
#include "store/writeback/WriteBackDispatch.h"

#include "core/WriteFeedbackStore.h"
#include "files/Log.h"
#include "platform/Clock.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/trello/TrelloBoardSources.h"
#include "store/DestinationStore.h"
#include "store/writeback/DoneNoteFormat.h"
#include "store/writeback/SourceWriters.h"

namespace velled {

namespace {
namespace notice {
const QString notionNotConfiguredTask = QStringLiteral("Notion: source no longer configured — task running locally only");
const QString notionNotConnectedTask = QStringLiteral("Notion: not connected — task running locally only");
const QString remindersUnavailableTask = QStringLiteral("Reminders unavailable — task running locally only");
const QString trelloNotConfiguredTask = QStringLiteral("Trello: source no longer configured — task running locally only");
const QString obsidianNotConnectedTask = QStringLiteral("Obsidian: vault not connected — task running locally only");

const QString notionNotConfiguredFollowUp = QStringLiteral("Notion: source no longer configured");
const QString notionNotConnectedFollowUps = QStringLiteral("Notion: not connected — follow-ups saved locally");
const QString remindersUnavailableFollowUp = QStringLiteral("Reminders unavailable — follow-up saved locally");
const QString trelloNotConfiguredFollowUp = QStringLiteral("Trello: source no longer configured");
const QString obsidianNotConnectedFollowUps = QStringLiteral("Obsidian: vault not connected — follow-ups saved locally");

const QString reminderNotCompleted = QStringLiteral("Reminders: couldn't mark reminder as done — check Sources");
} // namespace notice

// A true result also proves that ref holds a value, so callers dereference it afterwards without a
// second test.
bool isSource(const std::optional<SourceReference>& ref, const QString& sourceId)
{
    return ref && ref->sourceId == sourceId;
}

QString failed(const QString& what, const QString& description)
{
    return what + QStringLiteral(" failed: ") + description;
}

} // namespace

WriteBackDispatch::WriteBackDispatch(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_store(&deps.store)
    , m_feedback(&deps.feedback)
    , m_destinations(&deps.destinations)
    , m_notionDatabases(deps.notionDatabases)
    , m_trelloBoards(deps.trelloBoards)
    , m_clock(deps.clock)
{
}

WriteBackResults WriteBackDispatch::results() const
{
    return WriteBackResults(m_store.data(), m_feedback.data(), m_destinations.data());
}

// The flag picks the writer: true asks the page writer, false the database writer, and the two
// answers may differ. A true answer also means that the pointer is not null, which callers rely on
// when they dereference it.
bool WriteBackDispatch::notionConnected(bool pages) const
{
    if (pages)
        return m_writers.notionPages && m_writers.notionPages->isConnected();
    return m_writers.notionDatabase && m_writers.notionDatabase->isConnected();
}

// Callers dereference m_writers.trello after a true answer, so the null test has to stay part of
// it.
bool WriteBackDispatch::trelloConnected() const
{
    return m_writers.trello && m_writers.trello->isConnected();
}

bool WriteBackDispatch::obsidianConnected() const
{
    return m_writers.obsidian && m_writers.obsidian->isConnected();
}

// An empty list means that the card is created without members. With ownerOnly true and the
// connected member m1 the result is {m1}; with ownerOnly false, or no known member id, it is
// empty.
QStringList WriteBackDispatch::trelloMemberIds(bool ownerOnly) const
{
    if (!ownerOnly || !m_writers.trello)
        return {};
    const auto member = m_writers.trello->connectedMemberId();
    if (!member || member->isEmpty())
        return {};
    return {*member};
}

// ---- typed tasks ----

void WriteBackDispatch::startNewTask(const QString& title, const TaskDestination& destination, bool switching,
                                     const std::optional<QDateTime>& dueDate, bool hasTime)
{
    // A blank title starts nothing; without this check the task would be created and
    // attached to the Folvin that was already running.
    if (!m_store || title.trimmed().isEmpty())
        return;
    // Comparing the ids before and after shows whether the store really began a new Folvin. If it
    // kept the old one, going on would attach the new source item to the wrong task.
    const auto before = m_store->current();
    if (switching)
        m_store->switchTo(title);
    else
        m_store->start(title);
    if (!m_store)
        return;
    const auto started = m_store->current();
    if (!started || (before && before->id == started->id))
        return;
    // The source gets the name the Folvin runs under (trimmed), not stray blanks.
    const QString name = started->name;
    // The id travels with the write, so that a late reply can be matched to this Folvin even if
    // another one runs by then.
    const QUuid folvinId = started->id;
    const WriteBackResults back = results();

    if (const auto* d = destination.as<TaskDestination::Notion>()) {
        const auto database = m_notionDatabases.config(d->databaseId);
        if (!notionConnected(false) || !database) {
            back.post(notice::notionNotConfiguredTask);
            return;
        }
        startWrite(logNotion(), m_writers.notionDatabase->createTask(name, folvinId, destination, *database));
    } else if (const auto* d = destination.as<TaskDestination::NotionPage>()) {
        if (!notionConnected(true)) {
            back.post(notice::notionNotConnectedTask);
            return;
        }
        startWrite(logNotion(), m_writers.notionPages->createTodo(name, d->pageId, folvinId, destination));
    } else if (const auto* d = destination.as<TaskDestination::Reminders>()) {
        if (!m_writers.reminders) {
            back.post(notice::remindersUnavailableTask);
            log::error(logReminders(), failed(QStringLiteral("reminder create"), remindersUnavailable));
            return;
        }
        startWrite(logReminders(), m_writers.reminders->createReminder(name, d->listIdentifier, dueDate, hasTime,
                                                                       folvinId, destination));
    } else if (const auto* d = destination.as<TaskDestination::Trello>()) {
        const auto board = m_trelloBoards.config(d->boardId);
        if (!trelloConnected() || !board) {
            back.post(notice::trelloNotConfiguredTask);
            return;
        }
        // The destination goes along so that it is remembered once the card exists, not when the
        // request starts; a failed create leaves the earlier choice in place.
        startWrite(logTrello(), m_writers.trello->createCard(name, d->listId, trelloMemberIds(board->ownerOnly),
                                                             d->boardId, folvinId, destination));
    } else if (destination.as<TaskDestination::ObsidianDaily>()) {
        if (!obsidianConnected()) {
            back.post(notice::obsidianNotConnectedTask);
            return;
        }
        startWrite(logObsidian(), m_writers.obsidian->appendTaskToDailyNote(name, folvinId, destination));
    } else {
        // No external source was chosen, so no write will report back and the default destination
        // is remembered at once.
        back.remember(TaskDestination{});
    }
}

// ---- start and done ----

void WriteBackDispatch::folvinStarted(const std::optional<SourceReference>& sourceRef)
{
    if (!sourceRef)
        return;
    // The flag is false here and true in folvinFinished, which tells writeStatus the end of the
    // session it is called for. A reminder or a Notion page to-do matches no branch, so its start
    // writes nothing.
    if (sourceRef->sourceId == sourceids::notion && m_writers.notionDatabase) {
        startWrite(logNotion(), m_writers.notionDatabase->writeStatus(*sourceRef, false));
    } else if (sourceRef->sourceId == sourceids::trello && m_writers.trello) {
        startWrite(logTrello(), m_writers.trello->markCardWorking(*sourceRef));
    } else if (sourceRef->sourceId == sourceids::obsidian && m_writers.obsidian && m_store) {
        // The stamp needs the id of the running Folvin, so the store must have made it current
        // before this is called; otherwise nothing is written.
        if (const auto running = m_store->current())
            startWrite(logObsidian(), m_writers.obsidian->stampTask(*sourceRef, running->id));
    }
}

void WriteBackDispatch::folvinFinished(const Folvin& finished, const std::optional<QString>& note,
                                       const QList<FollowUpDraft>& followUps,
                                       const std::optional<TaskDestination>& destination)
{
    const std::optional<SourceReference>& ref = finished.sourceRef;
    // A blank note and no note differ only for Obsidian. For "  " trimmed is an empty string and
    // hasNote is false, so the reminder gets no text, while markTaskDone gets the empty string;
    // with no note at all it gets nullopt.
    const std::optional<QString> trimmed = note ? std::optional<QString>(note->trimmed()) : std::nullopt;
    const bool hasNote = trimmed && !trimmed->isEmpty();

    // A finished Folvin has at most one source, and each step down to the follow-ups tests for its
    // own, so the steps of the other sources do nothing.
    if (isSource(ref, sourceids::notion) && m_writers.notionDatabase)
        startWrite(logNotion(), m_writers.notionDatabase->writeStatus(*ref, true));
    if (isSource(ref, sourceids::notionPage) && m_writers.notionPages)
        startWrite(logNotion(), m_writers.notionPages->checkTodo(*ref));

    if (hasNote) {
        appendNotionDoneNote(finished, *trimmed);
        completeReminder(ref, trimmed);
        completeTrelloCard(ref);
        appendTrelloDoneNote(finished, *trimmed);
    } else {
        completeReminder(ref, std::nullopt);
        completeTrelloCard(ref);
    }

    if (isSource(ref, sourceids::obsidian) && m_writers.obsidian)
        startWrite(logObsidian(), m_writers.obsidian->markTaskDone(finished, trimmed));

    // Follow-ups are routed even when the finished Folvin has no source. Without a chosen
    // destination, the default value leads to the local branch of routeFollowUps.
    routeFollowUps(followUps, destination.value_or(TaskDestination{}), finished);
}

void WriteBackDispatch::appendNotionDoneNote(const Folvin& finished, const QString& note)
{
    const std::optional<SourceReference>& ref = finished.sourceRef;
    const bool database = isSource(ref, sourceids::notion) && m_writers.notionDatabase;
    const bool page = isSource(ref, sourceids::notionPage) && m_writers.notionPages;
    if (!database && !page)
        return;
    DoneNoteBullets bullets;
    // The lines go in first because the tree is built from them. A note that yields no bullets
    // starts no write.
    bullets.lines = parseNoteLines(note);
    bullets.roots = buildBulletTree(bullets.lines);
    if (bullets.roots.isEmpty())
        return;
    if (database)
        startWrite(logNotion(), m_writers.notionDatabase->appendDoneNote(finished, std::move(bullets)));
    else
        startWrite(logNotion(), m_writers.notionPages->appendDoneNote(finished, std::move(bullets)));
}

void WriteBackDispatch::completeReminder(const std::optional<SourceReference>& ref,
                                         const std::optional<QString>& note)
{
    if (!isSource(ref, sourceids::reminders))
        return;
    // An empty note and no note are the same to the reminder: its notes stay as they are.
    std::optional<QString> text;
    if (note && !note->isEmpty())
        text = noteAsDashList(*note);
    // A missing reminders writer is logged and posted, while the other sources skip the step in
    // silence, so the user learns that the reminder is still open.
    if (!m_writers.reminders) {
        log::error(logReminders(), failed(QStringLiteral("mark-completed"), remindersUnavailable));
        results().post(notice::reminderNotCompleted);
        return;
    }
    startWrite(logReminders(), m_writers.reminders->completeReminder(ref->externalId, text));
}

// The done list comes from the board's configuration, so without a board id or a configuration the
// card is not marked complete either. A configured board may lack a done list: markCardDone then
// marks the card and moves nothing.
void WriteBackDispatch::completeTrelloCard(const std::optional<SourceReference>& ref)
{
    if (!isSource(ref, sourceids::trello) || !ref->parentExternalId)
        return;
    const auto board = m_trelloBoards.config(*ref->parentExternalId);
    if (!board || !trelloConnected())
        return;
    startWrite(logTrello(), m_writers.trello->markCardDone(ref->externalId, board->doneListId));
}

void WriteBackDispatch::appendTrelloDoneNote(const Folvin& finished, const QString& note)
{
    // No board configuration needed: the note goes to the card wherever it lives.
    if (!isSource(finished.sourceRef, sourceids::trello) || !trelloConnected())
        return;
    const QString header = doneNoteHeader(finished.endedAt.value_or(m_clock.now()));
    startWrite(logTrello(),
               m_writers.trello->appendDoneNote(finished.sourceRef->externalId, header, noteAsDashList(note)));
}

// ---- follow-ups ----

void WriteBackDispatch::routeFollowUps(const QList<FollowUpDraft>& drafts, const TaskDestination& destination,
                                       const Folvin& finished)
{
    // Both lists hold the same drafts in the same order: " Buy milk " and "  " leave one entry,
    // "Buy milk", in each. Reminders take the whole draft, the other destinations just the title.
    QList<FollowUpDraft> kept;
    QStringList titles;
    for (FollowUpDraft draft : drafts) {
        draft.title = draft.title.trimmed();
        if (draft.title.isEmpty())
            continue;
        titles.append(draft.title);
        kept.append(std::move(draft));
    }
    if (kept.isEmpty())
        return;
    const WriteBackResults back = results();
    // Captures by reference, which works because it is called only while this function runs; it
    // must not be handed to a write.
    const auto keepAll = [&](const QString& text) {
        for (const QString& title : titles)
            back.saveFollowUpLocally(title, finished.id, text);
    };

    if (const auto* d = destination.as<TaskDestination::Notion>()) {
        const auto database = m_notionDatabases.config(d->databaseId);
        if (!notionConnected(false) || !database) {
            keepAll(notice::notionNotConfiguredFollowUp);
        } else {
            // One write per title keeps the follow-ups independent of each other. The Notion page
            // and the daily note get all titles in a single write instead.
            for (const QString& title : titles)
                startWrite(logNotion(), m_writers.notionDatabase->createFollowUp(title, *database, finished));
        }
    } else if (const auto* d = destination.as<TaskDestination::NotionPage>()) {
        if (!notionConnected(true))
            keepAll(notice::notionNotConnectedFollowUps);
        else
            startWrite(logNotion(), m_writers.notionPages->appendFollowUps(titles, d->pageId, finished));
    } else if (const auto* d = destination.as<TaskDestination::Reminders>()) {
        for (const FollowUpDraft& draft : kept) {
            if (!m_writers.reminders) {
                log::error(logReminders(), failed(QStringLiteral("follow-up create"), remindersUnavailable));
                back.saveFollowUpLocally(draft.title, finished.id, notice::remindersUnavailableFollowUp);
                continue;
            }
            startWrite(logReminders(), m_writers.reminders->createFollowUp(draft, d->listIdentifier, finished));
        }
    } else if (const auto* d = destination.as<TaskDestination::Trello>()) {
        const auto board = m_trelloBoards.config(d->boardId);
        if (!trelloConnected() || !board) {
            keepAll(notice::trelloNotConfiguredFollowUp);
        } else {
            const QStringList members = trelloMemberIds(board->ownerOnly);
            for (const QString& title : titles)
                startWrite(logTrello(), m_writers.trello->createFollowUpCard(title, d->listId, members, finished));
        }
    } else if (destination.as<TaskDestination::ObsidianDaily>()) {
        if (!obsidianConnected())
            keepAll(notice::obsidianNotConnectedFollowUps);
        else
            startWrite(logObsidian(), m_writers.obsidian->appendFollowUpsToDailyNote(titles, finished));
    } else {
        // Keeps the titles as pending tasks and returns, so the remembered destination stays as it
        // was; startNewTask resets it in the same case.
        if (m_store)
            m_store->addPendingTasks(titles, finished.id);
        return;
    }
    // Reached for external destinations, also when the follow-ups were kept locally: here the
    // choice counts, not the outcome of the writes.
    back.remember(destination);
}

// ---- subtasks ----

namespace {

// Null has two meanings, which callers treat alike: the source has no subtask mirroring, as with
// reminders, or its writer is not set.
SubtaskMirror* mirrorFor(const WriteBackDispatch::Writers& writers, const QString& sourceId)
{
    if (sourceId == sourceids::notion)
        return writers.notionDatabase;
    if (sourceId == sourceids::notionPage)
        return writers.notionPages;
    if (sourceId == sourceids::trello)
        return writers.trello;
    if (sourceId == sourceids::obsidian)
        return writers.obsidian;
    return nullptr;
}

// Notion is the fallback and serves both of its source ids. Reminders would end up here too, but
// callers ask only after mirrorFor has found a writer.
const QLoggingCategory& categoryFor(const QString& sourceId)
{
    if (sourceId == sourceids::trello)
        return logTrello();
    if (sourceId == sourceids::obsidian)
        return logObsidian();
    return logNotion();
}

} // namespace

// The event goes to the source of the Folvin that runs now, so call this while the subtask's owner
// is still current. Without a source reference the event is dropped.
void WriteBackDispatch::mirror(SubtaskEvent event, const VelledItem& subtask)
{
    if (!m_store)
        return;
    const auto running = m_store->current();
    if (!running || !running->sourceRef)
        return;
    const QString& sourceId = running->sourceRef->sourceId;
    SubtaskMirror* writer = mirrorFor(m_writers, sourceId);
    if (!writer)
        return;
    switch (event) {
    case SubtaskEvent::added:
        startWrite(categoryFor(sourceId), writer->subtaskAdded(*running, subtask));
        break;
    case SubtaskEvent::toggled:
        startWrite(categoryFor(sourceId), writer->subtaskToggled(*running, subtask));
        break;
    case SubtaskEvent::removed:
        startWrite(categoryFor(sourceId), writer->subtaskRemoved(*running, subtask));
        break;
    }
}

void WriteBackDispatch::subtaskAdded(const VelledItem& subtask)
{
    mirror(SubtaskEvent::added, subtask);
}

void WriteBackDispatch::subtaskToggled(const VelledItem& subtask)
{
    mirror(SubtaskEvent::toggled, subtask);
}

void WriteBackDispatch::subtaskRemoved(const VelledItem& subtask)
{
    mirror(SubtaskEvent::removed, subtask);
}

// Catches up on subtasks added before the Folvin had its source reference. An external id shows
// that a subtask is already mirrored: with the first one mirrored and the second not, only the
// second is sent, since a repeated add would create a duplicate.
void WriteBackDispatch::sourceRefAttached(const Folvin& folvin)
{
    if (!folvin.sourceRef)
        return;
    const QString sourceId = folvin.sourceRef->sourceId;
    // A Notion page to-do and a reminder take no catch-up.
    if (sourceId != sourceids::notion && sourceId != sourceids::trello && sourceId != sourceids::obsidian)
        return;
    for (const VelledItem& subtask : folvin.subtasks) {
        if (subtask.externalId)
            continue;
        // Read again for each subtask: a source that is no longer the running Folvin's
        // gets nothing.
        if (!m_store)
            return;
        const auto running = m_store->current();
        if (!running || !running->sourceRef || running->sourceRef->sourceId != sourceId)
            return;
        SubtaskMirror* writer = mirrorFor(m_writers, sourceId);
        if (!writer)
            return;
        startWrite(categoryFor(sourceId), writer->subtaskAdded(*running, subtask));
    }
}

} // namespace velled
