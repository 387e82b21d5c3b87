/*
 * Paints the brand marks off screen and samples single pixels to check that each one loads, fills
 * the box it is given and differs in colour from the others. The view is checked the same way,
 * after its fixed square size.
 */
#include "platform/BrandLogo.h"
#include "platform/BrandLogoView.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velled;

TEST(BrandLogo, EveryMarkIsAnSvgResourceThatFillsItsSquare)
{
    const std::pair<BrandLogo, const char*> marks[] = {
        {BrandLogo::notion, "BrandMarkNotion"},     {BrandLogo::trello, "BrandMarkTrello"},
        {BrandLogo::reminders, "BrandMarkReminders"}, {BrandLogo::obsidian, "BrandMarkObsidian"},
        {BrandLogo::velled, "BrandMarkVelled"},
    };
    // A set drops equal colours, so five entries at the end mean that no two marks match at the
    // sampled point.
    QSet<QRgb> centres;
    for (const auto& [logo, asset] : marks) {
        SCOPED_TRACE(asset);
        EXPECT_EQ(brandLogoAssetName(logo), QLatin1String(asset));

        // Drawn stretched into a wide rectangle: the mark covers it edge to edge.
        QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without this the corner check for alpha 0 would
        // mean nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ASSERT_TRUE(paintBrandLogo(painter, logo, QRectF(0, 0, 80, 40)));
        // Painting has to end before the pixels are read back.
        painter.end();
        EXPECT_GT(image.pixelColor(40, 3).alpha(), 200) << "top edge";
        EXPECT_GT(image.pixelColor(3, 20).alpha(), 200) << "left edge";
        EXPECT_GT(image.pixelColor(76, 20).alpha(), 200) << "right edge";
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corner";
        centres.insert(image.pixel(8, 8));
    }
    EXPECT_EQ(centres.size(), 5) << "each mark has its own colour";
}

TEST(BrandLogo, ViewIsASquareOfTheGivenSide)
{
    BrandLogoView view(BrandLogo::trello, 28);
    EXPECT_EQ(view.sizeHint(), QSize(28, 28));
    EXPECT_EQ(view.size(), QSize(28, 28));
    const QImage image = view.grab().toImage();
    EXPECT_GT(image.pixelColor(14, 4).alpha(), 200);
}
