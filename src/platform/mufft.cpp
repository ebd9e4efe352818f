#include "platform/mufft.h"

#include "platform/fft_core.h"

#include <atomic>
#include <cstdint>
#include <cstring>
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

std::uint32_t reversed(std::uint32_t v, std::uint32_t bits) noexcept
{
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
    v = ((v >> 8) & 0x00ff00ffu) | ((v & 0x00ff00ffu) << 8);
    v = (v >> 16) | (v << 16);
    return v >> (32 - bits);
}

// The transform of 16 points or more with the bit reversal folded into its first stage, which can read
// the points it combines where they lie instead of from a reversed copy:
// - an even power of two starts with radix-4 blocks, the one at 4b reading the points r, r + N/2,
//   r + N/4 and r + 3N/4 (r = rev(4b));
// - an odd power starts with radix-2 pairs, the one at 2b reading r and r + N/2 (r = rev(2b)).
// Points r and r + 1 are neighbours and feed the blocks at rev(r) and rev(r) + N/2, one per lane; the
// first stage's twiddles are the same in both lanes, so each lane runs its own block's operations as
// the copied transform would. The blocks that fill one cache line are made together. The later stages
// run as they would after the copy.
template <bool conjugate, bool inverse>
void reversing_transform(qelm::fft_core::tables<float> const& t, float* out, float const* in) noexcept
{
    namespace fc = qelm::fft_core;
    using simd = fc::simd<float>;
    std::uint32_t const n = t.n;
    std::uint32_t const eighth = n / 8;
    std::uint32_t first_length = 16;
    if (t.log2n % 2 == 0) {
        // The stage's one group of twiddles, copied where no store of the stage can reach them, so
        // they stay in registers.
        alignas(16) float w[12 * fc::complex_per_vector<float>]; // stage_twiddle_count<float>(4)
        std::memcpy(w, t.twiddles, sizeof w);
        for (std::uint32_t r = 0; r < eighth; r += 2) {
            std::uint32_t const at = reversed(r, t.log2n); // rev(r + N/8) = at + 4
            for (std::uint32_t s : {r, r + eighth}) {
                auto x0 = fc::load(in + 2 * s);
                auto x2 = fc::load(in + 2 * (s + n / 2));
                auto x1 = fc::load(in + 2 * (s + n / 4));
                auto x3 = fc::load(in + 2 * (s + n / 2 + n / 4));
                fc::butterfly<float, conjugate, inverse>(x0, x2, x1, x3, w);
                float* const low = out + 2 * (at + (s == r ? 0 : 4));
                float* const high = low + n;
                fc::store(low, simd::firsts(x0, x2));
                fc::store(low + 4, simd::firsts(x1, x3));
                fc::store(high, simd::seconds(x0, x2));
                fc::store(high + 4, simd::seconds(x1, x3));
            }
        }
    } else {
        first_length = 8;
        for (std::uint32_t r = 0; r < eighth; r += 2) {
            std::uint32_t const at = reversed(r, t.log2n);
            // rev(r + N/8) = at + 4, rev(r + N/4) = at + 2, rev(r + 3N/8) = at + 6.
            std::uint32_t const sources[] = {r, r + eighth, r + 2 * eighth, r + 3 * eighth};
            std::uint32_t const places[] = {at, at + 4, at + 2, at + 6};
            for (int j = 0; j < 4; ++j) {
                auto const a = fc::load(in + 2 * sources[j]);
                auto const b = fc::load(in + 2 * (sources[j] + n / 2));
                auto const sum = a + b, difference = a - b;
                float* const low = out + 2 * places[j];
                fc::store(low, simd::firsts(sum, difference));
                fc::store(low + n, simd::seconds(sum, difference));
            }
        }
    }

    std::uint32_t const chunk = n < fc::chunk_points<float> ? n : fc::chunk_points<float>;
    float const* const later = first_length == 16 ? t.twiddles + fc::stage_twiddle_count<float>(4) : t.twiddles;
    for (std::uint32_t c = 0; c < n; c += chunk) {
        float* data = out + 2 * static_cast<std::size_t>(c);
        float const* tw = later;
        for (std::uint32_t length = first_length; length <= chunk; length *= 4) {
            fc::radix4_stage<float, conjugate, inverse>(data, chunk, length, tw);
            tw += fc::stage_twiddle_count<float>(length);
        }
    }
    float const* tw = later;
    for (std::uint32_t length = first_length; length <= n; length *= 4) {
        if (length > chunk)
            fc::radix4_stage<float, conjugate, inverse>(out, n, length, tw);
        tw += fc::stage_twiddle_count<float>(length);
    }
}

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
    auto const* in = static_cast<float const*>(input);
    if (tables.n >= 16) {
        if (plan->inverse)
            reversing_transform<true, true>(tables, out, in);
        else
            reversing_transform<false, false>(tables, out, in);
        return;
    }
    tables.copy_bit_reversed(in, out);
    if (plan->inverse)
        tables.run_stages<true, true>(out);
    else
        tables.run_stages<false, false>(out);
}
}
