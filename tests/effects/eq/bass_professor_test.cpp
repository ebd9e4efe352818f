// The mono bass processor: the left input alone reaches both outputs; each tone set's sections answer
// as their cookbook prototypes; the design clamps; and the whole chain (input high-pass, dirt, four
// followed bands, tone sets, RMS-relative limiter) against a sample-by-sample model of its law.

#include "effects/eq/bass_professor.h"
#include "support/eq_response_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;
using bp = qelm::daltrevo::bass_professor;

// Aggregate lists fill the fields in this order, so the tables below depend on it: {0, 0, 6.0f}
// leaves amount and presence at zero, sets bass to 6 and keeps the defaults for the rest. A field
// inserted or moved would silently change the meaning of every row. Depth is the one default that
// isn't zero.
struct settings {
    float amount = 0.0f, presence = 0.0f, bass = 0.0f, dirt = 0.0f, middle = 0.0f, depth = 8.0f, treble = 0.0f,
          lf_cut = 0.0f;
};

// Writes all eight parameters, including those at their defaults, so a second call on the same rig
// replaces the earlier settings completely instead of layering on them. The mid-stream changes in
// the pinned-output test count on this.
void apply(slot_rig<18>& rig, settings const& s)
{
    rig.parameters.set<p::bass_professor_amount>(s.amount);
    rig.parameters.set<p::bass_professor_presence>(s.presence);
    rig.parameters.set<p::bass_professor_bass>(s.bass);
    rig.parameters.set<p::bass_professor_dirt>(s.dirt);
    rig.parameters.set<p::bass_professor_middle>(s.middle);
    rig.parameters.set<p::bass_professor_depth>(s.depth);
    rig.parameters.set<p::bass_professor_treble>(s.treble);
    rig.parameters.set<p::bass_professor_lf_cut>(s.lf_cut);
}

TEST(bass_professor, left_input_alone_reaches_both_outputs)
{
    settings const cases[] = {{}, {30.0f, 5.0f, 6.0f, 4.0f, -3.0f, 2.0f, 6.0f, 10.0f}};
    for (auto const& c : cases) {
        slot_rig<18> one(48000);
        slot_rig<18> other(48000);
        apply(one, c);
        apply(other, c);
        // Both rigs get the same left noise; the right side is noise for one and silence for the
        // other. A trace of the right input in the output would therefore show as a difference
        // between a.left and b.left.
        auto const l = noise(9600, 1, 0.5f);
        auto const a = one.render(l, noise(9600, 2));
        auto const b = other.render(l, std::vector<float>(9600, 0.0f));
        EXPECT_EQ(a.left, a.right);
        EXPECT_EQ(b.left, b.right);
        // Two silent outputs would satisfy the equalities too, so this shows that signal really
        // came through.
        EXPECT_GT(peak(a.left), 0.05f);
        // Only the per-block offsets below 1e-10 differ between the two instances.
        for (std::size_t i = 0; i < l.size(); ++i)
            ASSERT_NEAR(a.left[i], b.left[i], 1e-6f) << i;
    }
}

// For s on the imaginary axis at s = i the denominator reduces to i/q, so the magnitude there is
// q: with q = 0.5 the response is 0.5, about -6 dB.
std::complex<double> lowpass_prototype(double hz, double f0, double rate, double q)
{
    auto const s = prototype_s(hz, f0, rate);
    return 1.0 / (s * s + s / q + 1.0);
}

// For imaginary s the numerator is the complex conjugate of the denominator, so the magnitude is 1
// at every frequency and only the phase carries information; at s = i the value is -1. The check
// has to compare complex values for this section to mean anything.
std::complex<double> allpass_prototype(double hz, double f0, double rate, double q)
{
    auto const s = prototype_s(hz, f0, rate);
    return (s * s - s / q + 1.0) / (s * s + s / q + 1.0);
}

