// Every effect type, the mixer and the factory programs through the checks hosts and validators make;
// and proof that the checks catch what they look for. Each subject prints one line with its worst case.

#include "conformance/harness.h"

#include "plugin/factory_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace conformance;
namespace fam = qelm::parameters;

// The flush puts the line out at once, so that a crash in a later subject cannot lose it in the
// buffer.
void print(report const& out)
{
    std::printf("%s\n", out.line().c_str());
    std::fflush(stdout);
}

using effect_check = void (*)(report&, effect_traits const&);

constexpr auto effect_checks = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<effect_check, qelm::effect_type_count>{&check_effect_type<int(I) + 1>...};
}(std::make_index_sequence<qelm::effect_type_count>{});

// ---------------------------------------------------------------------------------------------------
// Every effect type joins by existing in the effect list; 0 and a "future choice" leave the channel
// empty and check the mixer alone.

std::vector<int> subjects()
{
    std::vector<int> types;
    for (int type = 0; type <= qelm::effect_type_count; ++type)
        types.push_back(type);
    // This number must stay above effect_type_count. Were it reached, 74 would be listed twice and
    // both entries named type_74, and googletest refuses duplicate test names.
    types.push_back(74);
    return types;
}

class effect_type : public testing::TestWithParam<int> {};

TEST_P(effect_type, conforms)
{
    int const type = GetParam();
    auto const traits = traits_of(type);
    report out(traits.name);
    // Guards the table index as well as the check: type 0 would become a huge index after the
    // cast, and 74 would lie past the end. Those two go straight to the processor checks.
    if (qelm::is_effect_type(type))
        effect_checks[static_cast<std::size_t>(type - 1)](out, traits);
    // These run for all subjects and add to the same report, so one line covers the effect alone
    // and the effect inside the processor.
    check_processor_type(out, type);
    check_state_round_trip(out, type);
    check_processor_recovery(out, type);
    print(out);
    EXPECT_TRUE(out.ok()) << out.line();
}

INSTANTIATE_TEST_SUITE_P(every, effect_type, testing::ValuesIn(subjects()), [](auto const& info) {
    // Room for "type_", ten digits and the terminator. Type 7 becomes type_07, which keeps names
    // sorted by number.
    char name[16];
    std::snprintf(name, sizeof name, "type_%02d", info.param);
    return std::string(name);
});

class factory_program : public testing::TestWithParam<int> {};

TEST_P(factory_program, conforms)
{
    int const program = GetParam();
    report out("program " + std::to_string(program) + " \"" + std::string(qelm::factory_presets[static_cast<std::size_t>(program)].name) + "\"");
    check_program(out, program);
    check_program_recovery(out, program);
    print(out);
    EXPECT_TRUE(out.ok()) << out.line();
}

// Range leaves out its end, so the parameters are the valid indexes 0 to size - 1, as the
// unchecked lookup of the preset's name needs.
INSTANTIATE_TEST_SUITE_P(every, factory_program, testing::Range(0, static_cast<int>(qelm::factory_presets.size())),
                         [](auto const& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "program_%02d", info.param);
                             return std::string(name);
                         });

// ---------------------------------------------------------------------------------------------------
// The checks catch broken effects. Each double passes its input through and breaks one rule.

void pass_through(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
{
    // Covers the two channels of a stereo effect; a crossover double has to fill its eight outputs
    // itself.
    for (int c = 0; c < 2; ++c)
        std::copy_n(ins[c], samples, outs[c]);
}

// Counts samples across blocks, so the NaN falls on the same sample after a reset whatever the
// block sizes.
struct emits_one_nan {
    std::int64_t done = 0;
    void reset(qelm::plugin_context&) { done = 0; }
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        pass_through(outs, ins, samples);
        constexpr std::int64_t at = 300;
        // True in the one block that contains the sample. With blocks of 128, done is 256 in the
        // third block and the NaN goes to index 300 - 256 = 44.
        if (done <= at && at < done + samples)
            outs[0][at - done] = std::numeric_limits<float>::quiet_NaN();
        done += samples;
    }
};

struct allocates_while_processing {
    std::unique_ptr<float[]> scratch;
    void reset(qelm::plugin_context&) {}
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        // The new array is made before the assignment frees the old one: the first block
        // allocates, and later ones both allocate and release.
        scratch = std::make_unique<float[]>(samples + 1);
        pass_through(outs, ins, samples);
    }
};

