// Which side each MFX program's output lands on, on both engines. An impulse goes through every
// program with hold interpolation, no modulation and 100 % size, so that every tap reads its line's
// plain length, and the runner's output channels are read as a host would get them. For each program
// the table holds what its listing gives: the first non-zero sample of each side (device samples after
// the program's input) and its gain, and the first sample at which the two sides part by at least
// 1/256 of the impulse (or a quarter of the first arrival, for the quietest programs), with both sides'
// gains there. An exchange of the outputs, of two output taps or of the runner's channels fails one of
// them. Where a network makes both sides one signal, the row has no parting and L must equal R on every
// sample. One table per network family.
//
// The float engine runs "Full Float" (the impulse as it is, 0.5); the integer engine the plain 16-bit
// converter (an impulse of 16384 words), where each gain is a whole number of words: the first arrivals
// of the quietest programs fall below a word and are given as the integer networks truncate them.

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace {

using qelm::sarvek::device;

struct arrival {
    std::size_t at; // device samples after the program's input
    double gain;    // the output over the impulse
};

struct parting {
    std::size_t at = 0; // 0: the sides are one signal
    double left = 0.0, right = 0.0;
};

struct words_arrival {
    std::size_t at;
    int words;
};

struct side_case {
    int program; // 1 to 63; 64 is "Pass-trough"
    arrival left, right;
    parting differ;
    // The integer engine's first arrivals where the gain times 16384 is no whole number of words, as the
    // integer networks truncate them (the quietest ones fall below a word and arrive later).
    std::optional<words_arrival> int_left = std::nullopt, int_right = std::nullopt;
};

// Echoes long and medium: ambience, thickening, wide and high-passed networks.
constexpr side_case echoes_long_and_medium[] = {
    {1, {15714, -1.0 / 8}, {15714, -1.0 / 8}, {15755, -3.0 / 16, 0.0}},
    {2, {11258, 1.0 / 32768}, {11258, 1.0 / 32768}, {11703, 0.002397642283019958, -0.002193906176173298}, words_arrival{11267, 1}, words_arrival{11267, 1}},
    {3, {10301, 1.0}, {10301, 1.0}, {}},
    {4, {9200, 1.0}, {9005, 1.0}, {9005, 0.0, 1.0}},
    {5, {8426, -3.0 / 32}, {8426, -3.0 / 32}, {8467, -0.14062436228461112, 6.377153888894891e-07}},
    {6, {8321, -45.0 / 65536}, {7726, -45.0 / 65536}, {7793, 0.0, -0.004677905436714551}, words_arrival{8321, -11}, words_arrival{7726, -11}},
    {7, {7385, -1.0 / 8}, {7385, -1.0 / 8}, {7426, -3.0 / 16, 0.0}},
    {8, {6699, -3.0 / 8192}, {6699, 3.0 / 2048}, {6736, -27.0 / 32768, 27.0 / 8192}},
    {9, {6330, -1.0 / 8}, {6330, -1.0 / 8}, {6371, -0.18777798249903288, -0.000277982499032879}},
    {10, {5627, -1.0 / 16}, {5627, -1.0 / 16}, {5668, -0.0937495748564074, 4.251435925929927e-07}},
    {11, {5159, -45.0 / 1024}, {5159, -45.0 / 1024}, {5200, -0.06591796921982192, -4.698219214698013e-10}},
    {12, {5290, -45.0 / 65536}, {4691, -45.0 / 65536}, {4758, 0.0, -0.004677905436714551}, words_arrival{5290, -11}, words_arrival{4691, -11}},
    {13, {4225, 1.0 / 32768}, {4225, 1.0 / 32768}, {4691, -0.0008367274569669116, 0.0035449121055633297}, words_arrival{4236, 1}, words_arrival{4236, 1}},
};

// Short echoes: the flat pair, the ambience chains and the wide cross-mix.
constexpr side_case echoes_short[] = {
    {14, {3753, 1.0}, {3753, 1.0}, {}},
    {15, {3518, -45.0 / 1024}, {3518, -45.0 / 1024}, {3559, -0.06591796921982192, -4.698219214698013e-10}},
    {16, {3284, -1.0 / 8}, {3284, -1.0 / 8}, {3325, -0.18777798249903288, -0.000277982499032879}},
    {17, {3048, -3.0 / 32}, {3048, -3.0 / 32}, {3089, -0.14062436228461112, 6.377153888894891e-07}},
    {18, {2815, 1.0}, {2815, 1.0}, {}},
    {19, {2581, -3.0 / 2048}, {2581, -3.0 / 2048}, {2618, 9.0 / 8192, -9.0 / 2048}},
    {21, {2112, -27.0 / 4096}, {2112, -27.0 / 4096}, {2114, 729.0 / 262144, -3591.0 / 262144}},
};

// Two-tap echoes: diffused, panned and wide pairs.
constexpr side_case two_tap_echoes[] = {
    {22, {7853, -1.0 / 8}, {7853, -1.0 / 8}, {7894, -3.0 / 16, 0.0}},
    {23, {6094, -63.0 / 1024}, {6094, -63.0 / 1024}, {6135, -0.09224832022774233, 3.683602225766216e-05}},
    {24, {5392, -15.0 / 256}, {5392, -15.0 / 256}, {5433, -0.08789035525924699, 2.697407530061709e-07}},
    {25, {4211, 1.0 / 4096}, {4211, 1.0 / 4096}, {4652, 4743.0 / 1048576, 81.0 / 2097152}},
    {26, {4101, 1.0}, {3890, 1.0}, {3890, 0.0, 1.0}},
    {27, {3516, -3.0 / 16}, {7031, -63.0 / 512}, {3516, -3.0 / 16, 0.0}},
    {28, {3444, -5.0 / 64}, {3048, -5.0 / 64}, {3048, 0.0, -5.0 / 64}},
    {29, {2698, -5.0 / 64}, {2698, -5.0 / 64}, {2739, -15.0 / 128, -2.6796125749328755e-19}},
    {30, {2889, 3.0 / 4}, {2343, 3.0 / 4}, {2343, 0.0, 3.0 / 4}},
};

// Three-tap echoes: panned taps and the ambience cascade.
constexpr side_case three_tap_echoes[] = {
    {31, {5460, 21.0 / 32}, {10919, 21.0 / 32}, {5460, 21.0 / 32, 0.0}},
    {32, {4247, 21.0 / 32}, {8493, 21.0 / 32}, {4247, 21.0 / 32, 0.0}},
    {33, {4245, -15.0 / 256}, {4245, -15.0 / 256}, {4286, -45.0 / 512, -2.0097094311996566e-19}},
    {34, {3278, -5.0 / 128}, {3278, -5.0 / 128}, {3319, -0.05828589950400864, 0.0003078504959913571}},
    {35, {2809, -63.0 / 1024}, {2809, -63.0 / 1024}, {2850, -0.09199423753128817, 0.00029091871871183254}},
    {36, {2343, -21.0 / 512}, {2343, -21.0 / 512}, {2384, -63.0 / 1024, 0.0}},
};

// Regeneration and slap echoes.
constexpr side_case regeneration_and_slap_echoes[] = {
    {20, {2346, 1.0}, {2346, 1.0}, {}},
    {37, {14002, 1.0}, {14002, 1.0}, {}},
    {38, {8173, -9.0 / 128}, {8173, -9.0 / 128}, {8214, -27.0 / 256, 0.0}},
    {39, {7023, 33.0 / 512}, {7023, 33.0 / 512}, {7064, 0.0965896438900759, -9.004360992409425e-05}},
    {40, {5004, -9.0 / 128}, {5004, -9.0 / 128}, {5049, -27.0 / 256, 0.0}},
    {41, {4502, 1.0 / 2}, {4502, 1.0 / 2}, {}},
    {42, {3002, 1.0}, {3002, 1.0}, {}},
    {43, {588, 1.0}, {588, 1.0}, {}},
    {44, {940, 1.0}, {940, 1.0}, {}},
    {45, {1409, 1.0}, {1409, 1.0}, {}},
    {46, {1760, 1.0}, {1760, 1.0}, {}},
    {47, {2346, 1.0}, {2346, 1.0}, {}},
};

// Reverbs, reverse reverbs and multitaps.
constexpr side_case reverbs_and_multitaps[] = {
    {48, {165, -1.0 / 32}, {165, -1.0 / 32}, {186, 0.0, -3.0 / 64}},
    {49, {25, -75.0 / 256}, {173, 375.0 / 2048}, {25, -75.0 / 256, 0.0}},
    {50, {3, 1.0 / 1048576}, {3, 1.0 / 1048576}, {6782, 0.0033062020460215653, -0.001196767301360189}, words_arrival{1327, 1}, words_arrival{1038, 1}},
    {51, {1012, -81.0 / 16384}, {23, 243.0 / 65536}, {177, 0.0, 729.0 / 131072}, std::nullopt, words_arrival{23, 60}},
    {52, {802, 15.0 / 2048}, {22, 15.0 / 2048}, {22, 0.0, 15.0 / 2048}},
    {53, {1067, -1.0 / 512}, {1067, -1.0 / 512}, {1241, 3.9290169692511063e-10, -0.004394427135650891}},
    {54, {1068, 1.0 / 1024}, {1068, 1.0 / 1024}, {1644, 0.00439371539852678, 0.00013674357107209954}},
    {55, {3378, 1.0 / 2}, {2315, 1.0 / 2}, {2315, 0.0, 1.0 / 2}},
    {56, {1121, 1.0 / 2}, {781, 1.0 / 2}, {781, 0.0, 1.0 / 2}},
    {57, {1066, 1.0 / 256}, {5035, 1.0 / 64}, {1066, 1.0 / 256, 0.0}},
};

// Thickeners and stereo generators.
constexpr side_case thickeners_and_stereo_generators[] = {
    {58, {8, 1.0 / 32768}, {8, 1.0 / 32768}, {676, -11896281.0 / 8589934592, 0.0026705317141022533}, words_arrival{43, 1}, words_arrival{39, 1}},
    {59, {1, 1.0 / 64}, {1, 1.0 / 64}, {}},
    {60, {0, 1.0 / 4}, {0, 1.0 / 4}, {121, 3.0 / 8, 0.0}},
    {61, {297, -1.0 / 8}, {299, -1.0 / 8}, {297, -1.0 / 8, 0.0}},
    {62, {300, 1.0}, {150, 1.0}, {150, 0.0, 1.0}},
    {63, {4, -9.0 / 4096}, {4, -9.0 / 4096}, {19, 9.0 / 8192, -9.0 / 2048}},
};
// The runner's own delay: a predelay of 0 ms hands the program the input one device sample late.
constexpr std::size_t runner_delay = 1;

struct engine {
    char const* name;
    int mode;
    float impulse; // the conditioned input
    double words;  // the program's input it becomes, in output units
};

// "Full Float" passes the impulse as it is; "16b A/D" rounds it to 16384 of 32767 words.
constexpr engine float_engine{"float", 8, 0.5f, 0.5};
constexpr engine int_engine{"16-bit", 2, 16384.0f / 32767.0f, 16384.0};

// The output in the program's units: the float engine's as it is, the integer engine's in words.
double program_units(engine const& e, float out)
{
    return e.mode == 8 ? static_cast<double>(out) : std::round(static_cast<double>(out) * 32767.0);
}

void expect_sides(engine const& e, std::span<side_case const> cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << e.name << " engine, program " << c.program);
        unit_rig::rig<device::mfx> r;
        r.program(c.program - 1).mode(e.mode).modtype(24).mod_amount(0.0f).size(100.0f).predelay(0.0f).clear_dc();
        std::size_t const last = std::max({c.left.at, c.right.at, c.differ.at, c.int_left ? c.int_left->at : 0,
                                           c.int_right ? c.int_right->at : 0});
        // After the impulse the input holds the DC blocker's new low-pass value, so that the blocker hands
        // the program the impulse alone rather than the impulse and its slow decay.
        float const dc = (0.0f - e.impulse) * r->dc_coeff + e.impulse;
        std::vector<float> in(runner_delay + last + 2, dc);
        in[0] = e.impulse;
        auto const out = r.run(in);

        auto const first = [&out](int side) {
            std::size_t i = 0;
            while (i < out.size() && out[i][static_cast<std::size_t>(side)] == 0.0f)
                ++i;
            return i;
        };
        for (int side = 0; side < 2; ++side) {
            arrival const& a = side == 0 ? c.left : c.right;
            std::optional<words_arrival> const words = e.mode != 8 ? (side == 0 ? c.int_left : c.int_right) : std::nullopt;
            char const* const name = side == 0 ? "left" : "right";
            std::size_t const at = first(side);
            ASSERT_EQ(at, runner_delay + (words ? words->at : a.at)) << name << " side's first arrival";
            double const expected = words ? words->words : a.gain * e.words;
            if (e.mode != 8) {
                ASSERT_EQ(expected, std::trunc(expected)) << name << " side's gain is no whole number of words";
            }
            EXPECT_EQ(program_units(e, out[at][static_cast<std::size_t>(side)]), expected) << name << " side's first value";
        }
        if (c.differ.at == 0) {
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i][0], out[i][1]) << "the sides part at device sample " << i;
            continue;
        }
        // Each side within an eighth of their difference of its own value, so that exchanged sides fail.
        auto const& o = out[runner_delay + c.differ.at];
        double const tolerance = std::abs(c.differ.left - c.differ.right) * e.words / 8.0;
        EXPECT_NEAR(program_units(e, o[0]), c.differ.left * e.words, tolerance) << "left side where the sides part";
        EXPECT_NEAR(program_units(e, o[1]), c.differ.right * e.words, tolerance) << "right side where the sides part";
    }
}