// Each section as designed from the settings, against its prototype at its frequency, Q and gain.
TEST(bass_professor, sections_answer_as_their_prototypes)
{
    // The settings drive the effect, name picks the section to read back, and type picks the
    // prototype it is held against. gain_db is used only for peaks and the high shelf, and stays
    // 0.0 in the other rows.
    struct case_ {
        settings s;
        bp::section_name name;
        bp::section_type type;
        double f0, q, gain_db;
    };
    // Expected gains are the control value times a factor per section: bass 6 gives 3.3 * 6 = 19.8
    // dB and -2.5 * 6 = -15 dB, middle 4 gives 3, 6 and -2 dB. The input high-pass has Q = 1 /
    // (lf_cut + 1.25) + 0.2, which is 1.0 at 0 and about 0.289 at 10. The treble rows spell out
    // depth 8 only because treble comes after it in settings.
    case_ const cases[] = {
        {{0, 0, 6.0f}, bp::bass_up_1, bp::peak, 110.0, 1.5, 19.8},
        {{0, 0, 6.0f}, bp::bass_up_2, bp::peak, 160.0, 3.0, -15.0},
        {{0, 0, -6.0f}, bp::bass_down, bp::peak, 60.0, 0.5, -6.0},
        {{0, 0, 0, 0, 4.0f}, bp::middle_up_1, bp::peak, 1500.0, 2.0, 3.0},
        {{0, 0, 0, 0, 4.0f}, bp::middle_up_2, bp::peak, 450.0, 0.5, 6.0},
        {{0, 0, 0, 0, 4.0f}, bp::middle_up_3, bp::peak, 160.0, 1.0, -2.0},
        {{0, 0, 0, 0, -2.0f}, bp::middle_down, bp::peak, 350.0, 2.0, -6.0},
        {{0, 0, 0, 0, 0, 8.0f, 5.0f}, bp::treble_up_1, bp::peak, 6000.0, 0.5, 15.0},
        {{0, 0, 0, 0, 0, 8.0f, 5.0f}, bp::treble_up_2, bp::peak, 1600.0, 2.0, 5.0},
        {{0, 0, 0, 0, 0, 8.0f, 5.0f}, bp::treble_up_3, bp::peak, 2700.0, 3.0, -5.0},
        {{0, 0, 0, 0, 0, 8.0f, -3.0f}, bp::treble_down_1, bp::high_shelf, 1200.0, 1.5, -3.0},
        {{0, 0, 0, 0, 0, 8.0f, -3.0f}, bp::treble_down_2, bp::peak, 2700.0, 2.0, -12.0},
        {{0, 0, 0, 0, 0, 8.0f, 0, 0.0f}, bp::input_highpass, bp::highpass, 40.0, 1.0, 0.0},
        {{0, 0, 0, 0, 0, 8.0f, 0, 10.0f}, bp::input_highpass, bp::highpass, 40.0, 1.0 / 11.25 + 0.2, 0.0},
        {{0, 0.0f}, bp::presence_highpass, bp::highpass, 1300.0, 0.7, 0.0},
        {{0, 10.0f}, bp::presence_highpass, bp::highpass, 600.0, 0.7, 0.0},
        {{}, bp::dirt_highpass, bp::highpass, 2000.0, 1.0, 0.0},
        {{}, bp::dirt_lowpass, bp::lowpass, 1000.0, 0.5, 0.0},
        {{}, bp::dirt_allpass, bp::allpass, 1000.0, 0.5, 0.0},
        {{}, bp::dirt_output_highpass, bp::highpass, 300.0, 0.9, 0.0},
        {{}, bp::sub_lowpass, bp::lowpass, 80.0, 1.0, 0.0},
        {{}, bp::low_highpass, bp::highpass, 70.0, 1.0, 0.0},
        {{}, bp::low_lowpass, bp::lowpass, 220.0, 0.6, 0.0},
        {{}, bp::mid_highpass, bp::highpass, 220.0, 0.6, 0.0},
        {{}, bp::mid_lowpass, bp::lowpass, 1600.0, 0.7, 0.0},
    };
    for (std::uint32_t rate : {44100u, 48000u}) {
        for (auto const& c : cases) {
            slot_rig<18> rig(rate);
            apply(rig, c.s);
            // No audio is rendered in this test; the sections are read right after this call.
            rig.deliver();
            auto const& section = rig.effect->section(c.name);
            // At its centre a peak's response depends on gain alone, so the points below and above
            // it are what pin the Q. The highest point, 6000 * 1.5 = 9000 Hz, stays well under
            // half of either rate.
            for (double ratio : {1.0, 0.6, 1.5}) {
                double const hz = c.f0 * ratio;
                std::complex<double> want;
                switch (c.type) {
                case bp::peak:
                    want = peak_prototype(hz, c.f0, rate, c.q, c.gain_db);
                    break;
                case bp::high_shelf:
                    want = high_shelf_prototype(hz, c.f0, rate, c.q, c.gain_db);
                    break;
                case bp::highpass:
                    want = highpass_prototype(hz, c.f0, rate, c.q);
                    break;
                case bp::lowpass:
                    want = lowpass_prototype(hz, c.f0, rate, c.q);
                    break;
                default:
                    want = allpass_prototype(hz, c.f0, rate, c.q);
                    break;
                }
                auto const got = section_response(section, hz, rate);
                // The difference is taken between complex numbers, so phase errors count as well
                // as magnitude errors. The tolerance is absolute up to a magnitude of 1 and
                // relative beyond it.
                EXPECT_NEAR(std::abs(got - want), 0.0, 1e-9 * std::max(1.0, std::abs(want)))
                    << rate << " Hz, section " << c.name << " at " << hz << " Hz";
            }
            if (c.type == bp::peak) {
                EXPECT_NEAR(db(std::abs(section_response(section, c.f0, rate))), c.gain_db, 1e-9) << c.name;
            }
        }
    }
}

