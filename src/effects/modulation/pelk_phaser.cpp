#include "effects/modulation/pelk_phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <emmintrin.h>

namespace qelm::pelk {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double c1_farad = 15e-9;    // the section's capacitors
constexpr double c2_farad = 30e-9;
constexpr double stage_farad = 25e-9; // every chain stage's capacitor
constexpr double smoothing_hz = 10.0;
constexpr double tracker_hz = 2.0;    // the DC trackers' corner
constexpr double two_to_31 = 2147483648.0;
constexpr float mult_rate = 10.0f;
constexpr float mult_depth = 0.8f;

// The resistance, in ohms, for the law's base 0.5 + 0.5 depth lfo.
double power_law(double base, double exponent) noexcept
{
    // pow(x, 1) is x exactly: the default skew's exponent skips the dearest call of the law.
    double const p = exponent == 1.0 ? base : std::pow(base, exponent);
    return 100000.0 * std::pow(401.0 - 400.0 * p, -0.75);
}

} // namespace

double phaser::resistance(double lfo, double depth, double exponent) noexcept
{
    return power_law(0.5 + 0.5 * depth * lfo, exponent);
}

double phaser::tail_seconds() const noexcept
{
    constexpr double largest_ohms = 100000.0; // resistance() at p = 1
    double const fb = std::clamp(static_cast<double>(std::max(feedback, smooth_a_[0])), 0.0, 0.97);
    double const overdamped = c2_farad * largest_ohms * (1.0 + fb) / (1.0 - fb);
    double const underdamped = 2.0 * (1.0 - fb) * largest_ohms * c1_farad * c1_farad / (c2_farad * (1.0 + fb));
    double const chain = (std::ceil(std::clamp(static_cast<double>(std::max(stages, smooth_b_[0])), 0.0,
                                               static_cast<double>(max_stages)))
                          + 1.0)
                         * largest_ohms * stage_farad;
    // The DC trackers on the section's states ring on at their own corner.
    double const trackers = 1.0 / (two_pi * tracker_hz);
    return capped_tail(std::log(1e6) * (std::max(overdamped, underdamped) + chain + trackers));
}

namespace {

// The section's and the stages' coefficients for one sample (V = double) or two side by side.
template <class V>
struct designed {
    V b0, b1, b2, a1, a2, stage;
};

template <class V>
designed<V> design(V r, V fb, double sample_rate) noexcept
{
    // H(s) = ((R C1)^2 s^2 - C2 R s + 1) / ((1 - fb)(R C1)^2 s^2 + C2 (1 + fb) R s + (1 - fb)) through the
    // bilinear transform s = K (1 - 1/z) / (1 + 1/z).
    double const k = 2.0 * sample_rate;
    V const a = (r * c1_farad) * (r * c1_farad) * k * k; // (R C1)^2 K^2
    V const b = c2_farad * r * k;                         // C2 R K
    V const damp = 1.0 - fb;
    V const a0 = damp * a + b * (1.0 + fb) + damp;
    V const n = 1.0 / a0;
    // The stages: (s R C - 1) / (s R C + 1) through the same transform.
    V const w = 2.0 * sample_rate * r * stage_farad;
    return {(a - b + 1.0) * n, (2.0 - 2.0 * a) * n, (a + b + 1.0) * n, (2.0 * damp - 2.0 * damp * a) * n,
            (damp * a - b * (1.0 + fb) + damp) * n, (w - 1.0) / (w + 1.0)};
}

} // namespace

phaser::section phaser::design_section(double r, double fb, double sample_rate) noexcept
{
    auto const d = design(r, fb, sample_rate);
    return {d.b0, d.b1, d.b2, d.a1, d.a2};
}

double phaser::stage_coefficient(double r, double sample_rate) noexcept
{
    return design(r, 0.0, sample_rate).stage;
}

void phaser::update_lfo_rate() noexcept
{
    float const m = frequency_mult ? mult_rate : 1.0f;
    float const f = (m * lfo_frequency) * reciprocal_rate_;
    float const scaled = f * 4294967296.0f;
    // Written so that NaN gives 0; the rate range keeps the product far below 2^63.
    std::int64_t const whole = scaled >= 0.0f && scaled < 9.2e18f ? static_cast<std::int64_t>(scaled) : 0;
    lfo_increment = static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
    lfo_decay = std::exp(f * -12.566371f);
}

