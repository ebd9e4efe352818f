// The passive-style six-band equaliser: the near-flat sum at 0 dB, the band weights' laws, keep gain's
// constant baseline, the rate classes, the analog jitter (one block, from the thread's 48-bit
// generator) and its noise, and "Normal" against "Mastering".

#include "effects/eq/luftikus.h"
#include "support/eq_response_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>

namespace {

using namespace eq_kit;
namespace p = qelm::parameters;
using qelm::zrad::luftikus;

struct settings {
    std::array<float, 6> gains{}; // 10, 40, 160, 640 Hz, 2.5 kHz, high band
    int high_type = 0;            // "Off", "2.5kHz", ... "40kHz"
    int mode = 0;                 // "Normal", "Mastering", "Analog", "Analog Mastering"
    bool keep_gain = false;
};

void apply(slot_rig<22>& rig, settings const& s)
{
    rig.parameters.set<p::luftikus_gain_10hz>(s.gains[0]);
    rig.parameters.set<p::luftikus_gain_40hz>(s.gains[1]);
    rig.parameters.set<p::luftikus_gain_160hz>(s.gains[2]);
    rig.parameters.set<p::luftikus_gain_640hz>(s.gains[3]);
    rig.parameters.set<p::luftikus_gain_2k5>(s.gains[4]);
    rig.parameters.set<p::luftikus_gain_hi>(s.gains[5]);
    rig.parameters.set<p::luftikus_freq_hi>(static_cast<float>(s.high_type));
    rig.parameters.set<p::luftikus_mode>(static_cast<float>(s.mode));
    rig.parameters.set<p::luftikus_keep_gain>(s.keep_gain ? 1.0f : 0.0f);
}

// The weight laws of a passive network, in double precision: band weight P and filtered share O from
// r = g / 20 + 0.5, the high band's weight N from h = g / 10.
struct weight {
    double p, o;
};

weight band_weight_law(double g)
{
    double const r = g / 20.0 + 0.5;
    if (r > 0.5)
        return {28.1 / (4011.4 * std::exp(-7.4746 * r) - 0.54573 + 5.56), 1.0};
    if (r >= 0.25)
        return {28.1 / ((r - 0.25) * -1620.0 + 505.56), 1.0};
    return {28.1 / 505.56, 4.0 * r};
}

double high_weight_law(double g)
{
    double const h = g / 10.0;
    double const a = h <= 0.5 ? 500.0 - 823.6 * h : 3258.2 * std::exp(-7.4126 * h) - 1.8466;
    return 28.1 / (a + 5.56);
}

// out / in = Q (N (1 + H5) + sum of P_b (1 + O_b H_b)), Q = 0.29, or 0.398 / (sum of the weights).
std::complex<double> response_law(settings const& s, double hz, double rate)
{
    int const rate_class = luftikus::rate_class_of(rate);
    std::complex<double> sum{};
    double weights = 0.0;
    for (int b = 0; b < 5; ++b) {
        auto const w = band_weight_law(s.gains[b]);
        sum += w.p * (1.0 + w.o * section_response(luftikus::band_coefficients(b, rate_class, 0), hz, rate));
        weights += w.p;
    }
    if (s.high_type != 0) {
        double const n = high_weight_law(s.gains[5]);
        sum += n * (1.0 + section_response(luftikus::band_coefficients(5, rate_class, s.high_type), hz, rate));
        weights += n;
    }
    return sum * (s.keep_gain ? 0.398 / weights : 0.29);
}

double measured_db(settings const& s, double hz, std::uint32_t rate)
{
    slot_rig<22> rig(rate);
    apply(rig, s);
    return gain_db_at([&](auto const& x) { return rig.render(x).left; }, hz, rate, 0.25, hz < 50.0 ? 1.0 : 0.3,
                      hz < 50.0 ? 1.0 : 0.2);
}

TEST(luftikus, zero_gains_are_flat_within_four_tenths_of_a_decibel)
{
    settings const flat;
    for (std::uint32_t rate : {44100u, 48000u}) {
        for (double hz : {20.0, 30.0, 50.0, 80.0, 120.0, 250.0, 400.0, 1000.0, 1600.0, 3000.0, 5000.0, 8000.0, 12000.0,
                          16000.0, 20000.0}) {
            double const got = measured_db(flat, hz, rate);
            EXPECT_NEAR(got, db(std::abs(response_law(flat, hz, rate))), 0.01) << rate << " Hz rate, " << hz << " Hz";
            EXPECT_GE(got, -0.37) << rate << " Hz rate, " << hz << " Hz";
            EXPECT_LE(got, 0.40) << rate << " Hz rate, " << hz << " Hz";
        }
        EXPECT_NEAR(measured_db(flat, 10.0, rate), -0.54, 0.01) << rate;
    }
}

// A constant input: every band filter has a zero at DC, so only the plain weights remain.
double dc_gain(settings const& s, std::uint32_t rate = 48000)
{
    slot_rig<22> rig(rate);
    apply(rig, s);
    auto const out = rig.render(std::vector<float>(rate * 3, 0.5f));
    return out.left.back() / 0.5;
}

TEST(luftikus, constant_input_settles_on_the_weights_and_keep_gain_holds_it_at_0_398)
{
    EXPECT_NEAR(dc_gain({}), 0.29 * 5.0 * 28.1 / 100.56, 1e-5); // 0.4052
    settings const keep_cases[] = {
        {{}, 0, 0, true},
        {{10.0f, -10.0f, 5.0f, -4.5f, 7.5f, 10.0f}, 3, 0, true},
        {{-10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f}, 5, 1, true},
        {{2.0f, 9.5f, 0.0f, 0.5f, -2.0f, 5.5f}, 1, 0, true},
    };
    for (auto const& s : keep_cases)
        EXPECT_NEAR(dc_gain(s), 0.398, 1e-5) << s.gains[0] << " " << s.high_type;
}

TEST(luftikus, band_weights_and_the_high_band_follow_their_laws)
{
    settings const cases[] = {
        {{0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f}},                // P = 3.8546 on 640 Hz
        {{0.0f, -10.0f, 0.0f, 0.0f, 0.0f, 0.0f}},               // O = 0: the 40 Hz band's filtered part removed
        {{0.0f, 0.0f, -5.0f, 0.0f, -7.5f, 0.0f}},               // lowest P, O = 1 and O = 0.5
        {{-2.5f, 4.0f, 0.0f, 0.0f, 6.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f}, 3},             // "10kHz" at N = 4.9471
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -10.0f}, 5},            // "40kHz" at N = 0.02114
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f}, 1},              // the high law on both sides of its step
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.5f}, 1},
        {{3.0f, -3.0f, 8.0f, -8.0f, 1.5f, 2.5f}, 4, 0, true},   // keep gain with every band
    };
    for (std::uint32_t rate : {44100u, 48000u})
        for (auto const& s : cases)
            for (double hz : {40.0, 160.0, 640.0, 2500.0, 10000.0}) {
                double const want = db(std::abs(response_law(s, hz, rate)));
                EXPECT_NEAR(measured_db(s, hz, rate), want, 0.01)
                    << rate << " Hz rate, " << hz << " Hz, type " << s.high_type << ", gains " << s.gains[0] << " "
                    << s.gains[1] << " " << s.gains[2] << " " << s.gains[3] << " " << s.gains[4] << " " << s.gains[5];
            }
    // The laws' own landmarks.
    EXPECT_NEAR(band_weight_law(0.0).p, 0.27944, 1e-5);
    EXPECT_NEAR(band_weight_law(10.0).p, 3.8546, 1e-4);
    EXPECT_NEAR(high_weight_law(10.0), 4.9471, 1e-4);
    EXPECT_NEAR(high_weight_law(-10.0), 0.02114, 1e-5);
}

