// The units' modulation in place: the LFO increments that the setters and reset compute, the LFO bank that
// every runner steps, MV2's program LFOs loaded, rescaled and stepped by the unit, and the tap reader that
// the frame hands the programs once per block.

#include "emulations/program_lfo_records.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using qelm::sarvek::device;
using qelm::sarvek::tap_trace_entry;
using unit_rig::rig;
using quad = std::array<std::uint32_t, 4>;

// The increments of the defaults (pattern 0, mod_rate 50) at 23400 Hz.
constexpr quad defaults_at_23400{83054, 83054, 84889, 84889};

TEST(emulation_modulation, increments_come_from_the_device_period_held_when_they_are_computed)
{
    dynamics_kit::test_context context(48000);
    auto u = std::make_unique<qelm::sarvek::mv1_unit>();
    u->reset(context);
    EXPECT_EQ(u->lfo_increments, quad{}) << "a new unit's LFOs stand: it had no device period yet";
    u->set_mod_rate(50.0f);
    u->set_mod_amount(0.0f);
    u->set_modtype(0);
    EXPECT_EQ(u->lfo_increments, quad{}) << "delivered defaults compute nothing";

    u->reset(context);
    EXPECT_EQ(u->lfo_increments, defaults_at_23400) << "a second reset computes them at \"1x\"";

    // A faster clock keeps the steps per device sample until an LFO setter runs.
    u->set_clock(5);
    u->fade_remaining = 0;
    u->process({}, {}, 0);
    ASSERT_EQ(u->device_rate, 46800u);
    EXPECT_EQ(u->lfo_increments, defaults_at_23400);
    u->set_mod_amount(100.0f);
    EXPECT_EQ(u->mod_depth, 65536.0f);
    EXPECT_EQ(u->lfo_increments, qelm::sarvek::lfo_increments_for(0, 50.0f, 1.0f / 46800.0f));

    // A modtype waiting for its fade moves the rates at once; mod_rate then follows the pending pattern.
    u->set_modtype(14);
    EXPECT_EQ(u->modtype, 0);
    EXPECT_EQ(u->lfo_increments, qelm::sarvek::lfo_increments_for(6, 50.0f, 1.0f / 46800.0f));
    u->set_mod_rate(100.0f);
    EXPECT_EQ(u->lfo_increments, qelm::sarvek::lfo_increments_for(6, 100.0f, 1.0f / 46800.0f));
    EXPECT_GT(u->lfo_increments[1], 0x80000000u) << "pattern 6 at full rate: LFO 1 runs backwards at -0.92 Hz";
}

TEST(emulation_modulation, mv2_program_lfos_follow_the_program_and_mod_rate)
{
    rig<device::mv2> r;
    r.program(69);
    ASSERT_NE(r->program_lfo_spec_ptr, nullptr);
    EXPECT_EQ(r->program_lfos[0].rate, 1020);
    r->set_mod_rate(1.0f);
    EXPECT_EQ(r->program_lfos[0].rate, 20);
    r->set_mod_rate(100.0f);
    EXPECT_EQ(r->program_lfos[1].rate, 2040);
    r->reset(r.context());
    EXPECT_EQ(r->program_lfos[1].rate, 1020) << "reset brings mod_rate 50 back";
    EXPECT_EQ(r->program_lfo_spec_ptr, nullptr) << "and program 0";
}

