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
    // The input is split at 220 Hz. The lows get a warm, low-passed tanh-saturated copy folded towards
    // mono, the highs go through a transient gate that keeps only the ringing tails, pushed wide. Channel 8
    // carries the untouched input, to be muted once the blend is right.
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
  <PARAM id="eq4x_band1_type_01" value="5"/>
  <PARAM id="eq4x_band1_freq_01" value="57"/>
  <PARAM id="eq4x_band1_q_01" value="0.7071"/>
  <PARAM id="eq4x_band2_type_01" value="5"/>
  <PARAM id="eq4x_band2_freq_01" value="57"/>
  <PARAM id="eq4x_band2_q_01" value="0.7071"/>
  <PARAM id="waveshaper_type_02" value="1"/>
  <PARAM id="waveshaper_trim_02" value="-4"/>
  <PARAM id="waveshaper_drive_02" value="9"/>
  <PARAM id="waveshaper_emphasis_amount_02" value="4.5"/>
  <PARAM id="waveshaper_emphasis_freq_02" value="41.52592"/>
  <PARAM id="waveshaper_hi_mode_02" value="4"/>
  <PARAM id="waveshaper_band_hi_02" value="86.36951"/>
  <PARAM id="waveshaper_mode_02" value="1"/>
  <PARAM id="waveshaper_oversampling_02" value="2"/>
  <PARAM id="eq4x_band1_type_03" value="6"/>
  <PARAM id="eq4x_band1_freq_03" value="57"/>
  <PARAM id="eq4x_band1_q_03" value="0.7071"/>
  <PARAM id="eq4x_band2_type_03" value="6"/>
  <PARAM id="eq4x_band2_freq_03" value="57"/>
  <PARAM id="eq4x_band2_q_03" value="0.7071"/>
  <PARAM id="transient_gate_decay_04" value="70"/>
  <PARAM id="transient_gate_decay_shape_04" value="1"/>
  <PARAM id="transient_gate_detect_recovery_04" value="20"/>
  <PARAM id="transient_gate_detect_shape_04" value="0"/>
  <PARAM id="transient_gate_detect_hipass_04" value="79.34996"/>
  <PARAM id="transient_gate_detect_channels_04" value="1"/>
  <PARAM id="transient_gate_output_04" value="1"/>
  <PARAM id="transient_gate_oversampling_04" value="0"/>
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
    // A gentle compressor evens out the level going into a long (about 9 s), large and slightly dark reverb
    // that ducks under the dry signal. The three reverb settings of channel 1 were left there when the
    // compressor went in front of the reverb; they do nothing while channel 1 holds the compressor.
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
  <PARAM id="track_comp_compthresh_01" value="-24"/>
  <PARAM id="track_comp_compratio_01" value="4"/>
  <PARAM id="track_comp_compattack_01" value="5.001"/>
  <PARAM id="track_comp_comprelease_01" value="180"/>
  <PARAM id="track_comp_compknee_01" value="6"/>
  <PARAM id="track_comp_scfreq_01" value="120"/>
  <PARAM id="track_comp_compfeedbk_01" value="0"/>
  <PARAM id="track_comp_compwindow_01" value="10"/>
  <PARAM id="track_comp_dbgain_01" value="4"/>
  <PARAM id="track_comp_dbtrim_01" value="0"/>
  <PARAM id="track_comp_comprange_01" value="-20"/>
  <PARAM id="track_comp_saturation_01" value="10"/>
  <PARAM id="track_comp_linkamount_01" value="100"/>
  <PARAM id="track_comp_autogain_01" value="1"/>
  <PARAM id="track_comp_oversampling_01" value="0"/>
  <PARAM id="reverb_decay_01" value="9000"/>
  <PARAM id="reverb_size_01" value="60"/>
  <PARAM id="reverb_predelay_01" value="3.2"/>
  <PARAM id="reverb_predelay_02" value="3.2"/>
  <PARAM id="reverb_early_gain_02" value="-12"/>
  <PARAM id="reverb_early_size_02" value="20"/>
  <PARAM id="reverb_early_2_late_bal_02" value="70"/>
  <PARAM id="reverb_gap_02" value="1.5"/>
  <PARAM id="reverb_late_gain_02" value="-4"/>
  <PARAM id="reverb_size_02" value="60"/>
  <PARAM id="reverb_decay_02" value="9000"/>
  <PARAM id="reverb_time_02" value="9.5"/>
  <PARAM id="reverb_damp_freq_02" value="-20"/>
  <PARAM id="reverb_damp_factor_02" value="55"/>
  <PARAM id="reverb_lf_time_factor_02" value="-10"/>
  <PARAM id="reverb_hp_freq_02" value="40"/>
  <PARAM id="reverb_mod_freq_02" value="30"/>
  <PARAM id="reverb_mod_depth_02" value="25"/>
  <PARAM id="reverb_mod_mode_02" value="2"/>
  <PARAM id="reverb_mod_wave_02" value="2"/>
  <PARAM id="reverb_mod_spread_02" value="40"/>
  <PARAM id="reverb_diff_in_02" value="60"/>
  <PARAM id="reverb_diff_out_02" value="45"/>
  <PARAM id="reverb_l_sparseness_02" value="10"/>
  <PARAM id="reverb_r_sparseness_02" value="-12"/>
  <PARAM id="reverb_lr_sparseness_02" value="5"/>
  <PARAM id="reverb_stereo_02" value="100"/>
  <PARAM id="reverb_ducking_threshold_02" value="-18"/>
  <PARAM id="reverb_ducking_speed_02" value="35"/>
  <gui_data bus1_text="Pre-Comp" bus2_text="Wet" bus3_text="Dry" bus4_text="-"
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    // Dotted-eighth echoes that rotate around the stereo field are swept by a slow, deep eight-stage
    // phaser, while a short, wide early-reflection space beside them gives the dry signal a room.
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
  <PARAM id="echo_cycles_delay_ms_02" value="0"/>
  <PARAM id="echo_cycles_delay_beats_02" value="0.75"/>
  <PARAM id="echo_cycles_feedback_ratio_02" value="55"/>
  <PARAM id="echo_cycles_feedback_rotation_02" value="45"/>
  <PARAM id="echo_cycles_input_rotation_initial_02" value="10"/>
  <PARAM id="echo_cycles_rotation_mode_02" value="1"/>
  <PARAM id="echo_cycles_input_width_02" value="70"/>
  <PARAM id="echo_cycles_output_variation_02" value="40"/>
  <PARAM id="echo_cycles_ducking_threshold_02" value="-20"/>
  <PARAM id="echo_cycles_ducking_speed_02" value="30"/>
  <PARAM id="echo_cycles_filter_freq_02" value="93.38906"/>
  <PARAM id="echo_cycles_filter_db_02" value="6"/>
  <PARAM id="echo_cycles_filter_bandwidth_02" value="1.5"/>
  <PARAM id="myphaser_lfo_rate_03" value="-54.551193"/>
  <PARAM id="myphaser_lfo_rate_sync_03" value="0"/>
  <PARAM id="myphaser_lfo_depth_03" value="70"/>
  <PARAM id="myphaser_stages_03" value="7"/>
  <PARAM id="myphaser_low_freq_03" value="55.349957"/>
  <PARAM id="myphaser_high_freq_03" value="107.2131"/>
  <PARAM id="myphaser_q_03" value="0.5"/>
  <PARAM id="myphaser_topology_03" value="1"/>
  <PARAM id="myphaser_feedback_03" value="55"/>
  <PARAM id="myphaser_feedback_sat_03" value="15"/>
  <PARAM id="myphaser_feedback_hp_03" value="20"/>
  <PARAM id="myphaser_feedback_lp_03" value="60"/>
  <PARAM id="myphaser_delay_feedback_03" value="0"/>
  <PARAM id="myphaser_delay_time_03" value="33"/>
  <PARAM id="myphaser_delay_lfo_03" value="0"/>
  <PARAM id="myphaser_parallel_mix_03" value="100"/>
  <PARAM id="myphaser_stages_mode_03" value="9"/>
  <PARAM id="myphaser_lfo_wave_03" value="0"/>
  <PARAM id="myphaser_lfo_stereo_03" value="90"/>
  <PARAM id="df_er_size_04" value="30"/>
  <PARAM id="df_er_width_04" value="120"/>
  <PARAM id="df_er_low_cut_04" value="46.50637"/>
  <PARAM id="df_er_high_cut_04" value="114.23264"/>
