/*
 * Checks the rules behind the weekly card without opening a window: which raw names are accepted,
 * what the styles paint, where marks stand on the time scale and what the exported file is called.
 * Fixed dates go in and the results are compared with worked numbers. The weekly tests build their
 * content for one fixed week, and the scale's end, in minutes after midnight, is what the mark
 * geometry needs to turn times into card units.
 */
#include "dayline/card/AchievementCardStyle.h"
#include "dayline/card/CardExport.h"
#include "dayline/card/WeeklyCard.h"

#include "dayline/history/HistoryFixtures.h"

#include <gtest/gtest.h>

namespace velled {
namespace {

using test::at;
using test::historyFolvin;

TEST(CardFormatsAndStyles, RawValuesRoundTripAndLabelsConstructNothing)
{
    for (AchievementCardStyle s : allAchievementCardStyles)
        EXPECT_EQ(achievementCardStyleFromRaw(rawValue(s)), s);
    for (AchievementCardFormat f : allAchievementCardFormats)
        EXPECT_EQ(achievementCardFormatFromRaw(rawValue(f)), f);
    EXPECT_EQ(achievementCardStyleFromRaw(u"darkPremium"), AchievementCardStyle::darkPremium);
    // The lookup takes raw values such as darkPremium; display text gives an empty optional, not a
    // near match.
    EXPECT_EQ(achievementCardStyleFromRaw(u"Dark Premium"), std::nullopt);
    EXPECT_EQ(achievementCardFormatFromRaw(u"Sticker (1:1)"), std::nullopt);
    EXPECT_EQ(displayName(AchievementCardStyle::minimalistMono), QStringLiteral("Minimalist Mono"));
    EXPECT_EQ(label(AchievementCardFormat::story), QStringLiteral("Story (9:16)"));
    EXPECT_EQ(cardSize(AchievementCardFormat::story), QSizeF(1080, 1920));
    EXPECT_EQ(cardSize(AchievementCardFormat::sticker), QSizeF(1080, 1080));
}

TEST(CardPalette, StylesDifferWhereTheyShould)
{
    using namespace CardPalette;
    EXPECT_EQ(background(AchievementCardStyle::transparent).alpha(), 0);
    for (AchievementCardStyle s : allAchievementCardStyles) {
        SCOPED_TRACE(rawValue(s).toStdString());
        EXPECT_EQ(background(s).alpha(), s == AchievementCardStyle::transparent ? 0 : 255);
        // Light ink and a glow only in dark premium.
        EXPECT_EQ(ink(s).lightness() > 128, s == AchievementCardStyle::darkPremium);
        EXPECT_EQ(glowColor(s).alpha() > 0, s == AchievementCardStyle::darkPremium);
    }
    EXPECT_EQ(ink(AchievementCardStyle::minimalistMono), QColor(Qt::black));
    EXPECT_EQ(secondaryInk(AchievementCardStyle::minimalistMono), tertiaryInk(AchievementCardStyle::minimalistMono));
    // The tolerance leaves room for colour channels stored in steps: in 8 bits, 0.55 becomes
    // 140/255 = 0.549.
    EXPECT_NEAR(tertiaryInk(AchievementCardStyle::transparent).alphaF(), 0.55, 0.005);
    EXPECT_EQ(capsuleOpacity(AchievementCardStyle::transparent), 0.85);
    EXPECT_EQ(capsuleOpacity(AchievementCardStyle::sketchbook), std::nullopt);
    EXPECT_EQ(wordmarkOpacity(AchievementCardStyle::sketchbook), 0.45);
}

TEST(CardPalette, HandFontIsTheFirstInstalledOfTheListThenThePackagedOne)
{
    using CardPalette::handFontName;
    // The card's own list sets the order, not the installed fonts: Marker Felt comes earlier in
    // this argument, yet Noteworthy wins.
    EXPECT_EQ(handFontName({"DejaVu Sans", "Marker Felt", "Noteworthy"}), QStringLiteral("Noteworthy"));
    EXPECT_EQ(handFontName({"Humor Sans", "Caveat"}), QStringLiteral("Caveat"));
    EXPECT_EQ(handFontName({"DejaVu Sans", "Humor Sans"}), QStringLiteral("Humor Sans"));
    EXPECT_EQ(handFontName({"DejaVu Sans"}), QStringLiteral("Bradley Hand"));
}

TEST(CardPalette, PaperSpecksFollowTheSeededSequence)
{
    CardPalette::SpeckGenerator random;
    const double expected[] = {0.9153980193462684, 0.009638976540798084, 0.20737401051618484, 0.5302298510284699,
                               0.7441708221435944, 0.5028082967043873};
    for (double e : expected)
        EXPECT_DOUBLE_EQ(random.next(), e);

    const auto sticker = CardPalette::paperSpecks(QSizeF(1080, 1080));
    // One speck per 600 square units: 1080 x 1080 / 600 = 1944 and 1080 x 1920 / 600 = 3456, while
    // 20 x 20 / 600 stays below one and gives none.
    ASSERT_EQ(sticker.size(), 1944u);
    // Each speck takes four draws in the order x, y, radius, opacity. From the sequence above:
    // 0.91540 x 1080 = 988.63, 0.00964 x 1080 = 10.41, 0.3 + 1.4 x 0.20737 = 0.5903 and 0.02 + 0.1
    // x 0.53023 = 0.0730. The second speck's y is therefore the sixth draw, so a reordered or
    // extra draw shifts the pattern.
    EXPECT_DOUBLE_EQ(sticker[0].x, 988.6298608939699);
    EXPECT_DOUBLE_EQ(sticker[0].y, 10.41009466406193);
    EXPECT_DOUBLE_EQ(sticker[0].radius, 0.5903236147226587);
    EXPECT_DOUBLE_EQ(sticker[0].opacity, 0.073022985102847);
    EXPECT_DOUBLE_EQ(sticker[1].y, 543.0329604407383);
    EXPECT_EQ(CardPalette::paperSpecks(QSizeF(1080, 1920)).size(), 3456u);
    EXPECT_TRUE(CardPalette::paperSpecks(QSizeF(20, 20)).empty());
    // Same size, same specks.
    const auto again = CardPalette::paperSpecks(QSizeF(1080, 1080));
    EXPECT_DOUBLE_EQ(again.back().x, sticker.back().x);

    const auto lines = CardPalette::ruledLineYs(1080);
    // Lines stand 32 apart: the 33rd is at 1056 and the next, 1088, would pass 1080. A line on the
    // bottom edge does not count, so a height of 32 has none.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines.front(), 32);
    EXPECT_EQ(lines.back(), 1056);
    EXPECT_TRUE(CardPalette::ruledLineYs(32).empty());
}

// The week start is fixed, so the Folvins in the map need dates from 9 to 15 March 2026. The
// default moment is Friday 18:00, before the usual end of the scale.
WeeklyCardContent cardWeek(WeekMap map, QDateTime now = at(2026, 3, 13, 18, 0))
{
    WeeklyCardContent content;
    content.folvinsByWeekday = std::move(map);
    content.weekStart = QDate(2026, 3, 9);
    content.now = std::move(now);
    return content;
}

TEST(WeeklyCardRules, TimeScaleEndsAt20UnlessAFolvinEndedLaterOnItsDay)
{
    EXPECT_EQ(WeeklyCard::windowEndMinutes(cardWeek({})), 1200);
    const Folvin late = historyFolvin("Late", at(2026, 3, 11, 19, 0), at(2026, 3, 11, 21, 37));
    // 21 x 60 + 37 = 1297, past the floor of 1200.
    EXPECT_EQ(WeeklyCard::windowEndMinutes(cardWeek({{WeekdayKey::wednesday, {late}}})), 1297);
    // Past midnight it ends on another day: no stretch.
    const Folvin overnight = historyFolvin("Overnight", at(2026, 3, 9, 23, 0), at(2026, 3, 10, 1, 0));
    EXPECT_EQ(WeeklyCard::windowEndMinutes(cardWeek({{WeekdayKey::monday, {overnight}}})), 1200);
    // A running Folvin ends now: 21:15 on its start day stretches the scale.
    const Folvin running = historyFolvin("Running", at(2026, 3, 13, 20, 0), std::nullopt);
    EXPECT_EQ(WeeklyCard::windowEndMinutes(cardWeek({{WeekdayKey::friday, {running}}}, at(2026, 3, 13, 21, 15))), 1275);
    // Weekend keys take part in the scale only.
    const Folvin saturday = historyFolvin("Sat", at(2026, 3, 14, 20, 0), at(2026, 3, 14, 20, 30));
    const auto content = cardWeek({{WeekdayKey::saturday, {saturday}}});
    EXPECT_EQ(WeeklyCard::windowEndMinutes(content), 1230);
    const auto layout = WeeklyCard::layout(content);
    for (const auto& row : layout.rows)
        EXPECT_TRUE(row.marks.empty());
}

TEST(WeeklyCardRules, MarkGeometryShowsThePartOnTheRowsDay)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Fixes a bar 780 units wide and a scale starting at 420, which is 07:00. With an end of 1200
    // the scale spans 780 minutes, so one unit is one minute.
    const auto mark = [&](const Folvin& f, QDate row, int end) {
        return WeeklyCard::markGeometry(f, row, 780, 420, end, at(2026, 3, 13, 18), zone, SessionColorScheme::calm);
    };
    const Folvin early = historyFolvin("Early", at(2026, 3, 10, 6, 30), at(2026, 3, 10, 7, 45));
    const auto m = mark(early, QDate(2026, 3, 10), 1200);
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->x, 0);
    EXPECT_DOUBLE_EQ(m->width, 45);
    // Start and end lie within the same minute, so there is no mark at all.
    EXPECT_FALSE(mark(historyFolvin("Blink", at(2026, 3, 10, 10, 0, 10), at(2026, 3, 10, 10, 0, 50)), QDate(2026, 3, 10), 1200));
    const Folvin overnight = historyFolvin("Overnight", at(2026, 3, 9, 23, 0), at(2026, 3, 10, 1, 0));
    EXPECT_FALSE(mark(overnight, QDate(2026, 3, 9), 1200));
    const auto stretched = mark(overnight, QDate(2026, 3, 9), 1410);
    ASSERT_TRUE(stretched);
    // The scale now runs from 07:00 to 23:30, 990 minutes. 23:00 is 960 minutes in, so x is about
    // 756.4; the mark is cut at 23:30, and its 30 minutes give a width of about 23.6.
    EXPECT_DOUBLE_EQ(stretched->x, 780.0 * (1380 - 420) / 990);
    EXPECT_DOUBLE_EQ(stretched->width, 780.0 * 30 / 990);
    // Tuesday's row never shows it: before 07:00.
    EXPECT_FALSE(mark(overnight, QDate(2026, 3, 10), 1410));
}