struct leaves_a_subnormal {
    std::int64_t done = 0;
    void reset(qelm::plugin_context&) { done = 0; }
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        pass_through(outs, ins, samples);
        // A run has to be longer than 1000 samples to meet it. With blocks of 512 it falls in the
        // second, at index 1000 - 512 = 488 of the right channel.
        constexpr std::int64_t at = 1000;
        if (done <= at && at < done + samples)
            outs[1][at - done] = std::numeric_limits<float>::denorm_min();
        done += samples;
    }
};

// An unstable feedback loop: silence stays silence, anything else grows without end.
struct runs_away {
    float state = 0.0f;
    void reset(qelm::plugin_context&) { state = 0.0f; }
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        for (unsigned i = 0; i < samples; ++i) {
            // The excess of 0.001 per sample multiplies the state by about 2.7 every 1000 samples.
            // A single 1.0 has grown to roughly 7e20 after 48000 samples, though each value is
            // still finite.
            state = 1.001f * state + ins[0][i];
            outs[0][i] = state;
            outs[1][i] = ins[1][i];
        }
    }
};

// A hum added to everything, silence included.
struct hums {
    double phase = 0.0;
    void reset(qelm::plugin_context&) { phase = 0.0; }
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        // The phase runs on across blocks, so the hum is continuous: one cycle takes about 628
        // samples, at a level of -60 dB. It does not depend on the input, so it breaks two rules,
        // sound from silence and a tail that ends, and is listed once for each.
        for (unsigned i = 0; i < samples; ++i, phase += 0.01) {
            outs[0][i] = ins[0][i] + 0.001f * static_cast<float>(std::sin(phase));
            outs[1][i] = ins[1][i];
        }
    }
};

// A smoother whose state a reset leaves alone: one NaN and it is NaN for good.
struct keeps_a_nan {
    float state = 0.0f;
    void reset(qelm::plugin_context&) {}
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        for (unsigned i = 0; i < samples; ++i) {
            // With finite input the state stays within the largest input and halves with each
            // silent sample, so the double behaves until a NaN comes in. Half of NaN is NaN, and
            // the state feeds itself.
            state = 0.5f * state + 0.5f * ins[0][i];
            outs[0][i] = state;
            outs[1][i] = ins[1][i];
        }
    }
};

// A level follower with a very slow release that a reset leaves alone: after a huge input it keeps the
// output ducked far longer than a second.
struct stays_ducked {
    float level = 0.0f;
    void reset(qelm::plugin_context&) {}
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        for (unsigned i = 0; i < samples; ++i) {
            float const x = std::abs(ins[0][i]) + std::abs(ins[1][i]);
            // Non-finite input is skipped, so this double fails through a huge finite value and
            // not through a stored NaN. The level loses 0.001 % per sample: from 1e6 it needs
            // about 1.4 million samples, some 29 s at 48 kHz, to come back to 1.
            level = std::isfinite(x) ? std::max(x, 0.99999f * level) : level;
            // Up to a level of 1 the gain is exactly 1 and the input passes unchanged; at a level
            // of 4 it is a quarter.
            float const gain = 1.0f / std::max(level, 1.0f);
            outs[0][i] = ins[0][i] * gain;
            outs[1][i] = ins[1][i] * gain;
        }
    }
};

// A crossover whose second band is three times its input (+9.5 dB), as a short truncated split made
// its bands near half the rate.
struct loud_band {
    // The outputs are four stereo bands in channel pairs 0-1, 2-3, 4-5 and 6-7.
    void reset(qelm::plugin_context&) {}
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        for (int c = 0; c < 2; ++c)
            for (unsigned i = 0; i < samples; ++i) {
                outs[c][i] = 0.0f;
                outs[2 + c][i] = 3.0f * ins[c][i];
                outs[4 + c][i] = 0.0f;
                // Makes the bands add up to the input again, 3 - 2 = 1, so a look at their sum
                // finds nothing and the level of each band has to be checked.
                outs[6 + c][i] = -2.0f * ins[c][i];
            }
    }
};

// An echo that tells the host nothing of its tail: a quarter-second loop at half the level, and no bound.
struct echoes_untold {
    // Allocated with the object, so processing stays off the heap and the untold tail is what
    // stands out. The length is in samples: a quarter second at 48 kHz, half that at 96 kHz.
    std::vector<float> line = std::vector<float>(12000, 0.0f);
    std::size_t at = 0;
    void reset(qelm::plugin_context&)
    {
        std::fill(line.begin(), line.end(), 0.0f);
        at = 0;
    }
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        for (unsigned i = 0; i < samples; ++i) {
            // Read before the slot is overwritten, which makes the delay the full 12000 samples.
            // An impulse of 1 returns as 1, 0.5, 0.25 and so on, and falls by 60 dB only after ten
            // more rounds, at sample 132000.
            float const y = line[at];
            line[at] = ins[0][i] + 0.5f * y;
            at = at + 1 == line.size() ? 0 : at + 1;
            outs[0][i] = ins[0][i] + y;
            outs[1][i] = ins[1][i];
        }
    }
};

