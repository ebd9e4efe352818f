#include "effects/eq/lin_eq4x.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm {

namespace {

using pair = lin_eq4x::pair;

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double ln10_over_20 = 0.1151292546497023;
constexpr double lowest_hz = 0.08852302553812429; // below this a note gives 0 Hz
// The matched designs follow the analog prototype closely only while it sits well below Nyquist; above
// this rate the bilinear ones are used.
constexpr std::uint32_t matched_design_max_rate = 70000;
constexpr double glide_corner_hz = 1000.0;

// Each band's exponent comes from the narrowest band it can make: its largest Q, at 440 Hz.
constexpr std::array<double, lin_eq4x::band_count> band_q_max = {1.0, 2.5, 3.0, 5.0};
constexpr double exponent_probe_hz = 440.0;
constexpr double truncation_db = 90.0;

pair lanes_of(double left, double right) noexcept { return pair{left, right}; }

// Squared magnitudes can come out slightly below zero for bands near Nyquist; their root is then 0.
double root(double x) noexcept { return std::sqrt(std::max(x, 0.0)); }

struct lane_design {
    double b0, b1, b2, a1, a2;
};

// The matched designs: poles of the analog prototype mapped by z = e^(sT); the numerator then fitted
// so that |H|^2 matches the analog response at DC (low-pass), at the corner and, for the band-pass, in
// its shape. phi0 = cos^2(w/2), phi1 = sin^2(w/2) and 4 phi0 phi1 are the basis |polynomial|^2 lives in.
lane_design matched(std::int32_t type, double w0, double zeta, double q) noexcept
{
    // A band above Nyquist (the right lane's tolerance near it, or any low host rate) is designed at
    // Nyquist: past it sin^2(w0/2) falls back toward 0 and the numerator, divided by it, explodes.
    w0 = std::min(w0, std::numbers::pi);
    double const l = std::exp(-zeta * w0);
    double const a2 = l * l;
    double const a1 = zeta <= 1.0 ? -2.0 * l * std::cos(w0 * std::sqrt(1.0 - zeta * zeta))
                                  : -2.0 * l * std::cosh(w0 * std::sqrt(zeta * zeta - 1.0));
    double const s = std::sin(w0 / 2.0);
    double const p1 = s * s;
    double const p0 = 1.0 - p1;
    double const big_a0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    double const big_a1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    double const big_a2 = -4.0 * a2;
    double const r = big_a0 * p0 + big_a1 * p1 + big_a2 * 4.0 * p0 * p1;

    switch (type) {
    case lin_eq4x::low_shelf:
    case lin_eq4x::low_pass: {
        double const big_b1 = (r * q * q - big_a0 * p0) / p1;
        double const b0 = (std::sqrt(big_a0) + root(big_b1)) / 2.0;
        return {b0, std::sqrt(big_a0) - b0, 0.0, a1, a2};
    }
    case lin_eq4x::high_shelf:
    case lin_eq4x::high_pass: {
        double const b0 = q * std::sqrt(r) / (4.0 * p1);
        return {b0, -2.0 * b0, b0, a1, a2};
    }
    default: { // the band-pass of the peak
        double const r2 = -big_a0 + big_a1 + 4.0 * (p0 - p1) * big_a2;
        double const big_b2 = (r - r2 * p1) / (4.0 * p1 * p1);
        double const big_b1 = r2 + 4.0 * (p1 - p0) * big_b2;
        double const b1 = -root(big_b1) / 2.0;
        double const b0 = (root(big_b2 + b1 * b1) - b1) / 2.0;
        return {b0, b1, -b0 - b1, a1, a2};
    }
    }
}

// The cookbook designs; alpha carries the peak's damping through its Q.
lane_design bilinear(std::int32_t type, double w0, double q_eff) noexcept
{
    double const c = std::cos(w0);
    double const alpha = std::sin(w0) / (2.0 * q_eff);
    double const t = 1.0 / (1.0 + alpha);
    double const a1 = -2.0 * c * t;
    double const a2 = (1.0 - alpha) * t;
    switch (type) {
    case lin_eq4x::low_shelf:
    case lin_eq4x::low_pass:
        return {(1.0 - c) / 2.0 * t, (1.0 - c) * t, (1.0 - c) / 2.0 * t, a1, a2};
    case lin_eq4x::high_shelf:
    case lin_eq4x::high_pass:
        return {(1.0 + c) / 2.0 * t, -(1.0 + c) * t, (1.0 + c) / 2.0 * t, a1, a2};
    default:
        return {alpha * t, 0.0, -alpha * t, a1, a2};
    }
}

// A band's truncation exponent at `rate` for "Normal": the doublings within which the slowest pole
// of the band's range (its largest Q, at 440 Hz, designed by the cookbook) decays by 90 dB.
std::uint32_t base_exponent(int band, std::uint32_t rate) noexcept
{
    double const w = two_pi * exponent_probe_hz * static_cast<double>(1.0f / static_cast<float>(rate));
    double const alpha = std::sin(w) / (2.0 * band_q_max[static_cast<std::size_t>(band)]);
    double const d = 1.0 / (1.0 + alpha);
    double const a1 = -2.0 * std::cos(w) * d;
    double const disc = a1 * a1 + (4.0 * alpha - 4.0) * d;
    double const m = disc >= 0.0 ? std::abs(-a1 / 2.0 + std::sqrt(disc) / 2.0) : std::sqrt(a1 * a1 / 4.0 - disc / 4.0);
    double const n = std::ceil(std::log2(-(truncation_db / 20.0) / std::log10(m)));
    // A rate that leaves no finite exponent (none given yet) truncates nothing.
    if (!(n >= 0.0))
        return 0;
    return static_cast<std::uint32_t>(std::min(n, static_cast<double>(lin_eq4x::max_exponent)));
}

} // namespace