</params>)"},
    // A driven, resonant ladder low-pass around 180 Hz that the input's envelope opens turns the signal
    // into a growling low rumble; a little double chorus smears it and a small room with a strong low
    // boost lets it boom.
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
  <PARAM id="filter2x_band1_type_02" value="5"/>
  <PARAM id="filter2x_band1_topology_02" value="0"/>
  <PARAM id="filter2x_band1_freq_02" value="53.52592"/>
  <PARAM id="filter2x_band1_reso_02" value="0.72"/>
  <PARAM id="filter2x_band1_drive_02" value="8.9"/>
  <PARAM id="filter2x_band1_gain_02" value="3"/>
  <PARAM id="filter2x_band1_feedback_02" value="20"/>
  <PARAM id="filter2x_envfollow_attack_02" value="5"/>
  <PARAM id="filter2x_envfollow_release_02" value="250"/>
  <PARAM id="filter2x_envfollow_sensitivity_02" value="12"/>
  <PARAM id="filter2x_oversampling_02" value="1"/>
  <PARAM id="filter2x_band1_ef_to_freq_02" value="45"/>
  <PARAM id="filter2x_band1_ef_to_reso_02" value="-20"/>
  <PARAM id="filter2x_band2_ef_to_freq_02" value="15"/>
  <PARAM id="filter2x_band2_type_02" value="3"/>
  <PARAM id="filter2x_band2_topology_02" value="1"/>
  <PARAM id="filter2x_band2_freq_02" value="25.17508"/>
  <PARAM id="filter2x_band2_reso_02" value="0.3"/>
  <PARAM id="filter2x_band2_drive_02" value="0.5"/>
  <PARAM id="filter2x_band2_gain_02" value="0"/>
  <PARAM id="zelittlechorus_type_03" value="2"/>
  <PARAM id="zelittlechorus_fbtype_03" value="1"/>
  <PARAM id="zelittlechorus_fb_03" value="0.15"/>
  <PARAM id="zelittlechorus_fblp_03" value="0.45"/>
  <PARAM id="zelittlechorus_f1_03" value="2000"/>
  <PARAM id="zelittlechorus_f0_03" value="600"/>
  <PARAM id="zelittlechorus_lfof_03" value="0.35"/>
  <PARAM id="zelittlechorus_lfomix_03" value="0.3"/>
  <PARAM id="zelittlechorus_depth_03" value="6.5"/>
  <PARAM id="df_room_early_04" value="-30"/>
  <PARAM id="df_room_early_send_04" value="-30"/>
  <PARAM id="df_room_late_04" value="-12"/>
  <PARAM id="df_room_predelay_04" value="15"/>
  <PARAM id="df_room_decay_04" value="2.6"/>
  <PARAM id="df_room_size_04" value="20"/>
  <PARAM id="df_room_late_damp_04" value="102.23264"/>
  <PARAM id="df_room_low_cut_04" value="19.349958"/>
  <PARAM id="df_room_low_boost_freq_04" value="37.17508"/>
  <PARAM id="df_room_low_boost_04" value="40"/>
  <PARAM id="df_room_diffuse_04" value="60"/>
  <PARAM id="df_room_width_04" value="130"/>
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
    // For a lead vocal: a subtle parallel chorus for width, gentle excitation of the presence and air
    // bands, a short bright room and a quiet quarter-note echo that ducks while the voice sings.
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
  <PARAM id="zebigchorus3_algo_01" value="3"/>
  <PARAM id="zebigchorus3_gain_01" value="0"/>
  <PARAM id="zebigchorus3_delay_01" value="12"/>
  <PARAM id="zebigchorus3_dmod_01" value="35"/>
  <PARAM id="zebigchorus3_dispstatic_01" value="0.6"/>
  <PARAM id="zebigchorus3_dispmod_01" value="0.5"/>
  <PARAM id="zebigchorus3_rate_01" value="0.03"/>
  <PARAM id="zebigchorus3_ratedisp_01" value="0.2"/>
  <PARAM id="zebigchorus3_g1_01" value="0.3"/>
  <PARAM id="zebigchorus3_g0_01" value="0.4"/>
  <PARAM id="_4x4_low_mid_freq_02" value="59.213097"/>
  <PARAM id="_4x4_mid_high_freq_02" value="104.90135"/>
  <PARAM id="_4x4_low_drive_02" value="0"/>
  <PARAM id="_4x4_low_gain_02" value="-1.8"/>
  <PARAM id="_4x4_mid_drive_02" value="12"/>
  <PARAM id="_4x4_mid_gain_02" value="0.5"/>
  <PARAM id="_4x4_high_drive_02" value="24"/>
  <PARAM id="_4x4_high_gain_02" value="2.5"/>
  <PARAM id="df_room_early_03" value="-24"/>
  <PARAM id="df_room_early_send_03" value="-28"/>
  <PARAM id="df_room_late_03" value="-16"/>
  <PARAM id="df_room_predelay_03" value="22"/>
  <PARAM id="df_room_decay_03" value="1.4"/>
  <PARAM id="df_room_size_03" value="14"/>
  <PARAM id="df_room_early_damp_03" value="119.2131"/>
  <PARAM id="df_room_late_damp_03" value="114.23264"/>
  <PARAM id="df_room_low_cut_03" value="53.52592"/>
  <PARAM id="df_room_diffuse_03" value="70"/>
  <PARAM id="df_room_wander_03" value="25"/>
  <PARAM id="df_room_width_03" value="120"/>
  <PARAM id="echo_cycles_delay_ms_04" value="0"/>
  <PARAM id="echo_cycles_delay_beats_04" value="1"/>
  <PARAM id="echo_cycles_feedback_ratio_04" value="30"/>
  <PARAM id="echo_cycles_input_rotation_initial_04" value="15"/>
  <PARAM id="echo_cycles_input_width_04" value="60"/>
  <PARAM id="echo_cycles_output_variation_04" value="30"/>
  <PARAM id="echo_cycles_ducking_threshold_04" value="-24"/>
  <PARAM id="echo_cycles_ducking_speed_04" value="25"/>
  <PARAM id="echo_cycles_filter_freq_04" value="99.07623"/>
  <PARAM id="echo_cycles_filter_db_04" value="4"/>
