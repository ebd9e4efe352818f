#pragma once

// One MV1 program on one device sample, outside the runner: a delay memory to fill, LFO outputs, a write
// position and a run context that records every store and every read through a tap instance, and a
// reader that traces every modulated read with its allpass slot.
//
//     mv1_program_rig<std::int16_t> r;           // hold reads, depth 0, size 100 %
//     r.at(-421) = 1;                            // M[-421]
//     auto const out = r.run<1>(0);              // program 1 with input 0
//     EXPECT_EQ(r.at(-784), -4);                 // M[A0] after the sample
//
// `out_of_line_rig` runs the gated and reverse step functions the same way, sample after sample.

#include "emulations/mv1/programs.h"
#include "emulations/tap_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <variant>
#include <utility>
#include <vector>

namespace qelm::sarvek {

template <class Word>
struct recording_run_context {
    std::uint64_t mod_depth = 0;
    std::uint64_t size = 0x8000;
    Word* memory = nullptr;
    std::uint64_t allpass_slot = 0;
    std::vector<std::int32_t>* writes = nullptr;
    std::vector<tap>* instances = nullptr;

    void record_write(std::int32_t offset) const { writes->push_back(offset); }
    void record_instance(tap t) const { instances->push_back(t); }
};

inline constexpr std::uint8_t hold_modtype = 24; // "Zohl/Mod1"
inline constexpr std::uint8_t allpass_modtype = 0;

template <class Word>
struct mv1_program_rig {
    using value = tap_sample<Word>;

    std::vector<Word> memory = std::vector<Word>(delay_words);
    std::vector<Word> allpass = std::vector<Word>(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> allpass_state{std::span<Word>(allpass)};
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint32_t write_pos = 1000;
    std::uint8_t modtype = hold_modtype;
    std::uint64_t depth = 0;
    std::uint64_t size = 0x8000;

    std::vector<tap_trace_entry> reads;
    std::vector<std::int32_t> writes;
    std::vector<tap> instances;

    // The word M[offset] of the current device sample.
    Word& at(std::int32_t offset) { return memory[word_index(write_pos, offset)]; }

    // Program `Program` on one device sample; the traces keep this sample's reads, stores and instance
    // reads. The write position stays, so `at` reads the words the sample wrote.
    template <int Program>
    output_pair<value> run(value in)
    {
        reads.clear();
        writes.clear();
        instances.clear();
        recording_run_context<Word> context{depth, size, memory.data(), 0, &writes, &instances};
        auto reader = make_tap_reader<Word>(modtype, allpass_state, lfo_out, write_pos, recording_tap_trace{&reads});
        return mv1::program<Program>(reader, context, write_pos, in);
    }
};

// One of MV1's gated or reverse programs (51 to 63) on the rig, one device sample at a time as the runners
// run it: hold reads at depth 0 unless changed, a write position above 32767 (only its
// low 15 bits address); each sample's reads, stores and instance reads recorded, and the write position
// moved on after it, as the runner moves it.
template <class Word>
class out_of_line_rig : public mv1_program_rig<Word> {
public:
    using sample = tap_sample<Word>;

    explicit out_of_line_rig(int program, std::uint8_t modtype = hold_modtype, std::uint64_t size = 0x8000,
                             std::uint32_t write_pos = 40000)
        : program_(program)
    {
        this->modtype = modtype;
        this->size = size;
        this->write_pos = write_pos;
    }

    output_pair<sample> step(sample input)
    {
        this->reads.clear();
        this->writes.clear();
        this->instances.clear();
        recording_run_context<Word> run{this->depth, this->size, this->memory.data(), 0, &this->writes,
                                        &this->instances};
        auto reader = make_tap_reader<Word>(this->modtype, this->allpass_state, this->lfo_out, this->write_pos,
                                            recording_tap_trace{&this->reads});
        output_pair<sample> out{};
        bool ran = false;
        [&]<int... P>(std::integer_sequence<int, P...>) {
            ((program_ == first + P ? (out = program<first + P>(reader, run, input), ran = true) : false), ...);
        }(std::make_integer_sequence<int, 63 - first + 1>{});
        EXPECT_TRUE(ran) << program_;
        slots_used = run.allpass_slot;
        ++this->write_pos;
        return out;
    }

    // The word at offset o from the write position of the next device sample, or of the last (`last`).
    Word& word(std::int32_t o) { return this->at(o); }
    Word& last(std::int32_t o) { return this->memory[word_index(this->write_pos - 1, o)]; }

    std::uint64_t slots_used = 0;

private:
    static constexpr int first = 51;

    template <int Program, class Reader>
    output_pair<sample> program(Reader& reader, recording_run_context<Word>& run, sample input)
    {
        if constexpr (Program < 60)
            return mv1::gated_program<Program>(*this, reader, run, input);
        else
            return mv1::reverse_program<Program>(*this, reader, run, input);
    }

    int program_;
};

// A list of taps as the unit's documentation writes them, "N/B/k" with " inv" and " twice" where they
// apply, separated by "; " (a leading "own " is skipped): one entry per read, with the slot it takes.
inline std::vector<tap_trace_entry> read_list(std::string const& text)
{
    std::vector<tap_trace_entry> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(at, end - at);
        at = end + 1;
        while (!item.empty() && item.front() == ' ')
            item.erase(0, 1);
        if (item.rfind("own ", 0) == 0)
            item.erase(0, 4);
        unsigned n = 0, k = 0;
        int b = 0;
        char rest[32] = {};
        std::sscanf(item.c_str(), "%u/%d/%u%31[^\n]", &n, &b, &k, rest);
        std::string const tail = rest;
        bool const inverted = tail.find("inv") != std::string::npos;
        int const times = tail.find("twice") != std::string::npos ? 2 : 1;
        for (int i = 0; i < times; ++i)
            out.push_back({n, b, static_cast<std::uint8_t>(k), inverted, out.size()});
    }
    return out;
}

// A list of tap instance calls, "T(B, N, k)" with "~k" for an inverted output and " ×2" for two calls,
// separated by ", "; B is taken modulo 32768 into -16384..16383.
inline std::vector<tap> call_list(std::string const& text)
{
    std::vector<tap> out;
    std::size_t at = 0;
    while ((at = text.find("T(", at)) != std::string::npos) {
        std::size_t const close = text.find(')', at);
        std::string const args = text.substr(at + 2, close - at - 2);
        int b = 0;
        unsigned n = 0, k = 0;
        bool const inverted = args.find('~') != std::string::npos;
        if (inverted)
            std::sscanf(args.c_str(), "%d, %u, ~%u", &b, &n, &k);
        else
            std::sscanf(args.c_str(), "%d, %u, %u", &b, &n, &k);
        if (b >= 16384)
            b -= 32768;
        at = close + 1;
        bool const twice = text.compare(at, 4, " \xC3\x97" "2") == 0;
        for (int i = 0; i < (twice ? 2 : 1); ++i)
            out.push_back({n, b, static_cast<std::uint8_t>(k), inverted});
    }
    return out;
}

inline bool operator==(tap const& a, tap const& b)
{
    return a.n == b.n && a.b == b.b && a.k == b.k && a.inverted == b.inverted;
}

} // namespace qelm::sarvek