void phaser::reset(plugin_context& context) noexcept
{
    context_ = &context;
    double const fs = context.get_sample_rate();
    reciprocal_rate_ = static_cast<float>(1.0 / fs);
    smoothing_ = static_cast<float>(std::exp(-two_pi * smoothing_hz / fs));
    frequency_mult = false;
    phase_ = 0;
    z1_ = z2_ = track_out_ = track_z1_ = track_z2_ = 0.0;
    chain_.fill(0.0);
    feedback = 0.0f;
    modulation = 0.0f;
    lfo_frequency = 69.0f;
    update_lfo_rate();
    lfo_depth = 0.1f;
    skew = 0.0f;
    stages = 8.0f;
    d1 = d2 = d3 = 1.0f;
    source = 0;
    smooth_a_ = {0.0f, 0.0f, 0.1f, 1.0f};
    smooth_b_ = {8.0f, 1.0f, 1.0f, 1.0f};
}

void phaser::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    double const fs = context_->get_sample_rate();
    float const depth_scale = frequency_mult ? mult_depth : 1.0f;
    std::array<float, 4> const target_a{feedback, std::abs(modulation), lfo_depth * depth_scale, std::exp2(skew)};
    std::array<float, 4> const target_b{stages, d1, d2, d3};
    double const c2 = std::exp(-two_pi * tracker_hz / fs);
    float const cs = smoothing_;
    float const rest = 1.0f - cs;

    float const* in0 = ins[0];
    float const* in1 = ins[1];
    float* out0 = outs[0];
    float* out1 = outs[1];
    for (unsigned done = 0; done < samples; done += chunk) {
        unsigned const n = std::min(chunk, samples - done);

        // The controls of every sample first: they never depend on the signal. The smoothers run on
        // copies, which the stores of the loop cannot be taken to overwrite.
        bool unit_drives = true;
        auto a = smooth_a_;
        auto b = smooth_b_;
        for (unsigned i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k) {
                a[k] = a[k] * cs + target_a[k] * rest;
                b[k] = b[k] * cs + target_b[k] * rest;
            }
            depth_[i] = a[2];
            exponent_[i] = a[3];
            feedback_[i] = a[0];

            // The count is held inside 1 to 50 (NaN counts as 1) before it indexes the chain.
            float const count = b[0] >= 1.0f ? std::min(b[0], float(max_stages)) : 1.0f;
            int const whole = static_cast<int>(count);
            controls_[i].drive = {b[3], b[1], b[2]};
            amount_[i] = a[1];
            whole_[i] = whole;
            frac_[i] = static_cast<double>(count) - whole;
            unit_drives = unit_drives && b[1] == 1.0f && b[2] == 1.0f && b[3] == 1.0f;
        }
        smooth_a_ = a;
        smooth_b_ = b;
        // The LFO and the law's base in a loop of their own, which the compiler can run lane beside lane.
        std::uint32_t const phase = phase_;
        for (unsigned i = 0; i < n; ++i) {
            auto const x = static_cast<std::int32_t>(phase + lfo_increment * (i + 1));
            double const u = std::abs(static_cast<double>(x)) / two_to_31;
            double const lfo = x < 0 ? -4.0 * u * (1.0 - u) : 4.0 * u * (1.0 - u);
            base_[i] = 0.5 + 0.5 * static_cast<double>(depth_[i]) * lfo;
        }
        phase_ = phase + lfo_increment * n;
        // The law's calls in a loop of their own, where they overlap better than among the smoothers.
        for (unsigned i = 0; i < n; ++i)
            resistance_[i] = power_law(base_[i], exponent_[i]);
        // The designs, two samples at a time.
        using two = lanes<double, 2>;
        for (unsigned i = 0; i < n; i += 2) {
            auto const d = design(two{resistance_[i], resistance_[i + 1]}, two{feedback_[i], feedback_[i + 1]}, fs);
            for (unsigned j = 0; j < 2 && i + j < n; ++j)
                controls_[i + j].coefficients = {d.b0[j], d.b1[j], d.b2[j], d.a1[j], d.a2[j]},
                stage_[i + j] = d.stage[j];
        }

        // The section, which alone feeds back through its saturators, then the chain on its output.
        if (unit_drives)
            run_section<true>(in0 + done, in1 + done, n, c2);
        else
            run_section<false>(in0 + done, in1 + done, n, c2);
        run_chain(out0 + done, out1 + done, n);
    }
}

