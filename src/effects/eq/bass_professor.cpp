/*
 * Runs one input channel through filter sections, level followers and a limiter, in chunks of up
 * to 64 samples, and estimates how long the result rings on. reset stores the sample rate, clears
 * the running state, designs the fixed sections and ends in update_coefficients, which designs the
 * rest and caches values derived from the settings. process and tail_seconds read those cached
 * values rather than the public settings, so a new setting takes effect once update_coefficients
 * has run. Filter memories, follower levels and limiter stages live in members between chunks and
 * blocks; process works on local copies and writes them back.
 */
#include "effects/eq/bass_professor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace qelm::daltrevo {

namespace {

// A type code or a tone setting closer than this to a whole number or to 0 counts as it.
constexpr double tolerance = 0.00001;
// Added to every input sample, scaled by one draw per block: keeps the filters off exact zeros.
constexpr double offset_scale = 1e-10;
// The limiter holds the output at this multiple of the band sum's RMS level (or of 0.1, if higher).
constexpr double limit_multiple = 5.01;
// Keeps the limit at 0.501 or more, so the limiter never divides by zero on silence.
constexpr double quietest_rms = 0.1;

// Per-sample decay factor of a one-pole smoother: the distance to the target shrinks by e every
// rate / numerator samples. With 50 at 44100 Hz the factor is about 0.99887, a time constant of 20
// ms.
double rate_exp(double numerator, double rate) noexcept
{
    return std::exp(-numerator / rate);
}

} // namespace

// Clamps its inputs, then picks the formula by type code. The code is a double, so it is compared
// within a tolerance; the upper clamp on hz needs sample_rate_ to be set already.
cookbook::coefficients bass_professor::design_biquad(double hz, double q, double gain_db, double type) const noexcept
{
    double const rate = sample_rate_;
    q = std::clamp(q, 0.01, 10.0);
    type = std::clamp(type, 1.0, 8.0);
    hz = std::clamp(hz, 0.1, rate / 2.0);
    // Square root of the linear gain, as the peak and shelf formulas expect: 12 dB gives about
    // 2.0, and a peak section then reaches 4.0 at its centre. The other types ignore it.
    double const a = std::pow(10.0, gain_db / 40.0);
    auto const w = cookbook::angle_of(hz, rate, q);
    auto is = [type](section_type t) { return std::abs(type - static_cast<double>(t)) < tolerance; };
    if (is(low_shelf))
        return cookbook::low_shelf(w, a);
    if (is(high_shelf))
        return cookbook::high_shelf(w, a);
    if (is(peak))
        return cookbook::peak(w, a);
    if (is(lowpass))
        return cookbook::lowpass(w);
    if (is(highpass))
        return cookbook::highpass(w);
    if (is(bandpass))
        return cookbook::bandpass(w);
    if (is(notch))
        return cookbook::notch(w);
    if (is(allpass))
        return cookbook::allpass(w);
    // A code between two whole numbers, such as 3.5, matches nothing and gets the default
    // coefficients, which pass the signal unchanged.
    return {};
}

void bass_professor::reset(plugin_context& context) noexcept
{
    // Must come first: the designs and the time constants below depend on the rate.
    sample_rate_ = static_cast<float>(context.get_sample_rate());
    drive_ = dirt_factor_ = bass_ = middle_ = treble_ = floor_ = 0.0;
    for (int s = 0; s < section_count; ++s) {
        sections_[s] = {};
        memory_[s].clear();
    }
    for (auto& f : followers_)
        f = {};
    dirt_mean_square_ = sum_mean_square_ = 0.0;
    limiter_[0] = limiter_[1] = limiter_[2] = 0.0;
    random_.init_genrand(context.random_seed());

    double const rate = sample_rate_;
    // Weight of the newest sample in the running mean squares, about 0.00014 at 44100 Hz, which
    // averages over roughly 0.16 s.
    rms_coefficient_ = 1.0 - rate_exp(2.0 * std::numbers::pi, rate);
    smoothing_ = rate_exp(50.0, rate);
    limiter_release_ = rate_exp(16.666666666666668, rate);
    limiter_attack_ = rate_exp(1000.0, rate);

    design(dirt_highpass, 2000.0, 1.0, 0.0, highpass);
    design(dirt_lowpass, 1000.0, 0.5, 0.0, lowpass);
    design(dirt_allpass, 1000.0, 0.5, 0.0, allpass);
    design(dirt_output_highpass, 300.0, 0.9, 0.0, highpass);
    design(sub_lowpass, 80.0, 1.0, 0.0, lowpass);
    design(low_highpass, 70.0, 1.0, 0.0, highpass);
    design(low_lowpass, 220.0, 0.6, 0.0, lowpass);
    design(mid_highpass, 220.0, 0.6, 0.0, highpass);
    design(mid_lowpass, 1600.0, 0.7, 0.0, lowpass);
    update_coefficients();
}

