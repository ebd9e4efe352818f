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


} // namespace qelm::sarvek
