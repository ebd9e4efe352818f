// MV1 programs 14, 15 and 16 word for word beside a transcription of their 20 steps, with each program's
// offsets, length factors, LFO outputs and gain forms written out from their tables: noise through the
// unit's runners and through the same frame with the transcription in the program's place, every tap
// modulated at full depth, on the 16-bit engine (each division truncating where it is written, z limited
// before step 7 takes it, e, q, u and y carried unclamped) and on the float engine in the grouping its
// steps give (step 7 reading T(734, -804) before the diffuser's last tap, the outputs summed in pairs).
// Program 15 has no smoother and reads its input in the first stage; 16 takes its smoother word of the
// same sample. At 30 % the loops come round within the run; at 200 % the one-word lines look two back.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using transcribed::lfo;
constexpr lfo k0{0, false}, k2{2, false}, k1i{1, true}, k3i{3, true};

// Says where step 4 finds its input. With read_older it is the smoother word from before this
// sample's store, with read_new the word step 3 has just stored, and with none the input line
// itself, since no smoother word exists.
enum class smoother { read_older, none, read_new };

// The table below fills this struct by position, so a field moved or added here has to move in
// each row too. Loop A's entry and middle reads have the same lengths, 2406 and 3138, in the three
// programs and are written out in network; loop C's differ, hence nc0 and nc2.
struct constants {
    int program;
    std::int32_t p;
    smoother input;
    lfo kd1, kd2, kd3;
    std::uint32_t n4;
    lfo kd4;
    std::int32_t a0;
    lfo ka0;
    std::int32_t a1;
    std::uint32_t na1;
    lfo ka1;
    std::int32_t a2;
    lfo ka2;
    std::int32_t a3;
    std::uint32_t na3;
    lfo ka3;
    std::int32_t a4, c0;
    std::uint32_t nc0;
    lfo kc0;
    std::int32_t c1;
    std::uint32_t nc1;
    lfo kc1;
    std::int32_t c2;
    std::uint32_t nc2;
    lfo kc2;
    std::int32_t c3;
    std::uint32_t nc3;
    lfo kc3;
    std::int32_t c4;
    // The first four belong to the taps summed into the first output, the last four to those of
    // the second.
    std::array<lfo, 8> k; // k1 to k8
};

// Offsets count modulo 32768, so a loop may run past the negative end: 15932 in program 14 is the
// same place as -16836, which lies 2012 words below c0 at -14824. Programs 14 and 16 share their
// LFO choices; 15 swaps 0 with 2 and 1 with 3 throughout.
constexpr constants programs[] = {
    {14, 7672, smoother::read_older, k3i, k1i, k1i, 1750, k3i, -4296, k1i, -6706, 2290, k1i, -9000, k3i, -12142, 2678, k3i,
     7666, -14824, 2008, k1i, 15932, 2112, k3i, 13816, 3366, k1i, 10446, 2770, k1i, 7660,
     {k3i, k2, k0, k0, k0, k1i, k3i, k2}},
    {15, 0, smoother::none, k1i, k3i, k3i, 2512, k1i, -5058, k3i, -7468, 2690, k3i, -10162, k1i, -13304, 3578, k1i,
     3344, 15882, 2068, k3i, 13810, 2912, k1i, 10894, 3966, k3i, 6924, 3570, k3i, 3338,
     {k1i, k0, k2, k2, k2, k3i, k1i, k0}},
    {16, 3888, smoother::read_new, k3i, k1i, k1i, 1974, k3i, -4520, k1i, -6930, 2690, k1i, -9624, k3i, -12766, 3578, k3i,
     3882, -16348, 2068, k1i, 14348, 2912, k3i, 11432, 3966, k1i, 7462, 3570, k1i, 3876,
     {k3i, k2, k0, k0, k0, k1i, k3i, k2}},
};

