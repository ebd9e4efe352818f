// MFX's inline reverbs 49, 50 and 52: the first answers of an impulse on the 16-bit engine at three sizes,
// the states a constant settles into (where the truncations and the limits decide them), the float
// engine's laws of gain and delay, what survives silence and non-finite input, and the two engines
// against each other through the runner.

#include "emulations/mfx/programs.h"

#include "emulations/mfx_echo_kit.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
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
namespace mfx = qelm::sarvek::mfx;

template <class Step>
output_pair<typename Step::value> program_step(int program, Step const& s, typename Step::value x)
{
    switch (program) {
    case 49: return mfx::reverb_medium_warm(s, x);
    case 50: return mfx::reverb_medium_bloom(s, x);
    default: return mfx::reverb_long_hpf(s, x);
    }
}

template <class Word>
std::vector<pair> run_program(int program, std::vector<double> const& in, std::uint64_t size = 32768)
{
    return rig_run<Word>([program](auto const& s, auto x) { return program_step(program, s, x); }, in, size);
}

// The first sample at or after `from` where `side` is not 0.
std::size_t next_nonzero(std::vector<pair> const& out, std::size_t side, std::size_t from = 0)
{
    while (from < out.size() && out[from][side] == 0.0)
        ++from;
    return from;
}

TEST(mfx_loop_reverbs, an_impulse_first_answers_at_its_taps_at_every_size)
{
    // Hold, depth 0, cleared memory, 16-bit, an input of 1000: the first non-zero sample of each side and
    // its value, at 100 %, 200 % and 25 %. 49's left meets D2's first write through the tap fixed 48, its
    // right D3's through mod 344; 52's right is its head read through fixed 42, its left through mod 1602.
    struct case_ {
        int program;
        std::uint64_t size;
        std::size_t left_at, right_at;
        double left, right;
    };
    case_ const cases[] = {
        {49, 32768, 25, 173, -292, 182},
        {49, 65536, 50, 346, -292, 182},
        {49, 8192, 7, 44, -292, 182},
        {52, 32768, 802, 22, 7, 7},
        {52, 65536, 1604, 44, 7, 7},
        {52, 8192, 201, 6, 7, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size);
        auto const out = run_program<std::int16_t>(c.program, impulse(std::max(c.left_at, c.right_at) + 10, 1000.0), c.size);
        std::size_t const left = next_nonzero(out, 0), right = next_nonzero(out, 1);
        ASSERT_EQ(left, c.left_at);
        ASSERT_EQ(right, c.right_at);
        EXPECT_EQ(out[left][0], c.left);
        EXPECT_EQ(out[right][1], c.right);
    }
}

TEST(mfx_loop_reverbs, the_long_diffuser_hands_the_loop_its_truncated_direct_path)
{
    // 1000 through six sections' direct paths: -500, 250, -125, 62, -31 and 15, the high-pass's lowpass
    // keeping 15/16 of 15 as 0, so the loop head takes 15 one sample after the input.
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    (void)mfx::reverb_long_hpf(b.step(), 1000);
    b.next();
    (void)mfx::reverb_long_hpf(b.step(), 0);
    EXPECT_EQ(b.word(25282), 15);
    EXPECT_EQ(b.word(326), 0);
}

TEST(mfx_loop_reverbs, constants_settle_where_the_truncations_and_limits_put_them)
{
    // 25 %, hold, depth 0, 16-bit. 49 falls into a small cycle of its truncations; 50's loop gain +3/4
    // drives the word at 22 toward -4x (with 100: -390 at 29999) or into the limit; 52's high-pass keeps
    // the constant out of its loop.
    {
        mfx_step_rig<std::int16_t> b(tap_kind::hold, 8192);
        for (int n = 0; n < 40000; ++n) {
            auto const o = mfx::reverb_medium_warm(b.step(), 10000);
            if (n >= 30000) {
                ASSERT_TRUE(o.left >= 3576 && o.left <= 3577) << n << " " << o.left;
                ASSERT_TRUE(o.right >= 12807 && o.right <= 12808) << n << " " << o.right;
            }
            b.next();
        }
    }
    struct bloom {
        std::int32_t x;
        int at;
        std::int32_t word22, out;
    };
    for (bloom const c : {bloom{100, 29999, -390, 194}, bloom{10000, 20000, -32768, 16383}, bloom{10000, 29999, -32768, 16383}}) {
        SCOPED_TRACE(testing::Message() << "50 on " << c.x << " at " << c.at);
        mfx_step_rig<std::int16_t> b(tap_kind::hold, 8192);
        output_pair<std::int32_t> o{};
        for (int n = 0; n <= c.at; ++n) {
            o = mfx::reverb_medium_bloom(b.step(), c.x);
            if (n < c.at)
                b.next();
        }
        EXPECT_EQ(b.word(22), c.word22);
        EXPECT_EQ(o.left, c.out);
        EXPECT_EQ(o.right, c.out);
    }
    {
        mfx_step_rig<std::int16_t> b(tap_kind::hold, 8192);
        for (int n = 0; n < 60000; ++n) {
            auto const o = mfx::reverb_long_hpf(b.step(), 10000);
            if (n >= 50000) {
                ASSERT_LE(std::abs(o.left), 32) << n;
                ASSERT_LE(std::abs(o.right), 32) << n;
            }
            if (n < 59999)
                b.next();
        }
        EXPECT_EQ(b.word(326), 10000);
        EXPECT_EQ(b.word(25282), 12);
        EXPECT_EQ(b.word(314), 12);
    }
}

