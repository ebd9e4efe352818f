/*
 * Reduces each audio block to a peak and a mean square per channel, then folds these into the
 * atomics that readers poll. measure() does the scan and update_channel() keeps the sliding RMS
 * window, the held peak and the latched clip flag. resize() has to run first, because until then
 * the channel count is 0 and nothing is measured. Silence after the writer stops comes from the
 * reading side, through decayIfNeeded().
 */
#include "platform/level_meter_source.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace foleys {

LevelMeterSource::LevelMeterSource() = default;
LevelMeterSource::~LevelMeterSource() = default;

void LevelMeterSource::resize(int channels, int rms_window_blocks)
{
    int const count = std::clamp(channels, 0, max_channels);
    int const window = std::max(rms_window_blocks, 1);

    // With the count at 0, readers get silence while the levels are being cleared. This does not
    // hold off a measure() already under way, whose window vectors are replaced here, so the two
    // must not overlap.
    num_channels_.store(0);
    for (auto& levels : levels_) {
        levels.mean_squares.assign(static_cast<std::size_t>(window), 0.0);
        levels.sum = 0.0;
        levels.write_pos = 0;
        levels.peak.store(0.0f);
        levels.rms.store(0.0f);
        levels.max.store(0.0f);
        levels.max_overall.store(0.0f);
        levels.clip.store(false);
        levels.hold_until_ms.store(0);
    }
    num_channels_.store(count);
    rms_window_ = window;
    new_data_.store(true);
}

void LevelMeterSource::update_channel(channel_levels& levels, std::int64_t now_ms, float peak,
                                      double mean_square) noexcept
{
    // Swapping the oldest block's value for the new one keeps the cost independent of the window's
    // length. Slots not yet written count as silence: with a window of 4, a first block of mean
    // square 0.04 gives 0.04 / 4 = 0.01, an RMS of 0.1, and four such blocks reach 0.2.
    levels.sum += mean_square - levels.mean_squares[levels.write_pos];
    levels.mean_squares[levels.write_pos] = mean_square;
    levels.write_pos = (levels.write_pos + 1) % levels.mean_squares.size();
    // The running sum can drift a hair below zero after long silence.
    double const window_mean = std::max(levels.sum, 0.0) / static_cast<double>(levels.mean_squares.size());
    auto const rms = static_cast<float>(std::sqrt(window_mean));

    levels.peak.store(peak);
    levels.rms.store(rms);

    // An equal peak renews the hold. With a hold of 500 ms, a peak of 0.8 at 1000 stays through
    // 1500 against quieter blocks; a block of 0.3 at 1501 replaces it.
    if (peak >= levels.max.load() || now_ms > levels.hold_until_ms.load()) {
        levels.max.store(peak);
        levels.hold_until_ms.store(now_ms + hold_ms_.load());
    }
    if (peak > levels.max_overall.load())
        levels.max_overall.store(peak);
    // Exactly 1.0 does not count as a clip. The RMS covers earlier blocks too, so it can set a
    // cleared flag again while loud blocks are still in the window.
    if (peak > 1.0f || rms > 1.0f)
        levels.clip.store(true);
}

void LevelMeterSource::measure(float const* const* channels, int num_channels, int samples) noexcept
{
    measure(channels, num_channels, samples, juce::Time::currentTimeMillis());
}

void LevelMeterSource::measure(float const* const* channels, int num_channels, int samples, std::int64_t now_ms) noexcept
{
    last_measurement_ms_.store(now_ms);

    if (!suspended_.load()) {
        // Surplus channels are ignored, and channels the caller leaves out keep their previous
        // levels.
        int const count = std::min(num_channels, num_channels_.load());
        for (int c = 0; c < count; ++c) {
            float peak = 0.0f;
            double squares = 0.0;
            // A null or empty channel still enters the window as a silent block, so its RMS falls
            // gradually; the test also keeps the division from meeting zero samples.
            if (float const* x = channels[c]; x != nullptr && samples > 0) {
                for (int i = 0; i < samples; ++i) {
                    peak = std::max(peak, std::abs(x[i]));
                    squares += static_cast<double>(x[i]) * static_cast<double>(x[i]);
                }
                squares /= samples;
            }
            update_channel(levels_[c], now_ms, peak, squares);
        }
    }
    new_data_.store(true);
}

void LevelMeterSource::measureBlock(juce::AudioBuffer<float> const& buffer) noexcept
{
    int const count = std::min(buffer.getNumChannels(), max_channels);
    float const* channels[max_channels];
    for (int c = 0; c < count; ++c)
        channels[c] = buffer.hasBeenCleared() ? nullptr : buffer.getReadPointer(c);
    measure(channels, count, buffer.getNumSamples());
}

namespace {
// The count is loaded once by the caller, and a channel outside it yields a value-initialised
// result: 0 for a level, false for the clip flag.
template <class F>
auto read_channel(int channel, int count, F&& read) noexcept
{
    using result = decltype(read(channel));
    return channel >= 0 && channel < count ? read(channel) : result{};
}
} // namespace

float LevelMeterSource::getPeakLevel(int channel) const noexcept
{
    return read_channel(channel, num_channels_.load(), [this](int c) { return levels_[c].peak.load(); });
}

float LevelMeterSource::getRMSLevel(int channel) const noexcept
{
    return read_channel(channel, num_channels_.load(), [this](int c) { return levels_[c].rms.load(); });
}

float LevelMeterSource::getMaxLevel(int channel) const noexcept
{
    return read_channel(channel, num_channels_.load(), [this](int c) { return levels_[c].max.load(); });
}

float LevelMeterSource::getMaxOverallLevel(int channel) const noexcept
{
    return read_channel(channel, num_channels_.load(), [this](int c) { return levels_[c].max_overall.load(); });
}

bool LevelMeterSource::getClipFlag(int channel) const noexcept
{
    return read_channel(channel, num_channels_.load(), [this](int c) { return levels_[c].clip.load(); });
}

void LevelMeterSource::clearClipFlag(int channel) noexcept
{
    if (channel >= 0 && channel < num_channels_.load())
        levels_[channel].clip.store(false);
}

void LevelMeterSource::clearAllClipFlags() noexcept
{
    for (int c = 0, n = num_channels_.load(); c < n; ++c)
        levels_[c].clip.store(false);
}

void LevelMeterSource::clearMaxNum(int channel) noexcept
{
    if (channel >= 0 && channel < num_channels_.load())
        levels_[channel].max_overall.store(0.0f);
}

// With a hold of 500 ms and a last block at 1000, a call at 1500 changes nothing and one at 1501
// clears the levels. The overall maximum and the clip flag survive. The RMS window belongs to the
// writer and is left alone, so its old blocks count again when measuring resumes.
void LevelMeterSource::decayIfNeeded(std::int64_t now_ms) noexcept
{
    if (now_ms - last_measurement_ms_.load() <= hold_ms_.load())
        return;
    for (int c = 0, n = num_channels_.load(); c < n; ++c) {
        levels_[c].peak.store(0.0f);
        levels_[c].rms.store(0.0f);
        levels_[c].max.store(0.0f);
    }
}

} // namespace foleys
