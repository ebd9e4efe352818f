#include "effects/eq/filter2x.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelm {

namespace {

using value = filter2x::value;
using coefficients = std::array<value, filter2x::coefficient_slots>;
using states = std::array<value, filter2x::state_slots>;

constexpr double pi = std::numbers::pi;
constexpr double glide_radians_per_second = 78.53981633974483;     // 2 pi 12.5 Hz
constexpr double highpass_radians_per_second = 6.283185307179586;  // 2 pi 1 Hz
constexpr float db_to_gain_float = 0.115129254758358f;
constexpr double lowest_hz = 19.999999589419854;
constexpr double highest_hz = 20000.001060352057;
constexpr double stage_scale = 19.23076923076923; // the ladders' stages run at 0.052 of the signal
constexpr double tolerance = 1e-8;
constexpr int k35_iterations = 6;
// What the search may spend for each sample a call processes, in multiply-adds: a few percent of what
// the bands cost the sample. In blocks of 128, a K35 band's bound is found within two, a 4-pole
// ladder's two lanes of 14 states on both bands within some 530.
constexpr long tail_budget_per_sample = 4;
constexpr int steiner_iterations = 26;

constexpr double k35_warp = 3.2986722862692823;     // 1.05 pi
constexpr double steiner_warp = 3.463605900582747;  // 1.1025 pi
// The caps were chosen for running rates of 44.1 kHz and up; below, the K35 and Steiner pre-warps
// would pass a quarter turn and the band would blow up, and a ladder's stages wind up and drift. Each
// model's argument is held at most at what its cap gives at 44.1 kHz.
constexpr double k35_highest_argument = k35_warp * 14000.0 / 44100.0;
constexpr double steiner_highest_argument = steiner_warp * 14000.0 / 44100.0;
constexpr double ladder_highest_argument = pi * 5500.0 / 44100.0;

typedef std::int64_t lane_bits __attribute__((vector_size(sizeof(value))));
constexpr std::int64_t negative_zero = std::numeric_limits<std::int64_t>::min(); // the bits of -0.0

// std::abs, std::min, std::max and std::clamp lane by lane, in vector operations that pick the same
// operand in every case (NaN and signed zeros included).
inline value vabs(value v) noexcept
{
    return std::bit_cast<value>(std::bit_cast<lane_bits>(v) & 0x7fffffffffffffff);
}
// minpd(x, y) is (x < y ? x : y) and maxpd(x, y) is (x > y ? x : y) in every case, so with the
// operands swapped they are std::min and std::max exactly, in one instruction each.
inline value vmin(value a, value b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_pd(b, a);
#else
    return b < a ? b : a;
#endif
}
inline value vmax(value a, value b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd(b, a);
#else
    return a < b ? b : a;
#endif
}
// std::clamp(v, low, high): equal to the maximum of low and the minimum of v and high whenever low <= high
// (the Newton bounds are p -/+ 2.02 g with g > 0) and also when either bound is NaN.
inline value vclamp(value v, value low, value high) noexcept
{
    return vmax(vmin(v, high), low);
}
inline value broadcast(double x) noexcept
{
    return value{x, x};
}

// A rational saturator close to tanh (it reaches about 1.008); its slope is taken as 1 - T(x)^2.
inline value saturate(value x) noexcept
{
    value const ax = vabs(x);
    value const num = x * (2.45550750702956 + 2.45550750702956 * ax + (0.893229853513558 + 0.821226666969744 * ax) * x * x);
    value const den = 2.44506634652299 + (2.44506634652299 + x * x) * vabs(x + 0.814642734961073 * x * ax);
    return num / den;
}

struct clip {
    static value apply(value x) noexcept { return vmin(vmax(x, broadcast(-1.0)), broadcast(1.0)); }
    static value slope(value x) noexcept
    {
        return (x >= -1.0) & (x <= 1.0) ? broadcast(1.0) : broadcast(0.0);
    }
};

// Lane by lane, x <= 0 ? std::max(0.25 x, -1) : std::min(x, 1); a NaN takes the second branch and
// stays NaN.
struct asymmetric_clip {
    static value apply(value x) noexcept
    {
        return x <= 0.0 ? vmax(0.25 * x, broadcast(-1.0)) : vmin(x, broadcast(1.0));
    }
    static value slope(value x) noexcept
    {
        value const below = (x >= -4.0) ? broadcast(0.25) : broadcast(0.0);
        value const above = (x <= 1.0) ? broadcast(1.0) : broadcast(0.0);
        return x <= 0.0 ? below : above;
    }
};

// Negative arguments of the asymmetric K35's first stage are damped to 0.6 (a NaN takes the damped
// side, where it stays NaN).
inline value damp(value x) noexcept
{
    return x >= 0.0 ? x : 0.6 * x;
}
inline value damp_slope(value x) noexcept
{
    return x >= 0.0 ? broadcast(1.0) : broadcast(0.6);
}

// Whether any lane, or every lane, of a comparison holds, in one branch.
inline int lane_signs(lane_bits m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd(std::bit_cast<value>(m));
#else
    return (m[0] < 0 ? 1 : 0) | (m[1] < 0 ? 2 : 0);
#endif
}
inline bool any_lane(lane_bits m) noexcept
{
    return lane_signs(m) != 0;
}
inline bool all_lanes(lane_bits m) noexcept
{
    return lane_signs(m) == 3;
}

// Whether any lane is singular (|det| not above the floor, NaN included) or has an iterate beyond its
// bounds (a NaN iterate counts as inside), taken in one mask and one branch.
inline bool any_unbounded(value det, value next1, value low1, value high1, value next2, value low2, value high2) noexcept
{
#if defined(__SSE2__)
    __m128d m = _mm_cmpngt_pd(vabs(det), _mm_set1_pd(1e-300));
    m = _mm_or_pd(m, _mm_cmplt_pd(high1, next1));
    m = _mm_or_pd(m, _mm_cmplt_pd(next1, low1));
    m = _mm_or_pd(m, _mm_cmplt_pd(high2, next2));
    m = _mm_or_pd(m, _mm_cmplt_pd(next2, low2));
    return _mm_movemask_pd(m) != 0;
#else
    return any_lane(~(vabs(det) > 1e-300) | (high1 < next1) | (next1 < low1) | (high2 < next2) | (next2 < low2));
#endif
}

// <= is false for NaN: a NaN residual never counts as settled.
inline bool settled(value r1, value r2) noexcept
{
    value const e = vabs(r1) + vabs(r2);
    return all_lanes(e <= tolerance);
}

// The K35 pair of trapezoidal stages, s = p + g (T(arg(s, u)) + T(arg(p, u))), solved for (s1, s2) by
// Newton's method, both lanes sharing one iteration count. Every response has the same dependence of
// its arguments on the states: stage 1 falls with s1 and with the feedback, stage 2 rises with s1,
// falls with s2 and rises with the feedback; only the input terms and the feedback's argument differ.
template <class Clip, bool Asymmetric, filter2x::response R>
struct k35_kernel {
    static constexpr bool damped = Asymmetric && (R == filter2x::lowpass || R == filter2x::bandpass);
    // The plain K35 feeds back less in its high-pass and band-pass responses.
    static constexpr double share = Asymmetric ? 1.0 : R == filter2x::highpass ? 0.85 : R == filter2x::bandpass ? 0.95 : 1.0;

    value g, k; // k: the feedback gain, the resonance's 2 r times the response's share
    value s1, s2;

    // The feedback's argument and the two stage arguments for states (a, b).
    struct arguments {
        value fb_in, fb, a1, a2;
    };
    arguments at(value a, value b, value u) const noexcept
    {
        arguments r;
        r.fb_in = R == filter2x::highpass ? k * (b + u) : k * b;
        r.fb = Clip::apply(r.fb_in);
        stages(r, a, b, u);
        return r;
    }
    void stages(arguments& r, value a, value b, value u) const noexcept
    {
        switch (R) {
        case filter2x::lowpass:
            r.a1 = u - a - r.fb;
            r.a2 = a - b + r.fb;
            break;
        case filter2x::highpass:
            r.a1 = -(a + r.fb);
            r.a2 = a - (b + u) + r.fb;
            break;
        default:
            r.a1 = -(a + u + r.fb);
            r.a2 = a + u - b + r.fb;
            break;
        }
        if constexpr (damped)
            r.a1 = damp(r.a1);
    }