// Frequencies are held to 0.1 .. fs/2, Q to 0.01 .. 10 and the type code to 1 .. 8 before designing.
TEST(bass_professor, design_holds_its_inputs_to_their_ranges)
{
    // The held values are what the first three inputs should become after clamping. Gain has no
    // held counterpart because it is passed unchanged to both designs.
    struct case_ {
        double hz, q, gain, type;
        double held_hz, held_q, held_type;
    };
    case_ const cases[] = {
        {1600.0, 0.7, 0.0, 4.0, 1000.0, 0.7, 4.0}, // the mid band's low-pass at a 2 kHz rate
        {0.0, 1.0, 0.0, 5.0, 0.1, 1.0, 5.0},
        {100.0, 30.0, 3.0, 3.0, 100.0, 10.0, 3.0},
        {100.0, 0.001, -3.0, 3.0, 100.0, 0.01, 3.0},
        {500.0, 1.0, 6.0, 9.5, 500.0, 1.0, 8.0},
        {500.0, 1.0, 6.0, -2.0, 500.0, 1.0, 1.0},
        {500.0, 1.0, 6.0, 3.000004, 500.0, 1.0, 3.0}, // type codes match within 0.00001
    };
    // A rate of 2000 Hz puts the upper frequency limit at 1000 Hz, so the 1600 Hz row exceeds it.
    distortion_rig::test_context context(2000);
    bp effect;
    effect.reset(context);
    for (auto const& c : cases) {
        // Both designs go through the same function, so once the inputs are clamped alike the
        // coefficients must match exactly and no tolerance is needed. The formulas themselves are
        // checked by the prototype test above.
        auto const got = effect.design_biquad(c.hz, c.q, c.gain, c.type);
        auto const want = effect.design_biquad(c.held_hz, c.held_q, c.gain, c.held_type);
        EXPECT_EQ(got.b0, want.b0) << c.hz << ' ' << c.q << ' ' << c.type;
        EXPECT_EQ(got.b1, want.b1);
        EXPECT_EQ(got.b2, want.b2);
        EXPECT_EQ(got.a1, want.a1);
        EXPECT_EQ(got.a2, want.a2);
    }
}

