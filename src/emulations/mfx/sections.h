#pragma once

// The allpass section of MFX's programs behind one face for both engines, so that a network whose
// engines differ only in their stages' arithmetic is written once: `first` opens a section on a value,
// `next` the section after another (on the float engine, after a modulated section, either on its
// rounded result or chained from its sum and second read, as a program's table groups it), `result` and
// `three_halves` close one. A source is a tap or a plain line {base, N}.

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

// How the float engine forms the sum of a section that follows a modulated one: from the rounded result
// (the shapes), or from that section's second read and sum, its result never rounded on its own. The
// integer engine's sums are exact up to the same truncations either way.
enum class grouping : std::uint8_t { shapes, chained };

// A plain line as a section's source: {base, N}.
struct plain {
    std::int32_t base;
    std::uint32_t n;
};

// One engine's sections behind a common face: `first` opens a section on a value, `next` the section
// after another, `result` and `three_halves` close one.
template <class Value>
struct sections;

template <>
struct sections<std::int32_t> {
    using section = int16::allpass_result;

    template <class Step, class Source>
    [[nodiscard, QELM_PROGRAM_INLINE]] static section first(Step const& s, std::int32_t p, Source const& source) noexcept
    {
        if constexpr (std::is_same_v<Source, tap>)
            return int16::allpass(s, p, source);
        else
            return int16::allpass(s, p, source.base, source.n);
    }
    template <grouping, class Step, class Source>
    [[nodiscard, QELM_PROGRAM_INLINE]] static section next(Step const& s, section const& before, Source const& source) noexcept
    {
        return first(s, before.out, source);
    }
    [[nodiscard]] static constexpr std::int32_t result(section const& x) noexcept { return x.out; }
    [[nodiscard]] static constexpr std::int32_t three_halves(section const& x) noexcept { return int16::three_halves(x); }
};

template <>
struct sections<float> {
    using section = floating::section;

    template <class Step, class Source>
    [[nodiscard, QELM_PROGRAM_INLINE]] static section first(Step const& s, float x, Source const& source) noexcept
    {
        if constexpr (std::is_same_v<Source, tap>)
            return floating::open(s, x, source);
        else
            return floating::open(s, x, source.base, source.n);
    }
    template <grouping G, class Step, class Source>
    [[nodiscard, QELM_PROGRAM_INLINE]] static section next(Step const& s, section const& before, Source const& source) noexcept
    {
        if constexpr (G == grouping::shapes)
            return first(s, floating::result(before), source);
        else if constexpr (std::is_same_v<Source, tap>)
            return floating::chained(s, before, source);
        else
            return floating::chained(s, before, source.base, source.n);
    }
    [[nodiscard]] static constexpr float result(section const& x) noexcept { return floating::result(x); }
    [[nodiscard]] static constexpr float three_halves(section const& x) noexcept { return floating::three_halves(x); }
};

// A section's result on a value: the shapes AP and APT.
template <class Step, class Source>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Step::value allpass(Step const& s, typename Step::value x,
                                                                       Source const& source) noexcept
{
    using on = sections<typename Step::value>;
    return on::result(on::first(s, x, source));
}

// A section's result negated, for the programs that store it so: on floats v/2 - d', as their tables form
// it (-(d' - v/2) would store -0 where v/2 and d' agree), on 16 bits -p'.
template <class Step, class Source>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Step::value negated_allpass(Step const& s, typename Step::value x,
                                                                               Source const& source) noexcept
{
    using on = sections<typename Step::value>;
    auto const r = on::first(s, x, source);
    if constexpr (std::is_floating_point_v<typename Step::value>)
        return r.v * 0.5f - r.second;
    else
        return -on::result(r);
}

} // namespace qelm::sarvek::mfx
