#pragma once

// ":Reverb Atlantis": a spectral reverb. Once per hop it measures the input's short-time power
// spectrum, adds it to a per-bin energy envelope that decays with the decay time (faster outside a
// band), lets the envelope drift in frequency and climb by an octave and a twelfth (shimmer), and
// resynthesises the tail from the envelope with random phases. Left and right are the real and the
// imaginary part of the resynthesis, so the tail is decorrelated between them.

#include "dsp/random_source.h"
#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/mufft.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace qelm::quennick {

// The analysis and synthesis window (D samples), the transform (N points) and the hop between frames.
struct atlantis_frame {
    std::uint32_t window = 0;
    std::uint32_t fft = 0;
    std::uint32_t hop = 0;
};

// D = min(ceil(window · rate), 32760), N = the next power of two above D, hop = ceil(D / 4).
atlantis_frame atlantis_frame_for(float window_ms, double rate) noexcept;

// Values [from, to) of the window of D samples: sin²x / sqrt(sin⁴x + cos⁴x) at x = (i + 1/2) π / D,
// worked out in double precision with the library's sine and cosine and rounded to float.
void atlantis_window(float* w, std::uint32_t d, std::uint32_t from, std::uint32_t to) noexcept;

class atlantis_reverb : public add_ducker<> {
public:
    static constexpr int slot_count = 12; // transforms of 16 to 32768 points
    static constexpr std::uint32_t smallest_fft = 16;
    static constexpr std::uint32_t largest_fft = smallest_fft << (slot_count - 1);
    static constexpr std::uint32_t longest_window = 32760; // the rings hold a whole window at N = 32768
    static constexpr std::uint32_t overlap = 4;

    // The settings as handed over; the process reads them once per sub-block.
    float compressor_ratio = 2.0f;
    float compressor_threshold_db = 0.0f;
    float damping = 3.0f;
    float decay_seconds = 0.3f;
    float detune_speed = 0.0f; // cents per second
    float detune_shift = 0.0f;
    float dry_level_db = -150.0f; // fixed
    float damping_high_hz = 6000.0f;
    float damping_low_hz = 120.0f;
    float shimmer = 0.0f;
    float shimmer_tone = 0.0f;
    float wet_level_db = -12.0f; // fixed
    float window_ms = 200.0f;

    atlantis_reverb() noexcept;
    ~atlantis_reverb();
    atlantis_reverb(atlantis_reverb const&) = delete;
    atlantis_reverb& operator=(atlantis_reverb const&) = delete;

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The transforms' twiddles, built for the process once: preparation builds them so that the first
    // channel to select the effect only looks them up.
    static void warm_transforms() noexcept;

    // Plans of n points for slot `slot`; false (and no plans) when either could not be made.
    bool make_fft_plan_pair(int slot, std::uint32_t n) noexcept;
    void free_fft_plans() noexcept;
    bool has_fft_plans(std::uint32_t n) const noexcept;

    // The envelope is a power that falls by e over the decay time (faster outside the band, never slower:
    // the damping is at least 1), and the resynthesis takes its square root, so the output falls 120 dB
    // in 2 ln(10^6) decay times, after a window's worth of analysis and overlap-add.
    double tail_seconds() const noexcept
    {
        double const amplitude_fall = 2.0 * std::log(1e6);
        return capped_tail(amplitude_fall * static_cast<double>(decay_seconds) + 2.0 * window_ms * 0.001);
    }

    // The frame the window setting gave the last sub-block (zero before the first block).
    atlantis_frame frame() const noexcept { return frame_; }

private:
    struct fft_slot {
        mufft_plan_1d* forward = nullptr;
        mufft_plan_1d* inverse = nullptr;
        bool ready = false;
    };

    // What the settings give for one sub-block.
    struct sub_block_values {
        double decay = 0.0;     // a_d: the envelope's fall over one hop
        double damped = 0.0;    // b_d: the extra fall outside the band
        double upward = 0.0;    // drift toward higher bins per hop, relative
        double downward = 0.0;
        double octave = 0.0;    // shimmer shares: A up an octave, B up a twelfth, K kept
        double twelfth = 0.0;
        double kept = 1.0;
        bool shimmering = false;
        double upper_start = 0.0; // band edges in bins
        double upper_end = 0.0;
        double lower_start = 0.0;
        double lower_end = 0.0;
        double threshold_power = 1.0;
        double inverse_ratio = 0.5;
        double wet = 0.0;
        double dry = 0.0;
    };