template <bool UnitDrives>
void phaser::run_section(float const* in0, float const* in1, unsigned n, double c2) noexcept
{
    // tanh(1 x) / 1 is tanh(x) exactly, so unit drives need neither the product nor the quotient.
    auto saturate_tracked = [c2](double v, double drive, double& tracker) {
        double const s = UnitDrives ? std::tanh(v) : std::tanh(drive * v) / drive;
        double const out = s - tracker;
        tracker = (tracker - s) * c2 + s;
        return out;
    };
    double z1 = z1_, z2 = z2_;
    double track_out = track_out_, track_z1 = track_z1_, track_z2 = track_z2_;
    for (unsigned i = 0; i < n; ++i) {
        auto const& k = controls_[i];
        section const& c = k.coefficients;
        double const l = in0[i];
        double const rr = in1[i];
        double const src = source == 1 ? l : source == 2 ? rr : source == 3 ? (l - rr) * 0.5 : (l + rr) * 0.5;

        double const y1 = c.b0 * src + z1;
        double const u0 = saturate_tracked(y1, k.drive[0], track_out);
        double const n1 = c.b1 * src - c.a1 * u0 + z2;
        double const n2 = c.b2 * src - c.a2 * u0;
        z1 = saturate_tracked(n1, k.drive[1], track_z1);
        z2 = saturate_tracked(n2, k.drive[2], track_z2);
        section_out_[i] = y1;
    }
    z1_ = z1;
    z2_ = z2;
    track_out_ = track_out;
    track_z1_ = track_z1;
    track_z2_ = track_z2;
}

namespace {

// Steps fade to n - 1 of the chain's stage-beside-stage pass with all S = fade + 1 stages running, the
// states and the carries held in registers: pair p holds stages 2p and 2p + 1 (for an odd S the top
// lane of the last pair runs on copies that are never stored). carry[] and chain[] are read before
// the steps and written back after them as the memory-held steps expect.
template <unsigned S>
void run_held(double* chain, double* carry, double const* backwards, double const* section_out, double* before_last,
              double* last, unsigned n) noexcept
{
    constexpr unsigned fade = S - 1;
    constexpr unsigned pairs = (S + 1) / 2;
    [&]<unsigned... P>(std::integer_sequence<unsigned, P...>) {
        __m128d state[pairs] = {_mm_loadu_pd(&chain[2 * P])...};
        __m128d out[pairs] = {_mm_loadu_pd(&carry[2 * P + 1])...}; // carry[2p + 1] and carry[2p + 2]
        for (unsigned t = fade; t < n; ++t) {
            __m128d const x = _mm_set_sd(static_cast<float>(section_out[t]));
            // Stages 2q and 2q + 1 on samples t - 2q and t - 2q - 1, fed by the carries of the step
            // before: the pairs from the top down, so that each reads its neighbour's before it changes.
            auto const pair = [&]<unsigned Q>(std::integral_constant<unsigned, Q>) {
                __m128d const v = Q == 0 ? _mm_shuffle_pd(x, out[0], 0) : _mm_shuffle_pd(out[Q - (Q > 0)], out[Q], 1);
                __m128d const k = _mm_loadu_pd(&backwards[n - 1 - t + 2 * Q]);
                __m128d const o = _mm_add_pd(_mm_mul_pd(k, v), state[Q]);
                state[Q] = _mm_sub_pd(_mm_mul_pd(k, o), v);
                out[Q] = o;
            };
            (pair(std::integral_constant<unsigned, pairs - 1 - P>{}), ...);
            auto const carried = [&out](unsigned s) {
                __m128d const o = out[(s - 1) / 2];
                return (s - 1) % 2 == 0 ? _mm_cvtsd_f64(o) : _mm_cvtsd_f64(_mm_unpackhi_pd(o, o));
            };
            before_last[t + 1 - fade] = carried(fade);
            last[t - fade] = carried(fade + 1);
        }
        // An odd count's spare lane is not a stage of the chain: its state is left as it was.
        ((2 * P + 1 < S ? _mm_storeu_pd(&chain[2 * P], state[P]) : _mm_store_sd(&chain[2 * P], state[P])), ...);
        (_mm_storeu_pd(&carry[2 * P + 1], out[P]), ...);
    }(std::make_integer_sequence<unsigned, pairs>{});
}

} // namespace

