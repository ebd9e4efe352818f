// Preparing a unit for its clock, memory mode and resampler quality: the one memory buffer and its
// layout, the cut-offs handed to the resampler, the run state and the noise-shaper design.

#include "emulations/redidede_emu.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using qelm::sarvek::device;
using unit_rig::rig;

// Recomputes the expected layout from the unit's own rate, mode and modtype, then compares it with
// the spans the unit holds: ring first, allpass words next, delay memory last, with no gap but the
// ring's rounding. It expects a unit that has been prepared but not run since, because the write
// index and every byte of the buffer must still be zero.
template <device Unit>
void check_layout(rig<Unit>& r, std::size_t bytes, char const* what)
{
    SCOPED_TRACE(what);
    auto& u = r.unit();
    EXPECT_EQ(u.memory.size(), bytes);
    EXPECT_EQ(u.predelay_ring.data, reinterpret_cast<float*>(u.memory.data()));
    EXPECT_EQ(u.predelay_ring.length, u.device_rate + 1);
    EXPECT_EQ(u.predelay_ring.write_index, 0u);
    EXPECT_EQ(u.predelay_ring.stride, 1u);
    // The ring has one float more than a second of samples, and its byte count is rounded up to a
    // multiple of 16. The allpass words take 256 or 512 bytes, also multiples of 16, so the delay
    // memory behind them keeps the alignment of the buffer's start.
    std::size_t const ring = (4 * std::size_t{u.device_rate + 1} + 15) / 16 * 16;
    bool const floats = u.mode >= 4;
    std::size_t const word = floats ? 4 : 2;
    // Alternative 0 of each variant is the 16-bit span and alternative 1 the float span; both
    // variants must switch together, as one word size governs both regions.
    EXPECT_EQ(u.delay_memory.index(), floats ? 1u : 0u);
    EXPECT_EQ(u.allpass_state.index(), u.delay_memory.index());
    auto data_of = [](auto const& v) { return std::visit([](auto const& s) { return static_cast<void const*>(s.data()); }, v); };
    auto size_of = [](auto const& v) { return std::visit([](auto const& s) { return s.size(); }, v); };
    // Modtypes 0 to 7 are the allpass kinds. For the others the span must be empty with a null
    // pointer, and the delay memory moves up to directly behind the ring.
    std::size_t const allpass = u.modtype <= 7 ? 128 : 0;
    EXPECT_EQ(size_of(u.allpass_state), allpass);
    EXPECT_EQ(data_of(u.allpass_state), allpass ? static_cast<void const*>(u.memory.data() + ring) : nullptr);
    EXPECT_EQ(size_of(u.delay_memory), 32768u);
    EXPECT_EQ(data_of(u.delay_memory), static_cast<void const*>(u.memory.data() + ring + allpass * word));
    // This tests the absolute address, so the buffer's own allocation must be 16-byte aligned too,
    // not just the offsets within it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data_of(u.delay_memory)) % 16, 0u);
    EXPECT_TRUE(std::all_of(u.memory.begin(), u.memory.end(), [](std::byte b) { return b == std::byte{0}; }));
}

TEST(emulation_prepare, one_buffer_holds_the_ring_the_allpass_state_and_the_delay_memory)
{
    rig<device::mv1> mv1;
    rig<device::mv2> mv2;
    rig<device::mfx> mfx;
    // For MV1 at 23400 Hz the ring is 4 x 23401 = 93604 bytes, rounded up to 93616; 256 is 128
    // allpass words and 65536 is 32768 delay words, at two bytes each.
    check_layout(mv1, 93616 + 256 + 65536, "MV1 at its defaults");
    check_layout(mv2, 126016 + 256 + 65536, "MV2 at its defaults");
    check_layout(mfx, 159408, "MFX at its defaults");
    mv1.clock(5).mode(6);
    mv2.clock(5).mode(6);
    // At 46800 Hz the ring is 4 x 46801 = 187204 bytes, rounded up to 187216. With four-byte
    // words, 512 for the allpass state and 131072 for the delay memory bring the sum to 318800.
    check_layout(mv1, 318800, "MV1 at \"2x\" on float memory");
    check_layout(mv2, 383600, "MV2 at \"2x\" on float memory");
    mfx.modtype(8);
    check_layout(mfx, 159408 - 256, "MFX with \"Spline/Mod1\": no allpass words");
    mfx.modtype(31).mode(8);
    check_layout(mfx, 93616 + 131072, "MFX in \"Full Float\"");
    mfx.mode(9);
    EXPECT_EQ(mfx->delay_memory.index(), 1u) << "\"future choice\" modes run on float memory";
}

