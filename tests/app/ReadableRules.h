#pragma once

// The one set of rules every reading of a surface is held to, wherever it was built and
// whatever the desktop did to it since: 4.5:1 (the secondary text colour included, but on
// a surface drawn light), 3:1 where a text is dimmed on purpose, no
// bar for a switched-off control or a text in the desktop's selection colours, a text the
// light look keeps faint no worse under a dark desktop than under a light one, and every
// text, ground and line in an adaptive colour painted in its value for the window it
// stands in.

#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velled::test {

// How much worse than under a light desktop a faint text may read under a dark one: the
// light ground of a translucent surface darkens a little over a dark desktop.
constexpr double kFaintDriftInDark = 0.9;

// How much weaker than the strongest main text beside it a dimmed one reads at the most.
constexpr double kDimmerThanMain = 0.95;

// What a shown surface paints, read over the desktop's window colour.
struct Reading {
    QImage pixels;
    QList<ReadText> texts;
    // The adaptive grounds and lines painted in the other appearance's value.
    QStringList otherShapes;
};

// The shown surface as it stands, active or not.
inline Reading readAsItIs(QWidget* window)
{
    if (!window)
        return {};
    settleLayouts();
    const QColor backdrop = QApplication::palette().color(QPalette::Window);
    return {renderedPixels(window, backdrop), measuredTexts(window, backdrop), shapesForTheOtherAppearance(window)};
}

// The shown surface as a user meets it: a window that takes the focus active, the others
// as they are.
inline Reading readShown(QWidget* window)
{
    if (!window)
        return {};
    settleLayouts();
    activateAsShown(window);
    return readAsItIs(window);
}

// The surface built and read under `desktop`.
inline Reading readUnder(const ReadableSurface& surface, Desktop desktop)
{
    DesktopLook look(desktop);
    ShownSurface shown = surface.show();
    return readShown(shown.window);
}

// A surface's name as a cell's name can hold it.
inline std::string plainCellName(QString name)
{
    return name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))).toStdString();
}

// The least ratio each text reads at.
inline QHash<QString, double> leastRatioOfEach(const QList<ReadText>& texts)
{
    QHash<QString, double> least;
    for (const ReadText& text : texts)
        if (text.measured)
            least[text.text] = least.contains(text.text) ? std::min(least[text.text], text.ratio) : text.ratio;
    return least;
}

// Adwaita's light look is read only as the light desktop beside Adwaita-Dark: there the
// texts a surface dims by opacity fall below 3:1 on the style's softer ink, which the
// table does not hold it to. A switch to it is held to what the surface reads when built
// under it.
inline bool heldToTheBars(Desktop desktop)
{
    return desktop != Desktop::adwaitaLight;
}

// What a surface's texts are held to beside the fixed bars under a desktop.
struct Bars {
    Appearance appearance = Appearance::Light;
    // Under a dark desktop, what each faint text reads at under a light one.
    QHash<QString, double> inLight;
    // Under a desktop not held to the bars, what each text reads at built under it.
    QHash<QString, double> builtThere;
    // What the desktop's own text reads at on its window: where that falls short of 4.5:1
    // (a low-contrast scheme), a main text of ours is held to it.
    double desktopsOwn = 21.0;
    // The desktop's own text and window colours: a dimmed text of ours stays dimmer than
    // that text on a ground on the window's side of it.
    QColor desktopText;
    QColor desktopWindow;
};

// What the bars take of the desktop in force.
inline void takeTheDesktop(Bars& bars, const QPalette& desktop)
{
    bars.desktopText = desktop.color(QPalette::WindowText);
    bars.desktopWindow = desktop.color(QPalette::Window);
    bars.desktopsOwn = contrastRatio(bars.desktopText, bars.desktopWindow);
}

// Where the desktop's own text stands out less than light and dark desktops give theirs
// (under 7:1), a faint text of ours keeps as much less of what it reads in light.
inline double lowContrastShare(const Bars& bars)
{
    return std::min(1.0, bars.desktopsOwn / 7.0);
}

// `builtThere`, where given, is the surface read under `desktop` already.
inline Bars barsFor(const ReadableSurface& surface, Desktop desktop, const Reading* builtThere = nullptr)
{
    Bars bars;
    bars.appearance = appearanceOf(desktop);
    {
        DesktopLook look(desktop);
        takeTheDesktop(bars, QApplication::palette());
    }
    if (bars.appearance == Appearance::Dark && !surface.faint.isEmpty())
        bars.inLight = leastRatioOfEach(readUnder(surface, Desktop::light).texts);
    if (!heldToTheBars(desktop))
        bars.builtThere = leastRatioOfEach((builtThere ? *builtThere : readUnder(surface, desktop)).texts);
    return bars;
}

// Dimmed by its opacity or in the tertiary colour: what the floor keeps dimmer than the
// texts beside it.
inline bool dimmedByOpacityOrTertiary(const ReadText& text)
{
    const QRgb pen = text.pen.rgb();
    return text.opacity <= 0.6 + 1.0 / 255 || (text.tertiaryThere.isValid() && pen == text.tertiaryThere.rgb())
        || pen == Palette::tertiaryText(Appearance::Light).rgb() || pen == Palette::tertiaryText(Appearance::Dark).rgb();
}

