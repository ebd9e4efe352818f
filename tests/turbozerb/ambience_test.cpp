// "Ambience" in its three number modes: the description table and the carving of its lines, the
// diffusion stage's read lengths, rotation and impulse path, the nested loop's delay chain, the late
// outputs, the fixed engine's gains and tone coefficients, the last allpass's read at mod 0, the LFO,
// block-size independence, silence, the three modes against each other on one impulse, and the engines
// in the shell.

#include "turbozerb/algorithms/ambience.h"
#include "turbozerb/effect.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"
#include "support/dynamics_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;
using turbozerb_test::noise;

template <class M>
using sample_t = sample_of<typename M::word>;
template <class M>
using frame_t = std::conditional_t<std::is_same_v<M, fixed16>, q27_frame, float_frame>;
template <class M>
using ambience_engine = engine<algorithm::ambience, M>;

template <class M>
sample_t<M> sample_from(float x)
{
    if constexpr (std::is_same_v<M, fixed16>)
        return to_q27(x);
    else
        return x;
}

template <class M>
float float_from(sample_t<M> x)
{
    if constexpr (std::is_same_v<M, fixed16>)
        return to_float(x);
    else
        return x;
}

template <class M>
std::array<sample_t<M>, 32>& stream(stream_block& b)
{
    if constexpr (std::is_same_v<M, fixed16>)
        return b.q27s;
    else
        return b.floats;
}

// Per-frame values of the three streams the engines read, and of stereo, which they must not.
template <class M>
struct stream_run {
    std::vector<sample_t<M>> decay, character, mod;
    std::vector<float> stereo;

    stream_run(std::size_t n, float d, float c, float m)
        : decay(n, sample_from<M>(d)), character(n, sample_from<M>(c)), mod(n, sample_from<M>(m)), stereo(n, 0.0f)
    {
    }
};

// One engine on an arena of its own, carved as the shell carves it.
template <class M>
struct engine_rig {
    std::vector<std::byte> arena = std::vector<std::byte>(engine_words(ambience_table) * sizeof(typename M::word));
    std::unique_ptr<ambience_engine<M>> e = std::make_unique<ambience_engine<M>>();
    std::array<float, 2> tone{0.8f, 0.8f};

    engine_rig()
    {
        e->carve(arena.data(), arena.size());
        set_lfo_rates(e->lfo, algorithm::ambience, 0.5f, 1.0f / 23400.0f);
    }

    // The frames through the engine in blocks of `size` frames, each block handed its streams' slice.
    std::vector<frame_t<M>> run(std::vector<frame_t<M>> frames, stream_run<M> const& s, std::size_t size)
    {
        param_streams streams{};
        for (std::size_t at = 0; at < frames.size(); at += size) {
            std::size_t const n = std::min(size, frames.size() - at);
            for (std::size_t i = 0; i < n; ++i) {
                stream<M>(streams.decay)[i] = s.decay[at + i];
                stream<M>(streams.character)[i] = s.character[at + i];
                stream<M>(streams.mod)[i] = s.mod[at + i];
                streams.stereo[i] = s.stereo[at + i];
            }
            e->process(frames.data() + at, n, streams, tone.data());
        }
        return frames;
    }
};

template <class M>
std::vector<frame_t<M>> noise_frames(std::size_t n, std::uint32_t seed)
{
    noise g(seed);
    std::vector<frame_t<M>> frames(n);
    for (auto& f : frames) {
        f.left = sample_from<M>(g.next(0.9f));
        f.right = sample_from<M>(g.next(0.9f));
    }
    return frames;
}

template <class M>
stream_run<M> noise_streams(std::size_t n, std::uint32_t seed)
{
    noise g(seed);
    stream_run<M> s(n, 0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        s.decay[i] = sample_from<M>(0.5f + g.next(0.5f));
        s.character[i] = sample_from<M>(0.5f + g.next(0.5f));
        s.mod[i] = sample_from<M>(0.5f + g.next(0.5f));
    }
    return s;
}

template <class F>
bool same_bits(std::vector<F> const& a, std::vector<F> const& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(F)) == 0;
}

template <class M>
bool silent(frame_t<M> const& f)
{
    return f.left == sample_t<M>{} && f.right == sample_t<M>{};
}

