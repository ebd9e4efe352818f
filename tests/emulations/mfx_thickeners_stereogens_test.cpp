// MFX's thickeners 58 and 59 and stereo generators 60 to 63: each network against a model written as
// delay lines of their own histories (bit for bit on both engines at three sizes), the float engine's
// first answers and settled gains, the plain delays of the hold kind at depth 0, the 16-bit limits where
// the programs put them, the words they leave alone, and the engines against each other through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace mfx_echo_kit;
using qelm::sarvek::device;
using qelm::sarvek::output_pair;
using qelm::sarvek::tap_kind;
namespace mfx = qelm::sarvek::mfx;

template <class Step>
output_pair<typename Step::value> program_step(int program, Step const& s, typename Step::value x)
{
    switch (program) {
    case 58: return mfx::thickener(s, x);
    case 59: return mfx::thickener_dense(s, x);
    case 60: return mfx::stereogen_ambient(s, x);
    case 61: return mfx::stereogen_thick(s, x);
    case 62: return mfx::stereogen_wide(s, x);
    default: return mfx::stereogen_xwide(s, x);
    }
}

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768,
                              tap_kind kind = tap_kind::hold)
{
    return rig_run<Word>([program](auto const& s, auto x) { return program_step(program, s, x); }, in, size, kind);
}

// The networks on their own lines, in the arithmetic of one engine: 32-bit values whose quotients truncate
// and whose stores limit to 16 bits, or floats stored whole. Each line keeps what was written to it at
// each sample of a shared clock, and a read `back` samples is what was written that many samples before
// the current one.
template <class V>
struct model {
    static constexpr bool floating = std::is_floating_point_v<V>;
    static V half(V x) { return floating ? x * V(0.5) : x / 2; }
    static V quarter(V x) { return floating ? x * V(0.25) : x / 4; }
    static V stored(V x) { return floating ? x : std::clamp<V>(x, -32768, 32767); }

    struct line {
        explicit line(std::size_t const& clock) : now(&clock), values(2048, V{}) {}
        V read(std::size_t back) const { return values[(*now + values.size() - back) % values.size()]; }
        void write(V v) { values[*now % values.size()] = stored(v); }
        std::size_t const* now;
        std::vector<V> values;
    };

    // The sign-inverting allpass of gain 1/2: w = -p - d/2 stored, the result w/2 + d from the unlimited w.
    struct section {
        section(std::size_t const& clock, std::size_t length) : w(clock), delay(length) {}
        V operator()(V p)
        {
            V const d = w.read(delay);
            V const sum = -p - half(d);
            w.write(sum);
            return half(sum) + d;
        }
        line w;
        std::size_t delay;
    };

    struct chain {
        chain(std::size_t const& clock, std::initializer_list<std::uint32_t> factors, std::uint64_t size)
        {
            for (std::uint32_t n : factors)
                sections.emplace_back(clock, length(n, size));
        }
        V operator()(V p)
        {
            for (auto& s : sections)
                p = s(p);
            return p;
        }
        std::vector<section> sections;
    };
};

