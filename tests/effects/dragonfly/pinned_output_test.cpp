// The exact output of the hall and the room over loud and quiet noise with silences and over lone
// clicks, at their defaults and at settings far from them (some moved mid-stream), in calls
// of fixed sizes and of sizes drawn at random: a change detector for rewrites of their loops that must
// keep every bit, beside the laws the other tests check.

#include "effects/dragonfly/hall.h"
#include "effects/dragonfly/room.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace p = qelm::parameters;

template <int Type>
using rig = distortion_rig::slot_rig<Type>;
template <int Type>
using change = output_hash::rig_change<rig<Type>>;

constexpr std::uint32_t largest_block = 512;

// Clicks of both signs, apart far enough for each tail to ring well down, the right channel's
// placed apart from the left's.
distortion_rig::stereo clicks(std::size_t n)
{
    distortion_rig::stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    for (std::size_t at = 0; at < n; at += 9001) {
        s.left[at] = 1.0f;
        if (at + 4500 < n)
            s.right[at + 4500] = -0.5f;
    }
    return s;
}

// Call sizes 1 .. largest_block drawn from a fixed generator, so that the run is the same every time.
std::vector<unsigned> random_blocks(std::size_t total, std::uint32_t seed)
{
    std::vector<unsigned> sizes;
    for (std::size_t at = 0; at < total;) {
        seed = seed * 1664525u + 1013904223u;
        auto const n = static_cast<unsigned>(1 + (seed >> 8) % largest_block);
        sizes.push_back(n);
        at += n;
    }
    return sizes;
}

// One run of `input` in calls of the given sizes through a fresh slot, its noise seeded, both outputs
// added to `hash`.
template <int Type>
void add_run(output_hash::fnv1a& hash, distortion_rig::stereo const& input, std::vector<unsigned> const& sizes,
             std::vector<change<Type>> const& changes)
{
    rig<Type> r(48000, 0, largest_block);
    if constexpr (requires { r.effect->seed_noise(1u); })
        r.effect->seed_noise(1u);
    distortion_rig::stereo out{input.left, input.right};
    std::size_t next_change = 0;
    std::size_t at = 0;
    for (std::size_t call = 0; at < input.left.size(); ++call) {
        while (next_change < changes.size() && changes[next_change].at_frame <= at)
            changes[next_change++].apply(r);
        auto const n = static_cast<unsigned>(std::min<std::size_t>(sizes[call % sizes.size()], input.left.size() - at));
        auto const part = r.render(std::vector<float>(input.left.begin() + at, input.left.begin() + at + n),
                                   std::vector<float>(input.right.begin() + at, input.right.begin() + at + n), n);
        std::copy(part.left.begin(), part.left.end(), out.left.begin() + at);
        std::copy(part.right.begin(), part.right.end(), out.right.begin() + at);
        at += n;
    }
    hash.add(out.left);
    hash.add(out.right);
}

template <int Type, std::size_t Runs>
std::uint64_t hash_of(std::vector<change<Type>> const (&runs)[Runs])
{
    std::size_t const n = 24000;
    auto const loud = output_hash::stereo_gapped_noise(n, 1.0f, 31);
    auto const quiet = output_hash::stereo_gapped_noise(n, 0.002f, 37);
    auto const lone = clicks(n);
    std::vector<std::vector<unsigned>> const calls = {{1}, {7}, {128}, {333}, random_blocks(n, 5)};
    output_hash::fnv1a hash;
    for (auto const& changes : runs)
        for (auto const* input : {&loud, &quiet, &lone})
            for (auto const& sizes : calls)
                add_run<Type>(hash, *input, sizes, changes);
    return hash.value;
}