// Redesigns the setting-dependent sections without touching filter memories or follower levels, so
// a change in mid-signal carries on from the current state. The up and down tone sets are both
// designed whatever the sign; process and tail_seconds choose between them.
void bass_professor::update_coefficients() noexcept
{
    double const rate = sample_rate_;
    double const b = bass;
    double const m = middle;
    double const t = treble;
    // The corner stays at 40 Hz and lf_cut lowers the Q instead: from 1.0 at 0 to about 0.29 at
    // 10. A high-pass has a gain of Q at its corner, so 40 Hz goes from 0 dB to about -10.8 dB.
    design(input_highpass, 40.0, 1.0 / (static_cast<double>(lf_cut) + 1.25) + 0.2, 0.0, highpass);
    design(presence_highpass, 1300.0 - 70.0 * static_cast<double>(presence), 0.7, 0.0, highpass);
    design(bass_up_1, 110.0, 1.5, 3.3 * b, peak);
    design(bass_up_2, 160.0, 3.0, -2.5 * b, peak);
    design(bass_down, 60.0, 0.5, b, peak);
    design(middle_up_1, 1500.0, 2.0, 0.75 * m, peak);
    design(middle_up_2, 450.0, 0.5, 1.5 * m, peak);
    design(middle_up_3, 160.0, 1.0, -0.5 * m, peak);
    design(middle_down, 350.0, 2.0, 3.0 * m, peak);
    design(treble_up_1, 6000.0, 0.5, 3.0 * t, peak);
    design(treble_up_2, 1600.0, 2.0, t, peak);
    design(treble_up_3, 2700.0, 3.0, -t, peak);
    design(treble_down_1, 1200.0, 1.5, t, high_shelf);
    design(treble_down_2, 2700.0, 2.0, 4.0 * t, peak);

    // 0 dB gives 1, 40 dB gives 100.
    drive_ = std::pow(10.0, static_cast<double>(amount) / 20.0);
    dirt_factor_ = static_cast<double>(dirt) * 0.1;
    bass_ = b;
    middle_ = m;
    treble_ = t;
    double const d = depth;
    // Depth 8 gives 0.6 and depth 10 gives 0.5. follow divides by this floor plus the level, so
    // within the depth range it keeps the divisor above zero and caps the gain for quiet bands at
    // 1 / floor.
    floor_ = 1.0 - 0.05 * d;

    // Deeper settings release faster: G runs from 4.3 fs (depth 0.1) to fs (depth 10).
    double const g = (13.0 / 3.0 - d / 3.0) * rate;
    followers_[0].attack = rate_exp(33.333333333333336, rate);
    followers_[0].input_gain = 3.0;
    // At depth 8, g is 5/3 of the rate, so this 60 ms release stretches to 100 ms.
    followers_[0].release = rate_exp(16.666666666666668, g);
    followers_[1].attack = rate_exp(100.0, rate);
    followers_[1].input_gain = 2.0;
    followers_[1].release = rate_exp(16.666666666666668, g);
    followers_[2].attack = rate_exp(200.0, rate);
    followers_[2].input_gain = 4.0;
    followers_[2].release = rate_exp(25.0, g);
    followers_[3].attack = 0.0; // instant
    followers_[3].input_gain = 3.0;
    followers_[3].release = rate_exp(16.666666666666668, g);
}

