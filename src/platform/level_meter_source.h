#pragma once

// Our own level-meter source: the mixer writes a channel's block levels into it on the audio thread,
// the editor's meters read them on the message thread. Every value a reader sees is an atomic; the RMS
// window history belongs to the writer alone, so readers never see it half updated.
//
// Storage is sized by resize(), which runs while the host is not processing (preparation); measuring
// a block never allocates.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace juce {
template <typename>
class AudioBuffer;
}

namespace foleys {

class LevelMeterSource {
public:
    static constexpr std::int64_t default_hold_ms = 500;
    // The levels live in a fixed array so that a reader never meets storage that resize() replaced.
    static constexpr int max_channels = 8;

    LevelMeterSource();
    ~LevelMeterSource();

    LevelMeterSource(LevelMeterSource const&) = delete;
    LevelMeterSource& operator=(LevelMeterSource const&) = delete;

    // Sets the channel count (at most max_channels) and the RMS window in blocks (0 or less is taken
    // as 1), clears every level and marks new data. Allocates: not for the audio thread.
    void resize(int channels, int rms_window_blocks);

    // Measures one block of `channels` channels of `samples` samples. A null channel pointer counts
    // as a silent (cleared) channel. Records the time and marks new data even while suspended; the
    // levels move only while resumed.
    void measure(float const* const* channels, int num_channels, int samples) noexcept;
    // The same at a time the caller read: a mixer that measures several sources per block reads the
    // clock once for all of them.
    void measure(float const* const* channels, int num_channels, int samples, std::int64_t now_ms) noexcept;
    void measureBlock(juce::AudioBuffer<float> const& buffer) noexcept;

    void setSuspended(bool should_be_suspended) noexcept { suspended_.store(should_be_suspended); }
    bool isSuspended() const noexcept { return suspended_.load(); }

    void setMaxHoldMS(std::int64_t ms) noexcept { hold_ms_.store(ms); }
    std::int64_t getMaxHoldMS() const noexcept { return hold_ms_.load(); }

    int getNumChannels() const noexcept { return num_channels_.load(); }
    int getRmsWindow() const noexcept { return rms_window_; }

    // Readers, for any thread. An out-of-range channel reads as silence.
    float getPeakLevel(int channel) const noexcept;     // peak of the last measured block
    float getRMSLevel(int channel) const noexcept;      // RMS over the window of blocks
    float getMaxLevel(int channel) const noexcept;      // held peak
    float getMaxOverallLevel(int channel) const noexcept;
    bool getClipFlag(int channel) const noexcept;
    void clearClipFlag(int channel) noexcept;
    void clearAllClipFlags() noexcept;
    void clearMaxNum(int channel) noexcept;

    std::int64_t getLastMeasurement() const noexcept { return last_measurement_ms_.load(); }
    bool checkNewDataFlag() const noexcept { return new_data_.load(); }
    void resetNewDataFlag() noexcept { new_data_.store(false); }

    // Levels as the meter reads them after `now_ms`: a source whose writer stopped more than a hold
    // time ago has decayed to silence.
    void decayIfNeeded(std::int64_t now_ms) noexcept;

private:
    struct channel_levels {
        std::atomic<float> peak{0.0f};
        std::atomic<float> rms{0.0f};
        std::atomic<float> max{0.0f};
        std::atomic<float> max_overall{0.0f};
        std::atomic<bool> clip{false};
        std::atomic<std::int64_t> hold_until_ms{0};
        // writer-only: the window of block mean squares and its running sum
        std::vector<double> mean_squares;
        double sum = 0.0;
        std::size_t write_pos = 0;
    };

    void update_channel(channel_levels& levels, std::int64_t now_ms, float peak, double mean_square) noexcept;

    std::array<channel_levels, max_channels> levels_;
    std::atomic<int> num_channels_{0};
    int rms_window_ = 1;
    std::atomic<std::int64_t> hold_ms_{default_hold_ms};
    std::atomic<std::int64_t> last_measurement_ms_{0};
    std::atomic<bool> new_data_{true};
    std::atomic<bool> suspended_{false};
};

} // namespace foleys
