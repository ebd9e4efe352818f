// The stages MFX's programs are built from, on their exact values: the 16-bit allpass step, one-pole
// sections, input filters and output forms (every quotient toward zero, stores limited, values not), the
// float shapes, and the lengths and reads they stand on.

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"

#include "emulations/mfx_step_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using qelm::sarvek::line_length;
using qelm::sarvek::locate_tap;
using qelm::sarvek::tap;
using qelm::sarvek::tap_kind;
namespace int16 = qelm::sarvek::mfx::int16;
namespace floating = qelm::sarvek::mfx::floating;

TEST(mfx_stages, halves_and_gains_truncate_toward_zero)
{
    EXPECT_EQ(int16::half(-7), -3);
    EXPECT_EQ(int16::half(7), 3);
    EXPECT_EQ(int16::half(-1), 0);
    EXPECT_EQ(int16::half(-32768), -16384);
    EXPECT_EQ((int16::gain<7, 8>(-7)), -6); // floor would give -7
    EXPECT_EQ((int16::gain<15, 16>(-1)), 0);
    EXPECT_EQ((int16::gain<3, 8>(-13)), -4);
}

TEST(mfx_stages, lengths_follow_the_size_and_never_fall_below_one)
{
    EXPECT_EQ(line_length(65535, 2), 1u); // L(2) = 1 below 200 %
    EXPECT_EQ(line_length(65536, 2), 2u); // 2 at 200 %
    EXPECT_EQ(line_length(32768, 98), 49u);
    EXPECT_EQ(line_length(32767, 98), 48u); // the floor, not 49
    EXPECT_EQ(line_length(0x2000, 15), 1u);
    auto const p = locate_tap(tap{148, 0, 0, false}, 0x2000, 65536, 0, 65535);
    EXPECT_EQ(p.length, 18u); // the shortest taps still move at 25 %
    EXPECT_EQ(p.cap, 2u);
}

TEST(mfx_stages, an_allpass_read_at_depth_0_still_filters)
{
    mfx_step_rig<std::int16_t> b(tap_kind::allpass);
    b.word(-588) = 100; // the words i and i + 1 of tap 1176 at 100 %
    b.word(-587) = 200;
    EXPECT_EQ(b.step().modulated(tap{1176, 0, 1, true}), 65); // 100 + (-11329 x 200) / 65536, floored
    EXPECT_EQ(b.allpass[0], 65);
    EXPECT_EQ(b.run.allpass_slot, 1u);
}

TEST(mfx_stages, an_allpass_step_stores_its_value_limited_and_goes_on_with_it_whole)
{
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    b.word(1000 - 49) = 100; // d = M[B - L(98)]
    auto const r = int16::allpass(b.step(), -40000, 1000, 98);
    EXPECT_EQ(r.w, 39950); // -p - half(d)
    EXPECT_EQ(b.word(1000), 32767);
    EXPECT_EQ(r.second, 100);
    EXPECT_EQ(r.out, 19975 + 100); // half of the unlimited w
    b.word(1000 - 49) = -7;
    EXPECT_EQ(int16::allpass(b.step(), 4, 1000, 98).out, -7 + int16::half(-4 + 3));
}

TEST(mfx_stages, a_modulated_allpass_step_reads_before_and_after_its_store)
{
    // Hold at depth 0 reads M[B - L]; the store at B does not reach it, so both reads agree, and each
    // takes its own slot in the allpass kinds.
    mfx_step_rig<std::int16_t> b(tap_kind::allpass);
    tap const t{390, 2000, 3, true};
    b.word(2000 - 195) = 300;
    auto const r = int16::allpass(b.step(), 10, t);
    EXPECT_EQ(b.run.allpass_slot, 2u);
    EXPECT_EQ(b.allpass[0], b.allpass[1]);
    EXPECT_EQ(r.second, b.allpass[1]);
    EXPECT_EQ(r.w, -10 - int16::half(b.allpass[0]));
    EXPECT_EQ(b.word(2000), r.w);
}

TEST(mfx_stages, the_three_halves_end_truncates_each_term)
{
    EXPECT_EQ(int16::three_halves({-3, 1, 0}), -1); // -9 / 4 = -2, half(3) = 1
    EXPECT_EQ(int16::three_halves({-5, -3, 0}), -3 + -4);
}

