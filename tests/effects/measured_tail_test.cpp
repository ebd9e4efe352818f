// Every effect type's reported tail held against the time its output really takes to fall 120 dB once
// its input falls silent, after a second of noise and after one impulse: at the defaults, and at
// settings that lengthen the tail while the report stays under the longest figure, where a bound cut
// short shows. The output is rendered a little past the report; nothing may sound above the floor
// there.

#include "mixer/effect_types.h"
#include "support/tail_kit.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace tail_kit;
namespace p = qelm::parameters;

constexpr std::uint32_t rate = 48000;
constexpr double noise_seconds = 1.0;
// Silence before the signal: glides from the defaults come to rest, and a generator shows the level it
// keeps on silence.
constexpr double lead_seconds = 0.25;
// Rendered past the report and the latency, where the output must stay below the floor.
constexpr double past_report_seconds = 0.25;
// The report may fall short by one block as the mixer hands it: effects that move a state or read a
// setting once per call lag by that much.
constexpr double block_margin_seconds = 128.0 / rate;

using dynamics_kit::setting;
using dynamics_kit::to;

enum class excitation { noise, impulse };

struct measurement {
    double reported = 0.0; // what the host is told as the input falls silent
    double latency = 0.0;  // which hosts wait for besides
    double sounded = 0.0;  // from the first silent input sample to past the last one above the floor
    double rendered = 0.0; // silence rendered after the signal
    float floor = 0.0f;
};

// The largest magnitude of the effect's eight outputs at each sample (a crossover sends three of its
// bands to the extra pairs), rendered in the mixer's blocks; not a number counts as loud.
template <class Effect>
wave loudest_output(Effect& fx, wave const& l, wave const& r)
{
    constexpr std::size_t block = 128;
    wave loudest(l.size());
    std::array<std::array<float, block>, 8> outs{};
    for (std::size_t at = 0; at < l.size(); at += block) {
        auto const n = static_cast<unsigned>(std::min(block, l.size() - at));
        std::array<float*, 8> out{};
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c] = outs[c].data();
        float const* ins[2] = {l.data() + at, r.data() + at};
        fx.process(qelm::xspan<float*>(out.data(), out.size()), qelm::xspan<float const*>(ins, 2), n);
        for (unsigned i = 0; i < n; ++i) {
            float v = 0.0f;
            for (auto const& o : outs)
                v = std::isnan(o[i]) ? std::numeric_limits<float>::infinity() : std::max(v, std::abs(o[i]));
            loudest[at + i] = v;
        }
    }
    return loudest;
}

float peak_of(wave const& x, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t k = from; k < to; ++k)
        peak = std::max(peak, x[k]);
    return peak;
}

template <int Type>
measurement measure(std::span<setting const> settings, excitation kind)
{
    juce::ScopedNoDenormals flushed;
    effect_rig<Type> rig(rate);
    rig.bank.set_all(settings);
    rig.deliver();

    auto const lead = static_cast<std::size_t>(lead_seconds * rate);
    wave l, r;
    if (kind == excitation::noise) {
        l = seeded_noise(static_cast<std::size_t>(noise_seconds * rate), 7);
        r = seeded_noise(l.size(), 8);
    } else {
        l = r = wave(1, 1.0f);
    }
    l.insert(l.begin(), lead, 0.0f);
    r.insert(r.begin(), lead, 0.0f);
    auto const excited = loudest_output(rig.fx, l, r);

    measurement m;
    m.reported = rig.tail();
    m.latency = static_cast<double>(rig.context.latency) / rate;
    if (!(m.reported < qelm::longest_tail_seconds))
        return m; // the longest figure and an endless loop stand for any tail

    m.rendered = m.reported + m.latency + block_margin_seconds + past_report_seconds;
    wave const silence(static_cast<std::size_t>(m.rendered * rate), 0.0f);
    auto const after = loudest_output(rig.fx, silence, silence);
    // After noise the fall counts from the output's own peak; after the impulse from the impulse, a
    // full-scale click. A generator's floor is never below twice the level it keeps on silence.
    m.floor = kind == excitation::noise
        ? std::max(peak_of(excited, lead, excited.size()), peak_of(after, 0, after.size())) * floor_level
        : floor_level;
    m.floor = std::max(m.floor, 2.0f * peak_of(excited, 0, lead));
    std::size_t end = 0;
    for (std::size_t k = 0; k < after.size(); ++k)
        if (!(after[k] <= m.floor))
            end = k + 1;
    m.sounded = static_cast<double>(end) / rate;
    return m;
}

