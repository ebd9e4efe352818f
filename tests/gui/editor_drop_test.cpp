// Dropping one channel's effect box on another's: which parameters move by each modifier combination,
// what never moves, what the processor's change counters see, and the drops that are refused. Every
// parameter starts from a distinct value inside its knob's travel, so a value that moves to the wrong
// place or should not move at all shows.

#include "gui/editor.h"
#include "gui/support/editor_host.h"
#include "parameters/effect_families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qelm::gui_test;
using namespace qelm::parameters;
using qelm::editor::editor;

constexpr std::size_t first_effect_family = effect_family_starts[0];

std::string channel_id(char const* family, unsigned channel)
{
    return std::string(family) + "_0" + std::to_string(channel + 1);
}

bool is_mix_family(std::size_t f)
{
    for (auto mix : {layout_slots::family_index<volume>, layout_slots::family_index<dry_pan>,
                     layout_slots::family_index<dry_balance>, layout_slots::family_index<wet_pan>,
                     layout_slots::family_index<wet_balance>, layout_slots::family_index<fx_mix>,
                     layout_slots::family_index<pan>})
        if (f == mix)
            return true;
    return false;
}

// Counts the changes of the parameters of slots [first, end), as the processor's change counters do.
class change_count : private juce::AudioProcessorValueTreeState::Listener {
public:
    change_count(juce::AudioProcessorValueTreeState& state, std::size_t first, std::size_t end) : state(state)
    {
        for (std::size_t slot = first; slot < end; ++slot) {
            ids.push_back(slot_id(slot));
            state.addParameterListener(ids.back(), this);
        }
    }
    ~change_count() override
    {
        for (auto const& id : ids)
            state.removeParameterListener(id, this);
    }
    int count = 0;

private:
    void parameterChanged(juce::String const&, float) override { ++count; }
    juce::AudioProcessorValueTreeState& state;
    std::vector<juce::String> ids;
};

struct drop_fixture : testing::Test {
    editor_host host;
    std::unique_ptr<editor> window = host.open();
    std::vector<float> start;

    // A value of the parameter of `slot` that its knob can show, at `u` (0 to 1) of its travel.
    static float plain_at(std::size_t slot, double u)
    {
        auto const& d = family_descriptions[family_of_slot(slot)];
        switch (d.kind) {
        case parameter_kind::floating:
        case parameter_kind::frequency:
            return d.range.start + static_cast<float>(u * 0.9 + 0.05) * (d.range.end - d.range.start);
        case parameter_kind::integer:
            return static_cast<float>(d.int_min + static_cast<int>(u * (d.int_max - d.int_min + 1)));
        case parameter_kind::choice:
            return static_cast<float>(static_cast<int>(u * static_cast<double>(d.choices->named.size())));
        }
        return 0.0f;
    }

    static double scrambled(std::size_t slot) { return std::fmod(0.6180339887 * static_cast<double>(slot + 1), 1.0); }

