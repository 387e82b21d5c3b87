/*
 * Runs the Obsidian write-back against real Markdown notes in a temporary vault and checks the
 * exact note bytes, the reference kept in the store, the log lines and the user's notice. Most
 * tests are tables: each case builds a fresh VaultWorld, writes its notes, starts a Folvin in the
 * fake store, awaits the write and compares. New block ids are made during the write, so expected
 * texts hold the placeholder {id}, filled with the id read back from the store. The last test puts
 * the real store and dispatch in place of the fakes and therefore waits on the event loop for
 * results.
 */
#include "store/writeback/ObsidianWriteBack.h"

#include "sources/obsidian/ObsidianTaskRef.h"
#include "sources/obsidian/ObsidianVaultWriter.h"
#include "sources/obsidian/VaultFixture.h"
#include "store/StoreHarness.h"
#include "store/writeback/FolvinStoreSink.h"
#include "store/writeback/WriteBackFakes.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/LongNames.h"
#include "support/NameCalls.h"
#include "support/SetUpWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

using namespace velled;
using namespace velled::test;
using D = TaskDestination;

namespace {

// The same day as the daily notes expected below (2026-03-10.md), and the same moment as the
// digits 260310-080000 in kOwnId.
const QDateTime kScanned(QDate(2026, 3, 10), QTime(8, 0), Qt::LocalTime);
// The note literals below spell this id out again, because they are plain byte strings; change it
// here and they must change too.
const QString kOwnId = QStringLiteral("vl-260310-080000-aa");

using Files = std::map<QString, QByteArray>;

// A vault in a temporary folder, connected, with the real serial writer behind the
// Obsidian write-back and a fake store receiving what it hands back.
struct VaultWorld {
    // Declaration order matters: the writer takes the clock from w, and the write-back takes the
    // vault store and results from w as well as the writer. Members are built top down and
    // destroyed bottom up, so the write-back goes before everything it refers to.
    WriteBackWorld w;
    VaultFixture files;
    ObsidianVaultWriter writer{w.clock};
    ObsidianWriteBack obsidian{w.vault, writer, w.dispatch.results()};
    LogCapture logs;

    // Runs after all members exist, so the vault starts out connected in each case; cases without
    // a vault call disconnect afterwards. The log capture is already active here, so an "obsidian"
    // message caused by connecting would show up in logLines() too.
    VaultWorld() { w.vault.setVault(w.user, files.path()); }

