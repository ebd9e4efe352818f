// The TurboZerb shell around its engines: state after reset, the clock and its arena, the engine
// set-up triggers, the chunk path (glide, scaling, dynamics, predelay, output stage) and the number form
// each mode choice runs. The chunk-path tests run an engine that passes its block through, so a chunk's
// output is its predelayed input with the gains applied.

#include "turbozerb/effect.h"

#include "support/dynamics_test_kit.h"
#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using qelm::turbozerb::effect;
using qelm::turbozerb::input_bound;
using turbozerb_test::flushed;

using rate_context = dynamics_kit::test_context;

// An engine that leaves its block as it is, without an output filter: the chunk path's own stages alone.
struct passing_engine {
    qelm::turbozerb::lfo_bank lfo;
    qelm::turbozerb::output_filter filter;
};
constexpr qelm::turbozerb::engine_slot passing_slot{
    sizeof(passing_engine),
    alignof(passing_engine),
    [](void* storage) noexcept { new (storage) passing_engine{}; },
    [](void* e) noexcept -> qelm::turbozerb::lfo_bank& { return static_cast<passing_engine*>(e)->lfo; },
    [](void* e) noexcept -> qelm::turbozerb::output_filter& { return static_cast<passing_engine*>(e)->filter; },
    [](qelm::turbozerb::runner_context const&, void*) noexcept {},
    [](qelm::turbozerb::runner_context const&, void*) noexcept {},
    [](void*, std::byte*) noexcept {},
};

// The effect is large (engine storage and resampler), so tests keep it on the heap.
struct shell : flushed {
    rate_context context;
    std::unique_ptr<effect> fx = std::make_unique<effect>();
    shell() { fx->reset(context); }

    // Runs `frames` interleaved internal frames through the chunk path, 32 at a time; returns them.
    std::vector<float> run(std::vector<float> frames)
    {
        auto const total = static_cast<unsigned>(frames.size() / 2);
        for (unsigned at = 0; at < total; at += 32)
            fx->run_chunk(frames.data() + 2 * at, std::min(32u, total - at));
        return frames;
    }
    // Holds the dynamics gain at 1 so that outputs show the other stages alone.
    void unducked() { fx->dyn_gain = {1.0f, 1.0f}; }
    // An engine that passes its block through, at the clocks of "Vq Dre D" (32400 Hz at the default
    // choice); a later engine set-up replaces it.
    void passing()
    {
        fx->set_algorithm(16);
        fx->engine.emplace(passing_slot, fx->engine_index);
    }
    std::uint32_t phase0() { return fx->engine.lfo().phases[1]; }
};

float ms_coefficient(float speed, float period)
{
    double const s = speed * 0.01;
    return static_cast<float>(std::exp(period / (-0.6 * s * s - 0.0001)));
}
float gain_coefficient(float speed, float period)
{
    double const s = speed * 0.01;
    return static_cast<float>(std::exp(period / (0.025 * s * s - 0.0251)));
}

