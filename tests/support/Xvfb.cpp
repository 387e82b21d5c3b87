/*
 * Runs one virtual X server as a child process and keeps its pid in g_xvfb until stopXvfb ends it.
 * startXvfb forks, lets the server choose a display and reads the number back through a pipe. When
 * no complete line arrives, it stops the child again and returns -1.
 */
#include "support/Xvfb.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velled::test {

namespace {

pid_t g_xvfb = -1;

} // namespace

void stopWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent pid tells.
    if (getppid() != parent)
        _exit(127);
}

void stopXvfb()
{
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

int startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        stopWithParent(parent);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // Clients reach it through the abstract socket alone: the server then makes no
        // /tmp/.X11-unix, which would outlive it.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-nolisten", "unix", "-br", "-screen", "0",
               "1280x800x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy of the write end open, a server that exits early would be noticed only by the
    // timeout, not by end of file.
    close(fds[1]);
    g_xvfb = child;
    std::string text;
    pollfd p{fds[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&p, 1, 10'000) > 0) {
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (text.empty() || text.find('\n') == std::string::npos) {
        stopXvfb();
        return -1;
    }
    return std::atoi(text.c_str());
}

} // namespace velled::test
