// The shell's chunk path against a reference written out from its laws one frame at a time: the glide
// of the six targets, the per-frame streams, the scaling into the operating range with its clamp, the
// level follower and the dynamics gain (ducking from speed 0 up, its complement below), the predelay
// ring, the runner's conversions, the output filter and gain, and the output stage with each frame's
// operating range and stereo value. "Comb Arena" runs in "16-bit fixed" inside the effect and as its
// frame model inside the reference, so the two agree word for word; the float path runs a probe engine
// that shows its streams. Settings change between chunks of every size, the operating range among them,
// which sets the engine up anew while the glide, the followers and the predelay ring run on.

#include "turbozerb/effect.h"

#include "comb_arena_fixed_model.h"
#include "support/dynamics_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace {

namespace tz = qelm::turbozerb;
using tz::effect;
using turbozerb_test::flushed;

constexpr std::uint32_t comb_arena_clock = 23400; // "Base Clock"
constexpr float bound = 0.99951171875f;           // 1 - 2^-11

// A float engine that shows what it is handed: frame i becomes (left x decay + mod x lf,
// right x character - hf / 8) from the streams' entry i.
struct probe_engine {
    tz::lfo_bank lfo;
    tz::output_filter filter;

    static tz::float_frame law(tz::float_frame x, float decay, float character, float mod, float lf, float hf)
    {
        return {x.left * decay + mod * lf, x.right * character - hf * 0.125f};
    }
    void process(tz::float_frame* frames, std::uint64_t count, tz::param_streams const& s, float const* tone,
        std::uint32_t) noexcept
    {
        for (std::uint64_t i = 0; i < count; ++i)
            frames[i] = law(frames[i], s.decay.floats[i], s.character.floats[i], s.mod.floats[i], tone[0], tone[1]);
    }
};
constexpr tz::engine_slot probe_slot = tz::slot_of<tz::algorithm::comb_arena, tz::float32, probe_engine>();

// The probe takes the place of the "32-bit float" engine the shell has just set up, output filter and all.
void swap_in_probe(effect& fx)
{
    tz::output_filter const set_up = fx.engine.filter();
    fx.engine.emplace(probe_slot, fx.engine_index);
    fx.engine.filter() = set_up;
}

enum class knob { decay, character, mod, stereo, predelay, range, threshold, speed, lf, hf };

struct change {
    std::size_t frame; // takes effect at the first chunk that starts there or later
    knob which;
    float value;       // in the parameter's units
};

void hand_over(effect& fx, change const& c)
{
    switch (c.which) {
    case knob::decay: fx.set_decay(c.value); break;
    case knob::character: fx.set_character(c.value); break;
    case knob::mod: fx.set_mod(c.value); break;
    case knob::stereo: fx.set_stereo(c.value); break;
    case knob::predelay: fx.set_predelay(c.value); break;
    case knob::range: fx.set_operating_range(c.value); break;
    case knob::threshold: fx.set_dyn_threshold(c.value); break;
    case knob::speed: fx.set_dyn_speed(c.value); break;
    case knob::lf: fx.set_lf(c.value); break;
    case knob::hf: fx.set_hf(c.value); break;
    }
}

// The chunk path at "Comb Arena"'s base clock from the state the effect's reset leaves, one frame at
// a time, with "Comb Arena"'s frame model (`fixed`) or the probe as its engine.
class shell_reference {
public:
    explicit shell_reference(bool fixed) : fixed_(fixed)
    {
        period_ = 1.0f / static_cast<float>(comb_arena_clock);
        glide_ = std::exp(period_ * -62.831856f); // -2 pi 10 Hz
        ring_frames_ = static_cast<std::uint32_t>(std::ceil(static_cast<float>(comb_arena_clock * 1000u) * 0.001f));
        ring_.assign(2 * ring_frames_, 0.0f);
        speed(10.0f);
        set_up_engine();
    }

    void hand_over(change const& c)
    {
        switch (c.which) {
        case knob::decay: target_[decay] = c.value * 0.01f; break;
        case knob::character: target_[character] = c.value * 0.01f; break;
        case knob::mod:
            target_[mod] = c.value * 0.01f;
            if (model_)
                model_->retime(target_[mod]);
            break;
        case knob::stereo: target_[stereo] = c.value * 0.01f; break;
        case knob::predelay: target_[predelay] = c.value * 0.001f; break;
        case knob::range:
            target_[range] = std::exp(c.value * 0.115129255f) * bound;
            set_up_engine();
            break;
        case knob::threshold: threshold_ = std::exp(c.value * 0.115129255f); break;
        case knob::speed: speed(c.value); break;
        case knob::lf: lf_ = c.value * 0.01f; break;
        case knob::hf: hf_ = c.value * 0.01f; break;
        }
    }