TEST_F(shell, reset_runs_ambience_in_32_bit_float_at_base_clock_with_the_defaults)
{
    EXPECT_EQ(fx->engine_index, 2u);
    EXPECT_EQ(fx->engine.index(), 2u);
    EXPECT_EQ(fx->clock_index, 5u);
    EXPECT_EQ(fx->clock_rate, 23400u);
    EXPECT_EQ(fx->sample_period, 1.0f / 23400.0f);
    EXPECT_EQ(fx->predelay_ring.frames, 23401u);
    EXPECT_EQ(fx->predelay_ring.channels, 2u);
    // 23401 stereo frames (187208 bytes) padded to 187216, then the largest engine's 314816 bytes.
    EXPECT_EQ(fx->arena.size(), 502032u);
    EXPECT_EQ(reinterpret_cast<std::byte*>(fx->predelay_ring.data), fx->arena.data());
    EXPECT_EQ(fx->engine_memory.data - fx->arena.data(), 187216);
    EXPECT_EQ(fx->engine_memory.bytes, 314816u);
    EXPECT_EQ(fx->operating_range, 0.99951171875f);
    EXPECT_EQ(fx->smoothed[effect::t_range], 0.99951171875f);
    EXPECT_EQ(fx->smoothed[effect::t_decay], 0.5f);
    EXPECT_EQ(fx->smoothed[effect::t_mod], 0.5f);
    EXPECT_EQ(fx->smoothed[effect::t_stereo], 1.0f);
    EXPECT_EQ(fx->lf, 0.8f);
    EXPECT_EQ(fx->hf, 0.8f);
    EXPECT_EQ(fx->dyn_threshold[0], 1.0f);
    float const t = 1.0f / 23400.0f;
    EXPECT_NEAR(fx->smoothing_coef, std::exp(-2.0 * M_PI * 10.0 * t), 1e-6);
    // Speed 10: time constants of 6.1 ms and 24.85 ms.
    EXPECT_NEAR(fx->dyn_ms_coef[1], std::exp(-t / 0.0061), 1e-6);
    EXPECT_NEAR(fx->dyn_gain_coef[1], std::exp(-t / 0.02485), 1e-6);
    EXPECT_NEAR(fx->dyn_ms_coef[0], std::exp(-163.93445 * t), 1e-6);
    EXPECT_NEAR(fx->dyn_gain_coef[0], std::exp(-40.241447 * t), 1e-6);
    EXPECT_EQ(fx->engine.lfo().phases[1], 1073741824u);
    EXPECT_EQ(fx->engine.lfo().phases[2], 2147483648u);
}

TEST_F(shell, the_defaults_handed_over_again_change_nothing)
{
    auto const resets = fx->engine_resets;
    auto const retimes = fx->lfo_retimes;
    fx->set_algorithm(0);
    fx->set_predelay(0.0f);
    fx->set_decay(50.0f);
    fx->set_character(0.0f);
    fx->set_stereo(100.0f);
    fx->set_mod(50.0f);
    fx->set_lf(80.0f);
    fx->set_hf(80.0f);
    fx->set_dyn_threshold(0.0f);
    fx->set_dyn_speed(10.0f);
    fx->set_mode(2);
    fx->set_clock_choice(5);
    fx->set_operating_range(0.0f);
    EXPECT_EQ(fx->engine_resets, resets);
    EXPECT_EQ(fx->lfo_retimes, retimes);
}

TEST(turbozerb_clock, the_predelay_ring_holds_one_second_rounded_through_single_precision)
{
    struct row {
        std::uint32_t rate, frames;
    };
    for (row const r : {row{8400, 8400}, {10500, 10501}, {13500, 13501}, {16800, 16800}, {21000, 21001},
                        {23400, 23401}, {25200, 25201}, {31500, 31501}, {33600, 33600}, {40320, 40320},
                        {42000, 42001}, {50400, 50401}, {28800, 28801}, {32400, 32401}, {44100, 44101},
                        {45000, 45001}, {52500, 52501}, {57600, 57601}}) {
        // ceil(float(rate x 1000) x float(0.001)), the product rounded to single precision.
        float const product = static_cast<float>(static_cast<double>(static_cast<float>(r.rate * 1000u)) *
                                                 static_cast<double>(0.001f));
        EXPECT_EQ(static_cast<std::uint32_t>(std::ceil(product)), r.frames) << r.rate;
        EXPECT_EQ(qelm::turbozerb::predelay_frames(r.rate), r.frames) << r.rate;
    }
}

TEST_F(shell, the_arena_holds_every_clock_from_the_reset_on)
{
    // The reset makes room for the fastest internal rate the choices reach (57600 Hz): a clock move to
    // any of them, slower or faster, lays the arena out again in the same block of memory.
    auto const* const reserved = fx->arena.data();
    EXPECT_EQ(fx->arena.capacity(), 775632u);
    fx->set_clock(8400, 3780);
    EXPECT_EQ(fx->arena.data(), reserved);
    EXPECT_EQ(fx->arena.size(), 382016u);
    EXPECT_EQ(fx->predelay_ring.frames, 8400u);
    EXPECT_EQ(fx->engine_memory.data - fx->arena.data(), 67200);
    fx->set_clock(57600, 25920);
    EXPECT_EQ(fx->arena.data(), reserved);
    EXPECT_EQ(fx->arena.size(), 775632u);
    EXPECT_EQ(fx->engine_memory.data - fx->arena.data(), 460816);
    fx->set_clock(23400, 10530);
    EXPECT_EQ(fx->arena.data(), reserved);
    EXPECT_EQ(fx->arena.size(), 502032u);
    EXPECT_EQ(fx->sample_period, 1.0f / 23400.0f);
}