TEST(mfx_sides, echoes_long_and_medium)
{
    expect_sides(float_engine, echoes_long_and_medium);
    expect_sides(int_engine, echoes_long_and_medium);
}

TEST(mfx_sides, echoes_short)
{
    expect_sides(float_engine, echoes_short);
    expect_sides(int_engine, echoes_short);
}

TEST(mfx_sides, two_tap_echoes)
{
    expect_sides(float_engine, two_tap_echoes);
    expect_sides(int_engine, two_tap_echoes);
}

TEST(mfx_sides, three_tap_echoes)
{
    expect_sides(float_engine, three_tap_echoes);
    expect_sides(int_engine, three_tap_echoes);
}

TEST(mfx_sides, regeneration_and_slap_echoes)
{
    expect_sides(float_engine, regeneration_and_slap_echoes);
    expect_sides(int_engine, regeneration_and_slap_echoes);
}

TEST(mfx_sides, reverbs_and_multitaps)
{
    expect_sides(float_engine, reverbs_and_multitaps);
    expect_sides(int_engine, reverbs_and_multitaps);
}

TEST(mfx_sides, thickeners_and_stereo_generators)
{
    expect_sides(float_engine, thickeners_and_stereo_generators);
    expect_sides(int_engine, thickeners_and_stereo_generators);
}

// The runner's channels on their own: the pass-through hands the input to both sides.
TEST(mfx_sides, pass_through_takes_the_input_one_device_sample_late)
{
    constexpr side_case pass[] = {{64, {0, 1.0}, {0, 1.0}, {}}};
    expect_sides(float_engine, pass);
    expect_sides(int_engine, pass);
}

} // namespace