    // Outside the high-pass the feedback term depends on the states alone, and in the low-pass so does
    // stage 2's argument: the last solve's final evaluation, at the states it left, is then this
    // sample's evaluation at the previous states, term for term. `prime` makes it for the first sample.
    static constexpr bool carries_feedback = R != filter2x::highpass;
    static constexpr bool carries_stage2 = R == filter2x::lowpass;
    arguments last{};
    value last_t2{};

    void prime() noexcept
    {
        if constexpr (carries_feedback) {
            last.fb_in = k * s2;
            last.fb = Clip::apply(last.fb_in);
        }
        if constexpr (carries_stage2)
            last_t2 = saturate(s1 - s2 + last.fb);
    }

    // One sample's solve: the previous states, the saturations there, the bounds' reach, and the
    // iterate with its arguments, its saturations and its residuals.
    struct solve {
        value u, p1, p2, c1, c2, reach, x1, x2, t1, t2, r1, r2;
        arguments now;
    };

    solve begin(value u) const noexcept
    {
        solve s;
        s.u = u;
        s.p1 = s1;
        s.p2 = s2;
        arguments before;
        if constexpr (carries_feedback) {
            before.fb_in = last.fb_in;
            before.fb = last.fb;
            stages(before, s.p1, s.p2, u);
        } else {
            before = at(s.p1, s.p2, u);
        }
        s.c1 = saturate(before.a1);
        s.c2 = carries_stage2 ? last_t2 : saturate(before.a2);
        // The solution lies within 2.02 g of the previous states (|T| < 1.01): iterates are held there,
        // so that a nearly singular step cannot throw them far.
        s.reach = 2.02 * g;
        // The first iterate is the previous state itself, whose saturations are already at hand.
        s.x1 = s.p1;
        s.x2 = s.p2;
        s.now = before;
        s.t1 = s.c1;
        s.t2 = s.c2;
        return s;
    }

    // The residuals at the iterate; whether iteration i stops the solve.
    bool stops(solve& s, int i) const noexcept
    {
        s.r1 = s.x1 - s.p1 - g * (s.t1 + s.c1);
        s.r2 = s.x2 - s.p2 - g * (s.t2 + s.c2);
        return settled(s.r1, s.r2) || i == k35_iterations;
    }

    void step(solve& s) const noexcept
    {
        value d1 = g * (1.0 - s.t1 * s.t1);
        if constexpr (damped)
            d1 = d1 * damp_slope(s.now.a1); // damping keeps the sign, so the damped argument tells the side
        value const d2 = g * (1.0 - s.t2 * s.t2);
        value const fbd = k * Clip::slope(s.now.fb_in);
        // Jacobian of (r1, r2) over (x1, x2).
        value const j11 = 1.0 + d1;
        value const j12 = d1 * fbd;
        value const j21 = -d2;
        value const j22 = 1.0 + d2 * (1.0 - fbd);
        value const det = j11 * j22 - j12 * j21;
        // x2 reaches the next evaluation on the longer path (through the feedback term), and stage
        // 2's slope on the longer path to the next Jacobian: their divisions are issued first.
        value const step2 = (j11 * s.r2 - j21 * s.r1) / det;
        value const step1 = (s.r1 * j22 - j12 * s.r2) / det;
        value const next1 = s.x1 - step1;
        value const next2 = s.x2 - step2;
        // Where every lane is solvable and neither step leaves the bounds (a NaN counts as inside,
        // as the bounds pass it through), the bounded iterates are the steps' own: the next
        // evaluation then need not wait for the bounds, and the costlier path is seldom taken.
        value const low1 = s.p1 - s.reach, high1 = s.p1 + s.reach, low2 = s.p2 - s.reach, high2 = s.p2 + s.reach;
        if (!any_unbounded(det, next1, low1, high1, next2, low2, high2)) [[likely]] {
            s.x1 = next1;
            s.x2 = next2;
        } else {
            // A lane whose Jacobian is (nearly) singular keeps its iterate.
            auto const solvable = vabs(det) > 1e-300;
            s.x1 = solvable ? vclamp(next1, low1, high1) : s.x1;
            s.x2 = solvable ? vclamp(next2, low2, high2) : s.x2;
        }
        s.now = at(s.x1, s.x2, s.u);
        s.t2 = saturate(s.now.a2);
        s.t1 = saturate(s.now.a1);
    }

    value finish(solve const& s) noexcept
    {
        s1 = s.x1;
        s2 = s.x2;
        last = s.now;
        last_t2 = s.t2;
        switch (R) {
        case filter2x::highpass: return s.u + s.x2;
        case filter2x::bandreject: return s.u - s.x2;
        default: return s.x2;
        }
    }

    value operator()(value u) noexcept
    {
        solve s = begin(u);
        // Unrolled, each iteration keeps its own registers and constants instead of moving them
        // around the loop; the bound is never reached before the stop rule ends it.
#pragma GCC unroll 8
        for (int i = 0; i <= k35_iterations; ++i) {
            if (stops(s, i))
                break;
            step(s);
        }
        return finish(s);
    }
};

// The Steiner network: states q0 (the previous input), q1, q2 (the previous solution Y, X), the
// clipped feedback solved implicitly by Newton's method.
template <class Clip>
struct steiner_kernel {
    value g, k, c2, c3, c4, c5, c6, c7;
    value q0, q1, q2;

    // One sample's solve: the terms fixed by the input and the last states, the iterate (y, x), and
    // the clip's argument and the residuals at the iterate.
    struct solve {
        value u, k1, hu, e, l, j, y, x, arg, r1, r2;
    };

    solve begin(value u) const noexcept
    {
        solve s;
        s.u = u;
        s.k1 = k + 1.0;
        value const hb = c6 * q0 + q1;
        s.hu = c6 * u;
        s.e = (c4 - 4.0 * c5) * q0 + hb + (c4 + c6) * u;
        s.l = Clip::apply(s.k1 * hb) + q2;
        s.j = 2.0 * c5 * q0 - hb + s.l;
        value const w = u + q0;
        s.y = (q1 - c2 * q1 + ((c4 - c6) * w - q1) * c3 + (2.0 * q2 + (c5 - c6) * w) * g) * c7;
        s.x = (q2 - c3 * q2 + w * (c3 + g) * (c4 - c5) + (q2 - 2.0 * q1 + (c5 - c6) * w) * c2) * c7;
        return s;
    }

    // The residuals at the iterate; whether iteration i stops the solve.
    bool stops(solve& s, int i) const noexcept
    {
        s.arg = s.k1 * (s.y + s.hu);
        value const p = Clip::apply(s.arg);
        s.r1 = (s.e + s.y - 2.0 * (s.x + s.l + p)) * g + q2 - s.x;
        s.r2 = (s.j + s.x - (s.y + s.hu) + p) * g + q1 - s.y;
        return settled(s.r1, s.r2) || i == steiner_iterations;
    }

    void step(solve& s) const noexcept
    {
        value const dp = s.k1 * Clip::slope(s.arg);
        value const j11 = g * (1.0 - 2.0 * dp);
        value const j12 = -(2.0 * g + 1.0);
        value const j21 = g * (dp - 1.0) - 1.0;
        value const j22 = g;
        // -(g^2 + g (3 - dp) + 1): never 0 while dp <= k + 1 <= 4.98.
        value const det = j11 * j22 - j12 * j21;
        s.y -= (s.r1 * j22 - j12 * s.r2) / det;
        s.x -= (j11 * s.r2 - j21 * s.r1) / det;
    }

    value finish(solve const& s) noexcept
    {
        q0 = s.u;
        q1 = s.y;
        q2 = s.x;
        return s.hu + s.y;
    }

