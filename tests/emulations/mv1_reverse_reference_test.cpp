// MV1's reverse programs 60 to 63 word for word on the 16-bit engine beside a transcription of their step
// tables and bank tables: noise through the unit's runner and through the same frame with the
// transcription in the program's place, every tap modulated at full depth. The two chains run first on
// the bank word of an earlier sample, every bank term is the tap's value divided by its power of two,
// truncated, then signed, and program 63 adds 3 yL / 32 of its left output into the bank word. Their
// float forms leave the order of the additions in the bank sum and in the outputs to the implementer, so
// no float grouping follows from the steps, and these programs are held here on the 16-bit engine only.
// At 25 % the longest bank and the direct tap come round within the run.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace {

using transcribed::lfo;

// A bank tap V(0, N, k): its term is q / 2^shift, truncated toward zero, negated where `shift` is negative.
struct bank_tap {
    std::uint32_t n;
    std::uint8_t k;
    // Goes to the tap's modulation along with `k`, not to the sign of its term, which `shift`
    // carries. In all four banks the odd `k` are inverted and the even ones plain.
    bool inverted;
    // Only the magnitude sets the weight: 5 gives q / 32 and -4 gives -(q / 16).
    int shift;
};

constexpr bool inv = true, pl = false;

// Rows stand in groups of equal weight, from 1/32 at the short taps to 1/2 at the long ones, with
// the sign changing from group to group: 5, -4, 3, -2, 1. Inside a group N is not sorted (2868
// stands before 2238).
constexpr bank_tap bank_60[] = {
    {326, 1, inv, 5}, {466, 2, pl, 5}, {824, 3, inv, 5}, {1068, 0, pl, 5}, {1522, 1, inv, 5}, {1750, 2, pl, 5},
    {2868, 2, pl, 5}, {2238, 0, pl, 5}, {3724, 1, inv, 5}, {2130, 3, inv, -4}, {3110, 3, inv, -4}, {3484, 0, pl, -4},
    {2466, 1, inv, -4}, {4092, 2, pl, -4}, {4298, 3, inv, -4}, {5746, 0, pl, -4}, {4886, 1, inv, -4},
    {6242, 2, pl, -4}, {5442, 3, inv, -4}, {4512, 0, pl, 3}, {6072, 1, inv, 3}, {5158, 2, pl, 3}, {6534, 3, inv, 3},
    {6902, 0, pl, 3}, {7138, 1, inv, 3}, {8984, 3, inv, 3}, {7778, 3, inv, 3}, {8068, 0, pl, 3}, {8304, 1, inv, 3},
    {9698, 2, pl, 3}, {7450, 2, pl, -2}, {9112, 0, pl, -2}, {9454, 1, inv, -2}, {8514, 2, pl, -2},
    {10068, 3, inv, -2}, {11674, 1, inv, -2}, {10470, 1, inv, -2}, {10842, 2, pl, -2}, {12318, 3, inv, -2},
    {11518, 0, pl, 1}, {10258, 0, pl, 1}, {12070, 2, pl, 1}, {11068, 3, inv, 1}, {12446, 0, pl, 1},
    {12892, 1, inv, 1}
};
// Not an extension of the bank before: a tap may keep its N and `k` but change weight. N 2466 is
// -(q / 16) in bank_60 and q / 32 here.
constexpr bank_tap bank_61[] = {
    {326, 1, inv, 5}, {466, 2, pl, 5}, {824, 3, inv, 5}, {1068, 0, pl, 5}, {1522, 1, inv, 5}, {1750, 2, pl, 5},
    {5442, 3, inv, 5}, {2238, 0, pl, 5}, {2466, 1, inv, 5}, {2868, 2, pl, 5}, {4886, 1, inv, 5}, {3484, 0, pl, 5},
    {3724, 1, inv, 5}, {4092, 2, pl, -4}, {4298, 3, inv, -4}, {4512, 0, pl, -4}, {3110, 3, inv, -4},
    {5158, 2, pl, -4}, {2130, 3, inv, -4}, {5746, 0, pl, -4}, {6072, 1, inv, -4}, {8304, 1, inv, -4},
    {6534, 3, inv, -4}, {6902, 0, pl, -4}, {8984, 3, inv, -4}, {7450, 2, pl, -4}, {7778, 3, inv, 3},
    {8068, 0, pl, 3}, {6242, 2, pl, 3}, {8514, 2, pl, 3}, {7138, 1, inv, 3}, {9112, 0, pl, 3}, {9454, 1, inv, 3},
    {9698, 2, pl, 3}, {11674, 1, inv, 3}, {10258, 0, pl, 3}, {10470, 1, inv, 3}, {10842, 2, pl, 3},
    {12318, 3, inv, 3}, {11518, 0, pl, -2}, {10068, 3, inv, -2}, {12070, 2, pl, -2}, {11068, 3, inv, -2},
    {12446, 0, pl, -2}, {12892, 1, inv, -2}, {13068, 2, pl, -2}, {16068, 0, pl, -2}, {13718, 0, pl, -2},
    {14078, 1, inv, -2}, {15472, 2, pl, -2}, {14442, 3, inv, -2}, {14878, 0, pl, -2}, {15068, 1, inv, 1},
    {14252, 2, pl, 1}, {15782, 3, inv, 1}, {13564, 3, inv, 1}, {16292, 1, inv, 1}, {16556, 2, pl, 1},
    {16894, 3, inv, 1}, {17130, 0, pl, 1}, {17400, 1, inv, 1}
};
// The groups overlap in N, so a weight can't be derived from the delay: 6072 still has shift 5
// while the shorter 3110 already has -4.
constexpr bank_tap bank_62[] = {
    {326, 1, inv, 5}, {466, 2, pl, 5}, {824, 3, inv, 5}, {1068, 0, pl, 5}, {1522, 1, inv, 5}, {1750, 2, pl, 5},
    {2130, 3, inv, 5}, {2238, 0, pl, 5}, {2466, 1, inv, 5}, {2868, 2, pl, 5}, {5158, 2, pl, 5}, {3484, 0, pl, 5},
    {3724, 1, inv, 5}, {6072, 1, inv, 5}, {4298, 3, inv, 5}, {4512, 0, pl, -4}, {4886, 1, inv, -4},
    {3110, 3, inv, -4}, {5442, 3, inv, -4}, {5746, 0, pl, -4}, {4092, 2, pl, -4}, {6242, 2, pl, -4},
    {6534, 3, inv, -4}, {6902, 0, pl, -4}, {7138, 1, inv, -4}, {10068, 3, inv, -4}, {7778, 3, inv, -4},
    {8068, 0, pl, -4}, {9454, 1, inv, -4}, {8514, 2, pl, -4}, {8984, 3, inv, 3}, {9112, 0, pl, 3}, {8304, 1, inv, 3},
    {9698, 2, pl, 3}, {7450, 2, pl, 3}, {10258, 0, pl, 3}, {10470, 1, inv, 3}, {10842, 2, pl, 3}, {11068, 3, inv, 3},
    {11518, 0, pl, 3}, {13718, 0, pl, 3}, {12070, 2, pl, 3}, {12318, 3, inv, 3}, {12446, 0, pl, 3},
    {14252, 2, pl, 3}, {13068, 2, pl, 3}, {13564, 3, inv, -2}, {11674, 1, inv, -2}, {14078, 1, inv, -2},
    {12892, 1, inv, -2}, {14442, 3, inv, -2}, {14878, 0, pl, -2}, {15068, 1, inv, -2}, {15472, 2, pl, -2},
    {15782, 3, inv, -2}, {16068, 0, pl, -2}, {18430, 1, inv, -2}, {16556, 2, pl, -2}, {16894, 3, inv, -2},
    {17130, 0, pl, -2}, {19026, 3, inv, -2}, {17770, 2, pl, -2}, {18024, 3, inv, 1}, {18342, 0, pl, 1},
    {16292, 1, inv, 1}, {18898, 2, pl, 1}, {17400, 1, inv, 1}, {19530, 0, pl, 1}, {19734, 1, inv, 1},
    {20092, 2, pl, 1}, {20220, 3, inv, 1}, {20570, 0, pl, 1}, {20856, 1, inv, 1}, {21156, 2, pl, 1},
    {21468, 3, inv, 1}, {21630, 0, pl, 1}, {22046, 1, inv, 1}, {22370, 2, pl, 1}, {22508, 3, inv, 1}
};
// No tap is shorter than N 2130, where the other banks start at 326, so the chains hear the input
// later. The `k` differ too: N 2130 has 1 here and 3 in the others.
constexpr bank_tap bank_63[] = {
    {2130, 1, inv, 5}, {2238, 2, pl, 5}, {2466, 3, inv, 5}, {2868, 0, pl, 5}, {3110, 1, inv, 5}, {3484, 2, pl, 5},
    {3724, 3, inv, 5}, {4092, 0, pl, 5}, {7138, 3, inv, 5}, {4512, 2, pl, 5}, {4886, 3, inv, 5}, {6242, 0, pl, 5},
    {5442, 1, inv, 5}, {5746, 2, pl, -4}, {6072, 3, inv, -4}, {5158, 0, pl, -4}, {6534, 1, inv, -4},
    {6902, 2, pl, -4}, {4298, 1, inv, -4}, {7450, 0, pl, -4}, {7778, 1, inv, -4}, {8068, 2, pl, -4},
    {8304, 3, inv, -4}, {8514, 0, pl, -4}, {8984, 1, inv, -4}, {9112, 2, pl, -4}, {9454, 3, inv, -4},
    {9698, 0, pl, -4}, {12070, 0, pl, -4}, {10258, 2, pl, -4}, {10470, 3, inv, -4}, {12446, 2, pl, -4},
    {11068, 1, inv, -4}, {11518, 2, pl, 3}, {11674, 3, inv, 3}, {10068, 1, inv, 3}, {12318, 1, inv, 3},
    {10842, 0, pl, 3}, {12892, 3, inv, 3}, {13068, 0, pl, 3}, {13564, 1, inv, 3}, {13718, 2, pl, 3},
    {14078, 3, inv, 3}, {14252, 0, pl, 3}, {14442, 1, inv, 3}, {17130, 2, pl, 3}, {15068, 3, inv, 3},
    {15472, 0, pl, 3}, {15782, 1, inv, 3}, {18430, 3, inv, 3}, {16292, 3, inv, 3}, {16556, 0, pl, 3},
    {16894, 1, inv, -2}, {14878, 2, pl, -2}, {17400, 3, inv, -2}, {17770, 0, pl, -2}, {18024, 1, inv, -2},
    {18342, 2, pl, -2}, {16068, 2, pl, -2}, {18898, 0, pl, -2}, {19026, 1, inv, -2}, {19530, 2, pl, -2},
    {19734, 3, inv, -2}, {20092, 0, pl, -2}, {20220, 1, inv, -2}, {20570, 2, pl, -2}, {24148, 2, pl, -2},
    {21156, 0, pl, -2}, {21468, 1, inv, -2}, {23430, 0, pl, -2}, {22046, 3, inv, -2}, {22370, 0, pl, -2},
    {22508, 1, inv, 1}, {22958, 2, pl, 1}, {23092, 3, inv, 1}, {21630, 2, pl, 1}, {23694, 1, inv, 1},
    {20856, 3, inv, 1}, {24224, 3, inv, 1}, {24558, 0, pl, 1}, {24830, 1, inv, 1}, {25032, 2, pl, 1},
    {25492, 3, inv, 1}, {25630, 0, pl, 1}, {26092, 1, inv, 1}, {26434, 2, pl, 1}, {26756, 3, inv, 1},
    {27068, 0, pl, 1}
};

