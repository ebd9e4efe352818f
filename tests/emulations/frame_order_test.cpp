// What every device sample of the three units does around its program, held to the units' own laws with
// a program of the test's in the program's place: the LFO bank advances before the program reads it,
// MV2's program LFOs step every eighth sample before it, the program sees the write position of its own
// sample, MV2's feedback of one sample's outputs enters the next one's input, and the outputs land left
// and right; every modulation set's four LFOs run at the rate, with the wave and the amplitude, that
// their tables give; the 13-bit noise shaper keeps the error of its rounding and feeds it back as its
// design says, word for word on a loud signal.

#include "emulations/program_lfo_records.h"
#include "emulations/runner_frame.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using qelm::sarvek::device;
using quad = std::array<std::uint32_t, 4>;

// What the program of one device sample found.
struct seen {
    quad lfo_out;
    std::array<std::uint32_t, 2> program_lfo_out;
    std::uint32_t write_pos;
    float in;
    std::uint64_t mod_depth;
};

// Device frames through the unit's frame with a program that records what it finds and answers
// `answer(in)`; the frames come back as the frame leaves them.
template <device Unit, class Answer>
std::vector<seen> run_recorded(unit_rig::rig<Unit>& r, std::vector<float>& frames, Answer answer)
{
    using namespace qelm::sarvek;
    std::vector<seen> out;
    auto const program = [&](auto& u, auto&, auto& context, auto in) {
        out.push_back({u.lfo_out, u.program_lfo_out, u.write_pos, static_cast<float>(in), context.mod_depth});
        return answer(in);
    };
    for (std::size_t at = 0; at < frames.size() / 2; at += device_block_frames) {
        auto const n = static_cast<unsigned>(std::min<std::size_t>(device_block_frames, frames.size() / 2 - at));
        if (r.integer_memory())
            run_frame<int16_engine>(r.unit(), frames.data() + 2 * at, n, r.words16().data(), program);
        else
            run_frame<float_engine>(r.unit(), frames.data() + 2 * at, n, r.words_float().data(), program);
    }
    return out;
}

// The LFO sets as the units' tables give them: the rate law base + slope r (r = (rate / 100)^2, in
// hertz) and the multiplier K of each of the four LFOs, and the wave (a parabola for sets 6 and 7).
struct lfo_law {
    float base;
    float slope;
    std::int64_t k;
};
constexpr std::array<std::array<lfo_law, 4>, 8> lfo_sets{{
    {{{0.27f, 0.73f, 1325400064}, {0.27f, 0.73f, 1320534671}, {0.28f, 0.73f, 1303254139}, {0.28f, 0.73f, 1298220974}}},
    {{{0.27f, 0.73f, 1305267405}, {0.27f, 0.73f, 1325400064}, {0.28f, 0.73f, 1320534671}, {0.28f, 0.73f, 1298220974}}},
    {{{0.27f, 0.73f, 1305267405}, {0.27f, 0.73f, 1310636114}, {0.28f, 1.13f, 1320534671}, {0.28f, 1.13f, 1298220974}}},
    {{{0.27f, 0.73f, 1305267405}, {0.27f, 0.73f, 1310636114}, {0.28f, 1.13f, 1320534671}, {0.28f, 1.13f, 1298220974}}},
    {{{0.47f, 0.73f, 1296878797}, {0.17f, 0.73f, 1320366899}, {0.18f, 1.13f, 1296878797}, {0.68f, 2.13f, 1296878797}}},
    {{{0.47f, 0.73f, 1296878797}, {0.17f, 0.73f, 1296878797}, {0.18f, 1.13f, 1296878797}, {0.68f, 2.13f, 1320366899}}},
    {{{0.31f, 0.89f, 1325400064}, {0.42f, -1.34f, 1320534671}, {0.53f, 2.14f, 1318185861}, {0.62f, 3.7f, 1310636114}}},
    {{{4.31f, 4.89f, 1317011456}, {4.42f, -6.34f, 1310300570}, {6.53f, 5.14f, 1313656013}, {11.62f, -6.7f, 1296878797}}},
}};