TEST(turbozerb_ambience_table, records_and_lines)
{
    std::array<int, 12> kinds{};
    for (block_spec const& r : ambience_table)
        ++kinds[static_cast<std::size_t>(r.kind)];
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 7);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 1);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::variable_delay)], 16);

    // The ring of each delay record in table order: the diffusion delays at their longest, the
    // modulated allpasses at delay + depth + 1, the series ones at their delay.
    std::vector<std::uint32_t> const expected{97, 101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163,
        167, 173, 1327, 705, 705, 133, 191, 211, 385};
    std::vector<std::uint32_t> lines;
    for (block_spec const& r : ambience_table)
        if (line_size(r) != 0)
            lines.push_back(line_size(r));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(engine_words(ambience_table), 5781u);

    // Each diffusion record walks from its shortest to its longest length in the shared list.
    for (std::size_t n = 0; n < 16; ++n) {
        auto const& v = ambience_table[4 + n].as_variable_delay;
        EXPECT_EQ(v.shortest, ambience_delay_lengths[n]) << n;
        EXPECT_EQ(v.longest, ambience_delay_lengths[n + 16]) << n;
        EXPECT_EQ(v.stepped, 1) << n;
    }
    EXPECT_TRUE(std::is_sorted(ambience_delay_lengths.begin(), ambience_delay_lengths.end()));
}

TEST(turbozerb_ambience_table, carving_follows_table_order_and_needs_the_whole_memory)
{
    engine_rig<float32> rig;
    auto const* base = reinterpret_cast<float const*>(rig.arena.data());
    EXPECT_EQ(rig.e->lines.diffusion[0].memory, base);
    EXPECT_EQ(rig.e->lines.outer.memory, base + 2124);
    EXPECT_EQ(rig.e->lines.modulated.memory, base + 5781 - 385);
    EXPECT_EQ(rig.e->lines.modulated.length, 385u);

    // Too small a span carves nothing, and such an engine answers with silence.
    ambience_engine<float32> bare{};
    bare.carve(rig.arena.data(), 5780 * sizeof(float));
    EXPECT_EQ(bare.lines.diffusion[0].memory, nullptr);
    std::vector<float_frame> frames(8, float_frame{0.5f, -0.5f});
    param_streams streams{};
    bare.process(frames.data(), frames.size(), streams, rig.tone.data());
    for (auto const& f : frames)
        EXPECT_TRUE(f.left == 0.0f && f.right == 0.0f);
}

TEST(turbozerb_ambience_stage, rotation_floors)
{
    struct row {
        q27_frame in, out;
    };
    for (row const& c : std::vector<row>{
             {{0, 1}, {-1, 0}},
             {{1, 0}, {0, 0}},
             {{-1, 0}, {-1, -1}},
             // 2^27 / sqrt(2) is 94906265.62: one below the nearest integer, so a full-scale pair scales
             // to 2 x 94906265.
             {{q27_one, q27_one}, {0, 2 * 94906265}},
         }) {
        q27_frame const got = ambience_rotate(c.in);
        EXPECT_EQ(got.left, c.out.left) << c.in.left << ", " << c.in.right;
        EXPECT_EQ(got.right, c.out.right) << c.in.left << ", " << c.in.right;
    }
}

// Impulses through a zeroed fixed stage, 128 frames in blocks of 32.
std::vector<q27_frame> fixed_stage_impulse(q27_frame first, q27 decay)
{
    engine_rig<fixed16> rig;
    std::vector<q27_frame> out(128);
    std::array<q27, 32> decays{};
    decays.fill(decay);
    for (std::size_t at = 0; at < out.size(); at += 32) {
        std::array<q27, 32> left{};
        std::array<q27, 32> right{};
        if (at == 0) {
            left[0] = first.left;
            right[0] = first.right;
        }
        rig.e->process_stage(decays.data(), right.data(), left.data(), 32);
        for (std::size_t i = 0; i < 32; ++i)
            out[at + i] = {left[i], right[i]};
    }
    return out;
}

std::size_t first_sound(std::vector<q27_frame> const& x, std::size_t from = 0)
{
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i].left != 0 || x[i].right != 0)
            return i;
    return x.size();
}

