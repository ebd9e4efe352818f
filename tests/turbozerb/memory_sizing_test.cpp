// Delay-line sizes by record kind, the words an engine takes (with the `extra` words of its fixed
// delays), and the engine span: the largest of all 54 engines, 314816 bytes.

#include "turbozerb/memory_sizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace qelm::turbozerb;

// The first entries of a 12-entry tap array; the rest stay zero as in the tables.
template <class T>
constexpr std::array<T, max_taps> first_of(std::initializer_list<T> values)
{
    // The braces zero the whole array before the copy, so a list shorter than the array leaves
    // defined zeros behind it. The copy checks no bound, so a list may hold at most max_taps
    // values.
    std::array<T, max_taps> entries{};
    std::copy(values.begin(), values.end(), entries.begin());
    return entries;
}
// Naming the element type here lets the rows below pass a bare braced list, which could not deduce
// T by itself. A constant that does not fit the type fails to compile.
constexpr auto taps_of = first_of<std::uint16_t>;
constexpr auto mods_of = first_of<std::int16_t>;

// One record with both of its sizes. They part only where a fixed delay has extra words: its 32
// stay 32 for the block and become 33 for the line.
struct sizing_case {
    char const* what;
    block_spec record;
    std::uint32_t block_words;
    std::uint32_t line_words;
};

TEST(turbozerb_sizing, line_size_by_kind)
{
    auto const no_taps_but_first = taps_of({7, 0});
    // The modulated multitaps show that depth is added tap by tap before the largest is taken:
    // taps 10 and 20 with depths 50 and -30 need 10 + 50 + 1 = 61 and 20 + 30 + 1 = 51, so 61, not
    // 20 + 50 + 1. In the same way 300 with -20 gives 321 but 200 with 150 gives 351. The depth of
    // -32768 has a magnitude that no 16-bit signed value holds, so it must be widened before it is
    // negated.
    sizing_case const cases[] = {
        {"unmodulated allpass: its delay", allpass{133, 0, 0, interpolation::fractional}, 133, 133},
        {"modulated allpass: delay + depth + 1", allpass{913, 413, 0, interpolation::whole_sample}, 1327, 1327},
        {"negative depth counts its magnitude", comb{500, -12, 0, interpolation::fractional}, 513, 513},
        {"most negative depth", mod_delay{100, -32768, interpolation::fractional}, 32869, 32869},
        {"depth beyond the delay", mod_delay{277, 400, interpolation::fractional}, 678, 678},
        {"fixed delay: extra only in the line", fixed_delay{32, 1}, 32, 33},
        {"fixed delay without extra", fixed_delay{40, 0}, 40, 40},
        {"multitap: its longest tap", multitap{taps_of({5, 90, 3}), 3}, 90, 90},
        {"multitap: count 0 reads tap 0", multitap{no_taps_but_first, 0}, 7, 7},
        {"multitap: count 1 reads tap 0", multitap{taps_of({7, 900}), 1}, 7, 7},
        {"mod_multitap: count 0 is empty", mod_multitap{taps_of({7, 9}), 0, mods_of({3, 3})}, 0, 0},
        {"mod_multitap: longest tap + |mod| + 1", mod_multitap{taps_of({10, 20}), 2, mods_of({50, -30})}, 61, 61},
        {"multitap_line without length: longest tap",
            multitap_line{taps_of({429, 3311, 1000}), 3, {}, 1, 0}, 3311, 3311},
        {"multitap_line longer than its taps", multitap_line{taps_of({64, 62}), 2, {}, 2, 487}, 487, 487},
        {"multitap_line: count 0 still tap 0", multitap_line{taps_of({200}), 0, {}, 2, 100}, 200, 200},
        {"mod_multitap_line: count 0 is its length",
            mod_multitap_line{taps_of({700}), 0, mods_of({9}), interpolation::fractional, {}, 2, 40}, 40, 40},
        {"mod_multitap_line: taps beyond length",
            mod_multitap_line{taps_of({300, 200}), 2, mods_of({-20, 150}), interpolation::fractional, {}, 2, 0},
            351, 351},
        {"onepole owns no line", onepole{20132660, 1}, 0, 0},
        {"three_band_eq owns no line", three_band_eq{}, 0, 0},
        {"reserved_10 owns no line", reserved_10{}, 0, 0},
        {"variable delay: its longest", variable_delay{533, 2944, 0}, 2944, 2944},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(block_memory_size(c.record), c.block_words) << c.what;
        EXPECT_EQ(line_size(c.record), c.line_words) << c.what;
    }
}

