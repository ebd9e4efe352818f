#pragma once

// MV1's inline programs by number: `mv1::program<P>(reader, context, write_pos, in)` runs program P
// (1 to 51; the float runner also 52) on one device sample and returns its output pair, unlimited. The
// input is the quantised sample; the 16-bit programs limit it where they store it.

#include "emulations/mv1/programs_1_to_7.h"
#include "emulations/mv1/programs_8_11_13.h"
#include "emulations/mv1/programs_9_10.h"

namespace qelm::sarvek::mv1 {

// The programs whose networks are built; the runners pass the others' input through.
[[nodiscard]] constexpr bool has_program(int program) noexcept
{
    return (program >= 1 && program <= 11) || program == 13;
}

template <int Program, class Reader, class Context, class Sample>
[[gnu::always_inline]] inline output_pair<Sample> program(Reader& reader, Context& context, std::uint32_t write_pos,
                                                          Sample in) noexcept
{
    static_assert(has_program(Program));
    if constexpr (Program <= 7)
        return programs_1_to_7<Program>(reader, context, write_pos, in);
    else if constexpr (Program == 8 || Program == 11 || Program == 13)
        return programs_8_11_13<Program>(reader, context, write_pos, in);
    else if constexpr (Program == 9 || Program == 10)
        return programs_9_10<Program>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
