/*
 * Runs a room reverb: the band-limited input goes through an early-reflection core, and the input
 * plus a share of those reflections goes through a late core. Setters only store values; `run`
 * applies the changed ones first and then passes each block through the member buffers in a fixed
 * order. The bass boost depends on three parameters at once and is worked out again whenever one
 * of them is applied. The wrapper at the end forwards its calls to an engine built at 44100 Hz.
 */
#include "effects/dragonfly/room_dsp.h"

#include "effects/dragonfly/compile_firewall.h"
#include "effects/dragonfly/early_and_late.h"

#include <algorithm>
#include <cmath>

namespace dragonfly::room {

namespace {

// Early width is v / 120, the diffusion d / 120 as well.
constexpr double per_120 = 0.008333333333333333;
// 0.1 x 0.05 in double: one unit in the last place above 0.005.
constexpr double boost_scale = 0.005000000000000001;

} // namespace

DragonflyReverbDSP::DragonflyReverbDSP(double rate)
{
    set_up_early_core(early, rate);
    set_up_late_core(late, rate);
    sampleRateChanged(rate);
}

void DragonflyReverbDSP::sampleRateChanged(double rate)
{
    auto const f = static_cast<float>(rate);
    // Also true for NaN, so an unusable rate leaves cores and filters as they were.
    if (!(f > 0.0f))
        return;
    inputBand.setSampleRate(rate);
    early.setSampleRate(f);
    late.setSampleRate(f);
    setInputLPF(parameters.pending(high_cut));
    setInputHPF(parameters.pending(low_cut));
}

// The counterpart of `mute`, which resets the cores but not these filters; full silence takes both
// calls.
void DragonflyReverbDSP::clearFilters() noexcept
{
    early.muteOutputFilters();
    inputBand.mute();
}

// Boost times size over decay to the power 1.5. The defaults (boost 50, size 12, decay 0.4) give
// 50 * 0.005 * 12 / 0.253, about 11.86; a decay four times as long divides the boost by eight. It
// reads stored values rather than applied ones, so the result does not depend on the order in
// which changed parameters are applied.
void DragonflyReverbDSP::applyBassBoost() noexcept
{
    double const d = parameters.pending(decay);
    late.bassboost = static_cast<float>(static_cast<double>(parameters.pending(boost)) * boost_scale *
                                        static_cast<double>(parameters.pending(size)) / (d * std::sqrt(d)));
}

void DragonflyReverbDSP::reserveFor(unsigned int index, float largest)
{
    switch (index) {
    case size:
        // Uses the same `size_factor` conversion as `apply`, so the reserved lines match the
        // factor set later.
        early.reserveLines(size_factor(largest));
        late.reserveLines(size_factor(largest));
        break;
    case predelay:
        late.reservePreDelay(largest);
        break;
    default:
        break;
    }
}

void DragonflyReverbDSP::apply(unsigned int index, float value)
{
    switch (index) {
    case dry:
        dryLevel = scaled(value, 0.01);
        break;
    case early_level:
        earlyLevel = scaled(value, 0.01);
        break;
    case early_send:
        earlySend = scaled(value, 0.01);
        break;
    case late_level:
        lateLevel = scaled(value, 0.01);
        break;
    case size: {
        float const s = size_factor(value);
        // A factor that is zero, negative or NaN leaves both cores at their previous size, though
        // the bass boost is still updated.
        if (s > 0.0f) {
            early.setRSFactor(s);
            late.setRSFactor(s);
        }
        applyBassBoost();
        break;
    }
    case width:
        // The two cores scale width differently: 100 becomes about 0.833 for the early core and
        // 1.0 for the late one.
        early.setwidth(scaled(value, per_120));
        late.setwidth(scaled(value, 0.01));
        break;
    case predelay:
        late.setPreDelay(value);
        break;
    case decay:
        late.setrt60(value);
        applyBassBoost();
        break;
    case diffuse: {
        float const d = scaled(value, per_120);
        late.setidiffusion1(d);
        late.setodiffusion1(d);
        break;
    }
    case spin: {
        late.setspin(value);
        // `spin2` follows a flattened half circle over the spin value: 0 at 0, 5 at 10 and back to
        // 0 at 20. The default 0.8 gives 0.5 * sqrt(100 - 84.64), about 1.96.
        double const k = 10.0 - static_cast<double>(value);
        late.setspin2(static_cast<float>(0.5 * std::sqrt(100.0 - k * k)));
        break;
    }
    case wander: {
        // 40 gives 0.3; the upper limit of 1 is reached at 180.
        float const w = std::clamp(static_cast<float>(static_cast<double>(value) * 0.005 + 0.1), 0.0f, 1.0f);
        late.setwander(w);
        late.setwander2(w);
        break;
    }
    case high_cut:
        setInputLPF(value);
        break;
    case early_damp:
        early.setoutputlpf(value);
        break;
    case late_damp:
        late.setdamp(value);
        late.setoutputdamp(value);
        break;
    case boost:
        applyBassBoost();
        break;
    case boost_freq:
        // No `applyBassBoost` here, since the boost amount does not depend on its corner
        // frequency.
        late.setdamp2(value);
        break;
    case low_cut:
        setInputHPF(value);
        break;
    default:
        break;
    }
}

void DragonflyReverbDSP::run(float const** inputs, float** outputs, unsigned int frames)
{
    parameters.apply_changes([this](unsigned int index, float value) { apply(index, value); });
    for_each_block(frames, [&](unsigned int o, unsigned int n) {
        inputBand.process(inputs, o, n, inputL, inputR);
        // The early core must run before the loop below, which builds the late core's input from
        // its output.
        early.processreplace(inputL, inputR, earlyL, earlyR, static_cast<long>(n));
        for (unsigned int j = 0; j < n; ++j) {
            // The send taps the reflections before `earlyLevel` is applied, so turning the early
            // level down to zero still leaves them feeding the late reverb.
            lateInL[j] = inputL[j] + earlySend * earlyL[j];
            lateInR[j] = inputR[j] + earlySend * earlyR[j];
        }
        late.processreplace(lateInL, lateInR, lateL, lateR, static_cast<long>(n));
        mix_levels(inputs, outputs, o, n, dryLevel, earlyLevel, lateLevel, {earlyL, earlyR, lateL, lateR});
    });
}

} // namespace dragonfly::room