TEST_F(flushed, turbozerb_ambience_fixed_stage_impulses)
{
    q27 const quarter = 1 << 25;
    auto const left_at_0 = fixed_stage_impulse({quarter, 0}, 0);
    EXPECT_EQ(first_sound(left_at_0), 32u) << "step 0 delays the left by 32";
    EXPECT_EQ(left_at_0[32].left, -((1 << 17) + 1));
    EXPECT_EQ(left_at_0[32].right, -((1 << 17) + 1));
    EXPECT_EQ(first_sound(left_at_0, 33), 65u) << "then step 1's 33";

    EXPECT_EQ(first_sound(fixed_stage_impulse({quarter, 0}, q27_one)), 97u);

    auto const right_at_0 = fixed_stage_impulse({0, quarter}, 0);
    EXPECT_EQ(right_at_0[0].left, (1 << 17) - 1);
    EXPECT_EQ(right_at_0[0].right, (1 << 17) - 1);
}

// A word of known value placed in one slot of a diffusion line shows which slot a frame read: the
// other lines hold zeros and the input is silent, so a frame sounds only if it read the marked slot.
template <class W>
W marker_word()
{
    if constexpr (std::is_same_v<W, companded16>)
        return companded16{2048};
    else if constexpr (std::is_same_v<W, packed_float16>)
        return packed_float16::encode(0.25f);
    else
        return 0.25f;
}

template <class M>
std::vector<std::size_t> sounding_frames(std::size_t step, std::uint32_t slot, std::vector<sample_t<M>> const& decay)
{
    engine_rig<M> rig;
    auto& line = rig.e->lines.diffusion[step];
    line.memory[slot] = marker_word<typename M::word>();
    std::array<sample_t<M>, 32> left{};
    std::array<sample_t<M>, 32> right{};
    rig.e->process_stage(decay.data(), right.data(), left.data(), 32);
    std::vector<std::size_t> sounding;
    for (std::size_t i = 0; i < 32; ++i)
        if (left[i] != sample_t<M>{} || right[i] != sample_t<M>{})
            sounding.push_back(i);
    return sounding;
}

template <class M>
sample_t<M> just_below_a_sixteenth()
{
    if constexpr (std::is_same_v<M, fixed16>)
        return (q27_one >> 4) - 1;
    else
        return std::nextafter(0.0625f, 0.0f);
}

template <class M>
using ambience_modes = flushed_typed<M>;
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(ambience_modes, modes);

TYPED_TEST(ambience_modes, diffusion_reads_at_the_decay_stepped_length)
{
    using M = TypeParam;
    struct row {
        std::size_t step;
        sample_t<M> decay;
        std::uint32_t length;
    };
    std::vector<row> const cases{
        {0, sample_from<M>(0.0f), 32},
        {15, sample_from<M>(0.0f), 89},
        {7, sample_from<M>(0.0f), 53},
        {0, sample_from<M>(0.5f), 59},
        {15, sample_from<M>(0.5f), 131},
        {0, sample_from<M>(1.0f), 97},
        {15, sample_from<M>(1.0f), 173},
        {0, just_below_a_sixteenth<M>(), 32},
        {0, sample_from<M>(0.0625f), 33},
        {9, sample_from<M>(0.0625f), 67},
    };
    for (row const& c : cases) {
        std::uint32_t const ring = ambience_delay_lengths[c.step + 16];
        // At frame 0 the write index is 0: a read `length` back is the slot ring - length.
        std::vector<sample_t<M>> const decay(32, c.decay);
        EXPECT_EQ(sounding_frames<M>(c.step, ring - c.length, decay), std::vector<std::size_t>{0})
            << "step " << c.step << " length " << c.length;
    }

    // A crossing of 1/16 inside the block: frames 0 to 9 read 32 back, frames 10 on 33, so the slot
    // 23 before frame 0 is read by frames 9 and 10 both.
    std::vector<sample_t<M>> decay(32, sample_from<M>(0.0625f));
    std::fill_n(decay.begin(), 10, just_below_a_sixteenth<M>());
    EXPECT_EQ(sounding_frames<M>(0, 97 - 23, decay), (std::vector<std::size_t>{9, 10}));
}