template <class V>
std::vector<pair> model_run(int program, std::vector<double> const& inputs, std::uint64_t size)
{
    using m = model<V>;
    auto const l = [size](std::uint32_t n) { return length(n, size); };
    std::size_t now = 0;
    typename m::line input(now), a_out(now), b_out(now);
    typename m::chain thick(now, {86, 100, 126, 150, 174, 204, 252, 298, 358, 420, 514, 616, 726, 878}, size);
    typename m::section left_end(now, l(70)), right_end(now, l(62));
    typename m::section dense_first(now, l(68));
    typename m::chain dense(now, {90, 134, 178, 202, 240}, size);
    typename m::chain ambient_a(now, {374, 674}, size), ambient_b(now, {242, 786}, size);
    typename m::chain thick_stereo(now, {94, 178, 430}, size);
    typename m::chain xwide_a(now, {30, 44, 58, 90, 122, 210, 298, 426, 516}, size);
    typename m::chain xwide_b(now, {34, 50, 70, 104, 148, 176, 246, 348, 608}, size);
    std::vector<pair> out;
    for (; now < inputs.size(); ++now) {
        V const in = static_cast<V>(inputs[now]);
        if (program != 60)
            input.write(in);
        pair o{};
        switch (program) {
        case 58: {
            V const end = thick(input.read(l(14)));
            a_out.write(-left_end(end));
            b_out.write(-right_end(end));
            o = {static_cast<double>(a_out.read(l(2))), static_cast<double>(b_out.read(l(2)))};
            break;
        }
        case 59: {
            V const x0 = input.read(l(2)), e = a_out.read(l(2));
            V first;
            if constexpr (m::floating) {
                // The fed-back end joins the delayed read inside the halved bracket.
                V const d = dense_first.w.read(dense_first.delay);
                V const v = (d + e) * V(0.5) + x0;
                dense_first.w.write(-v);
                first = d - v * V(0.5);
            } else {
                first = dense_first(x0 + m::half(e));
            }
            V const end = m::stored(dense(first));
            a_out.write(end);
            o = {static_cast<double>(end), static_cast<double>(end)};
            break;
        }
        case 60:
            o[1] = static_cast<double>(m::stored(ambient_a(in)));
            o[0] = static_cast<double>(ambient_b(in));
            break;
        case 61:
            a_out.write(thick_stereo(input.read(l(2))));
            o = {static_cast<double>(a_out.read(l(592))), static_cast<double>(a_out.read(l(596)))};
            break;
        case 62:
            o = {static_cast<double>(input.read(l(600))), static_cast<double>(input.read(l(300)))};
            break;
        default: {
            V const a = a_out.read(l(2)), b = b_out.read(l(2));
            o = {static_cast<double>(b - m::quarter(a)), static_cast<double>(a - m::quarter(b))};
            V const g = input.read(l(6));
            V feed;
            if constexpr (m::floating)
                feed = V(1.5) * g;
            else
                feed = m::half(3 * g);
            a_out.write(xwide_a(feed));
            b_out.write(xwide_b(feed));
            break;
        }
        }
        out.push_back(o);
    }
    return out;
}

constexpr int programs[] = {58, 59, 60, 61, 62, 63};

template <class T>
pair sides(output_pair<T> o)
{
    return {static_cast<double>(o.left), static_cast<double>(o.right)};
}

TEST(mfx_thickeners_stereogens, each_network_runs_its_lines_bit_for_bit_at_every_size)
{
    // Hold, depth 0, cleared memory: every modulated read is the plain read of its line, so the program on
    // its shared memory must match its lines kept apart, sample for sample. Noise loud enough that sums
    // pass 16 bits and the stores limit; 59 and 61 also see the input beyond 16 bits that a 16-bit runner
    // hands over unlimited.
    auto in = noise(5000, 14000.0, 96);
    in[100] = 49151.0;
    in[101] = -49151.0;
    for (int program : programs) {
        for (std::uint64_t size : {32768u, 65536u, 8192u, 45000u}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            EXPECT_EQ(run_program<std::int16_t>(program, in, size), model_run<std::int32_t>(program, in, size));
            EXPECT_EQ(run_program<float>(program, in, size), model_run<float>(program, in, size));
        }
    }
}

