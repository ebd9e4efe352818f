// The console summing effect: each generation's channel and buss stages (worked values, the inverse
// pairs, polarity, filters, glides), the parameter delivery, and the mixer's summing path, where every
// source of the channel passes a stage of its own before the buss runs on the sum.

#include "effects/dynamics/consoles.h"
#include "plugin/processor.h"
#include "support/distortion_rig.h"
#include "support/transient_console_kit.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <variant>

namespace {

using namespace fx_kit;
using namespace qelm::tessomar;

constexpr double rate = 48000.0;

// Runs a channel stage and then a buss stage over `input` in calls of `block` frames; the channel
// stage writes into the bus (add = false), as the first source of a channel does.
template <class Channel, class Buss>
struct chain {
    Channel channel;
    Buss buss;
    stereo bus;

    explicit chain(float channel_gain = 1.0f, float buss_gain = 1.0f)
    {
        channel.reset(static_cast<float>(rate));
        buss.reset(static_cast<float>(rate));
        channel.set_target_gain(channel_gain);
        buss.set_target_gain(buss_gain);
    }

    stereo run(stereo const& input, unsigned block = 128)
    {
        bus = stereo(input.size());
        stereo out(input.size());
        for (std::size_t at = 0; at < input.size(); at += block) {
            auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.size() - at));
            float* mid[2] = {bus.left.data() + at, bus.right.data() + at};
            float const* in[2] = {input.left.data() + at, input.right.data() + at};
            channel.process(mid, in, n, false);
            float* o[2] = {out.left.data() + at, out.right.data() + at};
            float const* m[2] = {mid[0], mid[1]};
            buss.process(o, m, n);
        }
        return out;
    }
};

TEST(consoles, console4_worked_values)
{
    // The channel gives x - x^3; the buss adds x^3 back in proportion to how still the sum is: fully
    // from the second sample of a constant on, partly on the first (its slope from 0 is x * fs/44100).
    struct case_ {
        float in;
        float first;
        float settled;
    };
    auto const first_of = [](double x) {
        double const y = x - x * x * x;
        return static_cast<float>(y + (1.0 - std::abs(y) * rate / 44100.0) * y * y * y);
    };
    case_ const cases[] = {{0.5f, first_of(0.5), 0.42773438f}, {-0.5f, first_of(-0.5), -0.42773438f}, {1.0f, 0.0f, 0.0f}};
    for (auto const& c : cases) {
        chain<console4channel, console4buss> console;
        auto const out = console.run(constant(400, c.in, c.in));
        EXPECT_FLOAT_EQ(out.left[0], c.first) << c.in;
        for (std::size_t i = 1; i < out.size(); ++i)
            ASSERT_EQ(out.left[i], c.settled) << c.in << ", sample " << i;
    }
}

TEST(consoles, console6_buss_inverts_its_channel_stage)
{
    // 1 - sqrt(1 - (1 - (1 - x)^2)) = x within +-1; beyond, both stages clip at 1.
    auto input = noise(20000, 0.99f);
    chain<console6channel, console6buss> console;
    auto const out = console.run(input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The bus between the stages holds floats; near full scale the square root magnifies their
        // rounding by 1 / (2 sqrt(1 - |y|)).
        double const headroom = 1.0 - std::min(std::abs(static_cast<double>(input.left[i])), 0.999);
        ASSERT_NEAR(out.left[i], input.left[i], 6e-8 + 6e-8 / headroom) << i;
    }
    for (float x : {1.5f, -3.0f}) {
        chain<console6channel, console6buss> clipped;
        EXPECT_EQ(clipped.run(constant(4, x, x)).left[3], x > 0 ? 1.0f : -1.0f);
    }
}

TEST(consoles, console5_channel_inverts_a_source_and_the_buss_restores_it)
{
    auto const input = sine(48000, 1000.0, rate, 0.25);
    chain<console5channel, console5buss> console;
    auto const out = console.run(input);
    double correlation = 0.0;
    for (std::size_t i = 24000; i < input.size(); ++i)
        correlation += static_cast<double>(console.bus.left[i]) * input.left[i];
    EXPECT_LT(correlation, 0.0) << "the channel stage turns the source upside down";
    double const gain = amplitude_at(out.left, 1000.0, rate, 24000, 48000) / 0.25;
    EXPECT_NEAR(gain, 1.0, 0.005);
}

