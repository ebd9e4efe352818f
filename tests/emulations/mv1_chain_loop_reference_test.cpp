// MV1's chain-and-loop reverbs word for word beside a transcription of their 17 steps, each program's
// row of constants written out from its tables: 20, 21, 25, 26, 28 and 34; 23, 24, 27, 29, 32 and 38;
// 35, 43, 47, 48, 49 and 50. Noise through the unit's runners and through the same frame with the
// transcription in the program's place, every tap modulated at full depth, on the 16-bit engine (each
// division truncating where it is written, the chain's and sections' sums carried unclamped, the damping
// limited before the head adds it) and, where the steps fix the float grouping, on the float engine:
// the sums from the left as written, each division a product with its reciprocal, and the loop head
// adding d first in the first six programs and last in the second six. The steps of 35, 43 and 47 to 50
// leave the float grouping of each step's sums to the implementer, so those six are held here on the
// 16-bit engine only. At 25 % the loops come round within the run; at 200 % the one-word lines look two
// samples back.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using transcribed::lfo;

enum class line : std::uint8_t { head, two, three, section_b };

// An output read: T(N, line, k) or, with `fixed`, M[line - L(N)].
struct read_cell {
    bool fixed;
    std::uint32_t n;
    line on;
    lfo k;
};
constexpr read_cell T(std::uint32_t n, line on, std::uint8_t k, bool inverted = false) { return {false, n, on, {k, inverted}}; }
constexpr read_cell M(line on, std::uint32_t n) { return {true, n, on, {}}; }
constexpr bool inv = true;
using enum line;

// p x / q, one truncation on the 16-bit engine.
struct gain {
    int p, q;
};

enum class damping : std::uint8_t { form_1, form_2, form_3 };

struct constants {
    int program;
    std::uint8_t ka, kb;
    std::int32_t bx, b2, b3, ba, bb, bc, bp, bd; // bp 0: no input filter
    std::array<std::uint32_t, 6> n;
    std::array<std::int32_t, 6> b;
    std::size_t stages;
    std::uint32_t na, na2, nb, nb2;
    lfo kb2;
    std::uint32_t nc, nc2;
    gain ea, eb, ec;
    damping form;
    std::array<read_cell, 6> o; // o1 to o6, or r and c1 to c5
    bool halves;                // program 21's outputs: halves, their sum halved
    bool d_first;               // the loop head's float sum: d + y + w/2, else y + w/2 + d
    bool floats_fixed;          // the steps fix the float grouping
};

constexpr std::array<std::uint32_t, 6> n_20{642, 862, 1736, 2840, 468, 308};
constexpr std::array<std::int32_t, 6> b_20{-6, -652, -1518, -3258, -6102, -6574};
constexpr gain g1{1, 1}, g3_4{3, 4}, g1_2{1, 2}, g15_16{15, 16}, gm27_32{-27, 32}, gm1_4{-1, 4};

