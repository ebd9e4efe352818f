// Effect 53 held on "Abyss", "Chorus A" and "Chorus B" in each number mode through the effect-level
// checks: the random automation of the type's families still runs (clock, tone, decay and the rest), but
// the algorithm and the mode are written back into the channel's parameters before every hand-over, so
// each engine is the one that runs.

#include "conformance/harness.h"

#include "turbozerb/turbozerb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

using namespace conformance;

struct held_engine {
    qelm::turbozerb::algorithm algorithm;
    std::int32_t mode;
};

struct held_delivery {
    held_engine held;

    template <class Adapter>
    void operator()(Adapter& effect, qelm::processor_params& params, int channel, qelm::plugin_context& context) const
    {
        namespace p = qelm::parameters;
        params.source_of<p::turbozerb_algorithm>(channel)->store(
            static_cast<float>(held.algorithm), std::memory_order_relaxed);
        params.source_of<p::turbozerb_mode>(channel)->store(static_cast<float>(held.mode), std::memory_order_relaxed);
        qelm::effect_delivery<53>::deliver(effect, params, channel, context);
    }
};

std::string held_name(held_engine const& h)
{
    std::string name = qelm::turbozerb::setup_of(h.algorithm).name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name + "_mode_" + std::to_string(h.mode);
}

// Test names and listings show the engine rather than its bytes.
void PrintTo(held_engine const& h, std::ostream* os)
{
    *os << held_name(h);
}

class turbozerb_held_engine : public testing::TestWithParam<held_engine> {};

TEST_P(turbozerb_held_engine, conforms)
{
    auto traits = traits_of(53);
    traits.name += " on " + held_name(GetParam());
    report out(traits.name);
    bool const longer = long_run();
    auto const cases = effect_cases(53, longer);
    check_effect<qelm::effect_class_t<53>>(out, traits, held_delivery{GetParam()}, cases, run_size_for(longer));
    std::printf("%s\n", out.line().c_str());
    EXPECT_TRUE(out.ok()) << out.line();
}

using qelm::turbozerb::algorithm;
INSTANTIATE_TEST_SUITE_P(set, turbozerb_held_engine,
    testing::Values(held_engine{algorithm::abyss, 0}, held_engine{algorithm::abyss, 1}, held_engine{algorithm::abyss, 2},
        held_engine{algorithm::chorus_a, 0}, held_engine{algorithm::chorus_a, 1}, held_engine{algorithm::chorus_a, 2},
        held_engine{algorithm::chorus_b, 0}, held_engine{algorithm::chorus_b, 1}, held_engine{algorithm::chorus_b, 2}),
    [](auto const& info) { return "type_53_" + held_name(info.param); });

} // namespace
