// MFX's thick, wide and high-passed echoes, programs 2, 3, 4, 6, 8, 12, 13, 19 and 21: both engines
// against models of their networks written as filters on their own histories, the first arrivals and
// the sides' offsets, the 16-bit outputs read back from memory, the lengths at 25 % and 200 %, program
// 21's band-pass, and the two engines against each other through the runner.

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

constexpr int programs[] = {2, 3, 4, 6, 8, 12, 13, 19, 21};

template <class Step>
output_pair<typename Step::value> program_step(int program, Step const& s, typename Step::value x)
{
    switch (program) {
    case 2: return mfx::thick_echo<mfx::thick_program(2)>(s, x);
    case 3: return mfx::echo_long_hpf(s, x);
    case 4: return mfx::echo_long_hpf_wide(s, x);
    case 6: return mfx::wide_echo<mfx::wide_program(6)>(s, x);
    case 8: return mfx::wide_echo<mfx::wide_program(8)>(s, x);
    case 12: return mfx::wide_echo<mfx::wide_program(12)>(s, x);
    case 13: return mfx::thick_echo<mfx::thick_program(13)>(s, x);
    case 19: return mfx::wide_echo<mfx::wide_program(19)>(s, x);
    default: return mfx::echo_xshort_bpf_wide(s, x);
    }
}

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    return rig_run<Word>([program](auto const& s, auto x) { return program_step(program, s, x); }, in, size);
}

std::vector<std::size_t> lengths(std::vector<std::uint32_t> const& n, std::uint64_t size)
{
    std::vector<std::size_t> out;
    for (std::uint32_t x : n)
        out.push_back(length(x, size));
    return out;
}

// The networks as their descriptions give them, at depth 0 and a size below 200 %: a function from the
// input sample to the output pair.
std::function<pair(double)> model(int program, std::uint64_t size)
{
    auto const echo = std::make_shared<delay>(length([program] {
        switch (program) {
        case 2: return 22514u;
        case 3: return 20598u;
        case 4: return 18006u;
        case 6: return 15444u;
        case 8: return 13396u;
        case 12: return 9374u;
        case 13: return 8448u;
        case 19: return 5160u;
        default: return 4218u;
        }
    }(), size));
    if (program == 2 || program == 13) {
        bool const two = program == 2;
        auto const chain = std::make_shared<allpass_chain>(
            lengths({174, 206, 254, 286, 348, 430, 502, 600, 738, 8, two ? 10u : 104u, 124, two ? 150u : 14u, two ? 18u : 26u}, size));
        auto const left = std::make_shared<allpass_line>(length(72, size));
        auto const right = std::make_shared<allpass_line>(length(60, size));
        auto const last = std::make_shared<pair>();
        return [=](double x) {
            double const d = (*chain)((*echo)(x));
            pair const out = *last;
            *last = {-(*left)(d), -(*right)(d)};
            return out;
        };
    }
    if (program == 3 || program == 4) {
        // The high-pass on the echo writes what the input filter would write one sample later; program 4
        // reads it also L(392) - 1 samples further back.
        auto const hp = std::make_shared<highpass_model>();
        auto const later = std::make_shared<delay>(length(392, size) - 1);
        return [=](double x) {
            double const h = (*hp)((*echo)(x));
            return program == 3 ? pair{h, h} : pair{(*later)(h), h};
        };
    }
    if (program == 21) {
        auto const bp = std::make_shared<bandpass_model>(bandpass_model{1.5, 7.0 / 8.0});
        auto const a = std::make_shared<allpass_chain>(lengths({58, 90, 122, 198, 28, 42, 4}, size));
        auto const b = std::make_shared<allpass_chain>(lengths({70, 104, 148, 176, 24, 16, 6}, size));
        auto const last = std::make_shared<pair>();
        return [=](double x) {
            double const e = 1.5 * (*echo)((*bp)(x));
            pair const ends = *last;
            *last = {(*a)(e), (*b)(e)};
            return pair{ends[1] - ends[0] / 4, ends[0] - ends[1] / 4};
        };
    }
    bool const a_608 = program == 8 || program == 19;
    auto const a = std::make_shared<allpass_chain>(
        lengths({30, 44, 58, 90, 122, 210, 298, 426, a_608 ? 608u : 516u}, size));
    auto const b = std::make_shared<allpass_chain>(
        lengths({34, 50, 70, 104, 148, 176, 246, 348, a_608 ? 516u : 608u}, size));
    auto const lp = std::make_shared<lowpass_model>();
    auto const a_late = std::make_shared<delay>(1);
    auto const b_late = std::make_shared<delay>(program == 19 ? 1 : length(program == 6 ? 1192 : 1200, size));
    return [=](double x) {
        double const filtered = program == 6 || program == 12 ? (*lp)(x) : x;
        double const e = (*echo)(filtered) * (program == 19 ? 1.0 : 1.5);
        double const ya = (*a_late)((*a)(e));
        double const yb = (*b_late)((*b)(e));
        if (program == 8)
            return pair{ya / 8 - yb / 2, yb / 8 - ya / 2};
        if (program == 19)
            return pair{yb - ya / 4, ya - yb / 4};
        return pair{yb, ya};
    };
}

std::vector<pair> run_model(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    auto m = model(program, size);
    std::vector<pair> out;
    for (double x : in)
        out.push_back(m(x));
    return out;
}

