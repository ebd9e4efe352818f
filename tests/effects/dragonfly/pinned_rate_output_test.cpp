// The exact output of the hall and the room at host rates other than 48 kHz, where their lines are
// shorter or longer than any 48 kHz setting makes them: at 8 kHz and the smallest size some tank and
// diffuser lines hold fewer samples than one call, so the paths that run a call stage by stage must
// give way to the frame-by-frame ones there. Edge inputs, calls of 32 frames and of sizes drawn from
// 1 to 300, at the smallest, the default and the largest size; a change detector for rewrites that
// must keep every bit. At 8 kHz the hall's default high crossover (7 kHz) lies beyond half the rate,
// where its shelves take their flat limit.

#include "effects/dragonfly/hall.h"
#include "effects/dragonfly/room.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

namespace p = qelm::parameters;

template <int Type>
using rig = distortion_rig::slot_rig<Type>;

// Both outputs of `input` through a fresh slot at `rate`, its noise seeded, in calls of 32 frames or
// of drawn sizes, the size set before the first call; every NaN counts alike.
template <int Type, class SetSize>
void add_run(output_hash::fnv1a& hash, distortion_rig::stereo const& input, std::uint32_t rate, bool random_sizes,
             SetSize&& set_size)
{
    rig<Type> r(rate, 0, 300);
    if constexpr (requires { r.effect->seed_noise(1u); })
        r.effect->seed_noise(1u);
    set_size(r.parameters);
    juce::ScopedNoDenormals flushed;
    std::uint32_t seed = 777u;
    for (std::size_t at = 0; at < input.left.size();) {
        seed = seed * 1664525u + 1013904223u;
        unsigned const block = random_sizes ? 1u + (seed >> 8) % 300u : 32u;
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.left.size() - at));
        auto const part = r.render(std::vector<float>(input.left.begin() + at, input.left.begin() + at + n),
                                   std::vector<float>(input.right.begin() + at, input.right.begin() + at + n), n);
        for (auto const* side : {&part.left, &part.right})
            for (float const x : *side)
                hash.add(x != x ? std::numeric_limits<float>::quiet_NaN() : x);
        at += n;
    }
}

template <int Type, class Family>
std::uint64_t hash_over_rates(float const (&sizes)[3])
{
    auto const input = output_hash::edge_input(12000);
    output_hash::fnv1a hash;
    for (std::uint32_t const rate : {8000u, 22050u, 96000u})
        for (float const size : sizes)
            for (bool const random_sizes : {false, true})
                add_run<Type>(hash, input, rate, random_sizes,
                              [size](distortion_rig::parameter_set& s) { s.set<Family>(size); });
    return hash.value;
}

TEST(dragonfly_pinned_rate_output, hall_and_room_output_bits_are_pinned_at_other_rates)
{
    float const hall_sizes[3] = {p::df_hall_size::description.range.start, 20.0f,
                                 p::df_hall_size::description.range.end};
    float const room_sizes[3] = {p::df_room_size::description.range.start, 12.0f,
                                 p::df_room_size::description.range.end};
    auto const hall = hash_over_rates<31, p::df_hall_size>(hall_sizes);
    auto const room = hash_over_rates<33, p::df_room_size>(room_sizes);
    EXPECT_EQ(hall, 0x0fe6fe210e72b4c1ull) << "0x" << std::hex << hall;
    EXPECT_EQ(room, 0x169b2cf83f58cc1dull) << "0x" << std::hex << room;
}

} // namespace
