// MFX's single-tap echoes, "43. SLAP1" to "47. SLAP5" and programs 14, 18 and 20: the repeat's delay
// against the pass-through of the same input, its excursion at full depth, the 16-bit store of the input,
// the two outputs in each interpolation, the two engines against each other, and 20 against 47.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_step_rig.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using qelm::sarvek::device;
using qelm::sarvek::tap;
using qelm::sarvek::tap_kind;
using unit_rig::rig;
using unit_rig::stereo;

constexpr int pass_through = 63;
constexpr int hold = 24;       // "Zohl/Mod1"
constexpr int allpass = 0;     // "Allp/Mod1"
constexpr int cubic = 8;       // "Spline/Mod1"
constexpr int linear = 16;     // "Lerp/Mod1"

struct echo_case {
    int program;         // 1 to 63
    std::uint32_t delay; // L(N) at 100 % size, device samples
    std::uint32_t cap;   // the excursion's limit there
};

echo_case const echoes[] = {
    {43, 588, 73}, {44, 940, 117}, {45, 1409, 176}, {46, 1760, 210}, {47, 2346, 210},
    {14, 3753, 210}, {18, 2815, 210}, {20, 2346, 210},
};

// Noise at about -20 dBFS, each device frame one value.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> x(n);
    for (float& v : x)
        v = d(generator);
    return x;
}

TEST(mfx_single_tap_echoes, hold_at_depth_0_repeats_the_input_of_l_samples_before_on_both_sides)
{
    auto const in = noise(9000, 7);
    for (int mode : {2, 6, 0, 8}) {
        rig<device::mfx> through;
        through.program(pass_through).mode(mode);
        auto const reference = through.run(in);
        for (auto const& e : echoes) {
            SCOPED_TRACE(testing::Message() << "program " << e.program << ", mode " << mode);
            rig<device::mfx> r;
            r.program(e.program - 1).mode(mode).modtype(hold).mod_amount(0.0f).size(100.0f);
            auto const out = r.run(in);
            for (std::size_t i = 0; i < in.size(); ++i) {
                stereo const expected = i >= e.delay ? reference[i - e.delay] : stereo{0.0f, 0.0f};
                ASSERT_EQ(out[i], expected) << i;
            }
        }
    }
}

TEST(mfx_single_tap_echoes, the_excursion_at_full_depth_stops_short_of_the_cap)
{
    // LFO output 1 parked at its trough: the inverted read moves the tap up by floor(v x cap / 65536)
    // words, v = 65535 - lfo_out[1], at a depth of exactly 65536.
    for (int mode : {2, 6}) {
        for (auto const& e : echoes) {
            SCOPED_TRACE(testing::Message() << "program " << e.program << ", mode " << mode);
            rig<device::mfx> r;
            r.program(e.program - 1).mode(mode).modtype(hold).mod_amount(100.0f).clear_dc();
            r->lfo_phases = {0, 3u << 30, 0, 0};
            r->lfo_increments = {0, 0, 0, 0};
            std::vector<float> in(e.delay + 2, 0.0f);
            in[0] = 0.5f; // conditioned one frame later
            auto const out = r.run(in);
            std::uint32_t const v = 65535u - r->lfo_out[1];
            std::uint32_t const excursion = static_cast<std::uint32_t>((std::uint64_t{v} * 65536 * e.cap) >> 32);
            ASSERT_LT(excursion, e.cap);
            ASSERT_GT(excursion, e.cap * 3 / 4); // v is about 0.8 of full swing
            std::size_t first = 0;
            while (first < out.size() && out[first][0] == 0.0f)
                ++first;
            EXPECT_EQ(first, 1 + e.delay - excursion);
            EXPECT_EQ(out[first][0], out[first][1]);
        }
    }
}

TEST(mfx_single_tap_echoes, an_input_beyond_16_bits_repeats_as_stored)
{
    // The input is stored limited, and both reads take the stored word.
    for (std::int32_t in : {40000, -40000, 32767}) {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        (void)qelm::sarvek::mfx::single_tap_echo(b.step(), in, 1176);
        EXPECT_EQ(b.word(0), std::clamp(in, -32768, 32767));
        for (int i = 0; i < 588; ++i)
            b.next();
        auto const out = qelm::sarvek::mfx::single_tap_echo(b.step(), 0, 1176);
        EXPECT_EQ(out.left, std::clamp(in, -32768, 32767));
        EXPECT_EQ(out.right, out.left);
    }
}