// The Console5 law for one side of a channel or buss stage, from its definition: the inertia glide,
// the arcsine integrator with its leak P = 220.5 / fs and the drift correction that leaks by
// F = 0.00441 / fs; extended precision inside, double state.
struct console5_law {
    double fs;
    double target;
    double gain = -90.0, last_target = -90.0, inertia = 350.0;
    double last = 0.0, integrator = 0.0, correction = 0.0;

    void begin()
    {
        if (target != last_target) {
            inertia *= 2.0;
            last_target = target;
        }
        inertia = std::min(inertia, 2500.0);
        if (gain < 0.0)
            gain = target;
    }

    long double glide()
    {
        inertia = std::max(inertia * 0.9999 - 0.01, 350.0);
        gain = (gain * inertia + target) / (inertia + 1.0);
        return gain;
    }

    void correct_and_integrate(long double towards, long double a)
    {
        double m = static_cast<double>(towards + correction - a);
        double const f = 0.00441 / fs;
        if (m > 0.0)
            m -= f;
        if (m < 0.0)
            m += f;
        correction = m;
        long double const clamped = std::clamp<long double>(a, -1.0L, 1.0L);
        long double const distance = std::fabs(clamped) - 1.0L;
        integrator = static_cast<double>((1.0L - distance * distance * (220.5 / fs)) * (clamped + m * 5e-7));
    }

    float channel(float input)
    {
        long double const x = glide() * input;
        long double const a = integrator + std::asin(std::clamp<long double>(last - x, -1.0L, 1.0L));
        last = static_cast<double>(x);
        correct_and_integrate(x, a);
        return static_cast<float>(std::sin(std::clamp<long double>(a, -1.57079633L, 1.57079633L)));
    }

    float buss(float input)
    {
        long double const x = glide() * input;
        long double const arc = std::asin(std::clamp<long double>(x, -1.0L, 1.0L));
        long double const v = integrator + std::sin(std::clamp<long double>(last - arc, -1.57079633L, 1.57079633L));
        last = static_cast<double>(arc);
        correct_and_integrate(arc, v);
        return static_cast<float>(v);
    }
};

TEST(consoles, console5_stages_follow_their_law_through_steps_and_tones)
{
    // A step to a constant on the left (the integrator leaks it away and the correction pulls back),
    // tones on the right, at two drives: each side of both stages against the law, sample by sample.
    // Tolerance: one float step; either leak off by a factor of two moves the output by 2e-6 and more.
    struct case_ {
        float channel_gain, buss_gain;
        double rate;
    };
    for (auto const c : {case_{1.0f, 1.0f, 48000.0}, case_{2.0f, 0.5f, 96000.0}}) {
        SCOPED_TRACE(testing::Message() << "channel gain " << c.channel_gain << ", " << c.rate << " Hz");
        std::size_t const n = static_cast<std::size_t>(c.rate);
        stereo input(n);
        for (std::size_t i = 0; i < n; ++i) {
            double const t = static_cast<double>(i) / c.rate;
            input.left[i] = t < 0.05 ? 0.0f : t < 0.6 ? 0.3f : static_cast<float>(0.45 * std::sin(2.0 * std::numbers::pi * 300.0 * t));
            input.right[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 1000.0 * t)
                                                + 0.2 * std::sin(2.0 * std::numbers::pi * 90.0 * t));
        }
        console5channel channel;
        console5buss buss;
        channel.reset(static_cast<float>(c.rate));
        buss.reset(static_cast<float>(c.rate));
        channel.set_target_gain(c.channel_gain);
        buss.set_target_gain(c.buss_gain);
        stereo bus(n);
        stereo out(n);
        for (std::size_t at = 0; at < n; at += 128) {
            auto const count = static_cast<unsigned>(std::min<std::size_t>(128, n - at));
            float* mid[2] = {bus.left.data() + at, bus.right.data() + at};
            float const* in[2] = {input.left.data() + at, input.right.data() + at};
            channel.process(mid, in, count, false);
            float* o[2] = {out.left.data() + at, out.right.data() + at};
            float const* m[2] = {mid[0], mid[1]};
            buss.process(o, m, count);
        }
        for (int side = 0; side < 2; ++side) {
            auto const& x = side == 0 ? input.left : input.right;
            auto const& y = side == 0 ? out.left : out.right;
            console5_law channel_law{c.rate, c.channel_gain};
            console5_law buss_law{c.rate, c.buss_gain};
            for (std::size_t i = 0; i < n; ++i) {
                if (i % 128 == 0) {
                    channel_law.begin();
                    buss_law.begin();
                }
                float const between = channel_law.channel(x[i]);
                ASSERT_NEAR(between, (side == 0 ? bus.left : bus.right)[i], 1.2e-7) << "side " << side << ", sample " << i;
                ASSERT_NEAR(y[i], buss_law.buss(between), 1.2e-7) << "side " << side << ", sample " << i;
            }
        }
    }
}

