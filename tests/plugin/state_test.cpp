// Saved state and factory programs: what a load changes and what it leaves alone, blocks a host or an
// attacker may hand over, and saves that stay byte for byte the same.

#include "plugin/factory_programs.h"
#include "plugin/plain_state.h"
#include "plugin/processor.h"

#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace qelm;

// First four bytes of a state block, stored little endian as 56 43 32 21 in hex. block_of writes
// it and the saving tests read it back.
constexpr juce::uint32 block_magic = 0x21324356;

// Each call gives an independent instance, which lets a test load one processor's save into
// another.
std::unique_ptr<processor> make_processor()
{
    return std::unique_ptr<processor>(static_cast<processor*>(createPluginFilter()));
}

// Throws instead of asserting because it returns a reference and has nothing to return for an
// unknown id. The exception ends the test and names the id.
juce::RangedAudioParameter& parameter(processor& p, juce::StringRef id)
{
    auto* found = p.get_parameter_state().getParameter(id);
    if (found == nullptr)
        throw std::runtime_error("no parameter " + juce::String(id).toStdString());
    return *found;
}

// Takes plain units and goes through the normalised scale as a host does, so on a skewed range the
// held value may differ slightly from the one given. Compare with holds() rather than for
// equality.
void set_plain(processor& p, juce::StringRef id, float value)
{
    auto& found = parameter(p, id);
    found.setValueNotifyingHost(found.convertTo0to1(value));
}

float plain(processor& p, juce::StringRef id)
{
    return p.get_parameter_state().getRawParameterValue(id)->load();
}

// The value a parameter ends up with when a state lists `value` for it.
float snapped(processor& p, juce::StringRef id, float value)
{
    // Clamps first, then snaps to the step: for volume_02, whose range is -50 to 12, a listed 20
    // becomes 12. The value must be a number, since a clamp does not catch NaN.
    auto const& range = parameter(p, id).getNormalisableRange();
    return range.snapToLegalValue(std::clamp(value, range.start, range.end));
}

// Values reach the processor through the parameter's normalised scale, which a skewed range does not
// map back exactly.
::testing::AssertionResult holds(processor& p, juce::StringRef id, float value)
{
    // The allowance is a hundred-thousandth of the range: 0.00062 for a volume that runs from -50
    // to 12.
    auto const& range = parameter(p, id).getNormalisableRange();
    auto const actual = plain(p, id);
    if (std::abs(actual - value) <= 1e-5f * (range.end - range.start))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << juce::String(id) << " holds " << actual << ", not " << value;
}

// Values in the processor's own parameter order, so that getParameterIndex() is the position in
// this vector. Tests rely on that to patch single entries before they compare everything else.
std::vector<float> all_values(processor& p)
{
    std::vector<float> values;
    for (auto* each : p.getParameters())
        values.push_back(plain(p, dynamic_cast<juce::RangedAudioParameter&>(*each).paramID));
    return values;
}

// Channels count from 1. A property that is absent reads as an empty string here, so this cannot
// tell an emptied name from a removed one.
juce::String name_of_channel(processor& p, int channel)
{
    return p.get_gui_data().getProperty("bus" + juce::String(channel) + "_text").toString();
}

// Shifts to zero-based positions: channel 1 is names[0].
std::array<juce::String, 8> channel_names(processor& p)
{
    std::array<juce::String, 8> names;
    for (int n = 1; n <= 8; ++n)
        names[static_cast<std::size_t>(n - 1)] = name_of_channel(p, n);
    return names;
}

// Appends the channel's number, so "old " gives "old 1" to "old 8" and a name that lands on the
// wrong channel shows. The null argument means no undo manager is involved.
void name_channels(processor& p, juce::String const& prefix)
{
    for (int n = 1; n <= 8; ++n)
        p.get_gui_data().setProperty("bus" + juce::String(n) + "_text", prefix + juce::String(n), nullptr);
}

// Lives as a property on the root of the parameter tree. Tests plant another number there and look
// for the processor's own after a load, which tells an accepted state from a refused one.
juce::var version_stamp(processor& p)
{
    return p.get_parameter_state().state.getProperty("plugin_version");
}

// Goes through the same call a host uses, so the result has the header and the closing zero as
// well as the document.
juce::MemoryBlock save(processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void load(processor& p, juce::MemoryBlock const& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Hands over a parsed tree directly, passing by the block header and the checks on its text.
// load() is the other route, and some tests compare the two. Text that does not parse fails the
// assertion, which leaves only this helper.
void load_xml(processor& p, juce::String const& text)
{
    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr) << text;
    p.set_state_from_xml(xml);
}

// A state block around `text`, with the length field as given or as the text's size.
juce::MemoryBlock block_of(std::string_view text, std::optional<juce::uint32> declared_length = std::nullopt)
{
    // The stream has a scope of its own because it trims the block to the bytes written when it is
    // destroyed; that must happen before the block is returned. The result is nine bytes longer
    // than the text: magic, length and a closing zero. Passing a length that differs from the
    // text's size builds a header that does not match its contents.
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out(block, false);
        out.writeInt(static_cast<int>(block_magic));
        out.writeInt(static_cast<int>(declared_length.value_or(static_cast<juce::uint32>(text.size()))));
        out.write(text.data(), text.size());
        out.writeByte(0);
    }
    return block;
}

// Used for searches and failure messages. A block the framework cannot read gives an empty string,
// so a search in it fails rather than crashes.
juce::String text_of(juce::MemoryBlock const& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    return xml == nullptr ? juce::String{} : xml->toString(juce::XmlElement::TextFormat().singleLine());
}

// Every parameter holds a number inside its range, seen both as the processor reads it and as a host does.
struct parameter_probe {
    // Both pointers refer into the processor, so a probe must not outlive it.
    juce::RangedAudioParameter const* parameter;
    std::atomic<float> const* raw;
};

// Looks up every parameter's atomic once. The random-block test checks all parameters after each
// of 2700 loads and reuses one set of probes instead of repeating the lookups by id.
std::vector<parameter_probe> probes_of(processor& p)
{
    std::vector<parameter_probe> probes;
    for (auto* each : p.getParameters()) {
        auto const& ranged = dynamic_cast<juce::RangedAudioParameter const&>(*each);
        probes.push_back({&ranged, p.get_parameter_state().getRawParameterValue(ranged.paramID)});
    }
    return probes;
}

::testing::AssertionResult every_parameter_valid(std::vector<parameter_probe> const& probes)
{
    for (auto const& probe : probes) {
        auto const raw = probe.raw->load();
        auto const& range = probe.parameter->getNormalisableRange();
        auto const normalised = probe.parameter->getValue();
        // Written as the negation of what must hold, so that NaN fails: every comparison with it
        // is false. Testing for "below start or above end" would let it through.
        if (!(std::isfinite(raw) && raw >= range.start && raw <= range.end && normalised >= 0.0f && normalised <= 1.0f))
            return ::testing::AssertionFailure() << probe.parameter->paramID << " holds " << raw << ", normalised "
                                                 << normalised;
    }
    return ::testing::AssertionSuccess();
}

void expect_every_parameter_valid(processor& p)
{
    EXPECT_TRUE(every_parameter_valid(probes_of(p)));
}

// The "PARAM" entries of a factory program: id and, if given, value.
struct program_entry {
    juce::String id;
    // Empty when the entry has no value attribute, which means "back to the default" and is not
    // the same as a value of 0.
    std::optional<float> value;
};

