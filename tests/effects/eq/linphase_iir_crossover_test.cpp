#include "effects/eq/linphase_iir_crossover.h"

#include "parameters/families.h"
#include "support/crossover_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace crossover_kit;
using crossover = qelm::sulvetra_linphase_iir_crossover<4u>;
namespace fam = qelm::parameters;

enum mode : int { off, db12, db24, db48 };
enum quality : int {
    q15k_broken = 0,
    q15k_bad = 1,
    q5k = 3,
    q2k5 = 4,
    q400 = 6,
    q180 = 7,
    q20 = 10,
    q20_insane = 12,
    first_future_quality = 13
};

struct lin_split {
    float hz;
    int mode;
    int quality = q180;
    float diff_percent = 0.0f;
};

struct rig {
    test_context context;
    crossover fx;

    rig(std::array<lin_split, 3> const& s, std::uint32_t fs = 48000) : context(fs)
    {
        fx.reset(context);
        for (int k = 0; k < 3; ++k) {
            auto const& v = s[static_cast<std::size_t>(k)];
            fx.set_frequency(k, v.hz);
            fx.set_diff(k, static_cast<float>(static_cast<double>(v.diff_percent) * 0.002));
            fx.set_mode(k, v.mode);
        }
        for (int k = 0; k < 3; ++k)
            fx.set_quality(k, s[static_cast<std::size_t>(k)].quality);
    }
};

// The block exponent a quality names: the smallest e with 2^e samples at least the time a first-order
// pole at F takes to decay by D decades.
int law_exponent(double hz, double decades, double fs)
{
    double const g = std::tan(pi * hz * static_cast<double>(1.0f / static_cast<float>(fs)));
    double const r = std::abs((1.0 - g) / (1.0 + g));
    return static_cast<int>(std::ceil(std::log2(decades / -std::log10(r))));
}

// A split's delay: B for 12 dB/Oct, B + 1 for 24, 2 B + 2 for 48.
std::uint32_t law_delay(int mode, int e)
{
    std::uint32_t const b = 1u << e;
    return mode == db12 ? b : mode == db24 ? b + 1 : mode == db48 ? 2 * b + 2 : 0;
}

TEST(linphase_iir_crossover, quality_table_per_rate)
{
    struct row {
        double hz, decades;
        int at_44k1, at_48k;
    };
    row const rows[13] = {{15000, 3, 3, 3},  {15000, 4.5, 4, 3}, {15000, 6, 4, 4}, {5000, 6, 5, 5},  {2500, 6, 6, 6},
                          {1000, 6, 7, 7},   {400, 6, 8, 9},     {180, 6, 10, 10}, {100, 6, 10, 11}, {50, 6, 11, 12},
                          {20, 6, 13, 13},   {20, 8, 13, 13},    {20, 15, 14, 14}};
    for (std::uint32_t fs : {44100u, 48000u, 96000u, 192000u}) {
        auto const table = crossover::quality_table(fs);
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(table[static_cast<std::size_t>(i)], law_exponent(rows[i].hz, rows[i].decades, fs))
                << "entry " << i << " at " << fs << " Hz";
            if (fs == 44100) {
                EXPECT_EQ(table[static_cast<std::size_t>(i)], rows[i].at_44k1) << "entry " << i;
            }
            if (fs == 48000) {
                EXPECT_EQ(table[static_cast<std::size_t>(i)], rows[i].at_48k) << "entry " << i;
            }
        }
        for (int i = 13; i < 16; ++i)
            EXPECT_EQ(table[static_cast<std::size_t>(i)], 0) << "future entry " << i;
    }
    EXPECT_EQ(crossover::quality_table(192000)[q20_insane], 16);
    // Up to 30 kHz 15 kHz is no frequency of the rate: those entries take the "5kHz" entry's exponent.
    for (std::uint32_t fs : {22050u, 30000u}) {
        auto const table = crossover::quality_table(fs);
        EXPECT_EQ(table[3], law_exponent(5000, 6, fs));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(table[static_cast<std::size_t>(i)], table[3]) << "entry " << i << " at " << fs << " Hz";
    }
}

// The defaults as the effect host hands them over: all "12dB/Oct", "180Hz", "400Hz", "2.5kHz".
TEST(linphase_iir_crossover, default_latency_per_rate)
{
    struct case_ {
        std::uint32_t fs;
        std::uint32_t latency;
    };
    for (auto c : {case_{44100, 1024 + 256 + 64}, case_{48000, 1024 + 512 + 64}, case_{96000, 2048 + 1024 + 128}}) {
        dynamics_kit::parameter_bank bank;
        test_context context(c.fs);
        crossover fx;
        fx.reset(context);
        qelm::effect_delivery<44>::deliver(fx, bank.params(), 0, context);
        EXPECT_EQ(context.latency, c.latency) << c.fs << " Hz";
        EXPECT_EQ(fx.latency(), c.latency);
    }
}

