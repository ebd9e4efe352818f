/*
 * Wraps the double-precision tables of fft_core in a C interface for complex power-of-two
 * transforms. A setup owns the tables from pffftd_new_setup until pffftd_destroy_setup, and the
 * three transforms only read them through a const reference. The direction argument picks the
 * template instantiation at each call.
 */
#include "platform/pffft_double.h"

#include "platform/fft_core.h"

#include <new>

// The PFFFT conventions over the shared transform: one setup serves both directions, so its twiddles
// are the forward ones and the backward transform runs with their conjugates.

struct PFFFTD_Setup {
    qelm::fft_core::tables<double> tables;
};

extern "C" {

void* pffftd_aligned_malloc(std::size_t bytes)
{
    return qelm::fft_core::aligned_allocate(bytes);
}

void pffftd_aligned_free(void* p)
{
    qelm::fft_core::aligned_release(p);
}

// The mask test rejects sizes that are not powers of two: 8 & 7 is 0 and passes, 12 & 11 is 8 and
// fails. N = 1 passes too.
PFFFTD_Setup* pffftd_new_setup(int N, pffft_transform_t transform)
{
    // Only the complex transform exists: the designs need nothing else.
    if (transform != PFFFT_COMPLEX || N < 1 || N > (1 << 28) || (N & (N - 1)) != 0)
        return nullptr;

    auto* setup = new (std::nothrow) PFFFTD_Setup;
    if (setup == nullptr)
        return nullptr;
    if (!setup->tables.build(static_cast<std::uint32_t>(N), -1.0)) {
        // Destroying also calls release() on tables whose build did not succeed.
        pffftd_destroy_setup(setup);
        return nullptr;
    }
    return setup;
}

void pffftd_destroy_setup(PFFFTD_Setup* setup)
{
    if (setup == nullptr)
        return;
    setup->tables.release();
    delete setup;
}

void pffftd_transform_ordered(PFFFTD_Setup* setup, double const* input, double* output, double* /*work*/,
                              pffft_direction_t direction)
{
    auto const& tables = setup->tables;
    // The reordering comes first, since the stages then work in place on output and leave it in
    // natural order.
    tables.copy_bit_reversed(input, output);
    if (direction == PFFFT_BACKWARD)
        tables.run_stages<true, true>(output);
    else
        tables.run_stages<false, false>(output);
}

void pffftd_transform_of_leading(PFFFTD_Setup* setup, double const* input, std::size_t count, double* output,
                                 pffft_direction_t direction)
{
    auto const& tables = setup->tables;
    // Clamped before narrowing: with n = 1024, a count of 2^32 + 5 gives 1024, where a plain cast
    // would wrap to 5.
    auto const points = static_cast<std::uint32_t>(count < tables.n ? count : tables.n);
    if (direction == PFFFT_BACKWARD)
        tables.transform_of_leading<true, true>(input, points, output);
    else
        tables.transform_of_leading<false, false>(input, points, output);
}

void pffftd_transform_to_leading(PFFFTD_Setup* setup, double* data, std::size_t count, pffft_direction_t direction)
{
    auto const& tables = setup->tables;
    auto const points = static_cast<std::uint32_t>(count < tables.n ? count : tables.n);
    if (direction == PFFFT_BACKWARD)
        tables.transform_to_leading<true, true>(data, points);
    else
        tables.transform_to_leading<false, false>(data, points);
}
}
