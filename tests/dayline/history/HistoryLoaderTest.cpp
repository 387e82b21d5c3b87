/*
 * Checks how day files become week buckets, and how buckets and sessions become what the history
 * rows show. The loader tests write their files first and then call load(), which lists the dates
 * in the folder and builds the weeks from them. The row tests need no folder and pass sessions, a
 * track width and a current time straight in. Moments are local and read in the system zone, so
 * the clock-change cases rely on a zone that changes on those dates.
 */
#include "dayline/history/HistoryLoader.h"
#include "dayline/history/HistoryRows.h"

#include "dayline/history/HistoryFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using test::at;
using test::historyFolvin;

class HistoryLoaderTest : public testing::Test {
protected:
    QList<WeekBucket> load()
    {
        // The folder is listed anew on each call, so files written after the fixture was built are
        // seen. The fixed moment is later than all the dates these loader tests write.
        return HistoryLoader::buildWeeks(HistoryLoader::listDayDates(sessions.path()), files, at(2026, 12, 1, 12));
    }

    // Must stay above files, which is built from sessions.path(): members are initialised in the
    // order they are declared.
    test::SessionsFolder sessions;
    DayFileReader files{sessions.path(), QTimeZone::systemTimeZone(), /*logSkipped=*/true};
};

TEST_F(HistoryLoaderTest, NoFolderListsNothing)
{
    EXPECT_TRUE(HistoryLoader::listDayDates(sessions.path()).isEmpty());
    EXPECT_TRUE(load().isEmpty());
}

TEST_F(HistoryLoaderTest, OnlyDayNamesCountAndEachWeekHasItsSevenDays)
{
    const Folvin wed = historyFolvin("Wed", at(2025, 3, 5, 9), at(2025, 3, 5, 10));
    const Folvin fri = historyFolvin("Fri", at(2025, 3, 7, 9), at(2025, 3, 7, 10));
    sessions.writeDay(QDate(2025, 3, 5), {wed});
    sessions.writeDay(QDate(2025, 3, 7), {fri});
    // Four names that must not count: another extension, a hidden temporary file, a month without
    // its leading zero, and 30 February, which has the right shape but is no date. Had 12 or 19
    // March been taken, a further week would appear and the size check below would fail.
    sessions.writeRaw(QStringLiteral("notes.txt"), "x");
    sessions.writeRaw(QStringLiteral(".2025-03-12.json.tmp"), "[]");
    sessions.writeRaw(QStringLiteral("2025-3-19.json"), "[]");
    sessions.writeRaw(QStringLiteral("2025-02-30.json"), "[]");

    EXPECT_EQ(HistoryLoader::listDayDates(sessions.path()), (QList<QDate>{QDate(2025, 3, 5), QDate(2025, 3, 7)}));
    const QList<WeekBucket> weeks = load();
    ASSERT_EQ(weeks.size(), 1);
    EXPECT_EQ(weeks[0].id, QStringLiteral("2025-W10"));
    EXPECT_EQ(weeks[0].weekStart, QDate(2025, 3, 3));
    ASSERT_EQ(weeks[0].days.size(), 7);
    // Days without a file still get an entry. Index 0 is Monday, so Wednesday's session is at 2
    // and Friday's at 4.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(weeks[0].days[i].date, QDate(2025, 3, 3 + i));
        EXPECT_EQ(weeks[0].days[i].weekday, allWeekdayKeys[size_t(i)]);
    }
    EXPECT_EQ(weeks[0].days[2].folvins, QList<Folvin>{wed});
    EXPECT_EQ(weeks[0].days[4].folvins, QList<Folvin>{fri});
    EXPECT_EQ(HistoryLoader::folvinCount(weeks[0]), 2);
}

TEST_F(HistoryLoaderTest, WeeksComeNewestFirstUnderTheirIsoKeys)
{
    // Files holding an empty list still make a week. 3 January 2021 is the Sunday of week 53 of
    // 2020, 30 December 2024 is the Monday of week 1 of 2025, and 5 and 6 March share a week, so
    // four files give three buckets.
    for (const QDate day : {QDate(2021, 1, 3), QDate(2024, 12, 30), QDate(2025, 3, 5), QDate(2025, 3, 6)})
        sessions.writeDay(day, {});
    const QList<WeekBucket> weeks = load();
    QStringList ids;
    for (const WeekBucket& w : weeks)
        ids << w.id;
    EXPECT_EQ(ids, (QStringList{"2025-W10", "2025-W01", "2020-W53"}));
    EXPECT_EQ(weeks[2].weekStart, QDate(2020, 12, 28));
}

TEST_F(HistoryLoaderTest, HiddenTemporaryFileAloneListsNoWeek)
{
    // The content is a valid empty list, so the name alone must keep this file out.
    sessions.writeRaw(QStringLiteral(".2025-03-05.json.tmp"), "[]");
    EXPECT_TRUE(load().isEmpty());
}