// Tables are build-time constants, and so are their sizes.
constexpr block_spec small_table[] = {
    allpass{133, 0, 0, interpolation::fractional},
    fixed_delay{32, 1},
    onepole{0, 0},
    three_band_eq{},
    variable_delay{97, 173, 1},
};
// The one-pole and the equaliser add nothing, which leaves 339 words. The check also requires
// engine_words to stay usable in constant expressions.
static_assert(engine_words(small_table) == 133 + 33 + 173);

TEST(turbozerb_sizing, engine_memory_is_the_largest_over_tables_and_modes)
{
    // The comb takes 1000 + 20 + 1 = 1021 words and the fixed delay 500 + 1, so this table needs
    // 1522 words against the 339 of the small one. The reserved record adds none.
    constexpr block_spec larger_table[] = {
        comb{1000, 20, 0, interpolation::fractional},
        fixed_delay{500, 1},
        reserved_10{},
    };
    std::array<description_table, 3> const tables{description_table{small_table}, description_table{larger_table},
        description_table{}};

    // "32-bit float" takes 4 bytes a word, and the words include the fixed delay's extra word.
    std::uint32_t result = 0;
    // The addresses are compared because the function must return the caller's own variable, not a
    // copy.
    EXPECT_EQ(&compute_memory_size(result, tables), &result);
    EXPECT_EQ(result, (1021u + 501u) * 4);

    // A larger result survives; a smaller one is raised.
    std::uint32_t preset = 1'000'000;
    // The argument is both input and output and is only ever raised, so a caller who wants the
    // bare size must start from zero. Here 1522 x 4 = 6088 bytes leaves 1000000 alone but replaces
    // 6000.
    EXPECT_EQ(compute_memory_size(preset, tables), 1'000'000u);
    std::uint32_t small = 6000;
    EXPECT_EQ(compute_memory_size(small, tables), 6088u);

    std::uint32_t none = 0;
    EXPECT_EQ(compute_memory_size(none, std::span<description_table const>{}), 0u);
}

TEST(turbozerb_sizing, engine_span_holds_the_largest_engine)
{
    std::uint32_t result = 0;
    compute_memory_size(result);
    // The one-argument call goes over the real engine tables, and the span must equal its result
    // from zero. A start 16 bytes higher comes back unchanged.
    EXPECT_EQ(engine_span_bytes(), result);
    std::uint32_t preset = result + 16;
    EXPECT_EQ(compute_memory_size(preset), result + 16);
}

// Each algorithm's lines and words, in the order of the algorithm choice. The largest, Vq REV5 L Hall in
// "32-bit float", sizes the span.
TEST(turbozerb_sizing, every_table_has_its_lines_and_words)
{
    struct expected {
        std::uint32_t lines;
        std::uint32_t words;
    };
    // Rows are matched by position with description_tables and algorithm_setups, so a new or moved
    // algorithm needs its row at the same index. A missing last row would be filled with zeros and
    // fail in the loop.
    constexpr std::array<expected, algorithm_count> tables{{
        {23, 5781}, {36, 14426}, {32, 17165}, {26, 18187}, {22, 20909}, {16, 14222}, {20, 19715}, {49, 9882},
        {19, 20841}, {6, 5138}, {6, 5690}, {19, 25995}, {24, 14345}, {16, 40783}, {16, 27098}, {17, 29823},
        {17, 44744}, {30, 78704},
    }};
    for (std::size_t a = 0; a < algorithm_count; ++a) {
        description_table const table = description_tables[a];
        // Only records that own memory count as lines, so filters and reserved entries in a table
        // do not change this number.
        auto const lines =
            std::count_if(table.begin(), table.end(), [](block_spec const& r) { return line_size(r) != 0; });
        EXPECT_EQ(static_cast<std::uint32_t>(lines), tables[a].lines) << algorithm_setups[a].name;
        EXPECT_EQ(engine_words(table), tables[a].words) << algorithm_setups[a].name;
    }
    std::uint32_t result = 0;
    // The last row's 78704 words at 4 bytes each give 314816; the next largest, 44744 words, stays
    // well below.
    EXPECT_EQ(compute_memory_size(result), 314816u);
}

} // namespace
