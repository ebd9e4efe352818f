#include "effects/eq/linphase_iir_crossover.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace qelm {

namespace {

// A quality names the block that lets a first-order pole at F decay by D decades.
struct quality_law {
    double hz;
    double decades;
};

constexpr std::array<quality_law, 13> quality_laws = {{
    {15000.0, 3.0}, // "15kHz Broken"
    {15000.0, 4.5}, // "15kHz Bad"
    {15000.0, 6.0}, // "15kHz"
    {5000.0, 6.0},  // "5kHz"
    {2500.0, 6.0},  // "2.5kHz"
    {1000.0, 6.0},  // "1kHz"
    {400.0, 6.0},   // "400Hz"
    {180.0, 6.0},   // "180Hz"
    {100.0, 6.0},   // "100Hz"
    {50.0, 6.0},    // "50Hz"
    {20.0, 6.0},    // "20Hz"
    {20.0, 8.0},    // "20Hz Ultra"
    {20.0, 15.0},   // "20Hz Insane"
}};

// The qualities a fresh crossover's splits end its reset with: "180Hz", "400Hz", "2.5kHz".
constexpr std::array<std::int32_t, 3> reset_qualities = {7, 6, 4};

// The values one chunk of a band holds in the scratch.
constexpr std::size_t region = 64;

// The angle of pole pair i of the Butterworth low-pass of order n: pi/2 + d/2 + i d, d = pi / n.
double pair_angle(int n, int i) noexcept
{
    double const d = std::numbers::pi / n;
    return std::numbers::pi / 2 + d / 2 + i * d;
}

// One member of the conjugate pair the bilinear transform makes of the Butterworth pole at angle h,
// for the pre-warped gain g.
template <class V>
struct pole_image {
    V re, im;
};

template <class V>
pole_image<V> butterworth_pole(double h, V g) noexcept
{
    double const o = std::cos(h);
    double const m = std::sin(h);
    V const t = 1 - o * g;
    V const u = m * g;
    V const v = 1 / (t * t + u * u);
    return {v * (t * (1 + o * g) - u * u), v * (1 + o * g + t) * u};
}

// How far truncating the pole pairs' responses to B = 2^e samples can take the reversed part from the
// untruncated one, relative to it, at any frequency. A pair's response is h[m] = Im p^(m+1) / Im p; what
// is cut off, from m = B on, is z^-B (Im p^(B+1) - |p|^2 z^-1 Im p^B) / Im p times the whole response,
// so at most (|Im p^(B+1)| + |p|^2 |Im p^B|) / |Im p| of it; the pairs' factors (1 + that) multiply.
// (A real pole's share, |p|^B, stays below 1 at every corner.)
double truncation_reach(std::int32_t order, std::int32_t exponent, double g) noexcept
{
    int const n = order / 2;
    double reach = 1.0;
    for (int i = 0; i < n / 2; ++i) {
        auto const pole = butterworth_pole(pair_angle(n, i), g);
        std::complex<double> const p{pole.re, pole.im};
        std::complex<double> power = p; // p^B, squared up as the doubling stages raise it
        for (std::int32_t s = 0; s < exponent; ++s)
            power *= power;
        reach *= 1 + (std::abs((power * p).imag()) + std::norm(p) * std::abs(power.imag())) / std::abs(p.imag());
    }
    return reach - 1;
}

// The most the truncation may add to a pair split's band: the band then stays within 1.75 times the
// squared Butterworth magnitude, and the remainder, 1 - band, within the input, so no band of three
// splits rises more than 4.9 dB above the input.
constexpr double truncation_allowance = 0.75;

// A redesign that keeps the order keeps the split's state, so that a corner can glide. But the stage
// lines of the reversed part hold partial sums weighted by powers of the old poles: poles nearby read
// them almost as their own, distant ones as a mixture that the new response multiplies (a 48 dB/Oct
// split jumping from 20 Hz to 20 kHz put out 10^9 times its input, one jumping by a factor of 4 in
// pre-warped gain 30 times). A corner whose pre-warped gain moves by more than this factor at once
// restarts its lane of the split's filter from silence, the new filter on an input that begins there
// (the band rises no higher than on a fresh split); a glide moves far less from one block to the next.
constexpr double largest_kept_gain_step = 2.0;

// The reach ripples as the poles turn, so the hold is the first crossing of the allowance on the way up,
// found in steps and pinned by bisection.
constexpr int hold_scan_steps = 256;
constexpr int hold_bisections = 48;

} // namespace

