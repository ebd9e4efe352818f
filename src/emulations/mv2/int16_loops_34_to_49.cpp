// MV2's programs 34 to 49 on 16-bit memory, each a device-sample loop of its own; and the plug-in's
// forms of the programs among them that the loops call out of line.

#include "emulations/mv2/program_loops.h"

namespace qelm::sarvek {

// The last two arguments are the first program and the count, so 34 and 16 cover 34 to 49 (34 + 16
// - 1 = 49). The next range starts at 50 with 51 entries and ends at 100. Changing either number
// here means moving the neighbouring range too, or a program falls in two ranges or in none.
template sample_loop<int16_engine, mv2_unit> program_loop_in<int16_engine, mv2_unit, 34, 16>(unsigned) noexcept;

// Trace and Run are not spelled out: they are deduced from the context parameter as no_tap_trace
// and run_context<std::int16_t>. This emits code for that pair alone; a context with another trace
// is a separate instantiation.
template void mv2_int16_program_35(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_36(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_37(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_38(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_39(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
// An explicit instantiation definition may appear only once in the whole program, so each of these
// belongs in a single source file.
template void mv2_int16_program_40(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_41(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_42(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_43(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_44(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
// The numbers are not consecutive: 45 has no line here, nor do 34 and 49, though the loop range
// above includes all three.
template void mv2_int16_program_46(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_47(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_48(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