template <class M>
void place(delay_line<typename M::word>& line, std::uint32_t delay, float value)
{
    using W = typename M::word;
    W& word = line.memory[line.length - delay]; // read `delay` back by frame 0
    if constexpr (std::is_same_v<W, companded16>) {
        std::uint16_t residue = 0;
        word = companded16::encode(to_q27(value), residue);
    } else if constexpr (std::is_same_v<W, packed_float16>) {
        word = packed_float16::encode(value);
    } else {
        word = value;
    }
}

template <class M>
std::size_t first_sound(std::vector<frame_t<M>> const& x, bool left)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if ((left ? x[i].left : x[i].right) != sample_t<M>{})
            return i;
    return x.size();
}

// At decay 0 the nested loop is a delay chain that only the early taps hear: a word in the inner line
// passes the damping filter into the middle line, then the outer line, and leaves by the taps at 33
// (left) and 157 (right, subtracted). The character lengthens the inner and middle reads.
TYPED_TEST(ambience_modes, the_nested_loop_feeds_the_early_taps_at_decay_0)
{
    using M = TypeParam;
    struct row {
        char const* line;
        std::uint32_t delay;
        float character;
        std::size_t left, right;
    };
    for (row const& c : std::vector<row>{
             {"inner", 491, 0.0f, 491 + 33, 491 + 157},
             {"middle", 491, 0.0f, 33, 157},
             {"inner", 704, 1.0f, 704 + 33, 704 + 157},
             {"middle", 704, 1.0f, 33, 157},
         }) {
        engine_rig<M> rig;
        auto& lines = rig.e->lines;
        place<M>(std::string_view(c.line) == "inner" ? lines.inner : lines.middle, c.delay, 0.25f);
        std::size_t const n = 1024;
        auto const out = rig.run(std::vector<frame_t<M>>(n), stream_run<M>(n, 0.0f, c.character, 0.5f), 32);
        EXPECT_EQ(first_sound<M>(out, true), c.left) << c.line << " " << c.delay;
        EXPECT_EQ(first_sound<M>(out, false), c.right) << c.line << " " << c.delay;
        EXPECT_GT(out[c.left].left, sample_t<M>{}) << c.line;
        EXPECT_LT(out[c.right].right, sample_t<M>{}) << c.line;
    }
}

// At decay 1.0 the right output is the third series allpass's output, subtracted, and the left the
// modulated allpass's: with its line silent and mod 0 that is -0.365 times the same signal.
TYPED_TEST(ambience_modes, the_late_outputs_at_decay_1)
{
    using M = TypeParam;
    engine_rig<M> rig;
    place<M>(rig.e->lines.series[0], 133, 0.25f);
    auto const out = rig.run(std::vector<frame_t<M>>(1), stream_run<M>(1, 1.0f, 0.0f, 0.0f), 1);
    float const left = float_from<M>(out[0].left);
    float const right = float_from<M>(out[0].right);
    // 0.25 through gains 0.6, -0.55 and 0.55 from a silent start: r (1 - g^2), then -g x twice.
    EXPECT_NEAR(right, 0.25 * (1.0 - 0.36) * 0.55 * 0.55, 1e-4);
    EXPECT_NEAR(left / right, 0.365, 1e-3);
}

// Every lane of the LFO moves on once per frame, but only lane 0 sweeps the last allpass.
TYPED_TEST(ambience_modes, lane_0_of_the_lfo_sweeps_and_all_four_advance)
{
    using M = TypeParam;
    constexpr std::size_t n = 700;
    auto const input = noise_frames<M>(n, 21);
    stream_run<M> const streams(n, 0.7f, 0.3f, 1.0f);
    auto const played = [&](std::array<std::uint32_t, 4> phases, std::array<std::uint32_t, 4>* after = nullptr) {
        engine_rig<M> rig;
        rig.e->lfo.phases = phases;
        rig.e->lfo.increments = {3000000, 5000000, 7000000, 11000000};
        auto out = rig.run(input, streams, 7);
        if (after != nullptr)
            *after = rig.e->lfo.phases;
        return out;
    };
    std::array<std::uint32_t, 4> after{};
    auto const heard = played({0, 1u << 30, 1u << 31, 0}, &after);
    // Wrapping at 2^32.
    constexpr std::uint32_t frames = n;
    EXPECT_EQ(after, (std::array<std::uint32_t, 4>{3000000u * frames, (1u << 30) + 5000000u * frames,
                         (1u << 31) + 7000000u * frames, 11000000u * frames}));
    EXPECT_TRUE(same_bits(heard, played({0, 0, 0, 0})));
    EXPECT_FALSE(same_bits(heard, played({1u << 30, 1u << 30, 1u << 31, 0})));
}

