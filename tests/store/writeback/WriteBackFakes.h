#pragma once

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/trello/TrelloBoardSources.h"
#include "store/DestinationStore.h"
#include "store/writeback/SourceWriters.h"
#include "store/writeback/WriteBackDispatch.h"
#include "store/writeback/WriteBackSink.h"
#include "support/FakeClock.h"
#include "support/SetUpWriter.h"

#include <QStringList>

namespace velled::test {

// The focus session store's side of the write-backs, kept in memory.
class FakeStore final : public WriteBackSink {
public:
    // Empty until something is started. No method here clears it, so a test that needs "nothing
    // running" again has to reset it.
    std::optional<Folvin> running;
    QList<VelledItem> pending;
    QStringList calls;

    std::optional<Folvin> current() const override { return running; }
    void start(const QString& name) override
    {
        // Logged before the name is checked, so a blank name still leaves a "start " line although
        // nothing begins.
        calls << QStringLiteral("start ") + name;
        begin(name);
    }
    void switchTo(const QString& name) override
    {
        calls << QStringLiteral("switchTo ") + name;
        begin(name);
    }
    void attachSourceRef(const SourceReference& ref, const QUuid& folvinId) override
    {
        calls << QStringLiteral("attach ") + ref.externalId;
        // The id must still match: a reference that arrives after a switch belongs to the earlier
        // Folvin and must not land on the new one. The call is logged either way, so a test can
        // tell "asked but dropped" from "never asked".
        if (running && running->id == folvinId)
            running->sourceRef = ref;
    }
    void setSubtaskExternalId(const QString& externalId, const QUuid& subtaskId) override
    {
        calls << QStringLiteral("subtaskId ") + externalId;
        if (!running)
            return;
        // Iterates by reference because the item is changed in place; a copy would lose the new
        // id. An unknown subtask id changes nothing.
        for (VelledItem& s : running->subtasks) {
            if (s.id == subtaskId) {
                s.externalId = externalId;
                return;
            }
        }
    }
    void keepFollowUpLocally(const QString& title, const QUuid& originFolvinId) override
    {
        // An exact title match counts as a duplicate whatever its origin, so keeping "Call Ana"
        // twice leaves one item. Neither this method nor addPendingTasks writes to calls; tests
        // look at pending instead.
        for (const VelledItem& p : pending) {
            if (p.title == title)
                return;
        }
        pending << pendingTask(title, originFolvinId);
    }
    void addPendingTasks(const QStringList& titles, const QUuid& originFolvinId) override
    {
        // Unlike keepFollowUpLocally, this appends without looking for duplicates, so a repeated
        // title gives two items with different ids.
        for (const QString& t : titles)
            pending << pendingTask(t, originFolvinId);
    }

    QStringList pendingTitles() const
    {
        QStringList out;
        for (const VelledItem& p : pending)
            out << p.title;
        return out;
    }

    // Puts a Folvin in place without logging a call, so the setup does not show up in what a test
    // compares. The name must not be blank: begin would then leave running as it was, and with
    // nothing running the dereference below is undefined. The returned reference points into
    // running, so a later start overwrites what it refers to.
    Folvin& run(const QString& name, std::optional<SourceReference> ref = std::nullopt)
    {
        begin(name);
        running->sourceRef = std::move(ref);
        return *running;
    }

private:
    void begin(const QString& name)
    {
        const QString trimmed = name.trimmed();
        // A blank name keeps whatever was running before.
        if (trimmed.isEmpty())
            return;
        Folvin f;
        f.id = QUuid::createUuid();
        f.name = trimmed;
        // A fixed time, not read from the world's clock, so moving that clock does not change when
        // a Folvin started.
        f.startedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
        // Replaces the whole value, so subtasks and the source reference of the previous Folvin
        // are gone.
        running = f;
    }
    static VelledItem pendingTask(const QString& title, const QUuid& origin)
    {
        VelledItem item;
        item.id = QUuid::createUuid();
        item.title = title;
        item.type = VelledItem::ItemType::pendingTask;
        item.originFolvinId = origin;
        return item;
    }
};

// Makes a missing value visible in a recorded line: no note reads "[(none)]", while an empty note
// reads "[]".
inline QString opt(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("(none)");
}

// Writers that only write down what they were asked, in one shared list.
// Records the subtask mirroring a writer fake receives as "<prefix>.subtaskAdded …".
template <typename Writer>
class RecordsSubtasks : public Writer {
public:
    // Keeps a reference to the caller's list, which must outlive the fake. Sharing one list is
    // what preserves the order of calls across different writers; the prefix tells them apart, as
    // in "trello.subtaskRemoved Buy tape".
    RecordsSubtasks(QStringList& calls, QString prefix) : m_calls(calls), m_prefix(std::move(prefix)) {}

