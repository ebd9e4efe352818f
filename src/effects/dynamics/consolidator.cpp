#include "effects/dynamics/consolidator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace qelm::vindrel {

using namespace dynamics;

namespace {

// One stage of a mode: its threshold as a multiple of the input gain Q (threshold = -multiple * Q dB).
struct stage_setting {
    double threshold_per_input_db;
    double ratio;
    double knee_db;
    double attack_ms;
    double release_ms;
};

constexpr stage_setting mode_table[consolidator::modes][consolidator::stages] = {
    // "Gentle"
    {{2.0, 1.5, 12.0, 100.0, 1000.0}, {0.5, 2.0, 12.0, 25.0, 1000.0}, {0.25, 3.0, 6.0, 1.0, 1000.0}},
    // "Dynamic"
    {{1.0, 1.5, 6.0, 200.0, 200.0}, {1.0, 2.0, 12.0, 20.0, 50.0}, {0.75, 2.0, 3.0, 1.0, 1000.0}},
    // "Hard"
    {{2.0, 2.0, 12.0, 150.0, 10.0}, {1.0, 4.0, 12.0, 20.0, 10.0}, {0.5, 8.0, 3.0, 1.0, 500.0}},
};

constexpr double mid_side_scale = 0.7071067812;

double one_pole_ms(double sample_rate, double milliseconds) noexcept
{
    return std::exp(-1000.0 / (sample_rate * milliseconds));
}

} // namespace

// Quadratic inside the knee, joining the straight line of slope 1 - 1/ratio above it.
double consolidator::stage_curve::gain_db(double level_db) const noexcept
{
    if (knee_db > 0.0 && knee_low_db < level_db && level_db < knee_high_db) {
        double const into = level_db - knee_low_db;
        return -0.5 * slope * into * into / knee_db;
    }
    return std::min(0.0, (threshold_db - level_db) * slope);
}

void consolidator::reset(plugin_context& context) noexcept
{
    *this = consolidator{};
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    input_gain_ = db_to_gain_exp2(input_gain_db_);
    trim_ = db_to_gain_exp2(trim_db_);
    highpass_.tune(sidechain_hz_, sample_rate_);
    update_stages();
}

void consolidator::set_mode(int index) noexcept
{
    if (store_if_changed(mode_index_, index))
        update_stages();
}

void consolidator::set_input_gain(double db) noexcept
{
    if (store_if_changed(input_gain_db_, db)) {
        input_gain_ = db_to_gain_exp2(input_gain_db_);
        update_stages();
    }
}

void consolidator::set_sidechain_frequency(double hz) noexcept
{
    if (store_if_changed(sidechain_hz_, hz))
        highpass_.tune(sidechain_hz_, sample_rate_);
}

void consolidator::set_trim(double db) noexcept
{
    if (store_if_changed(trim_db_, db))
        trim_ = db_to_gain_exp2(trim_db_);
}

void consolidator::set_link(double percent) noexcept
{
    if (store_if_changed(link_percent_, percent))
        link_ = link_percent_ * 0.01;
}

void consolidator::set_mid_side(int index) noexcept
{
    // Two named choices; an index past them counts as the second.
    if (store_if_changed(mid_side_index_, index))
        mid_side_ = mid_side_index_ >= 1;
}

void consolidator::update_stages() noexcept
{
    auto const& table = mode_table[std::clamp(mode_index_, 0, modes - 1)];
    for (int s = 0; s < stages; ++s) {
        auto const& setting = table[s];
        auto& c = stages_[s].curve;
        c.threshold_db = std::min(0.0, -setting.threshold_per_input_db * input_gain_db_);
        c.slope = 1.0 - 1.0 / setting.ratio;
        c.knee_db = setting.knee_db;
        c.knee_low_db = c.threshold_db - 0.5 * c.knee_db;
        c.knee_high_db = c.threshold_db + 0.5 * c.knee_db;
        stages_[s].attack_coefficient = one_pole_ms(sample_rate_, setting.attack_ms);
        stages_[s].release_coefficient = one_pole_ms(sample_rate_, setting.release_ms);
    }
}

