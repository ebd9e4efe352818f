// The 26 factory programs chosen through a host: the built Sulvetra.vst3 loaded by the framework's own
// VST3 hosting, each program selected on the hosted instance and read back through the host's view of
// its name, the current index and a few of the parameters it sets.

#include "host_support.h"
#include "parameters/families.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fam = qelm::parameters;

using host_support::load_instance;

// Where the host should find a plain value on its normalised scale, worked out from the layout's own
// description of the parameter rather than from the plug-in.
struct expected_position {
    float normalised;
    float tolerance;
};

expected_position position_of(std::size_t slot, float value)
{
    auto const& d = fam::family_descriptions[fam::family_of_slot(slot)];
    switch (d.kind) {
    case fam::parameter_kind::choice:
        return {value / static_cast<float>(d.choices->size - 1), 1e-6f};
    case fam::parameter_kind::integer:
        return {(value - static_cast<float>(d.int_min)) / static_cast<float>(d.int_max - d.int_min), 1e-6f};
    default: {
        juce::NormalisableRange<float> const range{d.range.start, d.range.end, d.range.interval, d.range.skew,
                                                   d.range.symmetric_skew};
        return {range.convertTo0to1(range.snapToLegalValue(value)), 1e-5f};
    }
    }
}

class hosted_programs : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        plugin = load_instance();
        if (plugin == nullptr)
            return;
        auto const& parameters = plugin->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            slots_by_name[parameters[i]->getName(1024).toStdString()] = static_cast<std::size_t>(i);
    }
    static void TearDownTestSuite()
    {
        plugin.reset();
        slots_by_name.clear();
    }

    void SetUp() override { ASSERT_NE(plugin, nullptr) << "cannot load " << host_support::bundle().getFullPathName(); }

    static std::unique_ptr<juce::AudioPluginInstance> plugin;
    static std::map<std::string, std::size_t> slots_by_name;
};

std::unique_ptr<juce::AudioPluginInstance> hosted_programs::plugin;
std::map<std::string, std::size_t> hosted_programs::slots_by_name;

struct setting {
    char const* id;
    float value;
};

struct program_case {
    char const* name;
    std::vector<setting> settings;
};

// Each program's name and a few of its settings, routing, mixer and effect alike, in plain units.
std::array<program_case, 26> const programs{{
    {"Routing: Bus 1 Volume/Pan/Width control", {{"in_selection_01", 1}, {"out_selection_01", 1}}},
    {"Routing: Passhtrough", {{"in_selection_08", 128}, {"out_selection_05", 16}, {"in_selection_01", 1}}},
    {"Routing: Bus 1 Joiner", {{"in_selection_01", 255}, {"out_selection_01", 1}}},
    {"Routing: Bus 1 Forwarder", {{"in_selection_01", 1}, {"out_selection_01", 255}}},
    {"Routing: Swap Bus1 with Bus2", {{"out_selection_01", 2}, {"out_selection_02", 1}, {"in_selection_02", 2}}},
    {"Mix: 4-band Linkwitz-Riley crossover",
     {{"fx_type_01", 42}, {"lr_crossv_band2_frequency", 73.130295f}, {"lr_crossv_band3_out", 2}, {"lr_crossv_band1_mode", 1}}},
    {"Mix: Console 6 Companding", {{"in_selection_01", 255}, {"consoles_type_01", 2}, {"fx_type_01", 1}}},
    {"Mix: Channel Strip", {{"fx_type_03", 39}, {"mixer_sends", 15}, {"out_selection_05", 1}}},
    {"Mix: EQ: Left, Right, Mid, Side, Full.",
     {{"routing", 2}, {"wet_balance_03", -100}, {"fx_type_06", 0}, {"in_selection_06", 0}}},
    {"Mix: Transient Splitter", {{"fx_type_01", 45}, {"mixer_sends", 128}, {"transient_gate_decay_01", 47.4f}}},
    {"Mix: Mojo and Tails",
     {{"fx_type_02", 41}, {"wet_balance_02", -70.4f}, {"eq4x_band1_type_01", 5}, {"transient_gate_output_04", 1}}},
    {"Mix: Long Sparse Reverb (metals, sax)",
     {{"fx_type_01", 50}, {"reverb_decay_01", 12133}, {"reverb_early_gain_01", -15}}},
    {"Mix: Long Reverb",
     {{"fx_type_01", 39}, {"fx_type_02", 50}, {"reverb_decay_02", 9000}, {"track_comp_compthresh_01", -24}}},
    {"FX: Phased Delay",
     {{"fx_type_03", 25}, {"volume_04", -12.97f}, {"echo_cycles_delay_beats_02", 0.75f}, {"myphaser_stages_03", 7}}},
    {"FX: Filter Rumble",
     {{"fx_type_02", 37}, {"global_volume", -6}, {"filter2x_band1_type_02", 5}, {"df_room_low_boost_04", 40}}},
    {"FX: Hard Panned Plate", {{"fx_type_01", 34}, {"dry_pan_01", 100}, {"zeq_reverb2_peak_gain_01", 16.42f}}},
    {"FX: Vocal Ambience",
     {{"fx_type_02", 17}, {"wet_balance_03", -60.8f}, {"_4x4_high_drive_02", 24}, {"echo_cycles_ducking_threshold_04", -24}}},
    {"FX: Darkness",
     {{"routing", 1}, {"fx_type_05", 24}, {"fdnverb_pre_shift_01", -12}, {"fdnverb_lopass_02", 90.23264f}}},
    {"FX: Bloated Phaser.",
     {{"mixer_sends", 51}, {"channel_modifs_02", 8}, {"myphaser_stages_07", 11}, {"bbd_echo_stages_06", 6}}},
    {"FX: Multiband Dynamics",
     {{"fx_type_08", 11}, {"in_selection_08", 8}, {"eq4x_band1_freq_04", 111.07623f}, {"gate_expander_range_08", -18}}},
    {"FX: Multiband Nasal Modulations",
     {{"fx_type_01", 42}, {"lr_crossv_band2_frequency", 86.36951f}, {"zebigchorus3_algo_02", 10}, {"lr_crossv_band1_mode", 1}}},
    {"FX: Earthquake",
     {{"fx_type_05", 41}, {"global_volume", -3.65f}, {"waveshaper_drive_05", 18}, {"zeq_reverb2_decay_08", 65}}},
    {"FX: Chorused Reverb", {{"fx_type_02", 50}, {"volume_02", -1.08f}, {"reverb_mod_mode_02", 3}}},
    {"FX: Shimmer Reverb",
     {{"fx_type_01", 49}, {"soundtouch_semitones_01", -12}, {"soundtouch_semitones_02", 12}, {"reverb_decay_06", 8000}}},
    {"FX: Cheapo Phaser-DDL", {{"fx_type_01", 52}, {"mod_delay_mode_01", 2}, {"mod_feedback_01", 54}}},
    {"FX: Chorus Became Delay", {{"fx_type_01", 52}, {"mod_delay_mode_01", 5}, {"mod_stereo_01", 100}}},
}};

