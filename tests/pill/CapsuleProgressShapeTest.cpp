/*
 * Checks the geometry of a capsule outline that is drawn only as far as a given progress. The
 * first test follows the path from the middle of the top edge, the second moves the outline
 * inwards and strokes it into an image, and the last takes a rectangle narrower than it is tall.
 * Expected points and lengths are worked out from the rectangle alone.
 */
#include "pill/CapsuleProgressShape.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <numbers>

using namespace velled;

namespace {

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

TEST(CapsuleProgressShape, TrimsTheOutlineFromTwelveOClockCounterClockwise)
{
    const QRectF rect(0, 0, 200, 28);
    // Two straight runs of 200 - 28 and two half circles of radius 14, about 432 in all. Half the
    // top run and a quarter circle, 86 + 22, make 108, which is why progress 0.25 ends on the
    // leftmost point.
    const double total = 2 * (200 - 28) + std::numbers::pi * 28;
    struct Case {
        const char* what;
        double progress;
        QPointF end;
        double length;
    } cases[] = {
        {"a little: leftwards along the top", 0.1, QPointF(100 - 0.1 * total, 0), 0.1 * total},
        {"a quarter: the left end's leftmost point", 0.25, QPointF(0, 14), total / 4},
        {"half: the middle of the bottom edge", 0.5, QPointF(100, 28), total / 2},
        {"three quarters: the right end's rightmost point", 0.75, QPointF(200, 14), total * 3 / 4},
        {"whole: back where it started", 1.0, QPointF(100, 0), total},
        {"above 1 is the whole", 1.7, QPointF(100, 0), total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPainterPath path = CapsuleProgressShape(c.progress).path(rect);
        expectNear(path.elementAt(0), QPointF(100, 0));
        expectNear(path.currentPosition(), c.end);
        EXPECT_NEAR(path.length(), c.length, 0.25) << "arcs are drawn as curves of nearly their length";
    }
    // Progress below 0 counts as 0, and neither leaves a line to draw.
    EXPECT_TRUE(CapsuleProgressShape(0).path(rect).isEmpty());
    EXPECT_TRUE(CapsuleProgressShape(-0.5).path(rect).isEmpty());

    // The outline runs left first: a small progress never reaches the right half.
    const QPainterPath early = CapsuleProgressShape(0.3).path(rect);
    EXPECT_LE(early.boundingRect().right(), 100 + 1e-6);
}

TEST(CapsuleProgressShape, InsetMovesTheOutlineInsideTheRectangle)
{
    const QRectF rect(0, 0, 200, 28);
    const CapsuleProgressShape shape(0.25);
    const CapsuleProgressShape inset = shape.inset(1.25);
    EXPECT_DOUBLE_EQ(inset.insetAmount(), 1.25);
    EXPECT_DOUBLE_EQ(inset.progress(), 0.25);
    EXPECT_DOUBLE_EQ(inset.inset(1).insetAmount(), 2.25) << "insets add up";
    // The left end now has radius 14 - 1.25, its leftmost point 1.25 in.
    expectNear(inset.path(rect).currentPosition(), QPointF(1.25, 14));
    const QRectF whole = CapsuleProgressShape(1, 1.25).path(rect).boundingRect();
    EXPECT_NEAR(whole.left(), 1.25, 1e-6);
    EXPECT_NEAR(whole.top(), 1.25, 1e-6);
    EXPECT_NEAR(whole.right(), 198.75, 1e-6);
    EXPECT_NEAR(whole.bottom(), 26.75, 1e-6);

    // A 2.5-wide stroke drawn inside the border leaves everything outside untouched.
    QImage img(204, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle leaves a margin of 2 pixels on each side of the 204 by 32 image, where
        // spilled ink can be counted. The line has to run 1.25 inside the border, so along the top
        // it covers y from 2 to 4.5.
        CapsuleProgressShape(1).strokeInside(p, QRectF(2, 2, 200, 28), QPen(Qt::black, 2.5));
    }
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const bool inRect = x >= 2 && x < 202 && y >= 2 && y < 30;
            // Even a faint antialiased trace counts, so a stroke that reaches slightly over the
            // border is noticed.
            const int a = img.pixelColor(x, y).alpha();
            (inRect ? inside : outside) += a > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 400);
    EXPECT_EQ(img.pixelColor(102, 2).alpha(), 255) << "the top edge row is covered";
}

TEST(CapsuleProgressShape, NarrowRectanglesFollowTheSameSteps)
{
    // Narrower than it is tall: the first run goes right, the bottom run left.
    const QRectF rect(0, 0, 20, 28);
    // Half the height is 14 but half the width only 10, so an end arc of that radius begins at x =
    // 14, right of the starting point at x = 10.
    const QPainterPath start = CapsuleProgressShape(0.01).path(rect);
    EXPECT_GT(start.currentPosition().x(), 10);
    const QPainterPath whole = CapsuleProgressShape(1).path(rect);
    expectNear(whole.currentPosition(), QPointF(10, 0));
}

} // namespace
