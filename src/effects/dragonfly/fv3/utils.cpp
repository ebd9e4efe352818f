/*
 * Holds the arithmetic and memory helpers behind the reverb classes: level and time conversions,
 * prime and power-of-two sizes, and aligned blocks. The two memory functions form a pair, since
 * aligned_malloc hides the address that aligned_free needs just below the block it returns.
 */
#include "effects/dragonfly/fv3/utils.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fv3 {

float utils_f::dB2R(float dB) noexcept
{
    // The factor is log2(10) / 20, so 20 dB gives 10 and -20 dB gives 0.1.
    return static_cast<float>(std::exp2(static_cast<double>(dB) * 0.16609640474436813));
}

float utils_f::R2dB(float r) noexcept
{
    // The factor is 20 / ln(10); a ratio of 0.5 gives about -6.02 dB, and 0 gives minus infinity.
    return std::log(r) * 8.68588951744621f;
}

long utils_f::ms2sample(float ms, long fs) noexcept
{
    return ms2sample(ms, static_cast<float>(fs));
}

long utils_f::ms2sample(float ms, float fs) noexcept
{
    return static_cast<long>(static_cast<double>(ms * fs) * 0.001);
}

void utils_f::mute(float* p, long n) noexcept
{
    if (p != nullptr && n > 0)
        std::memset(p, 0, static_cast<std::size_t>(n) * sizeof(float));
}

long utils_f::checkPow2(long n) noexcept
{
    // Starts at 2, so 1 gives 2, 5 gives 8 and 8 stays 8.
    long p = 2;
    while (p < n)
        p <<= 1;
    return p;
}

bool utils_f::isPrime(long n) noexcept
{
    if (n < 1)
        return false;
    if (n == 2)
        return true;
    if (n % 2 == 0)
        return false;
    long const root = static_cast<long>(std::sqrt(static_cast<double>(n)));
    for (long d = 3; d <= root; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

long utils_f::nextPrime(long n) noexcept
{
    // Any n below 1 climbs to 1, which isPrime accepts; 24 climbs to 29.
    while (!isPrime(n))
        ++n;
    return n;
}

void* utils_f::aligned_malloc(unsigned long bytes, unsigned long align) noexcept
{
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes + align + 8));
    if (raw == nullptr)
        return nullptr;
    // The mask needs align to be a power of two. With align 32 and raw at 4112, 4120 rounds down
    // to 4096 and q is 4128. Adding align always lands q above raw + 8, leaving room for the saved
    // pointer.
    auto const base = reinterpret_cast<std::uintptr_t>(raw + 8) & ~static_cast<std::uintptr_t>(align - 1);
    auto* q = reinterpret_cast<unsigned char*>(base + align);
    std::memcpy(q - 8, &raw, sizeof raw);
    return q;
}

void utils_f::aligned_free(void* q) noexcept
{
    if (q == nullptr)
        return;
    void* raw = nullptr;
    // Valid only for pointers from aligned_malloc, since std::free needs the stored start address,
    // not q.
    std::memcpy(&raw, static_cast<unsigned char*>(q) - 8, sizeof raw);
    std::free(raw);
}

} // namespace fv3
