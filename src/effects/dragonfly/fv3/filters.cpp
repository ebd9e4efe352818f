/*
 * Turns cut-offs, gains and bandwidths into the coefficients that the filters' inline `process`
 * methods run on, and steps the envelope of `ahdsr_f`. The second-order designs take sin w, cos w
 * and alpha from `section_terms`, or from `shelf` for the two shelves; most first-order designs
 * start from a tan, exp or cos of the cut-off. Each design overwrites all coefficients of its
 * section, already divided by a0, so the last design called decides the response. The feedback
 * signs differ: `biquad_f` subtracts its a1 and a2 terms, while `iir_1st_f` adds its a2 term, so
 * there a2 is the pole itself.
 */
#include "effects/dragonfly/fv3/filters.h"

#include "effects/dragonfly/fv3/ahdsr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fv3 {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double half_ln2 = 0.34657359027997264;

// The shared part of the second-order designs. The bandwidth form of alpha overflows when the cut-off
// sits at half the rate (sin w all but 0, so w / sin w explodes): the section then takes its limit as
// alpha grows without bound (n = 0, alpha n = 1), and at 0 Hz (0 / 0) the limit alpha = 0, so every
// design stays finite wherever a clamp puts its cut-off.
struct section_terms {
    float sinw = 0.0f;
    float cosw = 1.0f;
    float alpha = 0.0f;
    bool unbounded = false; // alpha beyond every float

    section_terms(float fc, float bw, float fs, unsigned type) noexcept
    {
        float const w = static_cast<float>(2.0 * pi * static_cast<double>(fc) / static_cast<double>(fs));
        sinw = std::sin(w);
        cosw = std::cos(w);
        // At half the rate w rounds to a float just above pi, so sinw is about -8.7e-8 and the
        // sinh argument for one octave is near -1.2e7. The sinh gives minus infinity, and the
        // product with the negative sinw is plus infinity, which `unbounded` picks up.
        if (type == 0)
            alpha = static_cast<float>(static_cast<double>(sinw) *
                                       std::sinh(half_ln2 * static_cast<double>(bw) * static_cast<double>(w) /
                                                 static_cast<double>(sinw)));
        else if (type == 1)
            alpha = 2.0f * sinw * bw;
        if (std::isnan(alpha))
            alpha = 0.0f;
        unbounded = std::isinf(alpha);
    }

    // 1 / (1 + alpha) and the products the cookbook forms with it.
    float n() const noexcept { return unbounded ? 0.0f : static_cast<float>(1.0 / (1.0 + static_cast<double>(alpha))); }
    double alpha_n() const noexcept { return unbounded ? 1.0 : static_cast<double>(alpha) * n(); }
    // (1 - alpha) / (1 + alpha) tends to -1 as alpha grows. The limit has to be written out,
    // because the plain product would be infinity times 0, a NaN.
    double one_minus_alpha_n() const noexcept
    {
        return unbounded ? -1.0 : (1.0 - static_cast<double>(alpha)) * n();
    }
    double one_plus_alpha_n() const noexcept { return unbounded ? 1.0 : (1.0 + static_cast<double>(alpha)) * n(); }
};

float f(double v) noexcept { return static_cast<float>(v); }

} // namespace

float biquad_f::calcAlpha(float fc, float bw, float fs, unsigned type) noexcept
{
    return section_terms(fc, bw, fs, type).alpha;
}

// The numerator is the denominator in reverse order (b0 = a2, b1 = a1, b2 = 1), which is what
// makes the gain 1 at every frequency. A change to one side must be mirrored on the other.
void biquad_f::setAPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept
{
    section_terms const t(fc, bw, fs, type);
    double const n = t.n();
    b0 = f(t.one_minus_alpha_n());
    b1 = f(-2.0 * t.cosw * n);
    b2 = f(t.one_plus_alpha_n());
    a1 = f(-2.0 * t.cosw * n);
    a2 = f(t.one_minus_alpha_n());
}