template <class Steps>
auto network(constants const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    auto const g = [&](int p, sample a, int q) { return s.scaled(p, a, q); };
    auto const h = [&](sample a) { return s.half(a); };
    // First section of a loop, from entry read t and section read w. The integer forms must halve
    // each term by itself: t = w = 3 in program 14 gives -1 - 1 = -2, while halving the sum would
    // give -3.
    auto const E = [&](sample t, sample w) -> sample {
        if constexpr (floats) {
            if (c.program == 14)
                return (w + t) * -0.5f;
            if (c.program == 15)
                return -(w * 0.5f + t);
            return -(w * 0.5f + t * 0.75f);
        } else {
            if (c.program == 14)
                return -h(w) - h(t);
            if (c.program == 15)
                return -t - h(w);
            return -h(w) - g(3, t, 4);
        }
    };
    // Second section, returned with its sign unturned: the callers store -q but hand q itself to
    // smooth.
    auto const Q = [&](sample t, sample w) -> sample {
        if constexpr (floats)
            return c.program == 15 ? w * 0.5f - t * 0.25f : (w + t) * 0.5f;
        else
            return c.program == 15 ? h(w) - s.quarter(t) : h(t) + h(w);
    };
    // Steps 12 and 19.
    auto const smooth = [&](std::int32_t word, sample q, sample second) {
        // With an older word of 8, q = -8 and second = 8, both branches store 2 + (6 + 12)/2 = 11.
        // The older word is read with length 2, so the store does not feed back within the sample.
        if constexpr (floats)
            s.store(word, (second * 1.5f + q * -0.75f) * 0.5f + s.M(word, 2) * 0.25f);
        else
            s.store(word, s.quarter(s.M(word, 2)) + h(g(-3, q, 4) + g(3, second, 2)));
    };

    s.store(0, s.input(in));                                                      // 1
    // The output taps are read before any store except the input's, so the outputs hold nothing
    // that the later steps write in this sample.
    std::array<sample, 8> o{};                                                    // 2
    o[0] = s.T(246, c.a0, c.k[0]);
    o[1] = s.T(1974, c.a2, c.k[1]);
    o[2] = s.T(1356, c.c2, c.k[2]);
    o[3] = s.T(284, -404, c.k[3]);
    o[4] = s.T(1606, c.a0, c.k[4]);
    o[5] = s.T(684, c.a2, c.k[5]);
    o[6] = s.T(602, c.c2, c.k[6]);
    o[7] = s.T(1240, -804, c.k[7]);
    // Program 15 has p = 0, the input's own offset; without this condition the store would
    // overwrite the word step 1 wrote.
    if (c.input != smoother::none) {                                              // 3
        sample const j = s.T(200, 0, k1i);
        if constexpr (floats)
            s.store(c.p, (j + s.M(c.p, 2)) * 0.5f);
        else
            s.store(c.p, h(s.M(c.p, 2)) + h(j));
    }
    sample x = s.T(196, -204, c.kd1);                                             // 4
    // Only the chosen operand is evaluated, so program 15 reads the input tap here, after the -204
    // tap, whereas the others have already read it in step 3.
    sample const i = c.input == smoother::none ? s.T(200, 0, k1i) : c.input == smoother::read_new ? s.W(c.p) : s.M(c.p, 2);
    if constexpr (floats)
        s.store(-204, -(i * 0.5f + x * 0.625f));
    else
        s.store(-204, -g(5, x, 8) - h(i));
    x = s.T(396, -404, c.kd2);                                                    // 5
    // Read after the -204 store and kept in a name, which fixes its place among the reads; W(-204)
    // below is the word just stored.
    sample const second_204 = s.T(196, -204, c.kd1);
    if constexpr (floats)
        s.store(-404, -(second_204 + (x + s.W(-204)) * 0.625f));
    else
        s.store(-404, -g(5, x, 8) - second_204 - g(5, s.W(-204), 8));
    x = s.T(734, -804, c.kd3);                                                    // 6
    sample const second_404 = s.T(396, -404, c.kd2);
    sample u;
    if constexpr (floats) {
        sample const a = second_404 + (x + s.W(-404)) * 0.625f;
        s.store(-804, -a);
        sample const second_804 = s.T(734, -804, c.kd3);                         // 7
        u = s.T(c.n4, -2542, c.kd4) * 0.5f + (second_804 - a * 0.625f);
    } else {
        // Limited here because step 7 uses z again: a sum of 40000 becomes 32767 and adds 20479 to
        // u, where the unlimited sum would add 25000.
        sample const z = s.sat(-second_404 - g(5, x, 8) - g(5, s.W(-404), 8));
        s.store(-804, z);
        // A statement of its own, because the operands of + have no fixed order of evaluation and
        // this read must precede the -2542 tap.
        sample const second_804 = s.T(734, -804, c.kd3);                         // 7
        u = second_804 + (h(s.T(c.n4, -2542, c.kd4)) + g(5, z, 8));
    }
    s.store(-2542, -u);
    sample const v = s.T(c.n4, -2542, c.kd4);                                    // 8
    sample t = s.T(2406, c.a0, c.ka0);                                            // 9
    sample w = s.T(c.na1, c.a1, c.ka1);
    sample e = E(t, w);
    s.store(c.a1, e);
    if constexpr (floats)                                                         // 10
        s.store(c.a2, s.T(c.na1, c.a1, c.ka1) + e * 0.5f);
    else
        s.store(c.a2, h(e) + s.T(c.na1, c.a1, c.ka1));
    // The middle word was stored in step 10, but this read reaches back to older ones.
    t = s.T(3138, c.a2, c.ka2);                                                   // 11
    w = s.T(c.na3, c.a3, c.ka3);
    sample q = Q(t, w);
    s.store(c.a3, -q);
    smooth(c.a4, q, s.T(c.na3, c.a3, c.ka3));                                     // 12
    sample y;                                                                     // 13
    if constexpr (floats) {
        // The diffusers' feed, 27/16 of (2v - u), so u = 16 with v = 8 cancels to 0. It is kept
        // until step 20, as both loops take the same y.
        y = v * 3.375f + u * -1.6875f;
        // The smooth call above has already stored a4, yet length 2 picks the older word, so the
        // low-pass reaches the entry a sample later at 100 %.
        s.store(c.a0, s.M(c.a4, 2) + y);
    } else {
        y = g(-27, u, 16) + g(27, v, 8);
        s.store(c.a0, y + s.M(c.a4, 2));
    }
    t = s.T(c.nc0, c.c0, c.kc0);                                                  // 14
    w = s.T(c.nc1, c.c1, c.kc1);
    e = E(t, w);
    s.store(c.c1, e);
    if constexpr (floats)                                                         // 15
        s.store(c.c2, s.T(c.nc1, c.c1, c.kc1) + e * 0.5f);
    else
        s.store(c.c2, h(e) + s.T(c.nc1, c.c1, c.kc1));
    t = s.T(c.nc2, c.c2, c.kc2);                                                  // 16
    w = s.T(c.nc3, c.c3, c.kc3);
    q = Q(t, w);
    s.store(c.c3, -q);
    sample const gg = s.T(c.nc3, c.c3, c.kc3);                                    // 17
    qelm::sarvek::output_pair<sample> out;                                        // 18
    // The pairs are grouped on purpose: float addition is not associative, and another order could
    // change the last bit and fail the exact comparison.
    if constexpr (floats)
        out = {((o[2] + o[3]) + (o[1] + o[0])) * 0.25f, ((o[6] + o[7]) + (o[5] + o[4])) * 0.25f};
    else if (c.program == 14)
        out = {h(h(o[0]) + h(o[1]) + h(o[2]) + h(o[3])), h(h(o[4]) + h(o[5]) + h(o[6]) + h(o[7]))};
    else
        out = {s.quarter(o[0]) + s.quarter(o[1]) + s.quarter(o[2]) + s.quarter(o[3]),
               s.quarter(o[4]) + s.quarter(o[5]) + s.quarter(o[6]) + s.quarter(o[7])};
    smooth(c.c4, q, gg);                                                          // 19
    // Comes last, since loop C's entry needs y from step 13, and it reads c4's older word just as
    // loop A does with a4.
    s.store(c.c0, s.M(c.c4, 2) + y);                                              // 20
    return out;
}

TEST(mv1_programs_14_15_16_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    // The lambda is needed because network is a template and cannot be passed by name; it lets
    // each engine's step type pick its own instance.
    transcribed::expect_each_word_for_word(
        programs, [](auto const& c, auto const& s, auto in) { return network(c, s, in); }, {30.0f, 100.0f, 200.0f});
}

} // namespace