    value operator()(value u) noexcept
    {
        solve s = begin(u);
        for (int i = 0; !stops(s, i); ++i)
            step(s);
        return finish(s);
    }
};

// The ladders: saturating one-pole stages at 0.052 of the signal, the resonance fed back through a
// linear predictor. `Mode` picks the output tap.
template <int Mode>
struct ladder4_kernel {
    value k, c1, c2, G, P, c5, c6, c7, c8, c9, c10, c11, c12;
    value t[12];

    value operator()(value u) noexcept
    {
        value const y0 = saturate((t[4] + u) * P);
        value const m1 = G * (t[0] + y0), s1 = t[8] + m1, d1 = saturate(stage_scale * s1);
        value const m2 = G * (t[1] + d1), s2 = t[9] + m2, d2 = saturate(stage_scale * s2);
        value const m3 = G * (t[2] + d2), s3 = t[10] + m3, d3 = saturate(stage_scale * s3);
        value const m4 = G * (t[3] + d3), s4 = t[11] + m4, d4 = saturate(stage_scale * s4);
        value y;
        if constexpr (Mode == 0)
            y = stage_scale * (k + 1.0) * s4;
        else if constexpr (Mode == 1)
            y = stage_scale * 0.104 * (d2 - d1);
        else if constexpr (Mode == 2)
            y = stage_scale * 0.052 * (y0 - 4.0 * d1 + 6.0 * d2 - 4.0 * d3 + d4);
        else
            y = stage_scale * 0.052 * (y0 - 4.0 * d1 + 6.0 * d2 - 4.0 * d3);
        value const fe = k * s4;
        t[4] = c5 * u + t[5] + c9 * fe;
        t[5] = c6 * u + t[6] + c10 * fe;
        t[6] = c7 * u + t[7] + c11 * fe;
        t[7] = c8 * u + c12 * fe;
        t[0] = c2 * y0 - c1 * d1;
        t[1] = c2 * d1 - c1 * d2;
        t[2] = c2 * d2 - c1 * d3;
        t[3] = c2 * d3 - c1 * d4;
        t[8] = s1 + m1;
        t[9] = s2 + m2;
        t[10] = s3 + m3;
        t[11] = s4 + m4;
        return y;
    }
};

template <int Mode>
struct ladder2_kernel {
    value k, c1, c2, G, P, c5, c6, c7, c8;
    value t[6];

    value operator()(value u) noexcept
    {
        value const y0 = saturate((t[2] + u) * P);
        value const m1 = G * (t[0] + y0), s1 = t[4] + m1, d1 = saturate(stage_scale * s1);
        value const m2 = G * (t[1] + d1), s2 = t[5] + m2, d2 = saturate(stage_scale * s2);
        value y;
        if constexpr (Mode == 0)
            y = stage_scale * (k + 1.0) * s2;
        else if constexpr (Mode == 1)
            y = stage_scale * 0.832 * (d1 - d2);
        else if constexpr (Mode == 2)
            y = stage_scale * 0.052 * (y0 - d1);
        else
            y = -stage_scale * 0.052 * (2.0 * (d1 - d2) - y0);
        value const fe = k * s2;
        t[2] = c5 * u + t[3] + c7 * fe;
        t[3] = c8 * fe + c6 * u;
        t[0] = c2 * y0 - c1 * d1;
        t[1] = c2 * d1 - c1 * d2;
        t[4] = s1 + m1;
        t[5] = s2 + m2;
        return y;
    }
};

// The ladders' output taps per response.
constexpr int ladder_mode(std::uint8_t topology) noexcept
{
    constexpr int modes[4] = {0, 2, 1, 3};
    return modes[topology & 3];
}

// Loads a kernel from the running coefficients and states, runs the sub-block, stores the states.
struct band_io {
    coefficients const& c;
    states& s;
    value& fed_back;
    value& highpass;
    value highpass_coefficient;
    value in_gain;
    value feedback_amount;
    double out_gain;
};

// Whether adding the fed-back signal's zero contribution would leave the driven input as it is: the
// fed-back signal is finite in both lanes and neither driven lane is -0 (-0 + 0 is +0).
inline bool adds_nothing(value driven, value fb) noexcept
{
#if defined(__SSE2__)
    int const finite = _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(fb, fb), _mm_setzero_pd()));
    int const negative_zeros = _mm_movemask_pd(_mm_cmpeq_pd(driven, _mm_setzero_pd())) & _mm_movemask_pd(driven);
    return finite == 3 && negative_zeros == 0;
#else
    lane_bits const bits = std::bit_cast<lane_bits>(driven);
    auto const finite = (fb - fb) == 0.0;
    return finite[0] && finite[1] && bits[0] != negative_zero && bits[1] != negative_zero;
#endif
}

// A band's path around its kernel: the driven input with the fed-back signal, and the output.
class band_loop {
public:
    explicit band_loop(band_io& io) noexcept
        : io_(io), fb_(io.fed_back), h_(io.highpass), in_gain_(io.in_gain), feedback_amount_(io.feedback_amount),
          highpass_coefficient_(io.highpass_coefficient), out_gain_(io.out_gain), ceiling_(16.0 * vabs(io.in_gain)),
          unfed_(io.feedback_amount[0] == 0.0 && io.feedback_amount[1] == 0.0)
    {
    }
    band_loop(band_loop const&) = delete;
    band_loop& operator=(band_loop const&) = delete;
    ~band_loop()
    {
        io_.fed_back = fb_;
        io_.highpass = h_;
    }

    // The kernel's input for input sample x.
    value input(value x) const noexcept
    {
        value const driven = x * in_gain_;
        return unfed_ && adds_nothing(driven, fb_) ? driven : fb_ * feedback_amount_ + driven;
    }
    // Feeds back and adds the kernel's output y.
    void output(value y, float& out_l, float& out_r) noexcept
    {
        fb_ = vmin(vmax(y - h_, -ceiling_), ceiling_);
        h_ = (h_ - y) * highpass_coefficient_ + y;
        out_l += static_cast<float>(y[0] * out_gain_);
        out_r += static_cast<float>(y[1] * out_gain_);
    }

private:
    band_io& io_;
    value fb_;
    value h_;
    value const in_gain_;
    value const feedback_amount_;
    value const highpass_coefficient_;
    double const out_gain_;
    // The fed-back signal is held within 16 times the lane's input gain (a +24 dBFS input after the
    // drive). Far above what a stable setting feeds back, it stops the loops that would run away
    // otherwise: a Steiner band-reject passes its highest frequencies at 1.39, so a feedback of -100
    // closes a loop of gain 1.29 at Nyquist, and nothing in the Steiner's signal path saturates.
    value const ceiling_;
    // Without feedback a finite fed-back signal only adds a zero, which leaves a driven input that is
    // not -0 as it is: the next sample's solve then need not wait for this one's high-pass and bounds.
    bool const unfed_;
};

template <class Kernel>
void run_kernel(Kernel& kernel, band_io& io, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    band_loop loop(io);
    for (unsigned i = 0; i < n; ++i)
        loop.output(kernel(loop.input(x[i])), out_l[i], out_r[i]);
}

template <class Clip, bool Asymmetric, filter2x::response R>
k35_kernel<Clip, Asymmetric, R> k35_of(band_io const& io) noexcept
{
    k35_kernel<Clip, Asymmetric, R> kernel{io.c[0], io.c[1] * k35_kernel<Clip, Asymmetric, R>::share, io.s[0], io.s[1]};
    kernel.prime();
    return kernel;
}

template <class Kernel>
void store_k35(Kernel const& kernel, band_io& io) noexcept
{
    io.s[0] = kernel.s1;
    io.s[1] = kernel.s2;
}

// Each response's loop, alone and in pairs, is a function of its own: inlined together into the
// response dispatch, the loops ran slower (by up to 6 %, built without -fPIC).
template <class Clip, bool Asymmetric, filter2x::response R>
[[gnu::noinline]] void run_k35(band_io& io, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    auto kernel = k35_of<Clip, Asymmetric, R>(io);
    run_kernel(kernel, io, x, out_l, out_r, n);
    store_k35(kernel, io);
}

