#include "gui/support/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qelm::gui_test {

namespace {

using namespace std::chrono_literals;

constexpr auto start_timeout = 10s;

// Runs `argv` as a child that ends when this process does, with its output discarded. `keep_fd`
// stays open in the child.
pid_t spawn(std::vector<std::string> const& argv, int keep_fd = -1)
{
    std::vector<char*> args;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t const parent = getpid();
    pid_t const child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child > 0)
        return child;

    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    int const null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep_fd)
            close(fd);
    execvp(args[0], args.data());
    _exit(127);
}

bool still_running(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// A server or window manager still running a few seconds after SIGTERM is killed, so that the end of
// a test process never waits on it (a process whose test had passed once waited at its end until the
// test's timeout, on a loaded machine).
void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    auto const deadline = std::chrono::steady_clock::now() + 5s;
    while (still_running(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// The server writes its display number to the pipe once it accepts connections.
std::string read_display_number(int fd, pid_t server)
{
    std::string number;
    auto const deadline = std::chrono::steady_clock::now() + start_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char c = 0;
            if (read(fd, &c, 1) != 1)
                break;
            if (c == '\n')
                return number;
            number += c;
        } else if (!still_running(server)) {
            break;
        }
    }
    throw std::runtime_error("the X server did not start (is Xvfb installed?)");
}

bool window_manager_is_up(Display* display)
{
    Atom const check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    bool const up = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &items, &rest, &data) == Success
                    && items == 1;
    if (data != nullptr)
        XFree(data);
    return up;
}

} // namespace

private_display::private_display()
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The server picks a free display number itself, so that parallel test processes never collide.
    server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-dpi", "96",
                    "-nolisten", "tcp"},
                   fds[1]);
    close(fds[1]);
    std::string number;
    try {
        number = read_display_number(fds[0], server);
    } catch (...) {
        close(fds[0]);
        stop(server);
        throw;
    }
    close(fds[0]);
    std::string const name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);

    window_manager = spawn({"matchbox-window-manager", "-use_titlebar", "no"});
    Display* display = XOpenDisplay(name.c_str());
    bool up = false;
    auto const deadline = std::chrono::steady_clock::now() + start_timeout;
    while (display != nullptr && !(up = window_manager_is_up(display)) && std::chrono::steady_clock::now() < deadline
           && still_running(window_manager))
        std::this_thread::sleep_for(10ms);
    if (display != nullptr)
        XCloseDisplay(display);
    if (!up) {
        stop(window_manager);
        stop(server);
        throw std::runtime_error("the window manager did not start (is matchbox-window-manager installed?)");
    }
}

private_display::~private_display()
{
    stop(window_manager);
    stop(server);
}

} // namespace qelm::gui_test