    // An empty map writes nothing, which is how the cases for a missing note are set up.
    void put(const Files& notes)
    {
        for (const auto& [path, bytes] : notes)
            files.note(path, bytes, kScanned);
    }
    QByteArray read(const QString& path) const { return files.read(path); }
    // Looks at the given notes and nothing else: a file created beside them goes unnoticed, so
    // tests that care about that compare listing() or check the path themselves.
    void expectUnchanged(const Files& notes) const
    {
        for (const auto& [path, bytes] : notes)
            EXPECT_EQ(read(path), bytes) << path.toStdString();
    }
    // Blocks until the coroutine has finished, so the checks after it see its final result. A
    // failed ASSERT leaves this helper, not the calling test, which still goes on to its own
    // checks.
    static void run(QCoro::Task<void> write)
    {
        // The writes report their failures themselves and never throw.
        ASSERT_TRUE(awaitTask(std::move(write)).has_value());
    }
    // Every file and folder below the vault.
    QStringList listing() const
    {
        QStringList out;
        // Hidden entries are included so that leftover temporaries with a leading dot, such as
        // those containing ".velled-", are seen.
        QDirIterator it(files.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        // QDirIterator promises no order, so the list is sorted to let two listings be compared
        // with ==.
        out.sort();
        return out;
    }
    QStringList logLines() const { return logs.messages(QStringLiteral("obsidian")); }
    QStringList attached() const { return w.store->calls.filter(QStringLiteral("attach ")); }
};

// The block id at the end of a reference "path#^id".
QString idOf(const QString& reference)
{
    // For "a.md#^vl-1" the marker is at index 4 and the id starts at 6. The last marker is used,
    // so one inside the path does no harm. Without a marker lastIndexOf gives -1 and the result is
    // the text minus its first character, which the checks for the "vl-" prefix catch.
    return reference.mid(reference.lastIndexOf(QStringLiteral("#^")) + 2);
}

// Takes the text by value, so a table's expected bytes stay as they are. Each {id} in the text
// gets the same id, so an expectation with two different ids is joined from two calls. Text
// without the placeholder comes back unchanged.
QByteArray withId(QByteArray text, const QString& id)
{
    return text.replace("{id}", id.toUtf8());
}

// Without an externalId the subtask stands for one that has no line in any note yet.
VelledItem subtask(const QString& title, std::optional<QString> externalId = std::nullopt, bool done = false)
{
    VelledItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.type = VelledItem::ItemType::subtask;
    item.externalId = std::move(externalId);
    item.done = done;
    return item;
}

// The last field stays empty, whereas a stamped reference is expected to hold the note's path
// there. Comparing whole references therefore also tells an untouched one from a replaced one.
SourceReference obsidianRef(const QString& externalId)
{
    return SourceReference{sourceids::obsidian, externalId, std::nullopt};
}

// ---- the start stamp ----

TEST(ObsidianWriteBack, StampsTheTaskLineAndSwitchesTheReferenceToItsBlockId)
{
    struct Case {
        const char* name;
        QString path;
        QByteArray before;
        // Zero-based and counted over all lines of the note, headings included: in the first case
        // index 2 is the third line, "Write report".
        qint64 line;
        QByteArray after;
    };
    const Case cases[] = {
        {"the line at the index", "Daily/2026-03-10.md",
         "# Tuesday\n- [ ] Call bank\n- [ ] Write report\n\t- [ ] Outline\n", 2,
         "# Tuesday\n- [ ] Call bank\n- [ ] Write report ^{id}\n\t- [ ] Outline\n"},
        {"a line that has an id keeps it", "Daily/2026-03-10.md",
         "- [ ] Write report ^vl-260301-101010-ab\n", 0, "- [ ] Write report ^vl-260301-101010-ab\n"},
        {"lines added above since the scan", "Inbox.md", "Added\nAlso added\n- [ ] Call bank\n- [ ] Write report\n", 1,
         "Added\nAlso added\n- [ ] Call bank\n- [ ] Write report ^{id}\n"},
        {"the note got shorter since the scan", "Inbox.md", "- [ ] Write report", 7, "- [ ] Write report ^{id}"},
        {"CR LF and a byte-order mark stay", "Inbox.md", "\xEF\xBB\xBF- [ ] Write report\r\n- [ ] Other\r\n", 0,
         "\xEF\xBB\xBF- [ ] Write report ^{id}\r\n- [ ] Other\r\n"},
        {"a # in the folder name", "Notes #1/todo.md", "- [ ] Write report\n", 0, "- [ ] Write report ^{id}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        v.put({{c.path, c.before}});
        const Folvin& running = v.w.store->run(QStringLiteral("Write report"),
                                               obsidianRef(ObsidianTaskRef::lineForm(c.path, c.line)));
        VaultWorld::run(v.obsidian.stampTask(*running.sourceRef, running.id));

        // Read from the store again, because stampTask returns nothing and hands the new reference
        // back through the results object.
        const auto ref = v.w.store->running->sourceRef;
        // ASSERT ends the whole test, so later cases do not run; going on would dereference an
        // empty optional.
        ASSERT_TRUE(ref);
        const QString id = idOf(ref->externalId);
        // The id was taken from this same reference, so this line proves the source, the path and
        // the last field. That the id is also the one in the note is proved by the comparison of
        // bytes below. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        EXPECT_EQ(*ref, (SourceReference{sourceids::obsidian, c.path + QStringLiteral("#^") + id, c.path}));
        EXPECT_TRUE(id.startsWith(QStringLiteral("vl-")));
        EXPECT_EQ(v.read(c.path), withId(c.after, id));
        // Compares the full list, so a second message fails the test, as does a name or path in
        // clear text where <private> is expected.
        EXPECT_EQ(v.logLines(), QStringList{QStringLiteral("stamped <private> on <private>")});
        EXPECT_EQ(v.w.notice(), QString());
    }
}

TEST(ObsidianWriteBack, AStampThatCannotFindTheTaskLeavesTheVaultAsItWas)
{
    TempDir outside;
    outside.write(QStringLiteral("x.md"), "- [ ] Write report\n");
    // Leads from the vault to a file that really exists, given that both temporary folders share a
    // parent. The refusal is then about the location and not about a missing note.
    const QString climbing = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/x.md");

    struct Case {
        const char* name;
        Files notes;
        QString reference;
        QString description;
    };
    // The title is looked for when the line at the index does not match. A ticked line does not
    // count as a match, and two open lines with the title are ambiguous, so neither is stamped.
    // Index 4 in a one-task note without the title gives the out-of-range message instead, while
    // the same kind of index succeeds in the test above because the title is still there once.
    const Case cases[] = {
        {"the task was ticked meanwhile", {{"a.md", "- [x] Write report\n- [ ] Other\n"}}, "a.md#L0",
         "Task with that id was not found in the file"},
        {"the line holds another task and the title is on two lines",
         {{"a.md", "- [ ] Other\n- [ ] Write report\n- [ ] Write report\n"}}, "a.md#L0",
         "Task with that id was not found in the file"},
        {"the note lost the task and got shorter", {{"a.md", "- [ ] Other\n"}}, "a.md#L4",
         "Task line index out of range"},
        {"a note that is not UTF-8", {{"a.md", "- [ ] Write report \xFF\n"}}, "a.md#L0",
         "The note is not valid UTF-8 text"},
        {"a path that climbs out of the vault", {}, climbing + QStringLiteral("#L0"),
         "The note is not a Markdown file inside the vault"},
        {"a note that is not Markdown", {{"a.txt", "- [ ] Write report\n"}}, "a.txt#L0",
         "The note is not a Markdown file inside the vault"},
        {"the note is gone", {}, "gone.md#L0", "The target Markdown file no longer exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        v.put(c.notes);
        const Folvin& running = v.w.store->run(QStringLiteral("Write report"), obsidianRef(c.reference));
        VaultWorld::run(v.obsidian.stampTask(*running.sourceRef, running.id));

        v.expectUnchanged(c.notes);
        EXPECT_EQ(outside.read(QStringLiteral("x.md")), QByteArray("- [ ] Write report\n"));
        // That case lists no notes, so expectUnchanged has nothing to compare; this shows that the
        // failed stamp did not create the missing note.
        EXPECT_FALSE(QFileInfo::exists(v.files.file(QStringLiteral("gone.md"))));
        // The line reference stays in the store, so the Folvin does not point at a block id that
        // no note contains.
        EXPECT_EQ(v.w.store->running->sourceRef, obsidianRef(c.reference));
        EXPECT_EQ(v.logLines(), QStringList{QStringLiteral("stamp failed: ") + c.description});
        EXPECT_EQ(v.w.notice(), ObsidianWriteBack::stampFailed);
    }
}

TEST(ObsidianWriteBack, StampEndsSilentlyWhenItDoesNotApply)
{
    // What happens between starting the Folvin and stamping it; none leaves the reference itself
    // as the reason to stop.
    enum class Setup { none, disconnect, otherFolvin, storeGone };
    struct Case {
        const char* name;
        SourceReference ref;
        Setup setup;
    };
    // Unlike the failures above, these cases must leave neither a log line nor a notice. The
    // Trello case carries a reference that would be valid for Obsidian, so it is the source id
    // that rules it out. "a.md#12" has neither the L of a line reference nor the ^ of a block
    // reference.
    const Case cases[] = {
        {"no vault connected", obsidianRef("a.md#L0"), Setup::disconnect},
        {"already a block reference", obsidianRef("a.md#^" + kOwnId), Setup::none},
        {"a reference that does not parse", obsidianRef("a.md#12"), Setup::none},
        {"another source", SourceReference{sourceids::trello, "a.md#L0", std::nullopt}, Setup::none},
        {"the Folvin moved on", obsidianRef("a.md#L0"), Setup::otherFolvin},
        {"the store is gone", obsidianRef("a.md#L0"), Setup::storeGone},
    };
    // Holds a matching open task, so a stamp made by mistake in one of the cases would change
    // these bytes.
    const Files notes{{"a.md", "- [ ] Write report\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        v.put(notes);
        // The id is copied out, since the store that holds the Folvin may be deleted before the
        // stamp runs.
        QUuid folvinId = v.w.store->run(QStringLiteral("Write report"), c.ref).id;
        if (c.setup == Setup::disconnect)
            v.w.vault.disconnect(v.w.user);
        if (c.setup == Setup::otherFolvin)
            folvinId = QUuid::createUuid();
        // The stamp now has no store to report to. Nothing after this line may use w.store in this
        // case.
        if (c.setup == Setup::storeGone)
            delete v.w.store.data();
        VaultWorld::run(v.obsidian.stampTask(c.ref, folvinId));

        v.expectUnchanged(notes);
        EXPECT_EQ(v.logLines(), QStringList{});
        EXPECT_EQ(v.w.notice(), QString());
    }
}

// ---- done ----

TEST(ObsidianWriteBack, DoneTicksTheLineRemovesOurMarkersAndWritesTheNoteBelow)
{
    const QString task = QStringLiteral("Projects/Launch.md#^") + kOwnId;
    // The id ending in dd stands in both notes on purpose: the finished Folvin's subtask refers to
    // the one in Other.md, so the copy in Launch.md must keep its marker.
    const Files notes{
        {"Projects/Launch.md", "# Launch\n"
                               "- [ ] Write report ^vl-260310-080000-aa\n"
                               "\t- [ ] Outline ^vl-260310-081500-bb\n"
                               "\t- [x] Sources ^vl-260310-082000-cc\n"
                               "\t  Some text\n"
                               "- [ ] Next task ^keep-me\n"
                               "- [ ] Copied from Other ^vl-260310-083000-dd\n"},
        {"Other.md", "- [ ] Elsewhere ^vl-260310-083000-dd\n"},
    };
    // Only the task's own box is ticked. Outline stays open although its parent is done, and the
    // two subtasks just lose their markers.
    const QByteArray ticked = "# Launch\n"
                              "- [x] Write report\n"
                              "\t- [ ] Outline\n"
                              "\t- [x] Sources\n"
                              "\t  Some text\n";
    // Neither a foreign id nor our id on a line that belongs to another note's subtask
    // is touched.
    const QByteArray rest = "- [ ] Next task ^keep-me\n- [ ] Copied from Other ^vl-260310-083000-dd\n";

    struct Case {
        const char* name;
        QString reference;
        // An empty string and no value are different inputs: the empty note case passes a QString
        // without text and must add no line to the note.
        std::optional<QString> note;
        bool connected;
        QByteArray after;
        QStringList logLines;
        QString notice;
    };
    // The typed note goes after the last indented line of the task and before the next task. Its
    // first line becomes a child item, and the line indented by two spaces becomes an item one
    // level deeper. When the task's id is not found, the whole note stays as it was, subtask
    // markers included. A reference that is still by line, or a missing vault, ends the write
    // without log or notice.
    const Case cases[] = {
        {"with a note", task, QStringLiteral("Shipped it\n  to staging"), true,
         ticked + "\t- Shipped it\n\t\t- to staging\n" + rest,
         {QStringLiteral("folvin done in <private>")}, {}},
        {"with an empty note", task, QString(), true, ticked + rest,
         {QStringLiteral("folvin done in <private>")}, {}},
        {"the task line was deleted", QStringLiteral("Projects/Launch.md#^vl-260310-070000-zz"), std::nullopt, true,
         notes.at("Projects/Launch.md"),
         {QStringLiteral("done write-back failed: Task with that id was not found in the file")},
         ObsidianWriteBack::doneFailed},
        {"the stamp never succeeded", QStringLiteral("Projects/Launch.md#L1"), QStringLiteral("note"), true,
         notes.at("Projects/Launch.md"), {}, {}},
        {"no vault connected", task, QStringLiteral("note"), false, notes.at("Projects/Launch.md"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        v.put(notes);
        if (!c.connected)
            v.w.vault.disconnect(v.w.user);
        // A copy, because the running Folvin is reset below and the write still needs its
        // reference and subtasks.
        Folvin finished = v.w.store->run(QStringLiteral("Write report"), obsidianRef(c.reference));
        finished.subtasks = {
            subtask("Outline", "Projects/Launch.md#^vl-260310-081500-bb"),
            subtask("Sources", "Projects/Launch.md#^vl-260310-082000-cc", true),
            // Another note's line keeps its marker; a line reference names nothing stable.
            subtask("Elsewhere", "Other.md#^vl-260310-083000-dd"),
            subtask("By line", "Projects/Launch.md#L2"),
            subtask("Local only"),
        };
        // The store has no running Folvin any more when the write starts, so markTaskDone has to
        // work from the Folvin it is given.
        v.w.store->running.reset();
        VaultWorld::run(v.obsidian.markTaskDone(finished, c.note));

        EXPECT_EQ(v.read(QStringLiteral("Projects/Launch.md")), c.after);
        EXPECT_EQ(v.read(QStringLiteral("Other.md")), notes.at("Other.md"));
        EXPECT_EQ(v.logLines(), c.logLines);
        EXPECT_EQ(v.w.notice(), c.notice);
    }
}

// ---- typed tasks and follow-ups in today's daily note ----

TEST(ObsidianWriteBack, TypedTaskGoesToTodaysDailyNote)
{
    // The leading slash is expected to mean the vault's root and not the file system's: the note
    // lands in Journal/Daily inside the vault. DD.MM.YYYY turns 2026-03-10 into 10.03.2026.
    const QByteArray custom = R"({"folder": "/Journal/Daily", "format": "DD.MM.YYYY"})";
    struct Case {
        const char* name;
        QByteArray config;
        Files notes;
        QString path;
        QByteArray after;
    };
    // A new note consists of the task line alone, without a final newline. An existing note that
    // ends in a newline still ends in one after the append.
    const Case cases[] = {
        {"a new note with the default settings", {}, {}, "2026-03-10.md", "- [ ] Plan launch ^{id}"},
        {"a new note and its folders", custom, {}, "Journal/Daily/10.03.2026.md", "- [ ] Plan launch ^{id}"},
        {"the end of an existing note", custom, {{"Journal/Daily/10.03.2026.md", "# Tuesday\n- [ ] Earlier\n"}},
         "Journal/Daily/10.03.2026.md", "# Tuesday\n- [ ] Earlier\n- [ ] Plan launch ^{id}\n"},
    };
    const D destination = D::ObsidianDaily{"Brain"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        // With no config the settings are not written at all, so the default applies: the note is
        // in the vault's root and named 2026-03-10.md.
        if (!c.config.isEmpty())
            v.files.dailyNotes(c.config);
        v.put(c.notes);
        const QUuid folvinId = v.w.store->run(QStringLiteral("Plan launch")).id;
        VaultWorld::run(v.obsidian.appendTaskToDailyNote(QStringLiteral("Plan launch"), folvinId, destination));

        const auto ref = v.w.store->running->sourceRef;
        ASSERT_TRUE(ref);
        const QString id = idOf(ref->externalId);
        EXPECT_EQ(*ref, (SourceReference{sourceids::obsidian, c.path + QStringLiteral("#^") + id, c.path}));
        EXPECT_EQ(v.read(c.path), withId(c.after, id));
        // A successful append also makes this destination the remembered one; the failing cases in
        // the next test check that it is then left alone.
        EXPECT_EQ(v.w.destinations.lastDestination().storageKey(), destination.storageKey());
        EXPECT_EQ(v.logLines(), QStringList{QStringLiteral("free-text task appended → <private>")});
        EXPECT_EQ(v.w.notice(), QString());
    }
}

TEST(ObsidianWriteBack, TypedTaskThatCannotBeAppendedRunsLocally)
{
    // A folder beside the vault that the settings try to reach.
    TempDir outside;
    // Becomes part of the settings JSON below, giving for example {"folder": "../NAME"} with the
    // real folder name in place of NAME.
    const QByteArray outsideName = QFileInfo(outside.path()).fileName().toUtf8();
    struct Case {
        const char* name;
        QByteArray config;
        Files notes;
        bool connected;
        QStringList logLines;
        QString notice;
    };
    // Without a vault there is a notice but no log line; the other cases give both. The folder and
    // the format can each lead out of the vault, so both are tried.
    const Case cases[] = {
        {"no vault connected", {}, {}, false, {}, ObsidianWriteBack::taskNotConnected},
        {"a daily-note folder outside the vault", R"({"folder": "../)" + outsideName + R"("})", {}, true,
         {QStringLiteral("free-text append failed: The note is not a Markdown file inside the vault")},
         ObsidianWriteBack::taskFailed},
        {"a date format that climbs out", R"({"format": "../)" + outsideName + R"(/YYYY"})", {}, true,
         {QStringLiteral("free-text append failed: The note is not a Markdown file inside the vault")},
         ObsidianWriteBack::taskFailed},
        {"today's note is not UTF-8", {}, {{"2026-03-10.md", "caf\xE9\n"}}, true,
         {QStringLiteral("free-text append failed: The note is not valid UTF-8 text")}, ObsidianWriteBack::taskFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        if (!c.config.isEmpty())
            v.files.dailyNotes(c.config);
        v.put(c.notes);
        if (!c.connected)
            v.w.vault.disconnect(v.w.user);
        // A different destination is remembered beforehand, so that a failed append that overwrote
        // it would be noticed.
        v.w.destinations.remember(D::Trello{"b1", "Launch", "todo", "To do"});
        // Taken after the settings and notes are in place, so that each folder, note or temporary
        // left by the failed append shows up as a difference.
        const QStringList before = v.listing();
        const QUuid folvinId = v.w.store->run(QStringLiteral("Plan launch")).id;
        VaultWorld::run(v.obsidian.appendTaskToDailyNote(QStringLiteral("Plan launch"), folvinId,
                                                         D::ObsidianDaily{"Brain"}));

        // The Folvin keeps running without a source, which is what running locally means here.
        EXPECT_EQ(v.w.store->running->sourceRef, std::nullopt);
        EXPECT_EQ(v.w.destinations.lastDestination().storageKey(), (D{D::Trello{"b1", "Launch", "todo", "To do"}}).storageKey());
        v.expectUnchanged(c.notes);
        EXPECT_EQ(v.listing(), before);
        EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_EQ(v.logLines(), c.logLines);
        EXPECT_EQ(v.w.notice(), c.notice);
    }
}

TEST(ObsidianWriteBack, FollowUpsGoUnderTheDailyNotesHeadingOrStayLocal)
{
    const QString today = QStringLiteral("Journal/2026-03-10.md");
    const QByteArray config = R"({"folder": "Journal"})";
    struct Case {
        const char* name;
        Files notes;
        bool connected;
        QByteArray after;
        // The titles expected in the store's local list: empty when the lines went into the note,
        // both of them when the write could not be made.
        QStringList pending;
        QStringList logLines;
        QString notice;
    };
    // A section ends at its last text line, so new items go before the blank line that separates
    // it from "## Notes". A note without the heading gets a blank line and the heading first, and
    // still has no final newline if it had none. With no vault connected, the empty bytes stand
    // for a note that was not created.
    const Case cases[] = {
        {"end of the existing section",
         {{today, "# Tuesday\n## Follow-ups\n- [ ] Old one\n\n## Notes\ntext\n"}}, true,
         "# Tuesday\n## Follow-ups\n- [ ] Old one\n- [ ] Send invoice\n- [ ] Book room\n\n## Notes\ntext\n", {},
         {QStringLiteral("follow-ups appended (2)")}, {}},
        {"a note without the heading", {{today, "# Tuesday\ntext"}}, true,
         "# Tuesday\ntext\n\n## Follow-ups\n- [ ] Send invoice\n- [ ] Book room", {},
         {QStringLiteral("follow-ups appended (2)")}, {}},
        {"no note yet", {}, true, "## Follow-ups\n- [ ] Send invoice\n- [ ] Book room\n", {},
         {QStringLiteral("follow-ups appended (2)")}, {}},
        {"no vault connected", {}, false, {}, {"Send invoice", "Book room"}, {},
         ObsidianWriteBack::followUpsNotConnected},
        {"the note is not UTF-8", {{today, "caf\xE9\n"}}, true, "caf\xE9\n", {"Send invoice", "Book room"},
         {QStringLiteral("follow-ups append failed: The note is not valid UTF-8 text")},
         ObsidianWriteBack::followUpFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        v.files.dailyNotes(config);
        v.put(c.notes);
        if (!c.connected)
            v.w.vault.disconnect(v.w.user);
        const Folvin finished = v.w.store->run(QStringLiteral("Write report"));
        VaultWorld::run(
            v.obsidian.appendFollowUpsToDailyNote({QStringLiteral("Send invoice"), QStringLiteral("Book room")}, finished));

        EXPECT_EQ(v.read(today), c.after);
        EXPECT_EQ(v.w.store->pendingTitles(), c.pending);
        // Runs over nothing when the follow-ups were written to the note; when they stay local,
        // each must point back to the Folvin it came from.
        for (const VelledItem& item : v.w.store->pending)
            EXPECT_EQ(item.originFolvinId, finished.id);
        EXPECT_EQ(v.logLines(), c.logLines);
        EXPECT_EQ(v.w.notice(), c.notice);
    }
}

// ---- subtasks ----

TEST(ObsidianWriteBack, SubtasksBecomeChildLinesThatAreTickedAndUnmarked)
{
    // One world serves the whole sequence: add, tick, untick, remove. Each step works on the bytes
    // left by the step before.
    VaultWorld v;
    const QString path = QStringLiteral("Launch.md");
    // The text under the task is indented by two spaces, and the new child line is expected to
    // take that indent over. It goes after this text and before the blank line, so it stays part
    // of the task. Where a task has nothing below it, the other tests expect a tab.
    v.put({{path, "- [ ] Write report ^vl-260310-080000-aa\n  Some words\n\n- [ ] Next\n"}});
    const Folvin running = v.w.store->run(QStringLiteral("Write report"), obsidianRef(path + "#^" + kOwnId));
    v.w.store->running->subtasks = {subtask("Outline")};

    VaultWorld::run(v.obsidian.subtaskAdded(running, v.w.store->running->subtasks[0]));
    const auto externalId = v.w.store->running->subtasks[0].externalId;
    ASSERT_TRUE(externalId);
    EXPECT_TRUE(externalId->startsWith(path + QStringLiteral("#^vl-")));
    const QString id = idOf(*externalId);
    EXPECT_EQ(v.read(path), withId("- [ ] Write report ^vl-260310-080000-aa\n  Some words\n  - [ ] Outline ^{id}\n\n"
                                   "- [ ] Next\n",
                                   id));

    // Copied after the add has finished, since toggling finds the line by the external id that the
    // add attached. The copy's done flag carries the wanted state; it is not a request to flip
    // whatever the note shows.
    VelledItem outline = v.w.store->running->subtasks[0];
    outline.done = true;
    VaultWorld::run(v.obsidian.subtaskToggled(running, outline));
    EXPECT_EQ(v.read(path), withId("- [ ] Write report ^vl-260310-080000-aa\n  Some words\n  - [x] Outline ^{id}\n\n"
                                   "- [ ] Next\n",
                                   id));
    outline.done = false;
    VaultWorld::run(v.obsidian.subtaskToggled(running, outline));
    EXPECT_EQ(v.read(path), withId("- [ ] Write report ^vl-260310-080000-aa\n  Some words\n  - [ ] Outline ^{id}\n\n"
                                   "- [ ] Next\n",
                                   id));

    // Removing a subtask takes only our marker: the line and anything under it stay.
    VaultWorld::run(v.obsidian.subtaskRemoved(running, outline));
    // The parent keeps its id, because the task is still running and later writes have to find it.
    EXPECT_EQ(v.read(path), "- [ ] Write report ^vl-260310-080000-aa\n  Some words\n  - [ ] Outline\n\n- [ ] Next\n");

    EXPECT_EQ(v.logLines(), (QStringList{"subtask appended → <private>", "subtask toggled → done",
                                         "subtask toggled → open", "subtask removed"}));
    EXPECT_EQ(v.w.notice(), QString());
}

TEST(ObsidianWriteBack, SubtaskWritesThatFailOrDoNotApplyOnlyLog)
{
    const QString path = QStringLiteral("Launch.md");
    // The second line has no id, so a reference ending in bb finds nothing here even though the
    // line looks like the subtask's.
    const Files notes{{path, "- [ ] Write report ^vl-260310-080000-aa\n- [x] Gone sub\n"}};
    const QString gone = path + QStringLiteral("#^vl-260310-081500-bb");
    enum class Event { added, toggled, removed };
    struct Case {
        const char* name;
        SourceReference parent;
        Event event;
        VelledItem item;
        QStringList logLines;
        // Has a default so that the last case alone needs to name it.
        bool connected = true;
    };
    // The first four cases reach the note and fail with a log line; the others stop before that
    // and log nothing. A subtask that already has an id must not get a second line. In the Trello
    // case the subtask's own reference names an existing line in the vault, so the parent's source
    // decides.
    const Case cases[] = {
        {"parent line gone", obsidianRef(path + "#^vl-260310-070000-zz"), Event::added, subtask("Outline"),
         {QStringLiteral("subtask append failed: Task with that id was not found in the file")}},
        {"blank title", obsidianRef(path + "#^" + kOwnId), Event::added, subtask(" \t"),
         {QStringLiteral("subtask append failed: Cannot create an empty task")}},
        {"toggled line gone", obsidianRef(path + "#^" + kOwnId), Event::toggled, subtask("Sub", gone, true),
         {QStringLiteral("subtask toggle failed: Task with that id was not found in the file")}},
        {"removed line gone", obsidianRef(path + "#^" + kOwnId), Event::removed, subtask("Sub", gone),
         {QStringLiteral("subtask remove failed: Task with that id was not found in the file")}},
        {"parent still known by its line", obsidianRef(path + "#L0"), Event::added, subtask("Outline"), {}},
        {"subtask came with its id", obsidianRef(path + "#^" + kOwnId), Event::added, subtask("Sub", gone), {}},
        {"toggled subtask never mirrored", obsidianRef(path + "#^" + kOwnId), Event::toggled, subtask("Sub"), {}},
        {"removed subtask known by line", obsidianRef(path + "#^" + kOwnId), Event::removed,
         subtask("Sub", path + "#L1"), {}},
        {"a Trello card's subtask", SourceReference{sourceids::trello, "card", "b1"}, Event::toggled,
         subtask("Sub", path + "#^" + kOwnId), {}},
        {"no vault connected", obsidianRef(path + "#^" + kOwnId), Event::added, subtask("Outline"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultWorld v;
        v.put(notes);
        if (!c.connected)
            v.w.vault.disconnect(v.w.user);
        const Folvin running = v.w.store->run(QStringLiteral("Write report"), c.parent);
        // Puts the item in the store so that the check below can tell whether a failed add
        // attached an id to it.
        v.w.store->running->subtasks = {c.item};
        switch (c.event) {
        case Event::added:
            VaultWorld::run(v.obsidian.subtaskAdded(running, c.item));
            break;
        case Event::toggled:
            VaultWorld::run(v.obsidian.subtaskToggled(running, c.item));
            break;
        case Event::removed:
            VaultWorld::run(v.obsidian.subtaskRemoved(running, c.item));
            break;
        }
        v.expectUnchanged(notes);
        EXPECT_EQ(v.w.store->running->subtasks[0].externalId, c.item.externalId);
        EXPECT_EQ(v.logLines(), c.logLines);
        // A failed subtask write leaves no notice, unlike a failed stamp, done or append.
        EXPECT_EQ(v.w.notice(), QString());
    }
}

// ---- notes of every name ----

// A daily-notes setting whose format gives the name (none of its characters is a token).
QByteArray dailyNoteNamed(const QString& folder, const QString& name)
{
    // The last three characters, ".md", are dropped because the daily note's path is expected to
    // get the extension back. Building the JSON with Qt also escapes quotes and other special
    // characters in the name.
    return QJsonDocument(QJsonObject{{"folder", folder}, {"format", name.chopped(3)}}).toJson();
}

// Every name the file system takes is written: the start stamp, a subtask mirrored, ticked
// and done, follow-ups creating today's note and a typed task added to it; no temporary stays.
TEST(ObsidianWriteBack, EveryNoteNameTheFileSystemTakesIsWritten)
{
    for (const auto& [label, name] : longNames(QStringLiteral(".md"))) {
        SCOPED_TRACE(label);
        VaultWorld v;
        // The name is used twice, here in the vault's root and again under Daily, so both changing
        // an existing note and creating a new one are tried with it.
        v.put({{name, "- [ ] Write report\n"}});
        v.files.dailyNotes(dailyNoteNamed(QStringLiteral("Daily"), name));
        const QString today = QStringLiteral("Daily/") + name;

        const Folvin& running = v.w.store->run(QStringLiteral("Write report"),
                                               obsidianRef(ObsidianTaskRef::lineForm(name, 0)));
        VaultWorld::run(v.obsidian.stampTask(*running.sourceRef, running.id));
        const QString id = idOf(v.w.store->running->sourceRef->externalId);
        // Had the stamp failed, the reference would still be by line and the steps below would
        // fail for a less obvious reason.
        ASSERT_TRUE(id.startsWith(QStringLiteral("vl-")));
        v.w.store->running->subtasks = {subtask("Outline")};
        VaultWorld::run(v.obsidian.subtaskAdded(*v.w.store->running, v.w.store->running->subtasks[0]));
        VelledItem outline = v.w.store->running->subtasks[0];
        ASSERT_TRUE(outline.externalId);
        outline.done = true;
        VaultWorld::run(v.obsidian.subtaskToggled(*v.w.store->running, outline));
        Folvin finished = *v.w.store->running;
        // The toggle was given the local copy, so the ticked state is put into the finished Folvin
        // from there.
        finished.subtasks = {outline};
        v.w.store->running.reset();
        VaultWorld::run(v.obsidian.markTaskDone(finished, QStringLiteral("Sent")));
        // Both markers are gone, and the tab shows the default indent for a task that had no child
        // lines.
        EXPECT_EQ(v.read(name), "- [x] Write report\n\t- [x] Outline\n\t- Sent\n");

        VaultWorld::run(v.obsidian.appendFollowUpsToDailyNote({QStringLiteral("Send invoice")}, finished));
        // Follow-ups have created today's note by now, so the typed task goes to its end. That
        // puts it below the follow-ups, under their heading.
        const QUuid typed = v.w.store->run(QStringLiteral("Plan launch")).id;
        VaultWorld::run(v.obsidian.appendTaskToDailyNote(QStringLiteral("Plan launch"), typed, D::ObsidianDaily{"Brain"}));
        const QString typedId = idOf(v.w.store->running->sourceRef->externalId);
        EXPECT_EQ(v.read(today), withId("## Follow-ups\n- [ ] Send invoice\n- [ ] Plan launch ^{id}\n", typedId));

        EXPECT_EQ(v.logLines(), (QStringList{"stamped <private> on <private>", "subtask appended → <private>",
                                             "subtask toggled → done", "folvin done in <private>",
                                             "follow-ups appended (1)", "free-text task appended → <private>"}));
        EXPECT_EQ(v.w.notice(), QString());
        // A temporary file left over in any folder of the vault would be listed here.
        EXPECT_EQ(v.listing().filter(QStringLiteral(".velled-")), QStringList{});
    }
}

// On a file system that makes no hard links, today's note is still created, once.
TEST(ObsidianWriteBack, TodaysNoteIsCreatedWhereTheFileSystemMakesNoHardLinks)
{
    // Makes each hard link call fail with ENOSYS, and gives no error for other calls. It is
    // declared before both worlds so that it covers all their writes.
    const NameCallStandIn noLinks([](files::NameCall call, const QByteArray&, const QByteArray&) -> std::optional<int> {
        return call == files::NameCall::hardLink ? std::optional(ENOSYS) : std::nullopt;
    });
    VaultWorld v;
    const Folvin finished = v.w.store->run(QStringLiteral("Write report"));
    VaultWorld::run(v.obsidian.appendFollowUpsToDailyNote({QStringLiteral("Send invoice")}, finished));
    EXPECT_EQ(v.read(QStringLiteral("2026-03-10.md")), "## Follow-ups\n- [ ] Send invoice\n");

    // A second vault, so that the typed task also meets a missing note and has to create it; in
    // the first vault it would be added to the note the follow-ups made.
    VaultWorld other;
    const QUuid typed = other.w.store->run(QStringLiteral("Plan launch")).id;
    VaultWorld::run(other.obsidian.appendTaskToDailyNote(QStringLiteral("Plan launch"), typed, D::ObsidianDaily{"Brain"}));
    const QString id = idOf(other.w.store->running->sourceRef->externalId);
    EXPECT_EQ(other.read(QStringLiteral("2026-03-10.md")), withId("- [ ] Plan launch ^{id}", id));

    EXPECT_EQ(v.w.notice(), QString());
    EXPECT_EQ(other.w.notice(), QString());
    EXPECT_EQ(v.listing().filter(QStringLiteral(".velled-")), QStringList{});
    EXPECT_EQ(other.listing().filter(QStringLiteral(".velled-")), QStringList{});
}

// ---- from the store to the notes ----

// Waits for what the test needs (edits run on the writer's thread and report back
// through the event loop), however many steps the machine takes to get there.
bool eventually(const std::function<bool()>& condition)
{
    // qWaitFor processes events while it waits, without which results posted back to this thread
    // would not arrive. It returns as soon as the condition holds and gives false after ten
    // seconds, so callers have to check the result.
    return QTest::qWaitFor(condition, 10'000);
}

// Follows the full circle: a call on the store goes through the dispatch to the write-back and the
// notes, and the resulting reference comes back through the sink into the store. The calls on the
// store return before the notes are written, so each step that needs an id first waits for it.
TEST(ObsidianWriteBack, TheStoresStartSubtasksAndDoneReachTheNotes)
{
    StoreHarness h;
    std::unique_ptr<FolvinStore> store = h.make();
    SourceSettings settings{h.defaults};
    const SourceRun user = test::setUp(settings);
    NotionTodoSources databases{settings};
    NotionPagesSources pages{settings};
    TrelloBoardSources boards{settings};
    ObsidianVaultStore vault{settings};
    DestinationCatalog catalog{{databases, pages, boards, vault, nullptr}};
    DestinationStore destinations{h.defaults, catalog};
    WriteBackDispatch dispatch{{*new FolvinStoreSink(*store), h.feedback, destinations, databases, boards, h.clock}};
    VaultFixture files;
    ObsidianVaultWriter writer{h.clock};
    ObsidianWriteBack obsidian{vault, writer, dispatch.results()};
    vault.setVault(user, files.path());
    connectWriteBack(*store, dispatch);
    // The write-back needs the dispatch's results object and the dispatch needs the write-back, so
    // the second link is made here, once both exist. It has to be in place before the store starts
    // anything.
    dispatch.setWriters({.obsidian = &obsidian});
    LogCapture logs;

    const QString path = QStringLiteral("Projects/Launch.md");
    files.note(path, "# Launch\n- [ ] Call bank\n- [ ] Write report\n- [ ] Next\n", kScanned);
    files.dailyNotes(R"({"folder": "Journal"})");

    // Start on the task as the picker offers it, by line; a subtask typed at once waits
    // for the stamp and is caught up when the block reference is attached.
    store->start(QStringLiteral("Write report"), SourceReference{sourceids::obsidian, path + "#L2", path});
    store->addSubtask(QStringLiteral("Outline"));
    // The path contains no ^, so finding one means that the stamp has replaced the line reference.
    // The subtask is already in the list at this point, so index 0 is valid from the first check
    // on.
    ASSERT_TRUE(eventually([&] {
        return store->current()->sourceRef->externalId.contains(u'^') && store->current()->subtasks[0].externalId;
    }));
    const QString taskRef = store->current()->sourceRef->externalId;
    const QString taskId = idOf(taskRef);
    EXPECT_EQ(*store->current()->sourceRef, (SourceReference{sourceids::obsidian, path + "#^" + taskId, path}));
    // The saved state must hold the new reference as well, not just the Folvin in memory.
    EXPECT_EQ(h.state()["current"].toObject()["sourceRef"].toObject()["externalId"].toString(), taskRef);
    const auto outlineRef = store->current()->subtasks[0].externalId;
    ASSERT_TRUE(outlineRef);
    EXPECT_EQ(files.read(path), withId("# Launch\n- [ ] Call bank\n- [ ] Write report ^{id}\n", taskId) +
                                    withId("\t- [ ] Outline ^{id}\n- [ ] Next\n", idOf(*outlineRef)));

    store->addSubtask(QStringLiteral("Review"));
    // Removing the subtask below takes its marker out of the note, which needs the id that this
    // wait is for.
    ASSERT_TRUE(eventually([&] { return store->current()->subtasks[1].externalId.has_value(); }));
    const auto reviewRef = store->current()->subtasks[1].externalId;
    ASSERT_TRUE(reviewRef);
    store->toggleSubtask(store->current()->subtasks[0].id);
    store->removeSubtask(store->current()->subtasks[1].id);
    // Toggle and removal were issued one right after the other, and both must show in the result:
    // Outline is ticked and keeps its id, Review loses its id and keeps its line. Two calls are
    // joined because the ids differ.
    const QByteArray afterEdits = withId("# Launch\n- [ ] Call bank\n- [ ] Write report ^{id}\n", taskId) +
        withId("\t- [x] Outline ^{id}\n", idOf(*outlineRef)) + "\t- [ ] Review\n- [ ] Next\n";
    EXPECT_TRUE(eventually([&] { return files.read(path) == afterEdits; })) << files.read(path).toStdString();

    // The draft with nothing but white space is dropped, so two of the three follow-ups reach the
    // daily note and the log says (2).
    store->done(QStringLiteral("Shipped it\n  to staging"),
                {FollowUpDraft{QStringLiteral("Announce"), std::nullopt, false},
                 FollowUpDraft{QStringLiteral(" \n"), std::nullopt, false},
                 FollowUpDraft{QStringLiteral("Book room"), std::nullopt, false}},
                D::ObsidianDaily{"Brain"});
    // Seven messages in all: one stamp, two subtasks added, one toggled, one removed, the done and
    // the follow-ups. A failure message would count as well, so the full list is compared further
    // down.
    EXPECT_TRUE(eventually([&] { return logs.messages(QStringLiteral("obsidian")).size() == 7; }));
    EXPECT_EQ(files.read(path), "# Launch\n- [ ] Call bank\n- [x] Write report\n\t- [x] Outline\n\t- [ ] Review\n"
                                "\t- Shipped it\n\t\t- to staging\n- [ ] Next\n");
    EXPECT_EQ(files.read(QStringLiteral("Journal/2026-03-10.md")),
              "## Follow-ups\n- [ ] Announce\n- [ ] Book room\n");
    EXPECT_EQ(destinations.lastDestination().storageKey(), (D{D::ObsidianDaily{"Brain"}}).storageKey());
    EXPECT_TRUE(store->pendingTasks().isEmpty());
    // The day's record keeps the block reference although the marker has just been removed from
    // the note.
    EXPECT_EQ(h.day(h.today())[0].toObject()["sourceRef"].toObject()["externalId"].toString(), taskRef);

    EXPECT_EQ(logs.messages(QStringLiteral("obsidian")),
              (QStringList{"stamped <private> on <private>", "subtask appended → <private>",
                           "subtask appended → <private>", "subtask toggled → done", "subtask removed",
                           "folvin done in <private>", "follow-ups appended (2)"}));
    EXPECT_EQ(h.feedback.lastError(), std::nullopt);
}

} // namespace