// The first six programs: eA is 3 fa / 4 in all of them; the output reads are their own.
constexpr constants first_six[] = {
    {20, 3, 1, -6886, -14726, 9272, -10738, 14018, 5954, 726, 720, n_20, b_20, 6, 3848, 3984, 4020, 4742, {1, inv}, 3314, 5224,
     g3_4, g1_2, g1_2, damping::form_3,
     {T(422, head, 1, inv), T(2782, two, 0), T(2806, three, 2), T(2202, head, 2), T(1380, two, 3, inv), T(1342, three, 1, inv)},
     false, true, true},
    {21, 3, 1, -6156, -10996, 15202, -8408, -13820, 11884, 7456, 7450, {502, 862, 1536, 2640, 378, 208},
     {-6, -512, -1378, -2918, -5562, -5944}, 6, 2248, 2584, 2820, 3742, {1, inv}, 3314, 4424, g3_4, g1_2, g1_2, damping::form_1,
     {M(head, 42), T(2782, two, 0), T(3006, three, 2), T(1752, head, 2), T(1780, two, 3, inv), T(1342, three, 1, inv)},
     true, true, true},
    {25, 3, 1, -6886, -14326, 9672, -10738, 14418, 5954, 726, 720, n_20, b_20, 6, 3848, 3584, 4020, 4742, {1, inv}, 3714, 5224,
     g3_4, g1_2, g1_2, damping::form_3,
     {T(422, head, 1, inv), T(3182, two, 0), T(2806, three, 2), T(2202, head, 2), T(1780, two, 3, inv), T(1342, three, 1, inv)},
     false, true, true},
    {26, 1, 3, -6886, -14326, 9672, -10738, 14418, 5954, 0, 720, n_20, b_20, 6, 3848, 3584, 4020, 4742, {3, inv}, 3714, 5224,
     g3_4, g1_2, g1_2, damping::form_1,
     {T(422, head, 3, inv), T(3182, two, 2), T(2806, three, 0), T(2202, head, 0), T(1780, two, 1, inv), T(1342, three, 3, inv)},
     false, true, true},
    {28, 1, 3, -6886, -13326, 10672, -9738, 15418, 5954, 0, 720, n_20, b_20, 6, 2848, 3584, 4020, 4742, {3, inv}, 4714, 5224,
     g3_4, g1_2, g1_2, damping::form_1,
     {T(422, head, 3, inv), T(3182, two, 2), T(806, three, 3, inv), T(1602, head, 0), T(1780, two, 1, inv), T(2468, three, 0)},
     false, true, true},
    {34, 1, 3, -4014, -8648, -14878, -5260, -11272, 14972, 0, 11810, {442, 602, 978, 1442, 342, 178},
     {-6, -452, -1058, -2040, -3486, -3832}, 6, 1242, 3384, 2620, 3602, {0, false}, 2914, 3152, g3_4, g15_16, gm27_32,
     damping::form_1,
     {M(head, 42), T(158, section_b, 3, inv), T(2712, three, 0), T(1002, head, 0), T(1780, two, 2), T(1342, three, 3, inv)},
     false, true, true},
};

// The twelve that read R from M[Bx - L(42)], c1 = T(F1, B2, kc) and c2 = T(F2, B3, kd), and L from
// c3 = T(F3, Bx, kd), c4 = T(F4, B2, ka inv) and c5 = T(F5, B3, kb inv); their section B reads its own
// line with kb inverted.
struct later_row {
    int program;
    std::uint8_t ka, kb, kc, kd;
    std::int32_t bx, b2, b3, bp;
    std::array<std::uint32_t, 6> n;
    std::array<std::int32_t, 6> b;
    std::size_t stages;
    std::uint32_t na, na2;
    std::int32_t ba;
    gain ea;
    std::uint32_t nb, nb2;
    std::int32_t bb;
    gain eb;
    std::uint32_t nc, nc2;
    std::int32_t bc;
    gain ec;
    std::int32_t bd;
    damping form;
    std::array<std::uint32_t, 5> f;
    bool floats_fixed;
};

constexpr constants from(later_row const& r)
{
    return {r.program, r.ka, r.kb, r.bx, r.b2, r.b3, r.ba, r.bb, r.bc, r.bp, r.bd, r.n, r.b, r.stages, r.na, r.na2, r.nb, r.nb2,
            {r.kb, inv}, r.nc, r.nc2, r.ea, r.eb, r.ec, r.form,
            {M(head, 42), T(r.f[0], two, r.kc), T(r.f[1], three, r.kd), T(r.f[2], head, r.kd), T(r.f[3], two, r.ka, inv),
             T(r.f[4], three, r.kb, inv)},
            false, false, r.floats_fixed};
}

constexpr std::array<std::uint32_t, 6> n_29{642, 862, 1936, 3240, 468, 308};
constexpr std::array<std::int32_t, 6> b_29{-6, -652, -1518, -3458, -6702, -7174};

