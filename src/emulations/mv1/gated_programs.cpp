// The plug-in's forms of MV1's gated step functions, which the runners call out of line.

#include "emulations/mv1/gated_network.h"

namespace qelm::sarvek {

// Emits the one compiled copy of each out-of-line gated step function; the matching extern
// template declarations in gated_network.h suppress implicit instantiation elsewhere, so dropping
// an entry here leaves its callers with an unresolved symbol at link time. Each entry wraps
// gated_network with its program number, from which the gate size and LFO outputs follow at
// compile time.
template void mv1_int16_program_52(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_53(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_54(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_55(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_56(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_57(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_58(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
// The longest gate: 91 taps, so the sum's reads take slots 6 to 96, each halved and truncated
// before being added.
template void mv1_int16_program_59(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
// Floats start at 53 because gated_program expands 52 inline for them.
template void mv1_float_program_53(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_54(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_55(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_56(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_57(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_58(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
// With 91 taps the float groups end at 2, 4, 7, 11, 16, 22, 29, 37, 46, 56, 67, 79 and 91, so the
// last holds 12 taps instead of 13.
template void mv1_float_program_59(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;

} // namespace qelm::sarvek
