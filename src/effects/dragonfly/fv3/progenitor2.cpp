/*
 * Turns a stereo input into late reverberation, in runs of at most 64 frames. For each run,
 * processreplace works out the modulation rows, sends the DC-cut input through the modulated
 * diffusers and the cross-feed all-passes, then drives a tank whose two halves feed each other.
 * The tank has two routes: tank_by_stages, taps_run and output_run handle a whole run, and
 * tank_frame handles single frames where the lines or taps rule that out. Signs, tap indexes and
 * the order of sums are written in both, so a change to one must be made in the other. Filter and
 * line states carry over between runs.
 */
#include "effects/dragonfly/fv3/progenitor2.h"

#include "effects/dragonfly/fv3/filter_lanes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <emmintrin.h>

namespace fv3 {

// Filled by tank_by_stages and read by taps_run within the same run; it lives on the stack of
// processreplace and nothing in it carries over. Row entry j holds the sample that frame j pushed
// out of that line. Rows are not cleared, so only the first n entries mean anything, and the
// padding only keeps reads of four inside the array.
struct progenitor2_f::replaced {
    // Each row is read four frames at a time, up to four past the run.
    static constexpr long capacity = run_frames + 4;
    // Delays L2, L3, L4, R2, R3, R4.
    float delay[6][capacity];
    // The nested all-passes' lines: two of each allpass2, three of each allpass3, left then right.
    float nested2[2][2][capacity];
    // Indexed by side (0 left, 1 right), then by line within the all-pass, then by frame.
    float nested3[2][3][capacity];
};

// The setters are called with the members' own default values because the feedbacks and
// coefficients live in the blocks, not in these members.
progenitor2_f::progenitor2_f()
{
    noise.construct();
    setidiffusion1(idiffusion1);
    setodiffusion1(odiffusion1);
    setbassap(bassapfreq, bassapbw);
}

void progenitor2_f::setFsFactors()
{
    // The base class goes first, so that its own lines and rates are settled before the diffusers
    // and the extra taps are derived from them.
    progenitor_f::setFsFactors();
    // L follows the scaled rate and sets line lengths and taps; E follows the process rate alone
    // and sets only the modulation excursion.
    float const L = getScaledRate() * reference_scale;
    float const E = getProcessRate() * reference_scale;
    sizeDiffusers(L, E, line_sizing::resize);
    // The taps use the same L as the line sizes, so they keep their relative place in the lines
    // when the size or rate changes.
    for (int k = 0; k < 20; ++k)
        outTap2[k] = f_(idxOutCo2[k], L);
    setidiffusion1(idiffusion1);
    setodiffusion1(odiffusion1);
    // The bass all-pass coefficients contain the process rate, so the same frequency and bandwidth
    // need new coefficients here.
    setbassap(bassapfreq, bassapbw);
}

// Shared by setFsFactors and reserveLines, which differ only in the rates and in the mode they
// pass: the list of lines is thus kept in one place, and a line added here is both reserved and
// resized.
void progenitor2_f::sizeDiffusers(float L, float E, line_sizing how)
{
    // One excursion serves all twenty modulated diffusers, whatever their length. The cross-feed
    // lines below are not modulated and take none.
    long const excursion = p_(input_excursion, E);
    for (int i = 0; i < 10; ++i) {
        size_line(iAllpassL[i], how, p_(iAllpassLCo[i], L), excursion);
        size_line(iAllpassR[i], how, p_(iAllpassRCo[i], L), excursion);
    }
    for (int k = 0; k < 4; ++k) {
        size_line(iAllpassCL[k], how, p_(iAllpassCLCo[k], L));
        size_line(iAllpassCR[k], how, p_(iAllpassCRCo[k], L));
    }
}

void progenitor2_f::reserveLines(float factor)
{
    progenitor_f::reserveLines(factor);
    // The factor enlarges the line lengths only; the excursion depends on the rate alone, so it is
    // passed as setFsFactors passes it.
    sizeDiffusers(getSampleRate() * factor * reference_scale, getProcessRate() * reference_scale, line_sizing::reserve);
}

void progenitor2_f::mute()
{
    progenitor_f::mute();
    bassapL.mute();
    bassapR.mute();
    noise.mute();
    for (int i = 0; i < 10; ++i) {
        iAllpassL[i].mute();
        iAllpassR[i].mute();
    }
    for (int k = 0; k < 4; ++k) {
        iAllpassCL[k].mute();
        iAllpassCR[k].mute();
    }
}

void progenitor2_f::setidiffusion1(float v)
{
    // The diffusers take the negated value: 0.78 gives a feedback of -0.78. The noise is added to
    // that per frame, so with eta = 0.03 a left stage runs at -0.75. setodiffusion1 keeps the sign
    // instead.
    idiffusion1 = v;
    for (int i = 0; i < 10; ++i) {
        iAllpassL[i].setfeedback(-v);
        iAllpassR[i].setfeedback(-v);
    }
}

void progenitor2_f::setodiffusion1(float v)
{
    odiffusion1 = v;
    for (int k = 0; k < 4; ++k) {
        iAllpassCL[k].setfeedback(v);
        iAllpassCR[k].setfeedback(v);
    }
}

// The cookbook all-pass in its bandwidth form.
void progenitor2_f::setbassap(float fc, float bw)
{
    // Frequency and bandwidth are kept so that setFsFactors can repeat the call at a new rate. fc
    // must lie strictly between 0 and half the process rate, since w is divided by its sine below.
    bassapfreq = fc;
    bassapbw = bw;
    auto const w = static_cast<float>(2.0 * 3.141592653589793 * static_cast<double>(fc) / static_cast<double>(getProcessRate()));
    float const sw = std::sin(w);
    float const cw = std::cos(w);
    auto const alpha = static_cast<float>(
        std::sinh(static_cast<double>(w) * static_cast<double>(bw) * 0.34657359027997264 / static_cast<double>(sw)) *
        static_cast<double>(sw));
    // Dividing through by 1 + alpha makes b2 come out as 1 up to rounding. For 150 Hz, a bandwidth
    // of 4 and a rate of 48000, w is about 0.0196, alpha 0.0368, a1 -1.929 and a2 0.929.
    auto const n = static_cast<float>(1.0 / (1.0 + static_cast<double>(alpha)));
    float const a1 = -2.0f * cw * n;
    float const a2 = (1.0f - alpha) * n;
    float const b2 = (1.0f + alpha) * n;
    // The feed-forward coefficients a2, a1, b2 are the feedback ones in reverse order. That mirror
    // is what makes the gain 1 at every frequency and leaves only the phase changed; altering one
    // side alone would colour the bass branch of the loop.
    bassapL.setCoefficients(a2, a1, b2, a1, a2);
    bassapR.setCoefficients(a2, a1, b2, a1, a2);
}

void progenitor2_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    // The plain tank returns before any of this class's own state moves: the diffusers, the noise
    // and the bass all-passes keep what they held until the type changes back or mute is called.
    if (getReverbType() == plain_tank_type) {
        progenitor_f::processreplace(inputL, inputR, outputL, outputR, numsamples);
        return;
    }
    // 150 frames are taken as runs of 64, 64 and 22. Every row below has room for a full run, and
    // only its first n entries are filled.
    for (long base = 0; base < numsamples; base += run_frames) {
        long const n = std::min(numsamples - base, run_frames);
        float dL[run_frames], dR[run_frames], cL[run_frames], cR[run_frames];
        float m1s[run_frames], etas[run_frames];
        {
            // The oscillator and the filters on copies held in registers: kept in the core, each frame's
            // stores would send their states back to memory, the oscillator's two halves to be read
            // back as one.
            sinelfo_f lfo = lfo1;
            iir_1st_f lpf = spinLpf1;
            dccut_f cutL = dccutL, cutR = dccutR;
            float const depth = wander, noise1 = modulationnoise1, noise2 = modulationnoise2;
            for (long j = 0; j < n; ++j) {
                dL[j] = cutL.process(inputL[base + j]);
                dR[j] = cutR.process(inputR[base + j]);
                // One noise value is drawn per frame and used twice, for the delay modulation and
                // for the feedback shake. Drawing a second one would change the sequence that a
                // given seed produces.
                float const nu = noise.next();
                float const y = std::clamp(lfo.step(), -1.0f, 1.0f);
                // The second clamp is needed although the oscillator is already clamped, because
                // noise and depth come after it. With y = 1, nu = 0.5, a noise share of 0.09 and
                // depth 1, the low-pass is fed 1.045 and may settle beyond the limit.
                m1s[j] = std::clamp(lpf.process((y + noise1 * nu) * depth), -read_modulation_limit, read_modulation_limit);
                etas[j] = nu * noise2;
            }
            // The advanced copies must go back before the next run, or every run would restart the
            // oscillator and the filters from the same state.
            lfo1 = lfo;
            spinLpf1 = lpf;
            dccutL = cutL;
            dccutR = cutR;
        }
        diffuse(dL, dR, m1s, etas, n);
        // The cross-feed starts from the diffused signal. It needs its own rows because the tank
        // takes both: dL goes to the left half directly, cL to the right half scaled by crossfeed.
        std::copy_n(dL, n, cL);
        std::copy_n(dR, n, cR);
        for (int k = 0; k < 4; ++k) {
            // In a line of at least n samples, no frame of the run reads back what the run itself
            // wrote. With n = 64 and a line of 50, frame 50 would need frame 0's output, so short
            // lines take the other routine.
            if (iAllpassCL[k].getsize() >= n && iAllpassCR[k].getsize() >= n) {
                iAllpassCL[k].process_run_long(cL, n);
                iAllpassCR[k].process_run_long(cR, n);
            } else {
                allpass_f::process_run_pair(iAllpassCL[k], cL, iAllpassCR[k], cR, n);
            }
        }
        // The tank's four modulated all-passes read at +-m1: their offsets worked out once per run.
        detail::offset_table<run_frames, 4> table;
        // The modulation is mirrored: L1 and R2 read at +m1, L2 and R1 at -m1. tank_frame and
        // tank_by_stages take these offsets as they are, so the signs are decided here. The four
        // ranges start empty because they are looked up by the pointers just made.
        tank_reads at{table.offsets(allpassmL1.getmodscale(), m1s, 1.0f, n),
                      table.offsets(allpassmL2.getmodscale(), m1s, -1.0f, n),
                      table.offsets(allpassmR1.getmodscale(), m1s, -1.0f, n),
                      table.offsets(allpassmR2.getmodscale(), m1s, 1.0f, n),
                      {},
                      {},
                      {},
                      {}};
        at.kL1 = table.range(at.L1);
        at.kL2 = table.range(at.L2);
        at.kR1 = table.range(at.R1);
        at.kR2 = table.range(at.R2);
        // Two conditions for working by whole runs: the right half is computed first, so the left
        // half's last line must hold n samples from before the run, and each tap must still be
        // recoverable once all writes are done. Otherwise the run goes frame by frame.
        if (delayL4.getsize() >= n && taps_after_run()) {
            replaced old;
            alignas(16) float aL[run_frames], aR[run_frames];
            tank_by_stages(dL, dR, cL, cR, m1s, etas, at, old, n);
            // Must follow tank_by_stages, since it reads the lines as the run left them together
            // with the samples the run pushed out.
            taps_run(old, aL, aR, n);
            output_run(inputL + base, inputR + base, outputL + base, outputR + base, aL, aR, n);
        } else {
            for (long j = 0; j < n; ++j)
                tank_frame(inputL, inputR, outputL, outputR, base + j, j, dL[j], dR[j], cL[j], cR[j], m1s[j], etas[j],
                           at);
        }
    }
}

