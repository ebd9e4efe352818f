#pragma once

// An X display of the test process's own: a virtual framebuffer server with a window manager (the
// framework ends the process on an X error when it shows a window that no manager handles). Started
// before the framework opens its display connection and stopped after the framework has shut down;
// both processes also end with the test process if it dies, so none is left behind.

#include <sys/types.h>

namespace qelm::gui_test {

class private_display {
public:
    // Starts both and points DISPLAY at the server; throws std::runtime_error when either fails.
    private_display();
    ~private_display();

    private_display(private_display const&) = delete;
    private_display& operator=(private_display const&) = delete;

private:
    pid_t server = -1;
    pid_t window_manager = -1;
};

} // namespace qelm::gui_test
