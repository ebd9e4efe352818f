/*
 * Turns the modulation amount into four lane rates by the algorithm's own law, then into the phase
 * steps an engine adds per frame. Only the increments are written, so a running LFO changes speed
 * without a jump in phase.
 */
#include "turbozerb/lfo_bank.h"

#include <cstdlib>

namespace qelm::turbozerb {

namespace {

// a + b m and a - b m: the product first, then the sum.
float rising(float a, float b, float m) noexcept { return a + b * m; }
// With m in 0 to 1 the lowest result is 0.74 Hz (1.27 - 0.53), so no rate turns negative before
// the unsigned conversion.
float falling(float a, float b, float m) noexcept { return a - b * m; }

std::array<float, 4> all_four(float f) noexcept { return {f, f, f, f}; }

} // namespace

std::array<float, 4> lfo_rates(algorithm a, float m) noexcept
{
    switch (a) {
    case algorithm::ambience:
    case algorithm::flutter_plate: return all_four(rising(0.43f, 0.2f, m));
    case algorithm::room:
        return {falling(1.27f, 0.53f, m), falling(1.51f, 0.43f, m), falling(1.74f, 0.37f, m), falling(1.74f, 0.37f, m)};
    case algorithm::hall:
        return {falling(1.27f, 0.53f, m), rising(0.43f, 1.51f, m), falling(1.74f, 0.37f, m), rising(0.31f, 1.84f, m)};
    case algorithm::comb_hall:
        return {falling(1.73f, 0.53f, m), falling(1.73f, 0.53f, m), falling(1.51f, 0.63f, m), falling(1.51f, 0.63f, m)};
    case algorithm::comb_arena:
        return {falling(1.73f, 0.63f, m), falling(1.73f, 0.63f, m), falling(1.53f, 0.43f, m), falling(1.53f, 0.43f, m)};
    case algorithm::echo_verb: return all_four(falling(1.73f, 0.63f, m));
    case algorithm::ping_pong:
        return {falling(2.97f, 1.43f, m), rising(0.21f, 0.53f, m), falling(3.34f, 1.17f, m), rising(0.84f, 1.01f, m)};
    case algorithm::abyss: {
        // At m = 1 the lanes run at 0.6, 0.674, 1.460 and 1.3 Hz: two slightly detuned pairs.
        float const e0 = rising(0.3f, 0.3f, m);
        float const e1 = rising(0.1f, 1.2f, m);
        return {e0, 1.1234f * e0, 1.1234f * e1, e1};
    }
    case algorithm::chorus_a: {
        // The cube holds the rates low over most of the range: m = 0.5 gives 0.125, so lane 0 runs
        // at about 0.98 Hz.
        float const cube = (m * m) * m;
        return {rising(0.14f, 6.7f, cube), rising(0.13f, 6.9f, cube), rising(0.17f, 6.4f, cube), rising(0.15f, 6.7f, cube)};
    }
    case algorithm::chorus_b: {
        float const square = m * m;
        // Reaches 2 at m = 1, which takes lane 2 to about 8 Hz.
        float const both = m + square;
        return {rising(0.147f, 0.723f, square), rising(0.131f, 0.913f, square), rising(0.473f, 3.763f, both),
            rising(0.457f, 3.427f, both)};
    }
    case algorithm::vq_midi_49: return all_four(rising(0.2f, 0.2f, m));
    case algorithm::vq_midi_50: return all_four(rising(0.3f, 0.1f, m));
    case algorithm::vq_dre_a:
    case algorithm::vq_dre_c: return all_four(rising(0.25f, 0.75f, m));
    case algorithm::vq_dre_b: return all_four(rising(0.25f, 0.15f, m));
    case algorithm::vq_dre_d:
    case algorithm::vq_rev5_l_hall: return all_four(rising(0.25f, 0.35f, m));
    }
    // A value with no case stops the LFOs.
    return all_four(0.0f);
}

void set_lfo_rates(lfo_bank& bank, algorithm a, float m, float sample_period) noexcept
{
    std::array<float, 4> const rates = lfo_rates(a, m);
    for (std::size_t k = 0; k < 4; ++k) {
        float const cycles = rates[k] * sample_period;
        // The product must stay below one cycle per frame to fit 32 bits. 0.63 Hz at 23400 Hz
        // gives 115633.
        bank.increments[k] = static_cast<std::uint32_t>(cycles * 4294967296.0f);
    }
}

} // namespace qelm::turbozerb
