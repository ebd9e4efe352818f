#include "turbozerb/delay_line.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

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

// Frames formed ahead of the interpolator's recursion at a time.
constexpr std::uint32_t largest_run = 32;

// The interpolating allpass in each mode's own arithmetic; the three orders of operation differ in
// their roundings, and each mode's output depends on its own.
//
// In q27 one frame at a time: the feedback product runs at reduced precision, the coefficient cut to
// Q15 and the previous output to 15 fractional bits, the product shifted back to q27 by 3.
inline q27 interpolate_q27(q27 older, q27 newer, std::int64_t fraction, q27 previous) noexcept
{
    std::int64_t const eta = interpolation_coefficient_q27(fraction);
    auto const forward = static_cast<q27>((eta * newer) >> 29);
    auto const feedback = static_cast<q27>(((eta >> 14) * (previous >> 12)) >> 3);
    return wrap_sub(wrap_add(older, forward), feedback);
}

// In the float modes over a run of frames: everything that does not wait on the previous output is
// formed for the whole run first (`prepare`, from each frame's two words and fraction), so only the
// recursion (`step`) runs frame after frame.
template <class W>
struct interpolation_run;

template <>
struct interpolation_run<packed_float16> {
    std::array<float, largest_run> older{};
    std::array<float, largest_run> eta{};
    std::array<float, largest_run> forward{};

    // The coefficient first, then the feedback product, then the forward one.
    void prepare(float const* o, float const* newer, float const* fraction, std::uint32_t n) noexcept
    {
        for (std::uint32_t j = 0; j < n; ++j) {
            older[j] = o[j];
            eta[j] = (near_float - fraction[j]) / (fraction[j] + far_float);
            forward[j] = newer[j] * eta[j];
        }
    }

    [[nodiscard]] float step(std::uint32_t j, float previous) const noexcept
    {
        return (older[j] - eta[j] * previous) + forward[j];
    }

    [[nodiscard]] static __m128 step_lanes(std::array<interpolation_run, 4> const& r, std::uint32_t j, __m128 previous) noexcept
    {
        __m128 const o = _mm_setr_ps(r[0].older[j], r[1].older[j], r[2].older[j], r[3].older[j]);
        __m128 const e = _mm_setr_ps(r[0].eta[j], r[1].eta[j], r[2].eta[j], r[3].eta[j]);
        __m128 const f = _mm_setr_ps(r[0].forward[j], r[1].forward[j], r[2].forward[j], r[3].forward[j]);
        return _mm_add_ps(_mm_sub_ps(o, _mm_mul_ps(e, previous)), f);
    }
};

template <>
struct interpolation_run<float> {
    std::array<float, largest_run> older{};
    std::array<float, largest_run> newer{};
    std::array<float, largest_run> near{};
    std::array<float, largest_run> far{};

    void prepare(float const* o, float const* n_, float const* fraction, std::uint32_t n) noexcept
    {
        for (std::uint32_t j = 0; j < n; ++j) {
            older[j] = o[j];
            newer[j] = n_[j];
            near[j] = near_float - fraction[j];
            far[j] = fraction[j] + far_float;
        }
    }

    // The product before the division, so no coefficient is ever formed.
    [[nodiscard]] float step(std::uint32_t j, float previous) const noexcept
    {
        return older[j] + ((newer[j] - previous) * near[j]) / far[j];
    }

    [[nodiscard]] static __m128 step_lanes(std::array<interpolation_run, 4> const& r, std::uint32_t j, __m128 previous) noexcept
    {
        __m128 const o = _mm_setr_ps(r[0].older[j], r[1].older[j], r[2].older[j], r[3].older[j]);
        __m128 const w = _mm_setr_ps(r[0].newer[j], r[1].newer[j], r[2].newer[j], r[3].newer[j]);
        __m128 const a = _mm_setr_ps(r[0].near[j], r[1].near[j], r[2].near[j], r[3].near[j]);
        __m128 const b = _mm_setr_ps(r[0].far[j], r[1].far[j], r[2].far[j], r[3].far[j]);
        return _mm_add_ps(o, _mm_div_ps(_mm_mul_ps(_mm_sub_ps(w, previous), a), b));
    }
};

// The positions, words and coefficients of frames start to start + n - 1 of a float mode's
// interpolated read into `run`.
template <class W>
void prepare_run(delay_line<W> const& line, interpolation_run<W>& run, std::uint32_t start, std::uint32_t n,
    std::uint16_t delay, std::int16_t depth, float const* control) noexcept
{
    W const* const memory = line.memory;
    std::uint32_t const length = line.length;
    std::array<std::int32_t, largest_run> older_at;
    std::array<float, largest_run> fraction;
    std::array<float, largest_run> older;
    std::array<float, largest_run> newer;
    auto const here = static_cast<std::int32_t>(line.write_index + start);
    for (std::uint32_t j = 0; j < n; ++j) {
        float const position = static_cast<float>(depth) * control[j] + static_cast<float>(delay);
        auto const whole = static_cast<std::int32_t>(position);
        fraction[j] = position - static_cast<float>(whole);
        older_at[j] = here + static_cast<std::int32_t>(j) - whole;
    }
    if constexpr (std::is_same_v<W, float>) {
        for (std::uint32_t j = 0; j < n; ++j) {
            older[j] = memory[slot(older_at[j], length)];
            newer[j] = memory[slot(older_at[j] + 1, length)];
        }
    } else {
        // The words gathered first, then read back in runs.
        std::array<W, largest_run> older_words;
        std::array<W, largest_run> newer_words;
        for (std::uint32_t j = 0; j < n; ++j) {
            older_words[j] = memory[slot(older_at[j], length)];
            newer_words[j] = memory[slot(older_at[j] + 1, length)];
        }
        W::decode_run(older.data(), older_words.data(), n);
        W::decode_run(newer.data(), newer_words.data(), n);
    }
    run.prepare(older.data(), newer.data(), fraction.data(), n);
}