template <class Clip, bool Asymmetric, filter2x::response R>
[[gnu::noinline]] void run_k35s(band_io& io_a, band_io& io_b, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    auto a = k35_of<Clip, Asymmetric, R>(io_a);
    auto b = k35_of<Clip, Asymmetric, R>(io_b);
    run_side_by_side(a, io_a, b, io_b, x, out_l, out_r, n);
    store_k35(a, io_a);
    store_k35(b, io_b);
}

template <class Clip, bool Asymmetric>
[[gnu::noinline]] void run_k35s(std::uint8_t topology, band_io& io_a, band_io& io_b, value const* x, float* out_l,
                                float* out_r, unsigned n) noexcept
{
    switch (topology) {
    case filter2x::highpass: run_k35s<Clip, Asymmetric, filter2x::highpass>(io_a, io_b, x, out_l, out_r, n); break;
    case filter2x::bandpass: run_k35s<Clip, Asymmetric, filter2x::bandpass>(io_a, io_b, x, out_l, out_r, n); break;
    case filter2x::bandreject: run_k35s<Clip, Asymmetric, filter2x::bandreject>(io_a, io_b, x, out_l, out_r, n); break;
    default: run_k35s<Clip, Asymmetric, filter2x::lowpass>(io_a, io_b, x, out_l, out_r, n); break;
    }
}

template <class Clip, bool Asymmetric>
void run_k35(std::uint8_t topology, band_io& io, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    switch (topology) {
    case filter2x::highpass: run_k35<Clip, Asymmetric, filter2x::highpass>(io, x, out_l, out_r, n); break;
    case filter2x::bandpass: run_k35<Clip, Asymmetric, filter2x::bandpass>(io, x, out_l, out_r, n); break;
    case filter2x::bandreject: run_k35<Clip, Asymmetric, filter2x::bandreject>(io, x, out_l, out_r, n); break;
    default: run_k35<Clip, Asymmetric, filter2x::lowpass>(io, x, out_l, out_r, n); break;
    }
}

template <class Clip>
steiner_kernel<Clip> steiner_of(band_io const& io) noexcept
{
    auto const& c = io.c;
    return steiner_kernel<Clip>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], io.s[0], io.s[1], io.s[2]};
}

template <class Clip>
void store_steiner(steiner_kernel<Clip> const& kernel, band_io& io) noexcept
{
    io.s[0] = kernel.q0;
    io.s[1] = kernel.q1;
    io.s[2] = kernel.q2;
}

// Kept out of the band dispatch, whose registers it would otherwise share.
template <class Clip>
[[gnu::noinline]] void run_steiner(band_io& io, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    auto kernel = steiner_of<Clip>(io);
    run_kernel(kernel, io, x, out_l, out_r, n);
    store_steiner(kernel, io);
}

// Two bands on one kernel type, their solves interleaved step by step: neither waits on the other,
// so each runs in the other's shadow. Each band iterates until its own stop rule holds and then keeps
// its iterate while the other goes on, so both take the steps they take apart; band a's output is
// added before band b's, as when they run one after the other.
template <class Kernel>
void run_side_by_side(Kernel& a, band_io& io_a, Kernel& b, band_io& io_b, value const* x, float* out_l, float* out_r,
                      unsigned n) noexcept
{
    band_loop loop_a(io_a);
    band_loop loop_b(io_b);
    for (unsigned i = 0; i < n; ++i) {
        auto s_a = a.begin(loop_a.input(x[i]));
        auto s_b = b.begin(loop_b.input(x[i]));
        bool done_a = false;
        bool done_b = false;
        for (int step = 0;; ++step) {
            done_a = done_a || a.stops(s_a, step);
            done_b = done_b || b.stops(s_b, step);
            if (done_a && done_b)
                break;
            if (!done_a)
                a.step(s_a);
            if (!done_b)
                b.step(s_b);
        }
        loop_a.output(a.finish(s_a), out_l[i], out_r[i]);
        loop_b.output(b.finish(s_b), out_l[i], out_r[i]);
    }
}

template <class Clip>
[[gnu::noinline]] void run_steiners(band_io& io_a, band_io& io_b, value const* x, float* out_l, float* out_r,
                                    unsigned n) noexcept
{
    auto a = steiner_of<Clip>(io_a);
    auto b = steiner_of<Clip>(io_b);
    run_side_by_side(a, io_a, b, io_b, x, out_l, out_r, n);
    store_steiner(a, io_a);
    store_steiner(b, io_b);
}

// The ladders keep their stage and predictor memories in the band's first states.
template <class Kernel>
void run_ladder(Kernel kernel, band_io& io, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    constexpr int memories = static_cast<int>(sizeof kernel.t / sizeof kernel.t[0]);
    std::copy_n(io.s.begin(), memories, kernel.t);
    run_kernel(kernel, io, x, out_l, out_r, n);
    std::copy_n(kernel.t, memories, io.s.begin());
}

template <int Mode>
struct ladder4_run {
    void operator()(band_io& io, value const* x, float* l, float* r, unsigned n) const noexcept
    {
        auto const& c = io.c;
        run_ladder(ladder4_kernel<Mode>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], {}},
                   io, x, l, r, n);
    }
};
template <int Mode>
struct ladder2_run {
    void operator()(band_io& io, value const* x, float* l, float* r, unsigned n) const noexcept
    {
        auto const& c = io.c;
        run_ladder(ladder2_kernel<Mode>{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], {}}, io, x, l, r, n);
    }
};

template <template <int> class Run>
void run_mode(int mode, band_io& io, value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    switch (mode) {
    case 1: Run<1>{}(io, x, out_l, out_r, n); break;
    case 2: Run<2>{}(io, x, out_l, out_r, n); break;
    case 3: Run<3>{}(io, x, out_l, out_r, n); break;
    default: Run<0>{}(io, x, out_l, out_r, n); break;
    }
}

bool has_model(std::uint8_t type) noexcept
{
    return type > filter2x::off && type < filter2x::model_count;
}

bool is_ladder(std::uint8_t type) noexcept
{
    return type == filter2x::ladder_4pole || type == filter2x::ladder_2pole;
}

float gain_of(float db) noexcept
{
    return db > -130.0f ? std::exp(db * db_to_gain_float) : 0.0f;
}

} // namespace

std::array<float, filter2x::gain_count> filter2x::gains_of(band_record const& b) noexcept
{
    std::array<float, gain_count> gains{};
    float const d = gain_of(b.drive_db);
    float const t1 = b.type == steiner ? 5.6234130859375f : 1.0f;
    float const t2 = is_ladder(b.type) ? 0.03981071710586548f : 1.0f;
    gains[left_input] = t1 * t2 * d;
    gains[right_input] = (1.0f - 0.13f * b.tolerance) * gains[left_input];
    // The make-up undoes the drive but for d^2 / 64 + 63/64, so that strong drive raises the level.
    // No drive at all (-130 dB and below) leaves nothing to undo.
    double const makeup = gains[left_input] != 0.0f
                              ? static_cast<double>(d * d / 64.0f + 0.984375f) / static_cast<double>(gains[left_input])
                              : 0.0;
    gains[output] = t2 * static_cast<float>(makeup) * gain_of(b.gain_db);
    return gains;
}

void filter2x::band_record::deliver_type(std::int32_t index) noexcept
{
    auto const fresh = static_cast<std::uint8_t>(index >= 0 && index <= 24 ? index : 0);
    if (fresh != type)
        changed = true;
    restart = restart || changed;
    type = fresh;
}

void filter2x::band_record::deliver_topology(std::int32_t index) noexcept
{
    auto const fresh = static_cast<std::uint8_t>(index >= 0 && index < response_count ? index : lowpass);
    if (fresh != topology)
        changed = true;
    restart = restart || changed;
    topology = fresh;
}

void filter2x::band_record::deliver_tolerance(float parameter) noexcept
{
    deliver(tolerance, static_cast<float>(static_cast<double>(parameter) * 0.01));
}