// Magnitude at `hz` of the 20 kHz low-pass with damping D as the Console7 stages design it.
double console7_lowpass_gain(double damping, double hz)
{
    double const k = std::tan(std::numbers::pi * 20000.0 / rate);
    double const norm = 1.0 / (1.0 + damping * k + k * k);
    double const a0 = k * k * norm;
    double const b1 = (2.0 * k * k - 2.0) * norm;
    double const b2 = (1.0 - damping * k + k * k) * norm;
    std::complex<double> const z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    return std::abs(a0 * (1.0 + 2.0 * z + z * z) / (1.0 + b1 * z + b2 * z * z));
}

TEST(consoles, console7_small_signal_gain_at_drive_0)
{
    // The channel runs at g = 0.772 * 1.272019649514069 and gives y g^3 / g for small y; the buss
    // runs at 1.03 and gives sqrt(1.03) * (y sqrt(1.03)); each side has its 20 kHz low-passes.
    double const g = static_cast<double>(0.772f) * 1.272019649514069;
    for (double hz : {1000.0, 8000.0}) {
        double const want = g * g * 1.03 * console7_lowpass_gain(0.6180339887498948, hz)
            * console7_lowpass_gain(1.6180339887498947, hz) * console7_lowpass_gain(2.0, hz);
        chain<console7channel, console7buss> console(0.772f);
        auto const out = console.run(sine(48000, hz, rate, 0.001));
        EXPECT_NEAR(amplitude_at(out.left, hz, rate, 24000, 48000) / 0.001, want, 2e-4) << hz << " Hz";
    }
}

TEST(consoles, console7_delivered_drive_trims_the_channel_stages)
{
    // Type and drive d through the parameter table. The channel stages then run at
    // g = float(float(10^(d/20)) * 0.772) * 1.272019649514069 and turn a small y into y g^3 / g; the
    // buss at b = 10^(-d/20) * 1.03 into sqrt(b) * sqrt(b) y. A quiet tone through stage 0 and the buss
    // comes out g^2 b times the three low-passes. Tolerance as above: the curves' cubic terms.
    namespace p = qelm::parameters;
    for (float drive : {-6.0f, 0.0f, 9.0f}) {
        distortion_rig::parameter_set parameters;
        parameters.set<p::consoles_type>(3.0f);
        parameters.set<p::consoles_drive>(drive);
        test_context context(static_cast<std::uint32_t>(rate));
        all_consoles<12> fx;
        fx.reset(context);
        qelm::console_stage_table stages{};
        auto const input = sine(48000, 1000.0, rate, 0.001, 0.7);
        stereo bus(input.size());
        stereo out(input.size());
        for (std::size_t at = 0; at < input.size(); at += 128) {
            qelm::effect_delivery<1>::deliver(fx, parameters.params(), 0, context);
            qelm::effect_delivery<1>::fill_console_stages(fx, stages);
            float* mid[2] = {bus.left.data() + at, bus.right.data() + at};
            float const* in[2] = {input.left.data() + at, input.right.data() + at};
            stages[0]->process(mid, in, 128, false);
            float* o[2] = {out.left.data() + at, out.right.data() + at};
            float const* m[2] = {mid[0], mid[1]};
            fx.process(qelm::xspan<float*>(o, 2), qelm::xspan<float const*>(m, 2), 128);
        }
        double const g = static_cast<double>(static_cast<float>(static_cast<double>(qelm::convert::db_to_gain(drive)) * 0.772))
            * 1.272019649514069;
        double const b = static_cast<double>(qelm::convert::db_to_inverse_gain(drive)) * 1.03;
        double const want = g * g * b * console7_lowpass_gain(0.6180339887498948, 1000.0)
            * console7_lowpass_gain(1.6180339887498947, 1000.0) * console7_lowpass_gain(2.0, 1000.0);
        EXPECT_NEAR(amplitude_at(out.left, 1000.0, rate, 24000, 48000) / 0.001, want, 2e-4) << drive << " dB";
        EXPECT_NEAR(amplitude_at(out.right, 1000.0, rate, 24000, 48000) / 0.001, want, 2e-4) << drive << " dB";
    }
}

