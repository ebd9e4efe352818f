// The loops that run an all-pass over a whole run of samples, or two all-passes side by side, must give
// every bit that one call per sample gives: the same reads, writes and sums in the same order. Lines
// shorter than a run are among the cases, so that a run reads what it wrote itself. The offsets
// worked out ahead must be those of the modulation they were asked for, told apart by sign and size.

#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/delay.h"
#include "effects/dragonfly/fv3/filter_lanes.h"
#include "effects/dragonfly/fv3/lfo_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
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

// Two pairs at once, the second pair a frame behind and taking the first pair's output (a chain of
// two stages side by side), or beside it on inputs of its own.
TEST(fv3_runs, two_pairs_at_once_give_the_bits_of_each_alone)
{
    std::size_t const n = 500;
    auto const xa = noise(n, 19);
    auto const xb = noise(n, 23);
    auto const ma = sweep(n, 77.0);
    auto const mb = sweep(n, 41.0);
    for (bool const lagging : {true, false})
        for (auto const& c : lines) {
            SCOPED_TRACE(testing::Message() << (lagging ? "lagging" : "side by side") << ", size " << c.size);
            fv3::allpassm_f one[4], both[4];
            long const sizes[4] = {c.size, 40, c.size + 3, 23};
            long const mods[4] = {c.modulation, 14, c.modulation, 5};
            for (int q = 0; q < 4; ++q)
                for (auto* a : {&one[q], &both[q]}) {
                    a->setsize(sizes[q], mods[q]);
                    a->setfeedback(q % 2 == 0 ? -0.7f : 0.55f);
                    a->setdecay(q < 2 ? 1.0f : 0.93f);
                }
            // Inputs of the four lines; lagging, lines 2 and 3 take what lines 0 and 1 give.
            std::vector<float> ex[4] = {xa, xb, lagging ? xa : xb, lagging ? xb : xa};
            for (std::size_t i = 0; i < n; ++i) {
                float const g = 0.05f * ma[i];
                ex[0][i] = one[0].process(ex[0][i], ma[i]);
                ex[1][i] = one[1].process(ex[1][i], mb[i]);
                if (lagging) {
                    ex[2][i] = ex[0][i];
                    ex[3][i] = ex[1][i];
                }
                one[2].curfeedback = 0.55f + g;
                ex[2][i] = one[2].process(ex[2][i], -mb[i]);
                one[3].curfeedback = -0.7f - g;
                ex[3][i] = one[3].process(ex[3][i], ma[i]);
            }
            std::vector<float> got[4] = {xa, xb, xb, xa};
            for (std::size_t at = 0; at < n; at += run) {
                long const k = std::min<long>(run, static_cast<long>(n - at));
                read_offset o[4][run];
                for (long i = 0; i < k; ++i) {
                    o[0][i] = fv3::detail::offset_of(both[0].getmodscale(), ma[at + i]);
                    o[1][i] = fv3::detail::offset_of(both[1].getmodscale(), mb[at + i]);
                    o[2][i] = fv3::detail::offset_of(both[2].getmodscale(), -mb[at + i]);
                    o[3][i] = fv3::detail::offset_of(both[3].getmodscale(), ma[at + i]);
                }
                float const g0 = both[0].curfeedback, g1 = both[1].curfeedback;
                auto const f0 = [g0](long) { return g0; };
                auto const f1 = [g1](long) { return g1; };
                auto const f2 = [&](long i) { return 0.55f + 0.05f * ma[at + static_cast<std::size_t>(i)]; };
                auto const f3 = [&](long i) { return -0.7f - 0.05f * ma[at + static_cast<std::size_t>(i)]; };
                float* const x2 = lagging ? got[0].data() : got[2].data();
                float* const x3 = lagging ? got[1].data() : got[3].data();
                using A = fv3::allpassm_f;
                auto const p0 = A::run_part<decltype(f0)>{both[0], got[0].data() + at, o[0], fv3::detail::range_of(o[0], k), f0};
                auto const p1 = A::run_part<decltype(f1)>{both[1], got[1].data() + at, o[1], fv3::detail::range_of(o[1], k), f1};
                auto const p2 = A::run_part<decltype(f2)>{both[2], x2 + at, o[2], fv3::detail::range_of(o[2], k), f2};
                auto const p3 = A::run_part<decltype(f3)>{both[3], x3 + at, o[3], fv3::detail::range_of(o[3], k), f3};
                if (lagging)
                    A::process_run_two_pairs<true>(p0, p1, p2, p3, k);
                else
                    A::process_run_two_pairs<false>(p0, p1, p2, p3, k);
            }
            if (lagging) {
                // The chains' ends: what the second pair made of the first pair's output, in place.
                expect_same_bits(ex[2], got[0], "left chain");
                expect_same_bits(ex[3], got[1], "right chain");
            } else {
                for (int q = 0; q < 4; ++q)
                    expect_same_bits(ex[q], got[q], "line");
            }
            for (int q = 0; q < 4; ++q)
                EXPECT_EQ(both[q].curfeedback, one[q].curfeedback);
        }
}