// Checks the tap positions against the current line sizes. The index lists here mirror those in
// taps_run and tank_frame, so a tap added or moved there needs its test moved here too.
bool progenitor2_f::taps_after_run() const noexcept
{
    for (delay_f const* d : {&delayL2, &delayL3, &delayL4, &delayR2, &delayR3, &delayR4})
        if (d->getsize() <= 0)
            return false;
    for (long k : outTap)
        if (k < 0)
            return false;
    // Taps of the nested all-passes, by line: outTap2 indexes and the line's length.
    auto const within = [this](std::initializer_list<int> taps, long size) {
        // A tap equal to the line's size is still accepted; only one beyond it, or a negative one,
        // sends the run to tank_frame.
        for (int t : taps)
            if (outTap2[t] < 0 || outTap2[t] > size)
                return false;
        return true;
    };
    // These entries of outTap2 tap the tank's plain delay lines, not the nested all-passes, and
    // are tested for sign only.
    for (int t : {0, 1, 3, 16, 17})
        if (outTap2[t] < 0)
            return false;
    return allpass2L.has_lines() && allpass2R.has_lines() && allpass3L.has_lines() && allpass3R.has_lines() &&
           allpass3L.taps1_follow_writes() && allpass3R.taps1_follow_writes() &&
           within({4}, allpass2L.getsize1()) && within({6, 9}, allpass2L.getsize2()) &&
           within({5}, allpass2R.getsize1()) && within({7, 8}, allpass2R.getsize2()) &&
           within({10}, allpass3L.getsize1()) && within({12, 19}, allpass3L.getsize2()) &&
           within({14}, allpass3L.getsize3()) && within({11}, allpass3R.getsize1()) &&
           within({13, 18}, allpass3R.getsize2()) && within({15}, allpass3R.getsize3());
}