// Reads a program independently of the processor, so the tests can compare what it lists with what
// loading it does. Text that does not parse gives an empty list, which then fails against the
// expected entry counts.
std::vector<program_entry> entries_of_program(std::size_t index)
{
    auto const text = factory_presets[index].text;
    auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    std::vector<program_entry> entries;
    if (xml == nullptr)
        return entries;
    // Only "PARAM" children are collected; a gui_data element is passed over.
    for (auto* child : xml->getChildWithTagNameIterator("PARAM")) {
        program_entry entry{child->getStringAttribute("id"), std::nullopt};
        if (child->hasAttribute("value"))
            entry.value = static_cast<float>(child->getDoubleAttribute("value"));
        entries.push_back(entry);
    }
    return entries;
}

// Ids that the programs still carry but that no parameter answers to.
bool is_retired_id(std::size_t program, juce::String const& id)
{
    // Matched as a pair: an id is excused only in the program that is known to carry it, so the
    // same unknown id in any other program still fails.
    struct retired {
        std::size_t program;
        char const* id;
    };
    constexpr std::array<retired, 5> ids{{
        {11, "reverb_mod_wave_01"},
        {12, "reverb_mod_wave_02"},
        {12, "reverb_time_02"},
        {24, "mod_delay_quaterterbeats_01"},
        {25, "mod_delay_quaterterbeats_01"},
    }};
    return std::any_of(ids.begin(), ids.end(), [&](retired const& r) { return r.program == program && id == r.id; });
}

// ---------------------------------------------------------------------------------------------------
// Saved state

TEST(saved_state, round_trip_to_a_fresh_instance_restores_every_value_the_names_and_the_stamp)
{
    auto source = make_processor();
    struct setting {
        char const* id;
        float value;
    };
    // One of each kind: choice, int, float, note-frequency, global crossover.
    constexpr std::array<setting, 6> settings{{
        {"fx_type_03", 29.0f},
        {"in_selection_05", 37.0f},
        {"volume_02", -7.25f},
        {"eq4x_band1_freq_02", 80.5f},
        {"lr_crossv_band2_frequency", 70.25f},
        {"reverb_decay_06", 12345.0f},
    }};
    for (auto const& s : settings)
        set_plain(*source, s.id, s.value);
    // Mixes a two-byte UTF-8 character, every kind of character that XML has to escape in a quoted
    // value, and a trailing space, all of which must survive the trip.
    name_channels(*source, juce::CharPointer_UTF8("K\xc3\xa4nal <&\"> "));
    // A version the state carries is never taken over: the loader stamps its own.
    source->get_parameter_state().state.setProperty("plugin_version", 7, nullptr);

    auto fresh = make_processor();
    load(*fresh, save(*source));

    // Exact equality, while the check against the settings below allows for the normalised scale:
    // two instances must agree to the bit even where the value is not quite the one asked for.
    EXPECT_EQ(all_values(*fresh), all_values(*source));
    for (auto const& s : settings)
        EXPECT_TRUE(holds(*fresh, s.id, snapped(*fresh, s.id, s.value)));
    EXPECT_EQ(channel_names(*fresh), channel_names(*source));
    EXPECT_EQ(static_cast<int>(version_stamp(*fresh)), processor::version);
}

TEST(saved_state, channel_names_follow_the_gui_data_rules)
{
    struct rule {
        char const* what;
        char const* text;
        std::array<char const*, 8> names;
    };
    std::array<rule, 4> const rules{{
        {"only bus1_text: the other seven are emptied",
         R"(<params><PARAM id="volume_02" value="-3"/><gui_data bus1_text="Kick"/></params>)",
         {"Kick", "", "", "", "", "", "", ""}},
        {"no gui_data: all eight are emptied and the parameters still load",
         R"(<params><PARAM id="volume_02" value="-3"/></params>)",
         {"", "", "", "", "", "", "", ""}},
        {"tags in capitals are accepted",
         R"(<PARAMS><PARAM id="volume_02" value="-3"/><GUI_DATA bus2_text="Snare" bus8_text="Room"/></PARAMS>)",
         {"", "Snare", "", "", "", "", "", "Room"}},
        {"property names are compared exactly",
         R"(<params><PARAM id="volume_02" value="-3"/><gui_data BUS1_TEXT="x" bus3_text="Hat"/></params>)",
         {"", "", "Hat", "", "", "", "", ""}},
    }};
    for (auto const& r : rules) {
        SCOPED_TRACE(r.what);
        auto p = make_processor();
        // Every channel starts with a name, so an emptied channel can be told from one that was
        // never named.
        name_channels(*p, "old ");
        load(*p, block_of(r.text));
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(name_of_channel(*p, n), juce::String(r.names[static_cast<std::size_t>(n - 1)])) << n;
        EXPECT_TRUE(holds(*p, "volume_02", -3.0f));
        EXPECT_EQ(static_cast<int>(version_stamp(*p)), processor::version);
    }
}

TEST(saved_state, a_root_that_is_not_params_applies_the_names_and_stamps_but_keeps_the_parameters)
{
    auto p = make_processor();
    // Any value other than the -3 the document lists would do; it has to stay, since the entry
    // sits under a root that is not params.
    set_plain(*p, "volume_02", -9.0f);
    p->get_parameter_state().state.setProperty("plugin_version", 5, nullptr);
    load(*p, block_of(R"(<other><PARAM id="volume_02" value="-3"/><gui_data bus4_text="Bass"/></other>)"));
    EXPECT_EQ(plain(*p, "volume_02"), -9.0f);
    EXPECT_EQ(name_of_channel(*p, 4), "Bass");
    EXPECT_EQ(name_of_channel(*p, 1), "");
    EXPECT_EQ(static_cast<int>(version_stamp(*p)), processor::version);
}

TEST(saved_state, an_extra_gui_data_attribute_is_added_and_written_back)
{
    // "zoom" is not one of the eight channel names. It has to survive a load, a save and a load
    // into a second instance.
    auto p = make_processor();
    load(*p, block_of(R"(<params><gui_data bus1_text="A" zoom="1.5"/></params>)"));
    EXPECT_EQ(p->get_gui_data().getProperty("zoom").toString(), "1.5");
    EXPECT_EQ(name_of_channel(*p, 1), "A");

    auto const saved = save(*p);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    auto* gui = xml->getChildByName("gui_data");
    ASSERT_NE(gui, nullptr);
    // The editor's data is expected as the last child even after an unknown attribute was added.
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1), gui);
    EXPECT_EQ(gui->getStringAttribute("zoom"), "1.5");

    auto fresh = make_processor();
    load(*fresh, saved);
    EXPECT_EQ(fresh->get_gui_data().getProperty("zoom").toString(), "1.5");
}

TEST(saved_state, a_state_changes_only_what_it_lists)
{
    auto p = make_processor();
    set_plain(*p, "pan_03", 20.0f);
    set_plain(*p, "fx_type_01", 5.0f);
    set_plain(*p, "lr_crossv_band1_frequency", 60.0f);
    set_plain(*p, "pan_04", 50.0f);
    auto before = all_values(*p);

    load(*p, block_of(R"(<params><PARAM id="volume_02" value="-12.5"/></params>)"));
    EXPECT_TRUE(holds(*p, "volume_02", -12.5f));
    // Only this slot is patched with the new value, so the comparison that follows covers every
    // other parameter at once.
    before[static_cast<std::size_t>(parameter(*p, "volume_02").getParameterIndex())] = plain(*p, "volume_02");
    EXPECT_EQ(all_values(*p), before);

    // Listed without a value: back to the default, everything else as it was.
    load(*p, block_of(R"(<params><PARAM id="pan_04"/></params>)"));
    auto const pan_slot = static_cast<std::size_t>(parameter(*p, "pan_04").getParameterIndex());
    // The default of pan_04, which held 50 until now.
    before[pan_slot] = 0.0f;
    EXPECT_EQ(all_values(*p), before);
}

