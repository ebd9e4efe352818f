#include "effects/eq/eq4x.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm {

namespace {

using value = eq4x::value;
using svf = tpt_svf<value>;
using onepole = tpt_onepole<value>;
using coefficients = std::array<value, eq4x::coefficient_slots>;
using states = std::array<value, eq4x::state_slots>;

constexpr double pi = std::numbers::pi;
constexpr double glide_radians_per_second = 314.1592653589793; // 2 pi 50 Hz
constexpr double db_to_a = 0.05756462732485115;                 // ln 10 / 40: A = 10^(dB / 40)
constexpr double db_to_gain = 0.1151292546497023;               // ln 10 / 20
// A lane corner at or beyond half the running rate has no meaning and turns tan(pi f / fs) negative,
// which makes a section diverge; every corner stays at or below this share of the rate.
constexpr double highest_corner_share = 0.49;
constexpr double presence_lowest_hz = 3100.0;
constexpr double presence_highest_hz = 18500.0;

enum class route { both, left, right, mid, side };

// Which signal each band filters, per topology. "L:1-3, R:2-4" and "M:1-3, S:2-4" give bands 1 and 3
// the second-named route and bands 2 and 4 the first.
constexpr route routes[eq4x::topology_count][eq4x::band_count] = {
    {route::both, route::both, route::both, route::both},     // "Stereo"
    {route::left, route::left, route::left, route::left},     // "L"
    {route::right, route::right, route::right, route::right}, // "R"
    {route::right, route::left, route::right, route::left},   // "L:1-3, R:2-4"
    {route::mid, route::mid, route::mid, route::mid},         // "M"
    {route::side, route::side, route::side, route::side},     // "S"
    {route::side, route::mid, route::side, route::mid},       // "M:1-3, S:2-4"
    {route::left, route::right, route::mid, route::side},     // "1L, 2R, 3M, 4S"
};

void put(coefficients& c, int at, svf::response const& r) noexcept
{
    c[at] = r.c.a1;
    c[at + 1] = r.c.a2;
    c[at + 2] = r.c.a3;
    c[at + 3] = r.m.m0;
    c[at + 4] = r.m.m1;
    c[at + 5] = r.m.m2;
}

// The presence biquad of one lane: b0, b1, b2, d1, d2 for y = b0 x + b1 x1 + b2 x2 + d1 y1 + d2 y2.
std::array<double, 5> presence_design(double corner_hz, double period, double gain, double shape, double cut_boost) noexcept
{
    double const a = std::tan(pi * corner_hz * period - pi / 4.0);
    double const a2 = a * a;
    double const cs = 1.0 - a2 * a2;
    double const sn = (1.0 + a2 * a2) * shape;
    double const mag = std::sqrt(sn * sn + cs * cs);
    double const delta = std::atan2(sn, cs);
    // Taken only where defined, so that a detuned lane never gets an undefined coefficient.
    double const asnd = mag <= 1.0 ? std::asin(mag) : 0.0;
    double const theta = pi / 2.0 - (asnd + delta) / 2.0;
    double const tmp = (asnd - delta) / 2.0;
    double const angle = tmp > 0.0 && tmp < theta ? tmp : theta;
    double const cot = 1.0 / std::tan(angle);
    double const g2 = gain * gain;
    double const f2 = cut_boost * cut_boost;
    double const alphad = g2 != f2 ? std::sqrt(cot * cot * (f2 - 1.0) / (g2 - f2)) : cot;
    double const m = (1.0 - a2) * alphad;
    double const d = m + 1.0 + a2;
    return {(gain * m + 1.0 + a2) / d, 4.0 * a / d, (1.0 + a2 - gain * m) / d, -4.0 * a / d, (m - 1.0 - a2) / d};
}

// How long one band's design rings, on one lane: each kernel's sections in the slots its design fills.
// A band's ring at the slower of its gliding coefficients `c` and its designed ones `d`.
double band_ring(std::int32_t type, int order, coefficients const& c, coefficients const& d, int lane, double rate,
                 eq4x::section_tails& held) noexcept
{
    auto const section = [&](int at) {
        return held[at].svf(c[at][lane], c[at + 1][lane], d[at][lane], d[at + 1][lane], rate);
    };
    auto const one_pole = [&] { return held[0].tpt_onepole(c[0][lane], d[0][lane], rate); };
    switch (type) {
    case eq4x::peak:
    case eq4x::low_shelf:
    case eq4x::high_shelf:
    case eq4x::allpass:
    case eq4x::peak_bp: return section(0);
    case eq4x::tilt: return section(0) + section(6);
    case eq4x::butterworth_lp:
    case eq4x::butterworth_hp: {
        int const stride = type == eq4x::butterworth_hp ? 4 : 3;
        bool const odd = (order & 1) != 0;
        double ring = odd ? one_pole() : 0.0;
        for (int i = 0, at = odd ? 1 : 0; i < order / 2; ++i, at += stride)
            ring += section(at);
        return ring;
    }
    // y = b0 x + b1 x1 + b2 x2 + d1 y1 + d2 y2.
    case eq4x::presence_high_shelf: return held[3].biquad(-c[3][lane], -c[4][lane], -d[3][lane], -d[4][lane], rate);
    case eq4x::allpass_1pole: return one_pole();
    default: return 0.0;
    }
}

// The per-sample filters, each holding its coefficients and states in registers over a sub-block.
struct mixed_kernel {
    value a1, a2, a3;
    svf::weights m;
    value s1, s2;