TEST_F(HistoryLoaderTest, AnUndecodableDayIsEmptyLoggedOnceAndLeftAsItWas)
{
    const Folvin mon = historyFolvin("Mon", at(2025, 3, 3, 9), at(2025, 3, 3, 10));
    sessions.writeDay(QDate(2025, 3, 3), {mon});
    // Two kinds of damage follow: JSON cut off inside a string, and bytes that are not UTF-8. Both
    // days must come out empty without harming Monday, which is in the same week.
    const QByteArray broken = "[{\"name\": \"cut off";
    const QString brokenPath = sessions.writeRaw(QStringLiteral("2025-03-04.json"), broken);
    sessions.writeRaw(QStringLiteral("2025-03-05.json"), "\xff\xfe not utf-8");

    test::LogCapture logs;
    const QList<WeekBucket> weeks = load();
    ASSERT_EQ(weeks.size(), 1);
    EXPECT_EQ(weeks[0].days[0].folvins, QList<Folvin>{mon});
    EXPECT_TRUE(weeks[0].days[1].folvins.isEmpty());
    EXPECT_TRUE(weeks[0].days[2].folvins.isEmpty());
    const QStringList lines = logs.messages(QStringLiteral("lifecycle"));
    // Two damaged files, two log lines: reading a day twice in one load would show up here as
    // more.
    EXPECT_EQ(lines.filter(QStringLiteral("day file skipped")).size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(logs.anyContains(QStringLiteral("2025-03-04.json")));
    // Loading must neither rewrite nor rename the file: its bytes are the same, its path still
    // exists, and no name in the folder, hidden ones included, says it was set aside.
    EXPECT_EQ(sessions.read(QDate(2025, 3, 4)), broken);
    EXPECT_TRUE(QFileInfo::exists(brokenPath));
    EXPECT_FALSE(QDir(sessions.path()).entryList(QDir::Files | QDir::Hidden).join(' ').contains("unreadable"));
}

TEST_F(HistoryLoaderTest, TheWeekOfAClockChangeKeepsItsSevenDays)
{
    // Where the clocks go back, this Sunday has 25 hours. It is also the last day of its week, so
    // the bucket must still end on it and hold its session.
    sessions.writeDay(QDate(2026, 10, 25), {historyFolvin("Fall back", at(2026, 10, 25, 9), at(2026, 10, 25, 10))});
    const QList<WeekBucket> weeks = load();
    ASSERT_EQ(weeks.size(), 1);
    ASSERT_EQ(weeks[0].days.size(), 7);
    EXPECT_EQ(weeks[0].days.front().date, QDate(2026, 10, 19));
    EXPECT_EQ(weeks[0].days.back().date, QDate(2026, 10, 25));
    EXPECT_EQ(weeks[0].days.back().folvins.size(), 1);
}

TEST(HistoryRows, WeekMapOfABucketHoldsMondayToFridayOnly)
{
    WeekBucket week{QStringLiteral("2025-W10"), QDate(2025, 3, 3), {}};
    const Folvin f = historyFolvin("X", at(2025, 3, 3, 9), at(2025, 3, 3, 10));
    for (int i = 0; i < 7; ++i)
        week.days.append(DayEntry{QDate(2025, 3, 3 + i), allWeekdayKeys[size_t(i)], i == 0 || i >= 5 ? QList<Folvin>{f} : QList<Folvin>{}});
    // The map drops the weekend but keeps an entry for each empty workday, so looking up Tuesday
    // finds an empty list.
    const WeekMap map = HistoryLoader::workWeekMap(week);
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map.at(WeekdayKey::monday).size(), 1);
    EXPECT_TRUE(map.at(WeekdayKey::tuesday).isEmpty());
    // Monday plus the weekend: three days with Folvins, but only one that counts.
    EXPECT_EQ(HistoryLoader::folvinCount(week), 3);
    EXPECT_FALSE(WeekAggregator::hasActiveWeek(map, 3));
}