TEST(mfx_wide_thick_echoes, both_engines_follow_the_models_of_the_networks)
{
    for (std::uint64_t size : {32768u, 8192u, 50000u}) {
        auto const in = noise(30000, 3300.0, 23);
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

TEST(mfx_wide_thick_echoes, first_arrivals_and_the_sides_apart)
{
    // Hold, depth 0, 100 %, float engine: 13 after its echo and the read-back sample, 19 after the echo
    // and the end cells' sample, 8 after its echo and the first cell's sample with R = -4 L, then the
    // second chain's share 600 samples later.
    struct case_ {
        int program;
        std::size_t arrival;
    };
    for (case_ const c : {case_{13, 4225}, case_{19, 2581}, case_{8, 6699}, case_{2, 11258}, case_{12, 4687 + 3 + 1}}) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        auto const out = run_program<float>(c.program, impulse(c.arrival + 700, 3200.0));
        ASSERT_EQ(first_arrival(out), c.arrival);
        if (c.program == 8) {
            EXPECT_EQ(out[c.arrival][1], -4.0 * out[c.arrival][0]);
        }
    }
}

TEST(mfx_wide_thick_echoes, program_4s_left_side_repeats_its_right_195_samples_later)
{
    auto const in = noise(12000, 3000.0, 4);
    for (bool integer : {true, false}) {
        auto const out = integer ? run_program<std::int16_t>(4, in) : run_program<float>(4, in);
        std::size_t nonzero = 0;
        for (std::size_t i = 195; i < out.size(); ++i) {
            ASSERT_EQ(out[i][0], out[i - 195][1]) << i;
            nonzero += out[i][0] != 0.0;
        }
        EXPECT_GT(nonzero, 2000u);
    }
}

TEST(mfx_wide_thick_echoes, outputs_read_from_memory_are_16_bit_words)
{
    // Full-scale noise, held reads: 2, 3 and 13 read both sides back from memory, 4 its right side, and
    // 4's, 6's and 12's taps read stored words, 8 mixes them at 1/8 and 1/2; 19's and 21's quarter mixes
    // may leave 16 bits. Program 3 is mono on every sample.
    auto const in = noise(30000, 30000.0, 8);
    auto const within = [](std::vector<pair> const& out, std::size_t side) {
        return std::all_of(out.begin(), out.end(), [side](pair const& o) { return o[side] >= -32768.0 && o[side] <= 32767.0; });
    };
    for (int program : {2, 3, 4, 6, 8, 12, 13}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        auto const out = run_program<std::int16_t>(program, in);
        EXPECT_TRUE(within(out, 0) && within(out, 1));
        if (program == 3) {
            for (auto const& o : out)
                ASSERT_EQ(o[0], o[1]);
        }
    }
    for (int program : {19, 21}) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        auto const out = run_program<std::int16_t>(program, in);
        EXPECT_FALSE(within(out, 0) && within(out, 1));
    }
}

TEST(mfx_wide_thick_echoes, the_read_back_outputs_look_two_samples_back_at_200_percent)
{
    // The first arrival on a side read back from memory: the echo, the filter's own one-pole memories
    // (the high-pass on the echo of 3 and 4 writes one L(2) late, 6's low-pass on the input three), and
    // the read-back L(2). Each L(2) is one sample below 200 % and two at 200 %.
    struct case_ {
        int program;
        std::size_t side;
        std::uint64_t size;
        std::size_t arrival;
    };
    for (case_ const c : {case_{2, 0, 32768, 11257 + 1}, case_{2, 0, 65536, 22514 + 2}, case_{3, 0, 32768, 10299 + 2},
                          case_{3, 0, 65536, 20598 + 4}, case_{4, 1, 32768, 9003 + 2}, case_{4, 1, 65536, 18006 + 4},
                          case_{6, 1, 32768, 7722 + 4}, case_{6, 1, 65536, 15444 + 8}}) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size);
        auto const out = run_program<float>(c.program, impulse(c.arrival + 4, 3200.0), c.size);
        std::size_t first = 0;
        while (first < out.size() && out[first][c.side] == 0.0)
            ++first;
        EXPECT_EQ(first, c.arrival);
    }
}

TEST(mfx_wide_thick_echoes, program_21s_lines_at_25_percent_and_its_band_pass)
{
    // At 25 % its main line is 527 samples: the band-pass writes the input two samples after it enters,
    // the chains' first sections pass it at once, and the quarter mix one sample later.
    auto const out = run_program<float>(21, impulse(600, 3200.0), 8192);
    EXPECT_EQ(first_arrival(out), 527u + 2 + 1);
    EXPECT_LT(relative_db(run_model(21, impulse(600, 3200.0), 8192), out), -110.0);

    // A settled constant leaves nothing in the echo line on the float engine.
    mfx_step_rig<float> f(tap_kind::hold);
    for (int n = 0; n < 3000; ++n) {
        (void)mfx::echo_xshort_bpf_wide(f.step(), 8000.0f);
        f.next();
    }
    EXPECT_NEAR(f.word(32761), 0.0f, 0.01f);
}

TEST(mfx_wide_thick_echoes, the_engines_agree_through_the_runner)
{
    auto const in = [] {
        auto x = noise(24000, 0.1 * 32767.0, 6);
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