// The law, sample by sample, written from the description: sections designed with the cookbook
// formulas from the tables, followers, tone sets and limiter as stated.
class model {
public:
    // Everything that depends on the settings, apart from a few scalars in run, is worked out once
    // here. A model therefore serves one rate and one set of settings, and starts with all its
    // memories at zero.
    model(double rate, settings const& s) : fs_(rate), s_(s)
    {
        dirt_hp_ = design(bp::highpass, 2000.0, 1.0, 0.0);
        dirt_lp_ = design(bp::lowpass, 1000.0, 0.5, 0.0);
        dirt_ap_ = design(bp::allpass, 1000.0, 0.5, 0.0);
        dirt_out_ = design(bp::highpass, 300.0, 0.9, 0.0);
        sub_lp_ = design(bp::lowpass, 80.0, 1.0, 0.0);
        low_hp_ = design(bp::highpass, 70.0, 1.0, 0.0);
        low_lp_ = design(bp::lowpass, 220.0, 0.6, 0.0);
        mid_hp_ = design(bp::highpass, 220.0, 0.6, 0.0);
        mid_lp_ = design(bp::lowpass, 1600.0, 0.7, 0.0);
        input_hp_ = design(bp::highpass, 40.0, 1.0 / (s.lf_cut + 1.25) + 0.2, 0.0);
        // The corner falls as presence rises: 1300 Hz at 0, 950 Hz at 5 and 600 Hz at 10.
        presence_hp_ = design(bp::highpass, 1300.0 - 70.0 * s.presence, 0.7, 0.0);
        // A control at exactly zero adds no section, so with all three at zero tone_ stays empty
        // and the sum passes through unchanged. The sign selects a different set of sections, not
        // just a different gain.
        double const b = s.bass, m = s.middle, t = s.treble;
        if (b > 0)
            tone_ = {design(bp::peak, 110.0, 1.5, 3.3 * b), design(bp::peak, 160.0, 3.0, -2.5 * b)};
        else if (b < 0)
            tone_ = {design(bp::peak, 60.0, 0.5, b)};
        if (m > 0) {
            tone_.push_back(design(bp::peak, 1500.0, 2.0, 0.75 * m));
            tone_.push_back(design(bp::peak, 450.0, 0.5, 1.5 * m));
            tone_.push_back(design(bp::peak, 160.0, 1.0, -0.5 * m));
        } else if (m < 0) {
            tone_.push_back(design(bp::peak, 350.0, 2.0, 3.0 * m));
        }
        if (t > 0) {
            tone_.push_back(design(bp::peak, 6000.0, 0.5, 3.0 * t));
            tone_.push_back(design(bp::peak, 1600.0, 2.0, t));
            tone_.push_back(design(bp::peak, 2700.0, 3.0, -t));
        } else if (t < 0) {
            tone_.push_back(design(bp::high_shelf, 1200.0, 1.5, t));
            tone_.push_back(design(bp::peak, 2700.0, 2.0, 4.0 * t));
        }
        // Scales the release times in samples: depth 10 gives 1.0 * fs, depth 8 gives 5/3 * fs and
        // depth 0.1 gives 4.3 * fs, so less depth means slower release. At depth 8 the sub band's
        // release is exp(-10 / fs), a time constant of 0.1 s.
        double const g = (13.0 / 3.0 - s.depth / 3.0) * fs_;
        // The values are a, k and r in that order: the extra attack factor, the detector gain and
        // the release factor. The order of the bands must match the band array in run. The
        // presence entry has a = 0, which makes its attack immediate.
        bands_[0] = {std::exp(-100.0 / 3.0 / fs_), 3.0, std::exp(-50.0 / 3.0 / g)};  // sub
        bands_[1] = {std::exp(-100.0 / fs_), 2.0, std::exp(-50.0 / 3.0 / g)};        // low
        bands_[2] = {std::exp(-200.0 / fs_), 4.0, std::exp(-25.0 / g)};              // mid
        bands_[3] = {0.0, 3.0, std::exp(-50.0 / 3.0 / g)};                           // presence
    }

