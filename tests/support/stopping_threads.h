#pragma once

// A test's threads, told to stop and joined when this goes: on every path out of the test, a failed
// assertion's early return included, so that the failure ends the test and not the process (a thread
// still joinable when it is destroyed ends the process). Declared after what the threads use, so that
// they stop before it goes.

#include <functional>
#include <thread>
#include <utility>
#include <vector>

class stopping_threads {
public:
    // `tell_to_stop` makes every thread's body return soon; it is called once, before the joins.
    explicit stopping_threads(std::function<void()> tell_to_stop) : tell(std::move(tell_to_stop)) {}
    ~stopping_threads() { stop(); }
    stopping_threads(stopping_threads const&) = delete;
    stopping_threads& operator=(stopping_threads const&) = delete;

    void start(std::function<void()> body) { threads.emplace_back(std::move(body)); }

    // Tells the threads to stop and joins them; later calls do nothing.
    void stop()
    {
        if (tell) {
            tell();
            tell = nullptr;
        }
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

private:
    std::function<void()> tell;
    std::vector<std::thread> threads;
};
