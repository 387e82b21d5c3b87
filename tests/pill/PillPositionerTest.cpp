/*
 * Drives the pill's dragging, its snap back or timed return to rest, and the remembered offset,
 * with a fake clock and a fake panel in place of a window. A drag call reads the pointer from the
 * panel and moves the panel's origin; the drop then stays for a while, goes home or, with
 * remembering on, goes into the store. Store changes travel the other way and reach the panel on
 * the next event loop turn. Screen points run y-up while offsets count downwards as positive, so
 * the sign of y flips between them.
 */
#include "pill/PillPositioner.h"

#include "files/Defaults.h"
#include "pill/PillPositionStore.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

ScreenInfo screenAt(ScreenRect frame, double visibleTop)
{
    ScreenInfo s;
    s.frame = frame;
    // Only the top strip is cut off: y runs upwards, so the visible height is visibleTop less the
    // frame's lower edge. With 875 on a 900 high screen the upper 25 are left out.
    s.visibleFrame = {frame.x, frame.y, frame.width, visibleTop - frame.y};
    return s;
}

class FakePanel final : public PillPositioner::Panel {
public:
    ScreenRect rect;
    std::optional<ScreenInfo> onScreen;
    ScreenPoint mouse;
    QList<ScreenRect> glides;
    int jumps = 0;

    ScreenRect frame() const override { return rect; }
    void moveOrigin(ScreenPoint origin) override
    {
        rect.x = origin.x;
        rect.y = origin.y;
        ++jumps;
    }
    // Takes the target frame at once instead of gliding, so a test can read the end position
    // without waiting, while the list keeps the number and order of glides.
    void animateFrame(const ScreenRect& frame, int durationMs) override
    {
        EXPECT_EQ(durationMs, PillPositioner::kReturnAnimationMs);
        glides.append(frame);
        rect = frame;
    }
    std::optional<ScreenInfo> screen() const override { return onScreen; }
    ScreenPoint mouseLocation() const override { return mouse; }
};

// A pill resting at (580, 500) on a 1440 x 900 screen: allowed origins x 50...1110,
// y 50...717.
struct Rig {
    MemoryDefaults defaults;
    test::FakeClock clock;
    FakePanel panel;
    PillPositionStore store{defaults};
    PillPositioner positioner{store, clock, panel};
    // The limits above follow from this size and a margin of 50: 1440 - 280 - 50 = 1110 across and
    // 875 - 108 - 50 = 717 upwards.
    const ScreenRect rest{580, 500, 280, 108};

    Rig()
    {
        panel.rect = rest;
        panel.onScreen = screenAt({0, 0, 1440, 900}, 875);
        positioner.setRestFrame(rest);
    }

    // A drag from (700, 550) that moves the pointer by (dx, dy) in y-up coordinates.
    void drag(double dx, double dy)
    {
        panel.mouse = {700, 550};
        // The first call marks where the drag began and moves nothing; later calls measure from
        // that point. For drag(6, -8) the pointer goes 700, 703, 706 across and 550, 546, 542 in
        // y.
        positioner.handleDragChanged();
        panel.mouse = {700 + dx / 2, 550 + dy / 2};
        positioner.handleDragChanged();
        panel.mouse = {700 + dx, 550 + dy};
        positioner.handleDragChanged();
        positioner.handleDragEnded();
    }
    ScreenPoint origin() const { return panel.rect.origin(); }
};

void nextTurn()
{
    QCoreApplication::processEvents();
}

TEST(PillPositioner, ThePanelFollowsThePointerFromWhereTheDragBegan)
{
    Rig r;
    r.panel.mouse = {700, 550};
    r.positioner.handleDragChanged();
    EXPECT_TRUE(r.positioner.isDragging());
    EXPECT_EQ(r.origin(), (ScreenPoint{580, 500}));
    r.panel.mouse = {760, 530};
    r.positioner.handleDragChanged();
    EXPECT_EQ(r.origin(), (ScreenPoint{640, 480}));
    r.positioner.handleDragEnded();
    EXPECT_FALSE(r.positioner.isDragging());
    EXPECT_EQ(r.positioner.currentDragOffset(), (ScreenSize{60, 20})) << "dragging down counts positive";
}