</params>)"},
    // Two long, dense feedback-delay reverbs, one shifted an octave down before its tank and one after it,
    // with everything above 1.5 kHz cut, spread left and right; a slow, deep phaser and a driven ladder
    // low-pass add a murky, moving undertone.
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
  <PARAM id="fdnverb_time_01" value="500"/>
  <PARAM id="fdnverb_feedback_01" value="88"/>
  <PARAM id="fdnverb_density_01" value="85"/>
  <PARAM id="fdnverb_cascade_01" value="80"/>
  <PARAM id="fdnverb_mod_rate_01" value="0.2"/>
  <PARAM id="fdnverb_mod_depth_01" value="60"/>
  <PARAM id="fdnverb_pre_shift_01" value="-12"/>
  <PARAM id="fdnverb_post_shift_01" value="0"/>
  <PARAM id="fdnverb_stereo_01" value="60"/>
  <PARAM id="fdnverb_smooth_01" value="20"/>
  <PARAM id="fdnverb_hipass_01" value="27.48682"/>
  <PARAM id="fdnverb_lopass_01" value="90.23264"/>
  <PARAM id="fdnverb_ducking_threshold_01" value="12"/>
  <PARAM id="fdnverb_ducking_speed_01" value="10"/>
  <PARAM id="fdnverb_time_02" value="470"/>
  <PARAM id="fdnverb_feedback_02" value="88"/>
  <PARAM id="fdnverb_density_02" value="85"/>
  <PARAM id="fdnverb_cascade_02" value="80"/>
  <PARAM id="fdnverb_mod_rate_02" value="0.2"/>
  <PARAM id="fdnverb_mod_depth_02" value="60"/>
  <PARAM id="fdnverb_pre_shift_02" value="0"/>
  <PARAM id="fdnverb_post_shift_02" value="-12"/>
  <PARAM id="fdnverb_stereo_02" value="-60"/>
  <PARAM id="fdnverb_smooth_02" value="20"/>
  <PARAM id="fdnverb_hipass_02" value="27.48682"/>
  <PARAM id="fdnverb_lopass_02" value="90.23264"/>
  <PARAM id="fdnverb_ducking_threshold_02" value="12"/>
  <PARAM id="fdnverb_ducking_speed_02" value="10"/>
  <PARAM id="pelk_phaser_lfo_depth_05" value="0.6"/>
  <PARAM id="pelk_phaser_lfo_freq_05" value="-76.239456"/>
  <PARAM id="pelk_phaser_feedback_05" value="0.7"/>
  <PARAM id="pelk_phaser_modulation_05" value="0.3"/>
  <PARAM id="pelk_phaser_stages_05" value="12"/>
  <PARAM id="pelk_phaser_freq_mult_05" value="0"/>
  <PARAM id="pelk_phaser_skew_05" value="-1.2"/>
  <PARAM id="pelk_phaser_src_channel_05" value="0"/>
  <PARAM id="pelk_phaser_d1_05" value="1.5"/>
  <PARAM id="pelk_phaser_d2_05" value="0.8"/>
  <PARAM id="filter2x_band1_type_06" value="6"/>
  <PARAM id="filter2x_band1_topology_06" value="0"/>
  <PARAM id="filter2x_band1_freq_06" value="67.34996"/>
  <PARAM id="filter2x_band1_reso_06" value="0.55"/>
  <PARAM id="filter2x_band1_drive_06" value="5.9"/>
  <PARAM id="filter2x_band2_type_06" value="1"/>
  <PARAM id="filter2x_band2_topology_06" value="1"/>
  <PARAM id="filter2x_band2_freq_06" value="34.50637"/>
  <PARAM id="filter2x_band2_reso_06" value="0.2"/>
