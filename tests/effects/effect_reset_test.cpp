// Every effect type, reset after it has played, plays as a freshly made one given the same reset and
// the same settings: sample for sample and bit for bit, on all eight outputs. A host that renders a
// project twice hears the second render as the first only if nothing an effect has heard survives its
// reset: no LFO phase, random stream, envelope, smoother, filter or loop state, and no level a guard
// remembers.

#include "mixer/effect_types.h"
#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace p = qelm::parameters;
using delay_kit::parameter_bank;
using delay_kit::seeded_noise;
using delay_kit::transport_context;
using delay_kit::wave;

constexpr std::uint32_t rate = 48000;
constexpr std::size_t block = 128; // what the mixer hands an effect at most
// Long enough for envelopes, smoothers, LFOs and the reverbs' loops to hold what the noise left, and
// for the lines of the choruses and short delays to have been written whole; no whole number of blocks,
// control periods or cycles of a converter, so that no counter a reset leaves is back where it started.
constexpr std::size_t used_frames = 50001;
// Full-scale noise with a burst far above it near its end, where a guard that keeps the loudest input
// since its reset, or a detector or ducking stage that a reset leaves alone, would remember it.
constexpr float used_level = 1.0f;
constexpr float burst_level = 16.0f;
constexpr std::size_t burst_frames = 256, burst_at = used_frames - 4096;
// Long enough for the delays' echoes at their defaults.
constexpr std::size_t probe_frames = 48000;

using dynamics_kit::setting;
using dynamics_kit::to;

using outputs = std::array<wave, 8>;

struct rendered {
    outputs out;
    std::uint32_t latency = 0;
};

// The signal an effect plays before its reset: full-scale noise and a loud burst.
std::array<wave, 2> used_signal()
{
    std::array<wave, 2> x{seeded_noise(used_frames, 101, used_level), seeded_noise(used_frames, 102, used_level)};
    for (std::size_t k = burst_at; k < burst_at + burst_frames; ++k) {
        x[0][k] *= burst_level;
        x[1][k] *= burst_level;
    }
    return x;
}

// The signal compared after it: an impulse into a little silence, where what the reset kept rings on
// unmasked, then noise at half scale with an impulse in it, soon enough that a detector or follower the
// reset left alone has not decayed to where a fresh one starts.
constexpr std::size_t probe_noise_at = 2048;

std::array<wave, 2> probe_signal()
{
    std::array<wave, 2> x{wave(probe_frames, 0.0f), wave(probe_frames, 0.0f)};
    x[0][64] = 1.0f;
    x[1][64] = -1.0f;
    auto const l = seeded_noise(probe_frames - probe_noise_at, 201), r = seeded_noise(probe_frames - probe_noise_at, 202);
    std::copy(l.begin(), l.end(), x[0].begin() + probe_noise_at);
    std::copy(r.begin(), r.end(), x[1].begin() + probe_noise_at);
    x[0][probe_frames / 2] = 1.0f;
    return x;
}

// Delivers before every call, as the effect host does each block, and keeps all eight outputs.
template <int Type, class Effect>
outputs play(Effect& fx, parameter_bank& bank, transport_context& context, std::array<wave, 2> const& in)
{
    juce::ScopedNoDenormals flushed;
    std::size_t const n = in[0].size();
    outputs out;
    for (auto& o : out)
        o.assign(n, 0.0f);
    for (std::size_t at = 0; at < n; at += block) {
        auto const k = static_cast<unsigned>(std::min(block, n - at));
        qelm::effect_delivery<Type>::deliver(fx, bank.params(), 0, context);
        std::array<float*, 8> outs{};
        for (std::size_t c = 0; c < outs.size(); ++c)
            outs[c] = out[c].data() + at;
        float const* ins[2] = {in[0].data() + at, in[1].data() + at};
        fx.process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), k);
    }
    return out;
}