lin_eq4x::coefficients lin_eq4x::design(std::int32_t type, float note, float q, float gain_db, float tolerance,
                                        float inverse_rate, std::uint32_t rate) noexcept
{
    double f = 440.0 * std::exp2(static_cast<double>(note) / 12.0 - 5.75);
    if (f < lowest_hz)
        f = 0.0;
    double const hz[2] = {f, f * static_cast<double>(std::exp2(tolerance))};
    double const g = std::exp(ln10_over_20 * static_cast<double>(gain_db));
    double const qd = static_cast<double>(q);
    // Boosts narrow the peak, cuts widen it: its damping is that of Q sqrt(G).
    double const q_eff = type == peak ? qd * std::sqrt(g) : qd;
    double const zeta = 1.0 / (2.0 * q_eff);

    lane_design d[2];
    for (int i = 0; i < 2; ++i) {
        double const w0 = two_pi * hz[i] * static_cast<double>(inverse_rate);
        d[i] = rate <= matched_design_max_rate ? matched(type, w0, zeta, qd) : bilinear(type, w0, q_eff);
    }
    return {lanes_of(d[0].b0, d[1].b0), lanes_of(d[0].b1, d[1].b1), lanes_of(d[0].b2, d[1].b2),
            lanes_of(d[0].a1, d[1].a1), lanes_of(d[0].a2, d[1].a2)};
}

