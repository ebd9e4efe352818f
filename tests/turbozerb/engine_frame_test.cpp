// The engine frame: which runner table reaches which slot, the fixed runner's conversions around the
// engine, the clock rate handed to the seven algorithms that take it, the output filter with its gain
// after the engine, and the engine variant over the 54 slots. A test-only identity engine stands in for
// the algorithms.

#include "turbozerb/engine.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;

// Passes its block through (or writes `force_left` into frame 0 when it is set) and records what it saw.
template <algorithm A, class M>
struct identity_engine {
    lfo_bank lfo;
    int calls = 0;
    std::uint64_t seen_count = 0;
    std::uint32_t seen_rate = 0;
    // Sticky: once a fixed block shows a non-zero frame past its count, no later block sets this
    // back to true. Float blocks leave it untouched.
    bool zeros_past_count = true;
    q27_frame first_q27{};
    // Zero means no override, so a zero output cannot be forced this way.
    q27 force_left = 0;
    output_filter filter;

    identity_engine() { filter.m0 = {1.0f, 1.0f}; } // y = G x

    // Both process overloads end up here. Float blocks record only the call and the count; the q27
    // branch also reads past the count, so the fixed runner has to hand over largest_engine_block
    // frames however small the count is. The first frame is copied before force_left overwrites
    // it, so first_q27 holds what the engine was given.
    template <class Frame>
    void record(Frame* frames, std::uint64_t count)
    {
        ++calls;
        seen_count = count;
        if constexpr (std::is_same_v<Frame, q27_frame>) {
            first_q27 = frames[0];
            for (std::uint64_t i = count; i < largest_engine_block; ++i)
                zeros_past_count = zeros_past_count && frames[i].left == 0 && frames[i].right == 0;
            if (force_left != 0)
                frames[0].left = force_left;
        }
    }
    template <class Frame>
    void process(Frame* frames, std::uint64_t count, param_streams const&, float const*)
    {
        record(frames, count);
    }
    // Differs from the overload above only by the trailing rate. The shorter one leaves seen_rate
    // at 0, which is how the tests tell that no rate was handed over.
    template <class Frame>
    void process(Frame* frames, std::uint64_t count, param_streams const&, float const*, std::uint32_t rate)
    {
        record(frames, count);
        seen_rate = rate;
    }
};

class turbozerb_engine_frame : public flushed {
protected:
    param_streams streams{};
    std::array<float, 2> tone{0.5f, 0.5f};
    std::array<float_frame, 32> frames{};

    // Points at the fixture's own members, so a runner's output lands in frames, and count must
    // not exceed its 32 entries.
    runner_context context(std::uint64_t count, std::uint32_t rate = 23400)
    {
        return {frames.data(), count, &streams, tone.data(), rate};
    }
};

// Passes each algorithm as a distinct type, so a visitor can read it back through
// decltype(a)::value and use it as a template argument. The comma fold visits them in index order.
template <std::uint32_t... I>
void for_each_algorithm(std::integer_sequence<std::uint32_t, I...>, auto&& visit)
{
    (visit(std::integral_constant<algorithm, static_cast<algorithm>(I)>{}), ...);
}

TEST_F(turbozerb_engine_frame, each_table_reaches_only_its_modes)
{
    for_each_algorithm(std::make_integer_sequence<std::uint32_t, algorithm_count>{}, [&](auto a) {
        constexpr algorithm A = decltype(a)::value;
        auto const slots = algorithm_slots<A, identity_engine>();
        identity_engine<A, fixed16> fixed;
        identity_engine<A, float16> half;
        identity_engine<A, float32> single;
        // Slots take the engine as void*, so both arrays must stay in mode order: 0 is fixed16, 1
        // is float16, 2 is float32.
        void* engines[3] = {&fixed, &half, &single};
        int* calls[3] = {&fixed.calls, &half.calls, &single.calls};
        for (std::uint32_t m = 0; m < 3; ++m) {
            // Refilled for each mode because the gain is applied in place. Both values are whole
            // q27 steps (0.25 is 2^25 of them), so the fixed path loses nothing and exact
            // comparison holds.
            frames.fill({0.25f, -0.5f});
            slots[m].run_fixed(context(32), engines[m]);
            EXPECT_EQ(*calls[m], m == 0 ? 1 : 0) << setup_of(A).name << " mode " << m;
            slots[m].run_float(context(32), engines[m]);
            // For mode 0 the single call came from run_fixed, so run_float must have left that
            // engine alone.
            EXPECT_EQ(*calls[m], 1) << setup_of(A).name << " mode " << m;
            // The engine passed the block through; the filter applied G once.
            EXPECT_EQ(frames[31].left, 0.25f * setup_of(A).output_gain) << setup_of(A).name;
            EXPECT_EQ(frames[31].right, -0.5f * setup_of(A).output_gain) << setup_of(A).name;
        }
        std::uint32_t const expected_rate = setup_of(A).takes_rate ? 23400 : 0;
        EXPECT_EQ(fixed.seen_rate, expected_rate) << setup_of(A).name;
        EXPECT_EQ(half.seen_rate, expected_rate) << setup_of(A).name;
        EXPECT_EQ(single.seen_rate, expected_rate) << setup_of(A).name;
    });
}

