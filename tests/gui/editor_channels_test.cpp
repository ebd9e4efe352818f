// The editor's channel logic on the whole parameter layout: hover texts, the routing's limits on the
// buttons, the effect pages of every effect and the page buttons' memory, and the copy or swap of an
// effect by dropping one channel's effect box on another's. Parameters are read through the parameter
// state after the message loop has delivered the widgets' asynchronous changes.

#include "gui/editor.h"
#include "gui/support/editor_host.h"
#include "gui/support/snapshot.h"
#include "parameters/effect_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qelm::gui_test;
using namespace qelm::parameters;
using qelm::editor::editor;

// --- the page table, as reviewed ------------------------------------------------------------------------

// One row per effect: menu index, choice text and the families of pages 1 to 3 in cell order.
struct page_row {
    // Menu index from 0. Two other numbers in these tests follow from it: the effect type
    // parameter holds the index plus 1 and the effect box item id is the index plus 2, so effect
    // 41 is parameter value 42 and item id 43.
    int effect = 0;
    std::string text;
    // Family names by page and then by cell, at most eight a page. An empty vector means that the
    // effect has no such page.
    std::array<std::vector<std::string>, 3> pages;
};

std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    // An empty part between two separators is kept, but one after the last separator is lost,
    // because getline finds nothing left to read. An empty text gives no parts at all.
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

std::vector<page_row> const& reviewed_pages()
{
    // The table is read on the first call and then shared by the tests, so the references handed
    // out stay valid until the program ends.
    static std::vector<page_row> const rows = [] {
        std::vector<page_row> table;
        std::ifstream in{SULVETRA_TEST_DATA_DIR "/effect_pages.tsv"};
        std::string line;
        std::getline(in, line); // heading
        while (std::getline(in, line)) {
            auto fields = split(line, '\t');
            // Blank trailing columns are dropped by split: a one-page row "0, text, A,B, blank,
            // blank" comes back as four fields, not five. The resize puts the empty ones back so
            // that fields[2] to fields[4] can be read.
            fields.resize(5);
            page_row row;
            // stoi throws on text without a number, so a blank line in the data file ends the
            // reading with an exception instead of adding an empty row.
            row.effect = std::stoi(fields[0]);
            row.text = fields[1];
            for (std::size_t p = 0; p < 3; ++p)
                row.pages[p] = fields[p + 2].empty() ? std::vector<std::string>{} : split(fields[p + 2], ',');
            table.push_back(row);
        }
        return table;
    }();
    return rows;
}

std::size_t family_by_name(std::string const& name)
{
    for (std::size_t f = 0; f < family_count; ++f)
        if (family_names[f] == name)
            return f;
    // The failure doesn't stop the test. The returned family_count lies one past the last family,
    // so it matches no knob in expect_shows but still takes up a cell there.
    ADD_FAILURE() << "no family " << name;
    return family_count;
}

