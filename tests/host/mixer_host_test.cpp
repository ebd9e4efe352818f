// The mixer as a host hears it: the built Sulvetra.vst3 loaded through the framework's VST3 hosting,
// sixteen channels in and out, parameters set by name through the hosted instance.

#include "mixer/effect_types.h"
#include "host_support.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int block = 256;

std::unique_ptr<juce::AudioPluginInstance> load_instance()
{
    return host_support::load_instance(rate, block);
}

// Plain values to the normalised scale of the hosted parameter, from the ranges the plug-in declares.
float normalised(std::string const& id, float plain)
{
    auto starts = [&](char const* prefix) { return id.rfind(prefix, 0) == 0; };
    if (id == "routing")
        return plain / 9.0f;
    if (starts("fx_type_"))
        return plain / 74.0f;
    if (starts("mute_solo_"))
        return plain / 15.0f;
    if (starts("in_selection_") || starts("out_selection_") || starts("channel_modifs_") || id == "mixer_sends")
        return plain / 65535.0f;
    if (starts("volume_"))
        return juce::NormalisableRange<float>(-50.0f, 12.0f, 0.01f, 1.3f).convertTo0to1(plain);
    if (starts("redidede_algorithm_") || starts("redidede2_algorithm_") || starts("revorur_algorithm_"))
        return plain / 127.0f;
    if (id == "global_volume")
        return juce::NormalisableRange<float>(-20.0f, 20.0f).convertTo0to1(plain);
    if (starts("fx_mix_"))
        return plain / 100.0f;
    if (starts("pan_") || starts("dry_pan_") || starts("wet_pan_") || starts("dry_balance_") || starts("wet_balance_"))
        return (plain + 100.0f) / 200.0f;
    ADD_FAILURE() << "no range known for " << id;
    return 0.0f;
}

struct setting {
    char const* id;
    float value;
};
using settings = std::vector<setting>;

// Effect types that pass their input through unchanged and without latency in the plug-in this test was
// built with, lowest first: the placeholders still left and, after them, the three hardware-unit
// emulations on a "future choice" program (which runs nothing, so that the unit's output is its dry
// input at 0 dB) once the fade that follows their creation has ended (`effect_settle_blocks`). The
// crossovers (42 to 44) are left out of the plain list, since their bands change the routing.
struct type_list {
    std::array<int, qelm::effect_type_count> types{};
    int count = 0;
};

template <int... I>
constexpr type_list placeholders_of(std::integer_sequence<int, I...>, bool with_crossovers)
{
    type_list list;
    auto add = [&](int type, bool placeholder) {
        if (placeholder && (with_crossovers || type < 42 || type > 44))
            list.types[static_cast<std::size_t>(list.count++)] = type;
    };
    (add(I + 1, qelm::is_placeholder<qelm::effect_class_t<I + 1>>), ...);
    for (int type : {54, 55, 56})
        add(type, !((type == I + 1 && qelm::is_placeholder<qelm::effect_class_t<I + 1>>) || ...));
    return list;
}

constexpr type_list plain_placeholders =
    placeholders_of(std::make_integer_sequence<int, qelm::effect_type_count>{}, false);
constexpr type_list all_placeholders =
    placeholders_of(std::make_integer_sequence<int, qelm::effect_type_count>{}, true);

float placeholder(int k)
{
    return static_cast<float>(plain_placeholders.types[static_cast<std::size_t>(k)]);
}

// Blocks after which an emulation unit created in the first of them runs its "future choice" program:
// its 0.15 s fade (7200 samples) and the start of the next block.
constexpr int effect_settle_blocks = 7200 / block + 2;

bool chooses_an_effect(settings const& list)
{
    return std::any_of(list.begin(), list.end(), [](setting const& s) { return std::string(s.id).rfind("fx_type_", 0) == 0; });
}

// One freshly loaded instance, prepared for sixteen channels of `block` samples.
class mixer_instance {
public:
    mixer_instance()
    {
        plugin = load_instance();
        if (plugin == nullptr)
            return;
        for (auto* parameter : plugin->getParameters())
            by_name[parameter->getName(1024).toStdString()] = parameter;
        plugin->setRateAndBufferSizeDetails(rate, block);
        plugin->prepareToPlay(rate, block);
    }
    ~mixer_instance()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool loaded() const { return plugin != nullptr; }

