// MV1 programs 1 to 7 word for word beside a transcription of their steps: noise through the plug-in's
// runners and through the same frame with the network written out below from its constants table and
// its steps, on the 16-bit engine (every truncation where the step writes its division: step 7 adds an
// eighth twice, which is not a quarter) and on the float engine (the grouping of its own, step 6 with T2
// read before T1), every tap modulated at full depth in the allpass and spline kinds.
//
// The float steps leave one thing open: steps 10, 12, 15 and 17 read their tap a second time, and their
// correction term (the 0.25 x (TA1 + TA0) of step 10) is the section value of the step before, built
// from the first read; the transcription takes it so.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// A read of the table: T(N, B, k) when modulated, else M[B - L(N)].
struct read_cell {
    bool modulated;
    // The length comes before the base here and in T, while M takes the base first, so M swaps its
    // arguments when it fills the cell. k and inv keep their defaults in a plain read and are not
    // used there.
    std::uint32_t n;
    std::int32_t b;
    std::uint8_t k = 0;
    bool inv = false;
};
constexpr read_cell T(std::uint32_t n, std::int32_t b, std::uint8_t k, bool inv = false) { return {true, n, b, k, inv}; }
constexpr read_cell M(std::int32_t b, std::uint32_t n) { return {false, n, b}; }

// One program's offsets and taps. The rows below fill it by position and nearly all offsets share
// one type, so moving a field would shift meanings without a compile error.
struct constants {
    int program;
    // Offset 0 holds the input word stored by step 1, so no filter can sit there and the value is
    // free to mean none.
    std::int32_t f; // 0: no input low-pass
    read_cell t1, t2;
    // Bases of the two loops: a0 and c0 are their entries, d1 and d2 the damping words that close
    // them.
    std::int32_t a0, a1, a2, a3, d1, c0, c1, c2, c3, d2;
    // Each loop tap repeats the base of its own line (ta1 reads at a1, tc3 at c3), so an offset
    // changed above has to change in its tap too.
    read_cell ta0, ta1, ta2, ta3, tc0, tc1, tc2, tc3;
    // The first four are summed for the left output, the last four for the right.
    std::array<read_cell, 8> o;
};

// Lets the table mark an inverted LFO by name; a cell without it takes the default, false.
constexpr bool inv = true;

