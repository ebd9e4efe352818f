// The emulation's block processing around the device run: sub-blocks, input level, detector, shelves,
// clippers, wet gain with the detector gain, stereo width, the fade and the dry path. The device run is
// replaced where a test needs the stages alone.

#include "emulations/redidede_emu.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using qelm::sarvek::device;
using unit_rig::rig;

struct block {
    std::vector<float> left, right, out_left, out_right;
    explicit block(unsigned n, float l = 0.0f, float r = 0.0f) : left(n, l), right(n, r), out_left(n), out_right(n) {}
    qelm::xspan<float*> outs()
    {
        pointers_out = {out_left.data(), out_right.data()};
        return {pointers_out.data(), 2};
    }
    qelm::xspan<float const*> ins()
    {
        pointers_in = {left.data(), right.data()};
        return {pointers_in.data(), 2};
    }
    std::array<float*, 2> pointers_out{};
    std::array<float const*, 2> pointers_in{};
};

// A device run that records what it is handed and answers with fixed outputs a and b.
struct fixed_device {
    fixed_device() = default;
    fixed_device(float left, float right) : a(left), b(right) {}

    float a = 0.0f, b = 0.0f;
    std::vector<unsigned> lengths;
    std::vector<float> inputs;
    void operator()(float* left, float* right, float const* mono, unsigned n)
    {
        lengths.push_back(n);
        inputs.insert(inputs.end(), mono, mono + n);
        std::fill_n(left, n, a);
        std::fill_n(right, n, b);
    }
};

// A unit with everything taken over and the detector gain at rest (1 for a quiet input).
template <device Unit = device::mv1>
rig<Unit> quiet_unit(std::uint32_t rate = 48000)
{
    rig<Unit> r(rate);
    r->dyn_gain = 1.0f;
    return r;
}

TEST(emulation_process, a_block_runs_in_sub_blocks_of_32)
{
    auto r = quiet_unit();
    block b(100);
    fixed_device device;
    r->process_through(b.outs(), b.ins(), 100, device);
    EXPECT_EQ(device.lengths, (std::vector<unsigned>{32, 32, 32, 4}));
}

TEST(emulation_process, the_soft_clipper_turns_a_full_scale_input_into_one_over_root_two)
{
    auto r = quiet_unit();
    block b(3, 1.0f, 1.0f);
    fixed_device device;
    r->process_through(b.outs(), b.ins(), 3, device);
    // lf and hf at 100 leave the input as it is (to within their boosts of about 1e-7).
    EXPECT_NEAR(device.inputs[0], 1.0f / std::sqrt(2.0f), 1e-6f);
    // Two equal inputs: (2 x 1) / (2 x sqrt(2)).
    EXPECT_NEAR(device.inputs[1], 1.0f / std::sqrt(2.0f), 1e-6f);
}

TEST(emulation_process, the_hard_clipper_takes_the_difference_quotient_of_its_antiderivative)
{
    struct case_ {
        std::array<float, 2> inputs;
        float second;
    };
    case_ const cases[] = {
        {{0.5f, 0.6f}, 0.55f},   // (0.18 - 0.125) / 0.1
        {{2.0f, 2.0f}, 1.0f},    // equal inputs: the mean, clamped to 1
        {{-3.0f, -3.0f}, -1.0f},
        {{0.0f, 3.0f}, 2.5f / 3.0f}, // (3 - 0.5 - 0) / 3
    };
    for (auto const& c : cases) {
        auto r = quiet_unit();
        r->set_in_clipper_type(1);
        block b(2);
        // Both channels alike, so that the mono sum is the input.
        b.left = {c.inputs[0], c.inputs[1]};
        b.right = b.left;
        fixed_device device;
        r->process_through(b.outs(), b.ins(), 2, device);
        EXPECT_NEAR(device.inputs[1], c.second, 1e-6f) << c.inputs[0] << ", " << c.inputs[1];
    }
}

TEST(emulation_process, the_detector_gain_settles_at_the_threshold_over_the_level)
{
    for (float speed : {10.0f, -10.0f}) {
        auto r = quiet_unit();
        r->set_dyn_threshold(-20.0f);
        r->set_dyn_speed(speed);
        block b(128, 1.0f, 1.0f);
        fixed_device device{0.5f, 0.5f};
        for (int pass = 0; pass < 200; ++pass)
            r->process_through(b.outs(), b.ins(), 128, device);
        EXPECT_NEAR(r->dyn_gain, 0.1f, 1e-5f);
        // With the fade over and dry at -120 dB the output is the wet signal, 0.5 x the recorded gain.
        r->fade_remaining = 0;
        r->set_dry(-120.0f);
        r->process_through(b.outs(), b.ins(), 128, device);
        float const recorded = speed < 0.0f ? 0.9f : 0.1f;
        EXPECT_NEAR(b.out_left[127], 0.5f * recorded, 1e-5f) << speed;
    }
}

