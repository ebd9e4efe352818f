// MFX's out-of-line reverbs 48 ("48. REVERB SHORT GATE") and 51 ("51. REVERB MEDIUM PAN") on both
// engines: first answers of an impulse at three sizes, exact where the arithmetic is fixed; the states a
// constant settles into and where the 16-bit limits act; the gate's window and residue seen in the
// response's level; the pan's left-before-right build-up; silence, non-finite input, and the two engines
// against each other through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;

// One device sample of 48 or 51 on a rig, through the out-of-line function of the rig's engine.
template <class Word>
struct program_rig {
    using sample = qelm::sarvek::tap_sample<Word>;
    explicit program_rig(int program, std::uint64_t size = 32768, tap_kind kind = tap_kind::hold)
        : program(program), b(kind, size)
    {
    }
    output_pair<sample> operator()(sample x)
    {
        output_pair<sample> out{};
        if constexpr (std::is_same_v<Word, float>) {
            if (program == 48)
                qelm::sarvek::mfx_float_program_48(x, &out, b.context);
            else
                qelm::sarvek::mfx_float_program_51(x, &out, b.context);
        } else {
            if (program == 48)
                qelm::sarvek::mfx_int16_program_48(x, &out, b.context);
            else
                qelm::sarvek::mfx_int16_program_51(x, &out, b.context);
        }
        return out;
    }
    int program;
    mfx_step_rig<Word> b;
};

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    program_rig<Word> p(program, size);
    std::vector<pair> out;
    for (double x : in) {
        auto const o = p(static_cast<typename program_rig<Word>::sample>(x));
        out.push_back({static_cast<double>(o.left), static_cast<double>(o.right)});
        p.b.next();
    }
    return out;
}

std::size_t next_nonzero(std::vector<pair> const& out, std::size_t side, std::size_t from = 0)
{
    while (from < out.size() && out[from][side] == 0.0)
        ++from;
    return from;
}

TEST(mfx_gate_pan_reverbs, an_impulse_first_answers_where_and_as_loud_as_the_networks_say)
{
    // Hold, depth 0, cleared memory, 16-bit: {program, size, impulse, first left at, its value, first
    // right at, its value}. 48 answers through its first window read (L(326) + L(4)) on both sides alike,
    // 51 on the right through the fixed read N 42 of line A at 3/32, on the left through N 2020 at -1/8.
    struct case_ {
        int program;
        std::uint64_t size;
        double impulse;
        std::size_t left_at;
        double left;
        std::size_t right_at;
        double right;
    };
    case_ const cases[] = {
        {48, 32768, 32767, 165, -1023, 165, -1023},
        {48, 32768, -32768, 165, 1024, 165, 1024},
        {48, 65536, 32767, 330, -1023, 330, -1023},
        {48, 8192, 32767, 41, -1023, 41, -1023},
        {51, 32768, 32767, 1012, -161, 23, 121},
        {51, 32768, -32768, 1012, 162, 23, -121},
        {51, 65536, 32767, 2024, -161, 46, 121},
        {51, 8192, 32767, 254, -161, 7, 121},
        {51, 32768, 40000, 1012, -161, 23, 121}, // stored as 32767
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size << ", impulse " << c.impulse);
        auto const out = run_program<std::int16_t>(c.program, impulse(c.left_at + 4, c.impulse), c.size);
        std::size_t const left = next_nonzero(out, 0), right = next_nonzero(out, 1);
        ASSERT_EQ(left, c.left_at);
        ASSERT_EQ(right, c.right_at);
        EXPECT_EQ(out[left][0], c.left);
        EXPECT_EQ(out[right][1], c.right);
    }
}

TEST(mfx_gate_pan_reverbs, the_gates_chains_answer_later_reads_exactly)
{
    // 32767 at 100 %: R is -1536 at 186 and L -1536 at 197, the modulated sections' lines met.
    auto const out = run_program<std::int16_t>(48, impulse(200, 32767), 32768);
    EXPECT_EQ(next_nonzero(out, 1, 166), 186u);
    EXPECT_EQ(out[186][1], -1536);
    EXPECT_EQ(next_nonzero(out, 0, 166), 197u);
    EXPECT_EQ(out[197][0], -1536);
}

TEST(mfx_gate_pan_reverbs, float_impulses_answer_with_the_exact_gains)
{
    // x = 1: 48 gives -1/32 on both sides at 165 and nothing on either neighbour; 51 gives
    // 2.53125 x 2^-6 x 3/32 on the right at 23 and x -1/8 on the left at 1012.
    auto const gate = run_program<float>(48, impulse(170, 1.0));
    EXPECT_EQ(next_nonzero(gate, 0), 165u);
    EXPECT_EQ(gate[165][0], -0.03125);
    EXPECT_EQ(gate[165][1], -0.03125);
    EXPECT_EQ(gate[166][0], 0.0);
    EXPECT_EQ(gate[166][1], 0.0);
    auto const pan = run_program<float>(51, impulse(1020, 1.0));
    EXPECT_EQ(next_nonzero(pan, 1), 23u);
    EXPECT_EQ(pan[23][1], 0.0037078857421875);
    EXPECT_EQ(next_nonzero(pan, 0), 1012u);
    EXPECT_EQ(pan[1012][0], -0.00494384765625);
    EXPECT_EQ(next_nonzero(run_program<float>(51, impulse(60, 1.0), 65536), 1), 46u);
}

