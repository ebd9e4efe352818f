// MV2's two engines side by side: the same device frames through "16bit A/D" and "Float 16b A/D" in
// "Zohl/Mod1" without modulation at size 100 %, so both quantise the input to the same words and read
// them at the same places. A wrong tap, gain or sign on either engine moves a first answer or opens the
// difference; the float engine's rounding alone stays far below the bound.
//
// One row per program that runs on both engines; each new float program adds its row, with the largest
// difference its arithmetic leaves (dB relative to the 16-bit engine's output).

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int int_16 = 2;   // "16bit A/D"
constexpr int float_16 = 6; // "Float 16b A/D"
constexpr int hold_modtype = 24;
constexpr std::size_t frames = 16384;

struct engine_row {
    int program;
    double bound_db; // the largest relative difference the float rounding leaves; -inf: none at all
    // Whether both engines first answer an impulse on one sample: not where the float engine's first
    // answer lies below one 16-bit step, so that the integer engine's comes later.
    bool same_first_answer = true;
};

constexpr double none = -std::numeric_limits<double>::infinity();

// Pure delays and the stereo taps read words and add nothing: no difference at all. The others round where
// the 16-bit engine truncates; each bound sits a few dB above what the program measures (the flanges and
// choruses -74 dB, 90 and 91 -72, 94 -62, 96 -36.5 where six of its stores saturate on 16 bits (below),
// 97 -80.5; 98 and 99 repeat once within the run, exactly). The loop reverbs and gates called out of line
// measure -50.1 (12), -49.6 (13), -50.8 (21), -50.6 (22), -54.0 (32), -49.4 (35), -52.6 (36), -49.1 (37) and
// -49.2 (39). The reverbs with a diffuser and two or four loops round at every section: 1 -55.8, 2 -54.3,
// 3 -54.5, 5 -50.8, 8 -45.5 (its input low-pass), 9 -46.9, 10 -51.3, 11 -52.0, 14 -46.7, 15 -52.0, 16 -51.6,
// 27 -53.6. The large reverbs round in every section of their diffusers and loops: -48 (7) to -57 dB (19).
// The slow gates measure -54.9 (30), -53.3 (31), -56.0 (33) and -56.2 (34), the fast gate 38 -55.5, the
// blooms -50.5 (45) and -50.4 (49): their long chains of halving sections round where the integer engine
// truncates each half. The reverses measure -56.8 (40), -63.8 (41), -64.4 (42), -65.1 (43), -65.9 (44) and
// -56.7 (46), the regenerating reverses -50.3 (47, whose copies return every 11316 samples) and -56.2 (48),
// the multitaps -64.5 (92) and -64.4 (93).
engine_row const rows[] = {
    {40, -53.5}, {41, -60.5}, {42, -61.0}, {43, -61.5}, {44, -62.5}, {46, -53.0}, {47, -47.0}, {48, -52.5},
    {92, -61.0}, {93, -61.0},
    {50, -68.0}, {51, -68.0}, {52, -68.0}, {53, -68.0}, {54, -68.0}, {55, -68.0}, {56, -68.0},
    {57, -68.0}, {58, -68.0}, {59, -68.0}, {60, -68.0}, {61, -68.0}, {62, -68.0}, {63, -68.0},
    {64, -68.0}, {65, -68.0}, {66, -68.0}, {67, -68.0}, {68, -68.0}, {69, -68.0},
    {70, none},  {71, none},  {72, none},  {73, none},  {74, none},  {75, none},  {76, none},
    {77, none},  {78, none},  {79, none},  {80, none},  {81, none},  {82, none},  {83, none},
    {84, none},  {85, none},  {86, none},  {87, none},  {88, none},  {89, none},
    {90, -66.0}, {91, -66.0}, {94, -57.0}, {95, none},  {96, -33.0}, {97, -75.0}, {98, -75.0},
    {99, -75.0},
    {12, -47.0}, {13, -46.5}, {21, -48.0}, {22, -47.5}, {32, -51.0}, {35, -46.0}, {36, -49.5}, {37, -46.0},
    {39, -46.0},
    {1, -52.0},  {2, -51.0},  {3, -51.0},  {5, -47.0},  {8, -42.0},  {9, -43.0},  {10, -48.0},
    {11, -48.0}, {14, -43.0}, {15, -48.0}, {16, -48.0}, {27, -50.0},
    {4, -47.0},  {6, -49.0},  {7, -44.0},  {17, -52.0}, {18, -47.0}, {19, -53.0}, {20, -50.0},
    {23, -51.0}, {24, -47.0}, {25, -47.0}, {26, -52.0}, {28, -48.0}, {29, -47.0},
    {30, -51.5}, {31, -50.0}, {33, -52.5}, {34, -52.5}, {38, -52.0}, {45, -47.0, false}, {49, -47.0, false},
};

std::vector<stereo> run(int program, int mode, std::vector<float> const& in, float mod_percent = 0.0f,
                        int modtype = hold_modtype)
{
    rig r;
    r.program(program).mode(mode).modtype(modtype).mod_amount(mod_percent).size(100.0f).clock(3);
    return r.run(in);
}

double relative_rms_db(std::vector<stereo> const& reference, std::vector<stereo> const& other)
{
    double difference = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            double const d = static_cast<double>(reference[i][c]) - other[i][c];
            difference += d * d;
            energy += static_cast<double>(reference[i][c]) * reference[i][c];
        }
    return 10.0 * std::log10(difference / energy);
}

