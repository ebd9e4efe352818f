// "Echo Verb" in its three number modes: the description table and its lines, the control and tone laws,
// the modulated reads, the first answers of the loop to an impulse (derived from the wiring), block-size
// independence, the integer roundings of "16-bit fixed", and the modes against each other.

#include "turbozerb/algorithms/echo_verb.h"
#include "turbozerb/memory_sizing.h"
#include "turbozerb/effect.h"
#include "support/dynamics_test_kit.h"
#include "loop_model_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using echo_verb_arithmetic::fixed_math;
using echo_verb_arithmetic::float_math;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

constexpr float clock_period = 1.0f / 23400.0f;

class echo_verb_shell : public flushed {};

struct settings {
    float decay = 0.5f;
    float character = 0.5f;
    float mod = 0.0f;
    float lf = 0.8f;
    float hf = 0.8f;
};

// One engine of mode M with its own zeroed arena, set up as the shell sets it up.
template <class M>
class echo_rig {
public:
    using engine_type = engine<algorithm::echo_verb, M>;
    static constexpr bool fixed = std::is_same_v<M, fixed16>;

    explicit echo_rig(float mod_setting = 0.0f)
        : arena_(engine_words(echo_verb_table)), engine_(std::make_unique<engine_type>())
    {
        engine_->carve(reinterpret_cast<std::byte*>(arena_.data()));
        engine_->lfo.phases = setup_of(algorithm::echo_verb).initial_phases;
        set_lfo_rates(engine_->lfo, algorithm::echo_verb, mod_setting, clock_period);
    }

    engine_type& get() { return *engine_; }

    // Runs the engine's own frames in calls of `chunk` frames with constant settings.
    void run(std::vector<typename engine_type::frame>& frames, settings const& s, std::size_t chunk = 32)
    {
        std::array<float, 2> const tone{s.lf, s.hf};
        for (std::size_t start = 0; start < frames.size(); start += chunk) {
            std::size_t const n = std::min(chunk, frames.size() - start);
            for (std::size_t k = 0; k < n; ++k) {
                if constexpr (fixed) {
                    streams.decay.q27s[k] = to_q27(s.decay);
                    streams.character.q27s[k] = to_q27(s.character);
                    streams.mod.q27s[k] = to_q27(s.mod);
                } else {
                    streams.decay.floats[k] = s.decay;
                    streams.character.floats[k] = s.character;
                    streams.mod.floats[k] = s.mod;
                }
            }
            engine_->process(frames.data() + start, n, streams, tone.data());
        }
    }

    // The same over float frames, converted as the fixed runner converts them.
    std::vector<float_frame> run_floats(std::vector<float_frame> const& in, settings const& s, std::size_t chunk = 32)
    {
        std::vector<typename engine_type::frame> frames(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            if constexpr (fixed)
                frames[i] = {to_q27(in[i].left), to_q27(in[i].right)};
            else
                frames[i] = in[i];
        }
        run(frames, s, chunk);
        std::vector<float_frame> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            if constexpr (fixed)
                out[i] = {to_float(frames[i].left), to_float(frames[i].right)};
            else
                out[i] = frames[i];
        }
        return out;
    }

    param_streams streams{};

private:
    std::vector<std::uint32_t> arena_; // four bytes a word covers every mode
    std::unique_ptr<engine_type> engine_;
};

std::vector<float_frame> impulse(std::size_t frames, float left, float right)
{
    std::vector<float_frame> v(frames, float_frame{0.0f, 0.0f});
    v[0] = {left, right};
    return v;
}

std::vector<float_frame> noise_frames(std::size_t frames, std::uint32_t seed, float amplitude = 0.9f)
{
    turbozerb_test::noise source(seed);
    std::vector<float_frame> v(frames);
    for (float_frame& f : v)
        f = {source.next(amplitude), source.next(amplitude)};
    return v;
}

using loop_model::first_nonzero;

// The loop frame by frame, written from its wiring over one of two number models: plain rings read n
// frames back, the interpolating read, the allpasses, the equalisers, the taps and the two sums. Only
// the LFO increments and waveform, the allpass step of q27 and the companded word come from the shared
// blocks.

// Real numbers, held in double precision.
struct double_model {
    using sample = double;
    using ring = loop_model::ring;
    struct tone {
        double high_coef, low_coef, low_gain, high_gain;
    };