void filter2x::follower_coefficients() noexcept
{
    double const step = -static_cast<double>(static_cast<float>(period_) * period_s_);
    double const a = attack_ != 0.0f ? std::exp(step / static_cast<double>(attack_)) : 0.0;
    double const r = release_ != 0.0f ? std::exp(step / static_cast<double>(release_)) : 0.0;
    attack_coefficient_ = broadcast(a);
    release_coefficient_ = broadcast(r);
}

void filter2x::deliver_attack(float seconds) noexcept
{
    deliver_compared(attack_, seconds, [this] { follower_coefficients(); });
}

void filter2x::deliver_release(float seconds) noexcept
{
    deliver_compared(release_, seconds, [this] { follower_coefficients(); });
}

void filter2x::reset(plugin_context& context) noexcept
{
    rate_ = context.get_sample_rate();
    period_s_ = 1.0f / static_cast<float>(rate_);
    for (auto& b : bands)
        b = band_record{};
    glide_ = std::exp(-glide_radians_per_second * static_cast<double>(period_s_));
    highpass_coefficient_ = broadcast(std::exp(-highpass_radians_per_second * static_cast<double>(period_s_)));
    running_gain_ = {};
    state_ = {};
    follower_ = value{};
    highpass_state_ = {};
    fed_back_ = {};
    envelope_ = value{};
    until_trigger_ = -1;

    // The 48 kHz family is mapped onto the 44.1 kHz one: 256 samples at 44.1 and 48 kHz, doubling
    // with the rate.
    std::uint32_t a = rate_;
    if (a % 44100u != 0)
        a = static_cast<std::uint32_t>(static_cast<double>(a) * 0.91875);
    if (a < 44100u) {
        period_ = 128;
    } else {
        int octaves = 0;
        while (a / 44100u >= (2u << octaves))
            ++octaves;
        period_ = 256u << octaves;
    }
}

double filter2x::corner_limit(std::uint8_t type) const noexcept
{
    double const inv = static_cast<double>(period_s_);
    double const fs = static_cast<double>(rate_);
    if (is_ladder(type)) {
        double const cap = fs <= 48000.0    ? 5500.0
                           : fs <= 88200.0  ? 6000.0
                           : fs <= 96000.0  ? 11000.0
                           : fs <= 176200.0 ? 12000.0
                                            : 20000.0;
        return std::min(cap, ladder_highest_argument / (pi * inv));
    }
    double const cap = inv >= 1.25e-5 ? 14000.0 : 20000.0;
    if (type == k35 || type == k35_asym)
        return std::min(cap, k35_highest_argument / (k35_warp * 44100.0 * inv * inv));
    return std::min(cap, steiner_highest_argument / (steiner_warp * inv));
}

void filter2x::design_model(int index, value hz, value resonance) noexcept
{
    auto const& b = bands[index];
    target_[index] = designed(b.type, b.topology, hz, resonance);
}

filter2x::coefficients filter2x::designed(std::uint8_t type, std::uint8_t topology, value hz, value resonance) const noexcept
{
    coefficients c{};
    double const inv = static_cast<double>(period_s_);
    double const limit = corner_limit(type);
    value const f = vmin(hz, broadcast(limit));
    value const r = resonance;
    switch (type) {
    case k35:
    case k35_asym: {
        double const scale = 1.05 / (44100.0 * inv);
        double const warp = k35_warp * 44100.0 * inv * inv;
        c[0] = value{scale * std::tan(warp * f[0]), scale * std::tan(warp * f[1])};
        c[1] = 2.0 * r;
        break;
    }
    case steiner:
    case steiner_asym: {
        value const g{std::tan(steiner_warp * f[0] * inv), std::tan(steiner_warp * f[1] * inv)};
        value const k = 3.98 * r;
        static constexpr double mixes[4][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, -2, 1}};
        auto const& m = mixes[topology & 3];
        c[0] = g;
        c[1] = k;
        c[2] = g * k;
        c[3] = g * g;
        c[4] = broadcast(m[0]);
        c[5] = broadcast(m[1]);
        c[6] = broadcast(m[2]);
        c[7] = 1.0 / (2.0 * g + g * g + 1.0 - g * k);
        break;
    }
    case ladder_4pole: {
        value const k = 3.9999999999999987 * r;
        value const g{std::tan(pi * f[0] * inv), std::tan(pi * f[1] * inv)};
        value const root_k = map_lanes(k, [](double x) { return std::sqrt(x); });
        value const fourth_k = map_lanes(root_k, [](double x) { return std::sqrt(x); });
        value const h = g / map_lanes(1.0 - 1.4142135623730951 * fourth_k + root_k, [](double x) { return std::sqrt(x); });
        value const p = 1.0 / (1.0 + h);
        value const one_p = 1.0 - p;
        value const big_b = k * one_p * one_p * one_p * one_p;
        value const q = (h - 1.0) * p;
        c[0] = k;
        c[1] = 1.0 - h;
        c[2] = -h;
        c[3] = 0.052 * h * p;
        c[4] = -stage_scale / (big_b + 1.0);
        c[5] = -4.0 * big_b;
        c[6] = -6.0 * big_b;
        c[7] = -4.0 * big_b;
        c[8] = -big_b;
        c[9] = -4.0 * (big_b + q);
        c[10] = -6.0 * (big_b + q * q);
        c[11] = -4.0 * (big_b + q * q * q);
        c[12] = -(q * q * q * q + big_b);
        break;
    }
    case ladder_2pole: {
        value const k = 120.0 * r;
        value const g{std::tan(pi * f[0] * inv), std::tan(pi * f[1] * inv)};
        value const h = g / map_lanes(k + 1.0, [](double x) { return std::sqrt(x); });
        value const p = 1.0 / (1.0 + h);
        value const one_p = 1.0 - p;
        value const big_b = k * one_p * one_p;
        value const q = (h - 1.0) * p;
        c[0] = k;
        c[1] = 1.0 - h;
        c[2] = -h;
        c[3] = 0.052 * h * p;
        c[4] = -stage_scale / (big_b + 1.0);
        c[5] = -2.0 * big_b;
        c[6] = -big_b;
        c[7] = -2.0 * (big_b + q);
        c[8] = -(q * q + big_b);
        break;
    }
    default: break;
    }
    return c;
}

void filter2x::redesign(int index, bool envelope_moved) noexcept
{
    auto& b = bands[index];
    if (!envelope_moved && !b.changed)
        return;

    if (has_model(b.type)) {
        // The envelope's shaped value, when either amount uses it.
        value e2{};
        if (b.env_to_freq != 0.0f || b.env_to_reso != 0.0f) {
            value const root = map_lanes(envelope_, [](double x) { return std::sqrt(x); });
            e2 = (envelope_ * envelope_ + root) * 0.5;
        }
        double const tol = b.tolerance;
        value hz = value{b.hz, b.hz * (1.0 + 0.2 * tol)};
        hz = hz * map_lanes(static_cast<double>(b.env_to_freq) * e2, [](double x) { return std::exp2(x); });
        hz = vmin(vmax(hz, broadcast(lowest_hz)), broadcast(highest_hz));
        value reso = value{b.resonance, b.resonance * (1.0 - 0.11 * tol)};
        reso = vmin(vmax(reso * (1.0 + static_cast<double>(b.env_to_reso) * e2), broadcast(0.0)), broadcast(1.0));
        design_model(index, hz, reso);
    } else {
        // "Off", and the types without a model, which act as "Off".
        state_[index] = {};
    }

    auto& gains = target_gain_[index];
    auto const fresh = gains_of(b);
    gains[left_input] = fresh[left_input];
    gains[right_input] = fresh[right_input];
    gains[output] = fresh[output];

    if (b.restart) {
        state_[index] = {};
        running_[index] = target_[index];
        running_gain_[index] = gains;
        running_gain_[index][feedback_gain] = b.feedback;
    }
    b.changed = b.restart = false;
}