TEST_F(shell, engine_index_follows_algorithm_and_mode_and_ignores_future_choices)
{
    fx->set_algorithm(5);
    EXPECT_EQ(fx->engine_index, 17u);
    fx->set_mode(0);
    EXPECT_EQ(fx->engine_index, 15u);
    fx->set_algorithm(2);
    EXPECT_EQ(fx->engine_index, 6u);
    fx->set_mode(1);
    EXPECT_EQ(fx->engine_index, 7u);
    fx->set_algorithm(8);
    EXPECT_EQ(fx->engine_index, 25u);
    EXPECT_EQ(fx->engine.index(), 25u);

    auto const resets = fx->engine_resets;
    for (int block = 0; block < 3; ++block) {
        fx->set_algorithm(18);
        fx->set_algorithm(127);
        fx->set_mode(3);
        fx->set_mode(15);
        fx->set_clock_choice(9);
    }
    EXPECT_EQ(fx->engine_resets, resets);
    EXPECT_EQ(fx->engine_index, 25u);
    EXPECT_EQ(fx->engine.index(), 25u);
    EXPECT_EQ(fx->clock_index, 5u);
}

TEST_F(shell, hall_to_16_bit_fixed_is_engine_6)
{
    fx->set_algorithm(2);
    fx->set_mode(2);
    EXPECT_EQ(fx->engine_index, 8u);
    fx->set_mode(0);
    EXPECT_EQ(fx->engine_index, 6u);
}

// Leaves something in the predelay ring, the followers and the engine memory.
void dirty(shell& s)
{
    std::vector<float> loud(2 * 256, 0.5f);
    s.run(loud);
    std::memset(s.fx->engine_memory.data, 0x5a, s.fx->engine_memory.bytes);
    s.fx->engine.lfo().phases = {1, 2, 3, 4};
}

bool ring_is_empty(effect const& fx)
{
    for (std::uint32_t i = 0; i < 2 * fx.predelay_ring.frames; ++i)
        if (fx.predelay_ring.data[i] != 0.0f)
            return false;
    return fx.predelay_ring.write_index == 0;
}

bool engine_memory_is_zero(effect const& fx)
{
    for (std::uint32_t i = 0; i < fx.engine_memory.bytes; ++i)
        if (fx.engine_memory.data[i] != std::byte{0})
            return false;
    return true;
}

TEST_F(shell, a_new_algorithm_with_another_rate_moves_the_clock_and_empties_ring_and_followers)
{
    dirty(*this);
    auto const moves = fx->clock_moves;
    fx->set_algorithm(7); // FlutterPlate: "Base Clock" is 25200 Hz
    EXPECT_EQ(fx->clock_moves, moves + 1);
    EXPECT_EQ(fx->clock_rate, 25200u);
    EXPECT_EQ(fx->predelay_ring.frames, 25201u);
    EXPECT_TRUE(ring_is_empty(*fx));
    EXPECT_EQ(fx->dyn_ms[0], 0.0f);
    EXPECT_EQ(fx->dyn_gain[1], 0.0f);
    EXPECT_TRUE(engine_memory_is_zero(*fx));
    // The dynamics keep their time constants at the new rate.
    EXPECT_NEAR(fx->dyn_gain_coef[0], std::exp(-1.0 / (25200.0 * 0.02485)), 1e-6);
}

TEST_F(shell, a_mode_change_keeps_clock_ring_and_followers)
{
    dirty(*this);
    auto const moves = fx->clock_moves;
    auto const ms = fx->dyn_ms;
    auto const gain = fx->dyn_gain;
    auto const write_index = fx->predelay_ring.write_index;
    fx->set_mode(1);
    EXPECT_EQ(fx->clock_moves, moves);
    EXPECT_EQ(fx->clock_rate, 23400u);
    EXPECT_EQ(fx->predelay_ring.write_index, write_index);
    EXPECT_EQ(fx->predelay_ring.data[2 * write_index], 0.5f / input_bound);
    EXPECT_EQ(fx->dyn_ms, ms);
    EXPECT_EQ(fx->dyn_gain, gain);
    EXPECT_TRUE(engine_memory_is_zero(*fx));
}