namespace qelm::dragonfly {

room_compile_firewall::room_compile_firewall() : owning_firewall(new ::dragonfly::room::DragonflyReverbDSP(44100.0)) {}

void room_compile_firewall::reset(unsigned int sampleRate)
{
    static_cast<::dragonfly::room::DragonflyReverbDSP*>(dsp)->sampleRateChanged(static_cast<double>(sampleRate));
}

void room_compile_firewall::reserve_for(unsigned int index, float largest)
{
    static_cast<::dragonfly::room::DragonflyReverbDSP*>(dsp)->reserveFor(index, largest);
}

// Applies the stored values at once, in the caller's thread, and is not `noexcept`;
// `reapply_parameters` only marks them for the next `run`.
void room_compile_firewall::rebuild()
{
    static_cast<::dragonfly::room::DragonflyReverbDSP*>(dsp)->reapplyAll();
}

void room_compile_firewall::reapply_parameters() noexcept
{
    static_cast<::dragonfly::room::DragonflyReverbDSP*>(dsp)->reapplyParameters();
}

void room_compile_firewall::seed_noise(unsigned s) noexcept
{
    static_cast<::dragonfly::room::DragonflyReverbDSP*>(dsp)->seedNoise(s);
}

void room_compile_firewall::clear_state() noexcept
{
    // The cast relies on the constructor above, which puts exactly this engine type behind `dsp`.
    auto* room = static_cast<::dragonfly::room::DragonflyReverbDSP*>(dsp);
    room->mute();
    room->clearFilters();
}

} // namespace qelm::dragonfly
