// ":Reverb Qelm TurboMyrtok MV1" through its slot: the exact output of the whole unit (input conditioning,
// resampling at the unit's clock, the converter modes, the programs and the mix) over pinned inputs, for
// rewrites of the frame or the programs that must keep every bit.

#include "emulations/emulation_effects.h"

#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace p = qelm::parameters;

// Loud and quiet gapped noise, impulses, signed zeros, subnormals and a non-finite burst, at the defaults
// and with the settings moved: each interpolation kind, modulation that starts and ends mid-stream (the
// depth gliding to and from 0), other programs, clocks, converter modes, clippers, shelves, dynamics, the
// pass-through and a future choice, in calls of fixed and drawn sizes.
TEST(mv1_slot, output_bits_are_pinned)
{
    using slot = distortion_rig::slot_rig<54>;
    using change = output_hash::rig_change<slot>;
    struct setting {
        float program, size, dry, wet, predelay, modtype, mod_rate, mod_amount, clock, stereo, lf, hf, dyn_threshold,
            dyn_speed, in_peak, clipper, mode, aa;
    };
    auto const apply = [](setting s) {
        return [=](slot& g) {
            auto& q = g.parameters;
            q.set<p::redidede_algorithm>(s.program);
            q.set<p::redidede_size>(s.size);
            q.set<p::redidede_dry>(s.dry);
            q.set<p::redidede_wet>(s.wet);
            q.set<p::redidede_predelay>(s.predelay);
            q.set<p::redidede_modtype>(s.modtype);
            q.set<p::redidede_mod_rate>(s.mod_rate);
            q.set<p::redidede_mod_amount>(s.mod_amount);
            q.set<p::redidede_clock>(s.clock);
            q.set<p::redidede_stereo>(s.stereo);
            q.set<p::redidede_lf>(s.lf);
            q.set<p::redidede_hf>(s.hf);
            q.set<p::redidede_dyn_threshold>(s.dyn_threshold);
            q.set<p::redidede_dyn_speed>(s.dyn_speed);
            q.set<p::redidede_in_peak_level>(s.in_peak);
            q.set<p::redidede_in_clipper_type>(s.clipper);
            q.set<p::redidede_mode>(s.mode);
            q.set<p::redidede_aa>(s.aa);
        };
    };
    setting const defaults{0, 100, 0, 0, 0, 0, 50, 0, 3, 100, 100, 100, 0, 10, 0, 0, 0, 0};
    setting modulated = defaults;
    modulated.modtype = 3;
    modulated.mod_rate = 100;
    modulated.mod_amount = 100;
    setting const moved{6, 200, -6, 6, 30, 9, 80, 60, 5, -50, 20, 180, -30, -60, 12, 1, 1, 1};
    setting const other{20, 25, -120, -3, 5, 17, 10, 40, 0, 30, 0, 200, -60, 100, -20, 0, 3, 2};
    setting const floats{2, 150, 0, 0, 0, 1, 30, 80, 4, 0, 50, 60, -10, -100, 36, 1, 5, 3};
    setting const gated{51, 120, -12, 0, 12, 25, 60, 20, 2, 100, 100, 0, 0, 10, -36, 0, 8, 0};
    setting const others{63, 100, 0, 0, 0, 40, 50, 0, 10, 100, 100, 100, 0, 10, 0, 0, 20, 0};
    setting const future{70, 100, 0, 0, 0, 0, 50, 0, 3, 100, 100, 100, 0, 10, 0, 0, 0, 0};
    std::vector<change> const runs[] = {
        {},
        {{0, apply(modulated)}, {9000, apply(defaults)}},
        {{0, apply(moved)}, {8000, apply(other)}, {16000, apply(floats)}},
        {{0, apply(gated)}, {7000, apply(others)}, {14000, apply(future)}, {19000, apply(modulated)}},
    };
    auto const loud = output_hash::stereo_gapped_noise(30000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 23);
    auto const hash = output_hash::hash_runs<54>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x21d92c90d7510da7ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<54>(runs);
    EXPECT_EQ(edges, 0x5f77f56fa66b4d6aull) << std::hex << edges;
}

} // namespace
