/*
 * Runs the reminders write-back against a real folder of calendar files and checks the traces a
 * write leaves: the content of the file or store, the notice for the user and the log lines. Most
 * tests await the write's task, so its results are in place when the next line reads them. The
 * dispatch test cannot do that, because the dispatch hands no task back, and so it polls for the
 * log line. Each test and each table row builds its own RemindersWorld, which keeps notices and
 * log lines of one row out of the next.
 */
#include "store/writeback/RemindersWorld.h"

#include <QElapsedTimer>

using namespace velled;
using namespace velled::test;
using D = TaskDestination;

namespace {

TEST(RemindersWriteBack, TypedTaskBecomesTheRunningFolvinsReminder)
{
    RemindersWorld r;
    // The Folvin has to run before the write starts: createReminder attaches the new reminder's
    // reference to the Folvin with this id.
    const QUuid id = r.w.store->run(QStringLiteral("Call the bank")).id;
    const D destination = D::Reminders{"home", "Home"};
    // The due date has a time of day, which the true passed below announces; the check on
    // created->due needs both to survive the way through the file.
    const QDateTime due(QDate(2026, 3, 11), QTime(10, 30), Qt::LocalTime);
    RemindersWorld::run(r.reminders.createReminder(QStringLiteral("Call the bank"), QStringLiteral("home"), due, true,
                                                   id, destination));

    const auto ref = r.w.store->running->sourceRef;
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->sourceId, sourceids::reminders);
    EXPECT_EQ(ref->parentExternalId, QStringLiteral("home"));
    // Looking the reminder up by the attached id shows that the reference names an entry that
    // exists, not just that some id was set.
    const auto created = r.store.reminder(ref->externalId);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, QStringLiteral("Call the bank"));
    EXPECT_EQ(created->due, due);
    EXPECT_EQ(r.w.destinations.lastDestination().storageKey(), destination.storageKey());
    // The log shows a placeholder; neither the title nor the list name appears in it.
    EXPECT_EQ(r.lines(), QStringList{QStringLiteral("reminder created → <private>")});
}

