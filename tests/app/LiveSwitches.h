#pragma once

// The desktop switching while the program runs, made the ways desktops make it: qt6ct's
// platform theme reading its changed settings (a colour scheme, or a style through its
// style line), a new application palette, a new application style. A surface switched so
// reads as one built under the new look: every text at its bar and in the colours it
// has there.

#include "app/ReadableRules.h"
#include "app/ReadableSurfaces.h"
#include "support/Qt6ctDesktop.h"
#include "support/TextContrast.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velled::test {

// How the desktop makes a switch.
enum class SwitchWay {
    // qt6ct's settings changed: its theme sets the new palette (and style) on the
    // application and on every widget, in a process of its own (cells end in _Qt6ct).
    qt6ct,
    // The application's palette set anew, the style kept (Fusion).
    newPalette,
    // The application's style set anew, which brings its own palette.
    newStyle,
};

struct LiveSwitch {
    SwitchWay way;
    Qt6ctLook from;
    Qt6ctLook to;
};

inline std::string liveSwitchName(const LiveSwitch& change)
{
    const char* way = change.way == SwitchWay::qt6ct ? "_Qt6ct" : change.way == SwitchWay::newPalette ? "_NewPalette"
                                                                                                        : "_NewStyle";
    return std::string(lookName(change.from)) + "To" + lookName(change.to) + way;
}

// Why the switch cannot be made in this process, or empty.
inline QString liveSwitchMissing(const LiveSwitch& change)
{
    if (change.way == SwitchWay::qt6ct) {
        if (const QString missing = qt6ctMissing(); !missing.isEmpty())
            return missing;
    } else if (onQt6ctDesktop()) {
        return QStringLiteral("runs in a process of the program's own desktop");
    }
    for (const Qt6ctLook look : {change.from, change.to})
        if (const QString missing = lookMissing(look); !missing.isEmpty())
            return missing;
    return {};
}

inline Appearance appearanceOf(Qt6ctLook look)
{
    return look == Qt6ctLook::darkScheme || look == Qt6ctLook::lowContrastScheme || look == Qt6ctLook::navyScheme
            || look == Qt6ctLook::nearBlackScheme || look == Qt6ctLook::adwaitaDark
        ? Appearance::Dark
        : Appearance::Light;
}