// The float modes' interpolated read, in runs whose words and coefficients are formed ahead.
template <class W>
void read_interpolated_runs(delay_line<W> const& line, float* destination, std::uint32_t count, std::uint16_t delay,
    std::int16_t depth, float& state, float const* modulation) noexcept
{
    interpolation_run<W> run;
    float previous = state;
    for (std::uint32_t start = 0; start < count; start += largest_run) {
        std::uint32_t const n = std::min(count - start, largest_run);
        prepare_run(line, run, start, n, delay, depth, modulation + start);
        for (std::uint32_t j = 0; j < n; ++j) {
            previous = run.step(j, previous);
            destination[start + j] = previous;
        }
    }
    state = previous;
}

// Up to four float-mode interpolated reads of one line with their recursions as the lanes of one
// vector: each lane's operations are the scalar step's, in its order. Unused lanes run on zeros.
template <class W>
void read_interpolated_lanes(delay_line<W> const& line, std::uint32_t taps, float* const* destinations,
    std::uint32_t count, std::uint16_t const* delays, std::int16_t const* depths, float* states,
    float const* const* modulations) noexcept
{
    std::array<interpolation_run<W>, 4> runs;
    alignas(16) std::array<float, 4> previous{};
    for (std::uint32_t t = 0; t < taps; ++t)
        previous[t] = states[t];
    __m128 p = _mm_load_ps(previous.data());
    alignas(16) std::array<std::array<float, 4>, largest_run> out;
    for (std::uint32_t start = 0; start < count; start += largest_run) {
        std::uint32_t const n = std::min(count - start, largest_run);
        for (std::uint32_t t = 0; t < taps; ++t)
            prepare_run(line, runs[t], start, n, delays[t], depths[t], modulations[t] + start);
        for (std::uint32_t j = 0; j < n; ++j) {
            p = interpolation_run<W>::step_lanes(runs, j, p);
            _mm_store_ps(out[j].data(), p);
        }
        for (std::uint32_t t = 0; t < taps; ++t)
            for (std::uint32_t j = 0; j < n; ++j)
                destinations[t][start + j] = out[j][t];
    }
    _mm_store_ps(previous.data(), p);
    for (std::uint32_t t = 0; t < taps; ++t)
        states[t] = previous[t];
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

// delay + depth x control split into whole frames and a fraction: exactly in q27, or from the float
// position (the product rounded, then the sum) truncated toward zero. Each frame's two words are read,
// the older at the whole delay and the newer one frame nearer.
template <class W>
void delay_line<W>::read_interpolated(sample* destination, std::uint32_t count, std::uint16_t delay,
    std::int16_t depth, sample& state, sample const* modulation) const noexcept
{
    if constexpr (std::is_same_v<W, companded16>) {
        auto const here = static_cast<std::int32_t>(write_index);
        q27 previous = state;
        for (std::uint32_t j = 0; j < count; ++j) {
            std::int64_t const position = (std::int64_t{delay} << 27) + std::int64_t{depth} * modulation[j];
            auto const whole = static_cast<std::int32_t>(position >> 27);
            std::int32_t const older_at = here + static_cast<std::int32_t>(j) - whole;
            q27 const older = decode(memory[slot(older_at, length)]);
            q27 const newer = decode(memory[slot(older_at + 1, length)]);
            previous = interpolate_q27(older, newer, position & fraction_mask, previous);
            destination[j] = previous;
        }
        state = previous;
    } else {
        read_interpolated_runs(*this, destination, count, delay, depth, state, modulation);
    }
}

template <class W>
void delay_line<W>::read_interpolated_taps(std::uint32_t taps, sample* const* destinations, std::uint32_t count,
    std::uint16_t const* delays, std::int16_t const* depths, sample* states, sample const* const* modulations) const noexcept
{
    if constexpr (std::is_same_v<W, companded16>) {
        for (std::uint32_t t = 0; t < taps; ++t)
            read_interpolated(destinations[t], count, delays[t], depths[t], states[t], modulations[t]);
    } else {
        for (std::uint32_t t = 0; t < taps; t += 4)
            read_interpolated_lanes(*this, std::min(taps - t, 4u), destinations + t, count, delays + t, depths + t,
                states + t, modulations + t);
    }
}

template struct delay_line<companded16>;
template struct delay_line<packed_float16>;
template struct delay_line<float>;

} // namespace qelm::turbozerb
