#pragma once

// What the processor the plug-in runs on offers beyond the x86-64 baseline it is built for.

namespace qelm {

#if defined(__x86_64__)
// Whether the processor runs AVX and the system keeps its registers: code built for it may then run.
inline bool const avx_usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#endif

} // namespace qelm
