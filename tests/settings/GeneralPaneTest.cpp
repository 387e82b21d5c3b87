/*
 * Drives the General settings pane with clicks and checks both what its widgets show and what the
 * stores behind it hold. GeneralRig supplies those stores over in-memory defaults, a fake window
 * system and a temporary folder, and its model() ties them into the model a view is built on. A
 * change of window manager takes two steps: the test alters the fake window system, then advances
 * the fake clock by the settle delay. Each test builds its own rig, so stored choices do not carry
 * over.
 */
#include "settings/GeneralSettingsView.h"

#include "SettingsShots.h"
#include "core/SessionColorSchemeConfig.h"
#include "diagnostics/HeartbeatService.h"
#include "files/Defaults.h"
#include "pill/PillPositionStore.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/LoginItemManager.h"
#include "platform/WindowGuardian.h"
#include "settings/SettingsScaffold.h"
#include "settings/SettingsSymbols.h"
#include "support/FakeClock.h"
#include "support/FakeWindowSystem.h"
#include "support/TempDir.h"
#include "support/WidgetFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velled;

namespace {

// Members are built from top to bottom and destroyed in reverse, so a service has to stand below
// whatever it is given: the monitor below windows, clock and alerts, the guardian below its config
// and the monitor.
struct GeneralRig {
    test::TempDir dir;
    test::FakeClock clock;
    MemoryDefaults defaults;
    test::FakeWindowSystem windows;
    QStringList alerts;
    // Collects the alert's message instead of opening a dialog; the widget and the second string
    // are dropped.
    AccessibilityPermissionMonitor permission{windows, clock, [this](QWidget*, const QString& m, const QString&) { alerts << m; }};
    WindowGuardianConfig guardianConfig{defaults};
    WindowGuardian guardian{{.windows = windows,
                             .config = guardianConfig,
                             .permission = permission,
                             .screens = [] { return QList<ScreenInfo>{}; },
                             .ownPid = 1}};
    HeartbeatService heartbeat{{.defaults = defaults, .clock = clock, .dataDir = dir.path(), .pingUrl = {}, .version = "1"}};
    SessionColorSchemeConfig colors{defaults};
    PillPositionStore pill{defaults};
    LoginItemManager login{dir.path() + QStringLiteral("/autostart/velled.desktop"), QStringLiteral("/usr/bin/velled")};

    explicit GeneralRig(bool manages = true)
    {
        windows.setManages(manages);
        clock.advance(AccessibilityPermissionMonitor::kSettleDelay);
    }

    // The caller takes the raw pointer: the tests put it in a unique_ptr or hand it to a view. The
    // default false keeps a test independent of its environment, while nullopt leaves the decision
    // to that environment.
    GeneralSettingsModel* model(std::optional<bool> sandboxed = false)
    {
        return new GeneralSettingsModel({.guardianConfig = guardianConfig,
                                         .permission = permission,
                                         .guardian = guardian,
                                         .heartbeat = heartbeat,
                                         .colors = colors,
                                         .pillPosition = pill,
                                         .loginItem = login,
                                         .sandboxed = sandboxed});
    }
};

} // namespace

TEST(GeneralPane, LoginItemShowsWhatTheAutostartEntryReallyIs)
{
    GeneralRig rig;
    std::unique_ptr<GeneralSettingsModel> model(rig.model());
    EXPECT_FALSE(model->loginItemEnabled());
    model->setLoginItem(true);
    EXPECT_TRUE(model->loginItemEnabled());
    EXPECT_TRUE(QFile::exists(rig.dir.path() + QStringLiteral("/autostart/velled.desktop")));
    model->setLoginItem(false);
    EXPECT_FALSE(model->loginItemEnabled());

    // The folder cannot be written: the switch falls back to off.
    QFile::remove(rig.dir.path() + QStringLiteral("/autostart"));
    QDir().rmdir(rig.dir.path() + QStringLiteral("/autostart"));
    QFile blocker(rig.dir.path() + QStringLiteral("/autostart"));
    // Opening creates a plain file under the folder's name, and nothing can be created below a
    // file. Had the folder survived, open() would fail here and end the test.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    model->setLoginItem(true);
    EXPECT_FALSE(model->loginItemEnabled());
}

