// The editor's level meter: two bars of one source on a decibel scale, repainted only on change.

#include "gui/support/gui_test_kit.h"
#include "platform/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qelm::gui_test;
using foleys::LevelMeter;
using foleys::LevelMeterSource;

// At 48 kHz the fixture's 1000 Hz sine has 48 samples per period, so nine blocks of 512, 4608
// samples, hold exactly 96 periods. A whole number of periods keeps the RMS of a full window at
// amplitude / sqrt(2), wherever the window starts.
constexpr double sample_rate = 48000.0;
constexpr int block = 512;
constexpr int window_blocks = 9;

// Pixels of a level on a bar `height` high, from the scale's law: linear from the floor to 0 dBFS.
int expected_pixels(double level, int height)
{
    // A level of zero gives minus infinity here, which the clamp below turns into an empty bar.
    // Levels above 1.0 clamp to the full height.
    double const db = 20.0 * std::log10(level);
    double const fraction = std::clamp((db - LevelMeter::floor_db) / -LevelMeter::floor_db, 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * height));
}

struct meter_fixture : testing::Test {
    // Members die in reverse order, so the meter goes before the look and the source it was given.
    LevelMeterSource source;
    foleys::LevelMeterLookAndFeel look;
    LevelMeter meter{LevelMeter::HasBorder};
    // Runs on across calls to feed(), silent blocks included, so that consecutive blocks join into
    // one unbroken sine.
    long long phase = 0;

    meter_fixture()
    {
        source.resize(2, window_blocks);
        // A suspended source shows as zero, so the levels fed below would not appear without this.
        source.setSuspended(false);
        meter.setLookAndFeel(&look);
        meter.setMeterSource(&source);
        // Replaces the HasBorder given at construction, which is why the bars take up the whole
        // height of 178.
        meter.setMeterFlags(LevelMeter::Minimal);
        meter.setBounds(0, 0, 38, 178);
    }
    ~meter_fixture() override { meter.setLookAndFeel(nullptr); }

    void feed(int blocks, double amplitude)
    {
        std::vector<float> x(block);
        for (int b = 0; b < blocks; ++b) {
            for (auto& s : x)
                s = static_cast<float>(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 *
                                                            static_cast<double>(phase++) / sample_rate));
            // Both channels read the same samples, so both bars must show the same heights.
            float const* channels[] = {x.data(), x.data()};
            source.measure(channels, 2, block);
        }
    }
};

TEST(level_meter_scale, maps_decibels_linearly_from_the_floor_to_full_scale)
{
    struct row {
        float level;
        float fraction;
    };
    // Inverse of the decibel formula: the amplitude that lies exactly on the floor and must give a
    // fraction of 0.
    float const floor_level = std::pow(10.0f, LevelMeter::floor_db / 20.0f);
    // 2.0 lies above full scale and stops at 1. Zero and -1.0 have no finite logarithm and must
    // still give 0. 0.5 is -6.0206 dB, so with a floor of -100, for example, its fraction would be
    // 93.9794 / 100, about 0.94.
    for (auto const& r : std::vector<row>{{1.0f, 1.0f}, {2.0f, 1.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f},
                                          {floor_level, 0.0f}, {floor_level / 10.0f, 0.0f},
                                          {0.5f, (LevelMeter::floor_db + 6.0206f) / LevelMeter::floor_db}})
        EXPECT_NEAR(LevelMeter::level_to_fraction(r.level), r.fraction, 1e-5f) << r.level;
}

TEST_F(meter_fixture, a_sine_of_half_scale_shows_its_rms_and_held_peak_on_both_bars)
{
    feed(window_blocks, 0.5);
    // 0.5 / sqrt(2) is about 0.354, or -9 dB, while the peak of 0.5 is about -6 dB. The two marks
    // therefore stand 3 dB apart and can't be mistaken for each other.
    EXPECT_NEAR(source.getRMSLevel(0), 0.5 / std::sqrt(2.0), 1e-4);
    meter.refresh();
    auto const bars = meter.bar_bounds();
    for (int c = 0; c < 2; ++c) {
        int const h = bars[static_cast<std::size_t>(c)].getHeight();
        EXPECT_EQ(h, 178) << "a minimal meter has no border";
        EXPECT_NEAR(meter.shown_rms_pixels()[static_cast<std::size_t>(c)], expected_pixels(0.5 / std::sqrt(2.0), h), 1);
        EXPECT_NEAR(meter.shown_peak_pixels()[static_cast<std::size_t>(c)], expected_pixels(0.5, h), 1);
    }

    // Silence for one window empties the RMS bar while the peak is still held.
    feed(window_blocks, 0.0);
    // -120 dB is an amplitude of 0.000001. The bound allows a small remainder in the running level
    // instead of asking for exact zero.
    EXPECT_LT(source.getRMSLevel(0), std::pow(10.0f, -120.0f / 20.0f));
    meter.refresh();
    EXPECT_EQ(meter.shown_rms_pixels()[0], 0);
    EXPECT_NEAR(meter.shown_peak_pixels()[0], expected_pixels(0.5, 178), 1);
}

