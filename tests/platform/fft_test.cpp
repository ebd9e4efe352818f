#include "platform/mufft.h"
#include "platform/pffft_double.h"

#include "support/instruction_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using cvec = std::vector<std::complex<double>>;

cvec random_signal(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    cvec x(n);
    for (auto& v : x)
        v = {d(gen), d(gen)};
    return x;
}

// Direct sum with exact angle reduction (j k mod N) and long-double accumulation, multiplied out by
// hand (the library's complex product goes through a slow NaN-checking helper).
cvec naive_dft(cvec const& x, int sign)
{
    std::size_t const n = x.size();
    std::vector<long double> wr(n), wi(n);
    for (std::size_t k = 0; k < n; ++k) {
        long double const a = sign * 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(k) / static_cast<long double>(n);
        wr[k] = std::cos(a);
        wi[k] = std::sin(a);
    }
    cvec y(n);
    for (std::size_t k = 0; k < n; ++k) {
        long double sr = 0, si = 0;
        std::size_t index = 0;
        for (std::size_t j = 0; j < n; ++j, index = (index + k) & (n - 1)) {
            long double const xr = x[j].real(), xi = x[j].imag();
            sr += xr * wr[index] - xi * wi[index];
            si += xr * wi[index] + xi * wr[index];
        }
        y[k] = {static_cast<double>(sr), static_cast<double>(si)};
    }
    return y;
}

double relative_rms_error(cvec const& got, cvec const& want)
{
    double e = 0, r = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        e += std::norm(got[i] - want[i]);
        r += std::norm(want[i]);
    }
    return std::sqrt(e / r);
}

cvec run_pffftd(cvec const& x, pffft_direction_t direction, bool in_place)
{
    int const n = static_cast<int>(x.size());
    PFFFTD_Setup* s = pffftd_new_setup(n, PFFFT_COMPLEX);
    EXPECT_NE(s, nullptr);
    auto* in = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * x.size()));
    auto* out = in_place ? in : static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * x.size()));
    auto* work = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        in[2 * i] = x[i].real();
        in[2 * i + 1] = x[i].imag();
    }
    pffftd_transform_ordered(s, in, out, work, direction);
    cvec y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = {out[2 * i], out[2 * i + 1]};
    if (!in_place)
        pffftd_aligned_free(out);
    pffftd_aligned_free(in);
    pffftd_aligned_free(work);
    pffftd_destroy_setup(s);
    return y;
}

cvec run_mufft(cvec const& x, int direction)
{
    mufft_plan_1d* p = mufft_create_plan_1d_c2c(static_cast<unsigned>(x.size()), direction, 0);
    EXPECT_NE(p, nullptr);
    auto* in = static_cast<float*>(mufft_alloc(sizeof(float) * 2 * x.size()));
    auto* out = static_cast<float*>(mufft_alloc(sizeof(float) * 2 * x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        in[2 * i] = static_cast<float>(x[i].real());
        in[2 * i + 1] = static_cast<float>(x[i].imag());
    }
    mufft_execute_plan_1d(p, out, in);
    cvec y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = {out[2 * i], out[2 * i + 1]};
    mufft_free(in);
    mufft_free(out);
    mufft_free_plan_1d(p);
    return y;
}

// pffftd_transform_of_leading of x, zero-padded to n points.
cvec run_pffftd_of_leading(cvec const& x, std::size_t n, pffft_direction_t direction)
{
    PFFFTD_Setup* s = pffftd_new_setup(static_cast<int>(n), PFFFT_COMPLEX);
    EXPECT_NE(s, nullptr);
    auto* in = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * x.size()));
    auto* out = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * n));
    for (std::size_t i = 0; i < x.size(); ++i) {
        in[2 * i] = x[i].real();
        in[2 * i + 1] = x[i].imag();
    }
    pffftd_transform_of_leading(s, in, x.size(), out, direction);
    cvec y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = {out[2 * i], out[2 * i + 1]};
    pffftd_aligned_free(out);
    pffftd_aligned_free(in);
    pffftd_destroy_setup(s);
    return y;
}

// The first `count` points of x's transform by pffftd_transform_to_leading, the only ones it makes.
cvec run_pffftd_to_leading(cvec const& x, std::size_t count, pffft_direction_t direction)
{
    PFFFTD_Setup* s = pffftd_new_setup(static_cast<int>(x.size()), PFFFT_COMPLEX);
    EXPECT_NE(s, nullptr);
    auto* data = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        data[2 * i] = x[i].real();
        data[2 * i + 1] = x[i].imag();
    }
    pffftd_transform_to_leading(s, data, count, direction);
    cvec y(count);
    for (std::size_t i = 0; i < count; ++i)
        y[i] = {data[2 * i], data[2 * i + 1]};
    pffftd_aligned_free(data);
    pffftd_destroy_setup(s);
    return y;
}

