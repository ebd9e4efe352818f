#include "effects/conversions.h"
#include "mixer/effect_host.h"
#include "mixer/fx_slot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace qelm;

// Shared by the tests and never cleared automatically: a slot going out of scope still adds its
// destroy entry. A test that reads the log clears it just before the step it checks.
std::vector<std::string> events;

// An effect that records what happens to it and reports a latency when reset.
template <int Latency, bool ThrowOnReset = false>
struct recording_effect {
    recording_effect() { events.push_back("construct " + std::to_string(Latency)); }
    ~recording_effect() { events.push_back("destroy " + std::to_string(Latency)); }
    void reset(plugin_context& context)
    {
        // Logged before the throw, so a failing reset is visible too.
        events.push_back("reset " + std::to_string(Latency));
        if constexpr (ThrowOnReset)
            throw std::bad_alloc{};
        context.set_delay_compensation(Latency);
    }
};

using test_slot = std::variant<std::monostate, recording_effect<64>, recording_effect<0>, recording_effect<32, true>>;

TEST(effect_host, a_type_change_destroys_constructs_clears_the_latency_and_resets_in_that_order)
{
    sulvetra_fx_context context;
    test_slot slot;
    // The template argument is the variant index, here recording_effect<64>; the last argument
    // picks the latency entry.
    create_effect<1>(slot, context, 3);
    EXPECT_EQ(context.latencies[3], 64u);
    EXPECT_TRUE(context.latency_changed);

    context.latency_changed = false;
    events.clear();
    create_effect<2>(slot, context, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"destroy 64", "construct 0", "reset 0"}));
    // The entry goes from 64 to 0, and the new effect's own report of 0 adds nothing to that, so
    // the flag must cover the clearing.
    EXPECT_EQ(context.latencies[3], 0u);
    EXPECT_TRUE(context.latency_changed) << "the old effect's latency left with it";
    EXPECT_EQ(slot.index(), 2u);
}

TEST(effect_host, replacing_an_effect_flags_a_change_even_when_the_new_one_reports_the_same_latency)
{
    sulvetra_fx_context context;
    test_slot slot;
    create_effect<1>(slot, context, 0);
    context.latency_changed = false;
    // The entry ends at 64 as it began; comparing only before and after would miss the
    // replacement.
    create_effect<1>(slot, context, 0);
    EXPECT_TRUE(context.latency_changed);
    EXPECT_EQ(context.latencies[0], 64u);
}

TEST(effect_host, an_effect_that_fails_to_reset_leaves_the_slot_empty)
{
    sulvetra_fx_context context;
    test_slot slot;
    create_effect<1>(slot, context, 5);
    events.clear();
    EXPECT_THROW(create_effect<3>(slot, context, 5), std::bad_alloc);
    // Index 0 is monostate. The half-prepared effect is destroyed once, and the exception still
    // reaches the caller.
    EXPECT_EQ(slot.index(), 0u);
    EXPECT_FALSE(slot.valueless_by_exception());
    EXPECT_EQ(events, (std::vector<std::string>{"destroy 64", "construct 32", "reset 32", "destroy 32"}));
}

TEST(effect_host, only_types_1_to_56_select_an_effect)
{
    for (int type : {0, 57, 74, -1, 1000})
        EXPECT_FALSE(is_effect_type(type)) << type;
    for (int type : {1, 29, 56})
        EXPECT_TRUE(is_effect_type(type)) << type;
    // The 56 effects plus the empty state at index 0, which keeps type numbers equal to variant
    // indices.
    static_assert(std::variant_size_v<fx_variant> == 57);
}

TEST(effect_host, deliveries_pass_only_ordered_differences)
{
    int applied = 0;
    float kept = 1.0f;
    deliver_compared(kept, 1.0f, [&] { ++applied; });
    // NaN is neither less nor greater than the kept value, so nothing is applied; a plain != would
    // let it through.
    deliver_compared(kept, std::nanf(""), [&] { ++applied; });
    EXPECT_EQ(applied, 0);
    deliver_compared(kept, 2.0f, [&] { ++applied; });
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(kept, 2.0f);

    double stored = 3.0;
    deliver_index(stored, 3, [&] { ++applied; });
    EXPECT_EQ(applied, 1);
    deliver_index(stored, 4, [&] { ++applied; });
    EXPECT_EQ(stored, 4.0);
    EXPECT_EQ(applied, 2);

    float raw = -10.0f;
    float converted = 0.0f;
    // The comparison and the kept value stay in decibels; the callback converts, here -20 dB to
    // 0.1.
    deliver_compared_raw(raw, -20.0f, [&](float x) { converted = convert::db_to_gain(x); });
    EXPECT_EQ(raw, -20.0f);
    EXPECT_NEAR(converted, 0.1f, 1e-7f);
}

