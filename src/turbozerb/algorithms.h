#pragma once

// The 18 TurboZerb algorithms and what sets up each of their engines: the internal clock each clock choice
// gives, the output filter's centre, damping and band mix, the output gain, the LFO lanes' starting phases
// and whether the engine is handed the clock rate. The three number modes of an algorithm share its row.

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

enum class algorithm : std::uint32_t {
    ambience,
    room,
    hall,
    comb_hall,
    comb_arena,
    echo_verb,
    ping_pong,
    flutter_plate,
    abyss,
    chorus_a,
    chorus_b,
    vq_midi_49,
    vq_midi_50,
    vq_dre_a,
    vq_dre_b,
    vq_dre_c,
    vq_dre_d,
    vq_rev5_l_hall,
};

inline constexpr std::uint32_t algorithm_count = 18;
inline constexpr std::uint32_t mode_count = 3; // "16-bit fixed", "16-bit float", "32-bit float"
inline constexpr std::uint32_t engine_count = algorithm_count * mode_count;

inline constexpr std::uint32_t clock_choices = 9; // "Downclock 5" to "Overclock 3"

// Internal rates in hertz by clock choice; each algorithm uses one of the four tables.
inline constexpr std::array<std::array<std::uint32_t, clock_choices>, 4> clock_tables{{
    {8400, 10500, 13500, 16800, 21000, 23400, 33600, 42000, 50400},
    {8400, 10500, 13500, 16800, 21000, 25200, 31500, 40320, 50400},
    {13500, 16800, 21000, 25200, 28800, 32400, 40320, 57600, 57600},
    {21000, 25200, 31500, 33600, 40320, 44100, 45000, 52500, 57600},
}};

// A phase in cycles, taken to single precision and scaled there (0.3333 stores 1431512576).
constexpr std::uint32_t phase_of(float cycles) noexcept { return static_cast<std::uint32_t>(cycles * 4294967296.0f); }

struct algorithm_setup {
    char const* name;
    std::uint32_t clock_table;
    // The output filter: a bell of `boost_db` and quality `q` at `centre_hz` (left, right). `damping`
    // and `band_mix` are the stored k = 1 / (Q A) and m1 = k (A^2 - 1), A = 10^(dB / 40).
    std::array<float, 2> centre_hz;
    float boost_db;
    float q;
    float damping;
    float band_mix;
    float output_gain;
    std::array<std::uint32_t, 4> initial_phases;
    bool takes_rate;
};

inline constexpr std::array<std::uint32_t, 4> phases_0000{0, 0, 0, 0};
inline constexpr std::array<std::uint32_t, 4> phases_0h0h{0, phase_of(0.5f), 0, phase_of(0.5f)};
inline constexpr std::array<std::uint32_t, 4> phases_quarters{0, phase_of(0.25f), phase_of(0.5f), phase_of(0.75f)};
inline constexpr std::array<std::uint32_t, 4> phases_thirds{0, phase_of(0.3333f), phase_of(0.6666f), phase_of(0.75f)};

inline constexpr std::array<algorithm_setup, algorithm_count> algorithm_setups{{
    {"Ambience", 0, {400, 400}, 6.15f, 0.38f, 1.8469981f, 1.9024423f, 2, {0, phase_of(0.25f), phase_of(0.5f), 0}, false},
    {"Room", 0, {450, 450}, 3, 0.78f, 1.0787117f, 0.445009f, 8, phases_0000, false},
    {"Hall", 0, {300, 300}, 3, 0.48f, 1.7529066f, 0.7231396f, 8, phases_0000, false},
    {"Comb Hall", 0, {405, 405}, 2.5f, 0.78f, 1.1102108f, 0.370279f, 16, phases_0h0h, true},
    {"Comb Arena", 0, {305, 305}, 3, 0.64f, 1.31468f, 0.54235476f, 64, phases_0h0h, true},
    {"Echo Verb", 0, {360, 360}, 2.6f, 0.45f, 1.9133196f, 0.6676776f, 2, phases_0h0h, false},
    {"Ping Pong", 0, {440, 460}, 1.5f, 0.48f, 1.9109915f, 0.3602261f, 4, phases_0000, false},
    {"FlutterPlate", 1, {300, 300}, 1.75f, 0.55f, 1.6439451f, 0.36694023f, 1, phases_quarters, false},
    {"Abyss", 1, {1000, 1000}, 3.85f, 0.42f, 1.9076589f, 1.0640118f, 1, phases_0h0h, false},
    {"Chorus A", 0, {440, 440}, 2, 0.28f, 3.183039f, 0.82416975f, 1, phases_0000, false},
    {"Chorus B", 0, {440, 440}, 2, 0.28f, 3.183039f, 0.82416975f, 1, phases_0000, false},
    {"Vq Midi 49", 0, {500, 500}, 1.8f, 0.64f, 1.4087049f, 0.32438084f, 1, phases_quarters, false},
    {"Vq Midi 50", 0, {700, 700}, 1.3f, 0.65f, 1.4275346f, 0.23047346f, 1, phases_quarters, false},
    {"Vq Dre A", 2, {300, 300}, 5, 0.45f, 1.6664315f, 1.2969496f, 16, phases_thirds, true},
    {"Vq Dre B", 2, {305, 305}, 3, 0.34f, 2.4746916f, 1.020903f, 16, phases_thirds, true},
    {"Vq Dre C", 2, {305, 305}, 6, 0.40f, 1.7698644f, 1.7614795f, 16, phases_quarters, true},
    {"Vq Dre D", 2, {600, 600}, 2.5f, 0.50f, 1.7319287f, 0.5776352f, 16, phases_quarters, true},
    {"Vq REV5 L Hall", 3, {313, 313}, 1.75f, 0.38f, 2.3793943f, 0.5310977f, 16, phases_quarters, true},
}};

[[nodiscard]] constexpr algorithm_setup const& setup_of(algorithm a) noexcept
{
    return algorithm_setups[static_cast<std::uint32_t>(a)];
}

// The internal rate of algorithm `a` at clock choice `choice` (0 to 8).
[[nodiscard]] constexpr std::uint32_t internal_clock(algorithm a, std::uint32_t choice) noexcept
{
    return clock_tables[setup_of(a).clock_table][choice];
}

} // namespace qelm::turbozerb