// Every record as MV2 loads it, held to the records and the loading law written out in
// program_lfo_records.h: the generator, the amplitude, the start state (a triangle at 0 rising, a sine at
// x = 0 and y the amplitude with its low byte cleared), the integer parts, and the rates at mod_rate
// settings where the single-precision product truncates to either side, whether the setting came before
// the program (the load scales) or after it (the setter rescales from the record's rates). Then each
// pair of generators runs from its start over more than a triangle's whole period, word for word
// against the law's.
TEST(emulation_modulation, mv2_loads_every_program_lfo_record_at_the_rates_and_start_of_its_law)
{
    namespace law = program_lfo_law;
    float const mod_rates[] = {1.0f, 2.5f, 10.0f, 25.0f, 33.33f, 37.5f, 49.99f, 50.0f, 62.5f, 75.0f, 87.5f, 99.99f, 100.0f};
    for (auto const& rec : law::records) {
        for (float mod_rate : mod_rates) {
            SCOPED_TRACE(testing::Message() << "program " << rec.program << ", mod_rate " << mod_rate);
            std::array<std::int32_t, 2> const rates{law::scaled_rate(rec.rate_a, mod_rate), law::scaled_rate(rec.rate_b, mod_rate)};
            rig<device::mv2> loaded, rescaled;
            loaded->set_mod_rate(mod_rate);
            loaded.program(rec.program);
            rescaled.program(rec.program);
            rescaled->set_mod_rate(mod_rate);
            for (auto* r : {&loaded, &rescaled}) {
                auto const* loaded_record = (*r)->program_lfo_spec_ptr;
                ASSERT_NE(loaded_record, nullptr);
                EXPECT_EQ(loaded_record->program, rec.program);
                EXPECT_EQ(loaded_record->integer_a, rec.integer_a);
                EXPECT_EQ(loaded_record->integer_b, rec.integer_b);
                EXPECT_EQ(loaded_record->triggered != 0, rec.triggered);
                EXPECT_EQ(loaded_record->tail, rec.tail);
                EXPECT_EQ((*r)->program_lfo_base_rates, (std::array<std::int32_t, 2>{rec.rate_a, rec.rate_b}));
                for (std::size_t g = 0; g < 2; ++g) {
                    auto const& lfo = (*r)->program_lfos[g];
                    SCOPED_TRACE(g == 0 ? "generator A" : "generator B");
                    EXPECT_EQ(lfo.rate, rates[g]);
                    EXPECT_EQ(lfo.amplitude, rec.amplitude);
                    EXPECT_EQ(lfo.step_fn, rec.sine ? &qelm::sarvek::sine_lfo_step : &qelm::sarvek::triangle_lfo_step);
                    EXPECT_EQ(lfo.reset_fn, rec.sine ? &qelm::sarvek::sine_lfo_reset : &qelm::sarvek::triangle_lfo_reset);
                    law::generator const start(rec.sine, rec.amplitude, rates[g]);
                    if (rec.sine) {
                        EXPECT_EQ(lfo.x, start.x);
                        EXPECT_EQ(lfo.y, start.y);
                    } else {
                        EXPECT_EQ(lfo.position, start.position);
                        EXPECT_EQ(lfo.rising != 0, start.rising);
                    }
                }
            }
            if (mod_rate != 1.0f && mod_rate != 50.0f && mod_rate != 100.0f)
                continue;
            // Past both ends of the slowest triangle and round the slowest sine.
            std::array<law::generator, 2> model{law::generator(rec.sine, rec.amplitude, rates[0]),
                                                law::generator(rec.sine, rec.amplitude, rates[1])};
            int const steps = std::max(20000, 2 * (rec.amplitude / std::min(rates[0], rates[1]) + 2));
            for (int i = 0; i < steps; ++i) {
                qelm::sarvek::step_program_lfos(*loaded->program_lfo_spec_ptr, loaded->program_lfos, loaded->program_lfo_out);
                std::array<std::uint32_t, 2> const expected{(rec.integer_a << 16) | model[0].step(),
                                                            (rec.integer_b << 16) | model[1].step()};
                ASSERT_EQ(loaded->program_lfo_out, expected) << "step " << i;
            }
        }
    }
}

