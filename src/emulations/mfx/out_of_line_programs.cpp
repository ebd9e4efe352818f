// The plug-in's forms of MFX's out-of-line programs, which both runners call once per device sample.

#include "emulations/mfx/programs.h"

namespace qelm::sarvek {

// Context is deduced from the third parameter, here the untraced reader over 16-bit memory. The
// header's extern declarations keep callers from instantiating these forms implicitly, so each
// needs its line here or its call fails to link.
template void mfx_int16_program_48(std::int32_t, output_pair<std::int32_t>*, mfx_program_context<std::int16_t> const&) noexcept;
template void mfx_int16_program_51(std::int32_t, output_pair<std::int32_t>*, mfx_program_context<std::int16_t> const&) noexcept;
template void mfx_int16_program_53(std::int32_t, output_pair<std::int32_t>*, mfx_program_context<std::int16_t> const&) noexcept;
template void mfx_int16_program_54(std::int32_t, output_pair<std::int32_t>*, mfx_program_context<std::int16_t> const&) noexcept;
// Each read is divided before it is summed, dropping the remainder: five reads of 127 in the first
// group add 0 here, but about 4.96 in the float form.
template void mfx_int16_program_56(std::int32_t, output_pair<std::int32_t>*, mfx_program_context<std::int16_t> const&) noexcept;
template void mfx_int16_program_57(std::int32_t, output_pair<std::int32_t>*, mfx_program_context<std::int16_t> const&) noexcept;
// From here sample and memory word are both float; the forms above carry 32-bit samples over
// 16-bit words.
template void mfx_float_program_48(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
template void mfx_float_program_51(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
template void mfx_float_program_53(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
template void mfx_float_program_54(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
template void mfx_float_program_56(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
template void mfx_float_program_57(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;

} // namespace qelm::sarvek
