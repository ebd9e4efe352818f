// The runner frame the programs of all three units share, driven with device frames straight from the
// rig: predelay and DC blocker, every quantiser, the pass-through, the "future choice" programs, MV2's
// feedback, and the block end's limit and scale.

#include "emulations/runner_frame.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using qelm::sarvek::device;
using unit_rig::rig;
using unit_rig::stereo;

constexpr int mv1_pass = 63;

std::vector<float> constant(std::size_t n, float v) { return std::vector<float>(n, v); }

// What a runner quantises from `in` at predelay 0: each frame's input one frame late, through the 10 Hz
// DC blocker of pole `pole` from a cleared state.
std::vector<float> dc_blocked(std::vector<float> const& in, float pole)
{
    std::vector<float> y(in.size());
    float dc = 0.0f, previous = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        y[i] = previous - dc;
        dc = (dc - previous) * pole + previous;
        previous = in[i];
    }
    return y;
}

// MV2 with a program-LFO record loaded but still on the pass-through, so that the feedback shows alone.
void with_program_lfo_record(rig<device::mv2>& r)
{
    qelm::sarvek::load_program_lfos(55, r->mod_rate, r->program_lfo_spec_ptr, r->program_lfos, r->program_lfo_base_rates);
    ASSERT_NE(r->program_lfo_spec_ptr, nullptr);
}

TEST(emulation_runner, the_quantisers_round_halves_away_from_zero_and_nothing_below_a_half_up)
{
    // v + 0.5 would round the float just below one half up to 1.0 before the truncation.
    struct case_ {
        float v, rounded;
    };
    for (case_ const c : {case_{2.5f, 3.0f}, case_{-2.5f, -3.0f}, case_{0.49999997f, 0.0f}, case_{-0.49999997f, -0.0f},
                          case_{0.5f, 1.0f}, case_{32766.5f, 32767.0f}, case_{4094.4998f, 4094.0f}})
        EXPECT_EQ(qelm::sarvek::runner::nearest(c.v), c.rounded) << c.v;
}

TEST(emulation_runner, the_pass_through_returns_the_quantised_input_one_frame_late)
{
    rig<device::mv1> r;
    r.program(mv1_pass).clear_dc();
    auto const out = r.run(constant(6, 0.25f));
    EXPECT_EQ(out[0], (stereo{0.0f, 0.0f}));
    float const step = 1.0f / 4095.0f;
    EXPECT_EQ(out[1], (stereo{1024.0f * step, 1024.0f * step}));
    // Then the DC blocker takes the constant away at 10 Hz: 1024, then decaying whole steps.
    for (std::size_t i = 2; i < out.size(); ++i) {
        EXPECT_LE(out[i][0], out[i - 1][0]) << i;
        EXPECT_EQ(out[i][0], out[i][1]) << i;
        EXPECT_EQ(out[i][0], std::round(out[i][0] * 4095.0f) * step) << i;
    }
}

TEST(emulation_runner, outputs_beyond_the_scale_come_back_as_full_scale)
{
    for (int mode : {0, 2, 4, 6, 8}) {
        rig<device::mv1> r;
        r.program(mv1_pass).mode(mode).clear_dc();
        auto const out = r.run({0.0f, 3.0f, -3.0f, 0.0f});
        EXPECT_EQ(out[2], (stereo{1.0f, 1.0f})) << mode;
        EXPECT_EQ(out[3], (stereo{-1.0f, -1.0f})) << mode;
    }
}

TEST(emulation_runner, full_float_returns_the_dc_blocked_input_a_frame_late)
{
    rig<device::mfx> r;
    r.program(63).mode(8);
    std::vector<float> in(100);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.3f * static_cast<float>(i)) + 0.1f;
    auto const y = dc_blocked(in, r->dc_coeff);
    auto const out = r.run(in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], (stereo{y[i], y[i]})) << i;
}

TEST(emulation_runner, float_modes_quantise_as_the_integer_modes)
{
    std::vector<float> in(300);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.8f * std::sin(0.05f * static_cast<float>(i * i % 97)) * (i < 200 ? 1.0f : 1e-5f);
    for (int mode = 0; mode < 4; ++mode) {
        rig<device::mv1> integer, floating, future;
        integer.program(mv1_pass).mode(mode);
        floating.program(mv1_pass).mode(mode + 4);
        future.program(mv1_pass).mode(mode + 12); // a "future choice" reads as mode 4 + (mode & 3)
        ASSERT_TRUE(integer.integer_memory());
        ASSERT_FALSE(floating.integer_memory());
        auto const a = integer.run(in);
        auto const b = floating.run(in);
        auto const c = future.run(in);
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(a[i], b[i]) << "mode " << mode << " frame " << i;
            ASSERT_EQ(a[i], c[i]) << "mode " << mode << " frame " << i;
        }
    }
}

