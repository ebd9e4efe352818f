#pragma once

// The trapezoidal (zero-delay-feedback) filter sections the equalisers, crossovers, modulation effects
// and stereo tools share: the state-variable section, its one-pole companion and the quality factors of
// a Butterworth cascade. Each owner keeps its own coefficients and states, in its own precision and
// lane count, and picks the outputs it combines; these types fix only the arithmetic.
//
// A value `V` is either a plain `float`/`double` (one lane) or a `lanes<T, N>` pack that runs N channels
// through one vector operation, each lane with its own coefficients (lane 0 left, lane 1 right).

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <type_traits>

namespace qelm {

namespace detail {
template <class T, int N>
struct lane_pack {
    static_assert(std::is_floating_point_v<T> && N >= 2 && (N & (N - 1)) == 0, "2, 4, 8 ... lanes of a float type");
    typedef T type __attribute__((vector_size(sizeof(T) * N)));
};
template <class T>
struct lane_pack<T, 1> {
    using type = T;
};

template <class V>
struct lane_traits {
    using scalar = V;
    static constexpr int count = 1;
};
template <class V>
    requires requires(V v) { v[0]; }
struct lane_traits<V> {
    using scalar = std::remove_cvref_t<decltype(V{}[0])>;
    static constexpr int count = static_cast<int>(sizeof(V) / sizeof(scalar));
};
} // namespace detail

// N values of T operated on as one (a compiler vector); T itself for one lane.
template <class T, int N>
using lanes = typename detail::lane_pack<T, N>::type;

template <class V>
using lane_scalar = typename detail::lane_traits<V>::scalar;

template <class V>
inline constexpr int lane_count = detail::lane_traits<V>::count;

// Every lane holding `x`.
template <class V>
constexpr V broadcast(lane_scalar<V> x) noexcept
{
    if constexpr (lane_count<V> == 1)
        return x;
    else
        return V{} + x;
}

template <class V>
constexpr lane_scalar<V> lane(V const& v, int i) noexcept
{
    if constexpr (lane_count<V> == 1)
        return (void)i, v;
    else
        return v[i];
}

template <class V>
constexpr void set_lane(V& v, int i, lane_scalar<V> x) noexcept
{
    if constexpr (lane_count<V> == 1)
        (void)i, v = x;
    else
        v[i] = x;
}

// `f` applied to each lane on its own (for the transcendental functions, which have no vector form here).
template <class V, class F>
V map_lanes(V v, F&& f) noexcept
{
    if constexpr (lane_count<V> == 1) {
        return static_cast<V>(f(v));
    } else {
        for (int i = 0; i < lane_count<V>; ++i)
            v[i] = static_cast<lane_scalar<V>>(f(v[i]));
        return v;
    }
}

// The pre-warped integrator gain of a corner at `hz`: tan(pi f / fs). Equal to tan(w / 2) for the corner
// as an angular frequency w in radians per sample.
inline double tpt_gain(double hz, double sample_rate) noexcept
{
    return std::tan(std::numbers::pi * hz / sample_rate);
}

// The trapezoidal state-variable section. Its tick gives the band-pass (k times it has unity gain at
// the corner) and the low-pass; the high-pass and the mixed responses are formed from those and the
// input: high-pass = x - k bp - lp, mixed = m0 x + m1 bp + m2 lp.
template <class V>
struct tpt_svf {
    struct coefficients {
        V a1{}, a2{}, a3{};
        V k{}; // damping 1/Q, kept for the high-pass output
    };
    // How a response mixes the input, the band-pass and the low-pass.
    struct weights {
        V m0{}, m1{}, m2{};
    };
    // A response: the section's coefficients (designed from its own, possibly shifted, g and k) and the
    // mix of its outputs.
    struct response {
        coefficients c;
        weights m;
    };
    // The two integrator states.
    struct state {
        V s1{}, s2{};
    };
    struct outputs {
        V bp;
        V lp;
    };

    static constexpr coefficients design(V g, V k) noexcept
    {
        V const a1 = V{} + lane_scalar<V>(1) / (1 + g * (g + k));
        V const a2 = g * a1;
        return {a1, a2, g * a2, k};
    }

    static constexpr outputs tick(V a1, V a2, V a3, V& s1, V& s2, V x) noexcept
    {
        V const e = x - s2;
        V const bp = a1 * s1 + a2 * e;
        V const lp = s2 + a2 * s1 + a3 * e;
        s1 = 2 * bp - s1;
        s2 = 2 * lp - s2;
        return {bp, lp};
    }

