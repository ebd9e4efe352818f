#pragma once

// One recirculating loop of an MV1 reverb program, told apart from the program: histories of its five
// words indexed by device sample, with a word v placed in its entry at sample 0 and nothing anywhere
// else. Every loop of programs 1 to 18 has the same shape:
//
//     c = first(entry read, first section read)        the first section's value, stored (or -c)
//     middle word = middle(c, first section read again)
//     q = second(middle read, second section read)     the second section's value, stored -q (or q)
//     low-pass word = low_pass(its older word, q, second section read again)
//     entry word = the low-pass word of the sample before (the diffusers' feed is silent)
//
// Each read sits L(N) = N/2 samples back at size 100 % (hold reads, depth 0), and a second read of a
// section after its store still reads the older word. The forms are given per network and engine, as the
// program writes them; the program under test has to agree word for word, sample after sample.
//
//     loop_model<std::int32_t> m(program_8_loop_a, forms_8<std::int32_t, 1, 2>(), 9000, 32000);
//     m.entry[n], m.first[n], m.middle[n], m.second[n], m.low_pass[n]
//
// `check_loop` runs a program on the rig from such a word and compares.

#include "emulations/mv1_program_rig.h"
#include "emulations/program_notation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelm::sarvek {

// Where a loop's words are stored and how far back each is read, as length factors N.
struct loop_shape {
    char const* name;
    std::int32_t entry_word, first_word, middle_word, second_word, low_pass_word;
    std::uint32_t entry_n, first_n, middle_n, second_n;
};

template <class Value>
struct loop_forms {
    Value (*first)(Value entry_read, Value first_read);
    bool first_stored_negated;
    Value (*middle)(Value c, Value first_read_again);
    Value (*second)(Value middle_read, Value second_read);
    bool second_stored_negated;
    Value (*low_pass)(Value older, Value q, Value second_read_again);
};

// The low-pass word that most loops share: a quarter of its older word and half of -3q/4 + 3s/2.
template <class Value>
Value quarter_low_pass(Value older, Value q, Value s)
{
    return div<4>(older) + div<2>(mul_div<-3, 4>(q) + mul_div<3, 2>(s));
}

template <class Value>
struct loop_model {
    loop_model(loop_shape const& s, loop_forms<Value> const& f, std::size_t samples, Value v)
        : shape(s), forms(f), entry(samples), first(samples), middle(samples), second(samples), low_pass(samples)
    {
        entry[0] = v;
        for (std::size_t n = 1; n < samples; ++n)
            step(static_cast<long>(n));
    }

    // The word of `line` stored at sample n; nothing before the loop's start.
    static Value at(std::vector<Value> const& line, long n) { return n >= 0 ? line[static_cast<std::size_t>(n)] : Value{}; }

    static long behind(std::uint32_t n) { return static_cast<long>(line_length(0x8000, n)); }

    void step(long n)
    {
        auto const i = static_cast<std::size_t>(n);
        Value const c = forms.first(at(entry, n - behind(shape.entry_n)), at(first, n - behind(shape.first_n)));
        first[i] = sat(forms.first_stored_negated ? -c : c);
        middle[i] = sat(forms.middle(c, at(first, n - behind(shape.first_n))));
        Value const q = forms.second(at(middle, n - behind(shape.middle_n)), at(second, n - behind(shape.second_n)));
        second[i] = sat(forms.second_stored_negated ? -q : q);
        low_pass[i] = sat(forms.low_pass(at(low_pass, n - 1), q, at(second, n - behind(shape.second_n))));
        entry[i] = low_pass[i - 1];
    }

    loop_shape shape;
    loop_forms<Value> forms;
    std::vector<Value> entry, first, middle, second, low_pass;
};

// The program `run` (one device sample on the rig, input 0) from a word of 32000 in `loop`'s entry, for
// `samples` device samples: every word the loop stores equals the model's, `other`'s entry stays 0, and
// the word still comes back into the entry after two of its shortest round trips.
template <class Word, class Run>
void check_loop(std::string const& label, Run run, loop_shape const& loop, loop_forms<tap_sample<Word>> const& forms,
                loop_shape const& other, std::size_t samples = 9000)
{
    using value = tap_sample<Word>;
    using model_type = loop_model<value>;
    model_type const model(loop, forms, samples, value{32000});
    // The shortest way back: the entry read, half the first section's value straight into the middle
    // word, the middle read into the second section and the low-pass, a sample later the entry.
    long const round_trip = model_type::behind(loop.entry_n) + model_type::behind(loop.middle_n) + 1;

    mv1_program_rig<Word> r;
    r.at(loop.entry_word) = static_cast<Word>(32000);
    std::size_t last_heard = 0;
    for (std::size_t n = 1; n < samples; ++n) {
        ++r.write_pos;
        (void)run(r);
        std::string const where = label + ", " + loop.name + ", sample " + std::to_string(n);
        ASSERT_EQ(r.at(loop.first_word), model.first[n]) << where << ", first section";
        ASSERT_EQ(r.at(loop.middle_word), model.middle[n]) << where << ", middle word";
        ASSERT_EQ(r.at(loop.second_word), model.second[n]) << where << ", second section";
        ASSERT_EQ(r.at(loop.low_pass_word), model.low_pass[n]) << where << ", low-pass word";
        ASSERT_EQ(r.at(loop.entry_word), model.entry[n]) << where << ", entry";
        ASSERT_EQ(r.at(other.entry_word), Word{}) << where << ": the loops exchange no signal";
        if (model.entry[n] != value{})
            last_heard = n;
    }
    EXPECT_GT(static_cast<long>(last_heard), 2 * round_trip) << label << ", " << loop.name << ": the word dies out";
}

} // namespace qelm::sarvek
