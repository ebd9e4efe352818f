#pragma once

// The plain delay lines of the reverb library: `delay_f` (a fixed delay, or a bypass while it has no
// line), `delaym_f` (a modulated, interpolated read with a gain on the write) and `delayline_f` (a line
// written backwards and read by taps, the early-reflection generator's).

#include "effects/dragonfly/fv3/line_memory.h"
#include "effects/dragonfly/fv3/modulated_line.h"

#include <algorithm>

namespace fv3 {


class delay_f {
public:
    // A length of 0 removes the line: the block then passes its input straight through.
    void setsize(long size);
    // Memory for a line of `size` ahead (allocates).
    void reserve(long size) { line.reserve(size, "delay::reserve(%ld) bad_alloc\n"); }
    long getsize() const noexcept { return line.size; }
    void free() noexcept { line.free(); }
    void mute() noexcept { line.mute(); }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

    float process(float x) noexcept
    {
        if (line.size == 0)
            return x;
        float const y = line.buffer[line.index];
        line.buffer[line.index] = x;
        line.advance();
        return y;
    }
    // What the next `process` returns.
    float peek() const noexcept { return line.buffer[line.index]; }
    // The line's content counted back from the position (tap 1: the sample written last).
    float tap(long k) const noexcept { return line.tap(k); }

    // The line's position copied out for a loop that runs the line frame by frame beside other blocks:
    // a copy the loop owns stays in a register, where the line's own would be stored back after every
    // write to a buffer. `release` hands it back.
    struct cursor {
        float* buffer;
        long size;
        long index;

        float peek() const noexcept { return buffer[index]; }
        float process(float x) noexcept
        {
            if (size == 0)
                return x;
            float const y = buffer[index];
            buffer[index] = x;
            if (++index >= size)
                index = 0;
            return y;
        }
    };
    cursor hold() const noexcept { return {line.buffer, line.size, line.index}; }
    void release(cursor const& c) noexcept { line.index = c.index; }
    // n calls of process, x[i] in and out[i] out (x and out apart), in stretches up to the line's end:
    // each gives what the line holds there and takes the inputs in its place.
    void process_run(float const* x, float* out, long n) noexcept
    {
        if (line.size == 0) {
            detail::copy_short(x, n, out);
            return;
        }
        for (long i = 0; i < n;) {
            long const len = std::min(n - i, line.size - line.index);
            float* const at = line.buffer + line.index;
            detail::copy_short(at, len, out + i);
            detail::copy_short(x + i, len, at);
            i += len;
            line.index += len;
            if (line.index >= line.size)
                line.index = 0;
        }
    }
    // What the next n calls of process return when n is at most the line's length (a line of its
    // own): the samples it holds from its position on.
    void peek_run(long n, float* out) const noexcept
    {
        long const first = std::min(n, line.size - line.index);
        detail::copy_short(line.buffer + line.index, first, out);
        detail::copy_short(line.buffer, n - first, out + first);
    }
    // What tap(k) gave after each of the n frames just run (k >= 0, a line of its own), as a view
    // (detail::history_view), old[j] being what frame j wrote over: what process returned then.
    float const* taps_of_run(long k, float const* old, long old_capacity, long n, float* scratch) const noexcept
    {
        return detail::history_view(line.buffer, line.size, line.index, detail::age_of_tap(k, line.size), old,
                                    old_capacity, n, scratch);
    }

private:
    float feedback = 1.0f;
    detail::single_line line;
};

class delaym_f {
public:
    void setsize(long size, long modulationsize) { line.setsize(size, modulationsize, "delaym::setsize(%ld) bad_alloc\n"); }
    void setsize(long size) { setsize(size, 0); }
    void reserve(long size, long modulationsize) { line.reserve(size, modulationsize, "delaym::reserve(%ld) bad_alloc\n"); }
    long getsize() const noexcept { return line.getsize(); }
    long getdelaysize() const noexcept { return line.getsize() - line.getmodulationsize(); }
    long getmodulationsize() const noexcept { return line.getmodulationsize(); }
    void free() noexcept { line.free(); }
    void mute() noexcept { line.mute(); }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

