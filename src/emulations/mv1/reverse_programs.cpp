// The plug-in's forms of MV1's reverse step functions, which the runners call out of line.

#include "emulations/mv1/reverse_network.h"

namespace qelm::sarvek {

// Emits the machine code that the header's extern template declarations hold back from including
// sources. Each line must match its declaration there, context type included: drop one and callers
// of that form fail to link, while a context of another type still instantiates from the header by
// itself.
template void mv1_int16_program_60(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_61(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_62(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
template void mv1_int16_program_63(std::int32_t, output_pair<std::int32_t>*,
                                   mv1_program_context<std::int16_t> const&) noexcept;
// Here the context's word and the sample are both float, whereas the integer forms pair 16-bit
// words with 32-bit samples.
template void mv1_float_program_60(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_61(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_62(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;
template void mv1_float_program_63(float, output_pair<float>*, mv1_program_context<float> const&) noexcept;

} // namespace qelm::sarvek
