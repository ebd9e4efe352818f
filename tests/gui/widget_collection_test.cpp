// The widget collection: one bound widget per parameter of the plug-in's whole layout, its binding
// against the independent family table (tests/data/families.tsv), its mouse handlers, channel colours,
// look-and-feel teardown, and the orders in which widgets are made and deleted.

#include "gui/support/gui_test_kit.h"
#include "gui/widget_collection.h"
#include "parameters/layout.h"
#include "parameters/parameter_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace qelm::gui_test;
namespace fam = qelm::parameters;
using qelm::combobox_ext;
using qelm::slider_ext;
using qelm::widget_collection;
using group = qelm::detail::toggle_buttons_impl;

// 4904 knobs, 9 choice boxes and 33 button groups (16 of eight buttons, 1 of fourteen, 8 of two, 8
// of four).
constexpr std::size_t widget_count = 4946;

// --- the independent table ------------------------------------------------------------------------

struct family_row {
    std::string family;
    // Position of the family's channel 1 in the whole layout; channel c stands at first_slot + c -
    // 1.
    std::size_t first_slot = 0;
    bool global = false;
    std::string kind;
    // The end stays text until a test parses it in single precision. It is empty for the choice
    // boxes and button groups, which is how the caption test tells the knob rows apart.
    std::string label, suffix, visible_end;

    int channels() const { return global ? 1 : 8; }
    // Channel 3 of volume gives volume_03, while a global family ignores the channel. The fixed
    // "_0" is enough because channels stop at 8.
    std::string id(int channel) const { return global ? family : family + "_0" + std::to_string(channel); }
};

// Reads the table on the first call and returns the same rows afterwards. If reading throws, the
// static stays uninitialised and the next call tries again.
std::vector<family_row> const& table()
{
    static std::vector<family_row> const rows = [] {
        std::vector<family_row> rows_read;
        std::ifstream in{SULVETRA_TEST_DATA_DIR "/families.tsv"};
        std::string line;
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::string field;
            std::istringstream row{line};
            while (std::getline(row, field, '\t'))
                f.push_back(field);
            // Splitting with getline yields no field after a final tab, so an empty last column
            // would be lost: "a", tab, "b", tab gives two fields. The third is added here, which
            // rows without a visible end need to reach 16.
            if (!line.empty() && line.back() == '\t')
                f.emplace_back();
            // Must come before the row is used, since fields up to index 15 are read below.
            if (f.size() != 16)
                throw std::runtime_error("malformed row: " + line);
            rows_read.push_back({f[0], static_cast<std::size_t>(std::atoi(f[1].c_str())), f[2] == "global", f[3], f[13],
                            f[14], f[15]});
        }
        return rows_read;
    }();
    return rows;
}

// --- the collection read as one sequence ----------------------------------------------------------

// One entry per position, in the order the passes walk.
using entry = std::variant<slider_ext*, combobox_ext*, group*>;

// Flattens the collection into plain pointers that own nothing. A widget not yet made, or already
// deleted, keeps its place as a null pointer, so an index means the same layout position at every
// stage. The pointers dangle once the collection deletes its widgets; read the sequence again
// after that.
std::vector<entry> entries_of(widget_collection& widgets)
{
    std::vector<entry> entries;
    qelm::for_each_family(widgets, [&](auto, auto& member) {
        qelm::for_each_entry(member, [&](auto& pointer, std::size_t) {
            using widget = std::remove_reference_t<decltype(*pointer)>;
            // Groups of 2, 4, 8 and 14 buttons are different types with a common base. Storing the
            // base pointer lets three alternatives cover them all.
            if constexpr (std::is_base_of_v<group, widget>)
                entries.emplace_back(static_cast<group*>(pointer.get()));
            else
                entries.emplace_back(pointer.get());
        });
    });
    return entries;
}

// The part that stands for a widget when watching it being deleted.
juce::Component& main_part(entry const& e)
{
    // get_if returns a pointer to the stored pointer, hence the double dereference. The widget
    // itself must exist: a null entry is not checked here.
    if (auto* const* knob = std::get_if<slider_ext*>(&e))
        return (*knob)->slider;
    if (auto* const* box = std::get_if<combobox_ext*>(&e))
        return (*box)->box;
    return std::get<group*>(e)->buttons[0];
}

// Records the positions of the widgets whose main part is deleted, in deletion order.
struct deletion_log : juce::ComponentListener {
    // Filled by watch and used as a lookup by address when a part goes away. A component holds a
    // bare pointer to its listener, so the log must still exist when the watched parts are
    // deleted.
    std::map<juce::Component*, std::size_t> positions;
    std::vector<std::size_t> deleted;

    void watch(juce::Component& part, std::size_t position)
    {
        positions[&part] = position;
        part.addComponentListener(this);
    }

    // Runs during the component's destruction, so the part serves as a key and nothing else. An
    // address that was not watched makes at() throw.
    void componentBeingDeleted(juce::Component& part) override { deleted.push_back(positions.at(&part)); }
};

