#include "effects/modulation/ze_little_chorus.h"

#include "support/modulation_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace modulation_kit;
namespace p = qelm::parameters;
using chorus = qelm::ferrowisp::ze_little_scanner_chorus;
using cplx = std::complex<double>;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

std::vector<float> cosine(double hz, std::size_t n, double amplitude)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::cos(2.0 * pi * hz * static_cast<double>(i) / rate));
    return x;
}

TEST(ze_little_chorus, vibrato_is_head_three_alone_and_chorus_adds_the_input)
{
    auto const x = cosine(310.0, 9600, 0.3);
    auto run = [&x](int type) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_type>(static_cast<float>(type));
        return rig.render(x);
    };
    auto const vib = run(chorus::vibrato);
    auto const cho = run(chorus::chorus);
    // The gains glide a sixteenth of the way per sample; after 2000 samples they sit on their targets.
    double worst = 0.0;
    for (std::size_t i = 2000; i < x.size(); ++i)
        worst = std::max(worst, std::abs(double(cho.left[i]) - (0.7 * x[i] + 0.7 * double(vib.left[i]))));
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(peak(vib.left, 2000), 0.1f);
}

TEST(ze_little_chorus, the_ladder_is_twenty_all_pass_sections_read_at_their_taps)
{
    // Self phase modulation 1 puts every head at 9 + 8 x. A tone of 0.01 over an offset of 1/16 keeps it
    // between taps 9 and 10, at 9.5 on average; the swing 0.08 sin times the taps' difference (whose
    // offsets cancel) only adds DC and twice the tone, so at the tone the output is the mean of tap 9
    // and tap 10: ten and eleven sections (r^2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + r^2 z^-2) with
    // a1 = -2 r cos(2 pi f0 / fs).
    double const r = 0.7f;
    double const f0 = 800.0;
    double const a1 = -2.0 * r * std::cos(2.0 * pi * f0 / rate);
    for (double hz : {150.0, 800.0, 2400.0, 9600.0}) { // whole periods in the window
        double const at = whole_period_hz(hz, rate);
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_type>(static_cast<float>(chorus::vibrato));
        rig.parameters.set<p::zelittlechorus_selfpm>(1.0f);
        rig.parameters.set<p::zelittlechorus_f0>(static_cast<float>(f0));
        rig.parameters.set<p::zelittlechorus_f1>(static_cast<float>(f0));
        auto x = sine(at, rate, 24000, 0.01);
        for (auto& v : x)
            v += 0.0625f;
        auto const out = rig.render(x);
        cplx const z1 = std::polar(1.0, -2.0 * pi * at / rate);
        cplx const section = (r * r + a1 * z1 + z1 * z1) / (1.0 + a1 * z1 + r * r * z1 * z1);
        cplx const expected = 0.5 * (std::pow(section, 10) + std::pow(section, 11));
        for (auto const* channel : {&out.left, &out.right}) {
            cplx const g = component(*channel, 14400, 9600, at, rate) / component(x, 14400, 9600, at, rate);
            EXPECT_LT(std::abs(g - expected), 1e-3) << hz << " Hz";
        }
    }
}

TEST(ze_little_chorus, the_sweep_sets_the_sections_from_a_smoothstep_a_quarter_cycle_apart)
{
    // With the sweep LFO stopped, channel B rests at phase 0 (sweep value 0, f0) and channel A half a
    // unit ahead (3 t^2 - 2 t^3 at 0.5: halfway to f1).
    struct case_ {
        double f0, f1, r;
    };
    for (auto c : {case_{1000.0, 2500.0, 0.7}, case_{300.0, 5000.0, 0.95}, case_{4000.0, 200.0, 0.3}}) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_lfof>(0.0f);
        rig.parameters.set<p::zelittlechorus_f0>(static_cast<float>(c.f0));
        rig.parameters.set<p::zelittlechorus_f1>(static_cast<float>(c.f1));
        rig.parameters.set<p::zelittlechorus_r>(static_cast<float>(c.r));
        rig.render(sine(440.0, rate, 256, 0.5));
        double const r = static_cast<float>(c.r);
        EXPECT_NEAR(rig.effect->section_coefficient(1), -2.0 * r * std::cos(2.0 * pi * c.f0 / rate), 1e-6);
        EXPECT_NEAR(rig.effect->section_coefficient(0), -2.0 * r * std::cos(pi * (c.f0 + c.f1) / rate), 1e-6);
    }
}