// Walks one unit through growing and shrinking layouts and requires the same address and capacity
// after each step, so a preparation may change the buffer's size but must not reallocate it.
// `largest` is the byte count of the biggest layout, which a new rig must already have reserved.
template <device Unit>
void check_reserved_layouts(std::size_t largest, char const* what)
{
    SCOPED_TRACE(what);
    rig<Unit> r;
    std::byte const* const block = r->memory.data();
    EXPECT_EQ(r->memory.capacity(), largest) << "the fastest clock on float words with the allpass state";
    struct step {
        int mode, clock, modtype;
    };
    // Into float words, to the fastest clock, without and with the allpass state, back to 16 bits, to the
    // slowest clock, and to the largest layout last.
    step const steps[] = {{6, 3, 0}, {6, 5, 0}, {6, 5, 8}, {2, 5, 8}, {2, 0, 0}, {8, 0, 24}, {8, 5, 0}};
    for (auto const& s : steps) {
        r.mode(s.mode).clock(s.clock).modtype(s.modtype);
        r.run(std::vector<float>(300, 0.5f));
        // Switching to the other word size and back ends on the step's own settings, yet prepares
        // the unit again after the run. Without this, the zero check in check_layout would meet
        // the samples that the run left behind.
        r.mode(s.mode == 2 ? 6 : 2).mode(s.mode); // a preparation over a memory the run has written
        EXPECT_EQ(r->memory.data(), block) << "mode " << s.mode << ", clock " << s.clock << ", modtype " << s.modtype;
        EXPECT_EQ(r->memory.capacity(), largest);
        std::size_t const word = s.mode >= 4 ? 4 : 2;
        std::size_t const ring = (4 * std::size_t{r->device_rate + 1} + 15) / 16 * 16;
        // For MFX, the step with mode 2 at clock 0 (8400 Hz) gives 33616 + 256 + 65536 = 99408
        // bytes, well inside the 318800 reserved.
        check_layout(r, ring + (s.modtype <= 7 ? 128 * word : 0) + 32768 * word, "after the walk's step");
    }
}

TEST(emulation_prepare, reset_reserves_the_largest_layout_and_every_preparation_reuses_it)
{
    check_reserved_layouts<device::mv1>(318800, "MV1: 46800 Hz");
    check_reserved_layouts<device::mv2>(383600, "MV2: 63000 Hz");
    check_reserved_layouts<device::mfx>(318800, "MFX: 46800 Hz");
}

