#include "turbozerb/delay_line.h"

#include <algorithm>
#include <cstring>

namespace qelm::turbozerb {

namespace {

template <class W>
sample_of<W> decode(W w) noexcept
{
    if constexpr (std::is_same_v<W, float>)
        return w;
    else
        return W::decode(w);
}

// The slot of a position between -length and length - 1.
inline std::uint32_t slot(std::int32_t position, std::uint32_t length) noexcept
{
    return static_cast<std::uint32_t>(position < 0 ? position + static_cast<std::int32_t>(length) : position);
}

template <class W>
void decode_run(sample_of<W>* destination, W const* words, std::uint32_t count) noexcept
{
    if constexpr (std::is_same_v<W, float>) {
        if (count != 0)
            std::memcpy(destination, words, count * sizeof(float));
    } else {
        W::decode_run(destination, words, count);
    }
}

// The interpolator's coefficient (0.582 - f) / (f + 1.418) puts it between 0.418 and 1.418 frames
// behind the newer word (interpolation_coefficient_q27 for q27).
constexpr float near_float = 0.582f;
constexpr float far_float = 1.418f;
constexpr std::int64_t fraction_mask = q27_one - 1;

template <class W>
struct fractional_position {
    std::int32_t whole;
    std::conditional_t<std::is_same_v<W, companded16>, std::int64_t, float> fraction;
};

// delay + depth x control split into whole frames and a fraction: exactly in q27, or from the float
// position (the product rounded, then the sum) truncated toward zero.
template <class W>
fractional_position<W> split_position(std::uint16_t delay, std::int16_t depth, sample_of<W> control) noexcept
{
    if constexpr (std::is_same_v<W, companded16>) {
        std::int64_t const position = (std::int64_t{delay} << 27) + std::int64_t{depth} * control;
        return {static_cast<std::int32_t>(position >> 27), position & fraction_mask};
    } else {
        float const position = static_cast<float>(depth) * control + static_cast<float>(delay);
        auto const whole = static_cast<std::int32_t>(position);
        return {whole, position - static_cast<float>(whole)};
    }
}

// One step of the interpolating allpass in each mode's own arithmetic; the three orders of operation
// differ in their roundings, and each mode's output depends on its own.
template <class W>
sample_of<W> interpolate(sample_of<W> older, sample_of<W> newer, auto fraction, sample_of<W> previous) noexcept
{
    if constexpr (std::is_same_v<W, companded16>) {
        std::int64_t const eta = interpolation_coefficient_q27(fraction);
        // The feedback product runs at reduced precision: the coefficient cut to Q15 and the previous
        // output to 15 fractional bits, the product shifted back to q27 by 3.
        auto const forward = static_cast<q27>((eta * newer) >> 29);
        auto const feedback = static_cast<q27>(((eta >> 14) * (previous >> 12)) >> 3);
        return wrap_sub(wrap_add(older, forward), feedback);
    } else if constexpr (std::is_same_v<W, packed_float16>) {
        // The coefficient first, then the feedback product, then the forward one.
        float const eta = (near_float - fraction) / (fraction + far_float);
        return (older - eta * previous) + newer * eta;
    } else {
        // The product before the division, so no coefficient is ever formed.
        return older + ((newer - previous) * (near_float - fraction)) / (fraction + far_float);
    }
}

} // namespace

template <class W>
W* delay_line<W>::carve(W* front, std::uint32_t words) noexcept
{
    memory = front;
    write_index = 0;
    length = words;
    if (words != 0)
        std::memset(static_cast<void*>(front), 0, words * sizeof(W));
    return front + words;
}

template <class W>
void delay_line<W>::write(sample const* source, std::uint32_t count) noexcept
{
    std::uint32_t const first = std::min(count, length - write_index);
    if constexpr (std::is_same_v<W, float>) {
        std::memcpy(memory + write_index, source, first * sizeof(float));
        if (count != first)
            std::memcpy(memory, source + first, (count - first) * sizeof(float));
    } else if constexpr (std::is_same_v<W, companded16>) {
        // The residue passes through the frames in order, across the wrap.
        companded16::encode_run(memory + write_index, source, first, residue);
        companded16::encode_run(memory, source + first, count - first, residue);
    } else {
        packed_float16::encode_run(memory + write_index, source, first);
        packed_float16::encode_run(memory, source + first, count - first);
    }
    write_index += count;
    if (write_index >= length)
        write_index -= length;
}

template <class W>
void delay_line<W>::read(sample* destination, std::uint32_t count, std::uint32_t delay) const noexcept
{
    std::uint32_t const start =
        slot(static_cast<std::int32_t>(write_index) - static_cast<std::int32_t>(delay), length);
    std::uint32_t const first = std::min(count, length - start);
    decode_run(destination, memory + start, first);
    decode_run(destination + first, memory, count - first);
}

template <class W>
void delay_line<W>::read_each(sample* destination, std::uint32_t count, std::uint32_t const* delays) const noexcept
{
    auto const here = static_cast<std::int32_t>(write_index);
    for (std::uint32_t j = 0; j < count; ++j) {
        std::int32_t position = here + static_cast<std::int32_t>(j) - static_cast<std::int32_t>(delays[j]);
        // The frame's own write index wraps at `length` before its read is placed.
        if (here + static_cast<std::int32_t>(j) >= static_cast<std::int32_t>(length))
            position -= static_cast<std::int32_t>(length);
        destination[j] = decode(memory[slot(position, length)]);
    }
}

template <class W>
void delay_line<W>::read_modulated(sample* destination, std::uint32_t count, std::uint16_t delay,
    std::int16_t depth, sample const* modulation) const noexcept
{
    auto const here = static_cast<std::int32_t>(write_index);
    for (std::uint32_t j = 0; j < count; ++j) {
        std::int32_t whole;
        if constexpr (std::is_same_v<W, companded16>) {
            whole = delay + static_cast<std::int32_t>((static_cast<std::int64_t>(depth) * modulation[j]) >> 27);
        } else {
            float const swing = static_cast<float>(depth) * modulation[j];
            whole = static_cast<std::int32_t>(swing + static_cast<float>(delay));
        }
        destination[j] = decode(memory[slot(here + static_cast<std::int32_t>(j) - whole, length)]);
    }
}

template <class W>
void delay_line<W>::read_interpolated(sample* destination, std::uint32_t count, std::uint16_t delay,
    std::int16_t depth, sample& state, sample const* modulation) const noexcept
{
    auto const here = static_cast<std::int32_t>(write_index);
    sample previous = state;
    for (std::uint32_t j = 0; j < count; ++j) {
        auto const [whole, fraction] = split_position<W>(delay, depth, modulation[j]);
        std::int32_t const older_at = here + static_cast<std::int32_t>(j) - whole;
        sample const older = decode(memory[slot(older_at, length)]);
        sample const newer = decode(memory[slot(older_at + 1, length)]);
        previous = interpolate<W>(older, newer, fraction, previous);
        destination[j] = previous;
    }
    state = previous;
}

template struct delay_line<companded16>;
template struct delay_line<packed_float16>;
template struct delay_line<float>;

} // namespace qelm::turbozerb