TEST(GeneralPane, ReserveAsksForTheWindowManagerAndFollowsIt)
{
    GeneralRig rig(/*manages=*/false);
    GeneralSettingsView view(rig.model(), {});
    GeneralSettingsModel& m = view.model();
    EXPECT_FALSE(m.showsPermissionButton());

    // On without a capable window manager: stored on, the alert explains, the button shows.
    view.reserveRow()->toggle()->click();
    EXPECT_TRUE(rig.guardianConfig.isEnabled());
    // Comparing the whole list also proves that one click raised one alert.
    EXPECT_EQ(rig.alerts, QStringList{QStringLiteral("Allow Velled to manage windows?")});
    EXPECT_TRUE(view.reserveRow()->toggle()->isChecked());
    EXPECT_FALSE(view.permissionButton()->isHidden());
    EXPECT_FALSE(rig.guardian.isRunning());

    // The window manager comes: the button goes; the program's own wiring starts the guardian.
    rig.windows.setManages(true);
    rig.clock.advance(AccessibilityPermissionMonitor::kSettleDelay);
    EXPECT_TRUE(view.permissionButton()->isHidden());
    // The button is checked before the event loop runs, the guardian after it. The ASSERT matters
    // because the next part tests stopping, which proves nothing unless the guardian runs.
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.guardian.isRunning());

    // Off while running stops it.
    view.reserveRow()->toggle()->click();
    EXPECT_FALSE(rig.guardianConfig.isEnabled());
    EXPECT_FALSE(rig.guardian.isRunning());

    // Off while the permission is missing hides the button and starts nothing.
    rig.windows.setManages(false);
    rig.clock.advance(AccessibilityPermissionMonitor::kSettleDelay);
    m.grantAccessibilityPermission();
    EXPECT_FALSE(view.permissionButton()->isHidden());
    view.reserveRow()->toggle()->click();
    EXPECT_TRUE(view.permissionButton()->isHidden());
    EXPECT_FALSE(rig.guardian.isRunning());
}

TEST(GeneralPane, SandboxedReserveRowIsOffAndDisabled)
{
    GeneralRig rig(false);
    // Stored on and with no window manager, the row would otherwise be checked and the button
    // showing; the sandbox has to override both.
    rig.guardianConfig.setEnabled(true);
    GeneralSettingsView view(rig.model(/*sandboxed=*/true), {});
    EXPECT_FALSE(view.reserveRow()->isEnabled());
    EXPECT_FALSE(view.reserveRow()->toggle()->isChecked());
    EXPECT_TRUE(view.reserveRow()->description().startsWith(QStringLiteral("Not available in this build")));
    EXPECT_TRUE(view.permissionButton()->isHidden());

    // The environment decides when the caller does not.
    qputenv("APP_SANDBOX_CONTAINER_ID", "");
    std::unique_ptr<GeneralSettingsModel> fromEnv(rig.model(std::nullopt));
    // Unset before the answer is read, so isSandboxed() has to report what was found when the
    // model was built. This also keeps the variable from reaching later tests in the same process.
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_TRUE(fromEnv->isSandboxed());
}

TEST(GeneralPane, ResetButtonFollowsTheRememberedOffset)
{
    GeneralRig rig;
    GeneralSettingsView view(rig.model(), {});
    EXPECT_TRUE(view.resetButton()->isHidden());
    // One axis is enough to count as moved, in either direction: {12, 0} has no height and {0, -4}
    // has no width, yet both bring up the button.
    for (ScreenSize offset : {ScreenSize{12, 0}, ScreenSize{0, -4}, ScreenSize{3, 5}}) {
        rig.pill.setCustomOffset(offset);
        EXPECT_FALSE(view.resetButton()->isHidden()) << offset.width << "," << offset.height;
        view.resetButton()->click();
        EXPECT_TRUE(view.resetButton()->isHidden());
        EXPECT_EQ(rig.pill.customOffset(), ScreenSize{});
    }
    view.rememberRow()->toggle()->click();
    EXPECT_TRUE(rig.pill.rememberPosition());
}