// The constants table, a column per program (T1 and T2 on lines -126 and -308, the loop taps on their
// lines).
constexpr constants programs[] = {
    {1, 0, T(178, -126, 1, inv), T(226, -308, 3, inv), -784, -1310, -1658, -2188, -4554, -2660, -3098, -3376, -3974, -4560,
     T(522, -784, 1, inv), T(344, -1310, 2), T(526, -1658, 3, inv), T(468, -2188, 0),
     T(434, -2660, 1, inv), T(274, -3098, 2), T(594, -3376, 3, inv), T(570, -3974, 0),
     {M(-784, 128), T(262, -2188, 3, inv), T(240, -3098, 1, inv), T(358, -3376, 2), M(-1310, 80), T(334, -1658, 2),
      T(302, -2660, 0), T(426, -3974, 3, inv)}},
    {2, -4548, T(178, -126, 3, inv), T(226, -308, 1, inv), -784, -1310, -1658, -2188, -4554, -2660, -3098, -3376, -3974, -4560,
     T(522, -784, 3, inv), T(344, -1310, 0), T(526, -1658, 1, inv), T(468, -2188, 2),
     T(434, -2660, 3, inv), T(274, -3098, 0), T(594, -3376, 1, inv), T(570, -3974, 2),
     {M(-784, 128), T(262, -2188, 1, inv), T(240, -3098, 3, inv), T(358, -3376, 0), M(-1310, 80), T(334, -1658, 0),
      T(302, -2660, 2), T(426, -3974, 1, inv)}},
    {3, 0, T(178, -126, 1, inv), T(366, -308, 3, inv), -1144, -2070, -2818, -3948, -8514, -4820, -5658, -6336, -7534, -8520,
     T(922, -1144, 1, inv), T(744, -2070, 1, inv), T(1126, -2818, 3, inv), T(868, -3948, 3, inv),
     T(834, -4820, 1, inv), T(674, -5658, 1, inv), T(1194, -6336, 3, inv), T(970, -7534, 3, inv),
     {M(-1144, 128), T(792, -2818, 2), T(678, -4820, 0), T(358, -6336, 1, inv), T(606, -1144, 0), T(334, -2818, 1, inv),
      T(302, -4820, 3, inv), T(1024, -6336, 2)}},
    {4, 0, T(178, -126, 1, inv), T(206, -308, 3, inv), -784, -1710, -2258, -3188, -6754, -3660, -4498, -5176, -5974, -6760,
     T(922, -784, 1, inv), T(544, -1710, 1, inv), T(926, -2258, 3, inv), T(468, -3188, 3, inv),
     T(834, -3660, 1, inv), T(674, -4498, 1, inv), T(794, -5176, 3, inv), T(770, -5974, 0),
     {M(-784, 128), T(792, -2258, 2), T(678, -3660, 0), T(358, -5176, 2), T(606, -784, 0), T(334, -2258, 1, inv),
      T(302, -3660, 3, inv), T(226, -5974, 3, inv)}},
    {5, -7376, T(178, -126, 3, inv), T(206, -308, 1, inv), -812, -1738, -2486, -3216, -7382, -4088, -4926, -5604, -6402, -7388,
     T(922, -812, 3, inv), T(744, -1738, 3, inv), T(726, -2486, 1, inv), T(868, -3216, 1, inv),
     T(834, -4088, 3, inv), T(674, -4926, 3, inv), T(794, -5604, 1, inv), T(970, -6402, 1, inv),
     {M(-812, 128), T(392, -2486, 0), T(678, -4088, 2), T(358, -5604, 3, inv), T(606, -812, 2), T(334, -2486, 3, inv),
      T(302, -4088, 1, inv), T(424, -5604, 0)}},
    {6, 0, T(178, -126, 1, inv), T(366, -308, 3, inv), -1144, -2070, -2818, -3948, -8514, -4820, -5658, -6336, -7534, -8520,
     T(922, -1144, 1, inv), T(744, -2070, 1, inv), T(1126, -2818, 3, inv), T(868, -3948, 3, inv),
     T(834, -4820, 1, inv), T(674, -5658, 1, inv), T(1194, -6336, 3, inv), T(970, -7534, 3, inv),
     {M(-1144, 128), T(792, -2818, 2), T(678, -4820, 0), T(358, -6336, 1, inv), T(606, -1144, 0), T(334, -2818, 1, inv),
      T(302, -4820, 3, inv), T(1024, -6336, 2)}},
    {7, -8508, T(178, -126, 3, inv), T(366, -308, 1, inv), -1144, -2070, -2818, -3948, -8514, -4820, -5658, -6336, -7534, -8520,
     T(922, -1144, 3, inv), T(744, -2070, 3, inv), T(1126, -2818, 1, inv), T(868, -3948, 1, inv),
     T(834, -4820, 3, inv), T(674, -5658, 3, inv), T(1194, -6336, 1, inv), T(970, -7534, 1, inv),
     {M(-1144, 128), T(792, -2818, 0), T(678, -4820, 2), T(358, -6336, 3, inv), T(606, -1144, 2), T(334, -2818, 3, inv),
      T(302, -4820, 1, inv), T(1024, -6336, 0)}},
};

