// MV2's reverses with regeneration 47 and 48 and multitaps 92 and 93 on float memory held bit for bit to
// their steps: noise through the plug-in's runner and, beside it, through the same frame with each
// program's steps written out below in its place, in "Full Float" with every read modulated at full depth
// and rate, through the allpass kind (whose slots follow the order of the reads) and the spline kind
// (fractional reads). The banks' runs are summed from the left in read order and scaled once each, and
// combined as the steps group them (program 48's in trees of their own): a regrouped sum, a product
// formed in double and rounded once, a tap read out of its order or on another line parts the two.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// One allpass chain of programs 47 and 48: a first section on a fixed line, then two on modulated lines,
// and the far end of the reverse line.
struct chain {
    std::int32_t first;
    std::uint32_t first_n;
    row second, third;
    std::int32_t second_x, third_x;
};
constexpr chain right_chain{4596, 102, {262, k2}, {426, k0}, 4490, 4224};
constexpr chain left_chain{3794, 124, {210, k0}, {378, k2}, 3666, 3452};

float regen_chain(auto const& s, chain const& c, row end, std::int32_t end_x)
{
    float const a = s.D(c.first, c.first_n), r = s.D(22, 4);
    s.store(c.first, (a + r) * -0.5f);
    float const sum = s.D(c.first, c.first_n) - (a + r) * 0.25f;
    float const t = s.M(c.second_x, c.second.n, c.second.k);
    float const u = t * 0.5f + sum;
    s.store(c.second_x, -u);
    float const t2 = s.M(c.second_x, c.second.n, c.second.k);
    float const p = s.M(c.third_x, c.third.n, c.third.k);
    float const q = (p * 0.5f + t2) + u * -0.5f;
    s.store(c.third_x, -q);
    float const p2 = s.M(c.third_x, c.third.n, c.third.k);
    float const e = s.M(end_x, end.n, end.k);
    return q * 1.125f - (e + p2) * 2.25f;
}

// Program 47's tap row on the reverse line M[32746]: the runs of equal gain into each accumulator and
// into the return line.
std::vector<std::vector<row>> const bank_47_y1{
    {{2444, k2}, {2846, not3}, {3462, not1}, {3702, k2}, {6050, not1}, {4276, k0}}, // 0.125
    {{4490, not1}, {4864, k2}, {3088, k0}, {5420, not3}, {5724, k0}, {4070, not3}}, // -0.25
};

std::vector<std::vector<row>> const bank_47_y2{
    {{6220, k2}, {6512, not3}, {6880, k0}, {7116, not1}, {10046, k2}, {7756, not3}, {8046, k0}}, // 0.03125
    {{9432, k0}, {8492, not1}, {8962, k2}, {9090, not3}, {9676, not1}, {7428, k2}}, // -0.0625
    {{10236, not3}, {10448, k0}, {10820, not1}, {11046, k2}, {11496, not3}, {13696, not3}}, // 0.125
    {{12048, not1}, {12296, k2}, {12424, not3}, {14230, not1}}, // -0.25
};

std::vector<std::vector<row>> const bank_47_y3{
    {{13046, not1}, {13542, k2}, {11652, k0}, {14056, k0}, {12870, k0}, {14420, k2}, {14856, not3}}, // 0.125
    {{15450, k0}, {15760, not1}, {16046, k2}, {18408, k2}, {16872, k0}, {17108, not1}, {19004, k0}}, // -0.25
};

std::vector<std::vector<row>> const bank_47_v{
    {{17748, not3}, {18002, k0}, {18320, not1}, {16270, not3}, {18876, not3}, {17378, k2}, {19508, not1},
     {19712, k2}, {20070, not3}, {20198, k0}}, // -0.25
    {{20548, not1}, {20834, k2}, {21134, not3}, {21446, k0}, {21608, not1}, {22024, k2}, {22486, not3}}, // 0.5
};

