// Loads the built Sulvetra.vst3 through the framework's own VST3 hosting, as a host would, and drives
// it: classes, buses, parameters, programs, state and audio.

#include "host_support.h"
#include "parameters/families.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace host_support;

// An instance of each test's own: some tests set parameters, load states or play, and an instance
// the suite shared would carry what they leave into whichever tests run after them.
class hosted : public testing::Test {
protected:
    // A fatal assertion in SetUp makes googletest skip the test body, so the tests below use
    // plugin without checking it for null again.
    void SetUp() override
    {
        plugin = load_instance();
        ASSERT_NE(plugin, nullptr) << "cannot load " << bundle().getFullPathName();
    }

    // Owned by the fixture, which googletest builds anew for each test, so the instance goes when
    // its test ends.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};


// Opens the binary with dlopen and talks to its factory directly, because the check needs the raw
// class identifiers. The order is fixed: load, look up the three entry points, ModuleEntry, use
// the factory, then undo it all in reverse.
TEST(module, class_identifiers_end_in_manufacturer_and_plugin_codes)
{
    auto const path = module_binary().getFullPathName();
    // RTLD_NOW resolves every symbol at once, so an undefined one fails here with a message from
    // dlerror and not later at some call. RTLD_LOCAL keeps the module's symbols out of the lookup
    // for libraries loaded afterwards.
    void* module = dlopen(path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();

    using entry_fn = bool (*)(void*);
    using exit_fn = bool (*)();
    using factory_fn = Steinberg::IPluginFactory* (*)();
    // dlsym returns null for a name the module does not export. The three pointers are tested
    // together before the first of them is called.
    auto entry = reinterpret_cast<entry_fn>(dlsym(module, "ModuleEntry"));
    auto exit = reinterpret_cast<exit_fn>(dlsym(module, "ModuleExit"));
    auto get_factory = reinterpret_cast<factory_fn>(dlsym(module, "GetPluginFactory"));
    ASSERT_TRUE(entry && exit && get_factory);
    // Takes the handle from dlopen and has to succeed before the factory is asked for; the exit
    // call at the end is its counterpart.
    ASSERT_TRUE(entry(module));

    auto* factory = get_factory();
    ASSERT_NE(factory, nullptr);
    int audio_classes = 0;
    int controller_classes = 0;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i) {
        Steinberg::PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(i, &info), Steinberg::kResultOk);
        std::string const category = info.category;
        // Classes of other categories are neither counted nor compared, so the module may offer
        // more of them without failing here.
        if (category != "Audio Module Class" && category != "Component Controller Class")
            continue;
        (category == "Audio Module Class" ? audio_classes : controller_classes)++;
        // The identifier is 16 raw bytes with no terminator, so the string is built with an
        // explicit length: it starts at byte 8 and takes bytes 8 to 15. The first eight bytes are
        // not checked.
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(info.cid) + 8, 8), "QelmSvq3") << category;
        EXPECT_STREQ(info.name, "Sulvetra");
    }
    // Without these counts, a factory that lists neither class would pass, since the loop would
    // have compared nothing.
    EXPECT_EQ(audio_classes, 1);
    EXPECT_EQ(controller_classes, 1);

    // The factory's code lives in the module, so it is released before the module's exit function
    // runs, and the module is unloaded last.
    factory->release();
    EXPECT_TRUE(exit());
    dlclose(module);
}

TEST_F(hosted, identifies_itself_and_takes_no_midi)
{
    EXPECT_EQ(plugin->getName(), "Sulvetra");
    EXPECT_EQ(plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_TRUE(plugin->hasEditor());
}

TEST_F(hosted, declares_eight_stereo_buses_each_way)
{
    for (bool is_input : {true, false}) {
        // Fatal, so that the bus lookups below run only when indices 0 to 7 exist.
        ASSERT_EQ(plugin->getBusCount(is_input), 8);
        for (int n = 0; n < 8; ++n) {
            auto* bus = plugin->getBus(is_input, n);
            ASSERT_NE(bus, nullptr);
            // Names count from 1 while indices count from 0: input index 0 is "In-1" and output
            // index 7 is "Out-8".
            EXPECT_EQ(bus->getName(), (is_input ? "In-" : "Out-") + juce::String(n + 1));
            EXPECT_EQ(bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        }
    }
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 16);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 16);
}