TEST(consoles, drive_changes_glide_at_each_generations_pace)
{
    // A small constant through the channel stage while its gain steps from 1 to 2: samples until the
    // output is within 1 % of where it settles.
    struct case_ {
        char const* generation;
        int fewest;
        int most;
    };
    auto settle_time = [](auto channel) {
        channel.reset(static_cast<float>(rate));
        channel.set_target_gain(1.0f);
        auto const small = constant(20000, 0.001f, 0.001f);
        stereo out(small.size());
        auto run = [&](std::size_t from, std::size_t to) {
            for (std::size_t at = from; at < to; at += 128) {
                float* o[2] = {out.left.data() + at, out.right.data() + at};
                float const* i[2] = {small.left.data() + at, small.right.data() + at};
                channel.process(o, i, 128, false);
            }
        };
        run(0, 10112);
        channel.set_target_gain(2.0f);
        run(10112, 19968);
        float const settled = out.left[19967];
        int n = 0;
        while (std::abs(out.left[10112 + static_cast<std::size_t>(n)] - settled) > 0.01f * std::abs(settled))
            ++n;
        return n;
    };
    case_ const cases[] = {{"Console4", 1000, 4000}, {"Console6", 0, 0}, {"Console7", 150, 600}};
    int const measured[] = {settle_time(console4channel{}), settle_time(console6channel{}), settle_time(console7channel{})};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_GE(measured[k], cases[k].fewest) << cases[k].generation;
        EXPECT_LE(measured[k], cases[k].most) << cases[k].generation;
    }
}

TEST(consoles, silence_stays_silence_in_the_memoryless_generations_and_nothing_goes_unclean)
{
    auto const input = join(join(noise(4000, 2.0f), constant(48000, 0.0f, 0.0f)), sine(4000, 19000.0, rate, 1.5));
    auto check = [&](auto console, bool exact_silence) {
        auto const out = console.run(input, 61);
        EXPECT_EQ(first_unclean(out), -1);
        if (exact_silence) {
            EXPECT_GE(first_nonzero(out, 4000), 52000) << "silence between noise and tone";
        }
    };
    check(chain<console4channel, console4buss>(3.0f, 0.3f), true);
    check(chain<console6channel, console6buss>(3.0f, 0.3f), true);
    check(chain<console5channel, console5buss>(3.0f, 0.3f), false);
    check(chain<console7channel, console7buss>(3.0f, 0.3f), false);
}

// ---------------------------------------------------------------------------------------------------
// Delivery and the mixer's summing path

std::unique_ptr<qelm::processor> make_processor(int program)
{
    auto p = std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
    p->setCurrentProgram(program);
    return p;
}