template <unsigned Bands>
std::int32_t sulvetra_linphase_iir_crossover<Bands>::order_of(std::int32_t mode) noexcept
{
    return mode >= 1 && mode < doubling_slope_count ? std::int32_t{1} << mode : 0;
}

template <unsigned Bands>
std::uint32_t sulvetra_linphase_iir_crossover<Bands>::delay_of(std::int32_t order, std::int32_t exponent) noexcept
{
    std::uint32_t const b = std::uint32_t{1} << exponent;
    switch (order) {
    case 2:
        return b;
    case 4:
        return b + 1;
    case 8:
        return 2 * b + 2;
    default:
        return 0;
    }
}

// Near half the rate the pairs' poles crowd towards z = -1 and decay slowly; a short block cuts off so
// much of their response that the band reaches 1000 times the input. The corner is held where the
// truncation's reach meets the allowance. Below a quarter of the rate (g = 1) the poles lie in the right
// half of the plane, where what the truncation leaves out falls where the band is already far down
// (the bands stay within +4 dB of the input whatever the block): no split is held there.
template <unsigned Bands>
double sulvetra_linphase_iir_crossover<Bands>::highest_gain(std::int32_t order, std::int32_t exponent) noexcept
{
    double const top = std::numbers::pi * highest_corner_share_of_rate;
    if (order != 4 && order != 8)
        return std::tan(top);
    double const bottom = std::numbers::pi / 4;
    double below = bottom;
    for (int step = 1; step <= hold_scan_steps; ++step) {
        double const angle = bottom + (top - bottom) * step / hold_scan_steps;
        if (truncation_reach(order, exponent, std::tan(angle)) > truncation_allowance) {
            double above = angle;
            for (int i = 0; i < hold_bisections; ++i) {
                double const middle = 0.5 * (below + above);
                (truncation_reach(order, exponent, std::tan(middle)) > truncation_allowance ? above : below) = middle;
            }
            return std::tan(below);
        }
        below = angle;
    }
    return std::tan(top);
}

// e = ceil(log2(D / -log10 r)) with r = |(1 - g) / (1 + g)|, the pole of a first-order low-pass at F.
// A frequency at or above half the rate has no pole (r >= 1, or g beyond the tangent's pole): such an
// entry takes the exponent of the next entry down the list that the rate can hold, so the 15 kHz
// qualities at rates up to 30 kHz stay the shortest on offer. A pole at 0 (F a quarter of the rate)
// decays at once: exponent 0.
template <unsigned Bands>
auto sulvetra_linphase_iir_crossover<Bands>::quality_table(std::uint32_t sample_rate) noexcept
    -> std::array<std::int32_t, quality_choices>
{
    std::array<std::int32_t, quality_choices> table{};
    double const period = static_cast<double>(1.0f / static_cast<float>(sample_rate));
    std::int32_t below = 0; // the exponent of the entry below the current one
    for (int i = static_cast<int>(quality_laws.size()) - 1; i >= 0; --i) {
        auto const& law = quality_laws[static_cast<std::size_t>(i)];
        std::int32_t e = below;
        if (2.0 * law.hz < static_cast<double>(sample_rate)) {
            double const g = std::tan((std::numbers::pi * law.hz) * period);
            double const r = std::abs((1.0 - g) * (1.0 + g) / ((1.0 + g) * (1.0 + g)));
            double const exact = std::ceil(std::log2(law.decades / -std::log10(r)));
            e = exact > 0.0 ? static_cast<std::int32_t>(std::min(exact, 30.0)) : 0;
        }
        table[static_cast<std::size_t>(i)] = e;
        below = e;
    }
    return table;
}