TEST_F(hosted, accepts_only_eight_stereo_pairs)
{
    // Builds a layout of stereo buses, with the input at index mono_input made mono. The index
    // counts from 0, so 2 is the third input, and -1 matches no bus.
    auto layout = [](int inputs, int outputs, int mono_input) {
        juce::AudioProcessor::BusesLayout l;
        for (int i = 0; i < inputs; ++i)
            l.inputBuses.add(i == mono_input ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        for (int i = 0; i < outputs; ++i)
            l.outputBuses.add(juce::AudioChannelSet::stereo());
        return l;
    };
    struct case_ {
        char const* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // Each refused layout differs from the accepted one in a single bus, so a wrong answer points
    // at the rule concerned.
    case_ const cases[] = {
        {"8 + 8 stereo", layout(8, 8, -1), true},
        {"7 outputs", layout(8, 7, -1), false},
        {"mono input 3", layout(8, 8, 2), false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(plugin->checkBusesLayoutSupported(c.layout), c.accepted) << c.what;
}

TEST_F(hosted, exposes_the_layout_in_order_then_bypass_and_program)
{
    auto const& parameters = plugin->getParameters();
    // The two extra entries are Bypass and Program. The size check is fatal because the loop below
    // indexes by slot.
    ASSERT_EQ(static_cast<std::size_t>(parameters.size()), qelm::parameters::slot_count + 2);
    for (std::size_t slot = 0; slot < qelm::parameters::slot_count; ++slot)
        ASSERT_EQ(parameters[static_cast<int>(slot)]->getName(1024), qelm::parameters::slot_id(slot)) << slot;
    EXPECT_EQ(parameters[parameters.size() - 2]->getName(1024), "Bypass");
    EXPECT_EQ(parameters[parameters.size() - 1]->getName(1024), "Program");
}

TEST_F(hosted, mixer_parameters_show_their_ranges_and_texts)
{
    struct case_ {
        char const* name;
        float normalised;
        char const* text;
        char const* default_text;
        int steps; // 0: not checked (the framework announces int parameters as continuous)
    };
    // For a list of n choices, index k sits at k / (n - 1): 1/9 is index 1 of the ten routings and
    // 53/74 is index 53 of the 75 effect types. The volume range is skewed: with -50 to 12 dB and
    // a skew of 1.3, 0.5 becomes 0.5^(1/1.3) = 0.587 of 62 dB, which is -13.62 and not the
    // midpoint -19.
    case_ const cases[] = {
        {"volume_05", 0.5f, "-13.62", "0.00", 0},
        {"fx_mix_05", 1.0f, "100.000", "100.000", 0},
        {"global_volume", 0.0f, "-20.00", "0.00", 0},
        {"routing", 1.0f / 9.0f, "[x4] x 2", "[x8]", 10},
        {"fx_type_03", 53.0f / 74.0f, ":Reverb Qelm TurboZerb", "-none-", 75},
        {"fx_type_03", 1.0f, "future choice", "-none-", 75},
        {"mute_solo_02", 1.0f, "15", "0", 0},
        {"mixer_sends", 1.0f, "65535", "0", 0},
    };
    for (auto const& c : cases) {
        auto* parameter = parameter_named(*plugin, c.name);
        ASSERT_NE(parameter, nullptr) << c.name;
        // getText converts the value it is given and leaves the parameter's own value alone, so
        // the cases do not affect each other.
        EXPECT_EQ(parameter->getText(c.normalised, 64), c.text) << c.name;
        EXPECT_EQ(parameter->getText(parameter->getDefaultValue(), 64), c.default_text) << c.name;
        if (c.steps != 0) {
            EXPECT_EQ(parameter->getNumSteps(), c.steps) << c.name;
        }
    }
}

// The independent family table of tests/data: one row of tab-separated fields per family.
namespace column {
// The order must match the columns of the table file. count comes last and so equals the number of
// columns, and the enum is unscoped so that its names index a vector without a cast.
enum : std::size_t {
    family, first_slot, extent, kind, start, end, step, skew, symmetric, default_value, choices, first_choice,
    last_named_choice, count
};
} // namespace column

// Maps each family name to its fields. If the file cannot be opened the map is empty, and the test
// using it then reports every family as absent.
std::map<std::string, std::vector<std::string>> family_table()
{
    std::map<std::string, std::vector<std::string>> rows;
    std::ifstream in{SULVETRA_TEST_DATA_DIR "/families.tsv"};
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream row{line};
        while (std::getline(row, field, '\t'))
            fields.push_back(field);
        // Reading up to each tab yields no field after a trailing tab, so a row with an empty last
        // column comes out short. Padding with empty strings keeps every column index in range.
        fields.resize(column::count);
        rows[fields[column::family]] = fields;
    }
    return rows;
}

TEST_F(hosted, first_family_of_every_effect_shows_its_table_default)
{
    // Written as a number and not taken from slot_count, so that a change to the header's count
    // alone is noticed.
    EXPECT_EQ(plugin->getParameters().size(), 4946 + 2);

    char const* const first_families[] = {
        "consoles_type", "bbd_echo_stages", "sound_delay_main", "echo_cycles_delay_ms", "spring_box_density",
        "busscolors4_drive", "nonlinear_saturation", "sandwitch_amp_limit_db", "_1175_threshold",
        "consolidator_mode", "gate_expander_gatethresh", "fairly_childish_threshold", "major_tom_threshold",
        "slax_gain", "transience_attack", "event_horizon_2_threshold", "_4x4_low_mid_freq",
        "bass_professor_amount", "huge_booty_drive", "bbe_drive", "tiver1073_low_shelf", "luftikus_gain_10hz",
        "eq4x_band1_type", "pelk_phaser_lfo_depth", "myphaser_lfo_rate", "ripple_control_band_count",
        "zebigchorus3_algo", "zelittlechorus_type", "atlantis_decay", "df_er_size", "df_hall_early",
        "df_plate_algorithm", "df_room_early", "zeq_reverb2_decay", "stereo_bub3_delay", "stereo_tilt_frequency",
        "filter2x_band1_type", "fdnverb_time", "track_comp_compthresh", "signal_crusher_down", "waveshaper_type",
        "lr_crossv_band1_frequency", "wonky_crossv_band1_frequency", "lin_iir_crossv_band1_frequency",
        "transient_gate_decay", "lin_eq4x_band1_type", "naive_pitch_amt", "rubberband_semitones",
        "soundtouch_semitones", "reverb_predelay", "diffuse_delay_mode", "mod_lfo_rate", "turbozerb_algorithm",
        "redidede_algorithm", "redidede2_algorithm", "revorur_algorithm",
    };
    auto const table = family_table();
    // Empty or non-numeric text gives 0 and no error.
    auto number = [](std::string const& text) { return std::strtof(text.c_str(), nullptr); };

    for (auto const* family : first_families) {
        auto const row = table.find(family);
        // A bad family is recorded and skipped, so the rest are still checked in the same run.
        if (row == table.end()) {
            ADD_FAILURE() << family << " is not in the table";
            continue;
        }
        auto const& f = row->second;
        // Global families have one parameter without a suffix; for the others the first one,
        // "_01", stands for the family.
        auto const id = f[column::extent] == "global" ? juce::String{family} : juce::String{family} + "_01";
        auto* parameter = parameter_named(*plugin, id);
        if (parameter == nullptr) {
            ADD_FAILURE() << "the host sees no " << id;
            continue;
        }

        // The table's default, normalised as the plug-in's range does it (held to the range, unsnapped).
        float expected = 0.0f;
        if (f[column::kind] == "choice") {
            int const choices = std::atoi(f[column::choices].c_str());
            EXPECT_EQ(parameter->getNumSteps(), choices) << id;
            // The same index scale as above: default 1 of 16 choices is 1/15. It needs at least
            // two choices in the table.
            expected = number(f[column::default_value]) / static_cast<float>(choices - 1);
            // The table names the first choice, so the text can be compared with it only when the
            // default is index 0.
            if (f[column::default_value] == "0") {
                EXPECT_EQ(parameter->getText(parameter->getDefaultValue(), 1024), juce::String{f[column::first_choice]})
                    << id;
            }
        } else {
            // An empty skew would read as 0, so it is replaced by 1, which is linear.
            juce::NormalisableRange<float> const range{number(f[column::start]), number(f[column::end]),
                                                       number(f[column::step]),
                                                       f[column::skew].empty() ? 1.0f : number(f[column::skew]),
                                                       f[column::symmetric] == "1"};
            expected = range.convertTo0to1(juce::jlimit(range.start, range.end, number(f[column::default_value])));
        }
        // Both sides go through the parameter's own text conversion, so a difference too small to
        // show does not count.
        EXPECT_EQ(parameter->getText(parameter->getDefaultValue(), 1024), parameter->getText(expected, 1024))
            << id << ": table default " << f[column::default_value];
    }
}

TEST_F(hosted, lists_the_factory_programs)
{
    ASSERT_EQ(plugin->getNumPrograms(), 26);
    EXPECT_EQ(plugin->getProgramName(0), "Routing: Bus 1 Volume/Pan/Width control");
    EXPECT_EQ(plugin->getProgramName(25), "FX: Chorus Became Delay");
}

TEST_F(hosted, program_zero_routes_bus_one_through_channel_one)
{
    constexpr int block = 256;
    plugin->setRateAndBufferSizeDetails(48000.0, block);
    plugin->prepareToPlay(48000.0, block);

    juce::AudioBuffer<float> buffer(16, block);
    // Each channel gets its own frequency, so a swapped or leaked channel shows. Counting from i +
    // 1 keeps sample 0 away from zero.
    auto signal = [](int channel, int i) {
        return 0.5f * std::sin(0.01f * static_cast<float>((channel + 1) * (i + 1)));
    };
    juce::MidiBuffer midi;
    // processBlock works in place, so the input is written again before each pass. Every pass gets
    // the same samples, and only the last output is compared.
    for (int pass = 0; pass < 3; ++pass) {
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, signal(c, i));
        plugin->processBlock(buffer, midi);
    }
    // Program 0 runs bus 1 through channel 1 (its mid/side arithmetic rounds in the last bit) and
    // feeds no other output bus.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            ASSERT_NEAR(buffer.getSample(c, i), signal(c, i), 1e-6f) << "channel " << c << " sample " << i;
    // These channels went in carrying a signal, so exact silence shows that their buses were
    // cleared and not passed through.
    for (int c = 2; c < 16; ++c)
        EXPECT_EQ(buffer.getMagnitude(c, 0, block), 0.0f) << "channel " << c;
    plugin->releaseResources();
}

TEST_F(hosted, state_round_trips_into_a_second_instance)
{
    auto* volume = parameter_named(*plugin, "volume_03");
    auto* routing = parameter_named(*plugin, "routing");
    ASSERT_TRUE(volume && routing);
    volume->setValueNotifyingHost(0.25f);
    routing->setValueNotifyingHost(1.0f / 9.0f); // "[x4] x 2" of ten choices

    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 8u);

    auto second = load_instance();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // The first instance's host side still holds the value as sent; the plug-in stores it snapped to
    // the parameter's step (0.01 dB of volume is well under 1e-4 of its normalised range).
    constexpr double snap = 1e-4;
    auto const& a = plugin->getParameters();
    auto const& b = second->getParameters();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t slot = 0; slot < qelm::parameters::slot_count; ++slot) {
        int const i = static_cast<int>(slot);
        // Covers the layout slots only; Bypass and Program are left out.
        EXPECT_NEAR(a[i]->getValue(), b[i]->getValue(), snap) << qelm::parameters::slot_id(slot);
    }
    // Agreement between the two instances does not show that the values sent are the ones that
    // arrived, so these two are checked by themselves.
    EXPECT_NEAR(parameter_named(*second, "volume_03")->getValue(), 0.25f, snap);
    EXPECT_EQ(parameter_named(*second, "routing")->getText(parameter_named(*second, "routing")->getValue(), 64),
              "[x4] x 2");
}