void filter2x::glide(int index, unsigned n) noexcept
{
    double const a = glide_;
    auto& gains = running_gain_[index];
    target_gain_[index][feedback_gain] = bands[index].feedback;
    auto& running = running_[index];
    auto const& target = target_[index];
    for (unsigned step = 0; step < n; ++step) {
        bool moved = false;
        for (int j = 0; j < gain_count; ++j) {
            float const next = static_cast<float>(a * gains[j] + (1.0 - a) * target_gain_[index][j]);
            moved = moved || std::bit_cast<std::uint32_t>(next) != std::bit_cast<std::uint32_t>(gains[j]);
            gains[j] = next;
        }
        for (int j = 0; j < coefficient_slots; ++j) {
            value const next = a * running[j] + (1.0 - a) * target[j];
            lane_bits const same = std::bit_cast<lane_bits>(next) == std::bit_cast<lane_bits>(running[j]);
            moved = moved || !(same[0] && same[1]);
            running[j] = next;
        }
        // A step that left every bit as it was would do so again: the glide has settled.
        if (!moved)
            break;
    }
}

void filter2x::run_bands(value const* x, float* out_l, float* out_r, unsigned n) noexcept
{
    bool const on[band_count] = {has_model(bands[0].type), has_model(bands[1].type)};
    for (int index = 0; index < band_count; ++index)
        if (on[index])
            glide(index, n);
    auto const io_of = [&](int index) {
        auto const& gains = running_gain_[index];
        return band_io{running_[index],
                       state_[index],
                       fed_back_[index],
                       highpass_state_[index],
                       highpass_coefficient_,
                       value{gains[left_input], gains[right_input]},
                       broadcast(static_cast<double>(gains[feedback_gain]) * (is_ladder(bands[index].type) ? 0.03 : 1.0)),
                       gains[output]};
    };
    // Two bands of one solved model run side by side: the K35s in one response, the Steiners in any,
    // as the Steiner's response lies in its coefficients.
    if (on[0] && on[1] && bands[0].type == bands[1].type) {
        band_io a = io_of(0);
        band_io b = io_of(1);
        std::uint8_t const topology = bands[0].topology;
        bool const one_response = topology == bands[1].topology;
        switch (bands[0].type) {
        case k35:
            if (one_response) {
                run_k35s<clip, false>(topology, a, b, x, out_l, out_r, n);
                return;
            }
            break;
        case k35_asym:
            if (one_response) {
                run_k35s<asymmetric_clip, true>(topology, a, b, x, out_l, out_r, n);
                return;
            }
            break;
        case steiner: run_steiners<clip>(a, b, x, out_l, out_r, n); return;
        case steiner_asym: run_steiners<asymmetric_clip>(a, b, x, out_l, out_r, n); return;
        default: break;
        }
    }
    for (int index = 0; index < band_count; ++index) {
        if (!on[index])
            continue;
        auto const& b = bands[index];
        band_io io = io_of(index);
        switch (b.type) {
        case k35: run_k35<clip, false>(b.topology, io, x, out_l, out_r, n); break;
        case k35_asym: run_k35<asymmetric_clip, true>(b.topology, io, x, out_l, out_r, n); break;
        case steiner: run_steiner<clip>(io, x, out_l, out_r, n); break;
        case steiner_asym: run_steiner<asymmetric_clip>(io, x, out_l, out_r, n); break;
        case ladder_4pole: run_mode<ladder4_run>(ladder_mode(b.topology), io, x, out_l, out_r, n); break;
        case ladder_2pole: run_mode<ladder2_run>(ladder_mode(b.topology), io, x, out_l, out_r, n); break;
        default: break;
        }
    }
}

void filter2x::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned done = 0; done < samples;) {
        unsigned const m = std::min(samples - done, sub_block);
        // The wrapper runs the effect in place: the input is read before the output is cleared.
        value x[sub_block];
        for (unsigned i = 0; i < m; ++i)
            x[i] = value{ins[0][done + i], ins[1][done + i]};
        float* const out_l = outs[0] + done;
        float* const out_r = outs[1] + done;
        std::fill_n(out_l, m, 0.0f);
        std::fill_n(out_r, m, 0.0f);

        // The follower takes one point sample per period, the one at the trigger instant.
        until_trigger_ += static_cast<std::int32_t>(m);
        bool const moved = until_trigger_ >= 0;
        if (moved) {
            value const in = x[m - 1 - static_cast<unsigned>(until_trigger_)];
            until_trigger_ -= static_cast<std::int32_t>(period_);
            value const rising{follower_[0] < in[0] ? attack_coefficient_[0] : release_coefficient_[0],
                               follower_[1] < in[1] ? attack_coefficient_[1] : release_coefficient_[1]};
            follower_ = (follower_ - in) * rising + in;
            value const v = vmin(vabs(static_cast<double>(sensitivity_) * follower_), broadcast(1.0));
            value const half = (v + envelope_) * 0.5;
            envelope_ = half * half;
        }

        for (int band = 0; band < band_count; ++band)
            redesign(band, moved);
        run_bands(x, out_l, out_r, m);
        done += m;
    }
    advance_tails(tail_budget_per_sample * static_cast<long>(samples));
}

} // namespace qelm

// ---------------------------------------------------------------------------------------------------
// The tail

namespace qelm {

namespace {

// The saturator's slope at rest: small signals pass a saturating stage at this gain.
constexpr double rest_slope = 2.45550750702956 / 2.44506634652299;
// The K35's saturating stages hold a swing of their own from a loop gain k (2 r times the response's
// share) of about 1.95 on, below the 2 its small-signal model needs: the first stage's wider swing is
// squeezed more than the second's (measured from 440 Hz to 2.5 kHz at rest and driven by 30 dB).
constexpr double k35_holding_gain = 1.9;
// The K35's solve stops once its residuals are below `tolerance`; a state whose stages' arguments
// give less is left as it is for good. Their sum is the second state, so a state is left at most at
// tolerance / (2 g) (the asymmetric model's first stage passes 0.6 of its negative half).
constexpr double asymmetric_damping = 0.6;

constexpr int most_states = filter2x::tail_states;

// A small-signal model of one lane of a band with its feedback round it, as the matrix of one
// sample's step.
struct step_matrix {
    int n = 0;
    double m[most_states][most_states] = {};
};

// The loop round a band: its input takes `amount` of what it put out a sample before less that
// output's 1 Hz low-pass (coefficient `pole`). `band(x, u, next, y)` is the band's own step, linear
// in (x, u), over `states` states; the loop's step adds the fed-back signal and the low-pass.
template <class Band>
step_matrix closed_loop(int states, double amount, double pole, double scale, Band&& band) noexcept
{
    step_matrix s;
    // Without feedback the loop's signal reaches nothing: the band alone.
    s.n = amount != 0.0 ? states + 2 : states;
    for (int column = 0; column < s.n; ++column) {
        double x[most_states] = {};
        x[column] = scale;
        double const fed = x[states];
        double const low = x[states + 1];
        double next[most_states] = {};
        double y = 0.0;
        band(x, amount * fed, next, y);
        if (s.n > states) {
            next[states] = y - low;
            next[states + 1] = pole * low + (1.0 - pole) * y;
        }
        for (int row = 0; row < s.n; ++row)
            s.m[row][column] = next[row] / scale;
    }
    return s;
}

// The K35's trapezoidal pair on small signals: s' = s + G (J s' + B u + J s + B u_prev), G its
// coefficient times the stages' slope, J = [-1 -k; 1 k-1] for every response, B and the output by
// response; state (s1, s2, u_prev).
auto k35_step(double g, double k, std::uint8_t topology) noexcept
{
    double const G = g * rest_slope;
    double b1 = -1.0, b2 = 1.0; // band-pass and band-reject
    if (topology == filter2x::lowpass) {
        b1 = 1.0;
        b2 = 0.0;
    } else if (topology == filter2x::highpass) {
        b1 = -k;
        b2 = k - 1.0;
    }
    // (I - G J)^-1
    double const m11 = 1.0 + G, m12 = G * k, m21 = -G, m22 = 1.0 - G * (k - 1.0);
    double const det = m11 * m22 - m12 * m21;
    return [=](double const* x, double u, double* next, double& y) {
        double const r1 = x[0] + G * (-x[0] - k * x[1]) + G * b1 * (u + x[2]);
        double const r2 = x[1] + G * (x[0] + (k - 1.0) * x[1]) + G * b2 * (u + x[2]);
        next[0] = (m22 * r1 - m12 * r2) / det;
        next[1] = (m11 * r2 - m21 * r1) / det;
        next[2] = u;
        y = topology == filter2x::highpass ? u + next[1] : topology == filter2x::bandreject ? u - next[1] : next[1];
    };
}

// The Steiner's solve with its clip passing its argument at `slope` (1 for small signals, 0 where
// it clips, a quarter on the asymmetric clip's negative side): linear in (q0, q1, q2, u).
auto steiner_step(double const (&c)[8], double slope) noexcept
{
    return [=](double const* x, double u, double* next, double& y) {
        double const g = c[0], k1 = slope * (c[1] + 1.0), c4 = c[4], c5 = c[5], c6 = c[6];
        double const q0 = x[0], q1 = x[1], q2 = x[2];
        double const hb = c6 * q0 + q1;
        double const hu = c6 * u;
        double const e = (c4 - 4.0 * c5) * q0 + hb + (c4 + c6) * u;
        double const l = k1 * hb + q2;
        double const j = 2.0 * c5 * q0 - hb + l;
        // a [y x]' = -b
        double const a11 = g - 2.0 * g * k1, a12 = -2.0 * g - 1.0;
        double const a21 = g * (k1 - 1.0) - 1.0, a22 = g;
        double const b1 = g * (e - 2.0 * l - 2.0 * k1 * hu) + q2;
        double const b2 = g * (j + (k1 - 1.0) * hu) + q1;
        double const det = a11 * a22 - a12 * a21;
        double const ys = -(a22 * b1 - a12 * b2) / det;
        double const xs = -(a11 * b2 - a21 * b1) / det;
        next[0] = u;
        next[1] = ys;
        next[2] = xs;
        y = hu + ys;
    };
}

// A ladder's explicit step on one lane, its saturators passing signals this small at their slope.
template <class Kernel>
auto ladder_step(Kernel kernel, int lane) noexcept
{
    constexpr int memories = static_cast<int>(sizeof kernel.t / sizeof kernel.t[0]);
    return [=](double const* x, double u, double* next, double& y) mutable {
        for (int i = 0; i < memories; ++i)
            kernel.t[i] = value{x[i], x[i]};
        y = kernel(value{u, u})[lane];
        for (int i = 0; i < memories; ++i)
            next[i] = kernel.t[i][lane];
    };
}

template <int Mode>
ladder4_kernel<Mode> ladder4_of(coefficients const& c) noexcept
{
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], {}};
}

