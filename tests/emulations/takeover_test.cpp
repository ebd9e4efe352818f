// What a unit puts out once a change is taken over. The fade hides the change, so nothing of the old
// program may follow it: a program or input-level change with the input silenced leaves the unit silent
// after the takeover, the resampler's converters and queue included, in the modes without dither or
// noise shaping ("16bit A/D", "Full Float") on both engines.

#include "emulations/redidede_emu.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using qelm::sarvek::device;

constexpr unsigned block = 128;
constexpr int sixteen_bit = 2;
constexpr int full_float = 8;

enum class change { program, in_peak };

struct quiet_after {
    double ringing_rms = 0.0; // the wet output over the 0.1 s before the change
    double peak_after = 0.0;  // the largest output sample from the takeover's block on
    bool taken_over = false;
};

// Rings `program` with noise for a second, silences the input, makes the change 0.1 s later and follows the
// output for 0.2 s from the block that takes it over. The dry path is off, so that the output is the wet
// signal. The 0.1 s let the frame's 10 Hz DC blocker, which remembers the input rather than the program,
// forget the noise's offset (some -120 dBFS, which the new program would answer at about -100 dB of the
// ringing level).
template <device Unit>
quiet_after silence_after_change(std::uint32_t rate, int mode, int program, change what, int next_program,
                                 float mod_amount)
{
    dynamics_kit::test_context context(rate);
    auto u = std::make_unique<qelm::sarvek::redidede_emu<Unit, true>>();
    u->reset(context);
    u->set_dry(-120.0f);
    u->set_algorithm(program);
    u->set_mode(mode);
    u->set_mod_amount(mod_amount);

    std::array<float, block> in_left{}, in_right{}, out_left{}, out_right{};
    float const* ins[2] = {in_left.data(), in_right.data()};
    float* outs[2] = {out_left.data(), out_right.data()};
    auto process = [&] { u->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), block); };
    std::uint32_t noise = 0x2545f491u;
    auto next_noise = [&] {
        noise = noise * 1664525u + 1013904223u;
        return 0.5f * (static_cast<float>(noise >> 8) * 0x1p-23f - 1.0f);
    };

    unsigned const second = (rate + block - 1) / block;
    for (unsigned b = 0; b < second / 4; ++b) // the reset's fade and the takeover of the settings
        process();
    for (unsigned b = 0; b < second; ++b) {
        for (unsigned i = 0; i < block; ++i) {
            in_left[i] = next_noise();
            in_right[i] = next_noise();
        }
        process();
    }
    in_left.fill(0.0f);
    in_right.fill(0.0f);
    quiet_after result;
    double sum = 0.0;
    std::size_t counted = 0;
    for (unsigned b = 0; b < second / 10; ++b) {
        process();
        for (unsigned i = 0; i < block; ++i)
            sum += 0.5 * (double{out_left[i]} * out_left[i] + double{out_right[i]} * out_right[i]);
        counted += block;
    }
    result.ringing_rms = std::sqrt(sum / static_cast<double>(counted));

    if (what == change::program)
        u->set_algorithm(next_program);
    else
        u->set_in_peak_level(6.0f);
    unsigned followed = 0;
    for (unsigned b = 0; b < 2 * second && followed < second / 5; ++b) {
        bool const waiting = u->pending_change != 0;
        process();
        result.taken_over = result.taken_over || (waiting && u->pending_change == 0);
        if (!result.taken_over)
            continue;
        ++followed;
        for (unsigned i = 0; i < block; ++i)
            result.peak_after = std::max({result.peak_after, double{std::fabs(out_left[i])}, double{std::fabs(out_right[i])}});
    }
    return result;
}

struct takeover_case {
    char const* what;
    quiet_after (*run)(std::uint32_t, int, int, change, int, float);
    int program;
    change kind;
    int next_program;
    float mod_amount = 0.0f;
};

TEST(emulation_takeover, a_program_or_input_level_change_leaves_nothing_of_the_old_program)
{
    takeover_case const cases[] = {
        {"MV1 \"28.\" to \"45.\"", &silence_after_change<device::mv1>, 27, change::program, 44},
        {"MV1 \"28.\", In Peak +6 dB", &silence_after_change<device::mv1>, 27, change::in_peak, 0},
        {"MV2 \"26.\" to \"45.\"", &silence_after_change<device::mv2>, 26, change::program, 45},
        {"MV2 \"26.\", In Peak +6 dB", &silence_after_change<device::mv2>, 26, change::in_peak, 0},
        {"MFX \"37.\" to \"45.\"", &silence_after_change<device::mfx>, 36, change::program, 44},
        {"MFX \"37.\", In Peak +6 dB", &silence_after_change<device::mfx>, 36, change::in_peak, 0},
        // A chorus whose last output comes back into its input, at full depth.
        {"MV2 \"62.\" at full depth, In Peak +6 dB", &silence_after_change<device::mv2>, 62, change::in_peak, 0, 100.0f},
    };
    for (auto const& c : cases) {
        for (std::uint32_t const rate : {48000u, 96000u}) {
            for (int const mode : {sixteen_bit, full_float}) {
                SCOPED_TRACE(testing::Message() << c.what << " at " << rate << " Hz, mode " << mode);
                quiet_after const r = c.run(rate, mode, c.program, c.kind, c.next_program, c.mod_amount);
                ASSERT_TRUE(r.taken_over);
                ASSERT_GT(r.ringing_rms, 1e-3) << "the program rings before the change";
                EXPECT_LT(r.peak_after, 1e-5 * r.ringing_rms)
                    << "after the takeover: " << 20.0 * std::log10(std::max(r.peak_after, 1e-30) / r.ringing_rms)
                    << " dB of the ringing level";
            }
        }
    }
}

} // namespace