TEST(effect_page_table, every_effect_shows_its_reviewed_families_page_by_page_and_cell_by_cell)
{
    auto const& rows = reviewed_pages();
    // Fatal, because other tests use the effect number as a position in this table.
    ASSERT_EQ(rows.size(), 56u);
    std::array<int, 4> effects_by_page_count{};
    std::size_t families = 0;
    for (auto const& row : rows) {
        // The choice list has one entry ahead of the first effect, hence the plus 1.
        EXPECT_EQ(std::string(choices::fx_type.named[static_cast<std::size_t>(row.effect + 1)]), row.text);
        // The editor describes an effect by a count for each page and one unbroken run of
        // families; the loops below check both against the table.
        auto const counts = qelm::editor::page_param_counts(row.effect);
        auto const run = qelm::editor::effect_page_families(row.effect);
        int pages = 0;
        for (std::size_t p = 0; p < 3; ++p) {
            // The counts must agree before the cells are compared, so this assertion ends the test
            // at the first page of the wrong length.
            ASSERT_EQ(counts[p], static_cast<int>(row.pages[p].size())) << row.text << " page " << p + 1;
            // Pages start eight families apart within the run: cell 3 of page 2 is run.first + 8 +
            // 3. This holds only if a page is full whenever another follows it.
            for (std::size_t cell = 0; cell < row.pages[p].size(); ++cell)
                EXPECT_EQ(family_names[run.first + p * 8 + cell], row.pages[p][cell])
                    << row.text << " page " << p + 1 << " cell " << cell;
            pages += counts[p] > 0 ? 1 : 0;
            families += row.pages[p].size();
        }
        ++effects_by_page_count[static_cast<std::size_t>(pages)];
    }
    // 25 + 17 + 14 makes the 56 rows, which leaves no effect without a page.
    EXPECT_EQ(effects_by_page_count[1], 25);
    EXPECT_EQ(effects_by_page_count[2], 17);
    EXPECT_EQ(effects_by_page_count[3], 14);
    EXPECT_EQ(families, 640u) << "601 per-channel families and 39 crossover singles";
    // Both sides of the valid range 0 to 55: -1 and 56 are the nearest values outside it. Each
    // must give three zero counts.
    for (int outside : {-2, -1, 56, 73})
        EXPECT_EQ(qelm::editor::page_param_counts(outside), (std::array<int, 3>{0, 0, 0})) << outside;
}

// --- one editor for the read-mostly tests ---------------------------------------------------------------

bool shown(qelm::slider_ext& knob)
{
    // isVisible reads the component's own flag and not its parents', so the answer doesn't depend
    // on the editor being on a screen.
    return knob.slider.isVisible() && knob.label.isVisible();
}

bool hidden(qelm::slider_ext& knob)
{
    // Not the opposite of shown: a knob with only its slider or only its label visible is neither,
    // and so fails whichever of the two a test expects.
    return !knob.slider.isVisible() && !knob.label.isVisible();
}

// One host and one editor serve the whole suite, as building them for each test would repeat the
// same work. State therefore carries over from test to test, and SetUp has to put back whatever a
// test may have changed.
struct channel_fixture : testing::Test {
    static inline editor_host* host = nullptr;
    static inline editor* window = nullptr;

    static void SetUpTestSuite()
    {
        host = new editor_host;
        // The raw pointer takes over ownership from the returned smart pointer; TearDownTestSuite
        // deletes it.
        window = host->open().release();
        // A fixed size keeps the knob bounds, and with them the snapshot areas, the same from run
        // to run.
        window->setSize(1126, 972);
    }
    static void TearDownTestSuite()
    {
        // The editor goes first, since a JUCE editor must not outlive its processor, which belongs
        // to the host.
        delete window;
        delete host;
        window = nullptr;
        host = nullptr;
    }
    // Every channel empty, on page 1, routing "[x8]".
    void SetUp() override
    {
        for (unsigned c = 0; c < 8; ++c) {
            choose(c, 1);
            // The page buttons lie in one flat array, three to a channel. A channel remembers its
            // page even when its effect is removed, so choosing item 1 alone would leave the last
            // test's page on.
            window->page_buttons[c * 3].setToggleState(true, juce::sendNotification);
        }
        qelm::widget<routing>(window->widgets).box.setSelectedId(1, juce::sendNotificationSync);
        // Lets queued changes arrive now, so that they can't land in the middle of the test.
        pump();
    }

    // The user's choice of effect box item `id` on channel index c.
    static void choose(unsigned c, int id) { window->fx_box(c).box.setSelectedId(id, juce::sendNotificationSync); }
    static void click_page(unsigned c, int p) { window->page_button(c, p).setToggleState(true, juce::sendNotification); }
    // Channel and cell count from 0 in a flat array of eight per channel: cell 3 of channel index
    // 2 is element 19.
    static qelm::slider_ext& placeholder(unsigned c, int cell) { return window->placeholder_sliders[c * 8 + static_cast<unsigned>(cell)]; }