template <int Mode>
ladder2_kernel<Mode> ladder2_of(coefficients const& c) noexcept
{
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], {}};
}

// What a state frozen at full scale would have to fall to.
constexpr double frozen_floor = 1e-6; // tail_fall_db below 1

// The items of a band's search, each a step matrix whose spectral radius bounds one lane's modes: a
// lane for the K35s and the ladders, three for the Steiners (their clip's pieces and the small-signal
// slope). A right lane no tolerance detunes is the left one.
constexpr int items_per_lane = 3;
constexpr int tail_items = 2 * items_per_lane;
constexpr int skipped_item = 0;
constexpr int endless_item = -1;

// The power of M is squared at most this many times: ||M^(2^j)||^(1 / 2^j) falls from above to the
// largest modulus of its eigenvalues, closely enough for 2^40 samples; and at least this many, until
// a squaring moves the logarithm of that root by less than this share of itself.
constexpr int squarings = 40;
constexpr int least_squarings = 8;
constexpr double settled_share = 1e-3;
// What building an item's step matrix costs the search, in multiply-adds for each of its entries:
// every column is one step of the band's model.
constexpr long item_cost = 8;

// The margin a search widens the band's settings by: a semitone below its corner, a tenth of the way
// from its resonance to the highest. A band that moves past it is searched for anew, and so is one
// whose bound is far longer than its settings need: its corner three semitones above the one searched
// for, or its distance from the highest resonance half as much again and 0.02 more.
constexpr double corner_margin = 0.94387431268169353; // 2^(-1/12)
constexpr double loose_corner = 1.2599210498948732;   // 2^(4/12) above the widened corner
constexpr double resonance_margin = 0.1;
constexpr double loose_distance = 1.5;
constexpr double loose_resonance = 0.02;

// Scales x by the power of 2 at or above n times its largest magnitude, which scales every entry
// exactly; the base-2 logarithm of that factor, or a NaN where the largest magnitude is 0 (all
// zero) and an infinity where it is not finite, with nothing scaled.
double normalise(double (&x)[most_states][most_states], int n) noexcept
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            largest = std::max(largest, std::abs(x[i][j]));
    double const norm = largest * n;
    if (norm == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(norm))
        return std::numeric_limits<double>::infinity();
    int exponent = 0;
    std::frexp(norm, &exponent); // norm < 2^exponent
    double const scale = std::ldexp(1.0, -exponent);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            x[i][j] *= scale;
    return static_cast<double>(exponent);
}

} // namespace

int filter2x::tail_item(band_record const& b, int item, double (&m)[tail_states][tail_states]) const noexcept
{
    int const lane = item / items_per_lane;
    int const piece = item % items_per_lane;
    bool const steiners = b.type == steiner || b.type == steiner_asym;
    if ((lane == 1 && b.tolerance == 0.0f) || (piece > 0 && !steiners) || (piece == 2 && b.type != steiner_asym))
        return skipped_item;
    // The lanes' corners and resonances, and where the follower can take them at full envelope: the
    // lowest corner and the highest resonance ring the longest.
    double const tol = b.tolerance;
    double const reach = std::min(1.0, std::exp2(static_cast<double>(b.env_to_freq)));
    double const lift = std::max(1.0, 1.0 + static_cast<double>(b.env_to_reso));
    value hz{b.hz, b.hz * (1.0 + 0.2 * tol)};
    hz = vmin(vmax(hz * reach, broadcast(lowest_hz)), broadcast(highest_hz));
    value reso{b.resonance, b.resonance * (1.0 - 0.11 * tol)};
    reso = vmin(vmax(vmax(reso, reso * lift), broadcast(0.0)), broadcast(1.0));
    coefficients const c = designed(b.type, b.topology, hz, reso);
    double const amount = static_cast<double>(b.feedback) * (is_ladder(b.type) ? 0.03 : 1.0);
    double const pole = highpass_coefficient_[0];

    step_matrix loop;
    switch (b.type) {
    case k35:
    case k35_asym: {
        bool const asymmetric = b.type == k35_asym;
        double const share = asymmetric ? 1.0 : b.topology == highpass ? 0.85 : b.topology == bandpass ? 0.95 : 1.0;
        double const g = c[0][lane];
        double const k = c[1][lane] * share;
        if (k >= k35_holding_gain)
            return endless_item;
        bool const damped = asymmetric && (b.topology == lowpass || b.topology == bandpass);
        double const held = tolerance / (2.0 * g * (damped ? asymmetric_damping : 1.0));
        if (!(held * std::abs(static_cast<double>(gains_of(b)[output])) < frozen_floor))
            return endless_item;
        loop = closed_loop(3, amount, pole, 1.0, k35_step(g, k, b.topology));
        break;
    }
    case steiner:
    case steiner_asym: {
        double cs[8];
        for (int i = 0; i < 8; ++i)
            cs[i] = c[i][lane];
        // Nothing in the Steiner's path saturates but its clip: as the clip's slope switches between
        // its pieces the band falls no slower than the slowest piece alone.
        double const slope = piece == 1 ? 0.0 : piece == 0 && b.type == steiner_asym ? 0.25 : 1.0;
        loop = closed_loop(3, amount, pole, 1.0, steiner_step(cs, slope));
        break;
    }
    case ladder_4pole:
        switch (ladder_mode(b.topology)) {
        case 1: loop = closed_loop(12, amount, pole, 1e-6, ladder_step(ladder4_of<1>(c), lane)); break;
        case 2: loop = closed_loop(12, amount, pole, 1e-6, ladder_step(ladder4_of<2>(c), lane)); break;
        case 3: loop = closed_loop(12, amount, pole, 1e-6, ladder_step(ladder4_of<3>(c), lane)); break;
        default: loop = closed_loop(12, amount, pole, 1e-6, ladder_step(ladder4_of<0>(c), lane)); break;
        }
        break;
    default:
        switch (ladder_mode(b.topology)) {
        case 1: loop = closed_loop(6, amount, pole, 1e-6, ladder_step(ladder2_of<1>(c), lane)); break;
        case 2: loop = closed_loop(6, amount, pole, 1e-6, ladder_step(ladder2_of<2>(c), lane)); break;
        case 3: loop = closed_loop(6, amount, pole, 1e-6, ladder_step(ladder2_of<3>(c), lane)); break;
        default: loop = closed_loop(6, amount, pole, 1e-6, ladder_step(ladder2_of<0>(c), lane)); break;
        }
        break;
    }
    for (int i = 0; i < loop.n; ++i)
        for (int j = 0; j < loop.n; ++j)
            m[i][j] = loop.m[i][j];
    return loop.n;
}

