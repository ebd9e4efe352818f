/*
 * Builds the editor window, gives it a shared look and takes it apart in a fixed order. The
 * constructor creates the widgets, sets up the look, binds the widgets to the parameters through
 * the follower, then names, colours and groups the buttons. The effect and routing callbacks are
 * connected and run once near the end, when the state they read is in place, and setting the size
 * comes last. The look's hooks read the widgets and the editor's transform whenever something is
 * drawn. The destructor releases whatever borrows the look or the meter sources, and the class's
 * operator delete then returns the freed memory to the system.
 */
#include "gui/editor.h"

#include "gui/value_told_at_once.h"

#include <cmath>
#include <cstdio>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qelm::editor {

namespace {

using namespace qelm::parameters;

// Colours derived from the window background W.
constexpr juce::uint32 background_argb = 0xff2f2f3a;

juce::LookAndFeel_V4::ColourScheme editor_colour_scheme()
{
    // The colours are positional, in the framework's order: window, widget and menu background,
    // outline, default text, default fill, highlighted text, highlighted fill, menu text. Swapping
    // two still compiles and silently recolours the interface.
    return {juce::Colour(background_argb), juce::Colour(0xff191926), juce::Colour(0xffd0d0d0),
            juce::Colour(0xff66667c),      juce::Colour(0xc8ffffff), juce::Colour(0xffd8d8d8),
            juce::Colour(0xffffffff),      juce::Colour(0xff606073), juce::Colour(0xff000000)};
}

template <class... Args>
juce::String format(char const* pattern, Args... args)
{
    // Longer results are cut to 63 characters plus the terminator. The arguments pass through C
    // varargs, so each one's type must match its specifier; the callers use unsigned with %u.
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

void set_buttons_colour(int colour_id, juce::Colour colour, xspan<qelm::detail::toggle_buttons_impl::button> buttons,
                        juce::Component& extra)
{
    for (auto& b : buttons)
        b.setColour(colour_id, colour);
    extra.setColour(colour_id, colour);
}

// The knob families that draw their value from the middle of the range.
template <class Family>
void mark_centre_based(widget_collection& widgets)
{
    // Only the presence of this property counts for the linear drawing hook in init_look_and_feel,
    // which tests it with contains(), so setting it to false would not switch the effect off.
    // Channels are counted from 1 here.
    for (int c = 1; c <= channels; ++c)
        widget<Family>(widgets, c).slider.getProperties().set("slider_track_bg_from_center", true);
}

} // namespace

// The limiting side decides the branch and the casts round down. A 1920 by 1080 area is limited by
// its height and gives 1126 by 972, the same as the fallback size; a 1000 by 1600 area is limited
// by its width and gives 900 by 776.
juce::Rectangle<int> initial_size(juce::Rectangle<int> user_area)
{
    float const a = 1.1593451f;
    float const wd = static_cast<float>(user_area.getWidth());
    float const hd = static_cast<float>(user_area.getHeight());
    if (wd < 0.9f * hd * a)
        return {0, 0, static_cast<int>(0.9f * wd), static_cast<int>(0.9f * wd / a)};
    return {0, 0, static_cast<int>(0.9f * hd * a), static_cast<int>(0.9f * hd)};
}

// The processor's objects are only borrowed: the follower works on the parameters and their change
// flags, and meter_sources is a view of sources stored elsewhere, so all of them must outlive the
// editor.
editor::editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
               parameter_changes& changes, juce::ValueTree& gui_data, xspan<foleys::LevelMeterSource> sources)
    : juce::AudioProcessorEditor(processor),
      follower(parameters, changes),
      meter_sources(sources)
{
    // Steps 2 and 3: every widget exists, unbound, before anything is configured.
    build_widget_collection(widgets);
    // Every row starts as eight null pointers. The rows begin at the first effect family, so a
    // family index must have effect_family_starts[0] subtracted before it is used here.
    effect_knobs.assign(family_count - effect_family_starts[0], {});
    // A function per family: inlined, the 600 families' loops made the constructor so large that the
    // optimiser took most of this source's compile time over it.
    for_each_family(widgets, [this](auto tag, auto& member) __attribute__((noinline)) {
        using family = decltype(tag);
        // Effect type 0 marks the families that belong to no effect, such as the mixer's; they get
        // no row filled.
        if constexpr (effect_type_v<family> != 0)
            for_each_entry(member, [this](auto& knob, std::size_t channel) {
                // The entry number serves as the channel index, so a family with a single entry
                // fills index 0 and leaves the other seven null. The pointers do not own the
                // knobs; the widget collection does.
                effect_knobs[qelm::detail::family_index<family> - effect_family_starts[0]][channel] = knob.get();
            });
    });
    for (auto& m : level_meters)
        m.setMeterFlags(foleys::LevelMeter::HasBorder);

    // 4: the meters read the processor's sources, which measure while the editor is open.
    for (int c = 0; c < channels && static_cast<std::size_t>(c) < meter_sources.size(); ++c) {
        // With fewer than eight sources, the remaining meters get no source and no look and are
        // not made visible.
        auto& meter = level_meters[static_cast<std::size_t>(c)];
        // Each meter has a look of its own because the gradient colours, set further down, differ
        // by channel.
        meter.setLookAndFeel(&meter_looks[static_cast<std::size_t>(c)]);
        meter.setMeterSource(&meter_sources[static_cast<std::size_t>(c)]);
        meter_sources[static_cast<std::size_t>(c)].setSuspended(false);
        meter.setMeterFlags(foleys::LevelMeter::Minimal);
        addAndMakeVisible(meter);
    }

    // This has to precede the first findColour, which would otherwise return the framework's
    // default background instead of the editor's. The colour read next is reused for the outlines
    // and the meter backgrounds.
    init_look_and_feel();
    auto const w = look_and_feel.findColour(juce::ResizableWindow::backgroundColourId);

    // 6: separators.
    edge_lines[0].left_edge = false;
    edge_lines[1].left_edge = true;
    for (auto& line : edge_lines) {
        line.setLookAndFeel(&look_and_feel);
        addAndMakeVisible(line);
    }
    for (std::size_t j = 0; j < column_lines.size(); ++j) {
        // Even indexes take the left edge and odd ones the other, so the 16 lines form eight
        // pairs.
        column_lines[j].left_edge = (j % 2) == 0;
        column_lines[j].setLookAndFeel(&look_and_feel);
        addAndMakeVisible(column_lines[j]);
    }

    // 7: bind every widget: the effects' knobs into their channel's layer (the crossovers', global, into
    // channel 1's), the mixer's widgets above them.
    for (auto& layer : effect_layers)
        addAndMakeVisible(layer);
    // Children paint in the order they are added, so the layers have to be in the editor before
    // this call adds the type 0 widgets directly to it. For the other types, entry picks one of
    // the eight layers.
    bind_all_widgets(
        widgets,
        [this](int effect_type, std::size_t entry) -> juce::Component& {
            if (effect_type == 0)
                return *this;
            return effect_layers[entry];
        },
        follower);

    // 8: the hover text of every widget.
    using namespace std::placeholders;
    // The bound function holds a plain pointer to the editor, which is sound because the widgets
    // are its members. The placeholders and page buttons lie outside the widget collection and are
    // given the same function separately below.
    mouse_callback_type const hover = std::bind(&editor::on_widget_mouse_event, this, _1, _2, _3, _4);
    install_mouse_handlers(widgets, hover);

    // 9: slider styles.
    widget<global_volume>(widgets).slider.setSliderStyle(juce::Slider::LinearHorizontal);
    for (int c = 1; c <= channels; ++c)
        widget<volume>(widgets, c).slider.setSliderStyle(juce::Slider::LinearVertical);

    // 10: button names and edges.
    for (unsigned c = 1; c <= channels; ++c) {
        auto& in = widget<in_selection>(widgets, static_cast<int>(c));
        auto& out = widget<out_selection>(widgets, static_cast<int>(c));
        for (unsigned d = 1; d <= channels; ++d) {
            // The number that varies along the row is the source for inputs and the destination
            // for outputs. With c = 2 and d = 5, button 4 is "In5 to Mix2" in one row and "Mix2 to
            // Out5" in the other.
            in.buttons[d - 1].setName(format("In%u to Mix%u", d, c));
            out.buttons[d - 1].setName(format("Mix%u to Out%u", c, d));
        }
        // Button 0 stands alone, while 1 to 3 are drawn joined and later share a radio group. The
        // order of the buttons therefore ties together the names, the edges and the group's index
        // range.
        auto& modifs = widget<channel_modifs>(widgets, static_cast<int>(c));
        modifs.buttons[0].setName("Phase inv");
        modifs.buttons[1].setName("Mono L");
        modifs.buttons[1].setConnectedEdges(juce::Button::ConnectedOnRight);
        modifs.buttons[2].setName("Mono R");
        modifs.buttons[2].setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        modifs.buttons[3].setName("L/R swap");
        modifs.buttons[3].setConnectedEdges(juce::Button::ConnectedOnLeft);
    }

    // 11 and 12: the send band.
    auto const outline = w.brighter(0.5f);
    auto& sends = widget<mixer_sends>(widgets);
    set_buttons_colour(juce::ComboBox::outlineColourId, outline, sends.buttons, help_button);
    set_buttons_colour(juce::TextButton::buttonColourId, w, sends.buttons, help_button);
    for (auto& line : edge_lines)
        line.setColour(juce::ComboBox::outlineColourId, outline);
    for (auto& line : column_lines)
        line.setColour(juce::ComboBox::outlineColourId, outline);
    // Seven sends, because the eighth mix has no next one. Buttons k and k + 7 are two variants of
    // the same send, joined as upper and lower halves: k = 2 gives "Mix3 to Mix4" on button 2 and
    // "(Dry - Wet)3 to Mix4" on button 9. The '-' in %-u only left-justifies and prints nothing.
    for (unsigned k = 0; k < 7; ++k) {
        sends.buttons[k].setName(format("Mix%u to Mix%u", k + 1, k + 2));
        sends.buttons[k].setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnTop);
        sends.buttons[k + 7].setName(format("(Dry - Wet)%-u to Mix%u", k + 1, k + 2));
        sends.buttons[k + 7].setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom);
        sends.buttons[k + 7].setEnabled(false);
    }

    // 13: knob names.
    for (int c = 1; c <= channels; ++c) {
        widget<dry_balance>(widgets, c).slider.setName("Dry M/S");
        widget<wet_balance>(widgets, c).slider.setName("Wet M/S");
        widget<dry_pan>(widgets, c).slider.setName("Dry Pan");
        widget<wet_pan>(widgets, c).slider.setName("Wet Pan");
        widget<fx_mix>(widgets, c).slider.setName("Fx Mix");
        widget<pan>(widgets, c).slider.setName("Main Pan");
    }

    // 14: placeholders.
    for (auto& p : placeholder_sliders) {
        // Placeholders fill the cells an effect page leaves empty. They are bound to no parameter
        // and stay disabled.
        p.set_name_and_suffix("", "", *this);
        p.slider.setRange(0.0, 1.0, 1.0);
        p.slider.setName("Disabled");
        p.slider.setEnabled(false);
        set_mouse_callback(p.slider.mouse_callback, hover);
    }

    // 15: page buttons.
    for (unsigned c = 0; c < channels; ++c) {
        for (unsigned p = 0; p < pages_per_channel; ++p) {
            // Buttons are stored channel by channel, three to each: channel index 2, page index 1
            // is button 7.
            auto& b = page_buttons[c * pages_per_channel + p];
            b.setButtonText(format("FX %u", p + 1));
            b.setName(format("Show FX params page %u", p + 1));
            b.setClickingTogglesState(true);
            tell_changes_at_once(b.getToggleStateValue());
            // One page must be on before the effect boxes are set up below, since
            // on_fx_type_changed with page -1 shows the page whose button is on. No notification
            // is needed, as nothing is listening yet.
            b.setToggleState(p == 0, juce::dontSendNotification);
            b.setConnectedEdges(p == 0   ? juce::Button::ConnectedOnRight
                                : p == 1 ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                         : juce::Button::ConnectedOnLeft);
            b.onClick = [this, c, p] { on_fx_type_changed(c, static_cast<int>(p)); };
            b.setLookAndFeel(&look_and_feel);
            set_mouse_callback(b.mouse_callback, hover);
            addAndMakeVisible(b);
        }
    }

    // 16: header.
    help_button.setLookAndFeel(&look_and_feel);
    status_bar_button.setLookAndFeel(&look_and_feel);
    status_label.setLookAndFeel(&look_and_feel);
    help_button.setButtonText("Help/Credits");
    help_button.setName("Help/Credits");
    help_button.onClick = [this] { open_about_dialog(); };
    addAndMakeVisible(help_button);
    addAndMakeVisible(status_bar_button);
    addAndMakeVisible(status_label);
    tell_changes_at_once(status_label.getTextValue());
    status_label.setJustificationType(juce::Justification::left);
    status_bar_button.setColour(juce::TextButton::buttonColourId, juce::Colours::teal.brighter(1.0f));
    status_label.setColour(juce::Label::textColourId, juce::Colours::teal.darker(0.7f));
    // ARGB 0 is fully transparent, so whatever lies behind the label shows through.
    status_label.setColour(juce::Label::backgroundColourId, juce::Colour(0));

    // 17 to 19: colours by channel.
    auto const palette = channel_palette();
    colour_widgets_by_channel(widgets, palette);
    auto const placeholder_colour = look_and_feel.findColour(juce::Slider::backgroundColourId);
    for (auto& p : placeholder_sliders) {
        // Thumb and track take the slider's own background colour, so a placeholder shows no
        // value.
        p.slider.setColour(juce::Slider::thumbColourId, placeholder_colour);
        p.slider.setColour(juce::Slider::trackColourId, placeholder_colour);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        auto& look = meter_looks[c];
        auto const p = palette[c];
        look.setColour(foleys::LevelMeter::lmMeterGradientLowColour, p.brighter(1.1f));
        look.setColour(foleys::LevelMeter::lmMeterGradientMidColour, p.brighter(0.8f));
        look.setColour(foleys::LevelMeter::lmMeterGradientMaxColour, p.brighter(0.8f));
        // Everything on the meter except the gradient gets the window colour and so blends into
        // the background.
        for (int id : {foleys::LevelMeter::lmMeterBackgroundColour, foleys::LevelMeter::lmOutlineColour,
                       foleys::LevelMeter::lmBackgroundClipColour, foleys::LevelMeter::lmTicksColour,
                       foleys::LevelMeter::lmBackgroundColour, foleys::LevelMeter::lmMeterOutlineColour})
            look.setColour(id, w);
    }

    // 20 to 22: edges, channel colours and radio groups of the buttons.
    for (int c = 1; c <= channels; ++c) {
        auto& ms = widget<mute_solo>(widgets, c);
        ms.buttons[0].setConnectedEdges(juce::Button::ConnectedOnRight);
        ms.buttons[1].setConnectedEdges(juce::Button::ConnectedOnLeft);
    }
    for (int c = 1; c <= channels; ++c) {
        // In the input and output rows the colour follows the button's number, not the strip it
        // sits in: "In5 to Mix2" lights up in channel 5's colour. The mute, solo, modifier and
        // page buttons take their own strip's colour.
        auto const on = palette[static_cast<std::size_t>(c - 1)].brighter(0.5f);
        for (int k = 1; k <= channels; ++k) {
            widget<in_selection>(widgets, k).buttons[static_cast<std::size_t>(c - 1)].setColour(
                juce::TextButton::buttonOnColourId, on);
            widget<out_selection>(widgets, k).buttons[static_cast<std::size_t>(c - 1)].setColour(
                juce::TextButton::buttonOnColourId, on);
        }
        for (auto& b : widget<mute_solo>(widgets, c).buttons)
            b.setColour(juce::TextButton::buttonOnColourId, on);
        for (auto& b : widget<channel_modifs>(widgets, c).buttons)
            b.setColour(juce::TextButton::buttonOnColourId, on);
        for (int p = 0; p < pages_per_channel; ++p)
            page_buttons[static_cast<std::size_t>((c - 1) * pages_per_channel + p)].setColour(
                juce::TextButton::buttonOnColourId, on);
    }
    for (auto& b : sends.buttons)
        b.setColour(juce::TextButton::buttonOnColourId, placeholder_colour.brighter(0.5f));
    // Group ids must not overlap, because the framework links buttons by id among siblings. Mute
    // and solo use 1 to 8, the modifiers 9 to 16, the pages 17 to 24 and the sends 25 to 31.
    for (int c = 1; c <= channels; ++c) {
        widget<mute_solo>(widgets, c).set_radio_group(c, 0, 1);
        widget<channel_modifs>(widgets, c).set_radio_group(c + 8, 1, 3);
        for (int p = 0; p < pages_per_channel; ++p)
            page_buttons[static_cast<std::size_t>((c - 1) * pages_per_channel + p)].setRadioGroupId(
                c + 16, juce::sendNotification);
    }
    for (int c = 1; c <= 7; ++c) {
        // Two calls put one button each into the same group: c = 3 joins buttons 2 and 9 under id
        // 27, so a send and its dry-minus-wet variant exclude each other.
        sends.set_radio_group(c + 24, c - 1, c - 1);
        sends.set_radio_group(c + 24, c + 6, c + 6);
    }

    // 23: knobs drawn from the middle.
    mark_centre_based<wet_balance>(widgets);
    mark_centre_based<dry_balance>(widgets);
    mark_centre_based<wet_pan>(widgets);
    mark_centre_based<dry_pan>(widgets);
    mark_centre_based<pan>(widgets);

    // 24 to 26: the effect boxes and the routing.
    for (unsigned c = 0; c < channels; ++c) {
        auto& box = fx_box(c).box;
        box.onChange = [this, c] { on_fx_type_changed(c, -1); };
        // Assigning onChange triggers nothing by itself, so the page area is brought in line with
        // the current effect by hand. on_routing_changed is called below for the same reason.
        on_fx_type_changed(c, -1);
        box.draggable = true;
        box.drop_callback = std::bind(&editor::on_fx_combobox_drop, this, c, _1, _2, _3);
    }
    // The widget's own change callback, not the visible box's: between two reserved routing values the
    // visible box stays empty and reports no change, but the group size may differ.
    widget<routing>(widgets).on_change = [this](combobox_ext&) { on_routing_changed(); };
    on_routing_changed();
    for (int c = 1; c <= channels; ++c) {
        auto& fx = widget<fx_type>(widgets, c);
        if (c > 1)
            for (int id : {43, 44, 45})
                fx.box.setItemEnabled(id, false);
    }

    // 27: channel names.
    for (std::size_t c = 0; c < channels; ++c) {
        auto& label = bus_labels[c];
        label.setJustificationType(juce::Justification::centred);
        label.setLookAndFeel(&look_and_feel);
        // A single click starts editing, and losing the focus keeps the typed text instead of
        // discarding it.
        label.setEditable(true, false, false);
        tell_changes_at_once(label.getTextValue());
        // The names live in gui_data under bus1_text to bus8_text. Changing this pattern would
        // leave names already stored under the old keys unread.
        bus_label_attachments[c].attach(gui_data, label, juce::Identifier(format("bus%u_text", unsigned(c + 1))),
                                        nullptr, "-");
        addAndMakeVisible(label);
    }

    // 28: size.
    setResizable(true, true);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(aspect_ratio);
    // The size is set last because setSize calls resized() at once, and the layout needs all
    // widgets in place. The display at the desktop's origin decides the size; without one the
    // fixed fallback is used.
    auto const* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint({0, 0});
    if (display != nullptr) {
        auto const size = initial_size(display->userArea);
        setSize(size.getWidth(), size.getHeight());
    } else {
        setSize(fallback_width, fallback_height);
    }
}

