#pragma once

// Pins an effect's exact output: pinned noise with silence gaps goes through the effect, in calls of
// chosen sizes, with settings changed at chosen samples, and the bit patterns of the output floats are
// hashed (FNV-1a, 64 bits). A rewrite that must keep every bit (a faster loop, a vectorised lane pair)
// is checked against the hash its earlier code gave; one flipped bit anywhere changes it. Each noise
// below is the one some pinned hashes were taken with, so none of them may change.

#include "support/distortion_rig.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

namespace output_hash {

constexpr std::uint64_t start = 0xcbf29ce484222325ull;

inline void add(std::uint64_t& h, float x) noexcept
{
    auto const bits = std::bit_cast<std::uint32_t>(x);
    for (int shift = 0; shift < 32; shift += 8) {
        h ^= (bits >> shift) & 0xffu;
        h *= 0x100000001b3ull;
    }
}

inline void add(std::uint64_t& h, std::vector<float> const& samples) noexcept
{
    for (float const x : samples)
        add(h, x);
}

struct fnv1a {
    std::uint64_t value = start;

    void add(float x) noexcept { output_hash::add(value, x); }
    void add(std::vector<float> const& samples) noexcept { output_hash::add(value, samples); }
};

// Full-scale uniform noise from a 32-bit linear congruential generator, silent for the last quarter of
// every `period` samples, so tails ring out into silence and restart.
inline std::vector<float> periodic_gapped_noise(std::size_t n, unsigned seed, std::size_t period = 6000)
{
    std::vector<float> x(n);
    std::uint32_t s = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = i % period < period * 3 / 4 ? static_cast<float>(static_cast<double>(s >> 8) / 8388608.0 - 1.0) : 0.0f;
    }
    return x;
}

// Full-scale noise in [-1, 1) from a 64-bit linear congruential generator, cut by silences: runs of
// noise and of exact zeros alternate, each 200 to 6000 samples long, their lengths drawn from the same
// generator.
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

// Stereo noise of a fixed generator (xorshift32, so no library's distribution can change it) in
// [-amplitude, amplitude], the right channel drawn apart from the left, frame by frame.
inline distortion_rig::stereo stereo_noise(std::size_t n, float amplitude, std::uint32_t seed = 0x9e3779b9u)
{
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<float>(static_cast<double>(seed) / 2147483648.0 - 1.0);
    };
    distortion_rig::stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = next() * amplitude;
        s.right[i] = next() * amplitude;
    }
    return s;
}

// The same noise with exact silence in [n/4, n/4 + n/8) and [3n/4, 3n/4 + n/16).
inline distortion_rig::stereo stereo_gapped_noise(std::size_t n, float amplitude, std::uint32_t seed = 0x9e3779b9u)
{
    distortion_rig::stereo s = stereo_noise(n, amplitude, seed);
    for (std::size_t i = 0; i < n; ++i) {
        bool const silent = (i >= n / 4 && i < n / 4 + n / 8) || (i >= 3 * n / 4 && i < 3 * n / 4 + n / 16);
        if (silent)
            s.left[i] = s.right[i] = 0.0f;
    }
    return s;
}

inline constexpr unsigned block_sizes[] = {1, 7, 64, 333};

// A change of parameters applied before the first block that starts at or after sample `at`.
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

// A change of settings made on the whole rig, from the block that starts at or after `at_frame`.
template <class Rig>
struct rig_change {
    std::size_t at_frame;
    std::function<void(Rig&)> apply;
};

// Renders `input` through a fresh slot rig in calls of `block` frames, applying each change at the
// first block boundary at or after its frame, and adds both channels to `hash`.
template <int Type>
void add_run(fnv1a& hash, distortion_rig::stereo const& input, unsigned block,
             std::vector<rig_change<distortion_rig::slot_rig<Type>>> const& changes, std::uint32_t rate = 48000)
{
    using rig_type = distortion_rig::slot_rig<Type>;
    rig_type rig(rate, 0, std::max(block, 128u));
    distortion_rig::stereo out{input.left, input.right};
    std::size_t next_change = 0;
    for (std::size_t at = 0; at < input.left.size(); at += block) {
        while (next_change < changes.size() && changes[next_change].at_frame <= at)
            changes[next_change++].apply(rig);
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.left.size() - at));
        auto const part = rig.render(std::vector<float>(input.left.begin() + at, input.left.begin() + at + n),
                                     std::vector<float>(input.right.begin() + at, input.right.begin() + at + n), n);
        std::copy(part.left.begin(), part.left.end(), out.left.begin() + at);
        std::copy(part.right.begin(), part.right.end(), out.right.begin() + at);
    }
    hash.add(out.left);
    hash.add(out.right);
}