// The probe's output through an effect that first plays `used` (when given) and is then reset, the
// settings delivered again; without it, through a fresh effect reset once.
template <int Type>
rendered render(std::span<setting const> settings, bool used)
{
    using effect = qelm::effect_class_t<Type>;
    transport_context context(rate, 120.0);
    parameter_bank bank;
    bank.set_all(settings);
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    qelm::effect_delivery<Type>::deliver(*fx, bank.params(), 0, context);
    if (used) {
        play<Type>(*fx, bank, context, used_signal());
        fx->reset(context);
        qelm::effect_delivery<Type>::deliver(*fx, bank.params(), 0, context);
    }
    rendered r;
    r.out = play<Type>(*fx, bank, context, probe_signal());
    r.latency = context.latency;
    return r;
}

using render_type = rendered (*)(std::span<setting const>, bool);

constexpr auto renders = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<render_type, qelm::effect_type_count>{&render<int(I) + 1>...};
}(std::make_index_sequence<qelm::effect_type_count>{});

struct reset_case {
    int type;
    std::string label;
    std::vector<setting> settings;
};

std::vector<reset_case> cases()
{
    std::vector<reset_case> all;
    for (int type = 1; type <= qelm::effect_type_count; ++type)
        all.push_back({type, "defaults", {}});
    auto add = [&](int type, std::string label, std::vector<setting> settings) {
        all.push_back({type, std::move(label), std::move(settings)});
    };
    // Settings under which the state a reset must clear shapes the output.
    add(2, "hiss, modulated", {to<p::bbd_echo_hiss>(1.0f), to<p::bbd_echo_lfo_depth>(1.0f)});
    add(2, "ducking", {to<p::bbd_echo_ducking_threshold>(-30.0f)});
    add(4, "ducking", {to<p::echo_cycles_ducking_threshold>(-30.0f)});
    add(5, "ducking, detuned", {to<p::spring_box_ducking_threshold>(-30.0f), to<p::spring_box_detune>(100.0f)});
    add(7, "fluctuation 100 %", {to<p::nonlinear_fluctuation>(100.0f), to<p::nonlinear_noise_floor>(0.0f)});
    add(11, "gate at -20 dB", {to<p::gate_expander_gatethresh>(-20.0f), to<p::gate_expander_mode>(0.0f)});
    add(11, "expander at -20 dB, 4x oversampled",
        {to<p::gate_expander_gatethresh>(-20.0f), to<p::gate_expander_oversampling>(2.0f)});
    add(14, "gain and peak 10, fat", {to<p::slax_gain>(10.0f), to<p::slax_peak>(10.0f), to<p::slax_mode>(1.0f)});
    add(14, "4x oversampled", {to<p::slax_gain>(10.0f), to<p::slax_oversampling>(2.0f)});
    add(15, "attack and decay amounts, 4x oversampled",
        {to<p::transience_attack_amt>(1.0f), to<p::transience_decay_amt>(-1.0f), to<p::transience_oversampling>(2.0f)});
    add(18, "amount 40, dirt", {to<p::bass_professor_amount>(40.0f), to<p::bass_professor_dirt>(10.0f)});
    add(20, "every contour, +24 dB",
        {to<p::bbe_drive>(24.0f), to<p::bbe_low_contour>(100.0f), to<p::bbe_process>(100.0f)});
    add(22, "analog mastering, +10 dB", {to<p::luftikus_mode>(3.0f), to<p::luftikus_gain_2k5>(10.0f)});
    add(25, "feedback 90 %", {to<p::myphaser_feedback>(90.0f)});
    add(25, "S&H sweep, deep and fast",
        {to<p::myphaser_lfo_wave>(2.0f), to<p::myphaser_lfo_depth>(100.0f), to<p::myphaser_lfo_rate>(0.0f)});
    add(25, "noise sweep, fast", {to<p::myphaser_lfo_wave>(3.0f), to<p::myphaser_lfo_rate>(0.0f)});
    add(29, "shimmer, detuned, ducking",
        {to<p::atlantis_shimmer>(1.0f), to<p::atlantis_detune_spd>(300.0f), to<p::atlantis_detune_shift>(0.5f),
         to<p::atlantis_ducking_threshold>(-30.0f)});
    add(32, "Tank", {to<p::df_plate_algorithm>(2.0f)});
    add(34, "decay 90 %, ducking", {to<p::zeq_reverb2_decay>(90.0f), to<p::zeq_reverb2_ducking_threshold>(-30.0f)});
    add(38, "ducking", {to<p::fdnverb_ducking_threshold>(-30.0f)});
    add(40, "dithered, 4 bits", {to<p::signal_crusher_bits>(4.0f)});
    add(50, "Random modulation, ducking",
        {to<p::reverb_mod_mode>(0.0f), to<p::reverb_ducking_threshold>(-30.0f), to<p::reverb_ducking_speed>(50.0f)});
    add(51, "desynchronised, envelope", {to<p::diffuse_delay_desync>(100.0f), to<p::diffuse_bp_envfollow>(100.0f)});
    add(51, "fast random modulation", {to<p::diffuse_delay_mod_freq>(12.0f), to<p::diffuse_delay_mod_depth>(100.0f)});
    add(52, "LFO depth 100 %, fast sample and hold",
        {to<p::mod_lfo_depth>(100.0f), to<p::mod_lfo_wave>(2.0f), to<p::mod_lfo_rate>(0.0f)});
    add(52, "chorus, fast noise LFO, envelope",
        {to<p::mod_mode>(4.0f), to<p::mod_lfo_wave>(3.0f), to<p::mod_lfo_rate>(0.0f), to<p::mod_env_depth>(100.0f)});
    add(52, "2x oversampled", {to<p::mod_oversampling>(1.0f), to<p::mod_lfo_depth>(100.0f)});
    return all;
}

