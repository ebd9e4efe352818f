// The "Vq Dre" building blocks on fresh lines: the character bump and blend, the allpass record, the
// two forms of the character delay against the interpolator's law, the comb loop's first return and
// the tapped line's dealing of taps to buses.

#include "turbozerb/algorithms/vq_dre_blocks.h"

#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;

constexpr q27 impulse_q27 = 2097152; // 1/64, stored exactly by the compander (word 4096)

// Lines of words W on memory of their own.
template <class W>
struct lines {
    std::vector<W> memory;
    W* front;
    explicit lines(std::uint32_t words) : memory(words), front(memory.data()) {}
    delay_line<W> take(std::uint32_t words)
    {
        delay_line<W> l;
        front = l.carve(front, words);
        return l;
    }
};

TEST(turbozerb_vq_dre_blocks, character_bump)
{
    struct row {
        float character;
        q27 bump;
    };
    for (row const r : {row{0.0f, 0}, row{0.25f, 40265318}, row{0.5f, 53687091}, row{0.75f, 40265318},
             row{1.0f, 0}}) {
        EXPECT_EQ(dre::character_bump_q27(to_q27(r.character)), r.bump) << r.character;
        double const law = 0.4 * (1.0 - (2.0 * r.character - 1.0) * (2.0 * r.character - 1.0));
        EXPECT_NEAR(dre::character_bump_float(r.character), law, 1e-7) << r.character;
    }
    EXPECT_EQ(dre::character_bump_float(0.0f), 0.0f);
    EXPECT_EQ(dre::character_bump_float(1.0f), 0.0f);
}

TEST(turbozerb_vq_dre_blocks, blend_towards_the_character_delay)
{
    std::array<q27, 3> bus{q27_one, 12345, -777};
    std::array<q27, 3> const dry{0, 99999, 5};
    std::array<q27, 3> const bump{53687091, 0, 0};
    dre::blend(bus.data(), dry.data(), bump.data(), 3);
    EXPECT_EQ(bus[0], 80530637); // 0.6 of the bus
    EXPECT_EQ(bus[1], 12345);
    EXPECT_EQ(bus[2], -777);

    std::array<float, 2> fbus{0.3f, -0.1234567f};
    std::array<float, 2> const fdry{0.0f, 0.5f};
    std::array<float, 2> const fbump{0.4f, 0.0f};
    dre::blend(fbus.data(), fdry.data(), fbump.data(), 2);
    EXPECT_FLOAT_EQ(fbus[0], 0.18f);
    EXPECT_EQ(fbus[1], -0.1234567f);
}

// An impulse into an empty allpass of -0.7 leaves at 0.7 of it at once (the product floored before it
// is subtracted) and about 0.51 of it one delay later.
TEST_F(flushed, vq_dre_allpass_record_impulse)
{
    lines<companded16> mem(224);
    delay_line<companded16> line = mem.take(224);
    allpass const record{224, 0, -93952408, interpolation::fractional};
    std::vector<q27> out;
    for (std::uint32_t at = 0; at < 256; at += 32) {
        std::array<q27, 32> x{};
        if (at == 0)
            x[0] = impulse_q27;
        dre::diffuse(line, record, x.data(), 32);
        out.insert(out.end(), x.begin(), x.end());
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        q27 const expected = i == 0 ? 1468007 : i == 224 ? 1069548 : 0;
        EXPECT_EQ(out[i], expected) << i;
    }

    // Swept at rest, the first echo comes through the interpolator at fraction 0, one frame early:
    // d = a x impulse with a = 0.582 / 1.418 in Q29.
    allpass const swept{214, 30, -93952408, interpolation::fractional};
    lines<companded16> swept_mem(block_memory_size(swept));
    dre::swept_line<companded16> s;
    s.line = swept_mem.take(block_memory_size(swept));
    std::array<q27, 32> const at_rest{};
    out.clear();
    for (std::uint32_t at = 0; at < 224; at += 32) {
        std::array<q27, 32> x{};
        if (at == 0)
            x[0] = impulse_q27;
        dre::swept_diffuse(s, swept, x.data(), 32, at_rest.data());
        out.insert(out.end(), x.begin(), x.end());
    }
    auto const d = static_cast<q27>((std::int64_t{220351814} * impulse_q27) >> 29);
    q27 const node = wrap_add(0, q27_mul(d, -93952408));
    for (std::size_t i = 0; i < 214; ++i) {
        q27 const expected = i == 0 ? 1468007 : i == 213 ? wrap_sub(d, q27_mul(node, -93952408)) : 0;
        EXPECT_EQ(out[i], expected) << i;
    }
}