// Where a run's reads reach none of its writes, they may all come first and the writes after.
TEST(fv3_runs, reads_made_ahead_give_the_bits_of_one_call_per_sample)
{
    std::size_t const n = 900;
    auto const x = noise(n, 29);
    // A slow, shallow sweep keeps the reads off the run's writes, as the diffusers' modulation does.
    std::vector<float> m(n);
    for (std::size_t i = 0; i < n; ++i)
        m[i] = static_cast<float>(0.4 * std::sin(6.283185307179586 * static_cast<double>(i) / 301.0));
    auto const g = noise(n, 31);
    long const sizes[4] = {617, 140, 97, 61};
    fv3::allpassm_f one[4], ahead[4];
    for (int q = 0; q < 4; ++q)
        for (auto* a : {&one[q], &ahead[q]}) {
            a->setsize(sizes[q], 14);
            a->setfeedback(-0.62f);
            a->setdecay(q == 1 ? 0.9f : 1.0f);
        }
    std::vector<float> expected[4], got[4];
    for (int q = 0; q < 4; ++q) {
        expected[q] = x;
        got[q] = x;
        for (std::size_t i = 0; i < n; ++i) {
            one[q].curfeedback = -0.62f + 0.05f * g[i];
            expected[q][i] = one[q].process(expected[q][i], q % 2 == 0 ? m[i] : -m[i]);
        }
    }
    long made_ahead = 0;
    for (std::size_t at = 0; at < n; at += run) {
        long const k = std::min<long>(run, static_cast<long>(n - at));
        read_offset o[2][run];
        for (long i = 0; i < k; ++i) {
            o[0][i] = fv3::detail::offset_of(ahead[0].getmodscale(), m[at + i]);
            o[1][i] = fv3::detail::offset_of(ahead[0].getmodscale(), -m[at + i]);
        }
        fv3::detail::offset_range const r[2] = {fv3::detail::range_of(o[0], k), fv3::detail::range_of(o[1], k)};
        auto const feedback = [&](long i) { return -0.62f + 0.05f * g[at + static_cast<std::size_t>(i)]; };
        bool clear = true;
        for (int q = 0; q < 4; ++q)
            clear = clear && ahead[q].reads_ahead_clear(r[q % 2], k);
        if (!clear) {
            for (int q = 0; q < 4; ++q)
                ahead[q].process_run(got[q].data() + at, o[q % 2], k, feedback);
            continue;
        }
        ++made_ahead;
        float z[4][run];
        fv3::allpassm_f* const four[4] = {&ahead[0], &ahead[1], &ahead[2], &ahead[3]};
        read_offset const* const offsets[4] = {o[0], o[1], o[0], o[1]};
        fv3::detail::offset_range const ranges[4] = {r[0], r[1], r[0], r[1]};
        float* const out[4] = {z[0], z[1], z[2], z[3]};
        fv3::allpassm_f::read_ahead(four, offsets, ranges, k, out);
        for (int q = 0; q < 4; ++q)
            ahead[q].process_read_run(z[q], got[q].data() + at, k, feedback);
    }
    EXPECT_GT(made_ahead, 0);
    for (int q = 0; q < 4; ++q)
        expect_same_bits(expected[q], got[q], "line");
}

