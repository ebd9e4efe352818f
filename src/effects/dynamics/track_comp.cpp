#include "effects/dynamics/track_comp.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace qelm::vindrel {

using namespace dynamics;

namespace {

// The range at its lowest setting means no limit: a floor far below any audible reduction.
constexpr double range_setting_min_db = -40.0;
constexpr double unlimited_range_db = -400.0;

constexpr double smoother_ms = 50.0;

// The saturator: z -> sign(z) (1 - 1 / t(z)) with t = 1 + |z| + z^2 + c3 |z|^3 + c4 z^4 + c7 |z|^7,
// which makes the curve start with slope 1 and bend smoothly to 1.
constexpr double shaper_c3 = 0.58576695;
constexpr double shaper_c4 = 0.55442112;
constexpr double shaper_c7 = 0.057481508;
// The DC blocker after it, a pole at 0.99988487 whatever the rate.
constexpr double dc_pole = 0.99988487;
// Below -400 dB the blocker's decaying output is 0, long before it could become subnormal.
constexpr double dc_floor = 1e-20;

double one_pole_ms(double sample_rate, double milliseconds) noexcept
{
    return std::exp(-1000.0 / (sample_rate * milliseconds));
}

} // namespace

// Quadratic inside the knee, joining the straight line of slope 1 - 1/ratio above it; never below
// the range.
double track_comp::curve::gain_db(double level_db) const noexcept
{
    double gr;
    if (knee_db > 0.0 && knee_low_db < level_db && level_db < knee_high_db)
        gr = slope * 0.5 * (level_db - knee_low_db) * (knee_low_db - level_db) / knee_db;
    else
        gr = std::min(0.0, (threshold_db - level_db) * slope);
    return std::max(gr, range_db);
}

void track_comp::reset(plugin_context& context) noexcept
{
    *this = track_comp{};
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    smoother_coefficient_ = one_pole_ms(sample_rate_, smoother_ms);
    attack_coefficient_ = one_pole_ms(sample_rate_, attack_ms_);
    release_coefficient_ = one_pole_ms(sample_rate_, release_ms_);
    highpass_.tune(sidechain_hz_, sample_rate_);
    update_curve();
    update_makeup();
}

void track_comp::update_curve() noexcept
{
    curve_.threshold_db = threshold_db_;
    curve_.slope = 1.0 - 1.0 / ratio_;
    curve_.knee_db = knee_db_;
    curve_.knee_low_db = threshold_db_ - knee_db_ * 0.5;
    curve_.knee_high_db = threshold_db_ + knee_db_ * 0.5;
    bool const unlimited = std::abs(range_setting_db_ - range_setting_min_db) < 1e-5;
    curve_.range_db = unlimited ? unlimited_range_db : range_setting_db_;
}

// Automatic make-up: 0.4 of what the curve takes at 0 dBFS.
void track_comp::update_makeup() noexcept
{
    makeup_ = db_to_gain_exp2(std::abs(0.4 * (threshold_db_ + std::abs(threshold_db_) / ratio_)));
}

void track_comp::set_threshold(double db) noexcept
{
    if (store_if_changed(threshold_db_, db)) {
        update_curve();
        update_makeup();
    }
}

void track_comp::set_ratio(double ratio) noexcept
{
    if (store_if_changed(ratio_, ratio)) {
        update_curve();
        update_makeup();
    }
}

void track_comp::set_attack(double milliseconds) noexcept
{
    if (store_if_changed(attack_ms_, milliseconds))
        attack_coefficient_ = one_pole_ms(sample_rate_, attack_ms_);
}

void track_comp::set_release(double milliseconds) noexcept
{
    if (store_if_changed(release_ms_, milliseconds))
        release_coefficient_ = one_pole_ms(sample_rate_, release_ms_);
}

void track_comp::set_knee(double db) noexcept
{
    if (store_if_changed(knee_db_, db))
        update_curve();
}

void track_comp::set_range(double db) noexcept
{
    if (store_if_changed(range_setting_db_, db))
        update_curve();
}

void track_comp::set_sidechain_frequency(double hz) noexcept
{
    if (store_if_changed(sidechain_hz_, hz))
        highpass_.tune(sidechain_hz_, sample_rate_);
}

void track_comp::set_feedback(double percent) noexcept
{
    if (store_if_changed(feedback_percent_, percent))
        feedback_ = feedback_percent_ * 0.01;
}

void track_comp::set_window(double milliseconds) noexcept
{
    if (store_if_changed(window_ms_, milliseconds))
        window_coefficient_ = window_ms_ != 0.0 ? one_pole_ms(sample_rate_, window_ms_) : 0.0;
}

