// Every kind of floating window on an X server without a compositing manager, where X
// shows a translucent window's clear pixels black: each is cut to exactly what it paints
// opaque, and follows a compositing manager that starts and stops. Part of both test
// programs: without a window manager and under one.
#include "app/AppDelegate.h"
#include "app/StatusCard.h"
#include "core/WriteFeedbackStore.h"
#include "day/DayPanelWindow.h"
#include "day/MorningScreenController.h"
#include "day/RhythmStartToastController.h"
#include "dayline/TimelinePanelController.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "picker/PickIntent.h"
#include "pill/PillPanelController.h"
#include "pill/PillToolsPanelController.h"
#include "pill/SubtasksPanelController.h"
#include "platform/FloatingPanel.h"
#include "ui/Animations.h"
#include "ui/PopoverHost.h"
#include "support/AppShell.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScopeGuard>

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace velled;
using namespace velled::test;

namespace {

// Opens floating windows through a whole app shell and compares three views of each: the bounding
// shape the server holds, the pixels the widget paints with full alpha, and what the screen shows.
// The list from kinds() supplies the openers, and cutToWhatItPaints() polls until the three views
// agree or the wait runs out. One test goes through the list with a new shell for each entry; the
// other takes the compositing selection and drops it again, watching the shape go and come back.
// The fixture colours the root window for the length of a test, since it is shared by everything
// on the server.
struct Shell : AppShell {
    QWidget* popover() { return delegate->popover(); }
};

// The window's bounding region as the server holds it, in the window's coordinates.
QRegion boundingShape(X11Peer& peer, xcb_window_t id)
{
    QRegion region;
    xcb_shape_get_rectangles_reply_t* reply =
        xcb_shape_get_rectangles_reply(peer.c, xcb_shape_get_rectangles(peer.c, id, XCB_SHAPE_SK_BOUNDING), nullptr);
    // Without a reply the region stays empty, so a window that paints anything opaque fails the
    // comparison.
    if (!reply)
        return region;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
    // For an unshaped window the server answers with one rectangle over all of it, so a window
    // that paints itself whole needs no special case.
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    std::free(reply);
    return region;
}

// Tells whether a shape is set at all, which the rectangles cannot: a shape as large as the window
// looks the same as none. A failed query counts as unshaped.
bool isShaped(X11Peer& peer, xcb_window_t id)
{
    xcb_shape_query_extents_reply_t* reply =
        xcb_shape_query_extents_reply(peer.c, xcb_shape_query_extents(peer.c, id), nullptr);
    const bool shaped = reply && reply->bounding_shaped;
    std::free(reply);
    return shaped;
}

// The pixels the window paints fully opaque, as it paints them now.
QRegion opaquePixels(QWidget* window)
{
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        // Goes one step past the last pixel so that a run touching the right edge is closed too.
        // In a row 5 wide with pixels 3 and 4 opaque, start becomes 3 and x = 5 adds a rectangle
        // at 3, 2 wide. The width is tested before the pixel is read, so that extra step stays
        // inside the row.
        for (int x = 0; x <= image.width(); ++x) {
            const bool opaque = x < image.width() && qAlpha(line[x]) == 255;
            if (opaque && start < 0)
                start = x;
            if (!opaque && start >= 0) {
                region += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return region;
}

// Sums up a region for a failure message, for example "2 rectangles in 0,0 320x48", as the full
// list for a rounded window would be long.
std::string describe(const QRegion& r)
{
    const QRect b = r.boundingRect();
    return QStringLiteral("%1 rectangles in %2,%3 %4x%5")
        .arg(r.rectCount())
        .arg(b.x())
        .arg(b.y())
        .arg(b.width())
        .arg(b.height())
        .toStdString();
}

// Whether the screen shows the window's own pixels all over its shape (outside it, X
// shows whatever lies below).
bool showsItsPixels(QWidget* window, const QRegion& shape)
{
    const QRect r = window->geometry();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage()
                              .convertToFormat(QImage::Format_RGB32);
    // Both images are brought to a format without alpha, so the comparison is of colour alone.
    const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // With different sizes the same x and y would not mean the same pixel, so this round counts as
    // not matching.
    if (screen.size() != r.size() || own.size() != r.size())
        return false;
    for (const QRect& part : shape) {
        // The bounds are inclusive: QRect's bottom() and right() are the last row and column
        // inside it.
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                if (screen.pixel(x, y) != own.pixel(x, y))
                    return false;
            }
        }
    }
    return true;
}

void saveScreenshot(QWidget* window, const char* name)
{
    const QRect around = window->geometry().adjusted(-16, -16, 16, 16);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(),
                                                                     around.height()).toImage();
    QDir().mkpath(QStringLiteral(VELLED_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VELLED_SCREENSHOT_DIR "/floating-%1.png").arg(QString::fromLatin1(name)));
}