namespace {

using band_record = filter2x::band_record;

// The settings a band's bound depends on but that no margin widens: equal, or the bound is not theirs.
bool alike(band_record const& a, band_record const& b) noexcept
{
    return a.type == b.type && a.topology == b.topology && a.drive_db == b.drive_db && a.gain_db == b.gain_db &&
           a.tolerance == b.tolerance && a.feedback == b.feedback && a.env_to_freq == b.env_to_freq &&
           a.env_to_reso == b.env_to_reso;
}

// Whether a bound found for `found` holds a band at `b`: the same settings but for a corner no lower
// and a resonance no higher, which ring no longer (the search takes the follower's reach likewise).
// With feedback the loop's 1 Hz high-pass rings longest, and not always the longer the lower the
// corner (by up to some 3 %): its bound holds its own settings alone.
bool holds(band_record const& found, band_record const& b) noexcept
{
    if (!alike(found, b))
        return false;
    if (b.feedback != 0.0f)
        return b.hz == found.hz && b.resonance == found.resonance;
    return b.hz >= found.hz && b.resonance <= found.resonance;
}

// Whether a bound that holds `b` is far longer than b's own would be.
bool loose(band_record const& found, double seconds, band_record const& b) noexcept
{
    if (!(seconds < endless_tail))
        return !(found.hz == b.hz && found.resonance == b.resonance); // endless: worth a look at b itself
    return b.hz > found.hz * loose_corner ||
           1.0 - b.resonance > loose_distance * (1.0 - found.resonance) + loose_resonance;
}

// The settings a search is for: the band's, moved by the margin towards a longer ring (without
// feedback, where a margin holds).
band_record widened(band_record b) noexcept
{
    if (b.feedback != 0.0f)
        return b;
    b.hz = static_cast<float>(b.hz * corner_margin);
    b.resonance = std::min(1.0f, static_cast<float>(b.resonance + resonance_margin * (1.0 - b.resonance)));
    return b;
}

} // namespace

void filter2x::advance_tail(int index, long& budget) noexcept
{
    auto& s = tails_[index];
    auto& found = found_[index];
    auto const& b = bands[index];
    if (!has_model(b.type))
        return; // silent once its input is
    bool const held = found.known && found.rate == rate_ && holds(found.band, b);
    // A search the band has left behind is of no use.
    if (s.running && !(s.rate == rate_ && holds(s.band, b)))
        s.running = false;
    auto const start = [&](band_record const& settings, bool widen) {
        s.band = settings;
        s.rate = rate_;
        s.running = true;
        s.widened = widen;
        s.item = 0;
        s.squarings = -1;
        s.slowest = 0.0;
    };
    if (!s.running) {
        if (held && !loose(found.band, found.seconds, b))
            return;
        start(widened(b), b.feedback == 0.0f);
    }
    auto const finish = [&](double seconds) {
        // Where the margin alone tips the band into holding its level, its own settings may not.
        if (!(seconds < endless_tail) && s.widened) {
            band_record exact = b;
            exact.changed = exact.restart = false;
            start(exact, false);
            return;
        }
        found = {s.band, s.rate, true, seconds};
        s.running = false;
    };
    // An item's radius is in: the slowest so far, or no bound at all.
    auto const settle = [&](double radius) {
        s.slowest = std::max(s.slowest, radius);
        s.squarings = -1;
        if (!(s.slowest < 1.0))
            finish(endless_tail);
    };
    while (s.running && budget > 0) {
        if (s.squarings < 0) {
            if (s.item == tail_items) {
                // Unresonant, the 4-pole ladder is four equal one-poles in series, n^3 r^n: it falls
                // 120 dB from its peak in 23 of their time constants, 80 dB more than the one-pole's 120.
                finish(radius_tail_seconds(s.slowest, static_cast<double>(rate_),
                                           s.band.type == ladder_4pole ? 80.0 : 20.0));
                continue;
            }
            int const n = tail_item(s.band, s.item++, s.power);
            if (n == endless_item) {
                finish(endless_tail);
                continue;
            }
            if (n == skipped_item)
                continue;
            s.n = n;
            budget -= item_cost * n * n;
            double const exponent = normalise(s.power, n);
            if (!std::isfinite(exponent)) {
                settle(std::isnan(exponent) ? 0.0 : std::numeric_limits<double>::infinity());
                continue;
            }
            s.log_scale = exponent * std::numbers::ln2;
            s.estimate = s.log_scale;
            s.squarings = 0;
            s.row = 0;
            continue;
        }
        // The square a row at a time, so that a block spends little more than its budget.
        int const n = s.n;
        if (s.row < n) {
            int const i = s.row++;
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int l = 0; l < n; ++l)
                    sum += s.power[i][l] * s.power[l][j];
                s.product[i][j] = sum;
            }
            budget -= static_cast<long>(n) * (n + 1);
            continue;
        }
        s.row = 0;
        budget -= 2 * static_cast<long>(n) * n;
        double const exponent = normalise(s.product, n);
        if (!std::isfinite(exponent)) {
            settle(std::isnan(exponent) ? 0.0 : std::numeric_limits<double>::infinity());
            continue;
        }
        s.log_scale = 2.0 * s.log_scale + exponent * std::numbers::ln2;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s.power[i][j] = s.product[i][j];
        // Each power's root is a bound on the radius, from above; its logarithm's distance from the
        // radius's halves with each squaring, so a step that moved it by a thousandth leaves it within
        // some two thousandths: the tail within as much of itself.
        double const estimate = s.log_scale / std::ldexp(1.0, ++s.squarings);
        if (s.squarings == squarings ||
            (s.squarings >= least_squarings && std::abs(estimate - s.estimate) <= settled_share * std::abs(estimate)))
            settle(std::exp(estimate));
        else
            s.estimate = estimate;
    }
}

void filter2x::advance_tails(long budget) noexcept
{
    for (int band = 0; band < band_count; ++band)
        advance_tail(band, budget);
}

void filter2x::find_tails() noexcept
{
    for (int band = 0; band < band_count; ++band) {
        long unlimited = std::numeric_limits<long>::max();
        advance_tail(band, unlimited);
    }
}

double filter2x::tail_seconds() const noexcept
{
    // Until a search has found a bound that holds the settings in force, none is known.
    double longest = 0.0;
    for (int band = 0; band < band_count; ++band) {
        auto const& b = bands[band];
        if (!has_model(b.type))
            continue; // off: silent once its input is
        auto const& found = found_[band];
        if (!found.known || found.rate != rate_ || !holds(found.band, b))
            return endless_tail;
        longest = std::max(longest, found.seconds);
    }
    return capped_tail(longest);
}

} // namespace qelm
