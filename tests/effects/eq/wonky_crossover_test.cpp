#include "effects/eq/wonky_crossover.h"

#include "support/crossover_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>

namespace {

using namespace crossover_kit;
using crossover = qelm::sulvetra_wonky_crossover<4u>;
using cplx = std::complex<double>;

constexpr double rate = 48000.0;

// The analog Butterworth low-pass of order n at s (corner 1), from its poles on the left half of the
// unit circle: p_k = exp(j pi (2k + n - 1) / 2n), k = 1 .. n.
cplx butterworth(cplx s, int n)
{
    cplx h = 1.0;
    for (int k = 1; k <= n; ++k)
        h /= s - std::polar(1.0, pi * (2.0 * k + n - 1.0) / (2.0 * n));
    return h;
}

TEST(wonky_crossover, bands_sum_to_the_input_for_any_settings)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> note(15.5f, 135.0f), spread(-100.0f, 100.0f);
    std::uniform_int_distribution<int> slope(0, 14);
    auto const x = noise(4000, 8, 0.9);
    auto const y = noise(4000, 9, 0.9);
    for (int trial = 0; trial < 40; ++trial) {
        std::array<split_setting, 3> s{};
        for (auto& v : s)
            v = {static_cast<float>(440.0 * std::exp2((note(random) - 69.0) / 12.0)), slope(random), spread(random)};
        auto fx = make<crossover>(s, trial % 2 == 0 ? 48000 : 44100);
        auto const out = render(*fx, x, y, 1 + static_cast<std::size_t>(trial) * 7 % 128);
        for (int side = 0; side < 2; ++side) {
            auto const sum = out.sum(side);
            auto const& in = side == 0 ? x : y;
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR(sum[i], in[i], 1e-6) << "trial " << trial << ", sample " << i;
        }
    }
}

// Band 1 is the Butterworth low-pass of its order and the rest its exact complement 1 - H: at the
// corner band 1 is -3.01 dB for every order, the rest -3.01 dB for order 1 ("6dB/Oct") and +1.76 dB
// for order 2 ("12dB/Oct"); an octave up the pole layout of every order shows.
TEST(wonky_crossover, split_1_is_a_butterworth_low_pass_and_its_complement)
{
    constexpr double corner = 1000.0;
    constexpr std::size_t settle = 48000, window = 4800;
    for (int order = 1; order <= 8; ++order) {
        for (double hz : {1000.0, 2000.0, 500.0}) {
            cplx const h = butterworth(cplx(0.0, warped_ratio(hz, corner, rate)), order);
            double const band = db(std::abs(h));
            double const rest = db(std::abs(1.0 - h));
            if (hz == corner) {
                EXPECT_NEAR(band, -3.0103, 1e-3);
                if (order == 1) {
                    EXPECT_NEAR(rest, -3.0103, 1e-3);
                }
                if (order == 2) {
                    EXPECT_NEAR(rest, 1.7609, 1e-3);
                }
            }
            auto fx = make<crossover>({{{1000.0f, order}, {1000.0f, 0}, {1000.0f, 0}}});
            auto const x = sine(hz, rate, settle + window);
            auto const out = render(*fx, x, x);
            EXPECT_NEAR(level_db(out.left(0), hz, rate, settle, window, 0.5), band, 0.01)
                << "order " << order << " at " << hz << " Hz";
            EXPECT_NEAR(level_db(out.left(3), hz, rate, settle, window, 0.5), rest, 0.01)
                << "order " << order << " at " << hz << " Hz";
            EXPECT_EQ(out.left(1), wave(x.size(), 0.0f));
        }
    }
}

// "Off" and the "future choice" slopes leave the split's band silent and pass everything on unchanged.
TEST(wonky_crossover, off_and_future_slopes_pass_everything_on)
{
    auto const x = noise(1000, 10);
    auto const y = noise(1000, 11);
    for (int future : {0, 9, 14}) {
        auto fx = make<crossover>({{{100.0f, future}, {1000.0f, future}, {10000.0f, future}}});
        auto const out = render(*fx, x, y, 37);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(out.left(b), wave(x.size(), 0.0f)) << "slope " << future << ", band " << b + 1;
        EXPECT_EQ(out.left(3), x);
        EXPECT_EQ(out.right(3), y);
    }
    // Split 1 off, the others on: band 2 holds what lies below split 2.
    auto fx = make<crossover>({{{100.0f, 0}, {1000.0f, 4}, {10000.0f, 4}}});
    auto const low = sine(200.0, rate, 24000 + 4800);
    auto const out = render(*fx, low, low);
    EXPECT_EQ(out.left(0), wave(low.size(), 0.0f));
    EXPECT_NEAR(level_db(out.left(1), 200.0, rate, 24000, 4800, 0.5), 0.0, 0.01);
}

TEST(wonky_crossover, output_does_not_depend_on_the_call_size)
{
    auto const x = noise(3000, 12);
    auto const y = noise(3000, 13);
    std::array<split_setting, 3> const s = {{{120.0f, 7, 30.0f}, {900.0f, 2, -50.0f}, {7000.0f, 5, 80.0f}}};
    auto a = make<crossover>(s);
    auto b = make<crossover>(s);
    EXPECT_EQ(render(*a, x, y, 128).channels, render(*b, x, y, 5).channels);
}

// A new slope clears the split's state, a new frequency or spread keeps it; the other splits keep
// theirs. Silence after noise shows it: a kept state rings on, a cleared one is silent at once.
TEST(wonky_crossover, a_mode_change_clears_only_that_split)
{
    enum class change { frequency, diff, mode };
    auto const x = noise(4000, 14);
    auto const quiet = wave(256, 0.0f);
    for (int k = 0; k < 3; ++k) {
        for (change c : {change::frequency, change::diff, change::mode}) {
            std::array<split_setting, 3> s = {{{1000.0f, 0}, {1000.0f, 0}, {1000.0f, 0}}};
            s[static_cast<std::size_t>(k)].mode = 7;
            auto fx = make<crossover>(s);
            render(*fx, x, x);
            if (c == change::frequency)
                fx->set_frequency(k, 1500.0f);
            else if (c == change::diff)
                fx->set_diff(k, 0.1f);
            else
                fx->set_mode(k, 8);
            auto const out = render(*fx, quiet, quiet);
            if (c == change::mode) {
                for (auto const& ch : out.channels)
                    EXPECT_EQ(ch, quiet) << "split " << k + 1;
            } else {
                EXPECT_GT(std::abs(out.left(k)[0]), 0.0f) << "split " << k + 1 << " change " << static_cast<int>(c);
            }
        }
    }
    // Split 1 rings on while split 3 changes its slope.
    auto fx = make<crossover>({{{1000.0f, 7}, {1000.0f, 0}, {3000.0f, 7}}});
    render(*fx, x, x);
    fx->set_mode(2, 3);
    EXPECT_GT(std::abs(render(*fx, quiet, quiet).left(0)[0]), 0.0f);
}

// At 44.1 kHz a 20 kHz split with a +100 % spread asks for a corner beyond half the rate: it is held
// below it, and the bands stay finite.
TEST(wonky_crossover, a_corner_beyond_half_the_rate_stays_stable)
{
    auto const x = noise(20000, 15, 0.9);
    for (int order = 1; order <= 8; ++order) {
        auto fx = make<crossover>({{{20000.0f, order, 100.0f}, {20000.0f, order, -100.0f}, {20000.0f, order, 100.0f}}}, 44100);
        auto const out = render(*fx, x, x);
        for (auto const& c : out.channels)
            EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return std::abs(v) < 8.0f; })) << "order " << order;
    }
}

} // namespace
