#pragma once

// Pieces of the frame-by-frame loop models the TurboZerb algorithm tests check their engines against:
// a ring of doubles read n frames back, the allpass-interpolated read, the allpass and the plain delay,
// and the first frame a channel sounds.

#include "turbozerb/output_filter.h"

#include <cstddef>
#include <vector>

namespace loop_model {

struct ring {
    explicit ring(std::size_t n) : words(n, 0.0) {}
    std::vector<double> words;
    std::size_t w = 0;
    double read(std::size_t n) const { return words[(w + words.size() - n) % words.size()]; }
    void write(double v)
    {
        words[w] = v;
        w = (w + 1) % words.size();
    }
};

// The read at h frames back: the words at the whole part and one newer, joined by the first-order
// allpass (0.582 - f) / (1.418 + f) whose last output is `state`.
inline double interpolated(ring const& r, double& state, double h)
{
    auto const n = static_cast<std::size_t>(h);
    double const f = h - static_cast<double>(n);
    state = (r.read(n - 1) - state) * (0.582 - f) / (f + 1.418) + r.read(n);
    return state;
}

// v = x + g d into the line, d - g v out.
inline double allpass(ring& r, double d, double g, double x)
{
    double const v = x + g * d;
    r.write(v);
    return d - g * v;
}

// A line read at its whole length, so the read returns what the write replaces.
inline double delay(ring& r, double x)
{
    double const out = r.read(r.words.size());
    r.write(x);
    return out;
}

inline std::size_t first_nonzero(std::vector<qelm::turbozerb::float_frame> const& v,
    float qelm::turbozerb::float_frame::* channel)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].*channel != 0.0f)
            return i;
    return v.size();
}

} // namespace loop_model
