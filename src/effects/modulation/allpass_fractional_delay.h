#pragma once

// Fractional reads of a multichannel delay line through a first-order all-pass interpolator
//   y[k] = eta x[k] + x[k-1] - eta y[k-1],  eta = (1 - D) / (1 + D),  D = 0.418 + frac(delay),
// which delays by whole(delay) + 0.418 + frac(delay) samples at low frequencies. The 0.418 offset keeps
// eta between 0.41044 and -0.17287, well away from the pole at -1, whatever the fraction.
//
// The object is a view: its owner carves the line's areas out of its own buffer and writes the line
// (advance the write position, then store every channel's newest sample); the object reads it and
// keeps each channel's coefficient, interpolator state and the delay that set the coefficient. An
// unchanged delay reuses the coefficient; a jump of `rerun_threshold` samples or more re-runs the
// interpolator over the four positions next to the new read point first, so its state belongs to the
// new position and the jump does not ring.
//
// Four layouts: one ring per channel (planar, with a power-of-two length or any length) read at an
// offset inside the owner's sub-block, and one ring whose positions hold every channel side by side
// (interleaved, as single floats or as pairs of floats sharing one coefficient).

#include "effects/eq/filter_sections.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qelm {

enum class fractional_layout {
    planar_pow2,       // one ring per channel, length a power of two, wrap by mask
    planar,            // one ring per channel, any length
    interleaved_pairs, // positions hold every channel as a pair of floats
    interleaved,       // positions hold every channel as one float
};

template <fractional_layout Layout>
class allpass_fractional_delay {
public:
    static constexpr bool pairs = Layout == fractional_layout::interleaved_pairs;
    static constexpr bool planar = Layout == fractional_layout::planar || Layout == fractional_layout::planar_pow2;
    using element = std::conditional_t<pairs, lanes<float, 2>, float>;
    // Floats per ring element and per channel's coefficient-and-state record.
    static constexpr std::uint32_t element_floats = pairs ? 2 : 1;
    static constexpr std::uint32_t record_floats = pairs ? 4 : 2;

    static constexpr float change_threshold = 1e-30f;
    // The coefficient of a whole-number delay (fraction 0).
    static constexpr float whole_delay_coefficient = 0.582f / 1.418f;
    float rerun_threshold = 50.0f;
    // A line read at a slowly moving delay with a low re-run threshold re-runs often; walking four
    // positions each time would cost more than the read. Such an owner turns the walk off: the state then
    // starts from a linear interpolation next to the new read point.
    bool rerun_walks = true;

    // Floats the three areas take for `channels` channels of `length` positions (a power of two for
    // the power-of-two layout).
    static constexpr std::size_t floats_for(std::uint32_t channels, std::uint32_t length) noexcept
    {
        return padded_last_delays(channels) + std::size_t{channels} * record_floats +
               std::size_t{channels} * length * element_floats;
    }

    // Takes its areas from `buffer` (last delays, coefficients and states, ring), zeroes them (unless
    // the caller knows them zero already) and puts the write position to 0. Returns the first float
    // after the areas.
    float* carve(float* buffer, std::uint32_t channels, std::uint32_t length, bool zero = true) noexcept
    {
        channels_ = channels;
        length_ = length;
        mask_ = length - 1;
        write_ = 0;
        last_delay_ = buffer;
        record_ = buffer + padded_last_delays(channels);
        ring_ = record_ + std::size_t{channels} * record_floats;
        std::size_t const total = floats_for(channels, length);
        if (zero)
            std::memset(buffer, 0, total * sizeof(float));
        return buffer + total;
    }

    // Silences the line: ring zeroed, write position 0, every channel at the coefficient of a whole
    // delay and a last delay of 0. The interpolation states are kept; over a silent ring they die away
    // within a few samples.
    void clear() noexcept
    {
        write_ = 0;
        for (std::uint32_t c = 0; c < channels_; ++c) {
            set_coefficient(c, whole_delay_coefficient);
            last_delay_[c] = 0.0f;
        }
        std::memset(ring_, 0, std::size_t{channels_} * length_ * element_floats * sizeof(float));
    }

    std::uint32_t length() const noexcept { return length_; }
    std::uint32_t channels() const noexcept { return channels_; }
    std::uint32_t write_position() const noexcept { return write_; }

    // The owner's write: advance, then store each channel's newest sample.
    void advance() noexcept { write_ = write_ + 1 == length_ ? 0 : write_ + 1; }
    void store(std::uint32_t channel, element value) noexcept
    {
        std::memcpy(address(channel, write_), &value, sizeof value);
    }