TEST(PillPositioner, WithoutRememberingShortDropsSnapBackAndLongOnesReturnAfter20s)
{
    // The limit is a straight distance of 4, not a limit on either axis: 3 right and 2.6 down give
    // the root of 15.76, about 3.97, and snap back, while exactly 4 waits.
    struct Case {
        const char* what;
        double dx, dy;
        bool waits;
    } cases[] = {
        {"3 away snaps back at once", 3, 0, false},
        {"just under 4 (3 right, 2.6 down)", 3, -2.6, false},
        {"exactly 4 waits", 0, 4, true},
        {"10 away waits", 6, -8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.drag(c.dx, c.dy);
        if (!c.waits) {
            EXPECT_EQ(r.origin(), r.rest.origin());
            EXPECT_TRUE(r.panel.glides.isEmpty()) << "no animation for a snap back";
            EXPECT_FALSE(r.positioner.autoResetPending());
            continue;
        }
        const ScreenPoint dropped{580 + c.dx, 500 + c.dy};
        EXPECT_EQ(r.origin(), dropped);
        EXPECT_EQ(r.positioner.effectiveOffset(r.panel.onScreen), (ScreenSize{c.dx, -c.dy}))
            << "placements meanwhile keep the dragged offset";
        r.clock.advance(19'999ms);
        EXPECT_EQ(r.origin(), dropped);
        r.clock.advance(1ms);
        EXPECT_EQ(r.panel.glides, (QList<ScreenRect>{r.rest}));
        EXPECT_EQ(r.positioner.currentDragOffset(), (ScreenSize{0, 0}));
    }
}

TEST(PillPositioner, ANewDragCancelsThePendingReturn)
{
    Rig r;
    r.drag(100, 0);
    // 15 s here and 10 s below make 25, past the first drop's 20 s, so a timer left running would
    // show up as a glide.
    r.clock.advance(15s);
    r.panel.mouse = {800, 550};
    r.positioner.handleDragChanged();
    EXPECT_FALSE(r.positioner.autoResetPending());
    r.clock.advance(10s);
    EXPECT_TRUE(r.panel.glides.isEmpty()) << "the first timer never fires";
    r.panel.mouse = {850, 550};
    r.positioner.handleDragChanged();
    r.positioner.handleDragEnded();
    r.clock.advance(19s);
    EXPECT_TRUE(r.panel.glides.isEmpty());
    r.clock.advance(1s);
    EXPECT_EQ(r.panel.glides.size(), 1) << "the new drop waits its own 20 s";
}

TEST(PillPositioner, RememberingClampsTheDropAndStoresIt)
{
    Rig r;
    r.store.setRememberPosition(true);
    // Turning remembering on queues a move of its own. It is run and cleared here, or its glide
    // would be mixed up with that of the drop.
    nextTurn();
    r.panel.glides.clear();

    r.drag(700, 0); // origin x 1280, past the allowed 1110
    EXPECT_EQ(r.panel.glides, (QList<ScreenRect>{{1110, 500, 280, 108}})) << "glides back inside the margins";
    EXPECT_EQ(r.store.customOffset(), (ScreenSize{530, 0}));
    EXPECT_EQ(r.positioner.currentDragOffset(), (ScreenSize{530, 0}));
    EXPECT_FALSE(r.positioner.autoResetPending()) << "a remembered drop never returns by itself";

    r.drag(-100, 50); // inside: stored as dropped, no glide
    r.panel.glides.clear();
    r.clock.advance(60s);
    // Measured from rest, not from the last drop: 1110 - 100 = 1010 lies 430 right of 580, and 50
    // up is stored as -50.
    EXPECT_EQ(r.store.customOffset(), (ScreenSize{430, -50}));
    EXPECT_EQ(r.origin(), (ScreenPoint{1010, 550}));
}

TEST(PillPositioner, RememberedOffsetIsClampedPerScreenButNeverRewritten)
{
    Rig r;
    r.store.setRememberPosition(true);
    r.store.setCustomOffset({500, 0});
    nextTurn();
    const auto small = screenAt({0, 0, 1000, 900}, 875); // allowed x up to 670
    // The stored 500 would put x at 1080; the limit of 670 leaves 670 - 580 = 90. The clamped
    // figure serves placement and stays out of the store, so the wide screen still gets 500.
    EXPECT_EQ(r.positioner.effectiveOffset(small), (ScreenSize{90, 0}));
    EXPECT_EQ(r.positioner.effectiveOffset(r.panel.onScreen), (ScreenSize{500, 0}));
    EXPECT_EQ(r.store.customOffset(), (ScreenSize{500, 0}));

    // At launch the remembered offset is applied without animation.
    Rig launch;
    launch.store.setRememberPosition(true);
    launch.store.setCustomOffset({500, 0});
    nextTurn();
    launch.panel.glides.clear();
    launch.panel.rect = launch.rest;
    launch.panel.onScreen = small;
    launch.positioner.applyRememberedAtLaunch();
    EXPECT_EQ(launch.origin(), (ScreenPoint{670, 500}));
    EXPECT_TRUE(launch.panel.glides.isEmpty());
    EXPECT_EQ(launch.store.customOffset(), (ScreenSize{500, 0}));
}

TEST(PillPositioner, StoreChangesMoveThePillOnTheNextTurn)
{
    Rig r;
    r.store.setCustomOffset({100, -50});
    nextTurn();
    EXPECT_EQ(r.panel.glides, (QList<ScreenRect>{r.rest})) << "remembering off: an offset change keeps it at rest";
    r.panel.glides.clear();

    r.drag(10, 0);
    ASSERT_TRUE(r.positioner.autoResetPending());

    // Two changes in one turn move the pill once.
    r.store.setRememberPosition(true);
    r.store.setCustomOffset({120, -50});
    EXPECT_TRUE(r.panel.glides.isEmpty()) << "deferred to the next turn";
    // The move uses the state after both changes: 580 + 120 = 700, and -50 in the offset is 50 up,
    // so 550.
    nextTurn();
    EXPECT_EQ(r.panel.glides, (QList<ScreenRect>{{700, 550, 280, 108}}));
    EXPECT_FALSE(r.positioner.autoResetPending()) << "the pending return is cancelled";
    r.clock.advance(30s);
    EXPECT_EQ(r.panel.glides.size(), 1);

    test::LogCapture log;
    r.store.resetCustomOffset();
    nextTurn();
    EXPECT_EQ(r.panel.glides.last(), r.rest);
    EXPECT_TRUE(log.contains(QStringLiteral("lifecycle"), QStringLiteral("PillPositionStore: customOffset reset to .zero")));

    r.store.setCustomOffset({200, 0});
    nextTurn();
    // The stored offset is (200, 0) here, so the return to rest comes from the switch and not from
    // a zero offset.
    r.store.setRememberPosition(false);
    nextTurn();
    EXPECT_EQ(r.panel.glides.last(), r.rest) << "turning remembering off returns to rest";
    EXPECT_EQ(r.positioner.currentDragOffset(), (ScreenSize{0, 0}));
}

} // namespace