// One frame of the network. The engine picks one of two branches at compile time, because the two
// differ in rounding and grouping and not just in sample type.
template <class Steps>
auto network(constants const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    // Every call is a fresh read. Steps that read a tap twice depend on the store made in between,
    // so a result must not be cached or a call moved across a store.
    auto const read = [&](read_cell const& r) -> sample { return r.modulated ? s.T(r.n, r.b, r.k, r.inv) : s.M(r.b, r.n); };
    bool const low_pass = c.f != 0;
    // Programs 3 and 6 have identical table rows; steps 11 and 12 are all that separates them
    // here.
    bool const third = c.program == 3;

    s.store(0, s.input(in)); // 1: the inline networks start from the 16-bit input
    std::array<sample, 8> o{};
    // The output taps are read before any diffuser or loop store of this frame.
    for (std::size_t i = 0; i < 8; ++i)                                   // 2
        o[i] = read(c.o[i]);
    if constexpr (floats) {
        if (low_pass)                                                     // 3
            s.store(c.f, 0.5f * (s.M(0, 2) + s.M(c.f, 2)));
        // Reads behind the word just stored, so x is an earlier filter result and not this
        // frame's.
        float const x = low_pass ? s.M(c.f, 2) : s.M(0, 2);
        s.store(-6, -(0.5f * x + 0.625f * s.M(-6, 116)));                 // 4
        float const t1 = read(c.t1);
        // M(-6, 116) + 0.625 W(-6) is the first diffuser's output, with W the word step 4 has just
        // stored; it enters the second diffuser here.
        s.store(-126, -(0.625f * (t1 + s.W(-6)) + s.M(-6, 116)));         // 5
        float const t2 = read(c.t2);
        float const t1b = read(c.t1);
        s.store(-308, -(t1b + 0.625f * (t2 + s.W(-126))));                // 6
        float const t2b = read(c.t2);
        // 0.75 is the integer step 7's 1/2 + 2/8, and -5.0625 is step 8's -27/8 - 27/16 = -81/16.
        float const w = -5.0625f * (t2b + 0.75f * s.W(-308));            // 7, 8
        // One recirculating loop: two sections in series, a damping low-pass, then back to the
        // entry with the diffused input w added.
        auto const loop = [&](read_cell const& r0, read_cell const& r1, read_cell const& r2, read_cell const& r3,
                              std::int32_t b1, std::int32_t b2, std::int32_t b3, std::int32_t d, std::int32_t b0) {
            float const a0 = read(r0);
            float const a1 = read(r1);
            s.store(b1, -0.5f * (a1 + a0));                               // 9
            float const a1b = read(r1);
            s.store(b2, a1b - 0.25f * (a1 + a0));                         // 10
            float const a2 = read(r2);
            float const a3 = read(r3);
            // Program 3 takes the incoming tap a2 at a quarter with its sign flipped, where the
            // others take a half. With a2 = 8 and a3 = 4 it stores 0, the others -6.
            if (third) {                                                  // 11, 12
                s.store(b3, -(0.5f * a3 - 0.25f * a2));
                float const a3b = read(r3);
                s.store(d, 0.5f * ((a3b - 0.5f * (0.5f * a3 - 0.25f * a2)) + s.M(d, 2)));
            } else {
                s.store(b3, -0.5f * (a3 + a2));
                float const a3b = read(r3);
                s.store(d, 0.5f * ((a3b - 0.25f * (a3 + a2)) + s.M(d, 2)));
            }
            // M(d, 2) is an older damping word, not the one step 12 has just stored.
            s.store(b0, s.M(d, 2) + w);                                   // 13
        };
        loop(c.ta0, c.ta1, c.ta2, c.ta3, c.a1, c.a2, c.a3, c.d1, c.a0);
        // The second loop gets the same w and nothing from the first; they run side by side.
        loop(c.tc0, c.tc1, c.tc2, c.tc3, c.c1, c.c2, c.c3, c.d2, c.c0);   // 14 to 18
        // The brackets matter in float: with o[1] = 2^24, o[2] = 1, o[3] = -2^24 and o[0] = 1 the
        // sum is 1, while adding from o[0] upwards gives 0.
        return qelm::sarvek::output_pair<float>{0.25f * ((o[3] + (o[2] + o[1])) + o[0]),
                                                0.25f * ((o[7] + (o[6] + o[5])) + o[4])}; // 19
    } else {
        // Each half truncates alone: 3 and 3 give 1 + 1 = 2, not 3.
        if (low_pass)                                                     // 3
            s.store(c.f, s.M(0, 2) / 2 + s.M(c.f, 2) / 2);
        sample const x = low_pass ? s.M(c.f, 2) : s.M(0, 2);
        // The product comes before the division: 5 * 3 / 8 is 1, whereas 5 * (3 / 8) would be 0.
        s.store(-6, -(x / 2 + 5 * s.M(-6, 116) / 8));                     // 4
        sample const t1 = read(c.t1);
        // The two 5/8 terms must stay apart: with t1 and W(-6) both 1 they give 0 + 0, while 5 * 2
        // / 8 would give 1.
        s.store(-126, -(5 * t1 / 8 + 5 * s.W(-6) / 8 + s.M(-6, 116)));    // 5
        sample const t2 = read(c.t2);
        sample const t1b = read(c.t1);
        s.store(-308, -(5 * t2 / 8 + t1b + 5 * s.W(-126) / 8));           // 6
        sample const t2b = read(c.t2);
        sample const a = t2b + s.W(-308) / 2 + 2 * (s.W(-308) / 8);       // 7
        // Two truncations: a = 1 gives -3 + -1 = -4, where a single -81 * a / 16 would give -5.
        sample const w = -27 * a / 8 + -27 * a / 16;                      // 8
        auto const loop = [&](read_cell const& r0, read_cell const& r1, read_cell const& r2, read_cell const& r3,
                              std::int32_t b1, std::int32_t b2, std::int32_t b3, std::int32_t d, std::int32_t b0) {
            sample const a0 = read(r0);
            sample const a1 = read(r1);
            sample const s1 = -(a0 / 2 + a1 / 2);                         // 9
            s.store(b1, s1);
            // The tap is read again after s1 went into its line. s1 / 2 truncates a second time:
            // a0 = 3 and a1 = 5 give s1 = -3 and a correction of -1, not -2.
            s.store(b2, read(r1) + s1 / 2);                               // 10
            sample const a2 = read(r2);
            sample const a3 = read(r3);
            sample const s2 = third ? a2 / 4 - a3 / 2 : -(a2 / 2 + a3 / 2); // 11
            s.store(b3, s2);
            sample const a3b = read(r3);
            // The section output is truncated before it is averaged: a3b = 4 and s2 = -3 give 4 -
            // 1 = 3, then 1.
            s.store(d, (a3b + s2 / 2) / 2 + s.M(d, 2) / 2);               // 12
            s.store(b0, s.M(d, 2) + w);                                   // 13
        };
        loop(c.ta0, c.ta1, c.ta2, c.ta3, c.a1, c.a2, c.a3, c.d1, c.a0);
        loop(c.tc0, c.tc1, c.tc2, c.tc3, c.c1, c.c2, c.c3, c.d2, c.c0);   // 14 to 18
        // Program 7 quarters each tap, the others halve twice. Four taps of 3 give 0 here and (1 +
        // 1 + 1 + 1) / 2 = 2 below.
        if (c.program == 7)                                               // 19
            return qelm::sarvek::output_pair<sample>{o[0] / 4 + o[1] / 4 + o[2] / 4 + o[3] / 4,
                                                     o[4] / 4 + o[5] / 4 + o[6] / 4 + o[7] / 4};
        return qelm::sarvek::output_pair<sample>{(o[0] / 2 + o[1] / 2 + o[2] / 2 + o[3] / 2) / 2,
                                                 (o[4] / 2 + o[5] / 2 + o[6] / 2 + o[7] / 2) / 2};
    }
}

TEST(mv1_programs_1_to_7_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    // network is a template and cannot be passed by name alone; the generic lambda lets the helper
    // call it with either engine's steps and sample type.
    transcribed::expect_each_word_for_word(
        programs, [](auto const& c, auto const& s, auto in) { return network(c, s, in); }, {100.0f, 160.0f});
}

} // namespace
