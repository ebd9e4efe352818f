// MV1 programs 9 and 10 on single device samples: the input low-pass that sets them apart, the diffuser
// that stores its limited sum and goes on with it, and their outputs; then over many device samples, a
// word placed in either loop coming back round it. Hold reads at depth 0 read M[B - L(N)], so each tap is
// one word to set.

#include "emulations/mv1_loop_model.h"
#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

TEST(mv1_programs_9_10, the_input_low_pass_keeps_a_half_or_three_quarters_of_its_older_word)
{
    // M[7484] <- i + j/2 with M[7484 - L(2)] = -3 and j = T(200, 0, 1 inv) = 10: -1 + 5 and -2 + 5.
    // At size 200 % L(2) is 2 and the low-pass reads two samples back.
    struct row {
        std::uint64_t size;
        std::int32_t older, j;
    };
    for (row const c : {row{0x8000, -1, -100}, row{0x10000, -2, -200}}) {
        int_rig nine, ten;
        for (int_rig* r : {&nine, &ten}) {
            r->size = c.size;
            r->at(7484 + c.older) = -3;
            r->at(c.j) = 10;
        }
        (void)nine.run<9>(0);
        (void)ten.run<10>(0);
        EXPECT_EQ(nine.at(7484), 4) << c.size;
        EXPECT_EQ(ten.at(7484), 3) << c.size;
    }
    float_rig f;
    f.at(7484 - 1) = -3.0f;
    f.at(-100) = 10.0f;
    (void)f.run<10>(0.0f);
    EXPECT_EQ(f.at(7484), 2.75f);
}

TEST(mv1_programs_9_10, the_third_diffuser_stores_its_limited_sum_and_goes_on_with_it)
{
    // p = T(734, -804) = -32768 and q = m = T(396, -404) = -32768: M[-404] = 20480 and the sum
    // 20480 + 32768 - 12800 = 40448 stores 32767; u = s + t/2 + 5 r/8 takes the limited r
    // (-32768 + 20479), and M[-2542] stores -u.
    int_rig r;
    r.at(-804 - 367) = -32768;
    r.at(-404 - 198) = -32768;
    (void)r.run<9>(0);
    EXPECT_EQ(r.at(-404), 20480);
    EXPECT_EQ(r.at(-804), 32767);
    EXPECT_EQ(r.at(-2542), 32768 - 20479);

    float_rig f;
    f.at(-804 - 367) = -32768.0f;
    f.at(-404 - 198) = -32768.0f;
    (void)f.run<9>(0.0f);
    EXPECT_EQ(f.at(-804), 40448.0f); // nothing limited
}

TEST(mv1_programs_9_10, the_outputs_quarter_each_read_and_program_10_reads_its_last_nearer)
{
    // L = a3/4 + a4/4 + a2/4 + a1/4 and R = b1/4 + b2/4 + b3/4 + b4/4; b4 is T(1606, -4124, 0) in
    // program 9 and T(1006, -4124, 0) in program 10.
    for (int program : {9, 10}) {
        int_rig r;
        r.at(-4124 - 123) = 7;   // a1 = T(246, -4124, 3 inv)
        r.at(-9228 - 987) = 7;   // a2 = T(1974, -9228, 2)
        r.at(13228 - 678) = 7;   // a3 = T(1356, 13228, 0)
        r.at(-404 - 142) = 7;    // a4 = T(284, -404, 0)
        r.at(-9228 - 342) = -9;  // b1 = T(684, -9228, 1 inv)
        r.at(13228 - 301) = -9;  // b2 = T(602, 13228, 3 inv)
        r.at(-804 - 620) = -9;   // b3 = T(1240, -804, 2)
        r.at(-4124 - 803) = 40;  // b4 of program 9
        r.at(-4124 - 503) = -40; // b4 of program 10
        auto const out = program == 9 ? r.run<9>(0) : r.run<10>(0);
        EXPECT_EQ(out.left, 4 * (7 / 4)) << program;
        EXPECT_EQ(out.right, 3 * (-9 / 4) + (program == 9 ? 10 : -10)) << program;
    }
}

// Programs 9 and 10's loops (mv1_loop_model.h): y = w/4 - x/2 into the first section, y/2 + z into the
// middle delay, x3 = x2/2 - x1/4 stored negated, the low-pass word back into the entry.
constexpr loop_shape loop_a{"loop A", -4124, -6534, -9228, -11970, 7478, 2406, 2690, 2738, 2578};
constexpr loop_shape loop_b{"loop B", -14552, 16144, 13228, 10258, 7472, 2068, 2912, 2966, 2770};

template <class Value>
loop_forms<Value> loop_forms_9_10()
{
    return {[](Value t, Value w) { return div<4>(t) - div<2>(w); }, false,
            [](Value c, Value z) { return div<2>(c) + z; },
            [](Value m, Value s) { return div<2>(s) - div<4>(m); }, true, quarter_low_pass<Value>};
}

