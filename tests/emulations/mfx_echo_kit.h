#pragma once

// What the MFX echo tests share: a program run on a step rig (no runner, no conditioning: the inputs
// are the program's own samples), a double-precision model's pieces written as difference equations on
// their own histories (not as offsets in a shared memory), and the relative RMS of two responses.
//
//     auto const out = mfx_echo_kit::rig_run<std::int16_t>(program_7, inputs);
//     mfx_echo_kit::allpass_line a(49); double y = a(x);

#include "emulations/mfx_step_rig.h"
#include "emulations/unit_rig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace mfx_echo_kit {

using pair = std::array<double, 2>;

// Every input through `program(step, x)` on a rig of `Word` memory, one device sample each.
template <class Word, class Program>
std::vector<pair> rig_run(Program&& program, std::vector<double> const& inputs, std::uint64_t size = 32768,
                          qelm::sarvek::tap_kind kind = qelm::sarvek::tap_kind::hold)
{
    using value = qelm::sarvek::tap_sample<Word>;
    mfx_step_rig<Word> b(kind, size);
    std::vector<pair> out;
    out.reserve(inputs.size());
    for (double x : inputs) {
        auto const o = program(b.step(), static_cast<value>(x));
        out.push_back({static_cast<double>(o.left), static_cast<double>(o.right)});
        b.next();
    }
    return out;
}

// L(N) at a size (16.16, 32768 = 100 %): N/2 at 100 %, never below 1.
inline std::size_t length(std::uint32_t n, std::uint64_t size = 32768)
{
    return std::max<std::size_t>(1, static_cast<std::size_t>(size * n / 65536));
}

// x delayed by a whole number of samples.
class delay {
public:
    explicit delay(std::size_t samples) : history_(samples + 1, 0.0) {}
    double operator()(double x)
    {
        history_[at_] = x;
        at_ = (at_ + 1) % history_.size();
        return history_[at_];
    }

private:
    std::vector<double> history_;
    std::size_t at_ = 0;
};

// The sign-inverting allpass over L samples, coefficient 1/2: w = -x - w[n - L]/2, y = w/2 + w[n - L].
class allpass_line {
public:
    explicit allpass_line(std::size_t samples) : w_(samples) {}
    double operator()(double x)
    {
        double const old = w_.peek();
        double const w = -x - old / 2;
        (void)w_(w);
        return w / 2 + old;
    }

private:
    struct history {
        explicit history(std::size_t n) : values(n, 0.0) {}
        double peek() const { return values[at]; }
        double operator()(double x)
        {
            values[at] = x;
            at = (at + 1) % values.size();
            return x;
        }
        std::vector<double> values;
        std::size_t at = 0;
    } w_;
};

// A chain of allpass lines.
class allpass_chain {
public:
    explicit allpass_chain(std::vector<std::size_t> const& lengths)
    {
        for (std::size_t l : lengths)
            sections_.emplace_back(l);
    }
    double operator()(double x)
    {
        for (auto& a : sections_)
            x = a(x);
        return x;
    }

private:
    std::vector<allpass_line> sections_;
};

// The input filters on the input one sample back, each one-pole on its previous values (sizes below
// 200 %): the high-pass pair, the band-pass (LP 1/2, then pole 195/256 or 7/8 with input 1/8) and the low-pass
// pair (poles 3/8 and 5/8).
struct highpass_model {
    double operator()(double x)
    {
        double const out = h1 - lp2;
        double const h1_new = x0 - lp1;
        lp2 = h1 / 8 + lp2 * 7 / 8;
        lp1 = x0 / 8 + lp1 * 7 / 8;
        h1 = h1_new;
        x0 = x;
        return out;
    }
    double x0 = 0, lp1 = 0, h1 = 0, lp2 = 0;
};

struct bandpass_model {
    double gain;
    double pole = 195.0 / 256.0;
    double operator()(double x)
    {
        double const out = gain * (p1 - p2);
        double const p1_new = (p1 + x0) / 2;
        p2 = p2 * pole + p1 / 8;
        p1 = p1_new;
        x0 = x;
        return out;
    }
    double x0 = 0, p1 = 0, p2 = 0;
};

struct lowpass_model {
    double operator()(double x)
    {
        double const out = q2;
        double const q1_new = x0 * 5 / 8 + q1 * 3 / 8;
        q2 = q1 * 3 / 8 + q2 * 5 / 8;
        q1 = q1_new;
        x0 = x;
        return out;
    }
    double x0 = 0, q1 = 0, q2 = 0;
};

// Whole-number noise at about `level` RMS, `n` samples.
inline std::vector<double> noise(std::size_t n, double level, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> d(0.0, level);
    std::vector<double> x(n);
    for (double& v : x)
        v = std::round(std::clamp(d(generator), -32767.0, 32767.0));
    return x;
}

inline std::vector<double> impulse(std::size_t n, double v)
{
    std::vector<double> x(n, 0.0);
    x[0] = v;
    return x;
}

// 10 log10 of the difference's energy over the reference's, both channels.
inline double relative_db(std::vector<pair> const& reference, std::vector<pair> const& other)
{
    double difference = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            double const d = reference[i][c] - other[i][c];
            difference += d * d;
            energy += reference[i][c] * reference[i][c];
        }
    return 10.0 * std::log10(difference / energy);
}

inline double relative_db(std::vector<unit_rig::stereo> const& reference, std::vector<unit_rig::stereo> const& other)
{
    double difference = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            double const d = static_cast<double>(reference[i][c]) - other[i][c];
            difference += d * d;
            energy += static_cast<double>(reference[i][c]) * reference[i][c];
        }
    return 10.0 * std::log10(difference / energy);
}

// The first sample at which either side is not 0, or the size if none.
inline std::size_t first_arrival(std::vector<pair> const& out)
{
    std::size_t i = 0;
    while (i < out.size() && out[i][0] == 0.0 && out[i][1] == 0.0)
        ++i;
    return i;
}

} // namespace mfx_echo_kit