TEST(emulation_prepare, cut_offs_follow_the_cap_the_quality_and_the_host_rate)
{
    struct case_ {
        std::uint32_t rate, cap, host;
        std::uint8_t aa;
        std::uint32_t device_cutoff, host_cutoff;
        unsigned taps;
        float attenuation;
    };
    constexpr std::uint32_t mv1_cap = qelm::sarvek::cutoff_cap<device::mv1>;
    constexpr std::uint32_t mv2_cap = qelm::sarvek::cutoff_cap<device::mv2>;
    static_assert(mv1_cap == 10530 && mv2_cap == 14175 && qelm::sarvek::cutoff_cap<device::mfx> == 10530);
    // The expected cut-offs fit 9/20 of the rate, divided first in whole numbers: a 22050 Hz host
    // gives 1102 x 9 = 9918, not 9922. The device side is also held to the cap, and the host side
    // to the device's cut-off as well. Qualities 1 and 2 scale by 0.9 and 0.8 and drop the
    // fraction, so 14175 becomes 12757; quality 3 keeps 0.8 with fewer taps.
    case_ const cases[] = {
        {23400, mv1_cap, 48000, 0, 10530, 10530, 32, 210.0f},
        {23400, mv1_cap, 44100, 1, 9477, 9477, 16, 65.0f},
        {23400, mv1_cap, 48000, 2, 8424, 8424, 8, 45.0f},
        {23400, mv1_cap, 48000, 3, 8424, 8424, 4, 0.0f},
        {31500, mv2_cap, 48000, 0, 14175, 14175, 32, 210.0f},
        {31500, mv2_cap, 48000, 1, 12757, 12757, 16, 65.0f},
        {31500, mv2_cap, 96000, 2, 11340, 11340, 8, 45.0f},
        {23400, mv1_cap, 22050, 0, 10530, 9918, 32, 210.0f},
        {8400, mv2_cap, 48000, 0, 3780, 3780, 32, 210.0f},
        {63000, mv2_cap, 1234, 0, 14175, 549, 32, 210.0f},
    };
    for (auto const& c : cases) {
        auto const s = qelm::sarvek::resampler_setup_for(c.rate, c.cap, c.host, c.aa);
        SCOPED_TRACE(testing::Message() << c.rate << " Hz in " << c.host << " Hz, aa " << int(c.aa));
        EXPECT_EQ(s.device_cutoff, c.device_cutoff);
        EXPECT_EQ(s.host_cutoff, c.host_cutoff);
        EXPECT_EQ(s.taps, c.taps);
        EXPECT_EQ(s.attenuation_db, c.attenuation);
    }
    // Kaiser's formula has three ranges, and each is sampled once: above 50 dB, 0.1102 x (65 -
    // 8.7) = 6.20; between 21 and 50 dB the curved part; below 21 dB zero, which is a rectangular
    // window.
    EXPECT_NEAR(qelm::fixed_rate_resampler::kaiser_beta(65.0f), 6.20f, 0.01f);
    EXPECT_NEAR(qelm::fixed_rate_resampler::kaiser_beta(45.0f), 3.98f, 0.01f);
    EXPECT_EQ(qelm::fixed_rate_resampler::kaiser_beta(0.0f), 0.0f);
}

// The run and the hand-set values make the state differ from its starting values, so the checks
// after the clock change show a real restart and not fields that were untouched.
TEST(emulation_prepare, the_run_state_restarts_at_a_preparation)
{
    rig<device::mfx> r;
    r.mode(1);
    r.run(std::vector<float>(200, 0.3f));
    r->dither_counter = 77;
    r->lfo_phases = {5, 6, 7, 8};
    r->feedback_sample = 0.5f;
    r.clock(0);
    auto& u = r.unit();
    EXPECT_EQ(u.device_rate, 8400u);
    EXPECT_EQ(u.device_period, 1.0f / 8400.0f);
    EXPECT_EQ(u.dc_coeff, std::exp(u.device_period * -62.831856f));
    EXPECT_EQ(u.dc_state, 0.0f);
    EXPECT_EQ(u.write_pos, 0u);
    EXPECT_EQ(u.ns_zero_run, 0u);
    EXPECT_EQ(u.ns_errors, (std::array<float, 5>{}));
    EXPECT_EQ(u.feedback_sample, 0.0f);
    // The phases use the full 32-bit range as one turn, so 1 << 30 starts the second and fourth a
    // quarter turn ahead of the first and third.
    EXPECT_EQ(u.lfo_phases, (std::array<std::uint32_t, 4>{0, 1u << 30, 0, 1u << 30}));
    EXPECT_EQ(u.dither_counter, 77u) << "the dither counter runs on across preparations";
    EXPECT_EQ(u.program_lfo_spec_ptr, nullptr);
}