// The outputs while only one loop sounds: L reads loop A's middle delay 987 samples late (a2) and its
// entry 123 late (a1), loop B's middle delay 678 late (a3); R loop A's middle delay 342 late (b1) and its
// entry Ne/2 late (b4), loop B's middle delay 301 late (b2). A quarter of each, as each engine sums.
template <class Value>
output_pair<Value> loop_outputs(loop_model<Value> const& m, bool loop_a_sounds, long n, long r4_delay)
{
    auto const quarters = [](Value a, Value b) {
        if constexpr (std::is_floating_point_v<Value>)
            return (a + b) * 0.25f;
        else
            return div<4>(a) + div<4>(b);
    };
    auto const at = [&](std::vector<Value> const& line, long back) { return loop_model<Value>::at(line, n - back); };
    if (loop_a_sounds)
        return {quarters(at(m.middle, 987), at(m.entry, 123)), quarters(at(m.middle, 342), at(m.entry, r4_delay))};
    return {quarters(Value{}, at(m.middle, 678)), quarters(Value{}, at(m.middle, 301))};
}

template <int Program, class Word>
void check_loop_outputs(loop_shape const& shape)
{
    using value = tap_sample<Word>;
    constexpr std::size_t samples = 9000; // about three and a half times round either loop's shortest path
    long const r4_delay = (Program == 9 ? mv1::program_9_column : mv1::program_10_column).r4_length / 2;
    bool const loop_a_sounds = shape.entry_word == loop_a.entry_word;
    loop_model<value> const model(shape, loop_forms_9_10<value>(), samples, value{32000});

    mv1_program_rig<Word> r;
    r.at(shape.entry_word) = static_cast<Word>(32000);
    for (std::size_t n = 1; n < samples; ++n) {
        ++r.write_pos;
        auto const out = r.template run<Program>(value{});
        auto const expected = loop_outputs(model, loop_a_sounds, static_cast<long>(n), r4_delay);
        ASSERT_EQ(out.left, expected.left) << shape.name << ", program " << Program << ", sample " << n;
        ASSERT_EQ(out.right, expected.right) << shape.name << ", program " << Program << ", sample " << n;
    }
}

TEST(mv1_programs_9_10, a_word_in_either_loop_comes_back_round_it_to_the_outputs)
{
    // 32000 in loop A's entry: read 1203 samples later, a quarter (8000) goes into the first section and
    // half of that (4000) straight into the middle delay; 1369 samples on, the second section takes -1000
    // and the low-pass 750/2 = 375, which the entry takes a sample later: 2573 samples after the word,
    // then the low-pass's quarters 93, 23, 5, 1. Loop B's shortest path is 1034 + 1483 + 1 samples.
    struct row {
        loop_shape shape;
        std::size_t first_return;
    };
    for (row const c : {row{loop_a, 2573}, row{loop_b, 2518}}) {
        loop_model<std::int32_t> const m(c.shape, loop_forms_9_10<std::int32_t>(), 3000, 32000);
        for (std::size_t n = 1; n < c.first_return; ++n)
            ASSERT_EQ(m.entry[n], 0) << c.shape.name << ", sample " << n;
        auto const from = m.entry.begin() + static_cast<long>(c.first_return);
        EXPECT_EQ(std::vector<std::int32_t>(from, from + 6), (std::vector<std::int32_t>{375, 93, 23, 5, 1, 0}))
            << c.shape.name;
    }

    // Every word of either loop follows the loop sample by sample, on both engines.
    auto const nine = [](auto& r) { return r.template run<9>({}); };
    auto const ten = [](auto& r) { return r.template run<10>({}); };
    for (auto const& [loop, other] : {std::pair{loop_a, loop_b}, std::pair{loop_b, loop_a}}) {
        check_loop<std::int16_t>("program 9", nine, loop, loop_forms_9_10<std::int32_t>(), other);
        check_loop<std::int16_t>("program 10", ten, loop, loop_forms_9_10<std::int32_t>(), other);
        check_loop<float>("program 9", nine, loop, loop_forms_9_10<float>(), other);
        check_loop<float>("program 10", ten, loop, loop_forms_9_10<float>(), other);
    }

    // Past the first arrival (a1, 123 samples after the word) each output carries the loop's later
    // returns, sample by sample, on both engines; R's last read differs between the programs.
    for (loop_shape const& shape : {loop_a, loop_b}) {
        check_loop_outputs<9, std::int16_t>(shape);
        check_loop_outputs<10, std::int16_t>(shape);
        check_loop_outputs<9, float>(shape);
        check_loop_outputs<10, float>(shape);
    }
}

} // namespace
} // namespace qelm::sarvek
