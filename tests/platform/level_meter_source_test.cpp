/*
 * Drives a LevelMeterSource with constant and sine blocks and checks the peaks, RMS values,
 * maxima, clip flags and timestamps it reports. Every test works on sources of its own, so no
 * state passes between them. Apart from the check of the unsized state, the order is resize for
 * channels and window, then blocks, then the getters. Hold and decay depend on the millisecond
 * clock, so one test sleeps past a short hold and another hands decayIfNeeded a computed time.
 */
#include "platform/level_meter_source.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using foleys::LevelMeterSource;

// The sine needs a multiple of 16 here: with four periods its first crest falls at i = block / 16
// = 4, so a sample lands on it and the peak is one.
constexpr int block = 64;

// Four whole periods, so the block's mean square is exactly one half and its peak exactly one.
std::vector<float> full_scale_sine()
{
    std::vector<float> x(block);
    for (int i = 0; i < block; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 4.0 * i / block));
    return x;
}

// Peak and RMS of such a block are both the magnitude of value, so one number serves for either
// getter.
std::vector<float> constant(float value) { return std::vector<float>(block, value); }

// Feeds one block with the same signal on every channel the source has.
void measure_all(LevelMeterSource& source, std::vector<float> const& x)
{
    // Filled up to max_channels, so whichever count the source reports within that limit finds a
    // valid pointer. With no channels, measure is still called, with a count of 0.
    float const* channels[LevelMeterSource::max_channels];
    for (auto& c : channels)
        c = x.data();
    source.measure(channels, source.getNumChannels(), static_cast<int>(x.size()));
}

TEST(level_meter_source, starts_with_no_channels_new_data_and_default_hold)
{
    LevelMeterSource source;
    EXPECT_TRUE(source.checkNewDataFlag());
    EXPECT_FALSE(source.isSuspended());
    EXPECT_EQ(source.getMaxHoldMS(), 500);
    EXPECT_EQ(source.getNumChannels(), 0);
    EXPECT_EQ(source.getPeakLevel(0), 0.0f);

    // Without storage a block must be ignored rather than indexing an empty window.
    measure_all(source, constant(0.5f));
    EXPECT_EQ(source.getPeakLevel(0), 0.0f);
}

TEST(level_meter_source, resize_clamps_its_arguments_clears_levels_and_marks_new_data)
{
    struct case_t {
        int channels, window, expected_channels, expected_window;
    };
    case_t const cases[] = {
        {2, 4, 2, 4}, {2, 0, 2, 1}, {2, -3, 2, 1}, {12, 2, LevelMeterSource::max_channels, 2}, {-1, 2, 0, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << c.channels << ", window " << c.window);
        LevelMeterSource source;
        // Loads the source with 2.0, above full scale, and lowers the new-data flag. Otherwise the
        // checks after the second resize would pass even if it cleared and marked nothing.
        source.resize(2, 1);
        measure_all(source, constant(2.0f));
        source.resetNewDataFlag();

        source.resize(c.channels, c.window);
        EXPECT_TRUE(source.checkNewDataFlag());
        EXPECT_EQ(source.getNumChannels(), c.expected_channels);
        EXPECT_EQ(source.getRmsWindow(), c.expected_window);
        EXPECT_EQ(source.getPeakLevel(0), 0.0f);
        EXPECT_EQ(source.getMaxOverallLevel(0), 0.0f);
        EXPECT_FALSE(source.getClipFlag(0));

        // One block fills 1/window of the RMS window; a window of 0 blocks must not divide by zero.
        measure_all(source, constant(0.25f));
        // The last channel is read because a wrong clamp would lose it first; with zero channels
        // its index would be -1. For a window of 4 the RMS is sqrt(0.0625 / 4) = 0.125, which is
        // 0.25 / sqrt(4).
        if (c.expected_channels > 0) {
            EXPECT_FLOAT_EQ(source.getPeakLevel(c.expected_channels - 1), 0.25f);
            EXPECT_FLOAT_EQ(source.getRMSLevel(c.expected_channels - 1),
                            0.25f / std::sqrt(static_cast<float>(c.expected_window)));
        }
    }
}

