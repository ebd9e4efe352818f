/*
 * Supplies the entry names for the choice parameters and a macro that passes each family, as an
 * identifier and a building expression, to a caller's F. Frequency rows hold note numbers rather
 * than hertz: with note 69 at 440 Hz, ripple_low_freq runs from 22.50637 to 95.2131, about 30 Hz
 * to 2 kHz. In the same terms atlantis_damping_low asks for about 120 Hz in a range that starts
 * near 200 Hz, so its default normalises to 0. Keep // comments out of the macro body: continued
 * lines are joined before comments are removed, so one would swallow the rows below it.
 */
#pragma once

// Families of the ripple phaser, the two choruses and the Atlantis reverb (effects 26 to 29).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The index is what the parameter stores, so Notch is 0, the default, and Peak is 1. Typed text is
// compared exactly: peak in lower case matches nothing, has no leading number and ends up as 0,
// Notch.
inline constexpr std::string_view ripple_control_filter_mode_names[] = {"Notch", "Peak"};
// The number is a literal and is not derived from the array. In this header it equals the count of
// names for each list (2, 12, 4 and 5), but adding a name does not change it, so look at both when
// a list grows.
inline constexpr choice_list ripple_control_filter_mode{ripple_control_filter_mode_names, 2};

// The algorithm row defaults to index 4, which counts across the line from Series at 0 to Parallel
// Series. The spelling is uneven and matters for typed text: Series Nested 1 has a space before
// its digit and Nested Parallel1 has none, so typing Nested Parallel 1 matches nothing and falls
// back to 0, Series.
inline constexpr std::string_view zebigchorus3_algo_names[] = {
    "Series",           "Series Nested 1",  "Series Nested 2", "Parallel",        "Parallel Series", "Series Parallel",
    "Nested Parallel1", "Nested Parallel2", "All Nested",      "Series And Nest", "Comb Series",     "Catacombs",
};
// Indices run on across the two lines of names: Nested Parallel1 is 6 and Catacombs, the last, is
// 11. The number 12 is therefore one past the last valid index, not an entry. A name inserted
// before Parallel Series would shift the default 4 onto Parallel, so new names disturb least at
// the end.
inline constexpr choice_list zebigchorus3_algo{zebigchorus3_algo_names, 12};

// Chorus, at index 1, is the default. It is also part of two later names, which does no harm
// because typed text must equal a whole entry: Chorus gives 1, Double Chorus gives 2, and Double
// alone gives 0, Vibrato.
inline constexpr std::string_view zelittlechorus_type_names[] = {"Vibrato", "Chorus", "Double Chorus", "Triple Chorus"};
// Both the array and the list are inline constexpr at namespace scope, so including this header in
// several sources gives one shared object rather than a copy for each. The views point at string
// literals, which live as long as the program.
inline constexpr choice_list zelittlechorus_type{zelittlechorus_type_names, 4};

// Long, Delay and Long Delay are separate entries at 2, 3 and 4, told apart by exact comparison
// and not by prefix. The family defaults to index 0, Short, which is also where unrecognised text
// lands.
inline constexpr std::string_view zelittlechorus_fbtype_names[] = {"Short", "Medium", "Long", "Delay", "Long Delay"};
// The type and feedback type lists belong to the same effect but differ in length, four names
// against five, so an index that is valid here, such as 4 for Long Delay, is out of range in
// zelittlechorus_type.
inline constexpr choice_list zelittlechorus_fbtype{zelittlechorus_fbtype_names, 5};

} // namespace qelm::parameters::choices