TYPED_TEST(ambience_modes, block_size_stereo_and_silence_change_nothing)
{
    using M = TypeParam;
    constexpr std::size_t n = 700;
    auto const input = noise_frames<M>(n, 7);
    auto const streams = noise_streams<M>(n, 11);
    auto const whole = engine_rig<M>{}.run(input, streams, 32);
    EXPECT_TRUE(same_bits(whole, engine_rig<M>{}.run(input, streams, 7)));
    EXPECT_TRUE(same_bits(whole, engine_rig<M>{}.run(input, streams, 1)));

    auto with_stereo = streams;
    noise g(3);
    for (float& s : with_stereo.stereo)
        s = g.next();
    EXPECT_TRUE(same_bits(whole, engine_rig<M>{}.run(input, with_stereo, 32)));

    engine_rig<M> quiet;
    quiet.tone = {0.3f, 0.6f};
    auto const out = quiet.run(std::vector<frame_t<M>>(n), streams, 32);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto const& f) { return silent<M>(f); }));

    // And the reverb answers: the tail runs past the longest diffusion path.
    std::vector<frame_t<M>> impulse(n);
    impulse[0] = {sample_from<M>(0.5f), sample_from<M>(0.5f)};
    auto const answer = engine_rig<M>{}.run(impulse, stream_run<M>(n, 0.5f, 0.5f, 0.5f), 32);
    EXPECT_FALSE(silent<M>(answer[n - 1]));
}

TEST(turbozerb_ambience_fixed, gains_follow_decay_and_mod)
{
    struct row {
        q27 decay, mod;
        ambience_gains expected;
    };
    for (row const& c : std::vector<row>{
             {q27_one, 0, {52344913, -37580964, 25501368, {80530636, -73819750, 73819750}, 48989470}},
             {0, q27_one, {0, 0, 0, {40265318, -33554432, 33554432}, 26843545 + 48989470}},
             {0, 0, {0, 0, 0, {40265318, -33554432, 33554432}, 48989470}},
         }) {
        ambience_gains const g = ambience_gains_q27(c.decay, c.mod);
        EXPECT_EQ(g.outer, c.expected.outer) << c.decay;
        EXPECT_EQ(g.middle, c.expected.middle) << c.decay;
        EXPECT_EQ(g.inner, c.expected.inner) << c.decay;
        EXPECT_EQ(g.series, c.expected.series) << c.decay;
        EXPECT_EQ(g.last, c.expected.last) << c.mod;
    }
    // Half decay: a quarter of each swing, every product floored.
    ambience_gains const half = ambience_gains_q27(q27_one / 2, q27_one / 2);
    EXPECT_EQ(half.outer, 52344913 >> 2);
    EXPECT_EQ(half.middle, -(37580964 / 4));
    EXPECT_EQ(half.series[1], -33554432 - (40265318 >> 2));
    EXPECT_EQ(half.last, (26843545 >> 1) + 48989470);
}

