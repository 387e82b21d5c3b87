// Every surface built under one desktop and switched to another while it is open reads as
// well as one built under the second: a desktop that turns dark at sunset does this every
// day.
#include "app/LiveSwitches.h"
#include "app/ReadableRules.h"
#include "app/ReadableSurfaces.h"
#include "picker/PickerWidgets.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QMenu>
#include <QProxyStyle>
#include <QToolButton>
#include <QWindow>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// The table's surfaces, and those beside it that work colours out of their own.
const QList<ReadableSurface>& switchedSurfaces()
{
    return everySurface();
}

// The GTK theme turning light or dark as the desktop's settings turn it: the theme GTK
// reads changes and GTK tells the platform theme, which has Qt send a ThemeChange to every
// window. (The theme hands the program no new palette: see switchDesktop.) Reached through
// the GTK the platform theme loaded, so the tests need no GTK of their own to build.
class GtkThemeVariant {
public:
    // Turns the theme to `appearance` and waits for the ThemeChange it has Qt send.
    static bool turnTo(Appearance appearance)
    {
        void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!gtk)
            return false;
        using Settings = void* (*)();
        using Set = void (*)(void*, const char*, ...);
        const auto settings = reinterpret_cast<Settings>(dlsym(gtk, "gtk_settings_get_default"));
        const auto set = reinterpret_cast<Set>(dlsym(gtk, "g_object_set"));
        bool turned = false;
        if (settings && set) {
            const bool dark = appearance == Appearance::Dark;
            // GTK_THEME, which the process started with, outranks the theme's name.
            qputenv("GTK_THEME", dark ? "Adwaita:dark" : "Adwaita");
            // Qt sends the ThemeChange to the windows there are: one of its own sees it
            // arrive, whatever the program shows.
            QWindow probe;
            ThemeChanges seen(&probe);
            set(settings(), "gtk-theme-name", dark ? "Adwaita-dark" : "Adwaita", nullptr);
            turned = waitUntil([&] { return seen.count > 0; });
        }
        dlclose(gtk);
        return turned;
    }

    // Turns the theme dark again when it goes, where `needed`.
    struct DarkAgain {
        explicit DarkAgain(bool needed)
            : needed(needed)
        {
        }
        ~DarkAgain()
        {
            if (needed)
                turnTo(Appearance::Dark);
        }
        DarkAgain(const DarkAgain&) = delete;
        DarkAgain& operator=(const DarkAgain&) = delete;
        bool needed;
    };

private:
    // Counts the ThemeChanges Qt sends `window`.
    struct ThemeChanges : QObject {
        explicit ThemeChanges(QWindow* window) { window->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::ThemeChange ? 1 : 0;
            return false;
        }
        int count = 0;
    };
};

// The desktop turning from one look to another while the program runs, as each desktop
// does it: Fusion's light and dark palettes by a palette change alone; Adwaita's by a
// change of style (and its palette), as a user changing the style does; the GTK theme by
// the ThemeChange its platform theme has Qt send, after the palette the theme gives in the
// new variant (its light one is Fusion's own; Qt 6.4's theme keeps the palette it gave at
// start, later ones hand over the new one first: the program must follow both). Qt hands a new palette to the windows on
// a later turn: delivered here.
void switchDesktop(Desktop from, Desktop to)
{
    setDesktop(to);
    if (from == Desktop::gtkDark || to == Desktop::gtkDark) {
        ASSERT_TRUE(GtkThemeVariant::turnTo(appearanceOf(to))) << "the GTK theme sent no ThemeChange";
    }
    QCoreApplication::sendPostedEvents();
    settleLayouts();
}

// How a desktop turns between light and dark: built under `from`, read under `to`.
struct Switch {
    Desktop from;
    Desktop to;
};

// Each dark desktop reached from light and left for it; the Adwaita-Dark style also from
// Fusion's light look, as a user who picks that style on a light desktop meets it.
const Switch kSwitches[] = {
    {Desktop::light, Desktop::fusionDark},        {Desktop::fusionDark, Desktop::light},
    {Desktop::light, Desktop::adwaitaDark},       {Desktop::adwaitaLight, Desktop::adwaitaDark},
    {Desktop::adwaitaDark, Desktop::adwaitaLight}, {Desktop::light, Desktop::gtkDark},
    {Desktop::gtkDark, Desktop::light},
};

std::string switchName(const QString& surface, const Switch& change)
{
    // The cells on the GTK desktop run in processes started under it: their names end so.
    if (change.from == Desktop::gtkDark || change.to == Desktop::gtkDark)
        return plainCellName(surface)
            + (appearanceOf(change.to) == Appearance::Dark ? "_LightToDark_GtkDark" : "_DarkToLight_GtkDark");
    return plainCellName(surface) + '_' + desktopName(change.from) + "To" + desktopName(change.to);
}

class ReadableAfterSwitch : public testing::TestWithParam<std::tuple<int, int>> {};