TEST(mfx_loop_reverbs, the_16_bit_limits_stand_where_the_programs_put_them)
{
    // 49: D0's write limits to -32768, and D1 goes on with 5/8 of the stored word, not of the unlimited w.
    {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        b.word(-1) = 32767;        // x0: p0 = 49150
        b.word(32762 - 58) = 32767; // r0: 5/8 of it is 20479, so w = -69629
        (void)mfx::reverb_medium_warm(b.step(), 0);
        EXPECT_EQ(b.word(32762), -32768);
        // p1 = r0 + (-32768 x 5/8) = 32767 - 20480; c1 = 0, so D1 stores -12287.
        EXPECT_EQ(b.word(32642), -12287);
    }
    // 52: a damping sum beyond 16 bits is limited before it joins the high-pass.
    {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        b.word(314 - 1) = 32767;         // the damping's old word: half of it is 16383
        b.word(9272 - 2157) = -32768;    // e: the third allpass takes -36864
        b.word(4954 - 2312) = 32767;     // its read: w = 20481, z = 10240 + 32767 = 43007
        (void)mfx::reverb_long_hpf(b.step(), 0);
        EXPECT_EQ(b.word(314), 32767);
            // 16383 + 21503 limited to 32767 is v; the lowpass takes 32767 / 16 = 2047; the head v - p = 30720.
        EXPECT_EQ(b.word(326), 2047);
        EXPECT_EQ(b.word(25282), 30720);
    }
}

TEST(mfx_loop_reverbs, bloom_on_floats_has_its_gains_and_its_delay)
{
    // A constant c drives the chain's input to 4c and both outputs to 2c (the loop's gain is +3/4); an
    // impulse first reaches the outputs 3 L(2) samples after it is written.
    mfx_step_rig<float> b(tap_kind::hold, 8192);
    output_pair<float> o{};
    for (int n = 0; n < 200000; ++n) {
        o = mfx::reverb_medium_bloom(b.step(), 100.0f);
        b.next();
    }
    EXPECT_NEAR(o.left, 200.0f, 0.01f);
    EXPECT_NEAR(o.right, 200.0f, 0.01f);
    // The chain's input is the input one-pole's old word (c) plus 3/2 of the feedback one-pole (2c).
    EXPECT_NEAR(b.word(4386 - 1) + 1.5f * b.word(4368 - 1), 400.0f, 0.01f);
    for (std::uint64_t size : {32768u, 65536u, 8192u}) {
        auto const out = run_program<float>(50, impulse(20, 1.0), size);
        EXPECT_EQ(first_arrival(out), 3 * length(2, size)) << size;
    }
}

TEST(mfx_loop_reverbs, long_hpf_on_floats_lets_a_constant_die_out)
{
    mfx_step_rig<float> b(tap_kind::hold, 8192);
    output_pair<float> o{};
    float most = 0.0f;
    for (int n = 0; n < 120000; ++n) {
        o = mfx::reverb_long_hpf(b.step(), 10000.0f);
        if (n < 2000)
            most = std::max(most, std::abs(o.left));
        b.next();
    }
    EXPECT_GT(most, 1000.0f);
    EXPECT_LT(std::abs(o.left), 32.0f);
    EXPECT_LT(std::abs(o.right), 32.0f);
}