    float coefficient(std::uint32_t channel) const noexcept { return record_[channel * record_floats]; }
    element state(std::uint32_t channel) const noexcept
    {
        if constexpr (pairs)
            return element{record_[channel * 4 + 2], record_[channel * 4 + 3]};
        else
            return record_[channel * 2 + 1];
    }
    float last_delay(std::uint32_t channel) const noexcept { return last_delay_[channel]; }

    // Planar layouts: `offset` is the sample's index in the sub-block the owner reads before writing it.
    element read(std::uint32_t channel, std::uint32_t offset, float delay) noexcept
        requires planar
    {
        return read_at(channel, static_cast<std::int64_t>(offset), delay);
    }
    element read(std::uint32_t channel, float delay) noexcept
        requires(!planar)
    {
        return read_at(channel, 0, delay);
    }

    // A sub-block of reads on four lanes at once, for an owner that reads the whole sub-block before it
    // writes any of it: lane i reads channel `channels[i]` of `*lines[i]` (distinct channels) at
    // `delay[f][i]` with offset f, for f = 0 .. frames - 1, each read with the arithmetic of `read`. The
    // lanes' coefficients, states and last delays stay in registers through the sub-block, and one
    // vector division makes the four coefficients of a frame. A lane whose delay jumps by its line's
    // re-run threshold re-runs on its own.
    using quad = lanes<float, 4>;
    static void read_lanes(allpass_fractional_delay* const (&lines)[4], std::uint32_t const (&channels)[4],
                           unsigned frames, quad const* delay, quad* out) noexcept
        requires(Layout == fractional_layout::planar_pow2)
    {
        using quad_int = std::int32_t __attribute__((vector_size(16)));
        float const* ring[4];
        quad last, length, threshold, coefficient, state;
        quad_int mask, write;
        for (int i = 0; i < 4; ++i) {
            allpass_fractional_delay const& l = *lines[i];
            ring[i] = l.ring_ + std::size_t{channels[i]} * l.length_;
            mask[i] = static_cast<std::int32_t>(l.mask_);
            write[i] = static_cast<std::int32_t>(l.write_);
            last[i] = l.last_delay_[channels[i]];
            length[i] = static_cast<float>(l.length_);
            threshold[i] = l.rerun_threshold;
            coefficient[i] = l.coefficient(channels[i]);
            state[i] = l.load_state(channels[i]);
        }
        quad const zero{};
        for (unsigned f = 0; f < frames; ++f) {
            quad const x_in = delay[f];
            quad const d = x_in - last;
            quad const magnitude = quad_abs(d);
            // NaN compares false: such a lane keeps its coefficient and last delay, as `read_at` does.
            quad_int const changed = magnitude > change_threshold;
            quad const x = x_in < zero ? zero : x_in > length ? length : x_in;
            // Delays are clamped to the ring, at most 2^24 samples, so truncation through int32 is exact.
            quad const whole_part = __builtin_convertvector(__builtin_convertvector(x, quad_int), quad);
            quad const fraction = x - whole_part;
            quad const c = (0.582f - fraction) / (1.418f + fraction);
            coefficient = changed ? c : coefficient;
            last = changed ? x : last;
            // p = write - (whole(last) - f), wrapped by the mask.
            quad_int const p = write + static_cast<std::int32_t>(f) - __builtin_convertvector(last, quad_int);
            quad_int const newer_at = p & mask, older_at = (p - 1) & mask;
            quad_int const rerun = changed & (magnitude >= threshold);
            if (rerun[0] | rerun[1] | rerun[2] | rerun[3]) [[unlikely]] {
                for (int i = 0; i < 4; ++i) {
                    if (rerun[i]) {
                        float const* r = ring[i];
                        std::int64_t const m = mask[i];
                        state[i] = rerun_from([r, m](std::int64_t q) { return r[q & m]; }, p[i], d[i], fraction[i],
                                              coefficient[i], lines[i]->rerun_walks);
                    }
                }
            }
            quad const newer = {ring[0][newer_at[0]], ring[1][newer_at[1]], ring[2][newer_at[2]], ring[3][newer_at[3]]};
            quad const older = {ring[0][older_at[0]], ring[1][older_at[1]], ring[2][older_at[2]], ring[3][older_at[3]]};
            state = coefficient * (newer - state) + older;
            out[f] = state;
        }
        for (int i = 0; i < 4; ++i) {
            allpass_fractional_delay& l = *lines[i];
            l.set_coefficient(channels[i], coefficient[i]);
            l.last_delay_[channels[i]] = last[i];
            l.save_state(channels[i], state[i]);
        }
    }

private:
    static lanes<float, 4> quad_abs(lanes<float, 4> v) noexcept
    {
        using quad_int = std::int32_t __attribute__((vector_size(16)));
        return reinterpret_cast<lanes<float, 4>>(reinterpret_cast<quad_int>(v) & 0x7fffffff);
    }