// The wave at phase p: MV1's triangle reaches 2^31 at its crest, MV2's and MFX's stop at 2^31 - 1; the
// parabola 4 m (1 - m / 2^31) about phase 1, floored, within 2^31 - 1 on every unit.
std::int64_t wave(device unit, int set, std::uint32_t p)
{
    if (set < 6) {
        auto const u = static_cast<std::int32_t>(p + 0x40000000u);
        std::int64_t const v = u >= 0 ? u / 2 : -((-static_cast<std::int64_t>(u) + 1) / 2); // floor(u / 2)
        std::int64_t const w = 4 * (v < 0 ? -v : v) - (std::int64_t{1} << 31);
        return unit == device::mv1 ? w : std::min<std::int64_t>(w, (std::int64_t{1} << 31) - 1);
    }
    std::uint32_t const q = p - 1u;
    std::uint64_t const m = q < 0x80000000u ? q : (std::uint64_t{1} << 32) - q;
    std::int64_t const h = std::min<std::int64_t>(4 * static_cast<std::int64_t>(m - m * m / 0x80000000u), 0x7fffffff);
    return q < 0x80000000u ? h : -h;
}

std::uint32_t output(std::int64_t w, std::int64_t k)
{
    // floor(w K / 2^47) without relying on a shift of a negative number.
    __int128 const product = static_cast<__int128>(w) * k;
    __int128 const q = product >= 0 ? product >> 47 : -((-product + ((__int128{1} << 47) - 1)) >> 47);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(q) + 32768) & 0xffffu;
}

// The bank's phase steps of `set` at `rate` as the rate law gives them: hertz = base + slope (rate /
// 100)^2, times 2^32 device periods, truncated; the bank starts from {0, 2^30, 0, 2^30} when prepared.
template <device Unit>
quad law_increments(unit_rig::rig<Unit>& r, int set, float rate)
{
    float const g = (rate * 0.01f) * (rate * 0.01f);
    float const per_cycle = 4294967296.0f * r->device_period;
    quad increments{};
    for (std::size_t k = 0; k < 4; ++k) {
        float const hertz = lfo_sets[set][k].base + lfo_sets[set][k].slope * g;
        increments[k] = static_cast<std::uint32_t>(static_cast<std::int64_t>(hertz * per_cycle));
    }
    return increments;
}
constexpr quad prepared_phases{0u, 0x40000000u, 0u, 0x40000000u};