TEST(emulation_prepare, noise_shaper_coefficients_for_the_clock_rates)
{
    struct row {
        std::uint32_t rate;
        char const* coefficients; // to six decimals
    };
    row const rows[] = {
        {8400, "1.378105 -0.790386 0.300647 -0.126617 -0.006734"},
        {11200, "1.573661 -0.960294 0.374938 -0.148169 0.009446"},
        {15750, "1.765485 -1.150033 0.452457 -0.174730 0.024537"},
        {17500, "1.816344 -1.203979 0.473845 -0.182598 0.028409"},
        {23400, "1.937669 -1.338564 0.526348 -0.202668 0.037429"},
        {31500, "2.036134 -1.453703 0.570533 -0.220234 0.044529"},
        {35000, "2.065598 -1.489155 0.584033 -0.225701 0.046615"},
        {46800, "2.134232 -1.573472 0.615973 -0.238796 0.051407"},
        {47250, "2.136207 -1.575934 0.616903 -0.239180 0.051544"},
        {63000, "2.188278 -1.641523 0.641577 -0.249427 0.055109"},
    };
    for (auto const& r : rows) {
        std::array<float, 5> c{};
        qelm::sarvek::design_noise_shaper(c, 1.0f / static_cast<float>(r.rate));
        char text[128];
        // Comparing the text rounded to six decimals leaves room for small differences in the last
        // float bits, while a wrong coefficient still shows up.
        std::snprintf(text, sizeof text, "%.6f %.6f %.6f %.6f %.6f", c[0], c[1], c[2], c[3], c[4]);
        EXPECT_EQ(std::string(text), r.coefficients) << r.rate << " Hz";
    }
    // Every preparation designs them for its device period, whatever the mode.
    rig<device::mv2> u;
    u.clock(4);
    std::array<float, 5> expected{};
    qelm::sarvek::design_noise_shaper(expected, 1.0f / 47250.0f);
    EXPECT_EQ(u->ns_coeffs, expected);
}

// Compares each clock's coefficients exactly with a fresh design, so a stored row must be bit for
// bit what design_noise_shaper gives. Clock 9 lies past the six-entry rate table and must behave
// as clock 3.
template <device Unit>
void check_warmed_shapers()
{
    rig<Unit> r;
    for (int clock : {0, 1, 2, 3, 4, 5, 9}) {
        r.clock(clock);
        std::uint32_t const rate = qelm::sarvek::unit_traits<Unit>::clock_rates[clock < 6 ? clock : 3];
        std::array<float, 5> designed{};
        qelm::sarvek::design_noise_shaper(designed, 1.0f / static_cast<float>(rate));
        EXPECT_EQ(r->ns_coeffs, designed) << "unit " << int(Unit) << ", clock " << clock;
    }
}

TEST(emulation_prepare, warmed_noise_shapers_are_each_clocks_own_design)
{
    // Once the processor's preparation has designed them, a preparation copies its clock's row.
    qelm::sarvek::warm_designs(48000);
    check_warmed_shapers<device::mv1>();
    check_warmed_shapers<device::mv2>();
    check_warmed_shapers<device::mfx>();
}

TEST(emulation_prepare, warmed_designs_leave_a_preparation_nothing_to_design)
{
    // A host rate no other test uses, so that the designs start cold.
    constexpr std::uint32_t host = 50021;
    // The counter is read as differences around the warming, since designs made by earlier tests
    // in the same process may already be counted.
    auto const cold = qelm::fixed_rate_resampler::designs_computed();
    qelm::sarvek::warm_designs(host);
    auto const warmed = qelm::fixed_rate_resampler::designs_computed();
    EXPECT_GT(warmed, cold);
    // Visits all 24 pairs of quality and clock for a unit; the parameter is generic because the
    // three rigs are different types.
    auto every_setting = [&](auto& r) {
        for (int aa = 0; aa < 4; ++aa)
            for (int clock = 0; clock < 6; ++clock)
                r.aa(aa).clock(clock);
    };
    // The rigs are built after the count was taken, so the designs their own first preparation
    // needs must be among the warmed ones too.
    rig<device::mv1> mv1(host);
    rig<device::mv2> mv2(host);
    rig<device::mfx> mfx(host);
    every_setting(mv1);
    every_setting(mv2);
    every_setting(mfx);
    EXPECT_EQ(qelm::fixed_rate_resampler::designs_computed(), warmed);
}

} // namespace