// The complex amplitude at `hz` in a window of `window` samples starting at every sample: for a tone
// read through a moving head, where on the tap line that head stands.
std::vector<cplx> positions_heard(std::vector<double> const& h, double hz, std::size_t window)
{
    std::vector<cplx> z(h.size() - window);
    double const w = 2.0 * pi * hz / rate;
    cplx sum{};
    for (std::size_t i = 0; i < h.size(); ++i) {
        sum += h[i] * std::polar(1.0, -w * static_cast<double>(i));
        if (i >= window)
            sum -= h[i - window] * std::polar(1.0, -w * static_cast<double>(i - window));
        if (i + 1 >= window && i + 1 - window < z.size())
            z[i + 1 - window] = sum * (2.0 / static_cast<double>(window));
    }
    return z;
}

// The shift (in samples, within half a period either way) by which channel B's trace follows A's:
// positive when B's head stands where A's will be that much later.
long lag_of(std::vector<cplx> const& a, std::vector<cplx> const& b, std::size_t from, long half_period)
{
    long best = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (long lag = -half_period; lag <= half_period; ++lag) {
        double e = 0.0;
        for (std::size_t t = from; t + half_period < a.size() && t < from + 4 * static_cast<std::size_t>(half_period); t += 16)
            e += std::norm(b[t] - a[static_cast<std::size_t>(static_cast<long>(t) + lag)]);
        if (e < lowest) {
            lowest = e;
            best = lag;
        }
    }
    return best;
}