// The name labels failures and the screenshot file. The opener brings the shell into the state it
// needs and returns the window, or null if it did not appear.
struct Kind {
    const char* name;
    std::function<QWidget*(Shell&)> open;
};

// Every kind of translucent floating window the program shows, opened as the program
// opens it.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"pill-idle", [](Shell& s) { return s.app().pill()->panel(); }},
        {"pill-onboarding",
         [](Shell& s) {
             s.app().pill()->setOnboardingMode(true);
             s.app().pill()->rebuildRootView();
             return s.app().pill()->panel();
         }},
        {"pill-running",
         [](Shell& s) {
             s.store().start(QStringLiteral("Write the report"));
             return s.app().pill()->panel();
         }},
        {"pill-paused",
         [](Shell& s) {
             s.store().start(QStringLiteral("Write the report"));
             s.store().pause(PauseInterval::Kind::openEnded);
             return s.app().pill()->panel();
         }},
        {"subtasks",
         [](Shell& s) {
             s.store().start(QStringLiteral("Write the report"));
             s.store().addSubtask(QStringLiteral("Outline"));
             // The panel takes its size once the column has kept it for a moment.
             SubtasksPanelController* panel = s.app().subtasks();
             // Each round moves the shell's clock on by a whole debounce, so the panel's wait can
             // end while the event loop turns, however many rounds that takes.
             waitUntil([&] {
                 s.clock.advance(SubtasksPanelController::kDebounce);
                 return panel->hasContent();
             });
             panel->orderFront();
             return panel->panel();
         }},
        {"day-line", [](Shell& s) { return s.app().timeline()->panel(); }},
        {"picker",
         [](Shell& s) {
             s.app().showPickerPopover(false);
             return s.popover();
         }},
        {"tools-bar",
         [](Shell& s) {
             s.app().showPickerPopover(false);
             // The same call as for the picker, but the window under test is the bar beside it.
             return s.app().toolsPanel()->panel();
         }},
        {"start-task",
         [](Shell& s) {
             s.app().showStartTaskPopover(PickIntent{.name = QStringLiteral("Write the report"), .sourceRef = {}, .consumePendingId = {}}, false);
             return s.popover();
         }},
        {"actions",
         [](Shell& s) {
             s.store().start(QStringLiteral("Write the report"));
             s.app().showActionsPopover();
             return s.popover();
         }},
        {"mark-done",
         [](Shell& s) {
             s.store().start(QStringLiteral("Write the report"));
             s.app().showDonePopover();
             return s.popover();
         }},
        {"rhythm",
         [](Shell& s) {
             s.app().showRhythmPopover();
             return s.popover();
         }},
        {"weekly-card",
         [](Shell& s) {
             s.app().showThisWeeksCard();
             return static_cast<QWidget*>(s.app().cardWindow()->panel());
         }},
        {"morning-screen",
         [](Shell& s) {
             s.app().morningScreen()->show();
             return static_cast<QWidget*>(s.app().morningScreen()->panel());
         }},
        {"toast",
         [](Shell& s) {
             s.app().rhythmStartToast()->show(RhythmToastKind::started(RhythmMode::mode25));
             return static_cast<QWidget*>(s.app().rhythmStartToast()->panel());
         }},
        // No tray on this server: a notice shows on a card under the pill.
        {"status-card",
         [](Shell& s) -> QWidget* {
             s.app().feedback()->post(QStringLiteral("Couldn't mark the task done in Trello"));
             // On a timeout the null ends the test at its ASSERT_TRUE, before anything uses the
             // window.
             if (!waitUntil([&] { return s.app().statusCard()->isShown(); }))
                 return nullptr;
             return s.app().statusCard()->card();
         }},
    };
    return all;
}