TEST(level_meter_source, suspended_source_records_time_and_new_data_but_keeps_levels)
{
    LevelMeterSource source;
    source.resize(2, 1);
    measure_all(source, constant(0.5f));
    source.resetNewDataFlag();

    source.setSuspended(true);
    ASSERT_TRUE(source.isSuspended());
    // Compared with >= below, since this reading and the block's timestamp can fall in the same
    // millisecond.
    auto const before = juce::Time::currentTimeMillis();
    // With a window of one block, a 0.9 that got through would replace both peak and RMS, so the
    // 0.5 values below show that nothing was measured.
    measure_all(source, constant(0.9f));

    EXPECT_TRUE(source.checkNewDataFlag());
    EXPECT_GE(source.getLastMeasurement(), before);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_FLOAT_EQ(source.getPeakLevel(ch), 0.5f);
        EXPECT_FLOAT_EQ(source.getRMSLevel(ch), 0.5f);
        EXPECT_FLOAT_EQ(source.getMaxLevel(ch), 0.5f);
    }

    source.setSuspended(false);
    measure_all(source, constant(0.9f));
    EXPECT_FLOAT_EQ(source.getPeakLevel(0), 0.9f);
}

TEST(level_meter_source, peak_is_per_block_and_rms_spans_the_window)
{
    LevelMeterSource source;
    source.resize(2, 2);
    auto const sine = full_scale_sine();
    auto const silence = constant(0.0f);

    // Mean squares over the two-block window: (0 + 0.5) / 2, (0.5 + 0) / 2, (0 + 0) / 2.
    struct step_t {
        std::vector<float> const* block;
        float peak, rms;
    };
    // The first silent block drops the peak at once but leaves the RMS at sqrt(0.25) = 0.5; the
    // sine leaves the window only with the second.
    step_t const steps[] = {{&sine, 1.0f, 0.5f}, {&silence, 0.0f, 0.5f}, {&silence, 0.0f, 0.0f}};
    int n = 0;
    for (auto const& s : steps) {
        SCOPED_TRACE(testing::Message() << "block " << n++);
        measure_all(source, *s.block);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(source.getPeakLevel(ch), s.peak, 1e-6f);
            EXPECT_NEAR(source.getRMSLevel(ch), s.rms, 1e-6f);
        }
    }
}

