/*
 * Checks the picker's ordering rules as plain functions from candidates or pending tasks to rows,
 * with no model, clock or source. Most cases are tables whose rows hold the input, the expected
 * result and a name for the trace. Flat and grouped lists are each computed twice, from one list
 * and from the same candidates cut into several answers, and both must agree. Groups are turned
 * into small comparable values first, so that a failure prints readable text.
 */
#include "picker/PickerOrdering.h"

#include "PickerTestSupport.h"

#include <gtest/gtest.h>

using namespace velled;
using velled::test::candidate;
using velled::test::pendingTask;

namespace {

// A fixed locale keeps title and origin comparison independent of the settings of the machine that
// runs the tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);

QStringList titlesOf(const QList<TaskCandidate>& list)
{
    QStringList titles;
    for (const TaskCandidate& c : list)
        titles.append(c.title);
    return titles;
}

// The same candidates as the answers of several sources: one, then two, then three...
QList<QList<TaskCandidate>> asAnswers(const QList<TaskCandidate>& loaded)
{
    QList<QList<TaskCandidate>> answers;
    // The start moves on by the old size before the size grows, so no candidate is skipped or
    // repeated. mid() cuts the last piece short: four candidates become answers of one, two and
    // one. An empty list gives no answers at all.
    for (qsizetype i = 0, size = 1; i < loaded.size(); i += size, ++size)
        answers.append(loaded.mid(i, size));
    return answers;
}

// Titles are padded to two digits so that their text order is also their number order; without
// that "t10" would sort before "t2". A step of 0 gives equal ranks, which leaves the order to the
// titles.
QList<TaskCandidate> numbered(int count, int rankFrom, int rankStep)
{
    QList<TaskCandidate> list;
    for (int i = 0; i < count; ++i) {
        list.append(candidate(QStringLiteral("trello"), QString::number(i), QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')),
                              rankFrom + i * rankStep));
    }
    return list;
}

TEST(PickerOrdering, FlatListOrdersByRankThenTitleAndCapsAtFifteen)
{
    const QString r = QStringLiteral("apple-reminders");
    const struct {
        const char* name;
        QList<TaskCandidate> loaded;
        QStringList expected;
    } cases[] = {
        {"empty", {}, {}},
        {"rank first, then title ignoring case; equal-but-case titles keep load order",
         {candidate(r, "1", "beta", 2), candidate(r, "2", "Alpha", 0), candidate(r, "3", "alpha", 0)},
         {"Alpha", "alpha", "beta"}},
        {"case does not decide", {candidate(r, "1", "Banana"), candidate(r, "2", "apple")}, {"apple", "Banana"}},
        {"rank beats title", {candidate(r, "1", "a", 1), candidate(r, "2", "z", 0)}, {"z", "a"}},
        {"fifteen are all shown", numbered(15, 0, 0), titlesOf(numbered(15, 0, 0))},
        {"sixteen show the first fifteen", numbered(16, 0, 0), titlesOf(numbered(15, 0, 0))},
        {"the cut keeps the smallest ranks", numbered(20, 40, -2), [] {
             // Ranks run from 40 for t00 down to 2 for t19. The fifteen smallest are 2 to 30, so
             // the rows go from t19 to t05, and t00 to t04 are cut although they were loaded
             // first. Cutting before sorting would fail here.
             QStringList t;
             for (int i = 19; i >= 5; --i)
                 t.append(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titlesOf(PickerOrdering::flatList(c.loaded, english)), c.expected);
        // The cap counts over the answers together and not for each one. Sixteen candidates arrive
        // as answers of 1, 2, 3, 4, 5 and 1, and still fifteen rows come out.
        EXPECT_EQ(titlesOf(PickerOrdering::flatList(asAnswers(c.loaded), english)), c.expected) << "over answers";
    }
}

TEST(PickerOrdering, FlatListTiesKeepLoadOrderEvenPastTheCut)
{
    // Thirty candidates alike in rank and title: the first fifteen loaded are shown.
    QList<TaskCandidate> loaded;
    // The case of the title changes with every step, so a tie-break on case would pull the even or
    // the odd ids together. Ids 0 to 14 in sequence show that load order alone decides.
    for (int i = 0; i < 30; ++i)
        loaded.append(candidate(QStringLiteral("notion"), QString::number(i), i % 2 ? QStringLiteral("Same") : QStringLiteral("same")));
    const QList<TaskCandidate> rows = PickerOrdering::flatList(loaded, english);
    ASSERT_EQ(rows.size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(rows[i].externalId, QString::number(i));
}

// One group in a form that can be compared and printed. The items hold all titles of the group,
// while shown is the number of them that are visible, so a group can list twelve and show ten.
struct GroupView {
    QString key;
    int rank;
    QStringList items;
    int shown;
    bool operator==(const GroupView&) const = default;
};

// GoogleTest finds this function through the argument's namespace, so it must stay in the same one
// as GroupView. Without it a failed comparison would print raw bytes.
void PrintTo(const GroupView& g, std::ostream* os)
{
    *os << g.key.toStdString() << " rank " << g.rank << " [" << g.items.join(',').toStdString() << "] shown "
        << g.shown;
}

QList<GroupView> viewOf(const GroupedSuggestions& grouped)
{
    QList<GroupView> views;
    for (qsizetype i = 0; i < grouped.groups.size(); ++i) {
        const CandidateGroup& g = grouped.groups[i];
        QStringList titles;
        for (qsizetype item = 0; item < g.items.size(); ++item)
            titles.append(grouped.candidate(i, item).title);
        views.append({g.key, g.rank, titles, int(g.visibleCount())});
    }
    return views;
}

// Builds the expected group key. Origin and status are joined by the control character 0x1F, which
// keeps pairs such as "a b" with "c" and "a" with "b c" apart.
QString key(const char* origin, const char* status)
{
    return QString::fromUtf8(origin) + QChar(0x1F) + QString::fromUtf8(status);
}

TEST(PickerOrdering, GroupsByOriginAndStatus)
{
    const QString o = QStringLiteral("obsidian");
    const QString n = QStringLiteral("notion");
    const QString t = QStringLiteral("trello");
    QList<TaskCandidate> twelve;
    // Only the twelfth card has rank -1. It lies past the ten visible ones, so a group rank of -1
    // shows that hidden items count. It also stays last in the titles, as items are not sorted by
    // rank inside their group.
    for (int i = 0; i < 12; ++i)
        twelve.append(candidate(t, QString::number(i), QStringLiteral("c%1").arg(i), i == 11 ? -1 : 5, "Board", "Doing"));
    QStringList twelveTitles = titlesOf(twelve);

    const struct {
        const char* name;
        QList<TaskCandidate> loaded;
        QList<GroupView> expected;
        // Whether origins are marked on the groups. It turns true when the groups have more than
        // one origin name, so two statuses under "Tasks" leave it false.
        bool badges;
    } cases[] = {
        {"empty", {}, {}, false},
        {"recent notes: lower rank first, items keep line order, one origin gives no badges",
         {candidate(o, "p1", "Draft outline", 3, "Recent notes", "Plan"),
          candidate(o, "p2", "Book room", 3, "Recent notes", "Plan"),
          candidate(o, "l1", "Write log", 1, "Recent notes", "Log")},
         {{key("Recent notes", "Log"), 1, {"Write log"}, 1},
          {key("Recent notes", "Plan"), 3, {"Draft outline", "Book room"}, 2}},
         false},
        {"equal ranks order by origin, not by status",
         {candidate(t, "1", "card", 0, "Trello", "A status"), candidate(n, "2", "page", 0, "Notion", "Z status")},
         {{key("Notion", "Z status"), 0, {"page"}, 1}, {key("Trello", "A status"), 0, {"card"}, 1}},
         true},
        {"same origin and rank keep first-appearance order",
         {candidate(n, "1", "a", 0, "Tasks", "Zeta"), candidate(n, "2", "b", 0, "Tasks", "Alpha"),
          candidate(n, "3", "c", 0, "Tasks", "Zeta")},
         {{key("Tasks", "Zeta"), 0, {"a", "c"}, 2}, {key("Tasks", "Alpha"), 0, {"b"}, 1}},
         false},
        {"origins equal but for case tie and keep creation order; badges count exact names",
         {candidate(n, "1", "a", 0, "notion", "S1"), candidate(n, "2", "b", 0, "Notion", "S2")},
         {{key("notion", "S1"), 0, {"a"}, 1}, {key("Notion", "S2"), 0, {"b"}, 1}},
         true},
        {"missing origin and section fall back to the source's name",
         {candidate(QStringLiteral("notion-page"), "b1", "todo"), candidate(QStringLiteral("apple-reminders"), "r1", "milk", 0, std::nullopt, "Groceries")},
         {{key("Reminders", "Groceries"), 0, {"milk"}, 1}, {key("Sources", "Sources"), 0, {"todo"}, 1}},
         true},
        {"twelve candidates show ten; the rank counts the hidden ones", twelve,
         {{key("Board", "Doing"), -1, twelveTitles, 10}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupedSuggestions grouped = PickerOrdering::grouped(c.loaded, english);
        EXPECT_EQ(viewOf(grouped), c.expected);
        EXPECT_EQ(grouped.showsOriginBadges, c.badges);
        // Groups must merge across answers. "Zeta" in the first-appearance case has one item in
        // the first answer and one in the second, yet must come out as a single group holding "a"
        // and "c".
        const GroupedSuggestions overAnswers = PickerOrdering::grouped(asAnswers(c.loaded), english);
        EXPECT_EQ(viewOf(overAnswers), c.expected) << "over answers";
        EXPECT_EQ(overAnswers.showsOriginBadges, c.badges) << "over answers";
        for (const CandidateGroup& g : grouped.groups) {
            // The two header texts must give the key again, so the fallback names have to be used
            // in the headers as well as in the key.
            EXPECT_EQ(g.headerOrigin + QChar(0x1F) + g.headerStatus, g.key);
        }
    }
}

// Ids are compared whole and with their case. A prefix match would wrongly turn "notion-page" into
// "Notion", and ignoring case would do the same to "Notion".
TEST(PickerOrdering, FallbackNamesAreExactAboutSourceIds)
{
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"apple-reminders", "Reminders"}, {"notion", "Notion"},     {"trello", "Trello"},
        {"obsidian", "Obsidian"},               {"notion-page", "Sources"}, {"Notion", "Sources"},
        {"", "Sources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PickerOrdering::fallbackSourceName(QString::fromUtf8(c.id)), QString::fromUtf8(c.name));
    }
}

TEST(PickerOrdering, PendingFilterMatchesTitleOrNote)
{
    const VelledItem report = pendingTask(QStringLiteral("Write report"));
    // The note holds words that the title lacks, so "quarterly" can find this task only through
    // its note.
    const VelledItem call = pendingTask(QStringLiteral("Call Sam"), QStringLiteral("About the Quarterly numbers"));
    const VelledItem bare = pendingTask(QStringLiteral("Tidy desk"), QString());
    const QList<VelledItem> pending{report, call, bare};

    // Typed text is trimmed and matched without regard to case, and text of nothing but white
    // space keeps the whole list. "r" finds the first task by its title and the second by
    // "Quarterly" in its note, in their given order.
    const struct {
        const char* typed;
        QList<VelledItem> expected;
    } cases[] = {
        {"", pending},
        {"   \n", pending},
        {"REP", {report}},
        {"  quarterly ", {call}},
        {"r", {report, call}},
        {"desk", {bare}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QList<VelledItem> shown = PickerOrdering::filteredPending(pending, QString::fromUtf8(c.typed));
        QStringList titles, expected;
        for (const VelledItem& item : shown)
            titles.append(item.title);
        for (const VelledItem& item : c.expected)
            expected.append(item.title);
        // Titles are compared first because they read well in a failure. The items are compared
        // after that, which also covers the ids and notes.
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(shown, c.expected);
    }
}

} // namespace