// Equal neighbours count as a failure, so a widget reported twice in a row is caught as well: {5,
// 3, 3} gives false. An empty or one-element list gives true.
bool strictly_decreasing(std::vector<std::size_t> const& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] >= v[i - 1])
            return false;
    return true;
}

// Builds a new layout on each call, because a layout owns its parameters and a state takes them
// over.
juce::AudioProcessorValueTreeState::ParameterLayout whole_layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    qelm::make_parameter_layout(layout);
    return layout;
}

// --- building and deleting ------------------------------------------------------------------------

TEST(widget_collection_build, makes_one_widget_per_parameter_of_the_class_its_family_takes)
{
    widget_collection widgets;
    qelm::build_widget_collection(widgets);
    auto const entries = entries_of(widgets);
    ASSERT_EQ(entries.size(), widget_count);

    // Positions and classes as the mixer's families lay them out; every effect widget is a knob.
    enum kind { box, buttons_8, buttons_14, buttons_2, buttons_4, knob };
    // Both ends are included: {1, 16} is sixteen positions, two families of eight channels.
    struct run {
        std::size_t first, last;
        kind k;
    };
    run const runs[] = {
        {0, 0, box},          {1, 16, buttons_8},  {17, 17, buttons_14}, {18, 25, buttons_2},
        {26, 33, box},        {34, 41, buttons_4}, {42, 4945, knob},
    };
    std::map<kind, std::size_t> counts;
    for (auto const& r : runs) {
        for (std::size_t p = r.first; p <= r.last; ++p) {
            auto const& e = entries[p];
            // Checked before anything is read from the entry, since the button count below
            // dereferences the group.
            bool const set = std::visit([](auto* w) { return w != nullptr; }, e);
            ASSERT_TRUE(set) << "position " << p;
            std::size_t const n = std::holds_alternative<group*>(e) ? std::get<group*>(e)->buttons.size() : 0;
            kind const found = std::holds_alternative<slider_ext*>(e)     ? knob
                               : std::holds_alternative<combobox_ext*>(e) ? box
                               : n == 8                                   ? buttons_8
                               : n == 14                                  ? buttons_14
                               : n == 2                                   ? buttons_2
                                                                          : buttons_4;
            EXPECT_EQ(found, r.k) << "position " << p;
            ++counts[found];
        }
    }
    // The routing box at 0 and the eight boxes at 26 to 33.
    EXPECT_EQ(counts[box], 9u);
    EXPECT_EQ(counts[buttons_8], 16u);
    EXPECT_EQ(counts[buttons_14], 1u);
    EXPECT_EQ(counts[buttons_2], 8u);
    EXPECT_EQ(counts[buttons_4], 8u);
    EXPECT_EQ(counts[knob], 4904u);

    // Reached by family and channel, the widgets stand at their parameters' positions.
    EXPECT_EQ(entry{&qelm::widget<fam::volume>(widgets, 3)}, entries[44]);
    // Comparing entries checks both the kind of widget and its address. The knobs start at 42, so
    // volume of channel 3 is 42 + 3 - 1 = 44; the 56 positions up to 97 make seven times eight
    // channels, and the global volume follows at 98.
    EXPECT_EQ(entry{&qelm::widget<fam::global_volume>(widgets)}, entries[98]);
    EXPECT_EQ(entry{&qelm::widget<fam::consoles_type>(widgets, 1)}, entries[99]);
    EXPECT_EQ(entry{&qelm::widget<fam::consoles_type>(widgets, 5)}, entries[103]);
    // The crossovers take one position per family, so these two, seven families apart, are also
    // seven positions apart.
    EXPECT_EQ(entry{&qelm::widget<fam::lr_crossv_band1_frequency>(widgets)}, entries[3467]);
    EXPECT_EQ(entry{&qelm::widget<fam::lr_crossv_band2_out>(widgets)}, entries[3474]);
    EXPECT_EQ(entry{&qelm::widget<fam::lin_iir_crossv_band3_quality>(widgets)}, entries[3505]);
    EXPECT_EQ(entry{&qelm::widget<fam::transient_gate_decay>(widgets, 1)}, entries[3506]);
    EXPECT_EQ(entry{&qelm::widget<fam::turbozerb_algorithm>(widgets, 1)}, entries[4410]);
    EXPECT_EQ(entry{&qelm::widget<fam::revorur_aa>(widgets, 8)}, entries[4945]);

    // The crossovers are the only single effect widgets, and they fill 3467 to 3505.
    for (auto const& r : table()) {
        // Checked in both directions: a family in this range must be global, and an effect family
        // outside it must not be. Positions below 99 are left out, as the mixer has families of
        // both sorts.
        bool const crossover = r.first_slot >= 3467 && r.first_slot <= 3505;
        if (r.first_slot >= 99) {
            EXPECT_EQ(r.global, crossover) << r.family;
        }
    }
}