void consolidator::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // A chunk of frames goes through the stages in turn, not one frame through all three: only each
    // stage's side-chain filter and envelope carry from frame to frame, so the library calls of
    // neighbouring frames do not wait on each other. A stage takes three passes: the logarithms of the
    // levels with the envelope's recursion in their shadow, then the curve, then the powers of two
    // with the gains and the next stage's side chain (its input is their output, frame by frame);
    // the library calls' arguments are known before their pass starts. Both channels (or mid and side)
    // are the two lanes of one vector; each lane computes exactly what the one-channel arithmetic
    // would. The input is read whole before the output is written (the wrapper runs the effect in
    // place).
    constexpr unsigned chunk = 32;
    alignas(16) float y[chunk][2];
    alignas(16) double level[2 * chunk]; // frame i in 2i and 2i + 1
    alignas(16) double gain[2 * chunk];
    alignas(16) double level_db[2 * chunk]; // the logarithms of `logged`, in dB
    alignas(16) double later_envelopes[stages - 1][2 * chunk];
    alignas(16) double ahead[stages - 1][2 * chunk]; // the later stages' levels of the unchanged input
    auto const load = [&](unsigned i) {
        return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<double const*>(y[i]))));
    };
    auto const store = [&](unsigned i, __m128d v) {
        _mm_store_sd(reinterpret_cast<double*>(y[i]), _mm_castps_pd(_mm_cvtpd_ps(v)));
    };
    __m128d const zero = _mm_setzero_pd();
    __m128d const two = _mm_set1_pd(2.0);
    __m128d const sign = _mm_set1_pd(-0.0);
    __m128d const floor = _mm_set1_pd(level_floor);
    __m128d const to_db = _mm_set1_pd(db_per_neper);
    __m128d const a1 = _mm_set1_pd(highpass_.a1);
    __m128d const a2 = _mm_set1_pd(highpass_.a2);
    __m128d const a3 = _mm_set1_pd(highpass_.a3);
    __m128d const two_a1 = _mm_mul_pd(two, a1);
    __m128d const two_a2 = _mm_mul_pd(two, a2);
    __m128d const two_a3 = _mm_mul_pd(two, a3);
    __m128d const half = _mm_set1_pd(0.5);
    __m128d const damping = _mm_set1_pd(sidechain_highpass::damping);
    __m128d const keep = _mm_set1_pd(1.0 - link_);
    __m128d const share = _mm_set1_pd(link_);
    bool const linked = link_ > 0.0;
    auto const select = [](__m128d mask, __m128d a, __m128d b) {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    };

    // One stage's side chain and link for frame i, its detector value (floored) into `out`.
    struct key_lanes {
        __m128d ic1, ic2;
    };
    auto const key_step = [&](key_lanes& k, __m128d x, double* out) {
        __m128d const h = _mm_sub_pd(x, k.ic2);
        // The doubled band and low, each term doubled before the sum: doubling is exact, so these
        // are exactly twice the band and low, one multiplication shorter on the integrators' path.
        // Only where a term falls below the normal range (its doubling then differs from the
        // flushed term doubled) can they differ, by less than 1e-307: the level's floor hides that,
        // and the first input sample (at least 1e-46) absorbs it from the integrators.
        __m128d const band2 = _mm_add_pd(_mm_mul_pd(two_a1, k.ic1), _mm_mul_pd(two_a2, h));
        __m128d const low2 =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(two, k.ic2), _mm_mul_pd(two_a2, k.ic1)), _mm_mul_pd(two_a3, h));
        __m128d const band = _mm_mul_pd(half, band2);
        __m128d const low = _mm_mul_pd(half, low2);
        k.ic1 = _mm_sub_pd(band2, k.ic1);
        k.ic2 = _mm_sub_pd(low2, k.ic2);
        __m128d d = _mm_andnot_pd(sign, _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(damping, band)), low));
        if (linked) {
            __m128d const roots = _mm_sqrt_pd(d);
            __m128d const joint = _mm_sqrt_sd(zero, _mm_add_sd(roots, _mm_unpackhi_pd(roots, roots)));
            d = _mm_add_pd(_mm_mul_pd(keep, d), _mm_mul_pd(share, _mm_unpacklo_pd(joint, joint)));
        }
        _mm_store_pd(out, _mm_max_pd(floor, d));
    };
    auto const load_key = [&](int s) {
        return key_lanes{_mm_set_pd(state_[s][1].key.ic1, state_[s][0].key.ic1),
                         _mm_set_pd(state_[s][1].key.ic2, state_[s][0].key.ic2)};
    };
    auto const same_key = [&](int s) {
        return std::memcmp(&state_[s][0].key, &state_[0][0].key, sizeof(sidechain_state)) == 0 &&
               std::memcmp(&state_[s][1].key, &state_[0][1].key, sizeof(sidechain_state)) == 0;
    };
    auto const store_key = [&](int s, key_lanes const& k) {
        _mm_storel_pd(&state_[s][0].key.ic1, k.ic1);
        _mm_storeh_pd(&state_[s][1].key.ic1, k.ic1);
        _mm_storel_pd(&state_[s][0].key.ic2, k.ic2);
        _mm_storeh_pd(&state_[s][1].key.ic2, k.ic2);
    };

    bool speculate = true;
    for (unsigned done = 0; done < samples;) {
        unsigned const n = std::min(samples - done, chunk);
        for (unsigned i = 0; i < n; ++i) {
            // The signal is kept as floats between the steps, as each stage writes it.
            y[i][0] = static_cast<float>(ins[0][done + i] * input_gain_);
            y[i][1] = static_cast<float>(ins[1][done + i] * input_gain_);
        }
        if (mid_side_)
            for (unsigned i = 0; i < n; ++i) {
                float const mid = static_cast<float>((static_cast<double>(y[i][0]) + y[i][1]) * mid_side_scale);
                float const side = static_cast<float>((static_cast<double>(y[i][0]) - y[i][1]) * mid_side_scale);
                y[i][0] = mid;
                y[i][1] = side;
            }

        // A stage whose gains over the chunk are all exactly 1 (no frame above its knee) passes the
        // signal on unchanged, so the side chains of the stages after it hear what the first one
        // hears. Their recursions run beside the first stage's, three in one loop, ahead of knowing
        // that; they are kept only while every stage before is found unchanged, and run again on
        // the scaled signal from their own state otherwise. They are tried in a call's first chunk and
        // after a chunk that found the first stage unchanged.
        //
        // A later side chain whose integrators hold the very bits of the first one's (as from a reset,
        // and again once the difference a compressing first stage made has rounded away) computes
        // the same levels from the same input, and so do their logarithms: it is not run, and the
        // stage takes the first one's levels and their logarithms.
        key_lanes held[stages - 1];
        bool joined[stages - 1] = {};
        {
            key_lanes k = load_key(0);
            if (speculate) {
                held[0] = load_key(1);
                held[1] = load_key(2);
                joined[0] = same_key(1);
                joined[1] = same_key(2);
                auto const run = [&](auto... later) {
                    for (unsigned i = 0; i < n; ++i) {
                        __m128d const x = load(i);
                        key_step(k, x, level + 2 * i);
                        (key_step(held[later], x, ahead[later] + 2 * i), ...);
                    }
                };
                if (joined[0] && joined[1])
                    run();
                else if (joined[0])
                    run(1);
                else if (joined[1])
                    run(0);
                else
                    run(0, 1);
                for (int s = 0; s < stages - 1; ++s)
                    if (joined[s])
                        held[s] = k;
            } else {
                for (unsigned i = 0; i < n; ++i)
                    key_step(k, load(i), level + 2 * i);
            }
            store_key(0, k);
        }
        bool unchanged = speculate;
        double const* levels = level;
        double const* logged = nullptr; // whose logarithms level_db holds
        bool const all_joined = joined[0] && joined[1];
        __m128d later_ends[stages - 1];
        for (int s = 0; s < stages; ++s) {
            auto const& st = stages_[s];
            auto const& c = st.curve;
            __m128d reduced = zero; // a lane of a frame whose gain is not exactly 1
            {
                __m128d const release = _mm_set1_pd(st.release_coefficient);
                __m128d const attack = _mm_set1_pd(st.attack_coefficient);
                __m128d const knee_low = _mm_set1_pd(c.knee_low_db);
                __m128d const knee_high = _mm_set1_pd(c.knee_high_db);
                __m128d const knee = _mm_set1_pd(c.knee_db);
                __m128d const bend = _mm_set1_pd(-0.5 * c.slope);
                __m128d const slope = _mm_set1_pd(c.slope);
                __m128d const threshold = _mm_set1_pd(c.threshold_db);
                __m128d const has_knee = c.knee_db > 0.0 ? _mm_castsi128_pd(_mm_set1_epi32(-1)) : zero;
                // The envelope beside the logarithms, its recursion in their shadow; the curve (as
                // stage_curve::gain_db) after, so that each frame's work after its logarithms is
                // short. Both without branches: which coefficient and which part of the curve
                // applies follows the noise. Where every later side chain has joined the first one,
                // the later stages' envelopes follow the first one's logarithms in the same pass,
                // their recursions beside each other; they are kept only while every stage before
                // passes the chunk unchanged.
                auto const follow = [&](__m128d e, __m128d l, __m128d release, __m128d attack) {
                    __m128d const falling = _mm_cmpge_pd(e, l);
                    return _mm_add_pd(l, _mm_mul_pd(select(falling, release, attack), _mm_sub_pd(e, l)));
                };
                auto const envelope_of = [&](int t) {
                    return _mm_set_pd(state_[t][1].envelope_db, state_[t][0].envelope_db);
                };
                __m128d e;
                double const* envelopes = gain;
                if (s > 0 && unchanged && all_joined) {
                    envelopes = later_envelopes[s - 1];
                    e = later_ends[s - 1];
                } else if (s == 0 && all_joined) {
                    e = envelope_of(0);
                    __m128d e1 = envelope_of(1);
                    __m128d e2 = envelope_of(2);
                    __m128d const release1 = _mm_set1_pd(stages_[1].release_coefficient);
                    __m128d const attack1 = _mm_set1_pd(stages_[1].attack_coefficient);
                    __m128d const release2 = _mm_set1_pd(stages_[2].release_coefficient);
                    __m128d const attack2 = _mm_set1_pd(stages_[2].attack_coefficient);
                    for (unsigned i = 0; i < n; ++i) {
                        double const l0 = std::log(levels[2 * i]);
                        double const l1 = std::log(levels[2 * i + 1]);
                        __m128d const l = _mm_mul_pd(to_db, _mm_set_pd(l1, l0));
                        e = follow(e, l, release, attack);
                        e1 = follow(e1, l, release1, attack1);
                        e2 = follow(e2, l, release2, attack2);
                        _mm_store_pd(gain + 2 * i, e);
                        _mm_store_pd(later_envelopes[0] + 2 * i, e1);
                        _mm_store_pd(later_envelopes[1] + 2 * i, e2);
                    }
                    later_ends[0] = e1;
                    later_ends[1] = e2;
                } else {
                    e = envelope_of(s);
                    if (levels == logged) {
                        for (unsigned i = 0; i < n; ++i) {
                            e = follow(e, _mm_load_pd(level_db + 2 * i), release, attack);
                            _mm_store_pd(gain + 2 * i, e);
                        }
                    } else {
                        for (unsigned i = 0; i < n; ++i) {
                            double const l0 = std::log(levels[2 * i]);
                            double const l1 = std::log(levels[2 * i + 1]);
                            __m128d const l = _mm_mul_pd(to_db, _mm_set_pd(l1, l0));
                            _mm_store_pd(level_db + 2 * i, l);
                            e = follow(e, l, release, attack);
                            _mm_store_pd(gain + 2 * i, e);
                        }
                        logged = levels;
                    }
                }
                // An envelope at or below the knee's foot (or not a number) is a gain of exactly 0 dB
                // on the curve: the line's term is then zero or positive and the minimum takes the
                // zero. A chunk with no envelope above the foot skips the curve.
                __m128d above = zero;
                for (unsigned i = 0; i < n; ++i)
                    above = _mm_or_pd(above, _mm_cmpgt_pd(_mm_load_pd(envelopes + 2 * i), knee_low));
                bool const flat = _mm_movemask_pd(above) == 0;
                if (flat && !unchanged)
                    std::fill(gain, gain + 2 * n, 0.0);
                for (unsigned i = 0; i < (flat ? 0 : n); ++i) {
                    __m128d const level_db = _mm_load_pd(envelopes + 2 * i);
                    __m128d const into = _mm_sub_pd(level_db, knee_low);
                    __m128d const in_knee = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(bend, into), into), knee);
                    __m128d const line = _mm_min_pd(_mm_mul_pd(_mm_sub_pd(threshold, level_db), slope), zero);
                    __m128d const inside = _mm_and_pd(
                        has_knee, _mm_and_pd(_mm_cmplt_pd(knee_low, level_db), _mm_cmplt_pd(level_db, knee_high)));
                    __m128d const db = select(inside, in_knee, line);
                    _mm_store_pd(gain + 2 * i, db);
                    reduced = _mm_or_pd(reduced, _mm_cmpneq_pd(db, zero));
                }
                _mm_storel_pd(&state_[s][0].envelope_db, e);
                _mm_storeh_pd(&state_[s][1].envelope_db, e);
            }
            bool const next = s + 1 < stages;
            if (unchanged || s == 0) {
                bool const ones = _mm_movemask_pd(reduced) == 0;
                if (s == 0)
                    speculate = ones;
                unchanged = unchanged && ones;
                if (unchanged) {
                    if (next) {
                        levels = joined[s] ? level : ahead[s];
                        store_key(s + 1, held[s]);
                    }
                    continue;
                }
            }
            // Every stage scales the full-band signal, never its high-passed key. Below the knee the
            // gain is exactly 1 and the power of two is skipped.
            auto const to_gain = [](double db) { return db != 0.0 ? db_to_gain_exp2(db) : 1.0; };
            levels = level;
            if (next)
                logged = nullptr; // the next side chain writes its levels over the first one's
            key_lanes k = next ? load_key(s + 1) : key_lanes{zero, zero};
            for (unsigned i = 0; i < n; ++i) {
                double const g0 = to_gain(gain[2 * i]);
                double const g1 = to_gain(gain[2 * i + 1]);
                store(i, _mm_mul_pd(load(i), _mm_set_pd(g1, g0)));
                if (next)
                    key_step(k, load(i), level + 2 * i);
            }
            if (next)
                store_key(s + 1, k);
        }

        if (mid_side_)
            for (unsigned i = 0; i < n; ++i) {
                float const left = static_cast<float>((static_cast<double>(y[i][0]) + y[i][1]) * mid_side_scale);
                float const right = static_cast<float>((static_cast<double>(y[i][0]) - y[i][1]) * mid_side_scale);
                y[i][0] = left;
                y[i][1] = right;
            }
        for (unsigned i = 0; i < n; ++i) {
            outs[0][done + i] = static_cast<float>(y[i][0] * trim_);
            outs[1][done + i] = static_cast<float>(y[i][1] * trim_);
        }
        done += n;
    }
}

} // namespace qelm::vindrel