// A uniform burst of +-`amplitude` for 1000 frames, then silence.
std::vector<float> burst(float amplitude = 0.3f)
{
    std::vector<float> x(frames, 0.0f);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < 1000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = amplitude * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
    }
    return x;
}

TEST(mv2_engines, an_impulse_first_answers_on_the_same_sample_with_the_same_sign)
{
    juce::ScopedNoDenormals flushed;
    std::vector<float> in(frames, 0.0f);
    in[10] = 0.5f;
    for (auto const& row : rows) {
        if (!row.same_first_answer)
            continue;
        SCOPED_TRACE(row.program);
        auto const a = run(row.program, int_16, in);
        auto const b = run(row.program, float_16, in);
        for (std::size_t side : {0u, 1u}) {
            std::size_t i = 0;
            while (i < a.size() && a[i][side] == 0.0f)
                ++i;
            std::size_t j = 0;
            while (j < b.size() && b[j][side] == 0.0f)
                ++j;
            ASSERT_LT(i, a.size()) << "side " << side;
            EXPECT_EQ(j, i) << "side " << side;
            EXPECT_EQ(std::signbit(b[j][side]), std::signbit(a[i][side])) << "side " << side;
        }
    }
}

TEST(mv2_engines, a_burst_differs_no_more_than_the_float_rounding)
{
    juce::ScopedNoDenormals flushed;
    auto const in = burst();
    for (auto const& row : rows) {
        auto const a = run(row.program, int_16, in);
        auto const b = run(row.program, float_16, in);
        double const db = relative_rms_db(a, b);
        EXPECT_LE(db, row.bound_db) << "program " << row.program;
        if (row.bound_db == none) {
            EXPECT_EQ(a, b) << "program " << row.program;
        }
        RecordProperty("program_" + std::to_string(row.program) + "_db", std::to_string(db));
    }
}

// Modulated, both engines step the unit's one LFO bank and the hold kind reads whole words, so each tap
// still reads the same word on both and every program stays within its bound (within 0.6 dB of its
// unmodulated figure); an LFO output taken wrongly by either engine moves that tap's reads, which the
// unmodulated burst cannot show. The flanges and choruses 50 to 69 interpolate their own reads whatever
// the kind, differently on each engine, and are left out.
TEST(mv2_engines, a_modulated_burst_differs_no_more_than_the_float_rounding)
{
    juce::ScopedNoDenormals flushed;
    auto const in = burst();
    for (auto const& row : rows) {
        if (row.program >= 50 && row.program <= 69)
            continue;
        auto const a = run(row.program, int_16, in, 100.0f);
        auto const b = run(row.program, float_16, in, 100.0f);
        double const db = relative_rms_db(a, b);
        EXPECT_LE(db, row.bound_db) << "program " << row.program;
        RecordProperty("program_" + std::to_string(row.program) + "_modulated_db", std::to_string(db));
    }
}

// "96. Stereo Generation Wide" takes its input into both chains at 3/2, and a section's stored word
// reaches twice the section's input, so the burst of +-0.3 drives its words past 16 bits: the integer
// engine saturates six stores (the largest value 37656) and, in the allpass kind, the read's sum wraps
// where it passes full scale (eight reads), while the float engine keeps every word and every read
// whole. Both engines compute what their listings say there: the two designs part, the rounding does
// not: -36.5 dB in the hold kind (the table above), -11.3 dB in the allpass kind, bounded as measured. At
// +-0.1 (no value beyond 12550) nothing saturates or wraps, and every kind agrees to its rounding,
// modulated or not: a read that takes another slot, coefficient or neighbour on one engine opens it.
struct interpolation_case {
    int modtype;
    float amplitude;
    float mod_percent;
    double bound_db; // a few dB above the measured difference, given beside it
};

interpolation_case const program_96_cases[] = {
    {0, 0.1f, 0.0f, -56.5},    // allpass, -60.1
    {8, 0.1f, 0.0f, -57.5},    // cubic, -61.2
    {16, 0.1f, 0.0f, -57.5},   // linear, -61.2
    {24, 0.1f, 0.0f, -57.5},   // hold, -61.2
    {0, 0.1f, 100.0f, -56.5},  // -60.2
    {8, 0.1f, 100.0f, -51.5},  // -55.2: the cubic's curve between words rounds where the integer truncates
    {16, 0.1f, 100.0f, -54.0}, // -57.7
    {24, 0.1f, 100.0f, -57.5}, // -61.1
    {0, 0.3f, 0.0f, -8.0},     // -11.3: the integer allpass sums wrap
    {0, 0.3f, 100.0f, -8.0},   // -11.1
};

TEST(mv2_engines, program_96_agrees_in_every_kind_until_its_integer_words_leave_16_bits)
{
    juce::ScopedNoDenormals flushed;
    for (auto const& c : program_96_cases) {
        auto const in = burst(c.amplitude);
        auto const a = run(96, int_16, in, c.mod_percent, c.modtype);
        auto const b = run(96, float_16, in, c.mod_percent, c.modtype);
        double const db = relative_rms_db(a, b);
        EXPECT_LE(db, c.bound_db) << "modtype " << c.modtype << ", burst of +-"
                                  << std::lround(c.amplitude * 100.0f) << " %, modulation " << c.mod_percent
                                  << " %";
    }
}

} // namespace
