/*
 * Runs a GoogleTest program against a private X server and returns its result, or 77 when the
 * server or the requested window manager does not come up. The environment is set before openbox
 * is forked and before QApplication is built, so both pick up the same display and settings.
 * Openbox counts as ready only once its EWMH properties can be read back over a separate xcb
 * connection. Its process id is shared with the exit handler, so cleanup can be reached by two
 * routes.
 */
#include "x11/XServer.h"

#include "support/Xvfb.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace velled::test {

namespace {

pid_t g_manager = -1;

// Resetting the id to -1 makes a second call do nothing, which matters because stopAll() runs both
// directly and again at exit.
void stop(pid_t& child)
{
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        child = -1;
    }
}

void stopAll()
{
    // The window manager is a client of the server, so it goes first, while its display still
    // exists.
    stop(g_manager);
    stopXvfb();
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return a;
}

xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t out = XCB_NONE;
    // Exactly one 32-bit value is accepted; a missing, empty or differently sized property gives
    // XCB_NONE.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        out = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return out;
}

// Whether an EWMH window manager has announced itself on the display: the root's check
// window names itself, and the work area is published.
bool managed(xcb_connection_t* c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t child = windowProperty(c, root, check);
    if (child == XCB_NONE || windowProperty(c, child, check) != child)
        return false;
    xcb_get_property_reply_t* area = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    // 16 bytes are four 32-bit values: x, y, width and height of the first desktop.
    const bool published = area && xcb_get_property_value_length(area) >= 16;
    std::free(area);
    return published;
}

// Starts openbox with its stock configuration on $DISPLAY and waits until it manages
// the screen.
bool startOpenbox()
{
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        stopWithParent(parent);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        // Reached only if execlp fails; _exit skips the inherited atexit handler, which would
        // otherwise run stopAll() in the child.
        _exit(127);
    }
    g_manager = child;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool up = false;
    QDeadlineTimer deadline(20'000);
    while (!xcb_connection_has_error(c) && !deadline.hasExpired()) {
        if (managed(c)) {
            up = true;
            break;
        }
        // An early exit, such as 127 when openbox is not installed, ends the wait at once. The
        // child is reaped here, so its id is cleared to keep stop() from signalling a reused one.
        if (waitpid(child, nullptr, WNOHANG) == child) {
            g_manager = -1;
            break;
        }
        QThread::msleep(20);
    }
    xcb_disconnect(c);
    if (!up)
        stop(g_manager);
    return up;
}

} // namespace

int runOnXServer(int argc, char** argv, WindowManager manager)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing tests needs no display, so it works even where Xvfb is absent.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    const int display = startXvfb();
    if (display < 0) {
        std::fprintf(stderr, "Xvfb could not be started: skipping\n");
        return 77;
    }
    std::atexit(stopAll);
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QTemporaryDir home;
    // The runtime folder too: without one Qt makes runtime-<user> in TMPDIR and leaves it.
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
    if (manager == WindowManager::openbox && !startOpenbox()) {
        std::fprintf(stderr, "openbox could not be started: skipping\n");
        stopAll();
        return 77;
    }
    // The inner scope destroys QApplication, and with it Qt's X connection, before stopAll() takes
    // the server away.
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        result = RUN_ALL_TESTS();
    }
    stopAll();
    return result;
}

} // namespace velled::test
