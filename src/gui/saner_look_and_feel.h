#pragma once

// The editor's one look-and-feel. Nine methods consult a hook member first and fall back to the
// framework's implementation when the hook is empty, so the editor can plug in behaviour that needs
// its own state without a further derived class. While a hook runs it is moved out of its member: a
// hook that calls its own method reaches the framework's implementation instead of recursing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace qelm {

class saner_look_and_feel : public juce::LookAndFeel_V4 {
public:
    saner_look_and_feel() = default;
    ~saner_look_and_feel() override = default;

    std::function<void(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)> draw_rotary_slider_hook;
    std::function<void(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                       juce::Slider&)>
        draw_linear_slider_hook;
    std::function<juce::Font(juce::Label&)> get_label_font_hook;
    std::function<juce::Font(juce::ComboBox&)> get_combobox_font_hook;
    std::function<juce::Font(juce::TextButton&, int)> get_text_button_font_hook;
    std::function<juce::Font()> get_popup_menu_font_hook;
    std::function<juce::Font(juce::SidePanel&)> get_side_panel_title_font_hook;
    std::function<void(juce::Graphics&, int, int, juce::TextEditor&)> fill_text_editor_background_hook;
    std::function<juce::PopupMenu::Options(juce::ComboBox&, juce::Label&)> get_options_for_combobox_popup_menu_hook;

    juce::Font getTextButtonFont(juce::TextButton& button, int button_height) override;
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawPopupMenuItem(juce::Graphics& g, juce::Rectangle<int> const& area, bool is_separator, bool is_active,
                           bool is_highlighted, bool is_ticked, bool has_sub_menu, juce::String const& text,
                           juce::String const& shortcut_key_text, juce::Drawable const* icon,
                           juce::Colour const* text_colour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(juce::String const& text, bool is_separator, int standard_menu_item_height,
                                   int& ideal_width, int& ideal_height) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont(juce::Label& label) override;
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float slider_pos,
                          float min_slider_pos, float max_slider_pos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float slider_pos,
                          float rotary_start_angle, float rotary_end_angle, juce::Slider& slider) override;
    juce::Font getSidePanelTitleFont(juce::SidePanel& panel) override;
    // The framework's, whose text tells its listeners at once (gui/value_told_at_once.h): a box makes
    // its text box anew with every change of look or colour.
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;

private:
    // Runs `hook` taken out of its member, or `base` when it is empty. Whatever was stored into the
    // member while the hook ran is discarded when the hook goes back.
    template <class Hook, class Base, class... Args>
    static decltype(auto) hook_or_base(Hook& hook, Base&& base, Args&&... args)
    {
        if (!hook)
            return base(std::forward<Args>(args)...);
        struct put_back {
            Hook& member;
            Hook local;
            ~put_back() { member = std::move(local); }
        } running{hook, std::move(hook)};
        hook = nullptr;
        return running.local(std::forward<Args>(args)...);
    }
};

// The editor's knob painter: three shaded discs, a pointer and a value arc. A knob whose properties
// hold "slider_track_bg_from_center" draws its arc from the middle of the range.
void draw_rotary_slider(juce::Graphics& g, int x, int y, int width, int height, float slider_pos,
                        float rotary_start_angle, float rotary_end_angle, juce::Slider& slider);

// The outer disc's radius of a knob painted into width × height pixels.
float rotary_radius(int width, int height) noexcept;

// The popup options the editor's boxes use: enough columns for 25 items each, opening upwards.
juce::PopupMenu::Options popup_options_for(juce::PopupMenu::Options options, int item_count);

} // namespace qelm