// Each loop holds few enough blocks that their states stay in registers and several frames overlap.
void progenitor2_f::tank_by_stages(float const* dL, float const* dR, float const* cL, float const* cR,
                                   float const* m1, float const* eta, tank_reads const& at, replaced& old,
                                   long n) noexcept
{
    // The parameters are read once into locals and hold for the whole run.
    float const cross = crossfeed, boost = bassboost, gain = loopgain;
    // These two rows do double duty. What line L4 gives up is both the right half's feedback and a
    // replaced row for the taps, and likewise R4 for the left half; hence bR points at the row of
    // a left line and bL at that of a right one.
    float* const bR = old.delay[2];
    float* const bL = old.delay[5];
    // Must come before anything is written to delayL4. It yields the n samples the line would give
    // up during the run, the same values tank_frame obtains by peeking once per frame.
    delayL4.peek_run(n, bR);
    alignas(16) float v[run_frames];
    // The modulated all-passes' reads, made ahead where they reach none of the run's writes: their
    // interpolators' chains then run four side by side instead of inside the stage groups.
    alignas(16) float z[4][run_frames];
    // All or nothing: if a single one of the four lines would read a sample written in this run,
    // all four fall back to reading inside their stage loops.
    bool const ahead = allpassmR1.reads_ahead_clear(at.kR1, n) && allpassmR2.reads_ahead_clear(at.kR2, n) &&
                       allpassmL1.reads_ahead_clear(at.kL1, n) && allpassmL2.reads_ahead_clear(at.kL2, n);
    if (ahead) {
        allpassm_f* const four[4] = {&allpassmR1, &allpassmR2, &allpassmL1, &allpassmL2};
        detail::read_offset const* const offsets[4] = {at.R1, at.R2, at.L1, at.L2};
        detail::offset_range const ranges[4] = {at.kR1, at.kR2, at.kL1, at.kL2};
        float* const out[4] = {z[0], z[1], z[2], z[3]};
        allpassm_f::read_ahead(four, offsets, ranges, n, out);
    }

    // The right half, the feedback from the left's last line before the run.
    {
        iir_1st_f in = inputdampR, dp = dampR;
        biquad_f ap = bassapR, bs = bassR;
        auto m = allpassmR1.hold();
        float const g = allpassmR1.getfeedback();
        for (long j = 0; j < n; ++j) {
            // The right half takes the left channel's cross-feed row, the left half the right one.
            float const f = in.process(dR[j] + cross * cL[j]);
            // The feedback splits in two: one copy passes the all-pass and the bass filter and is
            // scaled by boost, the other stays untouched. Their sum is scaled by the loop gain
            // before the new input is added, so the input itself is not attenuated.
            float u = (bs.process(ap.process(bR[j])) * boost + bR[j]) * gain + f;
            u = dp.process(u);
            // The shake has opposite signs along each half: R1 takes -eta and R2 +eta, while L1
            // takes +eta and L2 -eta. It is passed as an argument here, where tank_frame sets
            // curfeedback.
            v[j] = ahead ? m.process_read(u, z[0][j], g - eta[j]) : m.process(u, at.R1[j], g - eta[j]);
        }
        inputdampR = in;
        dampR = dp;
        bassapR = ap;
        bassR = bs;
        // Each held state must be released before its line is read elsewhere; taps_run looks at
        // the lines themselves, not at the held copies.
        allpassmR1.release(m);
    }
    {
        auto d1 = delayR1.hold(), d2 = delayR2.hold(), d3 = delayR3.hold();
        auto m = allpassmR2.hold();
        auto a2 = allpass2R.hold();
        float const g = allpassmR2.getfeedback();
        for (long j = 0; j < n; ++j) {
            float u = d1.process(v[j]);
            u = ahead ? m.process_read(u, z[1][j], g + eta[j]) : m.process(u, at.R2[j], g + eta[j]);
            // The sample a delay gives up is both the next stage's input and the one this frame
            // overwrites, so a single assignment feeds the chain and keeps the row for the taps.
            u = old.delay[3][j] = d2.process(u);
            u = a2.process(u, old.nested2[1][0][j], old.nested2[1][1][j]);
            v[j] = old.delay[4][j] = d3.process(u);
        }
        delayR1.release(d1);
        delayR2.release(d2);
        delayR3.release(d3);
        allpassmR2.release(m);
        allpass2R.release(a2);
    }
    {
        auto a3 = allpass3R.hold();
        auto d4 = delayR4.hold();
        for (long j = 0; j < n; ++j) {
            float const u = a3.process(v[j], -m1[j], old.nested3[1][0][j], old.nested3[1][1][j], old.nested3[1][2][j]);
            // Entry j is what R4 gave up before taking frame j's input, just what tank_frame
            // peeks. The whole right half is finished before the left begins, so this holds even
            // when R4 is shorter than the run.
            bL[j] = d4.process(u);
        }
        allpass3R.release(a3);
        delayR4.release(d4);
    }

    // The left half, the feedback from the right's last line as the right half left it.
    {
        iir_1st_f in = inputdampL, dp = dampL;
        biquad_f ap = bassapL, bs = bassL;
        auto m = allpassmL1.hold();
        float const g = allpassmL1.getfeedback();
        for (long j = 0; j < n; ++j) {
            float const f = in.process(dL[j] + cross * cR[j]);
            float t = (bs.process(ap.process(bL[j])) * boost + bL[j]) * gain + f;
            t = dp.process(t);
            // The run's row v is reused by every stage group: each group overwrites entry j only
            // after having read it.
            v[j] = ahead ? m.process_read(t, z[2][j], g + eta[j]) : m.process(t, at.L1[j], g + eta[j]);
        }
        inputdampL = in;
        dampL = dp;
        bassapL = ap;
        bassL = bs;
        allpassmL1.release(m);
    }
    {
        auto d1 = delayL1.hold(), d2 = delayL2.hold(), d3 = delayL3.hold();
        auto m = allpassmL2.hold();
        auto a2 = allpass2L.hold();
        float const g = allpassmL2.getfeedback();
        for (long j = 0; j < n; ++j) {
            float t = d1.process(v[j]);
            t = ahead ? m.process_read(t, z[3][j], g - eta[j]) : m.process(t, at.L2[j], g - eta[j]);
            t = old.delay[0][j] = d2.process(t);
            t = a2.process(t, old.nested2[0][0][j], old.nested2[0][1][j]);
            v[j] = old.delay[1][j] = d3.process(t);
        }
        delayL1.release(d1);
        delayL2.release(d2);
        delayL3.release(d3);
        allpassmL2.release(m);
        allpass2L.release(a2);
    }
    {
        auto a3 = allpass3L.hold();
        auto d4 = delayL4.hold();
        for (long j = 0; j < n; ++j) {
            float const t = a3.process(v[j], m1[j], old.nested3[0][0][j], old.nested3[0][1][j], old.nested3[0][2][j]);
            // The result is dropped because peek_run already stored these samples in the L4 row,
            // before the run.
            d4.process(t);
        }
        allpass3L.release(a3);
        delayL4.release(d4);
    }
}