    // Lets a test see two lit buttons, or none, which a look at the expected button alone would
    // miss.
    static int buttons_on(unsigned c)
    {
        int on = 0;
        for (int p = 0; p < 3; ++p)
            on += window->page_button(c, p).getToggleState() ? 1 : 0;
        return on;
    }

    // Channel c shows exactly `families` (family indexes) in cells 0 on, and placeholders in the rest.
    static void expect_shows(unsigned c, std::vector<std::size_t> const& families, std::string const& what)
    {
        std::set<std::size_t> const expected(families.begin(), families.end());
        int wrong = 0;
        // The walk covers the effect families only. effect_knob gives null where a channel lacks
        // the family: the crossover families have knobs on channel 1 alone.
        for (std::size_t f = effect_family_starts[0]; f < family_count; ++f)
            if (auto* knob = window->effect_knob(f, c)) {
                bool const want = expected.count(f) != 0;
                // Each side uses its own strict test, so a half-visible knob counts as wrong
                // whether it is wanted or not.
                if (want ? !shown(*knob) : !hidden(*knob))
                    ++wrong;
                if (want) {
                    // The place in the list is the cell, so the knob must lie exactly where that
                    // cell's placeholder lies. The list's order therefore matters, not just its
                    // contents.
                    auto const cell = static_cast<int>(std::find(families.begin(), families.end(), f) - families.begin());
                    EXPECT_EQ(knob->slider.getBounds(), placeholder(c, cell).slider.getBounds()) << what;
                }
            }
        // One total stands for hundreds of knobs, which keeps a broken page from flooding the log.
        EXPECT_EQ(wrong, 0) << what << ": effect knobs shown or hidden wrongly";
        // With two families, cells 0 and 1 have no placeholder and cells 2 to 7 do; an empty list
        // expects all eight.
        for (int cell = 0; cell < 8; ++cell)
            EXPECT_EQ(shown(placeholder(c, cell)), cell >= static_cast<int>(families.size()))
                << what << ": placeholder " << cell;
    }

    // Effect and page both count from 0. The effect is used as a row position, so the data file
    // must list the effects in menu order, starting at 0.
    static std::vector<std::size_t> reviewed(int effect, int page)
    {
        std::vector<std::size_t> families;
        for (auto const& name : reviewed_pages()[static_cast<std::size_t>(effect)].pages[static_cast<std::size_t>(page)])
            families.push_back(family_by_name(name));
        return families;
    }
};

// --- hover text ---------------------------------------------------------------------------------------

TEST_F(channel_fixture, hover_texts_by_widget_kind_and_disabled_widgets)
{
    auto& w = window->widgets;
    auto const none = juce::ModifierKeys();
    // Gives channel 3 an effect so that its page button is enabled, while the channels left empty
    // supply the disabled cases.
    choose(2, 2);
    struct row {
        char const* what;
        juce::Component& part;
        char const* text;
    };
    // Channel numbers follow two habits here: widget<...> counts from 1, while fx_box, page_button
    // and placeholder count from 0. Send button 8 is the dry-minus-wet send of channel 2, disabled
    // because that channel is empty.
    row const rows[] = {
        {"main pan", qelm::widget<pan>(w, 3).slider, "Main Pan: 0.00"},
        {"global gain", qelm::widget<global_volume>(w).slider, "Global Gain (dB): 0.00"},
        {"mute", qelm::widget<mute_solo>(w, 1).buttons[0], "Mute: Off"},
        {"effect prev", window->fx_box(0).prev_button, "Effect Prev"},
        {"effect next", window->fx_box(0).next_button, "Effect Next"},
        {"empty effect box", window->fx_box(1).box, "Effect: -none-"},
        {"page button", window->page_button(2, 0), "Show FX params page 1: On"},
        {"page button of an empty channel", window->page_button(1, 0), "Disabled"},
        {"placeholder", placeholder(1, 3).slider, "Disabled"},
        {"disabled send", qelm::widget<mixer_sends>(w).buttons[8], "Disabled"},
        {"input button", qelm::widget<in_selection>(w, 2).buttons[0], "In1 to Mix2: Off"},
    };
    for (auto const& r : rows) {
        // A text that no row expects proves that the enter event wrote the label.
        window->status_label.setText("stale", juce::dontSendNotification);
        auto const e = mouse_event_at_centre(r.part, none);
        r.part.mouseEnter(e);
        EXPECT_EQ(window->status_label.getText(), r.text) << r.what;
        r.part.mouseMove(e);
        EXPECT_EQ(window->status_label.getText(), r.text) << r.what << " moving";
        r.part.mouseExit(e);
        // Leaving an enabled part clears the text, whereas a disabled part leaves its "Disabled"
        // standing.
        EXPECT_EQ(window->status_label.getText(), r.part.isEnabled() ? "" : "Disabled") << r.what << " leaving";
    }

    // A label reports nothing: the text stays.
    window->status_label.setText("kept", juce::dontSendNotification);
    // The handler is called directly with the label as the source, so the check doesn't rest on
    // how labels pass on mouse events.
    window->on_widget_mouse_event(&qelm::widget<pan>(w, 3).label, qelm::mouse_event::enter,
                                  mouse_event_at_centre(window->status_label, none), {});
    EXPECT_EQ(window->status_label.getText(), "kept");
}