    QCoro::Task<void> subtaskAdded(Folvin running, VelledItem subtask) override
    {
        m_calls << QStringLiteral("%1.subtaskAdded %2 under %3").arg(m_prefix, subtask.title, running.name);
        // The co_return makes the method a coroutine. Nothing is awaited and a QCoro task starts
        // running at once, so the line is already in the list when the call returns.
        co_return;
    }
    QCoro::Task<void> subtaskToggled(Folvin, VelledItem subtask) override
    {
        // Holds the title but not the new state, so this line alone cannot show whether the
        // subtask was ticked or unticked.
        m_calls << QStringLiteral("%1.subtaskToggled %2").arg(m_prefix, subtask.title);
        co_return;
    }
    QCoro::Task<void> subtaskRemoved(Folvin, VelledItem subtask) override
    {
        m_calls << QStringLiteral("%1.subtaskRemoved %2").arg(m_prefix, subtask.title);
        co_return;
    }

protected:
    QStringList& m_calls;

private:
    QString m_prefix;
};

class RecordingNotionDatabase final : public RecordsSubtasks<NotionDatabaseWriter> {
public:
    explicit RecordingNotionDatabase(QStringList& calls) : RecordsSubtasks(calls, QStringLiteral("notion")) {}
    // Reported through isConnected but not checked by the recording methods, so a line that
    // appears while this is false means the caller went ahead regardless.
    bool connected = true;
    // The id from the latest createTask, null before that. It is kept out of the recorded line
    // because ids made with createUuid differ on every run and could not be compared as text.
    QUuid folvinId;

    bool isConnected() const override { return connected; }
    QCoro::Task<void> writeStatus(SourceReference ref, bool done) override
    {
        m_calls << QStringLiteral("notion.status %1 %2").arg(ref.externalId, done ? "done" : "working");
        co_return;
    }
    QCoro::Task<void> appendDoneNote(Folvin finished, DoneNoteBullets note) override
    {
        // The counts are numbers, so arg is chained, each call filling the lowest marker left:
        // "notion.note Write docs lines=3 roots=2". The text of the bullets is not recorded.
        m_calls << QStringLiteral("notion.note %1 lines=%2 roots=%3")
                       .arg(finished.name)
                       .arg(note.lines.size())
                       .arg(note.roots.size());
        co_return;
    }
    QCoro::Task<void> createTask(QString title, QUuid id, TaskDestination destination,
                                 NotionTodoSources::SourceConfig database) override
    {
        folvinId = id;
        m_calls << QStringLiteral("notion.create %1 in %2 (%3)").arg(title, database.databaseId, destination.storageKey());
        co_return;
    }
    QCoro::Task<void> createFollowUp(QString title, NotionTodoSources::SourceConfig database, Folvin origin) override
    {
        // One line per follow-up, whereas the pages and obsidian fakes record a whole batch as one
        // line. No id is passed, so folvinId stays as it was.
        m_calls << QStringLiteral("notion.followUp %1 in %2 from %3").arg(title, database.databaseId, origin.name);
        co_return;
    }
};

class RecordingNotionPages final : public RecordsSubtasks<NotionPagesWriter> {
public:
    explicit RecordingNotionPages(QStringList& calls) : RecordsSubtasks(calls, QStringLiteral("pages")) {}
    bool connected = true;
    QUuid folvinId;