TEST_F(shell, clock_choices_with_one_rate_reset_the_engine_without_moving_the_clock)
{
    fx->set_algorithm(13); // Vq Dre A
    fx->set_clock_choice(7);
    EXPECT_EQ(fx->clock_rate, 57600u);
    auto const moves = fx->clock_moves;
    auto const resets = fx->engine_resets;
    fx->set_clock_choice(8);
    EXPECT_EQ(fx->clock_moves, moves);
    EXPECT_EQ(fx->engine_resets, resets + 1);
    fx->set_clock_choice(8);
    EXPECT_EQ(fx->engine_resets, resets + 1) << "the same choice again triggers nothing";
}

TEST_F(shell, an_operating_range_change_clears_the_engine_and_restarts_its_lfos)
{
    dirty(*this);
    auto const moves = fx->clock_moves;
    fx->set_operating_range(-6.0f);
    EXPECT_EQ(fx->clock_moves, moves);
    EXPECT_TRUE(engine_memory_is_zero(*fx));
    EXPECT_EQ(fx->engine.lfo().phases[0], 0u);
    EXPECT_EQ(fx->engine.lfo().phases[1], 1u << 30);
    EXPECT_EQ(fx->engine.lfo().phases[3], 0u);
}

TEST_F(shell, hand_over_values_follow_their_laws)
{
    struct row {
        float db;
        double gain;
    };
    for (row const r : {row{0.0f, 0.99951171875}, {-36.0f, 0.0158412}, {36.0f, 63.06494}}) {
        fx->set_operating_range(r.db);
        EXPECT_NEAR(fx->operating_range, r.gain, r.gain * 2e-6) << r.db;
        EXPECT_NEAR(fx->operating_range, std::pow(10.0, r.db / 20.0) * (1.0 - 0x1p-11), r.gain * 2e-6);
    }
    fx->set_dyn_speed(40.0f);
    auto const ms = fx->dyn_ms_coef;
    auto const gain = fx->dyn_gain_coef;
    EXPECT_NEAR(ms[0], ms_coefficient(40.0f, fx->sample_period), 1e-6);
    EXPECT_NEAR(gain[0], gain_coefficient(40.0f, fx->sample_period), 1e-6);
    fx->set_dyn_speed(-40.0f);
    EXPECT_EQ(fx->dyn_ms_coef, ms);
    EXPECT_EQ(fx->dyn_gain_coef, gain);
    fx->set_dyn_threshold(-20.0f);
    EXPECT_NEAR(fx->dyn_threshold[1], 0.1f, 1e-7f);
    fx->set_predelay(1000.0f);
    EXPECT_EQ(fx->predelay, 1.0f);
}

TEST_F(shell, every_block_values_are_held_in_their_ranges)
{
    float const nan = std::nanf("");
    fx->set_predelay(nan);
    EXPECT_EQ(fx->predelay, 0.0f);
    fx->set_predelay(1e9f);
    EXPECT_EQ(fx->predelay, 1.0f);
    fx->set_stereo(nan);
    EXPECT_EQ(fx->stereo, -1.0f);
    fx->set_decay(-5.0f);
    EXPECT_EQ(fx->decay, 0.0f);
    fx->set_lf(std::numeric_limits<float>::infinity());
    EXPECT_EQ(fx->lf, 1.0f);
    // Even a glide that held a non-finite value indexes inside the ring.
    fx->smoothed[effect::t_predelay] = nan;
    fx->predelay = nan;
    run(std::vector<float>(2 * 64, 0.25f));
    fx->smoothed[effect::t_predelay] = 1e30f;
    fx->predelay = 1e30f;
    run(std::vector<float>(2 * 64, 0.25f));
    EXPECT_LT(fx->predelay_ring.write_index, fx->predelay_ring.frames);
}

TEST_F(shell, a_mod_change_retimes_the_lfos_and_keeps_their_phases)
{
    fx->engine.lfo().phases = {5, 6, 7, 8};
    auto const increments = fx->engine.lfo().increments;
    auto const resets = fx->engine_resets;
    fx->set_mod(90.0f);
    EXPECT_EQ(fx->mod, 0.9f);
    EXPECT_EQ(fx->engine_resets, resets);
    EXPECT_NE(fx->engine.lfo().increments, increments);
    EXPECT_EQ(fx->engine.lfo().phases, (std::array<std::uint32_t, 4>{5, 6, 7, 8}));
}

