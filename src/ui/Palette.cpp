#include "ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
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

namespace {

// `top` laid over the opaque `ground`.
QColor over(const QColor& top, const QColor& ground)
{
    const double a = top.alphaF();
    const auto mix = [a](double t, double g) { return t * a + g * (1.0 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), ground.redF())), float(mix(top.greenF(), ground.greenF())),
                            float(mix(top.blueF(), ground.blueF())));
}

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor opaque(const QColor& c)
{
    return c.alpha() == 255 ? c : over(c, QColor(Qt::white));
}

// How strongly Settings washes its window under a card or a row: the most of it a text
// stands on is about this.
constexpr double kMostWash = 0.05;

// How far over its bar a moved colour aims.
constexpr double kAimOver = 1.08;

// Below this the window's text stands out from the window too little for a wash toward it:
// light and dark desktops give their text 10:1 and more, a mid grey 5.24:1.
constexpr double kWashableContrast = 7.0;

// The opacity of a colour dimmed on purpose; a colour's alpha reads back up to a 255th over.
constexpr double kDimmedOpacity = 0.6 + 1.0 / 255;

} // namespace

double Palette::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(opaque(a));
    const double lb = luminance(opaque(b));
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double Palette::barOf(const QColor& color)
{
    const QRgb rgb = color.rgb();
    const bool tertiary =
        rgb == tertiaryText(Appearance::Light).rgb() || rgb == tertiaryText(Appearance::Dark).rgb();
    return tertiary || color.alphaF() <= kDimmedOpacity ? 3.0 : 4.5;
}

QColor Palette::readableText(const QColor& color, const QPalette& under, double bar)
{
    const QColor window = opaque(under.color(QPalette::Window));
    const QColor text = opaque(under.color(QPalette::WindowText));
    const QColor washed = over(groundWash(under, kMostWash), window);
    // The least it reads at on either ground.
    const auto reads = [&](const QColor& c) {
        return std::min(contrastRatio(over(c, window), window), contrastRatio(over(c, washed), washed));
    };
    // Along the way toward the window's text colour: first its hue at the colour's own
    // opacity, then more opaque, so a text dimmed by opacity stays as faint as it can.
    const double alpha = color.alphaF();
    const auto at = [&](double t) {
        const double hue = std::min(t * 2.0, 1.0);
        const double more = std::max(t * 2.0 - 1.0, 0.0);
        const auto mix = [hue](double from, double to) { return from + (to - from) * hue; };
        QColor c = QColor::fromRgbF(float(mix(color.redF(), text.redF())), float(mix(color.greenF(), text.greenF())),
                                    float(mix(color.blueF(), text.blueF())));
        c.setAlphaF(float(alpha + (1.0 - alpha) * more));
        return c;
    };
    // A little over the bar where there is room: the edges of small glyphs never reach the
    // colour they are painted in. Where even the window's own text falls short, it is the
    // best there is.
    const double best = reads(at(1.0));
    double aim = std::min(bar * kAimOver, best);
    // A text dimmed by opacity stays dimmed (0.6 of its colour at most) where it reads so.
    if (alpha <= kDimmedOpacity) {
        QColor dimmed = text;
        dimmed.setAlphaF(0.6f);
        aim = std::max(std::min(bar, best), std::min(aim, reads(dimmed)));
    }
    if (reads(color) >= aim)
        return color;
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 16; ++i) {
        const double mid = (low + high) / 2.0;
        (reads(at(mid)) >= aim ? high : low) = mid;
    }
    // Rounded to whole channels, the colour may read a hair under: one more step.
    QColor found = at(high);
    for (double t = high; reads(found) < aim && t < 1.0;) {
        t = std::min(1.0, t + 1.0 / 512);
        found = at(t);
    }
    return found;
}

QColor Palette::groundWash(const QPalette& under, double opacity)
{
    // The active pair decides: a style that dims inactive windows dims their text, not
    // the way their cards are drawn.
    const QColor window = opaque(under.color(QPalette::Active, QPalette::Window));
    const QColor text = opaque(under.color(QPalette::Active, QPalette::WindowText));
    const QColor toward = primaryLabel(under);
    if (contrastRatio(text, window) >= kWashableContrast)
        return withOpacity(toward, opacity);
    const QColor away = luminance(text) < luminance(window) ? QColor(Qt::white) : QColor(Qt::black);
    return withOpacity(away, opacity);
}

QColor Palette::secondaryText(const QPalette& under)
{
    return readableText(secondaryText(appearanceOf(under)), under, 4.5);
}

QColor Palette::tertiaryText(const QPalette& under)
{
    return readableText(tertiaryText(appearanceOf(under)), under, 3.0);
}

QColor Palette::dimmedLabel(const QPalette& under, double opacity)
{
    return readableText(withOpacity(primaryLabel(under), opacity), under);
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
