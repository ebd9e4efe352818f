/*
 * Holds 44 parameter families for six effects as one macro table, with the name lists its choice
 * families draw on. QELM_DYNAMICS_FAMILIES passes a tag and a description expression to whatever
 * macro is given as F, so one table can yield enumerators, structs or a type list. Order carries
 * meaning: entries stand effect by effect, and a family's position and slots follow from where it
 * is listed, so an insertion moves those after it. The lists sit in the nested choices namespace
 * because a list and a family tag can share a name, as with slax_mode.
 */
#pragma once

// Families of the compressors and the gate (effects 9 to 14).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The leading underscore is needed because an identifier cannot begin with a digit. An id is built
// from the tag as spelled, so the underscore is part of it too: channel 1 of _1175_ratio becomes
// _1175_ratio_01.
inline constexpr std::string_view _1175_ratio_names[] = {"1:4", "1:8", "1:12", "1:20", "All"};
// The 5 repeats the array's length by hand, so a sixth ratio needs both the name and a new number.
// Counted from 0, the 0 passed by the family is 1:4, and entry 4 is All.
inline constexpr choice_list _1175_ratio{_1175_ratio_names, 5};

inline constexpr std::string_view consolidator_mode_names[] = {"Gentle", "Dynamic", "Hard"};
// The family passes 2, which counted from 0 is Hard, the last name; reordering the names changes
// what that 2 selects without any compile error.
inline constexpr choice_list consolidator_mode{consolidator_mode_names, 3};

inline constexpr std::string_view consolidator_st_mode_names[] = {"Stereo", "Mid/Side"};
inline constexpr choice_list consolidator_st_mode{consolidator_st_mode_names, 2};

inline constexpr std::string_view gate_expander_mode_names[] = {"Gate", "Expander"};
// Expander is entry 1 and that is what the family passes, unlike the other two-way choices in this
// table, which pass 0.
inline constexpr choice_list gate_expander_mode{gate_expander_mode_names, 2};

// Sig and Key in the mono entries name opposite channels, so entries 3 and 4 mirror each other,
// and swapping them would exchange the two roles. The family stands ninth in the gate's run, at
// position 8, which by the page rule of k / 8 and k % 8 puts it in cell 0 of page 1.
inline constexpr std::string_view gate_expander_channel_mode_names[] = {
    "LR", "L", "R", "Mono (Sig L, Key R)", "Mono (Sig R, Key L)",
};
inline constexpr choice_list gate_expander_channel_mode{gate_expander_channel_mode_names, 5};

// Though the tag says range, this is a choice between two names and not a span of numbers: 0 is
// Left/Right and 1 is Lat/Vert.
inline constexpr std::string_view fairly_childish_agc_range_names[] = {"Left/Right", "Lat/Vert"};
inline constexpr choice_list fairly_childish_agc_range{fairly_childish_agc_range_names, 2};

inline constexpr std::string_view major_tom_knee_names[] = {"Hard", "Soft"};
inline constexpr choice_list major_tom_knee{major_tom_knee_names, 2};

// An on/off setting written as a list, so that it goes through the same choice_family as the other
// choices. No has to stay first: the family passes 0, and with the names swapped that 0 would mean
// Yes.
inline constexpr std::string_view major_tom_agc_names[] = {"No", "Yes"};
inline constexpr choice_list major_tom_agc{major_tom_agc_names, 2};

// Easily mixed up with the next list by their labels: this one is shown as Detector, while
// major_tom_detection_src is shown as Detection.
inline constexpr std::string_view major_tom_detection_names[] = {"Peak", "RMS"};
inline constexpr choice_list major_tom_detection{major_tom_detection_names, 2};

// In the usual compressor terms, feedforward detection listens to the input and feedback detection
// to the compressor's own output.
inline constexpr std::string_view major_tom_detection_src_names[] = {"Feedforward", "Feedback"};
inline constexpr choice_list major_tom_detection_src{major_tom_detection_src_names, 2};