// Three "48dB/Oct" splits at "20Hz Insane" at 44.1 kHz delay 2 x 16384 + 2 = 32770 samples each; the
// total, 98310, goes to the host in full.
TEST(linphase_iir_crossover, long_latencies_are_reported_in_full)
{
    rig one({{{100.0f, off}, {1000.0f, off}, {5000.0f, db48, q20_insane}}}, 44100);
    EXPECT_EQ(one.context.latency, 32770u);
    rig three({{{100.0f, db48, q20_insane}, {1000.0f, db48, q20_insane}, {5000.0f, db48, q20_insane}}}, 44100);
    EXPECT_EQ(three.context.latency, 98310u);
}

// Whatever the slopes, qualities ("future choice" ones included) and spreads, the bands add up to the
// input delayed by exactly the latency, which is the sum of the splits' delays.
TEST(linphase_iir_crossover, bands_sum_to_the_input_delayed_by_the_latency)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<float> note(15.5f, 135.0f), spread(-100.0f, 100.0f);
    std::uniform_int_distribution<int> slope(0, 5), quality(0, 15);
    auto const x = noise(6000, 22, 0.9);
    auto const y = noise(6000, 23, 0.9);
    for (int trial = 0; trial < 30; ++trial) {
        std::array<lin_split, 3> s{};
        for (auto& v : s) {
            int q = quality(random);
            if (q >= 8 && q <= 12)
                q -= 5; // keep the delay inside the signal
            v = {static_cast<float>(440.0 * std::exp2((note(random) - 69.0) / 12.0)), slope(random), q, spread(random)};
        }
        std::uint32_t const fs = trial % 2 == 0 ? 48000 : 44100;
        rig r(s, fs);
        auto const table = crossover::quality_table(fs);
        std::uint32_t expected = 0;
        for (auto const& v : s)
            expected += law_delay(v.mode, table[static_cast<std::size_t>(v.quality)]);
        ASSERT_EQ(r.context.latency, expected) << "trial " << trial;
        auto const out = render(r.fx, x, y, 1 + static_cast<std::size_t>(trial) * 11 % 128);
        for (int side = 0; side < 2; ++side) {
            auto const sum = out.sum(side);
            auto const& in = side == 0 ? x : y;
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR(sum[i], i >= expected ? in[i - expected] : 0.0, 1e-5)
                    << "trial " << trial << ", sample " << i << ", latency " << expected;
        }
    }
}

// A split's band is the Butterworth low-pass run twice: the squared Butterworth magnitude of order
// N = order / 2, half the input (-6.02 dB) at the corner, delayed by the latency.
TEST(linphase_iir_crossover, a_split_band_has_the_squared_butterworth_magnitude)
{
    constexpr double fs = 48000.0;
    constexpr std::size_t settle = 48000, window = 4800;
    for (int m : {db12, db24, db48}) {
        int const n = 1 << (m - 1);
        for (double hz : {1000.0, 2000.0, 700.0}) {
            rig r({{{1000.0f, m, q180}, {5000.0f, off}, {10000.0f, off}}});
            auto const x = sine(hz, fs, settle + window);
            auto const out = render(r.fx, x, x);
            double const expected = db(butterworth_power(warped_ratio(hz, 1000.0, fs), n));
            if (hz == 1000.0) {
                EXPECT_NEAR(expected, -6.0206, 1e-3);
            }
            EXPECT_NEAR(level_db(out.left(0), hz, fs, settle, window, 0.5), expected, 0.05)
                << "mode " << m << " at " << hz << " Hz";
        }
    }
}

// Order 2 with B = 8 ("15kHz Broken" at 48 kHz): the impulse response is symmetric about sample 8, up
// to the truncation of the pole's response after 8 samples, which at a 10 kHz corner (pole 0.13) leaves
// less than 1e-6 of the peak.
TEST(linphase_iir_crossover, order_2_at_exponent_3_is_symmetric_about_sample_8)
{
    rig r({{{10000.0f, db12, q15k_broken}, {1000.0f, off}, {1000.0f, off}}});
    ASSERT_EQ(r.fx.quality_exponent(0), 3);
    ASSERT_EQ(r.context.latency, 8u);
    auto const x = impulse(64);
    auto const h = render(r.fx, x, x).left(0);
    float const peak = *std::max_element(h.begin(), h.end());
    EXPECT_EQ(h[8], peak);
    for (int m = 1; m <= 8; ++m)
        EXPECT_NEAR(h[static_cast<std::size_t>(8 + m)], h[static_cast<std::size_t>(8 - m)], 1e-6 * peak) << "lag " << m;
}