    // n interleaved stereo frames at the internal clock, in place.
    void chunk(float* frames, unsigned n)
    {
        std::array<frame_settings, 32> streams;
        std::array<float, 32> ranges;
        std::array<float, 32> widths;
        std::array<std::array<float, 2>, 32> gains;
        float const rest = 1.0f - glide_;
        for (unsigned i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < targets; ++k)
                smoothed_[k] = smoothed_[k] * glide_ + target_[k] * rest;
            streams[i] = {smoothed_[decay], smoothed_[character], smoothed_[mod], lf_, hf_};
            ranges[i] = smoothed_[range];
            widths[i] = smoothed_[stereo];

            float* f = frames + 2 * i;
            float const into_range = 1.0f / smoothed_[range];
            std::array<float, 2> x;
            for (std::size_t c = 0; c < 2; ++c) {
                x[c] = std::clamp(f[c] * into_range, -bound, bound);
                float const p = x[c] * x[c];
                mean_square_[c] = p + mean_square_coef_ * (mean_square_[c] - p);
                float const rms = mean_square_[c] > 0.0f ? std::sqrt(mean_square_[c]) : 0.0f;
                float const goal = threshold_ <= rms ? threshold_ / rms : 1.0f;
                gain_[c] = goal + gain_coef_ * (gain_[c] - goal);
                gains[i][c] = speed_ >= 0.0f ? gain_[c] : 1.0f - gain_[c];
            }

            auto const d = static_cast<std::uint32_t>(smoothed_[predelay] * static_cast<float>(comb_arena_clock));
            std::uint32_t at = write_ - d;
            if (at > ring_frames_)
                at += ring_frames_;
            f[0] = ring_[2 * at];
            f[1] = ring_[2 * at + 1];
            write_ = write_ + 1 == ring_frames_ ? 0 : write_ + 1;
            ring_[2 * write_] = x[0];
            ring_[2 * write_ + 1] = x[1];
        }

        for (unsigned i = 0; i < n; ++i) {
            float* f = frames + 2 * i;
            frame_settings const& s = streams[i];
            if (fixed_) {
                if (i == 0)
                    model_->begin_call(streams[0]);
                auto const y = model_->step({tz::to_q27(f[0]), tz::to_q27(f[1])}, s);
                f[0] = tz::to_float(y[0]);
                f[1] = tz::to_float(y[1]);
            } else {
                tz::float_frame const y = probe_engine::law({f[0], f[1]}, s.decay, s.character, s.mod, s.lf, s.hf);
                f[0] = y.left;
                f[1] = y.right;
            }
            for (std::size_t c = 0; c < 2; ++c) {
                float const v = f[c];
                float const t = v - s2_[c];
                float const band = t * a2_ + a1_ * s1_[c];
                float const low = t * a3_ + (a2_ * s1_[c] + s2_[c]);
                s1_[c] = (band + band) - s1_[c];
                s2_[c] = (low + low) - s2_[c];
                f[c] = 64.0f * ((band * 0.54235476f + 1.0f * v) + low * 0.0f);
            }
            float const l = f[0] * gains[i][0] * ranges[i];
            float const r = f[1] * gains[i][1] * ranges[i];
            float const m = (l - r) * std::fabs(widths[i]) + r;
            f[0] = widths[i] >= 0.0f ? m : r;
            f[1] = widths[i] >= 0.0f ? r : m;
        }
    }

