/*
 * Drives a real PillPanelController with fake screens, a fullscreen flag and the rig's clock, and
 * compares the panel's frame with what PillGeometry gives for the same input. A test changes the
 * store, the mouse position or a flag, notifies the controller where needed, and calls settle()
 * before reading sizes and frames, because measuring happens later than the change that causes it.
 * A drag takes at least two handleDragChanged calls, the first fixing the starting mouse position,
 * and then handleDragEnded.
 */
#include "pill/PillPanelController.h"

#include "PillTestSupport.h"
#include "pill/PillFaces.h"
#include "pill/PillGeometry.h"
#include "pill/PillPositionStore.h"
#include "pill/PillView.h"
#include "platform/FloatingWindow.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;

namespace {

// The controller is declared last, so it is destroyed first, while the screens, positions and list
// its dependencies reach are still alive. Its callbacks capture this, so the rig must not be
// moved.
struct PanelRig : PillRig {
    FakeScreens screens;
    PillPositionStore positions{defaults()};
    // Read through the callbacks each time the controller asks, so a test sets it first and then
    // calls one of the controller's notifications.
    bool fullscreen = false;
    int rechecks = 0;
    QStringList hits;
    std::unique_ptr<PillPanelController> pill;

    PanelRig() { make(); }

    // Also serves as a relaunch: the store and the saved positions stay, and only the controller
    // is new.
    void make()
    {
        // Without this the assignment would build the new controller while the old one still
        // existed, and both would work on the same store and positions.
        pill.reset();
        pill = std::make_unique<PillPanelController>(PillPanelController::Dependencies{
            .store = *store,
            .rhythmModes = modes,
            .rhythmState = rhythm,
            .positions = positions,
            .clock = clock(),
            .screens = screens,
            .fullscreen = {[this](const ScreenInfo&) { return fullscreen; }, [this] { return fullscreen; },
                           [this] { ++rechecks; }},
            .instrumentHit = [this](const QString& path, int threshold) {
                // Each hit becomes the path, a space and the threshold, the form the first test
                // searches for.
                hits << QStringLiteral("%1 %2").arg(path).arg(threshold);
            },
        });
    }

    ScreenRect frame() const { return pill->panelFrame(); }
    // Asks the view for its size directly, so a test can tell whether the controller's
    // latestContentSize has caught up with it.
    ScreenSize fitting() const
    {
        const QSizeF f = pill->hostingView()->fittingSize();
        return {f.width(), f.height()};
    }
    // Repeats the controller's path from content size to panel size to rest frame, with default
    // menu bar settings and the fullscreen flag as it stands at the call.
    ScreenRect restFor(ScreenSize content, const ScreenInfo& screen = FakeScreens::laptop()) const
    {
        return PillGeometry::restFrame(screen, PillGeometry::panelSize(content), fullscreen);
    }
    // Clicks are sent to the panel, whose origin is not the face's, so points taken from
    // contentRect have to be mapped first.
    QPoint inPanel(QPointF facePoint) const
    {
        PillFace* face = pill->hostingView()->face();
        return face->mapTo(pill->panel(), facePoint.toPoint());
    }
};

TEST(PillPanelController, BuildsAFloatingPanelAtRestAndFitsItToTheFace)
{
    PanelRig rig;
    QWidget* panel = rig.pill->panel();
    // Before any measurement: 360 x 90 under the menu bar, nothing shown yet.
    EXPECT_EQ(rig.frame(), (ScreenRect{540, 786, 360, 90}));
    EXPECT_FALSE(panel->isVisible());
    const Qt::WindowFlags flags = panel->windowFlags();
    for (Qt::WindowType f : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(f)) << f;
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));

    settle();
    EXPECT_EQ(rig.pill->latestContentSize(), rig.fitting());
    EXPECT_EQ(rig.frame(), rig.restFor(rig.fitting()));
    EXPECT_TRUE(rig.hits.contains(QStringLiteral("PillPanelController.onContentSizeChange 20")));
    EXPECT_TRUE(rig.hits.contains(QStringLiteral("PillPanelController.applyAdaptivePanelSize 10")));

    // A running task with a long name: the widest panel.
    rig.store->start(QStringLiteral("A task with a name long enough to need the widest pill there is"));
    settle();
    // 24 + 7 + 280 = 311 is the running face at its cap. The panel is then 311 + 80 = 391 wide,
    // and (1440 - 391) / 2 = 524.5 rounds to x 525.
    EXPECT_EQ(rig.pill->latestContentSize(), (ScreenSize{311, 28}));
    EXPECT_EQ(rig.frame(), (ScreenRect{525, 777, 391, 108}));

    rig.pill->orderFront();
    EXPECT_TRUE(panel->isVisible());
    // Raising the pill must not take the focus from the window the user is working in.
    EXPECT_TRUE(panel->isActiveWindow() == false);
}

