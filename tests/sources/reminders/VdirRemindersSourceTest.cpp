/*
 * Checks which reminders become task candidates, in what order, and how the source answers when it
 * is switched off, has no folder or cannot write. The filter is called as a static function on
 * records built in memory, with the present moment passed in, so it needs neither files nor a
 * clock. The remaining tests use the RemindersWorld fixture, in which list folders with .ics files
 * feed a store, and the source answers from that store and the config. run() yields the value of
 * an asynchronous call, while awaitTask() keeps the error for inspection.
 */
#include "sources/reminders/VdirRemindersSource.h"

#include "sources/reminders/RemindersSourceWorld.h"
#include "support/SetUpWriter.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;
using Mode = VdirRemindersConfig::TimeMode;

namespace {

// 2026-03-10 09:00 in Berlin; the program's own day starts at 04:00, the calendar day at midnight.
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime);

// The default list "l1" is the one list the filter test passes in, so a record made without a list
// still resolves to the title Errands.
ReminderRecord reminder(const char* uid, const char* title, std::optional<QDateTime> due = std::nullopt,
                        const char* list = "l1")
{
    ReminderRecord r;
    r.uid = QString::fromLatin1(uid);
    r.title = QString::fromUtf8(title);
    r.due = due;
    r.listId = QString::fromLatin1(list);
    return r;
}

QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime); }

// Keeps the order of the candidates, so comparing the result checks sorting as well as selection.
QStringList uids(const QList<TaskCandidate>& candidates)
{
    QStringList out;
    for (const TaskCandidate& c : candidates)
        out << c.externalId;
    return out;
}

TEST(VdirRemindersFilter, DueWindowsOrderAndText)
{
    // The due times sit on the edges of the calendar day. With now at 09:00 on the 10th, 00:00 and
    // 02:00 on the 10th are today, although a day starting at 04:00 would put both on the 9th;
    // 00:00 on the 11th is tomorrow already. The record "empty" is in no expected list, while
    // "undated2", whose title is two spaces, is still offered.
    const QList<ReminderRecord> store = {
        reminder("undated1", "Undated one"),
        reminder("late", "Due tonight", at(10, 21)),
        reminder("early", "Due at two", at(10, 2)),
        reminder("midnight", "Due at midnight", at(10, 0)),
        reminder("tomorrow", "Due tomorrow midnight", at(11, 0)),
        reminder("yesterday", "Due yesterday evening", at(9, 20)),
        reminder("undated2", "  "),
        reminder("empty", ""),
    };
    const QList<ReminderListInfo> lists = {{QStringLiteral("l1"), QStringLiteral("Errands"), std::nullopt}};
    // Mode all keeps undated reminders even with the undated flag off, as the first row shows, and
    // does not sort. The today modes sort by due time and put undated ones last in store order.
    // The search text "  DUE AT " is trimmed and finds "Due at two" and "Due at midnight", but not
    // "Due tonight".
    const struct {
        const char* name;
        QString matching;
        Mode mode;
        bool undated;
        QStringList expected;
    } cases[] = {
        {"all keeps the store's order", {}, Mode::all, false,
         {"undated1", "late", "early", "midnight", "tomorrow", "yesterday", "undated2"}},
        {"today, dated first, then undated", {}, Mode::dueToday, true,
         {"midnight", "early", "late", "undated1", "undated2"}},
        {"today without undated", {}, Mode::dueToday, false, {"midnight", "early", "late"}},
        {"today or overdue", {}, Mode::dueTodayOrOverdue, false, {"yesterday", "midnight", "early", "late"}},
        {"text, trimmed and in any case", QStringLiteral("  DUE AT "), Mode::all, true, {"early", "midnight"}},
        {"blank text filters nothing", QStringLiteral(" \n"), Mode::dueToday, false, {"midnight", "early", "late"}},
    };
    for (const auto& c : cases) {
        const auto result =
            VdirRemindersSource::filterCandidates(store, lists, {c.matching, c.mode, c.undated, kNow});
        EXPECT_EQ(uids(result), c.expected) << c.name;
    }

    // One candidate is compared whole: the title Errands, found through the id l1, fills three of
    // its fields, and the last one holds the bare id.
    const TaskCandidate first = VdirRemindersSource::filterCandidates(store, lists, {{}, Mode::all, true, kNow}).first();
    EXPECT_EQ(first, (TaskCandidate{QStringLiteral("undated1"), QStringLiteral("apple-reminders"),
                                    QStringLiteral("Undated one"), QStringLiteral("Errands"), QStringLiteral("Errands"),
                                    QStringLiteral("Errands"), 0, QStringLiteral("l1")}));
}

