// Effect 53 held on "Abyss" in each number mode through the effect-level checks: the random automation
// of the type's families still runs (clock, tone, decay and the rest), but after every hand-over the
// algorithm and the mode are set back, so each engine is the one that runs.

#include "conformance/harness.h"

#include "turbozerb/turbozerb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace conformance;

struct abyss_delivery {
    std::int32_t mode;

    template <class Adapter>
    void operator()(Adapter& effect, qelm::processor_params& params, int channel, qelm::plugin_context& context) const
    {
        qelm::effect_delivery<53>::deliver(effect, params, channel, context);
        effect.set_algorithm(static_cast<std::int32_t>(qelm::turbozerb::algorithm::abyss));
        effect.set_mode(mode);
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
