// The pill, its panels, the toasts and the popovers read under a style that dims the
// windows that do not have the focus: the windows that never take it would otherwise be
// dimmed all the time.
#include "app/LiveSwitches.h"
#include "app/ReadableRules.h"
#include "app/ReadableSurfaces.h"
#include "support/TextContrast.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// History is a pane of the Settings window, which takes the focus: when another window
// has it, the style dims Settings as it dims every window of the desktop.
const QList<ReadableSurface>& unfocusedSurfaces()
{
    static const QList<ReadableSurface> surfaces = [] {
        QList<ReadableSurface> all = floatingSurfaces() << typingASubtask();
        all.removeIf([](const ReadableSurface& s) { return s.name == QLatin1String("History"); });
        return all;
    }();
    return surfaces;
}

// A window that takes the focus, as Settings does, and holds it while the surface is read.
std::unique_ptr<QWidget> activeWindowMeanwhile()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(new QLabel(QStringLiteral("General"), window.get()));
    column->addWidget(new QLineEdit(window.get()));
    window->show();
    window->activateWindow();
    return window;
}

enum class Meanwhile { nothing, anotherWindowActive };

// Where another window is to be active meanwhile, it is shown in `focused` and holds the
// focus once this returns.
void takeTheFocusMeanwhile(Meanwhile meanwhile, std::unique_ptr<QWidget>& focused)
{
    if (meanwhile != Meanwhile::anotherWindowActive)
        return;
    focused = activeWindowMeanwhile();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == focused.get(); }));
}

class ReadableUnfocused : public testing::TestWithParam<std::tuple<int, Meanwhile>> {};

// Every text reads at its bar under the dimming style, the surface's window inactive (as
// the windows that never take the focus always are), or another window active meanwhile.
TEST_P(ReadableUnfocused, EveryTextReadsUnderAStyleThatDimsInactiveWindows)
{
    const auto [index, meanwhile] = GetParam();
    if (const QString missing = desktopMissing(Desktop::adwaitaDark); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const ReadableSurface& surface = unfocusedSurfaces().at(index);
    const Bars bars = barsFor(surface, Desktop::adwaitaDark);
    // The real Adwaita-Dark style with its own palette: its inactive text (#919190) is
    // dimmed far below its active text (#eeeeec) on its window (#353535).
    DesktopLook desktop(Desktop::adwaitaDark);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    std::unique_ptr<QWidget> focused;
    ASSERT_NO_FATAL_FAILURE(takeTheFocusMeanwhile(meanwhile, focused));
    ASSERT_TRUE(shown.window);
    if (meanwhile == Meanwhile::anotherWindowActive) {
        ASSERT_FALSE(shown.window->isActiveWindow());
    }
    expectReadable(surface, readAsItIs(shown.window), bars);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableUnfocused,
                         testing::Combine(testing::Range(0, int(unfocusedSurfaces().size())),
                                          testing::Values(Meanwhile::nothing, Meanwhile::anotherWindowActive)),
                         [](const testing::TestParamInfo<std::tuple<int, Meanwhile>>& info) {
                             return plainCellName(unfocusedSurfaces().at(std::get<0>(info.param)).name)
                                 + (std::get<1>(info.param) == Meanwhile::nothing ? "_Alone" : "_OtherWindowActive");
                         });

// The live switches the windows that never take the focus are read through: those
// between a look that dims inactive windows and one that does not (the mid grey dims
// nothing).
const std::vector<LiveSwitch>& unfocusedSwitches()
{
    static const std::vector<LiveSwitch> switches = [] {
        std::vector<LiveSwitch> all;
        for (const LiveSwitch& change : kLiveSwitches)
            if (change.from != Qt6ctLook::midGreyScheme && change.to != Qt6ctLook::midGreyScheme)
                all.push_back(change);
        return all;
    }();
    return switches;
}

class ReadableUnfocusedAfterSwitch : public testing::TestWithParam<std::tuple<int, int, Meanwhile>> {};

// Built under one look and switched to another while open, alone or with another window
// active: every text keeps the active colours of the new look, as the surface has them
// when built under it, and reads at its bar.
TEST_P(ReadableUnfocusedAfterSwitch, EveryTextHasTheActiveColoursOfTheNewLook)
{
    const auto [index, switchIndex, meanwhile] = GetParam();
    const LiveSwitch& change = unfocusedSwitches().at(switchIndex);
    if (const QString missing = liveSwitchMissing(change); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const ReadableSurface& surface = unfocusedSurfaces().at(index);
    std::optional<DesktopLook> kept;
    keepTheDesktop(kept, change);
    const Reading builtThere = readBuiltUnder(surface, change.way, change.to, false);
    ASSERT_FALSE(builtThere.pixels.isNull()) << "not built under " << lookName(change.to);

    ASSERT_TRUE(setLook(change.way, change.from)) << lookName(change.from);
    ShownSurface shown = surface.show();
    ASSERT_TRUE(shown.window) << surface.name.toStdString();
    std::unique_ptr<QWidget> focused;
    ASSERT_NO_FATAL_FAILURE(takeTheFocusMeanwhile(meanwhile, focused));
    ASSERT_TRUE(setLook(change.way, change.to)) << lookName(change.to);
    ASSERT_TRUE(shown.window);
    if (meanwhile == Meanwhile::anotherWindowActive) {
        ASSERT_FALSE(shown.window->isActiveWindow());
    }
    const Reading switched = readAsItIs(shown.window);
    expectReadable(surface, switched, liveBars(surface, change));
    expectPaintedAsBuiltThere(switched, builtThere);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadableUnfocusedAfterSwitch,
                         testing::Combine(testing::Range(0, int(unfocusedSurfaces().size())),
                                          testing::Range(0, int(unfocusedSwitches().size())),
                                          testing::Values(Meanwhile::nothing, Meanwhile::anotherWindowActive)),
                         [](const testing::TestParamInfo<std::tuple<int, int, Meanwhile>>& info) {
                             const LiveSwitch& change = unfocusedSwitches().at(std::get<1>(info.param));
                             // The way's ending stays last: the qt6ct cells run in a process of their own.
                             const std::string name = liveSwitchName(change);
                             const size_t way = name.rfind('_');
                             return plainCellName(unfocusedSurfaces().at(std::get<0>(info.param)).name) + '_'
                                 + name.substr(0, way)
                                 + (std::get<2>(info.param) == Meanwhile::nothing ? "_Alone" : "_OtherWindowActive")
                                 + name.substr(way);
                         });

} // namespace
