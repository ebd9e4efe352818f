#pragma once

// One record of an algorithm's description table: a processing block of one of twelve kinds with that
// kind's lengths, depths, gains and options. Tables are constant arrays fixed at build time; their order
// is also the order in which the engine's delay lines are carved, each record owning one line of
// `line_size` words (none for the filter kinds).

#include "turbozerb/number_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qelm::turbozerb {

enum class block_kind : std::uint32_t {
    allpass = 0,
    comb = 1,
    mod_delay = 2,
    fixed_delay = 3,
    multitap = 4,
    mod_multitap = 5,
    multitap_line = 6,
    mod_multitap_line = 7,
    onepole = 8,
    three_band_eq = 9,
    reserved_10 = 10,
    variable_delay = 11,
};

// How a modulated read finds its sample: at a whole-sample delay, or at a fractional one through a
// first-order allpass interpolator. An unmodulated record is read at its fixed delay either way.
enum class interpolation : std::uint32_t {
    whole_sample = 0,
    fractional = 2,
};

inline constexpr std::size_t max_taps = 12;

struct allpass {
    std::uint16_t delay = 0;
    std::int16_t mod = 0;
    q27 gain = 0; // 0: the engine computes the coefficient while running
    turbozerb::interpolation interpolation = turbozerb::interpolation::fractional;
};

struct comb {
    std::uint16_t delay = 0;
    std::int16_t mod = 0;
    q27 gain = 0;
    turbozerb::interpolation interpolation = turbozerb::interpolation::fractional;
};

struct mod_delay {
    std::uint16_t delay = 0;
    std::int16_t mod = 0;
    turbozerb::interpolation interpolation = turbozerb::interpolation::fractional;
};

struct fixed_delay {
    std::uint16_t delay = 0;
    std::uint16_t extra = 0; // words beyond `delay`, read as the line's oldest
};

struct multitap {
    std::array<std::uint16_t, max_taps> taps{};
    std::uint32_t tap_count = 0;
};

struct mod_multitap {
    std::array<std::uint16_t, max_taps> taps{};
    std::uint32_t tap_count = 0;
    std::array<std::int16_t, max_taps> mods{};
};

struct multitap_line {
    std::array<std::uint16_t, max_taps> taps{};
    std::uint32_t tap_count = 0;
    std::array<q27, max_taps> gains{};
    std::uint32_t outputs = 2;
    std::uint32_t length = 0; // non-zero: the line also has a main output this far back
};

struct mod_multitap_line {
    std::array<std::uint16_t, max_taps> taps{};
    std::uint32_t tap_count = 0;
    std::array<std::int16_t, max_taps> mods{};
    turbozerb::interpolation interpolation = turbozerb::interpolation::fractional;
    std::array<q27, max_taps> gains{};
    std::uint32_t outputs = 2;
    std::uint32_t length = 0;
};

struct onepole {
    q27 coefficient = 0; // 0 in the algorithms that compute it from the tone controls
    std::uint32_t lowpass = 1; // 1 lowpass, 0 highpass
};

struct three_band_eq {
    std::array<q27, 5> words{}; // always computed while running
    std::uint32_t stages = 2;
};

struct reserved_10 {};

struct variable_delay {
    std::uint16_t shortest = 0;
    std::uint16_t longest = 0;
    std::uint16_t stepped = 0;
};

struct block_spec {
    block_kind kind;
    union {
        struct allpass as_allpass;
        struct comb as_comb;
        struct mod_delay as_mod_delay;
        struct fixed_delay as_fixed_delay;
        struct multitap as_multitap;
        struct mod_multitap as_mod_multitap;
        struct multitap_line as_multitap_line;
        struct mod_multitap_line as_mod_multitap_line;
        struct onepole as_onepole;
        struct three_band_eq as_three_band_eq;
        struct reserved_10 as_reserved_10;
        struct variable_delay as_variable_delay;
    };

