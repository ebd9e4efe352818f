#pragma once

// Lowpass FIR design (a Kaiser-windowed sinc, optionally turned into its minimum-phase equivalent) and
// the two stereo structures that run such a prototype: an interpolator and a decimator. The
// oversampling wrapper and the fixed-rate resampler share them.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelm {

// Modified Bessel function of the first kind, order 0, in the single-precision series the designs use.
float kaiser_i0(float x) noexcept;

// Fills taps[0..n), normalised to unit gain at DC. cutoff is a fraction of the rate the filter runs at
// (0.5 = Nyquist); beta the Kaiser parameter (0: no window); offset shifts the centre by that many taps
// (tap i sits at i + offset + 0.5 - floor(n / 2)). The minimum-phase step allocates FFT buffers of the
// smallest power of two >= 128 n complex doubles (and throws std::bad_alloc when that fails): not for
// the audio thread.
void design_lowpass_fir(float* taps, unsigned n, float cutoff, float beta, float offset, bool minimum_phase);

// Interpolator by L for two channels: one input pair in, L output pairs out. Row p holds
// L * taps[p + m L]; the histories are mirrored so every dot product reads consecutive floats.
class polyphase_fir {
public:
    // Clears the history. Allocates (std::bad_alloc on failure) only where the buffers are smaller than
    // these sizes need. factor 0 is taken as 1.
    void reset(float const* taps, unsigned n, unsigned factor);
    // Grows the buffers to what a reset with n taps and this factor needs, so that it allocates nothing.
    void reserve(unsigned n, unsigned factor);
    // Silence in the history, as after a reset; the taps stay. Real-time safe.
    void clear() noexcept;
    // out_left and out_right receive `factor()` samples each, in phase order. Real-time safe; before
    // the first reset it writes nothing.
    void step(float left, float right, float* out_left, float* out_right) noexcept;

    unsigned factor() const noexcept { return factor_; }
    unsigned taps_per_phase() const noexcept { return history_length_; }

private:
    struct aligned_free {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float, aligned_free> storage_;
    std::unique_ptr<float const*[]> phases_;
    std::size_t storage_capacity_ = 0; // floats
    std::uint32_t phase_capacity_ = 0;
    float* history_ = nullptr;
    std::uint32_t position_ = 0;
    std::uint32_t history_length_ = 0;
    std::uint32_t factor_ = 0;
};

// Decimator by L for two channels: L input pairs in, one output pair out. The prototype is kept
// right-aligned in R = n rounded up to a multiple of L slots, so it acts R - n samples late.
class decimating_fir {
public:
    // Clears the history. Allocates (std::bad_alloc on failure) only where the buffer is smaller than
    // these sizes need. factor 0 is taken as 1.
    void reset(float const* taps, unsigned n, unsigned factor);
    // Grows the buffer to what a reset with n taps and this factor needs, so that it allocates nothing.
    void reserve(unsigned n, unsigned factor);
    // Silence in the history, as after a reset; the taps stay. Real-time safe.
    void clear() noexcept;
    // in_left and in_right hold `factor()` samples each, oldest first. Real-time safe; before the first
    // reset it outputs silence.
    void step(float const* in_left, float const* in_right, float& out_left, float& out_right) noexcept;

    unsigned factor() const noexcept { return factor_; }

private:
    struct aligned_free {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float, aligned_free> storage_;
    std::size_t storage_capacity_ = 0; // floats
    float* taps_ = nullptr;
    float* history_ = nullptr;
    std::uint32_t position_ = 0;
    std::uint32_t history_length_ = 0;
    std::uint32_t factor_ = 0;
};

} // namespace qelm