    // Every parameter at a distinct value its knob can show; the effect types as given.
    void scramble(std::array<int, 8> const& fx_ids)
    {
        for (std::size_t slot = 0; slot < slot_count; ++slot) {
            auto& p = host.processor.parameter(slot_id(slot));
            p.setValueNotifyingHost(p.convertTo0to1(plain_at(slot, scrambled(slot))));
        }
        for (unsigned c = 0; c < 8; ++c) {
            auto& p = host.processor.parameter(channel_id("fx_type", c).c_str());
            p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(fx_ids[c] - 1)));
        }
        pump();
        start = values();
    }

    // As a host's automation: every parameter of the channels `a` and `b` but their effect types moves
    // to another value, from a thread of the host's, and the follower's ticks pass. The knobs shown
    // follow; the hidden ones (the effects' other pages and the other effects) wait until they are shown.
    void automate(unsigned a, unsigned b)
    {
        auto const fx = layout_slots::family_index<fx_type>;
        std::thread automation([&] {
            for (std::size_t f = 0; f < family_count; ++f) {
                if (family_descriptions[f].extent != family_extent::per_channel || f == fx)
                    continue;
                for (unsigned c : {a, b}) {
                    auto const slot = first_slots[f] + c;
                    auto& p = host.processor.parameter(slot_id(slot));
                    p.setValueNotifyingHost(p.convertTo0to1(plain_at(slot, std::fmod(scrambled(slot) + 0.5, 1.0))));
                }
            }
        });
        automation.join();
        pump_follower_ticks(4);
        start = values();
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (std::size_t slot = 0; slot < slot_count; ++slot)
            v.push_back(host.processor.plain_value(slot_id(slot)));
        return v;
    }

    static std::size_t family_of_slot(std::size_t slot)
    {
        std::size_t f = 0;
        while (first_slots[f + 1] <= slot)
            ++f;
        return f;
    }

    bool interested(unsigned source, unsigned target)
    {
        juce::DragAndDropTarget::SourceDetails details(juce::var("Effect"), &window->fx_box(source).box, {});
        return window->fx_box(target).box.isInterestedInDragSource(details);
    }

    void drop_from(juce::Component* source, unsigned target, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        juce::DragAndDropTarget::SourceDetails details(juce::var("Effect"), source, {});
        window->fx_box(target).box.itemDropped(details);
        juce::ModifierKeys::currentModifiers = {};
    }
    void drop(unsigned source, unsigned target, juce::ModifierKeys mods)
    {
        drop_from(&window->fx_box(source).box, target, mods);
    }

    // What every parameter holds after a drop of s on t.
    std::vector<float> expected(unsigned s, unsigned t, bool swap, bool with_mix)
    {
        auto e = start;
        auto const fx = layout_slots::family_index<fx_type>;
        for (std::size_t f = 0; f < family_count; ++f) {
            if (family_descriptions[f].extent != family_extent::per_channel)
                continue;
            bool const moves = f >= first_effect_family || f == fx || (with_mix && is_mix_family(f));
            if (!moves)
                continue;
            e[first_slots[f] + t] = start[first_slots[f] + s];
            if (swap)
                e[first_slots[f] + s] = start[first_slots[f] + t];
        }
        return e;
    }

    // Waits for the widgets' messages, then compares every parameter. The first pump delivers what is
    // pending, so that a state expected unchanged is not compared before a wrong change could land.
    void expect_values(std::vector<float> const& want, std::string const& what)
    {
        pump();
        auto close = [&](std::size_t slot, float a) {
            auto const& d = family_descriptions[family_of_slot(slot)];
            float const tolerance = d.has_int_values() ? 0.0f : 1e-5f * (d.range.end - d.range.start);
            return std::abs(a - want[slot]) <= tolerance;
        };
        pump_until([&] {
            auto const now = values();
            for (std::size_t slot = 0; slot < slot_count; ++slot)
                if (!close(slot, now[slot]))
                    return false;
            return true;
        });
        auto const now = values();
        int wrong = 0;
        for (std::size_t slot = 0; slot < slot_count; ++slot)
            if (!close(slot, now[slot]) && ++wrong <= 5)
                ADD_FAILURE() << what << ": " << slot_id(slot) << " is " << now[slot] << ", expected " << want[slot];
        EXPECT_EQ(wrong, 0) << what;
    }
};

TEST_F(drop_fixture, only_another_channels_effect_box_is_accepted)
{
    for (unsigned c = 0; c < 8; ++c)
        EXPECT_FALSE(interested(c, c)) << c;
    EXPECT_TRUE(interested(2, 4));
    EXPECT_TRUE(interested(7, 0));
    juce::DragAndDropTarget::SourceDetails knob(juce::var("Effect"), &qelm::widget<pan>(window->widgets, 3).slider, {});
    EXPECT_FALSE(window->fx_box(4).box.isInterestedInDragSource(knob));
    juce::DragAndDropTarget::SourceDetails nothing(juce::var("Effect"), nullptr, {});
    EXPECT_FALSE(window->fx_box(4).box.isInterestedInDragSource(nothing));

    scramble({10, 20, 30, 40, 50, 2, 3, 4});
    drop(2, 2, {});
    drop_from(&qelm::widget<pan>(window->widgets, 3).slider, 4, {});
    drop_from(nullptr, 4, {});
    expect_values(start, "refused drops");
}

// A drop's modifier keys and what they choose.
struct drop_row {
    char const* what;
    int mods;
    bool swap;
    bool with_mix;
};

