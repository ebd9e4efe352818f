#include "effects/dragonfly/fv3/strev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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
