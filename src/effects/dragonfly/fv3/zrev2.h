#pragma once

// The eight-line delay network of `zrev_f` with three decay bands: a high shelf and a low shelf in
// front of each line's all-pass take, per pass, the extra attenuation that makes the band below
// `xover_low` decay in rt60 x `rt60_factor_low` and the band above `xover_high` in rt60 x
// `rt60_factor_high`. Two chains of ten modulated all-passes diffuse the inputs first, and a third
// oscillator ("spin") adds a delayed copy of each output tap, with opposite signs left and right.
// Reverb type 40 runs the plain network of `zrev_f` instead.

#include "effects/dragonfly/fv3/comb.h"
#include "effects/dragonfly/fv3/zrev.h"

namespace fv3 {

class zrev2_f : public zrev_f {
public:
    static constexpr int diffusers = 10;
    // Input all-pass lengths at 34125 Hz.
    static constexpr long iAllpassLCo[diffusers] = {617, 535, 434, 347, 218, 162, 144, 122, 109, 74};
    static constexpr long iAllpassRCo[diffusers] = {603, 547, 416, 364, 236, 162, 140, 131, 111, 79};
    // Their excursion at 34125 Hz.
    static constexpr long iAllpass_EXCURSION = 10;
    static constexpr unsigned int plain_network_type = 40;

    zrev2_f();

    void setFsFactors() override;
    void reserveLines(float factor) override;
    // Line memory for every wander up to `ms` (allocates).
    void reserveWander(float ms);
    void mute() override;
    void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) override;
    // A decay time of 0 or less stops the recirculation (line gains 0) and leaves the shelves
    // passing the signal unchanged, since no band decay is defined then.
    void setrt60(float seconds) override;
    // The loop damping of the plain network and the high crossover are one setting.
    void setloopdamp(float hz) override;

    void setrt60_factor_low(float factor);
    float getrt60_factor_low() const noexcept { return rt60_factor_low; }
    void setrt60_factor_high(float factor);
    float getrt60_factor_high() const noexcept { return rt60_factor_high; }
    void setxover_low(float hz);
    float getxover_low() const noexcept { return inUse(xover_low); }
    void setxover_high(float hz);
    float getxover_high() const noexcept { return inUse(xover_high); }
    void setidiffusion1(float g) noexcept;
    float getidiffusion1() const noexcept { return idiffusion1; }
    // Resizes both spin rings (allocates).
    void setwander(float ms);
    float getwander() const noexcept { return wander; }
    void setspin(float hz);
    float getspin() const noexcept { return inUse(spin); }
    void setspinfactor(float depth) noexcept { spinfactor = depth; }
    float getspinfactor() const noexcept { return spinfactor; }

    // Read-only views for checks of the network's shape and filters.
    allpassm_f const& getInputAllpass(int side, int j) const noexcept { return side == 0 ? diffuserL[j] : diffuserR[j]; }
    comb_f const& getSpinRing(int side) const noexcept { return side == 0 ? spinRingL : spinRingR; }
    biquad_f const& getLowShelf(int k) const noexcept { return lowShelf[k]; }
    biquad_f const& getHighShelf(int k) const noexcept { return highShelf[k]; }

private:
    // The input diffusers at scaled rate R and rate F.
    void sizeDiffusers(float R, float F, line_sizing how);
    // The spin rings' length for a wander of `ms`.
    long wanderLength(float ms);
    // The frames the loop takes in one pass of each stage.
    static constexpr long run_frames = 64;
    // Both chains of input diffusers over n <= run_frames samples in place.
    void diffuse(float* dL, float* dR, float const* l1, float const* l2, long n) noexcept;
    // The four shelf banks, four lines per instruction, their state held while a call runs.
    struct shelf_lanes;
    // The read offsets of each line's all-pass and delay over a run, and their whole-sample ranges.
    struct network_reads {
        detail::read_offset const* allpass[lines];
        detail::read_offset const* delay[lines];
        detail::offset_range allpassK[lines];
        detail::offset_range delayK[lines];
    };
    bool delay_reads_clear(network_reads const& at, long n) const noexcept;
    // The network over a run from the diffused inputs: h[k][j], line k's mixed value of frame j.
    void network_by_stages(shelf_lanes& shelves, network_reads const& at, float const* dL, float const* dR,
                           float (*h)[run_frames], long n) noexcept;
    void network_by_frames(shelf_lanes& shelves, network_reads const& at, float const* dL, float const* dR,
                           float (*h)[run_frames], long n) noexcept;
    void output_run(float const* inputL, float const* inputR, float* outputL, float* outputR,
                    float const (*h)[run_frames], long n) noexcept;

    float rt60_factor_low = 1.3f;
    float rt60_factor_high = 0.3f;
    float xover_low = 500.0f;
    float xover_high = 3600.0f;
    float idiffusion1 = 0.78f;
    float wander = 22.0f;
    float spin = 2.4f;
    float spinfactor = 0.3f;
    // The shelves' coefficients; their state is the lanes' below.
    biquad_f lowShelf[lines];
    biquad_f highShelf[lines];
    // The state of one shelf of every line, for the loop that runs four lines per instruction.
    struct shelf_state {
        alignas(16) float x1[lines] = {};
        alignas(16) float x2[lines] = {};
        alignas(16) float y1[lines] = {};
        alignas(16) float y2[lines] = {};
    };
    shelf_state highState, lowState;
    allpassm_f diffuserL[diffusers];
    allpassm_f diffuserR[diffusers];
    sinelfo_f spinLfo;
    iir_1st_f spinLpf;
    comb_f spinRingL, spinRingR;
};

} // namespace fv3
