#pragma once

// The editor window: the eight channel strips with one widget per parameter, the routing and global
// controls, level meters, editable channel names, a status bar and an About dialog. Every member is
// built in the constructor and lives until the editor closes; effect and page changes only show, hide
// or move widgets. The layout is recomputed from the window size on every resize (editor_layout.cpp).
//
// Message thread only. The editor shares three things with other threads: the processor's parameter
// change flags, which its follower connects to while it is open (parameter_follower.h), the meter
// sources' suspended flag (it resumes the sources while open), and the "gui_data" tree, whose changes
// during a state load reach the channel-name attachments on the loading thread.

#include "gui/effect_pages.h"
#include "gui/parameter_follower.h"
#include "gui/saner_look_and_feel.h"
#include "gui/value_tree_label_attachment.h"
#include "gui/widget_collection.h"
#include "gui/widget_kit.h"
#include "platform/level_meter.h"
#include "platform/level_meter_source.h"
#include "platform/parameter_changes.h"
#include "platform/xspan.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace qelm::editor {

inline constexpr int channels = 8;
inline constexpr int cells_per_channel = 8;
inline constexpr int pages_per_channel = 3;

// Width over height, kept on every resize.
inline constexpr double aspect_ratio = static_cast<double>(1.1593451f);

// The size the editor opens at on a display whose user area is `user_area`: 90 % of the limiting side
// at the fixed aspect ratio.
juce::Rectangle<int> initial_size(juce::Rectangle<int> user_area);
// Where no display is known.
inline constexpr int fallback_width = 1126;
inline constexpr int fallback_height = 972;

extern char const* const help_text;

class editor final : public juce::AudioProcessorEditor, public juce::DragAndDropContainer {
public:
    // `changes` are the change flags of `processor`, whose parameters `parameters` holds.
    editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters, parameter_changes& changes,
           juce::ValueTree& gui_data, xspan<foleys::LevelMeterSource> meter_sources);
    ~editor() override;

    // Once the editor's memory is back with the allocator, the font caches its drawing filled are
    // emptied and the free memory is returned to the system (editor.cpp). The allocation is the global
    // one; it is declared here only to pair with the release.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Opens one About dialog, centred on the editor; the editor closes it when it closes.
    void open_about_dialog();
    int open_dialog_count() const;

    // Channel logic. Channels are indexes 0 to 7. Every parameter change goes through a widget with an
    // asynchronous notification, so the parameters follow when the message loop runs.

    // The hover handler of every widget: writes what the widget is and shows into the status bar.
    void on_widget_mouse_event(widget_variant widget, mouse_event::type type, juce::MouseEvent const& e,
                               mouse_event_extra extra);
    // Refreshes a channel's page area after its effect, its page button or the routing changed; page 0
    // to 2 shows that page, -1 the page whose button is on.
    void on_fx_type_changed(unsigned channel, int page);
    // Applies the routing's group size to the send and the input and output buttons.
    void on_routing_changed();
    // Channels per sub-mixer: 8, 4 or 2, or what the mixer makes of a reserved routing value.
    int routing_group_size();
    // The drop callback of `channel`'s effect box: accepts another channel's effect box and, at the
    // drop, swaps (no Ctrl), copies (Ctrl) or swaps with the mix settings (Ctrl and Alt).
    bool on_fx_combobox_drop(unsigned channel, widget_variant target,
                             juce::DragAndDropTarget::SourceDetails const& details, drop_event::type type);

    // Hides every effect knob of a channel; on channel 0 the crossovers' too.
    void hide_channel_widgets(unsigned channel);
    // Enables the page buttons by the effect's pages and shows one page with placeholders in its
    // empty cells; an index that names no effect of the channel does nothing.
    void show_fx_page(int effect, unsigned channel, int page);
    // Moves the effect knob values of all per-channel effect families from `source` to `destination`,
    // or exchanges them when `swap` is set. The crossovers' knobs stay.
    void copy_fx_params(unsigned source, unsigned destination, juce::NotificationType notification, bool swap);

    // The knob of effect family `family` (a family index) on `channel`; a crossover family has one,
    // on channel 0, and null elsewhere.
    slider_ext* effect_knob(std::size_t family, unsigned channel) const;
    combobox_ext& fx_box(unsigned channel);
    juce::TextButton& page_button(unsigned channel, int page);

    saner_look_and_feel look_and_feel;
    // Before the widgets, whose links it outlives.
    parameter_follower follower;
    widget_collection widgets;
    // The effect knobs of each channel, over the whole editor. The framework paints a component's
    // children in a loop that walks, for every child it paints, each later sibling (to leave out what
    // an opaque one covers): with the 9,808 parts of the effect knobs beside the mixer's widgets, most
    // of them hidden, that walk took 35 of the 52 ms of a full paint.
    std::array<widget_layer, channels> effect_layers;
    std::array<slider_ext, channels * cells_per_channel> placeholder_sliders;
    std::array<add_juce_mouse_callbacks<juce::TextButton>, channels * pages_per_channel> page_buttons;
    juce::Label status_label;
    juce::TextButton status_bar_button;
    juce::TextButton help_button;
    std::array<vertical_line, 2> edge_lines;
    std::array<vertical_line, 2 * channels> column_lines;
    std::array<foleys::LevelMeterLookAndFeel, channels> meter_looks;
    std::array<foleys::LevelMeter, channels> level_meters;
    xspan<foleys::LevelMeterSource> meter_sources;
    std::array<juce::Label, channels> bus_labels;
    std::array<value_tree_label_attachment, channels> bus_label_attachments;

private:
    void init_look_and_feel();
    void place_fx_widgets();
    float editor_scale() const;

    std::vector<juce::Component::SafePointer<juce::DialogWindow>> dialogs;
    // The effect knobs by family and channel, from the first effect family on.
    std::vector<std::array<slider_ext*, channels>> effect_knobs;
};

void hide_slider_ext(slider_ext& knob);
void show_slider_ext(slider_ext& knob);

// Allocates an editor, as the processor does when the host asks for one.
editor* make_editor(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                    parameter_changes& changes, juce::ValueTree& gui_data,
                    xspan<foleys::LevelMeterSource> meter_sources);

} // namespace qelm::editor
