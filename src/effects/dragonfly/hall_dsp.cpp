/*
 * Pushes each changed setting into an early-reflection core and a late core, then renders their
 * sum block by block. Settings are only stored when they arrive; run applies the pending ones
 * before any audio, and apply turns percentages and sizes into the units the cores take. Within a
 * block the early core runs first, because its output, scaled by the send, is part of the late
 * core's input. The firewall methods at the end forward to the one engine built in their
 * constructor.
 */
#include "effects/dragonfly/hall_dsp.h"

#include "effects/dragonfly/compile_firewall.h"
#include "effects/dragonfly/early_and_late.h"

#include <algorithm>

namespace dragonfly::hall {

namespace {

// The late core's RS factor is size / 80 (the early core's the usual size / 10).
float late_factor(float size) noexcept
{
    return scaled(size, 0.0125);
}
// Diffusion and all-pass feedback are diffuse / 140.
constexpr double per_140 = 0.007142857142857143;
// A modulation of exactly 0 keeps a trace of movement.
constexpr float least_modulation = 0.001f;

} // namespace

// Only the cores are set up here: the defaults stay pending and the three levels stay 0 until
// settings are applied.
DragonflyReverbDSP::DragonflyReverbDSP(double rate)
{
    set_up_early_core(early, rate);
    set_up_late_core(late, rate);
}

void DragonflyReverbDSP::sampleRateChanged(double rate)
{
    auto const f = static_cast<float>(rate);
    // Written as a negated comparison so that not-a-number is rejected along with 0 and negative
    // rates; both cores then keep their old rate.
    if (!(f > 0.0f))
        return;
    early.setSampleRate(f);
    late.setSampleRate(f);
}

void DragonflyReverbDSP::reserveFor(unsigned int index, float largest)
{
    // The lengths go through the same conversions as in apply; if the two differed, a later change
    // could outgrow the reserved memory.
    switch (index) {
    case size:
        early.reserveLines(size_factor(largest));
        late.reserveLines(late_factor(largest));
        break;
    case predelay:
        late.reservePreDelay(largest);
        break;
    case wander:
        late.reserveWander(largest);
        break;
    default:
        break;
    }
}

void DragonflyReverbDSP::apply(unsigned int index, float value)
{
    // These indices must keep the numbers of hall::engine_parameter, for example size 3 and
    // modulation 17.
    switch (index) {
    case dry:
        dryLevel = scaled(value, 0.01);
        break;
    case early_level:
        earlyLevel = scaled(value, 0.01);
        break;
    case late_level:
        lateLevel = scaled(value, 0.01);
        break;
    case size: {
        // A size of 24 gives 2.4 for the early core and 0.3 for the late one. A factor that is not
        // above 0 leaves that core at its previous size.
        float const s = size_factor(value);
        if (s > 0.0f)
            early.setRSFactor(s);
        float const s2 = late_factor(value);
        if (s2 > 0.0f)
            late.setRSFactor(s2);
        break;
    }
    case width: {
        float const w = scaled(value, 0.01);
        early.setwidth(w);
        late.setwidth(w);
        break;
    }
    case predelay:
        late.setPreDelay(value);
        break;
    case diffuse: {
        // One setting drives both gains: 90 gives about 0.643, and the result stays below 1 for
        // values under 140.
        float const d = scaled(value, per_140);
        late.setidiffusion1(d);
        late.setapfeedback(d);
        break;
    }
    case low_cut:
        early.setoutputhpf(value);
        late.setoutputhpf(value);
        break;
    case low_xover:
        late.setxover_low(value);
        break;
    case low_mult:
        late.setrt60_factor_low(value);
        break;
    case high_cut:
        early.setoutputlpf(value);
        late.setoutputlpf(value);
        break;
    case high_xover:
        late.setxover_high(value);
        break;
    case high_mult:
        late.setrt60_factor_high(value);
        break;
    case spin:
        late.setspin(value);
        break;
    case wander:
        late.setwander(value);
        break;
    case decay:
        late.setrt60(value);
        break;
    case early_send:
        earlySend = scaled(value, 0.01);
        break;
    case modulation: {
        // 15 gives 0.15, shared by the spin and the line modulation.
        float const m = value == 0.0f ? least_modulation : scaled(value, 0.01);
        late.setspinfactor(m);
        late.setlfofactor(m);
        break;
    }
    default:
        break;
    }
}

void DragonflyReverbDSP::run(float const** inputs, float** outputs, unsigned int frames)
{
    parameters.apply_changes([this](unsigned int index, float value) { apply(index, value); });
    for_each_block(frames, [&](unsigned int o, unsigned int n) {
        // The early core must not write where it reads: it reads a copy of the input.
        std::copy_n(inputs[0] + o, n, lateInL);
        std::copy_n(inputs[1] + o, n, lateInR);
        early.processreplace(lateInL, lateInR, earlyL, earlyR, static_cast<long>(n));
        // lateIn still holds the dry input here, so the late core hears input plus reflections; a
        // send of 20 % adds them at 0.2.
        for (unsigned int j = 0; j < n; ++j) {
            lateInL[j] += earlySend * earlyL[j];
            lateInR[j] += earlySend * earlyR[j];
        }
        late.processreplace(lateInL, lateInR, lateL, lateR, static_cast<long>(n));
        mix_levels(inputs, outputs, o, n, dryLevel, earlyLevel, lateLevel, {earlyL, earlyR, lateL, lateR});
    });
}

} // namespace dragonfly::hall

namespace qelm::dragonfly {

hall_compile_firewall::hall_compile_firewall() : owning_firewall(new ::dragonfly::hall::DragonflyReverbDSP(44100.0)) {}

void hall_compile_firewall::reset(unsigned int sampleRate)
{
    static_cast<::dragonfly::hall::DragonflyReverbDSP*>(dsp)->sampleRateChanged(static_cast<double>(sampleRate));
}

void hall_compile_firewall::reserve_for(unsigned int index, float largest)
{
    static_cast<::dragonfly::hall::DragonflyReverbDSP*>(dsp)->reserveFor(index, largest);
}

void hall_compile_firewall::rebuild()
{
    // Applies everything at once, within this call, whereas reapply_parameters only marks the
    // values for the next run.
    static_cast<::dragonfly::hall::DragonflyReverbDSP*>(dsp)->reapplyAll();
}

void hall_compile_firewall::reapply_parameters() noexcept
{
    static_cast<::dragonfly::hall::DragonflyReverbDSP*>(dsp)->reapplyParameters();
}

void hall_compile_firewall::clear_state() noexcept
{
    auto* hall = static_cast<::dragonfly::hall::DragonflyReverbDSP*>(dsp);
    // Both calls are needed for a fresh start, since mute alone would let old output filter state
    // sound on.
    hall->mute();
    hall->clearFilters();
}

} // namespace qelm::dragonfly
