/*
 * Checks how reported content sizes become a visible panel. A size waits out a 60 ms pause on the
 * fake clock, is rounded to whole points, and is then laid out near the top right corner of the
 * screen; an empty size skips the pause and hides the panel at once. The panel shows only when it
 * has content and has not been ordered out. Five of the tests feed sizes by hand through
 * handleContentSize, while the last lets the hosted list report its own from the store.
 */
#include "pill/SubtasksPanelController.h"

#include "PillTestSupport.h"
#include "pill/SubtasksFloatingView.h"
#include "platform/FloatingWindow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velled;
using namespace velled::test;
using namespace std::chrono_literals;

namespace {

// screens must stay above panel, whose initialiser takes it. The constructor body runs once all
// members exist, so counter is ready when it is installed as a filter.
struct SubtasksRig : PillRig {
    FakeScreens screens;
    SubtasksPanelController panel{*store, defaults(), clock(), screens};
    int moves = 0;

    SubtasksRig()
    {
        settle(); // the list's first report (nothing current: 1 x 1)
        panel.panel()->installEventFilter(&counter);
    }

    // Counts moves and resizes of the panel, so a layout that does both adds two. It returns false
    // to let the events go on to the window.
    struct Counter : QObject {
        // Null means not counting; a test points it at the rig's moves to begin.
        int* moves = nullptr;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (moves && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
                ++*moves;
            return false;
        }
    } counter;

