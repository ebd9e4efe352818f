// MV2's out-of-line reverbs 2, 3, 12, 13, 21 and 22, slow gate 32, fast gates 35 to 39, reverses 40 to 44
// and 46 to 48 and multitaps 92 and 93 on 16-bit memory word for word beside their step tables
// (out_of_line_step_tables.h), as the reverbs 1, 9, 10, 11, 15 and 27 are in two_loop_reverbs_test.cpp: each program on full-scale memory and allpass words, with a loud
// input and the LFO outputs jumping, in every kind of read at sizes from 25 % to 200 %, beside
// `step_table_machine` on a copy of the same memory. A term truncated with its neighbour, a store's
// limited word taken where the table goes on with its whole sum, a read out of its order or an exchanged
// output parts the two; the allpass kinds take the slots their programs count.

#include "emulations/mv2/out_of_line_step_tables.h"
#include "emulations/mv2/step_table_machine.h"
#include "emulations/mv1_program_rig.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace qelm::sarvek {
namespace {

// One of the step functions on memory of its own, one device sample at a time, outside the runner.
class program_bench {
public:
    using context_type = mv2_int16_context<recording_tap_trace, recording_run_context<std::int16_t>>;

    program_bench(int program, std::uint8_t modtype, std::uint32_t write_pos) : program_(program), modtype_(modtype)
    {
        unit_->write_pos = write_pos;
    }

    std::uint32_t write_pos() const { return unit_->write_pos; }

    // The program on the device sample at the write position, which then moves on as the runner moves it.
    output_pair<std::int32_t> advance(std::int32_t in)
    {
        reads_.clear();
        writes_.clear();
        instances_.clear();
        recording_run_context<std::int16_t> run{depth, size, memory.data(), 0, &writes_, &instances_};
        auto reader = make_tap_reader<std::int16_t>(modtype_, allpass_state, lfo_out, unit_->write_pos,
                                                    recording_tap_trace{&reads_});
        context_type const context{*unit_, run, reader};
        output_pair<std::int32_t> out{};
        switch (program_) {
        case 2: mv2_int16_program_2(in, &out, context); break;
        case 3: mv2_int16_program_3(in, &out, context); break;
        case 12: mv2_int16_program_12(in, &out, context); break;
        case 13: mv2_int16_program_13(in, &out, context); break;
        case 21: mv2_int16_program_21(in, &out, context); break;
        case 22: mv2_int16_program_22(in, &out, context); break;
        case 32: mv2_int16_program_32(in, &out, context); break;
        case 35: mv2_int16_program_35(in, &out, context); break;
        case 36: mv2_int16_program_36(in, &out, context); break;
        case 37: mv2_int16_program_37(in, &out, context); break;
        case 38: mv2_int16_program_38(in, &out, context); break;
        case 39: mv2_int16_program_39(in, &out, context); break;
        case 40: mv2_int16_program_40(in, &out, context); break;
        case 41: mv2_int16_program_41(in, &out, context); break;
        case 42: mv2_int16_program_42(in, &out, context); break;
        case 43: mv2_int16_program_43(in, &out, context); break;
        case 44: mv2_int16_program_44(in, &out, context); break;
        case 46: mv2_int16_program_46(in, &out, context); break;
        case 47: mv2_int16_program_47(in, &out, context); break;
        case 48: mv2_int16_program_48(in, &out, context); break;
        case 92: mv2_int16_program_92(in, &out, context); break;
        case 93: mv2_int16_program_93(in, &out, context); break;
        default: ADD_FAILURE() << "no program " << program_;
        }
        slots_used = run.allpass_slot;
        ++unit_->write_pos;
        return out;
    }

    std::vector<std::int16_t> memory = std::vector<std::int16_t>(delay_words);
    std::vector<std::int16_t> allpass = std::vector<std::int16_t>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<std::int16_t>(allpass)};
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint64_t depth = 40000;
    std::uint64_t size = 0x8000;
    std::uint64_t slots_used = 0;

private:
    int program_;
    std::uint8_t modtype_;
    std::unique_ptr<mv2_unit> unit_ = std::make_unique<mv2_unit>();
    std::vector<tap_trace_entry> reads_;
    std::vector<std::int32_t> writes_;
    std::vector<tap> instances_;
};