TEST(ze_little_chorus, each_scanner_lfo_runs_a_quarter_cycle_apart_in_the_two_channels)
{
    // With f0 = f1 the sections stand still and alike in both channels, and with no feedback the three
    // heads read one fixed tap line; the same tone in both channels then tells each head's position by
    // the phase and level it is heard with. Heads 1
    // and 2 are taken apart from the types' mixes: "Vibrato" is head 3 alone, "Double Chorus" adds
    // 0.4 of the input and 0.57 of head 1, "Triple Chorus" 0.48, 0.4, 0.5 and 0.6. An LFO mix of 0 moves
    // the heads by the A LFOs, 1 by the B LFOs; head 1, 2 and 3 run at 1, 1.13 and 0.9 times the rate.
    // The channels' phases are locked half a unit (a quarter cycle) apart, each pair its own way round.
    double const rate_a = 7.5, rate_b = 5.0, tone = 1000.0;
    std::size_t const n = 36000, settle = 2000, window = 96;
    auto const x = cosine(tone, n, 0.5);
    auto run = [&](int type, float mix) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_type>(static_cast<float>(type));
        rig.parameters.set<p::zelittlechorus_lfomix>(mix);
        rig.parameters.set<p::zelittlechorus_lfoa>(static_cast<float>(rate_a));
        rig.parameters.set<p::zelittlechorus_lfob>(static_cast<float>(rate_b));
        rig.parameters.set<p::zelittlechorus_lfof>(0.0f);
        rig.parameters.set<p::zelittlechorus_f0>(3000.0f);
        rig.parameters.set<p::zelittlechorus_f1>(3000.0f);
        return rig.render(x);
    };
    struct lock {
        char const* lfo;
        int head;        // 1 to 3
        float mix;
        double factor;   // of the rate
        bool b_leads;
    };
    lock const locks[] = {
        {"A1", 1, 0.0f, 1.0, true},   {"A2", 2, 0.0f, 1.13, false}, {"A3", 3, 0.0f, 0.9, false},
        {"B1", 1, 1.0f, 1.0, false},  {"B2", 2, 1.0f, 1.13, true},  {"B3", 3, 1.0f, 0.9, true},
    };
    for (float mix : {0.0f, 1.0f}) {
        auto const vibrato = run(chorus::vibrato, mix);
        auto const two = run(chorus::double_chorus, mix);
        auto const three = run(chorus::triple_chorus, mix);
        // heads[side][h]: the signal head h + 1 reads.
        std::vector<double> heads[2][3];
        for (int side = 0; side < 2; ++side) {
            auto const& v = side == 0 ? vibrato.left : vibrato.right;
            auto const& d = side == 0 ? two.left : two.right;
            auto const& t = side == 0 ? three.left : three.right;
            for (auto& h : heads[side])
                h.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                double const h3 = v[i];
                double const h1 = (d[i] - 0.4 * x[i] - 0.71 * h3) / 0.57;
                double const h2 = (t[i] - 0.48 * x[i] - 0.4 * h1 - 0.6 * h3) / 0.5;
                heads[side][0][i] = h1;
                heads[side][1][i] = h2;
                heads[side][2][i] = h3;
            }
        }
        for (auto const& l : locks) {
            if (l.mix != mix)
                continue;
            SCOPED_TRACE(l.lfo);
            double const hz = (mix == 0.0f ? rate_a : rate_b) * l.factor;
            double const quarter = rate / hz / 4.0;
            auto const a = positions_heard(heads[0][static_cast<std::size_t>(l.head - 1)], tone, window);
            auto const b = positions_heard(heads[1][static_cast<std::size_t>(l.head - 1)], tone, window);
            long const lag = lag_of(a, b, settle + static_cast<std::size_t>(2.0 * quarter), std::lround(2.0 * quarter));
            // The heads take a new target every 8 samples.
            EXPECT_NEAR(static_cast<double>(lag), l.b_leads ? quarter : -quarter, 8.0);
        }
    }
}

TEST(ze_little_chorus, at_a_low_rate_the_sweep_and_the_feedback_stay_stable)
{
    // At 1234 Hz even the default 1 kHz lies above half the rate, where the eighth-order cosine leaves
    // [-1, 1] and the sections' poles leave the unit circle; and the feedback's high-pass step 2205 / fs
    // would pass 1 and amplify half the rate sevenfold.
    slot_rig<28> rig(1234);
    rig.parameters.set<p::zelittlechorus_fb>(0.5f);
    std::vector<float> square(12340);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 7) % 2 == 0 ? 1.0f : -1.0f;
    auto const out = rig.render(square, 512);
    EXPECT_TRUE(all_clean(out.left));
    EXPECT_TRUE(all_clean(out.right));
    EXPECT_LT(peak(out.left), 4.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(std::abs(rig.effect->section_coefficient(c)), 2.0 * 0.7f);
}

