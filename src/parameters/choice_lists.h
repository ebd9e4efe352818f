#pragma once

// The choice lists that several families share. Every text is the system's own and is shown to users
// and stored by index in saved states.

#include "parameters/family.h"

#include <array>
#include <string_view>

namespace qelm {

// The effect menu, in effect order: the index of a name is the effect's index everywhere (the value of
// `fx_type`, the alternative of the channel slot, the editor's menu).
inline constexpr std::array<std::string_view, 57> fx_menu_names = {
    "-none-",
    ":Compand/Expand Zw Consoles",
    ":Delay BBD",
    ":Delay Sample Delay",
    ":Delay Echo Cycles",
    ":Delay Spring Box",
    ":Distortion Busscolors4",
    ":Distortion Nonlinear",
    ":Distortion Vaviruzud Oro",
    ":Dynamics 1175",
    ":Dynamics Consolidator",
    ":Dynamics Gate/Expander",
    ":Dynamics DazidoDuvorozo",
    ":Dynamics Major Tom",
    ":Dynamics Slax (lala)",
    ":Dynamics Transience",
    ":Dynamics Evt Horiz (clip)",
    ":Exciter 4x4",
    ":Exciter Bass Professor",
    ":Exciter Huge Booty",
    ":Exciter Sonic Enhancer",
    ":EQ Tiver 1073",
    ":EQ Luftikus",
    ":EQ 4-band",
    ":Modulation: Pelk Phaser",
    ":Modulation: Qelm OldPhaser",
    ":Modulation: Ripple Phaser",
    ":Modulation: Ze Big Chorus",
    ":Modulation: Ze Little Chorus",
    ":Reverb Atlantis",
    ":Reverb Dragonfly Early",
    ":Reverb Dragonfly Hall",
    ":Reverb Dragonfly Plate",
    ":Reverb Dragonfly Room",
    ":Reverb Zeq 2",
    ":Stereo Stereo Bub 3",
    ":Stereo Stereo Tilt",
    ":Filter Filters x2",
    ":Reverb FDN Verb Riser",
    ":Dynamics Track Comp",
    ":Distortion Signal Crusher",
    ":Distortion Qelm Shaper",
    ":Filter Crossover LR",
    ":Filter Crossover WTF",
    ":Filter Crossover Lin",
    ":Dynamics Transient Gate",
    ":EQ 4-band LinPh",
    ":Pitch Naive",
    ":Pitch Rubberband",
    ":Pitch Soundtouch",
    ":Reverb Qelm Reverb",
    ":Delay Qelm RazivIred",
    ":Modulation: Qelm Mod",
    ":Reverb Qelm TurboZerb",
    ":Reverb Qelm TurboMyrtok MV1",
    ":Reverb Qelm TurboMyrtok MV2",
    ":Reverb Qelm TurboMyrtok MFX",
};

namespace parameters::choices {

inline constexpr std::string_view routing_names[] = {"[x8]", "[x4] x 2", "[x2] x 4"};
inline constexpr choice_list routing{routing_names, 10};

inline constexpr choice_list fx_type{fx_menu_names, 75};

inline constexpr std::string_view oversampling_names[] = {
    "Off",          "2x",            "4x",            "8x",            "16x",           "2x HQ",
    "4x HQ",        "8x HQ",         "16x HQ",        "2x Low Lat",    "4x Low Lat",    "8x Low Lat",
    "16x Low Lat",  "2x HQ Low Lat", "4x HQ Low Lat", "8x HQ Low Lat", "16x HQ Low Lat",
};
inline constexpr choice_list oversampling{oversampling_names, 30};

// Slopes of the LR crossover and of the linear-phase one.
inline constexpr std::string_view crossover_slope_names[] = {"Off", "12dB/Oct", "24dB/Oct", "48dB/Oct"};
inline constexpr choice_list crossover_slope{crossover_slope_names, 15};

// Where a crossover sends a band: entry i is mix channel i + 2. Channel 1 holds the crossover itself, so
// it has no entry.
inline constexpr std::string_view crossover_band_output_names[] = {
    "bus2", "bus3", "bus4", "bus5", "bus6", "bus7", "bus8",
};
inline constexpr choice_list crossover_band_output{crossover_band_output_names, 16};

} // namespace parameters::choices
} // namespace qelm