void PrintTo(reset_case const& c, std::ostream* os)
{
    *os << "type " << c.type << ", " << c.label;
}

// The first sample at which two renders differ in their bits, or -1.
std::ptrdiff_t first_difference(wave const& a, wave const& b)
{
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k]))
            return static_cast<std::ptrdiff_t>(k);
    return -1;
}

class effect_reset : public testing::TestWithParam<reset_case> {};

TEST_P(effect_reset, after_playing_a_reset_effect_plays_as_a_fresh_one)
{
    auto const& c = GetParam();
    auto const render_one = renders[static_cast<std::size_t>(c.type - 1)];
    auto const fresh = render_one(c.settings, false);
    auto const reset = render_one(c.settings, true);
    std::string const subject = std::string(qelm::fx_menu_names[static_cast<std::size_t>(c.type)]) + ", "
        + c.label;
    EXPECT_EQ(reset.latency, fresh.latency) << subject;
    // A probe the effect plays nothing of would compare nothing.
    bool const sounds = std::any_of(fresh.out.begin(), fresh.out.end(), [](wave const& w) {
        return std::any_of(w.begin(), w.end(), [](float x) { return x != 0.0f; });
    });
    EXPECT_TRUE(sounds) << subject << " plays nothing of the probe";
    for (std::size_t ch = 0; ch < fresh.out.size(); ++ch) {
        auto const at = first_difference(reset.out[ch], fresh.out[ch]);
        if (at < 0)
            continue;
        float largest = 0.0f;
        for (std::size_t k = 0; k < probe_frames; ++k)
            largest = std::max(largest, std::abs(reset.out[ch][k] - fresh.out[ch][k]));
        ADD_FAILURE() << subject << ": output " << ch << " differs from sample " << at << " (" << reset.out[ch][at]
                      << " against " << fresh.out[ch][static_cast<std::size_t>(at)] << "), by up to " << largest;
    }
}

INSTANTIATE_TEST_SUITE_P(every_type, effect_reset, testing::ValuesIn(cases()), [](auto const& info) {
    std::string name = "type_" + std::to_string(info.param.type) + "_";
    for (char ch : info.param.label)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

} // namespace