    mixed_kernel(coefficients const& c, states const& s, int at = 0, int state_at = 0) noexcept
        : a1(c[at]), a2(c[at + 1]), a3(c[at + 2]), m{c[at + 3], c[at + 4], c[at + 5]}, s1(s[state_at]), s2(s[state_at + 1])
    {
    }
    value operator()(value x) noexcept { return svf::mix(m, x, svf::tick(a1, a2, a3, s1, s2, x)); }
    void save(states& s, int state_at = 0) const noexcept
    {
        s[state_at] = s1;
        s[state_at + 1] = s2;
    }
};

struct tilt_kernel {
    mixed_kernel low, high;

    tilt_kernel(coefficients const& c, states const& s) noexcept : low(c, s, 0, 0), high(c, s, 6, 2) {}
    value operator()(value x) noexcept { return high(low(x)); }
    void save(states& s) const noexcept
    {
        low.save(s, 0);
        high.save(s, 2);
    }
};

// Odd orders run the one-pole first, then the sections by rising Q; each stage feeds the next.
template <int Order, bool High>
struct butterworth_kernel {
    static constexpr bool odd = (Order & 1) != 0;
    static constexpr int sections = Order / 2;
    static constexpr int stride = High ? 4 : 3; // the high-pass keeps k beside a1..a3

    value G{};
    value a1[sections > 0 ? sections : 1], a2[sections > 0 ? sections : 1], a3[sections > 0 ? sections : 1];
    value k[sections > 0 ? sections : 1];
    value s[eq4x::state_slots];

    butterworth_kernel(coefficients const& c, states const& st) noexcept
    {
        int at = 0;
        if constexpr (odd)
            G = c[at++];
        for (int i = 0; i < sections; ++i, at += stride) {
            a1[i] = c[at];
            a2[i] = c[at + 1];
            a3[i] = c[at + 2];
            if constexpr (High)
                k[i] = c[at + 3];
        }
        for (int i = 0; i < eq4x::state_slots; ++i)
            s[i] = st[i];
    }
    value operator()(value x) noexcept
    {
        int at = 0;
        if constexpr (odd) {
            value const lp = onepole::tick(G, s[0], x);
            x = High ? onepole::highpass(x, lp) : lp;
            at = 1;
        }
        for (int i = 0; i < sections; ++i, at += 2) {
            auto const o = svf::tick(a1[i], a2[i], a3[i], s[at], s[at + 1], x);
            x = High ? svf::highpass(k[i], x, o) : o.lp;
        }
        return x;
    }
    void save(states& st) const noexcept
    {
        for (int i = 0; i < eq4x::state_slots; ++i)
            st[i] = s[i];
    }
};

struct presence_kernel {
    value b0, b1, b2, d1, d2;
    value y1, y2, x1, x2;

