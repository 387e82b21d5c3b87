/*
 * Fixes the names of the timeline styles, the drawing values behind them, and the geometry and
 * fill colour derived from those values. Names are checked in both directions for the stripe
 * styles and against the declared order. Layout tests turn day fractions into points on a bar of a
 * given width, with the last stripe of a running session treated specially. The fill tests then
 * apply a style's brightness and saturation to plain colours.
 */
#include "dayline/TimelineStyles.h"

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(TimelineStyleNames, RoundTripInDeclaredOrder)
{
    // The order matters as much as the spelling: a style added to the enumeration needs its name
    // at the same position here.
    const QStringList stripes{"classic",      "opacityBoost",  "hairline",   "subtleGlow",     "brightSaturated",
                              "whiteUnderlay", "polishedCombo", "dropShadow", "glossy",         "gradientFill",
                              "outerGlow",    "vividPill",     "vividPillMedium", "vividPillSoft", "vividPillWhite",
                              "vividPillWhiteLight"};
    // Guards the loop below, which indexes the style list by the length of this one.
    ASSERT_EQ(allTimelineStripeStyles().size(), stripes.size());
    for (qsizetype i = 0; i < stripes.size(); ++i) {
        EXPECT_EQ(toString(allTimelineStripeStyles()[i]), stripes[i]);
        EXPECT_EQ(timelineStripeStyleFromString(stripes[i]), allTimelineStripeStyles()[i]);
    }
    const QStringList chromes{"classic", "darkContainer", "liquidGlass", "liquidGlassClear"};
    ASSERT_EQ(allTimelineStyles().size(), chromes.size());
    for (qsizetype i = 0; i < chromes.size(); ++i)
        EXPECT_EQ(timelineStyleFromString(chromes[i]), allTimelineStyles()[i]);
    // Lookup is exact: neither a different case nor part of a name is accepted.
    EXPECT_EQ(timelineStripeStyleFromString(u"Classic"), std::nullopt);
    EXPECT_EQ(timelineStyleFromString(u"glass"), std::nullopt);
}

TEST(TimelineStripeValues, RowsOfTheStyleTable)
{
    const StripeStyleValues& classic = stripeStyleValues(TimelineStripeStyle::classic);
    EXPECT_EQ(classic.inactiveOpacity, 0.75);
    EXPECT_TRUE(classic.shadow.isNone());

    const StripeStyleValues& vivid = stripeStyleValues(TimelineStripeStyle::vividPillWhite);
    EXPECT_EQ(vivid.inactiveOpacity, 0.95);
    EXPECT_TRUE(vivid.whiteUnderlay);
    EXPECT_TRUE(vivid.hairline);
    EXPECT_EQ(vivid.brightness, 0.08);
    EXPECT_EQ(vivid.saturation, 1.25);
    EXPECT_EQ(vivid.shadow.radius, 2.5);
    EXPECT_EQ(vivid.shadow.dy, 1);
    // QColor stores its channels as integers, so 0.32 does not come back exactly.
    EXPECT_NEAR(vivid.shadow.color.alphaF(), 0.32, 0.01);

    EXPECT_TRUE(stripeStyleValues(TimelineStripeStyle::outerGlow).halo);
    EXPECT_TRUE(stripeStyleValues(TimelineStripeStyle::glossy).gloss);
    EXPECT_TRUE(stripeStyleValues(TimelineStripeStyle::gradientFill).gradientFill);
    EXPECT_EQ(stripeStyleValues(TimelineStripeStyle::opacityBoost).inactiveOpacity, 1.0);
    EXPECT_EQ(stripeStyleValues(TimelineStripeStyle::vividPillSoft).brightness, 0);
    EXPECT_EQ(stripeStyleValues(TimelineStripeStyle::vividPillSoft).saturation, 1.08);
}