TEST(mfx_gate_pan_reverbs, the_gate_settles_on_a_constant_and_limits_its_cell)
{
    // 100 %, hold: at a constant every gain-1/2 section inverts, so each output is -M[22] / 2. 4000
    // overdrives the window's sum: 32767 stored, then less a quarter of the residue.
    struct case_ {
        std::int32_t x;
        std::int16_t lowpass, residue, cell;
        std::int32_t out;
    };
    for (case_ const c : {case_{1000, 999, 4992, 14726, -7363}, case_{4000, -1, 20000, 27767, -13883}}) {
        SCOPED_TRACE(c.x);
        program_rig<std::int16_t> p(48);
        output_pair<std::int32_t> o{};
        for (int n = 0; n < 30000; ++n) {
            o = p(c.x);
            if (n < 29999)
                p.b.next();
        }
        if (c.lowpass >= 0) {
            EXPECT_EQ(p.b.word(2780), c.lowpass);
        }
        EXPECT_EQ(p.b.word(2786), c.residue);
        EXPECT_EQ(p.b.word(22), c.cell);
        EXPECT_EQ(o.left, c.out);
        EXPECT_EQ(o.right, c.out);
    }
}

TEST(mfx_gate_pan_reverbs, the_gate_holds_its_level_through_the_window_then_falls)
{
    // Float, 100 %, a click: the energy over 1000-sample spans stays within a few dB up to the window's
    // end (about 5000 samples) and then falls, and after the residue's last read (about 9100) only the
    // output sections' own decay is left.
    auto const out = run_program<float>(48, impulse(12000, 1.0));
    auto const energy = [&](std::size_t from) {
        double e = 0.0;
        for (std::size_t i = from; i < from + 1000; ++i)
            e += out[i][0] * out[i][0] + out[i][1] * out[i][1];
        return e;
    };
    double const early = energy(1500), late_window = energy(3500), residue = energy(6000);
    EXPECT_GT(late_window / early, 0.25);
    EXPECT_LT(residue / late_window, 0.1);
    EXPECT_LT(energy(10500), 1e-5 * early);
}

TEST(mfx_gate_pan_reverbs, the_pan_builds_on_the_left_and_moves_right)
{
    // 16-bit, 100 %, a click: L is loudest 5000 to 8000 samples after it, R 10000 to 13000; R stays
    // below L over the first 10000.
    auto const out = run_program<std::int16_t>(51, impulse(16000, 32767), 32768);
    auto const energy = [&](std::size_t side, std::size_t from, std::size_t to) {
        double e = 0.0;
        for (std::size_t i = from; i < to; ++i)
            e += out[i][side] * out[i][side];
        return e;
    };
    EXPECT_LT(energy(1, 0, 10000), energy(0, 0, 10000));
    std::size_t best_left = 0, best_right = 0;
    for (std::size_t at = 0; at + 1000 <= 16000; at += 500) {
        if (energy(0, at, at + 1000) > energy(0, best_left, best_left + 1000))
            best_left = at;
        if (energy(1, at, at + 1000) > energy(1, best_right, best_right + 1000))
            best_right = at;
    }
    EXPECT_GE(best_left + 500, 5000u);
    EXPECT_LE(best_left + 500, 8000u);
    EXPECT_GE(best_right + 500, 10000u);
    EXPECT_LE(best_right + 500, 13000u);
}

TEST(mfx_gate_pan_reverbs, the_pan_goes_on_with_unlimited_values)
{
    // 32767 into the diffuser: 81/32 of it is 82941, so its first cell stores -32768 while the chain goes
    // on from 82941; the loop head takes 1295 one sample later (its unlimited direct path, 82941 / 2^6).
    program_rig<std::int16_t> p(51);
    (void)p(32767);
    p.b.next();
    (void)p(0);
    EXPECT_EQ(p.b.word(32762), -32768);
    EXPECT_EQ(p.b.word(25282), 1295);
}

TEST(mfx_gate_pan_reverbs, silence_stays_silent_and_non_finite_input_is_survived_through_the_runner)
{
    for (int program : {48, 51}) {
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
            in[11] = -std::numeric_limits<float>::infinity();
            for (std::size_t i = 100; i < in.size(); ++i)
                in[i] = 0.03f * std::sin(0.05f * static_cast<float>(i));
            for (auto const& o : r.run(in)) {
                ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]));
                ASSERT_TRUE(o[0] == 0.0f || std::abs(o[0]) >= std::numeric_limits<float>::min());
            }
        }
    }
}

TEST(mfx_gate_pan_reverbs, the_engines_agree_through_the_runner)
{
    // Noise at -30 dBFS: at -20 the gate cell and 51's first diffuser cell would limit on 16 bits.
    auto x = noise(24000, 0.0316 * 32767.0, 48);
    std::vector<float> in(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        in[i] = static_cast<float>(x[i] / 32767.0);
    for (int program : {48, 51}) {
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