TEST(level_meter_source, clip_flag_is_set_only_above_full_scale_and_stays_until_cleared)
{
    struct case_t {
        float value;
        bool clips;
    };
    // Exactly 1.0 in either sign is still full scale and must not clip; -1.5 clips by its
    // magnitude.
    case_t const cases[] = {{0.5f, false}, {1.0f, false}, {-1.0f, false}, {1.001f, true}, {-1.5f, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        LevelMeterSource source;
        source.resize(2, 1);
        measure_all(source, constant(c.value));
        EXPECT_EQ(source.getClipFlag(0), c.clips);
        // A silent block in between shows that the flag outlasts the block that set it.
        measure_all(source, constant(0.0f));
        EXPECT_EQ(source.getClipFlag(1), c.clips);

        source.clearClipFlag(0);
        EXPECT_FALSE(source.getClipFlag(0));
        source.clearAllClipFlags();
        EXPECT_FALSE(source.getClipFlag(1));
    }
}

TEST(level_meter_source, max_holds_the_loudest_peak_for_the_hold_time)
{
    LevelMeterSource source;
    source.resize(1, 1);
    measure_all(source, constant(0.8f));
    // Relies on arriving within the default hold of 500 ms, so the peak falls while the maximum
    // stays.
    measure_all(source, constant(0.3f));
    EXPECT_FLOAT_EQ(source.getPeakLevel(0), 0.3f);
    EXPECT_FLOAT_EQ(source.getMaxLevel(0), 0.8f);

    // A louder peak replaces the held one at once.
    measure_all(source, constant(0.9f));
    EXPECT_FLOAT_EQ(source.getMaxLevel(0), 0.9f);

    // Once the hold has run out the held value follows the current peak down; the overall maximum stays.
    source.setMaxHoldMS(1);
    measure_all(source, constant(0.9f));
    // Far longer than the 1 ms hold, so the clock has moved past it before the 0.2 block arrives.
    juce::Thread::sleep(20);
    measure_all(source, constant(0.2f));
    EXPECT_FLOAT_EQ(source.getMaxLevel(0), 0.2f);
    EXPECT_FLOAT_EQ(source.getMaxOverallLevel(0), 0.9f);

    source.clearMaxNum(0);
    EXPECT_EQ(source.getMaxOverallLevel(0), 0.0f);
}

TEST(level_meter_source, levels_fall_to_silence_only_after_the_writer_stopped_for_a_hold_time)
{
    LevelMeterSource source;
    source.resize(1, 1);
    measure_all(source, constant(0.7f));
    auto const last = source.getLastMeasurement();

    // The limit itself still counts as held: with the default 500 ms, last + 500 keeps the levels
    // and last + 501 drops them. Passing the time in avoids a sleep.
    source.decayIfNeeded(last + source.getMaxHoldMS());
    EXPECT_FLOAT_EQ(source.getPeakLevel(0), 0.7f);

    source.decayIfNeeded(last + source.getMaxHoldMS() + 1);
    EXPECT_EQ(source.getPeakLevel(0), 0.0f);
    EXPECT_EQ(source.getRMSLevel(0), 0.0f);
    EXPECT_EQ(source.getMaxLevel(0), 0.0f);
    // Decay leaves the overall maximum alone; it takes clearMaxNum or a resize to reset it.
    EXPECT_FLOAT_EQ(source.getMaxOverallLevel(0), 0.7f);
}

TEST(level_meter_source, channels_outside_the_measured_set_read_as_silence)
{
    LevelMeterSource source;
    source.resize(2, 1);
    // At 1.5 both real channels have non-zero levels and a set clip flag, so an index wrongly
    // mapped onto one of them would show.
    measure_all(source, constant(1.5f));
    // Below the range, just past the two measured channels, the last index under max_channels, the
    // first one beyond it, and far outside.
    for (int ch : {-1, 2, LevelMeterSource::max_channels - 1, LevelMeterSource::max_channels, 1000}) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(source.getPeakLevel(ch), 0.0f);
        EXPECT_EQ(source.getRMSLevel(ch), 0.0f);
        EXPECT_EQ(source.getMaxLevel(ch), 0.0f);
        EXPECT_EQ(source.getMaxOverallLevel(ch), 0.0f);
        EXPECT_FALSE(source.getClipFlag(ch));
        source.clearClipFlag(ch);
        source.clearMaxNum(ch);
    }
    // The clears with outside indices above must not have touched a measured channel.
    EXPECT_TRUE(source.getClipFlag(1));
    EXPECT_FLOAT_EQ(source.getMaxOverallLevel(1), 1.5f);
}

TEST(level_meter_source, missing_or_cleared_channel_data_reads_as_silence)
{
    LevelMeterSource source;
    source.resize(2, 1);
    auto const loud = constant(0.6f);

    // A null entry inside the stated count: channel 0 reads as silence, and channel 1 after it
    // must still be measured.
    float const* with_gap[] = {nullptr, loud.data()};
    source.measure(with_gap, 2, block);
    EXPECT_EQ(source.getPeakLevel(0), 0.0f);
    EXPECT_EQ(source.getRMSLevel(0), 0.0f);
    EXPECT_FLOAT_EQ(source.getPeakLevel(1), 0.6f);

    juce::AudioBuffer<float> buffer(2, block);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), -0.4f, block);
    source.measureBlock(buffer);
    EXPECT_FLOAT_EQ(source.getPeakLevel(0), 0.4f);
    EXPECT_FLOAT_EQ(source.getRMSLevel(1), 0.4f);

    // In JUCE, clear() also marks the buffer as cleared, a state that asking for a write pointer
    // ends. The one-block window lets the earlier 0.4 leave the RMS at once.
    buffer.clear();
    source.measureBlock(buffer);
    EXPECT_EQ(source.getPeakLevel(0), 0.0f);
    EXPECT_EQ(source.getRMSLevel(1), 0.0f);
}

} // namespace