// The character delay at character 0.5 against the interpolator's law: whole delay n and fraction f
// from delay x 2^27 + depth x c, coefficient a = (0.582 - f) / (f + 1.418) in Q29, and
// y = B + a A - a y', B the word n back and A the one after it, the feedback product cut to 15 bits.
TEST_F(flushed, vq_dre_character_delays_follow_the_interpolator)
{
    struct row {
        mod_delay record;
        std::int64_t whole;
        std::int64_t fraction;
        std::int64_t coefficient;
    };
    q27 const half = to_q27(0.5f);
    for (row const r : {row{{311, 311, interpolation::fractional}, 466, 1 << 26, 22952771},
             row{{277, 400, interpolation::fractional}, 477, 0, 220351814}}) {
        std::int64_t const position = (std::int64_t{r.record.delay} << 27) + std::int64_t{r.record.mod} * half;
        std::int64_t const n = position >> 27;
        std::int64_t const f = position & (q27_one - 1);
        std::int64_t const a = ((78114718 - f) * (std::int64_t{1} << 29)) / (f + 190320738);
        EXPECT_EQ(n, r.whole);
        EXPECT_EQ(f, r.fraction);
        EXPECT_EQ(a, r.coefficient);

        std::size_t const frames = 700;
        std::vector<q27> expected(frames);
        q27 y = 0;
        for (std::size_t j = 0; j < frames; ++j) {
            auto word = [&](std::int64_t back) { return static_cast<std::int64_t>(j) - back == 0 ? impulse_q27 : 0; };
            std::int64_t const older = word(n);
            std::int64_t const newer = word(n - 1);
            y = static_cast<q27>(older + ((a * newer) >> 29) - (((a >> 14) * (y >> 12)) >> 3));
            expected[j] = y;
        }
        ASSERT_NE(expected[static_cast<std::size_t>(n - 1)], 0);

        std::uint32_t const words = block_memory_size(r.record);
        for (bool fused : {true, false}) {
            for (std::uint32_t block : {1u, 7u, 32u}) {
                lines<companded16> mem(words);
                dre::swept_line<companded16> s;
                s.line = mem.take(words);
                std::vector<q27> got(frames);
                std::array<q27, 32> character;
                character.fill(half);
                for (std::size_t at = 0; at < frames; at += block) {
                    auto const count = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
                    std::array<q27, 32> input{};
                    if (at == 0)
                        input[0] = impulse_q27;
                    if (fused)
                        dre::character_delay_by_frame(s, r.record, got.data() + at, input.data(), character.data(), count);
                    else
                        dre::character_delay(s, r.record, got.data() + at, input.data(), character.data(), count);
                }
                EXPECT_EQ(got, expected) << r.record.delay << (fused ? " fused" : " block") << " in blocks of " << block;
            }
        }
    }
}