// --- routing -------------------------------------------------------------------------------------------

TEST_F(channel_fixture, routing_limits_sends_inputs_and_outputs_by_group_size)
{
    auto& w = window->widgets;
    for (unsigned c = 0; c < 8; ++c)
        choose(c, 2); // every channel holds an effect, so every dry-minus-wet send could be on
    struct row {
        int value; // the routing parameter, set by the host
        // Buttons 0 to 6 send channels 1 to 7 on to the next channel, and 7 to 13 are their
        // dry-minus-wet twins. With groups of four, channel 4 may not feed channel 5, which
        // disables 3 and 3 + 7 = 10.
        std::set<int> disabled_sends;
        int limited_inputs_from; // channels (1-based) from this one on reach inputs 1..buses only
        int limited_outputs_to;  // channels up to this one reach outputs 1..buses only
        int buses;
    };
    // Value 2 makes groups of two: channels 3 to 8 reach inputs 1 and 2 only, and channels 1 to 6
    // reach outputs 1 and 2 only. The first group's inputs and the last group's outputs stay
    // unlimited. Value 1 comes again at the end to show that the limits return after being lifted.
    row const rows[] = {
        {0, {}, 9, 0, 8},
        {1, {3, 10}, 5, 4, 4},
        {2, {1, 3, 5, 8, 10, 12}, 3, 6, 2},
        {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 2, 7, 1}, // reserved: eight groups of one
        {5, {}, 9, 0, 8},                                           // reserved: as "[x8]"
        {9, {}, 9, 0, 8},
        {1, {3, 10}, 5, 4, 4},
    };
    for (auto const& r : rows) {
        host_set(host->processor.parameter("routing"), static_cast<float>(r.value));
        // Waits until the processor reads back the new value; the pump after it gives the editor's
        // buttons time to follow.
        pump_until([&] { return host->processor.index_value("routing") == r.value; });
        pump();
        for (int k = 0; k < 14; ++k)
            EXPECT_EQ(qelm::widget<mixer_sends>(w).buttons[static_cast<std::size_t>(k)].isEnabled(),
                      r.disabled_sends.count(k) == 0)
                << "routing " << r.value << " send " << k;
        for (int i = 1; i <= 8; ++i)
            for (int d = 1; d <= 8; ++d) {
                // Under value 1, channel 5 keeps inputs 1 to 4 and loses 5 to 8, while channel 4
                // keeps all eight.
                EXPECT_EQ(qelm::widget<in_selection>(w, i).buttons[static_cast<std::size_t>(d - 1)].isEnabled(),
                          i < r.limited_inputs_from || d <= r.buses)
                    << "routing " << r.value << " input " << d << " of channel " << i;
                EXPECT_EQ(qelm::widget<out_selection>(w, i).buttons[static_cast<std::size_t>(d - 1)].isEnabled(),
                          i > r.limited_outputs_to || d <= r.buses)
                    << "routing " << r.value << " output " << d << " of channel " << i;
            }
    }
    // Item ids run one ahead of the parameter, so the last row's value 1 must show as id 2,
    // although only the host has moved it.
    EXPECT_EQ(qelm::widget<routing>(w).box.getSelectedId(), 2);
}

