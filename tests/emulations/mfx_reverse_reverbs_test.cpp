// MFX's "53. REVERB REVERSE" and "54. REVERB REVERSE REGEN" on both engines: the reverse line's first
// copies of an impulse, their way through the chains and back through the left side, the truncations of
// both signs, the input itself on both sides after the swell, the lengths at 25 %, the swell's rising
// groups, the regeneration at half level, and the two engines through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;

// Runs 53 or 54 over `in` on a rig, keeping the outputs and the words the sample left in the reverse
// line (22) and the regeneration line (32762).
struct trace {
    std::vector<pair> out;
    std::vector<double> line, regen;
};

template <class Word>
trace run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    using sample = qelm::sarvek::tap_sample<Word>;
    mfx_step_rig<Word> b(tap_kind::hold, size);
    trace t;
    for (double x : in) {
        output_pair<sample> o{};
        auto const v = static_cast<sample>(x);
        if constexpr (std::is_same_v<Word, float>) {
            if (program == 53)
                qelm::sarvek::mfx_float_program_53(v, &o, b.context);
            else
                qelm::sarvek::mfx_float_program_54(v, &o, b.context);
        } else {
            if (program == 53)
                qelm::sarvek::mfx_int16_program_53(v, &o, b.context);
            else
                qelm::sarvek::mfx_int16_program_54(v, &o, b.context);
        }
        t.out.push_back({static_cast<double>(o.left), static_cast<double>(o.right)});
        t.line.push_back(static_cast<double>(b.word(22)));
        t.regen.push_back(static_cast<double>(b.word(32762)));
        b.next();
    }
    return t;
}

template <class Word>
trace run_53(std::vector<double> const& in, std::uint64_t size = 32768)
{
    return run_program<Word>(53, in, size);
}

TEST(mfx_reverse_reverbs, the_first_copies_go_round_the_chains_and_back_exactly)
{
    // Hold, depth 0, 100 %: tap 1 puts x/32 on the reverse line at 1065; two samples later both chains
    // pass half of it through three sections' direct paths and L's 3/32 comes back onto the line; tap 2
    // repeats it at 1119. Each {impulse, line at 1065, L = R at 1067, line at 1067}.
    struct case_ {
        double x, copy, out, back;
    };
    for (case_ const c : {case_{32767, 1023, -63, -5}, case_{-32767, -1023, 63, 5}, case_{-32768, -1024, 64, 6},
                          case_{40000, 1023, -63, -5}}) {
        SCOPED_TRACE(c.x);
        auto const t = run_53<std::int16_t>(impulse(1200, c.x));
        for (std::size_t first = 0; first < 1065; ++first)
            ASSERT_EQ(t.line[first], 0.0) << first;
        for (std::size_t at : {1065u, 1119u}) {
            EXPECT_EQ(t.line[at], c.copy) << at;
            EXPECT_EQ(t.out[at + 2][0], c.out) << at;
            EXPECT_EQ(t.out[at + 2][1], c.out) << at;
            EXPECT_EQ(t.line[at + 2], c.back) << at;
        }
    }
}

TEST(mfx_reverse_reverbs, the_input_itself_follows_the_swell_on_both_sides)
{
    // The long tap N 28000 brings the impulse at gain 1 to both sides: at 14000 (100 %) or 3500 (25 %),
    // where tap 1 lands at 266.
    struct case_ {
        std::uint64_t size;
        std::size_t first_copy, direct;
    };
    for (case_ const c : {case_{32768, 1065, 14000}, case_{8192, 266, 3500}}) {
        SCOPED_TRACE(c.size);
        auto const t = run_53<std::int16_t>(impulse(c.direct + 2, 32767), c.size);
        std::size_t first = 0;
        while (t.line[first] == 0.0)
            ++first;
        EXPECT_EQ(first, c.first_copy);
        for (std::size_t side : {0u, 1u}) {
            EXPECT_GT(t.out[c.direct][side] - t.out[c.direct - 1][side], 24000.0) << side;
            EXPECT_LT(t.out[c.direct + 1][side] - t.out[c.direct][side], -24000.0) << side;
        }
    }
}

TEST(mfx_reverse_reverbs, float_copies_have_their_exact_gains)
{
    // x = 1: L = R = 1/32 x 1/2 x (-1/2)^3 ... = -1/512 at 1067.
    auto const t = run_53<float>(impulse(1100, 1.0));
    EXPECT_EQ(t.line[1065], 0.03125);
    EXPECT_EQ(t.out[1067][0], -1.0 / 512);
    EXPECT_EQ(t.out[1067][1], -1.0 / 512);
    EXPECT_EQ(first_arrival(t.out), 1067u);
}

