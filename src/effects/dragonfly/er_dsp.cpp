/*
 * Stored parameters take effect at the start of a run, which then sends the input block by block
 * through the reflection generator and mixes dry and reflected signal itself. Rate changes and
 * line reservations go straight to the generator without waiting for a run. The wrapper at the end
 * builds this engine and casts its base pointer back to reach the calls the abstract interface
 * lacks.
 */
#include "effects/dragonfly/er_dsp.h"

#include "effects/dragonfly/compile_firewall.h"

#include <algorithm>
#include <cmath>

namespace dragonfly::er {

DragonflyReverbDSP::DragonflyReverbDSP(double sampleRate)
{
    early.setMuteOnChange(false);
    early.setdryr(0.0f);
    early.setwet(0.0f);
    early.setwidth(0.8f);
    early.setLRDelay(0.3f);
    early.setLRCrossApFreq(750.0f, 4.0f);
    early.setDiffusionApFreq(150.0f, 4.0f);
    // Tested after narrowing to float; a zero, negative or not-a-number rate leaves the generator
    // at the rate it has.
    if (static_cast<float>(sampleRate) > 0.0f)
        early.setSampleRate(static_cast<float>(sampleRate));
}

void DragonflyReverbDSP::sampleRateChanged(double sampleRate)
{
    float const rate = static_cast<float>(sampleRate);
    if (rate > 0.0f)
        early.setSampleRate(rate);
}

void DragonflyReverbDSP::reserveFor(unsigned int index, float largest)
{
    if (index == size)
        early.reserveLines(size_factor(largest));
}

void DragonflyReverbDSP::apply(unsigned int index, float value)
{
    switch (index) {
    case dry:
        dryLevel = scaled(value, 0.01);
        break;
    case wet:
        earlyLevel = scaled(value, 0.01);
        break;
    case program: {
        // Only this system's own default (2) ever arrives; a value outside the table keeps the
        // generator's default preset.
        double const p = std::trunc(static_cast<double>(value));
        // Truncation precedes the range test: 2.9 picks entry 2 (preset 0), while -0.5 becomes -0,
        // passes and picks entry 0 (preset 2). Not-a-number fails the test and gives preset 0.
        early.loadPresetReflection(p >= 0.0 && p < static_cast<double>(programs.size())
                                       ? programs[static_cast<std::size_t>(p)].preset
                                       : 0);
        break;
    }
    case size: {
        float const s = size_factor(value);
        // A size of 20 gives factor 2; zero or less keeps the previous stretch.
        if (s > 0.0f)
            early.setRSFactor(s);
        break;
    }
    case width:
        early.setwidth(scaled(value, 0.01));
        break;
    case low_cut:
        early.setoutputhpf(value);
        break;
    case high_cut:
        early.setoutputlpf(value);
        break;
    default:
        break;
    }
}

void DragonflyReverbDSP::run(float const** inputs, float** outputs, unsigned int frames)
{
    // Happens even for 0 frames, when no buffer is touched. A value counts as applied before its
    // setter runs, so if that throws, the next run does not retry it.
    parameters.apply_changes([this](unsigned int index, float value) { apply(index, value); });
    for_each_block(frames, [&](unsigned int o, unsigned int n) {
        // Both channels are copied before either output is written, so the dry signal survives
        // when outputs and inputs share buffers.
        std::copy_n(inputs[0] + o, n, inputL);
        std::copy_n(inputs[1] + o, n, inputR);
        early.processreplace(inputL, inputR, earlyL, earlyR, static_cast<long>(n));
        for (unsigned int j = 0; j < n; ++j)
            outputs[0][o + j] = inputL[j] * dryLevel + earlyL[j] * earlyLevel;
        for (unsigned int j = 0; j < n; ++j)
            outputs[1][o + j] = inputR[j] * dryLevel + earlyR[j] * earlyLevel;
    });
}

} // namespace dragonfly::er

namespace qelm::dragonfly {

er_compile_firewall::er_compile_firewall() : owning_firewall(new ::dragonfly::er::DragonflyReverbDSP(44100.0)) {}

void er_compile_firewall::reset(unsigned int sampleRate)
{
    static_cast<::dragonfly::er::DragonflyReverbDSP*>(dsp)->sampleRateChanged(static_cast<double>(sampleRate));
}

void er_compile_firewall::reserve_for(unsigned int index, float largest)
{
    static_cast<::dragonfly::er::DragonflyReverbDSP*>(dsp)->reserveFor(index, largest);
}

void er_compile_firewall::clear_filter_state() noexcept
{
    static_cast<::dragonfly::er::DragonflyReverbDSP*>(dsp)->clearOutputFilters();
}

} // namespace qelm::dragonfly
