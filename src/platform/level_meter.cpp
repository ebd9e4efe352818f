/*
 * Turns a source's levels into two bars, keeping the reading apart from the drawing. Each timer
 * tick runs refresh(), which reads the source, converts its levels to pixel heights and asks for a
 * repaint only when a height differs from the stored one. paint() draws from the stored heights
 * and never touches the source; both take their geometry from bar_bounds().
 */
#include "platform/level_meter.h"

#include <algorithm>
#include <cmath>

namespace foleys {

LevelMeter::LevelMeter(int flags)
    : flags_(flags)
{
    // With Minimal set, paint() leaves the ground around the bars unfilled, so the parent has to
    // show through.
    setOpaque(false);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

// The source is borrowed: the timer reads it until another one or null is set, so it must live
// that long. The closing refresh matters most for null, since it empties the bars when no tick
// will follow.
void LevelMeter::setMeterSource(LevelMeterSource* source)
{
    source_ = source;
    if (source_ != nullptr)
        startTimerHz(refresh_hz);
    else
        stopTimer();
    refresh();
}

void LevelMeter::setMeterFlags(int flags)
{
    if (flags == flags_)
        return;
    flags_ = flags;
    repaint();
}

// A level of 0.1 is -20 dB and gives (-20 + 60) / 60, about 0.67; 1.0 gives 1, and louder levels
// are clamped there.
float LevelMeter::level_to_fraction(float level) noexcept
{
    // The negated test also catches NaN, and it keeps zero away from log10.
    if (!(level > 0.0f))
        return 0.0f;
    float const db = 20.0f * std::log10(level);
    return std::clamp((db - floor_db) / -floor_db, 0.0f, 1.0f);
}

std::array<juce::Rectangle<int>, 2> LevelMeter::bar_bounds() const
{
    auto area = getLocalBounds();
    if ((flags_ & HasBorder) != 0)
        area = area.reduced(2);
    // A gap of a tenth of the width (at least one pixel) between the two bars.
    int const gap = std::max(1, area.getWidth() / 10);
    // A width of 30 gives a gap of 3 and bars of 13, with one pixel left over at the right. Widths
    // up to 2 give empty bars, which paint() skips.
    int const bar_width = std::max(0, (area.getWidth() - gap) / 2);
    auto left = area.removeFromLeft(bar_width);
    area.removeFromLeft(gap);
    auto right = area.removeFromLeft(bar_width);
    return {left, right};
}

int LevelMeter::to_pixels(float level, int height) noexcept
{
    return static_cast<int>(std::lround(level_to_fraction(level) * static_cast<float>(height)));
}

bool LevelMeter::refresh()
{
    std::array<int, 2> rms{};
    std::array<int, 2> peak{};
    if (source_ != nullptr && !source_->isSuspended()) {
        // Must precede the reads, so that a source whose writer has stopped is seen as silent in
        // this same pass.
        source_->decayIfNeeded(juce::Time::currentTimeMillis());
        auto const bars = bar_bounds();
        for (int c = 0; c < 2; ++c) {
            int const height = bars[static_cast<std::size_t>(c)].getHeight();
            rms[static_cast<std::size_t>(c)] = to_pixels(source_->getRMSLevel(c), height);
            peak[static_cast<std::size_t>(c)] = to_pixels(source_->getMaxLevel(c), height);
        }
    }
    // Comparing rounded heights rather than levels lets a change too small to move a bar pass
    // without a repaint.
    if (rms == shown_rms_ && peak == shown_peak_)
        return false;
    shown_rms_ = rms;
    shown_peak_ = peak;
    repaint();
    return true;
}

void LevelMeter::resized()
{
    // New heights: force the next refresh to compare against nothing shown.
    shown_rms_ = {-1, -1};
    // No computed height is negative, so -1 makes the refresh below repaint even when both bars
    // are empty.
    shown_peak_ = {-1, -1};
    refresh();
}

void LevelMeter::paint(juce::Graphics& g)
{
    auto const bounds = getLocalBounds();
    if ((flags_ & Minimal) == 0)
        g.fillAll(findColour(lmBackgroundColour));
    if ((flags_ & HasBorder) != 0) {
        g.setColour(findColour(lmOutlineColour));
        g.drawRect(bounds, 1);
    }
    auto const bars = bar_bounds();
    for (std::size_t c = 0; c < 2; ++c) {
        auto const bar = bars[c];
        if (bar.isEmpty())
            continue;
        g.setColour(findColour(lmMeterBackgroundColour));
        g.fillRect(bar);
        // The gradient spans the whole bar, not just the fill, so a colour stands for a fixed
        // level: the middle one sits at half height, which is -30 dB.
        juce::ColourGradient gradient(findColour(lmMeterGradientLowColour), 0.0f, static_cast<float>(bar.getBottom()),
                                      findColour(lmMeterGradientMaxColour), 0.0f, static_cast<float>(bar.getY()),
                                      false);
        gradient.addColour(0.5, findColour(lmMeterGradientMidColour));
        int const rms = std::max(0, shown_rms_[c]);
        if (rms > 0) {
            g.setGradientFill(gradient);
            g.fillRect(bar.withTop(bar.getBottom() - rms));
        }
        int const peak = std::max(0, shown_peak_[c]);
        if (peak > 0) {
            g.setColour(findColour(lmMeterGradientMaxColour));
            g.fillRect(bar.getX(), bar.getBottom() - peak, bar.getWidth(), 1);
        }
        g.setColour(findColour(lmMeterOutlineColour));
        g.drawRect(bar, 1);
    }
}

LevelMeterLookAndFeel::LevelMeterLookAndFeel()
{
    setColour(LevelMeter::lmTextColour, juce::Colours::lightgrey);
    setColour(LevelMeter::lmTextClipColour, juce::Colours::white);
    setColour(LevelMeter::lmTextDeactiveColour, juce::Colours::darkgrey);
    setColour(LevelMeter::lmTicksColour, juce::Colours::orange);
    setColour(LevelMeter::lmOutlineColour, juce::Colours::orange);
    setColour(LevelMeter::lmBackgroundColour, juce::Colour(0xff050a1a));
    setColour(LevelMeter::lmBackgroundClipColour, juce::Colours::red);
    setColour(LevelMeter::lmMeterForegroundColour, juce::Colours::green);
    setColour(LevelMeter::lmMeterOutlineColour, juce::Colours::lightgrey);
    setColour(LevelMeter::lmMeterBackgroundColour, juce::Colours::darkgrey);
    setColour(LevelMeter::lmMeterMaxNormalColour, juce::Colours::lightgrey);
    setColour(LevelMeter::lmMeterMaxWarnColour, juce::Colours::orange);
    setColour(LevelMeter::lmMeterMaxOverColour, juce::Colours::darkred);
    setColour(LevelMeter::lmMeterGradientLowColour, juce::Colours::green);
    setColour(LevelMeter::lmMeterGradientMidColour, juce::Colours::lightgoldenrodyellow);
    setColour(LevelMeter::lmMeterGradientMaxColour, juce::Colours::red);
    setColour(LevelMeter::lmMeterReductionColour, juce::Colours::orange);
}

} // namespace foleys
