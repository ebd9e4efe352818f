// The loops that run an all-pass over a whole run of samples, or two all-passes side by side, must give
// every bit that one call per sample gives: the same reads, writes and sums in the same order. Lines
// shorter than a run are among the cases, so that a run reads what it wrote itself. The offsets
// worked out ahead must be those of the modulation they were asked for, told apart by sign and size.

#include "effects/dragonfly/fv3/allpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using fv3::detail::read_offset;

constexpr long run = 64;

// A fixed noise in [-1, 1), and a slow sweep over the whole modulation range past both ends, so that
// reads swing ahead of the read position and back.
std::vector<float> noise(std::size_t n, std::uint32_t seed)
{
    std::vector<float> x(n);
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
    }
    return x;
}

std::vector<float> sweep(std::size_t n, double period)
{
    std::vector<float> m(n);
    for (std::size_t i = 0; i < n; ++i)
        m[i] = static_cast<float>(1.1 * std::sin(6.283185307179586 * static_cast<double>(i) / period));
    return m;
}

void expect_same_bits(std::vector<float> const& a, std::vector<float> const& b, char const* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << what << " at " << i;
}

struct line_case {
    long size, modulation;
};
// A line much longer than a run, one just longer than its swing, one shorter than a run, and one
// whose modulation size is clamped to its length.
constexpr line_case lines[] = {{617, 17}, {40, 14}, {23, 5}, {9, 30}};

TEST(fv3_runs, a_modulated_all_pass_run_gives_the_bits_of_one_call_per_sample)
{
    std::size_t const n = 700;
    auto const x = noise(n, 3);
    auto const m = sweep(n, 173.0);
    auto const g = noise(n, 5);
    for (auto const& c : lines) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", modulation " << c.modulation);
        fv3::allpassm_f by_sample, by_run;
        for (auto* a : {&by_sample, &by_run}) {
            a->setsize(c.size, c.modulation);
            a->setfeedback(0.62f);
            a->setdecay(0.97f);
        }
        std::vector<float> expected(n), got(x);
        // The feedback moves every sample, as the room's noise moves it.
        for (std::size_t i = 0; i < n; ++i) {
            by_sample.curfeedback = 0.62f + 0.1f * g[i];
            expected[i] = by_sample.process(x[i], m[i]);
        }
        for (std::size_t at = 0; at < n; at += run) {
            long const k = std::min<long>(run, static_cast<long>(n - at));
            read_offset offsets[run];
            for (long i = 0; i < k; ++i)
                offsets[i] = fv3::detail::offset_of(by_run.getmodscale(), m[at + i]);
            by_run.process_run(got.data() + at, offsets, k, [&](long i) { return 0.62f + 0.1f * g[at + i]; });
        }
        expect_same_bits(expected, got, "run");
        EXPECT_EQ(by_run.curfeedback, by_sample.curfeedback);
    }
}

TEST(fv3_runs, two_all_passes_side_by_side_give_the_bits_of_each_alone)
{
    std::size_t const n = 500;
    auto const xa = noise(n, 7);
    auto const xb = noise(n, 11);
    auto const ma = sweep(n, 91.0);
    auto const mb = sweep(n, 37.0);
    for (auto const& a_case : lines)
        for (auto const& b_case : {line_case{40, 14}, line_case{23, 5}}) {
            SCOPED_TRACE(testing::Message() << "sizes " << a_case.size << " and " << b_case.size);
            fv3::allpassm_f a1, b1, a2, b2;
            for (auto* a : {&a1, &a2}) {
                a->setsize(a_case.size, a_case.modulation);
                a->setfeedback(-0.7f);
            }
            for (auto* b : {&b1, &b2}) {
                b->setsize(b_case.size, b_case.modulation);
                b->setfeedback(0.5f);
                b->setdecay(0.9f);
            }
            std::vector<float> ea(n), eb(n), ga(xa), gb(xb);
            for (std::size_t i = 0; i < n; ++i) {
                ea[i] = a1.process(xa[i], ma[i]);
                eb[i] = b1.process(xb[i], mb[i]);
            }
            for (std::size_t at = 0; at < n; at += run) {
                long const k = std::min<long>(run, static_cast<long>(n - at));
                read_offset oa[run], ob[run];
                for (long i = 0; i < k; ++i) {
                    oa[i] = fv3::detail::offset_of(a2.getmodscale(), ma[at + i]);
                    ob[i] = fv3::detail::offset_of(b2.getmodscale(), mb[at + i]);
                }
                fv3::allpassm_f::process_run_pair(a2, ga.data() + at, oa, b2, gb.data() + at, ob, k);
            }
            expect_same_bits(ea, ga, "first");
            expect_same_bits(eb, gb, "second");
        }
}