TEST(linphase_iir_crossover, splits_off_pass_their_input_on_without_delay)
{
    auto const x = noise(2000, 24);
    auto const y = noise(2000, 25);
    {
        rig r({{{100.0f, off}, {1000.0f, 9}, {10000.0f, off}}}); // a "future choice" slope acts as "Off"
        EXPECT_EQ(r.context.latency, 0u);
        auto const out = render(r.fx, x, y, 50);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(out.left(b), wave(x.size(), 0.0f)) << "band " << b + 1;
        EXPECT_EQ(out.left(3), x);
        EXPECT_EQ(out.right(3), y);
    }
    // Split 2 off: band 2 silent, band 1 waits for split 3 only.
    rig r({{{300.0f, db24, q400}, {1000.0f, off}, {3000.0f, db12, q2k5}}});
    EXPECT_EQ(r.context.latency, law_delay(db24, 9) + law_delay(db12, 6));
    auto const out = render(r.fx, x, y);
    EXPECT_EQ(out.left(1), wave(x.size(), 0.0f));
}

TEST(linphase_iir_crossover, output_does_not_depend_on_the_call_size)
{
    auto const x = noise(5000, 26);
    auto const y = noise(5000, 27);
    std::array<lin_split, 3> const s = {
        {{120.0f, db48, q400, 30.0f}, {900.0f, db12, q2k5, -50.0f}, {7000.0f, db24, q15k_broken, 80.0f}}};
    rig a(s), b(s);
    EXPECT_EQ(render(a.fx, x, y, 128).channels, render(b.fx, x, y, 13).channels);
}

// A quality change restarts every band from silence; a slope change clears its split, every delay line
// and the scratch (a split switched off leaves no stale chunk in its band); a frequency or spread change
// keeps all.
TEST(linphase_iir_crossover, state_after_quality_mode_frequency_and_spread_changes)
{
    enum class change { quality, mode, off, frequency, diff };
    auto const x = noise(4000, 28);
    auto const quiet = wave(2048, 0.0f);
    for (change c : {change::quality, change::mode, change::off, change::frequency, change::diff}) {
        bool const all_on = c == change::quality || c == change::frequency;
        rig r({{{300.0f, all_on ? db24 : off}, {1000.0f, db48, q400}, {3000.0f, all_on ? db12 : off, q2k5}}});
        render(r.fx, x, x);
        switch (c) {
        case change::quality:
            r.fx.set_quality(2, q400);
            break;
        case change::mode:
            r.fx.set_mode(1, db12);
            break;
        case change::off:
            r.fx.set_mode(1, off);
            break;
        case change::frequency:
            r.fx.set_frequency(1, 1500.0f);
            break;
        case change::diff:
            r.fx.set_diff(1, 0.1f);
            break;
        }
        auto const out = render(r.fx, quiet, quiet);
        double energy = 0.0;
        for (auto const& ch : out.channels)
            for (float v : ch)
                energy += static_cast<double>(v) * v;
        if (c == change::quality || c == change::mode || c == change::off)
            EXPECT_EQ(energy, 0.0) << "change " << static_cast<int>(c);
        else
            EXPECT_GT(energy, 1e-3) << "change " << static_cast<int>(c);
    }
}