</params>)"},
    // Everything stacks into one swollen, swirling sound: a thick nested chorus, a Haas split delay with
    // the sides swapped, a short shimmering space, a low-shelf boost on the mid signal, a short BBD
    // flanger and a twelve-stage phaser with heavy saturated feedback.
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
  <PARAM id="zebigchorus3_algo_01" value="8"/>
  <PARAM id="zebigchorus3_gain_01" value="-2"/>
  <PARAM id="zebigchorus3_delay_01" value="25"/>
  <PARAM id="zebigchorus3_dmod_01" value="80"/>
  <PARAM id="zebigchorus3_dispstatic_01" value="0.9"/>
  <PARAM id="zebigchorus3_dispmod_01" value="0.8"/>
  <PARAM id="zebigchorus3_rate_01" value="0.08"/>
  <PARAM id="zebigchorus3_ratedisp_01" value="0.3"/>
  <PARAM id="zebigchorus3_g1_01" value="0.7"/>
  <PARAM id="zebigchorus3_g0_01" value="0.8"/>
  <PARAM id="sound_delay_main_02" value="0"/>
  <PARAM id="sound_delay_l_02" value="12.5"/>
  <PARAM id="sound_delay_r_02" value="21.25"/>
  <PARAM id="sound_delay_side_ms_02" value="4.5"/>
  <PARAM id="atlantis_decay_03" value="1.8"/>
  <PARAM id="atlantis_window_03" value="180"/>
  <PARAM id="atlantis_shimmer_03" value="0.15"/>
  <PARAM id="atlantis_shimmer_tone_03" value="0.1"/>
  <PARAM id="atlantis_detune_shift_03" value="0.12"/>
  <PARAM id="atlantis_detune_spd_03" value="300"/>
  <PARAM id="atlantis_damping_03" value="12"/>
  <PARAM id="atlantis_damping_low_03" value="62.369507"/>
  <PARAM id="atlantis_damping_high_03" value="111.07623"/>
  <PARAM id="atlantis_compressor_threshold_03" value="-12"/>
  <PARAM id="eq4x_band1_type_05" value="2"/>
  <PARAM id="eq4x_band1_gain_05" value="6"/>
  <PARAM id="eq4x_band1_freq_05" value="46.50637"/>
  <PARAM id="eq4x_band1_q_05" value="0.7"/>
  <PARAM id="eq4x_band2_type_05" value="1"/>
  <PARAM id="eq4x_band2_gain_05" value="-4.5"/>
  <PARAM id="eq4x_band2_freq_05" value="69.38906"/>
  <PARAM id="eq4x_band2_q_05" value="1.2"/>
  <PARAM id="eq4x_band4_topology_05" value="4"/>
  <PARAM id="bbd_echo_stages_06" value="6"/>
  <PARAM id="bbd_echo_feedback_06" value="65"/>
  <PARAM id="bbd_echo_delay_06" value="12"/>
  <PARAM id="bbd_echo_clock_scale_06" value="0.5"/>
  <PARAM id="bbd_echo_lfo_depth_06" value="0.45"/>
  <PARAM id="bbd_echo_lfo_speed_06" value="0.2"/>
  <PARAM id="bbd_echo_hp_filter_06" value="20"/>
  <PARAM id="bbd_echo_lp_filter_06" value="55"/>
  <PARAM id="bbd_echo_hiss_06" value="0.05"/>
  <PARAM id="bbd_echo_age_06" value="30"/>
  <PARAM id="myphaser_lfo_rate_07" value="-64.239456"/>
  <PARAM id="myphaser_lfo_depth_07" value="85"/>
  <PARAM id="myphaser_stages_07" value="11"/>
  <PARAM id="myphaser_low_freq_07" value="46.50637"/>
  <PARAM id="myphaser_high_freq_07" value="114.23264"/>
  <PARAM id="myphaser_q_07" value="0.9"/>
  <PARAM id="myphaser_topology_07" value="1"/>
  <PARAM id="myphaser_feedback_07" value="75"/>
  <PARAM id="myphaser_feedback_sat_07" value="40"/>
  <PARAM id="myphaser_feedback_hp_07" value="10"/>
  <PARAM id="myphaser_feedback_lp_07" value="40"/>
  <PARAM id="myphaser_parallel_mix_07" value="100"/>
  <PARAM id="myphaser_stages_mode_07" value="9"/>
  <PARAM id="myphaser_lfo_wave_07" value="1"/>
  <PARAM id="myphaser_lfo_stereo_07" value="90"/>
  <PARAM id="myphaser_oversampling_07" value="1"/>