    presence_kernel(coefficients const& c, states const& s) noexcept
        : b0(c[0]), b1(c[1]), b2(c[2]), d1(c[3]), d2(c[4]), y1(s[0]), y2(s[1]), x1(s[2]), x2(s[3])
    {
    }
    value operator()(value x) noexcept
    {
        value const y = b0 * x + b1 * x1 + b2 * x2 + d1 * y1 + d2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void save(states& s) const noexcept
    {
        s[0] = y1;
        s[1] = y2;
        s[2] = x1;
        s[3] = x2;
    }
};

struct allpass_1pole_kernel {
    value G, s;

    allpass_1pole_kernel(coefficients const& c, states const& st) noexcept : G(c[0]), s(st[0]) {}
    value operator()(value x) noexcept { return onepole::allpass(x, onepole::tick(G, s, x)); }
    void save(states& st) const noexcept { st[0] = s; }
};

// One sub-block through a band: the route splits each sample into the pair the filter sees and the
// pair added back after it; mid and side are formed in single precision.
template <route R, class Kernel>
void filter_route(Kernel& kernel, float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i) {
        float const l = in_l[i];
        float const r = in_r[i];
        value y;
        if constexpr (R == route::both) {
            y = kernel(value{l, r});
        } else if constexpr (R == route::left) {
            y = kernel(value{l, 0.0}) + value{0.0, r};
        } else if constexpr (R == route::right) {
            y = kernel(value{0.0, r}) + value{l, 0.0};
        } else {
            float const mid = (l + r) * 0.5f;
            float const side = (l - r) * 0.5f;
            if constexpr (R == route::mid)
                y = kernel(value{mid, mid}) + value{side, -side};
            else
                y = kernel(value{side, -side}) + value{mid, mid};
        }
        out_l[i] = static_cast<float>(y[0]);
        out_r[i] = static_cast<float>(y[1]);
    }
}

template <class Kernel>
void filter_sub_block(Kernel kernel, states& s, route r, float* out_l, float* out_r, float const* in_l,
                      float const* in_r, unsigned n) noexcept
{
    switch (r) {
    case route::both: filter_route<route::both>(kernel, out_l, out_r, in_l, in_r, n); break;
    case route::left: filter_route<route::left>(kernel, out_l, out_r, in_l, in_r, n); break;
    case route::right: filter_route<route::right>(kernel, out_l, out_r, in_l, in_r, n); break;
    case route::mid: filter_route<route::mid>(kernel, out_l, out_r, in_l, in_r, n); break;
    case route::side: filter_route<route::side>(kernel, out_l, out_r, in_l, in_r, n); break;
    }
    kernel.save(s);
}

template <bool High>
void filter_butterworth(int order, coefficients const& c, states& s, route r, float* out_l, float* out_r,
                        float const* in_l, float const* in_r, unsigned n) noexcept
{
    switch (order) {
    case 1: filter_sub_block(butterworth_kernel<1, High>(c, s), s, r, out_l, out_r, in_l, in_r, n); break;
    case 2: filter_sub_block(butterworth_kernel<2, High>(c, s), s, r, out_l, out_r, in_l, in_r, n); break;
    case 3: filter_sub_block(butterworth_kernel<3, High>(c, s), s, r, out_l, out_r, in_l, in_r, n); break;
    case 4: filter_sub_block(butterworth_kernel<4, High>(c, s), s, r, out_l, out_r, in_l, in_r, n); break;
    case 5: filter_sub_block(butterworth_kernel<5, High>(c, s), s, r, out_l, out_r, in_l, in_r, n); break;
    default: filter_sub_block(butterworth_kernel<6, High>(c, s), s, r, out_l, out_r, in_l, in_r, n); break;
    }
}

} // namespace

void eq4x::band_record::deliver_type(std::int32_t index) noexcept
{
    std::int32_t const fresh = index >= 0 && index < band_type_count ? index : off;
    if (fresh != type) {
        type = fresh;
        changed = restart = true;
    }
}

void eq4x::band_record::deliver_q(float quality) noexcept
{
    bool const ordered = q == q && quality == quality; // a NaN never counts as a change
    if (type == butterworth_lp || type == butterworth_hp) {
        if (ordered && butterworth_order(quality) != butterworth_order(q))
            changed = restart = true;
    } else if (q < quality || q > quality) {
        changed = true;
    }
    q = quality;
}