TEST(saved_state, loading_a_state_keeps_the_current_program)
{
    auto p = make_processor();
    p->setCurrentProgram(7);
    load(*p, block_of(R"(<params><PARAM id="volume_02" value="-1"/></params>)"));
    EXPECT_EQ(p->getCurrentProgram(), 7);
}

TEST(saved_state, listed_values_are_held_to_what_the_parameter_can_take)
{
    // A value that is not a number leaves the parameter as it was; every other value is held to the
    // range, as the framework does for finite ones.
    struct value_case {
        char const* id;
        char const* text;
        // An empty expectation goes with the "nan" texts, while text that is no number at all,
        // such as "junk", reads as 0.
        std::optional<float> expected; // none: the value held before the load
    };
    std::array<value_case, 17> const cases{{
        {"volume_02", "nan", std::nullopt},
        {"volume_02", "-nan", std::nullopt},
        {"volume_02", "inf", 12.0f},
        {"volume_02", "-inf", -50.0f},
        {"volume_02", "1e39", 12.0f},
        {"volume_02", "-1e300", -50.0f},
        {"volume_02", "12.000001", 12.0f},
        {"volume_02", "-7.5", -7.5f},
        {"volume_02", "", 0.0f},
        {"volume_02", "junk", 0.0f},
        {"fx_type_01", "nan", std::nullopt},
        {"fx_type_01", "1e9", 74.0f},
        {"fx_type_01", "-3", 0.0f},
        {"fx_type_01", "2.6", 3.0f},
        {"in_selection_01", "nan", std::nullopt},
        {"in_selection_01", "70000", 65535.0f},
        {"in_selection_01", "inf", 65535.0f},
    }};
    auto p = make_processor();
    auto fresh = make_processor();
    // Runs each case twice, first as a parsed tree and then as a block, since both routes have to
    // hold values to the same limits.
    for (bool through_block : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " = \"" + c.text + "\"" + (through_block ? " in a block" : ""));
            // The processor is shared by all cases, so the starting values are set again each
            // time. They differ from what the cases expect: "nan" must leave -3, "junk" must give
            // 0, and neither result can pass for the other.
            set_plain(*p, "volume_02", -3.0f);
            set_plain(*p, "fx_type_01", 5.0f);
            set_plain(*p, "in_selection_01", 9.0f);
            auto const before = plain(*p, c.id);
            auto const text = juce::String(R"(<params><PARAM id=")") + c.id + R"(" value=")" + c.text + R"("/></params>)";
            if (through_block)
                load(*p, block_of(text.toStdString()));
            else
                load_xml(*p, text);
            if (c.expected)
                EXPECT_TRUE(holds(*p, c.id, *c.expected));
            else
                EXPECT_EQ(plain(*p, c.id), before);
            expect_every_parameter_valid(*p);
            if (through_block) {
                // What the next save writes reads back as the same value.
                auto const loaded = plain(*p, c.id);
                // The second instance still holds values from earlier cases, so equality here
                // means the save really carried this one.
                load(*fresh, save(*p));
                EXPECT_EQ(plain(*fresh, c.id), loaded);
            }
        }
    }
}

TEST(saved_state, an_id_that_names_no_parameter_changes_nothing_and_is_kept)
{
    auto p = make_processor();
    auto const before = all_values(*p);
    // volume_09 looks like a real id, but the channels end at 8, so it is as unknown as the other.
    load(*p, block_of(R"(<params><PARAM id="no_such_parameter" value="nan"/><PARAM id="volume_09" value="3"/></params>)"));
    EXPECT_EQ(all_values(*p), before);
    // The entry is kept as a child of the parameter tree, which is how it gets into the next save.
    EXPECT_TRUE(p->get_parameter_state().state.getChildWithProperty("id", "no_such_parameter").isValid());
    EXPECT_TRUE(text_of(save(*p)).contains(R"(id="no_such_parameter")"));

    // Kept until the next load, which keeps what it holds instead.
    load(*p, block_of(R"(<params><PARAM id="another_unknown" value="1"/></params>)"));
    EXPECT_FALSE(p->get_parameter_state().state.getChildWithProperty("id", "no_such_parameter").isValid());
    EXPECT_TRUE(text_of(save(*p)).contains(R"(id="another_unknown")"));
    EXPECT_EQ(all_values(*p), before);
}

// ---------------------------------------------------------------------------------------------------
// Blocks that are not states, or not ones to trust

class hostile_block : public testing::Test {
protected:
    // Gives the processor values, names and a stamp that differ from both the defaults and the
    // documents below, then records them. A refused block must leave all three exactly so; a reset
    // to defaults would show as clearly as a load.
    void SetUp() override
    {
        p = make_processor();
        set_plain(*p, "volume_02", -9.0f);
        set_plain(*p, "fx_type_04", 33.0f);
        name_channels(*p, "old ");
        // Not the processor's stamp, so that a load that should not happen shows as a changed stamp.
        p->get_parameter_state().state.setProperty("plugin_version", 5, nullptr);
        values = all_values(*p);
        names = channel_names(*p);
    }

    // Valid only until a block has been accepted: the record is made once per test and is not
    // renewed after a load.
    void expect_unchanged()
    {
        EXPECT_EQ(all_values(*p), values);
        EXPECT_EQ(channel_names(*p), names);
        EXPECT_EQ(static_cast<int>(version_stamp(*p)), 5);
    }

    // The processor's own stamp proves that the load went through. Which values were taken is left
    // to the caller.
    void expect_loaded()
    {
        EXPECT_EQ(static_cast<int>(version_stamp(*p)), processor::version);
        expect_every_parameter_valid(*p);
    }

    std::unique_ptr<processor> p;
    // Recorded at the end of the set-up; expect_unchanged() compares against these and the names.
    std::vector<float> values;
    std::array<juce::String, 8> names;
};

std::string repeat(std::string_view text, int times)
{
    std::string out;
    // Reserved in one go because the deepest document repeats its tag two million times.
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

constexpr std::string_view small_state = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                         R"(<params><PARAM id="volume_02" value="-1.5"/><gui_data bus1_text="A"/></params>)";

TEST_F(hostile_block, headers_that_are_not_a_state_change_nothing)
{
    auto const good = block_of(small_state);
    // Points into the block above, which has to stay alive and unchanged while the cases are cut
    // from it.
    auto const bytes = static_cast<char const*>(good.getData());

    struct header_case {
        char const* what;
        juce::MemoryBlock block;
    };
    auto with_length = [&](juce::uint32 length) { return block_of(small_state, length); };
    auto with_first_byte = [&](char byte) {
        // Works on a copy, so the good block stays as it was for the cases built later.
        auto block = good;
        static_cast<char*>(block.getData())[0] = byte;
        return block;
    };
    std::vector<header_case> cases;
    cases.push_back({"8 bytes, magic and length only", juce::MemoryBlock(bytes, 8)});
    cases.push_back({"another magic number", with_first_byte('W')});
    cases.push_back({"a length of 0", with_length(0)});
    // As a signed 32-bit number this is negative, and so is the next one, which reads as -1. The
    // largest positive length, 0x7fffffff, is treated differently: it reads to the end of the
    // block.
    cases.push_back({"a length of 2^31", with_length(0x80000000u)});
    cases.push_back({"a length of 2^32 - 1", with_length(0xffffffffu)});
    // Twenty bytes end inside the XML declaration, before any element.
    cases.push_back({"a length that cuts the document short", with_length(20)});
    // The header still states the full length. Reading up to the real end finds a document that
    // breaks off, and that is refused.
    cases.push_back({"the first half of the block", juce::MemoryBlock(bytes, good.getSize() / 2)});
    // Starts eight bytes in, so the document's first characters stand where the magic number
    // belongs.
    cases.push_back({"nothing but the text", juce::MemoryBlock(bytes + 8, good.getSize() - 8)});

    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        load(*p, c.block);
        expect_unchanged();
    }
    // A null pointer with a positive size, and a good pointer with a negative or zero size. None
    // may be read.
    p->setStateInformation(nullptr, 100);
    p->setStateInformation(bytes, -1);
    p->setStateInformation(bytes, 0);
    expect_unchanged();
}