template <device Unit>
void check_lfo_sets(char const* unit_name)
{
    SCOPED_TRACE(unit_name);
    for (int set = 0; set < 8; ++set) {
        for (int kind : {0, 24}) { // the interpolation does not choose the LFOs
            int const modtype = kind + set;
            for (float rate : {1.0f, 50.0f, 100.0f}) {
                SCOPED_TRACE(testing::Message() << "modtype " << modtype << ", rate " << rate);
                unit_rig::rig<Unit> r;
                // The reset works the steps out before the unit has a device period; the setter, given a
                // rate it does not hold, works them out again at the period of the prepared clock.
                r->set_mod_rate(rate + 1.0f);
                r->set_mod_rate(rate);
                r.program(0).modtype(modtype).mode(2);
                ASSERT_EQ(r->device_period, 1.0f / static_cast<float>(r->device_rate));
                ASSERT_EQ(r->lfo_increments, law_increments(r, set, rate));
            }
            // The waves over whole cycles, from phases of the test's own: each output word against the
            // wave and multiplier of its set.
            unit_rig::rig<Unit> r;
            r.program(0).modtype(modtype).mode(2);
            quad phase{0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
            quad const step{0x00fffff1u, 0x0100000fu, 0xff00000bu, 0x01000003u};
            r->lfo_phases = phase;
            r->lfo_increments = step;
            std::vector<float> frames(2 * 700, 0.0f);
            auto const found = run_recorded(r, frames, [](auto in) { return qelm::sarvek::output_pair<decltype(in)>{}; });
            ASSERT_EQ(found.size(), 700u);
            for (std::size_t i = 0; i < found.size(); ++i) {
                quad expected{};
                for (std::size_t k = 0; k < 4; ++k) {
                    phase[k] += step[k];
                    expected[k] = output(wave(Unit, set, phase[k]), lfo_sets[set][k].k);
                }
                ASSERT_EQ(found[i].lfo_out, expected) << "modtype " << modtype << ", sample " << i;
            }
        }
    }
}

TEST(emulation_frame, every_lfo_set_runs_at_its_rate_with_its_wave_and_amplitude_on_every_unit)
{
    check_lfo_sets<device::mv1>("MV1");
    check_lfo_sets<device::mv2>("MV2");
    check_lfo_sets<device::mfx>("MFX");
}

// The order of one device sample's steps on MV2: the bank, then (programs 50 to 69, on the samples
// whose write position is a multiple of 8) the program LFOs, then the program at the write position of
// its sample, which moves on after it. The bank's steps come from its rate law and the program LFOs'
// rates, waves and amplitudes from their records, at rates 1 (where a scaled rate below 2 becomes 1),
// 50 and 100.
TEST(emulation_frame, mv2_steps_its_lfos_before_the_program_and_moves_the_write_position_after_it)
{
    for (auto const& rec : program_lfo_law::records) {
        for (float rate : {1.0f, 50.0f, 100.0f}) { // 1 takes the rates below 2 up to 1
            SCOPED_TRACE(testing::Message() << "program " << rec.program << ", rate " << rate);
            unit_rig::rig<device::mv2> r;
            r->set_mod_rate(rate + 1.0f);
            r->set_mod_rate(rate);
            r.program(rec.program).modtype(0).mode(8).mod_amount(0.0f);
            ASSERT_EQ(r->device_period, 1.0f / static_cast<float>(r->device_rate));
            quad phase = prepared_phases;
            quad const step = law_increments(r, 0, rate);
            program_lfo_law::generator a(rec.sine, rec.amplitude, program_lfo_law::scaled_rate(rec.rate_a, rate)),
                b(rec.sine, rec.amplitude, program_lfo_law::scaled_rate(rec.rate_b, rate));
            std::vector<float> frames(2 * 100);
            for (std::size_t i = 0; i < 100; ++i)
                frames[2 * i] = frames[2 * i + 1] = 0.001f * static_cast<float>(i);
            auto const found = run_recorded(r, frames, [](auto in) {
                using sample = decltype(in);
                return qelm::sarvek::output_pair<sample>{in, static_cast<sample>(-0.5f * in)};
            });
            ASSERT_EQ(found.size(), 100u);
            std::array<std::uint32_t, 2> program_lfo{};
            for (std::size_t i = 0; i < found.size(); ++i) {
                for (std::size_t k = 0; k < 4; ++k)
                    phase[k] += step[k];
                ASSERT_EQ(r->lfo_phases.size(), 4u);
                EXPECT_EQ(found[i].write_pos, i);
                quad expected{};
                for (std::size_t k = 0; k < 4; ++k)
                    expected[k] = output(wave(device::mv2, 0, phase[k]), lfo_sets[0][k].k);
                ASSERT_EQ(found[i].lfo_out, expected) << "sample " << i << ": the bank steps before the program";
                if (i % 8 == 0)
                    program_lfo = {(rec.integer_a << 16) | a.step(), (rec.integer_b << 16) | b.step()};
                ASSERT_EQ(found[i].program_lfo_out, program_lfo) << "sample " << i;
            }
        }
    }
}

// Where MV2's feedback enters and where it is taken, on both engines: the input a program of 50 to 69
// sees is its quantised input (silence here) plus F x (the previous sample's unlimited outputs, averaged
// and scaled by 1 / S) x depth, F = (the float nearest 0.98 / 65536) x S, limited to +-S; the value is
// taken after every program and carried across blocks. The test's program answers a sequence of its own,
// some of it beyond +-S, so that a value taken a sample late, once a block, from the limited outputs or
// before the program would part from it.
TEST(emulation_frame, mv2_feeds_the_previous_output_back_into_the_next_input)
{
    float const gain = std::bit_cast<float>(0x377AE148u);
    for (int mode : {8, 2}) {
        for (int program : {50, 62}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", program " << program);
            unit_rig::rig<device::mv2> r;
            r.program(program).modtype(0).mode(mode).mod_amount(100.0f).clear_dc();
            bool const floating = mode == 8;
            float const scale = floating ? 1.0f : 32767.0f;
            // Outputs in units of S: up to 1.6 S on a side, so some exceed the limit.
            auto const answer_at = [scale](std::size_t i) {
                auto const k = static_cast<float>(static_cast<int>(i * 7 % 23) - 11);
                return std::array<float, 2>{std::trunc(0.145f * k * scale), std::trunc(-0.0625f * k * scale + 0.05f * scale)};
            };
            std::size_t calls = 0;
            std::vector<float> frames(2 * 100, 0.0f);
            auto const found = run_recorded(r, frames, [&](auto in) {
                using sample = decltype(in);
                auto const a = answer_at(calls++);
                return qelm::sarvek::output_pair<sample>{static_cast<sample>(a[0]), static_cast<sample>(a[1])};
            });
            ASSERT_EQ(found.size(), 100u);
            float const f = gain * scale;
            float feedback = 0.0f;
            for (std::size_t i = 0; i < found.size(); ++i) {
                float expected = 0.0f;
                if (floating)
                    expected = std::clamp(f * feedback * 65536.0f + 0.0f, -scale, scale);
                else
                    expected = std::clamp(static_cast<float>(static_cast<std::int32_t>(std::trunc(f * feedback * 65536.0f))), -scale, scale);
                ASSERT_EQ(found[i].mod_depth, 65536u) << "full depth, a loop gain of 0.98";
                ASSERT_EQ(found[i].in, expected) << "sample " << i;
                auto const a = answer_at(i);
                feedback = (a[0] + a[1]) * 0.5f * (1.0f / scale);
            }
            EXPECT_EQ(r->feedback_sample, feedback) << "kept for the next block";
        }
    }
}