editor::~editor()
{
    // Dialogs go first because they draw with the editor's look. One the user has already closed
    // deleted itself, and its safe pointer reads null here.
    for (auto& dialog : dialogs)
        if (auto* d = dialog.getComponent())
            delete d;
    dialogs.clear();

    // The widgets go first, and with them what the look gave them: told of a look going, each choice
    // box would make its text box anew twice (a message posted for each) only to be deleted. The
    // layers let go of their knobs from the last, which spares each knob a search among thousands.
    for (auto& layer : effect_layers)
        layer.removeAllChildren();
    // The pointers in effect_knobs dangle from here on, so nothing later in the destructor may
    // look up a knob or a widget.
    destroy_widget_collection(widgets);
    status_label.setLookAndFeel(nullptr);
    status_bar_button.setLookAndFeel(nullptr);
    for (auto& label : bus_labels)
        label.setLookAndFeel(nullptr);
    for (auto& p : placeholder_sliders)
        clear_slider_ext_look_and_feel(p);
    for (auto& b : page_buttons)
        b.setLookAndFeel(nullptr);
    for (auto& line : edge_lines)
        line.setLookAndFeel(nullptr);
    for (auto& line : column_lines)
        line.setLookAndFeel(nullptr);
    help_button.setLookAndFeel(nullptr);
    for (auto& meter : level_meters) {
        // Each meter lets go of its source before the sources are suspended. The sources belong to
        // the processor and remain after the editor.
        meter.setMeterSource(nullptr);
        meter.setLookAndFeel(nullptr);
    }
    for (auto& source : meter_sources)
        source.setSuspended(true);
    // The editor's base class outlives its members, look_and_feel among them, so the editor must
    // drop its own reference before the look is destroyed.
    setLookAndFeel(nullptr);
}