TEST(widget_collection_build, places_each_effect_family_in_its_effect)
{
    struct case_t {
        std::size_t family;
        int type;
        std::size_t position;
    };
    using slots = fam::layout_slots;
    // The position counts families, not channels, from the start of the effect: consoles_type is 0
    // and consoles_drive 1. Volume, a mixer family, answers type 0 and position 0.
    case_t const cases[] = {
        {slots::family_index<fam::volume>, 0, 0},
        {slots::family_index<fam::consoles_type>, 1, 0},
        {slots::family_index<fam::consoles_drive>, 1, 1},
        {slots::family_index<fam::eq4x_upsampling>, 23, 21},
        {slots::family_index<fam::lr_crossv_band2_out>, 42, 7},
        {slots::family_index<fam::lin_iir_crossv_band3_quality>, 44, 14},
        {slots::family_index<fam::transient_gate_decay>, 45, 0},
        {slots::family_index<fam::turbozerb_operating_range>, 53, 12},
        {slots::family_index<fam::redidede_algorithm>, 54, 0},
        {slots::family_index<fam::revorur_aa>, 56, 17},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(fam::effect_type_of_family(c.family), c.type) << fam::family_names[c.family];
        EXPECT_EQ(fam::position_in_effect(c.family), c.position) << fam::family_names[c.family];
    }
    // The same lookup by family type, at compile time; the clock at 11 comes just before the
    // operating range at 12 in the list above.
    static_assert(qelm::effect_type_v<fam::turbozerb_clock> == 53 && qelm::position_in_effect_v<fam::turbozerb_clock> == 11);
}

TEST(widget_collection_build, deletes_newest_first_and_only_once)
{
    widget_collection widgets;
    qelm::build_widget_collection(widgets);
    // Taken before the deletion to attach the listeners; the pointers must not be followed
    // afterwards, so the emptied collection is read anew further down.
    auto const entries = entries_of(widgets);
    deletion_log log;
    for (std::size_t p = 0; p < entries.size(); ++p)
        log.watch(main_part(entries[p]), p);

    qelm::destroy_widget_collection(widgets);

    // Strictly decreasing over all positions: channel 8 before channel 1 in every family, every effect
    // knob before the routing box, each widget once.
    ASSERT_EQ(log.deleted.size(), widget_count);
    // Together with the count, the first and the last entry, this shows that every position from
    // 4945 down to 0 was deleted exactly once.
    EXPECT_TRUE(strictly_decreasing(log.deleted));
    EXPECT_EQ(log.deleted.front(), widget_count - 1);
    EXPECT_EQ(log.deleted.back(), 0u);

    auto const emptied = entries_of(widgets);
    for (auto const& e : emptied)
        EXPECT_TRUE(std::visit([](auto* w) { return w == nullptr; }, e));
    qelm::destroy_widget_collection(widgets); // a second run finds nothing to delete
}

TEST(widget_collection_build, failed_creation_deletes_what_was_made_newest_first_and_leaves_nothing)
{
    // Channel 5 of eq4x_band1_freq (first position 1387 in the table).
    std::size_t failing = 0;
    for (auto const& r : table())
        if (r.family == "eq4x_band1_freq")
            failing = r.first_slot + 4;
    // Also stops the test if the family is not in the table, where the position would have stayed
    // 0.
    ASSERT_EQ(failing, 1391u);

    widget_collection widgets;
    deletion_log log;
    std::vector<std::size_t> attempted;
    // Called with a position before the widget there is made. That is why the failing position
    // appears among the attempts but not among the deletions: 1392 attempts, 1391 widgets made.
    auto const check = [&](std::size_t position, widget_collection& made) {
        attempted.push_back(position);
        if (position != failing)
            return;
        // The listeners are attached at the last moment before the failure, when positions 0 to
        // 1390 are filled and the rest are still null and skipped.
        auto const so_far = entries_of(made);
        for (std::size_t p = 0; p < so_far.size(); ++p)
            if (std::visit([](auto* w) { return w != nullptr; }, so_far[p]))
                log.watch(main_part(so_far[p]), p);
        // Stands for memory running out at this widget; the builder has to clean up and let the
        // same exception through.
        throw std::bad_alloc();
    };
    EXPECT_THROW(qelm::build_widget_collection(widgets, check), std::bad_alloc);

    ASSERT_EQ(attempted.size(), failing + 1);
    for (std::size_t p = 0; p < attempted.size(); ++p)
        ASSERT_EQ(attempted[p], p);
    // Channels 4 to 1 of the failing family, then every earlier family back to routing.
    ASSERT_EQ(log.deleted.size(), failing);
    // The newest widget made is the one just before the failing position, 1390.
    EXPECT_EQ(log.deleted.front(), failing - 1);
    EXPECT_TRUE(strictly_decreasing(log.deleted));
    for (auto const& e : entries_of(widgets))
        EXPECT_TRUE(std::visit([](auto* w) { return w == nullptr; }, e));
}

// --- bound to the whole layout ----------------------------------------------------------------------