// The taps of every frame, read from the lines after the run; then each frame's sums in tank_frame's
// order, four frames per instruction, and the weighing in double, two frames per instruction.
void progenitor2_f::taps_run(replaced const& old, float* aL, float* aR, long n) const noexcept
{
    // One view per tap, in the order the sums take them; a tap whose frames do not lie in order in
    // one place is copied into its row.
    alignas(16) float rows[31][run_frames + 4];
    float const* tap[31];
    long const c = replaced::capacity;
    // Frame j's tap must give what the line held just after frame j, though later frames have
    // since been written. Take a line of 100 and a sample 60 writes back: frame 0 wants one that
    // frame 40 overwrote, so it is found in entry 40 of the replaced row. From frame 24 on, the
    // wanted sample is still in the line. Such a split tap is joined in its row.
    auto const d = [&](delay_f const& line, int line_index, long k, int row) {
        tap[row] = line.taps_of_run(k, old.delay[line_index], c, n, rows[row]);
    };
    enum : int { L2, L3, L4, R2, R3, R4 };
    // Left: A, B (5), C, D (8).
    d(delayL4, L4, outTap2[16], 0);
    d(delayL3, L3, outTap[7], 1);
    d(delayL3, L3, outTap[0], 2);
    d(delayR3, R3, outTap[9], 3);
    d(delayR2, R2, outTap2[0], 4);
    d(delayR3, R3, outTap[1], 5);
    d(delayL2, L2, outTap[8], 6);
    tap[7] = allpass2L.taps1_of_run(outTap2[4], old.nested2[0][0], c, n, rows[7]);
    d(delayL4, L4, outTap[10], 8);
    tap[9] = allpass2L.taps2_of_run(outTap2[6], old.nested2[0][1], c, n, rows[9]);
    tap[10] = allpass2R.taps2_of_run(outTap2[8], old.nested2[1][1], c, n, rows[10]);
    tap[11] = allpass3L.taps1_of_run(outTap2[10], old.nested3[0][0], c, n, rows[11]);
    tap[12] = allpass3L.taps2_of_run(outTap2[12], old.nested3[0][1], c, n, rows[12]);
    tap[13] = allpass3L.taps3_of_run(outTap2[14], old.nested3[0][2], c, n, rows[13]);
    tap[14] = allpass3R.taps2_of_run(outTap2[18], old.nested3[1][1], c, n, rows[14]);
    // Right: A, B (6), C, D (8).
    d(delayR4, R4, outTap2[17], 15);
    d(delayR3, R3, outTap[5], 16);
    d(delayR3, R3, outTap[1], 17);
    d(delayL3, L3, outTap[3], 18);
    d(delayL4, L4, outTap[6], 19);
    d(delayL2, L2, outTap2[1], 20);
    d(delayL3, L3, outTap2[3], 21);
    d(delayR2, R2, outTap[2], 22);
    tap[23] = allpass2R.taps1_of_run(outTap2[5], old.nested2[1][0], c, n, rows[23]);
    d(delayR4, R4, outTap[4], 24);
    tap[25] = allpass2R.taps2_of_run(outTap2[7], old.nested2[1][1], c, n, rows[25]);
    tap[26] = allpass2L.taps2_of_run(outTap2[9], old.nested2[0][1], c, n, rows[26]);
    tap[27] = allpass3R.taps1_of_run(outTap2[11], old.nested3[1][0], c, n, rows[27]);
    tap[28] = allpass3R.taps2_of_run(outTap2[13], old.nested3[1][1], c, n, rows[28]);
    tap[29] = allpass3R.taps3_of_run(outTap2[15], old.nested3[1][2], c, n, rows[29]);
    tap[30] = allpass3L.taps2_of_run(outTap2[19], old.nested3[0][1], c, n, rows[30]);

    __m128d const wa = _mm_set1_pd(0.045), wb = _mm_set1_pd(0.219), wc = _mm_set1_pd(0.469),
                  wd = _mm_set1_pd(0.064);
    auto const weigh = [&](__m128 a, __m128 b, __m128 c, __m128 dd, float* out) {
        // Only the low two floats of a register convert to double, so the upper two are moved down
        // first.
        __m128 const hi[4] = {_mm_movehl_ps(a, a), _mm_movehl_ps(b, b), _mm_movehl_ps(c, c), _mm_movehl_ps(dd, dd)};
        auto const half = [&](__m128 x, __m128 y, __m128 z, __m128 w) {
            // The grouping of the additions repeats the scalar weigh in tank_frame, so that both
            // routes round alike. Four inputs of 1 give 0.045 + (0.219 + 0.469) + 0.064 = 0.797.
            __m128d const sum = _mm_add_pd(
                _mm_add_pd(_mm_mul_pd(wa, _mm_cvtps_pd(x)), _mm_add_pd(_mm_mul_pd(wb, _mm_cvtps_pd(y)),
                                                                       _mm_mul_pd(wc, _mm_cvtps_pd(z)))),
                _mm_mul_pd(wd, _mm_cvtps_pd(w)));
            return _mm_cvtpd_ps(sum);
        };
        __m128 const lo = half(a, b, c, dd);
        __m128 const up = half(hi[0], hi[1], hi[2], hi[3]);
        _mm_storeu_ps(out, _mm_movelh_ps(lo, up));
    };
    alignas(16) float wL[run_frames + 3], wR[run_frames + 3];
    // The last step may run past n: with n = 22, j = 20 also computes lanes 22 and 23 from
    // padding. They land in wL and wR only, and copy_short passes on just n samples.
    for (long j = 0; j < n; j += 4) {
        auto const t = [&](int row) { return _mm_loadu_ps(tap[row] + j); };
        __m128 const bl = _mm_sub_ps(_mm_add_ps(t(1), t(2)), _mm_add_ps(_mm_add_ps(t(3), t(4)), t(5)));
        // Row 6 is the C term and goes to weigh by itself, so D starts at row 7. Terms are added
        // strictly one after another, since regrouping them would change the rounding.
        __m128 dl = _mm_add_ps(t(7), t(8));
        dl = _mm_add_ps(dl, t(9));
        dl = _mm_sub_ps(dl, t(10));
        dl = _mm_add_ps(dl, t(11));
        dl = _mm_add_ps(dl, t(12));
        dl = _mm_add_ps(dl, t(13));
        dl = _mm_sub_ps(dl, t(14));
        weigh(t(0), bl, t(6), dl, wL + j);
        __m128 const br = _mm_sub_ps(_mm_add_ps(t(16), t(17)),
                                     _mm_add_ps(_mm_add_ps(_mm_add_ps(t(18), t(19)), t(20)), t(21)));
        __m128 dr = _mm_add_ps(t(23), t(24));
        dr = _mm_add_ps(dr, t(25));
        dr = _mm_sub_ps(dr, t(26));
        dr = _mm_add_ps(dr, t(27));
        dr = _mm_add_ps(dr, t(28));
        dr = _mm_add_ps(dr, t(29));
        dr = _mm_sub_ps(dr, t(30));
        weigh(t(15), br, t(22), dr, wR + j);
    }
    detail::copy_short(wL, n, aL);
    detail::copy_short(wR, n, aR);
}