TEST_F(channel_fixture, a_dry_minus_wet_send_needs_an_effect_and_a_next_channel_in_its_group)
{
    auto& sends = qelm::widget<mixer_sends>(window->widgets);
    struct row {
        // The box item id, one more than the routing value: id 2 means groups of four and id 3
        // groups of two.
        int routing_id;
        unsigned channel;
        int effect_id;
        bool twin_enabled;
        bool send_enabled;
    };
    // In groups of four, channel index 3 ends its group and loses both sends, whatever its effect.
    // Without an effect (id 1) only the twin goes off. Id 57 is the last effect, index 55.
    row const rows[] = {
        {1, 1, 2, true, true},    {1, 1, 1, false, true},  {1, 1, 57, true, true},
        {2, 3, 2, false, false},  {2, 2, 2, true, true},   {3, 1, 30, false, false},
        {3, 2, 30, true, true},   {1, 0, 45, true, true},
    };
    for (auto const& r : rows) {
        qelm::widget<routing>(window->widgets).box.setSelectedId(r.routing_id, juce::sendNotificationSync);
        choose(r.channel, r.effect_id);
        EXPECT_EQ(sends.buttons[r.channel + 7].isEnabled(), r.twin_enabled)
            << "routing id " << r.routing_id << " channel " << r.channel + 1 << " effect id " << r.effect_id;
        EXPECT_EQ(sends.buttons[r.channel].isEnabled(), r.send_enabled)
            << "routing id " << r.routing_id << " channel " << r.channel + 1;
        // Taking the effect away must disable the twin under every routing tried; it also clears
        // the channel for the next row.
        choose(r.channel, 1);
        EXPECT_FALSE(sends.buttons[r.channel + 7].isEnabled());
    }
    // Channel 8 has no send; its effect changes only its page.
    std::vector<bool> before;
    for (auto& b : sends.buttons)
        before.push_back(b.isEnabled());
    // Channel index 7 would give button 7, which is channel 1's twin, and button 14, which is past
    // the end. Comparing all 14 states shows that neither index is used.
    choose(7, 20);
    for (std::size_t k = 0; k < 14; ++k)
        EXPECT_EQ(sends.buttons[k].isEnabled(), before[k]) << k;
}

// --- pages ----------------------------------------------------------------------------------------------

TEST_F(channel_fixture, every_page_of_every_effect_shows_its_families_in_their_cells_and_matches_its_picture)
{
    int pages = 0;
    for (auto const& row : reviewed_pages()) {
        // The three crossovers work on channel 1 only, so they are tried there and the other
        // effects on channel 2.
        bool const crossover = row.effect >= 41 && row.effect <= 43;
        unsigned const c = crossover ? 0 : 1;
        choose(c, row.effect + 2);
        for (int p = 0; p < 3; ++p) {
            bool const has = !row.pages[static_cast<std::size_t>(p)].empty();
            EXPECT_EQ(window->page_button(c, p).isEnabled(), has) << row.text << " page " << p + 1;
            if (!has)
                continue;
            click_page(c, p);
            ++pages;
            auto const what = row.text + " page " + std::to_string(p + 1);
            expect_shows(c, reviewed(row.effect, p), what);
            EXPECT_EQ(buttons_on(c), 1) << what;

            // Placeholders keep their bounds while hidden, so the union from the first cell's
            // slider to the last cell's label works on a full page too.
            auto area = placeholder(c, 0).slider.getBounds().getUnion(placeholder(c, 7).label.getBounds());
            auto const image = window->createComponentSnapshot(area, true, 1.0f);
            // File names count from 1: effect 0, page 1 is effect_01_page_1.png.
            auto const name = "effect_pages/effect_" + juce::String(row.effect + 1).paddedLeft('0', 2) + "_page_" +
                              juce::String(p + 1) + ".png";
            expect_matches_reference(image, name.toRawUTF8());
        }
        // The page is remembered across effects, so it goes back to page 1 before the next effect
        // is chosen.
        click_page(c, 0);
        choose(c, 1);
    }
    // 25 x 1 + 17 x 2 + 14 x 3 = 101, in step with the page counts of the table test. It also
    // shows that no page was skipped.
    EXPECT_EQ(pages, 101);
}

