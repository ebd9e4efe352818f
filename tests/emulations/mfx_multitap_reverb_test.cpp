// MFX's "56. MULTITAP REVERB" and "57. MULTITAP REVERSE PAN" on both engines: 56's 25 right and 24 left
// echoes of an impulse at their delays and truncated gains, both signs, coinciding taps at 25 %, the sums
// of the gains under a constant; 57's swell arriving left first and right later, and the input itself on
// the right; both engines through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    using sample = qelm::sarvek::tap_sample<Word>;
    mfx_step_rig<Word> b(tap_kind::hold, size);
    std::vector<pair> out;
    for (double x : in) {
        output_pair<sample> o{};
        auto const v = static_cast<sample>(x);
        if constexpr (std::is_same_v<Word, float>) {
            if (program == 56)
                qelm::sarvek::mfx_float_program_56(v, &o, b.context);
            else
                qelm::sarvek::mfx_float_program_57(v, &o, b.context);
        } else {
            if (program == 56)
                qelm::sarvek::mfx_int16_program_56(v, &o, b.context);
            else
                qelm::sarvek::mfx_int16_program_57(v, &o, b.context);
        }
        out.push_back({static_cast<double>(o.left), static_cast<double>(o.right)});
        b.next();
    }
    return out;
}

template <class Word>
std::vector<pair> run_56(std::vector<double> const& in, std::uint64_t size = 32768)
{
    return run_program<Word>(56, in, size);
}

std::map<std::size_t, double> echoes(std::vector<pair> const& out, std::size_t side)
{
    std::map<std::size_t, double> found;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0.0)
            found[i] = out[i][side];
    return found;
}

// Each side's delays at 100 % with their gains' divisors and signs, as the network spreads them.
struct echo {
    std::size_t at;
    int divisor; // negative: the group is subtracted
};
std::vector<echo> const right_echoes = {
    {13998, 128}, {13968, 128}, {13955, 128}, {13957, 128}, {13815, 128}, {13819, -64}, {13749, -64},
    {13756, -64}, {13676, -64}, {13552, 32}, {13319, 32}, {13185, 32}, {12927, 32}, {12656, 32},
    {12338, -16}, {11919, -16}, {11361, -16}, {10683, -16}, {9835, 8}, {8775, 8}, {9450, -4}, {5194, -4},
    {4501, 2}, {2724, 2}, {781, 2}};
std::vector<echo> const left_echoes = {
    {13986, 128}, {13919, 128}, {13918, 128}, {13972, 128}, {13807, 128}, {13854, 128}, {13727, -64},
    {13619, -64}, {13519, -64}, {13457, 32}, {13289, 32}, {13071, 32}, {12727, -16}, {12449, -16},
    {12016, -16}, {11571, -16}, {10981, 8}, {10160, 8}, {9145, 8}, {8913, 8}, {6873, -4}, {4048, -4},
    {3041, 2}, {1121, 2}};

std::map<std::size_t, double> expected(std::vector<echo> const& side, std::int32_t x)
{
    std::map<std::size_t, double> found;
    for (echo const& e : side) {
        std::int32_t const term = x / (e.divisor < 0 ? -e.divisor : e.divisor);
        found[e.at] = e.divisor < 0 ? -term : term;
    }
    return found;
}

TEST(mfx_multitap_reverb, an_impulse_echoes_at_each_tap_with_its_truncated_gain)
{
    // 32767 gives +255, -511, +1023, -2047, +4095, -8191, +16383 by group; -32767 the exact negatives
    // (-255, not -256); -32768 gives -256 at the quietest taps.
    for (std::int32_t x : {32767, -32767, -32768}) {
        SCOPED_TRACE(x);
        auto const out = run_56<std::int16_t>(impulse(14100, x));
        EXPECT_EQ(echoes(out, 1), expected(right_echoes, x));
        EXPECT_EQ(echoes(out, 0), expected(left_echoes, x));
    }
    EXPECT_EQ(expected(right_echoes, -32767).at(13998), -255.0);
    // Float, x = 1: the gains themselves.
    auto const f = run_56<float>(impulse(14100, 1.0));
    EXPECT_EQ(f[781][1], 0.5);
    EXPECT_EQ(f[13998][1], 0.0078125);
    EXPECT_EQ(f[1121][0], 0.5);
    EXPECT_EQ(f[13986][0], 0.0078125);
    EXPECT_EQ(echoes(f, 1).size(), 25u);
    EXPECT_EQ(echoes(f, 0).size(), 24u);
}