    static double weight(double decimal) { return decimal; }
    static double output_weight() { return 1.0 / std::sqrt(8.0); }
    static double add(double a, double b) { return a + b; }
    static double sub(double a, double b) { return a - b; }
    static double mul(double x, double g) { return x * g; }
    static double input(float x) { return 0.25 * x; }
    static double half(double x) { return x / 2; }
    static double eighth(double x) { return x / 8; }
    static double loop_gain(float decay) { return 1.0 - 0.95 * (1.0 - decay) * (1.0 - decay); }
    static double control(float v) { return v; }
    // 4u(1 - |u|), u the phase as a signed fraction of half a cycle.
    static double lfo(std::uint32_t phase, double mod)
    {
        double const u = static_cast<std::int32_t>(phase) * 0x1p-31;
        return 4.0 * u * (1.0 - std::abs(u)) * mod;
    }
    static double lowpass(double x, double coefficient, double& s)
    {
        s = (s - x) * coefficient + x;
        return s;
    }
    static double highpass(double x, double coefficient, double& s)
    {
        double const e = (s - x) * coefficient;
        s = x + e;
        return -e;
    }
    static tone tone_of(float lf, float hf)
    {
        double const lf2 = double{lf} * lf;
        double const hf2 = double{hf} * hf;
        return {0.65 - 0.24 * hf2, 0.9 + 0.05 * lf2, 0.75 + 0.23 * lf, 0.65 + 0.28 * hf2};
    }
    static double eq(double x, tone const& t, std::array<double, 2>& st)
    {
        lowpass(x, t.high_coef, st[0]);
        lowpass(st[0], t.low_coef, st[1]);
        return st[1] * t.low_gain + (x - st[0]) * t.high_gain + (st[0] - st[1]);
    }
    static double modulated(ring const& r, double& state, int delay, int depth, double m)
    {
        return loop_model::interpolated(r, state, delay + depth * m);
    }
    static void allpass(ring& r, double d, double g, double& x) { x = loop_model::allpass(r, d, g, x); }
};

// q27 words: products floored, sums wrapping, lines of companded words with their residue.
struct q27_model {
    using sample = q27;
    using ring = loop_model::q27_ring;
    struct tone {
        q27 high_coef, low_coef, low_gain, high_gain;
    };

    // The decimal times 2^27, rounded down.
    static q27 weight(double decimal) { return static_cast<q27>(decimal * 0x1p27); }
    static q27 output_weight() { return 47453134; } // 0.3535533994 to the nearest word
    static q27 add(q27 a, q27 b) { return loop_model::add(a, b); }
    static q27 sub(q27 a, q27 b) { return loop_model::sub(a, b); }
    static q27 mul(q27 x, q27 g) { return loop_model::mul(x, g); }
    static q27 input(q27 x) { return x >> 2; }
    static q27 half(q27 x) { return x >> 1; }
    static q27 eighth(q27 x) { return x >> 3; }
    // 0.05 + 0.95 (1 - (1 - decay)^2), the square floored.
    static q27 loop_gain(float decay)
    {
        std::int64_t const short_of_one = std::int64_t{to_q27(decay)} - (1 << 27);
        auto const t = static_cast<q27>((1 << 27) - ((short_of_one * short_of_one) >> 27));
        return mul(t, weight(0.95)) + weight(0.05);
    }
    static q27 control(float v) { return to_q27(v); }
    static q27 lfo(std::uint32_t phase, q27 mod) { return mul(parabolic_sine_q27(phase), mod); }
    // The coefficient is the single-precision decimal in q27.
    static q27 lowpass(q27 x, double coefficient, q27& y)
    {
        return loop_model::lowpass(x, to_q27(static_cast<float>(coefficient)), y);
    }
    static q27 highpass(q27 x, double coefficient, q27& y) { return x - lowpass(x, coefficient, y); }
    // Each law in double from the single-precision squares, rounded to single precision, then to q27.
    static tone tone_of(float lf, float hf)
    {
        float const lf2 = lf * lf;
        float const hf2 = hf * hf;
        auto const word = [](double v) { return to_q27(static_cast<float>(v)); };
        return {word(hf2 * -0.24 + 0.65), word(lf2 * 0.05 + 0.9), word(lf * 0.23 + 0.75), word(hf2 * 0.28 + 0.65)};
    }
    static q27 eq(q27 x, tone const& t, std::array<q27, 2>& st)
    {
        return loop_model::eq(x, t.high_coef, t.low_coef, t.low_gain, t.high_gain, st);
    }
    static q27 modulated(ring const& r, q27& state, int delay, int depth, q27 m)
    {
        return loop_model::interpolated(r, state, delay, depth, m);
    }
    static void allpass(ring& r, q27 d, q27 g, q27& x) { x = loop_model::allpass(r, d, g, x); }
};