TEST(conversions, at_their_boundaries)
{
    EXPECT_EQ(convert::db_to_gain(-130.0f), 0.0f);
    EXPECT_EQ(convert::db_to_gain(-1000.0f), 0.0f);
    EXPECT_EQ(convert::db_to_gain(std::nanf("")), 0.0f);
    EXPECT_GT(convert::db_to_gain(-129.9f), 0.0f);
    EXPECT_EQ(convert::db_to_gain(0.0f), 1.0f);
    EXPECT_NEAR(convert::db_to_gain(20.0f), 10.0f, 1e-5f);

    // The sign is turned round, so the silent limit sits at +130 instead of -130.
    EXPECT_EQ(convert::db_to_inverse_gain(130.0f), 0.0f);
    EXPECT_GT(convert::db_to_inverse_gain(129.9f), 0.0f);
    EXPECT_NEAR(convert::db_to_inverse_gain(-20.0f), 10.0f, 1e-5f);

    EXPECT_EQ(convert::note_to_hz(69.0f), 440.0f);
    EXPECT_NEAR(convert::note_to_hz(81.0f), 880.0f, 1e-3f);
    // 440 * 2^((-78.36 - 69) / 12) is about 0.08847, just under the limit; -78.34 gives about
    // 0.08857, just over.
    EXPECT_EQ(convert::note_to_hz(-78.36f), 0.0f) << "below 0.0885 Hz is 0 Hz";
    EXPECT_GT(convert::note_to_hz(-78.34f), 0.0f);

    // Truncates toward zero, so -1.5 gives -1. Out-of-range values saturate and NaN gives 0, where
    // a bare cast would be undefined behaviour.
    EXPECT_EQ(convert::to_index(2.9f), 2);
    EXPECT_EQ(convert::to_index(-1.5f), -1);
    EXPECT_EQ(convert::to_index(1e10f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(convert::to_index(-1e10f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(convert::to_index(std::nanf("")), 0);

    EXPECT_NEAR(convert::semitones_to_ratio(12.0), 2.0, 1e-12);
    EXPECT_EQ(convert::sixteenths_to_wholes(16.0f), 1.0f);
    // A beat at 120 lasts 500 ms and 500 / 16 = 31.25, so the unit is a sixteenth of a beat.
    EXPECT_NEAR(convert::tempo_sixteenths_to_ms(120.0), 31.25f, 1e-6f);
    EXPECT_TRUE(std::isnan(convert::tempo_sixteenths_to_ms(0.0))) << "no tempo, no sixteenth";
    EXPECT_NEAR(convert::ms_to_samples(48000.0f, 10.0f), 480.0f, 1e-3f);

    // The stage's sample period is a float.
    double const period = 1.0f / 48000.0f;
    auto const fast = convert::ducking_speed_to_coefficients(0.0f, 1.0f / 48000.0f);
    EXPECT_DOUBLE_EQ(fast.follower, std::exp(period / -0.0001));
    EXPECT_DOUBLE_EQ(fast.smoother, std::exp(period / -0.0251));
    auto const slow = convert::ducking_speed_to_coefficients(100.0f, 1.0f / 48000.0f);
    EXPECT_DOUBLE_EQ(slow.follower, std::exp(period / (-0.6 - 0.0001)));
    // From speed 0 to 100 the follower's time constant grows from 0.0001 to 0.6001 s while the
    // smoother's shrinks from 0.0251 to 0.0001 s. The subtraction stays written out because its
    // rounding can differ from a literal -0.0001.
    EXPECT_DOUBLE_EQ(slow.smoother, std::exp(period / (0.025 - 0.0251)));
}

} // namespace
