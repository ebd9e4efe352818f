#include "emulations/modulated_tap_read.h"

#include "emulations/tap_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace qelm::sarvek {
namespace {

using word_spans = std::variant<std::span<std::int16_t>, std::span<float>>;

// One unit's memories and LFO outputs, and the run context of its current device sample.
template <class Word>
struct tap_rig {
    struct context_type {
        std::uint64_t mod_depth = 65536;
        std::uint64_t size = 0x8000;
        Word* memory = nullptr;
        std::uint64_t allpass_slot = 0;
    };

    std::vector<Word> memory = std::vector<Word>(delay_words);
    std::vector<Word> allpass = std::vector<Word>(allpass_slots);
    word_spans allpass_state{std::span<Word>(allpass)};
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint32_t write_pos = 1000;
    context_type context{65536, 0x8000, memory.data(), 0};

    template <class Trace = no_tap_trace>
    tap_reader<Word, Trace> reader(std::uint8_t modtype, Trace trace = {})
    {
        return make_tap_reader<Word, Trace>(modtype, allpass_state, lfo_out, write_pos, trace);
    }
    Word& at(std::uint32_t offset) { return memory[(write_pos + offset) & delay_mask]; }
};

constexpr std::uint8_t allpass_modtype = 3, cubic_modtype = 9, linear_modtype = 17, hold_modtype = 26;

TEST(modulated_tap_read, modtype_chooses_the_interpolation)
{
    struct row {
        std::uint8_t modtype;
        tap_kind kind;
    };
    for (row const& r : std::array<row, 11>{{{0, tap_kind::allpass},
                                             {7, tap_kind::allpass},
                                             {8, tap_kind::cubic},
                                             {15, tap_kind::cubic},
                                             {16, tap_kind::linear},
                                             {23, tap_kind::linear},
                                             {24, tap_kind::hold},
                                             {31, tap_kind::hold},
                                             // "future choice" entries read as hold, also where their
                                             // upper bits would name a spline or a line.
                                             {40, tap_kind::hold},
                                             {48, tap_kind::hold},
                                             {63, tap_kind::hold}}})
        EXPECT_EQ(tap_kind_for(r.modtype), r.kind) << int(r.modtype);
}

TEST(modulated_tap_read, position_follows_size_depth_and_lfo)
{
    struct row {
        tap t;
        std::uint64_t size;
        std::uint64_t depth;
        std::uint32_t lfo;
        std::uint64_t length, cap, excursion;
        std::uint32_t fraction;
    };
    for (row const& r : std::array<row, 10>{{
             {{722, 29770, 2, false}, 0x8000, 65536, 0x8000, 361, 45, 22, 0x80000000u},
             {{178, 0, 0, false}, 0x2000, 65536, 0, 22, 2, 0, 0},
             {{178, 0, 0, false}, 0x8000, 65536, 0, 89, 11, 0, 0},
             {{178, 0, 0, false}, 0x10000, 65536, 0, 178, 22, 0, 0},
             // size x N at most 2^16: one word of line, no excursion whatever the LFO.
             {{2, 0, 1, false}, 0x8000, 65536, 65535, 1, 0, 0, 0},
             {{4, 0, 1, true}, 0x4000, 65536, 0, 1, 0, 0, 0},
             // Inverted on 0 at full depth: 10 words up, g = 65525.
             {{178, 0, 3, true}, 0x8000, 65536, 0, 89, 11, 10, 0u - 11u * 65536u},
             {{3360, 0, 0, false}, 0x8000, 65536, 0, 1680, 210, 0, 0},
             {{4000, 0, 0, false}, 0x8000, 65536, 0xFFFF, 2000, 210, 209, 0u - 210u * 65536u},
             {{4000, 0, 0, false}, 0x8000, 0, 0xFFFF, 2000, 210, 0, 0},
         }}) {
        SCOPED_TRACE(testing::Message() << "N " << r.t.n << " size " << r.size);
        tap_point const p = locate_tap(r.t, r.size, r.depth, 7, r.lfo);
        EXPECT_EQ(p.length, r.length);
        EXPECT_EQ(p.cap, r.cap);
        EXPECT_EQ(p.excursion, r.excursion);
        EXPECT_EQ(p.fraction, r.fraction);
        EXPECT_EQ(p.index, (7u + r.excursion - r.length + static_cast<std::uint32_t>(r.t.b)) & delay_mask);
    }
    // i = write_pos + 29431, also across the wrap of write_pos.
    for (std::uint32_t const write_pos : {0u, 1000u, 0xFFFFFFF0u})
        EXPECT_EQ(locate_tap({722, 29770, 2, false}, 0x8000, 65536, write_pos, 0x8000).index,
                  (write_pos + 29431u) & delay_mask);
    EXPECT_EQ(locate_tap({178, 0, 3, true}, 0x8000, 65536, 0, 0).fraction >> 16, 65525u);
}

TEST(modulated_tap_read, integer_allpass_coefficient_and_wrapped_sum)
{
    struct coefficient_row {
        std::uint32_t g;
        std::int32_t c;
    };
    for (coefficient_row const& r : std::array<coefficient_row, 6>{{
             {0, -11329}, {27393, 0}, {27394, 0}, {27395, 0},
             {60162, 21845}, // the numerator is 2^31 here, past 32 bits
             {65535, 26897},
         }})
        EXPECT_EQ(allpass_coefficient(r.g), r.c) << r.g;

    struct row {
        std::int16_t x0, x1, slot;
        std::uint32_t fraction;
        std::int32_t y;
    };
    for (row const& r : std::array<row, 5>{{
             {0, 100, 0, 0, -18}, // -17.28 floors to -18
             {1000, 2000, 0, 0, 654},
             {32767, 32767, -32768, 0xFFFF0000u, -5873}, // 59663 wrapped into 16 bits
             {-1234, 5678, 4321, 27394u << 16, -1234},   // coefficient 0: x0 passes
             {-32768, -32768, 32767, 0xFFFFFFFFu, 5871}, // wraps the other way
         }}) {
        std::int16_t slot = r.slot;
        EXPECT_EQ(allpass_interpolate(r.x0, r.x1, r.fraction, slot), r.y) << r.x0 << " " << r.x1;
        EXPECT_EQ(slot, r.y);
    }
}

TEST(modulated_tap_read, integer_linear_floors_the_exact_sum)
{
    struct row {
        std::int16_t x0, x1;
        std::uint32_t fraction;
        std::int32_t y;
    };
    for (row const& r : std::array<row, 6>{{
             {0, -1, 1, -1},
             {0, 1, 0xFFFFFFFFu, 0},
             {-3, 0, 0x80000000u, -2},
             {3, 0, 0x80000000u, 1},
             {-32768, 32767, 0, -32768},
             {-32768, 32767, 0xFFFFFFFFu, 32766},
         }})
        EXPECT_EQ(linear_interpolate(r.x0, r.x1, r.fraction), r.y) << r.x0 << " " << r.x1 << " " << r.fraction;
}

TEST(modulated_tap_read, cubic_overshoots_and_reaches_the_third_point)
{
    struct row {
        std::array<std::int16_t, 4> points;
        std::uint32_t fraction;
        std::int32_t y;
    };
    for (row const& r : std::array<row, 6>{{
             {{-32768, 32767, 32767, -32768}, 0x80000000u, 40958},
             {{32767, -32768, -32768, 32767}, 0x80000000u, -40959},
             {{10, 20, 30, 40}, 0xFFFFFF80u, 30}, // the fraction rounds to 1.0
             {{-32768, -32768, 32767, 32767}, 0xFFFFFF80u, 32767},
             {{-32768, -32768, 32767, 32767}, 0xFFFFFC00u, 32766}, // 32766.992 toward zero
             {{10, 20, 30, 40}, 0, 20}, // the spline starts at the second word
         }}) {
        // A line of 8 words with an excursion range of one word; LFO value 1 times the depth is the fraction.
        tap_rig<std::int16_t> rig;
        rig.context.size = 0x80000;
        rig.context.mod_depth = r.fraction;
        rig.lfo_out[0] = 1;
        for (std::uint32_t j = 0; j < 4; ++j)
            rig.at(j) = r.points[j];
        auto reader = rig.reader(cubic_modtype);
        EXPECT_EQ(read_tap(reader, rig.context, {1, 8, 0, false}), r.y) << r.fraction;
    }
    // The float engine keeps what the integer engine truncates, and lands exactly on the third point
    // only once the fraction rounds to 1.
    EXPECT_EQ(cubic_interpolate(-32768.0f, 32767.0f, 32767.0f, -32768.0f, 0x80000000u), 40958.875f);
    EXPECT_EQ(cubic_interpolate(32767.0f, -32768.0f, 0.0f, 32767.0f, 0xFFFFFF80u), 0.0f);
    EXPECT_NE(cubic_interpolate(32767.0f, -32768.0f, 0.0f, 32767.0f, 0xFFFFFF7Fu), 0.0f);
}

TEST(modulated_tap_read, float_kinds_round_once)
{
    // The float allpass at f = 0 filters with (0.582 - 1) / (1 + 1.418).
    float slot = 0.125f;
    float const y = allpass_interpolate(0.25f, 0.5f, 0u, slot);
    EXPECT_EQ(y, ((0.5f - 0.125f) * (0.582f - 1.0f)) / (1.0f + 1.418f) + 0.25f);
    EXPECT_EQ(slot, y);
    // Its coefficient is the integer engine's, to the integer's resolution.
    for (std::uint32_t g : {0u, 10000u, 27394u, 32768u, 50000u, 65535u}) {
        float s = 0.0f;
        float const c = allpass_interpolate(0.0f, 1.0f, g << 16, s);
        EXPECT_NEAR(c, allpass_coefficient(g) / 65536.0f, 2.0f / 65536.0f) << g;
    }
    // The line is formed with a 64-bit significand and rounded once; single precision throughout
    // would give -3160.0776 here.
    EXPECT_EQ(linear_interpolate(-10671.0f, -3023.0f, 4217987067u), -3160.077880859375f);
    EXPECT_EQ(linear_interpolate(-25412.0f, 30290.0f, 3736665164u), 23049.306640625f);
    EXPECT_EQ(linear_interpolate(0.5f, 0.75f, 0u), 0.5f);
}

// Every kind, reading a patterned memory through the reader and the run context.
template <class Word>
void reads_land_where_the_position_says()
{
    tap_rig<Word> rig;
    for (std::uint32_t j = 0; j < delay_words; ++j)
        rig.memory[j] = static_cast<Word>(static_cast<std::int32_t>((j * 7919u) % 65536u) - 32768);
    rig.lfo_out = {0x8000, 0x1234, 0x8000, 0x0000};

    // Hold reads the first word, 22 words above the line's unswept end.
    auto hold = rig.reader(hold_modtype);
    EXPECT_EQ((modulated_tap_read<722, 29770, 2, false>(hold, rig.context)), rig.at(29431));
    // No excursion: hold and linear read write_pos + B - 1, the cubic write_pos + B.
    rig.context.size = 0x80;
    EXPECT_EQ((modulated_tap_read<100, 5, 0, false>(hold, rig.context)), rig.at(4));
    auto linear = rig.reader(linear_modtype);
    EXPECT_EQ((modulated_tap_read<100, 5, 0, false>(linear, rig.context)), rig.at(4));
    auto cubic = rig.reader(cubic_modtype);
    EXPECT_EQ((modulated_tap_read<100, 5, 0, false>(cubic, rig.context)), rig.at(5));
    // With write_pos 0 and B 0 the read wraps to the top of the memory.
    rig.write_pos = 0;
    EXPECT_EQ((modulated_tap_read<100, 0, 0, false>(hold, rig.context)), rig.memory[32767]);
    EXPECT_EQ((modulated_tap_read<100, 32767, 1, true>(cubic, rig.context)), rig.memory[32767]);

    // Half a word up the line: linear halfway between its two words, allpass from them and the slot.
    rig.write_pos = 1000;
    rig.context.size = 0x8000;
    rig.context.mod_depth = 65536;
    tap const t{722, 29770, 2, false}; // e 22, f 2^31
    Word const x0 = rig.at(29431), x1 = rig.at(29432);
    EXPECT_EQ(read_tap(linear, rig.context, t), linear_interpolate(x0, x1, 0x80000000u));
    auto allpass = rig.reader(allpass_modtype);
    Word slot{};
    auto const expected = allpass_interpolate(x0, x1, 0x80000000u, slot);
    EXPECT_EQ(read_tap(allpass, rig.context, t), expected);
    EXPECT_EQ(rig.allpass[0], slot);
}

TEST(modulated_tap_read, integer_reads_land_where_the_position_says)
{
    reads_land_where_the_position_says<std::int16_t>();
}
TEST(modulated_tap_read, float_reads_land_where_the_position_says)
{
    reads_land_where_the_position_says<float>();
}

template <class Word>
void only_allpass_reads_take_slots()
{
    for (std::uint8_t const modtype : {allpass_modtype, cubic_modtype, linear_modtype, hold_modtype}) {
        SCOPED_TRACE(int(modtype));
        tap_rig<Word> rig;
        for (std::uint32_t j = 0; j < delay_words; ++j)
            rig.memory[j] = static_cast<Word>(static_cast<std::int32_t>((j * 40503u) % 60001u) - 30000);
        rig.lfo_out = {0x9000, 0x4321, 0xE000, 0x0777};
        std::vector<tap_trace_entry> trace;
        auto reader = rig.reader(modtype, recording_tap_trace{&trace});
        bool const allpass = modtype == allpass_modtype;

        // Two reads of one tap with no write between, from cleared slots, agree in every kind.
        auto const first = modulated_tap_read<1974, 23540, 3, true>(reader, rig.context);
        auto const second = modulated_tap_read<1974, 23540, 3, true>(reader, rig.context);
        EXPECT_EQ(first, second);
        (void)modulated_tap_read<246, 28644, 1, false>(reader, rig.context);
        EXPECT_EQ(rig.context.allpass_slot, allpass ? 3u : 0u);
        std::uint64_t const s1 = allpass ? 1 : 0, s2 = allpass ? 2 : 0;
        EXPECT_EQ(trace, (std::vector<tap_trace_entry>{
                             {1974, 23540, 3, true, 0}, {1974, 23540, 3, true, s1}, {246, 28644, 1, false, s2}}));
        if (allpass) {
            EXPECT_EQ(rig.allpass[0], first);
            EXPECT_EQ(rig.allpass[1], second);
            EXPECT_EQ(rig.allpass[3], Word{});
        } else {
            for (Word const w : rig.allpass)
                ASSERT_EQ(w, Word{});
        }
    }
}

TEST(modulated_tap_read, only_allpass_reads_take_slots_integer)
{
    only_allpass_reads_take_slots<std::int16_t>();
}
TEST(modulated_tap_read, only_allpass_reads_take_slots_float)
{
    only_allpass_reads_take_slots<float>();
}

TEST(modulated_tap_read, allpass_slot_carries_one_sample_to_the_next)
{
    // The same read one device sample later filters against what its slot kept.
    tap_rig<std::int16_t> rig;
    rig.context.mod_depth = 0; // f = 0, coefficient -11329, read at write_pos + B - L
    auto reader = rig.reader(allpass_modtype);
    rig.at(29770 - 361) = 1000;
    rig.at(29770 - 360) = 2000;
    EXPECT_EQ(read_tap(reader, rig.context, {722, 29770, 2, false}), 654);
    rig.context.allpass_slot = 0;
    // 1000 + (-11329 x 2000 + 11329 x 654) / 65536, floored.
    EXPECT_EQ(read_tap(reader, rig.context, {722, 29770, 2, false}), 767);
    EXPECT_EQ(rig.allpass[0], 767);
}

TEST(modulated_tap_read, allpass_without_its_words_is_not_usable)
{
    tap_rig<std::int16_t> rig;
    EXPECT_TRUE(rig.reader(allpass_modtype).usable);
    std::vector<float> floats(allpass_slots);
    rig.allpass_state = std::span<float>(floats); // the float engine's words on the integer engine
    EXPECT_FALSE(rig.reader(allpass_modtype).usable);
    rig.allpass_state = std::span<std::int16_t>(); // a modtype change not yet prepared
    EXPECT_FALSE(rig.reader(allpass_modtype).usable);
    // The other kinds never touch the allpass words.
    EXPECT_TRUE(rig.reader(hold_modtype).usable);
    EXPECT_TRUE(rig.reader(cubic_modtype).usable);
    EXPECT_EQ(rig.reader(cubic_modtype).allpass_state, nullptr);
}

} // namespace
} // namespace qelm::sarvek
