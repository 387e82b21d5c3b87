/*
 * Checks the small panel of round buttons that hangs below an open popover: where it sits, how
 * large it is, when it hides and what its buttons call. Attaching to a popover builds a bar and
 * shows the panel, which then moves with the popover until it is detached or the popover closes.
 * Sizes and hides arrive through the event loop, so tests call settle() where they want them done
 * and leave it out where they look at the state before.
 */
#include "pill/PillToolsPanelController.h"

#include "PillTestSupport.h"
#include "pill/PillToolsBarView.h"
#include "platform/FloatingWindow.h"
#include "ui/PopoverHost.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace velled::test;

namespace {

struct ToolsRig : PillRig {
    std::unique_ptr<QWidget> anchor;
    PillToolsPanelController tools{modes};

    ToolsRig()
    {
        anchor = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        anchor->setGeometry(200, 40, 300, 90);
        anchor->show();
    }

    // A popover under the anchor whose content has the given size.
    PopoverHost* popover(QSize contentSize = {280, 200})
    {
        auto* content = new QWidget;
        content->setFixedSize(contentSize);
        auto* host = new PopoverHost(content);
        host->showRelativeTo(anchor.get(), QRect(150, 31, 0, 28));
        return host;
    }

    QRect expectedFor(const PopoverHost* p, QSize bar) const
    {
        // 8 left of the body matches the bar's own padding, which lines the first button up with
        // the body's edge. The sum of y and height is used because QRect::bottom() is one less;
        // the gap is 4.
        const QRect body = p->bodyGeometry();
        return {body.left() - 8, body.y() + body.height() + 4, bar.width(), bar.height()};
    }
};

TEST(PillToolsPanelController, FloatsUnderTheOpenPopover)
{
    ToolsRig rig;
    QWidget* panel = rig.tools.panel();
    EXPECT_EQ(panel->size(), QSize(60, 50));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // A popover that is not on screen is ignored.
    auto* closed = new PopoverHost(new QWidget);
    rig.tools.attach(closed);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(rig.tools.attachedPopover(), nullptr);
    delete closed;

    settle(); // the first bar has reported its size
    PopoverHost* p = rig.popover();
    rig.tools.attach(p);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(rig.tools.attachedPopover(), p);
    // The height is 31.5 + 16 = 47.5, taken up to 48.
    const QSize bar = rig.tools.barView()->sizeHint();
    EXPECT_EQ(bar, QSize(89, 48)); // two 31.5 buttons, 10 apart, 8 around
    EXPECT_EQ(panel->geometry(), rig.expectedFor(p, bar));

    // It follows the popover as it grows, until detached.
    p->content()->setFixedSize(280, 260);
    settle();
    EXPECT_EQ(panel->geometry(), rig.expectedFor(p, bar));
    // Detaching only stops the following: the panel stays visible where it was while the popover
    // grows on.
    rig.tools.detach();
    const QRect kept = panel->geometry();
    p->content()->setFixedSize(280, 300);
    settle();
    EXPECT_EQ(panel->geometry(), kept);
    EXPECT_TRUE(panel->isVisible());

    // Only the round buttons show and take the pointer, not the squares around them.
    const QRegion input = floating::outline(panel);
    const QRectF button = rig.tools.barView()->settingsButtonRect();
    EXPECT_TRUE(input.contains(button.center().toPoint()));
    // This point lies inside the button's square but outside its circle: about 14.75 from the
    // centre on both axes is 20.9 away, beyond the radius of 15.75.
    EXPECT_FALSE(input.contains(button.topLeft().toPoint() + QPoint(1, 1)));
    EXPECT_FALSE(input.contains(QPoint(2, 2)));
}

TEST(PillToolsPanelController, UsesTheFallbackSizeUntilTheBarReports)
{
    ToolsRig rig;
    rig.tools.hide();
    PopoverHost* p = rig.popover();
    // A fresh controller whose first bar has not reported yet.
    PillToolsPanelController fresh(rig.modes);
    fresh.attach(p);
    // No settle() has run since the attach, so the bar's size has not come in yet and 46 x 46
    // stands in; the real size follows once the events run.
    EXPECT_EQ(fresh.panel()->size(), QSize(46, 46));
    settle();
    EXPECT_EQ(fresh.panel()->size(), QSize(89, 48));
}

TEST(PillToolsPanelController, ADeferredHideActsOnlyForItsOwnPopover)
{
    ToolsRig rig;
    settle();
    PopoverHost* first = rig.popover();
    rig.tools.attach(first);
    // The first popover closes and a second opens in the same turn.
    first->dismiss();
    PopoverHost* second = rig.popover();
    rig.tools.attach(second);
    // The hide queued by the first popover's close runs here, with the second attached, and must
    // leave the panel alone. The direct call below puts the same rule to the test.
    settle();
    EXPECT_TRUE(rig.tools.panel()->isVisible());
    EXPECT_EQ(rig.tools.attachedPopover(), second);
    rig.tools.hideIfAttachedTo(first);
    EXPECT_TRUE(rig.tools.panel()->isVisible());

    // Its own close hides it on the next turn.
    second->dismiss();
    EXPECT_TRUE(rig.tools.panel()->isVisible());
    settle();
    EXPECT_FALSE(rig.tools.panel()->isVisible());
    EXPECT_EQ(rig.tools.attachedPopover(), nullptr);
}

TEST(PillToolsPanelController, ButtonsReachTheAppAndKeepThePopoverOpen)
{
    ToolsRig rig;
    settle();
    PopoverHost* p = rig.popover();
    QStringList calls;
    rig.tools.onOpenSettings = [&] { calls << QStringLiteral("settings"); };
    rig.tools.onOpenRhythmMenu = [&] { calls << QStringLiteral("rhythm"); };
    rig.tools.attach(p);
    PillToolsBarView* bar = rig.tools.barView();
    click(rig.tools.panel(), bar->settingsButtonRect().center().toPoint());
    click(rig.tools.panel(), bar->rhythmButtonRect().center().toPoint());
    // click() sends the event straight to a widget, past the window system and its input shape, so
    // the bar itself has to ignore a point beside its buttons.
    click(rig.tools.panel(), QPoint(2, 2));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("settings"), QStringLiteral("rhythm")}));
    settle();
    EXPECT_TRUE(p->isOpen()) << "the bar counts as part of the popover";
}

TEST(PillToolsPanelController, EachAttachBuildsAFreshBarWithTheRhythmOfThatMoment)
{
    ToolsRig rig;
    settle();
    PopoverHost* p = rig.popover();
    rig.tools.attach(p);
    // QPointer turns null when its object is deleted, which is how the test sees the old bar go.
    // The settle() after the second attach runs deferred deletions.
    const QPointer<PillToolsBarView> first = rig.tools.barView();
    EXPECT_FALSE(first->isRhythmActive());
    EXPECT_DOUBLE_EQ(first->appearance(), 1.0);

    rig.modes.setMode(RhythmMode::mode45);
    EXPECT_FALSE(rig.tools.barView()->isRhythmActive()) << "read when attached, not followed";
    rig.tools.attach(p);
    settle();
    EXPECT_TRUE(first.isNull()) << "a new bar springs in";
    EXPECT_TRUE(rig.tools.barView()->isRhythmActive());
}

} // namespace
