// The exact output of the four Dragonfly reverbs over the inputs at the edges of the arithmetic:
// lone impulses, negative zeros, subnormals, gapped noise and a burst of NaN and infinities, in calls
// of 128 frames and of sizes drawn from 1 to 300, at the defaults and at settings far from them (some
// moved mid-stream). The reverb library's loops are rewritten for speed with every bit kept; these
// hashes were taken from the code before those rewrites.

#include "effects/dragonfly/early_reflections.h"
#include "effects/dragonfly/hall.h"
#include "effects/dragonfly/plate.h"
#include "effects/dragonfly/room.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace p = qelm::parameters;

// Each test follows one path: a local struct of plain settings goes through a lambda that wraps it
// in a closure, the closures are listed with the frame they belong to as runs, and
// output_hash::hash_edge_runs folds a whole list of runs into one 64-bit number that is compared
// with a literal. The tests share no state, only these two aliases, and the slot type number picks
// the reverb. Since one number stands for three runs, a mismatch tells that some bit moved but not
// in which run.
template <int Type>
using rig = distortion_rig::slot_rig<Type>;
// Pairs a frame with a callable that takes the rig, so {9000, apply({...})} holds settings meant
// for frame 9000 of the run.
template <int Type>
using change = output_hash::rig_change<rig<Type>>;

TEST(dragonfly_pinned_edge_output, early_reflections)
{
    // Must be constexpr, as it is a template argument; for the same reason the lambdas below can
    // name rig<early> without capturing it.
    constexpr int early = 30;
    // Filled by position from braces: {10, 150, ...} means size 10 and width 150. All fields are
    // floats, so a reordered field still compiles and silently changes what the hash covers.
    struct setting {
        float size, width, low_cut, high_cut;
    };
    auto const apply = [](setting s) {
        // Captures s by copy, because the closure is stored in a run and called after apply has
        // returned; a reference to s would dangle.
        return [=](rig<early>& g) {
            auto& q = g.parameters;
            q.set<p::df_er_size>(s.size);
            q.set<p::df_er_width>(s.width);
            q.set<p::df_er_low_cut>(s.low_cut);
            q.set<p::df_er_high_cut>(s.high_cut);
        };
    };
    // The empty first entry is a run with no changes, which leaves the defaults in place. The
    // third moves size from 60 to 33 and width from 50 to 120 at frame 9000, while the reverb
    // still holds earlier input.
    std::vector<change<early>> const runs[] = {
        {},
        {{0, apply({10.0f, 150.0f, 55.349957f, 83.2131f})}},
        {{0, apply({60.0f, 50.0f, -80.0f, 131.21309f})}, {9000, apply({33.0f, 120.0f, 20.0f, 100.0f})}},
    };
    auto const hash = output_hash::hash_edge_runs<early>(runs);
    // The message is printed only on failure, in hex so that it can be compared with the literal
    // digit by digit.
    EXPECT_EQ(hash, 0xa9f9891bba8c0516ull) << "0x" << std::hex << hash;
}

TEST(dragonfly_pinned_edge_output, hall)
{
    constexpr int hall = 31;
    // Has no ducking threshold, so that parameter keeps its default in all three runs.
    struct setting {
        float decay, size, diffuse, spin, wander, modulation, low_cut, high_cut, low_x, high_x, low_mult, high_mult,
            predelay, width, early, send, late;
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
            // The second run gives low_x 86.36951 and high_x 83.2131, so the low crossover lies
            // above the high one there; in the third run they keep the usual order.
            q.set<p::df_hall_low_x_over>(s.low_x);
            q.set<p::df_hall_high_x_over>(s.high_x);
            q.set<p::df_hall_low_mult>(s.low_mult);
            q.set<p::df_hall_high_mult>(s.high_mult);
            q.set<p::df_hall_predelay>(s.predelay);
            q.set<p::df_hall_width>(s.width);
            // The three levels differ between steps: the third run starts with early -60, send -6
            // and late -3, then goes to -20, -60 and 0.
            q.set<p::df_hall_early>(s.early);
            q.set<p::df_hall_early_send>(s.send);
            q.set<p::df_hall_late>(s.late);
        };
    };
    std::vector<change<hall>> const runs[] = {
        {},
        {{0, apply({10.0f, 60.0f, 100.0f, 3.4868205f, 40.0f, 100.0f, -80.0f, 83.2131f, 86.36951f, 83.2131f, 2.5f, 1.2f,
                    0.0f, 150.0f, 0.0f, 0.0f, 0.0f})}},
        // The smallest size at full modulation, then no modulation and no diffusion at all.
        {{0, apply({0.1f, 10.0f, 100.0f, 3.4868205f, 40.0f, 100.0f, 55.349957f, 131.21309f, 55.349957f, 131.21309f,
                    0.5f, 0.2f, 100.0f, 50.0f, -60.0f, -6.0f, -3.0f})},
         {12000, apply({3.0f, 33.0f, 0.0f, -80.0f, 0.0f, 0.0f, 20.0f, 110.0f, 70.0f, 100.0f, 1.5f, 0.8f, 30.0f, 120.0f,
                        -20.0f, -60.0f, 0.0f})}},
    };
    auto const hash = output_hash::hash_edge_runs<hall>(runs);
    EXPECT_EQ(hash, 0x1d4e0466eef3db29ull) << "0x" << std::hex << hash;
}

