#include "plugin/factory_programs.h"

namespace qelm {

// A program lists only the parameters it sets: loading one leaves every parameter it does not name at its
// current value, so programs layer on top of whatever is already dialled in. A PARAM without a value puts
// that parameter back to its default. Some programs still name ids that no parameter answers to any more;
// they stay so that the texts remain as released, and loading passes over them.
std::array<factory_preset, 26> const factory_presets = {{
    {"Routing: Bus 1 Volume/Pan/Width control",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
</params>)"},
    {"Routing: Passhtrough",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="2"/>
  <PARAM id="in_selection_03" value="4"/>
  <PARAM id="in_selection_04" value="8"/>
  <PARAM id="in_selection_05" value="16"/>
  <PARAM id="in_selection_06" value="32"/>
  <PARAM id="in_selection_07" value="64"/>
  <PARAM id="in_selection_08" value="128"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="2"/>
  <PARAM id="out_selection_03" value="4"/>
  <PARAM id="out_selection_04" value="8"/>
  <PARAM id="out_selection_05" value="16"/>
  <PARAM id="out_selection_06" value="32"/>
  <PARAM id="out_selection_07" value="64"/>
  <PARAM id="out_selection_08" value="128"/>
</params>)"},
    {"Routing: Bus 1 Joiner",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="255"/>
  <PARAM id="out_selection_01" value="1"/>
</params>)"},
    {"Routing: Bus 1 Forwarder",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="255"/>
</params>)"},
    {"Routing: Swap Bus1 with Bus2",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="2"/>
  <PARAM id="in_selection_03" value="4"/>
  <PARAM id="in_selection_04" value="8"/>
  <PARAM id="in_selection_05" value="16"/>
  <PARAM id="in_selection_06" value="32"/>
  <PARAM id="in_selection_07" value="64"/>
  <PARAM id="in_selection_08" value="128"/>
  <PARAM id="out_selection_01" value="2"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_03" value="4"/>
  <PARAM id="out_selection_04" value="8"/>
  <PARAM id="out_selection_05" value="16"/>
  <PARAM id="out_selection_06" value="32"/>
  <PARAM id="out_selection_07" value="64"/>
  <PARAM id="out_selection_08" value="128"/>
</params>)"},
    {"Mix: 4-band Linkwitz-Riley crossover",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1002000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="lr_crossv_band1_diff"/>
  <PARAM id="lr_crossv_band1_mode"/>
  <PARAM id="lr_crossv_band2_diff"/>
  <PARAM id="lr_crossv_band2_mode"/>
  <PARAM id="lr_crossv_band3_diff"/>
  <PARAM id="lr_crossv_band3_mode"/>
  <PARAM id="lr_crossv_band1_frequency" value="51.08851"/>
  <PARAM id="lr_crossv_band1_out" value="0"/>
  <PARAM id="lr_crossv_band2_frequency" value="73.130295"/>
  <PARAM id="lr_crossv_band2_out" value="1"/>
  <PARAM id="lr_crossv_band3_frequency" value="105.99298"/>
  <PARAM id="lr_crossv_band3_out" value="2"/>
  <PARAM id="fx_type_01" value="42"/>
  <PARAM id="global_volume"/>
  <PARAM id="mixer_sends"/>
  <PARAM id="out_selection_02" value="2"/>
  <PARAM id="out_selection_03" value="4"/>
  <PARAM id="out_selection_04" value="8"/>
  <PARAM id="out_selection_05" value="0"/>
  <PARAM id="out_selection_07" value="0"/>
  <PARAM id="routing" value="0"/>
  <gui_data bus1_text="Lows" bus2_text="Low Mids" bus3_text="Mids" bus4_text="Highs"
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    {"Mix: Console 6 Companding",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="255"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="consoles_type_01" value="2"/>
  <PARAM id="fx_type_01" value="1"/>
</params>)"},
    {"Mix: Channel Strip",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1002000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="0"/>
  <PARAM id="fx_type_01" value="22"/>
  <PARAM id="fx_type_02" value="16"/>
  <PARAM id="fx_type_03" value="39"/>
  <PARAM id="fx_type_04" value="11"/>
  <PARAM id="fx_type_05" value="20"/>
  <PARAM id="global_volume"/>
  <PARAM id="mixer_sends" value="15"/>
  <PARAM id="out_selection_05" value="1"/>
</params>)"},
    {"Mix: EQ: Left, Right, Mid, Side, Full.",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="in_selection_03" value="1"/>
  <PARAM id="in_selection_04" value="1"/>
  <PARAM id="in_selection_05" value="1"/>
  <PARAM id="in_selection_06" value="0"/>
  <PARAM id="in_selection_07" value="1"/>
  <PARAM id="in_selection_08" value="0"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_03" value="1"/>
  <PARAM id="out_selection_04" value="1"/>
  <PARAM id="out_selection_05" value="1"/>
  <PARAM id="out_selection_06" value="0"/>
  <PARAM id="out_selection_07" value="1"/>
  <PARAM id="out_selection_08" value="0"/>
  <PARAM id="fx_type_01" value="23"/>
  <PARAM id="fx_type_02" value="23"/>
  <PARAM id="fx_type_03" value="23"/>
  <PARAM id="fx_type_04" value="23"/>
  <PARAM id="fx_type_05" value="23"/>
  <PARAM id="fx_type_06" value="0"/>
  <PARAM id="routing" value="2"/>
  <PARAM id="wet_balance_03" value="-100"/>
  <PARAM id="wet_balance_04" value="100"/>
  <PARAM id="wet_pan_01" value="-100"/>
  <PARAM id="wet_pan_02" value="100"/>
  <gui_data bus1_text="Left" bus2_text="Right" bus3_text="Mid" bus4_text="Side"
            bus5_text="All" bus6_text="" bus7_text="Passhtrough" bus8_text=""/>
</params>)"},
    {"Mix: Transient Splitter",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1002000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="fx_type_01" value="45"/>
  <PARAM id="mixer_sends" value="128"/>
  <PARAM id="out_selection_02" value="2"/>
  <PARAM id="transient_gate_decay_01" value="47.4"/>
  <PARAM id="transient_gate_decay_shape_01" value="0"/>
  <PARAM id="transient_gate_detect_hipass_01" value="39.645126"/>
  <PARAM id="transient_gate_detect_recovery_01" value="29.4"/>
  <PARAM id="transient_gate_detect_shape_01" value="0"/>
  <gui_data bus1_text="Transient" bus2_text="Tonal" bus3_text="" bus4_text=""
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"Mix: Mojo and Tails",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1002000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_03" value="1"/>
  <PARAM id="in_selection_08" value="1"/>
  <PARAM id="out_selection_01" value="0"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_04" value="1"/>
  <PARAM id="out_selection_08" value="1"/>
  <PARAM id="mixer_sends" value="5"/>
  <PARAM id="fx_type_01" value="23"/>
  <PARAM id="fx_type_02" value="41"/>
  <PARAM id="fx_type_03" value="23"/>
  <PARAM id="fx_type_04" value="45"/>
  <PARAM id="wet_balance_02" value="-70.4"/>
  <PARAM id="wet_balance_04" value="60"/>
  <gui_data bus1_text="Lows" bus2_text="Low mojo" bus3_text="Highs" bus4_text="Extra tails"
            bus5_text="" bus6_text="" bus7_text="" bus8_text="Mute me!"/>
</params>)"},
    {"Mix: Long Sparse Reverb (metals, sax)",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1004000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="fx_type_01" value="50"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="reverb_damp_factor_01" value="40"/>
  <PARAM id="reverb_damp_freq_01" value="-56.8"/>
  <PARAM id="reverb_diff_in_01" value="0"/>
  <PARAM id="reverb_diff_out_01" value="0"/>
  <PARAM id="reverb_early_2_late_bal_01" value="47.5"/>
  <PARAM id="reverb_early_gain_01" value="-15"/>
  <PARAM id="reverb_early_size_01" value="-78.4"/>
  <PARAM id="reverb_gap_01" value="0"/>
  <PARAM id="reverb_hp_freq_01" value="48.6"/>
  <PARAM id="reverb_l_sparseness_01" value="-55.260002"/>
  <PARAM id="reverb_late_gain_01" value="-9"/>
  <PARAM id="reverb_lf_time_factor_01" value="24"/>
  <PARAM id="reverb_lr_sparseness_01" value="-73.17"/>
  <PARAM id="reverb_mod_depth_01" value="63.34"/>
  <PARAM id="reverb_mod_freq_01" value="0.39200002"/>
  <PARAM id="reverb_mod_wave_01" value="5"/>
  <PARAM id="reverb_r_sparseness_01" value="-65.69"/>
  <PARAM id="reverb_size_01" value="72.8"/>
  <PARAM id="reverb_decay_01" value="12133"/>
  <gui_data bus1_text="Wet" bus2_text="Dry" bus3_text="" bus4_text=""
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"Mix: Long Reverb",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1004000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_03" value="1"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_03" value="1"/>
  <PARAM id="mixer_sends" value="1"/>
  <PARAM id="fx_type_01" value="39"/>
  <PARAM id="fx_type_02" value="50"/>
  <PARAM id="fx_mix_02" value="100"/>
  <gui_data bus1_text="Pre-Comp" bus2_text="Wet" bus3_text="Dry" bus4_text="-"
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Phased Delay",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1004000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="in_selection_04" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_03" value="1"/>
  <PARAM id="out_selection_04" value="1"/>
  <PARAM id="mixer_sends" value="2"/>
  <PARAM id="fx_type_02" value="4"/>
  <PARAM id="fx_type_03" value="25"/>
  <PARAM id="fx_type_04" value="30"/>
  <PARAM id="volume_03" value="-9.900002"/>
  <PARAM id="volume_04" value="-12.970001"/>
  <PARAM id="dry_balance_03" value="0"/>
  <PARAM id="wet_pan_03" value="8.799995"/>
  <PARAM id="wet_pan_04" value="-1.5999985"/>
  <PARAM id="wet_balance_02" value="0"/>
  <PARAM id="wet_balance_03" value="0"/>
  <PARAM id="fx_mix_03" value="73.200005"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Filter Rumble",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1004000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_04" value="1"/>
  <PARAM id="mixer_sends" value="7"/>
  <PARAM id="mute_solo_02" value="0"/>
  <PARAM id="fx_type_01" value="0"/>
  <PARAM id="fx_type_02" value="37"/>
  <PARAM id="fx_type_03" value="28"/>
  <PARAM id="fx_type_04" value="33"/>
  <PARAM id="channel_modifs_02" value="0"/>
  <PARAM id="channel_modifs_04" value="0"/>
  <PARAM id="volume_01" value="-1.0800018"/>
  <PARAM id="volume_02" value="1.5200005"/>
  <PARAM id="volume_03" value="3.1499977"/>
  <PARAM id="volume_04" value="4.3099976"/>
  <PARAM id="wet_pan_01" value="0"/>
  <PARAM id="wet_pan_02" value="0"/>
  <PARAM id="wet_pan_03" value="48"/>
  <PARAM id="wet_pan_04" value="45.59999"/>
  <PARAM id="wet_balance_02" value="0"/>
  <PARAM id="fx_mix_01" value="100"/>
  <PARAM id="fx_mix_02" value="100"/>
  <PARAM id="fx_mix_03" value="17.6"/>
  <PARAM id="fx_mix_04" value="8.400001"/>
  <PARAM id="global_volume" value="-6"/>
</params>)"},
    {"FX: Hard Panned Plate",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1004000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="dry_pan_01" value="100"/>
  <PARAM id="fx_mix_01" value="95.200005"/>
  <PARAM id="fx_type_01" value="34"/>
  <PARAM id="zeq_reverb2_decay_01" value="27.6"/>
  <PARAM id="zeq_reverb2_highshelf_frequency_01" value="114.60103"/>
  <PARAM id="zeq_reverb2_highshelf_gain_01" value="9.22"/>
  <PARAM id="zeq_reverb2_lowshelf_frequency_01" value="55.46835"/>
  <PARAM id="zeq_reverb2_lowshelf_gain_01" value="9.21"/>
  <PARAM id="zeq_reverb2_peak_frequency_01" value="60.908978"/>
  <PARAM id="zeq_reverb2_peak_gain_01" value="16.42"/>
  <PARAM id="zeq_reverb2_stereo_width_01" value="10.400001"/>
  <PARAM id="wet_pan_01" value="-100"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Vocal Ambience",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1005000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_04" value="1"/>
  <PARAM id="mixer_sends" value="7"/>
  <PARAM id="fx_type_01" value="27"/>
  <PARAM id="fx_type_02" value="17"/>
  <PARAM id="fx_type_03" value="33"/>
  <PARAM id="fx_type_04" value="4"/>
  <PARAM id="wet_pan_01" value="-55.2"/>
  <PARAM id="wet_pan_02" value="55.199997"/>
  <PARAM id="wet_pan_03" value="44.800003"/>
  <PARAM id="wet_pan_04" value="-38.4"/>
  <PARAM id="wet_balance_02" value="0"/>
  <PARAM id="wet_balance_03" value="-60.8"/>
  <PARAM id="fx_mix_01" value="23.2"/>
  <PARAM id="fx_mix_02" value="52.800003"/>
  <PARAM id="fx_mix_03" value="14.400001"/>
  <PARAM id="fx_mix_04" value="10"/>
  <PARAM id="global_volume" value="-1.2800007"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Darkness",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1005000">
  <PARAM id="routing" value="1"/>
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="in_selection_03" value="0"/>
  <PARAM id="in_selection_04" value="1"/>
  <PARAM id="in_selection_05" value="1"/>
  <PARAM id="in_selection_06" value="0"/>
  <PARAM id="in_selection_07" value="0"/>
  <PARAM id="in_selection_08" value="2"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_03" value="0"/>
  <PARAM id="out_selection_04" value="2"/>
  <PARAM id="out_selection_05" value="0"/>
  <PARAM id="out_selection_06" value="1"/>
  <PARAM id="out_selection_07" value="0"/>
  <PARAM id="out_selection_08" value="1"/>
  <PARAM id="mixer_sends" value="16"/>
  <PARAM id="mute_solo_06" value="0"/>
  <PARAM id="mute_solo_07" value="0"/>
  <PARAM id="mute_solo_08" value="0"/>
  <PARAM id="fx_type_01" value="38"/>
  <PARAM id="fx_type_02" value="38"/>
  <PARAM id="fx_type_03" value="0"/>
  <PARAM id="fx_type_05" value="24"/>
  <PARAM id="fx_type_06" value="37"/>
  <PARAM id="volume_05" value="-1.7999992"/>
  <PARAM id="volume_06" value="-20.19"/>
  <PARAM id="dry_pan_06" value="0"/>
  <PARAM id="wet_pan_01" value="-35.200005"/>
  <PARAM id="wet_pan_02" value="38.399994"/>
  <PARAM id="wet_pan_05" value="0"/>
  <PARAM id="wet_pan_07" value="0"/>
  <PARAM id="fx_mix_01" value="98.00001"/>
  <PARAM id="fx_mix_02" value="100"/>
  <PARAM id="fx_mix_05" value="19.6"/>
  <PARAM id="fx_mix_06" value="20"/>
  <PARAM id="fx_mix_07" value="100"/>
  <PARAM id="pan_07" value="0"/>
  <PARAM id="global_volume" value="0"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Bloated Phaser.",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1005000">
  <PARAM id="routing" value="1"/>
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="0"/>
  <PARAM id="in_selection_03" value="0"/>
  <PARAM id="in_selection_04" value="1"/>
  <PARAM id="in_selection_05" value="1"/>
  <PARAM id="in_selection_06" value="0"/>
  <PARAM id="in_selection_07" value="0"/>
  <PARAM id="in_selection_08" value="2"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_03" value="1"/>
  <PARAM id="out_selection_04" value="2"/>
  <PARAM id="out_selection_07" value="1"/>
  <PARAM id="out_selection_08" value="1"/>
  <PARAM id="mixer_sends" value="51"/>
  <PARAM id="mute_solo_01" value="0"/>
  <PARAM id="mute_solo_08" value="0"/>
  <PARAM id="fx_type_01" value="27"/>
  <PARAM id="fx_type_02" value="3"/>
  <PARAM id="fx_type_03" value="29"/>
  <PARAM id="fx_type_05" value="23"/>
  <PARAM id="fx_type_06" value="2"/>
  <PARAM id="fx_type_07" value="25"/>
  <PARAM id="channel_modifs_01" value="1"/>
  <PARAM id="channel_modifs_02" value="8"/>
  <PARAM id="volume_01" value="0"/>
  <PARAM id="volume_03" value="-3.960003"/>
  <PARAM id="volume_05" value="6.5999985"/>
  <PARAM id="volume_06" value="-5.1800003"/>
  <PARAM id="volume_07" value="-5.4300003"/>
  <PARAM id="volume_08" value="0"/>
  <PARAM id="wet_pan_01" value="-11.200005"/>
  <PARAM id="wet_pan_02" value="25.599998"/>
  <PARAM id="wet_pan_03" value="-41.600002"/>
  <PARAM id="wet_pan_05" value="33.59999"/>
  <PARAM id="wet_pan_06" value="-28"/>
  <PARAM id="wet_pan_07" value="24.799995"/>
  <PARAM id="fx_mix_01" value="62.4"/>
  <PARAM id="fx_mix_02" value="34.4"/>
  <PARAM id="fx_mix_03" value="100"/>
  <PARAM id="fx_mix_05" value="100"/>
  <PARAM id="fx_mix_06" value="32.4"/>
  <PARAM id="fx_mix_07" value="11.6"/>
  <PARAM id="global_volume"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Multiband Dynamics",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1005000">
  <PARAM id="routing" value="1"/>
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="in_selection_03" value="1"/>
  <PARAM id="in_selection_04" value="1"/>
  <PARAM id="in_selection_05" value="1"/>
  <PARAM id="in_selection_06" value="2"/>
  <PARAM id="in_selection_07" value="4"/>
  <PARAM id="in_selection_08" value="8"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="2"/>
  <PARAM id="out_selection_03" value="4"/>
  <PARAM id="out_selection_04" value="8"/>
  <PARAM id="out_selection_05" value="1"/>
  <PARAM id="out_selection_06" value="1"/>
  <PARAM id="out_selection_07" value="1"/>
  <PARAM id="out_selection_08" value="1"/>
  <PARAM id="mixer_sends" value="0"/>
  <PARAM id="mute_solo_01" value="0"/>
  <PARAM id="mute_solo_02" value="0"/>
  <PARAM id="mute_solo_03" value="0"/>
  <PARAM id="mute_solo_05" value="0"/>
  <PARAM id="mute_solo_06" value="0"/>
  <PARAM id="mute_solo_07" value="0"/>
  <PARAM id="mute_solo_08" value="0"/>
  <PARAM id="fx_type_01" value="23"/>
  <PARAM id="fx_type_02" value="23"/>
  <PARAM id="fx_type_03" value="23"/>
  <PARAM id="fx_type_04" value="23"/>
  <PARAM id="fx_type_05" value="15"/>
  <PARAM id="fx_type_06" value="39"/>
  <PARAM id="fx_type_07" value="39"/>
  <PARAM id="fx_type_08" value="11"/>
  <PARAM id="channel_modifs_01" value="0"/>
  <PARAM id="channel_modifs_02" value="0"/>
  <PARAM id="volume_03" value="0"/>
  <PARAM id="volume_05" value="0.34000015"/>
  <PARAM id="volume_06" value="3.1499977"/>
  <PARAM id="volume_07" value="2.2199974"/>
  <PARAM id="volume_08" value="5.919998"/>
  <PARAM id="wet_pan_07" value="-18.400002"/>
  <PARAM id="wet_pan_08" value="48"/>
  <PARAM id="fx_mix_01" value="100"/>
  <PARAM id="fx_mix_02" value="100"/>
  <PARAM id="fx_mix_06" value="100"/>
  <PARAM id="fx_mix_07" value="78.8"/>
  <PARAM id="fx_mix_08" value="74.8"/>
  <PARAM id="global_volume" value="-2.4500008"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Multiband Nasal Modulations",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1005000">
  <PARAM id="routing" value="0"/>
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="0"/>
  <PARAM id="in_selection_03" value="0"/>
  <PARAM id="in_selection_04" value="0"/>
  <PARAM id="in_selection_05" value="0"/>
  <PARAM id="in_selection_06" value="0"/>
  <PARAM id="in_selection_07" value="0"/>
  <PARAM id="in_selection_08" value="0"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_03" value="1"/>
  <PARAM id="out_selection_04" value="1"/>
  <PARAM id="mixer_sends" value="4"/>
  <PARAM id="fx_type_01" value="42"/>
  <PARAM id="fx_type_02" value="27"/>
  <PARAM id="fx_type_03" value="2"/>
  <PARAM id="fx_type_04" value="25"/>
  <PARAM id="fx_type_05" value="0"/>
  <PARAM id="fx_type_06" value="0"/>
  <PARAM id="fx_type_07" value="0"/>
  <PARAM id="fx_type_08" value="0"/>
  <PARAM id="volume_03" value="2.9199982"/>
  <PARAM id="volume_04" value="2.2199974"/>
  <PARAM id="wet_pan_02" value="54.399994"/>
  <PARAM id="wet_pan_03" value="-34.4"/>
  <PARAM id="wet_pan_04" value="-59.2"/>
  <PARAM id="wet_balance_02" value="5.8600006"/>
  <PARAM id="wet_balance_06" value="0"/>
  <PARAM id="fx_mix_02" value="76.8"/>
  <PARAM id="fx_mix_03" value="57.600002"/>
  <PARAM id="fx_mix_04" value="53.600002"/>
  <PARAM id="fx_mix_06" value="100"/>
  <PARAM id="fx_mix_07" value="100"/>
  <PARAM id="fx_mix_08" value="100"/>
  <PARAM id="global_volume" value="0"/>
  <PARAM id="lr_crossv_band1_mode"/>
  <PARAM id="lr_crossv_band2_mode"/>
  <PARAM id="lr_crossv_band3_mode"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Earthquake",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1005000">
  <PARAM id="routing" value="1"/>
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_05" value="1"/>
  <PARAM id="in_selection_06" value="2"/>
  <PARAM id="in_selection_07" value="4"/>
  <PARAM id="in_selection_08" value="8"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="2"/>
  <PARAM id="out_selection_03" value="4"/>
  <PARAM id="out_selection_04" value="8"/>
  <PARAM id="out_selection_05" value="1"/>
  <PARAM id="out_selection_06" value="1"/>
  <PARAM id="out_selection_07" value="1"/>
  <PARAM id="out_selection_08" value="1"/>
  <PARAM id="mixer_sends" value="0"/>
  <PARAM id="mute_solo_01" value="0"/>
  <PARAM id="mute_solo_02" value="0"/>
  <PARAM id="mute_solo_03" value="0"/>
  <PARAM id="mute_solo_05" value="0"/>
  <PARAM id="mute_solo_06" value="0"/>
  <PARAM id="mute_solo_07" value="0"/>
  <PARAM id="mute_solo_08" value="0"/>
  <PARAM id="fx_type_01" value="42"/>
  <PARAM id="fx_type_02" value="11"/>
  <PARAM id="fx_type_03" value="15"/>
  <PARAM id="fx_type_04" value="20"/>
  <PARAM id="fx_type_05" value="41"/>
  <PARAM id="fx_type_06" value="41"/>
  <PARAM id="fx_type_07" value="27"/>
  <PARAM id="fx_type_08" value="34"/>
  <PARAM id="volume_01" value="0"/>
  <PARAM id="volume_03" value="4.3099976"/>
  <PARAM id="volume_04" value="1.5200005"/>
  <PARAM id="volume_06" value="0"/>
  <PARAM id="volume_07" value="0"/>
  <PARAM id="volume_08" value="-1.7999992"/>
  <PARAM id="wet_pan_03" value="0"/>
  <PARAM id="wet_pan_07" value="-44"/>
  <PARAM id="wet_pan_08" value="48.800003"/>
  <PARAM id="wet_balance_01" value="0"/>
  <PARAM id="wet_balance_02" value="0"/>
  <PARAM id="wet_balance_04" value="0"/>
  <PARAM id="wet_balance_08" value="0"/>
  <PARAM id="fx_mix_02" value="100"/>
  <PARAM id="fx_mix_03" value="60.000004"/>
  <PARAM id="fx_mix_04" value="24.400002"/>
  <PARAM id="fx_mix_05" value="100"/>
  <PARAM id="fx_mix_06" value="100"/>
  <PARAM id="fx_mix_07" value="14.800001"/>
  <PARAM id="fx_mix_08" value="6.8"/>
  <PARAM id="global_volume" value="-3.6499996"/>
  <PARAM id="lr_crossv_band1_frequency"/>
  <PARAM id="lr_crossv_band2_mode"/>
  <PARAM id="lr_crossv_band3_mode"/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Chorused Reverb",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1009000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="in_selection_03" value="0"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="1"/>
  <PARAM id="out_selection_03" value="0"/>
  <PARAM id="mixer_sends" value="0"/>
  <PARAM id="fx_type_01" value="0"/>
  <PARAM id="fx_type_02" value="50"/>
  <PARAM id="volume_02" value="-1.08"/>
  <PARAM id="wet_pan_02" value="14.399994"/>
  <PARAM id="wet_balance_03" value="-5.8600006"/>
  <gui_data bus1_text="Dry" bus2_text="Wet" bus3_text="" bus4_text=""
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    // Effect settings of this program are added with the effect parameters.
    {"FX: Shimmer Reverb",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1009000">
  <PARAM id="routing" value="1"/>
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="in_selection_02" value="1"/>
  <PARAM id="in_selection_03" value="1"/>
  <PARAM id="in_selection_05" value="3"/>
  <PARAM id="in_selection_07" value="4"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="out_selection_02" value="2"/>
  <PARAM id="out_selection_03" value="4"/>
  <PARAM id="out_selection_06" value="1"/>
  <PARAM id="out_selection_07" value="1"/>
  <PARAM id="mixer_sends" value="16"/>
  <PARAM id="fx_type_01" value="49"/>
  <PARAM id="fx_type_02" value="49"/>
  <PARAM id="fx_type_03" value="0"/>
  <PARAM id="fx_type_05" value="37"/>
  <PARAM id="fx_type_06" value="50"/>
  <PARAM id="volume_01" value="0"/>
  <PARAM id="volume_02" value="-6.9000015"/>
  <PARAM id="volume_05" value="0.80999756"/>
  <PARAM id="volume_06" value="-4.9400024"/>
  <PARAM id="volume_07" value="0"/>
  <PARAM id="wet_pan_02" value="14.399994"/>
  <PARAM id="wet_pan_03" value="-5.8600006"/>
  <PARAM id="wet_balance_03" value="-5.8600006"/>
  <PARAM id="fx_mix_02" value="100"/>
  <PARAM id="global_volume" value="0.43999863"/>
  <gui_data bus1_text="-12" bus2_text="+12" bus3_text="Dry Passthrough" bus4_text=""
            bus5_text="Pre-filter" bus6_text="Wet" bus7_text="Dry" bus8_text=""/>
</params>)"},
    {"FX: Cheapo Phaser-DDL",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1009000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="fx_type_01" value="52"/>
  <PARAM id="mod_delay_gain_01" value="78.40001"/>
  <PARAM id="mod_delay_mode_01" value="2"/>
  <PARAM id="mod_delay_quaterterbeats_01" value="1.536"/>
  <PARAM id="mod_depth_01" value="26.400002"/>
  <PARAM id="mod_drive_01" value="31.2"/>
  <PARAM id="mod_feedback_01" value="54"/>
  <PARAM id="mod_feedback_hicut_01" value="15.6"/>
  <PARAM id="mod_feedback_locut_01" value="4.8"/>
  <PARAM id="mod_lfo_depth_01" value="100"/>
  <PARAM id="mod_lfo_rate_01" value="76.490005"/>
  <PARAM id="mod_lfo_wave_01" value="1"/>
  <PARAM id="mod_mod_warp_01" value="81.51999"/>
  <PARAM id="mod_mode_01" value="1"/>
  <PARAM id="mod_param_a_01" value="22.6"/>
  <PARAM id="mod_param_b_01" value="-41.6"/>
  <PARAM id="mod_spread_01" value="51.199997"/>
  <PARAM id="mod_stages_01" value="28.2"/>
  <PARAM id="mod_stereo_01" value="8"/>
  <gui_data bus1_text="FlangerPhaser" bus2_text="-" bus3_text="-" bus4_text=""
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    {"FX: Chorus Became Delay",
     R"(<?xml version="1.0" encoding="UTF-8"?>
<params plugin_version="1009000">
  <PARAM id="in_selection_01" value="1"/>
  <PARAM id="out_selection_01" value="1"/>
  <PARAM id="fx_type_01" value="52"/>
  <PARAM id="mixer_sends"/>
  <PARAM id="mod_center_01" value="65.200005"/>
  <PARAM id="mod_delay_gain_01" value="77.3"/>
  <PARAM id="mod_delay_mode_01" value="5"/>
  <PARAM id="mod_delay_quaterterbeats_01" value="3.0000002"/>
  <PARAM id="mod_depth_01" value="62.800003"/>
  <PARAM id="mod_drive_01" value="0"/>
  <PARAM id="mod_env_depth_01" value="-15.999992"/>
  <PARAM id="mod_env_speed_01" value="6.4"/>
  <PARAM id="mod_feedback_01" value="-56.399998"/>
  <PARAM id="mod_feedback_hicut_01" value="36"/>
  <PARAM id="mod_feedback_locut_01" value="38.8"/>
  <PARAM id="mod_lfo_depth_01" value="48.4"/>
  <PARAM id="mod_lfo_rate_01" value="28.2"/>
  <PARAM id="mod_lfo_wave_01" value="0"/>
  <PARAM id="mod_mod_warp_01" value="26.799995"/>
  <PARAM id="mod_mode_01" value="4"/>
  <PARAM id="mod_oversampling_01" value="1"/>
  <PARAM id="mod_param_a_01" value="71.4"/>
  <PARAM id="mod_param_b_01" value="76.8"/>
  <PARAM id="mod_spread_01" value="41.600006"/>
  <PARAM id="mod_stages_01" value="35"/>
  <PARAM id="mod_stereo_01" value="100"/>
  <gui_data bus1_text="ChorusDelay" bus2_text="" bus3_text="" bus4_text=""
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
}};

} // namespace qelm
