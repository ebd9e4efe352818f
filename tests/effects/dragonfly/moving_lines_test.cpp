// The four Dragonfly reverbs while the settings that resize their lines (size, predelay, wander) sweep
// their whole ranges: the lines now resize inside memory reserved at reset, and every output bit must
// stay what it was when each resize allocated fresh lines. The hashes were taken from that code.

#include "effects/dragonfly/early_reflections.h"
#include "effects/dragonfly/hall.h"
#include "effects/dragonfly/plate.h"
#include "effects/dragonfly/room.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace p = qelm::parameters;

// A setting swept as a triangle over its parameter's whole range, `period` samples up and down.
struct sweep {
    void (*set)(distortion_rig::parameter_set&, float);
    float start, end;
    double period;

    float at(std::size_t sample) const
    {
        double const phase = std::fmod(static_cast<double>(sample) / period, 1.0);
        double const up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
        return static_cast<float>(start + (end - start) * up);
    }
};

template <class Family>
sweep sweep_of(double period, float start = Family::description.range.start, float end = Family::description.range.end)
{
    return {[](distortion_rig::parameter_set& s, float v) { s.set<Family>(v); }, start, end, period};
}

// Every `step` samples each sweep moves on; the hash covers both outputs of the whole run.
template <int Type>
std::uint64_t hash_of_moving_run(std::vector<sweep> const& sweeps, unsigned block, std::size_t step = 384)
{
    distortion_rig::slot_rig<Type> rig(48000, 0, block);
    if constexpr (requires { rig.effect->seed_noise(1u); })
        rig.effect->seed_noise(1u);
    auto const left = output_hash::gapped_noise(72000, 63);
    auto const right = output_hash::gapped_noise(72000, 64);
    std::vector<output_hash::change> changes;
    for (std::size_t at = 0; at < left.size(); at += step)
        changes.push_back({at, [&sweeps, at](distortion_rig::parameter_set& s) {
                               for (auto const& w : sweeps)
                                   w.set(s, w.at(at));
                           }});
    return output_hash::hash_run(rig, left, right, block, changes);
}

TEST(dragonfly_moving_lines, output_bits_stay_pinned_while_the_line_sizes_sweep_their_ranges)
{
    struct hash_case {
        char const* what;
        std::uint64_t (*run)(unsigned block);
        std::uint64_t hashes[2]; // blocks of 128 and 77 frames
    };
    hash_case const cases[] = {
        {"early reflections: size",
         [](unsigned block) { return hash_of_moving_run<30>({sweep_of<p::df_er_size>(20000)}, block); },
         {0x97cf444330b63d1full, 0xcc90b406c0e7072dull}},
        {"hall: size, predelay, wander",
         [](unsigned block) {
             return hash_of_moving_run<31>({sweep_of<p::df_hall_size>(30000), sweep_of<p::df_hall_predelay>(17000),
                                            sweep_of<p::df_hall_wander>(11000)},
                                           block);
         },
         {0x44abb4ea036d4c7aull, 0xe7432c547a42c640ull}},
        {"plate, every algorithm: predelay",
         [](unsigned block) {
             return hash_of_moving_run<32>({sweep_of<p::df_plate_predelay>(13000),
                                            sweep_of<p::df_plate_algorithm>(72000, 0.0f, 2.99f)},
                                           block);
         },
         {0x7413a80034d83925ull, 0xb11a6197b0986961ull}},
        {"room: size, predelay",
         [](unsigned block) {
             return hash_of_moving_run<33>({sweep_of<p::df_room_size>(25000), sweep_of<p::df_room_predelay>(9000)},
                                           block);
         },
         {0x3ca1bb571a3bfd1ull, 0x75a8a71b83f1e6f2ull}},
    };
    unsigned const blocks[2] = {128, 77};
    for (auto const& c : cases) {
        for (int b = 0; b < 2; ++b) {
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << blocks[b]);
            auto const hash = c.run(blocks[b]);
            EXPECT_EQ(hash, c.hashes[b]) << "0x" << std::hex << hash;
        }
    }
}

} // namespace