template <class Model>
class reference_loop {
public:
    using S = typename Model::sample;
    using ring = typename Model::ring;

    explicit reference_loop(float mod_setting)
    {
        set_lfo_rates(lfo_, algorithm::echo_verb, mod_setting, clock_period);
        lfo_.phases = {0, 1u << 31, 0, 1u << 31};
    }

    std::array<S, 2> step(std::array<S, 2> in, settings const& s)
    {
        using m = Model;
        for (std::size_t lane = 0; lane < 4; ++lane)
            lfo_.phases[lane] += lfo_.increments[lane];
        S const mod = m::control(s.mod);
        S const lfo_a = m::lfo(lfo_.phases[0], mod);
        S const lfo_b = m::lfo(lfo_.phases[2], mod);
        S const loop_gain = m::loop_gain(s.decay);
        S const gain_a = m::add(m::mul(m::control(s.character), m::weight(0.2)), m::weight(0.4));
        S const gain_b = m::add(m::mul(m::control(s.character), m::weight(0.15)), m::weight(0.4));
        auto const tone = m::tone_of(s.lf, s.hf);
        auto const weighted = [](S x, double w) { return m::mul(x, m::weight(w)); };

        S const a = m::highpass(m::lowpass(m::input(in[0]), 0.26, input_[0]), 0.975, input_[1]);
        S const b = m::highpass(m::lowpass(m::input(in[1]), 0.26, input_[2]), 0.975, input_[3]);
        S const side = m::half(m::sub(a, b));
        S const eighth = m::eighth(m::add(a, b));

        // Section 1
        S x = m::mul(m::add(m::add(eighth, weighted(a, 0.75)), closing_.read(1448)), loop_gain);
        m::allpass(line5_, m::modulated(line5_, state_[0], 376, 27, lfo_a), gain_a, x);
        S left = x;
        S right = weighted(line6_.read(368), 0.4);
        x = delay(line6_, x);
        x = m::eq(x, tone, eq_[0]);
        m::allpass(line8_, line8_.read(363), gain_a, x);
        left = m::add(left, weighted(line9_.read(745), 0.4));
        right = m::add(right, x);
        x = m::mul(delay(line9_, x), loop_gain);
        // Section 2: the allpass with its gain negated
        x = m::add(x, side);
        m::allpass(line10_, m::modulated(line10_, state_[1], 414, 23, lfo_b), -gain_b, x);
        left = m::sub(left, x);
        right = m::sub(right, weighted(line11_.read(969), 0.42));
        x = delay(line11_, x);
        x = m::eq(x, tone, eq_[1]);
        m::allpass(line13_, line13_.read(477), gain_b, x);
        left = m::add(left, weighted(line14_.read(745), 0.42));
        right = m::sub(right, weighted(x, 0.49));
        x = m::mul(delay(line14_, x), loop_gain);
        // Section 3
        x = m::add(m::add(x, weighted(b, 0.75)), eighth);
        m::allpass(line15_, m::modulated(line15_, state_[2], 420, -21, lfo_a), gain_a, x);
        left = m::add(left, weighted(x, 0.49));
        right = m::sub(right, line16_.read(732));
        x = delay(line16_, x);
        x = m::eq(x, tone, eq_[2]);
        m::allpass(line18_, line18_.read(252), gain_a, x);
        left = m::add(left, line19_.read(745));
        right = m::add(right, x);
        x = m::mul(delay(line19_, x), loop_gain);
        // Section 4
        x = m::add(x, side);
        m::allpass(line20_, m::modulated(line20_, state_[3], 413, -22, lfo_b), gain_b, x);
        left = m::sub(left, x);
        right = m::sub(right, line21_.read(942));
        x = delay(line21_, x);
        x = m::eq(x, tone, eq_[3]);
        m::allpass(line23_, line23_.read(813), gain_b, x);
        left = m::add(left, weighted(x, 0.2));
        right = m::add(right, weighted(closing_.read(969), 0.2));
        closing_.write(x);

        return {m::mul(left, m::output_weight()), m::mul(right, m::output_weight())};
    }

private:
    static S delay(ring& r, S x)
    {
        S const out = r.read(r.words.size());
        r.write(x);
        return out;
    }

    lfo_bank lfo_;
    std::array<S, 4> input_{};
    std::array<std::array<S, 2>, 4> eq_{};
    std::array<S, 4> state_{};
    ring closing_{1448}, line5_{404}, line6_{1007}, line8_{363}, line9_{1107}, line10_{438}, line11_{1207},
        line13_{477}, line14_{1307}, line15_{442}, line16_{1407}, line18_{252}, line19_{1507}, line20_{436},
        line21_{1607}, line23_{813};
};

