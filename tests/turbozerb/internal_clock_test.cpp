// The internal clock as a listener hears it: each algorithm's decay time, measured on the effect's
// output at the host rate, at two clock choices. An engine that is not handed the clock counts its
// loops in internal frames, so its decay time shrinks as the clock rises: times the clock it stays the
// same. The seven that are handed the clock set their comb gains for a decay time in seconds, so theirs
// stays nearly put; what of their loops counts frames (allpasses, equalisers, the band the conversion
// passes) still moves it a little with the clock, far less than the clock ratio. An engine running
// at the host rate, or told it, breaks one law or the other.

#include "turbozerb/effect.h"

#include "support/delay_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace tz = qelm::turbozerb;
using tz::effect;
using turbozerb_test::flushed;

constexpr std::uint32_t host_rate = 48000;

// Seconds for 60 dB at the mean slope of the energy in 10 ms frames over [from, to): a least-squares
// line through their levels. A decay far longer than the span still shows in its slope.
double slope_t60(delay_kit::wave const& x, std::size_t from, std::size_t to)
{
    constexpr std::size_t frame = host_rate / 100;
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t at = from; at + frame <= to; at += frame) {
        double energy = 0.0;
        for (std::size_t k = at; k < at + frame; ++k)
            energy += double{x[k]} * x[k];
        double const t = static_cast<double>(at) / host_rate;
        double const level = 10.0 * std::log10(energy);
        n += 1.0;
        sx += t;
        sy += level;
        sxx += t * t;
        sxy += t * level;
    }
    double const slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

// How each kind of engine is played. A frame-counted one at decay 0 and the default tone, clock
// choices 5 and 8 (23400 or 25200 Hz and 50400 Hz): its tail is timed from -5 to -20 dB of its energy,
// rendered to about -30 dB and cut at the same frame at both clocks, so that the cut biases both alike.
// A clocked one at decay 30 % and tone 100 %, where its combs carry the tail with the least damping,
// clock choices 2 and 8 (13500 and 50400 Hz, 21000 and 57600 Hz, 31500 and 57600 Hz): its slope from
// 0.5 s, past the early taps and the first comb returns, to 1 s.
struct playing {
    float decay;
    float tone;
    std::int32_t low_clock;
    std::int32_t high_clock;
    double settled; // seconds
};
constexpr playing frame_counted{0.0f, 80.0f, 5, 8, 0.0};
constexpr playing clocked{30.0f, 100.0f, 2, 8, 0.5};

struct answer {
    double decay;  // seconds for 60 dB
    double centre; // seconds: the centre of the energy
};

// The effect's answer to an impulse at host rate over `seconds`, with `p`'s settings at clock `clock`.
answer answer_of(tz::algorithm a, playing const& p, std::int32_t clock, double from, double seconds)
{
    dynamics_kit::test_context context(host_rate);
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(static_cast<std::int32_t>(a));
    fx->set_clock_choice(clock);
    fx->set_decay(p.decay);
    fx->set_mod(0.0f);
    fx->set_lf(p.tone);
    fx->set_hf(p.tone);
    fx->smoothed = {fx->mod, fx->stereo, fx->decay, fx->character, fx->predelay, fx->operating_range};
    fx->dyn_gain = {1.0f, 1.0f};

    auto const n = static_cast<std::size_t>(seconds * host_rate);
    std::vector<float> left(n, 0.0f);
    std::vector<float> right(n, 0.0f);
    left[0] = right[0] = 0.5f;
    constexpr std::size_t block = 256;
    for (std::size_t at = 0; at < n; at += block) {
        float* outs[] = {left.data() + at, right.data() + at};
        float const* ins[] = {left.data() + at, right.data() + at};
        fx->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2),
            static_cast<unsigned>(std::min(block, n - at)));
    }
    delay_kit::wave magnitude(n);
    double energy = 0.0;
    double moment = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        magnitude[k] = std::hypot(left[k], right[k]);
        double const e = double{magnitude[k]} * magnitude[k];
        energy += e;
        moment += e * static_cast<double>(k);
    }
    auto const start = static_cast<std::size_t>(from * host_rate);
    double const decay = tz::setup_of(a).takes_rate ? slope_t60(magnitude, start, n)
                                                    : delay_kit::t60(magnitude, start, host_rate, -5.0, -20.0);
    return {decay, moment / energy / host_rate};
}

// A frame-counted engine's decay time times the clock stays within 5 %; a clocked engine's decay time
// stays within 15 % across clock ratios of 1.8 to 3.7. The two choruses have no tail to time: where
// their voices sound, the centre of their answer's energy, follows the clock like a frame-counted tail.
TEST_F(flushed, decay_times_follow_the_internal_clock)
{
    struct row {
        tz::algorithm a;
        double seconds; // rendered at the low clock
    };
    using enum tz::algorithm;
    row const rows[] = {{ambience, 0.075}, {room, 0.22}, {hall, 0.32}, {comb_hall, 1.0}, {comb_arena, 1.0},
        {echo_verb, 0.19}, {ping_pong, 0.67}, {flutter_plate, 0.27}, {abyss, 1.35}, {chorus_a, 0.1}, {chorus_b, 0.1},
        {vq_midi_49, 0.77}, {vq_midi_50, 2.2}, {vq_dre_a, 1.0}, {vq_dre_b, 1.0}, {vq_dre_c, 1.0}, {vq_dre_d, 1.0},
        {vq_rev5_l_hall, 1.0}};
    for (row const& r : rows) {
        SCOPED_TRACE(tz::setup_of(r.a).name);
        bool const takes_rate = tz::setup_of(r.a).takes_rate;
        playing const& p = takes_rate ? clocked : frame_counted;
        double const low_rate = tz::internal_clock(r.a, static_cast<std::uint32_t>(p.low_clock));
        double const high_rate = tz::internal_clock(r.a, static_cast<std::uint32_t>(p.high_clock));
        double const clock_ratio = high_rate / low_rate;
        double const shrink = takes_rate ? 1.0 : 1.0 / clock_ratio;
        answer const low = answer_of(r.a, p, p.low_clock, p.settled, r.seconds);
        answer const high = answer_of(r.a, p, p.high_clock, p.settled * shrink, r.seconds * shrink);
        bool const voices = r.a == chorus_a || r.a == chorus_b;
        double const ratio = voices ? low.centre / high.centre : low.decay / high.decay;
        std::printf("%-16s %s at %.0f and %.0f Hz: %.4f and %.4f s, ratio %.3f (clock ratio %.3f)\n",
            tz::setup_of(r.a).name, voices ? "centre" : "T60", low_rate, high_rate, voices ? low.centre : low.decay,
            voices ? high.centre : high.decay, ratio, clock_ratio);
        if (takes_rate)
            EXPECT_LT(std::fabs(std::log(ratio)), std::log(1.15)) << ratio;
        else
            EXPECT_NEAR(ratio / clock_ratio, 1.0, 0.05) << ratio;
    }
}

} // namespace