TEST_F(shell, a_block_of_no_samples_touches_nothing)
{
    std::vector<float> left(8, 3.0f), right(8, 3.0f);
    float* outs[] = {left.data(), right.data()};
    float const* ins[] = {left.data(), right.data()};
    auto const ms = fx->dyn_ms;
    auto const smoothed = fx->smoothed;
    auto const queued = fx->resampler.queued_frames();
    fx->decay = 0.1f;
    fx->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 0);
    EXPECT_EQ(left, std::vector<float>(8, 3.0f));
    EXPECT_EQ(fx->smoothed, smoothed);
    EXPECT_EQ(fx->dyn_ms, ms);
    EXPECT_EQ(fx->resampler.queued_frames(), queued);
    EXPECT_EQ(fx->predelay_ring.write_index, 0u);
}

TEST_F(shell, fixed_mode_streams_are_q27_and_zero_past_the_chunk)
{
    fx->set_mode(0);
    fx->decay = 1.0f;
    fx->smoothed[effect::t_decay] = 1.0f;
    fx->character = 0.25f;
    fx->smoothed[effect::t_character] = 0.25f;
    fx->streams.decay.q27s.fill(-7);
    fx->streams.mod.q27s.fill(-7);
    std::vector<float> frames(2 * 5, 0.0f);
    fx->run_chunk(frames.data(), 5);
    EXPECT_EQ(fx->streams.decay.q27s[0], 134217728);
    EXPECT_EQ(fx->streams.decay.q27s[4], 134217728);
    EXPECT_EQ(fx->streams.character.q27s[2], 33554432);
    EXPECT_EQ(fx->streams.mod.q27s[3], 67108864); // 0.5
    EXPECT_EQ(fx->streams.decay.q27s[5], 0);
    EXPECT_EQ(fx->streams.mod.q27s[31], 0);

    fx->set_mode(2);
    fx->streams.decay.floats.fill(9.0f);
    fx->run_chunk(frames.data(), 5);
    EXPECT_EQ(fx->streams.decay.floats[4], 1.0f);
    EXPECT_EQ(fx->streams.decay.floats[5], 9.0f) << "float modes keep entries past the count";
}

// Where an impulse at frame 0 comes out, in internal frames.
std::size_t impulse_delay(shell& s)
{
    std::vector<float> in(2 * 40000, 0.0f);
    in[0] = in[1] = 0.5f;
    auto const out = s.run(in);
    for (std::size_t i = 0; i < out.size() / 2; ++i)
        if (out[2 * i] != 0.0f)
            return i;
    return 0;
}

TEST_F(shell, predelay_delays_the_engine_input_by_d_plus_one_frames)
{
    passing();
    unducked();
    EXPECT_EQ(impulse_delay(*this), 1u);

    fx->set_predelay(1000.0f);
    run(std::vector<float>(2 * 32400 * 4, 0.0f)); // let the glide settle
    EXPECT_EQ(impulse_delay(*this), 32400u);      // D = 32399

    rate_context slow;
    fx->reset(slow);
    fx->set_clock_choice(0); // 13500 Hz with the algorithm below
    passing();
    EXPECT_EQ(fx->clock_rate, 13500u);
    unducked();
    fx->set_predelay(1000.0f);
    run(std::vector<float>(2 * 13500 * 4, 0.0f));
    EXPECT_EQ(impulse_delay(*this), 13500u); // D = 13499
}

TEST_F(shell, the_stereo_control_mixes_and_swaps)
{
    passing();
    unducked();
    struct row {
        float percent, left, right;
    };
    float const l = 0.25f, r = -0.125f; // come back scaled by range / range
    for (row const c : {row{100.0f, l, r}, {0.0f, r, r}, {-100.0f, r, l}}) {
        fx->set_stereo(c.percent);
        fx->smoothed[effect::t_stereo] = fx->stereo;
        std::vector<float> in(2 * 8);
        for (std::size_t i = 0; i < 8; ++i) {
            in[2 * i] = l;
            in[2 * i + 1] = r;
        }
        auto const out = run(in);
        EXPECT_NEAR(out[14], c.left, 1e-7f) << c.percent;
        EXPECT_NEAR(out[15], c.right, 1e-7f) << c.percent;
    }
}