TEST(emulation_runner, the_noise_shaper_goes_silent_from_the_fifth_near_zero_input)
{
    for (int mode : {1, 5}) {
        rig<device::mv1> r;
        r.program(mv1_pass).mode(mode).clear_dc();
        // Silence on an error history left by louder inputs, one input of a few steps, and silence again.
        std::array<float, 5> e{0.45f, -0.3f, 0.2f, 0.1f, -0.05f};
        r->ns_errors = e;
        std::vector<float> in(26, 0.0f);
        in[12] = 0.001f;
        auto const out = r.run(in, 7);

        // The quantiser's law: w = v - sum c_m e_m with e1 the newest error, rounded half away from zero;
        // from the fifth input below half a step on, 0 with a zero error.
        auto const c = r->ns_coeffs;
        auto const y = dc_blocked(in, r->dc_coeff);
        unsigned quiet = 0, silenced = 0, shaped_quiet = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            float const v = y[i] * 4095.0f;
            quiet = std::fabs(v) >= 0.5f ? 0 : quiet + 1;
            float const w = quiet >= 5 ? 0.0f : ((-c[0] * e[0]) - ((e[4] * c[4] + e[3] * c[3]) + (e[2] * c[2] + e[1] * c[1]))) + v;
            float const q = std::trunc(w + std::copysign(0.49999997f, w));
            e = {q - w, e[0], e[1], e[2], e[3]};
            ASSERT_EQ(out[i][0], q * (1.0f / 4095.0f)) << "mode " << mode << " frame " << i;
            silenced += quiet >= 5 ? 1 : 0;
            shaped_quiet += quiet > 0 && quiet < 5 && q != 0.0f ? 1 : 0;
        }
        EXPECT_GE(silenced, 8u) << mode;
        EXPECT_GE(shaped_quiet, 1u) << mode << ": the first quiet inputs are still shaped";
        EXPECT_EQ(r->ns_errors, (std::array<float, 5>{})) << mode << ": zeros fill the error history";
        EXPECT_EQ(r->ns_zero_run, quiet);
    }
}

TEST(emulation_runner, dither_on_silence_draws_from_the_counter_hash)
{
    for (int mode : {3, 7}) {
        rig<device::mfx> r;
        r.program(63).mode(mode);
        r->dither_counter = 0;
        auto const out = r.run(constant(6, 0.0f));
        std::vector<float> steps;
        for (auto const& o : out)
            steps.push_back(std::round(o[0] * 32767.0f));
        EXPECT_EQ(steps, (std::vector<float>{-1.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f})) << mode;
        EXPECT_EQ(r->dither_counter, 6u);
    }
}

TEST(emulation_runner, a_future_choice_program_only_advances_the_write_position)
{
    rig<device::mv1> r;
    r.program(64);
    auto const before = std::vector<std::int16_t>(r.words16().begin(), r.words16().end());
    auto const out = r.run(constant(50, 0.5f));
    for (auto const& o : out)
        ASSERT_EQ(o, (stereo{0.0f, 0.0f}));
    EXPECT_EQ(r->write_pos, 50u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), r.words16().begin()));
}

TEST(emulation_runner, block_partition_does_not_change_the_output)
{
    std::vector<float> in(400);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.6f * std::sin(0.11f * static_cast<float>(i)) + 0.05f * std::cos(1.7f * static_cast<float>(i));
    for (int mode : {1, 3, 5, 8}) {
        auto run = [&](unsigned block) {
            rig<device::mv2> r;
            r.program(0).mode(mode).predelay(3.0f).size(60.0f);
            r->set_predelay(17.0f); // a glide under way
            return r.run(in, block);
        };
        auto const reference = run(32);
        for (unsigned block : {1u, 7u}) {
            auto const out = run(block);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(out[i], reference[i]) << "mode " << mode << ", blocks of " << block << ", frame " << i;
        }
    }
}

TEST(emulation_runner, the_predelay_reads_up_to_the_whole_ring)
{
    struct case_ {
        float ms;
        std::size_t delay; // device frames between input and output
    };
    // 8400 Hz: one frame per 0.119 ms; a second is the whole ring of 8401 entries.
    case_ const cases[] = {{0.0f, 1}, {1.0f, 9}, {500.0f, 4201}, {1000.0f, 8401}, {5000.0f, 8401}};
    for (auto const& c : cases) {
        rig<device::mv1> r;
        r.program(mv1_pass).mode(8).clock(0).predelay(c.ms);
        std::vector<float> in(9000, 0.0f);
        in[10] = 0.5f;
        auto const out = r.run(in);
        std::size_t first = 0;
        while (first < out.size() && out[first][0] == 0.0f)
            ++first;
        EXPECT_EQ(first, 10 + c.delay) << c.ms << " ms";
    }
}