// A double-precision model of 52 at depth 0: diffuser, three-line loop, damping and high-pass, with the
// lines as delays of their own histories; the float engine must follow it closely.
TEST(mfx_loop_reverbs, warm_and_long_hpf_on_floats_follow_their_networks)
{
    struct line {
        explicit line(std::size_t n) : values(n, 0.0) {}
        // What was written `back` samples before this sample's write.
        double read(std::size_t back) const { return values[(at + values.size() + 1 - back) % values.size()]; }
        void write(double v)
        {
            at = (at + 1) % values.size();
            values[at] = v;
        }
        std::vector<double> values;
        std::size_t at = 0;
    };
    auto const l = [](std::uint32_t n) { return length(n, 32768); };
    auto const in = noise(30000, 3000.0, 52);
    // 52.
    {
        allpass_chain diffuser({l(642), l(862), l(1936), l(3240), l(468), l(308)});
        allpass_line first(l(3784)), second(l(4742)), third(l(4624));
        line head(8000), second_line(8000), third_line(8000);
        double x0 = 0, damped = 0, lowpass = 0;
        std::vector<pair> model;
        for (double x : in) {
            double const a = head.read(l(42)), m1 = second_line.read(l(3782)), m2 = third_line.read(l(4006));
            double const m3 = head.read(l(1602)), m4 = second_line.read(l(1780)), m5 = third_line.read(l(1342));
            double const y6 = diffuser(x0);
            x0 = x;
            double const s2 = first(head.read(l(3248)));
            double const g = second_line.read(l(4220));
            second_line.write(s2);
            double const s3 = second(-27.0 / 32 * g);
            double const e = third_line.read(l(4314));
            third_line.write(s3);
            double const z = third(9.0 / 8 * e);
            damped = (z + damped) / 2;
            double const v = damped + y6;
            lowpass = v / 16 + 15.0 / 16 * lowpass;
            head.write(v - lowpass);
            model.push_back({(m3 + m4 + m5) / 2, (a + m1 + m2) / 2});
        }
        EXPECT_LT(relative_db(model, run_program<float>(52, in)), -100.0);
    }
    // 49: a 5/8 diffuser in its merged form, two damped loops.
    {
        struct section58 {
            explicit section58(std::size_t n) : w(2000), delay(n) {}
            double operator()(double p)
            {
                double const d = w.read(delay);
                double const v = -(d * 5 / 8 + p);
                w.write(v);
                return d + v * 5 / 8;
            }
            line w;
            std::size_t delay;
        };
        section58 d0(l(116)), d1(l(178)), d2(l(366)), d3(l(642)), d4(l(934));
        struct loop {
            loop(std::size_t h, std::size_t a1, std::size_t m, std::size_t a2) : head(h), first(a1), second(a2), hl(h), ml(m) {}
            line head{8000}, middle{8000};
            allpass_line first, second;
            std::size_t hl, ml;
            double damped = 0;
            void operator()(double diffused)
            {
                double const s = first(0.75 * head.read(hl));
                double const g = middle.read(ml);
                middle.write(s);
                double const e = second(0.75 * g);
                double const old = damped;
                damped = (e + damped) / 2;
                head.write(diffused + old);
            }
        };
        loop a(l(1690), l(2242), l(2882), l(2640)), b(l(1824), l(2032), l(2034), l(2596));
        double x0 = 0;
        std::vector<pair> model;
        for (double x : in) {
            double const ta = a.head.read(l(128)), m1 = a.middle.read(l(1392)), m2 = b.middle.read(l(1078));
            double const tb = d2.w.read(l(48)), m3 = a.head.read(l(1006)), m4 = a.middle.read(l(334));
            double const m5 = b.middle.read(l(302)), m6 = d3.w.read(l(344));
            double const diffused = d4(d3(d2(d1(d0(1.5 * x0)))));
            x0 = x;
            a(diffused);
            b(diffused);
            model.push_back({(ta + tb + m1 + m2) / 2, (m3 + m4 + m5 + m6) / 2});
        }
        EXPECT_LT(relative_db(model, run_program<float>(49, in)), -100.0);
    }
}

TEST(mfx_loop_reverbs, silence_stays_silent_and_non_finite_input_is_survived_through_the_runner)
{
    for (int program : {49, 50, 52}) {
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
                in[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
            for (auto const& o : r.run(in)) {
                ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]));
                ASSERT_TRUE(o[0] == 0.0f || std::abs(o[0]) >= std::numeric_limits<float>::min());
            }
        }
    }
}

TEST(mfx_loop_reverbs, the_engines_agree_through_the_runner)
{
    auto x = noise(24000, 0.1 * 32767.0, 49);
    std::vector<float> in(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        in[i] = static_cast<float>(x[i] / 32767.0);
    for (int program : {49, 50, 52}) {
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