// The doubles have no parameters to receive, so the callable that check_effect takes does nothing
// for them.
struct no_delivery {
    template <class Adapter>
    void operator()(Adapter&, qelm::processor_params&, int, qelm::plugin_context&) const
    {
    }
};

// The double is a template argument and not a function argument, so all instantiations share one
// signature and fit the pointer in broken_double.
template <class Double, bool Crossover = false>
report check_double(char const* name)
{
    effect_traits traits;
    traits.name = name;
    traits.crossover = Crossover;
    report out(traits.name);
    std::vector<matrix_case> cases;
    // Four cells instead of a full matrix: rates 1, 3, 5 and 7 of the list, random blocks and then
    // fixed sizes 2, 4 and 6, the first four signal kinds, and seeds 1 to 4. The two lists need at
    // least eight and seven entries.
    for (int i = 0; i < 4; ++i) {
        matrix_case cell;
        cell.rate = host_rates[static_cast<std::size_t>(2 * i + 1)];
        cell.block = i == 0 ? random_blocks : fixed_blocks[static_cast<std::size_t>(2 * i)];
        cell.signal = static_cast<signal_kind>(i);
        cell.seed = static_cast<std::uint64_t>(i + 1);
        cases.push_back(cell);
    }
    check_effect<Double>(out, traits, no_delivery{}, cases, run_size_for(false));
    return out;
}

struct broken_double {
    char const* name;
    report (*check)(char const*);
    fault expected;
};

// Test names and listings show the double's name rather than its bytes.
void PrintTo(broken_double const& broken, std::ostream* os)
{
    *os << broken.name;
}

class broken_effect : public testing::TestWithParam<broken_double> {};

TEST_P(broken_effect, is_reported)
{
    auto const& broken = GetParam();
    auto const out = broken.check(broken.name);
    print(out);
    EXPECT_FALSE(out.ok());
    // A failed report alone could come from some other fault, so the expected one must be among
    // those counted. Further faults are allowed.
    EXPECT_GT(out.count(broken.expected), 0) << out.line();
}