TEST_F(hostile_block, a_length_past_the_end_reads_to_the_end_of_the_block)
{
    // The first length is one too many and takes in the closing zero; the second is the largest a
    // signed length can state. In both cases the header overstates the text and the document still
    // loads in full.
    for (juce::uint32 length : {static_cast<juce::uint32>(small_state.size() + 1), 0x7fffffffu}) {
        load(*p, block_of(small_state, length));
        expect_loaded();
        EXPECT_TRUE(holds(*p, "volume_02", -1.5f));
        EXPECT_EQ(name_of_channel(*p, 1), "A");
    }
}

TEST_F(hostile_block, text_that_is_not_utf8_loads_with_replacement_characters)
{
    // U+FFFD, the replacement character, in UTF-8.
    std::string const replacement = "\xef\xbf\xbd";
    struct bytes_case {
        char const* what;
        std::string name_bytes;
        std::string expected_name;
    };
    // A sequence that begins properly and breaks off becomes one replacement: F0 9F gives one.
    // Bytes that cannot belong together are replaced one by one: after ED, the byte A0 would
    // encode a surrogate, so ED A0 80 gives three, and the overlong C0 AF gives two.
    std::array<bytes_case, 5> const cases{{
        {"a Latin-1 byte", "caf\xe9!", "caf" + replacement + "!"},
        {"a lone continuation byte", "a\x80z", "a" + replacement + "z"},
        {"an overlong form", "\xc0\xaf", replacement + replacement},
        {"an encoded surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"a sequence cut short", "x\xf0\x9f", "x" + replacement},
    }};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const text = R"(<params><PARAM id="volume_02" value="-2"/><gui_data bus3_text=")" + c.name_bytes
                          + R"("/></params>)";
        load(*p, block_of(text));
        expect_loaded();
        EXPECT_TRUE(holds(*p, "volume_02", -2.0f));
        EXPECT_EQ(name_of_channel(*p, 3), juce::String::fromUTF8(c.expected_name.data(), static_cast<int>(c.expected_name.size())));
    }

    // A lead byte that ends an unterminated value: the reader would step over the text's end while
    // looking for the closing quote.
    auto const names_before = channel_names(*p);
    // The document never closes its value or its root, so it is refused and the names and volume
    // of the last accepted case stay.
    load(*p, block_of("<params><gui_data bus1_text=\"x\xf0"));
    EXPECT_EQ(channel_names(*p), names_before);
    EXPECT_TRUE(holds(*p, "volume_02", -2.0f));

    // A lead byte as the very last byte of the block, without even the closing zero: the text ends
    // there, and nothing is read beyond the block.
    std::string text(small_state);
    text += '\xf0';
    auto block = block_of(text);
    // Takes off the closing zero. The length in the header now matches the remaining text exactly
    // and the lead byte is the last one that may be read.
    block.setSize(block.getSize() - 1);
    load(*p, block);
    expect_loaded();
    EXPECT_TRUE(holds(*p, "volume_02", -1.5f));
}

TEST_F(hostile_block, documents_beyond_the_bounds_or_outside_the_grammar_change_nothing)
{
    auto nested = [&](int depth) {
        // `depth` elements in all, the root included, with a parameter inside the innermost.
        return "<params>" + repeat("<a>", depth - 1) + R"(<PARAM id="volume_02" value="-1"/>)" + repeat("</a>", depth - 1)
               + "</params>";
    };
    // The root counts as one of the elements, so count - 1 entries go inside it.
    auto elements = [&](int count) {
        return "<params>" + repeat(R"(<PARAM id="volume_02" value="-1"/>)", count - 1) + "</params>";
    };
    // Every attribute has a name of its own and an empty value, so nothing but their number is out
    // of bounds.
    auto attributes = [&](int count) {
        std::string out = "<params><gui_data";
        for (int i = 0; i < count; ++i)
            out += " a" + std::to_string(i) + "=\"\"";
        return out + "/></params>";
    };

    struct document_case {
        char const* what;
        std::string text;
    };
    // All cases run against one processor, and each must leave the recorded state untouched. The
    // over-long text is the bound in spaces plus 17 bytes of tags. In the multiplying DTD each
    // level is ten times the one before: a is 10 characters, d is 10000, and four references to d
    // would make 40000 from a few hundred bytes.
    std::vector<document_case> const cases{
        {"nested far deeper than any stack", "<params>" + repeat("<a>", 2'000'000)},
        {"nested one level too deep", nested(effect_base::max_state_depth + 1)},
        {"one element too many", elements(effect_base::max_state_elements + 1)},
        {"one attribute too many on an element", attributes(effect_base::max_state_attributes_per_element + 1)},
        {"text longer than the bound", "<params>" + std::string(static_cast<std::size_t>(effect_base::max_state_text_bytes), ' ') + "</params>"},
        {"a DTD whose entity refers to itself",
         R"(<!DOCTYPE params [<!ENTITY e "&e;">]><params><gui_data bus1_text="&e;"/></params>)"},
        {"a DTD whose entities multiply",
         R"(<!DOCTYPE params [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
         R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
         R"(<params><gui_data bus1_text="&d;&d;&d;&d;"/></params>)"},
        {"a reference the reader would parse as elements", "<params>&<a><a><a>;</params>"},
        {"a reference with an unknown name", R"(<params><gui_data bus1_text="&nbsp;"/></params>)"},
        {"a comment", R"(<params><!-- note --><PARAM id="volume_02" value="-1"/></params>)"},
        {"a CDATA section", R"(<params><![CDATA[x]]><PARAM id="volume_02" value="-1"/></params>)"},
        {"an unquoted attribute", R"(<params><PARAM id=volume_02 value="-1"/></params>)"},
        {"an unterminated attribute", R"(<params><PARAM id="volume_02 value="-1"/></params>)"},
        {"an unclosed root", R"(<params><PARAM id="volume_02" value="-1"/>)"},
        {"no element at all", "   "},
    };
    for (auto const& c : cases) {
        // Names the case in the output, which matters here because some of the texts are far too
        // long to print.
        SCOPED_TRACE(c.what);
        load(*p, block_of(c.text));
        expect_unchanged();
    }
}

