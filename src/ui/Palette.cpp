#include "ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <memory>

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

// Light tertiary text still reads at 3:1 on the grey of a settings card.
const QColor& Palette::tertiaryText(Appearance a)
{
    static const Pair p{rgb(0.47, 0.47, 0.50), rgb(0.48, 0.48, 0.52)};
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
        // A style's own light palette for the roles the surfaces leave to the style.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette p = fusion ? fusion->standardPalette() : QPalette(Qt::white);
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::WindowText, ink(Appearance::Light));
        p.setColor(QPalette::Text, ink(Appearance::Light));
        p.setColor(QPalette::ButtonText, ink(Appearance::Light));
        p.setColor(QPalette::Button, QColor(0xf4, 0xf4, 0xf4));
        // Every role set explicitly: none is taken from the desktop's palette.
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = QPalette::ColorGroup(group);
                const auto r = QPalette::ColorRole(role);
                if (r != QPalette::NoRole)
                    p.setBrush(g, r, p.brush(g, r));
            }
        return p;
    }();
    return light;
}

} // namespace velled
