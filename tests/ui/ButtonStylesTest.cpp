/*
 * Checks the looks of the buttons and the input field in two ways: as values, which lookOf derives
 * from a style, a pressed state and a palette, and as pixels of widgets painted into an image.
 * Sizes are compared with font metrics plus padding, so the tests hold for whatever font the
 * machine resolves. Pixel checks read alpha on a transparent image, which shows how strongly the
 * widget itself painted at that point.
 */
#include "ui/ButtonStyles.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/VelledInputField.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// Makes the protected hitButton callable, so a test can ask about a single point without sending
// mouse events.
struct Probe : StyledButton {
    using StyledButton::StyledButton;
    using StyledButton::hitButton;
};

QPalette paletteWithText(const QColor& text)
{
    // Only the text colour is set, for all colour groups at once; a look that follows the palette
    // must take its colours from this role.
    QPalette p;
    p.setColor(QPalette::WindowText, text);
    return p;
}

// Paints the widget at its size hint into a transparent image that is larger by `offset` on every
// side, so that paint straying outside the widget can be seen. The render flags leave out the
// window background, which would otherwise cover the transparency and spoil the alpha checks.
QImage rendered(QWidget& w, QPoint offset = {})
{
    w.resize(w.sizeHint());
    QImage img(w.size() + QSize(2 * offset.x(), 2 * offset.y()), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, offset, QRegion(), QWidget::DrawChildren);
    return img;
}

TEST(ButtonStyles, LooksPerStyleAndState)
{
    const QPalette light = paletteWithText(Qt::black);
    const QPalette dark = paletteWithText(QColor(235, 235, 240));
    const QColor tint = Palette::trelloBrand();
    struct Case {
        const char* what;
        ButtonStyle style;
        bool pressed;
        QPalette palette;
        QColor foreground;
        // Empty when the look has no background at all, which differs from a fill with zero
        // opacity.
        std::optional<QColor> fill;
    } cases[] = {
        {"primary", VelledPrimaryButtonStyle{}, false, light, Palette::withOpacity(Qt::white, 0.95),
         Palette::withOpacity(Palette::buttonInk(), 0.92)},
        {"primary pressed", VelledPrimaryButtonStyle{}, true, light, Palette::withOpacity(Qt::white, 0.95),
         Palette::withOpacity(Palette::buttonInk(), 0.78)},
        {"primary tinted", VelledPrimaryButtonStyle{tint}, false, light, Palette::withOpacity(Qt::white, 0.95),
         Palette::withOpacity(tint, 0.92)},
        {"primary tinted pressed", VelledPrimaryButtonStyle{tint}, true, light,
         Palette::withOpacity(Qt::white, 0.95), Palette::withOpacity(tint, 0.78)},
        {"primary keeps its ink in dark", VelledPrimaryButtonStyle{}, false, dark,
         Palette::withOpacity(Qt::white, 0.95), Palette::withOpacity(Palette::buttonInk(), 0.92)},
        {"secondary", VelledSecondaryButtonStyle{}, false, light, Palette::withOpacity(Qt::black, 0.85),
         Palette::withOpacity(Qt::black, 0.06)},
        {"secondary pressed", VelledSecondaryButtonStyle{}, true, light, Palette::withOpacity(Qt::black, 0.65),
         Palette::withOpacity(Qt::black, 0.1)},
        {"secondary in dark follows the text", VelledSecondaryButtonStyle{}, false, dark,
         Palette::withOpacity(QColor(235, 235, 240), 0.85), Palette::withOpacity(QColor(235, 235, 240), 0.06)},
        {"footer link", VelledFooterLinkStyle{}, false, light, Palette::withOpacity(Qt::black, 0.5), std::nullopt},
        {"footer link pressed", VelledFooterLinkStyle{}, true, dark,
         Palette::withOpacity(QColor(235, 235, 240), 0.3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ButtonLook look = lookOf(c.style, c.pressed, c.palette);
        EXPECT_EQ(look.foreground, c.foreground);
        EXPECT_EQ(look.fill, c.fill);
        // Footer links are bare text: no padding, square corners and a smaller font of normal
        // weight. The other styles share one shape.
        const bool footer = std::holds_alternative<VelledFooterLinkStyle>(c.style);
        EXPECT_EQ(look.padding, footer ? QMarginsF() : QMarginsF(14, 6, 14, 6));
        EXPECT_DOUBLE_EQ(look.cornerRadius, footer ? 0 : 8);
        EXPECT_NEAR(Fonts::pixelSize(look.font), footer ? 10.5 : 12.5, 1e-9);
        EXPECT_EQ(look.font.weight(), footer ? QFont::Normal : QFont::Medium);
    }
}

TEST(StyledButton, SizeIsLabelPlusPaddingAndTheWholeShapeTakesTheClick)
{
    Probe primary(QStringLiteral("Vell"), VelledPrimaryButtonStyle{});
    const QFontMetricsF fm(primary.currentLook().font);
    // Padding of 14 at the left and right adds 28, and 6 above and below adds 12. The sum is
    // rounded up, so a fractional text width is not cut off.
    EXPECT_EQ(primary.sizeHint(), QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("Vell")) + 28)),
                                        int(std::ceil(fm.height() + 12))));
    primary.resize(primary.sizeHint());
    EXPECT_TRUE(primary.hitButton(QPoint(2, primary.height() / 2))) << "padding takes the click";
    // With a corner radius of 8 the arc's centre is (8, 8). The point (0, 0) lies about 11.3 away
    // from it, so it is inside the widget's rectangle but outside its shape.
    EXPECT_FALSE(primary.hitButton(QPoint(0, 0))) << "outside the rounded corner";

    Probe link(QStringLiteral("Cancel"), VelledFooterLinkStyle{});
    const QFontMetricsF lfm(link.currentLook().font);
    EXPECT_EQ(link.sizeHint(), QSize(int(std::ceil(lfm.horizontalAdvance(QStringLiteral("Cancel")))),
                                     int(std::ceil(lfm.height()))));
    link.resize(link.sizeHint());
    // With a radius of 0 the shape is the full rectangle, so here the corner does take the click.
    EXPECT_TRUE(link.hitButton(QPoint(0, 0)));
}

