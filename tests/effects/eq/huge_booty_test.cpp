// The bass exciter: at drive 0 its wet path is a low-pass and a high-pass at one corner (x1.75 at the
// corner), and at any drive the chain follows its law sample by sample, across frequency changes that
// keep the filter memories.

#include "effects/eq/huge_booty.h"
#include "support/eq_response_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;

// The note number of a frequency, as the parameter stores it.
float note_of(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

// At drive 0: out = x (1 + 1.5 LP(f) HP(f)), the two Butterworth sections meeting in phase at the
// corner with |LP| = |HP| = Q = 1/sqrt(2) each, so 1 + 1.5 / 2 = 1.75 (+4.86 dB) there.
TEST(huge_booty, drive_0_adds_the_band_between_its_two_sections)
{
    for (std::uint32_t rate : {44100u, 48000u}) {
        for (double corner : {20.0, 100.0, 200.0}) {
            for (double ratio : {1.0, 0.5, 2.0, 8.0}) {
                slot_rig<19> rig(rate);
                rig.parameters.set<p::huge_booty_drive>(0.0f);
                rig.parameters.set<p::huge_booty_frequency>(note_of(corner));
                double const f0 = qelm::convert::note_to_hz(note_of(corner));
                double const hz = corner * ratio;
                double const q = std::sqrt(0.5);
                auto const s = prototype_s(hz, f0, rate);
                auto const band = s * s / ((s * s + s / q + 1.0) * (s * s + s / q + 1.0));
                double const want = std::abs(1.0 + 1.5 * band);
                double const got = gain_at([&](auto const& x) { return rig.render(x).left; }, hz, rate, 0.25, 1.0);
                EXPECT_NEAR(got, want, 2e-4) << rate << " Hz, corner " << corner << ", at " << hz;
                if (ratio == 1.0) {
                    EXPECT_NEAR(db(got), 4.8608, 0.001) << rate << " Hz, corner " << corner;
                }
            }
        }
    }
}

// The law: l = LP(x); s = (1 - |l δ|) l γ with δ = drive / 200, γ = 1 / (1 - δ); out = x + 1.5 HP(s).
struct model {
    qelm::cookbook::coefficients lp, hp;
    qelm::cookbook::memory lm[2], hm[2];
    double delta = 0.0;

    void design(double drive, double hz, double rate)
    {
        auto const w = qelm::cookbook::angle_of(hz, rate, std::sqrt(0.5));
        lp = qelm::cookbook::lowpass(w);
        hp = qelm::cookbook::highpass(w);
        delta = drive / 200.0;
    }
    float run(int c, float in)
    {
        double const x = in;
        double const l = qelm::cookbook::run(lp, lm[c], x);
        double const s = (1.0 - std::abs(l * delta)) * l / (1.0 - delta);
        return static_cast<float>(x + 1.5 * qelm::cookbook::run(hp, hm[c], s));
    }
};

TEST(huge_booty, follows_its_law_across_settings_that_change_under_way)
{
    struct step {
        float drive;
        double hz;
    };
    step const steps[] = {{100.0f, 200.0}, {100.0f, 60.0}, {37.5f, 60.0}, {0.0f, 120.0}, {80.0f, 20.0}};
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t length = 4800;
    slot_rig<19> rig(rate);
    model m;
    // A loud 40 Hz sine on the left, a quieter 70 Hz one on the right.
    auto const l = distortion_rig::sine(40.0, rate, length * std::size(steps), 0.9);
    auto const r = distortion_rig::sine(70.0, rate, length * std::size(steps), 0.4);
    std::size_t at = 0;
    for (auto const& s : steps) {
        rig.parameters.set<p::huge_booty_drive>(s.drive);
        rig.parameters.set<p::huge_booty_frequency>(note_of(s.hz));
        m.design(s.drive, qelm::convert::note_to_hz(note_of(s.hz)), rate);
        std::vector<float> const part_l(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at + length));
        std::vector<float> const part_r(r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at + length));
        auto const out = rig.render(part_l, part_r);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_NEAR(out.left[i], m.run(0, part_l[i]), 1e-6f) << s.drive << " %, " << s.hz << " Hz, sample " << i;
            ASSERT_NEAR(out.right[i], m.run(1, part_r[i]), 1e-6f) << s.drive << " %, " << s.hz << " Hz, sample " << i;
        }
        at += length;
    }
}

// Full drive on a 40 Hz sine below a 200 Hz corner: l|l| of the low-passed sine a sin(wt) holds the odd
// harmonics n of amplitude a^2 8 / (π n (n^2 - 4)); through γ δ = 1 at full drive, the high-pass and
// the wet gain 1.5 they reach the output, the fundamental and the even harmonics do not.
TEST(huge_booty, full_drive_adds_odd_harmonics_above_the_corner)
{
    constexpr std::uint32_t rate = 48000;
    double const f0 = qelm::convert::note_to_hz(note_of(200.0));
    double const q = std::sqrt(0.5);
    auto wet_at = [&](float drive, double hz) {
        slot_rig<19> rig(rate);
        rig.parameters.set<p::huge_booty_drive>(drive);
        rig.parameters.set<p::huge_booty_frequency>(note_of(200.0));
        auto const x = distortion_rig::sine(40.0, rate, rate, 0.9);
        auto out = rig.render(x).left;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] -= x[i];
        return distortion_rig::amplitude_at(out, rate / 2, rate / 2, hz, rate);
    };
    auto const s1 = prototype_s(40.0, f0, rate);
    double const a = 0.9 * std::abs(1.0 / (s1 * s1 + s1 / q + 1.0));
    for (int n : {5, 7, 9}) {
        double const hz = 40.0 * n;
        double const harmonic = a * a * 8.0 / (std::numbers::pi * n * (n * n - 4));
        double const want = 1.5 * std::abs(highpass_prototype(hz, f0, rate, q)) * harmonic;
        EXPECT_NEAR(wet_at(100.0f, hz), want, 0.02 * want) << "harmonic " << n;
        EXPECT_LT(wet_at(0.0f, hz), 1e-5) << "harmonic " << n;
    }
    EXPECT_LT(wet_at(100.0f, 80.0), 1e-5); // no even harmonics from an odd curve
}

TEST(huge_booty, channels_keep_separate_memories)
{
    slot_rig<19> rig(44100);
    rig.parameters.set<p::huge_booty_drive>(100.0f);
    auto const out = rig.render(distortion_rig::sine(50.0, 44100, 4000, 0.9), std::vector<float>(4000, 0.0f));
    EXPECT_EQ(peak(out.right), 0.0f);
    EXPECT_GT(peak(out.left), 0.9f);
}

} // namespace