TEST(mfx_stages, one_pole_sections_store_their_truncated_terms)
{
    // s is the section's own word L(2) = 1 sample old; x the input as given.
    struct case_ {
        char const* section;
        std::int32_t s, x, stored;
    };
    for (case_ const c : {case_{"LP7", -7, -9, -6 + -1}, case_{"LPhalf", -3, 5, -1 + 2}, case_{"LP3/8", 7, -13, -8 + 2},
                          case_{"LP5/8", -13, 7, -8 + 2}, case_{"RES", 100, 80, 93 - 17 + 10},
                          case_{"RES", -100, -80, -93 + 17 - 10}}) {
        mfx_step_rig<std::int16_t> b(tap_kind::hold);
        b.word(499) = static_cast<std::int16_t>(c.s);
        auto const s = b.step();
        std::string_view const name = c.section;
        if (name == "LP7")
            EXPECT_EQ(int16::lowpass_7_8(s, 500, c.x), c.s);
        else if (name == "LPhalf")
            int16::lowpass_half(s, 500, c.x);
        else if (name == "LP3/8")
            int16::lowpass_3_8(s, 500, c.x);
        else if (name == "LP5/8")
            int16::lowpass_5_8(s, 500, c.x);
        else
            int16::resonator(s, 500, c.x);
        EXPECT_EQ(b.word(500), c.stored) << name << " s " << c.s << " x " << c.x;
    }
}

TEST(mfx_stages, one_pole_sections_recur_over_two_samples_at_200_percent)
{
    mfx_step_rig<std::int16_t> b(tap_kind::hold, 65536);
    b.word(499) = 800; // one sample old: not the section's state at 200 %
    b.word(498) = 80;  // two samples old
    int16::lowpass_half(b.step(), 500, 0);
    EXPECT_EQ(b.word(500), 40);
}

TEST(mfx_stages, a_high_pass_may_pass_16_bits_and_is_limited_where_stored)
{
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    int16::highpass(b.step(), 700, 30000, -10000);
    EXPECT_EQ(b.word(700), 32767);
}

TEST(mfx_stages, the_input_filters_write_the_filtered_input_at_32762)
{
    // From a cleared memory, x0 (the input word one sample old) alone drives each filter's first sample.
    mfx_step_rig<std::int16_t> b(tap_kind::hold);
    b.word(-1) = 800;
    int16::input_highpass(b.step(), 30000, 29990, 29980);
    EXPECT_EQ(b.word(30000), 100);    // LP7: 0 x 7/8 + 800 / 8
    EXPECT_EQ(b.word(29990), 800);    // HP: 800 - 0
    EXPECT_EQ(b.word(32762), 0 - 0);  // its second pair sees H1's old word (0)

    mfx_step_rig<std::int16_t> c(tap_kind::hold);
    c.word(-1) = 800;
    c.word(29999) = 1000; // LPhalf's state, and then its word read by the second section
    c.word(29989) = -200; // the second section's old word
    int16::input_bandpass(c.step(), 30000, 29990, int16::band_second::lowpass_7_8, int16::band_gain::three_halves);
    EXPECT_EQ(c.word(30000), 400 + 500);
    EXPECT_EQ(c.word(29990), -175 + 125);
    EXPECT_EQ(c.word(32762), 1500 + 300); // half(3 x 1000) + half(-3 x -200)

    mfx_step_rig<std::int16_t> d(tap_kind::hold);
    d.word(-1) = 800;
    d.word(29999) = -16;
    d.word(29989) = 77;
    int16::input_lowpass(d.step(), 30000, 29990);
    EXPECT_EQ(d.word(30000), 500 - 6);
    EXPECT_EQ(d.word(29990), 48 - 6);
    EXPECT_EQ(d.word(32762), 77);
}

TEST(mfx_stages, the_float_shapes_halve_exactly_and_store_the_negated_sum)
{
    mfx_step_rig<float> b(tap_kind::hold);
    b.word(1000 - 49) = 0.5f;
    EXPECT_EQ(floating::allpass(b.step(), 1.0f, 1000, 98), 0.5f - 0.625f);
    EXPECT_EQ(b.word(1000), -1.25f);
    b.word(2000 - 195) = 3.0f;
    EXPECT_EQ(floating::allpass(b.step(), -1.0f, tap{390, 2000, 1, true}), 3.0f - 0.25f);
    EXPECT_EQ(b.word(2000), -0.5f);
}

} // namespace