// The hash of every run of changes over every input, each in calls of every size of `block_sizes`.
template <int Type, std::size_t Runs>
std::uint64_t hash_runs(std::vector<rig_change<distortion_rig::slot_rig<Type>>> const (&runs)[Runs],
                        std::initializer_list<distortion_rig::stereo const*> inputs)
{
    fnv1a hash;
    for (auto const& changes : runs)
        for (auto const* input : inputs)
            for (unsigned const block : block_sizes)
                add_run<Type>(hash, *input, block, changes);
    return hash.value;
}

} // namespace output_hash

namespace output_hash {

// Inputs at the edges of the arithmetic, stereo, `n` frames: lone impulses of both signs into exact
// silence, loud noise strewn with negative zeros and subnormals, gapped noise, then a burst of NaN and
// infinities with noise and silence after it (kept last, so a state that stays non-finite hides
// nothing before it).
inline distortion_rig::stereo edge_input(std::size_t n = 24000)
{
    distortion_rig::stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    auto const noise = stereo_gapped_noise(n, 1.0f, 0x5eed5eedu);
    std::size_t const quarter = n / 4;
    for (std::size_t i = 0; i < quarter; i += quarter / 4) {
        s.left[i] = 1.0f;
        s.right[i + 37] = -0.5f;
    }
    for (std::size_t i = quarter; i < 2 * quarter; ++i) {
        s.left[i] = i % 7 == 0 ? -0.0f : i % 13 == 0 ? 1e-40f : noise.left[i];
        s.right[i] = i % 11 == 0 ? -0.0f : i % 17 == 0 ? -1e-41f : noise.right[i];
    }
    for (std::size_t i = 2 * quarter; i < 3 * quarter + quarter / 2; ++i) {
        bool const gap = (i / 1000) % 3 == 2;
        s.left[i] = gap ? 0.0f : noise.left[i];
        s.right[i] = gap ? 0.0f : noise.right[i];
    }
    float const burst[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3e38f};
    std::size_t const at = 3 * quarter + quarter / 2;
    for (std::size_t i = 0; i < 8 && at + i < n; ++i) {
        s.left[at + i] = burst[i % 4];
        s.right[at + i] = burst[(i + 1) % 4];
    }
    for (std::size_t i = at + 8; i < at + quarter / 4 && i < n; ++i) {
        s.left[i] = noise.left[i];
        s.right[i] = noise.right[i];
    }
    return s;
}

// The hash of every run of changes over `edge_input`, in calls of 128 frames and in calls of sizes
// drawn from 1 to 300 by a fixed generator; NaNs are hashed as one. An effect whose noise can be seeded
// is seeded alike in every run, so that the hash does not follow how many noise tables the process
// made before.
template <int Type, std::size_t Runs>
std::uint64_t hash_edge_runs(std::vector<rig_change<distortion_rig::slot_rig<Type>>> const (&runs)[Runs])
{
    using rig_type = distortion_rig::slot_rig<Type>;
    auto const input = edge_input();
    fnv1a hash;
    for (auto const& changes : runs) {
        for (bool const random_sizes : {false, true}) {
            rig_type rig(48000, 0, 300);
            if constexpr (requires { rig.effect->seed_noise(1u); })
                rig.effect->seed_noise(1u);
            std::uint32_t seed = 12345u;
            juce::ScopedNoDenormals flushed;
            std::size_t next_change = 0;
            for (std::size_t at = 0; at < input.left.size();) {
                while (next_change < changes.size() && changes[next_change].at_frame <= at)
                    changes[next_change++].apply(rig);
                seed = seed * 1664525u + 1013904223u;
                unsigned const block = random_sizes ? 1u + (seed >> 8) % 300u : 128u;
                auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.left.size() - at));
                auto const part = rig.render(std::vector<float>(input.left.begin() + at, input.left.begin() + at + n),
                                             std::vector<float>(input.right.begin() + at, input.right.begin() + at + n), n);
                // A NaN's sign and payload are not fixed by the arithmetic as written (a compiler may swap
                // the operands of a sum, and which NaN of two comes out follows the operand order), so
                // every NaN counts alike.
                for (auto const* side : {&part.left, &part.right})
                    for (float const x : *side)
                        hash.add(x != x ? std::numeric_limits<float>::quiet_NaN() : x);
                at += n;
            }
        }
    }
    return hash.value;
}

} // namespace output_hash