TEST_F(hostile_block, documents_at_the_bounds_load)
{
    // The root, depth - 2 wrappers and the innermost entry make depth levels in all. That entry is
    // not a direct child of the root, so the test looks at volume_03, which is.
    int const depth = effect_base::max_state_depth;
    std::string const deep = "<params>" + repeat("<a>", depth - 2) + R"(<PARAM id="volume_02" value="-1"/>)"
                             + repeat("</a>", depth - 2) + R"(<PARAM id="volume_03" value="-4"/></params>)";
    load(*p, block_of(deep));
    expect_loaded();
    EXPECT_TRUE(holds(*p, "volume_03", -4.0f));

    // References of every kind the plug-in's writer uses, and text between the elements.
    load(*p, block_of(R"(<?xml version="1.0"?><?other?> <params>
        text &amp; more <PARAM id='volume_02' value = "-2.5" />
        <gui_data bus1_text="&lt;&gt;&amp;&quot;&apos;&#233;&#x4E2D;"/></params> trailing <junk)"));
    // Single quotes, spaces around the equals sign, a second processing instruction and unfinished
    // text behind the root are all accepted.
    expect_loaded();
    EXPECT_TRUE(holds(*p, "volume_02", -2.5f));
    // The two numeric references, decimal 233 and hexadecimal 4E2D, arrive as their UTF-8 bytes.
    EXPECT_EQ(name_of_channel(*p, 1), juce::String(juce::CharPointer_UTF8("<>&\"'\xc3\xa9\xe4\xb8\xad")));
}

TEST_F(hostile_block, the_text_check_accepts_every_state_and_program_the_plugin_writes)
{
    for (int i = 0; i < p->getNumPrograms(); ++i) {
        auto const text = factory_presets[static_cast<std::size_t>(i)].text;
        EXPECT_TRUE(effect_base::is_acceptable_state_text(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))))
            << "program " << i;
        p->setCurrentProgram(i);
        auto const saved = save(*p);
        // Takes the text out of the block the way a load does, so this covers the header as well
        // as the grammar.
        auto const saved_text = effect_base::state_text_of_block(saved.getData(), static_cast<int>(saved.getSize()));
        ASSERT_TRUE(saved_text.has_value()) << "after program " << i;
        EXPECT_TRUE(effect_base::is_acceptable_state_text(*saved_text)) << "after program " << i;
    }
}

// The plug-in's own saves and programs are read in place, without the framework's element tree.
TEST_F(hostile_block, every_state_and_program_the_plugin_writes_is_in_the_plain_form)
{
    for (int i = 0; i < p->getNumPrograms(); ++i) {
        auto const text = factory_presets[static_cast<std::size_t>(i)].text;
        EXPECT_TRUE(read_plain_state(text, "gui_data").has_value()) << "program " << i;
        p->setCurrentProgram(i);
        name_channels(*p, "name ");
        auto const saved = save(*p);
        // Skips the 8 bytes of magic and length and leaves out the closing zero, hence 9 off the
        // size. The view points into the saved block, which has to outlive it.
        std::string_view const saved_text(static_cast<char const*>(saved.getData()) + 8, saved.getSize() - 9);
        auto const plain = read_plain_state(saved_text, "gui_data");
        ASSERT_TRUE(plain.has_value()) << "after program " << i << ": " << saved_text.substr(0, 300);
        // At least as many entries as parameters, not exactly as many: ids that name no parameter
        // are kept and add to the count.
        EXPECT_GE(plain->entries.size(), p->getParameters().size()) << "after program " << i;
        ASSERT_TRUE(plain->gui.has_value());
        EXPECT_EQ(plain->find(*plain->gui, "bus3_text"), std::optional<std::string_view>("name 3"));
    }
}