// The editor is some ten thousand components, about 40 MB of heap in small blocks. Freed, they stay
// with the C library's allocator, which on its own hands back only what lies at the top of its heap, so
// the host would keep nearly all of it resident for as long as the plug-in stays loaded. The trim
// returns every free page (some 8 ms). The framework's typeface and glyph caches hold what the editor
// drew; an editor still open refills them on its next paint. Runs on the message thread, never the
// audio thread: the trim locks every arena in turn.
void* editor::operator new(std::size_t size)
{
    return ::operator new(size);
}

// The destructor is virtual, so deleting through a base class pointer ends here too. By then the
// object is gone and no member may be touched. The order matters: the block and the cached
// typefaces must be freed before the trim for their pages to be returned.
void editor::operator delete(void* block)
{
    ::operator delete(block);
    juce::Typeface::clearTypefaceCache();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Averages the size of the two diagonal entries, which for a scaling transform is the scale: 1
// without a transform, 1.5 at 150 %. The font hooks divide by it.
float editor::editor_scale() const
{
    auto const t = getTransform();
    return 0.5f * (std::abs(t.mat00) + std::abs(t.mat11));
}

void editor::init_look_and_feel()
{
    // Setting the scheme resets the look's colours, so the individual setColour calls at the end
    // of this method must come after it.
    look_and_feel.setColourScheme(editor_colour_scheme());

    look_and_feel.get_label_font_hook = [this](juce::Label& label) {
        auto f = look_and_feel.getLabelFont(label);
        // Only the height of the look's own font is replaced. A label 20 high gets 18 at scale 1
        // and 12 at scale 1.5.
        f.setHeight(static_cast<float>(label.getHeight()) * 0.9f / editor_scale());
        auto const* parent = label.getParentComponent();
        // An unnamed label inside a component named "effect" is the text part of an effect box. It
        // takes its height from channel 1's box, so the text has the same size on all channels,
        // and popup menus use that height as well.
        if (label.getName().isEmpty() && parent != nullptr && parent->getName().equalsIgnoreCase("effect"))
            f.setHeight(look_and_feel.getComboBoxFont(widget<parameters::fx_type>(widgets, 1).box).getHeight());
        return f;
    };
    look_and_feel.get_combobox_font_hook = [this](juce::ComboBox& box) {
        auto f = look_and_feel.getComboBoxFont(box);
        f.setHeight(static_cast<float>(box.getHeight()) * 0.8f / editor_scale());
        return f;
    };
    look_and_feel.get_popup_menu_font_hook = [this] {
        auto f = look_and_feel.getPopupMenuFont();
        f.setHeight(look_and_feel.getComboBoxFont(widget<parameters::fx_type>(widgets, 1).box).getHeight());
        return f;
    };
    look_and_feel.get_options_for_combobox_popup_menu_hook = [this](juce::ComboBox& box, juce::Label& label) {
        return popup_options_for(look_and_feel.getOptionsForComboBoxPopupMenu(box, label), box.getNumItems());
    };
    look_and_feel.draw_rotary_slider_hook = &draw_rotary_slider;
    look_and_feel.draw_linear_slider_hook = [this](juce::Graphics& g, int x, int y, int width, int height,
                                                   float pos, float min_pos, float max_pos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider) {
        if (slider.getProperties().contains("slider_track_bg_from_center")) {
            // Drawing the track in the background colour hides the filled part, which would
            // otherwise run from the range's start and not its middle. The resolved colour is put
            // back straight after the call.
            auto const kept = slider.findColour(juce::Slider::trackColourId, false);
            slider.setColour(juce::Slider::trackColourId, slider.findColour(juce::Slider::backgroundColourId, false));
            look_and_feel.drawLinearSlider(g, x, y, width, height, pos, min_pos, max_pos, style, slider);
            slider.setColour(juce::Slider::trackColourId, kept);
        } else {
            look_and_feel.drawLinearSlider(g, x, y, width, height, pos, min_pos, max_pos, style, slider);
        }
    };
    setLookAndFeel(&look_and_feel);

    auto const w = look_and_feel.findColour(juce::ResizableWindow::backgroundColourId);
    // brighter(2.6) leaves 1/3.6 of each component's distance to white: 47 becomes 197 and 58
    // becomes 200, a light grey. Buttons that are on use the dark window colour for text, since
    // their fill is bright.
    auto const l = w.brighter(2.6f);
    look_and_feel.setColour(juce::Label::textColourId, l);
    look_and_feel.setColour(juce::TextButton::textColourOnId, w);
    look_and_feel.setColour(juce::TextButton::textColourOffId, l);
    look_and_feel.setColour(juce::ComboBox::outlineColourId, w);
    look_and_feel.setColour(juce::ComboBox::arrowColourId, l);
    look_and_feel.setColour(juce::ComboBox::textColourId, l);
    look_and_feel.setColour(juce::PopupMenu::textColourId, l);
    look_and_feel.setColour(juce::PopupMenu::highlightedTextColourId, l);
    look_and_feel.setColour(juce::PopupMenu::headerTextColourId, l.darker(0.2f));
    look_and_feel.setColour(juce::PopupMenu::backgroundColourId, w);
    look_and_feel.setColour(juce::PopupMenu::highlightedBackgroundColourId, w);
}

void editor::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void editor::open_about_dialog()
{
    auto* text = new juce::TextEditor;
    // The dialog takes its size from this component: an editor of 1126 by 972 gives 1046 by 892.
    text->setBounds(getBounds().reduced(40));
    text->setMultiLine(true, true);
    text->setReadOnly(true);
    text->setLookAndFeel(&look_and_feel);
    // The editor applies a font only to text added after it is set, so the font comes first.
    auto font = text->getFont();
    font.setHeight(font.getHeight() * 3.0f);
    text->setFont(font);
    text->setText(help_text, false);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About";
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.componentToCentreAround = this;
    // The dialog now owns the text component, so it must not be deleted here.
    options.content.setOwned(text);
    // A window of its own on the desktop, which takes no look from the editor: it is given the editor's
    // before it shows, as the framework's launchAsync would show it.
    auto* dialog = options.create();
    if (dialog != nullptr) {
        dialog->setLookAndFeel(&look_and_feel);
        // The last argument makes the dialog delete itself when dismissed. The safe pointer stored
        // next then turns null, and the destructor deletes only dialogs that are still open.
        dialog->enterModalState(true, nullptr, true);
        dialogs.emplace_back(dialog);
    }
}

int editor::open_dialog_count() const
{
    // Entries of closed dialogs stay in the vector as null pointers, so its size is not the number
    // of open ones.
    int count = 0;
    for (auto const& d : dialogs)
        count += d != nullptr ? 1 : 0;
    return count;
}

editor* make_editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                    parameter_changes& changes, juce::ValueTree& gui_data,
                    xspan<foleys::LevelMeterSource> meter_sources)
{
    // The caller owns the result and must delete it. Both the allocation and the release go
    // through the class's own operators.
    return new editor(processor, parameters, changes, gui_data, meter_sources);
}

} // namespace qelm::editor
