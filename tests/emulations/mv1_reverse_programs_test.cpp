// MV1's reverse programs 60 to 63 on one device sample at a time, as the runners dispatch them: an
// impulse through the bank (each tap at its delay with its group's gain), the chains and the direct tap
// on both engines, the bank's truncated terms, program 63's feedback, the cubic kind's one word newer,
// the float network against a model in double and against the integer engine, every modulated read
// with its slot and tap instance, the stores and their limits, silence, and blocks of any size through
// the runner.

#include "emulations/mv1/reverse_network.h"

#include "emulations/mv1_program_rig.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <vector>

namespace qelm::sarvek {
namespace {

constexpr std::uint8_t allpass_kind = allpass_modtype, cubic_kind = 8, linear_kind = 16, hold_kind = hold_modtype;
constexpr std::array<std::uint8_t, 4> every_kind{allpass_kind, cubic_kind, linear_kind, hold_kind};
constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;

// Each program as its listing gives it: the bank's length factors in reading order, the sizes of its five
// gain groups (+1/32, -1/16, +1/8, -1/4, +1/2 in that order), the direct tap and the tap instances it
// calls. The LFO output of a bank tap follows from its rank by length: ~1, 2, ~3, 0, over and over.
struct reverse_listing {
    int number;
    std::vector<std::uint32_t> bank;
    std::array<std::size_t, 5> groups;
    std::uint32_t direct_n;
    char const* calls;
};

std::vector<reverse_listing> const listings{
    {60,
     {326,   466,   824,   1068,  1522,  1750,  2868,  2238,  3724,  2130,  3110, 3484,  2466,  4092,  4298,
      5746,  4886,  6242,  5442,  4512,  6072,  5158,  6534,  6902,  7138,  8984, 7778,  8068,  8304,  9698,
      7450,  9112,  9454,  8514,  10068, 11674, 10470, 10842, 12318, 11518, 10258, 12070, 11068, 12446, 12892},
     {9, 10, 11, 9, 6},
     14062,
     "T(4440, 346, 0) \xC3\x97" "2, T(0, 14062, 2), T(4022, 150, 0) \xC3\x97" "2, T(3868, 266, 2) \xC3\x97" "2, "
     "T(0, 14062, 2)"},
    {61,
     {326,   466,   824,   1068,  1522,  1750,  5442,  2238,  2466,  2868,  4886,  3484,  3724,  4092,  4298,  4512,
      3110,  5158,  2130,  5746,  6072,  8304,  6534,  6902,  8984,  7450,  7778,  8068,  6242,  8514,  7138,  9112,
      9454,  9698,  11674, 10258, 10470, 10842, 12318, 11518, 10068, 12070, 11068, 12446, 12892, 13068, 16068, 13718,
      14078, 15472, 14442, 14878, 15068, 14252, 15782, 13564, 16292, 16556, 16894, 17130, 17400},
     {13, 13, 13, 13, 9},
     18750,
     "T(4440, 346, 0) \xC3\x97" "2, T(0, 18750, 2), T(4022, 150, 0) \xC3\x97" "2, T(3868, 266, 2) \xC3\x97" "2, "
     "T(0, 18750, 2)"},
    {62,
     {326,   466,   824,   1068,  1522,  1750,  2130,  2238,  2466,  2868,  5158,  3484,  3724,  6072,  4298,  4512,
      4886,  3110,  5442,  5746,  4092,  6242,  6534,  6902,  7138,  10068, 7778,  8068,  9454,  8514,  8984,  9112,
      8304,  9698,  7450,  10258, 10470, 10842, 11068, 11518, 13718, 12070, 12318, 12446, 14252, 13068, 13564, 11674,
      14078, 12892, 14442, 14878, 15068, 15472, 15782, 16068, 18430, 16556, 16894, 17130, 19026, 17770, 18024, 18342,
      16292, 18898, 17400, 19530, 19734, 20092, 20220, 20570, 20856, 21156, 21468, 21630, 22046, 22370, 22508},
     {15, 15, 16, 16, 17},
     23436,
     "T(4440, 346, 2) \xC3\x97" "2, T(0, 23436, 0), T(4022, 150, 2) \xC3\x97" "2, T(3868, 266, 0) \xC3\x97" "2, "
     "T(0, 23436, 0)"},
    {63,
     {2130,  2238,  2466,  2868,  3110,  3484,  3724,  4092,  7138,  4512,  4886,  6242,  5442,  5746,  6072,  5158,
      6534,  6902,  4298,  7450,  7778,  8068,  8304,  8514,  8984,  9112,  9454,  9698,  12070, 10258, 10470, 12446,
      11068, 11518, 11674, 10068, 12318, 10842, 12892, 13068, 13564, 13718, 14078, 14252, 14442, 17130, 15068, 15472,
      15782, 18430, 16292, 16556, 16894, 14878, 17400, 17770, 18024, 18342, 16068, 18898, 19026, 19530, 19734, 20092,
      20220, 20570, 24148, 21156, 21468, 23430, 22046, 22370, 22508, 22958, 23092, 21630, 23694, 20856, 24224, 24558,
      24830, 25032, 25492, 25630, 26092, 26434, 26756, 27068},
     {13, 20, 19, 20, 16},
     28000,
     "T(4440, 346, ~3) \xC3\x97" "2, T(0, 28000, ~1), T(4022, 150, ~3) \xC3\x97" "2, T(3868, 266, ~1) \xC3\x97" "2, "
     "T(0, 28000, ~1)"},
};

reverse_listing const& listing(int number)
{
    return listings[static_cast<std::size_t>(number - 60)];
}

// Row j's gain as a signed divisor (+32 for +1/32), from the group it falls in.
int row_divisor(reverse_listing const& p, std::size_t j)
{
    constexpr std::array<int, 5> divisors{32, -16, 8, -4, 2};
    std::size_t end = 0;
    for (std::size_t g = 0; g < 5; ++g) {
        end += p.groups[g];
        if (j < end)
            return divisors[g];
    }
    return 0;
}

// Row j's tap: its LFO output by its rank among the bank's lengths.
tap row_tap(reverse_listing const& p, std::size_t j)
{
    auto const rank = static_cast<std::size_t>(std::ranges::count_if(p.bank, [&](std::uint32_t n) { return n < p.bank[j]; }));
    constexpr std::array<std::uint8_t, 4> cycle{1, 2, 3, 0};
    std::uint8_t const k = cycle[rank % 4];
    return {p.bank[j], 0, k, k % 2 == 1};
}

template <class Word>
using reverse_rig = out_of_line_rig<Word>;

// `x` at sample 0, then silence: the outputs and the bank word M[22] of every sample.
template <class Word>
struct response {
    std::vector<output_pair<tap_sample<Word>>> out;
    std::vector<tap_sample<Word>> bank;
};

template <class Word>
response<Word> impulse_response(reverse_rig<Word>& b, tap_sample<Word> x, std::size_t samples)
{
    response<Word> r;
    for (std::size_t t = 0; t < samples; ++t) {
        r.out.push_back(b.step(t == 0 ? x : tap_sample<Word>{}));
        r.bank.push_back(b.last(22));
    }
    return r;
}

std::size_t length(std::uint64_t size, std::uint32_t n)
{
    return line_length(size, n);
}

// The first sample at which |left| reaches `level`.
template <class Word>
std::size_t first_reaching(response<Word> const& r, tap_sample<Word> level)
{
    for (std::size_t t = 0; t < r.out.size(); ++t)
        if (std::abs(r.out[t].left) >= level)
            return t;
    return r.out.size();
}

// 16 bits, depth 0, hold: an impulse x reaches the bank word at each tap's delay L(N) with x / 32, -x / 16,
// x / 8, -x / 4 or x / 2 by the tap's group (taps of one delay add), and nowhere else; the outputs first
// at L(N1) + L(4) with -x / 512; the direct tap brings x itself back at L(direct), over the chains' tails.
// Program 63's bank word also carries its feedback from its first output on, so its word is checked
// only before that.
TEST(mv1_reverse_programs, an_impulse_passes_each_bank_tap_once_and_comes_back_whole)
{
    struct row {
        int number;
        std::uint64_t size;
        std::int32_t x;
        std::size_t first; // first output sample, -x / 512 there
    };
    for (row const& r : std::array<row, 12>{{
             {60, size_100, 16384, 165}, {60, size_25, 16384, 41}, {60, size_200, 16384, 330},
             {61, size_100, 32767, 165}, {61, size_25, 32767, 41}, {61, size_200, 32767, 330},
             {62, size_100, 32767, 165}, {62, size_25, 32767, 41}, {62, size_200, 32767, 330},
             {63, size_100, 16384, 1067}, {63, size_25, 16384, 267}, {63, size_200, 16384, 2134},
         }}) {
        SCOPED_TRACE(testing::Message() << "program " << r.number << " size " << r.size);
        auto const& p = listing(r.number);
        std::size_t const direct = length(r.size, p.direct_n);
        reverse_rig<std::int16_t> b(r.number, hold_kind, r.size, r.number == 61 ? 0xffffff00u : 40000);
        auto const res = impulse_response(b, r.x, direct + 1);

        for (std::size_t t = 0; t < r.first; ++t)
            ASSERT_TRUE(res.out[t].left == 0 && res.out[t].right == 0) << t;
        EXPECT_EQ(res.out[r.first].left, -(r.x / 512));
        EXPECT_EQ(res.out[r.first].right, -(r.x / 512));

        std::map<std::size_t, std::int32_t> expected;
        for (std::size_t j = 0; j < p.bank.size(); ++j) {
            int const d = row_divisor(p, j);
            expected[length(r.size, p.bank[j])] += (d < 0 ? -1 : 1) * (r.x / std::abs(d));
        }
        std::size_t const checked = r.number == 63 ? r.first : res.bank.size();
        std::size_t hits = 0;
        for (std::size_t t = 0; t < checked; ++t) {
            auto const at = expected.find(t);
            ASSERT_EQ(res.bank[t], at == expected.end() ? 0 : at->second) << t;
            hits += res.bank[t] != 0;
        }
        if (r.number == 60) {
            EXPECT_EQ(hits, 45u); // 45 distinct delays at each size
        }
        EXPECT_EQ(first_reaching(res, r.x / 2), direct);
        EXPECT_GE(res.out[direct].right, r.x / 2);
    }
}

// The values at 100 % size: the direct tap over the chains' tails, program 62's loudest left output
// before it and its last output, program 63's bank word (its last tap, and its feedback from the left
// output of the same sample).
TEST(mv1_reverse_programs, the_impulse_values_at_full_size)
{
    {
        reverse_rig<std::int16_t> b(60);
        auto const r = impulse_response(b, 16384, 7032);
        EXPECT_EQ(r.out[7031].left, 16397);
        EXPECT_EQ(r.out[7031].right, 16383);
    }
    {
        reverse_rig<std::int16_t> b(61);
        auto const r = impulse_response(b, 32767, 9376);
        EXPECT_EQ(r.out[165].left, -63);
        EXPECT_EQ(r.out[165].right, -63);
        for (std::size_t t : {166, 167}) {
            EXPECT_TRUE(r.out[t].left == 0 && r.out[t].right == 0) << t;
        }
        EXPECT_EQ(r.out[9375].left, 32859); // beyond 16 bits: the outputs are not limited
        EXPECT_EQ(r.out[9375].right, 32872);
    }
    {
        reverse_rig<std::int16_t> b(62);
        auto const r = impulse_response(b, 32767, 14000);
        EXPECT_EQ(r.out[11718].left, 32763);
        EXPECT_EQ(r.out[11718].right, 33202);
        std::size_t loudest = 0;
        for (std::size_t t = 0; t < 11718; ++t)
            if (std::abs(r.out[t].left) > std::abs(r.out[loudest].left))
                loudest = t;
        EXPECT_EQ(loudest, 11057u);
        EXPECT_EQ(r.out[loudest].left, -5140);
        std::size_t last = 0;
        for (std::size_t t = 0; t < r.out.size(); ++t)
            if (r.out[t].left != 0 || r.out[t].right != 0)
                last = t;
        EXPECT_EQ(last, 13579u);
    }
    {
        reverse_rig<std::int16_t> b(63);
        auto const r = impulse_response(b, 16384, 14001);
        EXPECT_EQ(r.bank[1065], 512);
        EXPECT_EQ(r.out[1067].left, -32);
        EXPECT_EQ(r.out[1067].right, -32);
        EXPECT_EQ(r.bank[1067], -3); // (3 x -32) / 32: the feedback alone
        EXPECT_EQ(r.bank[13534], 8278);
        EXPECT_EQ(r.out[14000].left, 16397);
        EXPECT_EQ(r.out[14000].right, 16388);
        EXPECT_EQ(r.bank[14000], 1537);
    }
}

// Every bank term truncates on its own: a tap value of -31 adds nothing to a 1/32 term, -33 adds -1.
// Program 61 with a constant input, once every tap reads it (from sample 8700, its longest tap):
// 13 x c/32 - 13 x c/16 + 13 x c/8 - 13 x c/4 + 9 x c/2, each term truncated, limited where it is stored.
TEST(mv1_reverse_programs, each_bank_term_truncates_on_its_own)
{
    for (auto const& [value, sum] : std::array<std::pair<std::int16_t, std::int16_t>, 4>{{{-31, 0}, {-33, -1}, {31, 0}, {32, 1}}}) {
        reverse_rig<std::int16_t> b(60);
        b.word(-163) = value; // row 1, +1/32
        b.step(0);
        EXPECT_EQ(b.last(22), sum) << value;
    }
    struct row {
        std::int32_t c;
        std::int16_t at_8699, from_8700;
    };
    for (row const& r : std::array<row, 4>{{{1000, 1972, 2472}, {-1000, -1972, -2472}, {15, 37 - 7, 37}, {20000, 32767, 32767}}}) {
        reverse_rig<std::int16_t> b(61);
        std::vector<std::int16_t> bank;
        for (int t = 0; t <= 8702; ++t) {
            b.step(r.c);
            bank.push_back(b.last(22));
        }
        EXPECT_EQ(bank[8699], r.at_8699) << r.c;
        for (std::size_t t = 8700; t < bank.size(); ++t)
            EXPECT_EQ(bank[t], r.from_8700) << r.c << " at " << t;
    }
}

// Program 63's feedback is one term, (3 x left) / 32, truncated once from the unlimited left output:
// left from -10 to 10 returns nothing, 11 returns 1 and -11 returns -1 (where 11/16 + 11/32 would give 0).
// The direct tap alone sets the left output here.
TEST(mv1_reverse_programs, program_63_returns_three_32nds_of_its_left_output_truncated_once)
{
    for (std::int16_t left = -40; left <= 40; ++left) {
        reverse_rig<std::int16_t> b(63);
        b.word(-14000) = left;
        auto const out = b.step(0);
        ASSERT_EQ(out.left, left);
        EXPECT_EQ(b.last(22), 3 * left / 32) << left;
    }
    reverse_rig<std::int16_t> b(63);
    b.word(-14000) = 11;
    b.step(0);
    EXPECT_EQ(b.last(22), 1);
    for (int program : {60, 61, 62}) {
        reverse_rig<std::int16_t> other(program);
        other.word(-static_cast<std::int32_t>(listing(program).direct_n / 2)) = 11;
        EXPECT_EQ(other.step(0).left, 11);
        EXPECT_EQ(other.last(22), 0) << program;
    }
}

// The cubic kind at depth 0 reads one word newer than the hold kind, a sample sooner.
TEST(mv1_reverse_programs, the_cubic_kind_reads_one_sample_sooner)
{
    reverse_rig<std::int16_t> ints(61, cubic_kind);
    auto const r = impulse_response(ints, 32767, 9376);
    EXPECT_EQ(std::ranges::find_if(r.bank, [](std::int32_t w) { return w != 0; }) - r.bank.begin(), 162);
    EXPECT_EQ(r.bank[162], 1023);
    EXPECT_EQ(r.out[163].left, 0);
    EXPECT_EQ(r.out[164].left, -63);
    EXPECT_EQ(r.out[164].right, -63);
    EXPECT_EQ(first_reaching(r, 16384), 9374u);

    struct row {
        int number;
        std::size_t first, direct;
    };
    for (row const& c : std::array<row, 2>{{{62, 164, 11717}, {63, 1066, 13999}}}) {
        reverse_rig<float> b(c.number, cubic_kind);
        auto const f = impulse_response(b, 1.0f, c.direct + 1);
        for (std::size_t t = 0; t < c.first; ++t)
            ASSERT_EQ(f.out[t].left, 0.0f) << c.number << " at " << t;
        EXPECT_EQ(f.out[c.first].left, -1.0f / 512) << c.number;
        EXPECT_EQ(first_reaching(f, 0.5f), c.direct) << c.number;
    }
}

// Floats, a unit impulse at depth 0 with hold reads: -1/512 on both outputs at the first arrival, the
// impulse itself back at the program's time, single taps in program 62's sum, and program 63's
// feedback: 3/32 of the left output into the sum, back at both outputs two samples later.
TEST(mv1_reverse_programs, a_float_impulse_follows_the_same_way)
{
    struct row {
        int number;
        std::size_t first, direct;
    };
    for (row const& c : std::array<row, 4>{{{60, 165, 7031}, {61, 165, 9375}, {62, 165, 11718}, {63, 1067, 14000}}}) {
        reverse_rig<float> b(c.number);
        auto const r = impulse_response(b, 1.0f, c.direct + 1);
        for (std::size_t t = 0; t < c.first; ++t)
            ASSERT_TRUE(r.out[t].left == 0.0f && r.out[t].right == 0.0f) << c.number << " at " << t;
        EXPECT_EQ(r.out[c.first].left, -1.0f / 512) << c.number;
        EXPECT_EQ(r.out[c.first].right, -1.0f / 512) << c.number;
        EXPECT_EQ(first_reaching(r, 0.5f), c.direct) << c.number;
        EXPECT_GT(r.out[c.direct].right, 0.5f) << c.number;
        if (c.number == 62) {
            EXPECT_EQ(r.bank[2579], 1.0f / 32);  // row 11, N 5158
            EXPECT_EQ(r.bank[1555], -1.0f / 16); // row 18, N 3110
        }
        if (c.number == 63) {
            EXPECT_EQ(r.bank[1067], -3.0f / 16384);
            EXPECT_EQ(r.out[1069].left, 3.0f / 262144);
            EXPECT_EQ(r.out[1069].right, 3.0f / 262144);
            EXPECT_EQ(r.bank[14000], r.out[14000].left * 0.09375f); // no tap reads the impulse then
        }
    }
    // At a quarter size program 63's feed is one sample long: the feedback is back a sample later.
    reverse_rig<float> quarter(63, hold_kind, size_25);
    auto const q = impulse_response(quarter, 1.0f, 269);
    EXPECT_EQ(q.out[267].left, -1.0f / 512);
    EXPECT_EQ(q.out[268].left, 3.0f / 262144);
    EXPECT_EQ(q.out[268].right, 3.0f / 262144);
}

// The float network against the frame written out in double (hold reads at depth 0, so every read is
// the word L(N) behind its base; the stage y = u + d/2 stores -y and passes d - y/2): the float sums may
// add in another order than the model, so the two agree to a few ulp of full scale. And the integer
// engine is the same network: on an impulse of 16384 it stays within its truncations of the float one.
TEST(mv1_reverse_programs, the_float_network_follows_the_frame_and_the_integer_one_within_its_truncations)
{
    for (auto const& p : listings) {
        SCOPED_TRACE(p.number);
        std::size_t const samples = p.direct_n / 2 + 2500;
        std::vector<double> m(delay_words, 0.0);
        std::uint32_t wp = 40000;
        auto const at = [&](std::int32_t o) -> double& { return m[word_index(wp, o)]; };
        auto const behind = [&](std::int32_t b, std::uint32_t n) { return at(b - static_cast<std::int32_t>(n / 2)); };
        auto const stage = [&](std::int32_t b, std::uint32_t n, double u) {
            double const d = behind(b, n);
            double const y = u + d / 2;
            at(b) = -y;
            return d - y / 2;
        };

        reverse_rig<float> floats(p.number);
        reverse_rig<std::int16_t> ints(p.number);
        double worst_ulps = 0.0, worst_int = 0.0;
        for (std::size_t t = 0; t < samples; ++t) {
            double const x = t == 0 ? 1.0 : 0.0;
            at(0) = x;
            double const f = behind(22, 4);
            double const right = stage(4440, 346, stage(4550, 106, stage(4596, 42, f / 2))) + behind(0, p.direct_n);
            double const left = stage(3868, 266, stage(4022, 150, stage(4090, 64, f / 2))) + behind(0, p.direct_n);
            double s = 0.0;
            for (std::size_t j = 0; j < p.bank.size(); ++j)
                s += behind(0, p.bank[j]) / row_divisor(p, j);
            if (p.number == 63)
                s += left * 3.0 / 32.0;
            at(22) = s;
            ++wp;

            auto const out = floats.step(static_cast<float>(x));
            worst_ulps = std::max({worst_ulps, std::fabs(out.left - left) * 0x1p23, std::fabs(out.right - right) * 0x1p23,
                                   std::fabs(floats.last(22) - s) * 0x1p23});
            auto const i = ints.step(t == 0 ? 16384 : 0);
            worst_int = std::max({worst_int, std::fabs(i.left - 16384.0 * out.left), std::fabs(i.right - 16384.0 * out.right)});
        }
        EXPECT_LE(worst_ulps, 4.0);
        // Each truncation is under one step; the chains' halvings pass on a few of them at a time.
        EXPECT_LE(worst_int, 8.0);
        EXPECT_GT(worst_int, 0.0);
    }
}

// Every modulated read of a device sample, in order: the right chain's tap twice, the direct tap, the
// left chain's two taps twice each, the direct tap again, all through the unit's tap instances; then the
// bank in its reading order, in place. Under the allpass kinds read j takes slot j and the counter ends
// at the number of reads; the other kinds leave it at 0.
TEST(mv1_reverse_programs, reads_come_in_the_programs_order_with_their_slots_and_instances)
{
    for (auto const& p : listings) {
        std::vector<tap> const calls = call_list(p.calls);
        ASSERT_EQ(calls.size(), 8u);
        std::vector<tap> expected = calls;
        for (std::size_t j = 0; j < p.bank.size(); ++j)
            expected.push_back(row_tap(p, j));
        for (std::uint8_t kind : every_kind) {
            auto const check = [&](auto& b, auto input) {
                b.step(input);
                ASSERT_EQ(b.reads.size(), expected.size()) << p.number;
                for (std::size_t j = 0; j < expected.size(); ++j) {
                    auto const& r = b.reads[j];
                    EXPECT_TRUE((tap{r.n, r.b, r.k, r.inverted} == expected[j]))
                        << p.number << " read " << j << ": " << r.n << "/" << r.b << "/" << int{r.k};
                    EXPECT_EQ(r.slot, kind == allpass_kind ? j : 0u) << p.number << " read " << j;
                }
                EXPECT_EQ(b.slots_used, kind == allpass_kind ? expected.size() : 0u) << p.number;
                EXPECT_EQ(b.instances, calls) << p.number;
            };
            reverse_rig<float> floats(p.number, kind);
            check(floats, 1.0f);
            reverse_rig<std::int16_t> ints(p.number, kind);
            check(ints, 1000);
        }
    }
    EXPECT_EQ(listing(60).bank.size() + 8, 53u);
    EXPECT_EQ(listing(61).bank.size() + 8, 69u);
    EXPECT_EQ(listing(62).bank.size() + 8, 87u);
    EXPECT_EQ(listing(63).bank.size() + 8, 96u);
}

// From a cleared allpass state the two reads of a chain tap, and of the direct tap, keep equal slots
// sample after sample under a full sweep: each slot keeps its read's last result.
TEST(mv1_reverse_programs, the_two_reads_of_a_tap_agree_from_a_cleared_state)
{
    std::mt19937 random(11);
    auto const agree = [](auto const& slots) {
        return slots[0] == slots[1] && slots[3] == slots[4] && slots[5] == slots[6] && slots[2] == slots[7];
    };
    for (auto const& p : listings) {
        reverse_rig<float> floats(p.number, allpass_kind);
        reverse_rig<std::int16_t> ints(p.number, allpass_kind);
        floats.depth = ints.depth = 65536;
        bool moved = false;
        for (int t = 0; t < 20000; ++t) {
            for (std::size_t k = 0; k < 4; ++k)
                floats.lfo_out[k] = ints.lfo_out[k] =
                    static_cast<std::uint32_t>(32768.0 + 20000.0 * std::sin(0.0013 * static_cast<double>((k + 1) * t)));
            float const x = static_cast<float>(static_cast<int>(random() % 20001) - 10000);
            floats.step(x);
            ints.step(static_cast<std::int32_t>(x));
            ASSERT_TRUE(agree(floats.allpass)) << p.number << " at " << t;
            ASSERT_TRUE(agree(ints.allpass)) << p.number << " at " << t;
            moved = moved || (floats.allpass[2] != 0.0f && ints.allpass[2] != 0);
        }
        EXPECT_TRUE(moved) << p.number; // the direct tap had reached the input
    }
}

TEST(mv1_reverse_programs, silence_stays_silence_in_every_kind_on_both_engines)
{
    for (auto const& p : listings) {
        for (std::uint8_t kind : every_kind) {
            reverse_rig<std::int16_t> ints(p.number, kind);
            reverse_rig<float> floats(p.number, kind);
            ints.depth = floats.depth = 65536;
            ints.lfo_out = floats.lfo_out = {52992, 12544, 40000, 20000};
            for (int t = 0; t < 300; ++t) {
                auto const i = ints.step(0);
                auto const f = floats.step(0.0f);
                ASSERT_TRUE(i.left == 0 && i.right == 0 && f.left == 0.0f && f.right == 0.0f) << p.number;
            }
            EXPECT_TRUE(std::ranges::all_of(ints.memory, [](std::int16_t w) { return w == 0; })) << p.number;
            EXPECT_TRUE(std::ranges::all_of(floats.memory, [](float w) { return w == 0.0f; })) << p.number;
            EXPECT_TRUE(std::ranges::all_of(floats.allpass, [](float w) { return w == 0.0f; })) << p.number;
        }
    }
}

// Eight stores in order; on 16 bits each limited while the value goes on: the input, stage R1's -(-32768)
// and S of a full bank; floats store what they compute.
TEST(mv1_reverse_programs, stores_come_in_order_and_limit_on_integer_memory_only)
{
    std::vector<std::int32_t> const order{0, 4596, 4550, 4440, 4090, 4022, 3868, 22};
    for (auto const& p : listings) {
        reverse_rig<std::int16_t> ints(p.number);
        ints.step(40000);
        EXPECT_EQ(ints.writes, order) << p.number;
        EXPECT_EQ(ints.last(0), 32767);
        ints.step(-40000);
        EXPECT_EQ(ints.last(0), -32768);
        reverse_rig<float> floats(p.number);
        floats.step(65536.5f);
        EXPECT_EQ(floats.writes, order) << p.number;
        EXPECT_EQ(floats.last(0), 65536.5f);
    }
    reverse_rig<std::int16_t> r1(62);
    r1.word(22 - 2) = -32768;
    r1.word(4596 - 21) = -32768;
    r1.step(0);
    EXPECT_EQ(r1.last(4596), 32767);

    // Every tap of the last group of program 62 at full scale: S = 17 x 16383 alone, stored 32767; the
    // float word keeps all of it.
    reverse_rig<std::int16_t> ints(62);
    reverse_rig<float> floats(62);
    auto const& p = listing(62);
    for (std::size_t j = p.bank.size() - 17; j < p.bank.size(); ++j) {
        ints.word(-static_cast<std::int32_t>(p.bank[j] / 2)) = 32767;
        floats.word(-static_cast<std::int32_t>(p.bank[j] / 2)) = 32767.0f;
    }
    ints.step(0);
    floats.step(0.0f);
    EXPECT_EQ(ints.last(22), 32767);
    EXPECT_EQ(floats.last(22), 17 * 32767 * 0.5f);
}

// Through the runner: blocks of 1, 7 and 32 device frames give the same frames to the bit, on both engines,
// under the allpass kind with a full sweep; and the input comes back at the program's time (one frame
// more: the runner reads its predelay before it writes it).
TEST(mv1_reverse_programs, blocks_of_any_size_give_the_same_frames_through_the_runner)
{
    std::mt19937 random(5);
    std::vector<float> input(6000);
    for (float& v : input)
        v = static_cast<float>(static_cast<int>(random() % 2001) - 1000) * 0.0005f;
    for (auto const& p : listings) {
        for (int mode : {2, 6, 8}) {
            SCOPED_TRACE(testing::Message() << "program " << p.number << " mode " << mode);
            std::vector<std::vector<unit_rig::stereo>> runs;
            for (unsigned block : {1u, 7u, 32u}) {
                unit_rig::rig<device::mv1> r;
                r.program(p.number - 1).mode(mode).modtype(0).size(25.0f).mod_amount(100.0f).clear_dc();
                runs.push_back(r.run(input, block));
            }
            for (std::size_t t = 0; t < input.size(); ++t) {
                ASSERT_EQ(runs[0][t], runs[1][t]) << t;
                ASSERT_EQ(runs[0][t], runs[2][t]) << t;
            }
        }
        unit_rig::rig<device::mv1> r;
        r.program(p.number - 1).mode(8).modtype(hold_kind).mod_amount(0.0f).predelay(0.0f).clear_dc();
        std::vector<float> click(p.direct_n / 2 + 100, 0.0f);
        click[0] = 0.5f;
        auto const out = r.run(click);
        std::size_t loudest = 0;
        for (std::size_t t = 0; t < out.size(); ++t)
            if (std::fabs(out[t][0]) > std::fabs(out[loudest][0]))
                loudest = t;
        EXPECT_EQ(loudest, p.direct_n / 2 + 1) << p.number;
    }
}

} // namespace
} // namespace qelm::sarvek
