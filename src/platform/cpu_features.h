#pragma once

// What the processor the plug-in runs on offers beyond the x86-64 baseline it is built for.

namespace qelm {

#if defined(__x86_64__)
// Whether the processor runs AVX and the system keeps its registers: code built for it may then run.
// Each user's AVX variant gives the bits of its baseline one, so a test may clear this for a while (and
// set it back) to run the baseline code on a processor with AVX; nothing else writes it.
inline bool avx_usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#endif

} // namespace qelm