    void set(setting const& s)
    {
        auto found = by_name.find(s.id);
        ASSERT_NE(found, by_name.end()) << s.id;
        found->second->setValueNotifyingHost(normalised(s.id, s.value));
    }

    void apply(int program, settings const& list)
    {
        if (program >= 0) {
            plugin->setCurrentProgram(program);
            // The wrapper echoes the program's values back through the host during the next blocks;
            // settings made before that echo has passed would be overwritten by it.
            settle([](int, int) { return 0.0f; }, 2);
        }
        for (int c = 1; c <= 8; ++c)
            for (char const* family : {"redidede_algorithm_0", "redidede2_algorithm_0", "revorur_algorithm_0"})
                set({(family + std::to_string(c)).c_str(), 127.0f});
        for (auto const& s : list)
            set(s);
    }

    // Processes a few blocks of `input_of(channel, sample)` so that every gain has settled and returns
    // the last block.
    template <class Input>
    juce::AudioBuffer<float> settle(Input&& input_of, int blocks = 4)
    {
        juce::AudioBuffer<float> buffer(16, block);
        juce::MidiBuffer midi;
        for (int pass = 0; pass < blocks; ++pass) {
            for (int c = 0; c < 16; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, input_of(c, i + pass * block));
            plugin->processBlock(buffer, midi);
        }
        return buffer;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    std::map<std::string, juce::AudioProcessorParameter*> by_name;
};

// Constant levels that name their source: bus b carries 2^(b-1)/256 on the left and -2^(b-1)/512 on
// the right, so that every sum of distinct buses is a distinct pair.
float dc_level(int bus, bool right)
{
    float const weight = static_cast<float>(1 << (bus - 1));
    return right ? -weight / 512.0f : weight / 256.0f;
}

float dc_input(int channel, int)
{
    return dc_level(channel / 2 + 1, channel % 2 == 1);
}

// The strip's mid/side arithmetic and the bus sums round in single precision.
constexpr float tolerance = 2e-6f;

std::string bus_name(int bus, int side)
{
    return "output bus " + std::to_string(bus) + (side == 0 ? " left" : " right");
}

// Per output bus the input buses it must carry, each at unity gain.
using route_map = std::vector<std::vector<int>>;

void expect_routes(juce::AudioBuffer<float> const& out, route_map const& expected)
{
    for (int bus = 1; bus <= 8; ++bus) {
        for (int side = 0; side < 2; ++side) {
            float want = 0.0f;
            for (int source : expected[static_cast<std::size_t>(bus - 1)])
                want += dc_level(source, side == 1);
            int const c = 2 * (bus - 1) + side;
            EXPECT_NEAR(out.getSample(c, 0), want, tolerance) << bus_name(bus, side);
            EXPECT_NEAR(out.getSample(c, block - 1), want, tolerance) << bus_name(bus, side);
        }
    }
}

struct route_case {
    char const* what;
    int program; // -1: the instance's initial program 0 stays
    settings list;
    route_map expected;
};

void check_routes(std::vector<route_case> const& cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        mixer_instance m;
        ASSERT_TRUE(m.loaded()) << "cannot load " << host_support::bundle().getFullPathName();
        m.apply(c.program, c.list);
        expect_routes(m.settle(dc_input, chooses_an_effect(c.list) ? effect_settle_blocks : 4), c.expected);
    }
}

route_map const passthrough{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}};

