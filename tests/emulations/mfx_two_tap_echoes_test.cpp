// MFX's two-tap echoes, programs 22 to 30: both engines against models of their networks written as
// filters and delays on their own histories, the first arrivals and their levels on both engines, the
// limits of the 16-bit outputs and of line B, the lengths at 25 % and 200 %, and the two engines against
// each other through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;
namespace mfx = qelm::sarvek::mfx;

constexpr int programs[] = {22, 23, 24, 25, 26, 27, 28, 29, 30};

template <class Step>
output_pair<typename Step::value> program_step(int program, Step const& s, typename Step::value x)
{
    switch (program) {
    case 22: return mfx::two_tap_22(s, x);
    case 23: return mfx::two_tap_23(s, x);
    case 24: return mfx::two_tap_24(s, x);
    case 25: return mfx::two_tap_25(s, x);
    case 26: return mfx::two_tap_26(s, x);
    case 27: return mfx::two_tap_27(s, x);
    case 28: return mfx::two_tap_28(s, x);
    case 29: return mfx::two_tap_29(s, x);
    default: return mfx::two_tap_30(s, x);
    }
}

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    return rig_run<Word>([program](auto const& s, auto x) { return program_step(program, s, x); }, in, size);
}

// The networks at depth 0 and a size below 200 %, from their descriptions: each line head is a value per
// sample, each tap that value L(N) samples later; the filters recur on their previous values, and an input
// filter takes the input one sample back.
struct two_tap_model {
    two_tap_model(int program, std::uint64_t size) : program(program), size(size)
    {
        auto const chains = [&](std::uint32_t left_first) {
            left = std::make_unique<allpass_chain>(std::vector<std::size_t>{length(left_first, size), length(390, size), length(126, size)});
            right = std::make_unique<allpass_chain>(std::vector<std::size_t>{length(98, size), length(228, size), length(356, size)});
        };
        switch (program) {
        case 22: t1 = tap_line(31410); t2 = tap_line(15706); chains(82); break;
        case 23: t1 = tap_line(12186); t2 = tap_line(12186); chains(82); break;
        case 24: t1 = tap_line(10780); t2 = tap_line(10780); chains(82); break;
        case 25:
            t1 = tap_line(17838);
            t2 = tap_line(8420);
            left = std::make_unique<allpass_chain>(std::vector<std::size_t>{
                length(174, size), length(206, size), length(254, size), length(286, size), length(348, size),
                length(430, size), length(502, size), length(600, size), length(738, size)});
            branch_left = std::make_unique<allpass_chain>(std::vector<std::size_t>{length(350, size), length(72, size)});
            branch_right = std::make_unique<allpass_chain>(std::vector<std::size_t>{length(314, size), length(60, size)});
            break;
        case 26: t1 = tap_line(8202); t2 = tap_line(16408); t3 = tap_line(7780); t4 = tap_line(17252); break;
        case 27: t1 = tap_line(7030); t2 = tap_line(7030); chains(82); break;
        case 28: t1 = tap_line(6092); t2 = tap_line(6092); chains(26); late = tap_line(792); break;
        case 29: t1 = tap_line(5390); t2 = tap_line(5390); chains(82); break;
        default: t1 = tap_line(4686); t2 = tap_line(9376); late = tap_line(1092); break;
        }
    }

    std::unique_ptr<delay> tap_line(std::uint32_t n) const { return std::make_unique<delay>(length(n, size)); }