TEST_F(meter_fixture, without_blocks_the_meter_falls_to_silence_after_the_hold_time)
{
    feed(window_blocks, 0.5);
    meter.refresh();
    // Without this check a meter that never rose would meet the condition below at once.
    ASSERT_GT(meter.shown_peak_pixels()[0], 0);
    // Nothing calls refresh() here: the meter has to bring itself down while the message loop
    // runs. One bar is checked for its peak and the other for its RMS.
    EXPECT_TRUE(pump_until([&] { return meter.shown_peak_pixels()[0] == 0 && meter.shown_rms_pixels()[1] == 0; }));
}

TEST_F(meter_fixture, repaints_only_when_what_it_shows_changes)
{
    feed(window_blocks, 0.5);
    // refresh() returns whether the shown heights changed, so the first call after feeding is true
    // and a repeat with the same levels is false.
    EXPECT_TRUE(meter.refresh());
    EXPECT_FALSE(meter.refresh()) << "unchanged levels";
    // The new block pushes out the oldest of nine, which leaves 96 whole periods in the window.
    // Each block also spans more than ten periods and so reaches the same peak.
    feed(1, 0.5);
    EXPECT_FALSE(meter.refresh()) << "a steady sine keeps its heights";

    // A suspended source shows nothing, once.
    source.setSuspended(true);
    // The fall to zero is itself one change to show; the second refresh finds zeros already there.
    EXPECT_TRUE(meter.refresh());
    EXPECT_EQ(meter.shown_rms_pixels()[0], 0);
    EXPECT_FALSE(meter.refresh());
}

TEST_F(meter_fixture, takes_its_colours_from_its_own_look_and_feel)
{
    // The colours are set on the look-and-feel and not on the meter, so the pixels below prove
    // that the meter looks them up there. Black behind the bar makes any red at the top a sign of
    // the gradient.
    look.setColour(LevelMeter::lmMeterGradientLowColour, juce::Colour(0xff123456));
    look.setColour(LevelMeter::lmMeterBackgroundColour, juce::Colour(0xff000000));
    look.setColour(LevelMeter::lmMeterOutlineColour, juce::Colour(0xff000000));
    feed(window_blocks, 0.5);
    meter.refresh();
    auto const image = meter.createComponentSnapshot(meter.getLocalBounds());
    auto const bar = meter.bar_bounds()[0];
    // getBottom() is one past the last row, so this reads the second row from the bottom, where
    // the gradient is still close to its low colour.
    auto const bottom = image.getPixelAt(bar.getCentreX(), bar.getBottom() - 2);
    EXPECT_NEAR(bottom.getRed(), 0x12, 3);
    EXPECT_NEAR(bottom.getGreen(), 0x34, 3);
    EXPECT_NEAR(bottom.getBlue(), 0x56, 3);
    // A peak of half scale ends about 6 dB below the top of the bar, which leaves this row
    // uncovered.
    auto const top = image.getPixelAt(bar.getCentreX(), bar.getY() + 2);
    EXPECT_EQ(top.getRed(), 0) << "above the levels the bar shows its background";
    EXPECT_EQ(static_cast<int>(LevelMeter::HasBorder), 8);
    EXPECT_EQ(static_cast<int>(LevelMeter::Minimal), 32);
    // The ids the editor sets by number.
    EXPECT_EQ(LevelMeter::lmTicksColour, 0x2200004);
    EXPECT_EQ(LevelMeter::lmOutlineColour, 0x2200005);
    EXPECT_EQ(LevelMeter::lmBackgroundColour, 0x2200006);
    EXPECT_EQ(LevelMeter::lmBackgroundClipColour, 0x2200007);
    EXPECT_EQ(LevelMeter::lmMeterOutlineColour, 0x2200009);
    EXPECT_EQ(LevelMeter::lmMeterBackgroundColour, 0x220000a);
    EXPECT_EQ(LevelMeter::lmMeterGradientLowColour, 0x220000e);
    EXPECT_EQ(LevelMeter::lmMeterGradientMidColour, 0x220000f);
    EXPECT_EQ(LevelMeter::lmMeterGradientMaxColour, 0x2200010);
}

} // namespace
