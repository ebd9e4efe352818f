#pragma once

// Our own level meter for the editor: it shows one channel pair of a LevelMeterSource as two vertical
// bars (RMS filled, held peak as a line) and repaints only when what it shows changed. Its colours come
// from a LevelMeterLookAndFeel by colour id, so each meter can carry its own channel colour.

#include "platform/level_meter_source.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace foleys {

class LevelMeter : public juce::Component, private juce::Timer {
public:
    enum MeterFlags {
        Default = 0x0000,
        Horizontal = 0x0001,
        Vintage = 0x0002,
        SingleChannel = 0x0004,
        HasBorder = 0x0008,
        Reduction = 0x0010,
        Minimal = 0x0020,
        MaxNumber = 0x0040,
    };

    enum ColourIds {
        lmTextColour = 0x2200001,
        lmTextClipColour,
        lmTextDeactiveColour,
        lmTicksColour,
        lmOutlineColour,
        lmBackgroundColour,
        lmBackgroundClipColour,
        lmMeterForegroundColour,
        lmMeterOutlineColour,
        lmMeterBackgroundColour,
        lmMeterMaxNormalColour,
        lmMeterMaxWarnColour,
        lmMeterMaxOverColour,
        lmMeterGradientLowColour,
        lmMeterGradientMidColour,
        lmMeterGradientMaxColour,
        lmMeterReductionColour,
    };

    // The bottom of the scale: levels at or below it show an empty bar.
    static constexpr float floor_db = -60.0f;
    static constexpr int refresh_hz = 30;

    explicit LevelMeter(int flags = Default);
    ~LevelMeter() override;

    void setMeterSource(LevelMeterSource* source);
    void setMeterFlags(int flags);
    int getMeterFlags() const noexcept { return flags_; }

    // Height fraction (0 to 1) of a linear level on the meter's decibel scale.
    static float level_to_fraction(float level) noexcept;

    // The two bars' outer rectangles in local coordinates (empty when the meter is too small).
    std::array<juce::Rectangle<int>, 2> bar_bounds() const;
    // Pixel heights of the RMS fill and of the held-peak line above each bar's bottom, as last shown.
    std::array<int, 2> shown_rms_pixels() const noexcept { return shown_rms_; }
    std::array<int, 2> shown_peak_pixels() const noexcept { return shown_peak_; }

    // Reads the source now, as the timer does; repaints when a shown height changed. Returns whether
    // it repainted.
    bool refresh();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { refresh(); }
    static int to_pixels(float level, int height) noexcept;

    LevelMeterSource* source_ = nullptr;
    int flags_ = Default;
    std::array<int, 2> shown_rms_{};
    std::array<int, 2> shown_peak_{};
};

// The meter's look: colour defaults for the meter's colour ids. Only colours are read from it.
class LevelMeterLookAndFeel : public juce::LookAndFeel_V4 {
public:
    LevelMeterLookAndFeel();
};

} // namespace foleys
