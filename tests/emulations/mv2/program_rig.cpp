// The recording instances of MV2's out-of-line step functions that program_rig.h runs, compiled here
// once: each is a long function, and most of the rigs' tests run only a few of them.

#include "emulations/mv2/program_rig.h"

namespace qelm::sarvek {
namespace {

using int16_run = recording_run_context<std::int16_t>;
using float_run = recording_run_context<float>;

// A float step function in the integer ones' order of arguments.
template <void (*Program)(output_pair<float>*, mv2_recording_context<float> const*, float) noexcept>
void float_step(float in, output_pair<float>* out, mv2_recording_context<float> const& context)
{
    // The float programs take the output pointer first, the context by pointer and the input last,
    // so the arguments are reordered here and the context's address is passed. That address is
    // good for the length of the call, as the rig builds its context anew for each sample.
    // `Program` is a template argument, so each program gets a wrapper of its own that is still a
    // plain function pointer with no state.
    Program(out, &context, in);
}

} // namespace

// Taking a function's address here is what instantiates it. The integer functions already have the
// signature of `mv2_recording_step`, so they need no wrapper. Their two template arguments must
// stay the ones `mv2_recording_context` is made of, or the pointers no longer convert to the
// return type.
mv2_recording_step<std::int16_t> mv2_int16_recording_step(int program)
{
    // The number is part of each function's name, so a new program needs a case of its own. The
    // list has gaps: 3 gives a function, 4 to 8 give nullptr.
    switch (program) {
    case 1: return &mv2_int16_program_1<recording_tap_trace, int16_run>;
    case 2: return &mv2_int16_program_2<recording_tap_trace, int16_run>;
    case 3: return &mv2_int16_program_3<recording_tap_trace, int16_run>;
    case 9: return &mv2_int16_program_9<recording_tap_trace, int16_run>;
    case 10: return &mv2_int16_program_10<recording_tap_trace, int16_run>;
    case 11: return &mv2_int16_program_11<recording_tap_trace, int16_run>;
    case 12: return &mv2_int16_program_12<recording_tap_trace, int16_run>;
    case 13: return &mv2_int16_program_13<recording_tap_trace, int16_run>;
    case 15: return &mv2_int16_program_15<recording_tap_trace, int16_run>;
    case 21: return &mv2_int16_program_21<recording_tap_trace, int16_run>;
    case 22: return &mv2_int16_program_22<recording_tap_trace, int16_run>;
    case 27: return &mv2_int16_program_27<recording_tap_trace, int16_run>;
    case 32: return &mv2_int16_program_32<recording_tap_trace, int16_run>;
    case 35: return &mv2_int16_program_35<recording_tap_trace, int16_run>;
    case 36: return &mv2_int16_program_36<recording_tap_trace, int16_run>;
    case 37: return &mv2_int16_program_37<recording_tap_trace, int16_run>;
    case 38: return &mv2_int16_program_38<recording_tap_trace, int16_run>;
    case 39: return &mv2_int16_program_39<recording_tap_trace, int16_run>;
    case 40: return &mv2_int16_program_40<recording_tap_trace, int16_run>;
    case 41: return &mv2_int16_program_41<recording_tap_trace, int16_run>;
    case 42: return &mv2_int16_program_42<recording_tap_trace, int16_run>;
    case 43: return &mv2_int16_program_43<recording_tap_trace, int16_run>;
    case 44: return &mv2_int16_program_44<recording_tap_trace, int16_run>;
    case 46: return &mv2_int16_program_46<recording_tap_trace, int16_run>;
    case 47: return &mv2_int16_program_47<recording_tap_trace, int16_run>;
    case 48: return &mv2_int16_program_48<recording_tap_trace, int16_run>;
    case 92: return &mv2_int16_program_92<recording_tap_trace, int16_run>;
    case 93: return &mv2_int16_program_93<recording_tap_trace, int16_run>;
    // The rig's constructor turns this nullptr into a test failure, and its `run` then skips the
    // call and returns zero outputs.
    default: return nullptr;
    }
}

// Fewer programs than on 16 bits: 36 has an integer step but gives nullptr here, so a test over
// both words must keep to the numbers in both switches.
mv2_recording_step<float> mv2_float_recording_step(int program)
{
    switch (program) {
    case 40: return &float_step<&mv2_float_program_40<recording_tap_trace, float_run>>;
    case 41: return &float_step<&mv2_float_program_41<recording_tap_trace, float_run>>;
    case 42: return &float_step<&mv2_float_program_42<recording_tap_trace, float_run>>;
    case 43: return &float_step<&mv2_float_program_43<recording_tap_trace, float_run>>;
    case 44: return &float_step<&mv2_float_program_44<recording_tap_trace, float_run>>;
    case 46: return &float_step<&mv2_float_program_46<recording_tap_trace, float_run>>;
    case 47: return &float_step<&mv2_float_program_47<recording_tap_trace, float_run>>;
    case 48: return &float_step<&mv2_float_program_48<recording_tap_trace, float_run>>;
    case 92: return &float_step<&mv2_float_program_92<recording_tap_trace, float_run>>;
    case 93: return &float_step<&mv2_float_program_93<recording_tap_trace, float_run>>;
    default: return nullptr;
    }
}

} // namespace qelm::sarvek
