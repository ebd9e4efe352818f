#include "effects/modulation/pitch_soundtouch.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qelm {

static_assert(std::is_same_v<soundtouch::SAMPLETYPE, float>, "the library must be built for float samples");

soundtouch_engine::soundtouch_engine() noexcept = default;
soundtouch_engine::~soundtouch_engine() = default;

void soundtouch_engine::build(std::uint32_t rate)
{
    processor_.reset();
    processor_ = std::make_unique<soundtouch::SoundTouch>();
    processor_->setChannels(2);
    // The library refuses rates above its highest (it throws); beyond that it runs at the highest: its
    // ratios are ratios of the rate, so the pitch comes out right, only its sequences are shorter in time.
    library_rate_ = std::clamp<std::uint32_t>(rate, 1, highest_rate);
    pitch_ = 1.0;
    processor_->setSampleRate(library_rate_);
    grow_buffers(library_rate_);
}

// The library's stage buffers (the two stages' inputs and outputs and the rate stage's filter buffer)
// grow whenever a call brings one more than it holds, and never shrink; clearing empties them and keeps
// their memory. The largest store is the tempo stage's input three octaves and a semitone down: what it
// gathers before a sequence (the initial latency, 1,670 frames at 48 kHz, times the pitch's 8.48: some
// 0.3 s of its frames) and a sub-block transposed down (1,086 frames). A walk through every setting
// with sudden moves between the extremes, in any blocks, asks at most 0.4 s of frames of any buffer.
// Half a second and 4,096 frames of silence in one call at a pitch just under 1 (the rate stage first,
// the filter on: every buffer takes nearly all of it) grow each beyond that, so that no later call
// allocates but a new pitch's or filter length's design. The settings are then a new processor's again
// and the buffers empty: the output is a new processor's, bit for bit.
void soundtouch_engine::grow_buffers(std::uint32_t rate)
{
    auto& p = *processor_;
    int const filter = p.getSetting(SETTING_USE_AA_FILTER);
    int const length = p.getSetting(SETTING_AA_FILTER_LENGTH);
    int const quick = p.getSetting(SETTING_USE_QUICKSEEK);
    // The shortest filter and the quick search cost the least; neither changes how much the buffers take.
    p.setSetting(SETTING_USE_AA_FILTER, 1);
    p.setSetting(SETTING_AA_FILTER_LENGTH, 8);
    p.setSetting(SETTING_USE_QUICKSEEK, 1);
    p.setPitch(0.9999);
    std::size_t const frames = rate / 2 + 4096;
    std::vector<float> const silence(2 * frames, 0.0f);
    p.putSamples(silence.data(), static_cast<unsigned>(frames));
    p.setPitch(1.0);
    p.setSetting(SETTING_AA_FILTER_LENGTH, length);
    p.setSetting(SETTING_USE_AA_FILTER, filter);
    p.setSetting(SETTING_USE_QUICKSEEK, quick);
    p.clear();
}

void soundtouch_engine::set_pitch(double pitch)
{
    if (processor_) {
        processor_->setPitch(pitch);
        pitch_ = pitch;
    }
}

void soundtouch_engine::set_setting(int id, int value)
{
    if (processor_)
        processor_->setSetting(id, value);
}

int soundtouch_engine::setting(int id) const noexcept
{
    return processor_ ? processor_->getSetting(id) : 0;
}

void soundtouch_engine::put(float const* interleaved, unsigned frames)
{
    processor_->putSamples(interleaved, frames);
}

unsigned soundtouch_engine::receive(float* interleaved, unsigned frames)
{
    return processor_->receiveSamples(interleaved, frames);
}

unsigned soundtouch_engine::discard(unsigned frames)
{
    return processor_->receiveSamples(frames);
}

unsigned soundtouch_engine::ready() const noexcept
{
    return processor_ ? processor_->numSamples() : 0;
}

double soundtouch_engine::held() const noexcept
{
    if (!processor_)
        return 0.0;
    return static_cast<double>(processor_->numUnprocessedSamples()) * std::min(pitch_, 1.0) +
           static_cast<double>(processor_->numSamples());
}