output_pair<float> regen_47(auto const& s, float x)
{
    constexpr row end{22614, k0};
    float const right = regen_chain(s, right_chain, end, 32746);
    float const left = regen_chain(s, left_chain, end, 32746);
    float const e = s.M(32746, end.n, end.k);
    s.store(32766, (e + x) * -0.5f);
    s.store(32746, s.D(32766, 18) * 0.5f);
    auto S = s.sums(32746, bank_47_y1);
    float const y1 = (S[1] * -0.25f + S[0] * 0.125f) + s.D(3070, 2) * 0.5f;
    s.store(3070, y1);
    S = s.sums(32746, bank_47_y2);
    float const y2 =
        ((((S[3] * -0.25f + S[1] * -0.0625f) + S[0] * 0.03125f) + S[2] * 0.125f) + s.D(3064, 2) * 0.5f) + y1 * 0.09375f;
    s.store(3064, y2);
    S = s.sums(32746, bank_47_y3);
    float const y3 = ((S[0] * 0.125f + S[1] * -0.25f) + s.D(3058, 2) * 0.5f) + y2 * 0.375f;
    s.store(3058, y3);
    S = s.sums(32746, bank_47_v);
    s.store(22, (S[1] * 0.5f + S[0] * -0.25f) + y3 * -0.75f);
    return {left, right};
}

// Program 48's taps on the reverse line M[32728], in the order each step reads them; the steps name them
// by their length factors.
constexpr std::array<row, 5> taps_48_y1{{{2426, k2}, {4258, k0}, {4472, not1}, {5706, k2}, {4052, not3}}};
constexpr std::array<row, 21> taps_48_y2{{
    {6202, not3}, {7098, k0}, {10028, not1}, {7738, k2}, {8028, not3}, {9414, not3}, {8474, k0}, {8944, not1},
    {9072, k2}, {9658, k0}, {7410, not1}, {10218, k2}, {10430, not3}, {10802, k0}, {11028, not1}, {11478, k2},
    {13678, k2}, {12030, k0}, {12278, not1}, {12406, k2}, {14212, k0},
}};
constexpr std::array<row, 14> taps_48_y3{{
    {13028, k0}, {13524, not1}, {11634, not3}, {14038, not3}, {12852, not3}, {14402, not1}, {14838, k2},
    {15432, not3}, {15742, k0}, {16028, not1}, {18390, not1}, {16854, not3}, {17090, k0}, {18986, not3},
}};
constexpr std::array<row, 17> taps_48_v{{
    {17730, k2}, {17984, not3}, {18302, k0}, {16252, k2}, {18858, k2}, {17360, not1}, {19490, k0}, {19694, not1},
    {20052, k2}, {20180, not3}, {20530, k0}, {20816, not1}, {21116, k2}, {21428, not3}, {21590, k0}, {22006, not1},
    {22468, k2},
}};

// The rows read in their order, each value by its length factor.
std::map<std::uint32_t, float> read_by_n(auto const& s, std::int32_t x, std::span<row const> rows)
{
    std::vector<float> const values = s.read(x, rows);
    std::map<std::uint32_t, float> t;
    for (std::size_t i = 0; i < rows.size(); ++i)
        t.emplace(rows[i].n, values[i]);
    return t;
}

output_pair<float> regen_48(auto const& s, float x)
{
    constexpr row end{22596, not3};
    s.store(0, x);
    float const right = regen_chain(s, right_chain, end, 32728);
    float const left = regen_chain(s, left_chain, end, 32728);
    s.store(32728, x * -0.5f + s.M(32728, end.n, end.k) * -0.75f);
    auto t = read_by_n(s, 32728, taps_48_y1);
    float const y1 = (((t[5706] + t[4472]) + t[4052]) * -0.25f + (t[4258] + t[2426]) * 0.125f) + s.D(3070, 2) * 0.5f;
    s.store(3070, y1);
    t = read_by_n(s, 32728, taps_48_y2);
    float const g1 = (t[12278] + t[12030]) + (t[12406] + t[14212]);
    float const g2 = ((t[10028] + t[7738]) + (t[7098] + t[6202])) + t[8028];
    float const g3 = (t[9658] + t[7410]) + ((t[8944] + t[9072]) + (t[8474] + t[9414]));
    float const g4 = (t[11478] + t[13678]) + ((t[10802] + t[11028]) + (t[10430] + t[10218]));
    float const y2 =
        ((g1 * -0.25f + ((g2 * 0.03125f + g3 * -0.0625f) + g4 * 0.125f)) + s.D(3064, 2) * 0.5f) + y1 * 0.09375f;
    s.store(3064, y2);
    t = read_by_n(s, 32728, taps_48_y3);
    float const g5 = ((t[12852] + t[14402]) + t[14838]) + ((t[11634] + t[14038]) + (t[13524] + t[13028]));
    float const g6 = ((t[16854] + t[17090]) + t[18986]) + ((t[16028] + t[18390]) + (t[15742] + t[15432]));
    float const y3 = ((g5 * 0.125f + s.D(3058, 2) * 0.5f) + g6 * -0.25f) + y2 * 0.375f;
    s.store(3058, y3);
    t = read_by_n(s, 32728, taps_48_v);
    float const g7 = ((t[21590] + t[22006]) + t[22468]) + ((t[21116] + t[21428]) + (t[20816] + t[20530]));
    float const g8 = ((t[19694] + t[20052]) + t[20180]) +
                     (((t[18858] + t[17360]) + t[19490]) + ((t[18302] + t[16252]) + (t[17984] + t[17730])));
    s.store(22, (g7 * 0.5f + g8 * -0.25f) + y3 * -0.75f);
    return {left, right};
}