</params>)"},
    // Four bands split at 120 Hz, 1 kHz and 5 kHz. The lows get punchier attacks and a shorter sustain,
    // the low and high mids are compressed (the high mids faster and harder), and the top band is expanded
    // downwards so hiss drops out between notes.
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
  <PARAM id="eq4x_band1_type_01" value="5"/>
  <PARAM id="eq4x_band1_freq_01" value="46.50637"/>
  <PARAM id="eq4x_band1_q_01" value="0.7071"/>
  <PARAM id="eq4x_band1_type_02" value="6"/>
  <PARAM id="eq4x_band1_freq_02" value="46.50637"/>
  <PARAM id="eq4x_band1_q_02" value="0.7071"/>
  <PARAM id="eq4x_band2_type_02" value="5"/>
  <PARAM id="eq4x_band2_freq_02" value="83.2131"/>
  <PARAM id="eq4x_band2_q_02" value="0.7071"/>
  <PARAM id="eq4x_band1_type_03" value="6"/>
  <PARAM id="eq4x_band1_freq_03" value="83.2131"/>
  <PARAM id="eq4x_band1_q_03" value="0.7071"/>
  <PARAM id="eq4x_band2_type_03" value="5"/>
  <PARAM id="eq4x_band2_freq_03" value="111.07623"/>
  <PARAM id="eq4x_band2_q_03" value="0.7071"/>
  <PARAM id="eq4x_band1_type_04" value="6"/>
  <PARAM id="eq4x_band1_freq_04" value="111.07623"/>
  <PARAM id="eq4x_band1_q_04" value="0.7071"/>
  <PARAM id="transience_attack_05" value="0.3"/>
  <PARAM id="transience_attack_amt_05" value="0.35"/>
  <PARAM id="transience_decay_05" value="0.6"/>
  <PARAM id="transience_decay_amt_05" value="-0.2"/>
  <PARAM id="transience_mode_05" value="1"/>
  <PARAM id="transience_gainsmoothing_05" value="0.2"/>
  <PARAM id="transience_gaincompensation_05" value="-1.5"/>
  <PARAM id="transience_oversampling_05" value="0"/>
  <PARAM id="track_comp_compthresh_06" value="-22"/>
  <PARAM id="track_comp_compratio_06" value="3"/>
  <PARAM id="track_comp_compattack_06" value="15.001"/>
  <PARAM id="track_comp_comprelease_06" value="220"/>
  <PARAM id="track_comp_compknee_06" value="6"/>
  <PARAM id="track_comp_dbgain_06" value="3"/>
  <PARAM id="track_comp_saturation_06" value="5"/>
  <PARAM id="track_comp_autogain_06" value="1"/>
  <PARAM id="track_comp_compthresh_07" value="-26"/>
  <PARAM id="track_comp_compratio_07" value="4.5"/>
  <PARAM id="track_comp_compattack_07" value="3.001"/>
  <PARAM id="track_comp_comprelease_07" value="120"/>
  <PARAM id="track_comp_compknee_07" value="4.5"/>
  <PARAM id="track_comp_dbgain_07" value="2.5"/>
  <PARAM id="track_comp_linkamount_07" value="100"/>
  <PARAM id="gate_expander_gatethresh_08" value="-45"/>
  <PARAM id="gate_expander_hysteresis_08" value="-4"/>
  <PARAM id="gate_expander_attack_08" value="2"/>
  <PARAM id="gate_expander_release_08" value="150"/>
  <PARAM id="gate_expander_mode_08" value="1"/>
  <PARAM id="gate_expander_range_08" value="-18"/>
  <PARAM id="gate_expander_channel_link_08" value="100"/>