TEST_F(hosted_programs, each_program_selected_through_the_host_shows_its_name_index_and_settings)
{
    ASSERT_EQ(plugin->getNumPrograms(), static_cast<int>(programs.size()));
    auto const& parameters = plugin->getParameters();

    // In order on one instance, so each program also lands on top of the one before it. The host's
    // view of the parameters follows the program by the time the call returns, without the host
    // reading the state again.
    for (int index = 0; index < static_cast<int>(programs.size()); ++index) {
        auto const& program = programs[static_cast<std::size_t>(index)];
        SCOPED_TRACE("program " + std::to_string(index) + " \"" + program.name + "\"");
        EXPECT_EQ(plugin->getProgramName(index), juce::String(program.name));

        plugin->setCurrentProgram(index);
        EXPECT_EQ(plugin->getCurrentProgram(), index);

        for (auto const& s : program.settings) {
            auto const found = slots_by_name.find(s.id);
            ASSERT_NE(found, slots_by_name.end()) << s.id;
            ASSERT_LT(found->second, fam::slot_count) << s.id;
            auto const expected = position_of(found->second, s.value);
            EXPECT_NEAR(parameters[static_cast<int>(found->second)]->getValue(), expected.normalised, expected.tolerance)
                << s.id << " = " << s.value;
        }
    }
}

// A program chosen through the host's program parameter from a thread other than the host's message
// thread waits in the host's queue, and the host passes its queue on to the plug-in at the start of
// the next state restore: the program then loads inside the restore, before the state (a validator's
// host does this with the random values it gives every parameter). The restored state is what stays,
// also after the host's timer has passed on whatever it queued meanwhile.
TEST(hosted_program_and_state, a_state_restored_right_after_a_queued_program_change_stays)
{
    auto plugin = load_instance();
    ASSERT_NE(plugin, nullptr);
    int const darkness = host_support::program_named(*plugin, "FX: Darkness");
    ASSERT_GT(darkness, 0);
    auto* routing = host_support::parameter_named(*plugin, "routing");
    auto* program = host_support::parameter_named(*plugin, "Program");
    ASSERT_NE(routing, nullptr);
    ASSERT_NE(program, nullptr);

    // Program 0 leaves "routing" at its first choice; "FX: Darkness" sets the second.
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    ASSERT_EQ(routing->getValue(), 0.0f);

    float const position = static_cast<float>(darkness) / static_cast<float>(plugin->getNumPrograms() - 1);
    std::thread([&] { program->setValue(position); }).join();
    plugin->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(plugin->getCurrentProgram(), darkness);

    message_loop::run_for(200);
    EXPECT_EQ(routing->getValue(), 0.0f) << "the host's view";
    juce::MemoryBlock after;
    plugin->getStateInformation(after);
    EXPECT_TRUE(after == saved) << "the plug-in's state";
    // What the plug-in itself holds, as a second instance reads it back.
    auto reader = load_instance();
    ASSERT_NE(reader, nullptr);
    reader->setStateInformation(after.getData(), static_cast<int>(after.getSize()));
    EXPECT_EQ(host_support::parameter_named(*reader, "routing")->getValue(), 0.0f) << "the plug-in's routing";
}

} // namespace