// b0 + b1 + b2 equals 1 + a1 + a2, so the gain at 0 Hz is 1, and b0 - b1 + b2 = 0 puts a double
// zero at half the rate. At a quarter of the rate with type 0 and one octave, alpha = 0.572 and n
// = 0.636, giving b = 0.318, 0.636, 0.318 and a2 = 0.273: both sums are 1.273.
void biquad_f::setLPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept
{
    section_terms const t(fc, bw, fs, type);
    double const n = t.n();
    b0 = f((1.0 - t.cosw) * 0.5 * n);
    b1 = f((1.0 - t.cosw) * n);
    b2 = b0;
    a1 = f(-2.0 * t.cosw * n);
    a2 = f(t.one_minus_alpha_n());
}

// The mirror of the low-pass, with 1 + cos w for 1 - cos w: the double zero moves to 0 Hz, where
// b0 + b1 + b2 = 0, and the gain is 1 at half the rate.
void biquad_f::setHPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept
{
    section_terms const t(fc, bw, fs, type);
    double const n = t.n();
    b0 = f((1.0 + t.cosw) * 0.5 * n);
    b1 = f(-(1.0 + t.cosw) * n);
    b2 = b0;
    a1 = f(-2.0 * t.cosw * n);
    a2 = f(t.one_minus_alpha_n());
}

// Zeros at 0 Hz and at half the rate; with b0 = alpha n the gain at the centre is 1 whatever the
// bandwidth.
void biquad_f::setBPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept
{
    section_terms const t(fc, bw, fs, type);
    double const n = t.n();
    // With alpha infinite and n = 0 the product would be NaN, so the limit 1 is chosen by hand.
    b0 = t.unbounded ? 1.0f : t.alpha * t.n();
    b1 = 0.0f;
    b2 = -b0;
    a1 = f(-2.0 * t.cosw * n);
    a2 = f(t.one_minus_alpha_n());
}

// Same poles and zeros as setBPF_Tiver, but b0 does not follow alpha: the gain at the centre is
// sin w / (2 alpha), so a narrower band peaks higher.
void biquad_f::setBPFP_Tiver(float fc, float bw, float fs, unsigned type) noexcept
{
    section_terms const t(fc, bw, fs, type);
    double const n = t.n();
    b0 = f(t.sinw * 0.5 * n);
    b1 = 0.0f;
    b2 = -b0;
    a1 = f(-2.0 * t.cosw * n);
    a2 = f(t.one_minus_alpha_n());
}

// b1 = a1 places the zero pair on the unit circle at the cut-off, which cancels that frequency,
// while the gain at 0 Hz and at half the rate stays 1.
void biquad_f::setBSF_Tiver(float fc, float bw, float fs, unsigned type) noexcept
{
    section_terms const t(fc, bw, fs, type);
    double const n = t.n();
    b0 = f(n);
    b1 = f(-2.0 * t.cosw * n);
    b2 = b0;
    a1 = f(-2.0 * t.cosw * n);
    a2 = f(t.one_minus_alpha_n());
}

void biquad_f::setPeakEQ_Tiver(float fc, float gain_db, float bw, float fs) noexcept
{
    // std::clamp needs its lower bound no greater than its upper one, so fs must be at least 2.
    fc = std::clamp(fc, 1.0f, fs * 0.5f);
    bw = std::clamp(bw, 0.0001f, 4.0f);
    // A = 10^(gain_db / 40), the square root of the amplitude gain: +12 dB gives A = 1.995 and a
    // gain of A^2 = 3.98 at the centre.
    double const a = std::exp2(static_cast<double>(gain_db) * 0.08304820237218406);
    section_terms const t(fc, bw, fs, 0);
    double const cosw = t.cosw;
    if (t.unbounded) {
        // a0 = 1 + alpha / A grows with alpha: alpha A / a0 -> A^2, alpha / (A a0) -> 1.
        b0 = f(a * a);
        b1 = 0.0f;
        b2 = f(-a * a);
        a1 = 0.0f;
        a2 = -1.0f;
        return;
    }
    double const alpha = t.alpha;
    // alpha is multiplied by A above and divided by A below, so their ratio at the centre is A^2.
    // At 0 dB A is 1, numerator and denominator agree, and the section passes its input unchanged.
    double const n = 1.0 / (1.0 + alpha / a);
    b0 = f((1.0 + alpha * a) * n);
    b1 = f(-2.0 * cosw * n);
    b2 = f((1.0 - alpha * a) * n);
    a1 = f(-2.0 * cosw * n);
    a2 = f((1.0 - alpha / a) * n);
}

