// The built-in program table: names as hosts show them, and texts that load as saved states do.

#include "plugin/factory_programs.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <set>
#include <string>

namespace {

// Parses one program's text, handing over pointer and length since the table's text is a view. The
// result is null when the text does not parse, so callers assert on it before use. The index is
// not checked here.
std::unique_ptr<juce::XmlElement> parse_program(std::size_t index)
{
    auto const text = qelm::factory_presets[index].text;
    return juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

// Returns the first direct "PARAM" child with this id, or null. The pointer belongs to the tree
// under root, so the parsed document must stay alive while it is used.
juce::XmlElement const* find_param(juce::XmlElement const& root, juce::StringRef id)
{
    for (auto* child : root.getChildWithTagNameIterator("PARAM"))
        if (child->getStringAttribute("id") == id)
            return child;
    return nullptr;
}

} // namespace

TEST(FactoryPrograms, TableHoldsTwentySixNamedPrograms)
{
    // An assertion that stops the test, because the cases below index the table up to 25.
    ASSERT_EQ(qelm::factory_presets.size(), 26u);

    struct named { std::size_t index; std::string_view name; };
    // The odd spellings and the trailing full stop are what hosts have always shown.
    constexpr std::array<named, 5> cases{{
        {0, "Routing: Bus 1 Volume/Pan/Width control"},
        {1, "Routing: Passhtrough"},
        {8, "Mix: EQ: Left, Right, Mid, Side, Full."},
        {18, "FX: Bloated Phaser."},
        {25, "FX: Chorus Became Delay"},
    }};
    for (auto const& c : cases)
        EXPECT_EQ(qelm::factory_presets[c.index].name, c.name) << "program " << c.index;
}

TEST(FactoryPrograms, EveryTextIsAWellFormedStateDocument)
{
    std::set<juce::String> const versions{"1", "1002000", "1004000", "1005000", "1009000"};
    int with_names = 0;

    for (std::size_t i = 0; i < qelm::factory_presets.size(); ++i) {
        SCOPED_TRACE("program " + std::to_string(i));
        EXPECT_TRUE(qelm::factory_presets[i].text.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?>)"));

        auto const root = parse_program(i);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->hasTagName("params"));
        ASSERT_TRUE(root->hasAttribute("plugin_version"));
        EXPECT_EQ(versions.count(root->getStringAttribute("plugin_version")), 1u);

        std::set<juce::String> ids;
        int const children = root->getNumChildElements();
        for (int c = 0; c < children; ++c) {
            auto const* child = root->getChildElement(c);
            if (child->hasTagName("gui_data")) {
                // Comparing with the last index also limits a program to one such element: of two,
                // the earlier one fails here.
                EXPECT_EQ(c, children - 1) << "gui_data must come last";
                ++with_names;
                continue;
            }
            ASSERT_TRUE(child->hasTagName("PARAM")) << child->getTagName();
            auto const id = child->getStringAttribute("id");
            EXPECT_TRUE(id.isNotEmpty());
            // The second half of the insert's result is false when the id is already in the set.
            EXPECT_TRUE(ids.insert(id).second) << "listed twice: " << id;
            if (child->hasAttribute("value")) {
                auto const value = child->getStringAttribute("value");
                // The permitted characters leave out letters, so "1e5", "nan" and "inf" all fail
                // here.
                EXPECT_TRUE(value.isNotEmpty() && value.containsOnly("-.0123456789")) << id << " = " << value;
            }
        }
    }
    // Summed over the whole table, hence checked after the loop: ten programs carry channel names,
    // the others none.
    EXPECT_EQ(with_names, 10);
}

TEST(FactoryPrograms, EqProgramNamesItsChannels)
{
    auto const root = parse_program(8);
    ASSERT_NE(root, nullptr);
    auto const* gui = root->getChildByName("gui_data");
    ASSERT_NE(gui, nullptr);

    constexpr std::array<char const*, 8> names{"Left", "Right", "Mid", "Side", "All", "", "Passhtrough", ""};
    for (std::size_t n = 0; n < names.size(); ++n) {
        auto const attribute = "bus" + juce::String(static_cast<int>(n + 1)) + "_text";
        // Presence is checked apart from the text, because a missing attribute also reads as an
        // empty string. Without this line the sixth and eighth names would pass even if the
        // program did not list them.
        EXPECT_TRUE(gui->hasAttribute(attribute)) << attribute;
        EXPECT_EQ(gui->getStringAttribute(attribute), juce::String(names[n])) << attribute;
    }
}

TEST(FactoryPrograms, ProgramsKeepRetiredIdsAndDefaultResets)
{
    auto const sparse_reverb = parse_program(11);
    ASSERT_NE(sparse_reverb, nullptr);
    auto const* wave = find_param(*sparse_reverb, "reverb_mod_wave_01");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->getStringAttribute("value"), "5");

    // Listed without a value: loading puts the parameter back to its default.
    auto const crossover = parse_program(5);
    ASSERT_NE(crossover, nullptr);
    auto const* mode = find_param(*crossover, "lr_crossv_band1_mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->hasAttribute("value"));
}