TEST(ze_little_chorus, a_falling_pole_radius_keeps_the_sections_stable)
{
    // The sections' r^2 takes a new radius at once while their a1 = -2 r cos w glides there over a
    // control step or two; a section stays stable only while |a1| < 1 + r^2. From r = 0.99 or 0.9 with the
    // sweep low (a1 near -2) down to r = 0.3 or 0.5, the glide left all twenty sections unstable for up to
    // sixteen samples: full-scale noise through the vibrato (head 3, an all-pass tap, which peaks near 2)
    // came out at 20 to 2400. A jump of the radius still sets the ringing sections off a little.
    struct case_ {
        std::uint32_t rate;
        float hz;   // f0 = f1
        float from; // r
        float to;
    };
    for (auto c : {case_{48000, 200.0f, 0.99f, 0.3f}, case_{96000, 200.0f, 0.99f, 0.3f},
                   case_{44100, 1000.0f, 0.99f, 0.5f}, case_{192000, 1000.0f, 0.99f, 0.3f},
                   case_{96000, 200.0f, 0.90f, 0.30f}}) {
        slot_rig<28> rig(c.rate);
        auto& q = rig.parameters;
        q.set<p::zelittlechorus_type>(static_cast<float>(chorus::vibrato));
        q.set<p::zelittlechorus_f0>(c.hz);
        q.set<p::zelittlechorus_f1>(c.hz);
        q.set<p::zelittlechorus_r>(c.from);
        auto const noise = output_hash::stereo_noise(c.rate / 4, 1.0f, 5);
        rig.render(noise.left, noise.right, 100);
        q.set<p::zelittlechorus_r>(c.to);
        auto const out = rig.render(noise.left, noise.right, 100);
        EXPECT_TRUE(all_clean(out.left));
        EXPECT_TRUE(all_clean(out.right));
        EXPECT_LT(std::max(peak(out.left), peak(out.right)), 5.0f)
            << c.rate << " Hz, sweep at " << c.hz << " Hz, r " << c.from << " to " << c.to;
    }
}

TEST(ze_little_chorus, a_falling_pole_radius_that_leaves_the_sections_stable_keeps_every_bit)
{
    // A section (r^2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + r^2 z^-2) is stable while its poles, the roots of
    // z^2 + a1 z + r^2, lie inside the unit circle: r^2 < 1 and |a1| < 1 + r^2. A lower radius takes r^2
    // at once while a1 glides on from where the old radius put it, so the glide leaves that region only
    // where it lies beyond 1 + r^2 of the new radius; short of it the sections stayed stable and nothing
    // ran away. Each case lowers R at a quarter second of half-scale noise with a1 between 2 r and
    // 1 + r^2 of the new radius, a glide the runaway's protection must leave alone. The hashes are the
    // outputs the effect gave before that protection existed (its code as it stood then, run once on
    // these settings), which the protection must not move; holding these glides to 2 r as well moved
    // them by up to -15 to -23 dBFS over the next 1 to 2 ms.
    struct case_ {
        std::uint32_t rate;
        float f0, f1; // Hz
        float from;   // R
        float to;
        std::uint64_t hash[2]; // in blocks of 7 and of 100
    };
    // a1 = -2 r cos(2 pi f / fs) of the old radius against 2 r and 1 + r^2 of the new one: -1.2345
    // against 1.1092 and 1.3076; over the default sweep -1.3858 to -1.3121 (44.1 kHz) and -1.3970 to
    // -1.3813 (96 kHz) against 1.3 and 1.4225.
    case_ const cases[] = {
        {48000, 3330.0f, 3330.0f, 0.6809f, 0.5546f, {0xbb56144fb61faf24ull, 0x7df30d06ec1fe930ull}},
        {44100, 1000.0f, 2500.0f, 0.7f, 0.65f, {0x8ec96d8adda8726full, 0xe6a7691483287398ull}},
        {96000, 1000.0f, 2500.0f, 0.7f, 0.65f, {0xb06a9556637c25baull, 0x3ffe72d3784c57ccull}},
    };
    constexpr unsigned blocks[] = {7, 100};
    for (auto const& c : cases) {
        for (int b = 0; b < 2; ++b) {
            slot_rig<28> rig(c.rate);
            auto& q = rig.parameters;
            q.set<p::zelittlechorus_f0>(c.f0);
            q.set<p::zelittlechorus_f1>(c.f1);
            q.set<p::zelittlechorus_r>(c.from);
            auto const noise = output_hash::stereo_noise(c.rate / 2, 0.5f, 5);
            auto const lower = [&c](distortion_rig::parameter_set& s) { s.set<p::zelittlechorus_r>(c.to); };
            EXPECT_EQ(output_hash::hash_run(rig, noise.left, noise.right, blocks[b], {{c.rate / 4, lower}}), c.hash[b])
                << c.rate << " Hz, R " << c.from << " to " << c.to << ", blocks of " << blocks[b];
        }
    }
}