TEST(mfx_thickeners_stereogens, the_float_engine_answers_an_impulse_first_where_its_sections_pass_half)
{
    // a = 1000 on floats, hold, depth 0: 58 passes (-1/2)^14 through its chain and +1/2 through an end
    // section, first after L(14) + L(2); 59 passes (-1/2)^6 after L(2); 60 passes (-1/2)^2 at once; 63's
    // outputs come from the ends stored before, so its first answer waits.
    struct case_ {
        int program;
        std::uint64_t size;
        std::size_t at;
        double value;
    };
    case_ const cases[] = {
        {58, 32768, 8, 1000.0 / 32768}, {58, 65536, 16, 1000.0 / 32768}, {58, 8192, 2, 1000.0 / 32768},
        {59, 32768, 1, 1000.0 / 64},    {59, 65536, 2, 1000.0 / 64},     {59, 8192, 1, 1000.0 / 64},
        {60, 32768, 0, 250.0},          {60, 65536, 0, 250.0},           {60, 8192, 0, 250.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size);
        auto const out = run_program<float>(c.program, impulse(c.at + 4, 1000.0), c.size);
        ASSERT_EQ(first_arrival(out), c.at);
        EXPECT_EQ(out[c.at][0], c.value);
        EXPECT_EQ(out[c.at][1], c.value);
    }
    // 60's sides part after the impulse's own sample; 63 answers 0 there, whatever the input.
    auto const ambient = run_program<float>(60, impulse(400, 1000.0));
    EXPECT_TRUE(std::any_of(ambient.begin() + 1, ambient.end(), [](pair const& o) { return o[0] != o[1]; }));
    for (double a : {1000.0, -32768.0, 49151.0}) {
        EXPECT_EQ(run_program<float>(63, {a})[0], (pair{0.0, 0.0})) << a;
        EXPECT_EQ(run_program<std::int16_t>(63, {a})[0], (pair{0.0, 0.0})) << a;
    }
}

TEST(mfx_thickeners_stereogens, the_thickeners_settle_a_constant_at_one_and_at_two)
{
    // Every section passes a constant with gain -1: 58's fourteen and its negated end give +1. 59's end
    // comes back halved, e = a + e/2, so 2a.
    struct case_ {
        int program;
        double gain;
    };
    for (case_ const c : {case_{58, 1.0}, case_{59, 2.0}}) {
        for (std::uint64_t size : {32768u, 8192u}) {
            auto const out = run_program<float>(c.program, std::vector<double>(30000, 1000.0), size);
            EXPECT_NEAR(out.back()[0], 1000.0 * c.gain, 1e-3) << c.program << " " << size;
            EXPECT_EQ(out.back()[0], out.back()[1]) << c.program;
        }
    }
}

TEST(mfx_thickeners_stereogens, at_depth_0_the_hold_kind_reads_plain_delays)
{
    // 61: R is L delayed by L(596) - L(592); 62: R is the input L(300) back, L the input L(600) back.
    struct case_ {
        std::uint64_t size;
        std::size_t thick_lag, wide_right, wide_left;
    };
    auto const in = noise(3000, 8000.0, 61);
    for (case_ const c : {case_{32768, 2, 150, 300}, case_{65536, 4, 300, 600}, case_{8192, 0, 37, 75}}) {
        for (bool integer : {true, false}) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << ", integer " << integer);
            auto const thick = integer ? run_program<std::int16_t>(61, in, c.size) : run_program<float>(61, in, c.size);
            auto const wide = integer ? run_program<std::int16_t>(62, in, c.size) : run_program<float>(62, in, c.size);
            double thick_energy = 0.0;
            for (std::size_t n = 700; n < in.size(); ++n) {
                ASSERT_EQ(thick[n][1], thick[n - c.thick_lag][0]) << n;
                thick_energy += thick[n][0] * thick[n][0];
                ASSERT_EQ(wide[n][1], in[n - c.wide_right]) << n;
                ASSERT_EQ(wide[n][0], in[n - c.wide_left]) << n;
            }
            EXPECT_GT(thick_energy, 0.0);
        }
    }
}