template <unsigned Bands>
std::size_t sulvetra_linphase_iir_crossover<Bands>::buffer_length(
    std::array<std::int32_t, splits> const& exponents) noexcept
{
    std::size_t length = region * Bands;
    for (int k = 0; k < splits; ++k) {
        std::size_t const b = std::size_t{1} << exponents[static_cast<std::size_t>(k)];
        length += 4 * b + 5 + 2 * b + 2;
        for (int j = k + 1; j < splits; ++j)
            length += 2 * (std::size_t{1} << exponents[static_cast<std::size_t>(j)]) + 2;
    }
    return length;
}

template <unsigned Bands>
std::size_t sulvetra_linphase_iir_crossover<Bands>::memory_bytes(std::uint32_t sample_rate) noexcept
{
    auto const qualities = quality_table(sample_rate);
    std::array<std::int32_t, splits> reset_exponents;
    for (int k = 0; k < splits; ++k)
        reset_exponents[static_cast<std::size_t>(k)] = qualities[static_cast<std::size_t>(reset_qualities[static_cast<std::size_t>(k)])];
    return sizeof(pair) * buffer_length(reset_exponents);
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::reset(plugin_context& context)
{
    room_.withdraw();
    splits_ = {};
    latency_ = 0;
    position_ = 0;
    context_ = &context;
    qualities_ = quality_table(context.get_sample_rate());

    for (auto& f : splits_)
        f.exponent = qualities_[0];
    lay_out();
    this->redesign_for_reset(splits);
    for (int k = 0; k < splits; ++k)
        apply_quality(k, reset_qualities[static_cast<std::size_t>(k)]);
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::set_mode(int split, std::int32_t mode) noexcept
{
    // Mapped before it counts anything: a split holds two pole pairs and two sections at most.
    std::int32_t const mapped = order_of(mode) == 0 ? future_slopes_act_as : mode;
    if (room_.waiting()) {
        // Held with the layout that waits, and put in force with it: the latency changes once.
        asked_modes_[static_cast<std::size_t>(split)] = mapped;
        announce_asked_latency();
        return;
    }
    splits_[static_cast<std::size_t>(split)].settings.mode = mapped;
    run_change_rule(split);
    report_latency();
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::announce_asked_latency() noexcept
{
    std::uint32_t total = 0;
    for (int k = 0; k < splits; ++k)
        total += delay_of(order_of(asked_modes_[static_cast<std::size_t>(k)]), asked_exponents_[static_cast<std::size_t>(k)]);
    if (context_ != nullptr)
        context_->announce_delay_compensation(total);
}

template <unsigned Bands>
std::array<std::int32_t, sulvetra_linphase_iir_crossover<Bands>::splits>
sulvetra_linphase_iir_crossover<Bands>::exponents() const noexcept
{
    std::array<std::int32_t, splits> e;
    for (int k = 0; k < splits; ++k)
        e[static_cast<std::size_t>(k)] = splits_[static_cast<std::size_t>(k)].exponent;
    return e;
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::lay_out_exponents(std::array<std::int32_t, splits> const& e)
{
    auto const before = exponents();
    for (int k = 0; k < splits; ++k)
        splits_[static_cast<std::size_t>(k)].exponent = e[static_cast<std::size_t>(k)];
    try {
        lay_out();
    } catch (...) {
        for (int k = 0; k < splits; ++k)
            splits_[static_cast<std::size_t>(k)].exponent = before[static_cast<std::size_t>(k)];
        throw;
    }
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::apply_quality(int split, std::int32_t choice)
{
    auto e = exponents();
    e[static_cast<std::size_t>(split)] = qualities_[static_cast<std::size_t>(std::clamp(choice, 0, quality_choices - 1))];
    if (e != exponents())
        lay_out_exponents(e);
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::set_quality(int split, std::int32_t choice) noexcept
{
    auto asked = room_.waiting() ? asked_exponents_ : exponents();
    asked[static_cast<std::size_t>(split)] = qualities_[static_cast<std::size_t>(std::clamp(choice, 0, quality_choices - 1))];
    room_lane* const lane = context_ != nullptr ? context_->room() : nullptr;
    if (room_.waiting() && asked == asked_exponents_ && room_.lane() == lane) {
        take_room(); // handed over every block: the layout comes with its room
        return;
    }
    std::size_t const bytes = sizeof(pair) * buffer_length(asked);
    bool const in_place = lane == nullptr || room_wait::in_place(bytes, sizeof(pair) * buffer_.capacity());
    if (room_.waiting() && (in_place || asked == exponents() || room_.lane() != lane))
        stop_waiting();
    if (asked == exponents())
        return;
    if (in_place) {
        // Where the effect may allocate: a layout the system has no memory for leaves the one in force.
        try {
            lay_out_exponents(asked);
        } catch (...) {
        }
        return;
    }
    // A layout restarts every band, so nothing of the buffer in force moves across. A request not yet
    // served is replaced.
    if (!room_.waiting())
        for (int k = 0; k < splits; ++k)
            asked_modes_[static_cast<std::size_t>(k)] = splits_[static_cast<std::size_t>(k)].settings.mode;
    asked_exponents_ = asked;
    room_.ask(*lane, bytes);
    announce_asked_latency();
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::stop_waiting() noexcept
{
    room_.withdraw();
    if (context_ != nullptr)
        context_->announce_delay_compensation(latency_);
    // The slopes held for the layout come into force on their own.
    for (int k = 0; k < splits; ++k)
        if (asked_modes_[static_cast<std::size_t>(k)] != splits_[static_cast<std::size_t>(k)].settings.mode)
            set_mode(k, asked_modes_[static_cast<std::size_t>(k)]);
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::take_room() noexcept
{
    room_lane* const lane = room_.lane();
    room_block const block = room_.take(sizeof(pair) * buffer_length(asked_exponents_));
    if (!block)
        return;
    lane->hand_back(buffer_.adopt(block));
    for (int k = 0; k < splits; ++k)
        splits_[static_cast<std::size_t>(k)].settings.mode = asked_modes_[static_cast<std::size_t>(k)];
    // Within the block just taken: nothing to allocate.
    try {
        lay_out_exponents(asked_exponents_);
    } catch (...) {
    }
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::report_latency() noexcept
{
    std::uint32_t total = 0;
    for (auto const& f : splits_)
        total += f.delay;
    if (total == latency_)
        return;
    latency_ = total;
    if (context_ != nullptr)
        context_->set_delay_compensation(total);
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::lay_out()
{
    // A buffer the room worker has just made is zeroed already; one that holds too little is taken
    // here first (a reset's, where the effect may allocate), so that a failure leaves the layout as it was.
    std::size_t const length = buffer_length(exponents());
    buffer_.hold(length);
    period_ = 1.0f / static_cast<float>(context_->get_sample_rate());
    for (int k = 0; k < splits; ++k) {
        auto& f = splits_[static_cast<std::size_t>(k)];
        // Designed anew below.
        f.settings.order = 0;
        f.settings.left_corner = 0.0f;
        f.settings.right_corner = 0.0f;
        f.delay = 0;
        f.pole = f.forward = f.gain = f.designed_gain = f.running_gain = pair{};
        f.pairs = {};
        f.sections = {};
    }
    if (!buffer_.take_zeroed())
        std::fill_n(buffer_.data(), length, pair{});
    std::size_t at = region * Bands;
    for (int k = 0; k < splits; ++k) {
        auto& f = splits_[static_cast<std::size_t>(k)];
        std::size_t const b = std::size_t{1} << f.exponent;
        f.state = at;
        at += 4 * b + 5;
        f.remainder = at;
        at += 2 * b + 2;
        f.alignment = at;
        for (int j = k + 1; j < splits; ++j)
            at += 2 * (std::size_t{1} << splits_[static_cast<std::size_t>(j)].exponent) + 2;
        f.remainder_at = f.alignment_at = f.alignment_length = 0;
    }
    // Every split's order changes here, over a buffer that is silent already.
    silent_ = true;
    for (int k = 0; k < splits; ++k)
        run_change_rule(k);
    silent_ = false;
    lines_to_clear_ = false;
    report_latency();
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::run_change_rule(int k) noexcept
{
    auto& f = splits_[static_cast<std::size_t>(k)];
    f.settings.apply(order_of(f.settings.mode), [&](std::int32_t order) { design(f, order); },
                     [&] { order_changed(k); });
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::design(split_filter& f, std::int32_t order) noexcept
{
    pair g = split_gains(period_, f.settings);
    if (order != 2) {
        if (order != f.limit_order || f.exponent != f.limit_exponent) {
            f.gain_limit = highest_gain(order, f.exponent);
            f.limit_order = order;
            f.limit_exponent = f.exponent;
        }
        g = map_lanes(g, [&](double x) { return std::min(x, f.gain_limit); });
    }
    // The order runs on with its state (a new one clears it after this design). Designs between two
    // chunks count as one move.
    if (order == f.settings.order)
        restart_distant_lanes(f, g);
    f.designed_gain = g;

    if (order == 2) {
        f.pole = (1 + g) * (1 - g) / ((1 + g) * (1 + g));
        f.forward = onepole::design(g);
        f.gain = 0.5 - 0.5 * f.pole;
        return;
    }

    // The bilinear images of the Butterworth poles of order N = order / 2, one member of each pair.
    int const n = order / 2;
    pair gain = broadcast<pair>(std::ldexp(1.0, -n)); // the numerators' (1 + 1/z)^N at DC
    for (int i = 0; i < n / 2; ++i) {
        auto const image = butterworth_pole(pair_angle(n, i), g);
        auto& p = f.pairs[static_cast<std::size_t>(i)];
        p.re = image.re;
        p.im = image.im;
        p.ratio = p.re / p.im;
        gain *= (p.re - 1) * (p.re - 1) + p.im * p.im; // 1 / the pair's all-pole gain at DC
    }
    f.gain = gain;
    auto const butterworth = butterworth_qs(n);
    for (int i = 0; i < butterworth.count; ++i) {
        pair const k = broadcast<pair>(1.0 / butterworth.q[static_cast<std::size_t>(i)]);
        pair const a1 = 1 / (1 + g * (g + k));
        f.sections[static_cast<std::size_t>(i)] = {a1, g * a1, g * g * a1};
    }
}

template <unsigned Bands>
double sulvetra_linphase_iir_crossover<Bands>::tail_seconds() const noexcept
{
    double const rate = 1.0 / static_cast<double>(period_);
    double tail = 0.0;
    for (std::size_t k = 0; k < splits_.size(); ++k) {
        auto const& f = splits_[k];
        int const order = f.settings.order;
        // The right lane rings as the left where its coefficients are the left's.
        bool alike = f.forward[0] == f.forward[1];
        for (auto const& c : f.sections)
            alike = alike && c.a1[0] == c.a1[1] && c.a2[0] == c.a2[1];
        double longest = 0.0;
        for (int lane = 0; lane < (alike ? 1 : lane_count<pair>); ++lane) {
            auto& held = held_tails_[k][static_cast<std::size_t>(lane)];
            double ring = order == 2 ? held[0].tpt_onepole(f.forward[lane], rate) : 0.0;
            for (int i = 0; order >= 4 && i < order / 4; ++i) {
                auto const& c = f.sections[static_cast<std::size_t>(i)];
                ring += held[static_cast<std::size_t>(i) + 1].svf(c.a1[lane], c.a2[lane], rate);
            }
            longest = std::max(longest, ring);
        }
        tail += longest;
    }
    return capped_tail(tail);
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::restart_distant_lanes(split_filter& f, pair g) noexcept
{
    std::size_t const b = std::size_t{1} << f.exponent;
    pair* const state = buffer_.data() + f.state;
    for (int side = 0; side < lane_count<pair>; ++side) {
        double const from = lane(f.running_gain, side);
        double const to = lane(g, side);
        if (to <= largest_kept_gain_step * from && from <= largest_kept_gain_step * to)
            continue;
        for (std::size_t i = 0; i < 4 * b + 5; ++i)
            set_lane(state[i], side, 0.0);
    }
}

// A split's new order: its filter state, every remainder and alignment line and the scratch start from
// silence, and the lines take their new lengths.
template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::order_changed(int k) noexcept
{
    auto& changed = splits_[static_cast<std::size_t>(k)];
    std::size_t const b = std::size_t{1} << changed.exponent;
    if (!silent_)
        std::fill_n(buffer_.data() + changed.state, 4 * b + 5, pair{});
    changed.delay = delay_of(changed.settings.order, changed.exponent);

    std::uint32_t later = 0; // the delay of the splits above
    for (int j = splits - 1; j >= 0; --j) {
        auto& f = splits_[static_cast<std::size_t>(j)];
        f.remainder_at = 0;
        f.alignment_at = 0;
        f.alignment_length = later;
        later += f.delay;
    }
    // Every split's lines and the scratch go silent before the next chunk runs: once, however many
    // splits change their order in one hand-over.
    lines_to_clear_ = lines_to_clear_ || !silent_;
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::clear_lines() noexcept
{
    lines_to_clear_ = false;
    for (int j = 0; j < splits; ++j) {
        auto const& f = splits_[static_cast<std::size_t>(j)];
        std::size_t const bj = std::size_t{1} << f.exponent;
        std::fill_n(buffer_.data() + f.remainder, 2 * bj + 2, pair{});
        // The alignment line runs up to the next split's state (the top split has none).
        std::size_t const alignment_end = j + 1 < splits ? splits_[static_cast<std::size_t>(j + 1)].state : f.alignment;
        std::fill_n(buffer_.data() + f.alignment, alignment_end - f.alignment, pair{});
    }
    std::fill_n(buffer_.data(), region * Bands, pair{});
}

// The split's linear-phase low-pass over one chunk, in place, at the running position.
template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::filter(split_filter& f, pair* y, unsigned n) noexcept
{
    pair* const state = buffer_.data() + f.state;
    std::uint32_t const b = std::uint32_t{1} << f.exponent;
    std::uint32_t const p = position_;

    if (f.settings.order == 2) {
        // Reversed pole: stage s adds the input 2^s samples back to p^(2^s) times the present; after
        // e stages, sum over j < B of p^(B-1-j) x[n-j].
        pair q = f.pole;
        for (std::uint32_t k = 1; k < b; k <<= 1) {
            pair* const line = state + (k - 1);
            for (unsigned i = 0; i < n; ++i) {
                pair& slot = line[(p + i) & (k - 1)];
                pair const w = slot;
                slot = y[i];
                y[i] = q * y[i] + w;
            }
            q *= q;
        }
        pair& previous = state[b - 1]; // the numerator 1 + 1/z
        pair& forward = state[b];
        for (unsigned i = 0; i < n; ++i) {
            pair const v = y[i];
            y[i] = v + previous;
            previous = v;
            y[i] = onepole::tick(f.forward, forward, f.gain * y[i]);
        }
        return;
    }

    int const pairs = f.settings.order / 4;
    std::array<pair, chunk> re, im;
    for (int j = 0; j < pairs; ++j) {
        auto const& pole = f.pairs[static_cast<std::size_t>(j)];
        pair* const base = state + 2 * static_cast<std::size_t>(b) * static_cast<std::size_t>(j);
        for (unsigned i = 0; i < n; ++i) {
            re[i] = y[i];
            im[i] = pair{};
        }
        pair qr = pole.re, qi = pole.im;
        for (std::uint32_t k = 1; k < b; k <<= 1) {
            pair* const line = base + 2 * (k - 1);
            for (unsigned i = 0; i < n; ++i) {
                pair* const slot = line + 2 * ((p + i) & (k - 1));
                pair const wr = slot[0], wi = slot[1];
                slot[0] = re[i];
                slot[1] = im[i];
                pair const r = qr * re[i] - qi * im[i] + wr;
                im[i] = qr * im[i] + qi * re[i] + wi;
                re[i] = r;
            }
            pair const r = qr * qr - qi * qi;
            qi = 2 * qr * qi;
            qr = r;
        }
        // Back to real: Im(p^(m+1)) / Im p = Re p^m + (Re p / Im p) Im p^m, the all-pole pair's response.
        pair& first = base[2 * (b - 1)];
        pair& second = base[2 * (b - 1) + 1];
        for (unsigned i = 0; i < n; ++i) {
            pair const v = re[i] + pole.ratio * im[i];
            pair const once = v + first;
            first = v;
            y[i] = once + second;
            second = once;
        }
    }
    pair* const forward = state + 2 * static_cast<std::size_t>(b) * static_cast<std::size_t>(pairs);
    for (unsigned i = 0; i < n; ++i) {
        pair x = f.gain * y[i];
        for (int s = 0; s < pairs; ++s) {
            auto const& c = f.sections[static_cast<std::size_t>(s)];
            x = svf::tick(c.a1, c.a2, c.a3, forward[2 * s], forward[2 * s + 1], x).lp;
        }
        y[i] = x;
    }
}

template <unsigned Bands>
void sulvetra_linphase_iir_crossover<Bands>::process(xspan<float*> outs, xspan<float const*> ins,
                                                     unsigned samples) noexcept
{
    if (lines_to_clear_)
        clear_lines();
    pair* const scratch = buffer_.data();
    pair* const rest = scratch + region * (Bands - 1);
    for (unsigned done = 0; done < samples;) {
        unsigned const n = std::min(chunk, samples - done);
        for (unsigned i = 0; i < n; ++i)
            rest[i] = pair{static_cast<double>(ins[0][done + i]), static_cast<double>(ins[1][done + i])};

        for (int k = 0; k < splits; ++k) {
            auto& f = splits_[static_cast<std::size_t>(k)];
            if (f.settings.order == 0)
                continue;
            pair* const band = scratch + region * static_cast<std::size_t>(k);
            std::copy_n(rest, n, band);
            filter(f, band, n);
            f.running_gain = f.designed_gain;

            // The rest: the input delayed as the band is, less the band.
            pair* const line = scratch + f.remainder;
            for (unsigned i = 0; i < n; ++i) {
                pair const delayed = line[f.remainder_at];
                line[f.remainder_at] = rest[i];
                rest[i] = delayed - band[i];
                f.remainder_at = f.remainder_at + 1 == f.delay ? 0 : f.remainder_at + 1;
            }
            // The band waits for the splits above.
            if (f.alignment_length != 0) {
                pair* const wait = scratch + f.alignment;
                for (unsigned i = 0; i < n; ++i) {
                    std::swap(band[i], wait[f.alignment_at]);
                    f.alignment_at = f.alignment_at + 1 == f.alignment_length ? 0 : f.alignment_at + 1;
                }
            }
        }

        for (unsigned b = 0; b < Bands; ++b)
            write_band(outs, static_cast<int>(b), done, scratch + region * b, n);
        position_ += n;
        done += n;
    }
}

template class sulvetra_linphase_iir_crossover<4u>;

} // namespace qelm