// As a host restores a session over an instance it has been automating: every value comes back,
// whatever the values in between were.
TEST_F(hosted, state_restores_every_parameter_over_other_values)
{
    // The fixed seed repeats the same values in every run, so a failure can be reproduced.
    juce::Random random{20261217};
    auto const& parameters = plugin->getParameters();
    // Both calls draw from the same generator, so the second one sets different values from the
    // first.
    auto randomise = [&] {
        for (auto* parameter : parameters)
            if (parameter != plugin->getBypassParameter() && parameter->isAutomatable())
                parameter->setValue(random.nextFloat());
    };
    randomise();
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    // The values as the plug-in stores them, snapped to their steps, are what a fresh instance loads.
    auto reference = load_instance();
    ASSERT_NE(reference, nullptr);
    reference->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // Has to come after the state is saved and before it is loaded: a parameter the load fails to
    // write then keeps a value that differs from the reference.
    randomise();
    plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    auto const& expected = reference->getParameters();
    for (std::size_t slot = 0; slot < qelm::parameters::slot_count; ++slot) {
        int const i = static_cast<int>(slot);
        EXPECT_NEAR(parameters[i]->getValue(), expected[i]->getValue(), 1e-4) << qelm::parameters::slot_id(slot);
    }
}

} // namespace