    ScreenRect frame() const { return panel.panelFrame(); }
    bool shown() const { return panel.panel()->isVisible(); }
};

TEST(SubtasksPanelController, AppliesASizeAfterTheReportsPause)
{
    SubtasksRig rig;
    EXPECT_FALSE(rig.shown());
    rig.panel.handleContentSize({180.4, 96.6});
    EXPECT_FALSE(rig.shown());
    // 59 ms and then 1 ms more pin the pause at 60 ms exactly.
    rig.clock().advance(59ms);
    EXPECT_FALSE(rig.shown());
    rig.clock().advance(1ms);
    EXPECT_TRUE(rig.shown());
    // 180.4 rounds down to 180 and 96.6 up to 97. With 20 of margin on every side the panel is 220
    // x 137, and 44 outside it plus the 20 inside give the list its distance of 64.
    EXPECT_EQ(rig.panel.lastAppliedSize(), (ScreenSize{180, 97}));
    // 40 larger than the list; the list 64 in from the visible frame's corner.
    EXPECT_EQ(rig.frame(), (ScreenRect{1176, 44, 220, 137}));
    EXPECT_TRUE(rig.panel.panel()->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(rig.panel.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "it has a text field";
}

TEST(SubtasksPanelController, ShowsOnlyWithContentAndWhileThePanelsAreFront)
{
    SubtasksRig rig;
    rig.panel.orderFront();
    EXPECT_FALSE(rig.shown()) << "nothing to show: no empty window anywhere";

    // The panels go out (the morning screen, a day off): content arriving stays hidden.
    rig.panel.orderOut();
    // The size is applied while the panel is out, so the order front below shows it at once,
    // without another wait.
    rig.panel.handleContentSize({180, 96});
    rig.clock().advance(60ms);
    EXPECT_FALSE(rig.shown());
    EXPECT_TRUE(rig.panel.hasContent());
    rig.panel.orderFront();
    EXPECT_TRUE(rig.shown());
    EXPECT_EQ(rig.frame(), (ScreenRect{1176, 44, 220, 136}));

    // The clock is not advanced here: an empty size takes effect immediately, and ordering front
    // cannot bring the panel back without content.
    rig.panel.handleContentSize({0, 0});
    EXPECT_FALSE(rig.shown());
    rig.panel.orderFront();
    EXPECT_FALSE(rig.shown());
}

TEST(SubtasksPanelController, BurstsAndEqualRoundingsLayOutOnce)
{
    SubtasksRig rig;
    rig.counter.moves = &rig.moves;
    rig.panel.handleContentSize({100, 50});
    // The first report would be due at 60 ms, but the second, at 30 ms, moves that to 90 ms. At 60
    // ms nothing may show, and the 100 x 50 size is never applied.
    rig.clock().advance(30ms);
    rig.panel.handleContentSize({180.2, 96.6});
    rig.clock().advance(30ms);
    EXPECT_FALSE(rig.shown()) << "each report starts the wait again";
    rig.clock().advance(30ms);
    ASSERT_TRUE(rig.shown());
    EXPECT_EQ(rig.panel.lastAppliedSize(), (ScreenSize{180, 97}));
    const int after = rig.moves;

    // 179.8 rounds to 180, the size already applied, so even after the pause the window gets no
    // move or resize.
    rig.panel.handleContentSize({179.8, 96.6});
    rig.clock().advance(100ms);
    EXPECT_EQ(rig.moves, after);
    EXPECT_EQ(rig.frame().width, 220);
}

TEST(SubtasksPanelController, NothingToShowHidesAtOnceAndCancelsAPendingSize)
{
    SubtasksRig rig;
    rig.panel.handleContentSize({180, 97});
    rig.clock().advance(60ms);
    ASSERT_TRUE(rig.shown());

    // This size is still waiting when the empty one arrives, which has to cancel it as well as
    // hide the panel.
    rig.panel.handleContentSize({200, 120});
    rig.panel.handleContentSize({0, 0});
    EXPECT_FALSE(rig.shown());
    // The remembered size goes back to empty, so the 180 x 97 reported again below counts as a
    // change.
    EXPECT_EQ(rig.panel.lastAppliedSize(), (ScreenSize{}));
    rig.clock().advance(100ms);
    EXPECT_FALSE(rig.shown()) << "the stale size does not bring it back";

    // The next valid size shows it again; after the app ordered it out, only its next order front does.
    rig.panel.handleContentSize({180, 97});
    rig.clock().advance(60ms);
    EXPECT_TRUE(rig.shown());
    rig.panel.orderOut();
    rig.panel.handleContentSize({190, 97});
    rig.clock().advance(60ms);
    EXPECT_FALSE(rig.shown());
    rig.panel.orderFront();
    EXPECT_TRUE(rig.shown());
}

TEST(SubtasksPanelController, FollowsTheScreenAndKeepsItsSize)
{
    SubtasksRig rig;
    rig.panel.handleContentSize({180, 97});
    rig.clock().advance(60ms);
    // The second screen begins at x = 1440 and the mouse at x = 2000 lies on it, so the panel
    // should go there. Its visible frame starts 40 below the top.
    ScreenInfo second;
    second.frame = {1440, 0, 1920, 1080};
    second.visibleFrame = {1440, 40, 1920, 1040};
    rig.screens.list.append(second);
    rig.screens.mouse = {2000, 500};
    rig.panel.screenParametersChanged();
    settle();
    // Worked out, the panel's corner is at x = 3360 - 264 = 3096 and y = 84. Its size stays
    // without a new report.
    EXPECT_EQ(rig.frame(), (ScreenRect{1440 + 1920 - 220 - 44, 40 + 44, 220, 137}));

    const ScreenRect before = rig.frame();
    // With no screen left there is nothing to place the panel on, so the layout leaves the frame
    // alone.
    rig.screens.list.clear();
    rig.panel.layoutPanel();
    EXPECT_EQ(rig.frame(), before);
}

TEST(SubtasksPanelController, ShowsTheCurrentSubtasksWithClicksPassingBesideThem)
{
    SubtasksRig rig;
    rig.store->start(QStringLiteral("Write"));
    rig.store->addSubtask(QStringLiteral("Outline"));
    settle();
    // The list's own report goes through the same 60 ms pause as the sizes given by hand.
    rig.clock().advance(60ms);
    ASSERT_TRUE(rig.shown());
    SubtasksFloatingView* view = rig.panel.hostingView();
    const QSizeF size = view->contentSize();
    EXPECT_EQ(rig.frame().width, std::round(size.width()) + 40);
    EXPECT_EQ(view->geometry().topLeft(), QPoint(20, 20));

    // The region that takes clicks is in the panel's coordinates, so the row's centre is mapped
    // from the list first. The point (5, 5) lies in the 20 point margin around the list, where
    // clicks must pass through.
    const QRegion input = floating::outline(rig.panel.panel());
    const QUuid id = rig.store->current()->subtasks.first().id;
    EXPECT_TRUE(input.contains(view->mapTo(rig.panel.panel(), view->rowRect(id)->center().toPoint())));
    EXPECT_FALSE(input.contains(QPoint(5, 5)));

    rig.store->done(std::nullopt);
    settle();
    EXPECT_FALSE(rig.shown()) << "no Folvin: nothing to show";
}

} // namespace
