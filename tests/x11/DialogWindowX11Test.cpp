// A box's own window destroyed by another program (XDestroyWindow, as `xdotool windowclose`
// does) while the box runs its loop: the box ends as cancelled, the program goes on with
// its loop free, and letting the box go raises no X error.
#include "app/AppDelegate.h"
#include "app/ShellRules.h"
#include "platform/DialogLoops.h"
#include "support/LogCapture.h"
#include "x11/RoundTrip.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

TEST(DialogWindowX11, TheQuitQuestionDestroyedFromOutsideEndsAsCancelled)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    LogCapture log;
    std::optional<int> result;
    bool destroyed = false;
    bool closedByTest = false;
    {
        dialog_loops::Modal<QMessageBox> box(
            makeQuitAlert(quitAlertText(QStringLiteral("Write report"))).release());
        QPointer<QMessageBox> shown(box.get());
        // Once the box is on screen another program destroys its window; should the box
        // still run after the wait limit, the test closes it.
        QTimer poll;
        poll.setInterval(10);
        QDeadlineTimer limit(10000);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!shown)
                return;
            if (!destroyed) {
                const auto id = xcb_window_t(shown->internalWinId());
                if (!shown->isVisible() || id == 0 || !peer.isViewable(id))
                    return;
                xcb_destroy_window(peer.c, id);
                peer.sync();
                destroyed = true;
                limit = QDeadlineTimer(10000);
            } else if (shown->isVisible() && limit.hasExpired()) {
                closedByTest = true;
                shown->reject();
            }
        });
        poll.start();
        result = dialog_loops::exec(box.get());
        poll.stop();
    }
    EXPECT_TRUE(destroyed) << "the box never came on screen";
    EXPECT_FALSE(closedByTest) << "the box went on running with nothing on screen";
    EXPECT_EQ(result, std::optional<int>(QDialog::Rejected));
    EXPECT_EQ(dialog_loops::running(), 0);

    RoundTrip roundTrip;
    ASSERT_TRUE(roundTrip.run());
    EXPECT_EQ(warnings(log), QStringList{});
}

} // namespace
