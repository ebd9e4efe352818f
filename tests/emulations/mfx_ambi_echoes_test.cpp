// MFX's AMBI echoes, programs 1, 5, 7, 9, 10, 11, 15, 16 and 17: both engines against a model of the
// network written as filters on their own histories, the first arrival, the lengths at 25 %, the limits of
// the 16-bit outputs, the input filters settled on a constant, silence after an echo, and the two engines
// against each other through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;
namespace mfx = qelm::sarvek::mfx;

constexpr int ambi_programs[] = {1, 5, 7, 9, 10, 11, 15, 16, 17};

template <class Step>
output_pair<typename Step::value> ambi(int program, Step const& s, typename Step::value x)
{
    switch (program) {
    case 1: return mfx::ambi_echo<mfx::ambi_program(1)>(s, x);
    case 5: return mfx::ambi_echo<mfx::ambi_program(5)>(s, x);
    case 7: return mfx::ambi_echo<mfx::ambi_program(7)>(s, x);
    case 9: return mfx::ambi_echo<mfx::ambi_program(9)>(s, x);
    case 10: return mfx::ambi_echo<mfx::ambi_program(10)>(s, x);
    case 11: return mfx::ambi_echo<mfx::ambi_program(11)>(s, x);
    case 15: return mfx::ambi_echo<mfx::ambi_program(15)>(s, x);
    case 16: return mfx::ambi_echo<mfx::ambi_program(16)>(s, x);
    default: return mfx::ambi_echo<mfx::ambi_program(17)>(s, x);
    }
}

template <class Word>
std::vector<pair> run_ambi(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    return rig_run<Word>([program](auto const& s, auto x) { return ambi(program, s, x); }, in, size);
}

// The network as the programs' tables describe it, at a size below 200 %, with depth 0: the (filtered)
// input into the echo line, two allpass chains, and the output form.
class ambi_model {
public:
    ambi_model(int program, std::uint64_t size = 32768)
        : p_(mfx::ambi_program(program)), echo_(length(p_.echo_n, size)),
          left_({length(82, size), length(390, size), length(126, size)}),
          right_({length(98, size), length(228, size), length(356, size)})
    {
        using enum mfx::input_filter_kind;
        if (p_.filter.kind == highpass)
            highpass_.emplace();
        else if (p_.filter.kind == bandpass)
            bandpass_.emplace(bandpass_model{p_.filter.three_halves_gain ? 1.5 : 1.0});
        else if (p_.filter.kind == lowpass)
            lowpass_.emplace();
    }

    pair operator()(double x)
    {
        double const filtered = highpass_ ? (*highpass_)(x) : bandpass_ ? (*bandpass_)(x) : lowpass_ ? (*lowpass_)(x) : x;
        double const e = echo_(filtered);
        pair out{left_(e), right_(e)};
        if (p_.output == mfx::ambi_output::three_halves)
            return {1.5 * out[0], 1.5 * out[1]};
        if (p_.output == mfx::ambi_output::read_back)
            std::swap(out, last_);
        return out;
    }

private:
    mfx::ambi_network p_;
    delay echo_;
    allpass_chain left_, right_;
    std::optional<highpass_model> highpass_;
    std::optional<bandpass_model> bandpass_;
    std::optional<lowpass_model> lowpass_;
    pair last_{0.0, 0.0};
};

std::vector<pair> run_model(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    ambi_model m(program, size);
    std::vector<pair> out;
    for (double x : in)
        out.push_back(m(x));
    return out;
}

TEST(mfx_ambi_echoes, both_engines_follow_the_model_of_the_network)
{
    // Whole-number noise at -20 dBFS, long enough for every echo and its smear; the float engine differs
    // from the model only by its roundings, the integer engine by its truncations (a few LSB).
    for (std::uint64_t size : {32768u, 8192u, 50000u}) {
        auto const in = noise(36000, 3300.0, 17);
        for (int program : ambi_programs) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            auto const model = run_model(program, in, size);
            double const float_db = relative_db(model, run_ambi<float>(program, in, size));
            double const int_db = relative_db(model, run_ambi<std::int16_t>(program, in, size));
            EXPECT_LT(float_db, -110.0);
            EXPECT_LT(int_db, -50.0);
            EXPECT_GT(int_db, -90.0); // the truncations are there
            if (size == 32768u)
                RecordProperty("integer_against_model_db_" + std::to_string(program), std::to_string(int_db));
        }
    }
}

TEST(mfx_ambi_echoes, an_impulse_arrives_on_both_sides_on_the_same_sample)
{
    // Hold, depth 0: the echo's length, plus 16's high-pass (two L(2)) and its read-back (one L(2)).
    struct case_ {
        int program;
        std::uint64_t size;
        std::size_t arrival;
    };
    for (case_ const c : {case_{7, 32768, 7385}, case_{1, 32768, 15714}, case_{1, 8192, 3928},
                          case_{16, 32768, 3281 + 2 + 1}, case_{16, 65536, 6562 + 4 + 2}}) {
        for (bool integer : {true, false}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size << ", integer " << integer);
            auto const in = impulse(c.arrival + 4, 3200.0);
            auto const out = integer ? run_ambi<std::int16_t>(c.program, in, c.size) : run_ambi<float>(c.program, in, c.size);
            ASSERT_EQ(first_arrival(out), c.arrival);
            // Each chain's three first paths halve it, the first and the third inverting.
            EXPECT_EQ(out[c.arrival][0], -400.0);
            EXPECT_EQ(out[c.arrival][1], -400.0);
        }
    }
}