</params>)"},
    // The crossover splits at 300 Hz, 1.2 kHz and 4 kHz and hands the bands to channels 2 to 4, where
    // short, resonant modulations (a tight feedback comb chorus, a short BBD with resonant filters, a
    // narrow high-Q phaser between 700 Hz and 2.5 kHz) give each band a nasal, honking colour. Channel 7
    // keeps the comb chorus settings so that it can be switched in as a further voice.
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
  <PARAM id="lr_crossv_band1_frequency" value="62.369507"/>
  <PARAM id="lr_crossv_band1_out" value="0"/>
  <PARAM id="lr_crossv_band2_frequency" value="86.36951"/>
  <PARAM id="lr_crossv_band2_out" value="1"/>
  <PARAM id="lr_crossv_band3_frequency" value="107.2131"/>
  <PARAM id="lr_crossv_band3_out" value="2"/>
  <PARAM id="zebigchorus3_algo_02" value="10"/>
  <PARAM id="zebigchorus3_gain_02" value="-3"/>
  <PARAM id="zebigchorus3_delay_02" value="4"/>
  <PARAM id="zebigchorus3_dmod_02" value="20"/>
  <PARAM id="zebigchorus3_dispstatic_02" value="0.3"/>
  <PARAM id="zebigchorus3_rate_02" value="0.12"/>
  <PARAM id="zebigchorus3_g1_02" value="0.8"/>
  <PARAM id="zebigchorus3_g0_02" value="0.85"/>
  <PARAM id="bbd_echo_stages_03" value="4"/>
  <PARAM id="bbd_echo_feedback_03" value="70"/>
  <PARAM id="bbd_echo_delay_03" value="3"/>
  <PARAM id="bbd_echo_lfo_depth_03" value="0.3"/>
  <PARAM id="bbd_echo_lfo_speed_03" value="0.35"/>
  <PARAM id="bbd_echo_hp_res_03" value="0.7"/>
  <PARAM id="bbd_echo_lp_filter_03" value="60"/>
  <PARAM id="bbd_echo_lp_res_03" value="0.75"/>
  <PARAM id="myphaser_lfo_rate_04" value="-45.219902"/>
  <PARAM id="myphaser_lfo_depth_04" value="60"/>
  <PARAM id="myphaser_stages_04" value="3"/>
  <PARAM id="myphaser_low_freq_04" value="77.038216"/>
  <PARAM id="myphaser_high_freq_04" value="99.07623"/>
  <PARAM id="myphaser_q_04" value="1.8"/>
  <PARAM id="myphaser_feedback_04" value="80"/>
  <PARAM id="myphaser_stages_mode_04" value="2"/>
  <PARAM id="zebigchorus3_algo_07" value="10"/>
  <PARAM id="zebigchorus3_g1_07" value="0.8"/>
  <PARAM id="zebigchorus3_g0_07" value="0.85"/>