TEST(mfx_reverse_reverbs, the_swell_rises_group_by_group_then_stops)
{
    // Float, depth 0, 100 %, a click: the reverse line's copies, by the group of their read, are 1/32,
    // 1/16, 1/8, 1/4 and 1/2 of it in magnitude, with alternating sign; after 13534 the line carries only
    // what the left side returns.
    auto const t = run_53<float>(impulse(14100, 1.0));
    auto const at = [&](std::size_t n) { return t.line[n] - 0.09375 * t.out[n][0]; };
    struct copy {
        std::size_t sample;
        double value;
    };
    for (copy const c : {copy{1065, 1.0 / 32}, copy{2873, -1.0 / 16}, copy{5759, 1.0 / 8}, copy{8447, -1.0 / 4},
                         copy{13534, 1.0 / 2}, copy{12074, -1.0 / 4}}) {
        EXPECT_NEAR(at(c.sample), c.value, 1e-6) << c.sample;
    }
    for (std::size_t n = 13535; n < 14100; ++n)
        ASSERT_NEAR(at(n), 0.0, 1e-6) << n;
}

TEST(mfx_reverse_reverbs, the_regenerating_reverse_repeats_at_half_level)
{
    // 54, hold, depth 0, 100 %, 32767 (or -32767): the regeneration line takes it one sample later and
    // half of it every 14084 samples; the reverse line -1/64 of it at 1066, and 3/64 of L = R back at
    // 1068; half the copy on both sides through the long tap at 12001; the second burst at 15150.
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        auto const t = run_program<std::int16_t>(54, impulse(28200, sign * 32767));
        EXPECT_EQ(t.regen[1], sign * 32767);
        EXPECT_EQ(t.regen[14085], sign * 16383);
        EXPECT_EQ(t.regen[28169], sign * 8191);
        for (std::size_t n = 0; n < 1066; ++n)
            ASSERT_EQ(t.line[n], 0.0) << n;
        EXPECT_EQ(t.line[1066], sign * -511);
        EXPECT_EQ(t.out[1068][0], sign * 31);
        EXPECT_EQ(t.out[1068][1], sign * 31);
        EXPECT_EQ(t.line[1068], sign * -1);
        if (sign > 0) {
            for (std::size_t side : {0u, 1u}) {
                EXPECT_GT(t.out[12001][side] - t.out[12000][side], 12000.0) << side;
                EXPECT_LT(t.out[12002][side] - t.out[12001][side], -12000.0) << side;
            }
            // The second pass's first copy: -(16383 / 64) on top of what the left side returns.
            EXPECT_EQ(t.line[15150] - std::trunc(-3 * t.out[15150][0] / 64), -255.0);
        }
    }
    auto const f = run_program<float>(54, impulse(12100, 1.0));
    EXPECT_EQ(first_arrival(f.out), 1068u);
    EXPECT_EQ(f.out[1068][0], 0.0009765625);
    EXPECT_EQ(f.out[1068][1], 0.0009765625);
    for (std::size_t side : {0u, 1u})
        EXPECT_NEAR(f.out[12001][side] - f.out[12000][side], 0.5, 0.05) << side;
    // The line's new word is the input of the sample before plus half the word 14084 samples earlier.
    auto const in = noise(30000, 3000.0, 54);
    auto const g = run_program<float>(54, in);
    for (std::size_t n = 14085; n < in.size(); n += 997)
        EXPECT_EQ(g.regen[n], static_cast<float>(0.5f * static_cast<float>(g.regen[n - 14084]) + static_cast<float>(in[n - 1]))) << n;
}

TEST(mfx_reverse_reverbs, silence_stays_silent_and_non_finite_input_is_survived_through_the_runner)
{
    for (int program : {53, 54})
    for (int mode : {2, 6}) {
        SCOPED_TRACE(testing::Message() << "program " << program << ", mode " << mode);
        unit_rig::rig<device::mfx> r;
        r.program(program - 1).mode(mode).modtype(0).mod_amount(50.0f);
        for (auto const& o : r.run(std::vector<float>(4000, 0.0f))) {
            ASSERT_EQ(o[0], 0.0f);
            ASSERT_EQ(o[1], 0.0f);
        }
        std::vector<float> in(6000, 0.0f);
        in[10] = std::numeric_limits<float>::quiet_NaN();
        in[11] = std::numeric_limits<float>::infinity();
        for (std::size_t i = 100; i < in.size(); ++i)
            in[i] = 0.03f * std::sin(0.05f * static_cast<float>(i));
        for (auto const& o : r.run(in)) {
            ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]));
            ASSERT_TRUE(o[0] == 0.0f || std::abs(o[0]) >= std::numeric_limits<float>::min());
        }
    }
}

TEST(mfx_reverse_reverbs, the_engines_agree_through_the_runner)
{
    // Noise at -30 dBFS: at -20 the multitap's sum would limit the reverse line on 16 bits.
    auto x = noise(36000, 0.0316 * 32767.0, 53);
    std::vector<float> in(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        in[i] = static_cast<float>(x[i] / 32767.0);
    for (int program : {53, 54}) {
        for (int modtype : {24, 0, 8, 16}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            unit_rig::rig<device::mfx> integer, floating;
            integer.program(program - 1).mode(2).modtype(modtype).mod_amount(50.0f);
            floating.program(program - 1).mode(6).modtype(modtype).mod_amount(50.0f);
            double const db = relative_db(integer.run(in), floating.run(in));
            EXPECT_LT(db, -40.0);
            RecordProperty("engines_db_" + std::to_string(program) + "_" + std::to_string(modtype), std::to_string(db));
        }
    }
}

} // namespace
