#pragma once

// The room's late core: the figure-eight tank of `progenitor_f` behind ten modulated input diffusers
// per channel, with a cross-feed of the other channel through four more all-passes, an all-pass on the
// bass branch of each feedback, fractal noise that shakes every modulated delay and the modulated
// all-passes' feedbacks, and a wider set of output taps. Reverb type 30 runs the plain tank instead.

#include "effects/dragonfly/fv3/progenitor.h"

namespace fv3 {

class progenitor2_f : public progenitor_f {
public:
    static constexpr long iAllpassLCo[10] = {617, 535, 434, 347, 218, 162, 144, 122, 109, 74};
    static constexpr long iAllpassRCo[10] = {603, 547, 416, 364, 236, 162, 140, 131, 111, 79};
    static constexpr long iAllpassCLCo[4] = {430, 341, 264, 174};
    static constexpr long iAllpassCRCo[4] = {447, 324, 247, 191};
    static constexpr long idxOutCo2[20] = {110, 790, 2, 189, 121, 10, 480, 359, 103, 30,
                                           26, 10, 780, 109, 1200, 1310, 780, 10, 310, 800};
    static constexpr long input_excursion = 10; // reference samples, scaled by the rate alone
    static constexpr unsigned plain_tank_type = 30;
    // What shakes the modulated all-passes' feedbacks at most, and the bass branch's all-pass, until a
    // setter moves them.
    static constexpr float default_modulationnoise2 = 0.06f;
    static constexpr float default_bassapfreq = 150.0f;
    static constexpr float default_bassapbw = 4.0f;
    // The largest modulation the reads take, either sign. A read whose modulation reaches 1 puts q at
    // twice its line's modulation size, where its interpolation's older neighbour lies past the line's
    // oldest sample and wraps to the sample written a frame earlier: the all-pass then feeds its last
    // write straight back (a gain of 1.8 a frame in the input diffusers) and the core runs away. The
    // noise takes the modulation there once wander x (1 + noise share) reaches 1 (wander above 0.92 at
    // the default share). At this bound q stays below twice the modulation size for every size.
    static constexpr float read_modulation_limit = 1.0f - 0x1p-22f;

    // Allocates the noise table.
    progenitor2_f();

    void setFsFactors() override;
    void reserveLines(float factor) override;
    void mute() override;
    // In place is allowed.
    void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) override;

    void setidiffusion1(float v);
    void setodiffusion1(float v);
    void setmodulationnoise1(float v) noexcept { modulationnoise1 = v; }
    void setmodulationnoise2(float v) noexcept { modulationnoise2 = v; }
    void setcrossfeed(float v) noexcept { crossfeed = v; }
    void setbassap(float fc, float bw);
    float getidiffusion1() const noexcept { return idiffusion1; }
    float getodiffusion1() const noexcept { return odiffusion1; }
    float getmodulationnoise1() const noexcept { return modulationnoise1; }
    float getmodulationnoise2() const noexcept { return modulationnoise2; }
    float getcrossfeed() const noexcept { return crossfeed; }

    allpassm_f const& getInputDiffuser(int side, int i) const noexcept { return side == 0 ? iAllpassL[i] : iAllpassR[i]; }
    allpass_f const& getOutputDiffuser(int side, int i) const noexcept { return side == 0 ? iAllpassCL[i] : iAllpassCR[i]; }
    long getOutTap2(int k) const noexcept { return outTap2[k]; }
    biquad_f const& getBassAllpass() const noexcept { return bassapL; }
    float const* getNoiseTable() const noexcept { return noise.values(); }
    void refillNoise() noexcept { noise.refill(); }
    // As srand(s) for the noise: two cores seeded alike and fed alike give the same output.
    void seedNoise(unsigned s) noexcept { noise.seed(s); }

private:
    // The frames the loop takes in one pass of each input stage.
    static constexpr long run_frames = 64;
    // Both chains of input diffusers over n <= run_frames samples in place.
    void diffuse(float* dL, float* dR, float const* m1, float const* eta, long n) noexcept;
    // The same with every read made ahead, where the run allows it; false (nothing done) where not.
    bool diffuse_ahead(float* dL, float* dR, float const* m1, float const* eta, long n) noexcept;
    // The read offsets of the tank's modulated all-passes over a run.
    struct tank_reads {
        detail::read_offset const *L1, *L2, *R1, *R2;
        detail::offset_range kL1, kL2, kR1, kR2;
    };
    // The tank, the output taps and the mix of frame i (frame j of the run), from the diffused and
    // cross-fed inputs.
    void tank_frame(float const* inputL, float const* inputR, float* outputL, float* outputR, long i, long j, float dL,
                    float dR, float cL, float cR, float m1, float eta, tank_reads const& at) noexcept;
    // Whether every output tap reaches inside its line, so that a run's taps can be read after it.
    bool taps_after_run() const noexcept;
    // What the tank's lines wrote over during a run, frame by frame: the taps of the run are read
    // from the lines after it, and from these where the run wrote over what a tap wanted.
    struct replaced;
    // The tank over a run, one stage group at a time, the right half first, the block states held in
    // registers; the lines' replaced samples kept. The left half's last line must be at least as long
    // as the run: the right half then takes only what that line held before the run.
    void tank_by_stages(float const* dL, float const* dR, float const* cL, float const* cR, float const* m1,
                        float const* eta, tank_reads const& at, replaced& old, long n) noexcept;
    // The output taps of a run, weighed: what the wet lines take, frame by frame.
    void taps_run(replaced const& old, float* aL, float* aR, long n) const noexcept;
    // The modulated feed-forward lines, the output low-passes, the wet and dry lines and the mix.
    void output_run(float const* inputL, float const* inputR, float* outputL, float* outputR, float const* aL,
                    float const* aR, long n) noexcept;
    // The input diffusers at scaled reference rate L and reference rate E.
    void sizeDiffusers(float L, float E, line_sizing how);

    float idiffusion1 = 0.78f;
    float modulationnoise1 = 0.09f;
    float modulationnoise2 = default_modulationnoise2;
    float odiffusion1 = 0.78f;
    float crossfeed = 0.4f;
    float bassapfreq = default_bassapfreq;
    float bassapbw = default_bassapbw;
    biquad_f bassapL, bassapR;
    fractalnoise_f noise;
    allpassm_f iAllpassL[10], iAllpassR[10];
    allpass_f iAllpassCL[4], iAllpassCR[4];
    long outTap2[20] = {};
};

} // namespace fv3