TEST_F(shell, the_dynamics_gain_fades_in_after_reset_and_a_negative_speed_silences)
{
    passing();
    // Threshold 0 dB: the clamped input never reaches it, so the gain heads for 1 as 1 - b^n.
    double const b = std::exp(-1.0 / (32400.0 * 0.02485));
    std::vector<float> in(2 * 2340, 0.5f);
    auto const out = run(in);
    for (std::size_t n : {1u, 10u, 100u, 581u, 2000u}) {
        // Output n carries input n - 1 (one frame of predelay) times the gain after n + 1 steps.
        double const expected = 0.5 * (1.0 - std::pow(b, static_cast<double>(n + 1)));
        EXPECT_NEAR(out[2 * n], expected, 2e-5) << n;
    }

    fx->set_dyn_speed(-10.0f);
    auto const gated = run(std::vector<float>(2 * 32400, 0.5f));
    // The single-precision glide stops where b (gain - 1) rounds back to the same step: fewer than
    // 0.5 / (1 - b) steps of 2^-24 below 1, under -90 dB.
    double const residue = 0.5 * 0x1p-24 / (1.0 - b);
    EXPECT_LT(std::fabs(gated[gated.size() - 2]), 0.5 * residue);
    EXPECT_GE(gated[gated.size() - 2], 0.0f);
}

// At the default threshold of 0 dB the clamped input never reaches it, so the gain heads for 1: every
// speed from 0 up leaves the reverb whole once the gain has settled (0.2 s, eight time constants of
// the slowest gain, 25.1 ms at speed 0), and only a negative speed silences it.
TEST_F(shell, at_the_default_threshold_only_a_negative_speed_silences)
{
    struct row {
        float speed;
        float settled;
    };
    for (row const r : {row{0.0f, 0.5f}, {10.0f, 0.5f}, {100.0f, 0.5f}, {-0.1f, 0.0f}, {-100.0f, 0.0f}}) {
        fx->reset(context);
        passing();
        fx->set_dyn_speed(r.speed);
        auto const out = run(std::vector<float>(2 * 6480, 0.5f));
        EXPECT_NEAR(out[out.size() - 2], r.settled, 1e-3f) << r.speed;
        EXPECT_NEAR(out[out.size() - 1], r.settled, 1e-3f) << r.speed;
    }
}

TEST_F(shell, the_dynamics_duck_a_loud_input_to_the_threshold)
{
    passing();
    unducked();
    fx->set_dyn_threshold(-20.0f);
    auto const out = run(std::vector<float>(2 * 23400, 0.5f));
    // RMS 0.5 / range against 0.1: the output settles at x x 0.1 / rms x range = 0.1 x range.
    EXPECT_NEAR(out[out.size() - 2], 0.1 * 0.99951171875, 1e-5);
}

TEST_F(shell, the_engine_input_is_clamped_to_the_bound)
{
    passing();
    unducked();
    auto const out = run(std::vector<float>(2 * 16, 2.0f));
    EXPECT_EQ(out[2 * 10], input_bound * 1.0f * input_bound);
    auto const low = run(std::vector<float>(2 * 16, -std::numeric_limits<float>::infinity()));
    EXPECT_EQ(low[2 * 10 + 1], -input_bound * input_bound);
}

} // namespace

namespace {

TEST(turbozerb_clock, warmed_designs_serve_every_reachable_clock_move)
{
    constexpr std::uint32_t host = 37800; // a host rate no other test resamples at
    qelm::turbozerb::warm_clock_designs(host);
    auto const designed = qelm::fixed_rate_resampler::designs_computed();
    rate_context context(host);
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    for (int a : {0, 7, 13, 17})
        for (int c = 0; c < 9; ++c) {
            fx->set_algorithm(a);
            fx->set_clock_choice(c);
        }
    EXPECT_EQ(qelm::fixed_rate_resampler::designs_computed(), designed);
}

} // namespace

