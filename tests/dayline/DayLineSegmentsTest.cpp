/*
 * Pins down how a session becomes stripes on a day bar that runs from 07:00 to 22:00, and where
 * the current time falls on it. Small builders make local times, sessions and pauses; a case table
 * feeds them to buildStripeSegments, and the result is flattened to number pairs and compared with
 * frac(). Separate tests vary what the table holds constant, the day asked for and the pause
 * threshold.
 */
#include "dayline/DayLineSegments.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

const QDate kDay(2026, 3, 10);

QDateTime at(int h, int m, int s = 0, QDate day = kDay)
{
    return QDateTime(day, QTime(h, m, s), Qt::LocalTime);
}

// A null end stands for a session that is still running; its last stripe then ends at now unless
// an open pause ends it sooner.
Folvin folvinFrom(QDateTime start, std::optional<QDateTime> end, QList<PauseInterval> pauses = {})
{
    Folvin f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Write");
    f.startedAt = start;
    f.endedAt = end;
    f.pauses = pauses;
    return f;
}

PauseInterval pause(QDateTime start, std::optional<QDateTime> end)
{
    // Closed pauses get the openEnded kind too, so the cases differ only in their times.
    return {start, end, PauseInterval::Kind::openEnded};
}

double frac(int h, int m, int s = 0)
{
    // 420 is 07:00 in minutes and 900 the minutes from there to 22:00, so 09:00 gives 120 / 900.
    // Dividing by 60.0 keeps the seconds, which integer division would drop.
    return (h * 60 + m + s / 60.0 - 420) / 900.0;
}

std::vector<std::pair<double, double>> pairs(const QList<StripeSegment>& segments)
{
    std::vector<std::pair<double, double>> out;
    for (const StripeSegment& s : segments)
        out.emplace_back(s.start, s.end);
    return out;
}

struct SegmentCase {
    const char* name;
    Folvin folvin;
    QDateTime now;
    std::vector<std::pair<double, double>> expected;
};

class DayLineSegments : public testing::TestWithParam<SegmentCase> {};

TEST_P(DayLineSegments, CutsClampsAndDrops)
{
    const SegmentCase& c = GetParam();
    // The noon argument picks the day; a running session ends at c.now. 1200 seconds is the
    // shortest pause that cuts.
    const auto got = pairs(dayline::buildStripeSegments(c.folvin, at(12, 0), c.now, 1200s));
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9) << c.name << " segment " << i;
        EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9) << c.name << " segment " << i;
    }
}

// A pause cuts only if it begins after the point the walk has reached. In the overlapping case the
// first pause moves that point to 10:00, so the second, begun at 09:45, is skipped whole and the
// last stripe starts at 10:00, not 10:30. Times are clamped to the window: 06:30 to 07:30 keeps 0
// to 30 / 900.
INSTANTIATE_TEST_SUITE_P(
    Cases, DayLineSegments,
    testing::Values(
        SegmentCase{"running, no pauses", folvinFrom(at(9, 0), std::nullopt), at(10, 30),
                    {{frac(9, 0), frac(10, 30)}}},
        SegmentCase{"running with an open pause ends at its start",
                    folvinFrom(at(9, 0), std::nullopt, {pause(at(9, 40), std::nullopt)}), at(10, 30),
                    {{frac(9, 0), frac(9, 40)}}},
        SegmentCase{"19:59 pause does not split",
                    folvinFrom(at(9, 0), at(11, 0), {pause(at(9, 30), at(9, 49, 59))}), at(12, 0),
                    {{frac(9, 0), frac(11, 0)}}},
        SegmentCase{"20:00 pause splits", folvinFrom(at(9, 0), at(11, 0), {pause(at(9, 30), at(9, 50))}), at(12, 0),
                    {{frac(9, 0), frac(9, 30)}, {frac(9, 50), frac(11, 0)}}},
        SegmentCase{"second pause starting inside the first cuts nothing",
                    folvinFrom(at(9, 0), at(12, 0), {pause(at(9, 30), at(10, 0)), pause(at(9, 45), at(10, 30))}),
                    at(12, 0), {{frac(9, 0), frac(9, 30)}, {frac(10, 0), frac(12, 0)}}},
        SegmentCase{"pause at the start cuts nothing", folvinFrom(at(9, 0), at(10, 0), {pause(at(9, 0), at(9, 30))}),
                    at(12, 0), {{frac(9, 0), frac(10, 0)}}},
        SegmentCase{"pause before the start cuts nothing",
                    folvinFrom(at(9, 0), at(10, 0), {pause(at(8, 0), at(9, 30))}), at(12, 0),
                    {{frac(9, 0), frac(10, 0)}}},
        SegmentCase{"pause at the end stops the walk",
                    folvinFrom(at(9, 0), at(10, 0), {pause(at(9, 10), at(9, 30)), pause(at(10, 0), at(10, 30))}),
                    at(12, 0), {{frac(9, 0), frac(9, 10)}, {frac(9, 30), frac(10, 0)}}},
        SegmentCase{"pause running past the end leaves what came before",
                    folvinFrom(at(9, 0), at(10, 0), {pause(at(9, 30), at(10, 30))}), at(12, 0),
                    {{frac(9, 0), frac(9, 30)}}},
        SegmentCase{"06:30 to 07:30", folvinFrom(at(6, 30), at(7, 30)), at(12, 0), {{0, 30.0 / 900}}},
        SegmentCase{"05:00 to 06:45", folvinFrom(at(5, 0), at(6, 45)), at(12, 0), {}},
        SegmentCase{"21:30 to 23:00", folvinFrom(at(21, 30), at(23, 0)), at(12, 0), {{870.0 / 900, 1}}},
        SegmentCase{"across midnight", folvinFrom(at(23, 30, 0, kDay.addDays(-1)), at(8, 0)), at(12, 0), {}}),
    test::CaseName());