TEST_F(drop_fixture, modifiers_choose_swap_copy_or_swap_with_the_mix_settings)
{
    using mk = juce::ModifierKeys;
    drop_row const rows[] = {
        {"no modifier", 0, true, false},
        {"Ctrl", mk::ctrlModifier, false, false},
        {"Ctrl+Alt", mk::ctrlModifier | mk::altModifier, true, true},
        {"Ctrl+Alt+Shift", mk::ctrlModifier | mk::altModifier | mk::shiftModifier, true, true},
        {"Ctrl+Shift", mk::ctrlModifier | mk::shiftModifier, false, false},
        {"Alt", mk::altModifier, true, false},
        {"Shift", mk::shiftModifier, true, false},
        {"RMB held", mk::rightButtonModifier, true, false},
    };
    for (auto const& r : rows) {
        scramble({10, 20, 30, 40, 50, 2, 3, 4});
        drop(2, 4, mk(r.mods));
        expect_values(expected(2, 4, r.swap, r.with_mix), r.what);
        EXPECT_EQ(window->fx_box(4).box.getSelectedId(), 30) << r.what;
        EXPECT_EQ(window->fx_box(2).box.getSelectedId(), r.swap ? 50 : 30) << r.what;
    }
}

TEST_F(drop_fixture, two_swaps_restore_the_state)
{
    scramble({10, 20, 30, 40, 50, 2, 3, 4});
    drop(1, 6, {});
    expect_values(expected(1, 6, true, false), "one swap");
    drop(6, 1, {});
    expect_values(start, "two swaps");
    drop(0u, 3u, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    drop(0u, 3u, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    expect_values(start, "two swaps with the mix");
}

// The knobs a drop moves are mostly hidden: the effects' other pages and every other effect's. A host
// that moved their parameters while they were hidden left them waiting for their values; the drop
// moves the values the parameters hold.
TEST_F(drop_fixture, a_drop_after_the_host_moved_hidden_knobs_moves_the_values_the_parameters_hold)
{
    using mk = juce::ModifierKeys;
    drop_row const rows[] = {
        {"swap", 0, true, false},
        {"copy", mk::ctrlModifier, false, false},
        {"swap with the mix", mk::ctrlModifier | mk::altModifier, true, true},
    };
    for (auto const& r : rows) {
        scramble({10, 20, 30, 40, 50, 2, 3, 4});
        automate(2, 4);
        drop(2, 4, mk(r.mods));
        expect_values(expected(2, 4, r.swap, r.with_mix), r.what);
    }
}

TEST_F(drop_fixture, a_reserved_choice_travels_as_the_default_its_knob_shows)
{
    scramble({10, 20, 30, 40, 50, 2, 3, 4});
    auto& reserved = host.processor.parameter("consoles_type_03");
    reserved.setValueNotifyingHost(reserved.convertTo0to1(10.0f)); // beyond the four named types
    pump();
    start = values();
    drop(2, 4, {});
    auto want = expected(2, 4, true, false);
    auto const slot = first_slots[layout_slots::family_index<consoles_type>] + 4;
    want[slot] = static_cast<float>(consoles_type::description.choice_default);
    expect_values(want, "reserved consoles type");
    EXPECT_NE(want[slot], 10.0f);
}

TEST_F(drop_fixture, counters_see_a_channel_setup_change_and_a_mix_change_only_with_the_mix)
{
    auto const channel_first = first_slots[layout_slots::family_index<mute_solo>];
    auto const gain_first = first_slots[layout_slots::family_index<volume>];
    auto const gain_end = first_slots[layout_slots::family_index<global_volume>] + 1;
    {
        scramble({10, 20, 30, 40, 50, 2, 3, 4});
        change_count channel_changes(host.processor.state, channel_first, gain_first);
        change_count gain_changes(host.processor.state, gain_first, gain_end);
        drop(2, 4, {});
        expect_values(expected(2, 4, true, false), "swap");
        EXPECT_GT(channel_changes.count, 0);
        EXPECT_EQ(gain_changes.count, 0);
    }
    {
        scramble({10, 20, 30, 40, 50, 2, 3, 4});
        change_count channel_changes(host.processor.state, channel_first, gain_first);
        change_count gain_changes(host.processor.state, gain_first, gain_end);
        drop(2, 4, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
        expect_values(expected(2, 4, true, true), "swap with the mix");
        EXPECT_GT(channel_changes.count, 0);
        EXPECT_GT(gain_changes.count, 0);
    }
}

TEST_F(drop_fixture, a_drop_that_would_carry_a_crossover_off_channel_1_is_refused)
{
    using mk = juce::ModifierKeys;
    struct row {
        char const* what;
        unsigned source, target;
        int mods;
        bool refused;
    };
    row const rows[] = {
        {"copy of channel 1's crossover to channel 2", 0, 1, mk::ctrlModifier, true},
        {"swap of channel 1's crossover with channel 2", 0, 1, 0, true},
        {"swap of channel 2 onto channel 1", 1, 0, 0, true},
        {"swap with the mix of channel 2 onto channel 1", 1, 0, mk::ctrlModifier | mk::altModifier, true},
        {"copy of channel 2 onto channel 1", 1, 0, mk::ctrlModifier, false},
    };
    for (auto const& r : rows) {
        scramble({44, 20, 30, 40, 50, 2, 3, 4});
        drop(r.source, r.target, mk(r.mods));
        bool const swap = (r.mods & mk::ctrlModifier) == 0 || (r.mods & mk::altModifier) != 0;
        expect_values(r.refused ? start : expected(r.source, r.target, swap, false), r.what);
    }
}

} // namespace

namespace {

// On screen, with real pointer and key input: the gestures the About text describes.
TEST_F(drop_fixture, on_screen_a_right_button_drag_swaps_and_a_ctrl_drag_copies)
{
    show_on_screen(*window, juce::ComponentPeer::windowIsTemporary);
    pump(300);
    x_pointer pointer;
    auto gesture = [&](unsigned from, unsigned to, bool ctrl) {
        auto const a = window->fx_box(from).box.getBounds().getCentre();
        auto const b = window->fx_box(to).box.getBounds().getCentre();
        if (ctrl)
            pointer.key_down(x_pointer::control_key);
        pointer.move_to(*window, a);
        pointer.press(x_pointer::right);
        pump(100);
        for (int step = 1; step <= 8; ++step)
            pointer.move_to(*window, a + (b - a) * step / 8);
        pointer.release(x_pointer::right);
        if (ctrl)
            pointer.key_up(x_pointer::control_key);
        // The framework ends a released drag from a timer.
        pump(300);
    };

    scramble({10, 20, 30, 40, 50, 2, 3, 4});
    gesture(2, 4, false);
    expect_values(expected(2, 4, true, false), "right-button drag");

    scramble({10, 20, 30, 40, 50, 2, 3, 4});
    gesture(2, 4, true);
    expect_values(expected(2, 4, false, false), "Ctrl and right-button drag");

    window->removeFromDesktop();
}

// The same gesture on a loaded machine: the message thread handles every event half a second after
// it. Channel 1's box, carried with Ctrl and Alt held, passes over channel 2's and is let go over
// channel 3's; the drop lands where the button went up.
TEST_F(drop_fixture, on_screen_a_drop_handled_late_lands_where_the_button_went_up)
{
    show_on_screen(*window, juce::ComponentPeer::windowIsTemporary);
    pump(300);
    x_pointer pointer;
    auto centre = [&](unsigned channel) { return window->fx_box(channel).box.getBounds().getCentre(); };

    scramble({10, 20, 30, 40, 50, 2, 3, 4});
    pointer.key_down(x_pointer::control_key);
    pointer.key_down(x_pointer::alt_key);
    pointer.move_to(*window, centre(0));
    pointer.press(x_pointer::right);
    pump(100);
    // The drag starts while the machine keeps up.
    pointer.move_to(*window, centre(0) + juce::Point<int>(4, 0));
    pointer.held_back(500, [&] {
        pointer.move_to(*window, centre(1));
        pointer.move_to(*window, centre(2));
        pointer.release(x_pointer::right);
        pointer.key_up(x_pointer::alt_key);
        pointer.key_up(x_pointer::control_key);
    });
    pump(300);
    expect_values(expected(0, 2, true, true), "Ctrl+Alt drop let go over channel 3");

    window->removeFromDesktop();
}

} // namespace