TEST(emulation_process, the_input_level_divides_the_device_input_and_multiplies_the_wet_signal)
{
    auto r = quiet_unit();
    r->set_in_peak_level(12.0f);
    r.take_over();
    float const g = std::pow(10.0f, 12.0f / 20.0f);
    ASSERT_FLOAT_EQ(r->in_gain, g);
    r->set_dry(-120.0f);
    block b(1, 0.4f, 0.4f);
    fixed_device device{0.5f, 0.25f};
    r->process_through(b.outs(), b.ins(), 1, device);
    float const x = 0.4f / g;
    EXPECT_NEAR(device.inputs[0], x / std::sqrt(x * x + 1.0f), 1e-6f);
    EXPECT_NEAR(b.out_left[0], 0.5f * g, 1e-6f);
    EXPECT_NEAR(b.out_right[0], 0.25f * g, 1e-6f);
}

TEST(emulation_process, the_stereo_setting_spreads_swaps_or_folds_the_units_outputs)
{
    struct case_ {
        float stereo, left, right;
    };
    // a = 0.5, b = 0.25: a' = (a - b) x |st| + b.
    case_ const cases[] = {{100.0f, 0.5f, 0.25f}, {50.0f, 0.375f, 0.25f}, {0.0f, 0.25f, 0.25f}, {-100.0f, 0.25f, 0.5f}};
    for (auto const& c : cases) {
        auto r = quiet_unit();
        r->set_stereo(c.stereo);
        r->mix_smoother.value = r->mix_smoother.target;
        r->set_dry(-120.0f);
        r->fade_remaining = 0;
        block b(4);
        fixed_device device{0.5f, 0.25f};
        r->process_through(b.outs(), b.ins(), 4, device);
        EXPECT_NEAR(b.out_left[3], c.left, 1e-6f) << c.stereo;
        EXPECT_NEAR(b.out_right[3], c.right, 1e-6f) << c.stereo;
    }
}

TEST(emulation_process, the_fade_lowers_the_wet_signal_only)
{
    auto r = quiet_unit(44100);
    r->set_algorithm(5); // a request: the fade of 6615 samples starts
    ASSERT_EQ(r->fade_remaining, 6615u);
    float const factor = r->fade_factor;

    // The wet signal alone: dry at -120 dB, the unit answering 0.5.
    r->set_dry(-120.0f);
    block b(128);
    fixed_device wet{0.5f, 0.5f};
    r->process_through(b.outs(), b.ins(), 128, wet);
    float gain = 1.0f;
    for (int j = 0; j < 128; ++j) {
        gain *= factor;
        ASSERT_EQ(b.out_left[j], 0.5f * gain) << j;
    }
    EXPECT_NEAR(b.out_left[127] / 0.5f, std::pow(1e-5, 128.0 / 6615.0), 1e-6);

    // The dry path passes untouched while the fade runs.
    auto d = quiet_unit(44100);
    d->set_algorithm(5);
    block c(128, 0.3f, -0.2f);
    fixed_device silent;
    d->process_through(c.outs(), c.ins(), 128, silent);
    for (int j = 0; j < 128; ++j) {
        ASSERT_EQ(c.out_left[j], 0.3f) << j;
        ASSERT_EQ(c.out_right[j], -0.2f) << j;
    }
}

TEST(emulation_process, the_fade_holds_its_last_gain_to_the_end_of_the_call_and_the_next_call_takes_over)
{
    auto r = quiet_unit(44100);
    r->set_algorithm(9);
    r->fade_remaining = 3;
    r->fade_gain = 1.0f;
    r->set_dry(-120.0f);
    block b(8);
    fixed_device wet{1.0f, 1.0f};
    r->process_through(b.outs(), b.ins(), 8, wet);
    float const last = r->fade_factor * r->fade_factor * r->fade_factor;
    EXPECT_EQ(b.out_left[2], last);
    EXPECT_EQ(b.out_left[7], last);
    EXPECT_EQ(r->program, 0);
    r->process_through(b.outs(), b.ins(), 8, wet);
    EXPECT_EQ(r->program, 9);
    EXPECT_EQ(b.out_left[0], 1.0f);
}

TEST(emulation_process, a_dry_path_at_minus_120_db_is_silent_at_once)
{
    auto r = quiet_unit();
    r->set_dry(-120.0f);
    block b(16, 0.7f, -0.7f);
    fixed_device silent;
    r->process_through(b.outs(), b.ins(), 16, silent);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(b.out_left[j], 0.0f) << j;
        EXPECT_EQ(b.out_right[j], 0.0f) << j;
    }
}

TEST(emulation_process, the_outputs_may_be_the_inputs)
{
    // The dry path uses each sample's input after the device run has written the outputs.
    auto r = quiet_unit();
    std::vector<float> left(64, 0.25f), right(64, -0.5f);
    float* outs[2] = {left.data(), right.data()};
    float const* ins[2] = {left.data(), right.data()};
    fixed_device wet{0.0f, 0.0f};
    r->process_through(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 64, wet);
    EXPECT_EQ(left[63], 0.25f);
    EXPECT_EQ(right[63], -0.5f);
}

} // namespace