// The bar of a text: 3:1 where it is dimmed on purpose, else 4.5:1 (no more than the
// desktop's own text reads on its window). The secondary colour reads at 4.5:1 where the
// desktop's ground shows (Settings' cards among them); on a surface drawn light it is one
// the light paper keeps dim.
inline double barOf(const ReadText& text, const ReadableSurface& surface, const Bars& bars)
{
    const bool dimmed =
        isDimmed(text, QApplication::palette(), surface.drawnLight) || surface.dimmed.contains(text.text);
    return dimmed ? 3.0 : std::min(4.5, bars.desktopsOwn);
}

// Holds every text, ground and line of a reading of `surface` to the rules, with the bars
// barsFor gave for the desktop it was read under.
inline void expectReadable(const ReadableSurface& surface, const Reading& reading, const Bars& bars)
{
    ASSERT_FALSE(reading.pixels.isNull()) << surface.name.toStdString();
    QStringList read;
    // The texts held to a bar, for how they look beside each other: whether dimmed on
    // purpose, and whether by their opacity or the tertiary colour.
    struct Held {
        const ReadText* text;
        bool dimmed;
        bool byOpacityOrTertiary;
    };
    QList<Held> held;
    for (const ReadText& text : reading.texts) {
        if (!text.measured)
            continue;
        read << text.text;
        const QString other = paintedForTheOtherAppearance(text);
        EXPECT_TRUE(other.isEmpty()) << '"' << text.text.toStdString() << "\" is painted in the "
                                     << (text.appearance == Appearance::Dark ? "light" : "dark") << " value of "
                                     << other.toStdString() << " in a "
                                     << (text.appearance == Appearance::Dark ? "dark" : "light") << " window";
        // A switched-off control is faint on purpose, and the desktop's selection colours
        // and push buttons are the desktop's: no contrast is asked of them.
        if (text.inactive || text.desktopSelection || text.desktopButton)
            continue;
        if (surface.faint.contains(text.text)) {
            if (bars.appearance == Appearance::Dark) {
                EXPECT_TRUE(bars.inLight.contains(text.text))
                    << "not read under a light desktop: " << text.text.toStdString();
                EXPECT_GE(text.ratio, std::min(barOf(text, surface, bars),
                                               kFaintDriftInDark * lowContrastShare(bars) * bars.inLight.value(text.text)))
                    << '"' << text.text.toStdString() << "\" " << text.glyph.name().toStdString() << " on "
                    << text.ground.name().toStdString() << ", " << bars.inLight.value(text.text)
                    << " under a light desktop";
            }
            continue;
        }
        const bool byOpacityOrTertiary = dimmedByOpacityOrTertiary(text);
        held.append({&text, byOpacityOrTertiary || surface.dimmed.contains(text.text), byOpacityOrTertiary});
        double least = barOf(text, surface, bars);
        if (bars.builtThere.contains(text.text))
            least = std::min(least, bars.builtThere.value(text.text));
        EXPECT_GE(text.ratio, least) << '"' << text.text.toStdString() << "\" " << text.glyph.name().toStdString()
                                     << " on " << text.ground.name().toStdString() << " at " << text.box.x() << ','
                                     << text.box.y();
    }
    // A text dimmed on purpose still looks dimmer than the main texts beside it on the same
    // ground, and than the desktop's own text would there, wherever the floor moved it.
    const auto sameGround = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
            && std::abs(a.blue() - b.blue()) <= 2;
    };
    for (const Held& dimmed : held) {
        if (!dimmed.dimmed)
            continue;
        const ReadText* text = dimmed.text;
        const ReadText* strongest = nullptr;
        for (const Held& other : held)
            if (!other.dimmed && sameGround(other.text->ground, text->ground) && !other.text->box.intersects(text->box)
                && (!strongest || other.text->ratio > strongest->ratio))
                strongest = other.text;
        if (strongest) {
            EXPECT_LT(text->ratio, kDimmerThanMain * strongest->ratio)
                << '"' << text->text.toStdString() << "\" (dimmed) " << text->ratio << " beside \""
                << strongest->text.toStdString() << "\" " << strongest->ratio << " on " << text->ground.name().toStdString();
        }
        // A colour dimmed by its opacity or the tertiary one (not a card's own ink), on grounds
        // on the window's side of the desktop's text: not on a surface drawn light, a card or
        // a cream row of ours on a dark desktop.
        const auto darker = [](const QColor& a, const QColor& b) { return relativeLuminance(a) < relativeLuminance(b); };
        if (dimmed.byOpacityOrTertiary && bars.desktopText.isValid() && !surface.drawnLight
            && contrastRatio(bars.desktopText, text->ground) >= 3.0
            && darker(text->ground, bars.desktopText) == darker(bars.desktopWindow, bars.desktopText)) {
            EXPECT_LT(text->ratio, kDimmerThanMain * contrastRatio(bars.desktopText, text->ground))
                << '"' << text->text.toStdString() << "\" (dimmed) " << text->ratio << " on "
                << text->ground.name().toStdString() << ", where the desktop's text reads "
                << contrastRatio(bars.desktopText, text->ground);
        }
    }
    EXPECT_TRUE(reading.otherShapes.isEmpty()) << "painted in the other appearance's value: "
                                               << reading.otherShapes.join(QStringLiteral("; ")).toStdString();
    for (const QString& text : surface.mustRead)
        EXPECT_TRUE(std::any_of(read.cbegin(), read.cend(), [&](const QString& r) { return r.contains(text); }))
            << "not read: " << text.toStdString();
}

} // namespace velled::test