void lin_eq4x::reset(plugin_context& context) noexcept
{
    context_ = &context;
    rate_ = context.get_sample_rate();
    inverse_rate_ = 1.0f / static_cast<float>(rate_);
    glide_ = std::exp(-two_pi * glide_corner_hz * static_cast<double>(inverse_rate_));

    for (int b = 0; b < band_count; ++b) {
        std::uint32_t const k = base_exponent(b, rate_);
        for (int q = 0; q < quality_count; ++q)
            exponents_[b][q] = std::min(k + static_cast<std::uint32_t>(q), max_exponent);
    }

    // Every ring is sized here for the longest truncation any quality gives at this rate, so that a
    // type or quality change only re-lays out memory that exists.
    for (int b = 0; b < band_count; ++b) {
        auto& s = state_[b];
        auto stages = std::move(s.stages);
        s = band_state{};
        stages.assign(2 * ((std::size_t{1} << exponents_[b][quality_count - 1]) - 1), pair{});
        s.stages = std::move(stages);
    }
    std::size_t largest_layout = 0;
    for (int q = 0; q < quality_count; ++q)
        for (unsigned set = 1; set < (1u << band_count); ++set) {
            std::size_t f = 0, sum = 0;
            for (int b = 0; b < band_count; ++b)
                if (set & (1u << b))
                    f = std::max(f, (std::size_t{1} << exponents_[b][q]) + 1);
            for (int b = 0; b < band_count; ++b)
                if (set & (1u << b))
                    sum += f - ((std::size_t{1} << exponents_[b][q]) + 1);
            largest_layout = std::max(largest_layout, f + sum);
        }
    delay_storage_.assign(largest_layout, pair{});
    alignment_ = {};
    dry_ = {};

    series_.fill(-1);
    parallel_.fill(-1);
    counter_ = 0;
    latency_ = 0;
    for (auto& b : bands) {
        b.type = off;
        b.note = 69.0f;
        b.q = 0.70710677f;
        b.gain_db = 0.0f;
        b.tolerance = 0.0f;
        b.latency = 0;
        b.changed = true;
        b.reset = false;
    }
    // A non-zero quality comes back with the next hand-over, which then re-initialises every band.
    if (quality != 0) {
        for (auto& b : bands)
            b.reset = true;
        quality = 0;
    }
}

void lin_eq4x::update_band(int band) noexcept
{
    auto& record = bands[band];
    auto& s = state_[band];
    record.gain_minus_one = std::exp(ln10_over_20 * static_cast<double>(record.gain_db)) - 1.0;
    if (record.type != off)
        s.target = design(record.type, record.note, record.q, record.gain_db, record.tolerance, inverse_rate_, rate_);
    if (record.reset) {
        std::uint32_t const k = exponents_[band][quality];
        std::fill_n(s.stages.begin(), 2 * ((std::size_t{1} << k) - 1), pair{});
        s.numerator_z1 = s.numerator_z2 = s.causal_s1 = s.causal_s2 = pair{};
        s.running = s.target;
    }
    record.changed = false;
    record.reset = false;
}

namespace {

bool in_series(std::int32_t type) noexcept
{
    return type == lin_eq4x::low_pass || type == lin_eq4x::high_pass;
}

} // namespace

std::uint32_t lin_eq4x::routing_latency() const noexcept
{
    std::uint32_t series_latency = 0, f = 0;
    for (int b = 0; b < band_count; ++b) {
        if (bands[b].type == off)
            continue;
        std::uint32_t const latency = (1u << exponents_[b][quality]) + 1;
        if (in_series(bands[b].type))
            series_latency += latency;
        else
            f = std::max(f, latency);
    }
    return series_latency + f;
}

void lin_eq4x::report_latency(plugin_context& context) const noexcept
{
    context.set_delay_compensation(routing_latency());
}

// Lays out the routing after a type or quality change: series and parallel lists, the latency, and the
// dry and alignment rings, all starting from silence.
void lin_eq4x::relayout() noexcept
{
    std::uint32_t f = 0;
    int ns = 0, np = 0;
    series_.fill(-1);
    parallel_.fill(-1);
    for (int b = 0; b < band_count; ++b) {
        auto& record = bands[b];
        record.latency = record.type == off ? 0 : (1u << exponents_[b][quality]) + 1;
        if (in_series(record.type)) {
            series_[ns++] = b;
        } else if (record.type != off) {
            parallel_[np++] = b;
            f = std::max(f, record.latency);
        }
    }
    latency_ = routing_latency();
    // The hand-over that changed the routing reported this already; a test's direct writes did not.
    context_->set_delay_compensation(latency_);

    pair* next = delay_storage_.data();
    dry_ = {next, f, 0};
    next += f;
    alignment_ = {};
    for (int i = 0; i < np; ++i) {
        int const b = parallel_[i];
        std::uint32_t const size = f - bands[b].latency;
        alignment_[b] = {size == 0 ? nullptr : next, size, 0};
        next += size;
    }
    std::fill(delay_storage_.data(), next, pair{});
}