// Through memory: GCC 12 packs the two round trips to float into one vector and drops their rounding.
cvec rounded_to_float(cvec x)
{
    for (auto& v : x) {
        float volatile const parts[2] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
        v = {parts[0], parts[1]};
    }
    return x;
}

class fft_sizes : public ::testing::TestWithParam<unsigned> {};

TEST_P(fft_sizes, pffftd_matches_the_direct_sum_both_ways_in_and_out_of_place)
{
    std::size_t const n = std::size_t{1} << GetParam();
    cvec const x = random_signal(n, GetParam());
    cvec const forward = naive_dft(x, -1);
    cvec const backward = naive_dft(x, +1);
    EXPECT_LT(relative_rms_error(run_pffftd(x, PFFFT_FORWARD, false), forward), 1e-15);
    EXPECT_LT(relative_rms_error(run_pffftd(x, PFFFT_FORWARD, true), forward), 1e-15);
    EXPECT_LT(relative_rms_error(run_pffftd(x, PFFFT_BACKWARD, false), backward), 1e-15);
    EXPECT_LT(relative_rms_error(run_pffftd(x, PFFFT_BACKWARD, true), backward), 1e-15);
}

TEST_P(fft_sizes, mufft_matches_the_direct_sum_both_ways)
{
    std::size_t const n = std::size_t{1} << GetParam();
    cvec const x = rounded_to_float(random_signal(n, GetParam() + 100));
    EXPECT_LT(relative_rms_error(run_mufft(x, -1), naive_dft(x, -1)), 3e-7);
    EXPECT_LT(relative_rms_error(run_mufft(x, +1), naive_dft(x, +1)), 3e-7);
}

// 8 to 4096 points: odd and even powers of two, below and above one cache chunk's worth of stages.
INSTANTIATE_TEST_SUITE_P(fft, fft_sizes, ::testing::Range(3u, 13u));

TEST(fft, the_smallest_pffftd_sizes_are_the_textbook_transforms)
{
    // Exact arithmetic: one and two points, and a four-point impulse at index 1 gives (1, -i, -1, i).
    EXPECT_EQ(run_pffftd({{3, -2}}, PFFFT_FORWARD, false), (cvec{{3, -2}}));
    EXPECT_EQ(run_pffftd({{1, 2}, {3, 5}}, PFFFT_FORWARD, false), (cvec{{4, 7}, {-2, -3}}));
    EXPECT_EQ(run_pffftd({0, 1, 0, 0}, PFFFT_FORWARD, false), (cvec{{1, 0}, {0, -1}, {-1, 0}, {0, 1}}));
    EXPECT_EQ(run_pffftd({0, 1, 0, 0}, PFFFT_BACKWARD, true), (cvec{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}));
}

TEST(fft, the_smallest_mufft_size_is_the_textbook_transform)
{
    // Exact arithmetic: a four-point impulse at index 1 gives (1, -i, -1, i) forward, its conjugate inverse.
    struct direction_case {
        int direction;
        cvec want;
    };
    for (auto const& c : {direction_case{-1, {{1, 0}, {0, -1}, {-1, 0}, {0, 1}}},
                          direction_case{+1, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}}})
        EXPECT_EQ(run_mufft({0, 1, 0, 0}, c.direction), c.want) << c.direction;
}

