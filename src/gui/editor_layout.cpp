// The editor's layout: a design grid of 150.5 × 129.81467 units scaled to the window, cut into eleven
// rows, each row into eight channel columns and each column into cells. Nothing is stored; every pass
// recomputes all bounds from the current size. Sizes truncate when they cut a rectangle, and every cut
// takes at most what is left, so a tiny window yields empty rectangles rather than negative ones.

#include "gui/editor.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace qelm::editor {

namespace {

using namespace qelm::parameters;
using rect = juce::Rectangle<int>;

// The width is the sum of one row's cuts: eight columns of 16 units and nine gaps of 2.5, 128 +
// 22.5 = 150.5. A change to the cuts in channel_columns() has to change this number too.
constexpr float design_width = 150.5f;
// The eleven row heights add up to 118.81467, and the one-unit gap above each row adds 11. A row
// that grows without a change here pushes the last rows out of the window.
constexpr float design_height = 129.81467f;
// A third of a column's 16 units, so that a knob in a row of three is square when both scales are
// equal.
constexpr float third = 5.3333335f; // 16/3

// Each cut drops its own fraction, so the loss adds up towards the right and the bottom. At a
// width of 1000 a column is 106.3, cut to 106, and a gap 16.6, cut to 16; the row then ends at
// 992.
int px(float size)
{
    return static_cast<int>(size);
}

// The row comes by value, so the caller's rectangle stays whole. The first gap lies left of the
// first column.
std::array<rect, channels> channel_columns(rect row, float unit_x)
{
    std::array<rect, channels> columns;
    row.removeFromLeft(px(2.5f * unit_x));
    for (auto& column : columns) {
        column = row.removeFromLeft(px(16.0f * unit_x));
        row.removeFromLeft(px(2.5f * unit_x));
    }
    return columns;
}

// Cuts cells column by column: each part takes the next height from the top of the current column;
// a new column of `column_width` is cut from the area's left whenever the heights start over.
class cell_filler {
public:
    // The list must hold one to eight heights: they go into an array of eight, and their count is
    // the divisor in next().
    cell_filler(rect area, float column_width, std::initializer_list<float> heights)
        : area(area), column_width(column_width), count(static_cast<int>(heights.size()))
    {
        std::copy(heights.begin(), heights.end(), this->heights.begin());
    }

    // With two heights, calls one and two return the top and bottom of the first column, and call
    // three cuts the second column.
    rect next()
    {
        if (index == 0)
            column = area.removeFromLeft(px(column_width));
        auto const cell = column.removeFromTop(px(heights[static_cast<std::size_t>(index)]));
        index = (index + 1) % count;
        return cell;
    }

    void place(juce::Component& part) { part.setBounds(next()); }
    // A knob uses up two cells, so the heights have to alternate between control and label.
    void place(slider_ext& knob)
    {
        knob.slider.setBounds(next());
        knob.label.setBounds(next());
    }
    // A box over its two step buttons, which share the second cell.
    void place(combobox_ext& box)
    {
        box.box.setBounds(next());
        auto cell = next();
        // The next button takes what the previous one leaves, odd pixel included: a width of 107
        // gives 53 and 54.
        int const prev_width = std::min(cell.getWidth(), static_cast<int>(static_cast<double>(column_width) * 0.5));
        box.prev_button.setBounds(cell.removeFromLeft(prev_width));
        box.next_button.setBounds(cell);
    }

private:
    rect area;
    float column_width;
    std::array<float, 8> heights{};
    int count;
    int index = 0;
    // What is left of the current column; the first next() fills it before reading it.
    rect column;
};

template <class Buttons>
void place_row(rect area, float cell_width, float height, Buttons& buttons)
{
    for (auto& b : buttons)
        b.setBounds(area.removeFromLeft(px(cell_width)).removeFromTop(px(height)));
}

template <class Group>
void place_selection(rect column, float unit_x, float unit_y, Group& group)
{
    cell_filler cells(column, 4.0f * unit_x, {4.0f * unit_y, 4.0f * unit_y});
    // The filler runs down before it runs right, so this order puts buttons 0 to 3 in the top line
    // and 4 to 7 below them.
    for (std::size_t b : {0u, 4u, 1u, 5u, 2u, 6u, 3u, 7u})
        cells.place(group.buttons[b]);
}

} // namespace