TEST(mfx_multitap_reverb, coinciding_taps_at_a_quarter_size_add_with_their_own_gains)
{
    // At 25 % N 27838 and 27836 both read 3479 back: two 1/128 terms of 32767, 255 each.
    auto const out = run_56<std::int16_t>(impulse(3600, 32767), 8192);
    EXPECT_EQ(out[3479][0], 510.0);
}

TEST(mfx_multitap_reverb, a_constant_settles_on_the_sums_of_the_gains)
{
    // From L(27996) on every read holds the constant: R = 1.1328125, L = 0.84375 on floats.
    for (std::uint64_t size : {32768u, 8192u}) {
        auto const out = run_56<float>(std::vector<double>(15000, 1.0), size);
        EXPECT_EQ(out[14500][1], 1.1328125) << size;
        EXPECT_EQ(out[14500][0], 0.84375) << size;
    }
}

TEST(mfx_multitap_reverb, the_reverse_pan_swells_left_first_then_right)
{
    // 57, hold, depth 0: L first at 1066 with 127 (1/32 of 32767 through the left diffuser's 1/8), R
    // first at 5035 with 511 (1/8 through 1/8); twice as late at 200 %; the input whole on R at 14000.
    struct case_ {
        std::uint64_t size;
        std::size_t left_at, right_at;
    };
    for (case_ const c : {case_{32768, 1066, 5035}, case_{65536, 2132, 10070}}) {
        SCOPED_TRACE(c.size);
        auto const out = run_program<std::int16_t>(57, impulse(c.right_at + 2, 32767), c.size);
        std::size_t left = 0, right = 0;
        while (out[left][0] == 0.0)
            ++left;
        while (out[right][1] == 0.0)
            ++right;
        EXPECT_EQ(left, c.left_at);
        EXPECT_EQ(out[left][0], 127.0);
        EXPECT_EQ(right, c.right_at);
        EXPECT_EQ(out[right][1], 511.0);
    }
    auto const out = run_program<std::int16_t>(57, impulse(14002, 32767));
    EXPECT_GT(out[14000][1] - out[13999][1], 24000.0);
    EXPECT_LT(out[14001][1] - out[14000][1], -24000.0);
    auto const f = run_program<float>(57, impulse(5040, 1.0));
    EXPECT_EQ(f[1066][0], 0.00390625);
    EXPECT_EQ(f[5035][1], 0.015625);
    EXPECT_EQ(first_arrival(f), 1066u);
}

TEST(mfx_multitap_reverb, the_engines_agree_through_the_runner)
{
    auto x = noise(32000, 0.1 * 32767.0, 56);
    std::vector<float> in(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        in[i] = static_cast<float>(x[i] / 32767.0);
    // 57 at -30 dBFS: at -20 its sums would limit their cells on 16 bits.
    auto y = noise(32000, 0.0316 * 32767.0, 57);
    std::vector<float> quiet(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        quiet[i] = static_cast<float>(y[i] / 32767.0);
    for (int program : {56, 57}) {
        for (int modtype : {24, 0, 8, 16}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            unit_rig::rig<device::mfx> integer, floating;
            integer.program(program - 1).mode(2).modtype(modtype).mod_amount(50.0f);
            floating.program(program - 1).mode(6).modtype(modtype).mod_amount(50.0f);
            auto const& x_in = program == 56 ? in : quiet;
            double const db = relative_db(integer.run(x_in), floating.run(x_in));
            EXPECT_LT(db, -40.0);
            RecordProperty("engines_db_" + std::to_string(program) + "_" + std::to_string(modtype), std::to_string(db));
        }
    }
}

} // namespace