namespace {

// The shelves unpack this by position, so the order of the three members is part of the contract.
struct shelf_terms {
    double a, cosw, root_a_alpha2; // A, cos w, 2 sqrt(A) alpha
};

shelf_terms shelf(float fc, float gain_db, float slope, float fs) noexcept
{
    fc = std::clamp(fc, 1.0f, fs * 0.5f);
    // With the slope at most 1 the value under the root below is at least (A^2 + 1) - (A - 1)^2 =
    // 2A, hence positive; a steeper slope could make it negative and the root NaN.
    slope = std::clamp(slope, 0.0001f, 1.0f);
    float const a = std::exp2(gain_db * 0.0830482f);
    float const w = static_cast<float>(2.0 * pi * static_cast<double>(fc) / static_cast<double>(fs));
    double const sinw = std::sin(w);
    double const ad = a;
    return {ad, std::cos(w), sinw * std::sqrt((ad * ad + 1.0) / slope - (ad - 1.0) * (ad - 1.0))};
}

// As a shelf's corner nears half the rate its pole pair closes on -1: 1 - a1 + a2, the denominator at
// half the rate, falls with the square of the distance. Within 2^-16 the single-precision coefficients
// no longer hold the pair: their rounding moves the gain at half the rate by more than 1 %, and nearer
// still (at half the rate itself, where the clamp puts every corner beyond it) puts a pole on or outside
// the unit circle, so that a loop holding the shelf runs away. There the shelf is all but its limit at
// half the rate, a flat gain (the low shelf's A^2, the high shelf's 1), and the design takes that.
constexpr double least_denominator_at_half_rate = 0x1p-16;

} // namespace