// Bound once for the suite: binding ten thousand components is the slow part.
struct bound_collection : testing::Test {
    // Shared by all tests of the suite, so a test that changes a parameter or installs a handler
    // affects those that run after it unless it puts things back.
    static inline std::unique_ptr<small_state> processor;
    static inline std::unique_ptr<qelm::parameter_follower> follower;
    static inline std::unique_ptr<juce::Component> parent;
    static inline std::unique_ptr<widget_collection> widgets;
    // Pointers into the widgets above, valid until the collection is reset.
    static inline std::vector<entry> entries;

    static void SetUpTestSuite()
    {
        // The order matters: the follower needs the processor's state, and binding needs the
        // widgets, the parent and the follower in place.
        processor = std::make_unique<small_state>(whole_layout());
        follower = std::make_unique<qelm::parameter_follower>(processor->state, processor->changes);
        parent = std::make_unique<juce::Component>();
        widgets = std::make_unique<widget_collection>();
        qelm::build_widget_collection(*widgets);
        qelm::bind_all_widgets(*widgets, *parent, *follower);
        entries = entries_of(*widgets);
    }

    static void TearDownTestSuite()
    {
        // Reverse order of the setup: the pointers go first, then the widgets while their parent,
        // follower and state still exist.
        entries.clear();
        widgets.reset();
        parent.reset();
        follower.reset();
        processor.reset();
    }

    static juce::RangedAudioParameter& parameter(std::string const& id) { return processor->parameter(id.c_str()); }
};

// The bound part's value as the parameter's plain value (a choice box: its index).
double bound_value(entry const& e)
{
    // Reads the hidden slider that is attached to the parameter, not the visible one, whose upper
    // end can differ from the parameter's.
    if (auto* const* knob = std::get_if<slider_ext*>(&e))
        return (*knob)->param_slider.getValue();
    // The index counts from 0 like the parameter's value, unlike the box's item ids, which start
    // at 1.
    if (auto* const* box = std::get_if<combobox_ext*>(&e))
        return (*box)->param_box.getSelectedItemIndex();
    // The hidden slider holds the whole bit mask, so the comparison covers bits that no button
    // shows.
    return std::get<group*>(e)->param_slider.getValue();
}

TEST_F(bound_collection, every_widget_follows_the_parameter_of_its_position)
{
    // 648 knob families, 2 of choice boxes and 5 of button groups. A short table would otherwise
    // leave widgets untested without a failure.
    ASSERT_EQ(table().size(), 655u);
    for (auto const& r : table()) {
        for (int c = 1; c <= r.channels(); ++c) {
            auto& p = parameter(r.id(c));
            auto const& e = entries[r.first_slot + static_cast<std::size_t>(c) - 1];
            // Kept so that the parameter ends where it began. The far end is at least half the
            // range away: 0.3 goes to 1, 0.8 goes to 0.
            float const before = p.getValue();
            // To the far end and back, each at a tick: a widget bound elsewhere, or not at all, stays put.
            p.setValueNotifyingHost(before < 0.5f ? 1.0f : 0.0f);
            // Calls the follower's tick directly instead of waiting for its timer, so the widget
            // has taken the value before the next line.
            follower->follow();
            EXPECT_NEAR(bound_value(e), p.convertFrom0to1(p.getValue()), 1e-4) << r.id(c);
            p.setValueNotifyingHost(before);
            follower->follow();
            EXPECT_NEAR(bound_value(e), p.convertFrom0to1(before), 1e-4) << r.id(c);
        }
    }
}

TEST_F(bound_collection, knobs_and_boxes_carry_the_tables_captions_suffixes_and_ends)
{
    for (auto const& r : table()) {
        for (int c = 1; c <= r.channels(); ++c) {
            auto const& e = entries[r.first_slot + static_cast<std::size_t>(c) - 1];
            if (auto* const* box = std::get_if<combobox_ext*>(&e)) {
                EXPECT_EQ((*box)->box.getName().toStdString(), r.label) << r.id(c);
                continue;
            }
            auto* const* knob = std::get_if<slider_ext*>(&e);
            // Button groups have no caption or end of this kind; their texts have a test of their
            // own.
            if (knob == nullptr)
                continue;
            auto const& k = **knob;
            EXPECT_EQ(k.slider.getName().toStdString(), r.label) << r.id(c);
            EXPECT_EQ(k.label.getText().toStdString(), r.label) << r.id(c);
            EXPECT_EQ(k.slider.getTextValueSuffix().toStdString(), r.suffix) << r.id(c);
            // Exactly the single-precision end, widened: 135.07623 is not 135.07623000000001.
            EXPECT_EQ(k.slider.getMaximum(), static_cast<double>(std::strtof(r.visible_end.c_str(), nullptr)))
                << r.id(c);
            // The visible knob may end elsewhere than its parameter, but it starts at the same
            // value.
            EXPECT_EQ(k.slider.getMinimum(), k.param_slider.getMinimum()) << r.id(c);
        }
    }
}

