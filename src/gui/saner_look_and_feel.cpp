/*
 * Implements the look-and-feel's overrides and the free functions for knobs and popups. Most
 * overrides are thin: each hands its arguments, its hook member and a lambda around the
 * framework's version to hook_or_base, which picks one of the two. Popup items are painted and
 * measured here without hooks of their own, but both steps ask getPopupMenuFont for the font, so
 * its hook reaches them. The knob painter and the popup options keep no state and depend on their
 * arguments alone.
 */
#include "gui/saner_look_and_feel.h"

#include "gui/value_told_at_once.h"

#include <algorithm>
#include <cmath>

namespace qelm {

using base = juce::LookAndFeel_V4;

juce::Font saner_look_and_feel::getTextButtonFont(juce::TextButton& button, int button_height)
{
    // The lambda names the base class explicitly, which makes the call non-virtual. A plain
    // virtual call would land in this override again and, with an empty hook, recurse without end.
    // The other forwarding methods rely on the same thing.
    return hook_or_base(
        get_text_button_font_hook, [this](juce::TextButton& b, int h) { return base::getTextButtonFont(b, h); },
        button, button_height);
}

void saner_look_and_feel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    hook_or_base(
        fill_text_editor_background_hook,
        [this](juce::Graphics& gr, int w, int h, juce::TextEditor& e) { base::fillTextEditorBackground(gr, w, h, e); },
        g, width, height, editor);
}

// Painting and measuring of popup items both go through here, so a hook that changes the font
// changes the row size along with the text.
juce::Font saner_look_and_feel::getPopupMenuFont()
{
    return hook_or_base(get_popup_menu_font_hook, [this] { return base::getPopupMenuFont(); });
}

juce::Font saner_look_and_feel::getComboBoxFont(juce::ComboBox& box)
{
    return hook_or_base(
        get_combobox_font_hook, [this](juce::ComboBox& b) { return base::getComboBoxFont(b); }, box);
}

juce::PopupMenu::Options saner_look_and_feel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    return hook_or_base(
        get_options_for_combobox_popup_menu_hook,
        [this](juce::ComboBox& b, juce::Label& l) { return base::getOptionsForComboBoxPopupMenu(b, l); }, box, label);
}

juce::Font saner_look_and_feel::getLabelFont(juce::Label& label)
{
    return hook_or_base(
        get_label_font_hook, [this](juce::Label& l) { return base::getLabelFont(l); }, label);
}

void saner_look_and_feel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float slider_pos,
                                           float min_slider_pos, float max_slider_pos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    hook_or_base(
        draw_linear_slider_hook,
        [this](juce::Graphics& gr, int x_, int y_, int w, int h, float p, float mn, float mx,
               juce::Slider::SliderStyle st, juce::Slider& s) { base::drawLinearSlider(gr, x_, y_, w, h, p, mn, mx, st, s); },
        g, x, y, width, height, slider_pos, min_slider_pos, max_slider_pos, style, slider);
}

// With an empty hook this paints the framework's knob, not the one from draw_rotary_slider below.
// That function has the hook's exact signature, so it can be stored in the hook as it is.
void saner_look_and_feel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float slider_pos,
                                           float rotary_start_angle, float rotary_end_angle, juce::Slider& slider)
{
    hook_or_base(
        draw_rotary_slider_hook,
        [this](juce::Graphics& gr, int x_, int y_, int w, int h, float p, float a0, float a1, juce::Slider& s) {
            base::drawRotarySlider(gr, x_, y_, w, h, p, a0, a1, s);
        },
        g, x, y, width, height, slider_pos, rotary_start_angle, rotary_end_angle, slider);
}

juce::Label* saner_look_and_feel::createComboBoxTextBox(juce::ComboBox& box)
{
    // The label is handed on as a raw pointer; the combo box that asked for it takes ownership.
    auto* label = base::createComboBoxTextBox(box);
    tell_changes_at_once(label->getTextValue());
    return label;
}

juce::Font saner_look_and_feel::getSidePanelTitleFont(juce::SidePanel& panel)
{
    return hook_or_base(
        get_side_panel_title_font_hook, [this](juce::SidePanel& p) { return base::getSidePanelTitleFont(p); }, panel);
}