double bass_professor::tail_seconds() const noexcept
{
    double const rate = sample_rate_;
    // Adds up the rings of sections in series, asking each section's held bound with its current
    // feedback coefficients.
    auto ring = [&](std::initializer_list<section_name> chain) {
        double seconds = 0.0;
        for (section_name const s : chain)
            seconds += held_tails_[s].biquad(sections_[s].a1, sections_[s].a2, rate);
        return seconds;
    };
    double path = ring({input_highpass});
    if (dirt_factor_ != 0.0)
        path += ring({dirt_highpass, dirt_lowpass, dirt_allpass, dirt_output_highpass});
    // The bands run in parallel, so the slowest one counts instead of their sum.
    path += std::max({ring({low_highpass, low_lowpass}), ring({sub_lowpass}), ring({mid_highpass, mid_lowpass}),
                      ring({presence_highpass})});
    // These sign tests must match the ones in process, or the tail would count sections that do
    // not run or leave out some that do.
    if (bass_ >= tolerance)
        path += ring({bass_up_1, bass_up_2});
    else if (bass_ <= -tolerance)
        path += ring({bass_down});
    if (middle_ >= tolerance)
        path += ring({middle_up_1, middle_up_2, middle_up_3});
    else if (middle_ <= -tolerance)
        path += ring({middle_down});
    if (treble_ >= tolerance)
        path += ring({treble_up_1, treble_up_2, treble_up_3});
    else if (treble_ <= -tolerance)
        path += ring({treble_down_1, treble_down_2});

    // A full-scale band reaches the followers at most some 12 times the drive (their input gains of up
    // to 4, the doubling and the sections' peaks); each divides by its level plus the floor. The limiter
    // holds the sum to 5 times an RMS of at least 0.1, which the followed bands exceed by 12 dB at most.
    double const lift_db = 20.0 * std::log10((12.0 * drive_ + floor_) / floor_) + 12.0;
    double const fall_db = tail_fall_db + 20.0; // what biquad_tail_seconds counts for a section
    // A ring falls by a steady number of dB per second, so the time grows in proportion to the
    // total fall: a lift equal to fall_db doubles it.
    return capped_tail(path * (fall_db + lift_db) / fall_db);
}

// The band's level: a peak follower that rises with its attack factor times its release and falls with
// its release, then two smoothing stages that only hold it up; the band is divided by it plus ε.
double bass_professor::follow(follower& f, double x) const noexcept
{
    double const e = f.input_gain * std::abs(x);
    // Tries the release first. The result lies below e just when the old level did, meaning the
    // input is rising, and then the faster attack form replaces it.
    double v = e + f.release * (f.level - e);
    if (v < e)
        v = e + f.attack * f.release * (f.level - e);
    f.level = v;
    // Taking the maximum lets this stage jump up with v at once but fall with a 20 ms time
    // constant, which bridges the dips between the peaks of a low note.
    f.second = std::max(v + smoothing_ * (f.second - v), v);
    f.third = std::max(f.second + smoothing_ * (f.third - f.second), f.second);
    // With an input gain of 3 and a floor of 0.6, a steady level of 0.01 gives about 0.016 and a
    // level of 1 gives about 0.28: loud input approaches 1/3 however far it is driven.
    return x / (f.third + floor_);
}

