/*
 * Checks that slot numbers, parameter ids and the live processor agree with one another. Some
 * tests look at the slot table alone, others build the whole plug-in through createPluginFilter
 * and look its parameters up by id, and the last binds a table to a small hand-made state. Values
 * mostly take the host's path: text becomes a normalised 0..1 value, then the parameter's own
 * units, and a set value is read back through the bound atomic. Family lookups count channels from
 * 0, while ids count them from 01.
 */
#include "parameters/binding.h"
#include "parameters/families.h"
#include "parameters/layout.h"
#include "parameters/parameter_types.h"
#include "plugin/processor.h"
#include "support/bare_processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

namespace fam = qelm::parameters;

// The state reference is taken from the processor, so p has to stay declared before it: members
// are initialised in this order.
struct layout_fixture : testing::Test {
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    juce::AudioProcessorValueTreeState& state = p->get_parameter_state();

    juce::RangedAudioParameter& parameter(char const* id)
    {
        auto* found = state.getParameter(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
};

TEST(family_slots, mixer_slots_stand_where_the_layout_puts_them)
{
    struct case_ {
        std::size_t slot;
        char const* id;
    };
    case_ const cases[] = {
        {0, "routing"},         {1, "in_selection_01"}, {8, "in_selection_08"}, {9, "out_selection_01"},
        {17, "mixer_sends"},    {26, "fx_type_01"},      {42, "volume_01"},      {98, "global_volume"},
    };
    for (auto const& c : cases)
        EXPECT_STREQ(fam::slot_id(c.slot), c.id) << c.slot;

    // Evaluated at compile time, so a shifted slot stops the build. A per-channel family adds the
    // channel to its first slot: volume_01 stands at 42, hence channel 7, volume_08, at 42 + 7 =
    // 49.
    static_assert(fam::first_slot<fam::routing> == 0);
    static_assert(fam::slot_of<fam::fx_type>(0) == 26);
    static_assert(fam::slot_of<fam::volume>(7) == 49);
    static_assert(fam::slot_of<fam::global_volume>(5) == 98, "a global family ignores the channel");
    static_assert(std::is_same_v<fam::value_type_of<fam::routing>, int>);
    static_assert(std::is_same_v<fam::value_type_of<fam::mute_solo>, int>);
    static_assert(std::is_same_v<fam::value_type_of<fam::global_volume>, float>);
}

TEST(family_slots, every_id_is_unique)
{
    std::set<std::string> ids;
    for (std::size_t slot = 0; slot < fam::slot_count; ++slot)
        EXPECT_TRUE(ids.insert(fam::slot_id(slot)).second) << fam::slot_id(slot);
}

TEST_F(layout_fixture, parameters_enter_the_state_in_slot_order)
{
    auto const& parameters = p->getParameters();
    // Has to be fatal, since the loop below indexes the list by slot.
    ASSERT_EQ(static_cast<std::size_t>(parameters.size()), fam::slot_count);
    for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
        auto const* with_id = dynamic_cast<juce::AudioProcessorParameterWithID const*>(parameters[static_cast<int>(slot)]);
        ASSERT_NE(with_id, nullptr);
        EXPECT_EQ(with_id->paramID, fam::slot_id(slot));
        EXPECT_EQ(with_id->name, with_id->paramID);
        EXPECT_EQ(with_id->getVersionHint(), 0);
    }
}

TEST_F(layout_fixture, choice_lists)
{
    auto& fx = dynamic_cast<juce::AudioParameterChoice&>(parameter("fx_type_03"));
    // The length is part of the value mapping: index i normalises to i / 74, so a longer list
    // would change which entry a stored normalised value selects.
    ASSERT_EQ(fx.choices.size(), 75);
    EXPECT_EQ(fx.choices[53], ":Reverb Qelm TurboZerb");
    EXPECT_EQ(fx.choices[56], ":Reverb Qelm TurboMyrtok MFX");
    EXPECT_EQ(fx.choices[57], "future choice");
    EXPECT_EQ(fx.choices[74], "future choice");

    auto& routing = dynamic_cast<juce::AudioParameterChoice&>(parameter("routing"));
    ASSERT_EQ(routing.choices.size(), 10);
    EXPECT_EQ(routing.getIndex(), 0);
    EXPECT_EQ(routing.choices[0], "[x8]");
    // The text yields a normalised value, which convertFrom0to1 turns back into an index: entry 1
    // of ten travels as 1/9. The cast is needed because the concrete class hides getValueForText.
    EXPECT_EQ(routing.convertFrom0to1(static_cast<juce::AudioProcessorParameter&>(routing).getValueForText("[x4] x 2")), 1.0f);
    EXPECT_EQ(routing.convertFrom0to1(static_cast<juce::AudioProcessorParameter&>(routing).getValueForText("2")), 2.0f);
}

TEST_F(layout_fixture, ranges_and_defaults)
{
    struct case_ {
        char const* id;
        float start, end, interval, skew, default_value;
    };
    case_ const cases[] = {
        {"volume_05", -50.0f, 12.0f, 0.01f, 1.3f, 0.0f},
        {"fx_mix_05", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f},
        {"dry_balance_02", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f},
        {"global_volume", -20.0f, 20.0f, 0.01f, 1.0f, 0.0f},
        {"mute_solo_02", 0.0f, 15.0f, 1.0f, 1.0f, 0.0f},
        {"mixer_sends", 0.0f, 65535.0f, 1.0f, 1.0f, 0.0f},
        {"in_selection_03", 0.0f, 65535.0f, 1.0f, 1.0f, 0.0f},
    };
    for (auto const& c : cases) {
        auto& p = parameter(c.id);
        auto const& range = p.getNormalisableRange();
        EXPECT_EQ(range.start, c.start) << c.id;
        EXPECT_EQ(range.end, c.end) << c.id;
        EXPECT_EQ(range.interval, c.interval) << c.id;
        EXPECT_EQ(range.skew, c.skew) << c.id;
        EXPECT_FALSE(range.symmetricSkew) << c.id;
        // convertFrom0to1 also snaps to the interval, which absorbs the rounding of the skewed
        // conversion before this exact comparison.
        EXPECT_EQ(p.convertFrom0to1(p.getDefaultValue()), c.default_value) << c.id;
    }
}

TEST_F(layout_fixture, value_texts_both_ways)
{
    struct case_ {
        char const* id;
        float normalised;
        char const* text;
    };
    // Decimals follow the interval: 0.01 shows two, 0.001 three, 1 none. For volume_05 the skew
    // comes first: 0.5^(1/1.3) = 0.587 of the 62 wide range is 36.38, and -50 + 36.38 = -13.62.
    case_ const cases[] = {
        {"volume_05", 0.5f, "-13.62"},
        {"volume_05", 1.0f, "12.00"},
        {"fx_mix_01", 1.0f, "100.000"},
        {"pan_02", 0.0f, "-100.00"},
        {"mute_solo_02", 1.0f, "15"},
        {"routing", 1.0f / 9.0f, "[x4] x 2"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parameter(c.id).getText(c.normalised, 64), c.text) << c.id;

    struct typed {
        char const* id;
        char const* text;
        float value;
    };
    // Integer parameters drop the fraction and are held to their range. A choice reads "1e10" as a
    // real number and is held to its last index, 74, whereas the integer reader tested below stops
    // at the "e".
    typed const typed_cases[] = {
        {"mixer_sends", "99999999999", 65535.0f}, // far past int: held, not overflowed
        {"mixer_sends", "-99999999999", 0.0f},
        {"mute_solo_03", "7", 7.0f},
        {"in_selection_02", "12.9", 12.0f},
        {"fx_type_01", "1e10", 74.0f},
        {"fx_type_01", ":Pitch Naive", 47.0f},
    };
    for (auto const& c : typed_cases) {
        auto& p = parameter(c.id);
        auto& base = static_cast<juce::AudioProcessorParameter&>(p);
        EXPECT_EQ(p.convertFrom0to1(base.getValueForText(c.text)), c.value) << c.id << " <- " << c.text;
    }
}

TEST(int_text, reads_the_leading_whole_number_held_to_int)
{
    struct case_ {
        char const* text;
        int value;
    };
    // Reading stops at the first character that cannot belong to a whole number, so "1e10" gives
    // 1. Text without leading digits gives 0, and numbers beyond int stop at its limits instead of
    // wrapping.
    case_ const cases[] = {
        {"42", 42},  {" -7", -7}, {"+3", 3},   {"1.9", 1},     {"1e10", 1},
        {"abc", 0},  {"", 0},     {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (auto const& c : cases)
        EXPECT_EQ(qelm::detail::saturating_int_from_text(c.text), c.value) << c.text;
}

TEST_F(layout_fixture, binding_points_every_slot_at_its_own_raw_value)
{
    std::set<std::atomic<float>*> seen;
    for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
        auto* source = p->params().source(slot);
        ASSERT_EQ(source, state.getRawParameterValue(fam::slot_id(slot))) << fam::slot_id(slot);
        // A failed insert means that two slots share one atomic.
        EXPECT_TRUE(seen.insert(source).second);
    }

    auto& modifs = parameter("channel_modifs_04");
    // The host call takes a normalised value, but the bound atomic holds the plain one, so 6 comes
    // back as 6. Channel 3 is the id ending in 04.
    modifs.setValueNotifyingHost(modifs.convertTo0to1(6.0f));
    EXPECT_EQ(p->params().current<fam::channel_modifs>(3), 6);
    auto& routing = parameter("routing");
    routing.setValueNotifyingHost(routing.convertTo0to1(2.0f));
    EXPECT_EQ(p->params().source_of<fam::routing>()->load(), 2.0f);
}

TEST(binding, leaves_a_slot_null_when_the_state_lacks_its_id)
{
    // The state keeps a reference to its owner, so the owner is declared first and destroyed last.
    bare_processor owner;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"volume_02", 0}, "volume_02",
                                                           juce::NormalisableRange<float>{-50.0f, 12.0f}, 0.0f));
    juce::AudioProcessorValueTreeState state(owner, nullptr, "params", std::move(layout));

    auto table = std::make_unique<qelm::processor_params>();
    qelm::bind_parameters(*table, state);
    for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
        // Channel 1 of volume is volume_02, the one id this state has.
        if (slot == fam::slot_of<fam::volume>(1))
            EXPECT_EQ(table->source(slot), state.getRawParameterValue("volume_02"));
        else
            EXPECT_EQ(table->source(slot), nullptr) << fam::slot_id(slot);
        EXPECT_EQ(table->raw_value(slot).i, 0);
    }
}

} // namespace
