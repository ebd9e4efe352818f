#pragma once

// Runs an effect at a fixed internal rate of its own inside a host running at any rate. The effect
// owns one resampler; its reset calls `reset`, and its block process calls `process` with a callback
// that rewrites, in place, up to B interleaved stereo frames (left, right) at the internal rate:
//
//     resampler.reset(27000, host_rate, 32, 16, 16, 9000.0f, 9000.0f, 210.0f);
//     resampler.process(outs, ins, samples, [this](float* frames, unsigned count) { run(frames, count); });
//
// Every `process` call writes exactly as many frames as it reads (outputs may be the inputs), and the
// callback never sees more than B frames. The round trip delays the signal by a constant number of host
// frames that depends only on the two rates; nothing reports it.
//
// Filter designs are cached for the whole process: a reset at a rate pair seen before copies finished
// coefficients instead of designing them (a design costs 5 to 40 ms, a cached reset microseconds). A
// design is computed on the thread that resets, the first time its rates, tap counts, cutoff and window
// are asked for; `prepare_design_cache` lets a preparing thread do that ahead of the audio thread, and
// work out the queue's layout for the rates and B too (following the phases over a cycle of thousands of
// frames takes a fraction of a millisecond at rate pairs with few common factors).

#include "platform/xspan.h"
#include "dsp/fir_design.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qelm {

class fixed_rate_resampler {
public:
    // Scratch of at most this many frames lives on the audio thread's stack (4 KiB); anything larger is
    // allocated with the resampler.
    static constexpr unsigned stack_scratch_frames = 512;

    // Prototypes longer than this are not designed directly: the minimum-phase step would need an FFT of
    // 128 times the length (2^22 to 2^24 points, up to 512 MiB and seconds, at rate pairs with few common
    // factors such as 44056 Hz against 27000 Hz). Instead a prototype of at most this many taps with the
    // same cutoff in hertz and the same window span is designed and interpolated onto the finer grid: the
    // magnitude response stays the same (within 0.001 dB in the passband), the minimum-phase delay moves
    // by a few hundredths of an input sample. 1024 taps bound a design at a 2^17-point FFT (4 MiB of
    // buffers) and still design directly every internal rate the effects use against the 44.1 and 48 kHz
    // families from 11025 Hz to 384 kHz.
    static constexpr unsigned max_direct_taps = 1024;

    // Rates further apart than this are brought within it by moving the host rate used for both directions
    // (the round trip stays exact; the effect then runs slightly slow or fast). Only nonsense host rates
    // (below ~8 Hz or above ~8 MHz for the slowest internal rate) are affected.
    static constexpr std::uint32_t max_rate_ratio = 1024;

    // The rational stage's L and M stay at or below this, and (larger of L, M) times the power-of-two
    // factor at or below `max_cycle_frames`; a ratio needing more is replaced by its closest continued-
    // fraction convergent within the bounds (both directions use the same one, so the round trip stays
    // exact). Keeps coefficient tables at most L x taps floats and the priming cycle short.
    static constexpr std::uint32_t max_rational_factor = 16384;
    static constexpr std::uint32_t max_cycle_frames = 65536;

    // Frames counted by the phase of a converter: what a block of input makes depends only on these.
    struct cycle_counter {
        std::uint32_t up = 1;          // power-of-two interpolation factor (1: none)
        std::uint32_t down = 1;        // power-of-two decimation factor (1: none)
        std::uint32_t l = 1, m = 1;    // rational stage, L outputs per M inputs (1, 1: none)
        std::uint32_t rational_max = 1; // most rational outputs from one input: (M + L - 1) / M
        bool rational = false;
        bool raising = false;

        std::uint32_t pending = 0;     // frames in the decimator's accumulator
        std::uint32_t input = 0;       // rational inputs taken in the current cycle, 0 to M - 1
        std::uint32_t rows = 0;        // rational outputs made in the current cycle

        std::uint64_t u() const noexcept { return std::uint64_t{up} * l; }
        std::uint64_t d() const noexcept { return std::uint64_t{m} * down; }
        // Rational outputs made by the first j inputs of a cycle, j = 0 to M.
        std::uint64_t rows_before(std::uint64_t j) const noexcept
        {
            return j == 0 ? 0 : rational_max + std::uint64_t{l} * (j - 1 + m) / m - l;
        }
        std::uint64_t outputs_for(std::uint64_t frames) const noexcept;
        void advance(std::uint64_t frames) noexcept;
    };

    class converter {
    public:
        converter() = default;
        converter(converter const&) = delete;
        converter& operator=(converter const&) = delete;

        // Converts from in_rate to out_rate: a power-of-two stage (decimator before, or interpolator after)
        // and, unless the ratio is a power of two, a rational L/M stage; equal rates copy. Taps are per
        // phase; cutoff in hertz; beta is the Kaiser parameter. Designs through the cache; allocates only
        // where the buffers are smaller than these rates and taps need.
        void reset(std::uint32_t out_rate, std::uint32_t in_rate, unsigned integer_taps, unsigned rational_taps,
                   float cutoff, float beta);