TEST(mfx_ambi_echoes, the_lines_shorten_with_the_size)
{
    // At 25 %: the left chain's first section returns its word 10 samples on (len(82)), the right
    // chain's 12 (len(98)), the left's last 15 (len(126)); the impulse response past the first arrival
    // shows each as the model's.
    auto const in = impulse(3928 + 40, 3200.0);
    auto const model = run_model(1, in, 8192);
    auto const out = run_ambi<float>(1, in, 8192);
    for (std::size_t i = 3928; i < in.size(); ++i) {
        EXPECT_EQ(out[i][0], model[i][0]) << i;
        EXPECT_EQ(out[i][1], model[i][1]) << i;
    }
    EXPECT_NE(model[3928 + 10][0], 0.0);
    EXPECT_NE(model[3928 + 12][1], 0.0);
}

TEST(mfx_ambi_echoes, only_the_outputs_through_memory_are_limited_on_16_bits)
{
    // Full-scale noise: the allpass sums pass 16 bits. 1 and 7 limit their right output (stored at 6),
    // 16 both (stored at 12 and 8); the others leave both as they are.
    auto const in = noise(30000, 30000.0, 3);
    for (int program : ambi_programs) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        auto const out = run_ambi<std::int16_t>(program, in);
        auto const within = [&out](std::size_t side) {
            return std::all_of(out.begin(), out.end(), [side](pair const& o) { return o[side] >= -32768.0 && o[side] <= 32767.0; });
        };
        EXPECT_EQ(within(1), program == 1 || program == 7 || program == 16);
        EXPECT_EQ(within(0), program == 16);
    }
}

TEST(mfx_ambi_echoes, the_three_halves_form_is_taken_term_by_term)
{
    // Program 15's left chain with the echo and the first line silent: the second section's line holds
    // 4 (w = -2, result 3) and the third's 1, so the third has w = -3, d' = 1: (-9)/4 + half(3) = -1,
    // where 3/2 of its result half(-3) + 1 = 0 would give 0.
    constexpr auto p = mfx::ambi_program(15);
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    b.word(p.x - 86 - 195) = 4;
    b.word(p.x - 480 - 63) = 1;
    auto const out = mfx::ambi_echo<p>(b.step(), 0);
    EXPECT_EQ(out.left, -1);
    EXPECT_EQ(out.right, 0);
}

TEST(mfx_ambi_echoes, the_input_filters_settle_on_a_constant)
{
    // What the filter writes into the echo line once a constant input has settled: the high-pass 0, the
    // low-pass the input, the band-pass 29/61 of it times its gain.
    struct case_ {
        int program;
        double ratio;
    };
    constexpr double c = 8000.0;
    for (case_ const k : {case_{9, 0.0}, case_{16, 0.0}, case_{11, 1.0}, case_{15, 1.0}, case_{5, 87.0 / 122.0},
                          case_{17, 87.0 / 122.0}, case_{10, 29.0 / 61.0}}) {
        SCOPED_TRACE(testing::Message() << "program " << k.program);
        mfx_step_rig<float> f(tap_kind::hold);
        mfx_step_rig<std::int16_t> i(tap_kind::hold);
        for (int n = 0; n < 3000; ++n) {
            (void)ambi(k.program, f.step(), static_cast<float>(c));
            (void)ambi(k.program, i.step(), static_cast<std::int32_t>(c));
            f.next();
            i.next();
        }
        EXPECT_NEAR(f.word(32761), c * k.ratio, c * 1e-5);
        EXPECT_NEAR(i.word(32761), c * k.ratio, 8.0); // the truncations' fixed point
    }
}

TEST(mfx_ambi_echoes, silence_after_an_echo_is_exact_zeros_on_16_bits)
{
    for (int program : ambi_programs) {
        SCOPED_TRACE(testing::Message() << "program " << program);
        auto in = noise(2000, 3000.0, 9);
        in.resize(2000 + 15714 + 6000, 0.0);
        auto const out = run_ambi<std::int16_t>(program, in);
        for (std::size_t i = out.size() - 500; i < out.size(); ++i)
            ASSERT_EQ(out[i], (pair{0.0, 0.0})) << i;
    }
}

TEST(mfx_ambi_echoes, the_engines_agree_through_the_runner)
{
    // The same input on the 16-bit and the float engine, in four interpolations at half depth; a wrong
    // tap, gain or sign on either puts the difference near 0 dB.
    auto const in = [] {
        auto x = noise(24000, 0.1 * 32767.0, 5);
        std::vector<float> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            y[i] = static_cast<float>(x[i] / 32767.0);
        return y;
    }();
    for (int program : ambi_programs) {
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