void eq4x::band_record::deliver_tolerance(float parameter) noexcept
{
    deliver_value(tolerance, static_cast<float>(static_cast<double>(parameter) * 0.02));
}

int eq4x::butterworth_order(float q) noexcept
{
    return std::clamp(truncate_to_int(q), 1, 6);
}

void eq4x::deliver_topology(std::int32_t index) noexcept
{
    if (index >= 0 && index < topology_count)
        topology = index;
}

void eq4x::reset(plugin_context& context) noexcept
{
    period_ = 1.0f / static_cast<float>(context.get_sample_rate());
    for (auto& b : bands)
        b = band_record{};
    glide_ = std::exp(-glide_radians_per_second * static_cast<double>(period_));
    // Every band that is on is restarted by the deliveries that follow a reset; clearing here as well
    // keeps no state a garbage input left behind.
    state_ = {};
}

double eq4x::highest_corner_hz() const noexcept
{
    return highest_corner_share / static_cast<double>(period_);
}

void eq4x::update_band(int index) noexcept
{
    auto& b = bands[index];
    auto& target = target_[index];
    double const period = period_;
    double const limit = highest_corner_hz();

    double hz = 440.0 * std::exp2(static_cast<double>(b.note) / 12.0 - 5.75);
    if (hz < convert::lowest_note_hz)
        hz = 0.0;
    double const corner[2] = {std::min(hz, limit),
                              std::min(hz * static_cast<double>(std::exp2(b.tolerance)), limit)};
    double const q_left = b.q;
    double const q_right = q_left + q_left * static_cast<double>(b.tolerance) * 0.05;
    double const db = b.gain_db;
    double const a = std::exp(db * db_to_a);
    value const g{std::tan(pi * period * corner[0]), std::tan(pi * period * corner[1])};
    value const q{q_left, q_right};
    value const a_lanes = broadcast<value>(a);

    switch (b.type) {
    case off:
        state_[index] = {};
        used_slots_[index] = 0;
        break;
    case peak: put(target, 0, svf::bell(g, q, a_lanes)); used_slots_[index] = 6; break;
    case low_shelf: put(target, 0, svf::low_shelf(g, q, a_lanes)); used_slots_[index] = 6; break;
    case high_shelf: put(target, 0, svf::high_shelf(g, q, a_lanes)); used_slots_[index] = 6; break;
    case allpass: put(target, 0, svf::allpass(g, q)); used_slots_[index] = 6; break;
    case peak_bp: put(target, 0, svf::bell_band(g, q, a_lanes)); used_slots_[index] = 6; break;
    case butterworth_lp:
    case butterworth_hp: {
        bool const high = b.type == butterworth_hp;
        int const order = butterworth_order(b.q);
        auto const qs = butterworth_qs(order);
        int at = 0;
        if (qs.first_order)
            target[at++] = onepole::design(g);
        for (int i = 0; i < qs.count; ++i) {
            // The detune moves only the corner; every lane shares the cascade's damping.
            auto const c = svf::design(g, broadcast<value>(1.0 / qs.q[static_cast<std::size_t>(i)]));
            target[at++] = c.a1;
            target[at++] = c.a2;
            target[at++] = c.a3;
            if (high)
                target[at++] = c.k;
        }
        order_[index] = order;
        used_slots_[index] = at;
        break;
    }
    case tilt:
        put(target, 0, svf::low_shelf(g, q, a_lanes));
        put(target, 6, svf::high_shelf(g, q, broadcast<value>(std::exp(-db * db_to_a))));
        used_slots_[index] = 12;
        break;
    case presence_high_shelf: {
        double const gain = std::exp(db_to_gain * db);
        double const cut_boost = std::abs(db) < 6.0 ? std::sqrt(gain)
                                 : gain <= 1.0      ? gain * 1.4142135623730951
                                                    : gain * 0.7071067811865475;
        // The shape follows the left lane's Q in both lanes.
        double const shape = std::tan(2.513274122871835 - 0.10367255756846319 * q_left);
        for (int lane = 0; lane < 2; ++lane) {
            double const fc = std::min(std::clamp(corner[lane], presence_lowest_hz, presence_highest_hz), limit);
            auto const c = presence_design(fc, period, gain, shape, cut_boost);
            for (int i = 0; i < 5; ++i)
                target[i][lane] = c[static_cast<std::size_t>(i)];
        }
        used_slots_[index] = 5;
        break;
    }
    case allpass_1pole:
        target[0] = onepole::design(g);
        used_slots_[index] = 1;
        break;
    default: break;
    }

    if (b.restart) {
        state_[index] = {};
        running_[index] = target;
    }
    b.changed = b.restart = false;
}