TEST_F(channel_fixture, page_edge_cases)
{
    // One page of two knobs: six placeholders, pages 2 and 3 unavailable.
    choose(0, 2);
    expect_shows(0, reviewed(0, 0), "consoles");
    EXPECT_TRUE(window->page_button(0, 0).isEnabled());
    EXPECT_FALSE(window->page_button(0, 1).isEnabled());
    EXPECT_FALSE(window->page_button(0, 2).isEnabled());

    // Three full pages: no placeholder anywhere.
    for (int effect : {36, 49, 50}) {
        choose(2, effect + 2);
        for (int p = 0; p < 3; ++p) {
            EXPECT_TRUE(window->page_button(2, p).isEnabled());
            click_page(2, p);
            for (int cell = 0; cell < 8; ++cell)
                EXPECT_FALSE(shown(placeholder(2, cell))) << effect << " page " << p + 1;
        }
        click_page(2, 0);
    }

    // Page 2 on, a new effect of two pages: page 2 stays and no click handler runs.
    choose(3, 38); // FDN Verb Riser, two pages
    click_page(3, 1);
    int clicks = 0;
    std::array<std::function<void()>, 3> kept;
    // The handlers are saved because the wrappers below refer to the local click counter, while
    // the editor lives on after this test. They must be put back before the test ends.
    for (int p = 0; p < 3; ++p)
        kept[static_cast<std::size_t>(p)] = window->page_button(3, p).onClick;
    window->page_button(3, 0).onClick = [&, base = window->page_button(3, 0).onClick] { ++clicks; base(); };
    window->page_button(3, 1).onClick = [&, base = window->page_button(3, 1).onClick] { ++clicks; base(); };
    window->page_button(3, 2).onClick = [&, base = window->page_button(3, 2).onClick] { ++clicks; base(); };
    choose(3, 5); // Echo Cycles, two pages
    expect_shows(3, reviewed(3, 1), "echo cycles kept on page 2");
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(window->page_button(3, 1).getToggleState());

    // Page 3 on, a new effect of two pages: page 1, its button alone on, page 3 off and disabled.
    choose(3, 3); // BBD, three pages
    click_page(3, 2);
    // Choosing the BBD and clicking page 3 ran the wrapped handlers, so the count restarts for the
    // change under test.
    clicks = 0;
    choose(3, 5);
    expect_shows(3, reviewed(3, 0), "echo cycles from page 3");
    EXPECT_GT(clicks, 0);
    EXPECT_TRUE(window->page_button(3, 0).getToggleState());
    EXPECT_FALSE(window->page_button(3, 2).getToggleState());
    EXPECT_FALSE(window->page_button(3, 2).isEnabled());
    EXPECT_EQ(buttons_on(3), 1);
    for (int p = 0; p < 3; ++p)
        window->page_button(3, p).onClick = kept[static_cast<std::size_t>(p)];

    // No effect keeps page 3's button on but disabled; a three-page effect then opens on page 3, a
    // one-page effect switches the disabled button off.
    choose(4, 3);
    click_page(4, 2);
    choose(4, 1);
    EXPECT_TRUE(window->page_button(4, 2).getToggleState());
    for (int p = 0; p < 3; ++p)
        EXPECT_FALSE(window->page_button(4, p).isEnabled());
    expect_shows(4, {}, "no effect");
    // Item 51 is effect 49, which has three pages, so the remembered page 3 is valid again and
    // opens at once.
    choose(4, 51);
    expect_shows(4, reviewed(49, 2), "reverb on the page left on");
    choose(4, 1);
    choose(4, 2);
    expect_shows(4, reviewed(0, 0), "consoles after the disabled page 3");
    EXPECT_TRUE(window->page_button(4, 0).getToggleState());
    EXPECT_FALSE(window->page_button(4, 2).getToggleState());
    EXPECT_EQ(buttons_on(4), 1);

    // An explicit empty page shows eight placeholders and no knob.
    choose(5, 2);
    // The page argument counts from 0, so 2 asks for page 3, which this effect doesn't have.
    window->on_fx_type_changed(5, 2);
    expect_shows(5, {}, "empty page 3 of consoles");
    window->on_fx_type_changed(5, -1);

    // The crossovers on channel 1: eight band 1 and 2 knobs, then band 3's four (Lin: seven).
    for (int effect : {41, 42, 43}) {
        choose(0, effect + 2);
        EXPECT_FALSE(window->page_button(0, 2).isEnabled());
        EXPECT_EQ(qelm::editor::page_param_counts(effect)[0], 8);
        expect_shows(0, reviewed(effect, 0), "crossover page 1");
        click_page(0, 1);
        expect_shows(0, reviewed(effect, 1), "crossover page 2");
        // Page 1 holds 8 each time, so the three crossovers have 12, 12 and 15 families: the 39
        // singles of the table test.
        EXPECT_EQ(reviewed(effect, 1).size(), effect == 43 ? 7u : 4u);
        click_page(0, 0);
    }
    choose(0, 1);

    // Values that name no effect touch no page button.
    choose(6, 3);
    click_page(6, 1);
    // 41 is a real effect, but a crossover on channel index 6 is treated like a number that names
    // none.
    for (int effect : {-2, -1, 56, 73, 41}) {
        window->show_fx_page(effect, 6, -1);
        EXPECT_TRUE(window->page_button(6, 1).getToggleState()) << effect;
        EXPECT_TRUE(window->page_button(6, 2).isEnabled()) << effect;
    }
}