TEST(family_table_captions, suffixes_are_counted_as_the_binding_lists_them)
{
    std::map<std::string, int> counts;
    int knob_rows = 0;
    for (auto const& r : table()) {
        // Leaves out the seven families of boxes and button groups.
        if (r.visible_end.empty())
            continue;
        ++knob_rows;
        ++counts[r.suffix];
    }
    EXPECT_EQ(knob_rows, 648);
    // The counts add up to the 648 knob rows. Spelling and case matter: "ms", "mS" and "msec" are
    // separate entries, as are "Beats" and "beats", so tidying a suffix in the table or the
    // binding fails here.
    std::map<std::string, int> const expected = {
        {"", 303},       {"%", 171},     {"dB", 92},       {"ms", 31},        {"Semitones", 8}, {"Hz", 5},
        {"dBFS", 4},     {"deg", 4},     {"m", 3},         {"s", 3},          {"sixteenths", 3},
        {"Sixteenths", 2}, {"X", 2},     {"msec", 2},      {"Beats", 1},      {"Cents", 1},     {"Cents/s", 1},
        {"L/R", 1},      {"Octaves", 1}, {"Spls", 1},      {"beats", 1},      {"bits", 1},      {"eights", 1},
        {"factor", 1},   {"log(w)", 1},  {"mS", 1},        {"quarters", 1},   {"sec", 1},       {"uS", 1},
    };
    EXPECT_EQ(counts, expected);

    // Rows that differ from their like ones on purpose.
    std::map<std::string, std::pair<std::string, std::string>> const odd = {
        {"consolidator_channel_link", {"St Mode", "%"}}, {"consolidator_st_mode", {"St Mode", ""}},
        {"sound_delay_main", {"Main", "ms"}},            {"sound_delay_main_samples", {"Main", "Spls"}},
        {"_4x4_low_drive", {"L< Drive", "%"}},           {"_4x4_high_drive", {"H Drive", ""}},
        {"tiver1073_mid_gain", {"M Gain", ""}},          {"filter2x_band1_ef_to_reso", {"1.EF:reso", "%"}},
    };
    for (auto const& r : table())
        if (auto const found = odd.find(r.family); found != odd.end()) {
            // Caption and suffix are compared as a pair, because some of these families share a
            // caption and differ in the suffix alone, as the two named "St Mode" do.
            EXPECT_EQ(std::make_pair(r.label, r.suffix), found->second) << r.family;
        }
}

TEST_F(bound_collection, choice_knobs_end_at_their_last_named_choice)
{
    struct case_t {
        char const* id;
        double end;
    };
    // The end of 135.07623f is written as a float so that it widens to the same double as the
    // knob's single-precision end; the whole numbers are exact either way.
    case_t const cases[] = {
        {"consoles_type_01", 3},         {"turbozerb_algorithm_04", 17}, {"turbozerb_mode_02", 2},
        {"turbozerb_clock_02", 8},       {"track_comp_oversampling_08", 16}, {"eq4x_upsampling_01", 16},
        {"lr_crossv_band1_mode", 3},     {"volume_01", 12},              {"global_volume", 20},
        {"eq4x_band1_freq_01", 135.07623f}, {"naive_pitch_count_05", 12},
    };
    for (auto const& c : cases) {
        // Finds the position by the full id. An id that matches nothing leaves 0, the routing box,
        // and the check for a knob below then stops the test.
        std::size_t position = 0;
        for (auto const& r : table())
            for (int ch = 1; ch <= r.channels(); ++ch)
                if (r.id(ch) == c.id)
                    position = r.first_slot + static_cast<std::size_t>(ch) - 1;
        auto* const* knob = std::get_if<slider_ext*>(&entries[position]);
        ASSERT_NE(knob, nullptr) << c.id;
        EXPECT_EQ((*knob)->slider.getMaximum(), c.end) << c.id;
    }
}

TEST_F(bound_collection, volume_03_runs_from_minus_50_to_12_and_a_double_click_gives_0)
{
    auto& knob = qelm::widget<fam::volume>(*widgets, 3);
    EXPECT_EQ(entry{&knob}, entries[44]);
    // Compared as floats because the value comes from single precision: 0.01 and 1.3 have no exact
    // binary form, and the widened float differs from the double literal. The maximum of 12 is
    // exact.
    EXPECT_FLOAT_EQ(static_cast<float>(knob.slider.getMinimum()), -50.0f);
    EXPECT_EQ(knob.slider.getMaximum(), 12.0);
    EXPECT_FLOAT_EQ(static_cast<float>(knob.slider.getInterval()), 0.01f);
    EXPECT_FLOAT_EQ(static_cast<float>(knob.slider.getSkewFactor()), 1.3f);

    // Moves the knob away from 0 through the parameter, so that the double click has something to
    // undo.
    auto& p = parameter("volume_03");
    p.setValueNotifyingHost(p.convertTo0to1(6.0f));
    follower->follow();
    ASSERT_NEAR(knob.slider.getValue(), 6.0, 1e-4);
    knob.slider.mouseDoubleClick(mouse_event_at_centre(knob.slider, {}, 2));
    // The reset must arrive at the parameter, not just at the knob, and the neighbouring channel
    // must still be at its 0.
    EXPECT_NEAR(processor->plain_value("volume_03"), 0.0f, 1e-4f);
    EXPECT_NEAR(processor->plain_value("volume_02"), 0.0f, 1e-4f);
}