private:
    struct frame_settings {
        float decay, character, mod, lf, hf;
    };
    enum target : std::size_t { mod, stereo, decay, character, predelay, range, targets };

    void speed(float percent)
    {
        speed_ = percent;
        float const s = percent * 0.01f;
        mean_square_coef_ = std::exp(period_ / (-0.6f * (s * s) - 0.0001f));
        gain_coef_ = std::exp(period_ / (0.025f * (s * s) - 0.0251f));
    }

    // A cleared engine and output filter: a 3 dB bell at 305 Hz, k = 1.31468, m1 = 0.54235476.
    void set_up_engine()
    {
        if (fixed_)
            model_.emplace(comb_arena_clock, target_[mod]);
        float const g = std::tan(period_ * (std::numbers::pi_v<float> * 305.0f));
        a1_ = 1.0f / ((1.31468f + g) * g + 1.0f);
        a2_ = a1_ * g;
        a3_ = g * a2_;
        s1_ = {};
        s2_ = {};
    }

    bool fixed_;
    float period_ = 0.0f;
    float glide_ = 0.0f;
    // The reset's defaults.
    std::array<float, targets> target_{0.5f, 1.0f, 0.5f, 0.0f, 0.0f, bound};
    std::array<float, targets> smoothed_ = target_;
    float lf_ = 0.8f;
    float hf_ = 0.8f;
    float threshold_ = 1.0f;
    float speed_ = 0.0f;
    float mean_square_coef_ = 0.0f;
    float gain_coef_ = 0.0f;
    std::array<float, 2> mean_square_{};
    std::array<float, 2> gain_{};
    std::uint32_t ring_frames_ = 0;
    std::uint32_t write_ = 0;
    std::vector<float> ring_;
    std::optional<comb_arena_model::fixed_engine> model_;
    float a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
    std::array<float, 2> s1_{}, s2_{};
};

// Noise whose level moves between loud (ducked at the thresholds below, and beyond the bound at -6 dB of
// range) and quiet, with every setting changing on the way: the range twice (each time an engine
// set-up), the dynamics speed through positive, negative and zero.
void expect_the_reference_word_for_word(bool fixed)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(4);
    fx->set_mode(fixed ? 0 : 2);
    if (!fixed)
        swap_in_probe(*fx);
    shell_reference reference(fixed);

    std::vector<change> const changes{
        {0, knob::decay, 70.0f}, {0, knob::character, 30.0f}, {0, knob::mod, 80.0f}, {0, knob::stereo, -40.0f},
        {0, knob::predelay, 3.0f}, {0, knob::threshold, -12.0f}, {0, knob::speed, 30.0f}, {0, knob::lf, 60.0f},
        {0, knob::hf, 90.0f}, {1500, knob::range, -6.0f}, {1500, knob::stereo, 60.0f}, {1500, knob::predelay, 1.5f},
        {1500, knob::decay, 20.0f}, {3000, knob::speed, -25.0f}, {3000, knob::threshold, -20.0f},
        {3000, knob::mod, 10.0f}, {3200, knob::range, 6.0f}, {4500, knob::speed, 0.0f}, {4500, knob::stereo, -100.0f},
        {4500, knob::hf, 20.0f}, {5600, knob::character, 100.0f}, {5600, knob::stereo, 0.0f}};
    auto const level = [](std::size_t n) {
        constexpr std::array<std::pair<std::size_t, float>, 6> steps{
            {{700, 0.9f}, {2200, 0.03f}, {2900, 0.6f}, {4200, 0.01f}, {5000, 1.5f}, {7000, 0.2f}}};
        for (auto const& [end, amplitude] : steps)
            if (n < end)
                return amplitude;
        return 0.0f;
    };

    turbozerb_test::noise source(29);
    std::size_t next_change = 0;
    double loudest_late = 0.0;
    std::size_t frame = 0;
    for (std::size_t call = 0; frame < 7600; ++call) {
        for (; next_change < changes.size() && changes[next_change].frame <= frame; ++next_change) {
            hand_over(*fx, changes[next_change]);
            reference.hand_over(changes[next_change]);
            if (!fixed && changes[next_change].which == knob::range)
                swap_in_probe(*fx);
        }
        auto const n = static_cast<unsigned>(1 + (call * 13) % 32);
        std::vector<float> got(2 * n);
        for (std::size_t k = 0; k < got.size(); ++k)
            got[k] = source.next(level(frame + k / 2));
        std::vector<float> expected = got;
        fx->run_chunk(got.data(), n);
        reference.chunk(expected.data(), n);
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], expected[k]) << "frame " << frame + k / 2 << (k % 2 == 0 ? " left" : " right");
        for (float const v : got)
            if (frame >= 7000)
                loudest_late = std::max(loudest_late, double{std::fabs(v)});
        frame += n;
    }
    EXPECT_GT(loudest_late, 1e-3) << "the tail is heard";
}

TEST_F(flushed, chunk_path_matches_its_reference_in_16_bit_fixed)
{
    expect_the_reference_word_for_word(true);
}

TEST_F(flushed, chunk_path_matches_its_reference_with_float_streams)
{
    expect_the_reference_word_for_word(false);
}

} // namespace