// A frequency change keeps a split's state, but the stage lines hold partial sums weighted by the old
// poles' powers: a corner jumping from 20 Hz to 20 kHz read them with its own and put out 10^8 times the
// input (a 48 dB/Oct split at 22.05 kHz), 10^9 at 48 kHz, 30 times at 12 dB/Oct. A corner that moves by
// more than an octave of pre-warped frequency at once restarts its split from silence: on full-scale
// noise no band then peaks above twice the input, as on a fresh split, and the bands still add up to the
// delayed input.
TEST(linphase_iir_crossover, a_corner_that_jumps_restarts_its_split_instead_of_ringing)
{
    struct jump {
        std::uint32_t fs;
        int mode;
        int quality;
        float from_hz, from_diff_percent, to_hz, to_diff_percent;
    };
    constexpr int q50 = 9;
    for (auto const& c : {jump{22050, db48, q50, 20.0f, 8.03f, 20000.0f, -6.23f}, jump{48000, db48, q180, 20.0f, 0.0f, 20000.0f, 0.0f},
                          jump{44100, db24, q20_insane, 20.0f, 0.0f, 20000.0f, 0.0f}, jump{44100, db12, q20_insane, 20.0f, 0.0f, 20000.0f, 0.0f},
                          jump{96000, db48, q2k5, 100.0f, 50.0f, 20000.0f, -50.0f}, jump{12345, db48, q20, 20.0f, 0.0f, 5000.0f, 0.0f},
                          jump{1234, db48, q20_insane, 20.0f, 0.0f, 500.0f, 0.0f}, jump{22050, db48, q20_insane, 20000.0f, 0.0f, 10000.0f, 0.0f},
                          jump{48000, db48, q180, 20000.0f, 0.0f, 20.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, mode " << c.mode << ", quality " << c.quality << ", " << c.from_hz
                                        << " Hz to " << c.to_hz << " Hz");
        rig r({{{c.from_hz, c.mode, c.quality, c.from_diff_percent}, {1000.0f, off}, {1000.0f, off}}}, c.fs);
        std::uint32_t const latency = r.context.latency;
        std::size_t const before = latency + 4096, after = 2 * latency + 4096;
        auto const x = noise(before + after, 31, 1.0);
        auto const y = noise(before + after, 32, 1.0);
        wave const xa(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(before)), ya(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(before));
        wave const xb(x.begin() + static_cast<std::ptrdiff_t>(before), x.end()), yb(y.begin() + static_cast<std::ptrdiff_t>(before), y.end());
        render(r.fx, xa, ya);
        r.fx.set_frequency(0, c.to_hz);
        r.fx.set_diff(0, static_cast<float>(static_cast<double>(c.to_diff_percent) * 0.002));
        auto const out = render(r.fx, xb, yb);
        float loudest = 0.0f;
        for (auto const& channel : out.channels)
            for (float v : channel)
                loudest = std::max(loudest, std::abs(v));
        EXPECT_LE(loudest, 2.0f);
        double off_sum = 0.0;
        for (int side = 0; side < 2; ++side) {
            auto const sum = out.sum(side);
            auto const& in = side == 0 ? x : y;
            for (std::size_t i = 0; i < sum.size(); ++i)
                off_sum = std::max(off_sum, std::abs(sum[i] - in[before + i - latency]));
        }
        EXPECT_LE(off_sum, 1e-5);
    }
}

// At 44.1 kHz a 20 kHz split with a +100 % spread asks for a corner beyond half the rate: it is held
// below it, and the bands stay finite and still sum to the delayed input.
TEST(linphase_iir_crossover, a_corner_beyond_half_the_rate_stays_stable)
{
    auto const x = noise(8000, 29, 0.9);
    for (int m : {db12, db24, db48}) {
        rig r({{{20000.0f, m, q2k5, 100.0f}, {20000.0f, m, q2k5, -100.0f}, {20000.0f, m, q2k5, 100.0f}}}, 44100);
        auto const out = render(r.fx, x, x);
        auto const sum = out.sum(0);
        std::uint32_t const latency = r.context.latency;
        for (std::size_t i = latency; i < x.size(); ++i)
            ASSERT_NEAR(sum[i], x[i - latency], 1e-5) << "mode " << m << ", sample " << i;
    }
}

// Near half the rate the pole pairs of a 24 or 48 dB/Oct split crowd towards z = -1 and decay slowly: a
// short block cut off so much of their responses that a band rose 10 dB above the input on noise (a
// 20 kHz split at 44.1 kHz, "15kHz Broken"), and to 1000 times it on DC with a "future choice" quality.
// A band is heard alone on the channel it is routed to: at every rate the conformance suite plays, with
// the splits at the top of the range or a third of the rate, together or alone, no band may rise more
// than 6 dB above the input, on noise or on DC.
TEST(linphase_iir_crossover, no_band_rises_6_db_above_the_input_near_half_the_rate)
{
    constexpr std::size_t measured = 4096;
    struct layout {
        char const* name;
        std::array<float, 3> share_or_hz; // above 1: Hz; otherwise a share of the rate
        std::array<float, 3> diff_percent;
        std::array<bool, 3> on;
    };
    layout const layouts[] = {
        {"split 1 at 20 kHz", {20000.0f, 1000.0f, 1000.0f}, {0.0f, 0.0f, 0.0f}, {true, false, false}},
        {"three splits at 20 kHz, spread", {20000.0f, 20000.0f, 20000.0f}, {100.0f, -100.0f, 0.0f}, {true, true, true}},
        {"three splits at a third of the rate", {0.33f, 0.33f, 0.33f}, {0.0f, 0.0f, 0.0f}, {true, true, true}},
    };
    for (std::uint32_t fs : {22050u, 44100u, 48000u, 96000u, 192000u, 384000u, 1234u, 12345u}) {
        for (int m : {db12, db24, db48}) {
            for (int q : {q15k_broken, q15k_bad, q5k, first_future_quality}) {
                for (auto const& l : layouts) {
                    std::array<lin_split, 3> s{};
                    for (std::size_t k = 0; k < 3; ++k) {
                        float const hz = l.share_or_hz[k] > 1.0f ? l.share_or_hz[k] : l.share_or_hz[k] * static_cast<float>(fs);
                        s[k] = {hz, l.on[k] ? m : off, q, l.diff_percent[k]};
                    }
                    for (bool dc : {false, true}) {
                        rig r(s, fs);
                        std::size_t const from = r.context.latency + 2048;
                        auto const x = dc ? wave(from + measured, 1.0f) : noise(from + measured, 30, 1.0);
                        auto const out = render(r.fx, x, x);
                        double input = 0.0;
                        for (std::size_t i = from; i < x.size(); ++i)
                            input += static_cast<double>(x[i]) * x[i];
                        for (std::size_t c = 0; c < 8; ++c) {
                            double energy = 0.0;
                            for (std::size_t i = from; i < x.size(); ++i)
                                energy += static_cast<double>(out.channels[c][i]) * out.channels[c][i];
                            double const level = 10.0 * std::log10(std::max(energy, 1e-30) / input);
                            EXPECT_LE(level, 6.0) << fs << " Hz, mode " << m << ", quality " << q << ", " << l.name
                                                  << (dc ? ", DC" : ", noise") << ": band " << c / 2 + 1
                                                  << (c % 2 == 0 ? " left" : " right");
                        }
                    }
                }
            }
        }
    }
}

// Only a corner beyond the hold moves. At 44.1 kHz a 48 dB/Oct split leaves a sine at its corner at half
// its amplitude with a "20Hz" block at 20 kHz, and with "15kHz Broken" at 10.5 kHz, just below a quarter
// of the rate (where the truncation takes little); with "15kHz Broken" at 20 kHz its corner is held lower
// and a 20 kHz sine leaves far below.
TEST(linphase_iir_crossover, only_a_corner_beyond_the_hold_moves)
{
    constexpr double fs = 44100.0;
    constexpr std::size_t window = 4410;
    struct row {
        float hz;
        int quality;
        double tolerance_db; // of -6.02 dB at the corner; the 8-sample block takes up to 0.4 dB at 10.5 kHz
        bool held;
    };
    for (auto const& c : {row{20000.0f, q20, 0.05, false}, row{10500.0f, q15k_broken, 0.5, false},
                          row{20000.0f, q15k_broken, 0.0, true}}) {
        rig r({{{c.hz, db48, c.quality}, {1000.0f, off}, {1000.0f, off}}}, 44100);
        std::size_t const settle = r.context.latency + 8192;
        auto const x = sine(c.hz, fs, settle + window);
        double const level = level_db(render(r.fx, x, x).left(0), c.hz, fs, settle, window, 0.5);
        if (c.held) {
            EXPECT_LT(level, -20.0) << c.hz << " Hz, quality " << c.quality;
        } else {
            EXPECT_NEAR(level, -6.0206, c.tolerance_db) << c.hz << " Hz, quality " << c.quality;
        }
    }
}

// The hold is where the truncation's reach meets its allowance, 3/4 of the band. With a "future choice"
// quality (B = 1) the reach is met exactly on DC: a 24 or 48 dB/Oct split asked for 0.45 of the rate puts
// 1.75 times a constant input into its band, at every rate.
TEST(linphase_iir_crossover, the_shortest_block_is_held_where_its_band_takes_1_75_times_dc)
{
    for (std::uint32_t fs : {22050u, 44100u, 48000u, 96000u, 192000u, 384000u, 1234u, 12345u}) {
        for (int m : {db24, db48}) {
            float const hz = 0.45f * static_cast<float>(fs);
            rig r({{{hz, m, first_future_quality}, {1000.0f, off}, {1000.0f, off}}}, fs);
            auto const out = render(r.fx, wave(2048, 1.0f), wave(2048, 1.0f));
            EXPECT_NEAR(out.left(0).back(), 1.75, 2e-4) << fs << " Hz, mode " << m;
            EXPECT_NEAR(out.right(0).back(), 1.75, 2e-4) << fs << " Hz, mode " << m;
        }
    }
}

} // namespace
