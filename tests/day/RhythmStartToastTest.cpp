// The rhythm toast: what it says, where it goes, its three seconds and its fade, and
// that it never takes the pointer or the keyboard.
#include "day/DayPanelWindow.h"
#include "day/RhythmStartToastController.h"
#include "day/RhythmStartToastView.h"
#include "support/FakeClock.h"
#include "ui/Animations.h"
#include "ui/Palette.h"
#include "DayViewsSupport.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// An off pick becomes the ended kind, and a rhythm pick becomes a started kind that carries its
// mode. Equality has to compare that mode too, or the last check would take the 60 and 90 kinds
// for the same one.
TEST(RhythmToastKind, TitleSubtitleAndGlyphColour)
{
    const struct {
        RhythmToastKind kind;
        QString title;
        QString subtitle;
        QColor glyph;
    } cases[] = {
        {RhythmToastKind::started(RhythmMode::mode25), QStringLiteral("Rhythm 25 / 5 started"),
         QStringLiteral("See your progress in the pill"), QColor::fromRgbF(0.95f, 0.65f, 0.30f)},
        {RhythmToastKind::started(RhythmMode::mode45), QStringLiteral("Rhythm 45 / 10 started"),
         QStringLiteral("See your progress in the pill"), QColor::fromRgbF(0.95f, 0.65f, 0.30f)},
        {RhythmToastKind::ended(), QStringLiteral("Rhythm ended"), QString(), QColor::fromRgbF(0.50f, 0.50f, 0.55f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(c.kind.title(), c.title);
        EXPECT_EQ(c.kind.subtitle(), c.subtitle);
        // Compared through rgba(), at 8 bits a channel, so a difference in how the two QColor
        // values store their precision does not fail the test.
        EXPECT_EQ(RhythmStartToastView::glyphColor(c.kind).rgba(), c.glyph.rgba());
    }
    EXPECT_EQ(RhythmToastKind::forPick(RhythmMode::off), RhythmToastKind::ended());
    EXPECT_EQ(RhythmToastKind::forPick(RhythmMode::mode60), RhythmToastKind::started(RhythmMode::mode60));
    EXPECT_NE(RhythmToastKind::started(RhythmMode::mode60), RhythmToastKind::started(RhythmMode::mode90));
}

// One toast on a fake 1512 by 982 screen, driven by a fake clock. The controller is built from the
// clock and the screens, so it must stay declared after them, and it is destroyed before them. The
// constructor body fills the screen list when the controller already exists, so the controller has
// to look at the screens when it shows, not when it is built.
struct Toast {
    Toast()
    {
        // With animations off the entrance and the fade reach their end at once, so a test can
        // check the final state without waiting.
        Animations::setEnabled(false);
        screens.list = {test::screenWithMenuBar("laptop", {0, 0, 1512, 982}, 949)};
        screens.main = screens.list.first();
        screens.mouse = {700, 500};
    }
    // The switch is global: a test that turned animations on must not leave them on for the next
    // one.
    ~Toast() { Animations::setEnabled(false); }
    bool up() const { return toast.panel()->isVisible(); }

    test::FakeClock clock;
    test::FakeScreens screens;
    RhythmStartToastController toast{clock, PanelScreens::fromScreens(screens)};
};

TEST(RhythmStartToast, ShowsBelowTheMenuBarForThreeSecondsThenFades)
{
    Toast t;
    EXPECT_FALSE(t.up());
    t.toast.show(RhythmToastKind::started(RhythmMode::mode25));
    EXPECT_TRUE(t.up());
    // Centred across the screen: (1512 - 320) / 2 = 596. The top edge is at 819 + 60 = 879, which
    // is 70 below the 949 given for this screen.
    EXPECT_EQ(t.toast.panel()->geometry(), QtScreens::toQt(ScreenRect{596, 819, 320, 60}));
    EXPECT_EQ(t.toast.view()->kind(), RhythmToastKind::started(RhythmMode::mode25));
    EXPECT_EQ(t.toast.view()->entrance(), 1.0) << "the entrance has run";

    t.clock.advance(2999ms);
    EXPECT_TRUE(t.up());
    t.clock.advance(1ms);
    EXPECT_FALSE(t.up());
    EXPECT_EQ(t.toast.panel()->windowOpacity(), 1.0) << "ready for the next showing";
    EXPECT_FALSE(t.toast.fadePending());
}

TEST(RhythmStartToast, ASecondPickStartsOver)
{
    Toast t;
    t.toast.show(RhythmToastKind::started(RhythmMode::mode25));
    // A QPointer turns null when its object is destroyed, which tells a replaced card from one
    // updated in place.
    QPointer<RhythmStartToastView> firstCard = t.toast.view();
    t.clock.advance(1s);
    t.toast.show(RhythmToastKind::ended());
    test::settle();
    EXPECT_FALSE(firstCard) << "a fresh card with its own entrance";
    EXPECT_EQ(t.toast.view()->kind(), RhythmToastKind::ended());

    // A timer left running from the first pick would take the toast down here.
    t.clock.advance(2s); // 3 s after the first pick
    EXPECT_TRUE(t.up());
    t.clock.advance(1s); // 3 s after the second
    EXPECT_FALSE(t.up());
}

TEST(RhythmStartToast, APickDuringTheFadeKeepsTheNewCardUp)
{
    Toast t;
    Animations::setEnabled(true);
    t.toast.show(RhythmToastKind::started(RhythmMode::mode45));
    t.clock.advance(3s);
    QPointer<QVariantAnimation> fade = t.toast.fade();
    ASSERT_TRUE(fade);
    // The fake clock starts the fade but does not drive the animation, so the test moves it by
    // hand.
    fade->setCurrentTime(200); // 3.2 s: part way out
    EXPECT_LT(t.toast.panel()->windowOpacity(), 1.0);

    // Showing again has to drop the running fade as well as restore the opacity; if the old fade
    // reached its end, it would hide the new card.
    t.toast.show(RhythmToastKind::started(RhythmMode::mode90));
    EXPECT_EQ(t.toast.panel()->windowOpacity(), 1.0);
    test::settle();
    EXPECT_FALSE(fade) << "the old fade never completes";
    EXPECT_TRUE(t.up());

    t.clock.advance(2999ms);
    EXPECT_TRUE(t.up());
    EXPECT_EQ(t.toast.fade(), nullptr);
    t.clock.advance(1ms);
    ASSERT_TRUE(t.toast.fade());
    // Moving the animation to its full length finishes it, which hides the panel and puts the
    // opacity back to 1.
    t.toast.fade()->setCurrentTime(RhythmStartToastController::kFadeMs);
    EXPECT_FALSE(t.up());
    EXPECT_EQ(t.toast.panel()->windowOpacity(), 1.0);
}

TEST(RhythmStartToast, WithoutAScreenOnlyTheCardChanges)
{
    Toast t;
    t.toast.show(RhythmToastKind::started(RhythmMode::mode25));
    t.screens.list.clear();
    t.screens.main.reset();
    t.clock.advance(1s);
    // The first showing still had 2 s to run. This call drops that timer and starts none, so the
    // 10 s below hide nothing.
    t.toast.show(RhythmToastKind::ended());
    EXPECT_EQ(t.toast.view()->kind(), RhythmToastKind::ended());
    EXPECT_FALSE(t.toast.fadePending());
    t.clock.advance(10s);
    EXPECT_TRUE(t.up()) << "the toast already up stays until the next showing";

    Toast fresh;
    fresh.screens.list.clear();
    fresh.screens.main.reset();
    fresh.toast.show(RhythmToastKind::ended());
    EXPECT_FALSE(fresh.up());
}

// The window system honours these (the offscreen test platform activates every window
// it shows, so activation itself is not observable here).
TEST(RhythmStartToast, NeverTakesThePointerOrTheKeyboard)
{
    Toast t;
    t.toast.show(RhythmToastKind::started(RhythmMode::mode25));
    test::settle();
    // A widget has a window handle once its native window exists, so the flags are read after the
    // toast is shown.
    QWindow* window = t.toast.panel()->windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(t.toast.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(t.toast.view()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(t.toast.panel()->focusWidget(), nullptr);
}

} // namespace
