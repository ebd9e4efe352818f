// MV1 programs 9 and 10 word for word beside a transcription of their steps: noise through the plug-in's
// runners and through the same frame with the network written out below from its 55 steps and its two
// constants, on the 16-bit engine (each division truncating where the step writes it, the stores
// clamped, r limited before it is stored and used, u, y, x3, x8 and y3 carried unclamped) and on the
// float engine (each division a product with its reciprocal, the sums taken as written from the left,
// each output the sum of its four reads times a quarter), every tap modulated at full depth in the
// allpass and spline kinds. At 200 % the one-word lines look two samples back, at 160 % L(2) is still 1
// while L(3) is 2, so a fixed read one length factor off parts the two.

#include "emulations/reference_run.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {

using qelm::sarvek::device;
using qelm::sarvek::tap;

struct constants {
    int program;
    std::uint32_t ne; // the length factor of b4, step 6
    bool three_quarters; // step 12 keeps 3/4 of the older low-pass word (program 10) or 1/2 (program 9)
};

constexpr constants programs[] = {{9, 1606, false}, {10, 1006, true}};

constexpr bool inv = true;

template <class Reader, class Context>
auto network(constants const& c, Reader& reader, Context& context, std::uint32_t wp, auto in)
{
    using sample = decltype(in);
    constexpr bool floats = std::is_floating_point_v<sample>;
    auto* const mem = context.memory;
    auto const at = [&](std::int32_t o) -> auto& { return mem[qelm::sarvek::word_index(wp, o)]; };
    auto const L = [&](std::uint32_t n) { return static_cast<std::int32_t>(qelm::sarvek::line_length(context.size, n)); };
    auto const M = [&](std::int32_t b, std::uint32_t n) -> sample { return at(b - L(n)); };
    auto const T = [&](std::uint32_t n, std::int32_t b, std::uint8_t k, bool inverted = false) -> sample {
        return qelm::sarvek::read_tap(reader, context, tap{n, b, k, inverted});
    };
    auto const store = [&](std::int32_t o, sample v) {
        if constexpr (floats)
            at(o) = v;
        else
            at(o) = static_cast<std::int16_t>(std::clamp<sample>(v, -32768, 32767));
    };
    // p * a / q: one truncation on the 16-bit engine, the product with 1/q on floats.
    auto const g = [](int p, sample a, int q) -> sample {
        if constexpr (floats)
            return static_cast<float>(p) * a * (1.0f / static_cast<float>(q));
        else
            return p * a / q;
    };
    auto const h = [&](sample a, int q) { return g(1, a, q); };
    auto const sat = [](sample v) -> sample {
        if constexpr (floats)
            return v;
        else
            return std::clamp<sample>(v, -32768, 32767);
    };

    if constexpr (!floats)
        in = std::clamp<sample>(in, -32768, 32767); // the inline networks start from the 16-bit input
    store(0, in);                                                        // 1
    sample const a1 = T(246, -4124, 3, inv);                             // 2
    sample const a2 = T(1974, -9228, 2);                                 // 3
    sample const a3 = T(1356, 13228, 0);                                 // 4
    sample const a4 = T(284, -404, 0);                                   // 5
    sample const b4 = T(c.ne, -4124, 0);                                 // 6
    qelm::sarvek::output_pair<sample> out;
    if constexpr (floats)                                                // 7
        out.left = (a3 + a4 + a2 + a1) * 0.25f;
    else
        out.left = h(a3, 4) + h(a4, 4) + h(a2, 4) + h(a1, 4);
    sample const b1 = T(684, -9228, 1, inv);                             // 8
    sample const b2 = T(602, 13228, 3, inv);                             // 9
    sample const b3 = T(1240, -804, 2);                                  // 10
    if constexpr (floats)                                                // 11
        out.right = (b1 + b2 + b3 + b4) * 0.25f;
    else
        out.right = h(b1, 4) + h(b2, 4) + h(b3, 4) + h(b4, 4);
    sample const i = c.three_quarters ? g(3, M(7484, 2), 4) : h(M(7484, 2), 2); // 12
    sample const j = T(200, 0, 1, inv);                                  // 13
    store(7484, i + h(j, 2));                                            // 14
    sample const k = T(196, -204, 3, inv);                               // 15
    store(-204, -g(5, k, 8) - h(M(7484, 2), 2));                         // 16
    sample const m = T(396, -404, 1, inv);                               // 17
    sample const n = T(196, -204, 3, inv);                               // 18
    store(-404, -n - g(5, m, 8) - g(5, at(-204), 8));                    // 19
    sample const p = T(734, -804, 1, inv);                               // 20
    sample const q = T(396, -404, 1, inv);                               // 21
    sample const r = sat(-g(5, p, 8) - q - g(5, at(-404), 8));           // 22
    store(-804, r);                                                      // 23
    sample const s = T(734, -804, 1, inv);                               // 24
    sample const t = T(1578, -2542, 3, inv);                             // 25
    sample const u = s + h(t, 2) + g(5, r, 8);                           // 26
    store(-2542, -u);                                                    // 27
    sample const v = T(1578, -2542, 3, inv);                             // 28
    sample const w = T(2406, -4124, 1, inv);                             // 29
    sample const x = T(2690, -6534, 1, inv);                             // 30
    sample const y = h(w, 4) - h(x, 2);                                  // 31
    store(-6534, y);                                                     // 32
    sample const z = T(2690, -6534, 1, inv);                             // 33
    store(-9228, h(y, 2) + z);                                           // 34
    sample const x1 = T(2738, -9228, 3, inv);                            // 35
    sample const x2 = T(2578, -11970, 3, inv);                           // 36
    sample const x3 = h(x2, 2) - h(x1, 4);                               // 37
    store(-11970, -x3);                                                  // 38
    sample const x4 = T(2578, -11970, 3, inv);                           // 39
    store(7478, h(M(7478, 2), 4) + h(g(-3, x3, 4) + g(3, x4, 2), 2));    // 40
    sample const x5 = g(-27, u, 16) + g(27, v, 8);                       // 41
    store(-4124, x5 + M(7478, 2));                                       // 42
    sample const x6 = T(2068, -14552, 1, inv);                           // 43
    sample const x7 = T(2912, 16144, 3, inv);                            // 44
    sample const x8 = h(x6, 4) - h(x7, 2);                               // 45
    store(16144, x8);                                                    // 46
    sample const x9 = T(2912, 16144, 3, inv);                            // 47
    store(13228, h(x8, 2) + x9);                                         // 48
    sample const y1 = T(2966, 13228, 1, inv);                            // 49
    sample const y2 = T(2770, 10258, 1, inv);                            // 50
    sample const y3 = h(y2, 2) - h(y1, 4);                               // 51
    store(10258, -y3);                                                   // 52
    sample const y4 = T(2770, 10258, 1, inv);                            // 53
    store(7472, h(M(7472, 2), 4) + h(g(-3, y3, 4) + g(3, y4, 2), 2));    // 54
    store(-14552, x5 + M(7472, 2));                                      // 55
    return out;
}

TEST(mv1_programs_9_10_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    juce::ScopedNoDenormals flushed;
    auto const noise = reference_run::noise(4000);
    for (auto const& c : programs) {
        for (int mode : {2, 8}) {           // "16bit A/D", "Full Float"
            for (int modtype : {0, 8}) {    // "Allp/Mod1", "Spline/Mod1"
                for (float size : {100.0f, 160.0f, 200.0f}) {
                    SCOPED_TRACE(testing::Message() << "program " << c.program << ", mode " << mode << ", modtype "
                                                    << modtype << ", size " << size);
                    auto const r = reference_run::compare<device::mv1>(
                        {.program = c.program - 1, .mode = mode, .modtype = modtype, .size = size}, noise,
                        [&c](auto& u, auto& reader, auto& context, auto in) { return network(c, reader, context, u.write_pos, in); });
                    EXPECT_EQ(r.first_difference, r.frames) << r;
                    EXPECT_TRUE(r.memories_agree) << r;
                    EXPECT_TRUE(r.moved);
                }
            }
        }
    }
}

} // namespace