TEST(mfx_thickeners_stereogens, a_full_scale_impulse_leaves_the_thickeners_chain_as_1)
{
    // 32767 through fourteen sections whose lines and slots hold zeros: -16383, 8191, ... 3, 1, each half
    // truncated on its own, in every kind. The chain's last store is 3 and each end section stores -1.
    for (auto kind : {tap_kind::hold, tap_kind::allpass, tap_kind::cubic, tap_kind::linear}) {
        mfx_step_rig<std::int16_t> b(kind, 32768, 65536);
        b.lfo_out = {52991, 12544, 40000, 30000};
        for (int n = 0; n < 7; ++n) {
            EXPECT_EQ(sides(mfx::thickener(b.step(), n == 0 ? 32767 : 0)), (pair{0.0, 0.0})) << n;
            b.next();
        }
        auto const o = mfx::thickener(b.step(), 0);
        EXPECT_EQ(b.word(32750), -32767);
        EXPECT_EQ(b.word(32660), 16383);
        EXPECT_EQ(b.word(28674), 3);
        EXPECT_EQ(b.word(27792), -1);
        EXPECT_EQ(b.word(27718), -1);
        // The end sections pass half of 1, truncated to 0.
        EXPECT_EQ(b.word(12), 0);
        EXPECT_EQ(sides(o), (pair{0.0, 0.0}));
    }
}

// Full-scale noise on 16 bits through a program under moving LFOs at full depth, with each sample's output.
template <class Check>
void loud_run(int program, tap_kind kind, Check&& check)
{
    auto const in = noise(20000, 30000.0, static_cast<unsigned>(program));
    mfx_step_rig<std::int16_t> b(kind, 65536, 65536);
    for (std::size_t n = 0; n < in.size(); ++n) {
        b.lfo_out = {static_cast<std::uint32_t>((n * 11) % 65536), static_cast<std::uint32_t>((n * 7 + 9000) % 65536),
                     static_cast<std::uint32_t>((n * 5 + 30000) % 65536),
                     static_cast<std::uint32_t>((n * 13 + 50000) % 65536)};
        check(program_step(program, b.step(), static_cast<std::int32_t>(in[n])));
        b.next();
    }
}

TEST(mfx_thickeners_stereogens, the_16_bit_outputs_stay_where_the_programs_limit_them)
{
    constexpr std::int32_t word_low = -32768, word_high = 32767;
    auto const is_word = [](std::int32_t v) { return v >= word_low && v <= word_high; };
    for (auto kind : {tap_kind::allpass, tap_kind::cubic, tap_kind::linear, tap_kind::hold}) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind));
        // 58's outputs are words read back; 59's two outputs are one limited word.
        loud_run(58, kind, [&](output_pair<std::int32_t> o) {
            ASSERT_TRUE(is_word(o.left) && is_word(o.right));
        });
        loud_run(59, kind, [&](output_pair<std::int32_t> o) {
            ASSERT_EQ(o.left, o.right);
            ASSERT_TRUE(is_word(o.left));
        });
        // 60's and 62's right is the word stored at 6; 60's left is an allpass result and leaves 16 bits.
        std::int32_t ambient_left = 0, wide_left = 0, xwide = 0;
        loud_run(60, kind, [&](output_pair<std::int32_t> o) {
            ASSERT_TRUE(is_word(o.right));
            ambient_left = std::max(ambient_left, std::abs(o.left));
        });
        EXPECT_GT(ambient_left, word_high);
        // 62's left is one modulated read: only the cubic kind overshoots the words it interpolates.
        loud_run(62, kind, [&](output_pair<std::int32_t> o) {
            ASSERT_TRUE(is_word(o.right));
            wide_left = std::max(wide_left, std::abs(o.left));
        });
        if (kind == tap_kind::cubic) {
            EXPECT_GT(wide_left, word_high);
        } else if (kind != tap_kind::allpass) {
            EXPECT_LE(wide_left, word_high);
        }
        // 63: a word less a quarter of another.
        loud_run(63, kind, [&](output_pair<std::int32_t> o) {
            xwide = std::max({xwide, std::abs(o.left), std::abs(o.right)});
        });
        EXPECT_LE(xwide, 32768 + 8192);
        EXPECT_GT(xwide, word_high);
    }
    // The bound's own case: the ends L(2) back at the two extremes, each quarter truncated toward zero.
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    b.word(28528 - 1) = 32767;
    b.word(28522 - 1) = -32768;
    EXPECT_EQ(sides(mfx::stereogen_xwide(b.step(), 0)), (pair{-32768.0 - 8191.0, 32767.0 + 8192.0}));
}

