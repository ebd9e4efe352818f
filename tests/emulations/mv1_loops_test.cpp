// The recirculating loops of MV1 programs 1 to 8, 11 and 13 to 18 (9 and 10 in their own test), each on
// its own: a word placed in a loop's entry goes round it for many device samples, and every word the loop
// stores follows the loop's own shape (mv1_loop_model.h) sample after sample, on both engines, while the
// other loop stays silent. A wrong length, sign or gain anywhere round a loop, or a loop that no longer
// closes, shows here.

#include "emulations/mv1_loop_model.h"
#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

// Programs 1 to 7: t1 = -(TA0/2 + TA1/2) into the first section and TA1 + t1/2 into the middle word;
// t2 = -(TA2/2 + TA3/2) (program 3: TA2/4 - TA3/2) stored as it is; the damping word (TA3 + t2/2)/2 +
// its older word/2. The float forms sum first and scale the sum.
template <class Value, bool QuarterSections>
loop_forms<Value> small_room_forms()
{
    if constexpr (std::is_floating_point_v<Value>) {
        return {[](Value t, Value w) { return -0.5f * (w + t); }, false, [](Value c, Value z) { return z + c * 0.5f; },
                [](Value m, Value s) {
                    if constexpr (QuarterSections)
                        return -(0.5f * s - 0.25f * m);
                    else
                        return -0.5f * (s + m);
                },
                false, [](Value older, Value q, Value s) { return 0.5f * ((s + 0.5f * q) + older); }};
    } else {
        return {[](Value t, Value w) { return -(div<2>(t) + div<2>(w)); }, false,
                [](Value c, Value z) { return z + div<2>(c); },
                [](Value m, Value s) {
                    if constexpr (QuarterSections)
                        return div<4>(m) - div<2>(s);
                    else
                        return -(div<2>(m) + div<2>(s));
                },
                false, [](Value older, Value q, Value s) { return div<2>(s + div<2>(q)) + div<2>(older); }};
    }
}

// Programs 8, 11 and 13, with their section gain G = P x / Q: loop A stores -(G(e1) + e2/2) and e3 -
// f/2; loop B stores -(i2/2) - G(i1) and w/2 + i3; both second sections store -(G(h1) + h2/2).
template <class Value, int P, int Q>
loop_forms<Value> section_gain_forms_a()
{
    return {[](Value t, Value w) { return mul_div<P, Q>(t) + div<2>(w); }, true,
            [](Value c, Value z) { return z - div<2>(c); },
            [](Value m, Value s) { return mul_div<P, Q>(m) + div<2>(s); }, true, quarter_low_pass<Value>};
}
template <class Value, int P, int Q>
loop_forms<Value> section_gain_forms_b()
{
    return {[](Value t, Value w) { return -div<2>(w) - mul_div<P, Q>(t); }, false,
            [](Value c, Value z) { return div<2>(c) + z; },
            [](Value m, Value s) { return mul_div<P, Q>(m) + div<2>(s); }, true, quarter_low_pass<Value>};
}

// Programs 14, 15 and 16: their E and Q forms; the float network groups its own way.
enum class stage_gains { program_14, program_15, program_16 };

template <class Value, stage_gains G>
loop_forms<Value> stage_forms()
{
    constexpr bool floating = std::is_floating_point_v<Value>;
    auto const first = [](Value t, Value w) -> Value {
        if constexpr (floating) {
            if constexpr (G == stage_gains::program_14)
                return (w + t) * -0.5f;
            else if constexpr (G == stage_gains::program_15)
                return -(w * 0.5f + t);
            else
                return -(w * 0.5f + t * 0.75f);
        } else {
            if constexpr (G == stage_gains::program_14)
                return -div<2>(w) - div<2>(t);
            else if constexpr (G == stage_gains::program_15)
                return -t - div<2>(w);
            else
                return -div<2>(w) - mul_div<3, 4>(t);
        }
    };
    auto const second = [](Value t, Value w) -> Value {
        if constexpr (floating)
            return G == stage_gains::program_15 ? w * 0.5f - t * 0.25f : (w + t) * 0.5f;
        else
            return G == stage_gains::program_15 ? div<2>(w) - div<4>(t) : div<2>(t) + div<2>(w);
    };
    if constexpr (floating)
        return {first, false, [](Value c, Value z) { return z + c * 0.5f; }, second, true,
                [](Value older, Value q, Value s) { return (s * 1.5f + q * -0.75f) * 0.5f + older * 0.25f; }};
    else
        return {first, false, [](Value c, Value z) { return div<2>(c) + z; }, second, true, quarter_low_pass<Value>};
}