struct reverse {
    int program;
    lfo p, q; // the taps of 4440 and 4022, the tap of 3868
    // Longer than every tap of the program's own bank (14062 against 12892 in program 60, 28000
    // against 27068 in 63), so the direct sound follows the whole swell of the bank.
    std::uint32_t dry_n;
    lfo dry;
    std::span<bank_tap const> bank;
    bool feedback; // program 63: S takes 3 yL / 32
};

constexpr reverse programs[] = {
    {60, {0, pl}, {2, pl}, 14062, {2, pl}, bank_60, false},
    {61, {0, pl}, {2, pl}, 18750, {2, pl}, bank_61, false},
    {62, {2, pl}, {0, pl}, 23436, {0, pl}, bank_62, false},
    {63, {3, inv}, {1, inv}, 28000, {1, inv}, bank_63, true},
};

// Computes one sample. Each chain is three allpass sections of coefficient 1/2 in series, the
// right one on 4596, 4550 and 4440, the left one on 4090, 4022 and 3868. With empty lines and u =
// 512 the right chain gives a1 = 256, a2 = 128, a3 = -64 and an output of -32, and the left chain
// the same.
template <class Steps>
auto network(reverse const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    // The body relies on integer division that truncates, so a float engine must not instantiate
    // it; the caller has to discard the call at compile time.
    static_assert(!Steps::floats);
    auto const V = [&](std::uint32_t n, std::int32_t b, lfo k) { return s.T(n, b, k); };
    auto const h = [&](sample a) { return s.half(a); };

    s.store(0, s.input(in));                       // 1
    // Read before this sample's bank is summed. Both chains take this one value.
    sample const u = s.M(22, 4);                   // 2
    sample const d1 = s.M(4596, 42);
    // The halves are taken one by one, since each loses its own low bit: 3 and 3 give 1 + 1 = 2,
    // while half of their sum would be 3.
    sample const a1 = h(u) + h(d1);                // 3
    // Stored with its sign turned, so d1 comes back negative. That is why step 3 adds h(d1) and
    // step 6 subtracts d1 where the next section does the opposite.
    s.store(4596, -a1);                            // 4
    sample const d2 = s.M(4550, 106);              // 5
    sample const a2 = h(a1) - h(d2) - d1;          // 6
    s.store(4550, a2);                             // 7
    sample const c1 = V(346, 4440, c.p);           // 8
    // Joins two sections: -d2 - h(a2) is the second one's output with its sign turned, and - h(c1)
    // is the feedback of the third.
    sample const a3 = -d2 - h(c1) - h(a2);         // 9
    s.store(4440, a3);                             // 10
    // The same tap again, now after the store. The first read goes into the stored word, this one
    // into the right output.
    sample const c2 = V(346, 4440, c.p);           // 11
    sample const r1 = V(c.dry_n, 0, c.dry);        // 12
    sample const e1 = s.M(4090, 64);               // 13
    sample const b1 = h(u) + h(e1);                // 14
    s.store(4090, -b1);                            // 15
    // The left chain's second section is modulated, where the right chain reads its own at a fixed
    // place. It therefore needs two reads, w1 for the store and w2 for what is passed on.
    sample const w1 = V(150, 4022, c.p);           // 16
    sample const b2 = h(b1) - e1 - h(w1);          // 17
    s.store(4022, b2);                             // 18
    sample const w2 = V(150, 4022, c.p);           // 19
    sample const w3 = V(266, 3868, c.q);           // 20
    sample const b3 = -w2 - h(w3) - h(b2);         // 21
    s.store(3868, b3);                             // 22
    sample const w4 = V(266, 3868, c.q);           // 23
    // Same arguments as r1, but a read of its own as in the step table: r1 goes to the right
    // output and this one to the left.
    sample const r2 = V(c.dry_n, 0, c.dry);        // 24
    sample const left = h(b3) + w4 + r2;
    sample const right = h(a3) + c2 + r1;
    // Multiplied before dividing, which keeps small values: a left output of 31 gives 93 / 32 = 2,
    // while 31 / 32 first would give 0. It includes the direct tap r2.
    sample sum = c.feedback ? 3 * left / 32 : 0;   // the bank, then its word
    for (bank_tap const& t : c.bank) {
        sample const q = V(t.n, 0, {t.k, t.inverted});
        // A division and not a right shift, because they differ below zero: -33 / 32 is -1, while
        // an arithmetic shift by 5 gives -2.
        sample const term = q / (1 << (t.shift < 0 ? -t.shift : t.shift));
        sum += t.shift < 0 ? -term : term;
    }
    // Must stay behind both chains. Stored earlier, the word would lack the feedback of program
    // 63, which needs the finished left output.
    s.store(22, sum);
    return qelm::sarvek::output_pair<sample>{left, right};
}

TEST(mv1_reverse_reference, programs_60_to_63_run_word_for_word_as_their_steps_on_the_16_bit_engine)
{
    // The counts catch a row lost or doubled in copying before any program runs; a wrong value
    // inside a row is left to the comparison.
    ASSERT_EQ(std::size(bank_60), 45u);
    ASSERT_EQ(std::size(bank_61), 61u);
    ASSERT_EQ(std::size(bank_62), 79u);
    ASSERT_EQ(std::size(bank_63), 88u);
    for (auto const& c : programs) {
        transcribed::expect_word_for_word(
            c.program,
            [&c](auto const& s, auto in) {
                // Has to be `if constexpr`: the discarded branch is not instantiated, so the
                // static_assert in `network` doesn't fire for a float engine. The empty pair only
                // gives the lambda a return value there.
                if constexpr (std::decay_t<decltype(s)>::floats)
                    return qelm::sarvek::output_pair<float>{}; // not run: see above
                else
                    return network(c, s, in);
            },
            {25.0f, 100.0f, 200.0f}, 4000, {2});
    }
}

} // namespace