// While the pill is dragged its content may change, but the size stays as it was; the end of the
// drag has to catch up, since no further change would trigger a measurement.
TEST(PillPanelController, AReportDroppedDuringADragIsMeasuredWhenItEnds)
{
    PanelRig rig;
    settle();
    const ScreenSize idle = rig.pill->latestContentSize();

    rig.screens.mouse = {700, 850};
    // The first call only records where the mouse was and marks the drag as running, which the
    // assertion below relies on.
    rig.pill->handleDragChanged();
    ASSERT_TRUE(rig.pill->isDragging());
    rig.store->start(QStringLiteral("Write the report"));
    settle();
    EXPECT_EQ(rig.pill->latestContentSize(), idle) << "no measuring while the pill is dragged";

    // The mouse moved by {2, -1}, about 2.2 points, which is short enough for the pill to return
    // without the reset delay. That is why the rest frame is expected without advancing the clock.
    rig.screens.mouse = {702, 849}; // dropped 2 away: back at once
    rig.pill->handleDragChanged();
    rig.pill->handleDragEnded();
    settle();
    EXPECT_EQ(rig.pill->latestContentSize(), rig.fitting());
    EXPECT_EQ(rig.frame(), rig.restFor(rig.fitting()));
}

TEST(PillPanelController, AReportDroppedDuringTheResizeIsMeasuredWhenItEnds)
{
    PanelRig rig;
    settle();
    // Turned on after the first fit, so the resize caused by the new face is the one that takes
    // time and leaves a window for a second change.
    Animations::setEnabled(true);
    rig.store->start(QStringLiteral("Write"));
    settle();
    // The case needs a resize still under way; if it had already finished, the next name would be
    // measured in the normal way.
    ASSERT_TRUE(rig.pill->isAnimatingResize());
    const ScreenSize during = rig.pill->latestContentSize();

    rig.store->switchTo(QStringLiteral("Write the long quarterly report"));
    settle();
    // Confirms that the second name really has a different size, as otherwise the final comparison
    // would hold even if the dropped report were lost.
    ASSERT_NE(rig.fitting(), during);
    // The resize ends early when the panel is moved; the dropped report is measured then.
    rig.pill->positionAtRest();
    Animations::setEnabled(false);
    settle();
    EXPECT_FALSE(rig.pill->isAnimatingResize());
    EXPECT_EQ(rig.pill->latestContentSize(), rig.fitting());
    EXPECT_EQ(rig.frame(), rig.restFor(rig.fitting()));
}