class FloatingWindowsX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Animations::setEnabled(false);
        // A grey desktop, on which anything black stands out in the screenshots.
        const uint32_t grey = 0x7f8c99;
        xcb_change_window_attributes(peer.c, peer.root, XCB_CW_BACK_PIXEL, &grey);
        // A new background pixel does not repaint what is already there, so the root is cleared as
        // well; a width and height of 0 reach to its far edges.
        xcb_clear_area(peer.c, 0, peer.root, 0, 0, 0, 0);
        peer.sync();
    }
    void TearDown() override
    {
        // The root outlives the test, so its black is put back. The day-line's screenshot test
        // takes a black pixel to mean "not painted yet" and would stop waiting at once on a grey
        // desktop.
        const uint32_t black = 0;
        xcb_change_window_attributes(peer.c, peer.root, XCB_CW_BACK_PIXEL, &black);
        xcb_clear_area(peer.c, 0, peer.root, 0, 0, 0, 0);
        peer.sync();
    }

    // Waits until the server has the window mapped, cut to exactly the pixels it paints
    // opaque (the whole window when it paints all of it) and showing them, or says where
    // they differ.
    testing::AssertionResult cutToWhatItPaints(QWidget* window)
    {
        const xcb_window_t id = xcb_window_t(window->winId());
        QRegion shape;
        QRegion painted;
        bool shown = false;
        if (!waitUntil([&] { return window->isVisible() && peer.isViewable(id); }))
            return testing::AssertionFailure() << "never shown";
        // The result is not looked at: shape, painted and shown keep the values of the last round
        // measured, and the checks below tell from them what went wrong.
        waitUntil([&] {
            if (!window->isVisible() || !peer.isViewable(id))
                return false;
            shape = boundingShape(peer, id);
            painted = opaquePixels(window);
            shown = showsItsPixels(window, shape);
            // An empty xor means equality both ways: nothing see-through is left inside the shape
            // and nothing opaque is cut off. All three are measured again in each round, since the
            // window may still resize or repaint.
            return shape.xored(painted).isEmpty() && shown;
        });
        if (!shape.xored(painted).isEmpty()) {
            return testing::AssertionFailure()
                << "cut to " << describe(shape) << "; opaque " << describe(painted) << "; shown but not opaque "
                << describe(shape.subtracted(painted)) << "; opaque but cut away " << describe(painted.subtracted(shape));
        }
        if (!shown)
            return testing::AssertionFailure() << "the screen shows something else";
        return testing::AssertionSuccess();
    }

    X11Peer peer;
};

TEST_F(FloatingWindowsX11, EachKindIsCutToExactlyWhatItPaintsOpaque)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // A new shell for each kind, so a task or popover from one does not carry over to the
        // next.
        Shell shell;
        QWidget* window = kind.open(shell);
        ASSERT_TRUE(window);
        EXPECT_TRUE(cutToWhatItPaints(window));
        saveScreenshot(window, kind.name);
    }
}

TEST_F(FloatingWindowsX11, FollowACompositingManagerThatStartsAndStops)
{
    Shell shell;
    shell.store().start(QStringLiteral("Write the report"));
    shell.app().showDonePopover();
    QWidget* pill = shell.app().pill()->panel();
    QWidget* dialog = shell.popover();
    ASSERT_TRUE(dialog);
    // Both must be cut to begin with; otherwise the check for no shape below could pass on a
    // window that never had one.
    for (QWidget* window : {pill, dialog})
        ASSERT_TRUE(cutToWhatItPaints(window));

    // A compositing manager takes the screen's selection: the windows show whole, shadows
    // and all.
    const xcb_window_t manager = peer.makeWindow(QRect(-10, -10, 1, 1));
    const xcb_atom_t selection = peer.atom("_NET_WM_CM_S0");
    // Owning this selection, named for screen 0, is how a compositing manager makes itself known.
    // The peer does no compositing, so from here the test looks at the shape and not at the
    // screen's pixels.
    xcb_set_selection_owner(peer.c, manager, selection, XCB_CURRENT_TIME);
    peer.sync();
    for (QWidget* window : {pill, dialog}) {
        const xcb_window_t id = xcb_window_t(window->winId());
        EXPECT_TRUE(waitUntil([&] { return !isShaped(peer, id); }));
        // Some pixels must still be less than opaque, which shows that the shape went because of
        // the manager and not because the window now fills its whole rectangle.
        EXPECT_FALSE(opaquePixels(window).xored(window->rect()).isEmpty()) << "the clear margins stay clear";
    }

    // It quits: cut again.
    xcb_destroy_window(peer.c, manager);
    peer.sync();
    for (QWidget* window : {pill, dialog})
        EXPECT_TRUE(cutToWhatItPaints(window));
}

} // namespace
