// The welcome tour's window destroyed by another program (what `xdotool windowclose`
// does: XDestroyWindow, no request to close), with and without a window manager: the
// tour ends as the window manager's close ends it, and the program goes on quietly.
#include "files/Defaults.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingServices.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/DialogLoops.h"
#include "platform/x11/QtConnection.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/Animations.h"
#include "x11/RoundTrip.h"
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// Destroyed on the finale, whose launch switch is on by default: the tour ends once,
// as completed, and the login item is left as it was. The window is then let go as the
// program lets it go, without a crash and without X errors in the log.
TEST(TourWindowX11, DestroyedFromOutsideTheTourEndsAsCompleted)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    Animations::setEnabled(false);
    LogCapture log;

    OnboardingServices services;
    QList<bool> loginRequests;
    services.setLaunchAtLogin = [&](bool on) {
        loginRequests << on;
        return true;
    };
    int finished = 0;
    auto window = std::make_unique<OnboardingWindowController>([&] { ++finished; }, [](bool) {}, services,
                                                               makeTourRegistry());
    window->view()->flow().jumpToFinale();
    ASSERT_EQ(window->view()->flow().currentStep(), OnboardingFlow::Step::finale);
    window->show();
    const xcb_window_t id = xcb_window_t(window->winId());
    ASSERT_TRUE(waitUntil([&] { return peer.isViewable(id); })) << "the window never came on screen";

    xcb_destroy_window(peer.c, id);
    peer.sync();

    EXPECT_TRUE(waitUntil([&] { return finished == 1 && !window->isVisible(); })) << "the tour did not end";
    EXPECT_EQ(loginRequests, QList<bool>{}) << "the destruction turned the login item on";

    window.reset();
    RoundTrip roundTrip;
    ASSERT_TRUE(roundTrip.run());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(warnings(log), QStringList{});
}

// Destroyed while the reminders folder dialog it opened runs its own loop: the dialog
// closes as cancelled, its folder is not taken, and the window is freed (as the program
// frees it) only after the dialog's loop has ended.
TEST(TourWindowX11, DestroyedWithItsFolderDialogOpenClosesTheDialogFirst)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11Peer peer;
    Animations::setEnabled(false);
    LogCapture log;

    MemoryDefaults defaults;
    SourceSettings settings(defaults);
    VdirRemindersConfig reminders(settings);
    FolderRemindersAccess access(reminders);
    OnboardingServices services;
    services.settings = &settings;
    services.reminders = &reminders;
    services.remindersAccess = &access;
    QPointer<OnboardingWindowController> window;
    std::optional<int> loopsWhenTheWindowWent;
    std::optional<int> loopsWhenTheDialogWent;
    QObject watching;
    int finished = 0;
    window = new OnboardingWindowController(
        [&] {
            ++finished;
            dialog_loops::freeWhenNoLoop(window);
        },
        [](bool) {}, services, makeTourRegistry());
    QObject::connect(window, &QObject::destroyed, &watching, [&] { loopsWhenTheWindowWent = dialog_loops::running(); });
    OnboardingFlow& flow = window->view()->flow();
    flow.setSelectedTools({OnboardingFlow::ToolKind::reminders});
    flow.rebuildPendingSources();
    flow.setCurrentStepIndex(flow.steps().indexOf(OnboardingFlow::Step::toolPicker));
    flow.advance();
    ASSERT_EQ(flow.currentStep(), OnboardingFlow::Step::connectSource);
    window->show();
    const xcb_window_t id = xcb_window_t(window->winId());
    ASSERT_TRUE(waitUntil([&] { return peer.isViewable(id); })) << "the window never came on screen";

    // Once the folder dialog shows, pointed at a folder it could answer with, another
    // program destroys the tour's window. Should the dialog stay, the test closes it.
    TempDir folder;
    QPointer<QFileDialog> dialog;
    bool closedByTest = false;
    QTimer poll;
    poll.setInterval(10);
    QDeadlineTimer limit(10000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog) {
            dialog = window ? window->findChild<QFileDialog*>() : nullptr;
            if (!dialog || !dialog->isVisible()) {
                dialog = nullptr;
                return;
            }
            dialog->setDirectory(folder.path());
            QObject::connect(dialog, &QObject::destroyed, &watching,
                             [&] { loopsWhenTheDialogWent = dialog_loops::running(); });
            limit = QDeadlineTimer(10000);
            xcb_destroy_window(peer.c, id);
            peer.sync();
        } else if (dialog->isVisible() && limit.hasExpired()) {
            closedByTest = true;
            dialog->reject();
        }
    });
    poll.start();
    auto* connect = window->findChild<QAbstractButton*>(QStringLiteral("connect"));
    ASSERT_TRUE(connect);
    connect->click();
    poll.stop();

    EXPECT_FALSE(closedByTest) << "the dialog stayed open";
    // Outside any event loop here, so the deferred delete is asked for.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return finished == 1 && !window;
    })) << "the tour did not end";
    EXPECT_EQ(loopsWhenTheDialogWent, std::optional(0)) << "the dialog went while its loop ran";
    EXPECT_EQ(loopsWhenTheWindowWent, std::optional(0)) << "the window went while a dialog loop ran";
    EXPECT_EQ(reminders.folder(), QString()) << "the dialog's folder was taken";

    RoundTrip roundTrip;
    ASSERT_TRUE(roundTrip.run());
    EXPECT_EQ(warnings(log), QStringList{});
}

} // namespace