    static constexpr std::size_t padded_last_delays(std::uint32_t channels) noexcept
    {
        return (std::size_t{channels} + record_floats - 1) / record_floats * record_floats;
    }

    std::int64_t wrap(std::int64_t i) const noexcept
    {
        if constexpr (Layout == fractional_layout::planar_pow2) {
            return i & mask_;
        } else {
            i %= static_cast<std::int64_t>(length_);
            return i < 0 ? i + length_ : i;
        }
    }

    float* address(std::uint32_t channel, std::int64_t position) const noexcept
    {
        std::size_t const i = static_cast<std::size_t>(wrap(position));
        return planar ? ring_ + std::size_t{channel} * length_ + i : ring_ + (i * channels_ + channel) * element_floats;
    }

    element at(std::uint32_t channel, std::int64_t position) const noexcept
    {
        element v;
        std::memcpy(&v, address(channel, position), sizeof v);
        return v;
    }

    void set_coefficient(std::uint32_t channel, float c) noexcept
    {
        for (std::uint32_t i = 0; i < element_floats; ++i)
            record_[channel * record_floats + i] = c;
    }
    element load_state(std::uint32_t channel) const noexcept { return state(channel); }
    void save_state(std::uint32_t channel, element s) noexcept
    {
        if constexpr (pairs) {
            record_[channel * 4 + 2] = s[0];
            record_[channel * 4 + 3] = s[1];
        } else {
            record_[channel * 2 + 1] = s;
        }
    }

    element read_at(std::uint32_t channel, std::int64_t offset, float delay) noexcept
    {
        float const last = last_delay_[channel];
        float const d = delay - last;
        if (!(std::fabs(d) > change_threshold))
            return read_same(channel, whole(last) - offset);

        // Past the ring the read has no meaning; the clamp keeps a runaway delay out of the index.
        float const x = delay < 0.0f ? 0.0f : delay > static_cast<float>(length_) ? static_cast<float>(length_) : delay;
        float const whole_part = std::trunc(x);
        float const f = x - whole_part;
        float const c = (0.582f - f) / (1.418f + f);
        set_coefficient(channel, c);
        last_delay_[channel] = x;
        std::int64_t const n = static_cast<std::int64_t>(whole_part) - offset;
        if (std::fabs(d) >= rerun_threshold)
            rerun(channel, n, d, f, c);
        return read_same(channel, n);
    }

    // Sets the channel's state for a read `n` positions behind the newest after a jump of `d`.
    void rerun(std::uint32_t channel, std::int64_t n, float d, float f, float c) noexcept
    {
        std::int64_t const p = static_cast<std::int64_t>(write_) - n;
        save_state(channel, rerun_from([this, channel](std::int64_t q) { return at(channel, q); }, p, d, f, c, rerun_walks));
    }

    // The state after a jump of `d` to the read point p, from the ring positions `at` gives.
    template <class At>
    static element rerun_from(At const& at, std::int64_t p, float d, float f, float c, bool walks) noexcept
    {
        // Walk in from the side of the previous read point, starting one step beyond the four
        // positions, each step pairing a sample with the one just older, as the regular step does.
        std::int64_t const s = d > 0.0f ? 1 : -1;
        if (!walks)
            return at(p) + f * (at(p + s) - at(p));
        element state = at(p + 4 * s) + f * (at(p + 5 * s) - at(p + 4 * s));
        for (std::int64_t j = 4; j >= 1; --j) {
            std::int64_t const q = p + s * j;
            state = c * (at(q) - state) + at(q - 1);
        }
        return state;
    }

    // The interpolation step with the stored coefficient, `n` positions behind the newest.
    element read_same(std::uint32_t channel, std::int64_t n) noexcept
    {
        std::int64_t const p = static_cast<std::int64_t>(write_) - n;
        element const y = coefficient(channel) * (at(channel, p) - load_state(channel)) + at(channel, p - 1);
        save_state(channel, y);
        return y;
    }

    static std::int64_t whole(float delay) noexcept
    {
        // A NaN delay never changed the stored one, so the stored one is finite and in range.
        return static_cast<std::int64_t>(delay);
    }

    float* ring_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t write_ = 0;
    std::uint32_t channels_ = 0;
    float* record_ = nullptr;
    float* last_delay_ = nullptr;
};

} // namespace qelm
