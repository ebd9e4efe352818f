#pragma once

// Stateless conversions and small routines of the reverb library. The processor-control entry points
// do nothing: the library leaves the floating-point control state to the mixer.

#include <cstddef>

namespace fv3 {

struct utils_f {
    static float dB2R(float dB) noexcept;
    static float R2dB(float r) noexcept;
    static long ms2sample(float ms, long fs) noexcept;
    static long ms2sample(float ms, float fs) noexcept;
    static void mute(float* p, long n) noexcept;
    static long checkPow2(long n) noexcept;
    // 2 and the odd numbers without an odd divisor up to their square root (so 1 counts).
    static bool isPrime(long n) noexcept;
    // The smallest number not below n that isPrime accepts.
    static long nextPrime(long n) noexcept;
    static void* aligned_malloc(unsigned long bytes, unsigned long align) noexcept;
    static void aligned_free(void* q) noexcept;

    static unsigned short getX87CW() noexcept { return 0; }
    static unsigned getMXCSR() noexcept { return 0; }
    static unsigned getMXCSR_MASK() noexcept { return 0; }
    static void setX87CW(unsigned short) noexcept {}
    static void setMXCSR(unsigned) noexcept {}
    static void XGETBV(unsigned, unsigned*, unsigned*) noexcept {}
    static void cpuid(unsigned, unsigned*, unsigned*, unsigned*, unsigned*) noexcept {}
    static unsigned getSIMDFlag() noexcept { return 1; }
};

} // namespace fv3