    static constexpr outputs tick(coefficients const& c, state& s, V x) noexcept
    {
        return tick(c.a1, c.a2, c.a3, s.s1, s.s2, x);
    }

    static constexpr V highpass(V k, V x, outputs o) noexcept { return x - k * o.bp - o.lp; }

    static constexpr V mix(weights const& m, V x, outputs o) noexcept { return m.m0 * x + m.m1 * o.bp + m.m2 * o.lp; }

    // The responses, from the corner's g = tan(pi f / fs), the quality q and, for the boosts and cuts,
    // a = 10^(dB / 40), so that a * a is the linear gain.
    static constexpr response lowpass(V g, V q) noexcept
    {
        return {design(g, 1 / q), {V{}, V{}, broadcast<V>(1)}};
    }
    static constexpr response highpass(V g, V q) noexcept
    {
        V const k = V{} + lane_scalar<V>(1) / q;
        return {design(g, k), {broadcast<V>(1), -k, broadcast<V>(-1)}};
    }
    static constexpr response allpass(V g, V q) noexcept
    {
        V const k = V{} + lane_scalar<V>(1) / q;
        return {design(g, k), {broadcast<V>(1), -2 * k, V{}}};
    }
    // The peak: gain a * a at the corner, narrowing as it boosts.
    static constexpr response bell(V g, V q, V a) noexcept
    {
        V const k = V{} + lane_scalar<V>(1) / (q * a);
        return {design(g, k), {broadcast<V>(1), k * (a * a - 1), V{}}};
    }
    // The bell without its dry part: what the bell adds to the input.
    static constexpr response bell_band(V g, V q, V a) noexcept
    {
        V const k = V{} + lane_scalar<V>(1) / (q * a);
        return {design(g, k), {V{}, k * (a * a - 1), V{}}};
    }
    // Gain a * a below the corner, 1 above; the corner moves down by sqrt(a).
    static response low_shelf(V g, V q, V a) noexcept
    {
        V const k = V{} + lane_scalar<V>(1) / q;
        V const root = map_lanes(a, [](auto x) { return std::sqrt(x); });
        return {design(g / root, k), {broadcast<V>(1), k * (a - 1), a * a - 1}};
    }
    // Gain 1 below the corner, a * a above; the corner moves up by sqrt(a).
    static response high_shelf(V g, V q, V a) noexcept
    {
        V const k = V{} + lane_scalar<V>(1) / q;
        V const root = map_lanes(a, [](auto x) { return std::sqrt(x); });
        return {design(g * root, k), {a * a, k * (1 - a) * a, 1 - a * a}};
    }
};

// The trapezoidal one-pole: G = g / (1 + g); low-pass from the tick, high-pass x - lp, all-pass 2 lp - x.
template <class V>
struct tpt_onepole {
    static constexpr V design(V g) noexcept { return g / (1 + g); }

    static constexpr V tick(V G, V& s, V x) noexcept
    {
        V const v = (x - s) * G;
        V const lp = s + v;
        s = lp + v;
        return lp;
    }

    static constexpr V highpass(V x, V lp) noexcept { return x - lp; }
    static constexpr V allpass(V x, V lp) noexcept { return 2 * lp - x; }
};

// The qualities of the second-order sections of a Butterworth cascade of `order`, rising, and whether
// a first-order section completes it (odd orders; it runs at the same corner).
struct butterworth_sections {
    static constexpr int max_order = 16;

    std::array<double, max_order / 2> q{};
    int count = 0;
    bool first_order = false;
};

// The poles of an order-N Butterworth lie pi/N apart, starting half a step off the real axis for even
// N and on it (the first-order section) for odd N; a pole pair at angle t from the real axis has
// Q = 1 / (2 cos t). The step pi/N is taken in double and the angles, cosines and quotients are
// carried in extended precision, each Q rounded to double once; the double step leaves the Q of the
// pair nearest the imaginary axis a few ulps from the exact one (order 2 gives 1/sqrt(2) one ulp low),
// and every cascade built on these values gets the same bits. Orders outside 1 .. max_order are held
// at the ends.
inline butterworth_sections butterworth_qs(int order) noexcept
{
    int const n = order < 1 ? 1 : order > butterworth_sections::max_order ? butterworth_sections::max_order : order;
    butterworth_sections out;
    out.count = n / 2;
    out.first_order = (n & 1) != 0;
    long double const step = std::numbers::pi / static_cast<double>(n);
    long double angle = out.first_order ? step : step / 2;
    for (int i = 0; i < out.count; ++i, angle += step)
        out.q[static_cast<std::size_t>(i)] = static_cast<double>(0.5L / std::cos(angle));
    return out;
}

} // namespace qelm