using measure_type = measurement (*)(std::span<setting const>, excitation);

constexpr auto measures = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<measure_type, qelm::effect_type_count>{&measure<int(I) + 1>...};
}(std::make_index_sequence<qelm::effect_type_count>{});

struct tail_case {
    int type;
    std::string label;
    std::vector<setting> settings;
    // Why the report still falls short here; such a case is noted, and fails once it holds.
    std::string_view known_short = {};
};

std::vector<tail_case> cases()
{
    std::vector<tail_case> all;
    for (int type = 1; type <= qelm::effect_type_count; ++type)
        all.push_back({type, "defaults", {}});
    auto add = [&](int type, std::string label, std::vector<setting> settings, std::string_view known = {}) {
        all.push_back({type, std::move(label), std::move(settings), known});
    };
    add(1, "Console7, +20 dB", {to<p::consoles_type>(3.0f), to<p::consoles_drive>(20.0f)});
    add(1, "Console5, +20 dB", {to<p::consoles_type>(1.0f), to<p::consoles_drive>(20.0f)});
    add(2, "feedback 60 %, 2048 stages", {to<p::bbd_echo_feedback>(60.0f), to<p::bbd_echo_stages>(5.0f)});
    add(2, "feedback -70 %, 512 stages, no resonance",
        {to<p::bbd_echo_feedback>(-70.0f), to<p::bbd_echo_stages>(3.0f), to<p::bbd_echo_hp_res>(0.0f),
         to<p::bbd_echo_lp_res>(0.0f)});
    add(3, "every line at its longest",
        {to<p::sound_delay_main>(500.0f), to<p::sound_delay_main_samples>(1024.0f), to<p::sound_delay_l>(500.0f),
         to<p::sound_delay_l_sync>(32.0f), to<p::sound_delay_mid_ms>(500.0f), to<p::sound_delay_side_ms>(500.0f)});
    add(4, "ratio 90 %, a sixteenth",
        {to<p::echo_cycles_feedback_ratio>(90.0f), to<p::echo_cycles_delay_beats>(0.25f)});
    add(5, "feedback 95 %", {to<p::spring_box_feedback>(95.0f)});
    add(6, "Tube, +24 dB", {to<p::busscolors4_color>(7.0f), to<p::busscolors4_drive>(24.0f)});
    add(7, "saturation and fluctuation 100 %",
        {to<p::nonlinear_saturation>(100.0f), to<p::nonlinear_fluctuation>(100.0f),
         to<p::nonlinear_noise_floor>(0.0f)});
    add(8, "+50 at 35 Hz, half an octave",
        {to<p::sandwitch_amp_filter_freq>(31.4f), to<p::sandwitch_amp_filter_gain>(50.0f),
         to<p::sandwitch_amp_bandwidth_octaves>(0.5f), to<p::sandwitch_amp_limit_db>(-60.0f)});
    add(9, "4x oversampled, -60 dB", {to<p::_1175_oversampling>(2.0f), to<p::_1175_threshold>(-60.0f)});
    add(10, "4x oversampled, +24 dB",
        {to<p::consolidator_oversampling>(2.0f), to<p::consolidator_ingain>(24.0f), to<p::consolidator_mode>(0.0f)});
    add(11, "4x oversampled, longest release",
        {to<p::gate_expander_oversampling>(2.0f), to<p::gate_expander_range>(-60.0f),
         to<p::gate_expander_release>(2500.0f)});
    add(12, "4x oversampled, -60 dB",
        {to<p::fairly_childish_oversampling>(2.0f), to<p::fairly_childish_threshold>(-60.0f)});
    add(13, "4x oversampled, 20:1",
        {to<p::major_tom_oversampling>(2.0f), to<p::major_tom_threshold>(-60.0f), to<p::major_tom_ratio>(20.0f)});
    add(14, "4x oversampled, gain and peak 10",
        {to<p::slax_oversampling>(2.0f), to<p::slax_gain>(10.0f), to<p::slax_peak>(10.0f)});
    add(15, "4x oversampled, longest decay",
        {to<p::transience_oversampling>(2.0f), to<p::transience_decay_amt>(1.0f), to<p::transience_decay>(1.0f)});
    add(16, "4x oversampled, longest release",
        {to<p::event_horizon_2_oversampling>(2.0f), to<p::event_horizon_2_threshold>(-30.0f),
         to<p::event_horizon_2_release>(1200.0f)});
    add(17, "driven, split at 55 Hz",
        {to<p::_4x4_low_drive>(100.0f), to<p::_4x4_low_gain>(12.0f), to<p::_4x4_mid_drive>(100.0f),
         to<p::_4x4_high_gain>(12.0f), to<p::_4x4_low_mid_freq>(34.6f)});
    add(18, "amount 40, every tone set",
        {to<p::bass_professor_amount>(40.0f), to<p::bass_professor_depth>(10.0f), to<p::bass_professor_lf_cut>(10.0f),
         to<p::bass_professor_bass>(6.0f), to<p::bass_professor_middle>(6.0f), to<p::bass_professor_treble>(6.0f),
         to<p::bass_professor_dirt>(10.0f)});
    add(19, "drive 100 % at 20 Hz", {to<p::huge_booty_drive>(100.0f), to<p::huge_booty_frequency>(15.5f)});
    add(20, "every contour, +24 dB",
        {to<p::bbe_drive>(24.0f), to<p::bbe_low_contour>(100.0f), to<p::bbe_process>(100.0f), to<p::bbe_cv>(100.0f)});
    add(21, "every section +20 dB, lowest corners",
        {to<p::tiver1073_low_shelf>(1.0f), to<p::tiver1073_low_gain>(20.0f), to<p::tiver1073_mid_freq>(1.0f),
         to<p::tiver1073_mid_gain>(20.0f), to<p::tiver1073_hpf>(1.0f)});
    add(22, "10 and 40 Hz +10 dB, mastering",
        {to<p::luftikus_gain_10hz>(10.0f), to<p::luftikus_gain_40hz>(10.0f), to<p::luftikus_mode>(1.0f)});
    add(23, "peak +20 dB at 20 Hz, Q 20",
        {to<p::eq4x_band1_type>(1.0f), to<p::eq4x_band1_gain>(20.0f), to<p::eq4x_band1_freq>(15.5f),
         to<p::eq4x_band1_q>(20.0f)});
    add(23, "order 20 low-pass, all-pass, tilt, presence",
        {to<p::eq4x_band1_type>(5.0f), to<p::eq4x_band1_freq>(15.5f), to<p::eq4x_band1_q>(20.0f),
         to<p::eq4x_band2_type>(4.0f), to<p::eq4x_band2_freq>(20.0f), to<p::eq4x_band2_q>(20.0f),
         to<p::eq4x_band3_type>(7.0f), to<p::eq4x_band3_gain>(20.0f), to<p::eq4x_band3_freq>(20.0f),
         to<p::eq4x_band4_type>(8.0f), to<p::eq4x_band4_gain>(20.0f)});
    add(24, "feedback 0.97, 50 stages", {to<p::pelk_phaser_feedback>(0.97f), to<p::pelk_phaser_stages>(50.0f)});
    add(25, "feedback 90 %", {to<p::myphaser_feedback>(90.0f)});
    add(25, "flanger feedback 90 %, no parallel mix",
        {to<p::myphaser_delay_feedback>(90.0f), to<p::myphaser_parallel_mix>(0.0f)});
    add(26, "two narrow bands, 20 dB",
        {to<p::ripple_control_band_count>(2.0f), to<p::ripple_filter_width_factor>(0.05f),
         to<p::ripple_filter_db>(20.0f)});
    // Every unit on one 2 ms line at the gains' edge: the loops' own ring, with nothing modulated.
    auto const still_units = [](float algorithm) {
        return std::vector<setting>{to<p::zebigchorus3_algo>(algorithm), to<p::zebigchorus3_g0>(0.95f),
                                    to<p::zebigchorus3_g1>(0.95f),       to<p::zebigchorus3_delay>(2.0f),
                                    to<p::zebigchorus3_dmod>(0.0f),      to<p::zebigchorus3_dispstatic>(0.0f),
                                    to<p::zebigchorus3_dispmod>(0.0f)};
    };
    add(27, "Series at 0.95, 2 ms", still_units(0.0f));
    add(27, "Parallel at 0.95, 2 ms", still_units(3.0f));
    // Nested loops wait on the rings inside them: these outlast any sum of the units' own rings.
    add(27, "Series Nested 2 at 0.95, 2 ms", still_units(2.0f));
    add(27, "All Nested at 0.95, 2 ms", still_units(8.0f));
    add(28, "feedback 0.5, R 0.99", {to<p::zelittlechorus_fb>(0.5f), to<p::zelittlechorus_r>(0.99f)});
    add(29, "decay 1 s, damping 1 %, shimmer",
        {to<p::atlantis_decay>(1.0f), to<p::atlantis_damping>(1.0f), to<p::atlantis_shimmer>(1.0f)});
    add(30, "60 m", {to<p::df_er_size>(60.0f)});
    add(31, "decay 5 s, low band 2.5 x, 60 m",
        {to<p::df_hall_decay>(5.0f), to<p::df_hall_low_mult>(2.5f), to<p::df_hall_size>(60.0f),
         to<p::df_hall_diffuse>(100.0f)});
    add(32, "Tank, decay 5 s", {to<p::df_plate_algorithm>(2.0f), to<p::df_plate_decay>(5.0f)});
    // The all-pass chains behind the combs ring at their own feedbacks, however short the decay.
    add(32, "Simple, decay 0.1 s", {to<p::df_plate_decay>(0.1f)});
    add(32, "Nested, decay 0.1 s", {to<p::df_plate_algorithm>(1.0f), to<p::df_plate_decay>(0.1f)});
    add(33, "decay 5 s, 8 m, no boost",
        {to<p::df_room_decay>(5.0f), to<p::df_room_size>(8.0f), to<p::df_room_low_boost>(0.0f)});
    // The room's tank rings on in its all-passes' own loops, the longer the larger the room; the bass
    // boost lifts its loop's gain (at 100 % in 8 m and 2 s past 1); full diffusion rings in the input
    // diffusers.
    add(33, "decay 2 s, 32 m", {to<p::df_room_decay>(2.0f), to<p::df_room_size>(32.0f)});
    add(33, "decay 2 s, 8 m, boost 60 %",
        {to<p::df_room_decay>(2.0f), to<p::df_room_size>(8.0f), to<p::df_room_low_boost>(60.0f)});
    add(33, "decay 2 s, 8 m, boost 100 %",
        {to<p::df_room_decay>(2.0f), to<p::df_room_size>(8.0f), to<p::df_room_low_boost>(100.0f)});
    add(33, "decay 0.1 s, 32 m, full diffusion",
        {to<p::df_room_decay>(0.1f), to<p::df_room_size>(32.0f), to<p::df_room_diffuse>(100.0f)});
    // A still room: no wander and the slowest spin hold the tank's lines at one length, where its
    // slowest mode keeps what the modulation would have spread over its phases.
    auto const still_room = [](float decay, float size, float boost, float damp) {
        return std::vector<setting>{to<p::df_room_decay>(decay), to<p::df_room_size>(size),
                                    to<p::df_room_wander>(0.0f), to<p::df_room_spin>(-80.0f),
                                    to<p::df_room_low_boost>(boost), to<p::df_room_late_damp>(damp)};
    };
    add(33, "still, decay 4 s, 12 m", still_room(4.0f, 12.0f, 5.0f, 111.07623f));
    add(33, "still, decay 4 s, 12 m, no boost", still_room(4.0f, 12.0f, 0.0f, 111.07623f));
    add(33, "still, decay 2 s, 12 m, no boost, undamped", still_room(2.0f, 12.0f, 0.0f, 131.21309f));
    add(33, "still, decay 7 s, 32 m, no boost", still_room(7.0f, 32.0f, 0.0f, 111.07623f));
    add(33, "still, decay 10 s, 32 m, no boost, undamped", still_room(10.0f, 32.0f, 0.0f, 131.21309f));
    add(33, "still, decay 10 s, 12 m, undamped", still_room(10.0f, 12.0f, 5.0f, 131.21309f));
    add(34, "decay 90 %, predelay 1 s", {to<p::zeq_reverb2_decay>(90.0f), to<p::zeq_reverb2_predelay>(1000.0f)});
    add(35, "strength 1, 25 ms, vibrato",
        {to<p::stereo_bub3_strength>(1.0f), to<p::stereo_bub3_delay>(25.0f), to<p::stereo_bub3_vibratoamount>(40.0f)});
    add(36, "lowest frequency, +6 dB", {to<p::stereo_tilt_frequency>(0.0f), to<p::stereo_tilt_tilt>(6.0f)});
    // The K35's saturating stages hold a swing from a resonance of about 0.975, and its solver leaves a
    // state frozen above the floor at its lowest corners.
    add(37, "full resonance at 40 Hz", {to<p::filter2x_band1_freq>(28.0f), to<p::filter2x_band1_reso>(1.0f)});
    add(37, "resonance 0.9", {to<p::filter2x_band1_reso>(0.9f)});
    add(37, "resonance 0.98", {to<p::filter2x_band1_reso>(0.98f)});
    add(37, "lowest corner", {to<p::filter2x_band1_freq>(15.5f)});
    add(37, "feedback 50 %, resonance 0.3", {to<p::filter2x_band1_feedback>(50.0f), to<p::filter2x_band1_reso>(0.3f)});
    add(37, "Steiner, resonance 0.5", {to<p::filter2x_band1_type>(3.0f), to<p::filter2x_band1_reso>(0.5f)});
    add(37, "4-pole ladder, resonance 0.99", {to<p::filter2x_band1_type>(5.0f), to<p::filter2x_band1_reso>(0.99f)});
    add(37, "4-pole ladder, no resonance, 40 Hz",
        {to<p::filter2x_band1_type>(5.0f), to<p::filter2x_band1_reso>(0.0f), to<p::filter2x_band1_freq>(28.0f)});
    add(38, "feedback 40 %", {to<p::fdnverb_feedback>(40.0f)});
    add(38, "feedback 50 %, 100 ms, full cascade",
        {to<p::fdnverb_feedback>(50.0f), to<p::fdnverb_time>(100.0f), to<p::fdnverb_cascade>(100.0f)});
    add(39, "saturation 100 %, 20 Hz side chain, full feedback",
        {to<p::track_comp_saturation>(100.0f), to<p::track_comp_scfreq>(20.0f), to<p::track_comp_compfeedbk>(100.0f)});
    add(40, "24 bits, divided by 32, filtered",
        {to<p::signal_crusher_bits>(24.0f), to<p::signal_crusher_dither>(0.0f), to<p::signal_crusher_ratio>(32.0f),
         to<p::signal_crusher_dnfilt>(2.0f), to<p::signal_crusher_up>(2.0f)});
    add(41, "feedback 90 %, tone +30 dB at 20 Hz, Q 10",
        {to<p::waveshaper_feedback>(90.0f), to<p::waveshaper_emphasis_amount>(30.0f),
         to<p::waveshaper_emphasis_q>(10.0f),
         to<p::waveshaper_emphasis_freq>(20.0f)});
    add(42, "48 dB/oct, lowest split spread",
        {to<p::lr_crossv_band1_frequency>(15.5f), to<p::lr_crossv_band1_mode>(3.0f), to<p::lr_crossv_band2_mode>(3.0f),
         to<p::lr_crossv_band3_mode>(3.0f), to<p::lr_crossv_band1_diff>(100.0f)});
    add(43, "orders 8, 7, 8, lowest split spread",
        {to<p::wonky_crossv_band1_frequency>(15.5f), to<p::wonky_crossv_band1_mode>(8.0f),
         to<p::wonky_crossv_band2_mode>(7.0f), to<p::wonky_crossv_band3_mode>(8.0f),
         to<p::wonky_crossv_band1_diff>(100.0f)});
    add(44, "48 dB/oct, lowest split, finest quality",
        {to<p::lin_iir_crossv_band1_frequency>(15.5f), to<p::lin_iir_crossv_band1_mode>(3.0f),
         to<p::lin_iir_crossv_band2_mode>(3.0f), to<p::lin_iir_crossv_band3_mode>(3.0f),
         to<p::lin_iir_crossv_band1_quality>(12.0f)});
    add(45, "4x oversampled, longest decay",
        {to<p::transient_gate_decay>(100.0f), to<p::transient_gate_oversampling>(2.0f)});
    add(46, "peak +20 dB at 40 Hz, Snake oil",
        {to<p::lin_eq4x_band1_type>(1.0f), to<p::lin_eq4x_band1_gain>(20.0f), to<p::lin_eq4x_band1_freq>(39.5f),
         to<p::lin_eq4x_band1_q>(1.0f), to<p::lin_eq4x_quality>(2.0f)});
    add(46, "low-pass at 40 Hz, cut at Q 5",
        {to<p::lin_eq4x_band1_type>(4.0f), to<p::lin_eq4x_band1_freq>(39.5f), to<p::lin_eq4x_band4_type>(1.0f),
         to<p::lin_eq4x_band4_gain>(-20.0f), to<p::lin_eq4x_band4_q>(5.0f), to<p::lin_eq4x_band4_freq>(80.0f)});
    add(47, "two octaves down, 12 voices, 4x oversampled",
        {to<p::naive_pitch_amt>(-24.0f), to<p::naive_pitch_count>(12.0f), to<p::naive_pitch_oversample>(2.0f)});
    add(48, "three octaves down", {to<p::rubberband_semitones>(-36.0f)});
    add(49, "a semitone down, filtered", {to<p::soundtouch_semitones>(-1.0f), to<p::soundtouch_mode>(3.0f)});
    add(49, "three octaves down", {to<p::soundtouch_semitones>(-36.0f)});
    add(49, "three octaves up, filtered", {to<p::soundtouch_semitones>(36.0f), to<p::soundtouch_mode>(3.0f)});
    add(50, "decay 8 s, slower lows", {to<p::reverb_decay>(8000.0f), to<p::reverb_lf_time_factor>(50.0f)});
    add(50, "decay 4 s, Chorus3 spread, largest, diffused",
        {to<p::reverb_decay>(4000.0f), to<p::reverb_mod_mode>(3.0f), to<p::reverb_mod_spread>(100.0f),
         to<p::reverb_size>(100.0f), to<p::reverb_diff_out>(100.0f)});
    add(51, "feedback 80 %, full diffusion",
        {to<p::diffuse_delay_feedback>(80.0f), to<p::diffuse_delay_diffusion>(100.0f)});
    add(51, "feedback 60 %, 32 sixteenths, resonant band",
        {to<p::diffuse_delay_feedback>(60.0f), to<p::diffuse_delay_sixteenths>(32.0f), to<p::diffuse_bp_reso>(100.0f),
         to<p::diffuse_bp_wet_dry>(100.0f)});
    add(52, "no feedback", {to<p::mod_feedback>(0.0f)});
    add(52, "feedback 90 %, mode 4, no delay",
        {to<p::mod_feedback>(90.0f), to<p::mod_mode>(3.0f), to<p::mod_delay_gain>(0.0f)});
    return all;
}