TEST(echo_verb_table, kinds_lines_and_memory)
{
    std::array<int, 12> kinds{};
    for (block_spec const& r : echo_verb_table)
        ++kinds[static_cast<std::size_t>(r.kind)];
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 8);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_delay)], 7);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::fixed_delay)], 1);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 4);

    // The engine's lines, carved back to back in table order; the closing delay is one word longer
    // than its record's delay.
    std::array<std::uint32_t, echo_verb_line_count> const lengths{
        1448, 404, 1007, 363, 1107, 438, 1207, 477, 1307, 442, 1407, 252, 1507, 436, 1607, 813};
    echo_rig<float32> rig;
    auto const& lines = rig.get().lines;
    float const* expected_front = lines[0].memory;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].length, lengths[i]) << "line " << i;
        EXPECT_EQ(lines[i].memory, expected_front) << "line " << i;
        EXPECT_EQ(lines[i].write_index, 0u);
        expected_front += lengths[i];
        total += lengths[i];
    }
    EXPECT_EQ(total, 14222u);
    EXPECT_EQ(engine_words(echo_verb_table), 14222u);
}

TEST(echo_verb_laws, loop_gain_is_written_over_the_decay_stream)
{
    std::array<float, 2> const tone{0.8f, 0.8f};
    {
        echo_rig<float32> rig;
        std::vector<float_frame> frames(3, float_frame{0.0f, 0.0f});
        rig.streams.decay.floats = {0.0f, 0.5f, 1.0f};
        rig.get().process(frames.data(), 3, rig.streams, tone.data());
        // 1 - 0.95 (1 - decay)^2 in single precision.
        EXPECT_EQ(rig.streams.decay.floats[0], 0.050000012f);
        EXPECT_EQ(rig.streams.decay.floats[1], 0.7625f);
        EXPECT_EQ(rig.streams.decay.floats[2], 1.0f);
    }
    {
        echo_rig<fixed16> rig;
        std::vector<q27_frame> frames(4, q27_frame{0, 0});
        rig.streams.decay.q27s = {0, 33554432, 67108864, 134217728};
        rig.get().process(frames.data(), 4, rig.streams, tone.data());
        // 0.05 + 0.95 (1 - (1 - decay)^2) with the square floored; never a full 1.0.
        EXPECT_EQ(rig.streams.decay.q27s[0], 6710886);
        EXPECT_EQ(rig.streams.decay.q27s[1], 62495128);
        EXPECT_EQ(rig.streams.decay.q27s[2], 102341016);
        EXPECT_EQ(rig.streams.decay.q27s[3], 134217727);
    }
}

TEST(echo_verb_laws, allpass_gains_follow_the_character)
{
    EXPECT_FLOAT_EQ(echo_verb_allpass_gains<float_math>(0.0f).a, 0.4f);
    EXPECT_FLOAT_EQ(echo_verb_allpass_gains<float_math>(0.0f).b, 0.4f);
    EXPECT_FLOAT_EQ(echo_verb_allpass_gains<float_math>(1.0f).a, 0.6f);
    EXPECT_FLOAT_EQ(echo_verb_allpass_gains<float_math>(1.0f).b, 0.55f);
    EXPECT_EQ(echo_verb_allpass_gains<fixed_math>(0).a, 53687091);
    EXPECT_EQ(echo_verb_allpass_gains<fixed_math>(0).b, 53687091);
    EXPECT_EQ(echo_verb_allpass_gains<fixed_math>(q27_one).a, 80530636);
    EXPECT_EQ(echo_verb_allpass_gains<fixed_math>(q27_one).b, 73819750);
}