// Programs 17 and 18: u = -(t/2) - 3s/4, u/2 + v; y = 3w/4 + x/2 stored negated.
template <class Value>
loop_forms<Value> small_warm_forms()
{
    return {[](Value t, Value w) { return -div<2>(w) - mul_div<3, 4>(t); }, false,
            [](Value c, Value z) { return div<2>(c) + z; },
            [](Value m, Value s) { return mul_div<3, 4>(m) + div<2>(s); }, true, quarter_low_pass<Value>};
}

// A program's two loops, each with the forms it is written in.
template <class Value>
struct program_loops {
    int program;
    loop_shape a;
    loop_forms<Value> a_forms;
    loop_shape b;
    loop_forms<Value> b_forms;
};

// Each program's two loops: entry, first section, middle word, second section, low-pass word, and the
// length factors of the reads on the first four.
constexpr loop_shape rooms_1_2_a{"loop A", -784, -1310, -1658, -2188, -4554, 522, 344, 526, 468};
constexpr loop_shape rooms_1_2_c{"loop C", -2660, -3098, -3376, -3974, -4560, 434, 274, 594, 570};
constexpr loop_shape rooms_3_6_7_a{"loop A", -1144, -2070, -2818, -3948, -8514, 922, 744, 1126, 868};
constexpr loop_shape rooms_3_6_7_c{"loop C", -4820, -5658, -6336, -7534, -8520, 834, 674, 1194, 970};
constexpr loop_shape room_4_a{"loop A", -784, -1710, -2258, -3188, -6754, 922, 544, 926, 468};
constexpr loop_shape room_4_c{"loop C", -3660, -4498, -5176, -5974, -6760, 834, 674, 794, 770};
constexpr loop_shape room_5_a{"loop A", -812, -1738, -2486, -3216, -7382, 922, 744, 726, 868};
constexpr loop_shape room_5_c{"loop C", -4088, -4926, -5604, -6402, -7388, 834, 674, 794, 970};
constexpr loop_shape room_8_a{"loop A", -1478, -2684, -3632, -5002, -11308, 1202, 944, 1366, 1268};
constexpr loop_shape room_8_b{"loop B", -6274, -7512, -8790, -9988, -11314, 1234, 1274, 1194, 1310};
constexpr loop_shape room_11_a{"loop A", -1478, -2884, -3832, -5402, -11648, 1402, 944, 1566, 1268};
constexpr loop_shape room_11_b{"loop B", -6674, -7912, -9190, -10328, -11654, 1234, 1274, 1134, 1310};
constexpr loop_shape room_13_a{"loop A", -1198, -2204, -2952, -4322, -9768, 1002, 744, 1366, 1068};
constexpr loop_shape room_13_b{"loop B", -5394, -6232, -7250, -8648, -9774, 834, 1014, 1394, 1110};
constexpr loop_shape room_14_a{"loop A", -4296, -6706, -9000, -12142, 7666, 2406, 2290, 3138, 2678};
constexpr loop_shape room_14_c{"loop C", -14824, 15932, 13816, 10446, 7660, 2008, 2112, 3366, 2770};
constexpr loop_shape room_15_a{"loop A", -5058, -7468, -10162, -13304, 3344, 2406, 2690, 3138, 3578};
constexpr loop_shape room_15_c{"loop C", 15882, 13810, 10894, 6924, 3338, 2068, 2912, 3966, 3570};
constexpr loop_shape room_16_a{"loop A", -4520, -6930, -9624, -12766, 3882, 2406, 2690, 3138, 3578};
constexpr loop_shape room_16_c{"loop C", -16348, 14348, 11432, 7462, 3876, 2068, 2912, 3966, 3570};
constexpr loop_shape rooms_17_18_a{"loop A", -2600, -4200, -6294, -8836, 12412, 1596, 2090, 2538, 2578};
constexpr loop_shape rooms_17_18_b{"loop B", -11418, -13490, -16006, 14392, 12406, 2068, 2512, 2366, 1970};

