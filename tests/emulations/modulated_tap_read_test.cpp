#include "emulations/modulated_tap_read.h"

#include "emulations/tap_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <type_traits>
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

// Every kind's arithmetic as the units' documentation writes it, step by step, one rounding per
// operation, for the reads below to be held to bit for bit.
namespace written {

// Length, excursion and read index: the line's first word i and the 32-bit fraction.
struct point {
    std::uint32_t i;
    std::uint32_t frac;
};

point locate(tap t, std::uint64_t size, std::uint64_t depth, std::uint32_t write_pos, std::uint32_t lfo)
{
    std::uint64_t a = size * t.n;
    if (a < 65537)
        a = 65536;
    std::uint64_t const len = a >> 16;
    std::uint64_t const m = std::min<std::uint64_t>(a >> 19, 210);
    std::uint64_t const x = (t.inverted ? lfo ^ 0xffffu : lfo) * depth * m;
    return {static_cast<std::uint32_t>(write_pos + (x >> 32) - len + static_cast<std::uint32_t>(t.b)) & 0x7fffu,
            static_cast<std::uint32_t>(x)};
}

// Catmull-Rom between p1 and p2: t = frac x 2^-32 rounded once; t2 = t x t; c3 = (p3 - p0) + 3 (p1 - p2);
// c2 = (4 p2 - p3) + (2 p0 - 5 p1); p1 + 0.5 (t ((p2 - p0) + t2 c3) + t2 c2).
float spline(float p0, float p1, float p2, float p3, std::uint32_t frac)
{
    auto const t = static_cast<float>(static_cast<double>(frac) / 4294967296.0);
    float const t2 = t * t;
    float const c3 = (p3 - p0) + 3.0f * (p1 - p2);
    float const c2 = (4.0f * p2 - p3) + (2.0f * p0 - 5.0f * p1);
    return p1 + 0.5f * (t * ((p2 - p0) + t2 * c3) + t2 * c2);
}

// The same terms with the words' bracket of t2 added from the left, ((4 p2 - p3) + 2 p0) - 5 p1: a
// grouping that whole words cannot tell from the written one.
float spline_regrouped(float p0, float p1, float p2, float p3, std::uint32_t frac)
{
    auto const t = static_cast<float>(static_cast<double>(frac) / 4294967296.0);
    float const t2 = t * t;
    float const c3 = (p3 - p0) + 3.0f * (p1 - p2);
    float const c2 = ((4.0f * p2 - p3) + 2.0f * p0) - 5.0f * p1;
    return p1 + 0.5f * (t * ((p2 - p0) + t2 * c3) + t2 * c2);
}

// Floats: d = x1 - x0, q = f d, s = q + x0 with a 64-bit significand, f = frac x 2^-32 exact; s rounded
// once. 16 bits: floor(((2^32 - frac) x0 + frac x1) / 2^32).
float line(float x0, float x1, std::uint32_t frac)
{
    long double const f = static_cast<long double>(frac) / 4294967296.0L;
    long double const d = static_cast<long double>(x1) - static_cast<long double>(x0);
    long double const q = f * d;
    return static_cast<float>(q + static_cast<long double>(x0));
}
std::int32_t line(std::int16_t x0, std::int16_t x1, std::uint32_t frac)
{
    __int128 const v = static_cast<__int128>(4294967296LL - frac) * x0 + static_cast<__int128>(frac) * x1;
    __int128 const q = v / 4294967296LL;
    return static_cast<std::int32_t>(q * 4294967296LL > v ? q - 1 : q);
}

// Floats: r = 1 - frac x 2^-32 exact, rounded once; d = x1 - s, g = 0.582 - r, h = r + 1.418,
// y = (d g) / h + x0. 16 bits: coef = ((f16 - 27394) 65536) / (158466 - f16) toward zero, f16 = frac >> 16;
// y = (x0 65536 + coef x1 - coef s) modulo 2^32, shifted down by 16 with the sign. The slot keeps y.
float allpass(float x0, float x1, std::uint32_t frac, float& s)
{
    auto const r = static_cast<float>(1.0 - static_cast<double>(frac) / 4294967296.0);
    float const d = x1 - s;
    float const g = 0.582f - r;
    float const h = r + 1.418f;
    s = (d * g) / h + x0;
    return s;
}
std::int32_t allpass(std::int16_t x0, std::int16_t x1, std::uint32_t frac, std::int16_t& s)
{
    std::int64_t const f16 = frac >> 16;
    auto const coef = static_cast<std::int32_t>(((f16 - 27394) * 65536) / (158466 - f16));
    std::uint32_t const sum = static_cast<std::uint32_t>(x0) * 65536u + static_cast<std::uint32_t>(coef) *
                                  static_cast<std::uint32_t>(x1) -
                              static_cast<std::uint32_t>(coef) * static_cast<std::uint32_t>(s);
    auto const y = static_cast<std::int32_t>(sum >= 0x80000000u ? static_cast<std::int64_t>(sum) - 4294967296LL : sum);
    s = static_cast<std::int16_t>(y >= 0 ? y / 65536 : -((-static_cast<std::int64_t>(y) + 65535) / 65536));
    return s;
}

template <class Word>
tap_sample<Word> read(tap_kind kind, std::span<Word const> memory, point p, Word& slot)
{
    auto const m = [&](std::uint32_t j) { return memory[(p.i + j) & 0x7fffu]; };
    switch (kind) {
    case tap_kind::allpass: return allpass(m(0), m(1), p.frac, slot);
    case tap_kind::cubic: {
        float const y = spline(static_cast<float>(m(0)), static_cast<float>(m(1)), static_cast<float>(m(2)),
                               static_cast<float>(m(3)), p.frac);
        if constexpr (std::is_floating_point_v<Word>)
            return y;
        else
            return static_cast<std::int32_t>(std::trunc(y));
    }
    case tap_kind::linear: return line(m(0), m(1), p.frac);
    case tap_kind::hold: break;
    }
    return m(0);
}

} // namespace written