TEST(TimelineStripeLayout, RunningTipIsAtLeastSixPointsWide)
{
    // Started a minute ago on a 900-point bar: one point of true width.
    const QList<StripeSegment> segments{{0.5, 0.5 + 1.0 / 900}};
    const auto live = layoutStripes(segments, true, false, 900, 8, TimelineStripeStyle::classic);
    ASSERT_EQ(live.size(), 1);
    EXPECT_TRUE(live[0].isLiveTip);
    // The true width is 900 * 1 / 900 = 1 point. The tip grows to the right, so x stays at the
    // real start, 450.
    EXPECT_NEAR(live[0].width, 6, 1e-9);
    EXPECT_NEAR(live[0].x, 450, 1e-9);
    EXPECT_EQ(live[0].opacity, 1.0);

    const auto paused = layoutStripes(segments, true, true, 900, 8, TimelineStripeStyle::classic);
    EXPECT_FALSE(paused[0].isLiveTip);
    // A paused session keeps the true width of its last stripe but is still drawn at full
    // strength, unlike a finished one.
    EXPECT_NEAR(paused[0].width, 1, 1e-9);
    EXPECT_EQ(paused[0].opacity, 1.0);
}

TEST(TimelineStripeLayout, OnlyTheLastSegmentIsTheTipAndFinishedOnesFade)
{
    // On 600 points these are 60 points and 0.3 points wide, so only the second would need the
    // minimum.
    const QList<StripeSegment> segments{{0.1, 0.2}, {0.3, 0.3005}};
    const auto live = layoutStripes(segments, true, false, 600, 8, TimelineStripeStyle::classic);
    EXPECT_FALSE(live[0].isLiveTip);
    EXPECT_NEAR(live[0].width, 60, 1e-9);
    EXPECT_TRUE(live[1].isLiveTip);
    EXPECT_NEAR(live[1].width, 6, 1e-9);

    const auto finished = layoutStripes(segments, false, false, 600, 8, TimelineStripeStyle::classic);
    EXPECT_EQ(finished[0].opacity, 0.75);
    EXPECT_FALSE(finished[1].isLiveTip);
    EXPECT_EQ(layoutStripes(segments, false, false, 600, 8, TimelineStripeStyle::vividPill)[0].opacity, 0.9);
}

TEST(TimelineStripeLayout, NoMinimumOnAZeroWideBarAndNothingForNoSegments)
{
    // The six-point minimum is capped by the bar width, so a bar of width 0 gives a stripe of
    // width 0.
    const auto shapes = layoutStripes({{0.5, 0.5001}}, true, false, 0, 8, TimelineStripeStyle::classic);
    EXPECT_EQ(shapes[0].width, 0);
    EXPECT_TRUE(layoutStripes({}, true, false, 900, 8, TimelineStripeStyle::classic).isEmpty());
    // On a bar narrower than 6 points the tip fills the bar, no more.
    EXPECT_NEAR(layoutStripes({{0, 0.01}}, true, false, 4, 8, TimelineStripeStyle::classic)[0].width, 4, 1e-9);
}

TEST(TimelineStripeFill, BrightnessThenSaturation)
{
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // A style without adjustments must return the very same colour, with no rounding on the way.
    EXPECT_EQ(adjustedFill(grey, stripeStyleValues(TimelineStripeStyle::classic)), grey);
    // A grey has nothing to saturate: only the brightness shows.
    EXPECT_NEAR(adjustedFill(grey, stripeStyleValues(TimelineStripeStyle::vividPill)).redF(), 0.58, 0.005);
    const QColor red = QColor::fromRgbF(0.8f, 0.3f, 0.3f);
    const QColor vivid = adjustedFill(red, stripeStyleValues(TimelineStripeStyle::brightSaturated));
    // Adding equal brightness to each channel cannot widen the gap between red and green, 0.5
    // here; a wider gap shows that saturation was applied.
    EXPECT_GT(vivid.redF() - vivid.greenF(), red.redF() - red.greenF());
}

} // namespace