// Named in failures by its type and label, not its bytes.
void PrintTo(tail_case const& c, std::ostream* os)
{
    *os << "type " << c.type << ", " << c.label;
}

std::string_view excited_by(excitation kind)
{
    return kind == excitation::noise ? "noise" : "an impulse";
}

class measured_tail : public testing::TestWithParam<tail_case> {};

TEST_P(measured_tail, reported_tail_lasts_until_the_output_has_fallen_120_db)
{
    auto const& c = GetParam();
    std::string const subject = std::string(qelm::fx_menu_names[static_cast<std::size_t>(c.type)]) + ", " + c.label;
    bool short_somewhere = false;
    for (auto kind : {excitation::noise, excitation::impulse}) {
        auto const m = measures[static_cast<std::size_t>(c.type - 1)](c.settings, kind);
        bool const holds = m.sounded <= m.reported + m.latency + block_margin_seconds;
        short_somewhere = short_somewhere || !holds;
        auto const describe = [&] {
            char text[200];
            std::snprintf(text, sizeof text,
                          "after %s: reports %.4f s past a latency of %.4f s, sounds above %g for %.4f s",
                          excited_by(kind).data(), m.reported, m.latency, static_cast<double>(m.floor), m.sounded);
            return subject + " " + text + (m.sounded >= m.rendered ? " and on past the render" : "");
        };
        if (c.known_short.empty()) {
            EXPECT_TRUE(holds) << describe();
        } else if (!holds) {
            std::printf("known short: %s (%s)\n", describe().c_str(), c.known_short.data());
        }
    }
    if (!c.known_short.empty()) {
        EXPECT_TRUE(short_somewhere) << subject << " now reports a tail long enough: it leaves the known shortfalls";
    }
}

INSTANTIATE_TEST_SUITE_P(every_type, measured_tail, testing::ValuesIn(cases()), [](auto const& info) {
    std::string name = "type_" + std::to_string(info.param.type) + "_";
    for (char ch : info.param.label)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

} // namespace
