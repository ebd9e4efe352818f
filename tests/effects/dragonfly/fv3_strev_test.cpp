#include "effects/dragonfly/fv3/strev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <numbers>
#include <vector>

namespace {

TEST(fv3_strev, tank_lengths_at_48_khz)
{
    fv3::strev_f tank;
    tank.setSampleRate(48000.0f);
    std::array<long, 4> const input{229, 172, 611, 446};
    std::array<long, 4> const delays{7182, 5999, 6801, 5101};
    std::array<long, 7> const left{429, 4796, 3085, 3219, 3209, 301, 1719};
    std::array<long, 7> const right{569, 5849, 1980, 4311, 3404, 540, 195};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tank.getInputAllpass(i).getsize(), input[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(tank.getTankDelay(i).getsize(), delays[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(tank.getModulatedAllpass(0).getdelaysize(), 1083);
    EXPECT_EQ(tank.getModulatedAllpass(1).getdelaysize(), 1464);
    EXPECT_EQ(tank.getModulatedAllpass(0).getmodulationsize(), 51);
    EXPECT_EQ(tank.getTankAllpass(0).getsize(), 2903);
    EXPECT_EQ(tank.getTankAllpass(1).getsize(), 4283);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tank.getTapL(i), left[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(tank.getTapR(i), right[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(tank.getLoopLength(), 6270);
}

TEST(fv3_strev, decay_gain_and_automatic_diffusion_follow_the_reverb_time)
{
    struct decay_case {
        float rate, rt60;
        long loop;
        float gain, diffusion2;
    };
    for (auto const& c : {decay_case{48000, 1.0f, 6270, 0.4056253f, 0.5f}, decay_case{48000, 0.5f, 6270, 0.1645319f, 0.3145319f},
                          decay_case{44100, 1.0f, 5761, 0.4055975f, 0.5f}, decay_case{48000, 0.0f, 6270, 0.0f, 0.25f}}) {
        fv3::strev_f tank;
        tank.setSampleRate(c.rate);
        tank.setrt60(c.rt60);
        EXPECT_EQ(tank.getLoopLength(), c.loop) << c.rate;
        EXPECT_NEAR(tank.getdecay(), c.gain, 2e-7f) << c.rate << " Hz, " << c.rt60 << " s";
        EXPECT_NEAR(tank.getdiffusion2(), c.diffusion2, 2e-7f) << c.rate << " Hz, " << c.rt60 << " s";
    }
}

TEST(fv3_strev, filters_and_clamped_settings)
{
    fv3::strev_f tank;
    tank.setSampleRate(48000.0f);
    EXPECT_NEAR(tank.getDcCut().geta(), 0.9977353f, 1e-7f);
    tank.setdccutfreq(6.0f);
    EXPECT_NEAR(tank.getDcCut().geta(), 0.9986406f, 1e-7f);
    EXPECT_NEAR(tank.getDampingLpf(1).a2, 0.5773503f, 1e-7f);
    EXPECT_NEAR(tank.getDampingLpf(0).b1, 0.2113249f, 1e-7f);
    tank.setdamp(30000.0f);
    EXPECT_EQ(tank.getdamp(), 24000.0f);
    tank.setwander(2.0f);
    EXPECT_EQ(tank.getwander(), 1.0f);
    tank.setwander(-1.0f);
    EXPECT_EQ(tank.getwander(), 0.0f);
    tank.setspin(0.0f);
    EXPECT_EQ(tank.getspin(), 0.0f);
    EXPECT_EQ(tank.getLfo(1).getrate(), 0.0f);
    tank.setspin(0.5f);
    EXPECT_FLOAT_EQ(tank.getLfo(0).getrate(), 0.5f / 48000.0f);
    EXPECT_FLOAT_EQ(tank.getLfo(1).getrate(), 0.6f / 48000.0f);
}

std::vector<float> wet_left(fv3::strev_f& tank, bool from_left, bool in_place = false)
{
    long const n = 20000;
    std::vector<float> l(n, 0.0f), r(n, 0.0f), out_l(n), out_r(n);
    (from_left ? l : r)[0] = 1.0f;
    for (long o = 0; o < n; o += 256) {
        long const k = std::min(256L, n - o);
        if (in_place)
            tank.processreplace(l.data() + o, r.data() + o, l.data() + o, r.data() + o, k);
        else
            tank.processreplace(l.data() + o, r.data() + o, out_l.data() + o, out_r.data() + o, k);
    }
    return in_place ? l : out_l;
}

TEST(fv3_strev, without_modulation_the_tank_is_time_invariant_and_mono_at_its_input)
{
    fv3::strev_f tank;
    tank.setSampleRate(48000.0f);
    tank.setdryr(0.0f);
    tank.setspin(0.0f);
    tank.setwander(0.0f);
    tank.setmodulationnoise2(0.0f);
    tank.mute();
    auto const from_left = wet_left(tank, true);
    tank.mute();
    auto const from_right = wet_left(tank, false);
    tank.mute();
    auto const in_place = wet_left(tank, true, true);
    EXPECT_EQ(from_left, from_right);
    EXPECT_EQ(from_left, in_place);
    double energy = 0.0;
    for (float v : from_left)
        energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 1e-4);
    EXPECT_TRUE(std::all_of(from_left.begin(), from_left.end(), [](float v) { return std::isfinite(v); }));
}

TEST(fv3_strev, without_decay_each_side_first_hears_its_first_tap)
{
    // No recirculation: only tank delays 1 and 3 carry the input, and each output first reads one of
    // them through its first tap (tap 1 is the sample just written).
    fv3::strev_f tank;
    tank.setSampleRate(48000.0f);
    tank.setdryr(0.0f);
    tank.setrt60(0.0f);
    tank.setspin(0.0f);
    tank.setwander(0.0f);
    tank.mute();
    long const n = 2000;
    std::vector<float> l(n, 0.0f), r(n, 0.0f), out_l(n), out_r(n);
    l[0] = 1.0f;
    tank.processreplace(l.data(), r.data(), out_l.data(), out_r.data(), n);
    auto const first = [](std::vector<float> const& x) {
        return std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; }) - x.begin();
    };
    EXPECT_EQ(first(out_l), tank.getTapL(0) - 1); // tank delay 3
    EXPECT_EQ(first(out_r), tank.getTapR(0) - 1); // tank delay 1
}

// The tank as pulses: with the modulation off, the DC cut at 0 Hz and the input all-passes at 0, an
// impulse reaches the tank as one pulse, and every path through it keeps a pulse whose first sample is
// the product of its gains (a low-pass passes b1 of it at once; its tail dies within a few dozen
// samples). Each line's taps then put the pulses it was written with out at their tap's distance.
struct pulse {
    long t;
    double a;
};
using train = std::vector<pulse>;

// An all-pass of length n, feedback g (w = x + g b, out = b - g w): an input a at t is written as
// g^k a at t + k n, and comes out as -g a at t, then (1 - g^2) g^(k-1) a at t + k n.
void allpass_pulses(train const& in, long n, double g, long horizon, train& written, train& out)
{
    for (pulse const p : in) {
        if (g != 0.0)
            out.push_back({p.t, -g * p.a});
        double w = p.a;
        for (long t = p.t; t < horizon && w != 0.0; t += n) {
            written.push_back({t, w});
            out.push_back({t + n, w * (1.0 - g * g)});
            w *= g;
        }
    }
}

train delayed(train x, long n, double gain = 1.0)
{
    for (auto& p : x) {
        p.t += n;
        p.a *= gain;
    }
    return x;
}

// b1 of a bilinear low-pass: t / (1 + t), t = tan(pi fc / fs) in single precision.
double lowpass_b1(float fc, float fs)
{
    float const t = std::tan(static_cast<float>(static_cast<double>(fc) * std::numbers::pi / fs));
    return static_cast<double>(t * (1.0f / (t + 1.0f)));
}

TEST(fv3_strev, each_output_tap_reads_its_line_with_its_sign_and_each_half_feeds_the_other)
{
    // The first samples of every pulse, over two trips round the ring, against the pulses of the
    // tank's wiring: half 1 is modulated all-pass 1, delay 1, damping, decay, all-pass 1, delay 2, and
    // feeds half 2 through the decay; half 2 (all-pass 2, delays 3 and 4) feeds half 1. A tap on the
    // wrong line or at the wrong distance, a flipped sign in a tap sum or in an all-pass, or crossed
    // feeds put a pulse where none belongs or leave one out.
    struct diffusion_case {
        float plain, modulated; // diffusion1 (all-passes take -g), diffusion2 (+g)
    };
    for (auto const c : {diffusion_case{0.0f, 0.0f}, diffusion_case{0.6f, 0.0f}, diffusion_case{0.0f, 0.4f}}) {
        SCOPED_TRACE(testing::Message() << "diffusion1 " << c.plain << ", diffusion2 " << c.modulated);
        constexpr float fs = 48000.0f;
        constexpr long horizon = 36000;
        fv3::strev_f tank;
        tank.setSampleRate(fs);
        tank.setdryr(0.0f);
        tank.setspin(0.0f);
        tank.setwander(0.0f);
        tank.setmodulationnoise2(0.0f);
        tank.setAutoDiff(false);
        tank.setrt60(2.0f);
        tank.setdccutfreq(0.0f);
        tank.setidiffusion1(0.0f);
        tank.setidiffusion2(0.0f);
        tank.setdiffusion1(c.plain);
        tank.setdiffusion2(c.modulated);
        tank.mute();

        // d1..d4: tank delays, a1, a2: the plain tank all-passes' buffers.
        enum line { d1, d2, d3, d4, a1, a2 };
        std::array<train, 6> written;
        double const decay = tank.getdecay();
        double const damping = lowpass_b1(4000.0f, fs);
        auto const half = [&](train const& in, int h) {
            train unused, m, o;
            allpass_pulses(in, tank.getModulatedAllpass(h).getdelaysize(), c.modulated, horizon, unused, m);
            auto& first = written[h == 0 ? d1 : d3];
            auto& second = written[h == 0 ? d2 : d4];
            first.insert(first.end(), m.begin(), m.end());
            auto const damped = delayed(m, tank.getTankDelay(2 * h).getsize(), damping * decay);
            allpass_pulses(damped, tank.getTankAllpass(h).getsize(), -c.plain, horizon, written[h == 0 ? a1 : a2], o);
            second.insert(second.end(), o.begin(), o.end());
            return delayed(o, tank.getTankDelay(2 * h + 1).getsize(), decay);
        };
        long front = 0;
        for (int i = 0; i < 4; ++i)
            front += tank.getInputAllpass(i).getsize();
        train into1{{front, 1.0}}, into2{{front, 1.0}};
        while (!into1.empty() || !into2.empty()) {
            auto const to2 = half(into1, 0);
            auto const to1 = half(into2, 1);
            into1.clear();
            into2.clear();
            std::copy_if(to1.begin(), to1.end(), std::back_inserter(into1), [](pulse p) { return p.t < horizon; });
            std::copy_if(to2.begin(), to2.end(), std::back_inserter(into2), [](pulse p) { return p.t < horizon; });
        }

        // L = d3[L0] + d3[L1] + d4[L3] - (a2[L2] + d1[L4] + a1[L5] + d2[L6]), and R likewise; tap k
        // puts out at t + k - 1 what the line took at t.
        struct tap_use {
            line from;
            int tap;
            double sign;
        };
        std::array<tap_use, 7> const left{
            {{d3, 0, 1}, {d3, 1, 1}, {d4, 3, 1}, {a2, 2, -1}, {d1, 4, -1}, {a1, 5, -1}, {d2, 6, -1}}};
        std::array<tap_use, 7> const right{
            {{d1, 0, 1}, {d1, 1, 1}, {d2, 3, 1}, {a1, 2, -1}, {d3, 4, -1}, {a2, 5, -1}, {d4, 6, -1}}};

        std::vector<float> l(horizon, 0.0f), r(horizon, 0.0f), out_l(horizon), out_r(horizon);
        l[0] = 1.0f; // (l + r) / 2 enters the tank
        tank.processreplace(l.data(), r.data(), out_l.data(), out_r.data(), horizon);
        double const scale = 0.5 * lowpass_b1(10000.0f, fs) * lowpass_b1(10000.0f, fs); // input and output low-passes

        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            auto const& uses = side == 0 ? left : right;
            auto const& out = side == 0 ? out_l : out_r;
            std::map<long, double> expected;
            for (auto const& u : uses) {
                long const k = side == 0 ? tank.getTapL(u.tap) : tank.getTapR(u.tap);
                for (pulse const p : written[u.from])
                    if (p.t + k - 1 < horizon)
                        expected[p.t + k - 1] += u.sign * p.a;
            }
            // A pulse is read where no other pulse's tail (at most 1e-9 of it some 100 samples on) lies.
            constexpr long settled = 100;
            long previous = -settled;
            int checked = 0;
            for (auto const& [t, a] : expected) {
                if (std::abs(a) < 1e-9)
                    continue;
                if (t - previous >= settled) {
                    EXPECT_NEAR(out[t] / scale, a, 1e-4 * std::abs(a) + 1e-6) << "pulse at " << t;
                    ++checked;
                }
                previous = t;
            }
            EXPECT_GE(checked, 14); // two trips of seven taps at least
            // Nothing sounds away from the expected pulses.
            std::vector<bool> near(horizon, false);
            for (auto const& [t, a] : expected)
                std::fill(near.begin() + t, near.begin() + std::min(horizon, t + settled), true);
            for (long t = 0; t < horizon; ++t) {
                if (!near[t]) {
                    ASSERT_LT(std::abs(out[t]) / scale, 1e-6) << "stray output at " << t;
                }
            }
        }
    }
}

TEST(fv3_strev, the_noise_is_each_tanks_own_and_follows_its_seed)
{
    // Noise and LFOs on: the output depends on the noise sequence, which each tank draws alone.
    auto const played = [](unsigned seed) {
        fv3::strev_f tank;
        tank.setSampleRate(48000.0f);
        tank.setdryr(0.0f);
        tank.setmodulationnoise1(0.5f);
        tank.setmodulationnoise2(0.5f);
        tank.seedNoise(seed);
        return wet_left(tank, true);
    };
    std::srand(5);
    int const first = std::rand();
    int const second = std::rand();
    std::srand(5);
    EXPECT_EQ(std::rand(), first);
    auto const a = played(9);
    EXPECT_EQ(std::rand(), second) << "the process-wide sequence moved";
    EXPECT_EQ(a, played(9));
    EXPECT_NE(a, played(10));
}

} // namespace