// The desktop takes on `look` the way given, and Qt hands it to every window.
inline bool setLook(SwitchWay way, Qt6ctLook look)
{
    switch (way) {
    case SwitchWay::qt6ct:
        if (!turnQt6ctTo(look))
            return false;
        break;
    case SwitchWay::newPalette:
        if (QApplication::style()->name().compare(QStringLiteral("Fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(schemePalette(look));
        break;
    case SwitchWay::newStyle:
        // No palette of the program's own: the style's is the one in force.
        QApplication::setPalette(QPalette());
        QApplication::setStyle(styleOf(look));
        break;
    }
    QCoreApplication::sendPostedEvents();
    settleLayouts();
    return true;
}

// Around a cell of the program's own desktop: the palette and style it found, set again
// when it ends. Under qt6ct the theme keeps its own, which each cell sets.
inline void keepTheDesktop(std::optional<DesktopLook>& kept, const LiveSwitch& change)
{
    if (change.way != SwitchWay::qt6ct)
        kept.emplace(Desktop::light);
}

// The surface built and read under `look`; a window that takes the focus is activated
// when `activate`.
inline Reading readBuiltUnder(const ReadableSurface& surface, SwitchWay way, Qt6ctLook look, bool activate = true)
{
    if (!setLook(way, look))
        return {};
    ShownSurface shown = surface.show();
    return activate ? readShown(shown.window) : readAsItIs(shown.window);
}

// The look the way gives a light desktop: what a faint text reads at there is its bar in
// the dark.
inline Qt6ctLook lightLookOf(const LiveSwitch& change)
{
    return isStyleLook(change.to) ? Qt6ctLook::fusion : Qt6ctLook::lightScheme;
}

// The bars of the switch's new look, for what the switched surface paints.
// Read while the new look is in force.
inline Bars liveBars(const ReadableSurface& surface, const LiveSwitch& change)
{
    Bars bars;
    bars.appearance = appearanceOf(change.to);
    takeTheDesktop(bars, QApplication::palette());
    if (bars.appearance == Appearance::Dark && !surface.faint.isEmpty())
        bars.inLight = leastRatioOfEach(readBuiltUnder(surface, change.way, lightLookOf(change)).texts);
    return bars;
}

// The colours each text is painted in, the desktop's selection colours aside: a field
// the switch restyles may select its text anew, as one built there does not.
inline QHash<QString, QSet<QRgb>> pensOfEach(const QList<ReadText>& texts)
{
    QHash<QString, QSet<QRgb>> pens;
    for (const ReadText& text : texts)
        if (!text.desktopSelection)
            pens[text.text].insert(text.pen.rgba());
    return pens;
}

// Every text painted both after the switch and when built under the new desktop has the
// colours it has there: a view that keeps those it worked out when built fails here even
// where they happen to read.
inline void expectPaintedAsBuiltThere(const Reading& switched, const Reading& builtThere)
{
    const QHash<QString, QSet<QRgb>> there = pensOfEach(builtThere.texts);
    const QHash<QString, QSet<QRgb>> here = pensOfEach(switched.texts);
    const auto names = [](const QSet<QRgb>& pens) {
        QStringList list;
        for (const QRgb pen : pens)
            list << QColor::fromRgba(pen).name(QColor::HexArgb);
        list.sort();
        return list.join(QLatin1Char(' ')).toStdString();
    };
    for (auto it = here.cbegin(); it != here.cend(); ++it)
        if (there.contains(it.key())) {
            EXPECT_EQ(names(it.value()), names(there.value(it.key())))
                << '"' << it.key().toStdString() << "\" after the switch, and built under the new desktop";
        }
}

// Each look the ways give, switched to each other: qt6ct's three colour schemes, from the
// dark one to the low-contrast one and from navy to light, and its style line between
// Fusion and Adwaita-Dark; a new palette each way and to and from the mid grey, and a new
// style each way.
inline const LiveSwitch kLiveSwitches[] = {
    {SwitchWay::qt6ct, Qt6ctLook::darkScheme, Qt6ctLook::lightScheme},
    {SwitchWay::qt6ct, Qt6ctLook::lightScheme, Qt6ctLook::darkScheme},
    {SwitchWay::qt6ct, Qt6ctLook::darkScheme, Qt6ctLook::midGreyScheme},
    {SwitchWay::qt6ct, Qt6ctLook::midGreyScheme, Qt6ctLook::darkScheme},
    {SwitchWay::qt6ct, Qt6ctLook::lightScheme, Qt6ctLook::midGreyScheme},
    {SwitchWay::qt6ct, Qt6ctLook::midGreyScheme, Qt6ctLook::lightScheme},
    {SwitchWay::qt6ct, Qt6ctLook::darkScheme, Qt6ctLook::lowContrastScheme},
    {SwitchWay::qt6ct, Qt6ctLook::navyScheme, Qt6ctLook::lightScheme},
    {SwitchWay::qt6ct, Qt6ctLook::fusion, Qt6ctLook::adwaitaDark},
    {SwitchWay::qt6ct, Qt6ctLook::adwaitaDark, Qt6ctLook::fusion},
    {SwitchWay::newPalette, Qt6ctLook::darkScheme, Qt6ctLook::lightScheme},
    {SwitchWay::newPalette, Qt6ctLook::lightScheme, Qt6ctLook::darkScheme},
    {SwitchWay::newPalette, Qt6ctLook::darkScheme, Qt6ctLook::midGreyScheme},
    {SwitchWay::newPalette, Qt6ctLook::midGreyScheme, Qt6ctLook::lightScheme},
    {SwitchWay::newStyle, Qt6ctLook::fusion, Qt6ctLook::adwaitaDark},
    {SwitchWay::newStyle, Qt6ctLook::adwaitaDark, Qt6ctLook::fusion},
};

} // namespace velled::test