TEST_F(bound_collection, button_groups_carry_their_texts_and_show_their_bits)
{
    struct case_t {
        char const* family;
        std::vector<std::string> texts;
    };
    // The trailing spaces in "2 ", "6 " and "L " are part of the texts and are compared as they
    // stand.
    case_t const cases[] = {
        {"in_selection", {"1", "2 ", "3", "4", "5", "6 ", "7", "8"}},
        {"out_selection", {"1", "2 ", "3", "4", "5", "6 ", "7", "8"}},
        {"mixer_sends", std::vector<std::string>(14, ">")},
        {"mute_solo", {"Mute", "Solo"}},
        {"channel_modifs", {"P", "L ", "R", "S"}},
    };
    for (auto const& c : cases) {
        for (auto const& r : table()) {
            if (r.family != c.family)
                continue;
            for (int ch = 1; ch <= r.channels(); ++ch) {
                // Channel c of a family is at first_slot + c - 1; mixer_sends is global and has a
                // single entry to check.
                auto* const* g = std::get_if<group*>(&entries[r.first_slot + static_cast<std::size_t>(ch) - 1]);
                ASSERT_NE(g, nullptr) << r.id(ch);
                ASSERT_EQ((*g)->buttons.size(), c.texts.size()) << r.id(ch);
                for (std::size_t i = 0; i < c.texts.size(); ++i) {
                    EXPECT_EQ((*g)->buttons[i].getName().toStdString(), c.texts[i]) << r.id(ch) << " button " << i;
                    EXPECT_EQ((*g)->buttons[i].getButtonText().toStdString(), c.texts[i]) << r.id(ch);
                }
            }
        }
    }

    auto& in_3 = qelm::widget<fam::in_selection>(*widgets, 3);
    auto& p = parameter("in_selection_03");
    p.setValueNotifyingHost(p.convertTo0to1(0x1a5)); // bit 8 has no button
    follower->follow();
    // 0x1a5 is binary 1 1010 0101: bits 0, 2, 5 and 7 light their buttons.
    bool const expected[] = {true, false, true, false, false, true, false, true};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(in_3.buttons[i].getToggleState(), expected[i]) << "button " << i;
    // Switches the buttons off again, as the collection is shared with the other tests.
    p.setValueNotifyingHost(0.0f);
    follower->follow();
}

TEST_F(bound_collection, mouse_handlers_reach_every_visible_control_but_the_labels)
{
    // Counts calls by the component that the event names, so a control that reported twice, or
    // under another control's name, shows up.
    std::map<juce::Component*, int> calls;
    int sliders = 0, buttons = 0, boxes = 0;
    qelm::install_mouse_handlers(*widgets, [&](qelm::widget_variant control, qelm::mouse_event::type,
                                              juce::MouseEvent const& e, qelm::mouse_event_extra) {
        ++calls[e.eventComponent];
        if (auto* s = std::get_if<juce::Slider*>(&control)) {
            ++sliders;
            // The pointer in the variant and the component in the event must be the same object.
            EXPECT_EQ(*s, e.eventComponent);
        } else if (auto* b = std::get_if<juce::Button*>(&control)) {
            ++buttons;
            EXPECT_EQ(*b, e.eventComponent);
        } else if (auto* c = std::get_if<juce::ComboBox*>(&control)) {
            ++boxes;
            EXPECT_EQ(*c, e.eventComponent);
        }
    });

    // The binding put every visible part on the parent: a knob and its label, a box and its two step
    // buttons, every button of every group.
    ASSERT_EQ(parent->getNumChildComponents(), 4904 * 2 + 9 * 3 + 190);
    // In the child count above, the 190 group buttons are 16 x 8 + 14 + 8 x 2 + 8 x 4. The hidden
    // parameter sliders and boxes are not among the children.
    int labels = 0;
    for (auto* child : parent->getChildren()) {
        // Calls the handler directly, so the callback has run when the next lines read the count.
        child->mouseEnter(mouse_event_at_centre(*child, {}));
        bool const label = dynamic_cast<juce::Label*>(child) != nullptr;
        labels += label ? 1 : 0;
        EXPECT_EQ(calls[child], label ? 0 : 1) << child->getName();
    }
    EXPECT_EQ(labels, 4904);
    // 4904 sliders, 9 boxes and 208 buttons, of which 18 are the step buttons of the nine boxes.
    EXPECT_EQ(sliders + buttons + boxes, 5121);
    EXPECT_EQ(sliders, 4904);
    EXPECT_EQ(boxes, 9);
    EXPECT_EQ(buttons, 18 + 190);
    // The counters above end with this test.
    qelm::install_mouse_handlers(*widgets, {});
}