TEST(dragonfly_pinned_output, hall_output_bits_are_pinned)
{
    constexpr int hall = 31;
    struct setting {
        float decay, size, diffuse, spin, wander, modulation, low_cut, high_cut, low_x, high_x, low_mult, high_mult,
            predelay, width, duck;
    };
    auto const apply = [](setting s) {
        return [=](rig<hall>& g) {
            auto& q = g.parameters;
            q.set<p::df_hall_decay>(s.decay);
            q.set<p::df_hall_size>(s.size);
            q.set<p::df_hall_diffuse>(s.diffuse);
            q.set<p::df_hall_spin>(s.spin);
            q.set<p::df_hall_wander>(s.wander);
            q.set<p::df_hall_modulation>(s.modulation);
            q.set<p::df_hall_low_cut>(s.low_cut);
            q.set<p::df_hall_high_cut>(s.high_cut);
            q.set<p::df_hall_low_x_over>(s.low_x);
            q.set<p::df_hall_high_x_over>(s.high_x);
            q.set<p::df_hall_low_mult>(s.low_mult);
            q.set<p::df_hall_high_mult>(s.high_mult);
            q.set<p::df_hall_predelay>(s.predelay);
            q.set<p::df_hall_width>(s.width);
            q.set<p::df_hall_ducking_threshold>(s.duck);
            q.set<p::df_hall_early>(0.0f);
            q.set<p::df_hall_early_send>(-6.0f);
            q.set<p::df_hall_late>(0.0f);
        };
    };
    std::vector<change<hall>> const runs[] = {
        {},
        {{0, apply({10.0f, 60.0f, 100.0f, 3.4868205f, 40.0f, 100.0f, -80.0f, 83.2131f, 86.36951f, 83.2131f, 2.5f, 1.2f,
                    0.0f, 150.0f, -40.0f})}},
        {{0, apply({0.1f, 10.0f, 0.0f, -80.0f, 0.0f, 0.0f, 55.349957f, 131.21309f, 55.349957f, 131.21309f, 0.5f, 0.2f,
                    100.0f, 50.0f, 12.0f})},
         {11000, apply({3.0f, 33.0f, 55.0f, 0.0f, 20.0f, 50.0f, 20.0f, 110.0f, 70.0f, 100.0f, 1.5f, 0.8f, 30.0f, 120.0f,
                        -10.0f})}},
        // The smallest size at full modulation: the network's short all-passes swing their reads over
        // the samples just written.
        {{0, apply({4.0f, 10.0f, 100.0f, 3.4868205f, 40.0f, 100.0f, 20.0f, 131.21309f, 79.34996f, 116.90135f, 1.0f,
                    0.6f, 0.0f, 100.0f, 12.0f})},
         {13000, apply({4.0f, 25.0f, 100.0f, 3.4868205f, 40.0f, 100.0f, 20.0f, 131.21309f, 79.34996f, 116.90135f,
                        1.0f, 0.6f, 0.0f, 100.0f, 12.0f})}},
    };
    auto const hash = hash_of<hall>(runs);
    EXPECT_EQ(hash, 0x9a98d959ed731d08ull) << "0x" << std::hex << hash;
}

TEST(dragonfly_pinned_output, room_output_bits_are_pinned)
{
    constexpr int room = 33;
    struct setting {
        float decay, size, diffuse, spin, wander, early_damp, late_damp, low_cut, high_cut, boost_freq, boost, predelay,
            width, duck;
    };
    auto const apply = [](setting s) {
        return [=](rig<room>& g) {
            auto& q = g.parameters;
            q.set<p::df_room_decay>(s.decay);
            q.set<p::df_room_size>(s.size);
            q.set<p::df_room_diffuse>(s.diffuse);
            q.set<p::df_room_spin>(s.spin);
            q.set<p::df_room_wander>(s.wander);
            q.set<p::df_room_early_damp>(s.early_damp);
            q.set<p::df_room_late_damp>(s.late_damp);
            q.set<p::df_room_low_cut>(s.low_cut);
            q.set<p::df_room_high_cut>(s.high_cut);
            q.set<p::df_room_low_boost_freq>(s.boost_freq);
            q.set<p::df_room_low_boost>(s.boost);
            q.set<p::df_room_predelay>(s.predelay);
            q.set<p::df_room_width>(s.width);
            q.set<p::df_room_ducking_threshold>(s.duck);
            q.set<p::df_room_early>(0.0f);
            q.set<p::df_room_early_send>(-6.0f);
            q.set<p::df_room_late>(0.0f);
        };
    };
    std::vector<change<room>> const runs[] = {
        {},
        {{0, apply({10.0f, 32.0f, 100.0f, -8.51318f, 100.0f, 83.2131f, 83.2131f, -80.0f, 83.2131f, 84.05777f, 100.0f,
                    0.0f, 150.0f, -40.0f})}},
        {{0, apply({0.1f, 8.0f, 0.0f, -80.0f, 0.0f, 131.21309f, 131.21309f, 55.349957f, 131.21309f, 31.349958f, 0.0f,
                    100.0f, 50.0f, 12.0f})},
         {11000, apply({3.0f, 20.0f, 55.0f, -20.0f, 50.0f, 100.0f, 110.0f, 20.0f, 110.0f, 60.0f, 30.0f, 30.0f, 120.0f,
                        -10.0f})}},
    };
    auto const hash = hash_of<room>(runs);
    EXPECT_EQ(hash, 0x137a818d1c737587ull) << "0x" << std::hex << hash;
}

} // namespace
