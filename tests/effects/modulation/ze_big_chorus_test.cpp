/*
 * Checks the seven-unit chorus in two ways: against laws worked out here, and against pinned
 * hashes of its output. The law tests read a unit's delay and gain from the effect, compare the
 * steady response to a tone with a complex transfer function for each of the twelve wirings, and
 * look for silence after a restart and for peaks within full scale. The hash tests run long
 * streams through one rig while settings change between segments or mid-stream, so they also cover
 * state carried across a change. When a hash fails and the laws still hold, the bits have moved
 * but the structure has not.
 */
#include "effects/modulation/ze_big_chorus.h"

#include "support/modulation_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using namespace modulation_kit;
namespace p = qelm::parameters;
using cplx = std::complex<double>;

// The rigs below are built without a rate, and the delays are checked in samples as milliseconds
// times 48, so both rely on this rate.
constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

// A 32-bit congruential generator whose overflow wraps by design. Its top 24 bits, divided by 2^23
// and lowered by 1, give values from -1 up to just below 1, so no sample exceeds `amplitude`, and
// the same seed repeats the same noise.
std::vector<float> noise(std::size_t n, double amplitude, unsigned seed = 1)
{
    std::vector<float> x(n);
    std::uint32_t s = seed;
    for (auto& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(amplitude * (static_cast<double>(s >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

TEST(ze_big_chorus, unit_a3_sweeps_fifteen_plus_minus_six_point_seven_five_ms)
{
    // A3 has no static or modulation spread: base 15 ms, swing 90 % x 0.005 x 15 ms = 6.75 ms.
    slot_rig<27> rig;
    rig.deliver();
    EXPECT_NEAR(rig.effect->delay_offset(0, 3), (15.0 - 6.75) * 48.0, 1e-9);
    EXPECT_NEAR(rig.effect->delay_depth(0, 3), 2.0 * 6.75 * 48.0, 1e-9);

    // Sped up to 1 Hz its smoothed delay stays inside the sweep and reaches both ends.
    rig.parameters.set<p::zebigchorus3_rate>(1.0f);
    auto const x = noise(32, 0.1);
    // 9000 calls of 32 frames make 6 s. The first second is skipped, which leaves five sweeps at 1
    // Hz, enough to meet both ends. In samples the sweep runs from 396 to 1044: one sample of
    // slack is allowed outside it, while the smoothing may keep the delay 5 % short of the lower
    // end and 3 % short of the upper.
    double lowest = HUGE_VAL, highest = 0.0;
    for (int i = 0; i < 48000 * 6 / 32; ++i) {
        rig.render(x, 32);
        if (i > 48000 / 32) { // past the first glide from the reset
            lowest = std::min(lowest, rig.effect->unit_delay(0, 3));
            highest = std::max(highest, rig.effect->unit_delay(0, 3));
        }
    }
    EXPECT_GE(lowest, 8.25 * 48.0 - 1.0);
    EXPECT_LE(highest, 21.75 * 48.0 + 1.0);
    EXPECT_LT(lowest, 8.25 * 48.0 * 1.05);
    EXPECT_GT(highest, 21.75 * 48.0 * 0.97);
}

TEST(ze_big_chorus, the_twelve_wirings_follow_their_kernels)
{
    // Everything still (no delay modulation, rates 0, g0 = g1): unit j is a Schroeder all-pass
    // (g + D) / (1 + g D) around its line D = z^-(i+1) ((1 - f) + f z^-1), i + f = its base delay
    // 10 ms x 48 x (1 + s1) in samples (the line is written before it is read, one sample late). A unit
    // nested around C is (g + D C) / (1 + g D C). Small signals see the input gain 2/3 and the soft
    // clipper's slope 1.5: overall the kernel itself.
    double const s1[7] = {-0.7, -0.5, -0.33, 0.0, 0.3, 0.63, 0.98};
    // 0.5 is exact in float, so the gain the effect receives and the one in the model are the same
    // number. The static spread stays at its default, and the model applies s1 in full, so a
    // changed default would shift the expected delays.
    double const g = 0.5;
    for (int algorithm = 0; algorithm < 12; ++algorithm) {
        for (double hz : {300.0, 2000.0}) {
            double const at = whole_period_hz(hz, rate);
            cplx const z1 = std::polar(1.0, -2.0 * pi * at / rate);
            double gains[7];
            for (double& v : gains)
                v = static_cast<float>(g);
            auto scale = [&](std::initializer_list<int> which, double by) {
                for (int j : which)
                    gains[j] *= by;
            };
            // Some wirings run certain units at a reduced gain, and algorithm 10 flips the sign of
            // three. The factors have to be in place before `ap` and `nest` are called, because
            // those read `gains` by reference. Algorithms 0, 3, 4, 5 and 11 use g as it is.
            switch (algorithm) {
            case 1: case 6: scale({2, 3, 5}, 0.7); break;
            case 2: scale({4, 5}, 0.7); break;
            case 7: scale({2, 3, 6}, 0.7); break;
            case 8: case 9: scale({6}, 0.7); break;
            case 10: scale({1, 3, 5}, -1.0); break;
            default: break;
            }
            // Unit 2 has v = 480 x 0.67 = 321.6, so i = 321 and the line is 0.4 z^-322 + 0.6
            // z^-323. Rounding around a whole v does no harm: just below 144 the fraction is
            // almost 1 and the result still tends to z^-145, the same as at 144.
            auto line = [&](int j) {
                double const v = 10.0f * 0.001 * rate * (1.0 + s1[j]);
                double const i = std::floor(v);
                return std::pow(z1, i + 1.0) * ((1.0 - (v - i)) + (v - i) * z1);
            };
            auto ap = [&](int j, cplx v) { return v * (gains[j] + line(j)) / (1.0 + gains[j] * line(j)); };
            // `v` is the signal entering the unit and `inner` the response of what sits inside its
            // loop beside the delay line. With `inner` = 1 this is the plain all-pass above.
            auto nest = [&](int j, cplx v, cplx inner) {
                return v * (gains[j] + line(j) * inner) / (1.0 + gains[j] * line(j) * inner);
            };
            auto chain = [&](std::initializer_list<int> js) {
                cplx h = 1.0;
                for (int j : js)
                    h = ap(j, h);
                return h;
            };
            cplx const one = 1.0;
            cplx h;
            // Each wiring uses all seven units exactly once. Everything stands still, so the units
            // are linear and fixed and a series is a plain product: the nesting and the signs
            // matter here, the order within a chain does not.
            switch (algorithm) {
            case 0: h = chain({0, 1, 2, 3, 4, 5, 6}); break;
            case 1: h = ap(6, nest(5, nest(3, nest(2, one, chain({0})), chain({1})), chain({4}))); break;
            case 2: h = ap(6, nest(5, nest(4, one, chain({0, 2})), chain({1, 3}))); break;
            case 3: h = 0.377 * (ap(0, one) - 0.7 * ap(1, one) + 1.4 * ap(2, one) + ap(3, one) + 0.5 * ap(4, one)
                                  + ap(5, one) - 1.5 * ap(6, one)); break;
            case 4: h = 0.447 * (ap(0, one) + ap(1, one) - ap(2, one) - ap(3, one) + ap(4, one)) * chain({5, 6}); break;
            case 5: h = 0.5 * (chain({0, 2}) + chain({1, 3}) - chain({4, 5}) + ap(6, one)); break;
            case 6: h = 0.5 * (nest(2, one, chain({0})) + nest(3, one, chain({1})) - nest(5, one, chain({4})) + ap(6, one)); break;
            case 7: h = 0.7 * nest(6, nest(2, one, chain({0})) - nest(3, one, chain({1})), chain({4, 5})); break;
            case 8: h = nest(6, one, chain({0, 1, 2, 3, 4, 5})); break;
            case 9: h = nest(6, chain({0, 1}), chain({2, 3, 4, 5})); break;
            case 10: {
                // Each stage adds two branches and feeds the next, the first being the dry signal
                // plus unit 0. Multiplied out that is 2^4 = 16 paths, and 0.25 is 1 / sqrt 16.
                // Algorithm 11 below likewise has 2^7 = 128 paths and the factor 1 / sqrt 128.
                cplx const a = 1.0 + ap(0, one);
                cplx const b = a * (ap(1, one) + ap(2, one));
                cplx const c = b * (ap(3, one) + ap(4, one));
                h = 0.25 * c * (ap(5, one) + ap(6, one));
                break;
            }
            default:
                h = 1.0;
                for (int j = 0; j < 7; ++j)
                    h = h * (1.0 + ap(j, one));
                h *= 0.08838834764831843;
                break;
            }
            slot_rig<27> rig;
            rig.parameters.set<p::zebigchorus3_algo>(static_cast<float>(algorithm));
            rig.parameters.set<p::zebigchorus3_delay>(10.0f);
            rig.parameters.set<p::zebigchorus3_dmod>(0.0f);
            rig.parameters.set<p::zebigchorus3_rate>(0.0f);
            rig.parameters.set<p::zebigchorus3_grate>(0.0f);
            rig.parameters.set<p::zebigchorus3_g0>(static_cast<float>(g));
            rig.parameters.set<p::zebigchorus3_g1>(static_cast<float>(g));
            // The first second lets the all-pass loops and the parameter glides settle, and only
            // the last 9600 samples are measured. Dividing by the same component of the input
            // removes the tone's own level and phase, leaving the complex gain. The tolerance is
            // absolute for gains up to 1 and relative above.
            auto const x = sine(at, rate, 48000 + 9600, 0.001);
            auto const out = rig.render(x);
            cplx const got = component(out.left, 48000, 9600, at, rate) / component(x, 48000, 9600, at, rate);
            EXPECT_LT(std::abs(got - h), 2e-3 * std::max(1.0, std::abs(h))) << "algorithm " << algorithm << " at " << hz;
        }
    }
}

TEST(ze_big_chorus, an_algorithm_change_or_a_long_delay_jump_restarts_from_silence)
{
    struct case_ {
        std::function<void(slot_rig<27>&)> change;
        bool restarts;
        char const* what;
    };
    // The delay starts at 15 ms, so these cases bracket the limit: a step of 10 ms glides and one
    // of 10.5 ms restarts. The last case proves that the lines still ring into the silence when
    // nothing changes; without it an effect that was always silent would pass.
    for (auto const& c : {case_{[](auto& r) { r.parameters.template set<p::zebigchorus3_algo>(7.0f); }, true, "algorithm"},
                          case_{[](auto& r) { r.parameters.template set<p::zebigchorus3_delay>(25.5f); }, true, "delay +10.5"},
                          case_{[](auto& r) { r.parameters.template set<p::zebigchorus3_delay>(25.0f); }, false, "delay +10"},
                          case_{[](auto&) {}, false, "nothing"}}) {
        slot_rig<27> rig;
        rig.render(noise(24000, 0.5));
        c.change(rig);
        // Silent input means that whatever comes out was stored before the change. A restart must
        // therefore give exactly zero, not merely a small value.
        auto const out = rig.render(std::vector<float>(4800, 0.0f));
        if (c.restarts)
            EXPECT_EQ(peak(out.left), 0.0f) << c.what;
        else
            EXPECT_GT(peak(out.left), 1e-3f) << c.what;
    }
}

TEST(ze_big_chorus, the_output_stays_within_full_scale)
{
    for (int algorithm = 0; algorithm < 12; ++algorithm) {
        slot_rig<27> rig;
        rig.parameters.set<p::zebigchorus3_algo>(static_cast<float>(algorithm));
        rig.parameters.set<p::zebigchorus3_gain>(12.0f);
        rig.parameters.set<p::zebigchorus3_g0>(0.95f);
        rig.parameters.set<p::zebigchorus3_g1>(-0.95f);
        rig.parameters.set<p::zebigchorus3_rate>(1.0f);
        auto out = rig.render(noise(24000, 1.0, 7), 57);
        // The gains' glide overshoots a jump from one end of their range to the other by some 90 %.
        rig.parameters.set<p::zebigchorus3_g0>(-0.95f);
        rig.parameters.set<p::zebigchorus3_g1>(0.95f);
        // 750 calls of 64 frames give one second after the swap, and the gains are read after each
        // call to catch the overshoot. They must stay within 0.95 even then, since an all-pass
        // loop whose gain reaches 1 no longer decays.
        auto const loud = noise(64, 1.0, 8);
        std::vector<float> after_l, after_r;
        double largest_gain = 0.0;
        for (int b = 0; b < 750; ++b) {
            auto const o = rig.render(loud, 64);
            after_l.insert(after_l.end(), o.left.begin(), o.left.end());
            after_r.insert(after_r.end(), o.right.begin(), o.right.end());
            for (int j = 0; j < 7; ++j)
                largest_gain = std::max(largest_gain, std::abs(rig.effect->unit_gain(0, j)));
        }
        EXPECT_LE(largest_gain, 0.95) << algorithm;
        struct {
            std::vector<float> left, right;
        } const after{after_l, after_r};
        // Both stretches are joined so that one peak covers the time before and after the swap.
        // The lower limit of 0.5 keeps a muted effect from passing.
        out.left.insert(out.left.end(), after.left.begin(), after.left.end());
        out.right.insert(out.right.end(), after.right.begin(), after.right.end());
        EXPECT_LE(peak(out.left), 1.0f) << algorithm;
        EXPECT_LE(peak(out.right), 1.0f) << algorithm;
        EXPECT_GT(peak(out.left), 0.5f) << algorithm;
        EXPECT_TRUE(all_clean(out.left));
    }
}

} // namespace

namespace {

// The output of a case, hashed: the effect fed gapped noise in blocks of `block` frames, with `step`
// changing settings before each segment of `segment` frames.
std::uint64_t hashed_run(unsigned block, std::size_t segment, int segments,
                         std::function<void(slot_rig<27>&, int)> const& step)
{
    // The hash sees every bit, so subnormals have to be flushed the same way on each run.
    juce::ScopedNoDenormals flushed;
    slot_rig<27> rig;
    auto const left = output_hash::periodic_gapped_noise(segment * segments, 1);
    auto const right = output_hash::periodic_gapped_noise(segment * segments, 2);
    std::uint64_t h = output_hash::start;
    // One rig serves all segments, so delay lines and sweeps carry over from one to the next. Left
    // and right are hashed segment by segment, which makes the hash depend on the segment length
    // too. The callers' 6000 frames are no multiple of 7, 64 or 333, so a segment does not split
    // into whole calls.
    for (int s = 0; s < segments; ++s) {
        step(rig, s);
        std::vector<float> const l(left.begin() + s * segment, left.begin() + (s + 1) * segment);
        std::vector<float> const r(right.begin() + s * segment, right.begin() + (s + 1) * segment);
        auto const out = rig.render(l, r, block);
        output_hash::add(h, out.left);
        output_hash::add(h, out.right);
    }
    return h;
}

} // namespace

TEST(ze_big_chorus, output_is_bit_exact_over_settings_and_block_sizes)
{
    // Pinned from the straightforward per-unit code: a faster loop must give these bits exactly.
    struct case_ {
        char const* what;
        unsigned block;
        int segments;
        std::function<void(slot_rig<27>&, int)> step;
        std::uint64_t hash;
    };
    case_ const cases[] = {
        {"defaults", 64, 4, [](auto&, int) {}, 0xa35bcc9063b162d1},
        {"every algorithm in turn", 7, 12,
         [](auto& r, int s) { r.parameters.template set<p::zebigchorus3_algo>(static_cast<float>(s)); },
         0x150a31e99c011d53},
        {"fast, loud, gains swung end to end", 333, 6,
         [](auto& r, int s) {
             // The wiring alternates every segment and the gains follow a cycle of three, so the
             // six segments meet each combination once.
             r.parameters.template set<p::zebigchorus3_algo>(static_cast<float>(s % 2 == 0 ? 8 : 11));
             r.parameters.template set<p::zebigchorus3_gain>(12.0f);
             r.parameters.template set<p::zebigchorus3_rate>(1.0f);
             r.parameters.template set<p::zebigchorus3_grate>(1.0f);
             r.parameters.template set<p::zebigchorus3_g0>(s % 3 == 0 ? 0.95f : -0.95f);
             r.parameters.template set<p::zebigchorus3_g1>(s % 3 == 0 ? -0.95f : 0.95f);
         },
         0x98e64719e38a0847},
        {"delay glides and spreads", 1, 5,
         [](auto& r, int s) {
             r.parameters.template set<p::zebigchorus3_algo>(static_cast<float>(3 + s));
             r.parameters.template set<p::zebigchorus3_delay>(15.0f + 4.0f * static_cast<float>(s));
             r.parameters.template set<p::zebigchorus3_dmod>(100.0f - 20.0f * static_cast<float>(s));
             r.parameters.template set<p::zebigchorus3_dispstatic>(0.25f * static_cast<float>(s));
             r.parameters.template set<p::zebigchorus3_dispmod>(1.0f - 0.2f * static_cast<float>(s));
             r.parameters.template set<p::zebigchorus3_ratedisp>(0.2f * static_cast<float>(s));
             r.parameters.template set<p::zebigchorus3_gratedisp>(1.0f - 0.2f * static_cast<float>(s));
         },
         0x8825d8fb0cbd592},
        {"longest delay, algorithm 10", 64, 3,
         [](auto& r, int s) {
             r.parameters.template set<p::zebigchorus3_algo>(10.0f);
             // The step from 100 to 95 ms lies within the 10 ms that glides, so the lines keep
             // their contents while the delay moves.
             r.parameters.template set<p::zebigchorus3_delay>(s == 0 ? 100.0f : 95.0f);
             r.parameters.template set<p::zebigchorus3_gain>(-6.0f);
         },
         0x25d8fa8c27a5fdea},
    };
    // The run in the message is evaluated only on a failure, where it prints the new hash.
    for (auto const& c : cases)
        EXPECT_EQ(hashed_run(c.block, 6000, c.segments, c.step), c.hash)
            << c.what << ": 0x" << std::hex << hashed_run(c.block, 6000, c.segments, c.step);
}

namespace {

// The exact output of the slot over loud and quiet noise with its silences, through every wiring, with
// the sweeps, gains and delay moved mid-stream (a jump past the restart's reach among them), in calls of
// 1, 7, 64 and 333 frames, and over impulses, signed zeros, subnormals and a non-finite burst in calls
// of fixed and drawn sizes: a change detector beside the laws above.
TEST(ze_big_chorus, output_bits_are_pinned)
{
    using rig = distortion_rig::slot_rig<27>;
    using change = output_hash::rig_change<rig>;
    // The settings below are filled in by position and all are floats, so reordering these fields
    // would compile and silently change the runs. Note that g1 comes before g0.
    struct setting {
        float algorithm, gain, delay, dmod, disp_static, disp_mod, rate, rate_disp, grate, grate_disp, g1, g0;
    };
    auto const apply = [](setting s) {
        return [=](rig& g) {
            auto& q = g.parameters;
            q.set<p::zebigchorus3_algo>(s.algorithm);
            q.set<p::zebigchorus3_gain>(s.gain);
            q.set<p::zebigchorus3_delay>(s.delay);
            q.set<p::zebigchorus3_dmod>(s.dmod);
            q.set<p::zebigchorus3_dispstatic>(s.disp_static);
            q.set<p::zebigchorus3_dispmod>(s.disp_mod);
            q.set<p::zebigchorus3_rate>(s.rate);
            q.set<p::zebigchorus3_ratedisp>(s.rate_disp);
            q.set<p::zebigchorus3_grate>(s.grate);
            q.set<p::zebigchorus3_gratedisp>(s.grate_disp);
            q.set<p::zebigchorus3_g1>(s.g1);
            q.set<p::zebigchorus3_g0>(s.g0);
        };
    };
    // Every wiring in turn, 1500 frames each, the sweeps fast and the gains swinging end to end.
    std::vector<change> every_wiring;
    for (int a = 0; a < 12; ++a)
        every_wiring.push_back({static_cast<std::size_t>(a) * 1500,
                                apply({static_cast<float>(a), a % 2 == 0 ? 12.0f : -6.0f, 4.0f + 3.0f * a, 100.0f, 0.5f,
                                       1.0f, 1.0f, 0.7f, 1.0f, 0.3f, a % 3 == 0 ? 0.95f : -0.95f,
                                       a % 3 == 0 ? -0.95f : 0.95f})});
    // The first run keeps the defaults. In the third, frame 7000 changes the wiring and drops the
    // delay from 100 to 0 ms, while frame 14000 moves only the delay, by 9 ms, which glides.
    std::vector<change> const runs[] = {
        {},
        every_wiring,
        {{0, apply({8.0f, -48.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})},
         {7000, apply({10.0f, 6.0f, 0.0f, 50.0f, 1.0f, 0.0f, 0.3f, 1.0f, 0.6f, 1.0f, 0.5f, -0.2f})},
         {14000, apply({10.0f, 6.0f, 9.0f, 50.0f, 1.0f, 0.0f, 0.3f, 1.0f, 0.6f, 1.0f, 0.5f, -0.2f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 31);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 37);
    // One number covers all runs over both inputs, so a mismatch does not tell which of them
    // moved.
    auto const hash = output_hash::hash_runs<27>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xb82e51aaf2d2d71aull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<27>(runs);
    EXPECT_EQ(edges, 0x2477e676e503edf9ull) << std::hex << edges;
}

} // namespace