TEST(fv3_runs, plain_all_pass_runs_give_the_bits_of_one_call_per_sample)
{
    std::size_t const n = 400;
    auto const xa = noise(n, 13);
    auto const xb = noise(n, 17);
    for (long size : {341L, 30L, 1L}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        fv3::allpass_f a1, b1, a2, b2, a3;
        for (auto* a : {&a1, &b1, &a2, &b2, &a3}) {
            a->setsize(a == &b1 || a == &b2 ? size + 7 : size);
            a->setfeedback(a == &b1 || a == &b2 ? -0.6f : 0.78f);
        }
        std::vector<float> ea(n), eb(n), ga(xa), gb(xb), single(xa);
        for (std::size_t i = 0; i < n; ++i) {
            ea[i] = a1.process(xa[i]);
            eb[i] = b1.process(xb[i]);
        }
        for (std::size_t at = 0; at < n; at += run) {
            long const k = std::min<long>(run, static_cast<long>(n - at));
            fv3::allpass_f::process_run_pair(a2, ga.data() + at, b2, gb.data() + at, k);
            a3.process_run(single.data() + at, k);
        }
        expect_same_bits(ea, ga, "pair, first");
        expect_same_bits(eb, gb, "pair, second");
        expect_same_bits(ea, single, "alone");
    }
}

TEST(fv3_runs, offsets_are_those_of_the_modulation_asked_for)
{
    auto const m = sweep(run, 29.0);
    fv3::detail::offset_table<run, 4> table;
    read_offset const* plus = table.offsets(17.0f, m.data(), 1.0f, run);
    read_offset const* minus = table.offsets(17.0f, m.data(), -1.0f, run);
    read_offset const* other_size = table.offsets(13.0f, m.data(), 1.0f, run);
    EXPECT_EQ(table.offsets(17.0f, m.data(), 1.0f, run), plus) << "a pair asked for again is shared";
    EXPECT_NE(plus, minus);
    EXPECT_NE(plus, other_size);
    for (long i = 0; i < run; ++i) {
        auto const p = fv3::detail::offset_of(17.0f, m[static_cast<std::size_t>(i)]);
        auto const q = fv3::detail::offset_of(17.0f, -m[static_cast<std::size_t>(i)]);
        auto const r = fv3::detail::offset_of(13.0f, m[static_cast<std::size_t>(i)]);
        ASSERT_EQ(plus[i].k, p.k);
        ASSERT_EQ(plus[i].eta, p.eta);
        ASSERT_EQ(minus[i].k, q.k);
        ASSERT_EQ(minus[i].eta, q.eta);
        ASSERT_EQ(other_size[i].k, r.k);
        ASSERT_EQ(other_size[i].eta, r.eta);
    }

    fv3::detail::offset_run<run> one;
    read_offset const* first = one.offsets(17.0f, m.data(), -1.0f, run);
    EXPECT_EQ(first[5].k, fv3::detail::offset_of(17.0f, -m[5]).k);
    read_offset const* resized = one.offsets(13.0f, m.data(), -1.0f, run);
    for (long i = 0; i < run; ++i)
        ASSERT_EQ(resized[i].eta, fv3::detail::offset_of(13.0f, -m[static_cast<std::size_t>(i)]).eta)
            << "a new modulation size is worked out anew";
}

} // namespace