    bool isConnected() const override { return connected; }
    QCoro::Task<void> checkTodo(SourceReference ref) override
    {
        m_calls << QStringLiteral("pages.check %1").arg(ref.externalId);
        co_return;
    }
    QCoro::Task<void> appendDoneNote(Folvin finished, DoneNoteBullets note) override
    {
        m_calls << QStringLiteral("pages.note %1 lines=%2 roots=%3")
                       .arg(finished.name)
                       .arg(note.lines.size())
                       .arg(note.roots.size());
        co_return;
    }
    QCoro::Task<void> createTodo(QString title, QString pageId, QUuid id, TaskDestination destination) override
    {
        folvinId = id;
        m_calls << QStringLiteral("pages.create %1 on %2 (%3)").arg(title, pageId, destination.storageKey());
        co_return;
    }
    QCoro::Task<void> appendFollowUps(QStringList titles, QString pageId, Folvin origin) override
    {
        // The batch is joined into a single line, such as "pages.followUps Email Bo, Book room on
        // pg1 from Write docs". A title that itself contains ", " looks like two.
        m_calls << QStringLiteral("pages.followUps %1 on %2 from %3").arg(titles.join(", "), pageId, origin.name);
        co_return;
    }
};

class RecordingTrello final : public RecordsSubtasks<TrelloWriter> {
public:
    explicit RecordingTrello(QStringList& calls) : RecordsSubtasks(calls, QStringLiteral("trello")) {}
    bool connected = true;
    // Returned whatever connected says. Reset it to act as an account whose member is not known.
    std::optional<QString> memberId = QStringLiteral("me");
    QUuid folvinId;

    bool isConnected() const override { return connected; }
    std::optional<QString> connectedMemberId() const override { return memberId; }
    QCoro::Task<void> markCardWorking(SourceReference ref) override
    {
        m_calls << QStringLiteral("trello.working %1").arg(ref.externalId);
        co_return;
    }
    QCoro::Task<void> markCardDone(QString cardId, std::optional<QString> doneListId) override
    {
        // A board without a done list shows as "trello.done c1 to (none)".
        m_calls << QStringLiteral("trello.done %1 to %2").arg(cardId, opt(doneListId));
        co_return;
    }
    QCoro::Task<void> appendDoneNote(QString cardId, QString header, QString body) override
    {
        m_calls << QStringLiteral("trello.note %1 [%2] [%3]").arg(cardId, header, body);
        co_return;
    }
    QCoro::Task<void> createCard(QString title, QString listId, QStringList memberIds, QString boardId, QUuid id,
                                 TaskDestination destination) override
    {
        folvinId = id;
        m_calls << QStringLiteral("trello.create %1 on %2/%3 members=[%4] (%5)")
                       .arg(title, boardId, listId, memberIds.join(","), destination.storageKey());
        co_return;
    }
    QCoro::Task<void> createFollowUpCard(QString title, QString listId, QStringList memberIds, Folvin origin) override
    {
        m_calls << QStringLiteral("trello.followUp %1 on %2 members=[%3] from %4")
                       .arg(title, listId, memberIds.join(","), origin.name);
        co_return;
    }
};

// Derives straight from its writer interface, not through RecordsSubtasks, so it records no
// subtask lines and needs its own reference to the list.
class RecordingReminders final : public RemindersWriter {
public:
    explicit RecordingReminders(QStringList& calls) : m_calls(calls) {}
    QUuid folvinId;

    QCoro::Task<void> createReminder(QString title, QString listIdentifier, std::optional<QDateTime> dueDate,
                                     bool hasTime, QUuid id, TaskDestination destination) override
    {
        folvinId = id;
        // The ISO text of a QDateTime includes a time of day even for a date-only reminder, so
        // hasTime is recorded separately.
        m_calls << QStringLiteral("reminders.create %1 in %2 due=%3 time=%4 (%5)")
                       .arg(title, listIdentifier,
                            dueDate ? dueDate->toString(Qt::ISODate) : QStringLiteral("(none)"),
                            hasTime ? "yes" : "no", destination.storageKey());
        co_return;
    }
    QCoro::Task<void> createFollowUp(FollowUpDraft draft, QString listIdentifier, Folvin origin) override
    {
        m_calls << QStringLiteral("reminders.followUp %1 in %2 due=%3 time=%4 from %5")
                       .arg(draft.title, listIdentifier,
                            draft.dueDate ? draft.dueDate->toString(Qt::ISODate) : QStringLiteral("(none)"),
                            draft.hasTime ? "yes" : "no", origin.name);
        co_return;
    }
    QCoro::Task<void> completeReminder(QString reminderId, std::optional<QString> note) override
    {
        m_calls << QStringLiteral("reminders.complete %1 note=[%2]").arg(reminderId, opt(note));
        co_return;
    }

private:
    QStringList& m_calls;
};

class RecordingObsidian final : public RecordsSubtasks<ObsidianWriter> {
public:
    explicit RecordingObsidian(QStringList& calls) : RecordsSubtasks(calls, QStringLiteral("obsidian")) {}
    bool connected = true;
    QUuid folvinId;