// The groups scaled one by one and added in their order: ((G1 g1 + G2 g2) + G3 g3) + ...
float scaled_in_turn(std::vector<float> const& sums, std::vector<float> const& gains)
{
    float total = sums[0] * gains[0];
    for (std::size_t i = 1; i < sums.size(); ++i)
        total = total + sums[i] * gains[i];
    return total;
}

// Program 92's taps on the input line M[0]: the right output's seven groups, read first, then the left's.
std::vector<std::vector<row>> const multitap_92_right{
    {{27996, not1}, {27936, k2}, {27910, k0}, {27914, not1}, {27630, not3}}, // -0.0078125
    {{27638, k0}, {27498, k0}, {27512, not1}, {27352, k2}}, // 0.015625
    {{27104, k0}, {26638, not1}, {26370, not3}, {25854, not1}, {25312, not3}}, // -0.03125
    {{24676, not1}, {23838, not3}, {22722, not1}, {21366, not3}}, // 0.0625
    {{19670, not1}, {17550, not1}}, // -0.125
    {{18900, k0}, {10388, not3}}, // 0.25
    {{9002, k2}, {5448, not3}, {1562, not1}}, // -0.5
};

std::vector<std::vector<row>> const multitap_92_left{
    {{27972, k0}, {27838, not3}, {27836, k2}, {27944, not3}, {27614, k2}, {27708, not1}}, // -0.0078125
    {{27454, not3}, {27238, not1}, {27038, not3}}, // 0.015625
    {{26914, k2}, {26578, k0}, {26142, k2}}, // -0.03125
    {{25454, k0}, {24898, k2}, {24032, k0}, {23142, k2}}, // 0.0625
    {{21962, k0}, {20320, k2}, {18290, not3}, {17826, k2}}, // -0.125
    {{13746, k0}, {8096, not1}}, // 0.25
    {{6082, k0}, {2242, k2}}, // -0.5
};

std::vector<float> const gains_92{-0.0078125f, 0.015625f, -0.03125f, 0.0625f, -0.125f, 0.25f, -0.5f};

output_pair<float> multitap_92(auto const& s, float x)
{
    s.store(0, x);
    float const right = scaled_in_turn(s.sums(0, multitap_92_right), gains_92);
    float const left = scaled_in_turn(s.sums(0, multitap_92_left), gains_92);
    return {left, right};
}

// Program 93's two multitap sums on the input line M[0], one group of equal gain a row.
std::vector<std::vector<row>> const reverse_pan_93_left{
    {{2130, not1}, {2466, k2}, {3110, not3}, {3724, k0}, {7138, k2}, {4886, not1}, {5442, not3}}, // -0.03125
    {{5746, k0}, {5158, k2}, {6902, not1}, {26224, not3}, {7450, not3}, {7778, k0}}, // 0.0625
    {{8304, not1}, {8984, k2}, {12070, not1}, {24690, k0}, {22222, k2}, {10470, k0}, {11068, k2}}, // -0.125
    {{11518, not3}, {10068, not3}, {20422, not3}, {18246, k2}, {25562, k0}, {10842, not1}, {13068, k0}}, // 0.25
    {{13718, k2}, {14252, k0}, {17130, k2}, {15472, k0}, {18430, k0}, {16292, not3}}, // -0.5
};