TEST(WeeklyCardRules, WeekNumbersAndFileNamesUseTheIsoCalendar)
{
    // An ISO week belongs to the year of its Thursday: here 1 January 2026, hence week 1; in the
    // next case 31 December 2026, hence week 53.
    EXPECT_EQ(WeeklyCard::weekNumber(QDate(2025, 12, 29)), 1);
    EXPECT_EQ(WeeklyCard::weekNumber(QDate(2026, 12, 28)), 53);
    EXPECT_EQ(CardExport::fileName(QDate(2026, 2, 9), AchievementCardStyle::classic, AchievementCardFormat::sticker),
              QStringLiteral("velled-week-2026-W07-classic-sticker.png"));
    // The year is the ISO week's, not the date's: a Monday in 2025 gives 2026-W01. Style and
    // format go in as raw values.
    EXPECT_EQ(CardExport::fileName(QDate(2025, 12, 29), AchievementCardStyle::darkPremium, AchievementCardFormat::story),
              QStringLiteral("velled-week-2026-W01-darkPremium-story.png"));
    EXPECT_EQ(CardExport::fileName(QDate(2026, 12, 28), AchievementCardStyle::sketchbook, AchievementCardFormat::sticker),
              QStringLiteral("velled-week-2026-W53-sketchbook-sticker.png"));
    EXPECT_EQ(CardExport::fileName(QDate(2027, 1, 4), AchievementCardStyle::minimalistMono, AchievementCardFormat::story),
              QStringLiteral("velled-week-2027-W01-minimalistMono-story.png"));
    WeeklyCardContent content = cardWeek({});
    content.weekStart = QDate(2025, 12, 29);
    EXPECT_EQ(WeeklyCard::wordmarkLine(content), QStringLiteral("velled.app · wk 1"));
    EXPECT_EQ(WeeklyCard::rowLabel(WeekdayKey::wednesday, AchievementCardStyle::minimalistMono), QStringLiteral("mi"));
    EXPECT_EQ(WeeklyCard::rowLabel(WeekdayKey::wednesday, AchievementCardStyle::classic), QStringLiteral("Mi"));
}

} // namespace
} // namespace velled