INSTANTIATE_TEST_SUITE_P(
    doubles, broken_effect,
    testing::Values(broken_double{"emits one NaN", &check_double<emits_one_nan>, fault::non_finite},
                    broken_double{"allocates while processing", &check_double<allocates_while_processing>, fault::heap_use},
                    broken_double{"leaves a subnormal", &check_double<leaves_a_subnormal>, fault::subnormal},
                    broken_double{"runs away", &check_double<runs_away>, fault::unbounded},
                    broken_double{"hums", &check_double<hums>, fault::sound_from_silence},
                    broken_double{"hums forever", &check_double<hums>, fault::endless_tail},
                    broken_double{"keeps a NaN over a reset", &check_double<keeps_a_nan>, fault::no_recovery},
                    broken_double{"stays ducked after huge input", &check_double<stays_ducked>, fault::no_recovery},
                    broken_double{"crossover with a loud band", &check_double<loud_band, true>, fault::loud_band},
                    broken_double{"echoes without telling", &check_double<echoes_untold>, fault::short_tail_report}),
    [](auto const& info) {
        std::string name = info.param.name;
        // Googletest takes only letters, digits and underscores in a name, so the names above keep
        // to letters and spaces and must differ from each other.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// ---------------------------------------------------------------------------------------------------
// The counting itself: if the allocation functions were not replaced, every heap check above would pass
// without looking.

// Keeps the optimiser from dropping an allocation whose memory is never read.
void keep(void const* p)
{
    // Hands the pointer to an empty assembly statement that claims to touch memory. The compiler
    // must then assume the block is used and cannot remove the pair of allocation and release.
    asm volatile("" : : "g"(p) : "memory");
}

struct heap_call {
    char const* what;
    void (*call)();
};

void PrintTo(heap_call const& call, std::ostream* os)
{
    *os << call.what;
}

class heap_counting : public testing::TestWithParam<heap_call> {};

TEST_P(heap_counting, sees_the_calls_of_its_own_thread_only)
{
    auto const& call = GetParam();
    // Another thread makes the same calls while this one counts; only this thread's are counted.
    std::atomic<int> stage{0};
    // Started before the scope opens, since creating a thread may itself allocate on this one. The
    // stages are 0 for waiting, 1 for scope open and 2 for the other thread's calls done.
    std::thread other([&] {
        while (stage.load() != 1)
            std::this_thread::yield();
        call.call();
        stage.store(2);
    });
    heap::counts own;
    {
        heap::counting_scope scope;
        // The scope is already open here, and this thread waits for stage 2 before its own call,
        // so the other thread's calls fall wholly inside the counted stretch. A count shared by
        // the threads would give 2 instead of 1.
        stage.store(1);
        while (stage.load() != 2)
            std::this_thread::yield();
        call.call();
        // Taken before the join, so that ending the other thread stays out of the figure.
        own = scope.taken();
    }
    other.join();
    EXPECT_EQ(own.allocations, 1) << call.what;
    EXPECT_EQ(own.releases, 1) << call.what;
}

INSTANTIATE_TEST_SUITE_P(
    forms, heap_counting,
    testing::Values(heap_call{"new and delete",
                              [] {
                                  auto* p = new int(1);
                                  keep(p);
                                  delete p;
                              }},
                    heap_call{"aligned new and delete",
                              [] {
                                  // An alignment of 128 is beyond what plain new guarantees, so
                                  // this goes through the separate overloads of new and delete
                                  // that take an alignment.
                                  struct alignas(128) wide {
                                      char c[128];
                                  };
                                  auto* p = new wide;
                                  keep(p);
                                  delete p;
                              }},
                    heap_call{"malloc and free",
                              [] {
                                  void* p = std::malloc(24);
                                  keep(p);
                                  std::free(p);
                              }},
                    heap_call{"vector growth",
                              [] {
                                  // Growing from empty to 1000 elements takes one allocation, and
                                  // the destructor at the end of the lambda gives the one release.
                                  std::vector<float> v;
                                  v.resize(1000);
                                  keep(v.data());
                              }}),
    [](auto const& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// ---------------------------------------------------------------------------------------------------
// The allowances name real families of the effect they are listed under, and every type joins.

TEST(expectations, name_families_of_their_own_effect)
{
    for (auto const& row : allocating_changes) {
        auto const range = fam::effect_families(row.type);
        // Ends the test at once, since without a range the name checks below mean nothing.
        ASSERT_GT(range.size(), 0u) << row.type;
        for (auto name : row.families) {
            if (name.empty())
                continue;
            auto const traits = traits_of(row.type);
            // The name must have reached the traits as an index inside this type's own range. A
            // misspelt name, or one that belongs to another effect, matches nothing.
            EXPECT_TRUE(std::any_of(traits.allocating_families.begin(), traits.allocating_families.end(),
                                    [&](std::size_t f) { return range.contains(f) && fam::family_names[f] == name; }))
                << name << " is not a family of type " << row.type;
        }
    }
    for (auto const& row : generators)
        EXPECT_TRUE(qelm::is_effect_type(row.type)) << row.reason;
    for (auto const& row : random_outputs)
        EXPECT_TRUE(qelm::is_effect_type(row.type)) << row.reason;
    for (auto const& row : long_tails)
        EXPECT_TRUE(qelm::is_effect_type(row.type)) << row.reason;
    for (auto const& row : set_cases) {
        auto const range = fam::effect_families(row.type);
        // Counts the names filled in, to compare with the families that arrived in the traits; a
        // name lost on the way makes the two differ.
        std::size_t named = 0;
        for (auto const& [name, index] : row.held)
            named += name.empty() ? 0 : 1;
        // Without this flag, a label that no traits carry would skip the checks inside the loop
        // and pass.
        bool found = false;
        for (auto const& traits : held_traits(traits_of(row.type))) {
            if (traits.held_label != row.label)
                continue;
            found = true;
            EXPECT_EQ(traits.held.size(), named) << row.label;
            for (auto const& [family, value] : traits.held)
                EXPECT_TRUE(range.contains(family)) << row.label << ": a held family is not one of type " << row.type;
        }
        EXPECT_TRUE(found) << row.label;
    }
}

TEST(expectations, every_effect_type_has_its_own_families)
{
    std::size_t total = 0;
    for (int type = 1; type <= qelm::effect_type_count; ++type) {
        auto const range = fam::effect_families(type);
        EXPECT_GT(range.size(), 0u) << type;
        total += range.size();
        // The range is half open. Each family is looked up in reverse too, so two types cannot
        // claim the same one.
        for (std::size_t f = range.first; f < range.end; ++f)
            EXPECT_EQ(fam::effect_type_of_family(f), type) << fam::family_names[f];
    }
    // The families before the first start belong to no effect. Together with the ranges they must
    // make up the whole list, so a family left out of all ranges shows here.
    EXPECT_EQ(total + fam::effect_family_starts[0], fam::family_count);
}

} // namespace
