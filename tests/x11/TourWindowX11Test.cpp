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
#include "x11/WaitUntil.h"
#include "x11/X11Peer.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velled;
using namespace velled::test;

namespace {

// Waits until the program has handled everything the server sent it up to now: a
// property changed on the root window through the program's own connection comes back
// after the errors and events of every request it sent before.
class RoundTrip final : public QAbstractNativeEventFilter {
public:
    RoundTrip() { QAbstractEventDispatcher::instance()->installNativeEventFilter(this); }
    ~RoundTrip() override
    {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->removeNativeEventFilter(this);
    }

    bool run()
    {
        xcb_connection_t* c = x11::qtConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        static constexpr char name[] = "_VELLED_TEST_ROUND_TRIP";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        m_atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        m_seen = false;
        const quint32 value = ++m_count;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, m_atom, XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(c);
        return waitUntil([&] { return m_seen; });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_atom)
            m_seen = true;
        return false;
    }

private:
    xcb_atom_t m_atom = XCB_NONE;
    quint32 m_count = 0;
    bool m_seen = false;
};

// What the log holds above information: X errors among it.
QStringList warnings(const LogCapture& log)
{
    QStringList out;
    for (const LogCapture::Entry& e : log.entries())
        if (e.type != QtDebugMsg && e.type != QtInfoMsg)
            out << e.category + QStringLiteral(": ") + e.message;
    return out;
}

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
