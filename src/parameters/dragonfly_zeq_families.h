/*
 * Collects the parameters of the Dragonfly and Zeq reverbs into one macro that calls F once per
 * row with a name and a per-channel family. Only the plate's algorithm is a choice; the other rows
 * are plain floats or frequencies. Frequencies are note numbers, where 69 is 440 Hz and 12 notes
 * make an octave, so a high cut from 83.2131 to 131.21309 runs from about 1 kHz to 16 kHz. The
 * <limits> include serves a single default inside the macro, so it has to stay even though no
 * declaration outside the macro uses it.
 */
#pragma once

// Families of the Dragonfly reverbs and the Zeq reverb (effects 30 to 34).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <limits>
#include <string_view>

namespace qelm::parameters::choices {

// The position is the stored value and the row's default is 0, so "Simple" has to stay first for a
// new instance to start with it. Labels repeat between the reverbs, as with "Algo" here and in
// TurboZerb, so it is the parameter name and not the label that tells two rows apart.
inline constexpr std::string_view df_plate_algorithm_names[] = {"Simple", "Nested", "Tank"};
// Three names and a count of 3, so there is no padding: 2, "Tank", is the largest index, and a
// fourth algorithm would need the count raised. In the rows below, equal labels can hide unequal
// scales: "Wander" is 0 to 40 ms for the hall but 0 to 100 % for the room. "Spin" is a slow rate
// kept as a note number, so negative values are normal: note 0 is about 8.18 Hz, and the hall's
// default of -20.51318 is about 2.5 Hz. The lower limit of -80 is about 0.08 Hz, since 0 Hz has no
// finite note.
inline constexpr choice_list df_plate_algorithm{df_plate_algorithm_names, 3};

} // namespace qelm::parameters::choices

