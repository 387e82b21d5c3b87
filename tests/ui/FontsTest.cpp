/*
 * Checks that Fonts takes sizes in pixels, fractions included, maps its weights to Qt's and sets
 * up the section header style. Whole sizes are also read through QFontInfo, which reports the font
 * actually resolved, so a mix-up of points and pixels shows.
 */
#include "ui/Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace velled;

namespace {

TEST(Fonts, SizesAreInPixelsNotPoints)
{
    for (int px : {10, 13, 24}) {
        SCOPED_TRACE(px);
        const QFont ours = Fonts::system(px);
        QFont reference = ours;
        // Sized through Qt's own pixel call; all else is copied, so equal heights show that the
        // sizes agree.
        reference.setPixelSize(px);
        EXPECT_EQ(QFontInfo(ours).pixelSize(), px);
        EXPECT_DOUBLE_EQ(QFontMetricsF(ours).height(), QFontMetricsF(reference).height());
        EXPECT_DOUBLE_EQ(Fonts::pixelSize(ours), px);

        // The same number as a point size is a third bigger at 96 dpi.
        QFont points = ours;
        points.setPointSizeF(px);
        EXPECT_GT(QFontInfo(points).pixelSize(), px);
    }
    // Fractions survive.
    EXPECT_NEAR(Fonts::pixelSize(Fonts::system(12.5)), 12.5, 1e-9);
    // QFont's own pixel size is a whole number, so a size passed through it would lose the half.
    EXPECT_NEAR(Fonts::pixelSize(Fonts::system(10.5)), 10.5, 1e-9);
}

TEST(Fonts, WeightsAndDesigns)
{
    // Heavy pairs with Qt's ExtraBold, not with its Black.
    struct Case {
        Fonts::Weight weight;
        QFont::Weight qt;
    } cases[] = {
        {Fonts::Weight::Regular, QFont::Normal},  {Fonts::Weight::Medium, QFont::Medium},
        {Fonts::Weight::Semibold, QFont::DemiBold}, {Fonts::Weight::Bold, QFont::Bold},
        {Fonts::Weight::Light, QFont::Light},     {Fonts::Weight::Heavy, QFont::ExtraBold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.qt));
        EXPECT_EQ(Fonts::system(13, c.weight).weight(), c.qt);
    }
    // Every letter as wide as the next; not QFontInfo::fixedPitch(), which reads a spacing
    // property some monospaced fonts do not declare.
    const QFontMetricsF mono(Fonts::system(12, Fonts::Weight::Regular, Fonts::Design::Monospaced));
    EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QLatin1Char('i')), mono.horizontalAdvance(QLatin1Char('M')));
    EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QLatin1Char('1')), mono.horizontalAdvance(QLatin1Char('W')));

    const QFont header = Fonts::sectionHeaderFont();
    EXPECT_NEAR(Fonts::pixelSize(header), 10.5, 1e-9);
    EXPECT_EQ(header.weight(), QFont::DemiBold);
    EXPECT_EQ(header.letterSpacingType(), QFont::AbsoluteSpacing);
    // QFont keeps the spacing in steps of 1/64. As 0.7 is 44.8 steps, it cannot come back exactly,
    // and the tolerance is one step.
    EXPECT_NEAR(header.letterSpacing(), 0.7, 1.0 / 64);
    EXPECT_EQ(Fonts::sectionHeaderText(QStringLiteral("Subgoals")), QStringLiteral("SUBGOALS"));
}

} // namespace