// Thumb and track of channels 1 to 8.
juce::uint32 const thumbs[] = {0xff008080, 0xffffaa10, 0xffff4848, 0xff00cc99,
                               0xff0099cc, 0xffff794d, 0xffd22d6f, 0xff9cb946};
// What brighter(1.5) makes of the thumbs: the distance of a colour component to 255 shrinks to 1 /
// (1 + 1.5) = 0.4 of itself. Channel 1 has 0x00 going to 255 - 102 = 153 (0x99) and 0x80 to 204
// (0xcc).
juce::uint32 const tracks[] = {0xff99cccc, 0xffffdd9f, 0xffffb5b5, 0xff99ead6,
                               0xff99d6ea, 0xffffc9b7, 0xffedabc5, 0xffd7e3b5};

TEST(channel_palette, holds_the_eight_channel_colours_whose_tracks_are_brighter_by_one_and_a_half)
{
    auto const palette = qelm::channel_palette();
    for (std::size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(palette[c].getARGB(), thumbs[c]) << "channel " << c + 1;
        EXPECT_EQ(palette[c].brighter(1.5f).getARGB(), tracks[c]) << "channel " << c + 1;
    }
}

TEST_F(bound_collection, knobs_take_their_channels_colours_and_nothing_else_is_coloured)
{
    qelm::colour_widgets_by_channel(*widgets, qelm::channel_palette());
    auto const thumb = juce::Slider::thumbColourId;
    auto const track = juce::Slider::trackColourId;
    for (auto const& r : table()) {
        for (int c = 1; c <= r.channels(); ++c) {
            auto const& e = entries[r.first_slot + static_cast<std::size_t>(c) - 1];
            if (auto* const* knob = std::get_if<slider_ext*>(&e)) {
                // A global knob is shown with channel 1.
                auto const k = static_cast<std::size_t>(c - 1);
                // findColour gives the colour in effect. The index is 0 for a global family, whose
                // one channel is 1.
                EXPECT_EQ((*knob)->slider.findColour(thumb).getARGB(), thumbs[k]) << r.id(c);
                EXPECT_EQ((*knob)->slider.findColour(track).getARGB(), tracks[k]) << r.id(c);
                // isColourSpecified asks for a colour set on the component itself, so the
                // look-and-feel's default colours do not disturb these checks.
                EXPECT_FALSE((*knob)->label.isColourSpecified(thumb)) << r.id(c);
                EXPECT_FALSE((*knob)->param_slider.isColourSpecified(thumb)) << r.id(c);
                EXPECT_FALSE((*knob)->param_slider.isColourSpecified(track)) << r.id(c);
            } else if (auto* const* box = std::get_if<combobox_ext*>(&e)) {
                EXPECT_FALSE((*box)->box.isColourSpecified(thumb)) << r.id(c);
                EXPECT_FALSE((*box)->prev_button.isColourSpecified(track)) << r.id(c);
            } else {
                auto* g = std::get<group*>(e);
                for (auto& b : g->buttons)
                    EXPECT_FALSE(b.isColourSpecified(thumb)) << r.id(c);
                EXPECT_FALSE(g->param_slider.isColourSpecified(thumb)) << r.id(c);
            }
        }
    }
}

// --- teardown -------------------------------------------------------------------------------------

// A look-and-feel that learns which knobs and boxes change to it: a knob asks it for its effect, a box
// for its text box, whenever its look-and-feel changes.
struct watching_look_and_feel : juce::LookAndFeel_V4 {
    // In the order of the requests and possibly with repeats; the test clears it before the step
    // it watches.
    std::vector<juce::Component*> changed;

    juce::ImageEffectFilter* getSliderEffect(juce::Slider& s) override
    {
        changed.push_back(&s);
        // No effect: the call serves as a notice.
        return nullptr;
    }

    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override
    {
        changed.push_back(&box);
        // The box goes on to use the label it gets, so the request is passed to the base class and
        // not answered with null.
        return LookAndFeel_V4::createComboBoxTextBox(box);
    }
};