TEST(mfx_single_tap_echoes, only_the_left_side_of_a_cubic_read_passes_16_bits)
{
    // Full depth on the inverted centre (v = 32768) gives SLAP1 an excursion of 36 words and a half:
    // the spline over -32768, 32767, 32767, -32768 overshoots to 40958.
    mfx_step_rig<std::int16_t> b(tap_kind::cubic, 32768, 65536);
    b.lfo_out[1] = 32767;
    std::int32_t const words[] = {-32768, 32767, 32767, -32768};
    for (int j = 0; j < 4; ++j)
        b.word(-588 + 36 + j) = static_cast<std::int16_t>(words[j]);
    auto const out = qelm::sarvek::mfx::single_tap_echo(b.step(), 0, 1176);
    EXPECT_EQ(out.left, 40958);
    EXPECT_EQ(out.right, 32767);

    mfx_step_rig<float> f(tap_kind::cubic, 32768, 65536);
    f.lfo_out[1] = 32767;
    for (int j = 0; j < 4; ++j)
        f.word(-588 + 36 + j) = static_cast<float>(words[j]);
    auto const g = qelm::sarvek::mfx::single_tap_echo(f.step(), 0.0f, 1176);
    EXPECT_EQ(g.left, g.right); // nothing limits a float store
    EXPECT_GT(g.left, 40958.0f);
}

TEST(mfx_single_tap_echoes, the_two_reads_agree_in_every_interpolation)
{
    auto const in = noise(6000, 11);
    for (int modtype : {allpass, 5, cubic, linear, hold}) {
        for (int mode : {2, 6}) {
            SCOPED_TRACE(testing::Message() << "modtype " << modtype << ", mode " << mode);
            rig<device::mfx> r;
            r.program(46).mode(mode).modtype(modtype).mod_amount(100.0f);
            double energy = 0.0;
            for (auto const& o : r.run(in)) {
                ASSERT_EQ(o[0], o[1]);
                energy += o[0] * o[0];
            }
            EXPECT_GT(energy, 1.0);
        }
    }
}

TEST(mfx_single_tap_echoes, program_20_is_program_47)
{
    auto const in = noise(5000, 3);
    for (int mode : {2, 6}) {
        for (int modtype : {allpass, cubic, 23}) {
            rig<device::mfx> a, b;
            a.program(19).mode(mode).modtype(modtype).mod_amount(80.0f).size(130.0f);
            b.program(46).mode(mode).modtype(modtype).mod_amount(80.0f).size(130.0f);
            ASSERT_EQ(a.run(in), b.run(in)) << mode << " " << modtype;
        }
    }
}

double relative_rms_db(std::vector<stereo> const& a, std::vector<stereo> const& b)
{
    double difference = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            double const d = static_cast<double>(a[i][c]) - b[i][c];
            difference += d * d;
            energy += static_cast<double>(a[i][c]) * a[i][c];
        }
    return 10.0 * std::log10(difference / energy);
}

TEST(mfx_single_tap_echoes, the_16_bit_engine_and_the_float_engine_agree)
{
    // The same input integers on both engines; in hold at depth 0 the reads are words and the outputs
    // exact, and in every interpolation they stay within a step's rounding. A wrong gain, offset or sign
    // on either would put the difference at about 0 dB.
    auto const in = noise(12000, 5);
    for (auto const& e : echoes) {
        for (int modtype : {hold, allpass, cubic, linear}) {
            SCOPED_TRACE(testing::Message() << "program " << e.program << ", modtype " << modtype);
            float const amount = modtype == hold ? 0.0f : 50.0f;
            rig<device::mfx> integer, floating;
            integer.program(e.program - 1).mode(2).modtype(modtype).mod_amount(amount);
            floating.program(e.program - 1).mode(6).modtype(modtype).mod_amount(amount);
            auto const a = integer.run(in);
            auto const b = floating.run(in);
            EXPECT_LT(relative_rms_db(a, b), -40.0);
            if (modtype == hold) {
                EXPECT_EQ(a, b);
            }
        }
    }
}

} // namespace