void progenitor2_f::output_run(float const* inputL, float const* inputR, float* outputL, float* outputR,
                               float const* aL, float const* aR, long n) noexcept
{
    sinelfo_f lfo = lfo2;
    iir_1st_f lpf = spinLpf2;
    detail::biquad_pair od(outdampL, outdampR);
    auto cbL = combL.hold(), cbR = combR.hold();
    float const depth = wander2;
    alignas(16) float yL[run_frames], yR[run_frames];
    for (long j = 0; j < n; ++j) {
        float const m2 = lpf.process(std::clamp(lfo.step(), -1.0f, 1.0f) * depth);
        // Left and right lines are swept in opposite directions by the same m2.
        float const cL = cbL.process_feedforward(aL[j], m2);
        float const cR = cbR.process_feedforward(aR[j], -m2);
        __m128 const y = od.process(detail::pair_of(cL, cR));
        yL[j] = detail::left_of(y);
        yR[j] = detail::right_of(y);
    }
    lfo2 = lfo;
    spinLpf2 = lpf;
    od.store(outdampL, outdampR);
    combL.release(cbL);
    combR.release(cbR);
    // The wet and dry lines a run at a time, then the mix four frames per instruction, each lane the
    // scalar's products and sums in order.
    alignas(16) float wL[run_frames], wR[run_frames], dryL[run_frames], dryR[run_frames];
    delayWL.process_run(yL, wL, n);
    delayWR.process_run(yR, wR, n);
    // Both dry rows are taken from the input before the first output sample of the run is stored.
    // This keeps in-place processing correct, as the stores below overwrite the input.
    delayL.process_run(inputL, dryL, n);
    delayR.process_run(inputR, dryR, n);
    __m128 const dry = _mm_set1_ps(dryr), direct = _mm_set1_ps(wet1), cross = _mm_set1_ps(wet2);
    long j = 0;
    // With n = 22, five steps of four cover frames 0 to 19 and the scalar loop finishes 20 and 21.
    // No lane past n is stored, since the output may end there.
    for (; j + 4 <= n; j += 4) {
        __m128 const l = _mm_load_ps(wL + j), r = _mm_load_ps(wR + j);
        _mm_storeu_ps(outputL + j, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(dryL + j), dry), _mm_mul_ps(direct, l)),
                                              _mm_mul_ps(cross, r)));
        _mm_storeu_ps(outputR + j, _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(dryR + j), dry), _mm_mul_ps(cross, l)),
                                              _mm_mul_ps(direct, r)));
    }
    for (; j < n; ++j) {
        outputL[j] = (dryL[j] * dryr + wet1 * wL[j]) + wet2 * wR[j];
        outputR[j] = (dryR[j] * dryr + wet2 * wL[j]) + wet1 * wR[j];
    }
}