    // Advances every filter and follower by one sample, so it must be called exactly once per
    // input sample and in order. The tone sections sit after the RMS measurement but before the
    // limiter's detector.
    float run(double x)
    {
        // One-pole averaging weight for the squared signal, with a time constant of 1 / (2 pi) s,
        // about 0.16 s. sigma below decays over 20 ms.
        double const c_rms = 1.0 - std::exp(-2.0 * std::numbers::pi / fs_);
        double const sigma = std::exp(-50.0 / fs_);
        double const drive = std::pow(10.0, s_.amount / 20.0);
        double const dirt = s_.dirt * 0.1;
        // Keeps the band divisor above zero in silence and sets the gain for weak signals: depth 8
        // gives 0.6, so a quiet band is raised by 1 / 0.6, about 1.67.
        double const floor = 1.0 - 0.05 * s_.depth;

        double const h = input_hp_.run(x);
        // With dirt at zero the path is not muted but carries the clean signal, which makes s =
        // 2h. Any other value replaces d with the shaped signal.
        double d = h;
        if (dirt != 0.0) {
            double const p = dirt_hp_.run(h);
            // The mean is updated before it is used, so the normaliser already includes the
            // current sample.
            m1_ += c_rms * (p * p - m1_);
            // Brings the high-passed signal towards an RMS of 0.01. The 0.0001 prevents division
            // by zero, and the cap of 5.623 takes over once the RMS drops below about 0.0017, so
            // that near silence isn't raised without limit.
            double const n = std::min(0.01 / (std::sqrt(m1_) + 0.0001), 5.623);
            d = dirt_out_.run(dirt_ap_.run(dirt_lp_.run(std::atan(dirt * 800.0 * p * n) * (dirt * 0.01 + 0.03))));
        }
        double const s = d + h;
        double const band[4] = {sub_lp_.run(s) * drive, low_lp_.run(low_hp_.run(s)) * drive,
                                mid_lp_.run(mid_hp_.run(s)) * drive, presence_hp_.run(s) * drive};
        double out[4];
        for (int i = 0; i < 4; ++i) {
            auto& f = bands_[i];
            double const e = f.k * std::abs(band[i]);
            // The release is tried first. If phi lies above e the result stays above e and stands;
            // if phi lies below, v comes out under e, and the smaller factor a * r is used to rise
            // faster.
            double v = e + f.r * (f.phi - e);
            if (v < e)
                v = e + f.a * f.r * (f.phi - e);
            f.phi = v;
            // Both smoothing stages jump up with their input at once and fall with sigma, so short
            // dips between waveform peaks don't let the gain bounce back.
            f.z = std::max(v + sigma * (f.z - v), v);
            f.w = std::max(f.z + sigma * (f.w - f.z), f.z);
            // For a steady level the output flattens towards 1 / k: with k = 3 and floor 0.6, a
            // constant 1 settles at 1 / 3.6, about 0.28.
            out[i] = band[i] / (f.w + floor);
        }
        double const sum = (out[0] + out[3]) + (out[1] + out[2]);
        // Measured before the tone sections, so their boosts don't raise the threshold that they
        // are limited against.
        m2_ += c_rms * (sum * sum - m2_);
        // The RMS is held to at least 0.1, which keeps the threshold at 0.501 or more and the
        // division below defined in silence.
        double const limit = 5.01 * std::max(std::sqrt(m2_), 0.1);
        double y = sum;
        for (auto& t : tone_)
            y = t.run(y);
        double const rho = std::exp(-50.0 / 3.0 / fs_);
        // Exactly 1 while the signal is within the limit, otherwise the overshoot ratio: |y| = 2
        // against 0.501 gives about 3.99.
        double const g = std::max(std::abs(y), limit) / limit;
        double v = g + rho * (e_[0] - g);
        if (v < g)
            v = g + std::exp(-1000.0 / fs_) * rho * (e_[0] - g);
        e_[0] = v;
        e_[1] = std::max(e_[0] + sigma * (e_[1] - e_[0]), e_[0]);
        e_[2] = std::max(e_[1] + sigma * (e_[2] - e_[1]), e_[1]);
        // The envelope starts at zero and needs time to reach 1, so the lower bound of 1 keeps the
        // limiter from amplifying at the start.
        return static_cast<float>(y / std::max(e_[2], 1.0));
    }

private:
    struct section {
        qelm::cookbook::coefficients c;
        qelm::cookbook::memory m;
        double run(double x) { return qelm::cookbook::run(c, m, x); }
    };
    struct follower {
        double a, k, r;
        double phi = 0.0, z = 0.0, w = 0.0;
    };