// Google Test builds a new fixture object for each TEST_F, so state held in it does not pass from
// one test to the next.
struct RemindersWorld : ::testing::Test, RemindersSourceWorld {
    RemindersWorld()
        : RemindersSourceWorld(kNow)
    {
    }
};

TEST_F(RemindersWorld, StatusFollowsTheSwitchAndTheFolder)
{
    EXPECT_EQ(run(source.authorizationStatus()), SourceAuthorizationStatus::authorized);
    config.setIsUserDisabled(test::setUp(settings), true);
    EXPECT_EQ(run(source.authorizationStatus()), SourceAuthorizationStatus::notConfigured);
    // A source that is switched off answers with empty lists.
    EXPECT_TRUE(run(source.candidates({})).isEmpty());
    EXPECT_TRUE(run(source.reminderLists()).isEmpty());

    // Asking for access switches the source back on and saves that.
    EXPECT_TRUE(run(source.requestAccess(test::setUp(settings))));
    EXPECT_FALSE(config.isUserDisabled());
    EXPECT_EQ(defaults.boolValue(VdirRemindersConfig::isUserDisabledKey), false);

    store.setFolder({});
    EXPECT_EQ(run(source.authorizationStatus()), SourceAuthorizationStatus::notConfigured);
    // A folder that is set but does not exist counts as denied, whereas no folder at all is
    // notConfigured.
    store.setFolder(vdir.path() + QStringLiteral("/nowhere"));
    EXPECT_EQ(run(source.authorizationStatus()), SourceAuthorizationStatus::denied);
}

TEST_F(RemindersWorld, OffersTheOpenRemindersOfTheChosenLists)
{
    vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    vdir.list(QStringLiteral("work"), QStringLiteral("Work"));
    vdir.file(QStringLiteral("home"), QStringLiteral("a.ics"), VdirFixture::todo("a", "Fix the door"));
    vdir.file(QStringLiteral("work"), QStringLiteral("b.ics"), VdirFixture::todo("b", "Send invoice"));

    const auto lists = run(source.reminderLists());
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists.at(0), (VdirRemindersSource::ReminderList{QStringLiteral("home"), QStringLiteral("Home"), true}));
    EXPECT_EQ(lists.at(1), (VdirRemindersSource::ReminderList{QStringLiteral("work"), QStringLiteral("Work"), false}));

    // No list ids have been chosen yet, and an empty choice stands for every list. That is why the
    // set holding just "deleted" below must not be treated as empty once its list is not found.
    EXPECT_EQ(uids(run(source.candidates({}))), (QStringList{"a", "b"}));
    config.setEnabledListIds(test::setUp(settings), {QStringLiteral("work")});
    EXPECT_EQ(uids(run(source.candidates({}))), QStringList{"b"});
    // Every chosen list gone: nothing, not every list.
    config.setEnabledListIds(test::setUp(settings), {QStringLiteral("deleted")});
    EXPECT_TRUE(run(source.candidates({})).isEmpty());
}

TEST_F(RemindersWorld, WritesFailWithTheStoresKinds)
{
    vdir.list(QStringLiteral("home"), QStringLiteral("Home"));
    const QString uid = run(source.createReminder(QStringLiteral("Buy milk"), std::nullopt, std::nullopt, true));
    run(source.completeReminder(uid, QStringLiteral("- got oat milk")));
    EXPECT_EQ(store.reminder(uid)->notes, QStringLiteral("- got oat milk"));

    // The error is held as an exception pointer, so it has to be rethrown to get at the WriteError
    // and its kind. Pass in only results that hold an error; an exception of another type leaves
    // the lambda and fails the test.
    const auto kindOf = [](auto awaited) {
        try {
            std::rethrow_exception(awaited.error());
        } catch (const VdirRemindersSource::WriteError& e) {
            return e.kind();
        }
    };
    using Kind = VdirRemindersSource::WriteError::Kind;
    EXPECT_EQ(kindOf(awaitTask(source.completeReminder(QStringLiteral("missing"), std::nullopt))), Kind::reminderNotFound);
    // An unknown list gives the same kind as an unknown uid.
    EXPECT_EQ(kindOf(awaitTask(source.createReminder(QStringLiteral("x"), QStringLiteral("gone"), std::nullopt, false))),
              Kind::reminderNotFound);
    store.setFolder({});
    // With no folder a write reports permissionDenied, although the status for the same state is
    // notConfigured.
    EXPECT_EQ(kindOf(awaitTask(source.createReminder(QStringLiteral("x"), std::nullopt, std::nullopt, false))),
              Kind::permissionDenied);
}

} // namespace