// A block the plug-in reads in place must load exactly as the framework's element tree would load it:
// values, kept entries, root properties and names, so the saves that follow match byte for byte.
TEST(saved_state, reading_in_place_loads_what_the_element_tree_loads)
{
    // Gathers forms on which two readers could easily disagree: numbers that overflow, carry
    // spaces or are not numbers, an id listed twice, value before id, tags in capitals, a second
    // editor element, an entry without an id, attributes without a space between them, an empty
    // root and text after the root.
    auto const odd_documents = std::to_array<std::string>({
        R"(<params a="1" plugin_version="3"><PARAM id="volume_02" value="nan"/><PARAM id="volume_03" value="inf"/>)"
        R"(<PARAM id="volume_04" value="-1e400"/><PARAM id="volume_05" value=" 0.25 "/><PARAM id="volume_06" value=""/>)"
        R"(<PARAM id="volume_07" value="abc"/><PARAM id="volume_08"/><PARAM id="volume_08" value="-3"/></params>)",
        R"(<?xml version="1.0"?>  <PARAMS><entry value='-2.5' id='volume_02'/><gui_data bus2_text="two" extra="x"/>)"
        R"(<GUI_DATA bus3_text="not the editor's"/><PARAM id="retired" value="1" note="kept"/><PARAM value="4"/>)"
        R"(<PARAM id="fx_type_03" value="12"></PARAM><PARAM id="pan_01"value="0.5"/></PARAMS>)",
        R"(<other bus1_text="ignored"><gui_data bus1_text="named"/><PARAM id="volume_02" value="-4"/></other>)",
        R"(<params/>)",
        R"(<params><PARAM id="volume_02" value="-6"/></params> trailing text the reader never reaches)",
    });
    std::vector<std::string> documents(odd_documents.begin(), odd_documents.end());
    {
        auto source = make_processor();
        for (int i : {3, 11, 12, 21}) {
            // Each of the four programs contributes two documents, its own text and what the
            // processor saves after loading it. With the five above that makes 13.
            documents.emplace_back(factory_presets[static_cast<std::size_t>(i)].text);
            source->setCurrentProgram(i);
            name_channels(*source, "program " + juce::String(i) + " ");
            auto const saved = save(*source);
            documents.emplace_back(static_cast<char const*>(saved.getData()) + 8, saved.getSize() - 9);
        }
    }

    for (auto const& text : documents) {
        SCOPED_TRACE(text.substr(0, 160));
        // Without this the comparison could pass for the wrong reason: for a document that
        // read_plain_state declines, it would say nothing about reading in place.
        EXPECT_TRUE(read_plain_state(text, "gui_data").has_value());
        std::array<std::unique_ptr<processor>, 2> loaded{make_processor(), make_processor()};
        for (auto& each : loaded) {
            // Something to keep or replace: a program with a retired entry, names and a stamp.
            each->setCurrentProgram(11);
            name_channels(*each, "old ");
            each->get_parameter_state().state.setProperty("plugin_version", 5, nullptr);
        }
        // The reference goes through the framework's element tree; the second instance gets the
        // same text as a block.
        load_xml(*loaded[0], juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        load(*loaded[1], block_of(text));
        EXPECT_EQ(all_values(*loaded[1]), all_values(*loaded[0]));
        EXPECT_EQ(channel_names(*loaded[1]), channel_names(*loaded[0]));
        // The saves also carry kept entries, root properties and extra editor data, which the two
        // comparisons above do not see.
        EXPECT_EQ(save(*loaded[1]), save(*loaded[0]));
    }
}

// Seeded and bounded by count: the same blocks on every run.
TEST_F(hostile_block, mutated_and_random_blocks_never_leave_an_invalid_parameter)
{
    p->setCurrentProgram(21);
    name_channels(*p, "name ");
    auto const base = save(*p);
    // A real saved state thinned to every 20th entry, every kind of parameter among them, and its
    // names, so that each load stays quick.
    auto state = juce::AudioProcessor::getXmlFromBinary(base.getData(), static_cast<int>(base.getSize()));
    ASSERT_NE(state, nullptr);
    // Runs from the last child to the first, so that a removal does not shift the indices still to
    // come.
    for (int c = state->getNumChildElements() - 1; c >= 0; --c)
        if (c % 20 != 0 && !state->getChildElement(c)->hasTagName("gui_data"))
            state->removeChildElement(state->getChildElement(c), true);
    auto const base_text = state->toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
    auto const probes = probes_of(*p);

    // Every choice below draws from this one generator, so adding, removing or reordering a draw
    // changes all blocks after it. A failure is reproduced by its block number only while the
    // draws stay as they are.
    std::mt19937 random(20240611u);
    // A number from 0 to n - 1. Zero is handled apart because n - 1 would wrap around to the
    // largest value of the unsigned type.
    auto below = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto byte = [&] { return static_cast<char>(below(256)); };

    // Fragments that steer a mutation or a random document into the paths a loader has to get right.
    constexpr std::array<std::string_view, 32> fragments{{
        "<params>", "</params>", "<PARAMS>", "<PARAM id=\"volume_02\" value=\"", "<PARAM id=\"fx_type_05\" value=\"",
        "<PARAM id=\"in_selection_03\" value=\"", "<PARAM id=\"nope\" value=\"", "\"/>", "<gui_data bus1_text=\"",
        "<GUI_DATA extra=\"", "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "4294967296", "-0", "&amp;", "&#",
        "&#x110000;", ";", "<!DOCTYPE a [<!ENTITY e \"&e;\">]>", "<!--", "<![CDATA[", "<?", "<a>", "</a>", "\xf0",
        "\xc0\xaf", "\"", ">"}};
    auto fragment = [&] { return std::string(fragments[below(fragments.size())]); };

    // Every third mutation only swaps values, which mostly keeps the document loadable.
    auto mutate = [&](std::string text, bool values_only) {
        // One to four edits, each working on the result of the one before.
        int const edits = 1 + static_cast<int>(below(4));
        for (int e = 0; e < edits; ++e) {
            // May equal the size, so text can be added at the very end, but never exceeds it:
            // erase and insert throw for a position past the end. The bound is taken afresh for
            // each edit because the length changes.
            auto const at = below(text.size() + 1);
            switch (values_only ? 4 : below(6)) {
            case 0: // flip bytes
                // The check for empty text is needed since an earlier edit may have cut everything
                // away, which leaves no byte to write to.
                for (std::size_t i = 0, n = 1 + below(8); i < n && !text.empty(); ++i)
                    text[below(text.size())] = byte();
                break;
            case 1: // drop a range
                // The count may reach past the end; erase then stops there.
                text.erase(at, below(64));
                break;
            case 2: // duplicate a range
                // The piece is copied out before it is inserted, so growing the text does not
                // disturb it.
                text.insert(at, text.substr(below(text.size() + 1), below(256)));
                break;
            case 3: // insert a fragment
                text.insert(at, fragment());
                break;
            case 4: { // replace the value of an entry
                // Searches from a random point so that any entry can be hit. If no entry follows,
                // the edit does nothing.
                auto const value = text.find("value=\"", below(text.size() + 1));
                if (value != std::string::npos) {
                    auto const start = value + 7;
                    // Replaces everything up to the closing quote. Where an earlier edit has
                    // removed that quote, find gives npos, the count becomes huge, and replace
                    // goes on to the end of the text.
                    text.replace(start, text.find('"', start) - start, fragment());
                }
                break;
            }
            default: // cut the text short
                // The position is at most the size, so this only ever shortens.
                text.resize(at);
                break;
            }
        }
        return text;
    };

    constexpr int mutated_blocks = 900;
    constexpr int random_documents = 1200;
    constexpr int random_blocks = 600;
    // Blocks 0 to 899 are mutations of a real state, 900 to 2099 are documents put together from
    // fragments, and 2100 to 2699 are plain bytes. The number in a failure message tells which
    // kind it was.
    for (int i = 0; i < mutated_blocks + random_documents + random_blocks; ++i) {
        juce::MemoryBlock block;
        if (i < mutated_blocks) {
            block = block_of(mutate(base_text, i % 3 == 0));
            // The second 32-bit word is the length field; the magic number stays, so the block
            // still gets past the first check.
            if (below(8) == 0) // a wrong length now and then
                static_cast<juce::uint32*>(block.getData())[1] = static_cast<juce::uint32>(random());
        } else if (i < mutated_blocks + random_documents) {
            std::string text;
            // Up to 39 pieces, about three quarters of them fragments, so that many documents get
            // some way into the reader before they fail.
            for (std::size_t n = below(40); n > 0; --n)
                text += below(4) == 0 ? std::string(1, byte()) : fragment();
            block = block_of(text);
        } else {
            std::string bytes(below(64), '\0');
            for (auto& b : bytes)
                b = byte();
            // Half of the byte strings get a proper header and reach the text check; the others
            // have to fail on the header or the size.
            block = below(2) == 0 ? block_of(bytes) : juce::MemoryBlock(bytes.data(), bytes.size());
        }
        // All blocks go into the same processor, so a bad value left by one would still be there
        // to be found. Stopping at the first failure keeps the reported number that of the block
        // that caused it.
        load(*p, block);
        ASSERT_TRUE(every_parameter_valid(probes)) << "after block " << i;
    }
}

// ---------------------------------------------------------------------------------------------------
// Saving

TEST(saving, the_same_state_gives_the_same_bytes)
{
    auto p = make_processor();
    p->setCurrentProgram(18);
    set_plain(*p, "volume_04", -0.37f);
    set_plain(*p, "eq4x_band1_freq_02", 61.123f);
    name_channels(*p, "n");

    auto const first = save(*p);
    EXPECT_EQ(save(*p), first) << "saved twice";

    // Loading its own save must not add, drop or reorder entries in the tree, since any of these
    // would change the bytes.
    load(*p, first);
    EXPECT_EQ(save(*p), first) << "saved, loaded into the same instance, saved";

    auto fresh = make_processor();
    load(*fresh, first);
    EXPECT_EQ(save(*fresh), first) << "saved, loaded into a fresh instance, saved";
}

TEST(saving, every_parameter_anywhere_in_its_range_saves_back_to_the_same_bytes)
{
    // Values a host may send: any normalised position, so skewed ranges are hit off their grid too.
    auto p = make_processor();
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> position(0.0f, 1.0f);
    for (auto* each : p->getParameters())
        each->setValueNotifyingHost(position(random));

    auto const first = save(*p);
    EXPECT_EQ(save(*p), first);
    load(*p, first);
    EXPECT_EQ(save(*p), first);
    auto fresh = make_processor();
    load(*fresh, first);
    // Compared with exact equality: if the text of a number lost even its last bit, the fresh
    // instance would hold another value.
    EXPECT_EQ(all_values(*fresh), all_values(*p));
    EXPECT_EQ(save(*fresh), first);
}

TEST(saving, every_saved_parameter_carries_its_value_after_any_program_or_default_entry)
{
    // Programs list entries without a value ("to default"); the framework writes such an entry back
    // without one unless the loader fills it in.
    auto p = make_processor();
    // Assertions in here leave only the lambda, so after a failed one the next program is still
    // checked; the argument says which program it was.
    auto check = [&](std::string const& after) {
        auto const saved = save(*p);
        auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        ASSERT_NE(xml, nullptr) << after;
        int params = 0;
        for (auto* child : xml->getChildWithTagNameIterator("PARAM")) {
            ++params;
            EXPECT_TRUE(child->hasAttribute("value")) << after << ": " << child->getStringAttribute("id");
        }
        // Ids a program lists that name no parameter (retired ones) are kept as well.
        EXPECT_GE(params, static_cast<int>(p->getParameters().size())) << after;
    };
    for (int program = 0; program < p->getNumPrograms(); ++program) {
        p->setCurrentProgram(program);
        check("program " + std::to_string(program));
    }
    // Both entries are listed without a value. The save must still give them one, and volume_02
    // must stand at its default of 0.
    load(*p, block_of(R"(<params><PARAM id="pan_04"/><PARAM id="volume_02"/></params>)"));
    check("a state with entries without a value");
    EXPECT_EQ(plain(*p, "volume_02"), 0.0f);
}

// The block the framework's own route writes: the parameter tree's elements with the editor's data as
// the last child, on one line.
juce::MemoryBlock framework_save(processor& p)
{
    // copyState() first writes the parameters' current values into the live tree. Calling this
    // before the plug-in's own save would therefore do part of that save's work.
    auto xml = p.get_parameter_state().copyState().createXml();
    if (auto gui = p.get_gui_data().createXml())
        *xml->createNewChildElement(p.get_gui_data().getType().toString()) = *gui;
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

TEST(saving, writes_the_bytes_the_framework_writes)
{
    struct state_case {
        char const* what;
        // Brings a new processor into the state to be saved. Some of these capture the generator
        // by reference, so it is declared ahead of the table and outlives it.
        std::function<void(processor&)> set;
    };
    std::mt19937 random(11u);
    std::uniform_real_distribution<float> position(0.0f, 1.0f);
    std::vector<state_case> const cases{
        {"a fresh instance", [](processor&) {}},
        {"every parameter anywhere in its range",
         [&](processor& p) {
             for (auto* each : p.getParameters())
                 each->setValueNotifyingHost(position(random));
         }},
        {"program 12 with its retired ids kept", [](processor& p) { p.setCurrentProgram(12); }},
        {"names that need escaping",
         [](processor& p) {
             auto& gui = p.get_gui_data();
             gui.setProperty("bus1_text", "\"Lead\" & <Bass> 'x'", nullptr);
             gui.setProperty("bus2_text", "two\nlines\r\tand a tab", nullptr);
             gui.setProperty("bus3_text", juce::String::fromUTF8("K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x8e\xb8"), nullptr);
             gui.setProperty("bus4_text", "`^ plain ASCII the escaper passes: .,;:-()_+=?!$#@[]/|*%~{}'\\", nullptr);
         }},
        {"a loaded document's root attributes, unknown entries and extra editor data",
         [](processor& p) {
             load(p, block_of(R"(<params plugin_version="7" note="a&amp;b"><PARAM id="volume_03" value="-2"/>)"
                              R"(<KEPT id="later" value="x&lt;y" n="1"/><PARAM id="gone"/>)"
                              R"(<gui_data bus5_text="five" layout="&#233;"/></params>)"));
         }},
        {"numbers of every kind in the tree",
         [](processor& p) {
             auto& tree = p.get_parameter_state().state;
             tree.setProperty("whole", 3, nullptr);
             tree.setProperty("wide", static_cast<juce::int64>(1) << 40, nullptr);
             tree.setProperty("flag", true, nullptr);
             tree.setProperty("tiny", 1.0e-7, nullptr);
             tree.setProperty("huge", 2.5e9, nullptr);
             tree.setProperty("third", 1.0 / 3.0, nullptr);
         }},
        {"binary data, which goes under a base64 name",
         [](processor& p) {
             char const bytes[] = {1, 2, 3};
             p.get_gui_data().setProperty("blob", juce::var(juce::MemoryBlock(bytes, sizeof bytes)), nullptr);
         }},
    };
    for (auto const& c : cases) {
        // A new instance for each case, so that properties planted by one do not turn up in the
        // next.
        auto p = make_processor();
        c.set(*p);
        // Ours first: the framework's route writes the parameters' values into the tree before it
        // copies it, and ours has to do the same by itself.
        auto const ours = save(*p);
        auto const expected = framework_save(*p);
        EXPECT_EQ(ours, expected) << c.what << ":\n" << text_of(ours) << "\nnot\n" << text_of(expected);
    }
}

TEST(saving, the_message_loop_leaves_the_parameter_tree_to_the_save_while_automation_plays)
{
    // While a host moves every parameter from its audio thread, the message loop's timers write nothing
    // into the parameter tree: a flush there walks every parameter's mark of a pending value, which
    // shares a cache line with the value the audio thread writes, and takes those lines from it after
    // every tick. A save still carries every value the parameters hold, in the framework's bytes.
    struct tree_writes final : juce::ValueTree::Listener {
        // Counts changes to any property in the tree, entries below the root included.
        int count = 0;
        void valueTreePropertyChanged(juce::ValueTree&, juce::Identifier const&) override { ++count; }
    };
    auto p = make_processor();
    // A second handle on the same data, not a copy of it. The listener is registered with this
    // handle, so the handle has to stay alive for as long as writes are to be counted.
    auto tree = p->get_parameter_state().state;
    tree_writes writes;
    tree.addListener(&writes);
    std::thread audio([&p] {
        std::mt19937 random(23u);
        std::uniform_real_distribution<float> position(0.0f, 1.0f);
        for (auto* each : p->getParameters())
            each->setValueNotifyingHost(position(random));
    });
    // Joined before the message loop runs: all values are in place by then, and the random moves
    // do not overlap with the checks.
    audio.join();
    // Three times the period the framework's flush timer starts with.
    message_loop::run_for(300);
    // Taken off before the save, which does write the values into the tree and must not be
    // counted.
    tree.removeListener(&writes);
    EXPECT_EQ(writes.count, 0) << "entries written by the message loop";

    auto const saved = save(*p);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    int checked = 0;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM")) {
        auto const id = child->getStringAttribute("id");
        // A kept entry that names no parameter has no value to compare with.
        if (p->get_parameter_state().getParameter(id) == nullptr)
            continue;
        ++checked;
        // Read as a double and narrowed to float, it must give exactly the held value.
        EXPECT_EQ(static_cast<float>(child->getDoubleAttribute("value")), plain(*p, id)) << id;
    }
    // Guards against a save that leaves parameters out: the loop alone would pass with no entries
    // at all.
    EXPECT_EQ(checked, p->getParameters().size());
    EXPECT_EQ(saved, framework_save(*p));
}

TEST(saving, the_block_holds_the_document_on_one_line_with_its_length_and_a_closing_zero)
{
    auto p = make_processor();
    auto const block = save(*p);
    // Also protects the subtractions below, which are unsigned and would wrap for a shorter block.
    ASSERT_GT(block.getSize(), 9u);
    auto const* bytes = static_cast<unsigned char const*>(block.getData());
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), block_magic);
    // The stated length covers the text alone, without the 8 bytes of header and the closing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    std::string_view const text(reinterpret_cast<char const*>(bytes + 8), block.getSize() - 9);
    EXPECT_TRUE(text.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
    EXPECT_EQ(text.find('\n'), std::string_view::npos);
}

// ---------------------------------------------------------------------------------------------------
// Factory programs

TEST(programs, program_zero_layers_on_what_is_set)
{
    auto p = make_processor();
    set_plain(*p, "volume_01", -6.0f);
    set_plain(*p, "in_selection_01", 3.0f);
    // Set away from the program's own value, as is the line before, so that the two checks for 1
    // below can only pass if the program was applied.
    set_plain(*p, "out_selection_01", 0.0f);
    name_channels(*p, "x");
    p->setCurrentProgram(0);
    EXPECT_EQ(plain(*p, "volume_01"), -6.0f);
    EXPECT_EQ(plain(*p, "in_selection_01"), 1.0f);
    EXPECT_EQ(plain(*p, "out_selection_01"), 1.0f);
    for (auto const& name : channel_names(*p))
        EXPECT_EQ(name, "");
}

TEST(programs, program_eight_names_five_channels_and_the_passthrough)
{
    auto p = make_processor();
    // Names every channel first; the sixth and eighth must then end up empty, not keep their old
    // name.
    name_channels(*p, "x");
    p->setCurrentProgram(8);
    std::array<juce::String, 8> const expected{"Left", "Right", "Mid", "Side", "All", "", "Passhtrough", ""};
    EXPECT_EQ(channel_names(*p), expected);
}

TEST(programs, every_program_sets_exactly_what_it_lists)
{
    // Per program: "PARAM" entries in all, and how many of them set an effect to a value.
    struct row {
        int entries;
        // Counts entries that carry a value and belong to an effect, plus the retired ids, which
        // all count here. Program 11 lists 24 entries, 19 of them counted, reverb_mod_wave_01
        // included.
        int effect_settings;
    };
    constexpr std::array<row, 26> rows{{
        {2, 0},     {16, 0},  {2, 0},   {2, 0},   {16, 0},  {23, 6},  {4, 1},    {10, 0},  {27, 0},
        {10, 5},    {43, 29}, {24, 19}, {52, 44}, {54, 36}, {66, 41}, {14, 8},   {58, 40}, {87, 47},
        {103, 59},  {96, 48}, {72, 33}, {117, 63}, {39, 27}, {58, 31}, {21, 18}, {26, 22},
    }};
    // Used only to look up ids, ranges and indices; nothing is loaded into it.
    auto reference = make_processor();
    // Index of the first parameter that belongs to an effect. Parameters below it belong to the
    // mixer and do not count as effect settings.
    auto const mixer_parameters = static_cast<int>(parameters::first_slot<parameters::consoles_type>);

    for (std::size_t program = 0; program < rows.size(); ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        auto const entries = entries_of_program(program);
        int effect_settings = 0;
        for (auto const& entry : entries) {
            auto* found = reference->get_parameter_state().getParameter(entry.id);
            if (found == nullptr) {
                EXPECT_TRUE(is_retired_id(program, entry.id)) << entry.id << " names no parameter";
                ++effect_settings;
                continue;
            }
            if (entry.value && found->getParameterIndex() >= mixer_parameters)
                ++effect_settings;
            if (!entry.value)
                continue;
            // Inside the range and on its step, so that the program means what it says.
            auto const& range = found->getNormalisableRange();
            auto const value = *entry.value;
            EXPECT_TRUE(value >= range.start && value <= range.end)
                << entry.id << " = " << value << " outside " << range.start << " .. " << range.end;
            // The grid is computed in float: a hundredth of a step, or a few ulps of the range's size.
            auto const scale = std::max({1.0f, std::abs(range.start), std::abs(range.end)});
            EXPECT_NEAR(range.snapToLegalValue(value), value, std::max(0.01f * range.interval, 1e-6f * scale))
                << entry.id << " = " << value << " off the step " << range.interval;
        }
        EXPECT_EQ(static_cast<int>(entries.size()), rows[program].entries);
        EXPECT_EQ(effect_settings, rows[program].effect_settings);

        // Loaded over another program, with every parameter it lists pushed to the far end of its
        // range: each listed one takes its value or its default, and every other one stays.
        auto p = make_processor();
        // Half the table away, so it is never the program under test: program 0 follows 13, and 13
        // follows 0.
        p->setCurrentProgram(static_cast<int>((program + 13) % rows.size()));
        for (auto const& entry : entries)
            if (auto* found = p->get_parameter_state().getParameter(entry.id))
                found->setValueNotifyingHost(found->getValue() < 0.5f ? 1.0f : 0.0f);
        // Taken after the push, so each listed parameter starts far from where it was and a
        // program that skips one is caught.
        auto const before = all_values(*p);
        p->setCurrentProgram(static_cast<int>(program));
        auto after = all_values(*p);
        int set = 0;
        for (auto const& entry : entries) {
            if (auto* found = p->get_parameter_state().getParameter(entry.id)) {
                auto const& range = found->getNormalisableRange();
                // An entry without a value expects the default, taken from the normalised scale to
                // plain units and snapped to the step.
                auto const expected = entry.value ? snapped(*p, entry.id, *entry.value)
                                                  : range.snapToLegalValue(range.convertFrom0to1(found->getDefaultValue()));
                EXPECT_TRUE(holds(*p, entry.id, expected));
                // Once a listed parameter has been checked, its slot is set back to the earlier
                // value. What still differs in the final comparison is a parameter the program
                // does not list.
                after[static_cast<std::size_t>(found->getParameterIndex())] = before[static_cast<std::size_t>(found->getParameterIndex())];
                ++set;
            }
        }
        EXPECT_EQ(after, before) << "a parameter the program does not list changed";
        if (program == 19) {
            // Equal to this program's entry count in the table above, so each of its entries names
            // a parameter.
            EXPECT_EQ(set, 96);
        }
        EXPECT_EQ(p->getCurrentProgram(), static_cast<int>(program));
        EXPECT_EQ(static_cast<int>(version_stamp(*p)), processor::version);
    }
}

TEST(programs, program_eleven_sets_the_reverb_and_passes_over_the_retired_id)
{
    auto p = make_processor();
    auto const before = all_values(*p);
    p->setCurrentProgram(11);
    // The id is in the program's text but names no parameter. The checks that follow show that the
    // other entries load all the same.
    EXPECT_EQ(p->get_parameter_state().getParameter("reverb_mod_wave_01"), nullptr);
    EXPECT_EQ(plain(*p, "fx_type_01"), 50.0f);
    EXPECT_TRUE(holds(*p, "reverb_decay_01", 12133.0f));
    EXPECT_TRUE(holds(*p, "reverb_size_01", snapped(*p, "reverb_size_01", 72.8f)));
    // The listed number is off the parameter's grid by a float's rounding, so it is snapped before
    // the comparison.
    EXPECT_TRUE(holds(*p, "reverb_mod_freq_01", snapped(*p, "reverb_mod_freq_01", 0.39200002f)));
    EXPECT_NE(all_values(*p), before);
    EXPECT_EQ(name_of_channel(*p, 1), "Wet");
    EXPECT_EQ(name_of_channel(*p, 2), "Dry");
}

TEST(programs, names_and_the_current_index)
{
    auto p = make_processor();
    EXPECT_EQ(p->getProgramName(25), "FX: Chorus Became Delay");
    EXPECT_EQ(p->getProgramName(23), "FX: Shimmer Reverb");
    p->setCurrentProgram(7);
    EXPECT_EQ(p->getCurrentProgram(), 7);
}

TEST(programs, shimmer_shifts_an_octave_each_way_and_darkness_is_long_and_dark)
{
    auto p = make_processor();
    p->setCurrentProgram(23);
    EXPECT_EQ(plain(*p, "soundtouch_semitones_01"), -12.0f);
    EXPECT_EQ(plain(*p, "soundtouch_semitones_02"), 12.0f);

    p->setCurrentProgram(17);
    // Both channels carry the effect. The bound on the low-pass is 2 kHz as a note number, 69 + 12
    // * log2(2000 / 440) = 95.2131; 20 kHz would be about 135.
    for (char const* channel : {"01", "02"}) {
        SCOPED_TRACE(channel);
        juce::String const suffix = juce::String("_") + channel;
        EXPECT_GE(plain(*p, "fdnverb_time" + suffix), 450.0f);
        EXPECT_GE(plain(*p, "fdnverb_feedback" + suffix), 80.0f);
        // Low-passed well below the default's 20 kHz: under 2 kHz as a note number.
        EXPECT_LT(plain(*p, "fdnverb_lopass" + suffix), 95.2131f);
    }
}

} // namespace