    section design(bp::section_type type, double f, double q, double gain_db) const
    {
        auto const w = qelm::cookbook::angle_of(f, fs_, q);
        // This is the square root of the linear gain, as the cookbook peak and shelf formulas
        // expect; 19.8 dB gives about 3.13, whose square is the gain of about 9.8 at the centre.
        double const a = std::pow(10.0, gain_db / 40.0);
        switch (type) {
        case bp::peak:
            return {qelm::cookbook::peak(w, a), {}};
        case bp::high_shelf:
            return {qelm::cookbook::high_shelf(w, a), {}};
        case bp::lowpass:
            return {qelm::cookbook::lowpass(w), {}};
        case bp::allpass:
            return {qelm::cookbook::allpass(w), {}};
        default:
            return {qelm::cookbook::highpass(w), {}};
        }
    }

    double fs_;
    settings s_;
    section input_hp_, presence_hp_, dirt_hp_, dirt_lp_, dirt_ap_, dirt_out_, sub_lp_, low_hp_, low_lp_, mid_hp_,
        mid_lp_;
    std::vector<section> tone_;
    follower bands_[4];
    double m1_ = 0.0, m2_ = 0.0;
    double e_[3] = {};
};

TEST(bass_professor, follows_its_law_sample_by_sample)
{
    settings const cases[] = {
        {},                                                // defaults: s = 2h, depth 8
        {40.0f, 10.0f, 6.0f, 0.0f, 6.0f, 10.0f, 6.0f, 10.0f},
        {20.0f, 3.0f, -6.0f, 10.0f, -6.0f, 0.1f, -6.0f, 0.0f},
        {0.0f, 0.0f, 2.5f, 0.1f, -1.0f, 5.0f, 0.0f, 4.0f},
        {33.0f, 7.0f, 0.0f, 5.5f, 0.0f, 8.0f, -2.0f, 2.0f},
    };
    for (std::uint32_t rate : {48000u, 22050u}) {
        for (auto const& c : cases) {
            slot_rig<18> rig(rate);
            apply(rig, c);
            // Noise with loud and quiet stretches, so that attacks, releases and the limiter all move.
            auto x = noise(rate, 7, 0.8f);
            // Samples 3000 to 5999, 12000 to 14999 and so on are turned down to a fiftieth,
            // leaving 6000 louder samples between the later quiet stretches.
            for (std::size_t i = 0; i < x.size(); ++i)
                if ((i / 3000) % 3 == 1)
                    x[i] *= 0.02f;
            auto const out = rig.render(x, std::vector<float>(x.size(), 0.0f));
            model m(rate, c);
            for (std::size_t i = 0; i < x.size(); ++i) {
                // The model's input carries the mean of the per-block offsets (below 1e-10).
                float const want = m.run(static_cast<double>(x[i]) + 0.5e-10);
                // Stops at the first mismatch, since recursive state would carry an early error
                // into the samples after it.
                ASSERT_NEAR(out.left[i], want, 2e-5f * std::max(1.0f, std::abs(want)))
                    << rate << " Hz, amount " << c.amount << ", dirt " << c.dirt << ", sample " << i;
            }
        }
    }
}

