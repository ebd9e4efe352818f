// MV1's two runners: the shared frame with MV1's programs. Index 63 of the program list is
// "Pass-trough"; 64 to 127 are "future choice" entries that run nothing.

#include "emulations/mv1/gated_network.h"
#include "emulations/mv1/programs.h"
#include "emulations/mv1/reverse_network.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

template <class Engine>
struct unit_programs<device::mv1, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    // Case = program number - 1. Programs store the input at M[0], limited there on 16 bits.
    template <class Context>
    output_pair<sample> operator()(mv1_unit& u, Context& context, sample in) const noexcept
    {
        auto reader = make_tap_reader<word>(u.modtype, u.allpass_state, u.lfo_out, u.write_pos);
        if (!reader.usable)
            return {};
        std::uint32_t const wp = u.write_pos;
        switch (u.program) {
        case 0: return mv1::program<1>(reader, context, wp, in);
        case 1: return mv1::program<2>(reader, context, wp, in);
        case 2: return mv1::program<3>(reader, context, wp, in);
        case 3: return mv1::program<4>(reader, context, wp, in);
        case 4: return mv1::program<5>(reader, context, wp, in);
        case 5: return mv1::program<6>(reader, context, wp, in);
        case 6: return mv1::program<7>(reader, context, wp, in);
        case 7: return mv1::program<8>(reader, context, wp, in);
        case 8: return mv1::program<9>(reader, context, wp, in);
        case 9: return mv1::program<10>(reader, context, wp, in);
        case 10: return mv1::program<11>(reader, context, wp, in);
        case 12: return mv1::program<13>(reader, context, wp, in);
        default: break;
        }
        output_pair<sample> out{};
        mv1_program_context<word, no_tap_trace, Context> const program{u, context, reader};
        if (mv1::run_gated_program(u.program, in, out, program) || mv1::run_reverse_program(u.program, in, out, program))
            return out;
        if (u.program < unit_traits<device::mv1>::program_count)
            return {in, in};
        return {sample{}, sample{}};
    }
};

template void mv1_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mv1_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