std::vector<std::vector<row>> const reverse_pan_93_right{
    {{11518, not3}, {11674, k0}, {10068, not3}, {12318, k2}, {10842, not1}, {12892, not3}, {13068, k0},
     {13564, not1}, {13718, k2}, {14078, not3}, {14252, k0}, {14442, not1}, {17130, k2}, {15068, not3},
     {15472, k0}, {15782, not1}, {18430, k0}, {16292, not3}, {16556, k0}}, // -0.125
    {{16894, not1}, {14878, k2}, {17400, not3}, {17770, k0}, {18024, not1}, {18342, not3}, {16068, k2},
     {18898, not1}, {19026, k2}, {19530, not3}, {19734, k0}, {20092, not1}, {20220, k2}, {20570, k0},
     {24148, not1}, {21156, k2}, {21468, not3}, {23430, not3}, {22046, not1}, {22370, not3}}, // 0.25
    {{22508, k0}, {22958, not1}, {23092, k2}, {21630, k0}, {23694, k0}, {20856, not1}, {24224, k2}, {24558, not3},
     {24830, not1}, {25032, k2}, {25492, not3}, {25630, not1}, {26092, k2}, {26434, k0}, {26756, not1},
     {27068, k2}}, // -0.5
};

output_pair<float> multitap_93(auto const& s, float x)
{
    s.store(0, x);
    float const p = s.D(24, 2);
    float const d1 = s.M(4596, 134, k0);
    float const u1 = d1 + p;
    s.store(4596, -0.5f * u1);
    float const d1b = s.M(4596, 134, k0);
    float const d2 = s.M(4458, 242, k2);
    float const w2 = (0.5f * d2 + d1b) - 0.25f * u1;
    s.store(4458, -w2);
    float const d2b = s.M(4458, 242, k2);
    float const e = s.M(0, 28000, not3);
    float const r = s.D(3862, 90), q = s.D(20, 2);
    float const u3 = r + q;
    s.store(3862, -0.5f * u3);
    float const rb = s.D(3862, 90);
    float const d4 = s.M(3768, 196, not1);
    float const w4 = (0.5f * d4 + rb) - 0.25f * u3;
    s.store(3768, -w4);
    float const d4b = s.M(3768, 196, not1);
    s.store(20, scaled_in_turn(s.sums(0, reverse_pan_93_left), {-0.03125f, 0.0625f, -0.125f, 0.25f, -0.5f}));
    output_pair<float> const out{0.5f * w4 - d4b, (0.5f * w2 - d2b) - e};
    s.store(24, scaled_in_turn(s.sums(0, reverse_pan_93_right), {-0.125f, 0.25f, -0.5f}));
    return out;
}

// At size 25 % the longest reads (93's 28000, 92's 27996) are 3500 device samples long and the reverse
// lines of 47 and 48 come round after some 2830: 4096 take the noise through every tap, and in 47 and 48
// once more round the regeneration into the chains. At 100 % every length factor counts to the word (one
// off by 2 moves its read by a word), and 15360 reach the longest read, 14000 long, and in 47 and 48 the
// regeneration's return after 11307 and 11298.
constexpr std::array<sized_run, 2> runs{{{25.0f, 4096}, {100.0f, 15360}}};

TEST(mv2_float_regen_multitap_reference, reverse_regens_47_and_48_run_bit_for_bit_as_their_steps)
{
    juce::ScopedNoDenormals flushed;
    expect_steps(47, runs, [](auto const& s, auto const&, float x) { return regen_47(s, x); });
    expect_steps(48, runs, [](auto const& s, auto const&, float x) { return regen_48(s, x); });
}

TEST(mv2_float_regen_multitap_reference, multitaps_92_and_93_run_bit_for_bit_as_their_steps)
{
    juce::ScopedNoDenormals flushed;
    expect_steps(92, runs, [](auto const& s, auto const&, float x) { return multitap_92(s, x); });
    expect_steps(93, runs, [](auto const& s, auto const&, float x) { return multitap_93(s, x); });
}

} // namespace