// Memory of words with fractions across the scales the float modes give ("Full Float" up to 1, the
// scaled modes up to 32767, and the values between that float programs form), or of 16-bit words; the
// LFO outputs, depth and size drawn anew for every device sample, eight taps read per sample through the
// unit's reader, and each read held bit for bit to the written arithmetic at the same point, with a
// slot of its own.
template <class Word>
void every_kind_reads_as_its_arithmetic_is_written(std::mt19937& random)
{
    tap_rig<Word> rig;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> octave(-3, 15), whole(-32768, 32767);
    for (auto& w : rig.memory) {
        if constexpr (std::is_floating_point_v<Word>)
            w = std::ldexp(unit(random), octave(random));
        else
            w = static_cast<Word>(whole(random));
    }
    std::array<tap, 8> const taps{{{2, 9, 0, false},
                                   {178, 0, 3, true},
                                   {722, 29770, 2, false},
                                   {1974, 23540, 3, true},
                                   {3360, 5000, 1, false},
                                   {4000, 12000, 0, true},
                                   {12892, 0, 2, false},
                                   {31428, 32762, 1, true}}};
    std::uniform_int_distribution<std::uint32_t> lfo(0, 65535);
    std::uniform_int_distribution<std::uint64_t> size(0x2000, 0x10000), depth(0, 65536);
    for (std::uint8_t const modtype : {allpass_modtype, cubic_modtype, linear_modtype, hold_modtype}) {
        SCOPED_TRACE(testing::Message() << "modtype " << int{modtype});
        std::fill(rig.allpass.begin(), rig.allpass.end(), Word{});
        std::vector<Word> slots(allpass_slots, Word{});
        auto reader = rig.reader(modtype);
        std::size_t fractional = 0, differing = 0;
        for (int sample = 0; sample < 512; ++sample, ++rig.write_pos) {
            for (auto& o : rig.lfo_out)
                o = lfo(random);
            rig.context.size = size(random);
            rig.context.mod_depth = sample % 16 == 0 ? 0 : depth(random);
            rig.context.allpass_slot = 0;
            for (std::size_t j = 0; j < taps.size(); ++j) {
                tap const t = taps[j];
                auto const p =
                    written::locate(t, rig.context.size, rig.context.mod_depth, rig.write_pos, rig.lfo_out[t.k]);
                auto const expected = written::read<Word>(tap_kind_for(modtype), rig.memory, p, slots[j]);
                auto const got = read_tap(reader, rig.context, t);
                ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                    << "sample " << sample << ", tap " << t.n << "/" << t.b << ": " << got << ", written " << expected;
                fractional += p.frac != 0 ? 1 : 0;
                if constexpr (std::is_floating_point_v<Word>) {
                    auto const m = [&](std::uint32_t k) { return rig.memory[(p.i + k) & 0x7fffu]; };
                    differing += written::spline(m(0), m(1), m(2), m(3), p.frac) !=
                                         written::spline_regrouped(m(0), m(1), m(2), m(3), p.frac)
                                     ? 1
                                     : 0;
                }
            }
        }
        EXPECT_GT(fractional, 2500u) << "most reads fall between words";
        if constexpr (std::is_floating_point_v<Word>) {
            EXPECT_GT(differing, 0u) << "the words tell the spline's groupings apart";
        }
        if (modtype == allpass_modtype) {
            EXPECT_TRUE(std::equal(slots.begin(), slots.begin() + taps.size(), rig.allpass.begin()))
                << "each read's slot as the written arithmetic left it";
        }
    }
}

TEST(modulated_tap_read, float_reads_of_fractional_words_round_as_their_arithmetic_is_written)
{
    std::mt19937 random(0x5eed);
    every_kind_reads_as_its_arithmetic_is_written<float>(random);
}
TEST(modulated_tap_read, integer_reads_round_as_their_arithmetic_is_written)
{
    std::mt19937 random(0x5eed);
    every_kind_reads_as_its_arithmetic_is_written<std::int16_t>(random);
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