// How late the library's output is, from its figures. Its time stretch cuts the signal into sequences,
// lays each where it best matches the end of the one before within a seek window, and overlaps them; its
// rate stage transposes. Above unity the stretch runs first and the rate stage shortens its output by
// the pitch p; at unity and below the rate stage runs first and the stretch works on its longer output.
// Either way a sequence's content runs p input frames per output frame, so within a sequence the delay
// slides by 1 - p a frame: on average it is the delay at a sequence's start plus half the slide over a
// whole sequence. The initial latency is a sequence and a seek window (and the rate stage's few frames),
// the nominal output sequence a sequence less its overlap; the seek window is what is left.
//
// A new library begins its first sequence half a seek window short, so that it then holds its initial
// latency and half a seek window (less a few frames), and its output is late by the initial latency and
// half a slide; a library held at as many frames after a move is as late. With the filter on, the
// initial latency counts half the filter's length (in the frames the filter runs on), which the frames
// held do not show, and the output comes later than without the filter by a fixed count of the rate
// stage's input frames.
namespace {

// Measured on the library, alike at every rate: what its held frames miss at the delay of a new library
// (3.5 frames, and with the filter on half its length and one more frame), and what the filter's path
// delays whatever its length.
constexpr double unseen_frames = 3.5;
constexpr double filter_unseen_frames = 1.0; // beyond half the length
constexpr double filter_path_frames = 32.0;  // of the rate stage's input

// The frames held wander by up to 3 within the library's cycle (the filter on, just below unity): a step
// for less would be undone a cycle later.
constexpr double cycle_frames = 4.0;
// Where content lays a sequence in the seek window, and the slide within it, move a frame's delay by up to
// half a slide or a seek window anyway; this share of the lesser lets the library's own slow gain (up to
// 36 frames a second above +29 semitones) go some way before a step takes it back.
constexpr double spread_share = 1.0 / 16.0;

} // namespace

soundtouch_delay soundtouch_engine::delay() const noexcept
{
    if (!processor_)
        return {};
    auto const& p = *processor_;
    double const pitch = pitch_;
    double const up = std::max(pitch, 1.0);
    double const down = std::min(pitch, 1.0);
    // The library's overlap: its milliseconds at its rate, down to a multiple of 8 frames.
    std::int64_t const overlap_ms = p.getSetting(SETTING_OVERLAP_MS);
    auto const overlap_frames = static_cast<double>(std::int64_t{library_rate_} * overlap_ms / 1000 / 8 * 8);
    double const sequence_out = p.getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE);
    bool const filtered = p.getSetting(SETTING_USE_AA_FILTER) != 0;
    // The filter's half length in input frames: it runs after the transposition below unity, before above.
    double const filter_half = filtered ? p.getSetting(SETTING_AA_FILTER_LENGTH) / 2.0 * down / up : 0.0;
    double const filter_unseen = filtered ? filter_half + filter_unseen_frames * down / up : 0.0;
    double const filter_path = filtered ? filter_path_frames / up : 0.0;
    double const figure = p.getSetting(SETTING_INITIAL_LATENCY) - filter_half;
    double const seek_window = figure - sequence_out * up - overlap_frames * down;
    double const slide = (sequence_out + overlap_frames / up) * (1.0 - pitch);
    soundtouch_delay d;
    d.latency = static_cast<std::uint32_t>(std::lround(std::max(figure + slide / 2.0 + filter_path, 0.0)));
    d.held = figure + seek_window / 2.0 - unseen_frames + filter_path - filter_unseen;
    d.slack = cycle_frames + spread_share * std::min(std::abs(slide) / 2.0, seek_window);
    // A frame's delay lies within half a slide of the average, more where content lays its sequence
    // anywhere in the seek window, overlaps the next and passes the filter's far half.
    d.spread = std::abs(slide) / 2.0 + seek_window + overlap_frames + filter_half;
    return d;
}

} // namespace qelm