TEST(RemindersWriteBack, FailuresKeepTheSessionLocalAndSaySo)
{
    // Lost access and any other failure have separate notices, and a task and a follow-up word
    // them differently, so each row names two.
    const struct {
        const char* name;
        bool revoke;
        QString list;
        QString taskNotice;
        QString followUpNotice;
    } cases[] = {
        {"access revoked", true, "home", RemindersWriteBack::taskDenied, RemindersWriteBack::followUpDenied},
        {"list deleted", false, "gone", RemindersWriteBack::taskFailed, RemindersWriteBack::followUpFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemindersWorld r;
        // An empty folder path stands for lost access. The other row keeps access and fails
        // because the world has no list called "gone".
        if (c.revoke)
            r.revokeAccess();
        const Folvin& running = r.w.store->run(QStringLiteral("Plan"));
        RemindersWorld::run(r.reminders.createReminder(QStringLiteral("Plan"), c.list, std::nullopt, false, running.id,
                                                       D::Reminders{c.list, "x"}));
        // The Folvin goes on without a reference, and the destination is still the default, local
        // one: it is remembered only when the reminder was created.
        EXPECT_FALSE(r.w.store->running->sourceRef);
        EXPECT_EQ(r.w.notice(), c.taskNotice);
        EXPECT_EQ(r.w.destinations.lastDestination().storageKey(), D{}.storageKey());

        // The same failure on the follow-up path has no running task to fall back on, so the title
        // is kept as a pending task and a second notice replaces the first.
        RemindersWorld::run(r.reminders.createFollowUp({QStringLiteral("Book flights"), std::nullopt, false}, c.list,
                                                       *r.w.store->running));
        EXPECT_EQ(r.w.store->pendingTitles(), QStringList{QStringLiteral("Book flights")});
        EXPECT_EQ(r.w.notice(), c.followUpNotice);
        // Both indexed reads below need two lines. Only the start of each line is compared, as the
        // rest is the text of the error.
        ASSERT_EQ(r.lines().size(), 2);
        EXPECT_TRUE(r.lines().at(0).startsWith(QStringLiteral("reminder create failed: ")));
        EXPECT_TRUE(r.lines().at(1).startsWith(QStringLiteral("follow-up create failed: ")));
    }
}

TEST(RemindersWriteBack, DoneCompletesTheReminderWithItsNote)
{
    RemindersWorld r;
    // This reminder already has a description, so the note must be added to it and not replace it;
    // the other one is completed without any note.
    r.vdir.file(QStringLiteral("home"), QStringLiteral("a.ics"), VdirFixture::todo("a", "Fix door", "DESCRIPTION:Old\n"));
    r.vdir.file(QStringLiteral("home"), QStringLiteral("b.ics"), VdirFixture::todo("b", "Sweep"));

    RemindersWorld::run(r.reminders.completeReminder(QStringLiteral("a"), QStringLiteral("- hinge oiled")));
    RemindersWorld::run(r.reminders.completeReminder(QStringLiteral("b"), std::nullopt));

    // The note goes below the old text after a blank line: "Old" and "- hinge oiled" become
    // "Old\n\n- hinge oiled".
    EXPECT_EQ(r.store.reminder(QStringLiteral("a"))->notes, QStringLiteral("Old\n\n- hinge oiled"));
    EXPECT_TRUE(r.store.reminder(QStringLiteral("b"))->completed);
    EXPECT_EQ(r.lines(), (QStringList{QStringLiteral("item completed (with note)"), QStringLiteral("item completed")}));
    EXPECT_EQ(r.w.notice(), QString());

    // Both rows ask for an id that is in no file. With access that is a failed completion; without
    // access the denial is what gets reported.
    const struct {
        const char* name;
        bool revoke;
        QString notice;
    } failures[] = {
        {"deleted meanwhile", false, RemindersWriteBack::completeFailed},
        {"access revoked", true, RemindersWriteBack::completeDenied},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        RemindersWorld again;
        if (f.revoke)
            again.revokeAccess();
        RemindersWorld::run(again.reminders.completeReminder(QStringLiteral("missing"), std::nullopt));
        EXPECT_EQ(again.w.notice(), f.notice);
        ASSERT_EQ(again.lines().size(), 1);
        EXPECT_TRUE(again.lines().first().startsWith(QStringLiteral("mark-completed failed: ")));
    }
}

// The file without the lines a note changes.
QByteArrayList withoutNoteLines(const QByteArray& bytes)
{
    QByteArrayList kept;
    for (const QByteArray& line : bytes.split('\n')) {
        // Only these two properties are left out. Any other line that is changed, added, removed
        // or moved still makes the comparison fail.
        if (!line.startsWith("DESCRIPTION:") && !line.startsWith("LAST-MODIFIED:"))
            kept.append(line);
    }
    return kept;
}

// A sync tool or another program completed or cancelled the reminder first: that
// completion stays as it stands (status, date, sequence), and the note is still added.
TEST(RemindersWriteBack, AReminderCompletedElsewhereKeepsItsCompletionAndGetsTheNote)
{
    // Each row is a form that counts as already done: the status, a completion date even beside
    // NEEDS-ACTION, a cancellation, and a completion date that cannot be parsed.
    const struct {
        const char* name;
        QByteArray lines;
        QString notes;
    } cases[] = {
        {"completed, with a date",
         "STATUS:COMPLETED\nCOMPLETED:20260301T080000Z\nPERCENT-COMPLETE:100\nSEQUENCE:2\nDESCRIPTION:Old\n",
         QStringLiteral("Old\n\n- hinge oiled")},
        {"a completion date alone", "STATUS:NEEDS-ACTION\nCOMPLETED:20260301T080000Z\n",
         QStringLiteral("- hinge oiled")},
        {"cancelled", "STATUS:CANCELLED\nLAST-MODIFIED:20260301T080000Z\n", QStringLiteral("- hinge oiled")},
        {"a completion date that does not read", "COMPLETED:garbage\n", QStringLiteral("- hinge oiled")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemindersWorld r;
        const QByteArray before = VdirFixture::todo("a", "Fix door", c.lines);
        r.vdir.file(QStringLiteral("home"), QStringLiteral("a.ics"), before);

        RemindersWorld::run(r.reminders.completeReminder(QStringLiteral("a"), QStringLiteral("- hinge oiled")));
        const QByteArray after = r.vdir.read(QStringLiteral("home"), QStringLiteral("a.ics"));
        // In the first row, for example, SEQUENCE:2 and the date of 1 March must both survive,
        // although a note is added.
        EXPECT_EQ(withoutNoteLines(after), withoutNoteLines(before)) << after.constData();
        // The time of change comes from the world's clock and is written in UTC, so the expected
        // line is built the same way.
        const QByteArray stamp = r.w.clock.now().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toLatin1();
        EXPECT_TRUE(after.contains("\nLAST-MODIFIED:" + stamp + "\n")) << after.constData();
        EXPECT_EQ(r.store.reminder(QStringLiteral("a"))->notes, c.notes);
        EXPECT_EQ(r.w.notice(), QString());

        // Done again without a note: there is nothing to write.
        RemindersWorld::run(r.reminders.completeReminder(QStringLiteral("a"), std::nullopt));
        // The whole file is compared here, LAST-MODIFIED included.
        EXPECT_EQ(r.vdir.read(QStringLiteral("home"), QStringLiteral("a.ics")), after);
        EXPECT_EQ(r.lines(), (QStringList{QStringLiteral("item was already completed; note added"),
                                          QStringLiteral("item was already completed")}));
    }
}

TEST(RemindersWriteBack, TheDispatchCompletesAReminderWhenItsFolvinIsDone)
{
    RemindersWorld r;
    r.vdir.file(QStringLiteral("home"), QStringLiteral("c.ics"), VdirFixture::todo("c", "Water plants"));
    r.w.dispatch.setWriters({.reminders = &r.reminders});
    Folvin finished = r.w.store->run(QStringLiteral("Water plants"),
                                     SourceReference{sourceids::reminders, QStringLiteral("c"), QStringLiteral("home")});
    finished.endedAt = finished.startedAt.addSecs(600);
    // Indentation in the note becomes nesting: the second line starts with two spaces, so it ends
    // up as a bullet under the first.
    r.w.dispatch.folvinFinished(finished, QStringLiteral("all of them\n  the fern too"), {}, std::nullopt);

    // The write runs on the pool: wait for it by the clock, not by a count of turns that a
    // busy machine may use up first, and until it has ended (its log line), not only until
    // the file shows it, so the store outlives it.
    const auto completed = [&] { return r.lines().contains(QStringLiteral("item completed (with note)")); };
    QElapsedTimer waited;
    waited.start();
    // Each turn handles events for up to 10 ms. After 10 seconds the loop gives up and the checks
    // below fail instead of the test hanging.
    while (!completed() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto reminder = r.store.reminder(QStringLiteral("c"));
    ASSERT_TRUE(reminder);
    EXPECT_TRUE(reminder->completed);
    EXPECT_EQ(reminder->notes, QStringLiteral("- all of them\n  - the fern too"));
}

} // namespace