TEST(StyledButton, PaintsItsFillAndPressedFill)
{
    StyledButton button(QStringLiteral("Done"), VelledPrimaryButtonStyle{});
    // Renders anew at each call, so it sees the state set just before. Column 3 lies within the 14
    // pixels of left padding, and at half height the rounded corners do not reach it: the pixel
    // holds fill alone, no text.
    const auto fillAtPadding = [&] {
        const QImage img = rendered(button);
        return img.pixelColor(3, img.height() / 2);
    };
    const QColor normal = fillAtPadding();
    EXPECT_NEAR(normal.alphaF(), 0.92, 0.01);
    // pixelColor undoes the premultiplied storage, so the channels compare directly with the
    // opaque ink; the tolerance covers the rounding that this costs.
    EXPECT_NEAR(normal.redF(), Palette::buttonInk().redF(), 0.02);
    EXPECT_NEAR(normal.blueF(), Palette::buttonInk().blueF(), 0.02);
    button.setDown(true);
    EXPECT_NEAR(fillAtPadding().alphaF(), 0.78, 0.01);
    button.setDown(false);
    button.setEnabled(false);
    // Dimming multiplies the fill's own opacity: 0.92 * 0.4 gives 0.368.
    EXPECT_NEAR(fillAtPadding().alphaF(), 0.92 * 0.4, 0.02) << "a disabled button is dimmed";

    StyledButton link(QStringLiteral("End the day"), VelledFooterLinkStyle{});
    const QImage img = rendered(link);
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "a footer link has no background";
}

TEST(VelledInputField, OuterSizeIsTextPlusPaddingAndTheHairlineStaysInside)
{
    VelledInputField field;
    EXPECT_NEAR(Fonts::pixelSize(field.font()), 13, 1e-9);
    const QFontMetricsF fm(field.font());
    EXPECT_EQ(field.sizeHint().height(), int(std::ceil(fm.height() + 16)));

    // Only WindowText is changed here; the field must derive its Text colour from it, at 92 %
    // opacity, when the palette is set.
    QPalette p = field.palette();
    p.setColor(QPalette::WindowText, Qt::black);
    field.setPalette(p);
    EXPECT_EQ(field.palette().color(QPalette::Text), Palette::withOpacity(Qt::black, 0.92));

    // The margin of 2 puts the field's left edge at column 2. Column 1 is then just outside,
    // column 2 carries the hairline, and column 6 shows the wash alone, as the field is empty.
    const QImage img = rendered(field, QPoint(2, 2));
    const int midY = img.height() / 2;
    EXPECT_EQ(img.pixelColor(1, midY).alpha(), 0) << "nothing is drawn outside the field";
    const int edge = img.pixelColor(2, midY).alpha();
    const int wash = img.pixelColor(6, midY).alpha();
    EXPECT_GT(edge, wash) << "the hairline lies on the field's own edge pixel";
    EXPECT_NEAR(wash / 255.0, 0.04, 0.01);
}

} // namespace