TEST(dragonfly_pinned_edge_output, plate)
{
    constexpr int plate = 32;
    struct setting {
        float algorithm, predelay, decay, damp, low_cut, high_cut, width;
    };
    auto const apply = [](setting s) {
        return [=](rig<plate>& g) {
            auto& q = g.parameters;
            // The runs reach all three cores: the defaults use the simple one, 1 selects the
            // nested one and 2 the tank.
            q.set<p::df_plate_algorithm>(s.algorithm);
            q.set<p::df_plate_predelay>(s.predelay);
            q.set<p::df_plate_decay>(s.decay);
            q.set<p::df_plate_early_damp>(s.damp);
            q.set<p::df_plate_low_cut>(s.low_cut);
            q.set<p::df_plate_high_cut>(s.high_cut);
            q.set<p::df_plate_width>(s.width);
        };
    };
    // Both steps of the third run keep algorithm 2, so the change at frame 12000 moves predelay
    // (100 to 20), decay and the filters of a tank already running, without a switch of cores.
    std::vector<change<plate>> const runs[] = {
        {},
        {{0, apply({1.0f, 0.0f, 10.0f, 83.2131f, 55.349957f, 83.2131f, 150.0f})}},
        {{0, apply({2.0f, 100.0f, 0.1f, 131.21309f, -80.0f, 131.21309f, 50.0f})},
         {12000, apply({2.0f, 20.0f, 4.0f, 100.0f, 20.0f, 110.0f, 120.0f})}},
    };
    auto const hash = output_hash::hash_edge_runs<plate>(runs);
    EXPECT_EQ(hash, 0x1f71523f56313205ull) << "0x" << std::hex << hash;
}

TEST(dragonfly_pinned_edge_output, room)
{
    constexpr int room = 33;
    struct setting {
        float decay, size, diffuse, spin, wander, early_damp, late_damp, low_cut, high_cut, boost_freq, boost, predelay,
            width, early, send, late;
    };
    auto const apply = [](setting s) {
        return [=](rig<room>& g) {
            auto& q = g.parameters;
            q.set<p::df_room_decay>(s.decay);
            q.set<p::df_room_size>(s.size);
            q.set<p::df_room_diffuse>(s.diffuse);
            q.set<p::df_room_spin>(s.spin);
            q.set<p::df_room_wander>(s.wander);
            // Early and late damping are equal in every step but the last, where they are 100 and
            // 110; only that step can show the two being swapped.
            q.set<p::df_room_early_damp>(s.early_damp);
            q.set<p::df_room_late_damp>(s.late_damp);
            q.set<p::df_room_low_cut>(s.low_cut);
            q.set<p::df_room_high_cut>(s.high_cut);
            q.set<p::df_room_low_boost_freq>(s.boost_freq);
            q.set<p::df_room_low_boost>(s.boost);
            q.set<p::df_room_predelay>(s.predelay);
            q.set<p::df_room_width>(s.width);
            q.set<p::df_room_early>(s.early);
            q.set<p::df_room_early_send>(s.send);
            q.set<p::df_room_late>(s.late);
        };
    };
    // Low boost goes from its default to 100 in the second run, and from 0 to 30 mid-stream in the
    // third, where size also grows from 8 to 20 and diffusion starts from 0.
    std::vector<change<room>> const runs[] = {
        {},
        {{0, apply({10.0f, 32.0f, 100.0f, -8.51318f, 100.0f, 83.2131f, 83.2131f, -80.0f, 83.2131f, 84.05777f, 100.0f,
                    0.0f, 150.0f, 0.0f, 0.0f, 0.0f})}},
        {{0, apply({0.1f, 8.0f, 0.0f, -80.0f, 0.0f, 131.21309f, 131.21309f, 55.349957f, 131.21309f, 31.349958f, 0.0f,
                    100.0f, 50.0f, -60.0f, -6.0f, -3.0f})},
         {12000, apply({3.0f, 20.0f, 55.0f, -20.0f, 50.0f, 100.0f, 110.0f, 20.0f, 110.0f, 60.0f, 30.0f, 30.0f, 120.0f,
                        -20.0f, -60.0f, 0.0f})}},
    };
    auto const hash = output_hash::hash_edge_runs<room>(runs);
    EXPECT_EQ(hash, 0xe232c572f577f604ull) << "0x" << std::hex << hash;
}

} // namespace