TEST(mixer_host, factory_routings)
{
    check_routes({
        {"program 0: bus 1 only", -1, {}, {{1}, {}, {}, {}, {}, {}, {}, {}}},
        {"program 1: passthrough", 1, {}, passthrough},
        {"program 2: every bus joined into bus 1", 2, {}, {{1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {}, {}, {}, {}, {}}},
        {"program 3: bus 1 forwarded to every bus", 3, {}, {{1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}}},
        {"program 4: buses 1 and 2 swapped", 4, {}, {{2}, {1}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"channels 1 and 2 read each other's bus", 1,
         {{"in_selection_01", 2.0f}, {"in_selection_02", 1.0f}},
         {{2}, {1}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"a host input nobody reads or feeds is silent", 0, {{"in_selection_03", 4.0f}},
         {{1}, {}, {}, {}, {}, {}, {}, {}}},
    });
}

TEST(mixer_host, groups_run_in_series)
{
    // Channel k reads bus k and feeds bus k+1 (channel 8 feeds bus 1). In one group every channel
    // reads the host's inputs; in groups, a group reads the buses the previous group rebuilt, and
    // a bus no channel of the previous group fed is silent.
    settings rotation;
    static char const* const in_ids[] = {"in_selection_01", "in_selection_02", "in_selection_03", "in_selection_04",
                                         "in_selection_05", "in_selection_06", "in_selection_07", "in_selection_08"};
    static char const* const out_ids[] = {"out_selection_01", "out_selection_02", "out_selection_03",
                                          "out_selection_04", "out_selection_05", "out_selection_06",
                                          "out_selection_07", "out_selection_08"};
    for (int k = 0; k < 8; ++k) {
        rotation.push_back({in_ids[k], static_cast<float>(1 << k)});
        rotation.push_back({out_ids[k], static_cast<float>(1 << ((k + 1) % 8))});
    }
    auto with_routing = [&](float routing) {
        auto list = rotation;
        list.push_back({"routing", routing});
        return list;
    };

    check_routes({
        {"[x8]", 0, with_routing(0.0f), {{8}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
        {"[x4] x 2", 0, with_routing(1.0f), {{}, {}, {}, {}, {}, {4}, {}, {}}},
        {"[x2] x 4", 0, with_routing(2.0f), {{}, {}, {}, {}, {}, {}, {}, {}}},
        {"eight groups of one: bus 1 passes every channel", 0, with_routing(3.0f), {{1}, {}, {}, {}, {}, {}, {}, {}}},
        {"a future choice runs as one group", 0, with_routing(7.0f), {{8}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
        {"[x4] x 2 passthrough: group two finds its buses unfed", 1, {{"routing", 1.0f}}, {{}, {}, {}, {}, {}, {}, {}, {}}},
        {"[x4] x 2: channel 5 reads channel 1's output", 1, {{"routing", 1.0f}, {"in_selection_05", 1.0f}},
         {{}, {}, {}, {}, {1}, {}, {}, {}}},
        {"[x4] x 2: channel 1 feeds bus 5 for group two", 1, {{"routing", 1.0f}, {"out_selection_01", 17.0f}},
         {{}, {}, {}, {}, {1}, {}, {}, {}}},
        {"[x4] x 2: channel 2 rebuilds bus 1 that channel 1 read", 0,
         {{"routing", 1.0f},
          {"out_selection_01", 16.0f},
          {"in_selection_02", 2.0f},
          {"out_selection_02", 1.0f},
          {"in_selection_05", 16.0f},
          {"out_selection_05", 16.0f}},
         {{}, {}, {}, {}, {1}, {}, {}, {}}},
    });
}

TEST(mixer_host, sends_carry_a_channels_output_to_the_next)
{
    check_routes({
        {"Mix1 to Mix2", 1, {{"mixer_sends", 1.0f}}, {{1}, {1, 2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"Mix1 to Mix2 to Mix3", 1, {{"mixer_sends", 3.0f}}, {{1}, {1, 2}, {1, 2, 3}, {4}, {5}, {6}, {7}, {8}}},
        {"Mix7 to Mix8", 1, {{"mixer_sends", 64.0f}}, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {7, 8}}},
        {"Mix4 to Mix5 in one group", 1, {{"mixer_sends", 8.0f}}, {{1}, {2}, {3}, {4}, {4, 5}, {6}, {7}, {8}}},
        {"Mix1 to Mix2 from a channel without output", 1,
         {{"mixer_sends", 1.0f}, {"out_selection_01", 0.0f}},
         {{}, {1, 2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"Mix1 to Mix2 into a channel without input", 1,
         {{"mixer_sends", 1.0f}, {"in_selection_02", 0.0f}},
         {{1}, {1}, {3}, {4}, {5}, {6}, {7}, {8}}},
    });
    if (plain_placeholders.count >= 2) {
        check_routes({
            {"Mix1 to Mix2 through placeholder effects", 1,
             {{"mixer_sends", 1.0f}, {"fx_type_01", placeholder(0)}, {"fx_type_02", placeholder(1)}},
             {{1}, {1, 2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        });
    }

    // The send carries the channel's output after its strip.
    mixer_instance m;
    ASSERT_TRUE(m.loaded());
    m.apply(1, {{"mixer_sends", 1.0f}, {"volume_01", -6.0f}});
    auto const out = m.settle(dc_input);
    float const gain = std::exp(-6.0f * 0.115129255f);
    for (int side = 0; side < 2; ++side) {
        EXPECT_NEAR(out.getSample(side, 0), gain * dc_level(1, side == 1), tolerance);
        EXPECT_NEAR(out.getSample(2 + side, 0), gain * dc_level(1, side == 1) + dc_level(2, side == 1), tolerance);
    }
}

TEST(mixer_host, mute_and_solo)
{
    check_routes({
        {"mute 2", 1, {{"mute_solo_02", 1.0f}}, {{1}, {}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"solo 3", 1, {{"mute_solo_03", 2.0f}}, {{}, {}, {3}, {}, {}, {}, {}, {}}},
        {"solo 3 and 5", 1, {{"mute_solo_03", 2.0f}, {"mute_solo_05", 2.0f}}, {{}, {}, {3}, {}, {5}, {}, {}, {}}},
        {"solo and mute 3", 1, {{"mute_solo_03", 3.0f}}, {{}, {}, {}, {}, {}, {}, {}, {}}},
        {"bits above the two low ones do not count", 1, {{"mute_solo_04", 12.0f}, {"mute_solo_06", 13.0f}},
         {{1}, {2}, {3}, {4}, {5}, {}, {7}, {8}}},
        {"a muted sender's send is gone too", 1, {{"mixer_sends", 1.0f}, {"mute_solo_01", 1.0f}},
         {{}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"the joiner muted", 2, {{"mute_solo_01", 1.0f}}, {{}, {}, {}, {}, {}, {}, {}, {}}},
    });

    // Unmuting brings the channel back.
    mixer_instance m;
    ASSERT_TRUE(m.loaded());
    m.apply(1, {{"mute_solo_02", 1.0f}});
    m.settle(dc_input);
    m.set({"mute_solo_02", 0.0f});
    expect_routes(m.settle(dc_input), passthrough);
}

// Output of bus 1 as a pair of linear combinations of its input pair: left' = a*L + b*R, right' =
// c*L + d*R.
struct strip_case {
    char const* what;
    settings list;
    float a, b, c, d;
};

void check_strip(std::vector<strip_case> const& cases)
{
    // Different levels on the two sides, so that a swap, a mono fold or a width change shows.
    float const left = 0.3f;
    float const right = -0.1f;
    auto input = [&](int channel, int) { return channel == 0 ? left : channel == 1 ? right : 0.0f; };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        mixer_instance m;
        ASSERT_TRUE(m.loaded());
        m.apply(-1, c.list);
        auto const out = m.settle(input, chooses_an_effect(c.list) ? effect_settle_blocks : 4);
        for (int i : {0, block / 2 + 1, block - 1}) {
            EXPECT_NEAR(out.getSample(0, i), c.a * left + c.b * right, tolerance) << "left, sample " << i;
            EXPECT_NEAR(out.getSample(1, i), c.c * left + c.d * right, tolerance) << "right, sample " << i;
        }
    }
}

TEST(mixer_host, channel_modifiers)
{
    std::vector<strip_case> cases{
        {"none", {}, 1, 0, 0, 1},
        {"phase", {{"channel_modifs_01", 1.0f}}, -1, 0, 0, -1},
        {"mono L", {{"channel_modifs_01", 2.0f}}, 1, 0, 1, 0},
        {"mono R", {{"channel_modifs_01", 4.0f}}, 0, 1, 0, 1},
        {"swap", {{"channel_modifs_01", 8.0f}}, 0, 1, 1, 0},
        {"phase and mono L", {{"channel_modifs_01", 3.0f}}, -1, 0, -1, 0},
        {"phase and swap", {{"channel_modifs_01", 9.0f}}, 0, -1, -1, 0},
        {"mono L and mono R together do nothing", {{"channel_modifs_01", 6.0f}}, 1, 0, 0, 1},
    };
    if (plain_placeholders.count > 0) {
        cases.push_back({"swap on a channel with a placeholder effect",
                         {{"channel_modifs_01", 8.0f}, {"fx_type_01", placeholder(0)}}, 0, 1, 1, 0});
    }
    check_strip(cases);
}

TEST(mixer_host, volume_pan_and_balance_laws)
{
    auto const db = [](float x) { return std::exp(x * 0.115129255f); };
    float const sqrt2 = std::sqrt(2.0f);
    float const pan_left_50 = sqrt2 * std::sin(0.25f * juce::MathConstants<float>::halfPi);
    float const pan_right_50 = sqrt2 * std::sin(0.75f * juce::MathConstants<float>::halfPi);
    float const half_wet = std::sqrt(0.5f);
    std::vector<strip_case> cases{
        {"volume -6 dB", {{"volume_01", -6.0f}}, db(-6), 0, 0, db(-6)},
        {"volume +12 dB", {{"volume_01", 12.0f}}, db(12), 0, 0, db(12)},
        {"volume -50 dB", {{"volume_01", -50.0f}}, db(-50), 0, 0, db(-50)},
        {"global volume -20 dB", {{"global_volume", -20.0f}}, db(-20), 0, 0, db(-20)},
        {"volume and global volume multiply", {{"volume_01", 3.0f}, {"global_volume", 4.5f}},
         db(3) * db(4.5f), 0, 0, db(3) * db(4.5f)},
        {"pan hard left", {{"pan_01", -100.0f}}, sqrt2, 0, 0, 0},
        {"pan hard right", {{"pan_01", 100.0f}}, 0, 0, 0, sqrt2},
        {"pan +50", {{"pan_01", 50.0f}}, pan_left_50, 0, 0, pan_right_50},
        {"balance -100: mono", {{"dry_balance_01", -100.0f}}, 0.5f, 0.5f, 0.5f, 0.5f},
        {"balance +100: difference only", {{"dry_balance_01", 100.0f}}, 0.5f, -0.5f, -0.5f, 0.5f},
        {"balance -50", {{"dry_balance_01", -50.0f}}, 0.75f, 0.25f, 0.25f, 0.75f},
        {"balance +50", {{"dry_balance_01", 50.0f}}, 0.625f, -0.375f, -0.375f, 0.625f},
        {"dry pan does not act without an effect", {{"dry_pan_01", -100.0f}, {"fx_mix_01", 0.0f}}, 1, 0, 0, 1},
        {"volume, pan and phase together", {{"volume_01", -6.0f}, {"pan_01", -100.0f}, {"channel_modifs_01", 1.0f}},
         -db(-6) * sqrt2, 0, 0, 0},
    };
    // The four-channel form: the placeholder's output is the wet pair.
    if (plain_placeholders.count > 0) {
        std::vector<strip_case> const with_effect{
            {"effect at half mix, wet hard left, dry hard right",
             {{"fx_type_01", placeholder(0)}, {"fx_mix_01", 50.0f}, {"wet_pan_01", -100.0f}, {"dry_pan_01", 100.0f}},
             half_wet * sqrt2, 0, 0, half_wet * sqrt2},
            {"effect with mono wet and difference-only dry",
             {{"fx_type_01", placeholder(0)}, {"fx_mix_01", 50.0f}, {"wet_balance_01", -100.0f}, {"dry_balance_01", 100.0f}},
             half_wet, 0, 0, half_wet},
            {"effect fully dry keeps the dry balance",
             {{"fx_type_01", placeholder(0)}, {"fx_mix_01", 0.0f}, {"dry_balance_01", -100.0f}}, 0.5f, 0.5f, 0.5f, 0.5f},
        };
        cases.insert(cases.end(), with_effect.begin(), with_effect.end());
    }
    check_strip(cases);
}

TEST(mixer_host, pass_through_effects_report_no_latency)
{
    // Every channel gets a pass-through type, the crossovers among them while they are placeholders too.
    static char const* const ids[] = {"fx_type_01", "fx_type_02", "fx_type_03", "fx_type_04",
                                      "fx_type_05", "fx_type_06", "fx_type_07", "fx_type_08"};
    settings list;
    for (int k = 0; k < 8; ++k) {
        int const pick = all_placeholders.types[static_cast<std::size_t>((k * 7) % all_placeholders.count)];
        list.push_back({ids[k], static_cast<float>(pick)});
    }
    mixer_instance m;
    ASSERT_TRUE(m.loaded());
    m.apply(1, list);
    expect_routes(m.settle(dc_input, effect_settle_blocks), passthrough);
    EXPECT_EQ(m.plugin->getLatencySamples(), 0);
}

} // namespace
