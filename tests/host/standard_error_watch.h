#pragma once

// The process's standard error read through a pipe, where the bundle a test build makes logs the
// framework's assertions: a test counts the lines that name a file of it.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The process's standard error, read through a pipe while this lives and, unless `passes_on` is false,
// passed on to where it went before: counts the lines that hold `needle` and keeps the first of them.
// A watch made while another watches passes on to that one. Its own writes are system calls, past the
// `write` that a test executable may define to count the bundle's.
class standard_error_watch {
public:
    explicit standard_error_watch(std::string_view needle, bool passes_on = true)
        : needle(needle), passes_on(passes_on)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        std::fflush(stderr);
        kept = ::dup(STDERR_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        reader = std::thread([this, from = ends[0]] { read_until_closed(from); });
    }
    ~standard_error_watch() { stop(); }
    standard_error_watch(standard_error_watch const&) = delete;
    standard_error_watch& operator=(standard_error_watch const&) = delete;

    bool watching() const { return reader.joinable(); }

    // The lines read so far that hold the needle.
    long count() const { return matches.load(); }

    // The first lines read that hold the needle, as many as a message can show.
    std::vector<std::string> first_lines() const
    {
        std::lock_guard<std::mutex> const hold(first_lock);
        return first;
    }

    // Gives the standard error back and returns the count of the lines read.
    long stop()
    {
        if (reader.joinable()) {
            std::fflush(stderr);
            // The pipe's last writing end goes: the reader reads what is left and meets its end.
            ::dup2(kept, STDERR_FILENO);
            ::close(kept);
            reader.join();
        }
        return matches.load();
    }

private:
    static constexpr std::size_t lines_kept = 8;

    void read_until_closed(int from)
    {
        std::string line;
        char chunk[4096];
        for (;;) {
            auto const got = ::read(from, chunk, sizeof chunk);
            if (got <= 0)
                break;
            if (passes_on)
                ::syscall(SYS_write, kept, chunk, static_cast<std::size_t>(got));
            for (auto const c : std::string_view(chunk, static_cast<std::size_t>(got))) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                if (line.find(needle) != std::string::npos) {
                    matches.fetch_add(1);
                    std::lock_guard<std::mutex> const hold(first_lock);
                    if (first.size() < lines_kept)
                        first.push_back(line);
                }
                line.clear();
            }
        }
        ::close(from);
    }

    std::string needle;
    bool passes_on;
    int kept = -1;
    std::atomic<long> matches{0};
    mutable std::mutex first_lock;
    std::vector<std::string> first;
    std::thread reader;
};
