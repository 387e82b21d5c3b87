#pragma once

#include "support/PaintedTexts.h"
#include "support/Qt6ctDesktop.h"
#include "support/WaitUntil.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygonF>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>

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

// Desktop palettes as a platform theme hands them to the program: Fusion's own light
// palette (as fixed values: under a dark platform theme the style's standard palette is
// the theme's dark one), and a dark one (the window #222020, text white).
inline QPalette lightDesktopPalette()
{
    struct Role {
        QPalette::ColorRole role;
        QRgb enabled;
        QRgb disabled;
    };
    const Role roles[] = {
        {QPalette::WindowText, 0xff000000, 0xffbebebe}, {QPalette::Button, 0xffefefef, 0xffefefef},
        {QPalette::Light, 0xffffffff, 0xffffffff},      {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
        {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},       {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
        {QPalette::Text, 0xff000000, 0xffbebebe},       {QPalette::BrightText, 0xffffffff, 0xffffffff},
        {QPalette::ButtonText, 0xff000000, 0xffbebebe}, {QPalette::Base, 0xffffffff, 0xffefefef},
        {QPalette::Window, 0xffefefef, 0xffefefef},     {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},  {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
        {QPalette::Link, 0xff0000ff, 0xff0000ff},       {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7}, {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000}, {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    QPalette p;
    for (const Role& r : roles) {
        p.setColor(QPalette::Active, r.role, QColor::fromRgba(r.enabled));
        p.setColor(QPalette::Inactive, r.role, QColor::fromRgba(r.enabled));
        p.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
    }
    return p;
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

// A desktop whose ground is neither light nor dark, as qt6ct's shipped scheme "dusk" sets it
// up: window, base and buttons mid grey (#7f7f7f), text black. Black on it reads at 5.24:1,
// so no fixed dimmed colour made for a light or a dark ground reads there.
inline QPalette midGreyDesktopPalette()
{
    // Active (and inactive) and disabled, in QPalette's role order, as the scheme's file has them.
    const QRgb active[] = {0xff000000, 0xff7f7f7f, 0xffffffff, 0xffcbc7c4, 0xff7f7f7f, 0xffb8b5b2, 0xff000000,
                           0xffffffff, 0xff000000, 0xff7f7f7f, 0xff7f7f7f, 0xff707070, 0xff308cc6, 0xffffffff,
                           0xff0000ff, 0xffff00ff, 0xff7f7f7f, 0xff000000, 0xff7f7f7f, 0xff000000, 0x80000000};
    const QRgb disabled[] = {0xffbebebe, 0xff7f7f7f, 0xffffffff, 0xffcbc7c4, 0xff7f7f7f, 0xffb8b5b2, 0xffbebebe,
                             0xffffffff, 0xffbebebe, 0xff7f7f7f, 0xff7f7f7f, 0xffb1aeab, 0xff7f7f7f, 0xffffffff,
                             0xff0000ff, 0xffff00ff, 0xff7f7f7f, 0xff000000, 0xff7f7f7f, 0xff000000, 0x80000000};
    static_assert(std::size(active) == QPalette::NColorRoles, "every role");
    QPalette p;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        if (r == QPalette::NoRole)
            continue;
        p.setColor(QPalette::Active, r, QColor::fromRgba(active[role]));
        p.setColor(QPalette::Inactive, r, QColor::fromRgba(active[role]));
        p.setColor(QPalette::Disabled, r, QColor::fromRgba(disabled[role]));
    }
    return p;
}

// The desktops the program is read on: a light one, and three dark ones as users set them
// up: Fusion with a dark palette, the GTK platform theme with Adwaita:dark (its palette and
// Fusion), and the Adwaita-Dark style (which dims the windows that are not active); the
// Adwaita style's light variant, the light desktop beside Adwaita-Dark; Fusion on a mid
// grey, which is neither light nor dark (the program reads it by its black text as light);
// and Fusion on three dark schemes whose text stands out less: a low-contrast grey, grey on
// navy, and grey on near-black (a window darker than our own dark surfaces).
enum class Desktop { light, fusionDark, gtkDark, adwaitaDark, adwaitaLight, midGrey, dimDark, navy, nearBlack };

inline Appearance appearanceOf(Desktop desktop)
{
    return desktop == Desktop::light || desktop == Desktop::adwaitaLight || desktop == Desktop::midGrey
        ? Appearance::Light
        : Appearance::Dark;
}

// The style a desktop of the Adwaita family sets, or empty.
inline QString adwaitaStyle(Desktop desktop)
{
    if (desktop == Desktop::adwaitaDark)
        return QStringLiteral("Adwaita-Dark");
    if (desktop == Desktop::adwaitaLight)
        return QStringLiteral("Adwaita");
    return {};
}

inline const char* desktopName(Desktop desktop)
{
    switch (desktop) {
    case Desktop::light:
        return "Light";
    case Desktop::fusionDark:
        return "FusionDark";
    case Desktop::gtkDark:
        return "GtkDark";
    case Desktop::adwaitaDark:
        return "AdwaitaDark";
    case Desktop::adwaitaLight:
        return "AdwaitaLight";
    case Desktop::midGrey:
        return "MidGrey";
    case Desktop::dimDark:
        return "DimDark";
    case Desktop::navy:
        return "Navy";
    case Desktop::nearBlack:
        return "NearBlack";
    }
    return "";
}

// How a table's cell names its desktop.
inline void PrintTo(Desktop desktop, std::ostream* out)
{
    *out << desktopName(desktop);
}

// The value of VELLED_TEST_DESKTOP that has the test main start the process under the GTK
// platform theme with Adwaita:dark (on an Xvfb of its own, which GTK needs even offscreen).
inline constexpr char kGtkDarkDesktop[] = "gtk-dark";

// The palette the platform theme handed the program, as it stood before any look was set.
inline const QPalette& paletteAtStart()
{
    static const QPalette palette = QApplication::palette();
    return palette;
}

// Why the desktop cannot be had in this process, or empty when it can.
inline QString desktopMissing(Desktop desktop)
{
    switch (desktop) {
    case Desktop::light:
    case Desktop::fusionDark:
    case Desktop::midGrey:
    case Desktop::dimDark:
    case Desktop::navy:
    case Desktop::nearBlack:
        return {};
    case Desktop::gtkDark:
        // Where the theme is there but gives no dark look, the cell of Desktops tells.
        if (qgetenv("VELLED_TEST_DESKTOP") != kGtkDarkDesktop)
            return QStringLiteral("runs in a process started with VELLED_TEST_DESKTOP=gtk-dark");
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                           + QStringLiteral("/platformthemes/libqgtk3.so")))
            return QStringLiteral("the GTK platform theme (qt6-gtk-platformtheme) is not installed");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("no Xvfb for the GTK platform theme");
        return {};
    case Desktop::adwaitaDark:
    case Desktop::adwaitaLight:
        if (!QStyleFactory::keys().contains(adwaitaStyle(desktop), Qt::CaseInsensitive))
            return QStringLiteral("the %1 style (adwaita-qt6) is not installed").arg(adwaitaStyle(desktop));
        return {};
    }
    return {};
}

// The desktop takes on a look, as the platform theme or the style sets it: the style (set
// again only where it is another one) and the palette it gives. The GTK desktop is the one
// this process started under. Callers skip where the look is missing (desktopMissing).
inline void setDesktop(Desktop desktop)
{
    paletteAtStart();
    if (const QString name = adwaitaStyle(desktop); !name.isEmpty()) {
        // As QT_STYLE_OVERRIDE sets it: the style's own palette, polished by it.
        if (QStyle* style = QStyleFactory::create(name)) {
            QPalette palette = style->standardPalette();
            style->polish(palette);
            QApplication::setStyle(style);
            QApplication::setPalette(palette);
        }
        return;
    }
    if (QApplication::style()->name().compare(QStringLiteral("Fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    switch (desktop) {
    case Desktop::light:
        QApplication::setPalette(lightDesktopPalette());
        break;
    case Desktop::fusionDark:
        QApplication::setPalette(darkDesktopPalette());
        break;
    case Desktop::midGrey:
        QApplication::setPalette(midGreyDesktopPalette());
        break;
    // The dark desktops whose text stands out little, as qt6ct's schemes written for them
    // set them up: grey on dark grey (#8c8c8c on #222222, 4.73:1), grey on navy (#a0a4ae on
    // #1c2541, 6.05:1), grey on near-black (#7a7a7a on #0c0c0c, 4.56:1).
    case Desktop::dimDark:
        QApplication::setPalette(schemePalette(Qt6ctLook::lowContrastScheme));
        break;
    case Desktop::navy:
        QApplication::setPalette(schemePalette(Qt6ctLook::navyScheme));
        break;
    case Desktop::nearBlack:
        QApplication::setPalette(schemePalette(Qt6ctLook::nearBlackScheme));
        break;
    case Desktop::gtkDark:
        QApplication::setPalette(paletteAtStart());
        break;
    case Desktop::adwaitaDark:
    case Desktop::adwaitaLight:
        break;
    }
}

// The desktop's look for as long as it lives, as it stood before the program built its
// windows (see setDesktop).
class DesktopLook {
public:
    explicit DesktopLook(Appearance appearance)
        : DesktopLook(appearance == Appearance::Dark ? Desktop::fusionDark : Desktop::light)
    {
    }
    explicit DesktopLook(Desktop desktop)
        : m_palette([] {
            // The palette at start is kept first: this look may be the first one set.
            paletteAtStart();
            return QApplication::palette();
        }())
        , m_style(QApplication::style()->name())
    {
        setDesktop(desktop);
    }
    ~DesktopLook()
    {
        if (QApplication::style()->name().compare(m_style, Qt::CaseInsensitive) != 0)
            QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
    }
    DesktopLook(const DesktopLook&) = delete;
    DesktopLook& operator=(const DesktopLook&) = delete;

private:
    QPalette m_palette;
    QString m_style;
};

// As a window manager does: a window shown with activation takes the focus; one shown
// without it (the pill, its panels, the toasts) stays inactive unless the program
// activates it, and is painted in the colours of an inactive window.
inline void activateAsShown(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window->testAttribute(Qt::WA_ShowWithoutActivating)
        || window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return;
    window->activateWindow();
    waitUntil([window] { return window->isActiveWindow(); });
}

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
    // The appearance of the widget it is painted in.
    Appearance appearance = Appearance::Light;
    // Painted in the desktop's selection colours.
    bool desktopSelection = false;
    // The label of a push button the desktop's style draws, in its own button text colour.
    bool desktopButton = false;
    // The tertiary text colour as the program paints it where the text stands (where it
    // would not read on the ground there, it moves).
    QColor tertiaryThere;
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
// colour most of the box holds, the glyph the pixel that stands out from it the most. The
// text caret of a field that has the focus is no glyph: its pixels (`caret`) do not count.
inline void measure(ReadText& text, const QImage& pixels, const QRect& caret = {})
{
    const QRect box = text.box & pixels.rect();
    if (box.isEmpty())
        return;
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!caret.contains(x, y))
                ++counts[pixels.pixel(x, y)];
    if (counts.isEmpty())
        return;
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

// Where the caret of the field with the focus stands in `widget`, widened by a pixel for
// its anti-aliased edges; empty when no field in it has the focus.
inline QRect caretIn(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != widget && !widget->isAncestorOf(focus)))
        return {};
    const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (!caret.isValid())
        return {};
    return QRect(focus->mapTo(widget, caret.topLeft()), caret.size()).adjusted(-1, -1, 1, 1);
}

// Whether a text is painted in the desktop's selection colours (its highlighted text on
// its highlight, as a selected row or field text): the desktop's own pair, not the program's.
inline bool inDesktopSelection(const ReadText& text, const QPalette& palette)
{
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
            && std::abs(a.blue() - b.blue()) <= 8;
    };
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        if (text.pen.rgb() == palette.color(group, QPalette::HighlightedText).rgb()
            && near(text.ground, palette.color(group, QPalette::Highlight)))
            return true;
    return false;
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
    const QRect caret = caretIn(widget);
    for (ReadText& text : texts) {
        measure(text, pixels, caret);
        const QWidget* at = widget->childAt(text.box.center());
        text.inactive = !(at ? at : widget)->isEnabled();
        text.appearance = Palette::appearanceOf(at ? at : widget);
        text.desktopSelection = inDesktopSelection(text, (at ? at : widget)->palette());
        const auto* button = qobject_cast<const QPushButton*>(at);
        text.desktopButton = button && text.pen.rgba() == button->palette().color(QPalette::ButtonText).rgba();
        const QWidget* there = at ? at : widget;
        const QPalette& window = there->window()->palette();
        text.tertiaryThere =
            Palette::readableText(Palette::tertiaryText(Palette::appearanceOf(window)), there, window);
    }
    return texts;
}

// Whether the text is dimmed on purpose: painted at 0.6 of its colour or less (no
// stronger than the secondary text colour, which is about the primary one at 0.6), or in
// one of the tertiary, placeholder or disabled colours (those the desktop paints ordinary
// text in do not count: Adwaita's placeholder is its text colour, and its disabled text
// the colour of an inactive window's text), or in the secondary colour where
// `secondaryIsDimmed`. The colours as the program moves them where they would not read
// count as the colours they were: the tertiary one as the window it stands in has it.
inline bool isDimmed(const ReadText& text, const QPalette& palette, bool secondaryIsDimmed = true)
{
    // An opacity stored in a colour's alpha reads back up to a 255th over (0.6: 153 of 255).
    if (text.opacity <= 0.6 + 1.0 / 255)
        return true;
    const QRgb pen = text.pen.rgb();
    if (text.tertiaryThere.isValid() && pen == text.tertiaryThere.rgb())
        return true;
    for (const Appearance a : {Appearance::Light, Appearance::Dark})
        if (pen == Palette::tertiaryText(a).rgb() || (secondaryIsDimmed && pen == Palette::secondaryText(a).rgb()))
            return true;
    const auto ordinary = [&palette](const QColor& c) {
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                if (palette.color(group, role).rgba() == c.rgba())
                    return true;
        return false;
    };
    // With their alpha: the placeholder colour is often the text colour made translucent.
    for (const QColor& c : {palette.color(QPalette::PlaceholderText), palette.color(QPalette::Disabled, QPalette::Text),
                            palette.color(QPalette::Disabled, QPalette::WindowText),
                            palette.color(QPalette::Disabled, QPalette::ButtonText)})
        if (text.pen.rgba() == c.rgba() && !ordinary(c))
            return true;
    return false;
}

// The adaptive text colour the text is painted in with the value of the other appearance
// (the light secondaryText in a dark window, say; in a dark window also a colour whose dark
// value is its light one), or empty: an adaptive colour follows the window it is painted in.
inline QString paintedForTheOtherAppearance(const ReadText& text)
{
    const struct {
        const char* name;
        const QColor& (*of)(Appearance);
    } adaptive[] = {{"ink", &Palette::ink},
                    {"ink2", &Palette::ink2},
                    {"secondaryText", &Palette::secondaryText},
                    {"tertiaryText", &Palette::tertiaryText}};
    const QRgb pen = text.pen.rgb();
    for (const auto& colour : adaptive) {
        const QRgb light = colour.of(Appearance::Light).rgb();
        const QRgb dark = colour.of(Appearance::Dark).rgb();
        const bool wrong = text.appearance == Appearance::Dark ? pen == light : pen == dark && dark != light;
        if (wrong)
            return QString::fromLatin1(colour.name);
    }
    return {};
}

// One fill or line a widget painted itself (its children aside): the colour, alpha
// included, and the box it covers in the widget's coordinates.
struct PaintedShape {
    QColor color;
    QRect box;
};

// Records the solid fills and the lines a widget paints itself (texts and images aside).
class PaintedShapes : public RecordingDevice {
public:
    explicit PaintedShapes(QWidget* widget)
        : RecordingDevice(widget->size())
    {
        widget->render(this, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    const QList<PaintedShape>& shapes() const { return m_engine.shapes; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

private:
    class Engine : public RecordingEngine {
    public:
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                pen = state.pen();
            if (state.state() & DirtyBrush)
                brush = state.brush();
        }
        void drawPath(const QPainterPath& path) override { record(path.boundingRect(), true); }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
        {
            record(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), mode != PolylineMode);
        }
        void record(const QRectF& local, bool filled)
        {
            const QRect box = painter()->deviceTransform().mapRect(local).toAlignedRect();
            if (filled && brush.style() == Qt::SolidPattern)
                shapes << PaintedShape{brush.color(), box};
            if (pen.style() != Qt::NoPen && pen.brush().style() == Qt::SolidPattern)
                shapes << PaintedShape{pen.color(), box};
        }
        QList<PaintedShape> shapes;
        QPen pen;
        QBrush brush;
    };
    mutable Engine m_engine;
};

// The adaptive ground and line colours a widget of the surface paints with the value of the
// other appearance (the light paper in a dark window, say; in a dark window also a colour
// whose dark value is its light one), each with the widget's class: every widget is read
// alone, in its own appearance. A colour painted at an opacity of its own counts by its
// red, green and blue. (The panels' hairline, black or white at 0.1, is a colour other
// drawings use too: it cannot be told apart.)
inline QStringList shapesForTheOtherAppearance(QWidget* surface)
{
    const struct {
        const char* name;
        const QColor& (*of)(Appearance);
    } adaptive[] = {{"paper", &Palette::paper},
                    {"amberSoftCream", &Palette::amberSoftCream},
                    {"borderLine", &Palette::borderLine}};
    const auto matches = [](const QColor& painted, const QColor& named) { return painted.rgb() == named.rgb(); };
    QStringList wrong;
    QList<QWidget*> widgets = surface->findChildren<QWidget*>();
    widgets.prepend(surface);
    for (QWidget* widget : std::as_const(widgets)) {
        if ((widget != surface && !widget->isVisibleTo(surface)) || widget->size().isEmpty())
            continue;
        const Appearance appearance = Palette::appearanceOf(widget);
        const PaintedShapes painted(widget);
        for (const PaintedShape& shape : painted.shapes())
            for (const auto& colour : adaptive) {
                const QColor& light = colour.of(Appearance::Light);
                const QColor& dark = colour.of(Appearance::Dark);
                const bool other = appearance == Appearance::Dark ? matches(shape.color, light)
                                                                  : matches(shape.color, dark) && dark != light;
                if (other)
                    wrong << QStringLiteral("%1 in a %2 %3 at %4,%5")
                                 .arg(QLatin1String(colour.name),
                                      appearance == Appearance::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QLatin1String(widget->metaObject()->className()))
                                 .arg(shape.box.x())
                                 .arg(shape.box.y());
            }
    }
    wrong.removeDuplicates();
    return wrong;
}

} // namespace velled::test
