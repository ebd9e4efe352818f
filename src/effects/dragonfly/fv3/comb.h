#pragma once

// The comb blocks of the reverb library: `comb_f`, a feedback comb with a one-pole damping low-pass in
// its loop (or a feed-forward comb), and `combm_f`, the state of a comb with a modulated delay.

#include "effects/dragonfly/fv3/line_memory.h"
#include "effects/dragonfly/fv3/modulated_line.h"

namespace fv3 {

class comb_f {
public:
    // Carries over what the old line would still put out.
    void setsize(long size);
    // Memory for a line of `size` ahead (allocates).
    void reserve(long size) { line.reserve(size, "comb::reserve(%ld) bad_alloc\n"); }
    long getsize() const noexcept { return line.size; }
    void free() noexcept
    {
        if (line.held())
            filterstate = 0.0f;
        line.free();
    }
    void mute() noexcept
    {
        if (line.held())
            filterstate = 0.0f;
        line.mute();
    }
    void setdamp(float d) noexcept
    {
        damp = d;
        damp2 = 1.0f - d;
    }
    float getdamp() const noexcept { return damp; }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

    float process(float x) noexcept
    {
        float& slot = line.buffer[line.index];
        float const z = slot;
        filterstate = damp * filterstate + damp2 * z;
        slot = filterstate * feedback + x;
        line.advance();
        return z;
    }
    float process_feedforward(float x) noexcept
    {
        float& slot = line.buffer[line.index];
        float const z = slot;
        slot = x;
        line.advance();
        return feedback * z + x;
    }

    // The line's position copied out for a loop that runs the feed-forward comb frame by frame beside
    // other blocks, the feedback set each frame (see delay_f::cursor).
    struct cursor {
        float* buffer;
        long size;
        long index;
        float feedback;

        float process_feedforward(float x, float g) noexcept
        {
            feedback = g;
            float& slot = buffer[index];
            float const z = slot;
            slot = x;
            if (++index >= size)
                index = 0;
            return g * z + x;
        }
    };
    cursor hold() const noexcept { return {line.buffer, line.size, line.index, feedback}; }
    void release(cursor const& c) noexcept
    {
        line.index = c.index;
        feedback = c.feedback;
    }

private:
    float feedback = 0.0f;
    float filterstate = 0.0f;
    float damp = 0.0f;
    float damp2 = 1.0f;
    detail::single_line line;
};

class combm_f {
public:
    void setsize(long size, long modulationsize);
    void setsize(long size) { setsize(size, 0); }
    void reserve(long size, long modulationsize) { line.reserve(size, modulationsize, "combm::reserve(%ld) bad_alloc\n"); }
    long getsize() const noexcept { return line.getsize(); }
    long getdelaysize() const noexcept { return delaysize; }
    long getmodulationsize() const noexcept { return modulationsize; }
    void free() noexcept
    {
        if (line.getsize() != 0)
            filterstate = 0.0f;
        line.free();
    }
    void mute() noexcept
    {
        if (line.mute())
            filterstate = 0.0f;
    }
    void setdamp(float d) noexcept
    {
        damp = d;
        damp2 = 1.0f - d;
    }
    float getdamp() const noexcept { return damp; }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

private:
    float feedback = 1.0f;
    float filterstate = 0.0f;
    float damp = 0.0f;
    float damp2 = 1.0f;
    detail::modulated_line line;
    long delaysize = 0;
    long modulationsize = 0; // passed through a float, as the modulated read holds it
};

} // namespace fv3