TEST(emulation_runner, mv2_feeds_back_the_mean_of_both_outputs_while_a_program_lfo_record_is_loaded)
{
    // "Full Float" and a program whose right output is -1/2 of its left, run through the frame directly:
    // x + 0.98 x (the mean of the previous outputs) at full modulation amount.
    rig<device::mv2> r;
    r.program(0).mode(8).mod_amount(100.0f).clear_dc();
    ASSERT_EQ(r->run_smoother.value[1], 65536.0f);
    with_program_lfo_record(r);
    std::vector<float> in = {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<float> frames;
    for (float x : in)
        frames.insert(frames.end(), {x, x});
    auto const program = [](auto&, auto&, auto&, float x) { return qelm::sarvek::output_pair<float>{x, -0.5f * x}; };
    qelm::sarvek::run_frame<qelm::sarvek::float_engine>(r.unit(), frames.data(), 7, r.words_float().data(), program);
    float const g = qelm::sarvek::runner::feedback_gain;
    auto const y = dc_blocked(in, r->dc_coeff);
    float fb = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        float const x = std::min(std::max(g * fb * 65536.0f + y[i], -1.0f), 1.0f);
        ASSERT_EQ(frames[2 * i], x) << i;
        ASSERT_EQ(frames[2 * i + 1], -0.5f * x) << i;
        fb = (x + -0.5f * x) * 0.5f;
    }
    EXPECT_NEAR(frames[6] / frames[4], 0.245f, 0.005f) << "0.98 of the mean, a quarter of the left output";
    EXPECT_EQ(r->feedback_sample, fb);

    // Without a record nothing comes back.
    r->program_lfo_spec_ptr = nullptr;
    auto const plain = r.run(constant(3, 0.0f), 3);
    EXPECT_LT(std::fabs(plain[2][0]), 1e-3f);
}

TEST(emulation_runner, each_device_sample_hands_the_program_its_context_and_the_unclamped_input)
{
    rig<device::mfx> r;
    r.program(63).mode(2).size(150.0f).mod_amount(50.0f).clear_dc();
    std::vector<float> frames = {0.0f, 0.0f, 3.0f, 3.0f, 0.0f, 0.0f};
    std::vector<std::int32_t> inputs;
    std::vector<std::uint32_t> positions;
    auto* const memory = r.words16().data();
    qelm::sarvek::run_frame<qelm::sarvek::int16_engine>(
        r.unit(), frames.data(), 3, memory, [&](auto& u, auto&, auto& context, std::int32_t x) {
            EXPECT_EQ(context.size, 49152u);
            EXPECT_EQ(context.mod_depth, 8192u);
            EXPECT_EQ(context.memory, memory);
            EXPECT_EQ(context.allpass_slot, 0u);
            inputs.push_back(x);
            positions.push_back(u.write_pos);
            return qelm::sarvek::output_pair<std::int32_t>{x, 40000};
        });
    EXPECT_EQ(inputs, (std::vector<std::int32_t>{0, 0, 98301})) << "3.0 on the 16-bit scale, not limited";
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(r->write_pos, 3u);
    EXPECT_EQ(frames[4], 1.0f);
    EXPECT_EQ(frames[5], 1.0f) << "40000 comes back as full scale";
}

TEST(emulation_runner, mv2_integer_feedback_truncates_and_limits_to_the_scale)
{
    rig<device::mv2> r;
    r.program(0).mode(2).mod_amount(100.0f).clear_dc();
    with_program_lfo_record(r);
    std::vector<float> in = {0.0f, 0.9f, 0.9f, 0.0f, -0.2f, 0.0f, 0.0f};
    auto const out = r.run(in, 7);
    float const f = qelm::sarvek::runner::feedback_gain * 32767.0f;
    auto const y = dc_blocked(in, r->dc_coeff);
    float fb = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        float const v = y[i] * 32767.0f;
        auto const q = static_cast<std::int32_t>(std::trunc(v + std::copysign(0.49999997f, v)));
        std::int32_t const x = std::clamp(q + static_cast<std::int32_t>(std::trunc(f * fb * 65536.0f)), -32767, 32767);
        ASSERT_EQ(out[i][0], static_cast<float>(x) * (1.0f / 32767.0f)) << i;
        fb = (static_cast<float>(x) + static_cast<float>(x)) * 0.5f * (1.0f / 32767.0f);
    }
    EXPECT_EQ(out[3][0], 1.0f) << "0.9 and 0.98 x 0.9 pass the scale";
    EXPECT_EQ(r->feedback_sample, fb);
}

} // namespace
