#include "platform/mufft.h"

#include "platform/fft_core.h"

#include <new>

// The muFFT conventions over the shared transform: a plan has one direction, so its twiddles are
// stored already conjugated for the inverse and only the +-i rotation depends on the direction.

struct mufft_plan_1d {
    qelm::fft_core::tables<float> tables;
    bool inverse = false;
};

extern "C" {

void* mufft_alloc(std::size_t bytes)
{
    return qelm::fft_core::aligned_allocate(bytes);
}

void mufft_free(void* p)
{
    qelm::fft_core::aligned_release(p);
}

mufft_plan_1d* mufft_create_plan_1d_c2c(unsigned N, int direction, unsigned flags)
{
    if (flags != 0 || (direction != -1 && direction != 1) || N < 4 || N > (1u << 28) || (N & (N - 1)) != 0)
        return nullptr;

    auto* plan = new (std::nothrow) mufft_plan_1d;
    if (plan == nullptr)
        return nullptr;
    plan->inverse = direction == 1;
    if (!plan->tables.build(N, static_cast<double>(direction))) {
        mufft_free_plan_1d(plan);
        return nullptr;
    }
    return plan;
}

void mufft_free_plan_1d(mufft_plan_1d* plan)
{
    if (plan == nullptr)
        return;
    plan->tables.release();
    delete plan;
}

void mufft_execute_plan_1d(mufft_plan_1d* plan, void* output, void const* input)
{
    auto const& tables = plan->tables;
    auto* out = static_cast<float*>(output);
    tables.copy_bit_reversed(static_cast<float const*>(input), out);
    if (plan->inverse)
        tables.run_stages<false, true>(out);
    else
        tables.run_stages<false, false>(out);
}
}