namespace {

// The conversion to the internal clock and back: 32 and 16 taps, chunks of at most 32 internal frames,
// 210 dB stop band, the way in cut at 0.45 of the internal rate and the way back at no more than 0.45
// of the host rate. The shell's resampler and one set up from these laws carry a signal alike to the bit.
TEST(turbozerb_clock, the_conversion_cuts_at_0_45_of_the_lower_rate_with_a_210_db_stop_band)
{
    struct case_ {
        std::int32_t algorithm;
        std::int32_t clock;
        std::uint32_t host;
        std::uint32_t rate;
    };
    case_ const cases[] = {
        {0, 5, 48000, 23400},  // the way back cut at 10530 Hz, as the way in
        {13, 7, 48000, 57600}, // the way back cut at 21600 Hz, below the way in's 25920 Hz
        {17, 8, 44100, 57600}, // 19845 Hz
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ", clock " << c.clock << ", host " << c.host);
        rate_context context(c.host);
        auto fx = std::make_unique<effect>();
        fx->reset(context);
        fx->set_algorithm(c.algorithm);
        fx->set_clock_choice(c.clock);
        ASSERT_EQ(fx->clock_rate, c.rate);
        qelm::fixed_rate_resampler expected;
        std::uint32_t const cutoff = c.rate / 20 * 9;
        expected.reset(c.rate, c.host, 32, 16, 32, static_cast<float>(cutoff),
                       static_cast<float>(std::min(c.host / 20 * 9, cutoff)), 210.0f);

        std::vector<float> left(512), right(512);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = i == 3 ? 1.0f : 0.0f;
            right[i] = std::sin(0.37f * static_cast<float>(i));
        }
        auto carry = [&](qelm::fixed_rate_resampler& r) {
            std::vector<float> out_left(left.size()), out_right(right.size());
            r.process(out_left.data(), out_right.data(), left.data(), right.data(), static_cast<unsigned>(left.size()),
                      [](float*, unsigned n) { EXPECT_LE(n, 32u); });
            out_left.insert(out_left.end(), out_right.begin(), out_right.end());
            return out_left;
        };
        EXPECT_EQ(carry(fx->resampler), carry(expected));
    }
}

} // namespace

namespace {

// The chunk path's output of `algorithm` in `mode` over `frames` to an impulse of 0.5 on both channels,
// from reset with the dynamics gain held at 1.
std::vector<float> impulse_through(std::int32_t algorithm, std::int32_t mode, std::size_t frames)
{
    rate_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(algorithm);
    fx->set_mode(mode);
    fx->dyn_gain = {1.0f, 1.0f};
    std::vector<float> out(2 * frames, 0.0f);
    out[0] = out[1] = 0.5f;
    for (std::size_t at = 0; at < frames; at += 32)
        fx->run_chunk(out.data() + 2 * at, static_cast<unsigned>(std::min<std::size_t>(32, frames - at)));
    return out;
}

// Each mode choice runs its own number form: for every algorithm "16-bit float" follows "32-bit float"
// over the 2048 frames from the first arrival within -40 dB, and does not match it: the packed word keeps
// 10 of the 23 mantissa bits of each stored value, which leaves its error above -90 dB.
TEST_F(flushed, the_16_bit_float_choice_runs_the_packed_engine)
{
    constexpr std::size_t span = 2048;
    for (std::int32_t a = 0; a < 18; ++a) {
        SCOPED_TRACE(qelm::turbozerb::algorithm_setups[static_cast<std::size_t>(a)].name);
        auto const single = impulse_through(a, 2, 8000);
        std::size_t first = 0;
        while (first < 8000 - span && single[2 * first] == 0.0f && single[2 * first + 1] == 0.0f)
            ++first;
        auto const half = impulse_through(a, 1, first + span);
        auto const from = static_cast<std::ptrdiff_t>(2 * first);
        double const db = turbozerb_test::relative_rms_db(std::vector<double>(half.begin() + from, half.end()),
            std::vector<double>(single.begin() + from, single.begin() + static_cast<std::ptrdiff_t>(half.size())));
        std::printf("%s: 16-bit float %.1f dB against 32-bit float\n",
            qelm::turbozerb::algorithm_setups[static_cast<std::size_t>(a)].name, db);
        EXPECT_LT(db, -40.0);
        EXPECT_GT(db, -90.0);
    }
}

} // namespace