TEST(ze_little_chorus, a_glide_out_of_the_stable_region_is_held_only_where_its_poles_grow_the_states_past_3_db)
{
    // Outside |a1| < 1 + r^2 a section's larger pole p > 1 grows its part of the state by p on every
    // sample, so a glide out there grows it by the product of those p over the samples it spends there.
    // Up to sqrt 2 (3 dB) the sections come back before a burst builds up, and the glide keeps the
    // output it always gave: the hashes are the outputs the effect gave before any hold of the glide
    // existed (its code as it stood then, run once on these settings). Beyond it the glide is held to
    // 2 r, and the output stays near its level before the change where the old glide burst (to 2 to 30
    // times that level over the next 10 ms in the cases below). The same fall can land on either side:
    // how long the glide stays out follows where in the control step the change comes, and so the size of
    // the calls. Half-scale noise, R lowered at a quarter second with the sweep at rest (f0 = f1).
    struct case_ {
        std::uint32_t rate;
        float hz;     // f0 = f1
        float from;   // R
        float to;
        unsigned block;
        double pole;   // the largest pole the old glide reached
        double growth; // the product of its poles above 1
        std::uint64_t old_hash;
    };
    case_ const cases[] = {
        {8000, 300.0f, 0.75f, 0.5f, 100, 1.187, 1.366, 0x82be602c402a2566ull},
        {8000, 300.0f, 0.7f, 0.45f, 100, 1.120, 1.171, 0xc2746778b3294a06ull},
        {16000, 1500.0f, 0.95f, 0.6f, 64, 1.209, 1.346, 0x5d1436cddc54c4c3ull},
        {44100, 1500.0f, 0.75f, 0.5f, 64, 1.196, 1.397, 0xa92af29b2cb2b592ull},
        {44100, 1000.0f, 0.7f, 0.6f, 7, 1.040, 1.314, 0x8d8b2dbeaa803d29ull},
        {96000, 300.0f, 0.7f, 0.45f, 100, 1.163, 1.282, 0xa9343a06b4f1e43eull},
        // Held: the old glide grew its states 3.3 to 8.4 times and burst.
        {8000, 300.0f, 0.7f, 0.45f, 7, 1.191, 3.349, 0x16c526ff7f7ce5d9ull},
        {44100, 300.0f, 0.8f, 0.65f, 7, 1.264, 8.363, 0x7c57ad9aa8202838ull},
        {44100, 1000.0f, 0.8f, 0.65f, 7, 1.244, 6.927, 0x6a42c39854b662f1ull},
        {96000, 700.0f, 0.75f, 0.6f, 7, 1.198, 3.221, 0xb714359053fd1438ull},
    };
    for (auto const& c : cases) {
        slot_rig<28> rig(c.rate);
        auto& q = rig.parameters;
        q.set<p::zelittlechorus_f0>(c.hz);
        q.set<p::zelittlechorus_f1>(c.hz);
        q.set<p::zelittlechorus_r>(c.from);
        auto const noise = output_hash::stereo_noise(c.rate / 2, 0.5f, 5);
        // The change comes with the first call that starts at or after a quarter second.
        std::size_t const at = (c.rate / 4 + c.block - 1) / c.block * c.block;
        auto const part = [&noise](std::size_t from, std::size_t to) {
            return distortion_rig::stereo{std::vector<float>(noise.left.begin() + from, noise.left.begin() + to),
                                          std::vector<float>(noise.right.begin() + from, noise.right.begin() + to)};
        };
        auto const first = part(0, at);
        auto const second = part(at, noise.left.size());
        juce::ScopedNoDenormals flushed;
        auto const before = rig.render(first.left, first.right, c.block);
        q.set<p::zelittlechorus_r>(c.to);
        auto const after = rig.render(second.left, second.right, c.block);
        output_hash::fnv1a hash;
        for (auto const* out : {&before, &after})
            for (std::size_t i = 0; i < out->left.size(); ++i) {
                hash.add(out->left[i]);
                hash.add(out->right[i]);
            }
        std::string const what = std::to_string(c.rate) + " Hz, R " + std::to_string(c.from) + " to " +
                                 std::to_string(c.to) + ", calls of " + std::to_string(c.block);
        if (c.growth <= std::numbers::sqrt2) {
            EXPECT_EQ(hash.value, c.old_hash) << what;
            continue;
        }
        EXPECT_NE(hash.value, c.old_hash) << what;
        std::size_t const ten_ms = c.rate / 100;
        float const level = std::max(peak(std::vector<float>(before.left.end() - ten_ms, before.left.end())),
                                     peak(std::vector<float>(before.right.end() - ten_ms, before.right.end())));
        float const burst = std::max(peak(std::vector<float>(after.left.begin(), after.left.begin() + ten_ms)),
                                     peak(std::vector<float>(after.right.begin(), after.right.begin() + ten_ms)));
        EXPECT_LT(burst, 1.5f * level) << what;
    }
}