// `atlantis_damping_low` declares a default below its range on purpose: the parameter holds it to the start.
// clang-format off
#define QELM_RIPPLE_CHORUS_ATLANTIS_FAMILIES(F)                                                                                         \
    F(ripple_control_band_count,     float_family(per_channel, 2.0f, 20.0f, 1.0f, 1.0f, 4.0f).shown_as("Bands"))                        \
    F(ripple_control_filter_mode,    choice_family(per_channel, choices::ripple_control_filter_mode, 0).shown_as("Filt Type"))          \
    F(ripple_low_freq,               frequency_family(per_channel, 22.50637f, 95.2131f, 0.0f, 1.0f, 43.349957f).shown_as("Low Freq"))   \
    F(ripple_high_freq,              frequency_family(per_channel, 83.2131f, 135.48682f, 0.0f, 1.0f, 126.23264f).shown_as("High Freq")) \
    F(ripple_phase_offset,           float_family(per_channel, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f).shown_as("Ph Offset"))                   \
    F(ripple_phase_stereo_offset,    float_family(per_channel, -0.5f, 0.5f, 0.01f, 1.0f, 0.0f).shown_as("Ph Stereo"))                   \
    F(ripple_phase_lfo_hz,           float_family(per_channel, -10.0f, 10.0f, 0.01f, 1.0f, 0.0f).shown_as("LFO", "Hz"))                 \
    F(ripple_phase_invbeat,          float_family(per_channel, -4.0f, 4.0f, 0.5f, 1.0f, 0.5f).shown_as("LFO Sync", "Beats"))            \
    F(ripple_filter_db,              float_family(per_channel, 0.0f, 60.0f, 0.1f, 1.0f, 60.0f).shown_as("Filt Strength", "dB"))         \
    F(ripple_filter_width_factor,    float_family(per_channel, 0.01f, 0.7f, 0.01f, 1.0f, 0.7f).shown_as("Filt Width"))                  \
    F(ripple_output_gain_db,         float_family(per_channel, -12.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))                  \
    F(ripple_oversampling,           choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))                         \
    F(zebigchorus3_algo,             choice_family(per_channel, choices::zebigchorus3_algo, 4).shown_as("Algo"))                        \
    F(zebigchorus3_gain,             float_family(per_channel, -48.0f, 12.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain"))                       \
    F(zebigchorus3_delay,            float_family(per_channel, 0.0f, 100.0f, 0.00001f, 1.0f, 15.0f).shown_as("Delay", "ms"))            \
    F(zebigchorus3_dmod,             float_family(per_channel, 0.0f, 100.0f, 0.00001f, 1.0f, 90.0f).shown_as("Delay Mod", "%"))         \
    F(zebigchorus3_dispstatic,       float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 1.0f).shown_as("Disp Static"))               \
    F(zebigchorus3_dispmod,          float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 1.0f).shown_as("Disp Mod"))                  \
    F(zebigchorus3_rate,             float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.05f).shown_as("Rate"))                     \
    F(zebigchorus3_ratedisp,         float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.1f).shown_as("Rate Disp"))                 \
    F(zebigchorus3_grate,            float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.05f).shown_as("G Rate"))                   \
    F(zebigchorus3_gratedisp,        float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.1f).shown_as("G R Disper"))                \
    F(zebigchorus3_g1,               float_family(per_channel, -0.95f, 0.95f, 0.00001f, 1.0f, 0.65f).shown_as("G1"))                    \
    F(zebigchorus3_g0,               float_family(per_channel, -0.95f, 0.95f, 0.00001f, 1.0f, 0.75f).shown_as("G0"))                    \
    F(zelittlechorus_type,           choice_family(per_channel, choices::zelittlechorus_type, 1).shown_as("Type"))                      \
    F(zelittlechorus_fbtype,         choice_family(per_channel, choices::zelittlechorus_fbtype, 0).shown_as("Fb Type"))                 \
    F(zelittlechorus_fb,             float_family(per_channel, 0.0f, 0.5f, 0.001f, 1.0f, 0.0f).shown_as("Feedbk"))                      \
    F(zelittlechorus_fblp,           float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f).shown_as("Fb Lowpass"))                   \
    F(zelittlechorus_f1,             float_family(per_channel, 200.0f, 5000.0f, 0.0001f, 1.0f, 2500.0f).shown_as("F1"))                 \
    F(zelittlechorus_f0,             float_family(per_channel, 200.0f, 5000.0f, 0.0001f, 1.0f, 1000.0f).shown_as("F0"))                 \
    F(zelittlechorus_r,              float_family(per_channel, 0.3f, 0.99f, 0.0001f, 1.0f, 0.7f).shown_as("R"))                         \
    F(zelittlechorus_lfof,           float_family(per_channel, 0.0f, 20.0f, 0.0001f, 1.0f, 0.125f).shown_as("LFO F Rate"))              \
    F(zelittlechorus_lfoa,           float_family(per_channel, 0.25f, 20.0f, 0.0001f, 1.0f, 7.0f).shown_as("LFO A"))                    \
    F(zelittlechorus_lfob,           float_family(per_channel, 0.0625f, 10.0f, 0.0001f, 1.0f, 3.25f).shown_as("LFO B"))                 \
    F(zelittlechorus_lfomix,         float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.2f).shown_as("LFO AB Mix"))                 \
    F(zelittlechorus_depth,          float_family(per_channel, 1.0f, 17.0f, 0.0001f, 1.0f, 8.0f).shown_as("Mod Depth"))                 \
    F(zelittlechorus_selfpm,         float_family(per_channel, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f).shown_as("Self PM"))                     \
    F(atlantis_decay,                float_family(per_channel, 0.01f, 5.0f, 0.01f, 0.6f, 0.3f).shown_as("Decay", "sec"))                \
    F(atlantis_window,               float_family(per_channel, 10.0f, 500.0f, 0.1f, 0.8f, 200.0f).shown_as("Window", "ms"))             \
    F(atlantis_shimmer,              float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Shimmer"))                      \
    F(atlantis_shimmer_tone,         float_family(per_channel, 0.0f, 0.3f, 0.01f, 1.0f, 0.0f).shown_as("Shm 5ths"))                     \
    F(atlantis_detune_shift,         float_family(per_channel, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f).shown_as("Dtune Bias"))                 \
    F(atlantis_detune_spd,           float_family(per_channel, 0.0f, 1200.0f, 1.0f, 0.5f, 0.0f).shown_as("Dtune Spd", "Cents/s"))       \
    F(atlantis_compressor_threshold, float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.5f, 0.0f).shown_as("Comp Thres", "dB"))            \
    F(atlantis_compressor_ratio,     float_family(per_channel, 1.0f, 10.0f, 0.1f, 0.3f, 2.0f).shown_as("Comp Ratio"))                   \
    F(atlantis_ducking_threshold,    float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))         \
    F(atlantis_ducking_speed,        float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))             \
    F(atlantis_damping,              float_family(per_channel, 1.0f, 100.0f, 1.0f, 1.0f, 3.0f).shown_as("Damp Amt", "%"))               \
    F(atlantis_damping_low,          frequency_family(per_channel, 55.349957f, 71.2131f, 0.0f, 1.0f, 46.50637f).shown_as("Damp L"))     \
    F(atlantis_damping_high,         frequency_family(per_channel, 43.349957f, 133.2522f, 0.0f, 1.0f, 114.23264f).shown_as("Damp H"))
// clang-format on