void lin_eq4x::process_band(int band, pair* x, unsigned count, std::uint32_t counter) noexcept
{
    auto& s = state_[band];
    // Only the prototype's coefficients glide; the stages below take their poles from the gliding a1,
    // a2 afresh for every sub-block. Poles, residues and re/im gliding each on their own would come
    // apart from the coefficients: the residues are infinite where the poles meet and large near it,
    // and a change from real to complex poles would read the two real poles as one complex pole
    // outside the unit circle, whose powers in the upper stages overflow.
    pair const g = broadcast<pair>(glide_);
    pair const h = broadcast<pair>(1.0 - glide_);
    auto glide = [&](pair& running, pair const& target) {
        for (unsigned j = 0; j < count; ++j)
            running = h * target + g * running;
    };
    glide(s.running.b0, s.target.b0);
    glide(s.running.b1, s.target.b1);
    glide(s.running.b2, s.target.b2);
    glide(s.running.a1, s.target.a1);
    glide(s.running.a2, s.target.a2);
    auto const& c = s.running;

    // The time-reversed numerator: y[n] = b2 x[n] + b1 x[n-1] + b0 x[n-2].
    pair va[sub_block], vb[sub_block];
    for (unsigned j = 0; j < count; ++j) {
        pair const in = x[j];
        va[j] = c.b2 * in + s.numerator_z1;
        vb[j] = pair{};
        s.numerator_z1 = c.b1 * in + s.numerator_z2;
        s.numerator_z2 = c.b0 * in;
    }

    // The time-reversed all-pole part, truncated to M = 2^k terms. With p = m + sqrt(D) a root of
    // z^2 + a1 z + a2 (m = -a1/2, D = m^2 - a2), its impulse response is h[n] = (q1^(n+1) - q2^(n+1)) /
    // (q1 - q2), the sqrt(D) part of p^(n+1). Numbers u + v sqrt(D) multiply without ever taking the
    // root, so real, complex and coincident poles (D = 0, h[n] = (n+1) m^n) are one exact law, per lane.
    // Stage i multiplies by p^(2^i) + z^-(2^i); the k stages give sum_j p^(M-1-j) z^-j, and the sqrt(D)
    // part of p times that is sum_j h[M-1-j] z^-j: the reversed truncated response.
    pair const m = -0.5 * c.a1;
    pair const disc = m * m - c.a2;
    std::uint32_t const k = exponents_[band][quality];
    pair pu = m, pv = broadcast<pair>(1.0);
    for (std::uint32_t i = 0; i < k; ++i) {
        std::uint32_t const mask = (1u << i) - 1;
        pair* ring = s.stages.data() + 2 * static_cast<std::size_t>(mask);
        for (unsigned j = 0; j < count; ++j) {
            pair* e = ring + 2 * ((counter + j) & mask);
            pair const u = va[j], v = vb[j];
            va[j] = pu * u + pv * v * disc + e[0];
            vb[j] = pu * v + pv * u + e[1];
            e[0] = u;
            e[1] = v;
        }
        pair const nu = pu * pu + pv * pv * disc;
        pv = 2.0 * pu * pv;
        pu = nu;
    }

    // The causal biquad, transposed direct form II.
    for (unsigned j = 0; j < count; ++j) {
        pair const in = va[j] + m * vb[j];
        pair const y = c.b0 * in + s.causal_s1;
        s.causal_s1 = c.b1 * in + s.causal_s2 - c.a1 * y;
        s.causal_s2 = c.b2 * in - c.a2 * y;
        x[j] = y;
    }
}