TEST_F(turbozerb_engine_frame, fixed_runner_converts_around_the_engine)
{
    struct case_ {
        float in;
        q27 seen;
        float out;
    };
    // Halves of a step go away from zero; the largest input converts back exactly.
    for (auto [in, seen, out] : {case_{0.99951171875f, 134152192, 0.99951171875f},
             case_{-0.99951171875f, -134152192, -0.99951171875f}, case_{0x1p-28f, 1, 0x1p-27f},
             case_{-0x1p-28f, -1, -0x1p-27f}, case_{0x1p-29f, 0, 0.0f}, case_{0.0f, 0, 0.0f}}) {
        identity_engine<algorithm::flutter_plate, fixed16> e; // G = 1
        frames.fill({7.0f, 7.0f});
        // The right channel carries the negated input, so each case checks that rounding is
        // symmetric about zero.
        frames[0] = {in, -in};
        run_engine_fixed<algorithm::flutter_plate>(context(5), e);
        EXPECT_EQ(e.first_q27.left, seen) << in;
        EXPECT_EQ(e.first_q27.right, -seen) << in;
        EXPECT_EQ(frames[0].left, out) << in;
        EXPECT_EQ(frames[0].right, -out) << in;
        // The caller's frames past the count hold 7.0f, so the zeros the engine sees there must
        // come from the runner.
        EXPECT_TRUE(e.zeros_past_count);
        EXPECT_EQ(e.seen_count, 5u);
        EXPECT_EQ(frames[5].left, 7.0f) << "frames past the count are left alone";
    }

    // 134217727 steps round to 1.0f on the way back.
    identity_engine<algorithm::abyss, fixed16> e;
    // 2^27 - 1 needs 27 significant bits and a float holds 24, so the nearest float is 2^27
    // itself.
    e.force_left = 134217727;
    run_engine_fixed<algorithm::abyss>(context(1), e);
    EXPECT_EQ(frames[0].left, 1.0f);
}

TEST_F(turbozerb_engine_frame, seven_algorithms_get_the_clock_rate)
{
    int with_rate = 0;
    for_each_algorithm(std::make_integer_sequence<std::uint32_t, algorithm_count>{}, [&](auto a) {
        constexpr algorithm A = decltype(a)::value;
        identity_engine<A, float32> e;
        // 32400 differs from both the context's default and the recorder's initial 0, so a match
        // proves the rate was passed through.
        run_engine_float<A>(context(8, 32400), e);
        with_rate += e.seen_rate == 32400;
    });
    EXPECT_EQ(with_rate, 7);
}

TEST_F(turbozerb_engine_frame, variant_sets_up_from_zero_and_ignores_unknown_indexes)
{
    engine_variant variant;
    EXPECT_EQ(variant.index(), engine_index(algorithm::ambience, float32::index));
    variant.emplace(engine_index(algorithm::vq_dre_a, fixed16::index));
    variant.lfo().phases = {9, 9, 9, 9};
    variant.filter().s1 = {3.0f, 3.0f};
    // Valid indexes end at 53. This call must keep the current engine along with the marks just
    // written into its state.
    variant.emplace(54);
    EXPECT_EQ(variant.index(), 39u);
    EXPECT_EQ(variant.lfo().phases, (std::array<std::uint32_t, 4>{9, 9, 9, 9}));

    // Choosing the index already held still rebuilds the engine, so phases and filter memory are
    // lost.
    variant.emplace(39);
    EXPECT_EQ(variant.lfo().phases, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(variant.filter().s1, (output_filter::pair{}));

    // The rate law is the slot's algorithm's, whatever the mode.
    for (std::uint32_t mode = 0; mode < 3; ++mode) {
        variant.emplace(engine_index(algorithm::ambience, mode));
        set_lfo_rates(variant, 1.0f, 1.0f / 23400.0f);
        // 0.63 Hz / 23400 Hz x 2^32 is about 115633.7, truncated. The other algorithm runs at 1 Hz
        // here, about 183545.6.
        EXPECT_EQ(variant.lfo().increments, (std::array<std::uint32_t, 4>{115633, 115633, 115633, 115633}));
        variant.emplace(engine_index(algorithm::vq_dre_a, mode));
        set_lfo_rates(variant, 1.0f, 1.0f / 23400.0f);
        EXPECT_EQ(variant.lfo().increments, (std::array<std::uint32_t, 4>{183545, 183545, 183545, 183545}));
    }
}

} // namespace
