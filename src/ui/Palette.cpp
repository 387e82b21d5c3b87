#include "ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <iterator>

namespace velled {

namespace {

QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

struct Pair {
    QColor light;
    QColor dark;
    const QColor& of(Appearance a) const { return a == Appearance::Dark ? dark : light; }
};

} // namespace

// The seven appearance-dependent colours: warm near-black inks on paper in light,
// their light counterparts on near-black in dark.
const QColor& Palette::ink(Appearance a)
{
    static const Pair p{rgb(0.10, 0.10, 0.12), rgb(0.94, 0.94, 0.95)};
    return p.of(a);
}

const QColor& Palette::ink2(Appearance a)
{
    static const Pair p{rgb(0.24, 0.24, 0.27), rgb(0.82, 0.82, 0.85)};
    return p.of(a);
}

const QColor& Palette::secondaryText(Appearance a)
{
    static const Pair p{rgb(0.42, 0.42, 0.45), rgb(0.66, 0.66, 0.70)};
    return p.of(a);
}

// Tertiary text still reads at 3:1 on the grey of a settings card: in light, and in dark
// on the lighter cards of the dark desktops with a light grey window (#353535 with the
// card's and the reading card's fills: #424241).
const QColor& Palette::tertiaryText(Appearance a)
{
    static const Pair p{rgb(0.47, 0.47, 0.50), rgb(0.58, 0.58, 0.62)};
    return p.of(a);
}

const QColor& Palette::borderLine(Appearance a)
{
    static const Pair p{rgb(0.88, 0.87, 0.85), rgb(0.27, 0.27, 0.29)};
    return p.of(a);
}

const QColor& Palette::paper(Appearance a)
{
    static const Pair p{rgb(0.99, 0.98, 0.96), rgb(0.13, 0.13, 0.14)};
    return p.of(a);
}

const QColor& Palette::amberSoftCream(Appearance a)
{
    // A cream for dark brown text in both: in dark a dimmer cream that does not glare.
    static const Pair p{rgb(1.0, 0.97, 0.91), rgb(0.90, 0.84, 0.73)};
    return p.of(a);
}

const QColor& Palette::amber()
{
    static const QColor c = rgb(0.961, 0.62, 0.043);
    return c;
}

const QColor& Palette::amberDeep()
{
    static const QColor c = rgb(0.647, 0.357, 0.0);
    return c;
}

const QColor& Palette::amberSoft()
{
    static const QColor c = rgb(1.0, 0.847, 0.659);
    return c;
}

const QColor& Palette::amberGlow()
{
    static const QColor c = rgb(0.95, 0.65, 0.3);
    return c;
}

const QColor& Palette::amberInk()
{
    static const QColor c = rgb(0.31, 0.16, 0.02);
    return c;
}

const QColor& Palette::successGreen()
{
    static const QColor c = rgb(0.22, 0.75, 0.42);
    return c;
}

const QColor& Palette::buttonInk()
{
    static const QColor c = rgb(0.08, 0.08, 0.1);
    return c;
}

const QColor& Palette::notionBrand()
{
    static const QColor c = rgb(0.11, 0.11, 0.118);
    return c;
}

const QColor& Palette::trelloBrand()
{
    static const QColor c = rgb(0.0, 0.475, 0.749);
    return c;
}

const QColor& Palette::remindersBrand()
{
    static const QColor c = rgb(1.0, 0.231, 0.188);
    return c;
}

QColor Palette::brandColor(const QString& sourceId)
{
    if (sourceId == u"notion" || sourceId == u"notion-page")
        return notionBrand();
    if (sourceId == u"trello")
        return trelloBrand();
    if (sourceId == u"apple-reminders")
        return remindersBrand();
    return {};
}

const QColor& Palette::panelSurface(Appearance a)
{
    static const Pair p{rgb(1.0, 1.0, 1.0), rgb(0.12, 0.12, 0.13)};
    return p.of(a);
}

const QColor& Palette::panelHairline(Appearance a)
{
    static const Pair p{rgb(0.0, 0.0, 0.0, 0.1), rgb(1.0, 1.0, 1.0, 0.1)};
    return p.of(a);
}

QColor Palette::primaryLabel(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

Appearance Palette::appearanceOf(const QPalette& palette)
{
    return palette.color(QPalette::WindowText).lightnessF() > palette.color(QPalette::Window).lightnessF()
        ? Appearance::Dark
        : Appearance::Light;
}

Appearance Palette::appearanceOf(const QWidget* widget)
{
    return appearanceOf(widget ? widget->palette() : QApplication::palette());
}

QColor Palette::withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

const QPalette& Palette::lightSurface()
{
    static const QPalette light = [] {
        // Fixed values for every role of every group: nothing comes from the style's or
        // the platform theme's palette, which on a dark desktop are dark (a style's
        // standard palette included).
        const QColor ink = Palette::ink(Appearance::Light);
        const QColor white(0xff, 0xff, 0xff);
        struct Role {
            QPalette::ColorRole role;
            QColor enabled;
            QColor disabled;
        };
        const Role roles[] = {
            {QPalette::Window, white, white},
            {QPalette::WindowText, ink, ink},
            {QPalette::Base, white, white},
            {QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7), QColor(0xf7, 0xf7, 0xf7)},
            {QPalette::Text, ink, ink},
            {QPalette::PlaceholderText, QColor(0, 0, 0, 0x80), QColor(0, 0, 0, 0x80)},
            {QPalette::Button, QColor(0xf4, 0xf4, 0xf4), QColor(0xf4, 0xf4, 0xf4)},
            {QPalette::ButtonText, ink, ink},
            {QPalette::BrightText, white, white},
            {QPalette::Light, white, white},
            {QPalette::Midlight, QColor(0xca, 0xca, 0xca), QColor(0xca, 0xca, 0xca)},
            {QPalette::Mid, QColor(0xb8, 0xb8, 0xb8), QColor(0xb8, 0xb8, 0xb8)},
            {QPalette::Dark, QColor(0x9f, 0x9f, 0x9f), QColor(0xbe, 0xbe, 0xbe)},
            {QPalette::Shadow, QColor(0x76, 0x76, 0x76), QColor(0xb1, 0xb1, 0xb1)},
            {QPalette::Highlight, QColor(0x30, 0x8c, 0xc6), QColor(0x91, 0x91, 0x91)},
            {QPalette::HighlightedText, white, white},
            {QPalette::Link, QColor(0, 0, 0xff), QColor(0, 0, 0xff)},
            {QPalette::LinkVisited, QColor(0xff, 0, 0xff), QColor(0xff, 0, 0xff)},
            {QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc), QColor(0xff, 0xff, 0xdc)},
            {QPalette::ToolTipText, QColor(0, 0, 0), QColor(0, 0, 0)},
        };
        static_assert(std::size(roles) == QPalette::NColorRoles - 1, "every role but NoRole");
        QPalette p;
        for (const Role& r : roles) {
            p.setColor(QPalette::Active, r.role, r.enabled);
            p.setColor(QPalette::Inactive, r.role, r.enabled);
            p.setColor(QPalette::Disabled, r.role, r.disabled);
        }
        return p;
    }();
    return light;
}

} // namespace velled