TEST(turbozerb_ambience_fixed, tone_coefficients)
{
    ambience_tone<q27> const defaults = ambience_tone_q27(0.8f, 0.8f);
    EXPECT_EQ(defaults.lowpass, 79188456);
    EXPECT_EQ(defaults.highpass, 128849016);
    EXPECT_EQ(defaults.damping.c1, 128043712);
    EXPECT_EQ(defaults.damping.c0, 125090920);
    EXPECT_EQ(defaults.damping.g0, 60934848);
    EXPECT_EQ(defaults.damping.g1, q27_one);
    EXPECT_EQ(defaults.damping.g2, 62008592);

    ambience_tone<q27> const low = ambience_tone_q27(0.0f, 0.0f);
    EXPECT_EQ(low.lowpass, to_q27(0.75f));
    EXPECT_EQ(low.highpass, to_q27(0.9f));
    EXPECT_EQ(low.damping.c1, to_q27(0.85f));
    EXPECT_EQ(low.damping.c0, to_q27(0.9f));
    EXPECT_EQ(low.damping.g0, to_q27(0.55f));
    EXPECT_EQ(low.damping.g1, q27_one);
    EXPECT_EQ(low.damping.g2, to_q27(0.35f));

    // The float engines use the same values unconverted, each law evaluated left to right.
    float const lf = 0.3f;
    float const hf = 0.7f;
    ambience_tone<float> const f = ambience_tone_float(lf, hf);
    EXPECT_EQ(f.lowpass, hf * -0.2f + 0.75f);
    EXPECT_EQ(f.highpass, lf * 0.075f + 0.9f);
    EXPECT_EQ(f.damping.c1, lf * 0.13f + 0.85f);
    EXPECT_EQ(f.damping.c0, (lf * lf) * 0.05f + 0.9f);
    EXPECT_EQ(f.damping.g0, (hf * hf) * -0.15f + 0.55f);
    EXPECT_EQ(f.damping.g2, hf * 0.14f + 0.35f);
}

// At mod 0 the last allpass reads exactly 311 back, interpolating toward 310 with (0.582 - 0) / 1.418,
// with gain 0.365. A word placed at one of the two delays, everything else silent and decay 1.0, gives
// one frame of output: the interpolated read through that allpass.
template <class M>
frame_t<M> last_allpass_answer(std::uint32_t delay, sample_t<M> value)
{
    engine_rig<M> rig;
    auto& line = rig.e->lines.modulated;
    if constexpr (std::is_same_v<M, fixed16>) {
        std::uint16_t residue = 0;
        line.memory[line.length - delay] = companded16::encode(value, residue);
    } else if constexpr (std::is_same_v<M, float16>) {
        line.memory[line.length - delay] = packed_float16::encode(value);
    } else {
        line.memory[line.length - delay] = value;
    }
    std::vector<frame_t<M>> frames(1);
    return rig.run(frames, stream_run<M>(1, 1.0f, 0.0f, 0.0f), 1)[0];
}

TEST_F(flushed, turbozerb_ambience_last_allpass_at_mod_0)
{
    // 2^25 (0.25) is stored exactly, as the word 2^14.
    q27 const v = 1 << 25;
    std::int64_t const g = 48989470;
    auto const allpass = [g](std::int64_t r) {
        std::int64_t const node = (r * g) >> 27;
        return static_cast<q27>(r - ((node * g) >> 27));
    };
    std::int64_t const eta = (std::int64_t{78114718} << 29) / 190320738; // 0.582 / 1.418 in Q29
    q27_frame const at_311 = last_allpass_answer<fixed16>(311, v);
    EXPECT_EQ(at_311.left, allpass(v));
    EXPECT_EQ(at_311.right, 0);
    EXPECT_EQ(last_allpass_answer<fixed16>(310, v).left, allpass((v * eta) >> 29));
    EXPECT_EQ(last_allpass_answer<fixed16>(312, v).left, 0);

    float const gf = 0.365f;
    auto const allpass_f = [gf](float r) { return r - gf * (gf * r); };
    float const x = 0.25f;
    EXPECT_EQ(last_allpass_answer<float32>(311, x).left, allpass_f(x));
    EXPECT_EQ(last_allpass_answer<float32>(310, x).left, allpass_f((x * 0.582f) / 1.418f));
    EXPECT_EQ(last_allpass_answer<float16>(311, x).left, allpass_f(x));
    EXPECT_EQ(last_allpass_answer<float16>(310, x).left, allpass_f(x * (0.582f / 1.418f)));
    EXPECT_EQ(last_allpass_answer<float32>(312, x).left, 0.0f);
}

TEST_F(flushed, turbozerb_ambience_float_modes_agree_until_the_lines_come_round)
{
    constexpr std::size_t n = 2048;
    auto const input = noise_frames<float32>(n, 5);
    auto const streams = noise_streams<float32>(n, 9);
    stream_run<float16> half_streams(n, 0.0f, 0.0f, 0.0f);
    half_streams.decay = streams.decay;
    half_streams.character = streams.character;
    half_streams.mod = streams.mod;
    auto const single = engine_rig<float32>{}.run(input, streams, 32);
    auto const half = engine_rig<float16>{}.run(input, half_streams, 32);
    // Every read of the first 32 frames returns a zero the set-up wrote.
    EXPECT_EQ(std::memcmp(single.data(), half.data(), 32 * sizeof(float_frame)), 0);
    EXPECT_FALSE(same_bits(single, half)) << "then the 16-bit words show";
}

