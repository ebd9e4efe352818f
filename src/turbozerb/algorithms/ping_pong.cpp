#include "turbozerb/algorithms/ping_pong.h"

#include <bit>
#include <cstdint>

namespace qelm::turbozerb {

void negate_float(float* block, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        block[i] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(block[i]) ^ 0x80000000u);
}

} // namespace qelm::turbozerb