// A run's taps read from the line after it must be what each frame's tap gave, also where the run
// wrote over the sample a tap wanted: lines shorter than a run, taps of the oldest sample and past
// the line's length.
TEST(fv3_runs, taps_read_after_a_run_are_those_of_each_frame)
{
    auto const x = noise(300, 37);
    for (long size : {3L, 27L, 100L}) {
        fv3::delay_f line;
        line.setsize(size);
        for (std::size_t at = 0; at < x.size(); at += run) {
            long const n = std::min<long>(run, static_cast<long>(x.size() - at));
            long const taps[] = {0, 1, 2, size - 1, size, size + 5};
            std::vector<float> frame_taps(static_cast<std::size_t>(n) * std::size(taps));
            float old[run + 4];
            for (long j = 0; j < n; ++j) {
                old[j] = line.process(x[at + static_cast<std::size_t>(j)]);
                for (std::size_t t = 0; t < std::size(taps); ++t)
                    frame_taps[t * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] = line.tap(taps[t]);
            }
            for (std::size_t t = 0; t < std::size(taps); ++t) {
                float scratch[run + 4];
                float const* view = line.taps_of_run(taps[t], old, run + 4, n, scratch);
                for (long j = 0; j < n; ++j)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(view[j]),
                              std::bit_cast<std::uint32_t>(frame_taps[t * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)]))
                        << "size " << size << ", tap " << taps[t] << ", frame " << at + static_cast<std::size_t>(j);
            }
        }
    }
}

TEST(fv3_runs, plain_all_pass_runs_give_the_bits_of_one_call_per_sample)
{
    std::size_t const n = 400;
    auto const xa = noise(n, 13);
    auto const xb = noise(n, 17);
    for (long size : {341L, 30L, 1L}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        fv3::allpass_f a1, b1, a2, b2, a3, a4;
        for (auto* a : {&a1, &b1, &a2, &b2, &a3, &a4}) {
            a->setsize(a == &b1 || a == &b2 ? size + 7 : size);
            a->setfeedback(a == &b1 || a == &b2 ? -0.6f : 0.78f);
        }
        std::vector<float> ea(n), eb(n), ga(xa), gb(xb), single(xa), longer(xa);
        for (std::size_t i = 0; i < n; ++i) {
            ea[i] = a1.process(xa[i]);
            eb[i] = b1.process(xb[i]);
        }
        for (std::size_t at = 0; at < n; at += run) {
            long const k = std::min<long>(run, static_cast<long>(n - at));
            fv3::allpass_f::process_run_pair(a2, ga.data() + at, b2, gb.data() + at, k);
            a3.process_run(single.data() + at, k);
            // A line at least as long as the run may run its frames side by side.
            if (a4.getsize() >= k)
                a4.process_run_long(longer.data() + at, k);
            else
                a4.process_run(longer.data() + at, k);
        }
        expect_same_bits(ea, longer, "frames side by side");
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

// The offsets worked out four frames at a time carry every bit of offset_of, past the floor's steps,
// for both signs, for sizes whose q leaves the range of a 32-bit whole number, and for modulations
// that are not numbers, in runs that end inside a group of four.
TEST(fv3_runs, offsets_worked_out_four_at_a_time_are_those_of_one_at_a_time)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> m = sweep(37, 11.0);
    for (float v : {-1.0f, 1.0f, -0.0f, 0.0f, 0.5f, -0.5f, 0.25f, 1e-30f, -1e-30f, 0x1p-149f, 3.0f, -3.0f})
        m.push_back(v);
    std::vector<float> const odd = {nan, 0.5f, inf, -inf, 0.1f, 0.2f, 0.3f};
    struct fill_case {
        float modscale;
        std::vector<float> const* m;
    };
    fill_case const cases[] = {{17.0f, &m}, {14.0f, &m}, {0.0f, &m}, {3.3e9f, &m}, {1e30f, &m}, {17.0f, &odd}};
    for (auto const& c : cases)
        for (float sign : {1.0f, -1.0f})
            for (long n : {1L, 3L, 4L, 5L, static_cast<long>(c.m->size())}) {
                SCOPED_TRACE(testing::Message() << "size " << c.modscale << ", sign " << sign << ", run " << n);
                n = std::min(n, static_cast<long>(c.m->size()));
                std::vector<read_offset> at(static_cast<std::size_t>(n));
                auto const k = fv3::detail::fill_offsets(c.modscale, c.m->data(), sign, n, at.data());
                for (long i = 0; i < n; ++i) {
                    auto const e = fv3::detail::offset_of(c.modscale, sign * (*c.m)[static_cast<std::size_t>(i)]);
                    ASSERT_EQ(at[static_cast<std::size_t>(i)].k, e.k) << "frame " << i;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(at[static_cast<std::size_t>(i)].eta),
                              std::bit_cast<std::uint32_t>(e.eta))
                        << "frame " << i;
                }
                auto const r = fv3::detail::range_of(at.data(), n);
                EXPECT_EQ(k.kmin, r.kmin);
                EXPECT_EQ(k.kmax, r.kmax);
            }
}