TEST(emulation_modulation, mv2_program_lfos_step_every_eighth_device_sample_and_stop_on_a_program_change)
{
    rig<device::mv2> r;
    r.program(60);
    // Program 60's generator A: a sine of amplitude 0x7EFF at rate 39; its first step gives 0x7FED under
    // the integer part 1.
    r.run(std::vector<float>(1, 0.0f));
    EXPECT_EQ(r->program_lfo_out[0], 0x17FEDu);
    std::uint32_t const held = r->program_lfo_out[1];
    r.run(std::vector<float>(7, 0.0f));
    EXPECT_EQ(r->program_lfo_out[1], held) << "the outputs hold between steps";
    r.run(std::vector<float>(1, 0.0f));
    EXPECT_NE(r->program_lfo_out[1], held) << "write position 8 steps them again";

    r.program(55);
    r.run(std::vector<float>(100, 0.0f));
    ASSERT_NE(r->program_lfo_out[0], 0u);
    auto const standing = r->program_lfos;
    r.program(10);
    EXPECT_EQ(r->program_lfo_spec_ptr, nullptr);
    r.run(std::vector<float>(100, 0.0f));
    EXPECT_EQ(r->program_lfo_out, (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(r->program_lfos[0].position, standing[0].position) << "the generators stand";
}

// One frame of a unit whose bank stands at `phases` and does not move: the LFO outputs it leaves.
template <device Unit>
quad bank_after_one_frame(int program, quad phases)
{
    rig<Unit> r;
    r.program(program);
    r->lfo_phases = phases;
    r->lfo_increments = {};
    r.run({0.0f});
    return r->lfo_out;
}

TEST(emulation_modulation, each_unit_steps_the_bank_with_its_own_triangle_crest)
{
    quad const crest{0x40000000u, 0x40000000u, 0x40000000u, 0x40000000u};
    EXPECT_EQ(bank_after_one_frame<device::mv1>(63, crest)[0], 52992u);
    EXPECT_EQ(bank_after_one_frame<device::mv2>(0, crest)[0], 52991u);
    EXPECT_EQ(bank_after_one_frame<device::mfx>(63, crest)[0], 52991u);
    EXPECT_EQ(bank_after_one_frame<device::mv1>(63, {0xC0000000u, 0, 0, 0})[0], 12544u);
    EXPECT_EQ(bank_after_one_frame<device::mv1>(63, {})[0], 32768u);

    // A modtype waiting for its fade moves the steps at once but not the wave: the bank draws the
    // committed pattern's triangle (52992) until the takeover brings the parabola (52991).
    rig<device::mv1> r;
    r.program(63);
    r->set_modtype(6);
    r->lfo_phases = crest;
    r->lfo_increments = {};
    r.run({0.0f});
    EXPECT_EQ(r->lfo_out[0], 52992u);
    r.take_over();
    r->lfo_phases = crest;
    r->lfo_increments = {};
    r.run({0.0f});
    EXPECT_EQ(r->lfo_out[0], 52991u);
}

TEST(emulation_modulation, the_bank_advances_for_the_pass_through_and_for_programs_that_run_nothing)
{
    for (int program : {63, 64, 127}) {
        rig<device::mv1> r;
        r.program(program).modtype(6);
        r->lfo_increments = {0x01000000u, 0u - 0x00800000u, 0x00400000u, 0x12345678u};
        quad phases = r->lfo_phases;
        quad expected_out{};
        for (int i = 0; i < 40; ++i)
            qelm::sarvek::step_lfo_bank<qelm::sarvek::mv1_triangle_crest>(phases, r->lfo_increments, expected_out, 6);
        r.run(std::vector<float>(40, 0.25f), 7);
        EXPECT_EQ(r->lfo_phases, phases) << program;
        EXPECT_EQ(r->lfo_out, expected_out) << program;
        EXPECT_EQ(r->write_pos, 40u) << program;
    }
}

TEST(emulation_modulation, the_pass_through_sounds_the_same_with_the_modulation_at_its_fullest)
{
    std::vector<float> in(500);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.7f * std::sin(0.21f * static_cast<float>(i));
    for (int modtype : {0, 7, 14, 22, 30}) {
        rig<device::mv2> still, swept;
        still.program(0).mode(8);
        swept.program(0).mode(8).modtype(modtype).mod_amount(100.0f);
        swept->set_mod_rate(100.0f);
        EXPECT_EQ(still.run(in), swept.run(in)) << modtype;
        EXPECT_TRUE(swept.run_traced({0.1f, 0.2f})[1].taps.empty()) << "\"Pass-trough\" reads no tap";
    }
}

// A program of the test's own: M[0] <- in, then the same tap twice, a store between them.
struct two_reads {
    template <class Unit, class Reader, class Context>
    qelm::sarvek::output_pair<std::int32_t> operator()(Unit& u, Reader& reader, Context& context, std::int32_t in) const
    {
        qelm::sarvek::program_memory const m{context, u.write_pos};
        m.store(0, in);
        std::int32_t const a = qelm::sarvek::modulated_tap_read<722, 29770, 2, false>(reader, context);
        m.store(29770 - 361, 1000);
        std::int32_t const b = qelm::sarvek::modulated_tap_read<722, 29770, 2, false>(reader, context);
        return {a, b};
    }
};

TEST(emulation_modulation, the_programs_read_through_the_blocks_reader_in_the_committed_interpolation)
{
    struct case_ {
        int modtype;
        std::uint64_t second_slot; // allpass reads take one slot each
    };
    for (case_ const c : {case_{0, 1}, case_{8, 0}, case_{16, 0}, case_{24, 0}}) {
        rig<device::mv1> r;
        r.modtype(c.modtype).mode(2);
        r->lfo_increments = {};
        r->lfo_phases = {};
        std::vector<tap_trace_entry> taps;
        std::array<float, 2> frame{0.5f, 0.5f};
        qelm::sarvek::run_frame<qelm::sarvek::int16_engine>(r.unit(), frame.data(), 1, r.words16().data(), two_reads{},
                                                             qelm::sarvek::recording_tap_trace{&taps});
        ASSERT_EQ(taps.size(), 2u) << c.modtype;
        EXPECT_EQ(taps[0], (tap_trace_entry{722, 29770, 2, false, 0})) << c.modtype;
        EXPECT_EQ(taps[1], (tap_trace_entry{722, 29770, 2, false, c.second_slot})) << c.modtype;
        // Depth 0 and size 100 %: no excursion, the line's word L = 361 behind its base. The hold and the
        // linear read return it; the store between the reads shows in the second.
        if (c.modtype >= 16) {
            EXPECT_EQ(frame[0], 0.0f) << c.modtype;
            EXPECT_EQ(frame[1], 1000.0f * (1.0f / 32767.0f)) << c.modtype;
        }
    }
}

TEST(emulation_modulation, a_reader_without_its_allpass_state_silences_the_block)
{
    rig<device::mv1> r;
    r.program(63).mode(2);
    r->allpass_state = std::span<float>(); // not the integer engine's words
    std::uint32_t const write_pos = r->write_pos;
    quad const phases = r->lfo_phases;
    auto const out = r.run(std::vector<float>(20, 0.5f));
    for (auto const& o : out)
        ASSERT_EQ(o, (unit_rig::stereo{0.0f, 0.0f}));
    EXPECT_EQ(r->write_pos, write_pos);
    EXPECT_EQ(r->lfo_phases, phases);
}

} // namespace