    pair operator()(double in)
    {
        double const x0 = last_in;
        last_in = in;
        // Line A's head this sample, from the previous values of the input filter.
        double head_a = in;
        switch (program) {
        case 23: head_a = 1.5 * (x0 - z1); z1 = x0 / 8 + z1 * 7 / 8; break;
        case 24: head_a = z1 - z2; std::tie(z1, z2) = std::pair{x0 * 5 / 8 + z1 * 3 / 8, z2 * 195 / 256 + z1 / 8}; break;
        case 27: head_a = x0 - z1; z1 = x0 / 8 + z1 * 7 / 8; break;
        case 28: head_a = z1 - z2; std::tie(z1, z2) = std::pair{x0 * 5 / 8 + z1 * 3 / 8, z1 / 16 + z2 * 15 / 16}; break;
        case 29: head_a = z1; z1 = x0 * 5 / 8 + z1 * 3 / 8; break;
        default: break;
        }
        double const a = (*t1)(head_a);
        // Line B's head, from tap 1 and the tap filter's previous values.
        double head_b = in;
        switch (program) {
        case 23: head_b = 1.5 * (a - w1); w1 = a * 3 / 16 + w1 * 13 / 16; break;
        case 24: head_b = 1.5 * (w1 - w2); std::tie(w1, w2) = std::pair{(a + w1) / 2, w2 * 195 / 256 + w1 / 8}; break;
        case 27: head_b = a - w1; w1 = a / 8 + w1 * 7 / 8; break;
        case 28: head_b = 1.5 * (w1 - w2); std::tie(w1, w2) = std::pair{(a + w1) / 2, w1 / 8 + w2 * 7 / 8}; break;
        case 29: head_b = w1; w1 = (a + w1) / 2; break;
        default: break;
        }
        double const b = (*t2)(head_b);
        switch (program) {
        case 22: return {(*left)(a / 2 + b), (*right)(a / 2 + b)};
        case 23: return {21.0 / 32 * (*left)(a / 2 + b / 2), 21.0 / 32 * (*right)(a / 2 + b / 2)};
        case 24: return {1.5 * (*left)(a / 2 + b / 2), 1.5 * (*right)(a / 2 + b / 2)};
        case 25: {
            double const t = (*left)(b / 2 - a / 4);
            pair const out = previous;
            previous = {-(*branch_left)(t), -(*branch_right)(t)};
            return out;
        }
        case 26: {
            double const c = (*t3)(in), d = (*t4)(in);
            return {a + b / 2, c + d / 2};
        }
        case 27: return {1.5 * (*left)(a), 21.0 / 32 * 1.5 * (*right)(b)};
        case 28: return {(*late)((*left)(a + b / 2)), (*right)(a + b / 2)};
        case 29: {
            pair const out = previous;
            previous = {(*left)(a + b), (*right)(a + b)};
            return out;
        }
        default: {
            double const r = 0.75 * (a + b);
            return {(*late)(r), r};
        }
        }
    }

    int program;
    std::uint64_t size;
    std::unique_ptr<delay> t1, t2, t3, t4, late;
    std::unique_ptr<allpass_chain> left, right, branch_left, branch_right;
    double last_in = 0, z1 = 0, z2 = 0, w1 = 0, w2 = 0;
    pair previous{0.0, 0.0};
};

std::vector<pair> run_model(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    two_tap_model m(program, size);
    std::vector<pair> out;
    for (double x : in)
        out.push_back(m(x));
    return out;
}

TEST(mfx_two_tap_echoes, both_engines_follow_the_models_of_the_networks)
{
    for (std::uint64_t size : {32768u, 8192u, 50000u}) {
        auto const in = noise(36000, 3300.0, 29);
        for (int program : programs) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            auto const m = run_model(program, in, size);
            EXPECT_LT(relative_db(m, run_program<float>(program, in, size)), -110.0);
            double const int_db = relative_db(m, run_program<std::int16_t>(program, in, size));
            EXPECT_LT(int_db, -45.0);
            if (size == 32768u)
                RecordProperty("integer_against_model_db_" + std::to_string(program), std::to_string(int_db));
        }
    }
}

TEST(mfx_two_tap_echoes, an_impulse_arrives_at_its_times_and_levels_on_both_engines)
{
    // Hold, depth 0, 100 %, v = 4096 on silence: every first path halves exactly, so both engines give
    // the same values. {sample, left, right}; a side not listed at a sample is 0 there.
    struct arrival {
        std::size_t at;
        double left, right;
    };
    struct case_ {
        int program;
        std::vector<arrival> arrivals; // the first, in order; between them both sides are 0
        bool only = false;             // and nothing else ever
    };
    double const v = 4096.0;
    case_ const cases[] = {
        {22, {{7853, -v / 8, -v / 8}}},
        {23, {{6094, -63.0 / 1024 * v, -63.0 / 1024 * v}}},
        {24, {{5392, -15.0 / 256 * v, -15.0 / 256 * v}}},
        {25, {{4211, v / 4096, v / 4096}}},
        {26, {{3890, 0, v}, {4101, v, 0}, {8204, v / 2, 0}, {8626, 0, v / 2}}, true},
        {27, {{3516, -3.0 / 16 * v, 0}}},
        {28, {{3048, 0, -5.0 / 64 * v}}},
        {29, {{2698, -5.0 / 64 * v, -5.0 / 64 * v}}},
        {30, {{2343, 0, 0.75 * v}, {2889, 0.75 * v, 0}, {4688, 0, 0.75 * v}, {5234, 0.75 * v, 0}}, true},
    };
    for (auto const& c : cases) {
        for (bool integer : {true, false}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", integer " << integer);
            auto const in = impulse(9000, v);
            auto const out = integer ? run_program<std::int16_t>(c.program, in) : run_program<float>(c.program, in);
            std::size_t from = 0;
            for (auto const& a : c.arrivals) {
                for (std::size_t i = from; i < a.at; ++i)
                    ASSERT_EQ(out[i], (pair{0.0, 0.0})) << i;
                EXPECT_EQ(out[a.at], (pair{a.left, a.right}));
                from = a.at + 1;
            }
            if (c.only) {
                for (std::size_t i = from; i < out.size(); ++i)
                    ASSERT_EQ(out[i], (pair{0.0, 0.0})) << i;
            }
        }
    }
}