// Built under one desktop, then switched to another while open: every text, ground and
// line reads under the new one as the contrast table reads a surface built under it.
TEST_P(ReadableAfterSwitch, ReadsAsOnTheNewDesktop)
{
    const auto [index, switchIndex] = GetParam();
    const Switch& change = kSwitches[switchIndex];
    for (const Desktop needed : {change.from, change.to})
        if (const QString missing = desktopMissing(needed); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    const ReadableSurface& surface = switchedSurfaces().at(index);
    const Reading builtThere = readUnder(surface, change.to);
    const Bars bars = barsFor(surface, change.to, &builtThere);

    DesktopLook look(change.from);
    // On the GTK desktop the theme itself starts light where the program does, and is
    // dark again for what runs after.
    const bool gtk = change.from == Desktop::gtkDark || change.to == Desktop::gtkDark;
    const GtkThemeVariant::DarkAgain darkAgain(gtk);
    if (gtk && change.from == Desktop::light) {
        ASSERT_TRUE(GtkThemeVariant::turnTo(Appearance::Light)) << "the GTK theme sent no ThemeChange";
    }
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    settleLayouts();
    activateAsShown(shown.window);
    ASSERT_NO_FATAL_FAILURE(switchDesktop(change.from, change.to));
    ASSERT_TRUE(shown.window);
    const Reading switched = readShown(shown.window);
    expectReadable(surface, switched, bars);
    expectPaintedAsBuiltThere(switched, builtThere);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableAfterSwitch,
                         testing::Combine(testing::Range(0, int(switchedSurfaces().size())),
                                          testing::Range(0, int(std::size(kSwitches)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return switchName(switchedSurfaces().at(std::get<0>(info.param)).name,
                                               kSwitches[std::get<1>(info.param)]);
                         });

class ReadableAfterLiveSwitch : public testing::TestWithParam<std::tuple<int, int>> {};

// Built under one look, then switched to another while open the way a desktop switches
// (qt6ct's theme reading its changed settings, a new palette, a new style): every text
// reads under the new look and has the colours it has when built under it.
TEST_P(ReadableAfterLiveSwitch, ReadsAsBuiltUnderTheNewLook)
{
    const auto [index, switchIndex] = GetParam();
    const LiveSwitch& change = kLiveSwitches[switchIndex];
    if (const QString missing = liveSwitchMissing(change); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const ReadableSurface& surface = switchedSurfaces().at(index);
    std::optional<DesktopLook> kept;
    keepTheDesktop(kept, change);
    const Reading builtThere = readBuiltUnder(surface, change.way, change.to);
    ASSERT_FALSE(builtThere.pixels.isNull()) << "not built under " << lookName(change.to);

    ASSERT_TRUE(setLook(change.way, change.from)) << lookName(change.from);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    settleLayouts();
    activateAsShown(shown.window);
    ASSERT_TRUE(setLook(change.way, change.to)) << lookName(change.to);
    ASSERT_TRUE(shown.window);
    const Reading switched = readShown(shown.window);
    expectReadable(surface, switched, liveBars(surface, change));
    expectPaintedAsBuiltThere(switched, builtThere);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableAfterLiveSwitch,
                         testing::Combine(testing::Range(0, int(switchedSurfaces().size())),
                                          testing::Range(0, int(std::size(kLiveSwitches)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return plainCellName(switchedSurfaces().at(std::get<0>(info.param)).name) + '_'
                                 + liveSwitchName(kLiveSwitches[std::get<1>(info.param)]);
                         });

// qt6ct gives each look the live switches stand on when its settings change: the theme
// reads the changed qt6ct.conf and hands its palette and the style (through its proxy
// style) to the program; the dark scheme and airy dim inactive windows.
class Qt6ctDesktops : public testing::TestWithParam<Qt6ctLook> {};

TEST_P(Qt6ctDesktops, GiveTheirLookWhenTheirSettingsChange)
{
    const Qt6ctLook look = GetParam();
    for (const QString& missing : {qt6ctMissing(), lookMissing(look)})
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    const struct {
        Qt6ctLook look;
        const char* style;
        QRgb window, text, inactiveText;
    } looks[] = {
        {Qt6ctLook::darkScheme, "fusion", 0xff222020, 0xffffffff, 0xff9c9a9a},
        {Qt6ctLook::lightScheme, "fusion", 0xffffffff, 0xff000000, 0xff323232},
        {Qt6ctLook::midGreyScheme, "fusion", 0xff7f7f7f, 0xff000000, 0xff000000},
        {Qt6ctLook::lowContrastScheme, "fusion", 0xff222222, 0xff8c8c8c, 0xff8c8c8c},
        {Qt6ctLook::navyScheme, "fusion", 0xff1c2541, 0xffa0a4ae, 0xffa0a4ae},
        {Qt6ctLook::nearBlackScheme, "fusion", 0xff0c0c0c, 0xff7a7a7a, 0xff7a7a7a},
        {Qt6ctLook::fusion, "fusion", 0xffefefef, 0xff000000, 0xff000000},
        {Qt6ctLook::adwaitaDark, "adwaita-dark", 0xff353535, 0xffeeeeec, 0xff919190},
    };
    const auto* expected = std::find_if(std::begin(looks), std::end(looks), [&](const auto& l) { return l.look == look; });
    ASSERT_NE(expected, std::end(looks));
    QWidget window;
    window.show();
    // From another look, so that the settings change.
    ASSERT_TRUE(turnQt6ctTo(look == Qt6ctLook::darkScheme ? Qt6ctLook::lightScheme : Qt6ctLook::darkScheme));
    ASSERT_TRUE(turnQt6ctTo(look));
    const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(proxy && proxy->baseStyle()) << "qt6ct's proxy style";
    EXPECT_EQ(proxy->baseStyle()->name().toLower().toStdString(), expected->style);
    EXPECT_EQ(window.palette().color(QPalette::Active, QPalette::Window).rgba(), expected->window);
    EXPECT_EQ(window.palette().color(QPalette::Active, QPalette::WindowText).rgba(), expected->text);
    EXPECT_EQ(window.palette().color(QPalette::Inactive, QPalette::WindowText).rgba(), expected->inactiveText);
}

INSTANTIATE_TEST_SUITE_P(Looks, Qt6ctDesktops,
                         testing::Values(Qt6ctLook::darkScheme, Qt6ctLook::lightScheme, Qt6ctLook::midGreyScheme,
                                         Qt6ctLook::lowContrastScheme, Qt6ctLook::navyScheme,
                                         Qt6ctLook::nearBlackScheme, Qt6ctLook::fusion, Qt6ctLook::adwaitaDark),
                         [](const testing::TestParamInfo<Qt6ctLook>& info) {
                             return std::string(lookName(info.param)) + "_Qt6ct";
                         });

// Pictures a surface draws in the colours of its look, which the texts do not show: the
// weekly card window's buttons and its format menu's tick, the status dots of Settings'
// About.
struct Pictures {
    QString surface;
    std::function<QList<QImage>(QWidget* window)> of;
};

QImage widgetPicture(QWidget* widget)
{
    return renderedPixels(widget, QApplication::palette().color(QPalette::Window));
}

const Pictures pictureCases[] = {
    {QStringLiteral("Weekly card Classic"),
     [](QWidget* window) {
         QList<QImage> pictures;
         for (QToolButton* button : window->findChildren<QToolButton*>()) {
             pictures << widgetPicture(button);
             if (button->menu())
                 for (const QAction* action : button->menu()->actions())
                     if (!action->icon().isNull())
                         pictures << action->icon().pixmap(14).toImage();
         }
         return pictures;
     }},
    {QStringLiteral("Settings About"),
     [](QWidget* window) {
         QList<QImage> pictures;
         for (SymbolIcon* dot : window->findChildren<SymbolIcon*>())
             if (dot->parentWidget()->objectName() == QLatin1String("healthRow"))
                 pictures << widgetPicture(dot);
         return pictures;
     }},
};

const ReadableSurface& surfaceNamed(const QString& name)
{
    for (const ReadableSurface& surface : switchedSurfaces())
        if (surface.name == name)
            return surface;
    ADD_FAILURE() << "no surface " << name.toStdString();
    return switchedSurfaces().first();
}

Appearance other(Appearance a)
{
    return a == Appearance::Dark ? Appearance::Light : Appearance::Dark;
}

// Fusion's desktop of `appearance`.
Desktop fusionDesktop(Appearance appearance)
{
    return appearance == Appearance::Dark ? Desktop::fusionDark : Desktop::light;
}

class PicturesAfterSwitch : public testing::TestWithParam<std::tuple<int, Appearance>> {};

// Built under one appearance, then switched to the other: the pictures are those the
// surface draws when built under the new one.
TEST_P(PicturesAfterSwitch, AreDrawnAsUnderTheNewAppearance)
{
    const auto [index, from] = GetParam();
    const Pictures& pictures = pictureCases[index];
    const ReadableSurface& surface = surfaceNamed(pictures.surface);
    QList<QImage> fresh;
    {
        DesktopLook look(other(from));
        ShownSurface shown = surface.show();
        ASSERT_TRUE(shown.window);
        settleLayouts();
        fresh = pictures.of(shown.window);
    }
    ASSERT_FALSE(fresh.isEmpty());

    DesktopLook look(from);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window);
    ASSERT_NO_FATAL_FAILURE(switchDesktop(fusionDesktop(from), fusionDesktop(other(from))));
    const QList<QImage> switched = pictures.of(shown.window);
    ASSERT_EQ(switched.size(), fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        EXPECT_TRUE(switched.at(i) == fresh.at(i)) << "picture " << i << " keeps the look it was built in";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, PicturesAfterSwitch,
                         testing::Combine(testing::Range(0, int(std::size(pictureCases))),
                                          testing::Values(Appearance::Light, Appearance::Dark)),
                         [](const testing::TestParamInfo<std::tuple<int, Appearance>>& info) {
                             return plainCellName(pictureCases[std::get<0>(info.param)].surface)
                                 + (std::get<1>(info.param) == Appearance::Light ? "_LightToDark" : "_DarkToLight");
                         });

} // namespace
