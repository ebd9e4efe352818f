#pragma once

// The arithmetic the units' programs are written in, on either engine. A program is straight-line code
// over one device sample: it reads words M[o] at (write_pos + o) mod 32768, fixed taps L(N) words behind
// a base, and modulated taps; it forms values and stores some of them.
//
// - Integer engine (16-bit words): values are signed 32-bit and never limited on the way; each written
//   division truncates toward zero where it stands (a/2 + b/2 truncates twice, (a + b)/2 once, p*a/q
//   once); a store limits to -32768..32767, and so does sat().
// - Float engine: the same formulas in single precision; a division is the product with the divisor's
//   reciprocal, and nothing is limited before the runner's block end.
//
// A test hands a program a run context of its own that records every store (`record_write(offset)`) and
// every read through one of the unit's tap instances (`record_instance(tap)`); the runners' contexts
// have neither, and the hooks compile away.

#include "emulations/modulated_tap_read.h"
#include "emulations/program_inline.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek {

// The index of M[o]; `write_pos` wraps from 2^32 - 1 to 0 without a jump in addressing.
[[nodiscard]] constexpr std::uint32_t word_index(std::uint32_t write_pos, std::int32_t offset) noexcept
{
    return (write_pos + static_cast<std::uint32_t>(offset)) & delay_mask;
}

// L(N) = max(1, size x N / 2^16) for the size in 16.16 (32768 at 100 %): N / 2 words at 100 %.
[[nodiscard]] constexpr std::uint32_t line_length(std::uint64_t size, std::uint32_t n) noexcept
{
    std::uint64_t const words = (size * n) >> 16;
    return words > 1 ? static_cast<std::uint32_t>(words) : 1u;
}

// sat(e): the 16-bit range on the integer engine, nothing on the float engine.
[[nodiscard]] constexpr std::int32_t sat(std::int32_t v) noexcept
{
    return std::clamp<std::int32_t>(v, -32768, 32767);
}
[[nodiscard]] constexpr float sat(float v) noexcept
{
    return v;
}

// a / Q where the program writes it.
template <int Q>
[[nodiscard]] constexpr std::int32_t div(std::int32_t a) noexcept
{
    static_assert(Q > 0);
    return a / Q;
}
template <int Q>
[[nodiscard]] constexpr float div(float a) noexcept
{
    static_assert(Q > 0);
    return a * (1.0f / static_cast<float>(Q));
}

// P * a / Q: one truncation of the product's quotient; on floats (P a) times 1 / Q.
template <int P, int Q>
[[nodiscard]] constexpr std::int32_t mul_div(std::int32_t a) noexcept
{
    static_assert(Q > 0);
    return P * a / Q;
}
template <int P, int Q>
[[nodiscard]] constexpr float mul_div(float a) noexcept
{
    static_assert(Q > 0);
    return static_cast<float>(P) * a * (1.0f / static_cast<float>(Q));
}

// floor(a / Q): rounding toward minus infinity (an arithmetic shift for a power of two).
template <int Q>
[[nodiscard]] constexpr std::int32_t floor_div(std::int32_t a) noexcept
{
    static_assert(Q > 0);
    std::int32_t const q = a / Q;
    return q * Q > a ? q - 1 : q;
}
template <int Q>
[[nodiscard]] constexpr float floor_div(float a) noexcept
{
    return div<Q>(a);
}

// A program's tap: the four constants of its modulated read, and whether the unit reads it through one of
// its tap instances or in place. Both read alike; the instances are the shared, separately built reads.
struct program_tap {
    std::uint32_t n;
    std::int32_t b;
    std::uint8_t k;
    bool inverted;
    bool instance = false;
};

// An LFO output as a program's table names it ("3 inv" is output 3, inverted).
struct lfo_choice {
    std::uint8_t k;
    bool inverted;
};

// The four outputs as the tables use them: 1 and 3 are always read inverted.
inline constexpr lfo_choice lfo0{0, false}, lfo1_inv{1, true}, lfo2{2, false}, lfo3_inv{3, true};

// The tap of length factor N on the line written at B, moved by `lfo`.
[[nodiscard]] constexpr program_tap tap_of(std::uint32_t n, std::int32_t b, lfo_choice lfo,
                                           bool through_instance = false) noexcept
{
    return {n, b, lfo.k, lfo.inverted, through_instance};
}

// The delay memory as one device sample of a program sees it, through the runner's context (`memory`,
// `size`, and the `mod_depth` and `allpass_slot` of the modulated reads).
template <class Context>
class program_memory {
public:
    using word = std::remove_pointer_t<decltype(Context::memory)>;
    using value = tap_sample<word>;

    constexpr program_memory(Context& context, std::uint32_t write_pos) noexcept
        : context_(context), memory_(context.memory), write_pos_(write_pos), size_(context.size)
    {
    }

    // M[o].
    [[nodiscard]] value operator[](std::int32_t offset) const noexcept { return memory_[word_index(write_pos_, offset)]; }

    // L(N).
    [[nodiscard]] std::uint32_t length(std::uint32_t n) const noexcept { return line_length(size_, n); }

    // M[B - L(N)]: the fixed tap L(N) words behind base B.
    [[nodiscard]] value behind(std::int32_t base, std::uint32_t n) const noexcept
    {
        return memory_[(write_pos_ + static_cast<std::uint32_t>(base) - length(n)) & delay_mask];
    }

    // M[o] <- v: limited to 16 bits on the integer engine, as it is on the float engine.
    void store(std::int32_t offset, value v) const noexcept
    {
        if constexpr (requires { context_.record_write(offset); })
            context_.record_write(offset);
        if constexpr (std::is_floating_point_v<word>)
            memory_[word_index(write_pos_, offset)] = v;
        else
            memory_[word_index(write_pos_, offset)] = static_cast<word>(sat(v));
    }

    [[nodiscard]] Context& context() const noexcept { return context_; }

private:
    Context& context_;
    word* memory_;
    std::uint32_t write_pos_;
    std::uint64_t size_;
};

// T: the modulated read of tap `T` at the device sample of `m`; in the allpass kind it takes the next
// allpass slot, so a program reads its taps one statement at a time, in its order.
template <program_tap T, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Memory::value read(Memory const& m, Reader& reader) noexcept
{
    static_assert(T.n > 0 && T.k < 4);
    auto& context = m.context();
    if constexpr (T.instance) {
        if constexpr (requires { context.record_instance(tap{}); })
            context.record_instance(tap{T.n, T.b, T.k, T.inverted});
        return modulated_tap_read<T.n, T.b, T.k, T.inverted>(reader, context);
    } else {
        return read_tap(reader, context, tap{T.n, T.b, T.k, T.inverted});
    }
}

// The same tap read through one of the unit's tap instances.
[[nodiscard]] constexpr program_tap instance(program_tap t) noexcept
{
    t.instance = true;
    return t;
}

} // namespace qelm::sarvek