TEST(luftikus, rate_classes_take_each_bound_inclusively)
{
    struct case_ {
        std::uint32_t rate;
        int rate_class;
    };
    case_ const cases[] = {{32000, 0}, {44100, 0}, {44101, 1}, {48000, 1}, {50000, 2}, {88200, 2},
                           {96000, 3}, {176400, 4}, {192000, 5}, {384000, 5}};
    for (auto const& c : cases) {
        slot_rig<22> rig(c.rate);
        EXPECT_EQ(rig.effect->units[0].rate_class(), c.rate_class) << c.rate;
        EXPECT_EQ(rig.effect->units[1].rate_class(), c.rate_class) << c.rate;
    }
}

// Fine jitter only scales the control jitter, which is drawn only in the analog modes.
TEST(luftikus, normal_and_mastering_are_identical)
{
    auto const x = noise(48000, 7, 0.5f);
    stereo out[2];
    for (int mode : {0, 1}) {
        slot_rig<22> rig(48000);
        settings s{{1.0f, -3.0f, 6.5f, -9.0f, 4.0f, 10.0f}, 2, mode, false};
        apply(rig, s);
        std::vector<float> const first(x.begin(), x.begin() + 24000);
        std::vector<float> const second(x.begin() + 24000, x.end());
        auto a = rig.render(first);
        s.gains = {-4.0f, 2.0f, 0.0f, 3.5f, -10.0f, -1.0f}; // moved by more than the jitter threshold
        apply(rig, s);
        auto const b = rig.render(second);
        a.left.insert(a.left.end(), b.left.begin(), b.left.end());
        out[mode] = a;
    }
    EXPECT_EQ(out[0].left, out[1].left);
}