TEST(fft, round_trip_and_parseval_at_two_to_the_eighteenth)
{
    std::size_t const n = std::size_t{1} << 18;
    cvec const x = rounded_to_float(random_signal(n, 18));
    double energy = 0;
    for (auto const& v : x)
        energy += std::norm(v);

    struct precision {
        char const* name;
        cvec spectrum, back;
        double tolerance;
    };
    cvec const d_spectrum = run_pffftd(x, PFFFT_FORWARD, true);
    cvec const f_spectrum = run_mufft(x, -1);
    precision const cases[] = {
        {"double", d_spectrum, run_pffftd(d_spectrum, PFFFT_BACKWARD, false), 1e-13},
        {"single", f_spectrum, run_mufft(f_spectrum, +1), 2e-6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        double spectral_energy = 0;
        for (auto const& v : c.spectrum)
            spectral_energy += std::norm(v);
        EXPECT_NEAR(spectral_energy / (static_cast<double>(n) * energy), 1.0, c.tolerance);

        cvec scaled(n);
        for (std::size_t i = 0; i < n; ++i)
            scaled[i] = c.back[i] / static_cast<double>(n);
        EXPECT_LT(relative_rms_error(scaled, x), c.tolerance);
    }
}

// The transforms of a few leading points and to a few leading points against the full transform of
// the same points: the same value everywhere (a zero may have either sign, which == allows) and the
// same bits for the points made. Sizes below and above a cache chunk (2^13 points), odd and even
// log2 N; counts of one point, a few, a 128th (the minimum-phase designs' share), off powers of two,
// and all of them.
TEST(fft, pffftd_leading_transforms_give_the_full_transforms_values)
{
    for (unsigned log2n : {1u, 2u, 3u, 7u, 10u, 11u, 17u, 18u}) {
        std::size_t const n = std::size_t{1} << log2n;
        PFFFTD_Setup* s = pffftd_new_setup(static_cast<int>(n), PFFFT_COMPLEX);
        ASSERT_NE(s, nullptr);
        auto* padded = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * n));
        auto* full = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * n));
        auto* part = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * n));
        for (std::size_t count : {std::size_t{1}, std::size_t{3}, n / 128, n / 128 - 5, n / 16 + 1, n / 2, n}) {
            if (count < 1 || count > n)
                continue;
            cvec const x = random_signal(count, static_cast<unsigned>(log2n * 1000 + count));
            for (auto direction : {PFFFT_FORWARD, PFFFT_BACKWARD}) {
                SCOPED_TRACE(testing::Message() << "N 2^" << log2n << ", " << count << " points, direction " << direction);
                std::fill_n(padded, 2 * n, 0.0);
                for (std::size_t i = 0; i < count; ++i) {
                    padded[2 * i] = x[i].real();
                    padded[2 * i + 1] = x[i].imag();
                }
                pffftd_transform_ordered(s, padded, full, nullptr, direction);

                std::fill_n(part, 2 * n, std::numeric_limits<double>::quiet_NaN());
                pffftd_transform_of_leading(s, padded, count, part, direction);
                std::size_t differing = 0;
                for (std::size_t i = 0; i < 2 * n; ++i)
                    differing += part[i] == full[i] ? 0 : 1;
                EXPECT_EQ(differing, 0u) << "of the leading points";

                std::copy_n(padded, 2 * n, part);
                pffftd_transform_to_leading(s, part, count, direction);
                differing = 0;
                for (std::size_t i = 0; i < 2 * count; ++i)
                    differing += std::bit_cast<std::uint64_t>(part[i]) == std::bit_cast<std::uint64_t>(full[i]) ? 0 : 1;
                EXPECT_EQ(differing, 0u) << "to the leading points";
            }
        }
        pffftd_aligned_free(part);
        pffftd_aligned_free(full);
        pffftd_aligned_free(padded);
        pffftd_destroy_setup(s);
    }
}

TEST(fft, setups_exist_only_for_supported_shapes)
{
    struct pffftd_case {
        int n;
        pffft_transform_t transform;
        bool supported;
    };
    for (auto const& c : {pffftd_case{1, PFFFT_COMPLEX, true}, pffftd_case{1024, PFFFT_COMPLEX, true},
                          pffftd_case{0, PFFFT_COMPLEX, false}, pffftd_case{-8, PFFFT_COMPLEX, false},
                          pffftd_case{96, PFFFT_COMPLEX, false}, pffftd_case{1024, PFFFT_REAL, false}}) {
        PFFFTD_Setup* s = pffftd_new_setup(c.n, c.transform);
        EXPECT_EQ(s != nullptr, c.supported) << c.n;
        pffftd_destroy_setup(s);
    }

    struct mufft_case {
        unsigned n;
        int direction;
        unsigned flags;
        bool supported;
    };
    for (auto const& c : {mufft_case{4, -1, 0, true}, mufft_case{512, 1, 0, true}, mufft_case{2, -1, 0, false},
                          mufft_case{12, -1, 0, false}, mufft_case{64, 0, 0, false}, mufft_case{64, 1, 1, false}}) {
        mufft_plan_1d* p = mufft_create_plan_1d_c2c(c.n, c.direction, c.flags);
        EXPECT_EQ(p != nullptr, c.supported) << c.n;
        mufft_free_plan_1d(p);
    }
}

TEST(fft, mufft_output_is_pinned_bit_for_bit)
{
    // Every size from 4 to 2^18 points, both directions, hashed together (FNV-1a over the bits of the
    // output floats): a faster schedule or wider vectors must keep every butterfly's roundings.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned bits = 2; bits <= 18; ++bits) {
        cvec const x = rounded_to_float(random_signal(std::size_t{1} << bits, 300 + bits));
        for (int direction : {-1, +1}) {
            for (auto const& v : run_mufft(x, direction)) {
                for (double const part : {v.real(), v.imag()}) {
                    auto const word = std::bit_cast<std::uint32_t>(static_cast<float>(part));
                    for (int shift = 0; shift < 32; shift += 8) {
                        hash ^= (word >> shift) & 0xffu;
                        hash *= 0x100000001b3ull;
                    }
                }
            }
        }
    }
    EXPECT_EQ(hash, 0x2e5c2bff172ab2cdull) << "0x" << std::hex << hash;
}