// The early reflections' low cut defaults to 0 Hz, minus infinity as a note number; the parameter holds it to the
// range start, so a fresh instance sits at the lowest cut.
// clang-format off
#define QELM_DRAGONFLY_ZEQ_FAMILIES(F)                                                                                                                             \
    F(df_er_size,                      float_family(per_channel, 10.0f, 60.0f, 0.1f, 1.0f, 20.0f).shown_as("Size", "m"))                                           \
    F(df_er_width,                     float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))                                        \
    F(df_er_low_cut,                   frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, -std::numeric_limits<float>::infinity()).shown_as("Low Cut")) \
    F(df_er_high_cut,                  frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))                           \
    F(df_hall_early,                   float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early", "dB"))                                        \
    F(df_hall_early_send,              float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early2Late", "dB"))                                   \
    F(df_hall_late,                    float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -15.0f).shown_as("Late", "dB"))                                         \
    F(df_hall_predelay,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 0.8f, 10.0f).shown_as("Predelay", "ms"))                                      \
    F(df_hall_decay,                   float_family(per_channel, 0.1f, 10.0f, 0.1f, 0.8f, 2.0f).shown_as("Decay", "s"))                                            \
    F(df_hall_size,                    float_family(per_channel, 10.0f, 60.0f, 0.1f, 1.0f, 20.0f).shown_as("Size", "m"))                                           \
    F(df_hall_diffuse,                 float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 20.0f).shown_as("Diffuse", "%"))                                        \
    F(df_hall_spin,                    frequency_family(per_channel, -80.0f, 3.4868205f, 0.0f, 1.0f, -20.51318f).shown_as("Spin"))                                 \
    F(df_hall_wander,                  float_family(per_channel, 0.0f, 40.0f, 0.01f, 1.0f, 10.0f).shown_as("Wander", "ms"))                                        \
    F(df_hall_modulation,              float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 20.0f).shown_as("Mod", "%"))                                           \
    F(df_hall_low_cut,                 frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, 34.50637f).shown_as("Low Cut"))                               \
    F(df_hall_high_cut,                frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))                           \
    F(df_hall_low_x_over,              frequency_family(per_channel, 55.349957f, 86.36951f, 0.0f, 1.0f, 79.34996f).shown_as("Low XOver"))                          \
    F(df_hall_high_x_over,             frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 116.90135f).shown_as("High XOver"))                         \
    F(df_hall_low_mult,                float_family(per_channel, 0.5f, 2.5f, 0.01f, 1.0f, 1.0f).shown_as("Low Mult", "X"))                                         \
    F(df_hall_high_mult,               float_family(per_channel, 0.2f, 1.2f, 0.01f, 1.0f, 0.6f).shown_as("High Mult", "X"))                                        \
    F(df_hall_ducking_threshold,       float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))                                  \
    F(df_hall_ducking_speed,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))                                      \
    F(df_hall_width,                   float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))                                        \
    F(df_plate_algorithm,              choice_family(per_channel, choices::df_plate_algorithm, 0).shown_as("Algo"))                                                \
    F(df_plate_predelay,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 0.8f, 10.0f).shown_as("Predelay", "ms"))                                      \
    F(df_plate_decay,                  float_family(per_channel, 0.1f, 10.0f, 0.1f, 0.8f, 2.0f).shown_as("Decay", "s"))                                            \
    F(df_plate_early_damp,             frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("Damp"))                               \
    F(df_plate_low_cut,                frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, -80.0f).shown_as("Low Cut"))                                  \
    F(df_plate_high_cut,               frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))                           \
    F(df_plate_ducking_threshold,      float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))                                  \
    F(df_plate_ducking_speed,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))                                      \
    F(df_plate_width,                  float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))                                        \
    F(df_room_early,                   float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early", "dB"))                                        \
    F(df_room_early_send,              float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early2Late", "dB"))                                   \
    F(df_room_late,                    float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -15.0f).shown_as("Late", "dB"))                                         \
    F(df_room_predelay,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 0.8f, 10.0f).shown_as("Predelay", "ms"))                                      \
    F(df_room_decay,                   float_family(per_channel, 0.1f, 10.0f, 0.1f, 0.8f, 2.0f).shown_as("Decay", "s"))                                            \
    F(df_room_size,                    float_family(per_channel, 8.0f, 32.0f, 0.1f, 1.0f, 12.0f).shown_as("Size", "m"))                                            \
    F(df_room_early_damp,              frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 102.23264f).shown_as("Early Damp"))                         \
    F(df_room_late_damp,               frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 111.07623f).shown_as("Late Damp"))                          \
    F(df_room_low_cut,                 frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, 34.50637f).shown_as("Low Cut"))                               \
    F(df_room_high_cut,                frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))                           \
    F(df_room_low_boost_freq,          frequency_family(per_channel, 31.349958f, 84.05777f, 0.0f, 1.0f, 69.0f).shown_as("Low B Freq."))                            \
    F(df_room_low_boost,               float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 5.0f).shown_as("Low Boost", "%"))                                      \
    F(df_room_diffuse,                 float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 20.0f).shown_as("Diffuse", "%"))                                        \
    F(df_room_spin,                    frequency_family(per_channel, -80.0f, -8.51318f, 0.0f, 1.0f, -29.356766f).shown_as("Spin"))                                 \
    F(df_room_wander,                  float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 20.0f).shown_as("Wander", "%"))                                        \
    F(df_room_width,                   float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))                                        \
    F(df_room_ducking_threshold,       float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))                                  \
    F(df_room_ducking_speed,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))                                      \
    F(zeq_reverb2_decay,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 20.0f).shown_as("Decay", "%"))                                          \
    F(zeq_reverb2_stereo_width,        float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f).shown_as("Width", "%"))                                          \
    F(zeq_reverb2_lowshelf_frequency,  frequency_family(per_channel, 43.349957f, 123.07623f, 0.0f, 1.0f, 55.349957f).shown_as("LCut Frq"))                         \
    F(zeq_reverb2_lowshelf_gain,       float_family(per_channel, 0.0f, 18.0f, 0.01f, 1.0f, 0.0f).shown_as("LCut Amt", "dB"))                                       \
    F(zeq_reverb2_peak_frequency,      frequency_family(per_channel, 43.349957f, 123.07623f, 0.0f, 1.0f, 81.0f).shown_as("Notch Frq"))                             \
    F(zeq_reverb2_peak_gain,           float_family(per_channel, 0.0f, 18.0f, 0.01f, 1.0f, 0.0f).shown_as("Notch Amt", "dB"))                                      \
    F(zeq_reverb2_highshelf_frequency, frequency_family(per_channel, 43.349957f, 123.07623f, 0.0f, 1.0f, 101.52592f).shown_as("HiCut Frq"))                        \
    F(zeq_reverb2_highshelf_gain,      float_family(per_channel, 0.0f, 18.0f, 0.01f, 1.0f, 0.0f).shown_as("HiCut Amt", "dB"))                                      \
    F(zeq_reverb2_predelay,            float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("Predelay", "ms"))                                     \
    F(zeq_reverb2_predelay_sync,       float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("PreDly Syn", "ms"))                                   \
    F(zeq_reverb2_ducking_threshold,   float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))                                  \
    F(zeq_reverb2_ducking_speed,       float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))
// clang-format on