// The impulse response over `n` frames in float, each mode from its own engine.
template <class M>
std::vector<float_frame> impulse_response(std::size_t n)
{
    std::vector<frame_t<M>> frames(n);
    frames[0] = {sample_from<M>(0.5f), sample_from<M>(0.5f)};
    engine_rig<M> rig;
    set_lfo_rates(rig.e->lfo, algorithm::ambience, 0.0f, 1.0f / 23400.0f);
    auto const out = rig.run(frames, stream_run<M>(n, 0.5f, 0.5f, 0.0f), 32);
    std::vector<float_frame> result(n);
    for (std::size_t i = 0; i < n; ++i)
        result[i] = {float_from<M>(out[i].left), float_from<M>(out[i].right)};
    return result;
}

double relative_db(std::vector<float_frame> const& x, std::vector<float_frame> const& reference, bool left)
{
    double error = 0.0;
    double power = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double const a = left ? x[i].left : x[i].right;
        double const b = left ? reference[i].left : reference[i].right;
        error += (a - b) * (a - b);
        power += b * b;
    }
    return 10.0 * std::log10(error / power);
}

TEST_F(flushed, turbozerb_ambience_three_modes_on_one_impulse)
{
    constexpr std::size_t n = 2048;
    auto const single = impulse_response<float32>(n);
    auto const half = impulse_response<float16>(n);
    auto const fixed = impulse_response<fixed16>(n);
    for (bool left : {true, false}) {
        double const fixed_db = relative_db(fixed, single, left);
        double const half_db = relative_db(half, single, left);
        std::printf("ambience %s: 16-bit fixed %.1f dB, 16-bit float %.1f dB from 32-bit float\n",
            left ? "left" : "right", fixed_db, half_db);
        EXPECT_LT(fixed_db, -25.0);
        EXPECT_LT(half_db, -40.0);
        EXPECT_EQ(first_sound<float32>(fixed, left), first_sound<float32>(single, left));
        EXPECT_EQ(first_sound<float32>(half, left), first_sound<float32>(single, left));
    }
}

// The shell sets each mode's engine up on lines carved from its arena, and the effect rings.
TEST_F(flushed, turbozerb_ambience_plays_in_the_shell_in_every_mode)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    for (std::int32_t mode : {0, 1, 2}) {
        fx->set_mode(mode);
        ASSERT_EQ(fx->engine.index(), static_cast<std::uint32_t>(mode));
        fx->dyn_gain = {1.0f, 1.0f};
        std::byte const* span = fx->engine_memory.data;
        void const* modulated = nullptr;
        if (mode == 0)
            modulated = static_cast<ambience_engine<fixed16>*>(fx->engine.get())->lines.modulated.memory;
        else if (mode == 1)
            modulated = static_cast<ambience_engine<float16>*>(fx->engine.get())->lines.modulated.memory;
        else
            modulated = static_cast<ambience_engine<float32>*>(fx->engine.get())->lines.modulated.memory;
        std::size_t const word = mode == 2 ? 4 : 2;
        EXPECT_EQ(modulated, span + (5781 - 385) * word) << mode;

        // 200 ms at the internal 23400 Hz after an impulse, in chunks of 32: sound after 100 ms.
        std::vector<float> frames(2 * 32 * 146, 0.0f);
        frames[0] = frames[1] = 0.5f;
        for (std::size_t at = 0; at < frames.size(); at += 64)
            fx->run_chunk(frames.data() + at, 32);
        double late = 0.0;
        for (std::size_t i = 2 * 2340; i < frames.size(); ++i) {
            ASSERT_TRUE(std::isfinite(frames[i])) << mode;
            late += static_cast<double>(frames[i]) * frames[i];
        }
        EXPECT_GT(late, 1e-8) << mode;
    }
}

} // namespace