TEST(echo_verb_laws, tone_constants)
{
    struct tone_case {
        float setting;
        float low_gain, low_coef, high_coef, high_gain;
    };
    for (tone_case const& c : {tone_case{0.0f, 0.75f, 0.9f, 0.65f, 0.65f}, tone_case{0.8f, 0.934f, 0.932f, 0.4964f, 0.8292f},
             tone_case{1.0f, 0.98f, 0.95f, 0.41f, 0.93f}}) {
        auto const t = echo_verb_tone<float_math>(c.setting, c.setting);
        EXPECT_FLOAT_EQ(t.g0, c.low_gain) << c.setting;
        EXPECT_FLOAT_EQ(t.c0, c.low_coef) << c.setting;
        EXPECT_FLOAT_EQ(t.c1, c.high_coef) << c.setting;
        EXPECT_FLOAT_EQ(t.g2, c.high_gain) << c.setting;
        EXPECT_EQ(t.g1, 1.0f);
    }

    struct word_case {
        float setting;
        q27 high_coef, low_coef, low_gain, high_gain;
    };
    for (word_case const& c : {word_case{0.0f, 87241520, 120795952, 100663296, 87241520},
             word_case{1.0f, 55029268, 127506840, 131533376, 124822488}}) {
        auto const t = echo_verb_tone<fixed_math>(c.setting, c.setting);
        EXPECT_EQ(t.c1, c.high_coef) << c.setting;
        EXPECT_EQ(t.c0, c.low_coef) << c.setting;
        EXPECT_EQ(t.g0, c.low_gain) << c.setting;
        EXPECT_EQ(t.g2, c.high_gain) << c.setting;
        EXPECT_EQ(t.g1, q27_one);
    }
    // lf and hf act on their own bands only.
    auto const low_only = echo_verb_tone<float_math>(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(low_only.g0, 0.98f);
    EXPECT_FLOAT_EQ(low_only.g2, 0.65f);
}

// The four modulated allpasses' lines and read positions: at modulation 0 each sits at its delay and
// still interpolates between that word and the next newer one with (0.582 - f) / (1.418 + f), f = 0.
TEST(echo_verb_modulated_reads, sit_at_their_delays_and_interpolate)
{
    std::array<std::size_t, 4> const records{5, 10, 15, 20};
    std::array<std::uint16_t, 4> const delays{376, 414, 420, 413};
    double const coefficient = 0.582 / 1.418;
    for (std::size_t i = 0; i < 4; ++i) {
        modulated_read const r = echo_verb_modulated_reads[i];
        EXPECT_EQ(r.delay, delays[i]);
        std::uint32_t const length = line_size(echo_verb_table[records[i]]);
        EXPECT_GE(length, r.delay + std::abs(r.depth) + 1u) << "the deepest swing stays inside the line";
        for (std::uint16_t distance : {r.delay, static_cast<std::uint16_t>(r.delay - 1)}) {
            std::vector<float> words(length, 0.0f);
            delay_line<float> line;
            line.carve(words.data(), length);
            words[length - distance] = 1.0f; // `distance` frames behind the write index 0
            float const zero = 0.0f;
            float state = 0.0f;
            float out = 0.0f;
            line.read_interpolated(&out, 1, r.delay, r.depth, state, &zero);
            double const expected = distance == r.delay ? 1.0 : coefficient;
            EXPECT_NEAR(out, expected, 1e-7) << "record " << records[i] << " word at " << distance;
        }
    }
}

TEST(echo_verb_modulated_reads, fixed_reads_of_the_counter_swinging_records)
{
    // eta = floor((0.582 - f) 2^29 / (1.418 + f)) at f = 0, the constants in q27.
    std::int64_t const eta = (std::int64_t{78114718} << 29) / 190320738;
    EXPECT_EQ(eta, 220351814);
    std::int16_t constexpr word = 1000; // reads back as 1000^2 / 8
    q27 const value = companded16::decode({word});
    EXPECT_EQ(value, 125000);

    struct read_case {
        std::size_t which;   // into echo_verb_modulated_reads
        q27 modulation;      // the LFO word
        std::uint32_t at;    // where the word lies, frames back
        q27 expected;
    };
    q27 const scaled = static_cast<q27>((std::int64_t{value} * eta) >> 29);
    for (read_case const& c : {
             read_case{2, 0, 420, value},            // record 15 reads n = 420
             read_case{2, 0, 419, scaled},           // ... and interpolates towards n - 1
             read_case{3, 0, 413, value},            // record 20 reads n = 413
             read_case{3, 0, 412, scaled},
             read_case{2, -q27_one, 441, value},     // full negative swing: 441, one short of the 442 words
             read_case{2, q27_one, 399, value},      // full positive swing: 399
         }) {
        modulated_read const r = echo_verb_modulated_reads[c.which];
        std::uint32_t const length = line_size(echo_verb_table[c.which == 2 ? 15 : 20]);
        std::vector<companded16> words(length);
        delay_line<companded16> line;
        line.carve(words.data(), length);
        words[length - c.at] = {word};
        q27 state = 0;
        q27 out = 0;
        line.read_interpolated(&out, 1, r.delay, r.depth, state, &c.modulation);
        EXPECT_EQ(out, c.expected) << "read " << c.which << " word at " << c.at;
    }
}

template <class M>
class echo_verb_modes : public flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(echo_verb_modes, modes);

// The first frames after reset follow from the wiring alone: with every line empty, the left output of
// frame 0 is what the four modulated allpasses pass straight on (the side terms of sections 2 and 4
// cancel), and the right output starts at 368 with 0.4 of what section 1's allpass stored.
TYPED_TEST(echo_verb_modes, first_answers_to_an_impulse)
{
    bool const coarse = !std::is_same_v<TypeParam, float32>;
    for (settings const s : {settings{0.5f, 0.5f, 0.0f, 0.8f, 0.8f}, settings{0.0f, 1.0f, 1.0f, 0.0f, 1.0f}}) {
        for (auto const& [l, r] : {std::pair{0.5f, 0.5f}, std::pair{0.7f, -0.2f}}) {
            echo_rig<TypeParam> rig(s.mod);
            auto const out = rig.run_floats(impulse(400, l, r), s);

            // Input conditioning of frame 0: a quarter, the lowpass (0.26) then the highpass (0.975).
            double const pass = (1.0 - to_float(34896608)) * to_float(130862288) * 0.25;
            double const a = l * pass;
            double const b = r * pass;
            double const loop_gain = 1.0 - 0.95 * (1.0 - s.decay) * (1.0 - s.decay);
            double const gain_a = 0.4 + 0.2 * s.character;
            double const section_1 = loop_gain * (0.875 * a + 0.125 * b);
            double const section_3 = 0.125 * a + 0.875 * b;
            double const stored = -gain_a * section_1; // the first allpass's output
            double const left = 0.35355341 * (stored - 0.49 * gain_a * section_3);
            double const right = 0.35355341 * 0.4 * stored;

            EXPECT_NEAR(out[0].left, left, std::abs(left) * 1e-5 + 1e-8) << l << " " << r;
            for (std::size_t k = 0; k < 368; ++k)
                ASSERT_EQ(out[k].right, 0.0f) << "frame " << k;
            EXPECT_NEAR(out[368].right, right, std::abs(right) * (coarse ? 2e-3 : 1e-5)) << l << " " << r;
        }
    }
}

// Each engine against the double-precision loop over more than one trip round it (about 14500 frames),
// modulated, with lf and hf apart. The bounds leave room for each mode's own arithmetic: single precision
// rounding, the 10-bit mantissas of "16-bit float" and the compander of "16-bit fixed".
TYPED_TEST(echo_verb_modes, follows_the_loop_frame_by_frame)
{
    settings const s{0.8f, 0.7f, 0.6f, 0.8f, 0.3f};
    auto in = noise_frames(20000, 9, 0.6f);
    std::fill(in.begin() + 300, in.end(), float_frame{0.0f, 0.0f});
    echo_rig<TypeParam> rig(s.mod);
    auto const out = rig.run_floats(in, s, 32);
    reference_loop<double_model> model(s.mod);
    double error = 0.0;
    double power = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto const expected = model.step({in[i].left, in[i].right}, s);
        double const dl = double{out[i].left} - expected[0];
        double const dr = double{out[i].right} - expected[1];
        error += dl * dl + dr * dr;
        power += expected[0] * expected[0] + expected[1] * expected[1];
    }
    double const db = 10.0 * std::log10(error / power);
    double const bound = std::is_same_v<TypeParam, float32> ? -90.0 : std::is_same_v<TypeParam, float16> ? -45.0 : -55.0;
    std::printf("echo verb against the double loop: %.1f dB\n", db);
    EXPECT_LT(db, bound);
}