    void update_sub_block() noexcept;
    bool settings_unchanged() noexcept;
    void lay_out_window(std::uint32_t end) noexcept;
    void draw_phases(std::uint32_t end) noexcept;
    void prepare_frame(unsigned samples) noexcept;
    void analyse(std::uint32_t end) noexcept;
    void add_tail(std::uint32_t end) noexcept;
    void run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept;
    void run_frame(unsigned read_now) noexcept;
    void drift(float* envelope) const noexcept;
    void accumulate(float* envelope, float const* transform, double scale) const noexcept;
    void move_up(float* envelope) const noexcept;
    void resynthesise(float* spectrum, float const* envelope) const noexcept;

    std::array<fft_slot, slot_count> slots_{};
    float* scratch_ = nullptr;
    // The unit phasors of the frames to come, (cos, sin) as floats in the order their phases are drawn:
    // bin k, then bin N - k, for k = 1 … N/2 - 1. They do not depend on the input, so the blocks of a
    // hop draw them ahead and the frame's own block only uses them.
    float* phasors_ = nullptr;
    std::uint32_t phasors_ready_ = 0; // drawn ahead and not yet used
    mt19937 random_;                  // the phases, seeded at every reset
    float* memory_ = nullptr; // the block the scratch and the phasors share, from the warm memory
    bool reset_done_ = false;
    double rate_ = 0.0;

    atlantis_frame frame_{};
    sub_block_values v_{};
    // The bits of the settings v_ and frame_ were last made from; a reset forgets them.
    std::array<std::uint32_t, 13> settings_seen_{};
    bool settings_known_ = false;
    std::uint32_t hop_count_ = 0;
    std::uint32_t position_ = 0; // in floats, shared by both rings
    // A new window is laid out bit by bit over the blocks before its first frame, and the envelope is
    // cleared by that frame: only frames read either.
    std::uint32_t window_laid_ = 0;
    bool envelope_stale_ = false;
    // The next frame's analysis, made as its input arrives: the ring position of the frame's first
    // input sample, how many of its D samples are windowed into the scratch, the sum of their squares
    // so far (in the frame's order), and whether the scratch is zero beyond them.
    std::uint32_t analysis_from_ = 0;
    std::uint32_t analysed_ = 0;
    double analysed_power_ = 0.0;
    bool padding_clear_ = false;
    // The last frame's overlap-add, made as its output is needed: the ring position of its first sample,
    // its length and how much of it is in the output ring. It is complete before the next frame's joins
    // it, so every output sample still sums the frames in their order.
    std::uint32_t tail_from_ = 0;
    std::uint32_t tail_length_ = 0;
    std::uint32_t tail_added_ = 0;
};

} // namespace qelm::quennick

namespace qelm {

template <>
struct effect_class<29> {
    using type = quennick::atlantis_reverb;
};

template <>
struct effect_delivery<29> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const store = [] {}; // the process reads the settings itself
        deliver_compared(fx.decay_seconds, read_parameter<p::atlantis_decay>(params, channel), store);
        deliver_compared(fx.window_ms, read_parameter<p::atlantis_window>(params, channel), store);
        deliver_compared(fx.shimmer, read_parameter<p::atlantis_shimmer>(params, channel), store);
        deliver_compared(fx.shimmer_tone, read_parameter<p::atlantis_shimmer_tone>(params, channel), store);
        deliver_compared(fx.detune_shift, read_parameter<p::atlantis_detune_shift>(params, channel), store);
        deliver_compared(fx.detune_speed, read_parameter<p::atlantis_detune_spd>(params, channel), store);
        deliver_compared(fx.compressor_threshold_db, read_parameter<p::atlantis_compressor_threshold>(params, channel), store);
        deliver_compared(fx.compressor_ratio, read_parameter<p::atlantis_compressor_ratio>(params, channel), store);
        deliver_ducking<p::atlantis_ducking_threshold, p::atlantis_ducking_speed>(fx, params, channel);
        deliver_compared(fx.damping, read_parameter<p::atlantis_damping>(params, channel), store);
        deliver_compared(fx.damping_low_hz, convert::note_to_hz(read_parameter<p::atlantis_damping_low>(params, channel)), store);
        deliver_compared(fx.damping_high_hz, convert::note_to_hz(read_parameter<p::atlantis_damping_high>(params, channel)), store);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