    bool isConnected() const override { return connected; }
    QCoro::Task<void> stampTask(SourceReference ref, QUuid id) override
    {
        // Stamping an existing task sets the id just as creating one does, so the field holds
        // whichever of the two came last.
        folvinId = id;
        m_calls << QStringLiteral("obsidian.stamp %1").arg(ref.externalId);
        co_return;
    }
    QCoro::Task<void> markTaskDone(Folvin finished, std::optional<QString> note) override
    {
        m_calls << QStringLiteral("obsidian.done %1 note=[%2]").arg(finished.name, opt(note));
        co_return;
    }
    QCoro::Task<void> appendTaskToDailyNote(QString title, QUuid id, TaskDestination destination) override
    {
        folvinId = id;
        m_calls << QStringLiteral("obsidian.create %1 (%2)").arg(title, destination.storageKey());
        co_return;
    }
    QCoro::Task<void> appendFollowUpsToDailyNote(QStringList titles, Folvin origin) override
    {
        m_calls << QStringLiteral("obsidian.followUps %1 from %2").arg(titles.join(", "), origin.name);
        co_return;
    }
};

// One Notion database, one Notion page, two Trello boards and a vault, as configured
// in the program, and the dispatch over a fake store.
struct WriteBackWorld {
    // Members are built in the order declared, and the initializers below use earlier ones:
    // settings needs defaults, the sources need settings, and dispatch needs nearly all of them.
    // Reordering them would pass objects that are not built yet.
    FakeClock clock;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    ObsidianVaultStore vault{settings};
    DestinationCatalog catalog{{databases, pages, boards, vault, nullptr}};
    DestinationStore destinations{defaults, catalog};
    WriteFeedbackStore feedback{clock};
    // QPointer does not own the store, hence the delete in the destructor. It turns null if a test
    // deletes the store early, and deleting null does nothing.
    QPointer<FakeStore> store = new FakeStore;
    WriteBackDispatch dispatch{{*store, feedback, destinations, databases, boards, clock}};

    // Declared before the recorders that refer to it, so it is destroyed after them.
    QStringList calls;
    RecordingNotionDatabase notionDatabase{calls};
    RecordingNotionPages notionPages{calls};
    RecordingTrello trello{calls};
    RecordingReminders reminders{calls};
    RecordingObsidian obsidian{calls};

    WriteBackWorld()
    {
        NotionTodoSources::SourceConfig db;
        db.databaseId = QStringLiteral("db1");
        db.databaseName = QStringLiteral("Roadmap");
        db.statusPropertyName = QStringLiteral("Status");
        databases.setConfig(user, db);
        pages.addPage(user, QStringLiteral("pg1"), QStringLiteral("Inbox"));
        TrelloBoardSources::BoardConfig shared;
        shared.boardId = QStringLiteral("b1");
        shared.boardName = QStringLiteral("Launch");
        shared.nextListIds = {QStringLiteral("todo")};
        shared.doneListId = QStringLiteral("done");
        boards.upsert(user, shared);
        TrelloBoardSources::BoardConfig mine = shared;
        mine.boardId = QStringLiteral("b2");
        mine.boardName = QStringLiteral("Mine");
        mine.ownerOnly = true;
        mine.doneListId.reset();
        boards.upsert(user, mine);
    }
    ~WriteBackWorld() { delete store.data(); }

    // Not done by the constructor, so a test can also exercise the dispatch before it has writers.
    void plugAll()
    {
        dispatch.setWriters({&notionDatabase, &notionPages, &trello, &reminders, &obsidian});
    }
    // No error and an empty error text both come back as an empty string.
    QString notice() const { return feedback.lastError().value_or(QString()); }
};

} // namespace velled::test
