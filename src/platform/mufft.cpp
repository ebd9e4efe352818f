#include "platform/mufft.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

// Same scheme as the double-precision transform: a bit-reversed copy, one radix-2 stage when log2 N is
// odd, then radix-4 stages whose quarters hold the DFTs of the indices 0, 2, 1 and 3 modulo 4, the
// small stages run chunk by chunk while the data are in cache. A plan has one direction, so its
// twiddles are stored already conjugated for the inverse; only the +-i rotation depends on it.

struct mufft_plan_1d {
    std::uint32_t n;
    std::uint32_t log2n;
    bool inverse;
    std::uint32_t* bit_reverse;
    // Per radix-4 stage: for k < L/4 the twiddles w^k, w^2k, w^3k as (re, im) pairs,
    // w = e^{-+2 pi i / L} by direction, computed in double and rounded once.
    float* twiddles;
};

namespace {

constexpr std::size_t alignment = 64;
constexpr std::uint32_t chunk_points = 1u << 14; // 128 KiB of floats

std::uint32_t first_radix4_length(std::uint32_t log2n) noexcept
{
    return (log2n & 1u) ? 8u : 4u;
}

void radix2_stage(float* x, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; i += 2) {
        float* a = x + 2 * i;
        float const r0 = a[0], i0 = a[1], r1 = a[2], i1 = a[3];
        a[0] = r0 + r1;
        a[1] = i0 + i1;
        a[2] = r0 - r1;
        a[3] = i0 - i1;
    }
}

template <bool inverse>
void radix4_stage(float* x, std::uint32_t n, std::uint32_t length, float const* tw) noexcept
{
    std::uint32_t const q = length / 4;
    for (std::uint32_t block = 0; block < n; block += length) {
        float* p0 = x + 2 * block;
        float* p2 = p0 + 2 * q; // holds the DFT of the indices 2 mod 4
        float* p1 = p2 + 2 * q; // 1 mod 4
        float* p3 = p1 + 2 * q;
        for (std::uint32_t k = 0; k < q; ++k) {
            float const* w = tw + 6 * k;
            float const w1r = w[0], w1i = w[1], w2r = w[2], w2i = w[3], w3r = w[4], w3i = w[5];

            float const a0r = p0[2 * k], a0i = p0[2 * k + 1];
            float const b2r = p2[2 * k], b2i = p2[2 * k + 1];
            float const b1r = p1[2 * k], b1i = p1[2 * k + 1];
            float const b3r = p3[2 * k], b3i = p3[2 * k + 1];

            float const a2r = b2r * w2r - b2i * w2i, a2i = b2r * w2i + b2i * w2r;
            float const a1r = b1r * w1r - b1i * w1i, a1i = b1r * w1i + b1i * w1r;
            float const a3r = b3r * w3r - b3i * w3i, a3i = b3r * w3i + b3i * w3r;

            float const t0r = a0r + a2r, t0i = a0i + a2i;
            float const t1r = a0r - a2r, t1i = a0i - a2i;
            float const t2r = a1r + a3r, t2i = a1i + a3i;
            float const t3r = a1r - a3r, t3i = a1i - a3i;

            p0[2 * k] = t0r + t2r;
            p0[2 * k + 1] = t0i + t2i;
            p1[2 * k] = t0r - t2r;
            p1[2 * k + 1] = t0i - t2i;
            if (inverse) { // t1 + i t3, t1 - i t3
                p2[2 * k] = t1r - t3i;
                p2[2 * k + 1] = t1i + t3r;
                p3[2 * k] = t1r + t3i;
                p3[2 * k + 1] = t1i - t3r;
            } else { // t1 - i t3, t1 + i t3
                p2[2 * k] = t1r + t3i;
                p2[2 * k + 1] = t1i - t3r;
                p3[2 * k] = t1r - t3i;
                p3[2 * k + 1] = t1i + t3r;
            }
        }
    }
}