inline constexpr std::string_view slax_mode_names[] = {"Flat", "Fat 1", "Fat 2"};
// When extending the macro table below, keep // comments out of it: backslashes join the lines
// before comments are removed, so such a comment would swallow the rest of the table.
inline constexpr choice_list slax_mode{slax_mode_names, 3};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_DYNAMICS_FAMILIES(F)                                                                                                     \
    F(_1175_threshold,               float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.6f, 0.0f).shown_as("Thres", "dB"))               \
    F(_1175_ratio,                   choice_family(per_channel, choices::_1175_ratio, 0).shown_as("Ratio"))                           \
    F(_1175_attack,                  float_family(per_channel, 20.0f, 2000.0f, 1.0f, 0.7f, 20.0f).shown_as("Attack", "uS"))           \
    F(_1175_release,                 float_family(per_channel, 20.0f, 1000.0f, 1.0f, 0.7f, 250.0f).shown_as("Release", "mS"))         \
    F(_1175_gain,                    float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))               \
    F(_1175_oversampling,            choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                       \
    F(consolidator_mode,             choice_family(per_channel, choices::consolidator_mode, 2).shown_as("Mode"))                      \
    F(consolidator_ingain,           float_family(per_channel, 0.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("In Gain", "dB"))             \
    F(consolidator_sidechain_freq,   frequency_family(per_channel, 15.48682f, 71.2131f, 0.0f, 1.0f, 38.369507f).shown_as("SC HP"))    \
    F(consolidator_trim,             float_family(per_channel, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f).shown_as("Out Gain", "dB"))          \
    F(consolidator_channel_link,     float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f).shown_as("St Mode", "%"))              \
    F(consolidator_st_mode,          choice_family(per_channel, choices::consolidator_st_mode, 0).shown_as("St Mode"))                \
    F(consolidator_oversampling,     choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                       \
    F(gate_expander_gatethresh,      float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -60.0f).shown_as("Thres", "dB"))             \
    F(gate_expander_hysteresis,      float_family(per_channel, -12.0f, 0.0f, 0.01f, 1.0f, -3.0f).shown_as("Hyst", "dB"))              \
    F(gate_expander_attack,          float_family(per_channel, 1.0f, 50.0f, 0.1f, 1.0f, 5.0f).shown_as("Attack", "ms"))               \
    F(gate_expander_release,         float_family(per_channel, 10.0f, 2500.0f, 0.1f, 1.0f, 300.0f).shown_as("Release", "ms"))         \
    F(gate_expander_mode,            choice_family(per_channel, choices::gate_expander_mode, 1).shown_as("Mode"))                     \
    F(gate_expander_range,           float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, -40.0f).shown_as("Range", "dB"))            \
    F(gate_expander_sidechain_freq,  frequency_family(per_channel, 15.48682f, 65.038216f, 0.0f, 1.0f, 37.17508f).shown_as("SC Freq")) \
    F(gate_expander_channel_link,    float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f).shown_as("Chnl Link", "%"))            \
    F(gate_expander_channel_mode,    choice_family(per_channel, choices::gate_expander_channel_mode, 0).shown_as("Chnl Mod"))         \
    F(gate_expander_oversampling,    choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                       \
    F(fairly_childish_threshold,     float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, 0.0f).shown_as("Thres", "dB"))               \
    F(fairly_childish_bias,          float_family(per_channel, 0.1f, 100.0f, 0.1f, 1.0f, 70.0f).shown_as("Bias"))                     \
    F(fairly_childish_time_constant, float_family(per_channel, 1.0f, 6.0f, 1.0f, 1.0f, 1.0f).shown_as("Time K"))                      \
    F(fairly_childish_rms_window,    float_family(per_channel, 1.0f, 10000.0f, 1.0f, 1.0f, 100.0f).shown_as("RMS Win"))               \
    F(fairly_childish_makeup,        float_family(per_channel, -30.0f, 30.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))               \
    F(fairly_childish_agc_range,     choice_family(per_channel, choices::fairly_childish_agc_range, 0).shown_as("AGC Range"))         \
    F(fairly_childish_oversampling,  choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                       \
    F(major_tom_threshold,           float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.4f, 0.0f).shown_as("Thres", "dB"))               \
    F(major_tom_ratio,               float_family(per_channel, 1.0f, 20.0f, 0.01f, 0.4f, 1.0f).shown_as("Ratio"))                     \
    F(major_tom_gain,                float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))               \
    F(major_tom_knee,                choice_family(per_channel, choices::major_tom_knee, 0).shown_as("Knee"))                         \
    F(major_tom_agc,                 choice_family(per_channel, choices::major_tom_agc, 0).shown_as("AGC"))                           \
    F(major_tom_detection,           choice_family(per_channel, choices::major_tom_detection, 0).shown_as("Detector"))                \
    F(major_tom_detection_src,       choice_family(per_channel, choices::major_tom_detection_src, 0).shown_as("Detection"))           \
    F(major_tom_oversampling,        choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                       \
    F(slax_gain,                     float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain"))                       \
    F(slax_peak,                     float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Peak"))                       \
    F(slax_ratio,                    float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 5.0f).shown_as("Ratio"))                      \
    F(slax_mode,                     choice_family(per_channel, choices::slax_mode, 0).shown_as("Mode"))                              \
    F(slax_emphasis,                 float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 10.0f).shown_as("Empha"))                     \
    F(slax_oversampling,             choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