TEST(fft, pffftd_output_is_pinned_bit_for_bit)
{
    // Every size from 2 to 2^18 points, both directions, hashed together (FNV-1a over the bits of the
    // output doubles): the filter designs' taps depend on every rounding, so a faster schedule or wider
    // vectors must keep each butterfly's operations.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned bits = 1; bits <= 18; ++bits) {
        cvec const x = random_signal(std::size_t{1} << bits, 500 + bits);
        for (auto direction : {PFFFT_FORWARD, PFFFT_BACKWARD}) {
            for (auto const& v : run_pffftd(x, direction, bits % 2 == 0)) {
                for (double const part : {v.real(), v.imag()}) {
                    auto const word = std::bit_cast<std::uint64_t>(part);
                    for (int shift = 0; shift < 64; shift += 8) {
                        hash ^= (word >> shift) & 0xffu;
                        hash *= 0x100000001b3ull;
                    }
                }
            }
        }
    }
    EXPECT_EQ(hash, 0xf4d372fa060c8cebull) << "0x" << std::hex << hash;
}

// Where the processor has AVX the stages run wider butterflies (four complex floats or two complex
// doubles to a vector), elsewhere the 16-byte ones; each lane runs the same operations in the same
// order, so every transform gives the same bits both ways. The pinned hashes hold only the way this
// processor runs; this holds the other way to it: the ordered transforms of every size both ways (the
// stages inside and beyond a cache chunk, the float transforms' first stage of either kind), and the
// leading transforms, whose partial stages run only some butterflies of a block.
TEST(fft, the_avx_and_the_baseline_stages_give_the_same_bits)
{
    if (!instruction_sets::wider_variants_run())
        GTEST_SKIP() << "without AVX the baseline stages are the only ones";
    struct transform {
        std::string name;
        std::function<cvec()> run;
    };
    std::vector<transform> transforms;
    // Inputs shared between a transform's two runs and its cases.
    auto const signal = [](std::size_t n, unsigned seed) { return std::make_shared<cvec const>(random_signal(n, seed)); };
    for (unsigned bits = 1; bits <= 18; ++bits) {
        std::size_t const n = std::size_t{1} << bits;
        auto const x = signal(n, 700 + bits);
        for (auto direction : {PFFFT_FORWARD, PFFFT_BACKWARD})
            transforms.push_back({"pffftd 2^" + std::to_string(bits) + " direction " + std::to_string(direction),
                                  [=] { return run_pffftd(*x, direction, bits % 2 == 0); }});
        if (bits >= 2) {
            auto const rounded = std::make_shared<cvec const>(rounded_to_float(*x));
            for (int direction : {-1, +1})
                transforms.push_back({"mufft 2^" + std::to_string(bits) + " direction " + std::to_string(direction),
                                      [=] { return run_mufft(*rounded, direction); }});
        }
    }
    for (unsigned log2n : {3u, 7u, 10u, 11u, 17u, 18u}) {
        std::size_t const n = std::size_t{1} << log2n;
        for (std::size_t count : {std::size_t{3}, n / 128 + 5, n / 16 + 1, n / 2}) {
            auto const seed = static_cast<unsigned>(log2n * 1000 + count);
            auto const leading = signal(count, seed), whole = signal(n, seed);
            std::string const shape = "pffftd 2^" + std::to_string(log2n) + ", " + std::to_string(count) + " points ";
            for (auto direction : {PFFFT_FORWARD, PFFFT_BACKWARD}) {
                std::string const way = " direction " + std::to_string(direction);
                transforms.push_back({shape + "of leading" + way,
                                      [=] { return run_pffftd_of_leading(*leading, n, direction); }});
                transforms.push_back({shape + "to leading" + way,
                                      [=] { return run_pffftd_to_leading(*whole, count, direction); }});
            }
        }
    }

    for (auto const& t : transforms) {
        SCOPED_TRACE(t.name);
        auto const [avx, baseline] = instruction_sets::widest_and_baseline(t.run);
        ASSERT_EQ(avx.size(), baseline.size());
        std::size_t differing = 0, first = 0;
        for (std::size_t i = 0; i < avx.size(); ++i) {
            for (int part = 0; part < 2; ++part) {
                auto const a = std::bit_cast<std::uint64_t>(part == 0 ? avx[i].real() : avx[i].imag());
                auto const b = std::bit_cast<std::uint64_t>(part == 0 ? baseline[i].real() : baseline[i].imag());
                if (a != b && differing++ == 0)
                    first = i;
            }
        }
        EXPECT_EQ(differing, 0u) << "of " << 2 * avx.size() << " parts, the first at point " << first;
    }
}

} // namespace
