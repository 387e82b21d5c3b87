#pragma once

#include "support/PaintedTexts.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velled::test {

// The WCAG contrast ratio of two opaque colours, 1 to 21.
inline double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Desktop palettes as a platform theme hands them to the program: the style's own light
// palette, and a dark one (the window #222020, text white).
inline QPalette lightDesktopPalette()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    const QPalette palette = fusion->standardPalette();
    delete fusion;
    return palette;
}

inline QPalette darkDesktopPalette()
{
    QPalette p;
    const QColor window(0x22, 0x20, 0x20), text(0xff, 0xff, 0xff);
    const QColor base(0x2b, 0x29, 0x29), button(0x33, 0x30, 0x30), mid(0x55, 0x52, 0x52);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, QColor(0xff, 0x55, 0x55));
        p.setColor(group, QPalette::Light, QColor(0x4a, 0x47, 0x47));
        p.setColor(group, QPalette::Midlight, QColor(0x3d, 0x3a, 0x3a));
        p.setColor(group, QPalette::Mid, mid);
        p.setColor(group, QPalette::Dark, QColor(0x15, 0x14, 0x14));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(group, QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Link, QColor(0x6f, 0xa8, 0xff));
        p.setColor(group, QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x80));
    }
    const QColor dimmed(0x80, 0x7c, 0x7c);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 0x50));
    return p;
}

// The desktop's look for as long as it lives: the Fusion style with the given palette,
// as a platform theme would set it before the program built its windows.
class DesktopLook {
public:
    explicit DesktopLook(Appearance appearance)
        : m_palette(QApplication::palette())
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(appearance == Appearance::Dark ? darkDesktopPalette() : lightDesktopPalette());
    }
    ~DesktopLook() { QApplication::setPalette(m_palette); }
    DesktopLook(const DesktopLook&) = delete;
    DesktopLook& operator=(const DesktopLook&) = delete;

private:
    QPalette m_palette;
};

// One run of text a window painted, as read from its pixels: where it stands in the
// window, the colour it was painted with and how opaque (the painter's opacity times the
// colour's alpha), the colours of its glyphs and of what lies behind them.
struct ReadText {
    QString text;
    QRect box;
    QColor pen;
    double opacity = 1.0;
    QColor glyph;
    QColor ground;
    double ratio = 0.0;
    bool measured = false;
    // Painted by a control that is switched off (a disabled button, drawn faint on purpose
    // so it does not look pressable).
    bool inactive = false;
};

// The widget's pixels as it paints itself, laid over `backdrop` where it leaves them clear
// (a translucent floating window over the desktop).
inline QImage renderedPixels(QWidget* widget, const QColor& backdrop)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(backdrop);
    QPainter(&flat).drawImage(0, 0, image);
    return flat;
}

// Reads a text's glyph and ground colours from the pixels of its box: the ground is the
// colour most of the box holds, the glyph the pixel that stands out from it the most.
inline void measure(ReadText& text, const QImage& pixels)
{
    const QRect box = text.box & pixels.rect();
    if (box.isEmpty())
        return;
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[pixels.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    text.ground = QColor::fromRgb(ground);
    text.glyph = text.ground;
    text.ratio = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor::fromRgb(it.key()), text.ground);
        if (ratio > text.ratio) {
            text.ratio = ratio;
            text.glyph = QColor::fromRgb(it.key());
        }
    }
    text.measured = true;
}

// Every run of text the widget paints, measured against what lies behind it, and whether
// the control it stands on is switched off.
inline QList<ReadText> measuredTexts(QWidget* widget, const QColor& backdrop)
{
    QList<ReadText> texts;
    const PaintedTexts painted(widget);
    for (const PaintedText& run : painted.runs())
        if (!run.text.trimmed().isEmpty() && !run.box.isEmpty()) {
            ReadText text;
            text.text = run.text;
            text.box = run.box;
            text.pen = run.color;
            text.opacity = run.opacity * run.color.alphaF();
            texts.append(text);
        }
    const QImage pixels = renderedPixels(widget, backdrop);
    for (ReadText& text : texts) {
        measure(text, pixels);
        const QWidget* at = widget->childAt(text.box.center());
        text.inactive = !(at ? at : widget)->isEnabled();
    }
    return texts;
}

// Whether the text is dimmed on purpose: painted at half opacity or less, or in one of
// the secondary, tertiary, placeholder or disabled colours.
inline bool isDimmed(const ReadText& text, const QPalette& palette)
{
    // An opacity of 0.5 stored in a colour's alpha reads back a little over (128 of 255).
    if (text.opacity <= 0.5 + 1.0 / 255)
        return true;
    const QRgb pen = text.pen.rgb();
    for (const Appearance a : {Appearance::Light, Appearance::Dark})
        if (pen == Palette::secondaryText(a).rgb() || pen == Palette::tertiaryText(a).rgb())
            return true;
    // With their alpha: the placeholder colour is often the text colour made translucent.
    for (const QColor& c : {palette.color(QPalette::PlaceholderText), palette.color(QPalette::Disabled, QPalette::Text),
                            palette.color(QPalette::Disabled, QPalette::WindowText),
                            palette.color(QPalette::Disabled, QPalette::ButtonText)})
        if (text.pen.rgba() == c.rgba())
            return true;
    return false;
}

} // namespace velled::test