TEST(widget_teardown, detaches_every_visible_part_once_in_layout_order_and_a_second_run_changes_nothing)
{
    small_state processor{whole_layout()};
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::LookAndFeel_V4 bound_with;
    watching_look_and_feel inherited;
    juce::Component parent;
    // Set before the binding, so that the parts are bound while this look-and-feel is the one in
    // effect.
    parent.setLookAndFeel(&bound_with);
    {
        // The inner block ends the widgets before the parent changes its look-and-feel for the
        // last time.
        widget_collection widgets;
        qelm::build_widget_collection(widgets);
        qelm::bind_all_widgets(widgets, parent, follower);
        auto const entries = entries_of(widgets);
        // Knobs and boxes alone, because the watching look-and-feel hears of no others; the
        // buttons are covered by the loops over the parent's children.
        std::map<juce::Component*, std::size_t> positions;
        for (std::size_t p = 0; p < entries.size(); ++p)
            if (!std::holds_alternative<group*>(entries[p]))
                positions[&main_part(entries[p])] = p;

        // From here a part that holds no look-and-feel of its own inherits the watching one.
        parent.setLookAndFeel(&inherited);
        // The parent has already changed, so a part that still answers with the first
        // look-and-feel must hold it itself. Without this check the one after the teardown would
        // prove little.
        for (auto* child : parent.getChildren())
            ASSERT_EQ(&child->getLookAndFeel(), &bound_with) << child->getName();
        // Drops the requests made up to now, so that the list holds just those of the teardown.
        inherited.changed.clear();

        qelm::clear_widget_look_and_feels(widgets);

        for (auto* child : parent.getChildren())
            EXPECT_EQ(&child->getLookAndFeel(), &inherited) << child->getName();
        std::vector<std::size_t> order;
        std::set<juce::Component*> seen;
        for (auto* c : inherited.changed) {
            if (!seen.insert(c).second)
                continue; // a knob asks again for its colour change
            // A component unknown to the map would otherwise be inserted at position 0 by the
            // lookup below.
            ASSERT_EQ(positions.count(c), 1u) << c->getName();
            order.push_back(positions[c]);
        }
        EXPECT_EQ(order.size(), 4904u + 9u);
        // Layout order means increasing positions; reversing them allows the same helper to be
        // used.
        std::vector<std::size_t> reversed(order.rbegin(), order.rend());
        EXPECT_TRUE(strictly_decreasing(reversed));

        inherited.changed.clear();
        qelm::clear_widget_look_and_feels(widgets);
        // The parts hold no look-and-feel of their own any more, so clearing again changes nothing
        // and none of them asks.
        EXPECT_TRUE(inherited.changed.empty());
        for (auto* child : parent.getChildren())
            EXPECT_EQ(&child->getLookAndFeel(), &inherited) << child->getName();
    }
    parent.setLookAndFeel(nullptr);
}

// --- a state that lacks one id ----------------------------------------------------------------------

TEST(widget_binding, an_id_missing_from_the_state_leaves_only_its_widget_unattached)
{
    // The whole layout but eq4x_band1_gain_03.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The whole family is left out of the loop, and seven of its eight channels are then added by
    // hand.
    constexpr std::size_t lacking = fam::layout_slots::family_index<fam::eq4x_band1_gain>;
    for (std::size_t f = 0; f < fam::family_count; ++f)
        if (f != lacking)
            qelm::add_family_parameters(layout, f);
    // The same range and default as the family's own description, so the channels added here
    // differ from the regular ones in nothing but their place at the end of the layout.
    auto const& d = fam::family_descriptions[lacking];
    juce::NormalisableRange<float> const range{d.range.start, d.range.end, d.range.interval, d.range.skew,
                                               d.range.symmetric_skew};
    for (int c : {1, 2, 4, 5, 6, 7, 8}) {
        auto const id = "eq4x_band1_gain_0" + std::to_string(c);
        layout.add(qelm::make_float_parameter(id.c_str(), id.c_str(), range, d.default_value));
    }
    small_state processor{std::move(layout)};
    qelm::parameter_follower follower{processor.state, processor.changes};
    // 4945 parameters for 4946 widgets.
    ASSERT_EQ(processor.getParameters().size(), static_cast<int>(widget_count) - 1);

    juce::Component parent;
    widget_collection widgets;
    qelm::build_widget_collection(widgets);
    qelm::bind_all_widgets(widgets, parent, follower);
    // The number of children is the same as with a complete state: the widget without a parameter
    // is still put on the parent.
    ASSERT_EQ(parent.getNumChildComponents(), 4904 * 2 + 9 * 3 + 190);

    // A snapshot of all parameters, which shows a write that went to the wrong one as well as a
    // write to a neighbour.
    auto values = [&] {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back(p->getValue());
        return v;
    };
    auto const before = values();
    auto& unattached = qelm::widget<fam::eq4x_band1_gain>(widgets, 3);
    // The synchronous notification runs the knob's listeners inside the call, and the pump
    // delivers anything they posted before the values are compared.
    unattached.slider.setValue(12.0, juce::sendNotificationSync);
    pump();
    EXPECT_EQ(values(), before);

    // The channels on both sides of the missing one are still attached, so the gap has not shifted
    // the binding.
    for (int c : {2, 4}) {
        auto& knob = qelm::widget<fam::eq4x_band1_gain>(widgets, c);
        knob.slider.setValue(12.0, juce::sendNotificationSync);
        auto const id = "eq4x_band1_gain_0" + std::to_string(c);
        EXPECT_NEAR(processor.plain_value(id.c_str()), 12.0f, 1e-4f) << id;
    }
}

} // namespace