// Full-scale noise, the extremes often, so that sums pass 16 bits and the stores limit.
void fill_noise(std::span<std::int16_t> words, std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(-32768, 32767);
    std::uniform_int_distribution<int> extreme(0, 7);
    for (auto& w : words) {
        int const e = extreme(random);
        w = static_cast<std::int16_t>(e == 0 ? 32767 : e == 1 ? -32768 : pick(random));
    }
}

// The allpass slots one device sample takes in the allpass kinds, as each program's description counts them.
std::map<int, std::uint64_t> const slot_counts{
    {2, 46},  {3, 46},  {12, 50}, {13, 49}, {22, 48}, {32, 49}, {35, 71}, {36, 32}, {37, 70}, {38, 31}, {39, 71},
    {40, 80}, {41, 96}, {42, 87}, {43, 69}, {44, 53}, {46, 75}, {47, 77}, {48, 68}, {92, 49}, {93, 95}};

struct setting {
    std::uint8_t modtype;
    std::uint64_t size;
};

void run_beside_table(mv2_step_tables::step_table const& table, setting s)
{
    SCOPED_TRACE(testing::Message() << table.name << ", modtype " << int{s.modtype} << ", size " << s.size);
    std::mt19937 random(static_cast<unsigned>(table.program * 100 + s.modtype));
    program_bench bench(table.program, s.modtype, 0xFFFFFF80u); // the write position wraps on the way
    bench.size = s.size;
    fill_noise(bench.memory, random);
    fill_noise(bench.allpass, random);

    std::vector<std::int16_t> memory = bench.memory;
    std::vector<std::int16_t> allpass = bench.allpass;
    std::variant<std::span<std::int16_t>, std::span<float>> const allpass_state{std::span<std::int16_t>(allpass)};
    std::uint32_t write_pos = bench.write_pos();
    auto reader = make_tap_reader<std::int16_t>(s.modtype, allpass_state, bench.lfo_out, write_pos);
    mv2_step_tables::machine_context context{bench.depth, bench.size, memory.data(), 0};
    mv2_step_tables::step_table_machine machine(table.steps, reader, context);

    std::uniform_int_distribution<std::int32_t> input(-70000, 70000);
    std::uniform_int_distribution<std::uint32_t> lfo(0, 65535);
    for (int i = 0; i < 300; ++i) {
        for (auto& o : bench.lfo_out)
            o = lfo(random);
        std::int32_t const in = input(random);
        auto const expected = machine.run(in, write_pos);
        auto const out = bench.advance(in);
        ++write_pos;
        ASSERT_EQ(out.left, expected.left) << "sample " << i;
        ASSERT_EQ(out.right, expected.right) << "sample " << i;
        ASSERT_EQ(bench.slots_used, context.allpass_slot) << "sample " << i;
    }
    EXPECT_TRUE(bench.memory == memory) << "every word as the table leaves it";
    EXPECT_TRUE(bench.allpass == allpass) << "every allpass word as the table leaves it";
    if (auto const count = slot_counts.find(table.program); count != slot_counts.end() && s.modtype < 8) {
        EXPECT_EQ(bench.slots_used, count->second);
    }
}

// Each kind at another size; "Allp" three times, its slots being the state that carries over.
setting const settings[] = {{0, 0x8000}, {5, 0x10000}, {8, 0x2000}, {13, 0x8000}, {16, 0x10000}, {24, 0x5000}, {2, 0x2000}};

void run_programs_beside_their_tables(int first, int last)
{
    for (auto const& table : mv2_step_tables::out_of_line_step_tables)
        if (table.program >= first && table.program <= last)
            for (auto const& s : settings)
                run_beside_table(table, s);
}

TEST(mv2_out_of_line_step_tables, reverbs_and_gates_run_word_for_word_beside_their_step_tables)
{
    run_programs_beside_their_tables(1, 39);
}

TEST(mv2_out_of_line_step_tables, reverses_and_multitaps_run_word_for_word_beside_their_step_tables)
{
    run_programs_beside_their_tables(40, 99);
}

} // namespace
} // namespace qelm::sarvek