    constexpr block_spec(struct allpass r) noexcept : kind(block_kind::allpass), as_allpass(r) {}
    constexpr block_spec(struct comb r) noexcept : kind(block_kind::comb), as_comb(r) {}
    constexpr block_spec(struct mod_delay r) noexcept : kind(block_kind::mod_delay), as_mod_delay(r) {}
    constexpr block_spec(struct fixed_delay r) noexcept : kind(block_kind::fixed_delay), as_fixed_delay(r) {}
    constexpr block_spec(struct multitap r) noexcept : kind(block_kind::multitap), as_multitap(r) {}
    constexpr block_spec(struct mod_multitap r) noexcept : kind(block_kind::mod_multitap), as_mod_multitap(r) {}
    constexpr block_spec(struct multitap_line r) noexcept : kind(block_kind::multitap_line), as_multitap_line(r) {}
    constexpr block_spec(struct mod_multitap_line r) noexcept
        : kind(block_kind::mod_multitap_line), as_mod_multitap_line(r)
    {
    }
    constexpr block_spec(struct onepole r) noexcept : kind(block_kind::onepole), as_onepole(r) {}
    constexpr block_spec(struct three_band_eq r) noexcept : kind(block_kind::three_band_eq), as_three_band_eq(r) {}
    constexpr block_spec(struct reserved_10 r) noexcept : kind(block_kind::reserved_10), as_reserved_10(r) {}
    constexpr block_spec(struct variable_delay r) noexcept : kind(block_kind::variable_delay), as_variable_delay(r) {}
};

namespace detail {

constexpr std::uint32_t magnitude(std::int16_t v) noexcept
{
    return v < 0 ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(v)) : static_cast<std::uint32_t>(v);
}

// A modulated line holds one word more than its deepest read so that the interpolator's second word
// still precedes the block.
constexpr std::uint32_t modulated_words(std::uint16_t delay, std::int16_t mod) noexcept
{
    return mod == 0 ? std::uint32_t{delay} : std::uint32_t{delay} + magnitude(mod) + 1;
}

// Tables hold 2 to 12 taps; the bound keeps a stray count inside the arrays.
constexpr std::uint32_t used_taps(std::uint32_t tap_count) noexcept
{
    return std::min<std::uint32_t>(tap_count, max_taps);
}

constexpr std::uint32_t longest_tap(std::array<std::uint16_t, max_taps> const& taps, std::uint32_t tap_count) noexcept
{
    std::uint32_t longest = taps[0];
    for (std::uint32_t j = 1; j < used_taps(tap_count); ++j)
        longest = std::max<std::uint32_t>(longest, taps[j]);
    return longest;
}

constexpr std::uint32_t longest_modulated_tap(std::array<std::uint16_t, max_taps> const& taps,
    std::array<std::int16_t, max_taps> const& mods, std::uint32_t tap_count) noexcept
{
    std::uint32_t longest = 0;
    for (std::uint32_t j = 0; j < used_taps(tap_count); ++j)
        longest = std::max(longest, std::uint32_t{taps[j]} + magnitude(mods[j]) + 1);
    return longest;
}

} // namespace detail

// The words of a record's delay line as its engine sees it: for a fixed_delay its `delay`, without the
// `extra` words that `line_size` adds.
[[nodiscard]] constexpr std::uint32_t block_memory_size(block_spec const& r) noexcept
{
    switch (r.kind) {
    case block_kind::allpass: return detail::modulated_words(r.as_allpass.delay, r.as_allpass.mod);
    case block_kind::comb: return detail::modulated_words(r.as_comb.delay, r.as_comb.mod);
    case block_kind::mod_delay: return detail::modulated_words(r.as_mod_delay.delay, r.as_mod_delay.mod);
    case block_kind::fixed_delay: return r.as_fixed_delay.delay;
    case block_kind::multitap: return detail::longest_tap(r.as_multitap.taps, r.as_multitap.tap_count);
    case block_kind::mod_multitap:
        return detail::longest_modulated_tap(r.as_mod_multitap.taps, r.as_mod_multitap.mods, r.as_mod_multitap.tap_count);
    case block_kind::multitap_line:
        return std::max(detail::longest_tap(r.as_multitap_line.taps, r.as_multitap_line.tap_count),
            r.as_multitap_line.length);
    case block_kind::mod_multitap_line:
        return std::max(detail::longest_modulated_tap(r.as_mod_multitap_line.taps, r.as_mod_multitap_line.mods,
                            r.as_mod_multitap_line.tap_count),
            r.as_mod_multitap_line.length);
    case block_kind::variable_delay: return r.as_variable_delay.longest;
    case block_kind::onepole:
    case block_kind::three_band_eq:
    case block_kind::reserved_10: return 0;
    }
    return 0;
}

// The words a record's line takes from the arena; 0 for a record that owns no line.
[[nodiscard]] constexpr std::uint32_t line_size(block_spec const& r) noexcept
{
    std::uint32_t const extra = r.kind == block_kind::fixed_delay ? r.as_fixed_delay.extra : 0u;
    return block_memory_size(r) + extra;
}

} // namespace qelm::turbozerb