// The same order on every unit: the bank's outputs of a sample are those of its new phases when the
// program runs; the program sees its own write position; its outputs land on their sides, limited to
// +-1 and scaled back by 1 / S; the pass-through and a "future choice" entry step the bank too.
template <device Unit>
void check_order(char const* unit_name, int program)
{
    SCOPED_TRACE(testing::Message() << unit_name << ", program index " << program);
    for (int mode : {2, 8}) {
        unit_rig::rig<Unit> r;
        r->set_mod_rate(100.0f);
        r.program(program).modtype(7).mode(mode);
        ASSERT_EQ(r->device_period, 1.0f / static_cast<float>(r->device_rate));
        quad phase = prepared_phases;
        quad const step = law_increments(r, 7, 100.0f);
        std::vector<float> frames(2 * 70);
        for (std::size_t i = 0; i < 70; ++i) {
            frames[2 * i] = 0.25f;
            frames[2 * i + 1] = -0.75f; // the unit takes the left input only
        }
        float const scale = mode == 8 ? 1.0f : 32767.0f;
        float const left = mode == 8 ? 0.5f : 16384.0f;
        auto const found = run_recorded(r, frames, [=](auto in) {
            using sample = decltype(in);
            return qelm::sarvek::output_pair<sample>{static_cast<sample>(left), static_cast<sample>(-2 * scale)};
        });
        ASSERT_EQ(found.size(), 70u);
        for (std::size_t i = 0; i < found.size(); ++i) {
            quad expected{};
            for (std::size_t k = 0; k < 4; ++k) {
                phase[k] += step[k];
                expected[k] = output(wave(Unit, 7, phase[k]), lfo_sets[7][k].k);
            }
            ASSERT_EQ(found[i].lfo_out, expected) << "sample " << i;
            ASSERT_EQ(found[i].write_pos, i);
            ASSERT_EQ(frames[2 * i], left * (1.0f / scale)) << "sample " << i << ": the left output goes left";
            ASSERT_EQ(frames[2 * i + 1], -1.0f) << "sample " << i << ": the right output goes right, limited";
        }
        EXPECT_EQ(r->write_pos, 70u);
        EXPECT_EQ(r->lfo_phases, phase);
        // The frames above ran the test's program; the unit's own pass-through and its first "future
        // choice" entry step the bank alike and move the write position on by one a sample.
        for (int other : {static_cast<int>(qelm::sarvek::unit_traits<Unit>::pass_through),
                          static_cast<int>(qelm::sarvek::unit_traits<Unit>::program_count)}) {
            r.program(other);
            quad p = r->lfo_phases;
            auto const out = r.run(std::vector<float>(40, 0.25f), 32);
            for (std::size_t k = 0; k < 4; ++k)
                p[k] += 40 * step[k];
            EXPECT_EQ(r->lfo_phases, p) << "program index " << other;
            EXPECT_EQ(r->write_pos, 40u) << "program index " << other;
        }
    }
}