TEST(ze_little_chorus, silence_rests_the_effect_and_a_returning_signal_fades_in)
{
    slot_rig<28> rig;
    rig.render(cosine(500.0, 4800, 0.5));
    // The held peak falls by 0.99 a sample; once it is below 1e-4 the input passes untouched and the
    // sections keep their coefficient.
    auto quiet = cosine(700.0, 4800, 5e-5);
    auto out = rig.render(quiet, 1);
    double const a1 = rig.effect->section_coefficient(0);
    out = rig.render(quiet, 1);
    EXPECT_EQ(out.left, quiet);
    EXPECT_EQ(out.right, quiet);
    EXPECT_EQ(rig.effect->held_peak(), 0.0);
    EXPECT_EQ(rig.effect->section_coefficient(0), a1);

    // A small tone after silence: the output is the running effect's times min(1000 held - 0.1, 1). The
    // effect is linear at fixed settings, so a tone 100 times louder (always at full fade) gives the
    // unfaded output times 100.
    auto small = cosine(310.0, 2400, 0.0005);
    auto loud = cosine(310.0, 2400, 0.05);
    slot_rig<28> a, b;
    std::vector<double> held;
    std::vector<float> out_small;
    for (std::size_t i = 0; i < small.size(); ++i) {
        auto const o = a.render(std::vector<float>{small[i]}, 1);
        out_small.push_back(o.left[0]);
        held.push_back(a.effect->held_peak());
    }
    auto const out_loud = b.render(loud, 1);
    double lowest_fade = 1.0;
    for (std::size_t i = 0; i < small.size(); ++i) {
        double const fade = std::min(1000.0 * held[i] - 0.1, 1.0);
        lowest_fade = std::min(lowest_fade, fade);
        EXPECT_NEAR(out_small[i], fade * out_loud.left[i] / 100.0, 1e-9 + 1e-5 * std::abs(out_small[i])) << i;
    }
    EXPECT_LT(lowest_fade, 0.5);
}

TEST(ze_little_chorus, without_feedback_the_feedback_type_changes_nothing)
{
    auto const x = cosine(440.0, 4800, 0.4);
    std::vector<float> first;
    for (int type = 0; type < 5; ++type) {
        slot_rig<28> rig;
        rig.parameters.set<p::zelittlechorus_fbtype>(static_cast<float>(type));
        auto const out = rig.render(x).left;
        if (type == 0)
            first = out;
        else
            EXPECT_EQ(out, first) << type;
    }
    slot_rig<28> rig;
    rig.parameters.set<p::zelittlechorus_fb>(0.5f);
    EXPECT_NE(rig.render(x).left, first);
}

