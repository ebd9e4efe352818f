#pragma once

// The stages MFX's programs on 16-bit memory are built from, for transcriptions of their steps in the
// tests (transcribed_steps.h gives the reads, stores and truncating quotients): the allpass step, which
// stores w = -p - d/2 and hands on w/2 + d' (d' a second read of a modulated source), chains of it, the
// one-pole sections LP7, LPhalf and RES, and the input filters HPF, BPF and LPF into offset 32762. Every
// quotient truncates toward zero by itself; values go on unlimited, stores limit.

#include "emulations/transcribed_steps.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace mfx_int16_stages {

struct source {
    bool modulated;
    std::uint32_t n;
    std::uint8_t k = 0;
    bool inverted = false;
};
constexpr source fixed(std::uint32_t n) { return {false, n}; }
constexpr source mod(std::uint32_t n, std::uint8_t k, bool inverted) { return {true, n, k, inverted}; }
constexpr bool inv = true, plain = false;

// A chain's steps: each its offset and its source.
template <std::size_t N>
using chain_table = std::array<std::pair<std::int32_t, source>, N>;

// The stages, on one device sample.
template <class Steps>
struct stages {
    using sample = typename Steps::sample;
    static_assert(!Steps::floats);
    Steps const& s;

    static sample half(sample v) { return v / 2; }
    sample read(std::int32_t b, source const& src) const { return src.modulated ? s.T(src.n, b, src.k, src.inverted) : s.M(b, src.n); }

    // The allpass step at B: w = -p - d/2 stored, p' = w/2 + d', d' the second read of a modulated source.
    struct step {
        sample out, w, d_again;
    };
    step allpass(sample p, std::int32_t b, source const& src) const
    {
        sample const d = read(b, src);
        sample const w = -p - half(d);
        s.store(b, w);
        sample const d_again = src.modulated ? read(b, src) : d;
        return {half(w) + d_again, w, d_again};
    }

    // One-pole sections: s their own word L(2) back, x their input, both read before the write.
    void lp7(std::int32_t b, sample x) const { s.store(b, 7 * s.M(b, 2) / 8 + x / 8); }
    void lp_half(std::int32_t b, sample x) const { s.store(b, half(x) + half(s.M(b, 2))); }
    void res(std::int32_t b, sample x) const
    {
        sample const a = 15 * s.M(b, 2) / 16;
        s.store(b, a + (-3 * a) / 16 + x / 8);
    }

    // The input filters, into offset 32762 from the input word L(2) back.
    void hpf(std::int32_t b1, std::int32_t h1, std::int32_t b2) const
    {
        sample const x0 = s.M(0, 2);
        sample const s1 = s.M(b1, 2);
        lp7(b1, x0);
        s.store(h1, x0 - s1);
        sample const x = s.M(h1, 2);
        sample const s2 = s.M(b2, 2);
        lp7(b2, x);
        s.store(32762, x - s2);
    }
    void bpf(std::int32_t b1, std::int32_t b2, bool three_halves, bool lp7_second = false) const
    {
        lp_half(b1, s.M(0, 2));
        if (lp7_second)
            lp7(b2, s.M(b1, 2));
        else
            res(b2, s.M(b1, 2));
        sample const x = s.M(b1, 2);
        sample const old = s.M(b2, 2);
        s.store(32762, three_halves ? half(3 * x) + half(-3 * old) : x - old);
    }
    // A chain of allpass steps from p; its last step's output.
    template <std::size_t Steps_>
    sample chain(sample p, std::array<std::pair<std::int32_t, source>, Steps_> const& steps) const
    {
        for (auto const& [b, src] : steps)
            p = allpass(p, b, src).out;
        return p;
    }

    void lpf(std::int32_t b1, std::int32_t b2) const
    {
        s.store(b1, s.M(0, 2) * 5 / 8 + s.M(b1, 2) * 3 / 8);
        s.store(b2, s.M(b2, 2) * 5 / 8 + s.M(b1, 2) * 3 / 8);
        s.store(32762, s.M(b2, 2));
    }
};

template <class Steps>
stages<Steps> stages_of(Steps const& s)
{
    return {s};
}

// The unit's program (1 to 63) on the 16-bit engine against `network(s, in)`, in the allpass and spline
// kinds, from cleared memories at 25 and 40 % and at the larger sizes where the path of length factor
// `path_n` comes back within the run, and from filled memories at both ends of the size range.
template <class Network>
void expect_16_bit_program(int program, std::uint32_t path_n, Network network)
{
    constexpr std::size_t frames = 8192;
    std::vector<float> sizes;
    for (float size : {25.0f, 40.0f, 100.0f, 160.0f, 200.0f})
        if (size <= 40.0f || static_cast<float>(path_n) * size / 200.0f + 500.0f <= static_cast<float>(frames))
            sizes.push_back(size);
    transcribed::expect_word_for_word_at<qelm::sarvek::device::mfx>(
        program - 1,
        [&network](auto&, auto const& s, auto in) {
            if constexpr (std::decay_t<decltype(s)>::floats)
                return qelm::sarvek::output_pair<float>{}; // the float engine has its own test
            else
                return network(s, in);
        },
        sizes, frames, {2}, {0, 8});
}

} // namespace mfx_int16_stages
