#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace velled {

enum class Appearance { Light, Dark };

// The program's named colours. The seven text and surface colours have a light and a
// dark value, chosen by the appearance of the window they are painted in (there is no
// default: a caller that does not say would paint the light value on a dark desktop); the
// others are fixed sRGB colours. Every colour is built once and shared.
// Names elsewhere for the same colours: doneGreen and statusGreen are successGreen,
// amberAccent is amber, lightAmber is amberSoft, deepAmber is amberDeep, the pill's
// amberDark is amberInk, and the primary button's ink is buttonInk.
class Palette {
public:
    static const QColor& ink(Appearance a);
    static const QColor& ink2(Appearance a);
    static const QColor& secondaryText(Appearance a);
    static const QColor& tertiaryText(Appearance a);
    static const QColor& borderLine(Appearance a);
    static const QColor& paper(Appearance a);
    static const QColor& amberSoftCream(Appearance a);

    static const QColor& amber();
    static const QColor& amberDeep();
    static const QColor& amberSoft();
    static const QColor& amberGlow();
    static const QColor& amberInk();
    static const QColor& successGreen();
    static const QColor& buttonInk();
    static const QColor& notionBrand();
    static const QColor& trelloBrand();
    static const QColor& remindersBrand();

    // The brand tint of a source id ("notion", "notion-page", "trello",
    // "apple-reminders"); invalid for any other id.
    static QColor brandColor(const QString& sourceId);

    // Surface of the floating panels, and the 0.5-pt hairline drawn inside its edge.
    static const QColor& panelSurface(Appearance a);
    static const QColor& panelHairline(Appearance a);

    // The platform's adaptive primary text colour of a palette, and the appearance a
    // palette stands for (dark when its text is lighter than its window).
    static QColor primaryLabel(const QPalette& palette);
    static Appearance appearanceOf(const QPalette& palette);
    static Appearance appearanceOf(const QWidget* widget);

    static QColor withOpacity(QColor color, double opacity);

    // The WCAG contrast ratio of two colours, each laid over white where translucent: 1 to 21.
    static double contrastRatio(const QColor& a, const QColor& b);

    // How far a text painted in `color` must stand out from its ground: 3:1 where it is
    // dimmed on purpose (the tertiary colour, or a colour painted at 0.6 of itself or less),
    // 4.5:1 for every other.
    static double barOf(const QColor& color);

    // `top` laid over the opaque `ground`: the colour a painter leaves there.
    static QColor laidOver(const QColor& top, const QColor& ground);

    // The floor every text of ours is painted through: `color` as it must be painted on
    // `ground` (the opaque colour under the text: the fill of the surface it stands on, as
    // it lies over the window of `under`'s palette) to read at `bar` (by default its own:
    // barOf). Where it falls short it moves toward the window's text colour and past it
    // toward white or black (straight toward the one of them that reads on a ground the
    // window's text does not stand out from); a text dimmed by opacity grows more opaque
    // only where its own opacity (or 0.6) cannot read, so it stays dimmer than the texts
    // beside it. Where it reads it stays as it is. It aims a little over the bar, or, where
    // the desktop's own text falls short of the bar even on its window (a low-contrast
    // scheme), a little over what that text reads there. A desktop whose ground is neither
    // light nor dark (a mid grey) is met here, whatever variant the colour came from.
    static QColor readableTextOn(const QColor& color, const QColor& ground, const QPalette& under, double bar);
    static QColor readableTextOn(const QColor& color, const QColor& ground, const QPalette& under)
    {
        return readableTextOn(color, ground, under, barOf(color));
    }
    // The same on the grounds a window of `under`'s palette gives text: its window colour,
    // and that colour under a card's or a row's wash (groundWash).
    static QColor readableText(const QColor& color, const QPalette& under, double bar);
    static QColor readableText(const QColor& color, const QPalette& under)
    {
        return readableText(color, under, barOf(color));
    }
    // A surface of ours whose body is the floating panels' surface colour at `opacity` over
    // the window (a popover, a card, a toast): the texts of the widgets inside it stand on
    // that body, not on the window.
    static void markPanelSurface(QWidget* surface, double opacity = 1.0);
    // The opaque ground a text painted in `widget` with the colours of `under` (its own
    // palette, or one of its groups) stands on: the body of the surface of ours it sits in,
    // as it lies over the window's colour, or else that colour.
    static QColor groundIn(const QWidget* widget, const QPalette& under);
    static QColor groundIn(const QWidget* widget);
    // A text colour as `widget` paints it: through the floor on the body of the surface it
    // sits in, or on the grounds its window gives.
    static QColor readableText(const QColor& color, const QWidget* widget, const QPalette& under);
    static QColor readableText(const QColor& color, const QWidget* widget);
    // The same on `fill`, a fill of the widget's own (a row's, a chip's, a button's) laid
    // over what lies under it.
    static QColor readableTextOnFill(const QColor& color, const QColor& fill, const QWidget* widget);

    // The faint fill a card or a row lays over the window of `under`'s palette: its text
    // colour at `opacity`, as the window's own text still reads over it. On a desktop whose
    // text stands out from its window less than a light or a dark one's does (a mid grey),
    // washing toward the text would leave no colour that reads on the card: the fill turns
    // the other way, away from the text.
    static QColor groundWash(const QPalette& under, double opacity);
    // The secondary and tertiary text colours, as a text in a window of `under`'s palette
    // is painted in them.
    static QColor secondaryText(const QPalette& under);
    static QColor tertiaryText(const QPalette& under);

    // The palette of a surface drawn light whatever the desktop's appearance (the tour,
    // the settings wizard, the reading-mode rows): every role of every group is set, so
    // nothing of a dark desktop shows through (a field's placeholder, a selection, a
    // scroll bar), and the surface looks the same on any desktop.
    static const QPalette& lightSurface();
};

} // namespace velled
