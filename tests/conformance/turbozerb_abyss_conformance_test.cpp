// Effect 53 held on "Abyss" in each number mode through the effect-level checks: the random automation
// of the type's families still runs (clock, tone, decay and the rest), but the algorithm and the mode
// are written back into the channel's parameters before every hand-over, so each engine is the one
// that runs.

#include "conformance/harness.h"

#include "turbozerb/turbozerb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

using namespace conformance;

struct abyss_delivery {
    std::int32_t mode;

    template <class Adapter>
    void operator()(Adapter& effect, qelm::processor_params& params, int channel, qelm::plugin_context& context) const
    {
        namespace p = qelm::parameters;
        params.source_of<p::turbozerb_algorithm>(channel)->store(
            static_cast<float>(qelm::turbozerb::algorithm::abyss), std::memory_order_relaxed);
        params.source_of<p::turbozerb_mode>(channel)->store(static_cast<float>(mode), std::memory_order_relaxed);
        qelm::effect_delivery<53>::deliver(effect, params, channel, context);
    }
};

class turbozerb_abyss_engine : public testing::TestWithParam<int> {};

TEST_P(turbozerb_abyss_engine, conforms)
{
    auto traits = traits_of(53);
    traits.name += " on Abyss, mode " + std::to_string(GetParam());
    report out(traits.name);
    bool const longer = long_run();
    auto const cases = effect_cases(53, longer);
    check_effect<qelm::effect_class_t<53>>(out, traits, abyss_delivery{GetParam()}, cases, run_size_for(longer));
    std::printf("%s\n", out.line().c_str());
    EXPECT_TRUE(out.ok()) << out.line();
}

INSTANTIATE_TEST_SUITE_P(set, turbozerb_abyss_engine, testing::Values(0, 1, 2), [](auto const& info) {
    return "type_53_abyss_mode_" + std::to_string(info.param);
});

} // namespace