TEST(emulation_frame, every_unit_steps_the_bank_before_the_program_and_keeps_its_sides)
{
    check_order<device::mv1>("MV1", 0);
    check_order<device::mv2>("MV2", 1);
    check_order<device::mfx>("MFX", 0);
}

// The 13-bit noise shaper on a loud signal, word for word against its loop as the units give it: with v
// the DC-blocked input times 4095, w = ((-c0 e0) - ((e4 c4 + e3 c3) + (e2 c2 + e1 c1))) + v in single
// precision, q = w rounded half away from zero, and q - w becomes the newest error. The pass-through
// shows the words. A shaper that kept w - q, or shifted its history the wrong way, parts from it within
// a few samples; and its noise lies below plain rounding's where the design's weight is largest.
template <device Unit>
void check_noise_shaper(char const* unit_name)
{
    SCOPED_TRACE(unit_name);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> d(-0.6f, 0.6f);
    std::vector<float> in(4096);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * std::sin(0.01f * static_cast<float>(i)) + d(gen);
    for (int mode : {1, 5}) {
        unit_rig::rig<Unit> r;
        r.program(qelm::sarvek::unit_traits<Unit>::pass_through).mode(mode);
        auto const c = r->ns_coeffs;
        float const pole = r->dc_coeff;
        auto const out = r.run(in);
        std::array<float, 5> e{};
        float dc = 0.0f, x_prev = 0.0f;
        unsigned quiet = 0;
        std::size_t differing = 0;
        // The run's first input comes from the predelay ring, a frame late.
        for (std::size_t i = 0; i < in.size(); ++i) {
            float const x = x_prev;
            x_prev = in[i];
            float const y = x - dc;
            dc = (dc - x) * pole + x;
            float const v = y * 4095.0f;
            quiet = std::fabs(v) >= 0.5f ? 0 : quiet + 1;
            float const w = quiet >= 5 ? 0.0f : ((-c[0] * e[0]) - ((e[4] * c[4] + e[3] * c[3]) + (e[2] * c[2] + e[1] * c[1]))) + v;
            float const q = std::trunc(w + std::copysign(0.49999997f, w));
            e = {q - w, e[0], e[1], e[2], e[3]};
            float const expected = std::clamp(q, -4095.0f, 4095.0f) * (1.0f / 4095.0f);
            differing += out[i][0] != expected ? 1 : 0;
            if (differing == 1 && out[i][0] != expected)
                ADD_FAILURE() << "mode " << mode << ", first difference at sample " << i;
        }
        EXPECT_EQ(differing, 0u) << "mode " << mode;
    }
}

TEST(emulation_frame, the_noise_shaper_keeps_its_rounding_error_and_feeds_it_back_as_designed)
{
    check_noise_shaper<device::mv1>("MV1");
    check_noise_shaper<device::mv2>("MV2");
    check_noise_shaper<device::mfx>("MFX");
}

} // namespace
