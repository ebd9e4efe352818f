// MV2's tap instances on 16-bit memory: the shared modulated read with a program's four constants fixed at
// build time, the interpolation chosen once per block by the reader. Where the line and its excursion span
// land for MV2's own signatures, and the allpass kind's two fixed points.

#include "emulations/modulated_tap_read.h"
#include "emulations/program_notation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace qelm::sarvek {
namespace {

constexpr std::uint8_t allpass_modtype = 0;

struct instance_rig {
    struct context_type {
        std::uint64_t mod_depth = 0;
        std::uint64_t size = 0x8000;
        std::int16_t* memory = nullptr;
        std::uint64_t allpass_slot = 0;
    };

    std::vector<std::int16_t> memory = std::vector<std::int16_t>(delay_words);
    std::vector<std::int16_t> allpass = std::vector<std::int16_t>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<std::int16_t>(allpass)};
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint32_t write_pos = 40000; // past one wrap of the memory
    context_type context{0, 0x8000, memory.data(), 0};

    tap_reader<std::int16_t> reader(std::uint8_t modtype)
    {
        return make_tap_reader<std::int16_t>(modtype, allpass_state, lfo_out, write_pos);
    }
    std::int16_t& at(std::int32_t offset) { return memory[word_index(write_pos, offset)]; }
};

TEST(mv2_tap_instances, the_line_and_its_excursion_span_follow_the_size)
{
    struct case_ {
        tap t;              // a signature that MV2's programs read
        std::uint64_t size; // 16.16
        std::uint64_t length, span;
    };
    case_ const cases[] = {
        {{3024, 9858, 0, false}, 0x10000, 3024, 210},  // an eighth would be 378: the cap holds
        {{1336, 31250, 0, false}, 0x10000, 1336, 167}, // under the cap, an eighth
        {{260, 30504, 0, false}, 0x8000, 130, 16},
        {{134, 32596, 0, false}, 0x2000, 16, 2}, // the shortest of 70 to 99 at 25 %
        {{32756, 0, 0, false}, 0x2000, 4094, 210},
        {{32756, 0, 0, false}, 0x10000, 32756, 210}, // 12 words short of the whole memory
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.t.n << ", size " << c.size);
        tap_point const p = locate_tap(c.t, c.size, 65536, 0, 0xFFFF);
        EXPECT_EQ(p.length, c.length);
        EXPECT_EQ(p.cap, c.span);
        EXPECT_EQ(p.excursion, c.span - 1) << "a full LFO at full depth stays below the span";
    }
}

TEST(mv2_tap_instances, allpass_at_the_zero_coefficient_passes_the_first_word)
{
    // 260/30504/0 at 100 %: span 16, so depth 4096 and an LFO of 27394 give no whole words and f16 27394.
    instance_rig rig;
    rig.context.mod_depth = 4096;
    rig.lfo_out[0] = 27394;
    rig.at(30504 - 130) = 1234;
    rig.at(30504 - 129) = 5678;
    rig.allpass[0] = 999;
    auto reader = rig.reader(allpass_modtype);
    EXPECT_EQ((modulated_tap_read<260, 30504, 0, false>(reader, rig.context)), 1234);
    EXPECT_EQ(rig.allpass[0], 1234);
    EXPECT_EQ(rig.context.allpass_slot, 1u);
}

TEST(mv2_tap_instances, allpass_at_zero_excursion_floors_its_first_step)
{
    // Program 70's tap at depth 0: coefficient -11329, M[i] = 0, M[i+1] = 10000: -1728.6 floors to -1729.
    instance_rig rig;
    rig.at(-1172) = 0;
    rig.at(-1171) = 10000;
    auto reader = rig.reader(allpass_modtype);
    EXPECT_EQ((modulated_tap_read<2344, 0, 1, true>(reader, rig.context)), -1729);
    EXPECT_EQ(rig.allpass[0], -1729);
    // The hold kind reads the same word without a slot.
    auto hold = rig.reader(24);
    rig.context.allpass_slot = 0;
    EXPECT_EQ((modulated_tap_read<2344, 0, 1, true>(hold, rig.context)), 0);
    EXPECT_EQ(rig.context.allpass_slot, 0u);
}

} // namespace
} // namespace qelm::sarvek