TYPED_TEST(echo_verb_modes, right_output_waits_for_the_first_tap_whatever_the_input)
{
    echo_rig<TypeParam> rig(1.0f);
    auto const out = rig.run_floats(noise_frames(500, 11), settings{1.0f, 1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(first_nonzero(out, &float_frame::right), 368u);
    EXPECT_EQ(first_nonzero(out, &float_frame::left), 0u);
}

TYPED_TEST(echo_verb_modes, silence_stays_exactly_silent_while_the_lfo_runs)
{
    echo_rig<TypeParam> rig(1.0f);
    auto const out = rig.run_floats(std::vector<float_frame>(5000, float_frame{0.0f, 0.0f}), settings{1.0f, 1.0f, 1.0f});
    for (float_frame const& f : out) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f.left), 0u);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f.right), 0u);
    }
    EXPECT_NE(rig.get().lfo.phases[0], 0u);
}

TYPED_TEST(echo_verb_modes, any_split_into_calls_gives_the_same_output)
{
    // Long enough to come round the closing delay and the longest lines several times.
    auto const in = noise_frames(6000, 5, 0.5f);
    settings const s{0.9f, 0.3f, 0.7f, 0.6f, 0.4f};
    echo_rig<TypeParam> whole(s.mod);
    auto const reference = whole.run_floats(in, s, 32);
    for (std::size_t chunk : {1u, 7u}) {
        echo_rig<TypeParam> split(s.mod);
        auto const out = split.run_floats(in, s, chunk);
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i].left), std::bit_cast<std::uint32_t>(reference[i].left))
                << "chunk " << chunk << " frame " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i].right), std::bit_cast<std::uint32_t>(reference[i].right))
                << "chunk " << chunk << " frame " << i;
        }
    }
}

