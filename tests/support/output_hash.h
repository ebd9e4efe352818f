#pragma once

// Pins an effect's exact output: a slot rig plays fixed noise with silence gaps, in blocks of a chosen
// size, with parameter changes at chosen samples, and the output's float bit patterns are hashed
// (FNV-1a, 64 bits). A rewrite that must keep every bit (a faster loop, a vectorised lane pair) is
// checked against hashes taken from the code before it.

#include "support/distortion_rig.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace output_hash {

struct fnv1a {
    std::uint64_t value = 14695981039346656037ull;

    void add(float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

// Full-scale noise in [-1, 1) from a 64-bit linear congruential generator, cut by silences: runs of
// noise and of exact zeros alternate, each 200 to 6000 samples long, their lengths drawn from the same
// generator. The same seed gives the same samples on every platform.
inline std::vector<float> gapped_noise(std::size_t n, std::uint64_t seed)
{
    std::uint64_t state = seed * 2862933555777941757ull + 3037000493ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 32);
    };
    std::vector<float> x(n, 0.0f);
    bool sounding = true;
    for (std::size_t at = 0; at < n;) {
        std::size_t const run = std::min<std::size_t>(n - at, 200 + next() % 5801);
        if (sounding)
            for (std::size_t i = at; i < at + run; ++i)
                x[i] = static_cast<float>(static_cast<std::int32_t>(next())) * (1.0f / 2147483648.0f);
        at += run;
        sounding = !sounding;
    }
    return x;
}

// A parameter change applied before the first block that starts at or after sample `at`.
struct change {
    std::size_t at;
    std::function<void(distortion_rig::parameter_set&)> apply;
};

// Hash of both outputs, sample by sample, left before right, over a run in blocks of `block` frames,
// each block preceded by the type's delivery as the effect host makes it; denormals are flushed, as
// the mixer runs every effect.
template <int Type>
std::uint64_t hash_run(distortion_rig::slot_rig<Type>& rig, std::vector<float> const& left, std::vector<float> const& right,
                       unsigned block, std::vector<change> const& changes = {})
{
    std::vector<float> out_l(block), out_r(block);
    std::vector<std::vector<float>> extra(6, std::vector<float>(block));
    juce::ScopedNoDenormals flushed;
    fnv1a hash;
    std::size_t next_change = 0;
    for (std::size_t at = 0; at < left.size(); at += block) {
        while (next_change < changes.size() && changes[next_change].at <= at)
            changes[next_change++].apply(rig.parameters);
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, left.size() - at));
        rig.deliver();
        float* outs[8] = {out_l.data(), out_r.data(), extra[0].data(), extra[1].data(),
                          extra[2].data(), extra[3].data(), extra[4].data(), extra[5].data()};
        float const* ins[2] = {left.data() + at, right.data() + at};
        rig.effect->process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
        for (unsigned i = 0; i < n; ++i) {
            hash.add(out_l[i]);
            hash.add(out_r[i]);
        }
    }
    return hash.value;
}

} // namespace output_hash