// The permission chip ends in an arrow out to where the permission is given; the reset
// chip starts with the arrow back. Each is drawn at its text's side, as big as a glyph
// of its size.
TEST(GeneralPane, TheChipsShowTheirArrows)
{
    GeneralRig rig(/*manages=*/false);
    // The permission chip needs the feature on without a window manager, the reset chip an offset.
    // Setting both before the view opens also checks that its first state comes from the stores.
    rig.guardianConfig.setEnabled(true);
    rig.pill.setCustomOffset({12, 0});
    GeneralSettingsView view(rig.model(), {});
    view.resize(620, 900);
    view.show();
    QCoreApplication::processEvents();
    struct Case {
        QAbstractButton* chip;
        const char* part;
        const char* symbol;
        double fontPixels;
        bool afterText;
    };
    const Case cases[] = {
        {view.permissionButton(), "chipTrailingSymbol", "arrow.up.right", 9, true},
        {view.resetButton(), "chipLeadingSymbol", "arrow.uturn.left", 10, false},
    };
    QList<QImage> drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_TRUE(c.chip->isVisible());
        auto* symbol = c.chip->findChild<SettingsSymbolView*>(QString::fromUtf8(c.part));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->name(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(symbol->width(), int(settingsSymbolSide(c.fontPixels)));
        const QWidget* text = c.chip->findChild<QWidget*>(QStringLiteral("chipText"));
        ASSERT_TRUE(text);
        // One comparison serves both sides: the trailing arrow must give true, the leading one
        // false.
        EXPECT_EQ(symbol->x() > text->x(), c.afterText);
        const QImage image = symbol->grab().toImage();
        int ink = 0;
        // Counts pixels by their alpha, whatever the colour. One with alpha 41 counts and one with
        // 40 does not, so faint edges are left out, and nine counted pixels are enough to pass.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
        EXPECT_GT(ink, 8) << "the symbol is drawn";
        // The two symbols may differ in size, and images of different sizes compare as unequal.
        // Bringing both to 12 by 12 makes the last check about the drawings themselves.
        drawn << image.scaled(12, 12);
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST(GeneralPane, SchemeRowsSelectAndOnlyRealChangesAnnounce)
{
    GeneralRig rig;
    GeneralSettingsView view(rig.model(), {});
    ASSERT_EQ(view.schemeRows().size(), 11);
    EXPECT_EQ(view.schemeRows().first()->objectName(), QStringLiteral("scheme-calm"));
    EXPECT_EQ(view.schemeRows().last()->objectName(), QStringLiteral("scheme-highContrast"));
    EXPECT_TRUE(view.schemeRows()[0]->property("selected").toBool());
    QSignalSpy announced(&rig.colors, &SessionColorSchemeConfig::schemeChanged);
    // A click on the scheme already in use must not reach listeners as a change.
    view.schemeRows()[0]->click();
    EXPECT_EQ(announced.count(), 0);
    view.schemeRows()[3]->click();
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(rig.colors.scheme(), SessionColorScheme::botanical);
    EXPECT_FALSE(view.schemeRows()[0]->property("selected").toBool());
    EXPECT_TRUE(view.schemeRows()[3]->property("selected").toBool());

    // The activity switch writes through the ping's own store; without an address the pane says so.
    EXPECT_TRUE(view.heartbeatRow()->toggle()->isChecked());
    view.heartbeatRow()->toggle()->click();
    EXPECT_FALSE(rig.heartbeat.isEnabled());
    EXPECT_TRUE(test::shown(&view, QStringLiteral("heartbeatNote")));

    view.resize(620, 1400);
    // A remembered offset puts the reset chip into the picture as well.
    rig.pill.setCustomOffset({10, 0});
    test::settingsShot(&view, QStringLiteral("general"));
}