TEST(HistoryRows, StripePlacementClampsToTheDayAndTheWindow)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate day(2026, 3, 10);
    const QDateTime now = at(2026, 3, 10, 18, 0);
    // The expected numbers put 07:00 at 0 and 22:00 at 900, so here one pixel is one minute. For
    // 21:30 to 23:10 the left edge is 21 * 60 + 30 - 420 = 870, and the cut at 22:00 leaves 30.
    // Seconds are dropped at both ends: 09:00:10 to 09:00:50 has no width and gives no stripe,
    // while 09:00:50 to 09:01:10 runs from 120 to 121.
    const struct {
        const char* what;
        QDateTime start;
        std::optional<QDateTime> end;
        std::optional<std::pair<double, double>> leftAndWidth; // on a 900-wide track
    } cases[] = {
        {"before the window into it", at(2026, 3, 10, 6, 30), at(2026, 3, 10, 7, 45), std::pair{0.0, 45.0}},
        {"past 22:00 is cut", at(2026, 3, 10, 21, 30), at(2026, 3, 10, 23, 10), std::pair{870.0, 30.0}},
        {"wholly after 22:00", at(2026, 3, 10, 22, 10), at(2026, 3, 10, 23, 0), std::nullopt},
        {"within one minute", at(2026, 3, 10, 9, 0, 10), at(2026, 3, 10, 9, 0, 50), std::nullopt},
        {"across a minute", at(2026, 3, 10, 9, 0, 50), at(2026, 3, 10, 9, 1, 10), std::pair{120.0, 1.0}},
        {"from the evening before", at(2026, 3, 9, 23, 30), at(2026, 3, 10, 0, 40), std::nullopt},
        {"running ends now", at(2026, 3, 10, 17, 0), std::nullopt, std::pair{600.0, 60.0}},
        {"another day", at(2026, 3, 11, 9, 0), at(2026, 3, 11, 10, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto place = HistoryRows::placement(historyFolvin("F", c.start, c.end, SessionColor::sage), day, 900, now,
                                                  zone, SessionColorScheme::calm);
        // Stops the test on a mismatch, because the lines below dereference both values.
        ASSERT_EQ(place.has_value(), c.leftAndWidth.has_value());
        if (!place)
            continue;
        // A placement holds its centre, so the left edge is the centre less half the width.
        EXPECT_DOUBLE_EQ(place->centerX - place->width / 2, c.leftAndWidth->first);
        EXPECT_DOUBLE_EQ(place->width, c.leftAndWidth->second);
        // QColor::rgb() reports full opacity, so any transparency of the stripe plays no part in
        // this comparison.
        EXPECT_EQ(place->color.rgb(), QColor::fromRgb(rgbHex(SessionColor::sage, SessionColorScheme::calm)).rgb());
    }
    // The worked example: centre 22.5.
    EXPECT_DOUBLE_EQ(HistoryRows::placement(historyFolvin("F", at(2026, 3, 10, 6, 30), at(2026, 3, 10, 7, 45)), day,
                                            900, now, zone, SessionColorScheme::calm)
                         ->centerX,
                     22.5);
}

TEST(HistoryRows, OnTheSpringForwardDayMinutesAreElapsedNotRead)
{
    // 2026-03-29 has no 02:00-03:00: 08:00 on the clock is 420 minutes after midnight.
    const auto place = HistoryRows::placement(historyFolvin("F", at(2026, 3, 29, 8, 0), at(2026, 3, 29, 9, 0)),
                                              QDate(2026, 3, 29), 900, at(2026, 3, 29, 12), QTimeZone::systemTimeZone(),
                                              SessionColorScheme::calm);
    // Minute 420 is where the track begins, so the left edge is 0. Counted from the clock reading,
    // 480 minutes, it would be 60.
    ASSERT_TRUE(place);
    EXPECT_DOUBLE_EQ(place->centerX - place->width / 2, 0.0);
    EXPECT_DOUBLE_EQ(place->width, 60.0);
}

TEST(HistoryRows, TooltipStaysInsideTheTrack)
{
    // Half the tooltip plus the margin gives the lowest centre, 60 + 4 = 64, and 600 - 4 - 60 =
    // 536 is the highest. An anchor between them, such as 300, is kept.
    EXPECT_DOUBLE_EQ(HistoryRows::tooltipCenterX(120, 5, 600, 4), 64);
    EXPECT_DOUBLE_EQ(HistoryRows::tooltipCenterX(120, 595, 600, 4), 536);
    EXPECT_DOUBLE_EQ(HistoryRows::tooltipCenterX(120, 300, 600, 4), 300);
    EXPECT_DOUBLE_EQ(HistoryRows::tooltipCenterX(595, 100, 600, 4), 300); // wider than the track less 8
    EXPECT_DOUBLE_EQ(HistoryRows::tooltipCenterX(0, 17, 600, 4), 17);     // not measured yet
}

TEST(HistoryRows, Texts)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    EXPECT_EQ(HistoryRows::timeRange(historyFolvin("F", at(2025, 3, 3, 9), at(2025, 3, 3, 10, 30)), zone),
              QStringLiteral("09:00 – 10:30"));
    // A running session has no end, so an ellipsis takes its place.
    EXPECT_EQ(HistoryRows::timeRange(historyFolvin("F", at(2025, 3, 3, 21, 5), std::nullopt), zone),
              QStringLiteral("21:05 – …"));
    EXPECT_EQ(HistoryRows::weekTitle(QDate(2025, 3, 3), QLocale(QLocale::English, QLocale::UnitedKingdom)),
              QStringLiteral("Week 10 · 3 Mar – 9 Mar 2025"));
    // This week runs from 29 December 2025 to 4 January 2026; the title gives one year, that of
    // its Sunday. The locale decides whether day or month comes first.
    EXPECT_EQ(HistoryRows::weekTitle(QDate(2025, 12, 29), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Week 1 · Dec 29 – Jan 4 2026"));
    EXPECT_EQ(HistoryRows::sessionCount(0), QStringLiteral("· 0 sessions"));
    EXPECT_EQ(HistoryRows::sessionCount(1), QStringLiteral("· 1 session"));
    EXPECT_EQ(HistoryRows::sessionCount(4), QStringLiteral("· 4 sessions"));
}

} // namespace
} // namespace velled