TEST(mfx_thickeners_stereogens, the_16_bit_thickener_dense_feeds_back_half_its_limited_end)
{
    // x0 = 1000 and the end word of L(2) before at 101: p = 1000 + 50 = 1050 through six sections on
    // cleared lines, each -half: -525, 262, -131, 65, -32, 16.
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    b.word(-1) = 1000;
    b.word(10 - 1) = 101;
    auto const o = mfx::thickener_dense(b.step(), 0);
    EXPECT_EQ(b.word(32762), -1050);
    EXPECT_EQ(sides(o), (pair{16.0, 16.0}));
    EXPECT_EQ(b.word(6), 16);
    EXPECT_EQ(b.word(10), 16);
    // A sum beyond 16 bits is stored limited and goes on unlimited: 32767 + 16383 enters the chain.
    mfx_step_rig<std::int16_t> c(tap_kind::hold);
    c.word(-1) = 32767;
    c.word(10 - 1) = 32767;
    (void)mfx::thickener_dense(c.step(), 0);
    EXPECT_EQ(c.word(32762), -32768);
    EXPECT_EQ(c.word(32690), 24575); // -(-24575): half of the unlimited -49150
}

TEST(mfx_thickeners_stereogens, ambient_never_writes_the_input_word)
{
    // M[0] holds what the chain stored at 6 six samples before, and nothing before that.
    for (bool integer : {true, false}) {
        auto const in = noise(200, 20000.0, 60);
        auto check = [&](auto& b) {
            using value = decltype(b.step().fixed(0, 2));
            std::vector<double> right;
            for (std::size_t n = 0; n < in.size(); ++n) {
                double const expected = n >= 6 ? right[n - 6] : 0.0;
                ASSERT_EQ(static_cast<double>(b.word(0)), expected) << n;
                right.push_back(static_cast<double>(mfx::stereogen_ambient(b.step(), static_cast<value>(in[n])).right));
                ASSERT_EQ(static_cast<double>(b.word(0)), expected) << n;
                b.next();
            }
        };
        if (integer) {
            mfx_step_rig<std::int16_t> b(tap_kind::allpass, 32768, 65536);
            check(b);
        } else {
            mfx_step_rig<float> b(tap_kind::allpass, 32768, 65536);
            check(b);
        }
    }
}

TEST(mfx_thickeners_stereogens, silence_stays_silent_and_non_finite_input_is_survived_through_the_runner)
{
    for (int program : programs) {
        for (int mode : {2, 6, 8}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", mode " << mode);
            unit_rig::rig<device::mfx> r;
            r.program(program - 1).mode(mode).modtype(0).mod_amount(50.0f);
            for (auto const& o : r.run(std::vector<float>(3000, 0.0f))) {
                ASSERT_EQ(o[0], 0.0f);
                ASSERT_EQ(o[1], 0.0f);
            }
            std::vector<float> in(6000, 0.0f);
            in[10] = std::numeric_limits<float>::quiet_NaN();
            in[11] = std::numeric_limits<float>::infinity();
            for (std::size_t i = 100; i < in.size(); ++i)
                in[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
            bool heard = false;
            for (auto const& o : r.run(in)) {
                ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]));
                ASSERT_TRUE(o[0] == 0.0f || std::abs(o[0]) >= std::numeric_limits<float>::min());
                ASSERT_TRUE(o[1] == 0.0f || std::abs(o[1]) >= std::numeric_limits<float>::min());
                heard = heard || o[0] != 0.0f;
            }
            EXPECT_TRUE(heard);
        }
    }
}

TEST(mfx_thickeners_stereogens, the_engines_agree_through_the_runner)
{
    auto x = noise(24000, 0.1 * 32767.0, 58);
    std::vector<float> in(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        in[i] = static_cast<float>(x[i] / 32767.0);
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