void bass_professor::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    double const offset = random_.next_double() * offset_scale;
    bool const tone_bass_up = bass_ >= tolerance;
    bool const tone_bass_down = bass_ <= -tolerance;
    bool const tone_middle_up = middle_ >= tolerance;
    bool const tone_middle_down = middle_ <= -tolerance;
    bool const tone_treble_up = treble_ >= tolerance;
    bool const tone_treble_down = treble_ <= -tolerance;

    // The chain feeds nothing back across its stages, so it runs stage by stage over a chunk: each
    // loop carries only its own filters' memories from sample to sample, and the four bands, which do
    // not depend on each other, share one loop.
    constexpr unsigned chunk = 64;
    for (unsigned start = 0; start < samples; start += chunk) {
        // The last chunk may be shorter: 150 samples run as 64, 64 and 22.
        unsigned const n = std::min(chunk, samples - start);
        double s[chunk];
        double sum[chunk];

        {
            local_section input{*this, input_highpass};
            for (unsigned i = 0; i < n; ++i)
                s[i] = input.run(static_cast<double>(ins[0][start + i]) + offset);
            // Without the store the next chunk would start from the old memory and click.
            input.store(*this);
        }
        if (dirt_factor_ != 0.0) {
            local_section high{*this, dirt_highpass}, low{*this, dirt_lowpass}, all{*this, dirt_allpass},
                out{*this, dirt_output_highpass};
            double mean_square = dirt_mean_square_;
            for (unsigned i = 0; i < n; ++i) {
                double const h = s[i];
                double const p = high.run(h);
                mean_square += rms_coefficient_ * (p * p - mean_square);
                // Brings the high-passed signal towards an RMS of 0.01 before the atan, so the
                // saturation hardly depends on input level. The gain stops at 5.623 (15 dB),
                // reached below an RMS of about 0.0017, so near silence is not blown up; the
                // 0.0001 avoids a division by zero.
                double const g = std::min(0.01 / (std::sqrt(mean_square) + 0.0001), 5.623);
                double const q = std::atan(dirt_factor_ * 800.0 * p * g) * (dirt_factor_ * 0.01 + 0.03);
                // The saturated part is added to the untouched signal h, not put in its place.
                s[i] = out.run(all.run(low.run(q))) + h;
            }
            dirt_mean_square_ = mean_square;
            high.store(*this);
            low.store(*this);
            all.store(*this);
            out.store(*this);
        } else {
            // Without dirt the signal goes on at twice its level, which the lift estimate in
            // tail_seconds allows for. The dirt sections and their mean square stand still
            // meanwhile.
            for (unsigned i = 0; i < n; ++i)
                s[i] = s[i] + s[i];
        }

        {
            local_section low_high{*this, low_highpass}, low_low{*this, low_lowpass}, sub_low{*this, sub_lowpass},
                mid_high{*this, mid_highpass}, mid_low{*this, mid_lowpass}, presence_high{*this, presence_highpass};
            follower f[4] = {followers_[0], followers_[1], followers_[2], followers_[3]};
            double const drive = drive_;
            for (unsigned i = 0; i < n; ++i) {
                // Drive comes before the follower, so it pushes a band deeper into compression
                // more than it raises the output.
                double const low = low_low.run(low_high.run(s[i])) * drive;
                double const sub = sub_low.run(s[i]) * drive;
                double const mid = mid_low.run(mid_high.run(s[i])) * drive;
                double const presence_band = presence_high.run(s[i]) * drive;
                // The follower indices must agree with the gains and times set in
                // update_coefficients: 0 sub, 1 low, 2 mid, 3 presence.
                sum[i] = (follow(f[0], sub) + follow(f[3], presence_band)) + (follow(f[1], low) + follow(f[2], mid));
            }
            for (int b = 0; b < 4; ++b)
                followers_[b] = f[b];
            low_high.store(*this);
            low_low.store(*this);
            sub_low.store(*this);
            mid_high.store(*this);
            mid_low.store(*this);
            presence_high.store(*this);
        }

        // The limits are taken from the band sum before the tone sets overwrite it in place, so a
        // tone boost does not raise its own limit. An RMS of 0.2 gives a limit of about 1.0.
        double limits[chunk];
        {
            double mean_square = sum_mean_square_;
            for (unsigned i = 0; i < n; ++i) {
                mean_square += rms_coefficient_ * (sum[i] * sum[i] - mean_square);
                limits[i] = limit_multiple * std::max(std::sqrt(mean_square), quietest_rms);
            }
            sum_mean_square_ = mean_square;
        }

        double* const y = sum;
        // Runs a chain one section at a time over the whole chunk; in series this gives the same
        // result as running the chain sample by sample.
        auto const tone = [&](std::initializer_list<section_name> chain) {
            for (section_name const name : chain) {
                local_section section{*this, name};
                for (unsigned i = 0; i < n; ++i)
                    y[i] = section.run(y[i]);
                section.store(*this);
            }
        };
        // A setting within the tolerance of 0 runs neither set, and the sections left out keep
        // their memories as they are.
        if (tone_bass_up)
            tone({bass_up_1, bass_up_2});
        else if (tone_bass_down)
            tone({bass_down});
        if (tone_middle_up)
            tone({middle_up_1, middle_up_2, middle_up_3});
        else if (tone_middle_down)
            tone({middle_down});
        if (tone_treble_up)
            tone({treble_up_1, treble_up_2, treble_up_3});
        else if (tone_treble_down)
            tone({treble_down_1, treble_down_2});

        double l0 = limiter_[0], l1 = limiter_[1], l2 = limiter_[2];
        for (unsigned i = 0; i < n; ++i) {
            double const limit = limits[i];
            // How far the sample exceeds its limit, and exactly 1 when it does not: 2.0 against
            // 0.501 gives about 3.99.
            double const g = std::max(std::abs(y[i]), limit) / limit;
            double v = g + limiter_release_ * (l0 - g);
            // The attack takes about 1 ms rather than acting at once, so a short peak can pass
            // above the limit.
            if (v < g)
                v = g + limiter_attack_ * limiter_release_ * (l0 - g);
            l0 = v;
            l1 = std::max(l0 + smoothing_ * (l1 - l0), l0);
            l2 = std::max(l1 + smoothing_ * (l2 - l1), l1);

            // The stages start from 0 after a reset; holding the divisor at 1 or more means the
            // limiter can lower the signal but never raise it.
            auto const out = static_cast<float>(y[i] / std::max(l2, 1.0));
            outs[0][start + i] = out;
            outs[1][start + i] = out;
        }
        limiter_[0] = l0;
        limiter_[1] = l1;
        limiter_[2] = l2;
    }
}

} // namespace qelm::daltrevo
