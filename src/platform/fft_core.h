#pragma once

// The complex power-of-two FFT behind both C interfaces in this directory, for double and for float
// samples: pffft_double.cpp and mufft.cpp only add their own conventions on top.
//
// Radix-4 decimation in time over a bit-reversed copy (one radix-2 stage first when log2 N is odd).
// After the bit reversal the four quarters of a block of L points hold the DFTs of the subsequences
// with indices 0, 2, 1 and 3 modulo 4, which fixes the order the butterfly reads them in.
// Stages whose blocks fit in cache run block by block (all small stages over one chunk before the
// next chunk), so 2^18-point transforms do not stream the whole array through memory once per stage.
//
// The arithmetic is fixed down to the order of every rounding: the double-precision filter designs
// depend on the exact results, so any change here has to leave each butterfly's operations as they are
// (a schedule change that keeps them is fine).

#include "platform/cpu_features.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace qelm::fft_core {

constexpr std::size_t alignment = 64;

inline void* aligned_allocate(std::size_t bytes) noexcept
{
    std::size_t const rounded = (bytes + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

inline void aligned_release(void* p) noexcept
{
    std::free(p);
}

// 16-byte vectors: one complex double or two complex floats, each as (re, im) lanes.
template <typename T>
struct simd;

template <>
struct simd<double> {
    typedef double vector __attribute__((vector_size(16)));
    static vector swap_parts(vector v) noexcept { return __builtin_shufflevector(v, v, 1, 0); }
    static vector conjugate_sign() noexcept { return vector{1.0, -1.0}; }
};

template <>
struct simd<float> {
    typedef float vector __attribute__((vector_size(16)));
    static vector swap_parts(vector v) noexcept { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
    static vector conjugate_sign() noexcept { return vector{1.0f, -1.0f, 1.0f, -1.0f}; }
    // The first or second complex value of each of a and b.
    static vector firsts(vector a, vector b) noexcept { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
    static vector seconds(vector a, vector b) noexcept { return __builtin_shufflevector(a, b, 2, 3, 6, 7); }
};

template <typename T>
constexpr std::uint32_t complex_per_vector = sizeof(typename simd<T>::vector) / (2 * sizeof(T));

// Complex points per cache-resident chunk: 128 KiB of data.
template <typename T>
constexpr std::uint32_t chunk_points = (128u << 10) / (2 * sizeof(T));

// The bit reversal moves square tiles of up to 2^max_tile_bits rows by as many neighbouring points,
// whole cache lines per row, instead of one point per cache line.
constexpr std::uint32_t max_tile_bits = 4;

template <typename T>
typename simd<T>::vector load(T const* p) noexcept
{
    typename simd<T>::vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(T* p, typename simd<T>::vector v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

inline std::uint32_t first_radix4_length(std::uint32_t log2n) noexcept
{
    return (log2n & 1u) ? 8u : 4u;
}

// Twiddle values of the radix-4 stage of length L, stored as vectors ready for the multiply: per group
// of complex_per_vector values of k (k < L/4; a group smaller than that repeats k = 0), for j = 1, 2, 3
// the vector of Re w^jk in both lanes of each value and the vector of (-Im w^jk, Im w^jk).
template <typename T>
std::size_t stage_twiddle_count(std::uint32_t length) noexcept
{
    std::uint32_t const q = length / 4;
    std::uint32_t const p = complex_per_vector<T>;
    return 12u * static_cast<std::size_t>(q < p ? p : q);
}

// a w or a conj(w), with w_re = Re w in both lanes of each value and w_im = (-Im w, Im w): two products
// and a swap per complex value.
template <typename T, bool conjugate>
typename simd<T>::vector times(typename simd<T>::vector a, typename simd<T>::vector w_re,
                               typename simd<T>::vector w_im) noexcept
{
    if constexpr (conjugate)
        return a * w_re - simd<T>::swap_parts(a) * w_im;
    else
        return a * w_re + simd<T>::swap_parts(a) * w_im;
}

// One radix-4 butterfly on vectors of the quarters 0, 2, 1, 3 in place; w points at the six twiddle
// vectors. inverse picks the +i rotation, conjugate the twiddles' conjugates.
template <typename T, bool conjugate, bool inverse>
void butterfly(typename simd<T>::vector& x0, typename simd<T>::vector& x2, typename simd<T>::vector& x1,
               typename simd<T>::vector& x3, T const* w) noexcept
{
    using vector = typename simd<T>::vector;
    constexpr std::size_t lanes = sizeof(vector) / sizeof(T);
    // The tables are aligned, so the twiddles can be multiplied straight from memory.
    w = static_cast<T const*>(__builtin_assume_aligned(w, sizeof(vector)));
    vector const a0 = x0;
    vector const a2 = times<T, conjugate>(x2, load(w + 2 * lanes), load(w + 3 * lanes));
    vector const a1 = times<T, conjugate>(x1, load(w), load(w + lanes));
    vector const a3 = times<T, conjugate>(x3, load(w + 4 * lanes), load(w + 5 * lanes));
    vector const t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
    vector const minus_i_t3 = simd<T>::swap_parts(t3) * simd<T>::conjugate_sign();
    x0 = t0 + t2;
    x1 = t0 - t2;
    if constexpr (inverse) { // t1 + i t3, t1 - i t3
        x2 = t1 - minus_i_t3;
        x3 = t1 + minus_i_t3;
    } else { // t1 - i t3, t1 + i t3
        x2 = t1 + minus_i_t3;
        x3 = t1 - minus_i_t3;
    }
}

#if defined(__x86_64__)
// Where the processor runs AVX, the float stages of four or more butterflies per block take four complex
// values per vector, and the double stages of two or more two. Each lane still runs the operations of the 16-byte butterfly above in the same
// order (no fused multiply-add), so both give the same bits.

namespace wide {

typedef float vector __attribute__((vector_size(32)));
typedef float half __attribute__((vector_size(16)));

#define QELM_FFT_WIDE __attribute__((target("avx"), always_inline)) inline

QELM_FFT_WIDE vector load(float const* p) noexcept
{
    vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QELM_FFT_WIDE void store(float* p, vector v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// The 16-byte twiddle vectors of two neighbouring groups, side by side.
QELM_FFT_WIDE vector join(float const* low, float const* high) noexcept
{
    half a, b;
    std::memcpy(&a, low, sizeof a);
    std::memcpy(&b, high, sizeof b);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

QELM_FFT_WIDE vector swap_parts(vector v) noexcept
{
    return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
}

template <bool conjugate>
QELM_FFT_WIDE vector times(vector a, vector w_re, vector w_im) noexcept
{
    if constexpr (conjugate)
        return a * w_re - swap_parts(a) * w_im;
    else
        return a * w_re + swap_parts(a) * w_im;
}

// The same for doubles, two complex values per vector.
typedef double dvector __attribute__((vector_size(32)));
typedef double dhalf __attribute__((vector_size(16)));

QELM_FFT_WIDE dvector load(double const* p) noexcept
{
    dvector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QELM_FFT_WIDE void store(double* p, dvector v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

QELM_FFT_WIDE dvector join(double const* low, double const* high) noexcept
{
    dhalf a, b;
    std::memcpy(&a, low, sizeof a);
    std::memcpy(&b, high, sizeof b);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

QELM_FFT_WIDE dvector swap_parts(dvector v) noexcept
{
    return __builtin_shufflevector(v, v, 1, 0, 3, 2);
}

template <bool conjugate>
QELM_FFT_WIDE dvector times(dvector a, dvector w_re, dvector w_im) noexcept
{
    if constexpr (conjugate)
        return a * w_re - swap_parts(a) * w_im;
    else
        return a * w_re + swap_parts(a) * w_im;
}

// The butterflies k < k_end of each block (radix4_butterflies below), as many values of k at a time as
// a vector holds complex values (four floats, two doubles): the tables hold the twiddles of half as
// many values of k a group, six 16-byte vectors. k_end is a multiple of that count.
template <typename T> struct wide_vectors;
template <> struct wide_vectors<float> { using type = vector; };
template <> struct wide_vectors<double> { using type = dvector; };

template <typename T, bool conjugate, bool inverse>
__attribute__((target("avx"))) void radix4_butterflies(T* x, std::uint32_t n, std::uint32_t length, T const* tw,
                                                       std::uint32_t k_end) noexcept
{
    using wide_vector = typename wide_vectors<T>::type;
    constexpr std::uint32_t lanes = sizeof(wide_vector) / sizeof(T);
    constexpr std::uint32_t h = lanes / 2; // the values of one 16-byte twiddle vector
    constexpr std::size_t group = 6 * h;
    wide_vector sign;
    for (std::uint32_t i = 0; i < lanes; ++i)
        sign[i] = i % 2 == 0 ? T(1) : T(-1);
    std::uint32_t const q = length / 4;
    for (std::uint32_t block = 0; block < n; block += length) {
        T* p0 = x + 2 * block;
        T* p2 = p0 + 2 * q;
        T* p1 = p2 + 2 * q;
        T* p3 = p1 + 2 * q;
        T const* w = tw;
        for (std::uint32_t k = 0; k < k_end; k += h, w += 2 * group) {
            wide_vector const a0 = load(p0 + 2 * k);
            wide_vector const a2 = times<conjugate>(load(p2 + 2 * k), join(w + 2 * h, w + group + 2 * h), join(w + 3 * h, w + group + 3 * h));
            wide_vector const a1 = times<conjugate>(load(p1 + 2 * k), join(w, w + group), join(w + h, w + group + h));
            wide_vector const a3 = times<conjugate>(load(p3 + 2 * k), join(w + 4 * h, w + group + 4 * h), join(w + 5 * h, w + group + 5 * h));
            wide_vector const t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
            wide_vector const minus_i_t3 = swap_parts(t3) * sign;
            store(p0 + 2 * k, t0 + t2);
            store(p1 + 2 * k, t0 - t2);
            if constexpr (inverse) {
                store(p2 + 2 * k, t1 - minus_i_t3);
                store(p3 + 2 * k, t1 + minus_i_t3);
            } else {
                store(p2 + 2 * k, t1 + minus_i_t3);
                store(p3 + 2 * k, t1 - minus_i_t3);
            }
        }
    }
}

#undef QELM_FFT_WIDE

} // namespace wide
#endif

template <typename T, bool conjugate, bool inverse>
void radix4_butterflies(T* x, std::uint32_t n, std::uint32_t length, T const* tw, std::uint32_t k_end) noexcept;

template <typename T, bool conjugate, bool inverse>
void radix4_stage(T* x, std::uint32_t n, std::uint32_t length, T const* tw) noexcept
{
    using vector = typename simd<T>::vector;
    constexpr std::uint32_t p = complex_per_vector<T>;
    std::uint32_t const q = length / 4;
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, float>) {
        if (q >= 4 && avx_usable) {
            wide::radix4_butterflies<float, conjugate, inverse>(x, n, length, tw, q);
            return;
        }
    }
#endif

    if constexpr (p == 2) {
        if (q == 1) {
            // Four points per block: two blocks side by side fill the vectors. A lone block (N = 4) pairs
            // with itself and is written twice.
            for (std::uint32_t block = 0; block < n; block += 8) {
                T* u = x + 2 * block;
                T* v = block + 4 < n ? u + 8 : u;
                vector const u01 = load(u), u23 = load(u + 4), v01 = load(v), v23 = load(v + 4);
                vector x0 = simd<T>::firsts(u01, v01), x2 = simd<T>::seconds(u01, v01);
                vector x1 = simd<T>::firsts(u23, v23), x3 = simd<T>::seconds(u23, v23);
                butterfly<T, conjugate, inverse>(x0, x2, x1, x3, tw);
                store(v, simd<T>::seconds(x0, x2));
                store(v + 4, simd<T>::seconds(x1, x3));
                store(u, simd<T>::firsts(x0, x2));
                store(u + 4, simd<T>::firsts(x1, x3));
            }
            return;
        }
    }

    radix4_butterflies<T, conjugate, inverse>(x, n, length, tw, q);
}

// The butterflies k < k_end of each block of the stage of length L (k_end <= L/4, a multiple of the
// values per vector), each with the operations radix4_stage gives it.
template <typename T, bool conjugate, bool inverse>
void radix4_butterflies(T* x, std::uint32_t n, std::uint32_t length, T const* tw, std::uint32_t k_end) noexcept
{
    using vector = typename simd<T>::vector;
    constexpr std::uint32_t p = complex_per_vector<T>;
    constexpr std::size_t lanes = sizeof(vector) / sizeof(T);
    std::uint32_t const q = length / 4;
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, double>) {
        if (k_end % 2 == 0 && avx_usable) {
            wide::radix4_butterflies<double, conjugate, inverse>(x, n, length, tw, k_end);
            return;
        }
    }
#endif
    for (std::uint32_t block = 0; block < n; block += length) {
        T* p0 = x + 2 * block;
        T* p2 = p0 + 2 * q; // holds the DFT of the indices 2 mod 4
        T* p1 = p2 + 2 * q; // 1 mod 4
        T* p3 = p1 + 2 * q;
        T const* w = tw;
        for (std::uint32_t k = 0; k < k_end; k += p, w += 6 * lanes) {
            vector x0 = load(p0 + 2 * k), x2 = load(p2 + 2 * k), x1 = load(p1 + 2 * k), x3 = load(p3 + 2 * k);
            butterfly<T, conjugate, inverse>(x0, x2, x1, x3, w);
            store(p0 + 2 * k, x0);
            store(p2 + 2 * k, x2);
            store(p1 + 2 * k, x1);
            store(p3 + 2 * k, x3);
        }
    }
}

template <typename T>
void radix2_stage(T* x, std::uint32_t n) noexcept
{
    for (std::uint32_t i = 0; i < n; i += 2) {
        T* a = x + 2 * i;
        T const r0 = a[0], i0 = a[1], r1 = a[2], i1 = a[3];
        a[0] = r0 + r1;
        a[1] = i0 + i1;
        a[2] = r0 - r1;
        a[3] = i0 - i1;
    }
}

// Tables of one transform size. build allocates; nothing else does.
template <typename T>
struct tables {
    std::uint32_t n = 0;
    std::uint32_t log2n = 0;
    // The index bits are (row, middle, column) with tile_bits row and column bits; reversing them
    // reverses each part and swaps row and column.
    std::uint32_t tile_bits = 0;
    std::uint32_t tile_reverse[1u << max_tile_bits] = {};
    std::uint32_t* middle_reverse = nullptr;
    // Per radix-4 stage in stage order, stage_twiddle_count values each, w = e^{angle_sign 2 pi i / L}
    // computed in double and rounded once.
    T* twiddles = nullptr;

    // n a power of two; false when memory runs out (release still has to be called).
    bool build(std::uint32_t size, double angle_sign) noexcept
    {
        n = size;
        log2n = 0;
        while ((1u << log2n) < n)
            ++log2n;
        tile_bits = log2n / 2 < max_tile_bits ? log2n / 2 : max_tile_bits;
        std::uint32_t const middle_bits = log2n - 2 * tile_bits;

        std::size_t twiddle_count = 0;
        for (std::uint32_t length = first_radix4_length(log2n); length <= n; length *= 4)
            twiddle_count += stage_twiddle_count<T>(length);

        middle_reverse = static_cast<std::uint32_t*>(aligned_allocate(sizeof(std::uint32_t) << middle_bits));
        twiddles = static_cast<T*>(aligned_allocate(sizeof(T) * twiddle_count));
        if (middle_reverse == nullptr || twiddles == nullptr)
            return false;

        for (std::uint32_t i = 0; i < (1u << tile_bits); ++i)
            tile_reverse[i] = reverse_bits(i, tile_bits);
        for (std::uint32_t i = 0; i < (1u << middle_bits); ++i)
            middle_reverse[i] = reverse_bits(i, middle_bits);

        constexpr std::uint32_t p = complex_per_vector<T>;
        T* tw = twiddles;
        for (std::uint32_t length = first_radix4_length(log2n); length <= n; length *= 4) {
            std::uint32_t const q = length / 4;
            for (std::uint32_t group = 0; group < (q < p ? 1 : q / p); ++group) {
                for (std::uint32_t j = 1; j <= 3; ++j) {
                    T cosines[p], sines[p];
                    for (std::uint32_t lane = 0; lane < p; ++lane) {
                        std::uint32_t const k = (group * p + lane) & (q - 1);
                        // j k < 3L/4 < L: the angle stays within one turn, so cos and sin are exact to
                        // an ulp.
                        double const angle = angle_sign * 2.0 * std::numbers::pi * static_cast<double>(j * k)
                            / static_cast<double>(length);
                        cosines[lane] = static_cast<T>(std::cos(angle));
                        sines[lane] = static_cast<T>(std::sin(angle));
                    }
                    for (std::uint32_t lane = 0; lane < p; ++lane) {
                        *tw++ = cosines[lane];
                        *tw++ = cosines[lane];
                    }
                    for (std::uint32_t lane = 0; lane < p; ++lane) {
                        *tw++ = -sines[lane];
                        *tw++ = sines[lane];
                    }
                }
            }
        }
        return true;
    }

    void release() noexcept
    {
        aligned_release(middle_reverse);
        aligned_release(twiddles);
        middle_reverse = nullptr;
        twiddles = nullptr;
    }

    // out = in in bit-reversed order; in and out are the same buffer or do not overlap. A tile goes
    // through a small buffer, read and written row by row, so no cache line has to stay for a tile.
    void copy_bit_reversed(T const* in, T* out) const noexcept
    {
        if constexpr (std::is_same_v<T, float>) {
            if (in != out && tile_bits == max_tile_bits) {
                copy_bit_reversed_pairs(in, out);
                return;
            }
        }
        constexpr std::uint32_t tile_values = 2u << (2 * max_tile_bits);
        std::uint32_t const side = 1u << tile_bits;
        std::uint32_t const middle_bits = log2n - 2 * tile_bits;
        std::uint32_t const row_shift = middle_bits + tile_bits;
        // The tile at middle into buffer, each point where it goes in the tile at the reversed middle.
        auto gather = [&](T const* from, std::uint32_t middle, T* buffer) {
            for (std::uint32_t row = 0; row < side; ++row) {
                T const* source = from + 2 * static_cast<std::size_t>((row << row_shift) | (middle << tile_bits));
                for (std::uint32_t column = 0; column < side; ++column)
                    std::memcpy(buffer + 2 * ((tile_reverse[column] << tile_bits) | tile_reverse[row]),
                                source + 2 * column, 2 * sizeof(T));
            }
        };
        auto scatter = [&](T const* buffer, std::uint32_t middle, T* to) {
            for (std::uint32_t row = 0; row < side; ++row)
                std::memcpy(to + 2 * static_cast<std::size_t>((row << row_shift) | (middle << tile_bits)),
                            buffer + 2 * (row << tile_bits), 2 * sizeof(T) << tile_bits);
        };

        alignas(alignment) T first[tile_values];
        alignas(alignment) T second[tile_values];
        for (std::uint32_t middle = 0; middle < (1u << middle_bits); ++middle) {
            std::uint32_t const reversed = middle_reverse[middle];
            if (in != out) {
                gather(in, middle, first);
                scatter(first, reversed, out);
            } else if (reversed >= middle) { // else swapped with the tile of reversed already
                gather(out, middle, first);
                if (reversed != middle) {
                    gather(out, reversed, second);
                    scatter(second, middle, out);
                }
                scatter(first, reversed, out);
            }
        }
    }

    // The same for float tiles of 16 x 16 points copied to another buffer. Reversing 4 bits maps rows r
    // and r + 8 (r < 8) of a tile to neighbouring columns of its mirror tile, and neighbouring columns c
    // and c + 1 (c even) to its rows rev(c) and rev(c) + 8, so each 2 x 2 block of points is two vector
    // loads, two shuffles and two vector stores into the small buffer; the buffer's rows then go out
    // whole. (The rows of a tile lie a multiple of 4 KiB apart, in one set of the first-level cache:
    // reading or writing them all at once would evict them before they are used up.)
    void copy_bit_reversed_pairs(float const* in, float* out) const noexcept
    {
        static_assert(max_tile_bits == 4);
        using vector = typename simd<float>::vector;
        constexpr std::uint32_t side = 1u << max_tile_bits;
        std::uint32_t const middle_bits = log2n - 2 * tile_bits;
        std::size_t const row_floats = std::size_t{2} << (middle_bits + tile_bits);
        alignas(alignment) float buffer[2 * side * side];
        for (std::uint32_t middle = 0; middle < (1u << middle_bits); ++middle) {
            float const* const from = in + 2 * (std::size_t{middle} << tile_bits);
            for (std::uint32_t r = 0; r < side / 2; ++r) {
                float const* const upper = from + r * row_floats;
                float const* const lower = upper + side / 2 * row_floats;
                std::uint32_t const column = tile_reverse[r];
                for (std::uint32_t c = 0; c < side; c += 2) {
                    vector const a = load(upper + 2 * c);
                    vector const b = load(lower + 2 * c);
                    float* const row = buffer + 2 * side * tile_reverse[c] + 2 * column;
                    store(row, simd<float>::firsts(a, b));
                    store(row + side * side, simd<float>::seconds(a, b));
                }
            }
            float* const to = out + 2 * (std::size_t{middle_reverse[middle]} << tile_bits);
            for (std::uint32_t row = 0; row < side; ++row)
                for (std::uint32_t f = 0; f < 2 * side; f += 4)
                    store(to + row * row_floats + f, load(buffer + 2 * side * row + f));
        }
    }

    // The transform of data already in bit-reversed order, in place. inverse picks the sign of the
    // exponent relative to the twiddles' (the +i rotation); conjugate runs with the twiddles' conjugates.
    template <bool conjugate, bool inverse>
    void run_stages(T* x) const noexcept
    {
        if (n < 2)
            return;
        std::uint32_t const chunk = n < chunk_points<T> ? n : chunk_points<T>;

        for (std::uint32_t c = 0; c < n; c += chunk) {
            T* data = x + 2 * static_cast<std::size_t>(c);
            if (log2n & 1u)
                radix2_stage(data, chunk);
            T const* tw = twiddles;
            for (std::uint32_t length = first_radix4_length(log2n); length <= chunk; length *= 4) {
                radix4_stage<T, conjugate, inverse>(data, chunk, length, tw);
                tw += stage_twiddle_count<T>(length);
            }
        }

        T const* tw = twiddles;
        for (std::uint32_t length = first_radix4_length(log2n); length <= n; length *= 4) {
            if (length > chunk)
                radix4_stage<T, conjugate, inverse>(x, n, length, tw);
            tw += stage_twiddle_count<T>(length);
        }
    }

    // The forward or backward transform of the `count` points at `in` followed by zeros up to n, into
    // out (which must not overlap in). Every value equals the full transform's of the zero-padded
    // input, but an exact zero may differ in sign. After the bit reversal the inputs sit at multiples
    // of the spacing n / 2^ceil(log2 count), so each block of the stages up to that length holds at
    // most one of them, and those stages would only copy it over their block: the copies are made
    // directly and only the later stages run.
    template <bool conjugate, bool inverse>
    void transform_of_leading(T const* in, std::uint32_t count, T* out) const noexcept
    {
        std::uint32_t bits = 0;
        while ((1u << bits) < count)
            ++bits;
        std::uint32_t const spacing = bits >= log2n ? 1u : n >> bits;
        // The longest stage whose blocks fit between two inputs.
        std::uint32_t spread = 1;
        if ((log2n & 1u) && spacing >= 2)
            spread = 2;
        for (std::uint32_t length = first_radix4_length(log2n); length <= spacing; length *= 4)
            spread = length;
        if (spread == 1) {
            std::memset(out, 0, 2 * sizeof(T) * n);
            std::memcpy(out, in, 2 * sizeof(T) * count);
            copy_bit_reversed(out, out);
            run_stages<conjugate, inverse>(out);
            return;
        }
        std::uint32_t const slots = n / spacing;
        for (std::uint32_t slot = 0; slot < slots; ++slot) {
            std::uint32_t const j = reverse_bits(slot, log2n - reverse_width(spacing));
            T* const block = out + 2 * static_cast<std::size_t>(slot) * spacing;
            if (j < count) {
                T const re = in[2 * j], im = in[2 * j + 1];
                for (std::uint32_t i = 0; i < spread; ++i) {
                    block[2 * i] = re;
                    block[2 * i + 1] = im;
                }
                std::memset(block + 2 * spread, 0, 2 * sizeof(T) * (spacing - spread));
            } else {
                std::memset(block, 0, 2 * sizeof(T) * spacing);
            }
        }
        run_stages_between<conjugate, inverse>(out, spread, n);
    }

    // The transform of the n points at x in place, of which only the first `count` come out right
    // (the rest are left undefined): only the butterflies that reach them run, each with its own
    // operations, so those outputs are the full transform's bits.
    template <bool conjugate, bool inverse>
    void transform_to_leading(T* x, std::uint32_t count) const noexcept
    {
        copy_bit_reversed(x, x);
        // Whole vectors of butterflies, of two values of k where the stages run them in pairs.
        constexpr std::uint32_t p = complex_per_vector<T> < 2 ? 2 : complex_per_vector<T>;
        run_stages_between<conjugate, inverse>(x, 1, (count + p - 1) / p * p);
    }

private:
    // log2 of a power of two.
    static std::uint32_t reverse_width(std::uint32_t power) noexcept
    {
        std::uint32_t b = 0;
        while ((1u << b) < power)
            ++b;
        return b;
    }

    // The stages of length above `after` (1: all), each limited to its butterflies k < k_limit; the
    // same schedule as run_stages.
    template <bool conjugate, bool inverse>
    void run_stages_between(T* x, std::uint32_t after, std::uint32_t k_limit) const noexcept
    {
        if (n < 2)
            return;
        std::uint32_t const chunk = n < chunk_points<T> ? n : chunk_points<T>;
        auto stage = [&](T* data, std::uint32_t points, std::uint32_t length, T const* tw) {
            std::uint32_t const q = length / 4;
            if (q <= k_limit)
                radix4_stage<T, conjugate, inverse>(data, points, length, tw);
            else
                radix4_butterflies<T, conjugate, inverse>(data, points, length, tw, k_limit);
        };
        for (std::uint32_t c = 0; c < n; c += chunk) {
            T* data = x + 2 * static_cast<std::size_t>(c);
            if ((log2n & 1u) && after < 2)
                radix2_stage(data, chunk);
            T const* tw = twiddles;
            for (std::uint32_t length = first_radix4_length(log2n); length <= chunk; length *= 4) {
                if (length > after)
                    stage(data, chunk, length, tw);
                tw += stage_twiddle_count<T>(length);
            }
        }
        T const* tw = twiddles;
        for (std::uint32_t length = first_radix4_length(log2n); length <= n; length *= 4) {
            if (length > chunk && length > after)
                stage(x, n, length, tw);
            tw += stage_twiddle_count<T>(length);
        }
    }

    static std::uint32_t reverse_bits(std::uint32_t v, std::uint32_t bits) noexcept
    {
        std::uint32_t r = 0;
        for (std::uint32_t b = 0; b < bits; ++b)
            r |= ((v >> b) & 1u) << (bits - 1 - b);
        return r;
    }
};

} // namespace qelm::fft_core
