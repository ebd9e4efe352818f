// MFX's two runners beyond the frame's own tests: what the block end makes of program outputs, the
// quantised input a program receives, the "future choice" programs, the LFO bank's sets at their crests,
// and a non-finite input.

#include "emulations/runner_frame.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using qelm::sarvek::device;
using qelm::sarvek::mfx_unit;
using qelm::sarvek::output_pair;
using unit_rig::rig;
using unit_rig::stereo;

constexpr int pass_through = 63;

// One device frame through the runner of the unit's engine with a program that outputs `out`.
template <class Sample>
stereo frame_with_output(rig<device::mfx>& r, output_pair<Sample> out)
{
    using namespace qelm::sarvek;
    std::array<float, 2> frame{0.0f, 0.0f};
    auto const program = [out](auto&, auto&, auto&, auto) { return out; };
    if constexpr (std::is_floating_point_v<Sample>)
        run_frame<float_engine>(r.unit(), frame.data(), 1, r.words_float().data(), program);
    else
        run_frame<int16_engine>(r.unit(), frame.data(), 1, r.words16().data(), program);
    return {frame[0], frame[1]};
}

TEST(mfx_runner, the_pass_through_returns_the_input_on_the_steps_of_the_mode)
{
    // 0.5 x 32767 lies halfway between two steps and rounds away from zero.
    struct case_ {
        int mode;
        float step_count, scale;
    };
    for (case_ const c : {case_{2, 16384.0f, 32767.0f}, case_{0, 2048.0f, 4095.0f}, case_{6, 16384.0f, 32767.0f},
                          case_{4, 2048.0f, 4095.0f}}) {
        rig<device::mfx> r;
        r.program(pass_through).mode(c.mode).clear_dc();
        auto const out = r.run({0.5f, 0.0f});
        float const expected = c.step_count * (1.0f / c.scale);
        EXPECT_EQ(out[1], (stereo{expected, expected})) << c.mode;
    }
}

TEST(mfx_runner, outputs_beyond_the_scale_leave_at_full_scale)
{
    rig<device::mfx> r;
    r.mode(2);
    EXPECT_EQ(frame_with_output(r, output_pair<std::int32_t>{40000, -40000}), (stereo{1.0f, -1.0f}));
    EXPECT_EQ(frame_with_output(r, output_pair<std::int32_t>{32767, -32767}), (stereo{1.0f, -1.0f}));
    r.mode(0);
    EXPECT_EQ(frame_with_output(r, output_pair<std::int32_t>{5000, 4095}), (stereo{1.0f, 1.0f}));

    r.mode(8);
    EXPECT_EQ(frame_with_output(r, output_pair<float>{0.7f, 1.3f}), (stereo{0.7f, 1.0f}));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(frame_with_output(r, output_pair<float>{nan, -nan}), (stereo{-1.0f, -1.0f}));
    r.mode(6);
    EXPECT_EQ(frame_with_output(r, output_pair<float>{nan, 40000.0f}), (stereo{-1.0f, 1.0f}));
}

TEST(mfx_runner, the_integer_input_is_limited_only_by_the_dither)
{
    rig<device::mfx> r;
    r.mode(2);
    std::array<float, 1> const y{1.5f};
    std::array<std::int32_t, 1> q{};
    EXPECT_EQ(qelm::sarvek::runner::quantise<qelm::sarvek::int16_engine>(r.unit(), y.data(), q.data(), 1), 32767.0f);
    EXPECT_EQ(q[0], 49151);
    r.mode(0);
    (void)qelm::sarvek::runner::quantise<qelm::sarvek::int16_engine>(r.unit(), y.data(), q.data(), 1);
    EXPECT_EQ(q[0], 6143); // 1.5 x 4095 = 6142.5, away from zero
    r.mode(3);
    (void)qelm::sarvek::runner::quantise<qelm::sarvek::int16_engine>(r.unit(), y.data(), q.data(), 1);
    EXPECT_EQ(q[0], 32767);
}

TEST(mfx_runner, a_future_choice_program_outputs_silence_and_stores_nothing)
{
    for (int mode : {2, 6}) {
        for (int index : {64, 127}) {
            rig<device::mfx> r;
            r.program(index).mode(mode).clear_dc();
            ASSERT_EQ(r->program, index);
            auto const phases = r->lfo_phases;
            auto const out = r.run({0.5f, 0.5f, -0.25f});
            for (auto const& o : out)
                EXPECT_EQ(o, (stereo{0.0f, 0.0f})) << index;
            EXPECT_EQ(r->write_pos, 3u);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(r->lfo_phases[k], phases[k] + 3 * r->lfo_increments[k]) << k;
            for (int offset = -8; offset <= 8; ++offset)
                EXPECT_EQ(r.word(offset), 0.0f) << offset;
        }
    }
}

TEST(mfx_runner, the_lfo_sets_reach_their_crests)
{
    using namespace qelm::sarvek;
    // Set 0's first multiplier on the triangle at its trough and crest (MFX's crest stops at 2^31 - 1).
    constexpr std::int64_t crest = unit_traits<device::mfx>::lfo_triangle_crest;
    EXPECT_EQ(crest, (std::int64_t{1} << 31) - 1);
    EXPECT_EQ(lfo_output(triangle_wave(3u << 30, crest), 1325400064), 12544u);
    EXPECT_EQ(lfo_output(triangle_wave(1u << 30, crest), 1325400064), 52991u);
    // The sine sets sit one step below the centre at phase 0, where the wave is -4.
    for (std::size_t set : {6u, 7u})
        for (std::int64_t a : lfo_amplitudes[set])
            EXPECT_EQ(lfo_output(parabola_wave(0), a), 32767u) << set;

    // The runner steps them with the MFX crest: a triangle LFO parked at a quarter cycle reads 52991.
    rig<device::mfx> r;
    r.program(pass_through).modtype(0);
    r->lfo_phases = {1u << 30, 0, 0, 0};
    r->lfo_increments = {0, 0, 0, 0};
    (void)r.run({0.0f});
    EXPECT_EQ(r->lfo_out[0], 52991u);
}

TEST(mfx_runner, a_non_finite_input_enters_as_silence)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    for (int mode : {0, 2, 3, 5, 6, 8}) {
        rig<device::mfx> r;
        r.program(46).mode(mode).modtype(0).mod_amount(50.0f).clear_dc();
        auto const out = r.run({0.25f, nan, inf, -inf, 0.0f, 0.0f});
        // Each frame's conditioned sample is the previous input's: the non-finite ones come out as 0.
        for (std::size_t i = 2; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " frame " << i);
            EXPECT_TRUE(std::isfinite(out[i][0]) && std::isfinite(out[i][1]));
        }
        EXPECT_TRUE(std::isfinite(r->dc_state)) << mode;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isfinite(r.word(-static_cast<int>(i)))) << mode;
        // And the pass-through shows the zeros themselves (the dither's step aside).
        if (mode == 3)
            continue;
        rig<device::mfx> p;
        p.program(pass_through).mode(mode).clear_dc();
        auto const q = p.run({nan, inf, 0.0f});
        EXPECT_EQ(q[1], (stereo{0.0f, 0.0f})) << mode;
        EXPECT_EQ(q[2], (stereo{0.0f, 0.0f})) << mode;
    }
}

} // namespace
