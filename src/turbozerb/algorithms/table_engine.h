#pragma once

// What every engine written out from a description table holds besides its own filter and interpolator
// states: the LFO bank, the output filter and one delay line per record of `Table` (none for the filter
// records), taken from the shell's engine memory in table order, with the sample and frame types of the
// number mode M.

#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The bytes of the arena's engine span (memory_sizing.h, which includes the algorithms' tables).
[[nodiscard]] std::uint32_t engine_span_bytes() noexcept;

template <class M, auto const& Table>
struct table_engine {
    using word = typename M::word;
    using sample = sample_of<word>;
    using frame = std::conditional_t<std::is_same_v<M, fixed16>, q27_frame, float_frame>;

    lfo_bank lfo;
    output_filter filter;
    std::array<delay_line<word>, std::size(Table)> lines{};
    bool carved = false;

    // Takes line r for record r from the front of `bytes` zeroed bytes; with too little memory no line
    // is taken and the engine stays silent.
    void carve(std::byte* memory, std::size_t bytes) noexcept
    {
        std::size_t words = 0;
        for (block_spec const& r : Table)
            words += line_size(r);
        carved = memory != nullptr && bytes >= words * sizeof(word);
        if (!carved)
            return;
        auto* front = reinterpret_cast<word*>(memory);
        for (std::size_t r = 0; r < lines.size(); ++r)
            front = lines[r].carve(front, line_size(Table[r]));
    }
    // As the shell carves: the arena's engine span.
    void carve(std::byte* memory) noexcept { carve(memory, memory == nullptr ? 0 : engine_span_bytes()); }

protected:
    // The frames a call computes, at most a block: 0 for an empty call, and 0 after writing silence
    // when the engine has no lines.
    std::uint32_t frames_to_run(frame* frames, std::uint64_t count) const noexcept
    {
        auto const n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, largest_engine_block));
        if (n != 0 && !carved)
            std::fill_n(frames, n, frame{});
        return carved ? n : 0;
    }
};

} // namespace qelm::turbozerb