void phaser::run_chain(float* out0, float* out1, unsigned n) noexcept
{
    int const whole = whole_[0];
    bool steady = true;
    for (unsigned i = 1; i < n; ++i)
        steady = steady && whole_[i] == whole;

    if (steady) {
        // Stage s works on sample t - s at step t: the stages of one step are independent of each other,
        // and each sees exactly the inputs, coefficients and states it would see sample by sample.
        // Stages run in pairs, one to a lane; the coefficients are laid out backwards (sample n - 1
        // first), so that the pair's two, one sample apart, sit side by side in the lane order.
        std::array<double, chunk + 1> backwards; // one spare for the unused lane of an odd count
        std::array<double, chunk> before_last, last;
        for (unsigned i = 0; i < n; ++i)
            backwards[n - 1 - i] = stage_[i];
        backwards[n] = 0.0;
        auto const fade = static_cast<unsigned>(whole); // the faded stage
        std::array<double, max_stages + 3> carry{};     // carry[s]: stage s's input at this step
        auto const step = [&](unsigned t) {
            unsigned const lo = t >= n ? t - n + 1 : 0;
            unsigned const hi = std::min(fade, t);
            if (t < n)
                carry[0] = static_cast<float>(section_out_[t]);
            unsigned s = hi + 1; // the stages from lo up to s - 1 are still to run, from the top down
            for (; s >= lo + 2; s -= 2) {
                // Stages s - 2 and s - 1 on samples t - s + 2 and t - s + 1.
                // Each half loaded on its own: the two were stored by different pairs one step before,
                // and a load across two stores would wait for both to leave the store queue.
                __m128d const v = _mm_loadh_pd(_mm_load_sd(&carry[s - 2]), &carry[s - 1]);
                __m128d const k = _mm_loadu_pd(&backwards[n - 1 - t + s - 2]);
                __m128d const state = _mm_loadh_pd(_mm_load_sd(&chain_[s - 2]), &chain_[s - 1]);
                __m128d const o = _mm_add_pd(_mm_mul_pd(k, v), state);
                _mm_storeu_pd(&chain_[s - 2], _mm_sub_pd(_mm_mul_pd(k, o), v));
                _mm_storeu_pd(&carry[s - 1], o);
            }
            if (s > lo) {
                unsigned const only = lo;
                double const v = carry[only];
                double const k = backwards[n - 1 - t + only];
                double const o = k * v + chain_[only];
                chain_[only] = k * o - v;
                carry[only + 1] = o;
            }
            if (t + 1 >= fade && t + 1 - fade < n)
                before_last[t + 1 - fade] = carry[fade];
            if (t >= fade)
                last[t - fade] = carry[fade + 1];
        };
        // Steps fade to n - 1 run every stage; up to a dozen stages, those steps keep the states and
        // carries in registers instead of storing and loading them at every step.
        unsigned t = 0;
        auto const held = [&]<unsigned S>(std::integral_constant<unsigned, S>) {
            for (; t < fade; ++t)
                step(t);
            run_held<S>(chain_.data(), carry.data(), backwards.data(), section_out_.data(), before_last.data(),
                        last.data(), n);
            t = n;
        };
        if (n > fade) {
            switch (fade) {
            case 1: held(std::integral_constant<unsigned, 2>{}); break;
            case 2: held(std::integral_constant<unsigned, 3>{}); break;
            case 3: held(std::integral_constant<unsigned, 4>{}); break;
            case 4: held(std::integral_constant<unsigned, 5>{}); break;
            case 5: held(std::integral_constant<unsigned, 6>{}); break;
            case 6: held(std::integral_constant<unsigned, 7>{}); break;
            case 7: held(std::integral_constant<unsigned, 8>{}); break;
            case 8: held(std::integral_constant<unsigned, 9>{}); break;
            case 9: held(std::integral_constant<unsigned, 10>{}); break;
            case 10: held(std::integral_constant<unsigned, 11>{}); break;
            case 11: held(std::integral_constant<unsigned, 12>{}); break;
            default: break;
            }
        }
        for (; t < n + fade; ++t)
            step(t);
        for (unsigned i = 0; i < n; ++i) {
            double const y1 = section_out_[i];
            double const chain = (1.0 - frac_[i]) * before_last[i] + frac_[i] * last[i];
            out0[i] = static_cast<float>(y1 + amount_[i] * (chain - y1));
            out1[i] = static_cast<float>(y1);
        }
        return;
    }

    for (unsigned i = 0; i < n; ++i) {
        double const y1 = section_out_[i];
        double const k1 = stage_[i];
        int const full = whole_[i];
        double v = static_cast<float>(y1);
        for (int s = 0; s < full; ++s) {
            double const o = k1 * v + chain_[s];
            chain_[s] = k1 * o - v;
            v = o;
        }
        double const last = k1 * v + chain_[full];
        chain_[full] = k1 * last - v;
        double const chain = (1.0 - frac_[i]) * v + frac_[i] * last;

        out0[i] = static_cast<float>(y1 + amount_[i] * (chain - y1));
        out1[i] = static_cast<float>(y1);
    }
}

} // namespace qelm::pelk