// The effect's generator, the framework's: s <- (s * 25214903917 + 11) mod 2^48, a float draw the upper 32 bits times
// 2^-32.
struct lcg {
    std::uint64_t s;
    std::uint32_t next()
    {
        s = (s * 25214903917ull + 11ull) & ((std::uint64_t{1} << 48) - 1);
        return static_cast<std::uint32_t>(s >> 16);
    }
    float next_float()
    {
        float const r = static_cast<float>(next()) / 4294967296.0f;
        return r == 1.0f ? 0.99999988f : r;
    }
    double next_double() { return next() / 4294967296.0; }
};

TEST(luftikus, analog_jitter_offsets_a_moved_control_for_one_block)
{
    struct case_ {
        int mode;
        float width; // dB between the extremes
    };
    for (auto const c : {case_{2, 0.08f}, case_{3, 0.016f}}) {
        for (std::uint32_t seed : {1u, 12345u, 987654321u}) {
            slot_rig<22> rig(48000);
            rig.reseed(seed);
            settings s;
            s.mode = c.mode;
            apply(rig, s);
            rig.deliver(); // the analog flag arrives after the gains: no jitter yet
            s.gains[3] = 0.5f;
            apply(rig, s);
            lcg law{seed};
            rig.deliver();
            // Left first, then right, each its own draw.
            for (auto const& unit : rig.effect->units) {
                float const want = s.gains[3] + (law.next_float() - 0.5f) * c.width;
                EXPECT_EQ(unit.control(3), want) << "mode " << c.mode << ", seed " << seed;
                EXPECT_LE(std::abs(unit.control(3) - s.gains[3]), c.width / 2.0f);
                EXPECT_NE(unit.control(3), s.gains[3]);
                for (int k : {0, 1, 2, 4, 5})
                    EXPECT_EQ(unit.control(k), 0.0f);
            }
            rig.deliver(); // the same value again is stored as it is
            for (auto const& unit : rig.effect->units)
                EXPECT_EQ(unit.control(3), s.gains[3]);
        }
    }

    // A switch to "Analog" in the same block as a move: that move gets no offset.
    slot_rig<22> rig(48000);
    settings s;
    apply(rig, s);
    rig.deliver();
    s.mode = 2;
    s.gains[1] = 5.0f;
    apply(rig, s);
    rig.deliver();
    for (auto const& unit : rig.effect->units)
        EXPECT_EQ(unit.control(1), 5.0f);
}

// In "Analog" every band filter dithers its input by ±5e-6 (a double draw per sample, band after band)
// and the output adds ±5e-6 (a float draw per sample, after all bands); the left unit draws first,
// from the generator the reset seeded.
TEST(luftikus, analog_dither_and_noise_come_in_their_order_from_the_effects_generator)
{
    constexpr std::uint32_t rate = 48000;
    constexpr std::size_t n = 128;
    slot_rig<22> rig(rate);
    apply(rig, {{}, 1, 2, false});
    std::uint32_t const seed = 424242;
    rig.reseed(seed);
    auto const out = rig.render(std::vector<float>(n, 0.0f));

    lcg law{static_cast<std::uint64_t>(seed)};
    double const p_weight = band_weight_law(0.0).p;
    double const n_weight = high_weight_law(0.0);
    for (auto const* channel : {&out.left, &out.right}) {
        std::vector<double> sum(n, 0.0);
        for (int b = 0; b < 6; ++b) {
            auto const c = luftikus::band_coefficients(b, luftikus::rate_class_of(rate), 1);
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                double const x = (law.next_double() - 0.5) * 1e-5;
                double const y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                sum[i] += (b == 5 ? n_weight : p_weight) * static_cast<float>(y);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            double const want = 0.29 * sum[i] + (law.next_float() - 0.5) * 1e-5;
            ASSERT_NEAR((*channel)[i], want, 1e-11) << (channel == &out.left ? "left " : "right ") << i;
        }
    }
}

TEST(luftikus, silence_stays_silent_in_normal_and_carries_faint_noise_in_analog)
{
    std::vector<float> x(48000, 0.0f);
    x[0] = 1.0f;
    slot_rig<22> normal(48000);
    auto const quiet = normal.render(x);
    EXPECT_EQ(peak(quiet.left, 47000), 0.0f); // the flushed memories leave true zeros
    EXPECT_TRUE(distortion_rig::all_clean(quiet.left));

    slot_rig<22> analog(48000);
    apply(analog, {{}, 1, 2, false});
    auto const noisy = analog.render(std::vector<float>(48000, 0.0f));
    // ±5e-6 at the output plus the band dither (±5e-6 into filters of gain up to about 10).
    EXPECT_GT(peak(noisy.left, 1000), 0.0f);
    EXPECT_LT(peak(noisy.left, 1000), 5e-5f);
    EXPECT_LT(peak(noisy.right, 1000), 5e-5f);
    EXPECT_NE(noisy.left, noisy.right);
}

} // namespace