</params>)"},
    // The lowest band is gated so that only hits get through, the bass is saturated hard with the sub
    // around 55 Hz emphasised and the low mids get a grittier shaper that the envelope drives harder; a
    // slow, deep chorus and a dark reverb with boosted lows add tremor and size, and a little enhancement
    // keeps an edge on the top so the rumble still cuts.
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
  <PARAM id="lr_crossv_band1_mode" value="2"/>
  <PARAM id="lr_crossv_band1_out" value="0"/>
  <PARAM id="lr_crossv_band2_frequency" value="77.038216"/>
  <PARAM id="lr_crossv_band2_out" value="1"/>
  <PARAM id="lr_crossv_band3_frequency" value="104.90135"/>
  <PARAM id="lr_crossv_band3_out" value="2"/>
  <PARAM id="gate_expander_gatethresh_02" value="-40"/>
  <PARAM id="gate_expander_hysteresis_02" value="-6"/>
  <PARAM id="gate_expander_attack_02" value="1"/>
  <PARAM id="gate_expander_release_02" value="600"/>
  <PARAM id="gate_expander_mode_02" value="1"/>
  <PARAM id="gate_expander_range_02" value="-30"/>
  <PARAM id="gate_expander_sidechain_freq_02" value="27.48682"/>
  <PARAM id="gate_expander_channel_link_02" value="100"/>
  <PARAM id="gate_expander_channel_mode_02" value="0"/>
  <PARAM id="gate_expander_oversampling_02" value="0"/>
  <PARAM id="bbe_drive_04" value="3"/>
  <PARAM id="bbe_low_contour_04" value="80"/>
  <PARAM id="bbe_process_04" value="35"/>
  <PARAM id="bbe_cv_04" value="55"/>
  <PARAM id="waveshaper_type_05" value="1"/>
  <PARAM id="waveshaper_trim_05" value="-6"/>
  <PARAM id="waveshaper_drive_05" value="18"/>
  <PARAM id="waveshaper_feedback_05" value="20"/>
  <PARAM id="waveshaper_emphasis_amount_05" value="9"/>
  <PARAM id="waveshaper_emphasis_freq_05" value="33"/>
  <PARAM id="waveshaper_emphasis_q_05" value="0.8"/>
  <PARAM id="waveshaper_envfollow_to_drive_05" value="40"/>
  <PARAM id="waveshaper_lo_mode_05" value="2"/>
  <PARAM id="waveshaper_band_lo_05" value="19.349958"/>
  <PARAM id="waveshaper_hi_mode_05" value="4"/>
  <PARAM id="waveshaper_band_hi_05" value="62.369507"/>
  <PARAM id="waveshaper_band_gain_05" value="3"/>
  <PARAM id="waveshaper_mode_05" value="3"/>
  <PARAM id="waveshaper_oversampling_05" value="2"/>
  <PARAM id="waveshaper_type_06" value="3"/>
  <PARAM id="waveshaper_trim_06" value="-4"/>
  <PARAM id="waveshaper_drive_06" value="12"/>
  <PARAM id="waveshaper_feedback_06" value="-15"/>
  <PARAM id="waveshaper_emphasis_amount_06" value="6"/>
  <PARAM id="waveshaper_emphasis_freq_06" value="53.52592"/>
  <PARAM id="waveshaper_emphasis_q_06" value="1.2"/>
  <PARAM id="waveshaper_envfollow_attack_06" value="5"/>
  <PARAM id="waveshaper_envfollow_release_06" value="120"/>
  <PARAM id="waveshaper_envfollow_to_drive_06" value="25"/>
  <PARAM id="waveshaper_lo_mode_06" value="2"/>
  <PARAM id="waveshaper_band_lo_06" value="34.50637"/>
  <PARAM id="waveshaper_hi_mode_06" value="4"/>
  <PARAM id="waveshaper_band_hi_06" value="90.23264"/>
  <PARAM id="zebigchorus3_algo_07" value="11"/>
  <PARAM id="zebigchorus3_delay_07" value="30"/>
  <PARAM id="zebigchorus3_dmod_07" value="95"/>
  <PARAM id="zebigchorus3_rate_07" value="0.02"/>
  <PARAM id="zebigchorus3_ratedisp_07" value="0.5"/>
  <PARAM id="zebigchorus3_g1_07" value="0.5"/>
  <PARAM id="zebigchorus3_g0_07" value="0.6"/>
  <PARAM id="zeq_reverb2_decay_08" value="65"/>
  <PARAM id="zeq_reverb2_stereo_width_08" value="80"/>
  <PARAM id="zeq_reverb2_lowshelf_frequency_08" value="45"/>
  <PARAM id="zeq_reverb2_lowshelf_gain_08" value="10"/>
  <PARAM id="zeq_reverb2_peak_frequency_08" value="59.213097"/>
  <PARAM id="zeq_reverb2_peak_gain_08" value="4"/>
  <PARAM id="zeq_reverb2_predelay_08" value="20"/>