void track_comp::set_input_gain(double db) noexcept
{
    if (store_if_changed(input_gain_db_, db))
        input_gain_ = db_to_gain_exp2(input_gain_db_);
}

void track_comp::set_trim(double db) noexcept
{
    if (store_if_changed(trim_db_, db))
        trim_ = db_to_gain_exp2(trim_db_);
}

void track_comp::set_saturation(double percent) noexcept
{
    if (store_if_changed(saturation_percent_, percent))
        saturation_ = saturation_percent_ * 0.01;
}

void track_comp::set_link(double percent) noexcept
{
    if (store_if_changed(link_percent_, percent))
        link_ = link_percent_ * 0.01;
}

void track_comp::set_autogain(int index) noexcept
{
    store_if_changed(autogain_index_, index);
}

double track_comp::tail_seconds() const noexcept
{
    return saturation_percent_ > 0.0 ? loop_tail_seconds(1.0 / sample_rate_, dc_pole) : 0.0;
}

void track_comp::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // "On" is index 0; any other index, "Off" and past it, applies none.
    double const makeup = autogain_index_ == 0 ? makeup_ : 1.0;
    bool const windowed = window_coefficient_ > 0.0;
    bool const window_memory = std::abs(window_coefficient_) >= 1e-5;
    bool const smoothing = std::abs(smoother_coefficient_) >= 1e-5;
    bool const saturating = saturation_percent_ > 0.0;
    bool const linked = link_ > 0.0;

    // Each sample takes three steps, both channels as the two lanes of one vector (each lane
    // computes exactly what the one-channel arithmetic would): what depends on the input alone (the
    // keys and their link), then the detector, which with feedback waits on each sample's gain
    // before the next, then the smoothing, saturation and DC blocker. Only the detector's own
    // arithmetic and library calls are on the feedback path, and its choices (attack or release,
    // knee or line) are made without branches. With feedback the three steps share one loop, so
    // that the keys and the smoothing run while the detector waits on its logarithms and powers of
    // two; without it the chunk runs step by step and the detector's library calls are plain loops.
    // A sample's input is read before its output is written (the wrapper runs the effect in place).
    constexpr unsigned chunk = 32;
    alignas(16) double key[chunk][2];
    alignas(16) double scaled[chunk][2]; // input times make-up, for the gain to multiply
    alignas(16) double gain[chunk][2];
    __m128d const zero = _mm_setzero_pd();
    __m128d const one = _mm_set1_pd(1.0);
    __m128d const two = _mm_set1_pd(2.0);
    __m128d const sign_bit = _mm_set1_pd(-0.0);
    auto const select = [](__m128d mask, __m128d a, __m128d b) {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    };
    auto const lanes = [](double const (&pair)[2]) { return _mm_load_pd(pair); };

    // The keys: the side-chain high-pass of the input times its gain, and the link.
    __m128d const a1 = _mm_set1_pd(highpass_.a1);
    __m128d const a2 = _mm_set1_pd(highpass_.a2);
    __m128d const a3 = _mm_set1_pd(highpass_.a3);
    __m128d const damping = _mm_set1_pd(sidechain_highpass::damping);
    __m128d const keep = _mm_set1_pd(1.0 - link_);
    __m128d const share = _mm_set1_pd(link_);
    __m128d const gain_in = _mm_set1_pd(input_gain_);
    __m128d const makeup_v = _mm_set1_pd(makeup);
    __m128d ic1 = _mm_set_pd(state_[1].key.ic1, state_[0].key.ic1);
    __m128d ic2 = _mm_set_pd(state_[1].key.ic2, state_[0].key.ic2);
    auto const key_step = [&](unsigned at, unsigned i) {
        __m128d const x_in = _mm_set_pd(ins[1][at], ins[0][at]);
        __m128d const v = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(x_in, gain_in)));
        __m128d const h = _mm_sub_pd(v, ic2);
        __m128d const band = _mm_add_pd(_mm_mul_pd(a1, ic1), _mm_mul_pd(a2, h));
        __m128d const low = _mm_add_pd(_mm_add_pd(ic2, _mm_mul_pd(a2, ic1)), _mm_mul_pd(a3, h));
        ic1 = _mm_sub_pd(_mm_mul_pd(two, band), ic1);
        ic2 = _mm_sub_pd(_mm_mul_pd(two, low), ic2);
        __m128d const high = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(damping, band)), low);
        __m128d e = _mm_andnot_pd(sign_bit, high);
        if (linked) {
            __m128d const squares = _mm_mul_pd(high, high);
            __m128d const joint = _mm_sqrt_sd(zero, _mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)));
            e = _mm_add_pd(_mm_mul_pd(keep, e), _mm_mul_pd(share, _mm_unpacklo_pd(joint, joint)));
        }
        _mm_store_pd(key[i], e);
        _mm_store_pd(scaled[i], _mm_mul_pd(v, makeup_v));
    };

    // The detector.
    __m128d const feedback = _mm_set1_pd(feedback_);
    __m128d const window = _mm_set1_pd(window_coefficient_);
    __m128d const floor = _mm_set1_pd(level_floor);
    __m128d const to_db = _mm_set1_pd(db_per_neper);
    __m128d const attack = _mm_set1_pd(attack_coefficient_);
    __m128d const release = _mm_set1_pd(release_coefficient_);
    __m128d const knee_low = _mm_set1_pd(curve_.knee_low_db);
    __m128d const knee_high = _mm_set1_pd(curve_.knee_high_db);
    __m128d const knee = _mm_set1_pd(curve_.knee_db);
    __m128d const bend = _mm_set1_pd(curve_.slope * 0.5);
    __m128d const slope = _mm_set1_pd(curve_.slope);
    __m128d const threshold = _mm_set1_pd(curve_.threshold_db);
    __m128d const range = _mm_set1_pd(curve_.range_db);
    __m128d const has_knee = curve_.knee_db > 0.0 ? _mm_castsi128_pd(_mm_set1_epi32(-1)) : zero;
    __m128d last = _mm_set_pd(state_[1].last_gain, state_[0].last_gain);
    __m128d mean_square = _mm_set_pd(state_[1].mean_square, state_[0].mean_square);
    __m128d envelope = _mm_set_pd(state_[1].envelope_db, state_[0].envelope_db);
    // What the logarithm is taken of: the key, times the previous sample's gain as far as the
    // feedback reaches (0 % detects the high-passed input, 100 % the input times that gain),
    // through the window if there is one.
    auto const detected = [&](unsigned i, __m128d previous) {
        __m128d u = _mm_mul_pd(lanes(key[i]), _mm_add_pd(one, _mm_mul_pd(feedback, _mm_sub_pd(previous, one))));
        if (windowed) {
            __m128d const u2 = _mm_mul_pd(u, u);
            mean_square = window_memory ? _mm_add_pd(u2, _mm_mul_pd(window, _mm_sub_pd(mean_square, u2))) : u2;
            u = _mm_sqrt_pd(mean_square);
        }
        return _mm_max_pd(floor, _mm_andnot_pd(sign_bit, u));
    };
    // The envelope of a level in nepers and its gain in dB, as curve::gain_db.
    auto const gain_db = [&](__m128d nepers) {
        __m128d const level = _mm_mul_pd(to_db, nepers);
        envelope = _mm_add_pd(level, _mm_mul_pd(select(_mm_cmpgt_pd(level, envelope), attack, release),
                                                _mm_sub_pd(envelope, level)));
        __m128d const into = _mm_sub_pd(envelope, knee_low);
        __m128d const bent = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(bend, into), _mm_sub_pd(knee_low, envelope)), knee);
        __m128d const line = _mm_min_pd(_mm_mul_pd(_mm_sub_pd(threshold, envelope), slope), zero);
        __m128d const inside =
            _mm_and_pd(has_knee, _mm_and_pd(_mm_cmplt_pd(knee_low, envelope), _mm_cmplt_pd(envelope, knee_high)));
        return _mm_max_pd(range, select(inside, bent, line));
    };
    // At 0 dB the gain is exactly 1 and the power of two is skipped.
    auto const to_gain = [](double db) { return db != 0.0 ? db_to_gain_exp2(db) : 1.0; };

    // The smoothing of the gain, the saturation and the DC blocker, and the trim.
    __m128d const smoother = _mm_set1_pd(smoother_coefficient_);
    __m128d const saturation = _mm_set1_pd(saturation_);
    __m128d const dry = _mm_set1_pd(1.0 - saturation_);
    __m128d const pole = _mm_set1_pd(dc_pole);
    __m128d const dc_min = _mm_set1_pd(dc_floor);
    __m128d const c3 = _mm_set1_pd(shaper_c3);
    __m128d const c4 = _mm_set1_pd(shaper_c4);
    __m128d const c7 = _mm_set1_pd(shaper_c7);
    __m128d smoothed = _mm_set_pd(state_[1].smoothed_gain, state_[0].smoothed_gain);
    __m128d dc_in = _mm_set_pd(state_[1].dc_in, state_[0].dc_in);
    __m128d dc_out = _mm_set_pd(state_[1].dc_out, state_[0].dc_out);
    auto const post_step = [&](unsigned at, unsigned i) {
        __m128d const g = lanes(gain[i]);
        __m128d y = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(lanes(scaled[i]), g)));
        smoothed = smoothing ? _mm_add_pd(g, _mm_mul_pd(smoother, _mm_sub_pd(smoothed, g))) : g;
        if (saturating) {
            // The drive rises from 1 towards 2 as the smoothed gain falls; then the saturator, its
            // polynomial summed term by term from the left.
            __m128d const z = _mm_mul_pd(_mm_sub_pd(two, smoothed), y);
            __m128d const a = _mm_andnot_pd(sign_bit, z);
            __m128d const z2 = _mm_mul_pd(z, z);
            __m128d t = _mm_add_pd(_mm_add_pd(one, a), z2);
            t = _mm_add_pd(t, _mm_mul_pd(_mm_mul_pd(c3, a), z2));
            t = _mm_add_pd(t, _mm_mul_pd(_mm_mul_pd(c4, z2), z2));
            t = _mm_add_pd(t, _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(c7, a), z2), z2), z2));
            __m128d const sign = _mm_sub_pd(_mm_and_pd(_mm_cmpgt_pd(z, zero), one), _mm_and_pd(_mm_cmplt_pd(z, zero), one));
            __m128d const shaped = _mm_mul_pd(sign, _mm_sub_pd(one, _mm_div_pd(one, t)));
            __m128d const w = _mm_add_pd(_mm_mul_pd(saturation, shaped), _mm_mul_pd(dry, y));
            __m128d o = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(pole, dc_out), dc_in), w);
            o = _mm_andnot_pd(_mm_cmplt_pd(_mm_andnot_pd(sign_bit, o), dc_min), o);
            dc_in = w;
            dc_out = o;
            y = _mm_cvtps_pd(_mm_cvtpd_ps(o));
        }
        alignas(16) double out[2];
        _mm_store_pd(out, y);
        outs[0][at] = static_cast<float>(out[0] * trim_);
        outs[1][at] = static_cast<float>(out[1] * trim_);
    };

    for (unsigned done = 0; done < samples;) {
        unsigned const n = std::min(samples - done, chunk);
        if (feedback_ != 0.0) {
            // Each sample's logarithm waits on the previous sample's gain; the keys and the
            // smoothing of the sample before run in its shadow.
            for (unsigned i = 0; i < n; ++i) {
                key_step(done + i, i);
                if (i > 0)
                    post_step(done + i - 1, i - 1);
                alignas(16) double v[2];
                _mm_store_pd(v, detected(i, last));
                _mm_store_pd(v, gain_db(_mm_set_pd(std::log(v[1]), std::log(v[0]))));
                last = _mm_set_pd(to_gain(v[1]), to_gain(v[0]));
                _mm_store_pd(gain[i], last);
            }
            post_step(done + n - 1, n - 1);
        } else {
            // Without feedback the gain (finite, so that 1 + 0 (gain - 1) is exactly 1) does not
            // reach the detector: the chunk's logarithms and powers of two are plain loops.
            for (unsigned i = 0; i < n; ++i)
                key_step(done + i, i);
            for (unsigned i = 0; i < n; ++i)
                _mm_store_pd(gain[i], detected(i, one));
            for (unsigned i = 0; i < n; ++i) {
                gain[i][0] = std::log(gain[i][0]);
                gain[i][1] = std::log(gain[i][1]);
            }
            for (unsigned i = 0; i < n; ++i)
                _mm_store_pd(gain[i], gain_db(lanes(gain[i])));
            for (unsigned i = 0; i < n; ++i) {
                gain[i][0] = to_gain(gain[i][0]);
                gain[i][1] = to_gain(gain[i][1]);
            }
            last = lanes(gain[n - 1]);
            for (unsigned i = 0; i < n; ++i)
                post_step(done + i, i);
        }
        done += n;
    }

    _mm_storel_pd(&state_[0].key.ic1, ic1);
    _mm_storeh_pd(&state_[1].key.ic1, ic1);
    _mm_storel_pd(&state_[0].key.ic2, ic2);
    _mm_storeh_pd(&state_[1].key.ic2, ic2);
    _mm_storel_pd(&state_[0].last_gain, last);
    _mm_storeh_pd(&state_[1].last_gain, last);
    _mm_storel_pd(&state_[0].mean_square, mean_square);
    _mm_storeh_pd(&state_[1].mean_square, mean_square);
    _mm_storel_pd(&state_[0].envelope_db, envelope);
    _mm_storeh_pd(&state_[1].envelope_db, envelope);
    _mm_storel_pd(&state_[0].smoothed_gain, smoothed);
    _mm_storeh_pd(&state_[1].smoothed_gain, smoothed);
    _mm_storel_pd(&state_[0].dc_in, dc_in);
    _mm_storeh_pd(&state_[1].dc_in, dc_in);
    _mm_storel_pd(&state_[0].dc_out, dc_out);
    _mm_storeh_pd(&state_[1].dc_out, dc_out);
}

} // namespace qelm::vindrel