// A host moves a knob's parameter while the knob is hidden, from a thread of its own as automation
// comes, and the follower's ticks pass it by; when its page or its effect is shown, so is its value.
TEST_F(channel_fixture, a_knob_automated_while_hidden_shows_the_hosts_value_when_its_page_or_effect_is_shown)
{
    struct row {
        char const* what;
        unsigned channel;
        int shown_effect_id; // the effect box item while the host moves the knob
        int effect;          // the knob's effect (menu index) and page
        int page;
    };
    row const rows[] = {
        {"page 2 of the BBD shown", 1, 3, 1, 1},
        {"page 3 of the BBD shown", 2, 3, 1, 2},
        {"the Qelm Reverb chosen", 3, 2, 49, 0},
        {"page 2 of the Qelm Reverb chosen", 4, 3, 49, 1},
    };
    for (auto const& r : rows) {
        choose(r.channel, r.shown_effect_id);
        // The first float knob of the page, moved to a value a tenth of its range away.
        auto const families = qelm::editor::effect_page_families(r.effect);
        qelm::slider_ext* knob = nullptr;
        // Starts at the page's first family and passes over those that aren't floating. Nothing
        // stops the search at the page's end, so each row must name a page that has a floating
        // knob.
        for (std::size_t f = families.first + static_cast<std::size_t>(r.page * 8); knob == nullptr; ++f)
            if (family_descriptions[f].kind == parameter_kind::floating)
                knob = window->effect_knob(f, r.channel);
        ASSERT_TRUE(hidden(*knob)) << r.what;
        auto& parameter = knob->link->parameter;
        auto const range = parameter.getNormalisableRange();
        float const before = parameter.convertFrom0to1(parameter.getValue());
        // The step goes towards the middle so that it can't leave the range: on 0 to 10, a value
        // of 2 moves to 3 and a value of 8 to 7.
        float const moved = before + 0.1f * (range.end - range.start) * (before > 0.5f * (range.start + range.end) ? -1.0f : 1.0f);
        host_set(parameter, moved);
        // Gives the follower its chance to act while the knob is hidden; the knob must still be
        // hidden afterwards.
        pump_follower_ticks(2);
        ASSERT_TRUE(hidden(*knob)) << r.what;

        // The first two rows already have the right effect and only turn the page. The others
        // choose the effect, and the last one also turns the page.
        if (r.shown_effect_id != r.effect + 2)
            choose(r.channel, r.effect + 2);
        if (r.page != 0)
            click_page(r.channel, r.page);
        ASSERT_TRUE(shown(*knob)) << r.what;
        // Compared with the parameter's own reading rather than with `moved`, as going through the
        // normalised value may round it. The tolerance grows with the range for the same reason.
        EXPECT_NEAR(knob->slider.getValue(), parameter.convertFrom0to1(parameter.getValue()), 1e-5 * (range.end - range.start))
            << r.what;
        // Without this, a parameter that never moved would pass the check above.
        EXPECT_NE(knob->slider.getValue(), before) << r.what;
    }
}