// A comb on a transparent equaliser: the input goes into the line in its own frame and returns through
// the interpolator at fraction 0 (a = 0.582 / 1.418 in Q29) delay - 1 frames later, times the gain.
TEST_F(flushed, vq_dre_comb_loop_first_return)
{
    comb const record{5718, 43, 0, interpolation::fractional};
    std::uint32_t const words = block_memory_size(record);
    ASSERT_EQ(words, 5762u);
    lines<companded16> mem(words);
    dre::swept_line<companded16> c;
    c.line = mem.take(words);
    three_band_settings<q27> const transparent{0, 0, q27_one, q27_one, q27_one};
    std::array<q27, 2> eq_state{};
    q27 const gain = -34636848;
    std::array<q27, 32> const no_modulation{};
    std::vector<q27> path;
    for (std::uint32_t at = 0; at < 5760; at += 32) {
        std::array<q27, 32> input{};
        if (at == 0)
            input[0] = impulse_q27;
        std::array<q27, 32> p{};
        dre::comb_loop(c, record, p.data(), 32, gain, transparent, eq_state, input.data(), no_modulation.data());
        path.insert(path.end(), p.begin(), p.end());
    }
    auto const returned = static_cast<q27>((std::int64_t{220351814} * impulse_q27) >> 29);
    for (std::size_t i = 0; i < 5718; ++i) {
        q27 const expected = i == 0 ? impulse_q27 : i == 5717 ? q27_mul(returned, gain) : 0;
        EXPECT_EQ(path[i], expected) << i;
    }
}

// Taps deal themselves to the buses in turn (one bus: all into it), each at its gain, floored.
TEST_F(flushed, vq_dre_tapped_line_deals_taps_to_buses)
{
    multitap_line record{};
    record.taps = {33, 40, 90, 100};
    record.tap_count = 4;
    record.gains = {-16777216, 16777216, -16777216, 16777216};
    record.length = 0;
    for (std::uint32_t outputs : {1u, 2u}) {
        record.outputs = outputs;
        lines<companded16> mem(100);
        delay_line<companded16> line = mem.take(100);
        std::vector<q27> bus0;
        std::vector<q27> bus1;
        for (std::uint32_t at = 0; at < 128; at += 32) {
            std::array<q27, 32> feed{};
            if (at == 0)
                feed[0] = impulse_q27;
            std::array<q27, 32> b0{};
            std::array<q27, 32> b1{};
            dre::tapped_line<companded16, 2>(line, record, feed.data(), 32, {b0.data(), b1.data()});
            bus0.insert(bus0.end(), b0.begin(), b0.end());
            bus1.insert(bus1.end(), b1.begin(), b1.end());
        }
        for (std::size_t i = 0; i < bus0.size(); ++i) {
            q27 const eighth = impulse_q27 / 8;
            q27 const tap = i == 33 || i == 90 ? -eighth : i == 40 || i == 100 ? eighth : 0;
            bool const odd_tap = i == 40 || i == 100;
            EXPECT_EQ(bus0[i], outputs == 2 && odd_tap ? 0 : tap) << outputs << " " << i;
            EXPECT_EQ(bus1[i], outputs == 2 && odd_tap ? tap : 0) << outputs << " " << i;
        }
    }
}

// The frame head: lanes are the parabolic sine times mod, the input 1/64 of the two channels' sum.
TEST(turbozerb_vq_dre_blocks, head_lanes_and_mono_input)
{
    lfo_bank lfo;
    lfo.phases = {0, 0x40000000u, 0x80000000u, 0xC0000000u};
    lfo.increments = {0, 0, 0, 0};
    std::array<q27_frame, 2> const frames{{{q27_one, q27_one}, {-64, 0}}};
    std::array<q27, 2> const mod{q27_one, q27_one / 2};
    std::array<dre::block<q27>, 3> lanes{};
    std::array<q27, 2> input{};
    dre::head<3>(lfo, frames.data(), 2, mod.data(), lanes, input.data());
    EXPECT_EQ(input[0], q27_one >> 5);
    EXPECT_EQ(input[1], -1);
    EXPECT_EQ(lanes[1][0], parabolic_sine_q27(0x40000000u));
    EXPECT_EQ(lanes[2][1], q27_mul(parabolic_sine_q27(0x80000000u), q27_one / 2));

    std::array<float_frame, 1> const ff{{{0.5f, 0.25f}}};
    std::array<float, 1> const fmod{0.5f};
    std::array<dre::block<float>, 2> flanes{};
    std::array<float, 1> finput{};
    lfo.phases = {0x40000000u, 0, 0, 0};
    dre::head<2>(lfo, ff.data(), 1, fmod.data(), flanes, finput.data());
    EXPECT_EQ(finput[0], 0.75f / 64.0f);
    EXPECT_EQ(flanes[0][0], 0.5f);
}

} // namespace