constexpr later_row later_rows[] = {
    {23, 1, 3, 2, 0, -5950, -11990, 13608, 0, {642, 862, 1536, 2204, 468, 208}, {-6, -652, -1518, -3058, -5266, -5738}, 6,
     2848, 3184, -8802, g3_4, 3620, 3542, -15614, gm1_4, 4514, 4624, 9090, g3_4, 4456, damping::form_1,
     {2982, 3406, 1752, 780, 1342}, true},
    {24, 1, 3, 2, 0, -7086, -13126, 12472, 0, {642, 862, 1936, 2840, 468, 308}, {-6, -652, -1518, -3458, -6302, -6774}, 6,
     2848, 3184, -9938, g3_4, 3620, 3542, 16018, g3_4, 4514, 4624, 7954, g1_2, 3320, damping::form_1,
     {2982, 3406, 1752, 1780, 1342}, true},
    {27, 3, 1, 0, 2, -7286, -13526, 11072, 1926, {642, 862, 1936, 3040, 468, 308}, {-6, -652, -1518, -3458, -6502, -6974}, 6,
     3248, 2984, -10538, g3_4, 4220, 3942, 15018, g1_2, 4514, 4624, 6554, g1_2, 1920, damping::form_1,
     {2982, 3406, 1752, 1780, 1342}, true},
    {29, 3, 1, 0, 2, -7486, -13926, 10272, 1326, n_29, b_29, 6,
     3248, 3184, -10738, g15_16, 4020, 4542, 14818, g3_4, 4314, 4624, 5954, g1_2, 1320, damping::form_1,
     {3782, 2806, 1578, 1780, 1342}, true},
    {32, 1, 3, 2, 0, -6286, -13526, 10072, 0, {642, 862, 1736, 2240, 468, 308}, {-6, -652, -1518, -3258, -5502, -5974}, 6,
     3248, 3984, -9538, g1, 4220, 4942, 15018, g3_4, 4514, 5224, 5554, g1_2, 320, damping::form_1,
     {3182, 4006, 1602, 1780, 1342}, true},
    {38, 3, 1, 0, 2, -5886, -13126, 11472, 1526, {642, 862, 1536, 2040, 468, 308}, {-6, -652, -1518, -3058, -5102, -5574}, 6,
     3248, 3984, -9138, g3_4, 3420, 4742, 16218, g3_4, 4714, 5224, 6754, gm27_32, 1520, damping::form_3,
     {3182, 4006, 1602, 1780, 1342}, true},
    {35, 1, 3, 2, 0, -7486, -13526, 11672, 0, n_29, b_29, 6,
     2848, 3184, -10338, g3_4, 3420, 4142, 15818, g3_4, 3914, 4624, 7754, gm27_32, 3120, damping::form_1,
     {3382, 3806, 1602, 1780, 1342}, false},
    {43, 3, 1, 0, 2, -7486, -14126, 9672, 126, n_29, b_29, 6,
     2648, 3984, -10138, g1, 4220, 4742, 14418, g15_16, 4514, 5024, 5154, g3_4, 120, damping::form_1,
     {3782, 4006, 2020, 1780, 1342}, false},
    {47, 3, 1, 0, 2, -7486, -14726, 8872, 186, n_29, b_29, 6,
     3248, 3984, -10738, g1, 4420, 4742, 13618, g15_16, 4254, 4424, 4614, gm27_32, 180, damping::form_1,
     {3182, 4006, 1624, 1780, 1742}, false},
    {48, 3, 1, 0, 2, -7438, -14078, 10720, 1574, {642, 862, 1936, 3240, 486, 242}, {-6, -652, -1518, -3458, -6702, -7192}, 6,
     2648, 3984, -10090, g1, 3220, 4742, 15466, g15_16, 3714, 5424, 7002, g15_16, 1568, damping::form_2,
     {3182, 2806, 2020, 1780, 1342}, false},
    {49, 1, 3, 2, 0, -6702, -13942, 9856, 0, n_29, b_29, 4,
     3248, 3984, -9954, g1, 4220, 4742, 14602, g15_16, 4314, 5424, 5538, g15_16, 110, damping::form_1,
     {3782, 4006, 2020, 1780, 1342}, false},
    {50, 3, 1, 0, 2, -6702, -13942, 9856, 110, n_29, b_29, 4,
     3248, 3984, -9954, g1, 4220, 4742, 14602, g15_16, 4314, 5424, 5538, g15_16, 104, damping::form_2,
     {3782, 4006, 2020, 1780, 1342}, false},
};

