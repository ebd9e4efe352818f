/*
 * Owns an array of separately allocated channel buffers and keeps L and R as shortcuts into it.
 * alloc builds the whole set in a local pointer and publishes it only when complete, so after a
 * failure the slot is empty rather than half filled. Reads and clears check for that empty state
 * first.
 */
#include "effects/dragonfly/fv3/slot.h"

#include "effects/dragonfly/fv3/utils.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace fv3 {

void slot_f::alloc(long n, long channels)
{
    if (n < 1 || channels < 1)
        return;
    // The old channels go first, so their contents are lost even if the allocation below throws.
    free();
    float** fresh = nullptr;
    try {
        fresh = new float*[static_cast<unsigned long>(channels)]();
    } catch (std::bad_alloc const&) {
        std::fprintf(stderr, "slot::alloc(%ld, %ld) bad_alloc\n", n, channels);
        throw;
    }
    for (long c = 0; c < channels; ++c) {
        fresh[c] = static_cast<float*>(utils_f::aligned_malloc(static_cast<unsigned long>(n) * sizeof(float), 32));
        if (fresh[c] == nullptr) {
            // Only channels 0 to c - 1 exist at this point; they are released before the throw
            // because no member refers to them yet.
            for (long k = 0; k < c; ++k)
                utils_f::aligned_free(fresh[k]);
            delete[] fresh;
            std::fprintf(stderr, "slot::alloc(%ld, %ld) bad_alloc\n", n, channels);
            throw std::bad_alloc{};
        }
    }
    array = fresh;
    size = n;
    ch = channels;
    L = array[0];
    // A single channel serves as both sides, so writing through R then changes L as well.
    R = channels > 1 ? array[1] : array[0];
    mute();
}

void slot_f::free() noexcept
{
    if (size > 0 && ch > 0 && array != nullptr) {
        for (long c = 0; c < ch; ++c)
            utils_f::aligned_free(array[c]);
        delete[] array;
    }
    // Resetting the members lets a second call, such as the one from the destructor, find nothing
    // to release.
    array = nullptr;
    L = R = nullptr;
    size = ch = 0;
}

float* slot_f::c(long i) const noexcept
{
    if (ch == 0 || size == 0 || array == nullptr)
        return nullptr;
    return i >= ch ? array[0] : array[i];
}

void slot_f::mute() noexcept { mute(0, size); }

void slot_f::mute(long n) noexcept
{
    if (n < 0)
        return;
    mute(0, n);
}

void slot_f::mute(long offset, long count) noexcept
{
    if (offset < 0 || count < 0 || array == nullptr || size == 0)
        return;
    long const o = std::min(offset, size);
    // Limited against what is left after o: with size 100, offset 90 and count 50, 10 samples are
    // cleared. Comparing this way also avoids adding offset and count, which could overflow.
    long const k = std::min(count, size - o);
    for (long c = 0; c < ch; ++c)
        std::fill_n(array[c] + o, k, 0.0f);
}

} // namespace fv3
