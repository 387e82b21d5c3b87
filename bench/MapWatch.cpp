// Starts a program and prints, in milliseconds, how long it took until its first window
// was mapped on the X display; then ends it. bench/startup.sh pairs runs of two programs.
// With MAP_WATCH_TITLE set, it waits for the first window of that title instead.
//   [MAP_WATCH_TITLE=title] velled_map_watch <program> [arguments...]
#include <xcb/xcb.h>

#include <string>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads WM_NAME, and gives an empty string when no reply comes, for example because the window is
// already gone. The length of 256 counts four-byte units, so a title is cut after 1,024 bytes. The
// value carries no terminating zero, which is why the string is built with its length.
std::string titleOf(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

} // namespace

int main(int argc, char** argv)
{
    const char* title = std::getenv("MAP_WATCH_TITLE");
    // A variable that is set but empty counts as not set: the first window mapped then ends the
    // wait.
    if (title && !*title)
        title = nullptr;
    if (argc < 2) {
        std::fprintf(stderr, "usage: velled_map_watch <program> [arguments...]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "map_watch: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    // Selected on the root window, this reports the mapping of its direct children. The checked
    // request waits for the server to have handled it, so the selection is in force before the
    // program starts and an early window can't slip past.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection,
                      xcb_change_window_attributes_checked(connection, screens.data->root, XCB_CW_EVENT_MASK, &mask));

    // Taken before the fork, so the figure includes creating the process and loading the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror("map_watch: exec");
        ::_exit(127);
    }
    int code = 1;
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        // Events xcb has already read are taken first, since the socket would not signal them
        // again. Only with none left does poll wait, for at most a second, so that the 30-second
        // limit is checked regularly.
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited > std::chrono::seconds(30) || ::poll(&fd, 1, 1000) < 0) {
                std::fprintf(stderr, "map_watch: no window within 30 s\n");
                break;
            }
            continue;
        }
        // The top bit marks events sent by another client and is masked off to leave the type.
        bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        if (mapped && title)
            mapped = titleOf(connection, reinterpret_cast<xcb_map_notify_event_t*>(event)->window) == title;
        std::free(event);
        if (mapped) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("%.1f\n", ms);
            code = 0;
            break;
        }
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    return code;
}