void set_plain(qelm::processor& p, char const* id, float value)
{
    auto* parameter = p.get_parameter_state().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// One block of `n` samples: bus b's left and right from `input(channel, i)`.
template <class Input>
juce::AudioBuffer<float> block_of(qelm::processor& p, int n, Input&& input, int offset = 0)
{
    juce::AudioBuffer<float> buffer(16, n);
    for (int c = 0; c < 16; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample(c, i, input(c, offset + i));
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    return buffer;
}

all_consoles<12>& consoles_in(qelm::processor& p, int channel)
{
    return std::get<1>(p.mixer.slots[static_cast<std::size_t>(channel)]);
}

TEST(consoles_in_the_mixer, the_type_switches_generations_and_future_choices_keep_the_current_one)
{
    auto p = make_processor(6);
    p->prepareToPlay(rate, 256);
    auto const silence = [](int, int) { return 0.0f; };
    struct step {
        float type;
        std::uint32_t generation;
    };
    step const steps[] = {{0.0f, 0}, {3.0f, 3}, {1.0f, 1}, {4.0f, 1}, {19.0f, 1}, {2.0f, 2}};
    for (auto const& s : steps) {
        set_plain(*p, "consoles_type_01", s.type);
        block_of(*p, 256, silence);
        EXPECT_EQ(consoles_in(*p, 0).current_generation(), s.generation) << "type " << s.type;
    }
}

TEST(consoles_in_the_mixer, sources_pass_their_stages_before_the_buss)
{
    // Console6 on two constant sources: buss(channel(a) + channel(b)), not a + b.
    auto const six = [](double x) { return x > 0.0 ? 1.0 - (1.0 - x) * (1.0 - x) : (x + 1.0) * (x + 1.0) - 1.0; };
    auto const six_buss = [](double x) { return x > 0.0 ? 1.0 - std::sqrt(1.0 - x) : std::sqrt(x + 1.0) - 1.0; };
    auto const levels = [](int c, int) {
        float const value[4] = {0.2f, -0.1f, 0.1f, -0.05f};
        return c < 4 ? value[c] : 0.0f;
    };
    auto p = make_processor(6); // every bus into channel 1 through Console6, out on bus 1
    p->prepareToPlay(rate, 256);
    auto const out = block_of(*p, 256, levels);
    for (int side = 0; side < 2; ++side) {
        double const want = six_buss(six(levels(side, 0)) + six(levels(side + 2, 0)));
        EXPECT_NEAR(out.getSample(side, 255), want, 1e-6) << "side " << side;
        EXPECT_GT(std::abs(want - (levels(side, 0) + levels(side + 2, 0))), 0.005) << "not a plain sum";
    }

    // Console4 on one source: the worked value, once the strip's first-block ramps have arrived.
    auto q = make_processor(6);
    set_plain(*q, "consoles_type_01", 0.0f);
    q->prepareToPlay(rate, 256);
    auto const dc = [](int c, int) { return c == 0 ? 0.5f : 0.0f; };
    block_of(*q, 256, dc);
    auto const half = block_of(*q, 256, dc);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(half.getSample(0, i), 0.42773438f) << i;
}

TEST(consoles_in_the_mixer, every_source_keeps_a_stage_of_its_own)
{
    // Console5 stages carry state, so a stage shared by two sources would mix their histories. Channel
    // 2 sums host bus 8 and a send from channel 1; both must come out as two separate stages give them.
    auto p = make_processor(1);
    set_plain(*p, "fx_type_02", 1.0f);
    set_plain(*p, "consoles_type_02", 1.0f);
    set_plain(*p, "in_selection_02", 128.0f);
    set_plain(*p, "mixer_sends", 1.0f);
    p->prepareToPlay(rate, 256);

    auto const signal = [](int c, int i) {
        return static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * (200.0 + 90.0 * c) * i / rate));
    };
    constexpr int blocks = 8;
    stereo bus8(blocks * 256);
    stereo bus1(blocks * 256);
    stereo got(blocks * 256);
    for (int b = 0; b < blocks; ++b) {
        auto const out = block_of(*p, 256, signal, b * 256);
        for (int i = 0; i < 256; ++i) {
            auto const at = static_cast<std::size_t>(b * 256 + i);
            bus8.left[at] = signal(14, b * 256 + i);
            bus8.right[at] = signal(15, b * 256 + i);
            bus1.left[at] = signal(0, b * 256 + i);
            bus1.right[at] = signal(1, b * 256 + i);
            got.left[at] = out.getSample(2, i);
            got.right[at] = out.getSample(3, i);
        }
    }

    console5channel from_bus8;
    console5channel from_send;
    console5buss buss;
    for (auto* s : {&from_bus8, &from_send})
        s->reset(static_cast<float>(rate));
    buss.reset(static_cast<float>(rate));
    stereo sum(got.size());
    stereo want(got.size());
    for (std::size_t at = 0; at < got.size(); at += 256) {
        float* s[2] = {sum.left.data() + at, sum.right.data() + at};
        float const* a[2] = {bus8.left.data() + at, bus8.right.data() + at};
        float const* b[2] = {bus1.left.data() + at, bus1.right.data() + at};
        from_bus8.process(s, a, 256, false);
        from_send.process(s, b, 256, true);
        for (std::size_t q = 0; q < 256; q += 128) {
            float* w[2] = {want.left.data() + at + q, want.right.data() + at + q};
            float const* m[2] = {sum.left.data() + at + q, sum.right.data() + at + q};
            buss.process(w, m, 128);
        }
    }
    // From the second block on: in the first the strip's dry ramp still fades the summed bus out.
    for (std::size_t i = 256; i < got.size(); ++i) {
        ASSERT_NEAR(got.left[i], want.left[i], 1e-5) << "sample " << i;
        ASSERT_NEAR(got.right[i], want.right[i], 1e-5) << "sample " << i;
    }
}

} // namespace