void saner_look_and_feel::drawPopupMenuItem(juce::Graphics& g, juce::Rectangle<int> const& area, bool is_separator,
                                            bool is_active, bool is_highlighted, bool is_ticked, bool has_sub_menu,
                                            juce::String const& text, juce::String const& shortcut_key_text,
                                            juce::Drawable const* icon, juce::Colour const* text_colour)
{
    if (is_separator) {
        auto r = area.reduced(5, 0);
        // Leaves equal space above and below a line one pixel high: in a height of 11, 5 rows are
        // skipped, the line takes the sixth and 5 remain.
        r.removeFromTop(juce::roundToInt(static_cast<float>(r.getHeight()) * 0.5f - 0.5f));
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.3f));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    auto const colour = text_colour != nullptr ? *text_colour : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);
    // An inactive item gets no highlight even under the mouse. The highlighted text colour also
    // replaces a text_colour given for the item. Whichever colour is set here stays in force for
    // the tick, arrow, text and shortcut below.
    if (is_highlighted && is_active) {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    } else {
        g.setColour(colour.withMultipliedAlpha(is_active ? 1.0f : 0.5f));
    }

    // The side inset grows with the width up to 5 pixels: an item 60 wide gets 3, one 100 or wider
    // gets 5.
    r.reduce(std::min(5, area.getWidth() / 20), 0);
    auto font = getPopupMenuFont();
    g.setFont(font);

    // This square is taken off even without an icon or tick, so ticked and plain items start their
    // text at the same x. An icon pushes the text a further half height to the right.
    auto const icon_area = r.removeFromLeft(std::min(r.getHeight(), r.getWidth())).toFloat();
    if (icon != nullptr) {
        icon->drawWithin(g, icon_area, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        r.removeFromLeft(juce::roundToInt(0.5f * static_cast<float>(r.getHeight())));
    } else if (is_ticked) {
        auto const tick = getTickShape(1.0f);
        auto const tick_area = icon_area.reduced(icon_area.getWidth() / 5.0f, 0.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(tick_area, true));
    }

    if (has_sub_menu) {
        // The arrow's strip is cut off before the text is drawn, so the text cannot run under it.
        // An ascent of 20 gives a strip 12 wide, with the tip 7.2 right of its left edge and the
        // arms 6 above and below the centre.
        float const arrow_h = 0.6f * getPopupMenuFont().getAscent();
        auto const strip = r.removeFromRight(static_cast<int>(arrow_h));
        float const x = static_cast<float>(strip.getX());
        float const yc = static_cast<float>(r.getY() + r.getHeight() / 2);
        juce::Path path;
        path.startNewSubPath(x, yc - 0.5f * arrow_h);
        path.lineTo(x + 0.6f * arrow_h, yc);
        path.lineTo(x, yc + 0.5f * arrow_h);
        g.strokePath(path, juce::PathStrokeType(2.0f));
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcut_key_text.isNotEmpty()) {
        auto small = font;
        small.setHeight(font.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcut_key_text, r, juce::Justification::centredRight, true);
    }
}

void saner_look_and_feel::getIdealPopupMenuItemSize(juce::String const& text, bool is_separator,
                                                    int standard_menu_item_height, int& ideal_width,
                                                    int& ideal_height)
{
    if (is_separator) {
        ideal_width = 50;
        // A tenth of the standard height, in whole pixels: 24 gives 2. Without a positive standard
        // height it is 10.
        ideal_height = standard_menu_item_height > 0 ? standard_menu_item_height / 10 : 10;
        return;
    }
    auto const font = getPopupMenuFont();
    // Ordinary items ignore the standard height and follow the font: a height of 17 gives 18.
    ideal_height = static_cast<int>(font.getHeight() * 1.1f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    // The text width is rounded up so that no fraction is lost, then two row heights are added as
    // room for the tick square and margins: 80.2 at a row height of 18 gives 81 + 36 = 117.
    ideal_width = static_cast<int>(std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth())) + 2 * ideal_height;
}

float rotary_radius(int width, int height) noexcept
{
    // Halves are whole pixels, so 41 × 60 gives 20 - 4 = 16. The radius is positive once both
    // sides are at least 10.
    return static_cast<float>(std::min(width / 2, height / 2) - 4);
}

void draw_rotary_slider(juce::Graphics& g, int x, int y, int width, int height, float slider_pos,
                        float rotary_start_angle, float rotary_end_angle, juce::Slider& slider)
{
    float const r = rotary_radius(width, height);
    float const cx = static_cast<float>(x) + 0.5f * static_cast<float>(width);
    float const cy = static_cast<float>(y) + 0.5f * static_cast<float>(height);
    auto const bg = slider.findColour(juce::Slider::backgroundColourId, false);
    auto const thumb = slider.findColour(juce::Slider::thumbColourId, false);
    auto const track = slider.findColour(juce::Slider::trackColourId, false);

    auto disc = [&](float radius, juce::Colour top, juce::Colour bottom) {
        g.setGradientFill(juce::ColourGradient::vertical(top, cy - radius, bottom, cy + radius));
        g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    };
    // Painted from largest to smallest, each disc covering the middle of the one before. The outer
    // disc stays visible as a ring from 0.78 r outwards, where the value arc runs at 0.85 r.
    disc(r, bg.brighter(0.15f), bg.darker(0.15f));
    disc(0.78f * r, thumb.brighter(0.4f), thumb.darker(0.2f));
    disc(0.67f * r, thumb, thumb.brighter(0.65f));

    // slider_pos is the proportion of the range, 0 to 1: with angles from 4 to 8, a position of
    // 0.25 gives 5.
    float const angle = rotary_start_angle + slider_pos * (rotary_end_angle - rotary_start_angle);
    float const p = 0.67f * r;
    float const t = 0.33f * (0.33f * p);
    juce::Path pointer;
    // Built pointing straight up around the origin, so the rotation must come before the move to
    // the centre. For r = 100 it is about 7.3 wide and reaches from 67 down to about 45 from the
    // centre.
    pointer.addRectangle(-t / 2.0f, -p, t, 0.33f * p);
    g.setColour(thumb.brighter(1.8f));
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));

    // Only the property's presence counts, not its value. With angles from 4 to 8 the arc then
    // starts at 6, and a value below the middle draws it backwards, for example from 6 to 5.
    float const arc_start = slider.getProperties().contains("slider_track_bg_from_center")
                                ? rotary_start_angle + 0.5f * (rotary_end_angle - rotary_start_angle)
                                : rotary_start_angle;
    juce::Path arc;
    arc.addCentredArc(cx, cy, 0.85f * r, 0.85f * r, 0.0f, arc_start, angle, true);
    g.setColour(track);
    g.strokePath(arc, juce::PathStrokeType(2.0f));
}

juce::PopupMenu::Options popup_options_for(juce::PopupMenu::Options options, int item_count)
{
    // Division rounded up: 25 items give 1 column, 26 give 2, and none give 0. Each with-call
    // returns a changed copy, so the result has to be used.
    return options.withMinimumNumColumns((item_count + 24) / 25)
        .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::upwards);
}

} // namespace qelm