// Remembering the position sends the offset through the clamp, which has to accept the rest frame
// although it lies above the band.
TEST(PillPanelController, SwitchingRememberOnLeavesAPillAtRestInPlace)
{
    PanelRig rig;
    settle();
    const ScreenRect rest = rig.frame();
    // 875 - 108 - 50 = 717 is the band's upper end, and rest at 777 is 60 above it.
    ASSERT_GT(rest.y, 875 - rest.height - 50) << "the rest frame lies above the 50-pt band";

    rig.positions.setRememberPosition(true);
    settle();
    EXPECT_EQ(rig.frame(), rest);

    // The same at launch with a stored zero offset.
    rig.make();
    settle();
    EXPECT_EQ(rig.frame(), rest);

    // Dragged 200 down: kept there, and stored.
    rig.screens.mouse = {700, 800};
    rig.pill->handleDragChanged();
    rig.screens.mouse = {700, 600};
    rig.pill->handleDragChanged();
    rig.pill->handleDragEnded();
    settle();
    // The mouse went from y 800 to 600, which is 200 down on screen and so +200 in the offset; the
    // origin falls from 777 to 577.
    EXPECT_EQ(rig.positions.customOffset(), (ScreenSize{0, 200}));
    EXPECT_EQ(rig.frame().y, rest.y - 200);

    // Dragged above the rest frame: back to it, not 60 below.
    rig.screens.mouse = {700, 600};
    rig.pill->handleDragChanged();
    rig.screens.mouse = {700, 900};
    rig.pill->handleDragChanged();
    rig.pill->handleDragEnded();
    settle();
    // The drag starts from the stored 200 and goes up by 300, giving -100, which the clamp pulls
    // back to 0. The stored value is the clamped one.
    EXPECT_EQ(rig.positions.customOffset(), (ScreenSize{0, 0}));
    EXPECT_EQ(rig.frame(), rest);
}

TEST(PillPanelController, FullscreenDarkensThePanelAndUsesItsGap)
{
    PanelRig rig;
    settle();
    const Appearance system = Palette::appearanceOf(QApplication::palette());
    // The dark checks below mean something only if the application starts out light.
    ASSERT_EQ(system, Appearance::Light);
    ASSERT_GT(rig.rechecks, 0) << "every placement asks the monitor to look again";

    rig.fullscreen = true;
    // The flag has to be set before this call, as the controller reads it through the callback
    // while handling the notification.
    rig.pill->fullscreenStateChanged();
    settle();
    EXPECT_TRUE(rig.pill->isDarkAppearance());
    EXPECT_EQ(Palette::appearanceOf(rig.pill->panel()), Appearance::Dark);
    EXPECT_EQ(Palette::appearanceOf(rig.pill->hostingView()->face()), Appearance::Dark);
    // The menu bar hides in a fullscreen space; the gap stays 14.
    EXPECT_EQ(rig.frame().y, rig.restFor(rig.pill->latestContentSize()).y);
    // The panel's centre: the pill's top edge is 900 - 14 - 16 = 870 and half the pill's height is
    // 14, which gives 856, the same as y 802 plus half of 108.
    EXPECT_EQ(rig.frame().y + rig.frame().height / 2, 900 - 14 - 16 - 14);

    rig.fullscreen = false;
    // Leaves fullscreen through a different notification than it entered, so a change of space
    // must read the fullscreen state again as well.
    rig.pill->activeSpaceChanged();
    settle();
    EXPECT_FALSE(rig.pill->isDarkAppearance());
    EXPECT_EQ(Palette::appearanceOf(rig.pill->panel()), system);
}

TEST(PillPanelController, FollowsTheScreenUnderTheMouse)
{
    PanelRig rig;
    settle();
    ScreenInfo second;
    second.name = QStringLiteral("second");
    second.frame = {1440, 0, 1920, 1080};
    second.visibleFrame = {1440, 0, 1920, 1080};
    second.hasMenuBar = false;
    rig.screens.list.append(second);

    // x 2000 lies on the second screen, which spans 1440 to 3360. Moving the mouse alone does
    // nothing; the notification that follows makes the controller look for the screen again.
    rig.screens.mouse = {2000, 500};
    rig.pill->activeApplicationChanged();
    settle();
    EXPECT_EQ(rig.frame(), rig.restFor(rig.pill->latestContentSize(), second));

    // Without any screen the panel stays where it is.
    const ScreenRect before = rig.frame();
    rig.screens.list.clear();
    rig.pill->screenParametersChanged();
    settle();
    EXPECT_EQ(rig.frame(), before);
}

