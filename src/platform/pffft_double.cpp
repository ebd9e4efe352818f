#include "platform/pffft_double.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>

// Radix-4 decimation in time over a bit-reversed copy (one radix-2 stage first when log2 N is odd).
// After the bit reversal the four quarters of a block of L points hold the DFTs of the subsequences
// with indices 0, 2, 1 and 3 modulo 4, which fixes the order the butterfly reads them in.
// Stages whose blocks fit in cache run block by block (all small stages over one chunk before the
// next chunk), so the 2^18-point transforms of the filter designs do not stream the whole array
// through memory once per stage.

struct PFFFTD_Setup {
    std::uint32_t n;
    std::uint32_t log2n;
    std::uint32_t* bit_reverse;
    // Per radix-4 stage, in stage order: for k < L/4 the forward twiddles w^k, w^2k, w^3k as
    // (re, im) pairs, w = e^{-2 pi i / L}.
    double* twiddles;
};

namespace {

constexpr std::size_t alignment = 64;
// Complex points per cache-resident chunk (128 KiB of doubles).
constexpr std::uint32_t chunk_points = 1u << 13;

std::uint32_t first_radix4_length(std::uint32_t log2n) noexcept
{
    return (log2n & 1u) ? 8u : 4u;
}

void radix2_stage(double* x, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; i += 2) {
        double* a = x + 2 * i;
        double const r0 = a[0], i0 = a[1], r1 = a[2], i1 = a[3];
        a[0] = r0 + r1;
        a[1] = i0 + i1;
        a[2] = r0 - r1;
        a[3] = i0 - i1;
    }
}

// One complex value per two-double vector: the multiply by a twiddle is two products and a swap, and
// twice as fast as the scalar form the compiler pairs up on its own.
typedef double double2 __attribute__((vector_size(16)));

inline double2 load(double const* p) noexcept
{
    double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, double2 v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

inline double2 swapped(double2 v) noexcept
{
    return double2{v[1], v[0]};
}

// a w from w.re in both lanes and (-w.im, w.im).
inline double2 times(double2 a, double2 w_re, double2 w_im) noexcept
{
    return a * w_re + swapped(a) * w_im;
}

template <bool inverse>
void radix4_stage(double* x, std::uint32_t n, std::uint32_t length, double const* tw) noexcept
{
    std::uint32_t const q = length / 4;
    // The backward twiddles are the conjugates of the stored forward ones.
    double2 const im_sign = inverse ? double2{1.0, -1.0} : double2{-1.0, 1.0};
    for (std::uint32_t block = 0; block < n; block += length) {
        double* p0 = x + 2 * block;
        double* p2 = p0 + 2 * q; // holds the DFT of the indices 2 mod 4
        double* p1 = p2 + 2 * q; // 1 mod 4
        double* p3 = p1 + 2 * q;
        for (std::uint32_t k = 0; k < q; ++k) {
            double const* w = tw + 6 * k;
            double2 const a0 = load(p0 + 2 * k);
            double2 const a2 = times(load(p2 + 2 * k), double2{w[2], w[2]}, double2{w[3], w[3]} * im_sign);
            double2 const a1 = times(load(p1 + 2 * k), double2{w[0], w[0]}, double2{w[1], w[1]} * im_sign);
            double2 const a3 = times(load(p3 + 2 * k), double2{w[4], w[4]}, double2{w[5], w[5]} * im_sign);
            double2 const t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
            double2 const minus_i_t3 = swapped(t3) * double2{1.0, -1.0};
            store(p0 + 2 * k, t0 + t2);
            store(p1 + 2 * k, t0 - t2);
            if (inverse) { // t1 + i t3, t1 - i t3
                store(p2 + 2 * k, t1 - minus_i_t3);
                store(p3 + 2 * k, t1 + minus_i_t3);
            } else { // t1 - i t3, t1 + i t3
                store(p2 + 2 * k, t1 + minus_i_t3);
                store(p3 + 2 * k, t1 - minus_i_t3);
            }
        }
    }
}

template <bool inverse>
void run_stages(PFFFTD_Setup const& s, double* x) noexcept
{
    std::uint32_t const n = s.n;
    if (n < 2)
        return;
    std::uint32_t const chunk = n < chunk_points ? n : chunk_points;

    for (std::uint32_t c = 0; c < n; c += chunk) {
        double* data = x + 2 * c;
        if (s.log2n & 1u)
            radix2_stage(data, chunk);
        double const* tw = s.twiddles;
        for (std::uint32_t length = first_radix4_length(s.log2n); length <= chunk; length *= 4) {
            radix4_stage<inverse>(data, chunk, length, tw);
            tw += 6 * (length / 4);
        }
    }

    double const* tw = s.twiddles;
    for (std::uint32_t length = first_radix4_length(s.log2n); length <= n; length *= 4) {
        if (length > chunk)
            radix4_stage<inverse>(x, n, length, tw);
        tw += 6 * (length / 4);
    }
}

void copy_bit_reversed(PFFFTD_Setup const& s, double const* in, double* out) noexcept
{
    std::uint32_t const* rev = s.bit_reverse;
    if (in == out) {
        for (std::uint32_t i = 0; i < s.n; ++i) {
            std::uint32_t const j = rev[i];
            if (i < j) {
                double const r = out[2 * i], im = out[2 * i + 1];
                out[2 * i] = out[2 * j];
                out[2 * i + 1] = out[2 * j + 1];
                out[2 * j] = r;
                out[2 * j + 1] = im;
            }
        }
    } else {
        for (std::uint32_t i = 0; i < s.n; ++i) {
            std::uint32_t const j = rev[i];
            out[2 * j] = in[2 * i];
            out[2 * j + 1] = in[2 * i + 1];
        }
    }
}

} // namespace