template <class Steps>
auto network(constants const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    auto const g = [&](gain e, sample a) { return s.scaled(e.p, a, e.q); };
    auto const h = [&](sample a) { return s.half(a); };
    lfo const ka{c.ka, inv}, kb{c.kb, inv};
    auto const base_of = [&](line on) {
        switch (on) {
        case head: return c.bx;
        case two: return c.b2;
        case three: return c.b3;
        default: return c.bb;
        }
    };

    s.store(0, s.input(in));                                                       // 1
    std::array<sample, 6> o{};                                                     // 2 to 7
    for (std::size_t i = 0; i < 6; ++i) {
        read_cell const& r = c.o[i];
        o[i] = r.fixed ? s.M(base_of(r.on), r.n) : s.T(r.n, base_of(r.on), r.k);
    }
    sample x;                                                                      // 8
    if (c.bp != 0) {
        s.store(c.bp, h(s.M(0, 2)) + h(s.M(c.bp, 2)));
        x = s.M(c.bp, 2);
    } else {
        x = s.M(0, 2);
    }
    auto const k_of = [&](std::size_t i) { return i % 2 == 0 ? ka : kb; };        // stage i + 1
    sample w = -h(s.T(c.n[0], c.b[0], ka)) - s.scaled(81, x, 32);                 // 9
    s.store(c.b[0], w);
    for (std::size_t i = 1; i < c.stages; ++i) {                                   // 10
        sample const u = s.T(c.n[i - 1], c.b[i - 1], k_of(i - 1));
        sample const t = s.T(c.n[i], c.b[i], k_of(i));
        w = -u - h(t) - h(w);
        s.store(c.b[i], w);
    }
    std::size_t const last = c.stages - 1;
    sample const y = s.T(c.n[last], c.b[last], k_of(last));                       // 11
    sample const a = s.T(c.na, c.bx, ka);                                          // 12
    sample t = s.T(c.na2, c.ba, ka);
    sample const wa = -g(c.ea, a) - h(t);
    s.store(c.ba, wa);
    s.store(c.b2, s.T(c.na2, c.ba, ka) + h(wa));
    sample const b = s.T(c.nb, c.b2, kb);                                          // 13
    t = s.T(c.nb2, c.bb, c.kb2);
    sample const wb = -h(t) - g(c.eb, b);
    s.store(c.bb, wb);
    s.store(c.b3, s.T(c.nb2, c.bb, c.kb2) + h(wb));
    sample const cc = s.T(c.nc, c.b3, ka);                                         // 14
    t = s.T(c.nc2, c.bc, ka);
    sample const wc = -h(t) - g(c.ec, cc);
    s.store(c.bc, wc);
    sample const ss = s.T(c.nc2, c.bc, ka);
    sample d;                                                                      // 15
    switch (c.form) {
    case damping::form_1: d = s.quarter(s.M(c.bd, 2)) + h(s.scaled(3, ss, 2) + s.scaled(3, wc, 4)); break;
    case damping::form_2: d = h(s.M(c.bd, 2)) - h(ss) - s.quarter(wc); break;
    default: d = h(s.M(c.bd, 2)) + h(h(wc) + ss); break;
    }
    d = s.sat(d);
    s.store(c.bd, d);
    s.store(c.bx, c.d_first ? d + y + h(w) : y + h(w) + d);                       // 16
    // 17: program 21 takes L from the first three reads and R from the last three, the others the other way.
    std::size_t const l = c.halves ? 0 : 3, r = c.halves ? 3 : 0;
    if constexpr (floats)
        return qelm::sarvek::output_pair<sample>{(o[l] + o[l + 1] + o[l + 2]) * 0.25f, (o[r] + o[r + 1] + o[r + 2]) * 0.25f};
    else if (c.halves)
        return qelm::sarvek::output_pair<sample>{h(h(o[l]) + h(o[l + 1]) + h(o[l + 2])), h(h(o[r]) + h(o[r + 1]) + h(o[r + 2]))};
    else
        return qelm::sarvek::output_pair<sample>{s.quarter(o[l]) + s.quarter(o[l + 1]) + s.quarter(o[l + 2]),
                                                 s.quarter(o[r]) + s.quarter(o[r + 1]) + s.quarter(o[r + 2])};
}

void expect_program(constants const& c)
{
    transcribed::expect_word_for_word(c.program, [&c](auto const& s, auto in) { return network(c, s, in); },
                                      {25.0f, 100.0f, 200.0f}, 4000, c.floats_fixed ? std::initializer_list<int>{2, 8}
                                                                                   : std::initializer_list<int>{2});
}

TEST(mv1_chain_loop_reference, run_word_for_word_as_their_steps)
{
    for (auto const& c : first_six)
        expect_program(c);
    for (auto const& r : later_rows)
        expect_program(from(r));
}

} // namespace