TEST_F(channel_fixture, a_crossover_from_the_host_on_channel_2_shows_no_effect_and_keeps_the_parameter)
{
    // Starts from a real effect, so the box has to change to "-none-" and can't merely have stayed
    // there.
    choose(1, 10);
    host_set(host->processor.parameter("fx_type_02"), 42.0f); // the LR crossover, id 43
    pump_until([&] { return host->processor.index_value("fx_type_02") == 42; });
    pump();
    EXPECT_EQ(window->fx_box(1).box.getSelectedId(), 1);
    EXPECT_EQ(window->fx_box(1).box.getText(), "-none-");
    // The box falling back to "-none-" must not be written to the parameter, or the host's setting
    // would be lost.
    EXPECT_EQ(host->processor.index_value("fx_type_02"), 42);
    expect_shows(1, {}, "crossover on channel 2");
    for (int p = 0; p < 3; ++p)
        EXPECT_FALSE(window->page_button(1, p).isEnabled());
    EXPECT_TRUE(hidden(qelm::widget<lr_crossv_band1_frequency>(window->widgets)));
}

TEST_F(channel_fixture, hiding_a_channel_hides_its_601_knobs_and_channel_1_also_the_39_crossover_knobs)
{
    for (unsigned c : {0u, 5u}) {
        // Every knob is made visible first, so that whatever is hidden afterwards was hidden by
        // the one call under test.
        for (unsigned k = 0; k < 8; ++k)
            for (std::size_t f = effect_family_starts[0]; f < family_count; ++f)
                if (auto* knob = window->effect_knob(f, k))
                    qelm::editor::show_slider_ext(*knob);
        for (auto& p : window->placeholder_sliders)
            qelm::editor::show_slider_ext(p);
        window->hide_channel_widgets(c);
        int hidden_knobs = 0;
        for (unsigned k = 0; k < 8; ++k)
            for (std::size_t f = effect_family_starts[0]; f < family_count; ++f)
                if (auto* knob = window->effect_knob(f, k)) {
                    hidden_knobs += hidden(*knob) ? 1 : 0;
                    if (k != c) {
                        EXPECT_TRUE(shown(*knob));
                    }
                }
        // Channel 1 has the 39 crossover knobs on top of its 601: 601 + 39 = 640. Knobs of other
        // channels add nothing, as each is checked to be still shown.
        EXPECT_EQ(hidden_knobs, c == 0 ? 640 : 601);
        for (auto& p : window->placeholder_sliders)
            EXPECT_TRUE(shown(p));
    }
    // The loops above set visibility behind the editor's back. The boxes already stand on item 1,
    // and choosing the same item again sends no change, so the panels are rebuilt by a direct
    // call.
    for (unsigned c = 0; c < 8; ++c)
        window->on_fx_type_changed(c, -1);
}

} // namespace