TEST(DayLineSegmentsDays, AcrossMidnightIsDroppedOnBothDays)
{
    const Folvin f = folvinFrom(at(23, 30, 0, kDay.addDays(-1)), at(8, 0));
    EXPECT_TRUE(dayline::buildStripeSegments(f, at(12, 0, 0, kDay.addDays(-1)), at(12, 0), 1200s).isEmpty());
    // 07:00 to 08:00 would fit this day's window, yet nothing comes back: a session across
    // midnight is not split between its days.
    EXPECT_TRUE(dayline::buildStripeSegments(f, at(12, 0), at(12, 0), 1200s).isEmpty());
}

TEST(DayLineSegmentsDays, FastPauseThresholdSplitsAtThirtySeconds)
{
    const Folvin f = folvinFrom(at(9, 0), at(10, 0), {pause(at(9, 30), at(9, 30, 30))});
    // The limit is inclusive, so a 30-second pause cuts at 30s and is ignored at 31s.
    EXPECT_EQ(dayline::buildStripeSegments(f, at(12, 0), at(12, 0), 30s).size(), 2);
    EXPECT_EQ(dayline::buildStripeSegments(f, at(12, 0), at(12, 0), 31s).size(), 1);
}

TEST(DayLineNowFraction, WindowEdgesAndOtherDays)
{
    // Outside the window the result is empty rather than clamped, while both edges count as
    // inside.
    EXPECT_EQ(dayline::nowFraction(at(6, 59, 59), at(12, 0)), std::nullopt);
    EXPECT_EQ(dayline::nowFraction(at(22, 0, 1), at(12, 0)), std::nullopt);
    EXPECT_EQ(dayline::nowFraction(at(7, 0), at(12, 0)), 0.0);
    EXPECT_EQ(dayline::nowFraction(at(22, 0), at(12, 0)), 1.0);
    EXPECT_EQ(dayline::nowFraction(at(14, 30), at(12, 0)), 0.5);
    EXPECT_EQ(dayline::nowFraction(at(14, 30), at(12, 0, 0, kDay.addDays(1))), std::nullopt);
}

TEST(DayLineNowFraction, ClockTimeOnADaylightSavingDay)
{
    // The test zone springs forward on 29 March: 14:30 local is still the middle.
    const QDate dst(2026, 3, 29);
    // Time elapsed since midnight would be 13.5 hours here and give 390 / 900, about 0.43.
    EXPECT_EQ(dayline::nowFraction(at(14, 30, 0, dst), at(9, 0, 0, dst)), 0.5);
}

} // namespace