// The exact output of the slot over loud and quiet noise with its silences (the rest and the fade
// in), through every type, feedback type and the self phase modulation, with settings moved
// mid-stream, in calls of 1, 7, 64 and 333 frames: a change detector beside the laws above.
TEST(ze_little_chorus, output_bits_are_pinned)
{
    using rig = distortion_rig::slot_rig<28>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float type, fbtype, fb, fblp, f1, f0, r, lfof, lfoa, lfob, mix, depth, selfpm;
    };
    auto const apply = [](setting s) {
        return [=](rig& g) {
            auto& q = g.parameters;
            q.set<p::zelittlechorus_type>(s.type);
            q.set<p::zelittlechorus_fbtype>(s.fbtype);
            q.set<p::zelittlechorus_fb>(s.fb);
            q.set<p::zelittlechorus_fblp>(s.fblp);
            q.set<p::zelittlechorus_f1>(s.f1);
            q.set<p::zelittlechorus_f0>(s.f0);
            q.set<p::zelittlechorus_r>(s.r);
            q.set<p::zelittlechorus_lfof>(s.lfof);
            q.set<p::zelittlechorus_lfoa>(s.lfoa);
            q.set<p::zelittlechorus_lfob>(s.lfob);
            q.set<p::zelittlechorus_lfomix>(s.mix);
            q.set<p::zelittlechorus_depth>(s.depth);
            q.set<p::zelittlechorus_selfpm>(s.selfpm);
        };
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 23);
    std::vector<change> const runs[] = {
        {},
        {{0, apply({0.0f, 2.0f, 0.5f, 0.3f, 4000.0f, 300.0f, 0.95f, 3.0f, 11.0f, 0.5f, 0.6f, 17.0f, 0.0f})},
         {9000, apply({3.0f, 4.0f, 0.35f, 0.0f, 4000.0f, 300.0f, 0.95f, 3.0f, 11.0f, 0.5f, 0.6f, 17.0f, 0.4f})}},
        {{0, apply({2.0f, 3.0f, 0.2f, 1.0f, 200.0f, 5000.0f, 0.3f, 20.0f, 0.25f, 10.0f, 1.0f, 1.0f, 1.0f})},
         {13000, apply({1.0f, 1.0f, 0.2f, 0.7f, 200.0f, 5000.0f, 0.5f, 0.0f, 20.0f, 0.0625f, 0.0f, 9.0f, 0.0f})}},
    };
    auto const hash = output_hash::hash_runs<28>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xbb6181a86dcb964aull) << std::hex << hash;
    // Impulses, negative zeros (whose sign a zero feedback product may or may not keep), subnormals and
    // a non-finite burst, in calls of fixed and drawn sizes.
    auto const edges = output_hash::hash_edge_runs<28>(runs);
    EXPECT_EQ(edges, 0xb3b4d19535cc83b2ull) << std::hex << edges;
}

// At a low rate the shortest echo lines are shorter than the frames the effect works at a time: the
// exact output there, for feedback types whose lines are all long and whose shortest are not.
TEST(ze_little_chorus, output_bits_are_pinned_at_a_low_rate)
{
    using rig = distortion_rig::slot_rig<28>;
    auto const loud = output_hash::stereo_gapped_noise(12000, 1.0f, 31);
    output_hash::fnv1a hash;
    for (float const fbtype : {0.0f, 3.0f, 4.0f}) {
        for (unsigned const block : {7u, 64u}) {
            output_hash::add_run<28>(hash, loud, block,
                                     {{0, [=](rig& g) { g.parameters.set<p::zelittlechorus_fbtype>(fbtype); }},
                                      {6000, [=](rig& g) { g.parameters.set<p::zelittlechorus_type>(3.0f); }}},
                                     8000);
        }
    }
    EXPECT_EQ(hash.value, 0x8097f2f768f42e37ull) << std::hex << hash.value;
}

} // namespace