double eq4x::tail_seconds() const noexcept
{
    double const rate = 1.0 / static_cast<double>(period_);
    double tail = 0.0;
    for (int band = 0; band < band_count; ++band) {
        if (bands[band].type == off)
            continue;
        // The right lane rings as the left where no tolerance detunes it.
        auto const& c = running_[band];
        auto const& d = target_[band];
        bool alike = true;
        for (int slot = 0; slot < used_slots_[band]; ++slot)
            alike = alike && c[slot][0] == c[slot][1] && d[slot][0] == d[slot][1];
        double longest = 0.0;
        for (int lane = 0; lane < (alike ? 1 : lane_count<value>); ++lane)
            longest = std::max(longest, band_ring(bands[band].type, order_[band], c, d, lane, rate, held_tails_[band][lane]));
        tail += longest;
    }
    return capped_tail(tail);
}

// Each running coefficient takes one step of the 50 Hz one-pole per sample of the sub-block, all
// before it runs. Slots the design leaves unused are skipped: nothing reads them before the next
// restart overwrites them.
void eq4x::glide(int band, unsigned steps) noexcept
{
    auto& running = running_[band];
    auto const& target = target_[band];
    int const used = used_slots_[band];
    double const a = glide_;
    value pull[coefficient_slots];
    for (int j = 0; j < used; ++j)
        pull[j] = (1.0 - a) * target[j];
    for (unsigned step = 0; step < steps; ++step)
        for (int j = 0; j < used; ++j)
            running[j] = a * running[j] + pull[j];
}

void eq4x::run_band(int band, float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    route const r = routes[topology][band];
    auto& s = state_[band];
    for (unsigned done = 0; done < n;) {
        unsigned const m = std::min(n - done, sub_block);
        glide(band, m);
        auto const& c = running_[band];
        float* const ol = out_l + done;
        float* const orr = out_r + done;
        float const* const il = in_l + done;
        float const* const ir = in_r + done;
        switch (bands[band].type) {
        case peak:
        case low_shelf:
        case high_shelf:
        case allpass:
        case peak_bp: filter_sub_block(mixed_kernel(c, s), s, r, ol, orr, il, ir, m); break;
        case butterworth_lp: filter_butterworth<false>(order_[band], c, s, r, ol, orr, il, ir, m); break;
        case butterworth_hp: filter_butterworth<true>(order_[band], c, s, r, ol, orr, il, ir, m); break;
        case tilt: filter_sub_block(tilt_kernel(c, s), s, r, ol, orr, il, ir, m); break;
        case presence_high_shelf: filter_sub_block(presence_kernel(c, s), s, r, ol, orr, il, ir, m); break;
        case allpass_1pole: filter_sub_block(allpass_1pole_kernel(c, s), s, r, ol, orr, il, ir, m); break;
        default: break;
        }
        done += m;
    }
}

void eq4x::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    bool any = false;
    for (int band = 0; band < band_count; ++band) {
        if (bands[band].changed)
            update_band(band);
        if (bands[band].type == off)
            continue;
        // The first band that is on reads the inputs; every later one works on the outputs in place.
        run_band(band, outs[0], outs[1], in_l, in_r, samples);
        in_l = outs[0];
        in_r = outs[1];
        any = true;
    }
    if (!any) {
        if (outs[0] != ins[0])
            std::copy_n(ins[0], samples, outs[0]);
        if (outs[1] != ins[1])
            std::copy_n(ins[1], samples, outs[1]);
    }
}

} // namespace qelm