double lin_eq4x::tail_seconds() const noexcept
{
    double const rate = static_cast<double>(rate_);
    auto const ring = [&](std::int32_t band) {
        if (band < 0)
            return 0.0;
        auto const& s = state_[static_cast<std::size_t>(band)];
        auto& held = held_tails_[static_cast<std::size_t>(band)];
        auto const& c = s.running;
        auto const& d = s.target;
        // The right lane rings as the left where no tolerance detunes it.
        bool const alike = c.a1[0] == c.a1[1] && c.a2[0] == c.a2[1] && d.a1[0] == d.a1[1] && d.a2[0] == d.a2[1];
        double longest = 0.0;
        for (int lane = 0; lane < (alike ? 1 : lane_count<pair>); ++lane)
            longest = std::max(longest, held[static_cast<std::size_t>(lane)].biquad(c.a1[lane], c.a2[lane], d.a1[lane],
                                                                                     d.a2[lane], rate));
        return longest;
    };
    double series = 0.0, parallel = 0.0;
    for (std::int32_t band : series_)
        series += ring(band);
    for (std::int32_t band : parallel_)
        parallel = std::max(parallel, ring(band));
    return capped_tail(series + parallel);
}

void lin_eq4x::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // Every band's tail decays through the subnormal range; flushed here too when run outside the mixer.
    juce::ScopedNoDenormals no_denormals;
    bool relay = false;
    for (int b = 0; b < band_count; ++b)
        if (bands[b].changed || bands[b].reset) {
            relay = relay || bands[b].reset;
            update_band(b);
        }
    if (relay)
        relayout();

    float* const out[2] = {outs[0], outs[1]};
    float const* in[2] = {ins[0], ins[1]};
    pair x[sub_block];

    bool filtered = false;
    for (int b : series_) {
        if (b < 0)
            break;
        for (unsigned at = 0; at < samples; at += sub_block) {
            unsigned const n = std::min(sub_block, samples - at);
            for (unsigned j = 0; j < n; ++j)
                x[j] = pair{in[0][at + j], in[1][at + j]};
            process_band(b, x, n, counter_ + at);
            for (unsigned j = 0; j < n; ++j) {
                out[0][at + j] = static_cast<float>(x[j][0]);
                out[1][at + j] = static_cast<float>(x[j][1]);
            }
        }
        in[0] = out[0];
        in[1] = out[1];
        filtered = true;
    }

    if (parallel_[0] >= 0) {
        pair band[sub_block], sum[sub_block];
        for (unsigned at = 0; at < samples; at += sub_block) {
            unsigned const n = std::min(sub_block, samples - at);
            for (unsigned j = 0; j < n; ++j)
                x[j] = pair{in[0][at + j], in[1][at + j]};
            for (int i = 0; i < band_count && parallel_[i] >= 0; ++i) {
                int const b = parallel_[i];
                std::copy_n(x, n, band);
                process_band(b, band, n, counter_ + at);
                auto& ring = alignment_[b];
                if (ring.size != 0)
                    for (unsigned j = 0; j < n; ++j) {
                        std::swap(band[j], ring.data[ring.position]);
                        if (++ring.position == ring.size)
                            ring.position = 0;
                    }
                pair const gain = broadcast<pair>(bands[b].gain_minus_one);
                for (unsigned j = 0; j < n; ++j)
                    sum[j] = i == 0 ? gain * band[j] : sum[j] + gain * band[j];
            }
            for (unsigned j = 0; j < n; ++j) {
                pair const y = dry_.data[dry_.position] + sum[j];
                dry_.data[dry_.position] = x[j];
                if (++dry_.position == dry_.size)
                    dry_.position = 0;
                out[0][at + j] = static_cast<float>(y[0]);
                out[1][at + j] = static_cast<float>(y[1]);
            }
        }
        filtered = true;
    }

    if (!filtered)
        for (int ch = 0; ch < 2; ++ch)
            if (out[ch] != ins[ch])
                std::copy_n(ins[ch], samples, out[ch]);

    counter_ += samples;
}

} // namespace qelm