// A delay run over stretches that wrap, for lines of no samples, of one, shorter and longer than the
// run, gives what one call per sample gives, and leaves the line where those calls leave it.
TEST(fv3_runs, delay_runs_give_the_bits_of_one_call_per_sample)
{
    for (long size : {0L, 1L, 23L, 64L, 617L}) {
        SCOPED_TRACE(size);
        fv3::delay_f each, runs;
        each.setsize(size);
        runs.setsize(size);
        auto const x = noise(5 * run + 7, 3);
        std::vector<float> want(x.size()), got(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            want[i] = each.process(x[i]);
        // Runs of 1 up to past a run's length, so that the stretches start everywhere.
        for (long at = 0, n = 1; at < static_cast<long>(x.size()); at += n, n = n % 70 + 9)
            runs.process_run(x.data() + at, got.data() + at, std::min(n, static_cast<long>(x.size()) - at));
        expect_same_bits(want, got, "delay output");
        EXPECT_EQ(std::bit_cast<std::uint32_t>(each.process(0.25f)), std::bit_cast<std::uint32_t>(runs.process(0.25f)));
    }
}

// Two oscillators stepped as the lanes of one vector, past two renormalisations, give the bits of each
// stepped alone, and carry on from where those leave off.
TEST(fv3_runs, oscillators_side_by_side_give_the_bits_of_each_alone)
{
    fv3::sinelfo_f p, q, pAlone, qAlone;
    for (auto* o : {&p, &pAlone})
        o->run_at(0.9f, 48000.0f);
    for (auto* o : {&q, &qAlone})
        o->run_at(13.7f, 48000.0f);
    ASSERT_TRUE(fv3::sinelfo_pair::fits(p, q));
    fv3::sinelfo_pair both(p, q);
    for (int i = 0; i < 25000; ++i) {
        __m128 const v = both.step();
        float const left = fv3::detail::left_of(v), right = fv3::detail::right_of(v);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(left), std::bit_cast<std::uint32_t>(pAlone.step())) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(right), std::bit_cast<std::uint32_t>(qAlone.step())) << i;
    }
    both.store(p, q);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.step()), std::bit_cast<std::uint32_t>(pAlone.step()));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(q.step()), std::bit_cast<std::uint32_t>(qAlone.step()));
}

// The lanes' clamp gives std::clamp's bits for every kind of value, subnormals and NaN included.
TEST(fv3_runs, unit_clamp_of_lanes_is_that_of_the_library)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const values[] = {0.0f, -0.0f, 0.3f, -0.999f, 1.0f, -1.0f, std::nextafter(1.0f, 2.0f),
                            std::nextafter(-1.0f, -2.0f), 1.5f, -7.0f, inf, -inf, nan, -nan, 1e-40f, -1e-40f};
    for (float v : values) {
        float const got = _mm_cvtss_f32(fv3::clamp_unit_lanes(_mm_set1_ps(v)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(std::clamp(v, -1.0f, 1.0f))) << v;
    }
}
