#include "ui/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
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

// How far over its bar a moved colour aims: the brightest pixel of a small glyph (a lone
// "+" at 11 px) stays up to this much short of the colour it is painted in.
constexpr double kAimOver = 1.1;

// Below this the window's text stands out from the window too little for a wash toward it:
// light and dark desktops give their text 10:1 and more, a mid grey 5.24:1.
constexpr double kWashableContrast = 7.0;

// The bar of every text not dimmed on purpose.
constexpr double kMainBar = 4.5;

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
    return tertiary || color.alphaF() <= kDimmedOpacity ? 3.0 : kMainBar;
}

QColor Palette::laidOver(const QColor& top, const QColor& ground)
{
    return over(top, opaque(ground));
}

namespace {

// The floor on every ground in `grounds` (opaque colours) at once.
QColor floorOn(const QColor& color, std::initializer_list<QColor> grounds, const QPalette& under, double bar)
{
    const QColor window = opaque(under.color(QPalette::Window));
    const QColor text = opaque(under.color(QPalette::WindowText));
    const QColor& ground = *grounds.begin();
    // The least it reads at on any of the grounds.
    const auto reads = [&](const QColor& c) {
        double least = 21.0;
        for (const QColor& g : grounds)
            least = std::min(least, Palette::contrastRatio(over(c, g), g));
        return least;
    };
    // Toward the window's text, and past it toward white or black on its side of the
    // ground; on a ground of ours the window's text does not stand out from (a cream panel
    // on a dark desktop), toward the other of the two.
    const QColor white(Qt::white), black(Qt::black);
    const bool textLighter = luminance(text) > luminance(ground);
    const QColor& other = textLighter ? black : white;
    const bool textSide = Palette::contrastRatio(text, ground) >= Palette::contrastRatio(other, ground);
    const QColor toward = textSide ? text : other;
    const QColor& extreme = textSide ? (textLighter ? white : black) : other;
    // The way there, in steps: first the hue at the colour's own opacity. A text dimmed by
    // opacity then goes on at that opacity past the window's text, and grows more opaque
    // only after; any other grows more opaque first.
    const double alpha = color.alphaF();
    const bool dimmed = alpha <= kDimmedOpacity;
    const auto withAlpha = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    const QColor stops[] = {color, withAlpha(toward, alpha),
                            dimmed ? withAlpha(extreme, alpha) : withAlpha(toward, 1.0), withAlpha(extreme, 1.0)};
    constexpr int kSteps = int(std::size(stops)) - 1;
    const auto at = [&](double t) {
        const int step = std::clamp(int(t), 0, kSteps - 1);
        const double f = std::clamp(t - step, 0.0, 1.0);
        const QColor& a = stops[step];
        const QColor& b = stops[step + 1];
        const auto mix = [f](double from, double to) { return from + (to - from) * f; };
        return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                                float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
    };
    // A little over the bar: the edges of small glyphs never reach the colour they are
    // painted in. Where the desktop's own text reads under the bar even on its window (a
    // low-contrast scheme), a little over what it reads there; past the window's text, on
    // toward white or black, only as far as that takes, and never past what can be had.
    const double desktops = Palette::contrastRatio(text, window);
    const double most = reads(withAlpha(extreme, 1.0));
    double aim = std::min({bar * kAimOver, std::max(reads(withAlpha(toward, 1.0)), std::min(bar, desktops) * kAimOver), most});
    // A text dimmed by opacity stays dimmed (0.6 of its colour at most) where it reads so,
    // with as much of the margin as that leaves.
    if (dimmed)
        aim = std::max(std::min(bar, most), std::min(aim, reads(withAlpha(extreme, std::max(alpha, 0.6)))));
    // A text dimmed on purpose reads no better than the window's text dimmed to 0.6 (or its
    // bar with the margin, where that is more): on a desktop whose own text is dim, a
    // dimmed colour of ours made for brighter ones would stand out more than the main texts
    // beside it. It fades at its own hue.
    if (bar < kMainBar) {
        const double dimmest = std::max(aim, reads(withAlpha(toward, 0.6)));
        if (reads(color) > dimmest) {
            double low = 0.0, high = alpha;
            for (int i = 0; i < 24; ++i) {
                const double mid = (low + high) / 2.0;
                (reads(withAlpha(color, mid)) > dimmest ? high : low) = mid;
            }
            return withAlpha(color, low);
        }
    }
    if (reads(color) >= aim)
        return color;
    double low = 0.0, high = kSteps;
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2.0;
        (reads(at(mid)) >= aim ? high : low) = mid;
    }
    // Rounded to whole channels, the colour may read a hair under: one more step.
    QColor found = at(high);
    for (double t = high; reads(found) < aim && t < kSteps;) {
        t = std::min(double(kSteps), t + 1.0 / 512);
        found = at(t);
    }
    return found;
}

} // namespace

QColor Palette::readableTextOn(const QColor& color, const QColor& ground, const QPalette& under, double bar)
{
    return floorOn(color, {opaque(ground)}, under, bar);
}

QColor Palette::readableText(const QColor& color, const QPalette& under, double bar)
{
    const QColor window = opaque(under.color(QPalette::Window));
    return floorOn(color, {window, over(groundWash(under, kMostWash), window)}, under, bar);
}

namespace {

// Where a surface of ours keeps the opacity of its body.
constexpr char kPanelSurfaceProperty[] = "velledPanelSurface";

// The surface of ours `widget` sits in, up to its window.
const QWidget* markedSurface(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(kPanelSurfaceProperty).isValid())
            return w;
    return nullptr;
}

} // namespace

void Palette::markPanelSurface(QWidget* surface, double opacity)
{
    if (surface)
        surface->setProperty(kPanelSurfaceProperty, opacity);
}

QColor Palette::groundIn(const QWidget* widget, const QPalette& under)
{
    const QColor window = opaque(under.color(QPalette::Window));
    const QWidget* surface = markedSurface(widget);
    if (!surface)
        return window;
    const double opacity = surface->property(kPanelSurfaceProperty).toDouble();
    return over(withOpacity(panelSurface(appearanceOf(under)), opacity), window);
}

QColor Palette::groundIn(const QWidget* widget)
{
    return groundIn(widget, widget ? widget->palette() : QApplication::palette());
}

QColor Palette::readableText(const QColor& color, const QWidget* widget, const QPalette& under)
{
    if (!markedSurface(widget))
        return readableText(color, under);
    return readableTextOn(color, groundIn(widget, under), under);
}

QColor Palette::readableText(const QColor& color, const QWidget* widget)
{
    return readableText(color, widget, widget ? widget->palette() : QApplication::palette());
}

QColor Palette::readableTextOnFill(const QColor& color, const QColor& fill, const QWidget* widget)
{
    const QPalette& under = widget ? widget->palette() : QApplication::palette();
    if (markedSurface(widget))
        return readableTextOn(color, over(fill, groundIn(widget, under)), under);
    const QColor window = opaque(under.color(QPalette::Window));
    return floorOn(color, {over(fill, window), over(fill, over(groundWash(under, kMostWash), window))}, under,
                   barOf(color));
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