// No feedback crosses the input diffusers, so each runs over the whole run before the next, the left
// and the right one side by side: the serial chain of twenty reads per sample becomes ten loops, each
// with two short chains that overlap.
void progenitor2_f::diffuse(float* dL, float* dR, float const* m1, float const* eta, long n) noexcept
{
    // The faster route either does all the work or leaves the signal and the lines untouched, so
    // the code below can start from the same state.
    if (diffuse_ahead(dL, dR, m1, eta, n))
        return;
    // Stages s and s + 1 of both chains run together, s + 1 a frame behind. The right chain reads at
    // +m1 as the left's odd stages do: where their sizes agree they share the offsets.
    detail::offset_run<run_frames> minus, plus, rightEven, rightOdd;
    using part = detail::read_offset const*;
    for (int s = 0; s < 10; s += 2) {
        auto& l0 = iAllpassL[s];
        auto& l1 = iAllpassL[s + 1];
        auto& r0 = iAllpassR[s];
        auto& r1 = iAllpassR[s + 1];
        part const atL0 = minus.offsets(l0.getmodscale(), m1, -1.0f, n);
        part const atL1 = plus.offsets(l1.getmodscale(), m1, 1.0f, n);
        // The stages are compared by modulation size, not by line length, because the offsets
        // depend only on that size and on m1. The range handed over below must come from the same
        // table as the offsets.
        bool const r0Shares = r0.getmodscale() == l1.getmodscale();
        bool const r1Shares = r1.getmodscale() == l1.getmodscale();
        part const atR0 = r0Shares ? atL1 : rightEven.offsets(r0.getmodscale(), m1, 1.0f, n);
        part const atR1 = r1Shares ? atL1 : rightOdd.offsets(r1.getmodscale(), m1, 1.0f, n);
        float const gL0 = l0.getfeedback(), gL1 = l1.getfeedback();
        float const gR0 = r0.getfeedback(), gR1 = r1.getfeedback();
        float const even = -1.0f, odd = 1.0f;
        auto const fL0 = [gL0, eta](long i) { return gL0 + eta[i]; };
        auto const fL1 = [gL1, eta](long i) { return gL1 + eta[i]; };
        // The right channel's even stages take the noise with a minus sign; the left's stages and
        // the right's odd ones add it.
        auto const fR0 = [gR0, even, eta](long i) { return gR0 + even * eta[i]; };
        auto const fR1 = [gR1, odd, eta](long i) { return gR1 + odd * eta[i]; };
        allpassm_f::process_run_two_pairs<true>(
            allpassm_f::run_part<decltype(fL0)>{l0, dL, atL0, minus.range(), fL0},
            allpassm_f::run_part<decltype(fR0)>{r0, dR, atR0, r0Shares ? plus.range() : rightEven.range(), fR0},
            allpassm_f::run_part<decltype(fL1)>{l1, dL, atL1, plus.range(), fL1},
            allpassm_f::run_part<decltype(fR1)>{r1, dR, atR1, r1Shares ? plus.range() : rightOdd.range(), fR1}, n);
    }
}