// Bursts out of near silence, with every tone set boosting: the sum leaps far past five times its slow
// RMS, so the limiter's follower and both of its smoothing stages rise, hold and fall in turn.
TEST(bass_professor, the_limiter_follows_its_law_through_bursts)
{
    settings const cases[] = {
        {40.0f, 10.0f, 6.0f, 0.0f, 6.0f, 10.0f, 6.0f, 0.0f},
        {30.0f, 0.0f, -6.0f, 10.0f, 6.0f, 0.1f, 6.0f, 10.0f},
    };
    for (auto const& c : cases) {
        slot_rig<18> rig(48000);
        apply(rig, c);
        auto x = noise(48000, 11, 0.001f);
        // Each period of 6000 samples has one burst starting at its middle, and each is 40 samples
        // longer than the last: 40 in the first period, 320 in the eighth. The sign flips on every
        // sample within it.
        for (std::size_t i = 0; i < x.size(); ++i)
            if (i % 6000 >= 3000 && i % 6000 < 3000 + 40 * (i / 6000 + 1))
                x[i] = (i & 1) != 0 ? 0.9f : -0.9f;
        auto const out = rig.render(x, std::vector<float>(x.size(), 0.0f));
        model m(48000, c);
        for (std::size_t i = 0; i < x.size(); ++i) {
            float const want = m.run(static_cast<double>(x[i]) + 0.5e-10);
            ASSERT_NEAR(out.left[i], want, 2e-5f * std::max(1.0f, std::abs(want))) << "amount " << c.amount << ", sample " << i;
        }
    }
}

// Silence in: only the per-block offsets (below 1e-10) enter, and the input high-pass takes away all but
// their steps; even driven by 40 dB and the largest tone boosts they stay below -100 dBFS.
TEST(bass_professor, silence_stays_silent)
{
    struct case_ {
        settings s;
        float bound;
    };
    case_ const cases[] = {{{}, 1e-9f}, {{40.0f, 10.0f, 6.0f, 10.0f, 6.0f, 10.0f, 6.0f, 10.0f}, 1e-5f}};
    for (auto const& c : cases) {
        slot_rig<18> rig(48000);
        apply(rig, c.s);
        auto const out = rig.render(std::vector<float>(48000, 0.0f));
        EXPECT_LT(peak(out.left), c.bound);
    }
}

// The exact output of the slot over loud and quiet noise at the defaults and with every tone set up and
// down, the dirt on and the drive high, settings moved mid-stream, in calls of 1, 7, 64 and 333 frames.
// The per-block offsets come from the effect's generator, which every rig's reset seeds alike. Pinned on the per-sample
// loop: a faster body must keep every bit.
TEST(bass_professor, output_bits_are_pinned)
{
    using rig = slot_rig<18>;
    using change = output_hash::rig_change<rig>;
    // The settings are captured by value, so each change stays valid after the call that made it.
    auto const to = [](settings s) { return [=](rig& r) { apply(r, s); }; };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 5);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.02f, 17);
    // Each entry pairs a position in the 6000-frame input with a change to apply there. The first
    // run has none and so covers the defaults.
    std::vector<change> const runs[] = {
        {},
        {{0, to({40.0f, 10.0f, 6.0f, 10.0f, 6.0f, 10.0f, 6.0f, 10.0f})},
         {3000, to({20.0f, 3.0f, -6.0f, 0.0f, -6.0f, 0.1f, -6.0f, 0.0f})}},
        {{0, to({12.0f, 5.0f, 2.5f, 4.0f, -1.0f, 5.0f, 0.0f, 4.0f})},
         {2000, to({33.0f, 7.0f, 0.0f, 5.5f, 0.0f, 8.0f, -2.0f, 2.0f})}},
    };
    auto const hash = output_hash::hash_runs<18>(runs, {&loud, &quiet});
    // A single hash covers all runs and both inputs, so a mismatch doesn't tell which of them
    // differed; the new value is printed in hex.
    EXPECT_EQ(hash, 0x71c2ec676ce885f5ull) << std::hex << hash;
}

} // namespace