void biquad_f::setLSF_Tiver(float fc, float gain_db, float slope, float fs) noexcept
{
    auto const [a, c, r] = shelf(fc, gain_db, slope, fs);
    double const n = 1.0 / ((a + 1.0) + (a - 1.0) * c + r);
    // 4 A (1 + cos w) n is 1 - a1 + a2 worked out by hand, which avoids the cancellation of adding
    // the rounded coefficients. The test is written as a negated >= so that a NaN also takes the
    // flat gain.
    if (!(4.0 * a * (1.0 + c) * n >= least_denominator_at_half_rate)) {
        setCoefficients(f(a * a), 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    b0 = f(a * ((a + 1.0) - (a - 1.0) * c + r) * n);
    b1 = f(2.0 * a * ((a - 1.0) - (a + 1.0) * c) * n);
    b2 = f(a * ((a + 1.0) - (a - 1.0) * c - r) * n);
    a1 = f(-2.0 * ((a - 1.0) + (a + 1.0) * c) * n);
    a2 = f(((a + 1.0) + (a - 1.0) * c - r) * n);
}

// The gain is 1 at 0 Hz and A^2 at half the rate, the reverse of the low shelf.
void biquad_f::setHSF_Tiver(float fc, float gain_db, float slope, float fs) noexcept
{
    auto const [a, c, r] = shelf(fc, gain_db, slope, fs);
    double const n = 1.0 / ((a + 1.0) - (a - 1.0) * c + r);
    // The same denominator at half the rate, 1 - a1 + a2, which for this shelf comes to 4 (1 + cos
    // w) n without the factor A.
    if (!(4.0 * (1.0 + c) * n >= least_denominator_at_half_rate)) {
        setCoefficients(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    b0 = f(a * ((a + 1.0) + (a - 1.0) * c + r) * n);
    b1 = f(-2.0 * a * ((a - 1.0) + (a + 1.0) * c) * n);
    b2 = f(a * ((a + 1.0) + (a - 1.0) * c - r) * n);
    a1 = f(2.0 * ((a - 1.0) - (a + 1.0) * c) * n);
    a2 = f(((a + 1.0) - (a - 1.0) * c - r) * n);
}

// The diagram shows -a1 and -a2 because `process` subtracts the feedback, while the numbers
// printed below are the stored a1 and a2 without that sign.
void biquad_f::printconfig() const
{
    std::fputs("<< BiQuad Filter Coefficients >>\n", stderr);
    std::fputs("(in)--+----*b0-->+----------+->(out) \n", stderr);
    std::fputs("      |          ^          |        \n", stderr);
    std::fputs("      v          |          v        \n", stderr);
    std::fputs("  [z^-1]---*b1-->+<-*(-a1)-[z^-1]    \n", stderr);
    std::fputs("      |          ^          |        \n", stderr);
    std::fputs("      v          |          v        \n", stderr);
    std::fputs("  [z^-1]---*b2-->+<-*(-a2)-[z^-1]    \n\n", stderr);
    std::fprintf(stderr, "b0 = %1.8f, b1 = %1.8f, b2 = %1.8f\n", static_cast<double>(b0), static_cast<double>(b1),
                 static_cast<double>(b2));
    std::fprintf(stderr, "a1 = %1.8f, a2 = %1.8f\n\n", static_cast<double>(a1), static_cast<double>(a2));
}

namespace {

// Where the bilinear designs stop: at half the rate tan runs off to infinity and the pole would land
// on -1, where a state left in the section rings at half the rate for ever. tan = 1000 (0.06 % of the
// band below half the rate) keeps the pole at -0.998, whose ringing dies within a few thousand samples.
constexpr float bilinear_tan_limit = 1000.0f;

float bilinear_tan(float fc, float fs) noexcept
{
    float const t = std::tan(static_cast<float>(static_cast<double>(fc) * pi / static_cast<double>(fs)));
    // At exactly half the rate the angle rounds to a float just above pi / 2, where tan is a huge
    // negative number; the test t >= 0 sends that case, and a NaN, to the limit as well.
    return t >= 0.0f && t <= bilinear_tan_limit ? t : bilinear_tan_limit;
}

// exp(-2 pi fc / fs), the pole of a one-pole section: 1 at 0 Hz, 0.877 for 1 kHz at 48 kHz, and
// 0.043 at half the rate.
float pole_of(float fc, float fs) noexcept
{
    return static_cast<float>(std::exp(-pi * static_cast<double>(fc) / (0.5 * static_cast<double>(fs))));
}

float cos_of(float fc, float fs) noexcept
{
    return std::cos(static_cast<float>(2.0 * pi * static_cast<double>(fc) / static_cast<double>(fs)));
}

} // namespace

// b1 + b2 equals 1 - a2, so the gain at 0 Hz is 1, and b1 = b2 puts a zero at half the rate. At a
// quarter of the rate t is 1, which gives a2 = 0 and b1 = b2 = 0.5.
void iir_1st_f::setLPF_BW(float fc, float fs) noexcept
{
    float const t = bilinear_tan(fc, fs);
    float const n = 1.0f / (1.0f + t);
    a2 = n * (1.0f - t);
    b1 = n * t;
    b2 = n * t;
}

void iir_1st_f::setHPF_BW(float fc, float fs) noexcept
{
    float const t = bilinear_tan(fc, fs);
    float const n = 1.0f / (1.0f + t);
    a2 = n * (1.0f - t);
    b1 = n;
    b2 = -n;
}

// 0.8928571 is 1 / 1.12, so b1 + 0.12 b1 = 1 - p and the gain at 0 Hz is 1; the three constants
// have to change together.
void iir_1st_f::setLPF_A(float fc, float fs) noexcept
{
    float const p = pole_of(fc, fs);
    a2 = p;
    b1 = 0.8928571f - 0.8928571f * p;
    b2 = b1 * 0.12f;
}

void iir_1st_f::setHPF_A(float fc, float fs) noexcept
{
    float const p = pole_of(fc, fs);
    a2 = p;
    b1 = 0.5f * p + 0.5f;
    b2 = -(0.5f * p + 0.5f);
}

// The inverse of setLPF_A at the same fc with its sign turned: that design's zero becomes the pole
// at -0.12 and its pole p the zero, so the two in series give minus the input. fc must be above 0,
// since p = 1 divides by zero.
void iir_1st_f::setHPFwLFS_A(float fc, float fs) noexcept
{
    float const p = pole_of(fc, fs);
    float const k = 1.12f / std::abs(p - 1.0f);
    a2 = -0.12f;
    b1 = -k;
    b2 = k * p;
}

void iir_1st_f::setLSF_A(float f1, float f2, float fs) noexcept
{
    a2 = -pole_of(f1, fs);
    b1 = -1.0f;
    b2 = pole_of(f2, fs);
}

// The pole comes from f1 and the zero from f2, and h scales the section to a gain of 1 at 0 Hz. f2
// must be above 0, or p2 = 1 makes the divisor zero.
void iir_1st_f::setHSF_A(float f1, float f2, float fs) noexcept
{
    float const p1 = pole_of(f1, fs);
    float const p2 = pole_of(f2, fs);
    float const h = (1.0f - p1) / (p2 - 1.0f);
    a2 = p1;
    b1 = -h;
    b2 = h * p2;
}

// setLPF_BW with t = p / q: only the ratio of the two arguments matters, and their sum must not be
// 0. setHPF_C relates to setHPF_BW in the same way.
void iir_1st_f::setLPF_C(float p, float q) noexcept
{
    a2 = (q - p) / (q + p);
    b1 = p / (q + p);
    b2 = p / (q + p);
}

void iir_1st_f::setHPF_C(float p, float q) noexcept
{
    a2 = (q - p) / (q + p);
    b1 = q / (q + p);
    b2 = -q / (q + p);
}

// b1 = 1 - |p| holds the peak gain at 1, reached at 0 Hz for a positive p and at half the rate for
// a negative one. The pole is taken as given, so |p| has to stay below 1 for the state to die
// away.
void iir_1st_f::setPole(float p) noexcept
{
    a2 = p;
    b1 = 1.0f - std::abs(p);
    b2 = 0.0f;
}

// The output is negated: q = 0 gives b1 = -1, and an even number of such stages in series restores
// the sign.
void iir_1st_f::setZero(float q) noexcept
{
    a2 = 0.0f;
    b1 = -(1.0f + std::abs(q));
    b2 = (1.0f + std::abs(q)) * q;
}

void iir_1st_f::setPoleLPF(float fc, float fs) noexcept
{
    // r solves the condition that the power at fc is half that at 0 Hz. The two roots are
    // reciprocal, and the minus sign picks the one inside the unit circle. At a quarter of the
    // rate u = 2, r = 0.268 and b1 = 0.732.
    float const u = 2.0f - cos_of(fc, fs);
    float const r = u - std::sqrt(u * u - 1.0f);
    a2 = r;
    b1 = 1.0f - r;
    b2 = 0.0f;
}

// setPoleLPF mirrored about a quarter of the rate, with the pole on the negative side; the gain at
// half the rate is -1, so the output is inverted.
void iir_1st_f::setPoleHPF(float fc, float fs) noexcept
{
    float const u = 2.0f + cos_of(fc, fs);
    float const r = u - std::sqrt(u * u - 1.0f);
    a2 = -r;
    b1 = r - 1.0f;
    b2 = 0.0f;
}

void iir_1st_f::setZeroLPF(float fc, float fs) noexcept
{
    // The root is real only while u is at least 1, that is while cos w is not positive; hence the
    // lower bound on the cut-off. Dividing by 1 + r below sets the gain at 0 Hz to 1.
    float const u = 1.0f - 2.0f * cos_of(fc, fs);
    float const r = u - std::sqrt(u * u - 1.0f);
    float const n = 1.0f / (1.0f + r);
    a2 = 0.0f;
    b1 = n;
    b2 = n * r;
}

void iir_1st_f::setZeroHPF(float fc, float fs) noexcept
{
    float const u = 1.0f + 2.0f * cos_of(fc, fs);
    float const r = u - std::sqrt(u * u - 1.0f);
    float const n = 1.0f / (1.0f + r);
    a2 = 0.0f;
    b1 = n;
    b2 = -n * r;
}

void iir_1st_f::printconfig() const
{
    std::fputs("<< 1st order IIR Filter Coefficients >>\n", stderr);
    std::fputs("(in)--+----*b1-->+----------+->(out) \n", stderr);
    std::fputs("      |          ^          |        \n", stderr);
    std::fputs("      v          |          v        \n", stderr);
    std::fputs("  [z^-1]---*b2-->+<--*a2---[z^-1]    \n", stderr);
    std::fprintf(stderr, "b1 = %f, b2 = %f\n", static_cast<double>(b1), static_cast<double>(b2));
    std::fprintf(stderr, "a1 = 1, a2 = %f\n", static_cast<double>(a2));
}

// w is the angle 2 pi fc / fs. For 8 kHz at 48 kHz it is pi / 3 and a comes out as 0; lower cut-on
// frequencies bring a towards 1.
void dccut_f::setCutOnFreq(float fc, float fs) noexcept
{
    double const w = static_cast<double>((fc + fc) / fs) * pi;
    double const root3 = std::sqrt(3.0);
    a = static_cast<float>((root3 - 2.0 * std::sin(w)) / (root3 * std::cos(w) + std::sin(w)));
}

// Solves setCutOnFreq for w and divides by pi. It recovers frequencies below a quarter of the
// rate, where the atan argument is positive: a = 0 gives 1/3, which at 48 kHz is a third of 24
// kHz, 8 kHz again.
float dccut_f::getCutOnFreq() const noexcept
{
    double const a2 = static_cast<double>(a * a);
    double const ad = a;
    return static_cast<float>(std::atan(std::sqrt(3.0) * (1.0 - a2) / (a2 + 4.0 * ad + 1.0)) / pi);
}

float dccut_f::getCutOnFreq(float fs) const noexcept
{
    return (fs * 0.5f) * getCutOnFreq();
}

// The same coefficients as setPole(0) and setZero(0), matching the stored settings of 0. Each
// high-pass stage negates, so the pair together passes the signal with its sign intact.
efilter_f::efilter_f() noexcept
{
    lpfilter1.setCoefficients(1.0f, 0.0f, 0.0f);
    lpfilter2.setCoefficients(1.0f, 0.0f, 0.0f);
    hpfilter1.setCoefficients(-1.0f, 0.0f, 0.0f);
    hpfilter2.setCoefficients(-1.0f, 0.0f, 0.0f);
}

void efilter_f::mute() noexcept
{
    lpfilter1.mute();
    lpfilter2.mute();
    hpfilter1.mute();
    hpfilter2.mute();
}

void efilter_f::setLPF(float p) noexcept
{
    lpf = p;
    lpfilter1.setPole(p);
    lpfilter2.setPole(p);
}

void efilter_f::setHPF(float q) noexcept
{
    hpf = q;
    hpfilter1.setZero(q);
    hpfilter2.setZero(q);
}

// Each fraction applies to what the stages before it left, in the order release, attack, decay,
// hold; sustain takes the rest, including what truncation drops. Length 1000 with all fractions
// 0.5 gives release 500, attack 250, decay 125, hold 62 and sustain 63, which add up to 1000. The
// position is left alone, so a running envelope goes on at its old place in the new stages.
void ahdsr_f::setRAHDSR(long length_, float attack_, float hold_, float decay_, float sustainlevel_,
                        float release_) noexcept
{
    length = length_;
    sustainlevel = sustainlevel_;
    release = static_cast<long>(static_cast<float>(length) * release_);
    long r = length - release;
    attack = static_cast<long>(static_cast<float>(r) * attack_);
    r -= attack;
    decay = static_cast<long>(static_cast<float>(r) * decay_);
    r -= decay;
    hold = static_cast<long>(static_cast<float>(r) * hold_);
    r -= hold;
    sustain = r;
}

float ahdsr_f::process(float x) noexcept
{
    // The position advances before use, so a stored -1 makes the next sample number 0. The bounds
    // below are running sums with strict tests: a stage of length 0 is skipped, and its division
    // by zero is never reached.
    long const p = ++position;
    long const a = attack;
    long const h = a + hold;
    long const d = h + decay;
    long const s = d + sustain;
    long const r = s + release;
    if (p < a)
        return (x * static_cast<float>(p)) / static_cast<float>(a);
    if (p < h)
        return x;
    if (p < d) {
        double const ratio = static_cast<float>(p - h) / static_cast<float>(decay);
        // The gain falls in a line from 1 to the sustain level: halfway to a level of 0.5 it is
        // 0.75.
        return static_cast<float>(((1.0 - ratio) * (1.0 - sustainlevel) + sustainlevel) * x);
    }
    if (p < s)
        return sustainlevel * x;
    if (p < r) {
        double const ratio = static_cast<float>(p - s) / static_cast<float>(release);
        return static_cast<float>((1.0 - ratio) * static_cast<double>(sustainlevel * x));
    }
    // In loop mode the next call starts again at sample 0, after this one silent sample. Otherwise
    // the step is taken back, so the position stays at the end, however long the calls go on, and
    // the output stays 0.
    position = loopmode ? -1 : p - 1;
    return 0.0f;
}

} // namespace fv3