template <class Value>
std::vector<program_loops<Value>> programs_loops()
{
    auto const rooms = small_room_forms<Value, false>();
    auto const room_3 = small_room_forms<Value, true>();
    auto const warm = small_warm_forms<Value>();
    return {
        {1, rooms_1_2_a, rooms, rooms_1_2_c, rooms},
        {2, rooms_1_2_a, rooms, rooms_1_2_c, rooms},
        {3, rooms_3_6_7_a, room_3, rooms_3_6_7_c, room_3},
        {4, room_4_a, rooms, room_4_c, rooms},
        {5, room_5_a, rooms, room_5_c, rooms},
        {6, rooms_3_6_7_a, rooms, rooms_3_6_7_c, rooms},
        {7, rooms_3_6_7_a, rooms, rooms_3_6_7_c, rooms},
        {8, room_8_a, section_gain_forms_a<Value, 1, 2>(), room_8_b, section_gain_forms_b<Value, 1, 2>()},
        {11, room_11_a, section_gain_forms_a<Value, 5, 8>(), room_11_b, section_gain_forms_b<Value, 5, 8>()},
        {13, room_13_a, section_gain_forms_a<Value, 3, 4>(), room_13_b, section_gain_forms_b<Value, 3, 4>()},
        {14, room_14_a, stage_forms<Value, stage_gains::program_14>(), room_14_c, stage_forms<Value, stage_gains::program_14>()},
        {15, room_15_a, stage_forms<Value, stage_gains::program_15>(), room_15_c, stage_forms<Value, stage_gains::program_15>()},
        {16, room_16_a, stage_forms<Value, stage_gains::program_16>(), room_16_c, stage_forms<Value, stage_gains::program_16>()},
        {17, rooms_17_18_a, warm, rooms_17_18_b, warm},
        {18, rooms_17_18_a, warm, rooms_17_18_b, warm},
    };
}

template <class Word>
output_pair<tap_sample<Word>> run_numbered(mv1_program_rig<Word>& r, int program)
{
    output_pair<tap_sample<Word>> out{};
    [&]<int... P>(std::integer_sequence<int, P...>) {
        (
            [&] {
                if constexpr (P + 1 != 12)
                    if (program == P + 1)
                        out = r.template run<P + 1>(tap_sample<Word>{});
            }(),
            ...);
    }(std::make_integer_sequence<int, 18>{});
    return out;
}

template <class Word>
void check_loops()
{
    for (auto const& p : programs_loops<tap_sample<Word>>()) {
        auto const run = [&](mv1_program_rig<Word>& r) { return run_numbered(r, p.program); };
        std::string const label = "program " + std::to_string(p.program);
        check_loop<Word>(label, run, p.a, p.a_forms, p.b);
        check_loop<Word>(label, run, p.b, p.b_forms, p.a);
    }
}

TEST(mv1_loops, a_word_in_a_loop_goes_round_it_as_the_loop_is_written)
{
    check_loops<std::int16_t>();
}

TEST(mv1_loops, a_float_word_in_a_loop_goes_round_it_as_the_loop_is_written)
{
    check_loops<float>();
}

} // namespace
} // namespace qelm::sarvek