        // Grows the buffers to what a reset with these rates and taps needs; the converter runs on as it
        // was. Allocates; designs nothing.
        void reserve(std::uint32_t out_rate, std::uint32_t in_rate, unsigned integer_taps, unsigned rational_taps);

        // Silence in every history and the phases where a reset leaves them; the design stays.
        void restart() noexcept;

        // Converts `frames` interleaved stereo frames into `out` (room for `capacity` frames); returns the
        // frames written.
        unsigned process(float* out, unsigned capacity, float const* in, unsigned frames) noexcept;

        // Frees the power-of-two stage's buffers; the converter runs without that stage until the next reset.
        void clear_integer_stage() noexcept;

        cycle_counter const& counts() const noexcept { return counts_; }
        // Most output frames a single input frame can give, from any phase.
        unsigned max_outputs_per_frame() const noexcept
        {
            return counts_.raising ? counts_.up * counts_.rational_max : 1;
        }

    private:
        friend class fixed_rate_resampler;

        struct decimator {
            decimating_fir fir;
            std::vector<float> left, right; // accumulator of `down` frames
        };
        struct interpolator {
            polyphase_fir fir;
            std::vector<float> left, right; // one step's `up` outputs
        };
        struct aligned_delete {
            void operator()(float* p) const noexcept { ::operator delete[](p, std::align_val_t{128}); }
        };

        unsigned push_rational(float left, float right, float* out) noexcept;
        unsigned lower(float* out, unsigned capacity, float const* in, unsigned frames) noexcept;
        unsigned raise(float* out, unsigned capacity, float const* in, unsigned frames) noexcept;

        // The power-of-two stage in use is the decimator while `counts_.down` is above 1, the interpolator
        // while `counts_.up` is; both keep their buffers across resets.
        decimator decimator_;
        interpolator interpolator_;
        // 4T history floats, then L rows of T taps, each row followed by a zero.
        std::unique_ptr<float[], aligned_delete> rational_storage_;
        std::size_t rational_capacity_ = 0; // floats
        float* history_ = nullptr;
        float const* rows_ = nullptr;
        std::uint32_t position_ = 0;
        std::uint32_t taps_ = 0;  // T
        std::vector<float> rational_out_; // one input's rational outputs on the raising path
        std::vector<std::uint32_t> row_ends_; // per cycle position: rows made once that input is in
        cycle_counter counts_;
    };

    fixed_rate_resampler() = default;
    fixed_rate_resampler(fixed_rate_resampler const&) = delete;
    fixed_rate_resampler& operator=(fixed_rate_resampler const&) = delete;

    // Configures both directions, sizes the queue and scratch, and primes with silence. block_frames is B,
    // the most internal frames per callback. Allocates where the buffers are smaller than these rates, taps
    // and B need (see `reserve`); may throw std::bad_alloc, after which `process` writes silence until a
    // reset succeeds.
    void reset(std::uint32_t effect_rate, std::uint32_t host_rate, unsigned integer_taps, unsigned rational_taps,
               unsigned block_frames, float cutoff_in, float cutoff_out, float attenuation_db);

    // Grows every buffer to what a reset with these rates, taps and B needs, so that such a reset (or one
    // that needs less) allocates nothing, and keeps the queue's layout for these rates (the last eight), so
    // that such a reset need not work it out; whatever the resampler runs runs on unchanged. Designs
    // nothing.
    void reserve(std::uint32_t effect_rate, std::uint32_t host_rate, unsigned integer_taps, unsigned rational_taps,
                 unsigned block_frames);

    // Starts again from silence, as the last reset left it: both converters' histories and phases and the
    // queue. Neither designs nor allocates.
    void restart() noexcept;

    // Reads `frames` host frames from the inputs and writes as many to the outputs; calls
    // callback(float* interleaved, unsigned count) with 1 to B internal frames to rewrite in place.
    template <class Callback>
    void process(float* out_left, float* out_right, float const* in_left, float const* in_right, unsigned frames,
                 Callback&& callback)
    {
        if (block_ == 0) {
            std::fill_n(out_left, frames, 0.0f);
            std::fill_n(out_right, frames, 0.0f);
            return;
        }
        run(out_left, out_right, in_left, in_right, frames, callback);
    }

