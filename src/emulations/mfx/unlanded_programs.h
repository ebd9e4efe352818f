#pragma once

// The bodies of the out-of-line programs whose families have not landed: each passes its input through
// like "Pass-trough", stores nothing and takes no read. Landing a program moves its definition from here
// to its family's header in mfx/.

#include "emulations/mfx/out_of_line_programs.h"

namespace qelm::sarvek {

namespace mfx {

template <class Sample>
inline void unlanded_program(Sample in, output_pair<Sample>* out) noexcept
{
    *out = {in, in};
}

} // namespace mfx

template <class Context>
[[gnu::noinline]] void mfx_int16_program_48(std::int32_t in, output_pair<std::int32_t>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_int16_program_51(std::int32_t in, output_pair<std::int32_t>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_int16_program_53(std::int32_t in, output_pair<std::int32_t>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_int16_program_54(std::int32_t in, output_pair<std::int32_t>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_int16_program_56(std::int32_t in, output_pair<std::int32_t>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_int16_program_57(std::int32_t in, output_pair<std::int32_t>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_float_program_48(float in, output_pair<float>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_float_program_51(float in, output_pair<float>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_float_program_53(float in, output_pair<float>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_float_program_54(float in, output_pair<float>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_float_program_56(float in, output_pair<float>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}
template <class Context>
[[gnu::noinline]] void mfx_float_program_57(float in, output_pair<float>* out, Context const&) noexcept
{
    mfx::unlanded_program(in, out);
}

} // namespace qelm::sarvek