TEST(mfx_two_tap_echoes, the_later_repeats_and_the_size)
{
    // 27's second repeat on the right only, twice high-passed; 28's left side 396 samples after its right;
    // 29 at 200 %, every L(2) two samples.
    double const v = 4096.0;
    for (bool integer : {true, false}) {
        SCOPED_TRACE(integer);
        auto const in = impulse(12000, v);
        auto const p27 = integer ? run_program<std::int16_t>(27, in) : run_program<float>(27, in);
        std::size_t first_right = 0;
        while (p27[first_right][1] == 0.0)
            ++first_right;
        EXPECT_EQ(first_right, 7031u);
        EXPECT_EQ(p27[7031][1], -63.0 / 512 * v);
        auto const p28 = integer ? run_program<std::int16_t>(28, in) : run_program<float>(28, in);
        std::size_t first_left = 0;
        while (p28[first_left][0] == 0.0)
            ++first_left;
        EXPECT_EQ(first_left, 3444u);
        EXPECT_EQ(p28[3444][0], -5.0 / 64 * v);
        auto const p29 = integer ? run_program<std::int16_t>(29, in, 65536) : run_program<float>(29, in, 65536);
        EXPECT_EQ(first_arrival(p29), 5396u);
    }
}

TEST(mfx_two_tap_echoes, only_the_words_read_back_are_limited_on_16_bits)
{
    // Full-scale noise: 22 and 26 limit their right side (the word at 6) and not their left; 25 and 29
    // read both sides back.
    auto const in = noise(40000, 30000.0, 12);
    auto const within = [](std::vector<pair> const& out, std::size_t side) {
        return std::all_of(out.begin(), out.end(), [side](pair const& o) { return o[side] >= -32768.0 && o[side] <= 32767.0; });
    };
    for (int program : {22, 26, 25, 29}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        auto const out = run_program<std::int16_t>(program, in);
        EXPECT_TRUE(within(out, 1));
        EXPECT_EQ(within(out, 0), program == 25 || program == 29);
    }
}

TEST(mfx_two_tap_echoes, a_tap_beyond_16_bits_enters_the_chains_whole_and_line_b_limited)
{
    // Tap 1 read by a cubic spline over -32768, 32767, 32767, -32768 at half a word overshoots to 40958.
    // At full depth an LFO value of 16384 moves a tap of cap 210 by 52 words and a half.
    std::int32_t const words[] = {-32768, 32767, 32767, -32768};
    std::int32_t const whole = 52;
    // 29: its left chain's first section takes tap 1 plus tap 2 (silent) whole, w = -40958, stored
    // limited; its tap filter stores half(40958).
    mfx_step_rig<std::int16_t> b(tap_kind::cubic, 32768, 65536);
    b.lfo_out[1] = 65535 - 16384; // read inverted
    for (int j = 0; j < 4; ++j)
        b.word(32762 - 2695 + whole + j) = static_cast<std::int16_t>(words[j]);
    (void)mfx::two_tap_29(b.step(), 0);
    EXPECT_EQ(b.word(21280), -32768);
    EXPECT_EQ(b.word(20664), 20479);
    // 23: the low-pass on tap 1 takes 3/16 of the whole read; line B's head, half(3 x 40958), is limited.
    mfx_step_rig<std::int16_t> c(tap_kind::cubic, 32768, 65536);
    c.lfo_out[0] = 16384;
    for (int j = 0; j < 4; ++j)
        c.word(32762 - 6093 + whole + j) = static_cast<std::int16_t>(words[j]);
    (void)mfx::two_tap_23(c.step(), 0);
    EXPECT_EQ(c.word(7072), 40958 * 3 / 16);
    EXPECT_EQ(c.word(20572), 32767);
}

TEST(mfx_two_tap_echoes, the_engines_agree_through_the_runner)
{
    auto const in = [] {
        auto x = noise(24000, 0.1 * 32767.0, 7);
        std::vector<float> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = static_cast<float>(x[i] / 32767.0);
        return y;
    }();
    for (int program : programs) {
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