TYPED_TEST(echo_verb_modes, loud_input_keeps_a_finite_decaying_tail)
{
    // Decay 0.3 scales each of the four sections by about 0.53, so one trip round the ~14500-frame
    // loop leaves under 1% of the energy; 34000 frames on, the tail is far below its start.
    echo_rig<TypeParam> rig(0.5f);
    settings const s{0.3f, 0.5f, 0.5f};
    auto burst = noise_frames(40000, 3, 0.99f);
    std::fill(burst.begin() + 2000, burst.end(), float_frame{0.0f, 0.0f});
    auto const out = rig.run_floats(burst, s);
    auto const energy = [&](std::size_t from, std::size_t to) {
        double e = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            EXPECT_TRUE(std::isfinite(out[i].left) && std::isfinite(out[i].right));
            e += double{out[i].left} * out[i].left + double{out[i].right} * out[i].right;
        }
        return e;
    };
    double const early = energy(2000, 6000);
    double const late = energy(36000, 40000);
    EXPECT_GT(early, 1.0);
    EXPECT_LT(late, early * 1e-3);
}

// The three slots carve their lines through the variant and run behind their mode's runner and the
// output filter: the right output still waits for frame 368, the left answers at once.
TEST_F(echo_verb_shell, slots_run_behind_their_runners)
{
    std::vector<std::uint32_t> arena(engine_words(echo_verb_table));
    for (std::uint32_t mode = 0; mode < mode_count; ++mode) {
        std::uint32_t const v = engine_index(algorithm::echo_verb, mode);
        engine_variant variant;
        variant.emplace(v);
        variant.carve(reinterpret_cast<std::byte*>(arena.data()));
        std::fill(arena.begin(), arena.end(), 0u);
        variant.filter().set_up(algorithm::echo_verb, clock_period);

        param_streams streams{};
        for (std::size_t k = 0; k < largest_engine_block; ++k) {
            if (mode == fixed16::index) {
                streams.decay.q27s[k] = to_q27(0.5f);
                streams.character.q27s[k] = to_q27(0.5f);
            } else {
                streams.decay.floats[k] = 0.5f;
                streams.character.floats[k] = 0.5f;
            }
        }
        std::array<float, 2> const tone{0.8f, 0.8f};
        std::vector<float_frame> out;
        for (std::size_t call = 0; call < 12; ++call) {
            std::array<float_frame, largest_engine_block> block{};
            if (call == 0)
                block[0] = {0.5f, 0.5f};
            runner_context const context{block.data(), block.size(), &streams, tone.data(), 23400};
            if (mode == fixed16::index)
                variant.run_fixed(context);
            else
                variant.run_float(context);
            out.insert(out.end(), block.begin(), block.end());
        }
        EXPECT_EQ(first_nonzero(out, &float_frame::left), 0u) << mode;
        EXPECT_EQ(first_nonzero(out, &float_frame::right), 368u) << mode;
    }
}

// "16-bit fixed" is integer arithmetic throughout, so it matches the q27 model word for word, with decay,
// character and mod moving from frame to frame, the tone from call to call and calls of every size.
TEST(echo_verb_fixed, matches_the_integer_loop_word_for_word)
{
    echo_rig<fixed16> rig(0.6f);
    reference_loop<q27_model> model(0.6f);
    loop_model::expect_word_for_word<settings>(rig.get(), rig.streams, model, {{0.8f, 0.3f}, {0.0f, 1.0f}, {1.0f, 0.0f}},
        7000, 20000, 21);
}