// A diffuser's reads depend on what earlier runs wrote and on the modulation alone, not on its input:
// where no read of the run reaches the run's writes, all twenty lines read first, four side by side,
// and then each stage takes its input and writes, its frames side by side.
bool progenitor2_f::diffuse_ahead(float* dL, float* dR, float const* m1, float const* eta, long n) noexcept
{
    // Two offset tables can serve all twenty lines only if the left's even stages share one
    // modulation size and all the others share another. One mismatch returns false before anything
    // is read or written.
    float const evenSize = iAllpassL[0].getmodscale();
    float const oddSize = iAllpassL[1].getmodscale();
    for (int s = 0; s < 10; ++s)
        if (iAllpassL[s].getmodscale() != (s % 2 == 0 ? evenSize : oddSize) || iAllpassR[s].getmodscale() != oddSize)
            return false;
    detail::offset_run<run_frames> minus, plus;
    detail::read_offset const* const atMinus = minus.offsets(evenSize, m1, -1.0f, n);
    detail::read_offset const* const atPlus = plus.offsets(oddSize, m1, 1.0f, n);
    detail::offset_range const kMinus = minus.range(), kPlus = plus.range();
    for (int s = 0; s < 10; ++s)
        if (!iAllpassL[s].reads_ahead_clear(s % 2 == 0 ? kMinus : kPlus, n) || !iAllpassR[s].reads_ahead_clear(kPlus, n))
            return false;

    alignas(16) float z[20][run_frames];
    for (int g = 0; g < 5; ++g) {
        int const s = 2 * g;
        allpassm_f* const four[4] = {&iAllpassL[s], &iAllpassR[s], &iAllpassL[s + 1], &iAllpassR[s + 1]};
        detail::read_offset const* const at[4] = {atMinus, atPlus, atPlus, atPlus};
        detail::offset_range const k[4] = {kMinus, kPlus, kPlus, kPlus};
        // Row 2s belongs to the left stage s and row 2s + 1 to the right one. For g = 3, s is 6
        // and rows 12 to 15 take left 6, right 6, left 7 and right 7.
        float* const out[4] = {z[2 * s], z[2 * s + 1], z[2 * s + 2], z[2 * s + 3]};
        allpassm_f::read_ahead(four, at, k, n, out);
    }
    for (int s = 0; s < 10; ++s) {
        float const sigma = (s % 2 == 0) ? -1.0f : 1.0f;
        auto& l = iAllpassL[s];
        auto& r = iAllpassR[s];
        float const gL = l.getfeedback();
        float const gR = r.getfeedback();
        // Only the reads could be made in any order. The writes still go stage by stage, because
        // each stage works in place on the output of the one before it.
        l.process_read_run(z[2 * s], dL, n, [gL, eta](long i) { return gL + eta[i]; });
        r.process_read_run(z[2 * s + 1], dR, n, [gR, sigma, eta](long i) { return gR + sigma * eta[i]; });
    }
    return true;
}