extern "C" {

void* pffftd_aligned_malloc(std::size_t bytes)
{
    std::size_t const rounded = (bytes + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void pffftd_aligned_free(void* p)
{
    std::free(p);
}

PFFFTD_Setup* pffftd_new_setup(int N, pffft_transform_t transform)
{
    // Only the complex transform exists: the designs need nothing else.
    if (transform != PFFFT_COMPLEX || N < 1 || N > (1 << 28) || (N & (N - 1)) != 0)
        return nullptr;

    auto const n = static_cast<std::uint32_t>(N);
    std::uint32_t log2n = 0;
    while ((1u << log2n) < n)
        ++log2n;

    std::size_t twiddle_doubles = 0;
    for (std::uint32_t length = first_radix4_length(log2n); length <= n; length *= 4)
        twiddle_doubles += 6 * (length / 4);

    auto* setup = static_cast<PFFFTD_Setup*>(std::malloc(sizeof(PFFFTD_Setup)));
    if (setup == nullptr)
        return nullptr;
    setup->n = n;
    setup->log2n = log2n;
    setup->bit_reverse = static_cast<std::uint32_t*>(pffftd_aligned_malloc(sizeof(std::uint32_t) * n));
    setup->twiddles = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * (twiddle_doubles + 1)));
    if (setup->bit_reverse == nullptr || setup->twiddles == nullptr) {
        pffftd_destroy_setup(setup);
        return nullptr;
    }

    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t r = 0;
        for (std::uint32_t b = 0; b < log2n; ++b)
            r |= ((i >> b) & 1u) << (log2n - 1 - b);
        setup->bit_reverse[i] = r;
    }

    double* tw = setup->twiddles;
    for (std::uint32_t length = first_radix4_length(log2n); length <= n; length *= 4) {
        for (std::uint32_t k = 0; k < length / 4; ++k) {
            for (std::uint32_t j = 1; j <= 3; ++j) {
                // j k < 3L/4 < L: the angle stays within one turn, so cos and sin are exact to an ulp.
                double const angle = -2.0 * std::numbers::pi * static_cast<double>(j * k) / static_cast<double>(length);
                *tw++ = std::cos(angle);
                *tw++ = std::sin(angle);
            }
        }
    }
    return setup;
}

void pffftd_destroy_setup(PFFFTD_Setup* setup)
{
    if (setup == nullptr)
        return;
    pffftd_aligned_free(setup->bit_reverse);
    pffftd_aligned_free(setup->twiddles);
    std::free(setup);
}

void pffftd_transform_ordered(PFFFTD_Setup* setup, double const* input, double* output, double* /*work*/,
                              pffft_direction_t direction)
{
    copy_bit_reversed(*setup, input, output);
    if (direction == PFFFT_BACKWARD)
        run_stages<true>(*setup, output);
    else
        run_stages<false>(*setup, output);
}
}