// The shell sets each engine up from its own arena span: lines carved in table order from the span's
// front, the LFO lanes half a cycle apart, and an impulse that comes back as a tail.
TEST_F(echo_verb_shell, sets_each_engine_up_in_its_arena)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(5);
    for (std::int32_t mode = 0; mode < 3; ++mode) {
        fx->set_mode(mode);
        ASSERT_EQ(fx->engine.index(), engine_index(algorithm::echo_verb, static_cast<std::uint32_t>(mode)));
        auto const first_line = [&]() -> void const* {
            void* e = fx->engine.get();
            if (mode == 0)
                return static_cast<engine<algorithm::echo_verb, fixed16>*>(e)->lines[0].memory;
            if (mode == 1)
                return static_cast<engine<algorithm::echo_verb, float16>*>(e)->lines[0].memory;
            return static_cast<engine<algorithm::echo_verb, float32>*>(e)->lines[0].memory;
        };
        ASSERT_EQ(first_line(), static_cast<void const*>(fx->engine_memory.data)) << mode;
        EXPECT_EQ(fx->engine.lfo().phases, (std::array<std::uint32_t, 4>{0, 1u << 31, 0, 1u << 31}));

        // An impulse comes back through the predelay and the loop as a finite, sounding tail.
        std::vector<float> frames(2 * 32 * 64, 0.0f);
        frames[0] = 0.5f;
        fx->dyn_gain = {1.0f, 1.0f};
        double energy = 0.0;
        for (std::size_t at = 0; at < frames.size(); at += 64)
            fx->run_chunk(frames.data() + at, 32);
        for (float v : frames) {
            ASSERT_TRUE(std::isfinite(v));
            energy += double{v} * v;
        }
        EXPECT_GT(energy, 1e-4) << mode;
    }
}

// Integer details of "16-bit fixed": shifts where the float modes scale, floored pick-offs.
TEST(echo_verb_fixed, negative_input_is_shifted_not_divided)
{
    // -1 >> 2 stays -1 and reaches the loop; +1 >> 2 is 0 and nothing happens.
    for (q27 word : {-1, 1}) {
        echo_rig<fixed16> rig;
        std::vector<q27_frame> frames(3000, q27_frame{0, 0});
        frames[0] = {word, 0};
        rig.run(frames, settings{1.0f, 0.0f, 0.0f});
        bool any = false;
        for (q27_frame const& f : frames)
            any = any || f.left != 0 || f.right != 0;
        EXPECT_EQ(any, word < 0) << word;
    }
}

TEST(echo_verb_fixed, products_floor_toward_minus_infinity)
{
    // A weighted pick-off or the output weight turns -1 into -1 and +1 into 0.
    for (q27 weight : {fixed_math::w049, fixed_math::w042, fixed_math::output_weight}) {
        EXPECT_EQ(fixed_math::add(0, fixed_math::mul(-1, weight)), -1);
        EXPECT_EQ(fixed_math::add(0, fixed_math::mul(1, weight)), 0);
        // A subtracted pick-off subtracts the floored product.
        EXPECT_EQ(fixed_math::sub(0, fixed_math::mul(-1, weight)), 1);
    }
    EXPECT_EQ(fixed_math::quarter(-1), -1);
    EXPECT_EQ(fixed_math::half(-3), -2);
}

// The three modes on one impulse: the 16-bit memories stay close to the 32-bit float loop.
TEST_F(echo_verb_shell, modes_agree_on_an_impulse)
{
    settings const s{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};
    auto const in = impulse(2048, 0.5f, 0.5f);
    echo_rig<float32> reference_rig;
    auto const reference = reference_rig.run_floats(in, s);
    echo_rig<float16> half_rig;
    auto const half = half_rig.run_floats(in, s);
    echo_rig<fixed16> fixed_rig;
    auto const fixed = fixed_rig.run_floats(in, s);

    auto const relative_db = [&](std::vector<float_frame> const& out) {
        double difference = 0.0;
        double power = 0.0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            double const dl = double{out[i].left} - reference[i].left;
            double const dr = double{out[i].right} - reference[i].right;
            difference += dl * dl + dr * dr;
            power += double{reference[i].left} * reference[i].left + double{reference[i].right} * reference[i].right;
        }
        return 10.0 * std::log10(difference / power);
    };
    double const fixed_db = relative_db(fixed);
    double const half_db = relative_db(half);
    RecordProperty("fixed16_vs_float32_db", std::to_string(fixed_db));
    RecordProperty("float16_vs_float32_db", std::to_string(half_db));
    std::printf("echo verb: 16-bit fixed %.1f dB, 16-bit float %.1f dB against 32-bit float\n", fixed_db, half_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(half_db, -40.0);
    for (auto const* out : {&reference, &half, &fixed}) {
        EXPECT_EQ(first_nonzero(*out, &float_frame::left), 0u);
        EXPECT_EQ(first_nonzero(*out, &float_frame::right), 368u);
    }
}

} // namespace
