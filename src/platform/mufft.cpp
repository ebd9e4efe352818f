#include "platform/mufft.h"

#include "platform/fft_core.h"

#include <atomic>
#include <new>

// The muFFT conventions over the shared transform. The twiddles depend only on the size, so every plan
// of a size, forward or inverse and whatever its owner, reads one table built once for the process: an
// inverse runs the forward twiddles conjugated, which gives the bits of a table built with the opposite
// angles (the sine is odd and the cosine even to the last bit). One table instead of one per plan keeps
// the twiddles of several reverbs' transforms in cache together.

namespace {

constexpr unsigned largest_log2 = 28;

struct size_tables {
    qelm::fft_core::tables<float> forward;
};

// Built on first use, kept until the module unloads. A plan that races another for the same size builds
// its own and drops it if the other was stored first; nothing waits.
class table_registry {
public:
    ~table_registry()
    {
        for (auto& slot : slots_) {
            if (auto* t = slot.exchange(nullptr)) {
                t->forward.release();
                delete t;
            }
        }
    }

    qelm::fft_core::tables<float> const* get(unsigned log2n) noexcept
    {
        auto& slot = slots_[log2n];
        if (auto* t = slot.load(std::memory_order_acquire))
            return &t->forward;
        auto* fresh = new (std::nothrow) size_tables;
        if (fresh == nullptr)
            return nullptr;
        if (!fresh->forward.build(1u << log2n, -1.0)) {
            fresh->forward.release();
            delete fresh;
            return nullptr;
        }
        size_tables* stored = nullptr;
        if (slot.compare_exchange_strong(stored, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            return &fresh->forward;
        fresh->forward.release();
        delete fresh;
        return &stored->forward;
    }

private:
    std::atomic<size_tables*> slots_[largest_log2 + 1] = {};
};

table_registry registry;

} // namespace

struct mufft_plan_1d {
    qelm::fft_core::tables<float> const* tables = nullptr;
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
    if (flags != 0 || (direction != -1 && direction != 1) || N < 4 || N > (1u << largest_log2) || (N & (N - 1)) != 0)
        return nullptr;

    unsigned log2n = 0;
    while ((1u << log2n) < N)
        ++log2n;
    auto const* tables = registry.get(log2n);
    if (tables == nullptr)
        return nullptr;
    auto* plan = new (std::nothrow) mufft_plan_1d;
    if (plan == nullptr)
        return nullptr;
    plan->tables = tables;
    plan->inverse = direction == 1;
    return plan;
}

void mufft_free_plan_1d(mufft_plan_1d* plan)
{
    delete plan;
}

void mufft_execute_plan_1d(mufft_plan_1d* plan, void* output, void const* input)
{
    auto const& tables = *plan->tables;
    auto* out = static_cast<float*>(output);
    tables.copy_bit_reversed(static_cast<float const*>(input), out);
    if (plan->inverse)
        tables.run_stages<true, true>(out);
    else
        tables.run_stages<false, false>(out);
}
}
