#pragma once

// The line record the ring algorithms' tables end each section with: two output taps with their gains,
// read at the taps and, as the section's output, at its length.

#include "turbozerb/block_spec.h"

#include <cstdint>

namespace qelm::turbozerb {

constexpr multitap_line two_taps(std::uint16_t t0, std::uint16_t t1, q27 g0, q27 g1, std::uint32_t length) noexcept
{
    multitap_line r{};
    r.taps[0] = t0;
    r.taps[1] = t1;
    r.tap_count = 2;
    r.gains[0] = g0;
    r.gains[1] = g1;
    r.outputs = 2;
    r.length = length;
    return r;
}

} // namespace qelm::turbozerb