// The order of the blocks matters: rows are cut from the top of what is left, the effect knobs
// copy the placeholders' bounds, the send band needs the edges of rows 6 and 8, and the channel
// names need the faders' labels.
void editor::resized()
{
    // Each layer starts at the editor's origin, so a rectangle means the same place in both.
    for (auto& layer : effect_layers)
        layer.setBounds(getLocalBounds());
    // The two scales are independent, so a window of another shape stretches the grid rather than
    // leaving margins.
    float const unit_y = static_cast<float>(getHeight()) / design_height;
    float const unit_x = static_cast<float>(getWidth()) / design_width;
    float const two_y = unit_y + unit_y;
    auto r = getLocalBounds();
    // Consumes the gap and the row from r, so every call moves all later rows down.
    auto next_row = [&](float height) {
        r.removeFromTop(px(unit_y));
        return r.removeFromTop(px(height));
    };

    // 1: header.
    {
        auto const c = channel_columns(next_row(5.0f * unit_y), unit_x);
        // From one column's top left to another's bottom right, which takes in the gap between
        // them.
        help_button.setBounds(rect(c[0].getTopLeft(), c[1].getBottomRight()));
        auto const bar = rect(c[2].getTopLeft(), c[5].getBottomRight());
        status_bar_button.setBounds(bar);
        // Half a unit comes off each side, then a ninth of the remaining height off top and
        // bottom. With unit_y at 8 the bar is 40 high, then 32, and the label ends up 26.
        auto label = bar.reduced(px((5.0f * unit_y) / 10.0f));
        label = label.reduced(0, label.getHeight() / 9);
        status_label.setBounds(label);
        float const half = static_cast<float>(c[6].getHeight()) / 2.0f;
        cell_filler(c[6], static_cast<float>(c[6].getWidth()), {half, half}).place(widget<routing>(widgets));
        cell_filler(c[7], static_cast<float>(c[7].getWidth()), {half, half}).place(widget<global_volume>(widgets));
    }

    // 2: input selection.
    {
        auto const c = channel_columns(next_row(8.0f * unit_y), unit_x);
        for (int n = 0; n < channels; ++n)
            place_selection(c[static_cast<std::size_t>(n)], unit_x, unit_y, widget<in_selection>(widgets, n + 1));
    }

    // 3: effect selector.
    {
        // The row's height is the sum of the box's and the step buttons' heights used below; all
        // three have to change together. With unit_y at 8 they are 41, 21 and 20.
        auto const c = channel_columns(next_row((2.64f * unit_y) + (2.508f * unit_y)), unit_x);
        for (int n = 0; n < channels; ++n) {
            auto const& column = c[static_cast<std::size_t>(n)];
            cell_filler(column, static_cast<float>(column.getWidth()), {2.64f * unit_y, 2.508f * unit_y})
                .place(widget<fx_type>(widgets, n + 1));
        }
    }

    // 4: wet controls.
    {
        auto const c = channel_columns(next_row((third * unit_y) + two_y), unit_x);
        for (int n = 0; n < channels; ++n) {
            auto const& column = c[static_cast<std::size_t>(n)];
            // Both lines of a channel get the whole column, the same area its three knobs share.
            column_lines[static_cast<std::size_t>(2 * n)].setBounds(column);
            column_lines[static_cast<std::size_t>(2 * n + 1)].setBounds(column);
            cell_filler cells(column, static_cast<float>(column.getWidth()) / 3.0f, {third * unit_y, two_y});
            cells.place(widget<wet_pan>(widgets, n + 1));
            cells.place(widget<wet_balance>(widgets, n + 1));
            cells.place(widget<fx_mix>(widgets, n + 1));
        }
    }

    // 5: page buttons.
    {
        auto const c = channel_columns(next_row(4.0f * unit_y), unit_x);
        for (int n = 0; n < channels; ++n) {
            auto area = c[static_cast<std::size_t>(n)];
            float const w = static_cast<float>(area.getWidth()) / 3.0f;
            for (int p = 0; p < pages_per_channel; ++p)
                page_buttons[static_cast<std::size_t>(n * pages_per_channel + p)].setBounds(
                    area.removeFromLeft(px(w)).removeFromTop(px(4.0f * unit_y)));
        }
    }

    // 6: effect cells, defined by the placeholders.
    int const cells_top = r.getY() + std::min(px(unit_y), r.getHeight());
    {
        auto const c = channel_columns(next_row(40.0f * unit_y), unit_x);
        // A knob of 8 units and a label of 2 make 10, and four of them fill the row's 40.
        float const k = 8.0f * unit_y;
        for (int n = 0; n < channels; ++n) {
            auto const& column = c[static_cast<std::size_t>(n)];
            cell_filler cells(column, static_cast<float>(column.getWidth()) * 0.5f,
                              {k, two_y, k, two_y, k, two_y, k, two_y});
            // Even cells go down the left half and odd ones down the right, so that the numbers
            // read left to right, line by line.
            for (int i : {0, 2, 4, 6, 1, 3, 5, 7})
                cells.place(placeholder_sliders[static_cast<std::size_t>(n * cells_per_channel + i)]);
        }
        // Has to follow the loop above, or the effect knobs would take the bounds of the previous
        // size.
        place_fx_widgets();
    }

    // 7: meters and faders.
    {
        auto const c = channel_columns(next_row(26.0f * unit_y), unit_x);
        for (int n = 0; n < channels; ++n) {
            auto const& column = c[static_cast<std::size_t>(n)];
            // The meter is a narrow strip inside the fader's own rectangle: the label's height
            // comes off below, then width / 2.8 from each side. A column of 106 loses 37 twice and
            // leaves 32.
            auto meter = column;
            meter.removeFromBottom(px(two_y));
            int const side = static_cast<int>(static_cast<double>(column.getWidth()) / 2.8);
            meter.removeFromLeft(side);
            meter.removeFromRight(side);
            meter = meter.reduced(0, static_cast<int>(static_cast<double>(meter.getHeight()) / 25.0));
            level_meters[static_cast<std::size_t>(n)].setBounds(meter);
            cell_filler(column, static_cast<float>(column.getWidth()), {24.0f * unit_y, two_y})
                .place(widget<volume>(widgets, n + 1));
        }
    }

    // 8: dry controls.
    int dry_bottom = 0;
    {
        auto const row = next_row((third * unit_y) + two_y);
        dry_bottom = row.getBottom();
        auto const c = channel_columns(row, unit_x);
        for (int n = 0; n < channels; ++n) {
            auto const& column = c[static_cast<std::size_t>(n)];
            cell_filler cells(column, static_cast<float>(column.getWidth()) / 3.0f, {third * unit_y, two_y});
            // Balance comes before pan here, while the wet row starts with pan.
            cells.place(widget<dry_balance>(widgets, n + 1));
            cells.place(widget<dry_pan>(widgets, n + 1));
            cells.place(widget<pan>(widgets, n + 1));
        }
    }

    // 9 to 11: mute/solo, modifiers, output selection.
    {
        auto const c = channel_columns(next_row(4.0f * unit_y), unit_x);
        for (int n = 0; n < channels; ++n)
            place_row(c[static_cast<std::size_t>(n)], 8.0f * unit_x, 4.0f * unit_y,
                      widget<mute_solo>(widgets, n + 1).buttons);
    }
    {
        auto const c = channel_columns(next_row(4.0f * unit_y), unit_x);
        for (int n = 0; n < channels; ++n)
            place_row(c[static_cast<std::size_t>(n)], 4.0f * unit_x, 4.0f * unit_y,
                      widget<channel_modifs>(widgets, n + 1).buttons);
    }
    {
        auto const c = channel_columns(next_row(8.0f * unit_y), unit_x);
        for (int n = 0; n < channels; ++n)
            place_selection(c[static_cast<std::size_t>(n)], unit_x, unit_y, widget<out_selection>(widgets, n + 1));
    }

    // The send band between the columns, over rows 6 to 8.
    {
        // Repeats the gap and column cuts of channel_columns() with the same truncation, so each
        // slice falls exactly on a gap.
        auto band = getLocalBounds();
        band.removeFromTop(cells_top);
        band.removeFromBottom(getHeight() - dry_bottom);
        auto& sends = widget<mixer_sends>(widgets);
        for (int g = 0; g <= channels; ++g) {
            auto const slice = band.removeFromLeft(px(2.5f * unit_x));
            band.removeFromLeft(px(16.0f * unit_x));
            if (g == 0) {
                edge_lines[0].setBounds(slice);
            } else if (g == channels) {
                edge_lines[1].setBounds(slice);
            } else {
                float const half = static_cast<float>(slice.getHeight()) / 2.0f;
                cell_filler cells(slice, static_cast<float>(slice.getWidth()), {half, half});
                // The gap after channel g - 1, counted from 0, holds that channel's two sends: the
                // dry-minus-wet button, index channel + 7, above the plain send, index channel.
                // For g = 1 these are 7 and 0.
                cells.place(sends.buttons[static_cast<std::size_t>(6 + g)]);
                cells.place(sends.buttons[static_cast<std::size_t>(g - 1)]);
            }
        }
    }

    // The channel names sit in place of the faders' own labels.
    for (int n = 0; n < channels; ++n) {
        auto& fader = widget<volume>(widgets, n + 1);
        bus_labels[static_cast<std::size_t>(n)].setBounds(fader.label.getBounds());
        // Only hidden: its bounds are still set in each pass, as the source for the name's.
        fader.label.setVisible(false);
    }
}

// Each effect parameter takes the cell of its position within its effect, on the same channel; the
// position is fixed at compile time, so the pass copies two rectangles per widget and looks nothing up.
void editor::place_fx_widgets()
{
    for_each_family(widgets, [this](auto tag, auto& member) {
        using family = decltype(tag);
        // Families of type 0 belong to no effect and got their places in resized().
        if constexpr (effect_type_v<family> != 0) {
            // Knobs of different pages or effects share a cell and overlap; only their visibility,
            // set by show_fx_page(), decides which one is seen.
            constexpr std::size_t cell = position_in_effect_v<family> % cells_per_channel;
            for_each_entry(member, [this](auto& knob, std::size_t channel) {
                auto const& placeholder = placeholder_sliders[channel * cells_per_channel + cell];
                knob->slider.setBounds(placeholder.slider.getBounds());
                knob->label.setBounds(placeholder.label.getBounds());
            });
        }
    });
}

} // namespace qelm::editor