// Callbacks can be assigned or replaced at any time after construction. The same dot is clicked
// twice with a new onPointTap in between, and the second click must reach the new one.
TEST(PillPanelController, CallbacksAreReadWhenThePillCallsThem)
{
    PanelRig rig;
    settle();
    rig.pill->orderFront();
    QStringList calls;
    rig.pill->onPointTap = [&] { calls << QStringLiteral("first"); };
    PillFace* face = rig.pill->hostingView()->face();
    const QRectF content = face->contentRect();
    const QPoint dot = rig.inPanel({content.left() + 12, content.center().y()});
    click(rig.pill->panel(), dot);
    rig.pill->onPointTap = [&] { calls << QStringLiteral("second"); };
    click(rig.pill->panel(), dot);
    rig.pill->onTap = [&] { calls << QStringLiteral("tap"); };
    click(rig.pill->panel(), rig.inPanel({content.right() - 10, content.center().y()}));
    // The margins are not the pill's: no callback, and outside the input region.
    click(rig.pill->panel(), QPoint(1, 1));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("tap")}));

    // The input region is checked by the dot inside it and by two opposite corners outside it,
    // where clicks should not land on the pill.
    const QRegion input = floating::outline(rig.pill->panel());
    EXPECT_TRUE(input.contains(dot));
    EXPECT_FALSE(input.contains(QPoint(1, 1)));
    EXPECT_FALSE(input.contains(QPoint(rig.pill->panel()->width() - 2, rig.pill->panel()->height() - 2)));
}

// handleDragChanged takes no translation and works from the screens' mouse position, so the
// callbacks set here ignore the size they are given.
TEST(PillPanelController, DragsFollowTheMouseNotTheGesture)
{
    PanelRig rig;
    settle();
    const ScreenRect rest = rig.frame();
    rig.pill->onDragChanged = [&](QSizeF) { rig.pill->handleDragChanged(); };
    rig.pill->onDragEnded = [&](QSizeF) { rig.pill->handleDragEnded(); };

    rig.screens.mouse = {700, 850};
    rig.pill->handleDragChanged();
    rig.screens.mouse = {650, 700};
    rig.pill->handleDragChanged();
    // The mouse moved 50 left and 150 down: the origin loses both, while the offset below reads
    // {-50, 150} because its height counts downwards.
    EXPECT_EQ(rig.frame().origin(), (ScreenPoint{rest.x - 50, rest.y - 150}));
    rig.pill->handleDragEnded();
    EXPECT_EQ(rig.pill->currentDragOffset(), (ScreenSize{-50, 150}));
    EXPECT_TRUE(rig.pill->positioner().autoResetPending());

    // A resize while it waits keeps the dragged offset.
    rig.store->start(QStringLiteral("Write"));
    settle();
    const ScreenRect newRest = rig.pill->restFrame();
    EXPECT_EQ(rig.frame().origin(), (ScreenPoint{newRest.x - 50, newRest.y - 150}));

    // Reaching the delay on the rig's clock brings the pill back to the rest frame for its current
    // size, without a settle() in between.
    rig.clock().advance(PillPositioner::kAutoResetDelay);
    EXPECT_EQ(rig.frame(), newRest);
}

TEST(PillPanelController, OnboardingModeRebuildsThePillView)
{
    PanelRig rig;
    settle();
    PillView* before = rig.pill->hostingView();
    // The mode is set first and the view rebuilt after it, in the order used again on the way
    // back; the rebuild puts a new view in the panel.
    rig.pill->setOnboardingMode(true);
    rig.pill->rebuildRootView();
    settle();
    EXPECT_NE(rig.pill->hostingView(), before);
    EXPECT_EQ(rig.pill->hostingView()->faceKind(), PillFaceKind::onboarding);
    EXPECT_EQ(rig.pill->latestContentSize(), (ScreenSize{116, 24}));
    // The new view must fill the whole panel, which is larger than the 116 x 24 content by its
    // margins.
    EXPECT_EQ(rig.pill->hostingView()->geometry(), rig.pill->panel()->rect());

    rig.pill->setOnboardingMode(false);
    rig.pill->rebuildRootView();
    settle();
    EXPECT_EQ(rig.pill->hostingView()->faceKind(), PillFaceKind::idlePrompt);
}

} // namespace
