// Compares the built parameter layout, family by family, with a table written independently of the
// code that builds it (tests/data/families.tsv). Every field is checked on its own, so one run lists
// every disagreement with the name of its family.

#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int slot_count = 4946;
constexpr int family_count = 655;

struct family_row {
    std::string family;
    int first_slot = 0;
    bool global = false;
    std::string kind; // float, frequency, choice or int
    std::string start, end, step, skew, symmetric, default_value;
    int choices = 0;
    std::string first_choice, last_named_choice;
};

std::vector<std::string> split_tabs(std::string const& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in{line};
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back(); // getline drops a trailing empty field
    return fields;
}

std::vector<family_row> read_table()
{
    std::ifstream in{SULVETRA_TEST_DATA_DIR "/families.tsv"};
    std::vector<family_row> rows;
    std::string line;
    if (!std::getline(in, line)) // header
        return rows;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        auto const f = split_tabs(line);
        if (f.size() != 16) {
            ADD_FAILURE() << "malformed row: " << line;
            continue;
        }
        family_row r;
        r.family = f[0];
        r.first_slot = std::atoi(f[1].c_str());
        r.global = f[2] == "global";
        r.kind = f[3];
        r.start = f[4];
        r.end = f[5];
        r.step = f[6];
        r.skew = f[7];
        r.symmetric = f[8];
        r.default_value = f[9];
        r.choices = f[10].empty() ? 0 : std::atoi(f[10].c_str());
        r.first_choice = f[11];
        r.last_named_choice = f[12];
        rows.push_back(r);
    }
    return rows;
}

// Both sides are the float nearest to the same decimal literal, so exact comparison is right.
float number(std::string const& text)
{
    return std::strtof(text.c_str(), nullptr);
}

std::string id_of(juce::AudioProcessorParameter const* parameter)
{
    auto const* with_id = dynamic_cast<juce::AudioProcessorParameterWithID const*>(parameter);
    return with_id != nullptr ? with_id->paramID.toStdString() : std::string{"<no id>"};
}

std::string channel_id(family_row const& r, int channel)
{
    return r.family + "_0" + std::to_string(channel);
}

// A note-frequency parameter shows its value as a frequency with the note name in parentheses.
std::string kind_of(juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterChoice*>(&parameter) != nullptr)
        return "choice";
    if (dynamic_cast<juce::AudioParameterInt*>(&parameter) != nullptr)
        return "int";
    if (dynamic_cast<juce::AudioParameterFloat*>(&parameter) != nullptr)
        return parameter.getText(0.5f, 64).endsWith(")") ? "frequency" : "float";
    return "other";
}

juce::String last_named(juce::StringArray const& choices)
{
    for (int i = choices.size() - 1; i >= 0; --i)
        if (choices[i] != "future choice")
            return choices[i];
    return {};
}

TEST(family_table_file, walks_every_slot_once)
{
    auto const rows = read_table();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(family_count));
    int slot = 0;
    int globals = 0;
    for (auto const& r : rows) {
        EXPECT_EQ(r.first_slot, slot) << r.family;
        slot += r.global ? 1 : 8;
        globals += r.global ? 1 : 0;
    }
    EXPECT_EQ(slot, slot_count);
    EXPECT_EQ(globals, 42);
}

struct family_table : testing::Test {
    std::unique_ptr<qelm::processor> p{static_cast<qelm::processor*>(createPluginFilter())};
    juce::AudioProcessorValueTreeState& state = p->get_parameter_state();
};

TEST_F(family_table, layout_holds_every_slot_once)
{
    auto const& parameters = p->getParameters();
    ASSERT_EQ(parameters.size(), slot_count);
    std::set<std::string> ids;
    for (auto const* parameter : parameters)
        EXPECT_TRUE(ids.insert(id_of(parameter)).second) << "duplicate id " << id_of(parameter);
    EXPECT_EQ(id_of(parameters.getLast()), "revorur_aa_08");
}

TEST_F(family_table, every_family_matches_the_table)
{
    auto const rows = read_table();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(family_count));
    auto const& parameters = p->getParameters();

    for (auto const& r : rows) {
        // Place: the ids stand at the table's slots (channel 1 first for a per-channel family); one
        // misplaced id is reported per family, not all eight.
        int const channels = r.global ? 1 : 8;
        bool placed = true;
        for (int n = 1; n <= channels; ++n) {
            auto const id = r.global ? r.family : channel_id(r, n);
            int const slot = r.first_slot + n - 1;
            EXPECT_NE(state.getParameter(id), nullptr) << r.family << ": no parameter " << id;
            auto const found = slot < parameters.size() ? id_of(parameters[slot]) : std::string{"<past the end>"};
            if (placed && found != id) {
                ADD_FAILURE() << r.family << ": slot " << slot << " holds " << found << ", table says " << id;
                placed = false;
            }
        }
        if (r.global) {
            EXPECT_EQ(state.getParameter(channel_id(r, 1)), nullptr) << r.family << ": global family has channel ids";
        }

        // The rest is read from the parameter found by id, so a misplaced family reports only its place.
        auto* parameter = state.getParameter(r.global ? r.family : channel_id(r, 1));
        if (parameter == nullptr)
            continue;
        auto const kind = kind_of(*parameter);
        EXPECT_EQ(kind, r.kind) << r.family << ": kind";
        auto const& range = parameter->getNormalisableRange();

        if (r.kind == "choice") {
            auto const* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
            if (choice == nullptr)
                continue;
            EXPECT_EQ(choice->choices.size(), r.choices) << r.family << ": number of choices";
            EXPECT_EQ(choice->choices[0].toStdString(), r.first_choice) << r.family << ": first choice";
            EXPECT_EQ(last_named(choice->choices).toStdString(), r.last_named_choice)
                << r.family << ": last named choice";
            EXPECT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), number(r.default_value))
                << r.family << ": default index";
            continue;
        }

        if (kind != "float" && kind != "frequency" && kind != "int")
            continue;
        EXPECT_EQ(range.start, number(r.start)) << r.family << ": start";
        EXPECT_EQ(range.end, number(r.end)) << r.family << ": end";
        EXPECT_EQ(range.interval, number(r.step)) << r.family << ": step";
        if (r.kind == "int") {
            EXPECT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), number(r.default_value))
                << r.family << ": default";
            continue;
        }
        EXPECT_EQ(range.skew, number(r.skew)) << r.family << ": skew";
        EXPECT_EQ(range.symmetricSkew, r.symmetric == "1") << r.family << ": symmetric skew";

        // The declared default is normalised once, unsnapped and held to 0..1, by the parameter's own
        // range; doing the same with the table's default must give the very same float.
        float const held = juce::jlimit(range.start, range.end, number(r.default_value));
        EXPECT_EQ(parameter->getDefaultValue(), range.convertTo0to1(held))
            << r.family << ": default " << range.convertFrom0to1(parameter->getDefaultValue()) << ", table says "
            << r.default_value << " (held to " << held << ")";
    }
}

} // namespace