    // The same on the first two channels of an effect's channel arrays.
    template <class Callback>
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned frames, Callback&& callback)
    {
        process(outs[0], outs[1], ins[0], ins[1], frames, callback);
    }

    // Designs (or finds) the filters and the layout a reset with these arguments would use, without keeping
    // any state. Allocates.
    static void prepare_design_cache(std::uint32_t effect_rate, std::uint32_t host_rate, unsigned integer_taps,
                                     unsigned rational_taps, unsigned block_frames, float cutoff_in, float cutoff_out,
                                     float attenuation_db);

    // Kaiser window parameter for a stop-band attenuation in dB (its absolute value counts).
    static float kaiser_beta(float attenuation_db) noexcept;

    // The prototype of `phases` x `taps_per_phase` taps: a minimum-phase Kaiser-windowed sinc, cutoff as a
    // fraction of the fine rate, offset in fine taps, taps summing to 1. Beyond `direct_limit` taps it is
    // resampled from a shorter design (see max_direct_taps).
    static std::vector<float> design_prototype(unsigned phases, unsigned taps_per_phase, float cutoff, float beta,
                                               float offset, unsigned direct_limit = max_direct_taps);
    // The L rows of `taps` taps of a rational L/M stage in the order one cycle uses them, each summing to 1;
    // cutoff as a fraction of the common rate.
    static std::vector<float> design_rows(std::uint32_t l, std::uint32_t m, unsigned taps, float cutoff, float beta,
                                          unsigned direct_limit = max_direct_taps);
    // How many designs this process has computed (cache misses), for checking that the cache serves.
    static unsigned long designs_computed() noexcept;

    // The queue, the scratch areas and the priming for converters that start at the phases of these rates.
    struct storage_layout {
        std::uint32_t effect_rate = 0; // the rates and B it was worked out for
        std::uint32_t host_rate = 0;
        std::uint32_t block = 0;
        std::uint32_t effect_capacity = 0; // frames
        std::uint32_t host_capacity = 0;   // frames
        std::uint32_t ring = 0;            // frames, a power of two
        std::uint32_t priming = 0;
        std::uint32_t settled = 0;
        bool stack = true; // scratch on the audio thread's stack

        std::size_t floats() const noexcept;
    };

    converter const& converter_in() const noexcept { return in_; }
    converter const& converter_out() const noexcept { return out_; }
    unsigned block_frames() const noexcept { return block_; }
    unsigned priming_frames() const noexcept { return priming_; }
    unsigned queued_frames() const noexcept { return write_count_ - read_count_; }
    unsigned queue_capacity() const noexcept { return queue_mask_ + 1; }

private:
    template <class Callback>
    void run(float* out_left, float* out_right, float const* in_left, float const* in_right, unsigned frames,
             Callback& callback)
    {
        float local[2 * stack_scratch_frames]; // left uninitialised: every frame read is written first
        float* const effect = effect_scratch_ ? effect_scratch_ : local;
        float* const host = host_scratch_ ? host_scratch_ : local + 2 * effect_capacity_;
        for (unsigned done = 0; done < frames;) {
            unsigned const take = frames_to_take(frames - done);
            for (unsigned f = 0; f < take; ++f) {
                host[2 * f] = in_left[done + f];
                host[2 * f + 1] = in_right[done + f];
            }
            unsigned const made = in_.process(effect, effect_capacity_, host, take);
            unsigned back = 0;
            if (made > 0) {
                // More than B frames only when a single host frame yields more than B internal ones.
                for (unsigned first = 0; first < made; first += block_)
                    callback(effect + 2 * first, std::min(block_, made - first));
                back = out_.process(host, host_capacity_, effect, made);
            }
            deliver(out_left + done, out_right + done, host, back, take);
            done += take;
        }
    }

    static storage_layout layout_of(cycle_counter const& in, cycle_counter const& out, std::uint32_t effect_rate,
                                    std::uint32_t host_rate, unsigned block_frames);
    // The layout for these rates and B: one `reserve` or `prepare_design_cache` worked out, or followed
    // out now.
    storage_layout layout_for(std::uint32_t effect_rate, std::uint32_t host_rate, unsigned block_frames) const;
    storage_layout const* reserved_layout(std::uint32_t effect_rate, std::uint32_t host_rate,
                                          std::uint32_t block) const noexcept;

    unsigned frames_to_take(unsigned left) const noexcept;
    void deliver(float* out_left, float* out_right, float const* fresh, unsigned fresh_frames,
                 unsigned wanted) noexcept;
    void prime(unsigned frames, unsigned settled_level) noexcept;

    converter in_;
    converter out_;
    float* effect_scratch_ = nullptr; // in the storage, or null for the stack
    float* host_scratch_ = nullptr;
    std::uint32_t block_ = 0;           // B; 0 until a reset succeeds
    std::uint32_t effect_capacity_ = 0; // effect-rate scratch, frames
    std::uint32_t host_capacity_ = 0;   // host-rate scratch, frames
    std::uint32_t priming_ = 0;
    std::uint32_t settled_ = 0;         // queue level the priming leaves
    float* queue_ = nullptr;            // interleaved ring in the storage
    std::uint32_t queue_mask_ = 0;
    std::uint32_t write_count_ = 0;
    std::uint32_t read_count_ = 0;
    std::vector<float> storage_;
    std::array<storage_layout, 8> reserved_layouts_{}; // the latest ones `reserve` worked out, oldest replaced
    std::uint32_t reserved_count_ = 0;
};

} // namespace qelm