    // The line's output is `lastout`, read during the previous sample.
    float output() const noexcept { return line.output(); }
    void process(float x, float m) noexcept { process(x, detail::offset_of(line.getmodscale(), m)); }
    // The same with the read offset of m worked out ahead.
    void process(float x, detail::read_offset at) noexcept
    {
        line.read(at);
        line.write(x * feedback);
    }
    float getmodscale() const noexcept { return line.getmodscale(); }
    // The reads and the writes of n calls of process apart: first the n reads, each read's value stored
    // at out[i * stride], then the n writes. They make what the calls make only where
    // reads_clear_of_writes allows it.
    void read_run(detail::read_offset const* at, long n, float* out, long stride) noexcept
    {
        line.read_run(at, n, out, stride);
    }
    // read_run on four delays at once, line q's values at out[i * stride + q].
    static void read_run_four(delaym_f* const* delays, detail::read_offset const* const* at, long n, float* out,
                              long stride) noexcept
    {
        detail::modulated_line* const lines[4] = {&delays[0]->line, &delays[1]->line, &delays[2]->line,
                                                  &delays[3]->line};
        detail::modulated_line::read_run_four(lines, at, n, out, stride);
    }
    // The same into one row per delay, line q's values at out[q][i], where every line's reads keep off
    // the run's writes and one distance to its write position (reads_ahead_clear): stretches that
    // need no wrap take their places straight from the offsets.
    static void read_lines_four(delaym_f* const (&delays)[4], detail::read_offset const* const (&at)[4],
                                detail::offset_range const (&k)[4], long n, float* const (&out)[4]) noexcept
    {
        detail::modulated_line* const lines[4] = {&delays[0]->line, &delays[1]->line, &delays[2]->line,
                                                  &delays[3]->line};
        detail::modulated_line::read_lines(lines, at, k, n, out);
    }
    bool reads_ahead_clear(detail::offset_range k, long n) const noexcept { return line.reads_ahead_clear(k, n); }
    void write_run(float const* x, long n) noexcept { line.write_run(x, feedback, n); }
    bool reads_clear_of_writes(long kmin, long kmax, long n) const noexcept
    {
        return line.reads_clear_of_writes(kmin, kmax, n);
    }

private:
    float feedback = 1.0f;
    detail::modulated_line line;
};

class delayline_f {
public:
    delayline_f() = default;
    delayline_f(delayline_f const&) = delete;
    delayline_f& operator=(delayline_f const&) = delete;
    virtual ~delayline_f() { detail::release_line(buffer); }

    virtual void setSampleRate(float rate) noexcept { samplerate = rate; }
    virtual float getSampleRate() const noexcept { return samplerate; }
    virtual void mute() noexcept;
    // Stores x where the write position moved back to and returns the sample written `size` calls ago.
    virtual float process(float x) noexcept
    {
        long const old = index;
        --index;
        if (old <= 0)
            index += size;
        long const at = index >= size ? index - size : index;
        float const y = buffer[at];
        buffer[at] = x;
        return y;
    }
    virtual void setPrimeMode(bool on) noexcept { primemode = on; }
    virtual bool getPrimeMode() const noexcept { return primemode; }
    // Milliseconds to samples at the line's rate, raised to a prime in prime mode.
    virtual long p_(float ms) const noexcept;

    // Copies the raw samples, newest first.
    void setsize(long size);
    // Memory for a line of `size` ahead (allocates).
    void reserve(long size);
    long getsize() const noexcept { return size; }
    void free() noexcept;

    // Tap 0 is the sample just written, tap n the one written n calls before it.
    float tap(long n) const noexcept
    {
        long at = index + n;
        if (at >= size)
            at -= size;
        return buffer[at];
    }
    // The raw ring and the position of the sample written last, for readers that take the taps of
    // several calls at once.
    float const* samples() const noexcept { return buffer; }
    long position() const noexcept { return index; }

private:
    float* buffer = nullptr;
    float samplerate = 48000.0f;
    long size = 0;
    long capacity = 0;
    long index = 0;
    bool primemode = true;
};

} // namespace fv3