void progenitor2_f::tank_frame(float const* inputL, float const* inputR, float* outputL, float* outputR, long i,
                               long j, float dL, float dR, float cL, float cR, float m1, float eta,
                               tank_reads const& at) noexcept
{
    float const fL = inputdampL.process(dL + crossfeed * cR);
    float const fR = inputdampR.process(dR + crossfeed * cL);

    // Both feedback samples are taken before either half writes. Peeking L4 after the left half
    // had run would hand the right half a sample one frame newer.
    float const bL = delayR4.peek();
    float const bR = delayL4.peek();
    float t = (bassL.process(bassapL.process(bL)) * bassboost + bL) * loopgain + fL;
    t = dampL.process(t);
    allpassmL1.curfeedback = allpassmL1.getfeedback() + eta;
    t = allpassmL1.process(t, at.L1[j]);
    t = delayL1.process(t);
    allpassmL2.curfeedback = allpassmL2.getfeedback() - eta;
    t = allpassmL2.process(t, at.L2[j]);
    t = delayL2.process(t);
    t = allpass2L.process(t);
    t = delayL3.process(t);
    t = allpass3L.process(t, m1);
    delayL4.process(t);

    float u = (bassR.process(bassapR.process(bR)) * bassboost + bR) * loopgain + fR;
    u = dampR.process(u);
    allpassmR1.curfeedback = allpassmR1.getfeedback() - eta;
    u = allpassmR1.process(u, at.R1[j]);
    u = delayR1.process(u);
    allpassmR2.curfeedback = allpassmR2.getfeedback() + eta;
    u = allpassmR2.process(u, at.R2[j]);
    u = delayR2.process(u);
    u = allpass2R.process(u);
    u = delayR3.process(u);
    u = allpass3R.process(u, -m1);
    delayR4.process(u);

    auto const o1 = [&](delay_f const& line, int k) { return line.tap(outTap[k]); };
    auto const o2 = [&](delay_f const& line, int k) { return line.tap(outTap2[k]); };
    // The taps are read after both halves have written this frame; taps_run reproduces that moment
    // for each frame of a run.
    float const A_L = o2(delayL4, 16);
    float const B_L = (o1(delayL3, 7) + o1(delayL3, 0)) - ((o1(delayR3, 9) + o2(delayR2, 0)) + o1(delayR3, 1));
    float const C_L = o1(delayL2, 8);
    float const D_L = allpass2L.tap1(outTap2[4]) + o1(delayL4, 10) + allpass2L.tap2(outTap2[6]) -
                      allpass2R.tap2(outTap2[8]) + allpass3L.tap1(outTap2[10]) + allpass3L.tap2(outTap2[12]) +
                      allpass3L.tap3(outTap2[14]) - allpass3R.tap2(outTap2[18]);
    float const A_R = o2(delayR4, 17);
    float const B_R = (o1(delayR3, 5) + o1(delayR3, 1)) -
                      (((o1(delayL3, 3) + o1(delayL4, 6)) + o2(delayL2, 1)) + o2(delayL3, 3));
    float const C_R = o1(delayR2, 2);
    float const D_R = allpass2R.tap1(outTap2[5]) + o1(delayR4, 4) + allpass2R.tap2(outTap2[7]) -
                      allpass2L.tap2(outTap2[9]) + allpass3R.tap1(outTap2[11]) + allpass3R.tap2(outTap2[13]) +
                      allpass3R.tap3(outTap2[15]) - allpass3L.tap2(outTap2[19]);
    auto const weigh = [](float a, float b, float c, float d) {
        return static_cast<float>((0.045 * static_cast<double>(a) +
                                   (0.219 * static_cast<double>(b) + 0.469 * static_cast<double>(c))) +
                                  0.064 * static_cast<double>(d));
    };

    float wL, wR;
    // Takes the weighted sums and gives back the wet pair, the work that output_run does over a
    // run with lfo2, the feed-forward lines, the low-passes and the wet lines.
    modulate_output(weigh(A_L, B_L, C_L, D_L), weigh(A_R, B_R, C_R, D_R), wL, wR);
    float const dryL = delayL.process(inputL[i]);
    outputL[i] = (dryL * dryr + wet1 * wL) + wet2 * wR;
    float const dryR = delayR.process(inputR[i]);
    outputR[i] = (dryR * dryr + wet2 * wL) + wet1 * wR;
}

} // namespace fv3