</params>)"},
    // A medium (3.5 s) reverb whose tank is modulated fast and deep in chorus mode, wide and never
    // ducked, so that the tail swirls like a chorus. Channel 1 carries the same modulation, so switching
    // its effect to the reverb gives a matching second voice.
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
  <PARAM id="reverb_mod_freq_01" value="65"/>
  <PARAM id="reverb_mod_depth_01" value="70"/>
  <PARAM id="reverb_mod_mode_01" value="3"/>
  <PARAM id="reverb_predelay_02" value="1.5"/>
  <PARAM id="reverb_early_gain_02" value="-9"/>
  <PARAM id="reverb_early_size_02" value="-10"/>
  <PARAM id="reverb_early_2_late_bal_02" value="55"/>
  <PARAM id="reverb_gap_02" value="1"/>
  <PARAM id="reverb_late_gain_02" value="-5"/>
  <PARAM id="reverb_size_02" value="20"/>
  <PARAM id="reverb_decay_02" value="3500"/>
  <PARAM id="reverb_damp_freq_02" value="10"/>
  <PARAM id="reverb_damp_factor_02" value="35"/>
  <PARAM id="reverb_lf_time_factor_02" value="0"/>
  <PARAM id="reverb_hp_freq_02" value="30"/>
  <PARAM id="reverb_mod_freq_02" value="65"/>
  <PARAM id="reverb_mod_depth_02" value="70"/>
  <PARAM id="reverb_mod_mode_02" value="3"/>
  <PARAM id="reverb_mod_spread_02" value="80"/>
  <PARAM id="reverb_diff_in_02" value="50"/>
  <PARAM id="reverb_diff_out_02" value="50"/>
  <PARAM id="reverb_l_sparseness_02" value="0"/>
  <PARAM id="reverb_r_sparseness_02" value="0"/>
  <PARAM id="reverb_lr_sparseness_02" value="0"/>
  <PARAM id="reverb_stereo_02" value="100"/>
  <PARAM id="reverb_ducking_threshold_02" value="12"/>
  <PARAM id="reverb_ducking_speed_02" value="0"/>
  <gui_data bus1_text="Dry" bus2_text="Wet" bus3_text="" bus4_text=""
            bus5_text="" bus6_text="" bus7_text="" bus8_text=""/>
</params>)"},
    // Pitch shifters an octave down and an octave up feed a 250 Hz to 7 kHz band-pass into a long,
    // bright, diffuse reverb, so that the tail blooms into octaves; the dry signal passes beside it.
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
  <PARAM id="soundtouch_semitones_01" value="-12"/>
  <PARAM id="soundtouch_detune_01" value="0"/>
  <PARAM id="soundtouch_mode_01" value="2"/>
  <PARAM id="soundtouch_semitones_02" value="12"/>
  <PARAM id="soundtouch_detune_02" value="0.05"/>
  <PARAM id="soundtouch_mode_02" value="2"/>
  <PARAM id="filter2x_band1_type_05" value="3"/>
  <PARAM id="filter2x_band1_topology_05" value="1"/>
  <PARAM id="filter2x_band1_freq_05" value="59.213097"/>
  <PARAM id="filter2x_band1_reso_05" value="0.2"/>
  <PARAM id="filter2x_band2_type_05" value="3"/>
  <PARAM id="filter2x_band2_topology_05" value="0"/>
  <PARAM id="filter2x_band2_freq_05" value="116.90135"/>
  <PARAM id="reverb_predelay_06" value="2"/>
  <PARAM id="reverb_early_gain_06" value="-18"/>
  <PARAM id="reverb_early_size_06" value="30"/>
  <PARAM id="reverb_early_2_late_bal_06" value="85"/>
  <PARAM id="reverb_late_gain_06" value="-3"/>
  <PARAM id="reverb_size_06" value="55"/>
  <PARAM id="reverb_decay_06" value="8000"/>
  <PARAM id="reverb_damp_freq_06" value="35"/>
  <PARAM id="reverb_damp_factor_06" value="20"/>
  <PARAM id="reverb_lf_time_factor_06" value="-30"/>
  <PARAM id="reverb_hp_freq_06" value="45"/>
  <PARAM id="reverb_mod_freq_06" value="40"/>
  <PARAM id="reverb_mod_depth_06" value="35"/>
  <PARAM id="reverb_mod_mode_06" value="1"/>
  <PARAM id="reverb_mod_spread_06" value="50"/>
  <PARAM id="reverb_diff_in_06" value="70"/>
  <PARAM id="reverb_diff_out_06" value="60"/>
  <PARAM id="reverb_stereo_06" value="100"/>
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
