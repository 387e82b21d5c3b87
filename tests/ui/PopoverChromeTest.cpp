#include "ui/PopoverChrome.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velled;

namespace {

QImage canvas(QSize size, int ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// A window put together from the short rendering has the pixels of one drawn whole: at
// the rounded ends, down the sides, at the shortest height that is put together and
// at tall ones, and in pieces when only part of it is asked for.
TEST(PopoverChrome, APutTogetherWindowHasThePixelsOfOneDrawnWhole)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        for (const int ratio : {1, 2}) {
            for (const QSize size : {QSize(220, 48), QSize(220, 49), QSize(220, 50), QSize(340, 140), QSize(340, 680),
                                     QSize(128, 900)}) {
                SCOPED_TRACE(QStringLiteral("%1 x%2 %3x%4")
                                 .arg(appearance == Appearance::Dark ? "dark" : "light")
                                 .arg(ratio)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .toStdString());
                const PopoverChrome chrome{10, 10, appearance};
                QImage whole = canvas(size, ratio);
                {
                    QPainter p(&whole);
                    chrome.draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
                }
                // Twice: the second time from what the first left behind.
                for (int pass = 0; pass < 2; ++pass) {
                    QImage put = canvas(size, ratio);
                    {
                        QPainter p(&put);
                        chrome.paint(p, size, QRegion(QRect(QPoint(0, 0), size)));
                    }
                    ASSERT_EQ(put, whole) << "pass " << pass;
                }

                // Two separate parts: a corner with its shadow, and a band across the middle.
                const QRegion parts = QRegion(0, 0, 40, 30).united(QRect(0, size.height() / 2 - 3, size.width(), 7));
                QImage some = canvas(size, ratio);
                {
                    QPainter p(&some);
                    p.setClipRegion(parts);
                    chrome.paint(p, size, parts);
                }
                for (const QRect& r : parts) {
                    const QRect pixels(r.topLeft() * ratio, r.size() * ratio);
                    EXPECT_EQ(some.copy(pixels), whole.copy(pixels));
                }
                const QRect outside(QPoint(50 * ratio, 0), QSize(20, 20) * ratio);
                EXPECT_EQ(some.copy(outside), canvas(QSize(20, 20), ratio).copy(QRect(QPoint(0, 0), QSize(20, 20) * ratio)))
                    << "drew outside the parts asked for";
            }
        }
    }
}