template <bool inverse>
void run_stages(mufft_plan_1d const& plan, float* x) noexcept
{
    std::uint32_t const n = plan.n;
    std::uint32_t const chunk = n < chunk_points ? n : chunk_points;

    for (std::uint32_t c = 0; c < n; c += chunk) {
        float* data = x + 2 * c;
        if (plan.log2n & 1u)
            radix2_stage(data, chunk);
        float const* tw = plan.twiddles;
        for (std::uint32_t length = first_radix4_length(plan.log2n); length <= chunk; length *= 4) {
            radix4_stage<inverse>(data, chunk, length, tw);
            tw += 6 * (length / 4);
        }
    }

    float const* tw = plan.twiddles;
    for (std::uint32_t length = first_radix4_length(plan.log2n); length <= n; length *= 4) {
        if (length > chunk)
            radix4_stage<inverse>(x, n, length, tw);
        tw += 6 * (length / 4);
    }
}

} // namespace

extern "C" {

void* mufft_alloc(std::size_t bytes)
{
    std::size_t const rounded = (bytes + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void mufft_free(void* p)
{
    std::free(p);
}

mufft_plan_1d* mufft_create_plan_1d_c2c(unsigned N, int direction, unsigned flags)
{
    if (flags != 0 || (direction != -1 && direction != 1) || N < 4 || N > (1u << 28) || (N & (N - 1)) != 0)
        return nullptr;

    std::uint32_t log2n = 0;
    while ((1u << log2n) < N)
        ++log2n;

    std::size_t twiddle_floats = 0;
    for (std::uint32_t length = first_radix4_length(log2n); length <= N; length *= 4)
        twiddle_floats += 6 * (length / 4);

    auto* plan = static_cast<mufft_plan_1d*>(std::malloc(sizeof(mufft_plan_1d)));
    if (plan == nullptr)
        return nullptr;
    plan->n = N;
    plan->log2n = log2n;
    plan->inverse = direction == 1;
    plan->bit_reverse = static_cast<std::uint32_t*>(mufft_alloc(sizeof(std::uint32_t) * N));
    plan->twiddles = static_cast<float*>(mufft_alloc(sizeof(float) * twiddle_floats));
    if (plan->bit_reverse == nullptr || plan->twiddles == nullptr) {
        mufft_free_plan_1d(plan);
        return nullptr;
    }

    for (std::uint32_t i = 0; i < N; ++i) {
        std::uint32_t r = 0;
        for (std::uint32_t b = 0; b < log2n; ++b)
            r |= ((i >> b) & 1u) << (log2n - 1 - b);
        plan->bit_reverse[i] = r;
    }

    double const sign = static_cast<double>(direction);
    float* tw = plan->twiddles;
    for (std::uint32_t length = first_radix4_length(log2n); length <= N; length *= 4) {
        for (std::uint32_t k = 0; k < length / 4; ++k) {
            for (std::uint32_t j = 1; j <= 3; ++j) {
                double const angle = sign * 2.0 * std::numbers::pi * static_cast<double>(j * k) / static_cast<double>(length);
                *tw++ = static_cast<float>(std::cos(angle));
                *tw++ = static_cast<float>(std::sin(angle));
            }
        }
    }
    return plan;
}

void mufft_free_plan_1d(mufft_plan_1d* plan)
{
    if (plan == nullptr)
        return;
    mufft_free(plan->bit_reverse);
    mufft_free(plan->twiddles);
    std::free(plan);
}

void mufft_execute_plan_1d(mufft_plan_1d* plan, void* output, void const* input)
{
    auto const* in = static_cast<float const*>(input);
    auto* out = static_cast<float*>(output);
    std::uint32_t const* rev = plan->bit_reverse;
    for (std::uint32_t i = 0; i < plan->n; ++i) {
        std::uint32_t const j = rev[i];
        out[2 * j] = in[2 * i];
        out[2 * j + 1] = in[2 * i + 1];
    }
    if (plan->inverse)
        run_stages<true>(*plan, out);
    else
        run_stages<false>(*plan, out);
}
}
