#include "effects/oversampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qelm::oversampled;
using qelm::oversampled_amount_tag;
using qelm::plugin_context;
using qelm::xspan;

// Host whose answers a test can steer. The 128-frame block limit is the figure the raised block
// sizes are computed from, so the expectations in `check_choice` depend on it.
class host_context final : public plugin_context {
public:
    explicit host_context(std::uint32_t rate = 48000) : rate_(rate) {}
    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return 128; }
    qelm::play_state get_play_state() override { return {}; }
    void set_delay_compensation(std::uint32_t samples) override
    {
        reported = samples;
        ++reports;
    }
    std::uint32_t random_seed() override { return seed; }

    // Holds the last report only and starts at 0, so a 0 here can also mean that nothing was
    // reported; `reports` tells the two apart.
    std::uint32_t reported = 0;
    int reports = 0;
    std::uint32_t seed = 77;

private:
    std::uint32_t rate_;
};

// Passes its input through, optionally delayed by `delay` frames of its own rate (and then says so),
// and records what the wrapper showed it.
struct probe_fx {
    // Has to stay below 64, the length of `line`, and has to be set before the reset, which is
    // where the probe announces it.
    std::uint32_t delay = 0;
    std::uint32_t rate = 0;
    std::uint32_t max_block = 0;
    std::uint32_t seed = 0;
    // This and `largest_call` survive a reset, so they describe the probe's whole life and not
    // just the current setting.
    int resets = 0;
    unsigned largest_call = 0;
    std::size_t output_count = 0;
    float* first_output = nullptr;
    std::array<std::array<float, 64>, 2> line{};
    std::uint32_t at = 0;

    void reset(plugin_context& context)
    {
        rate = context.get_sample_rate();
        max_block = context.get_max_block_samples();
        seed = context.random_seed();
        ++resets;
        // Emptying the delay line keeps audio from before the reset out of the next stream.
        line = {};
        at = 0;
        // With no delay the probe reports nothing, and the test of "Off" relies on that when it
        // expects a report count of 0.
        if (delay != 0)
            context.set_delay_compensation(delay);
    }

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples)
    {
        largest_call = std::max(largest_call, samples);
        output_count = outs.size();
        first_output = outs[0];
        for (unsigned k = 0; k < samples; ++k) {
            for (std::size_t c = 0; c < 2; ++c) {
                float const x = ins[c][k];
                line[c][at] = x;
                // The new sample is stored before this read, so a delay of 0 returns the current
                // input. With `at` = 2 and `delay` = 5 the index is (2 + 64 - 5) % 64 = 61, the
                // slot written five frames earlier.
                outs[c][k] = line[c][(at + 64 - delay) % 64];
            }
            // Moves on only after both channels have used the same slot, which keeps them aligned.
            at = (at + 1) % 64;
        }
    }
};

using with_down = oversampled<probe_fx, std::true_type, float>;
using without_down = oversampled<probe_fx, std::false_type, float>;

// Both channels need equal length: `run` takes the frame count from `left` and reads `right` just
// as far.
struct stereo {
    std::vector<float> left, right;
};

// Runs the wrapper the way the mixer does: two inputs, eight outputs, `block` frames per call.
template <class W>
stereo run(W& w, stereo const& in, std::size_t block)
{
    std::size_t const n = in.left.size();
    stereo out{std::vector<float>(n), std::vector<float>(n)};
    // Scratch for outputs 2 to 7. Their contents are dropped, but each pointer handed over has to
    // have room for a full block.
    std::array<std::vector<float>, 6> extra;
    for (auto& e : extra)
        e.assign(std::max<std::size_t>(block, 1), 0.0f);
    for (std::size_t done = 0; done < n; done += block) {
        // The last call carries whatever remains: 700 frames in blocks of 300 go through as 300,
        // 300 and 100.
        auto const m = static_cast<unsigned>(std::min(block, n - done));
        float const* ins[2] = {in.left.data() + done, in.right.data() + done};
        float* outs[8] = {out.left.data() + done, out.right.data() + done};
        for (std::size_t i = 0; i < extra.size(); ++i)
            outs[2 + i] = extra[i].data();
        w.process(xspan<float*>(outs, 8), xspan<float const*>(ins, 2), m);
    }
    return out;
}

// Needs at least one frame. The right channel is inverted and at half level, so the two outputs
// can be told apart while their peaks still share an index.
stereo impulse(std::size_t n)
{
    stereo s{std::vector<float>(n), std::vector<float>(n)};
    s.left[0] = 1.0f;
    s.right[0] = -0.5f;
    return s;
}

// A fixed seed repeats the same samples, which lets two wrappers be compared on equal input. The
// channels take alternate draws and therefore differ.
stereo noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = d(gen);
        s.right[i] = d(gen);
    }
    return s;
}

// Compares magnitudes, since the right channel of `impulse` peaks downwards. Equal magnitudes give
// the earliest index, and an all-zero signal gives 0.
std::size_t loudest(std::vector<float> const& x)
{
    auto const it = std::max_element(x.begin(), x.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    return static_cast<std::size_t>(it - x.begin());
}

// Latency in host samples per named choice ("Off" first), with and without a down filter.
constexpr std::uint32_t down_latency[17] = {0, 31, 31, 31, 31, 127, 127, 127, 127, 4, 5, 5, 5, 6, 7, 7, 7};
// Entries 1 to 4, 5 to 8, 9 to 12 and 13 to 16 are four families, each running from 2x to 16x. In
// the first two the latency in host samples does not change with the factor.
constexpr std::uint32_t pick_latency[17] = {0, 16, 16, 16, 16, 64, 64, 64, 64, 3, 3, 3, 3, 3, 3, 3, 3};

// Checks one amount on a fresh wrapper, first at the host rate and then at the raised one. The
// table is taken as a reference to exactly 17 entries, so one of another length does not compile.
// `value` must not be negative, because it ends up as an index.
template <class W>
void check_choice(std::uint32_t rate, int value, std::uint32_t const (&latency)[17])
{
    SCOPED_TRACE(testing::Message() << "rate " << rate << ", value " << value << ", down " << W::down_filter);
    host_context host(rate);
    W w;
    w.reset(host);
    EXPECT_EQ(w.effect().rate, rate);
    EXPECT_EQ(w.effect().max_block, 128u);
    w.set(oversampled_amount_tag{}, value);
    // Amounts from 17 up fold back by 16 to find their table entry: 25 becomes 9, the low-latency
    // 2x, with 4 samples when there is a down filter.
    int const named = value >= 17 ? value - 16 : value;
    std::uint32_t const factor = 1u << w.common().choice().exponent;
    // The factor repeats every four choices. For 7, (7 - 1) % 4 + 1 = 3, hence 1 << 3 = 8x.
    EXPECT_EQ(factor, named == 0 ? 1u : 1u << ((named - 1) % 4 + 1));
    EXPECT_EQ(w.common().latency(), latency[named]);
    EXPECT_EQ(host.reported, latency[named]);
    EXPECT_EQ(w.effect().rate, rate * factor);
    EXPECT_EQ(w.effect().max_block, 128u * factor);

    // The raised block really is factor times the host block.
    (void)run(w, noise(128, 1), 128);
    // Equality also shows that a full host block reaches the effect in one call and not in slices:
    // at 16x that is 2048 frames.
    EXPECT_EQ(w.effect().largest_call, 128u * factor);
}

} // namespace

TEST(oversampling, every_value_maps_to_a_named_choice_and_unnamed_ones_repeat_one_to_thirteen)
{
    struct row {
        std::uint32_t exponent;
        bool quality, low_latency;
    };
    // "Off", "2x" .. "16x", the HQ four, the Low Lat four, the HQ Low Lat four.
    constexpr row named[17] = {
        {0, false, false}, {1, false, false}, {2, false, false}, {3, false, false}, {4, false, false},
        {1, true, false},  {2, true, false},  {3, true, false},  {4, true, false},  {1, false, true},
        {2, false, true},  {3, false, true},  {4, false, true},  {1, true, true},   {2, true, true},
        {3, true, true},   {4, true, true},
    };
    // Starts below zero to cover negative amounts, which count as "Off", and runs to 29, which
    // folds to 13.
    for (int v = -3; v < 30; ++v) {
        SCOPED_TRACE(v);
        int const expected_named = v <= 0 ? 0 : (v >= 17 ? v - 16 : v);
        EXPECT_EQ(qelm::named_oversampling_choice(v), expected_named);
        auto const c = qelm::oversampling_choice_of(v);
        auto const& e = named[expected_named];
        EXPECT_EQ(c.exponent, e.exponent);
        EXPECT_EQ(c.quality, e.quality);
        EXPECT_EQ(c.low_latency, e.low_latency);
    }
}

// Goes past 16 on purpose, so that the repeated amounts are checked for latency and rate as well
// as for their mapping.
TEST(oversampling, latency_rate_and_block_size_for_every_choice)
{
    for (std::uint32_t rate : {44100u, 48000u})
        for (int v = 0; v < 30; ++v) {
            check_choice<with_down>(rate, v, down_latency);
            check_choice<without_down>(rate, v, pick_latency);
        }
}

TEST(oversampling, effect_latency_is_padded_to_whole_host_samples)
{
    // `delay` and `pad` count frames at the raised rate, the two latencies count host samples. The
    // pad brings the delay up to a multiple of the factor. At 16x, 5 + 11 = 16 frames make 1 host
    // sample; at 8x, 9 + 7 = 16 make 2.
    struct case_t {
        int value;
        std::uint32_t delay, pad, latency_down, latency_pick;
    };
    case_t const cases[] = {
        {0, 5, 0, 5, 5},           // off: the effect's own latency
        {1, 5, 1, 3 + 31, 3 + 16}, // 2x: 6 / 2
        {2, 5, 3, 2 + 31, 2 + 16}, // 4x: 8 / 4
        {4, 5, 11, 1 + 31, 1 + 16},
        {2, 8, 0, 2 + 31, 2 + 16},
        {7, 9, 7, 2 + 127, 2 + 64},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << ", delay " << c.delay);
        host_context host;
        with_down a;
        without_down b;
        a.effect().delay = b.effect().delay = c.delay;
        a.reset(host);
        // Right after the reset oversampling is off, so the host hears the effect's own delay,
        // without pad or filter latency.
        EXPECT_EQ(host.reported, c.delay);
        a.set(oversampled_amount_tag{}, c.value);
        EXPECT_EQ(a.common().pad(), c.pad);
        EXPECT_EQ(a.common().latency(), c.latency_down);
        EXPECT_EQ(host.reported, c.latency_down);
        b.reset(host);
        b.set(oversampled_amount_tag{}, c.value);
        EXPECT_EQ(b.common().latency(), c.latency_pick);
        EXPECT_EQ(host.reported, c.latency_pick);

        // The impulse's peak lands where the latency says (linear-phase filters are symmetric about it).
        auto const ya = run(a, impulse(600), 128);
        EXPECT_EQ(loudest(ya.left), c.latency_down);
        EXPECT_EQ(loudest(ya.right), c.latency_down);
        auto const yb = run(b, impulse(600), 128);
        EXPECT_EQ(loudest(yb.left), c.latency_pick);
    }
}

// Runs the 16 named choices with an undelayed probe, so the peak position comes from the filters
// alone.
TEST(oversampling, impulse_arrives_at_the_reported_latency)
{
    for (std::uint32_t rate : {44100u, 48000u})
        for (int v = 1; v <= 16; ++v) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << ", value " << v);
            host_context host(rate);
            with_down a;
            without_down b;
            a.reset(host);
            b.reset(host);
            a.set(oversampled_amount_tag{}, v);
            b.set(oversampled_amount_tag{}, v);
            auto const ya = run(a, impulse(600), 128);
            auto const yb = run(b, impulse(600), 128);
            std::size_t const peak_a = loudest(ya.left);
            std::size_t const peak_b = loudest(yb.left);
            if (!a.common().choice().low_latency) {
                EXPECT_EQ(peak_a, down_latency[v]);
                EXPECT_EQ(peak_b, pick_latency[v]);
            } else {
                // Minimum phase: the reported latency is the peak rounded down, never later than it.
                EXPECT_GE(peak_a, std::size_t{down_latency[v]});
                EXPECT_LE(peak_a, std::size_t{down_latency[v]} + 1);
                EXPECT_GE(peak_b, std::size_t{pick_latency[v]});
                EXPECT_LE(peak_b, std::size_t{pick_latency[v]} + 1);
            }
            // Both channels pass through the same filters, so scaling by -0.5 must not move the
            // peak.
            EXPECT_EQ(loudest(ya.right), peak_a);
        }
}

TEST(oversampling, low_sine_passes_at_unit_gain)
{
    constexpr std::size_t n = 4096;
    for (std::uint32_t rate : {44100u, 48000u})
        for (double hz : {100.0, 1000.0, 5000.0})
            for (int v = 0; v <= 16; ++v) {
                SCOPED_TRACE(testing::Message() << "rate " << rate << ", " << hz << " Hz, value " << v);
                stereo in{std::vector<float>(n), std::vector<float>(n)};
                double const w = 2.0 * std::numbers::pi * hz / rate;
                for (std::size_t i = 0; i < n; ++i)
                    in.left[i] = in.right[i] = static_cast<float>(0.5 * std::sin(w * static_cast<double>(i)));
                // Combining the sine and cosine parts makes the result independent of phase, so
                // the latency need not be known. Starting at frame 2048 leaves out the onset, far
                // beyond the largest latency of 127.
                auto gain = [&](std::vector<float> const& y) {
                    // Least-squares fit of a sine and a cosine over the settled second half.
                    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
                    for (std::size_t i = n / 2; i < n; ++i) {
                        double const s = std::sin(w * static_cast<double>(i));
                        double const c = std::cos(w * static_cast<double>(i));
                        ss += s * s;
                        sc += s * c;
                        cc += c * c;
                        ys += y[i] * s;
                        yc += y[i] * c;
                    }
                    // The cross term has to stay in, because the window seldom holds whole
                    // periods: 100 Hz at 48000 has 480 samples per period, so 2048 samples cover
                    // about 4.27.
                    double const det = ss * cc - sc * sc;
                    double const a = (ys * cc - yc * sc) / det;
                    double const b = (yc * ss - ys * sc) / det;
                    // Divides by the input amplitude of 0.5, so that unit gain reads as 1.
                    return std::hypot(a, b) / 0.5;
                };
                host_context host(rate);
                with_down a;
                without_down b;
                a.reset(host);
                b.reset(host);
                a.set(oversampled_amount_tag{}, v);
                b.set(oversampled_amount_tag{}, v);
                EXPECT_NEAR(gain(run(a, in, 128).left), 1.0, 1e-4);
                EXPECT_NEAR(gain(run(b, in, 128).right), 1.0, 1e-4);
            }
}

// The samples are compared for exact equality, so how the stream is cut into calls may not change
// even a rounding.
TEST(oversampling, any_block_size_gives_the_same_stream)
{
    // 300 exceeds the context's 128-frame limit, which the wrapper must take in pieces.
    for (int v : {1, 6, 11, 16, 20}) {
        // A delay of 5 is no multiple of any factor used here, so a pad is in play too and its
        // history has to carry over from call to call.
        for (std::uint32_t delay : {0u, 5u}) {
            SCOPED_TRACE(testing::Message() << "value " << v << ", delay " << delay);
            auto const in = noise(700, 7);
            // Takes the wrapper by value, so each stream starts from a newly built one with
            // nothing left from the previous block size.
            auto stream = [&](auto w, std::size_t block) {
                host_context host;
                w.effect().delay = delay;
                w.reset(host);
                w.set(oversampled_amount_tag{}, v);
                return run(w, in, block);
            };
            auto const ref_a = stream(with_down{}, 128);
            auto const ref_b = stream(without_down{}, 128);
            for (std::size_t block : {1u, 17u, 300u}) {
                SCOPED_TRACE(block);
                auto const a = stream(with_down{}, block);
                auto const b = stream(without_down{}, block);
                EXPECT_EQ(a.left, ref_a.left);
                EXPECT_EQ(a.right, ref_a.right);
                EXPECT_EQ(b.left, ref_b.left);
                EXPECT_EQ(b.right, ref_b.right);
            }
        }
    }
}

TEST(oversampling, silence_stays_exact_silence_and_nothing_becomes_subnormal)
{
    auto check = [](auto& w, int v) {
        SCOPED_TRACE(testing::Message() << "value " << v << ", down " << w.down_filter);
        host_context host;
        w.reset(host);
        w.set(oversampled_amount_tag{}, v);
        // Running silence first shows that the filters produce nothing on their own. The impulse
        // below then goes through the same wrapper without a reset.
        auto const quiet = run(w, stereo{std::vector<float>(384), std::vector<float>(384)}, 128);
        EXPECT_TRUE(std::all_of(quiet.left.begin(), quiet.left.end(), [](float x) { return x == 0.0f; }));
        EXPECT_TRUE(std::all_of(quiet.right.begin(), quiet.right.end(), [](float x) { return x == 0.0f; }));

        // An impulse then silence, without flush-to-zero: every sample normal or zero, and the tail ends
        // in exact zeros once the filters have emptied.
        auto const y = run(w, impulse(1024), 128);
        for (auto const* ch : {&y.left, &y.right}) {
            for (float x : *ch) {
                // A failed assertion leaves only this lambda, so the remaining choices are still
                // checked.
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL);
            }
            // The longest designs have 128 << exponent taps, which last 128 host samples at the
            // raised rate. Even an up and a down pass in a row are over well before frame 512.
            EXPECT_TRUE(std::all_of(ch->begin() + 512, ch->end(), [](float x) { return x == 0.0f; }));
        }
    };
    for (int v = 0; v <= 16; ++v) {
        with_down a;
        without_down b;
        check(a, v);
        check(b, v);
    }
}

TEST(oversampling, off_hands_the_callers_spans_to_the_effect)
{
    host_context host;
    with_down w;
    w.reset(host);
    w.set(oversampled_amount_tag{}, 0);
    auto const in = noise(100, 3);
    auto const out = run(w, in, 100);
    // With oversampling off, all eight outputs of the caller reach the effect and the samples come
    // back unchanged.
    EXPECT_EQ(w.effect().output_count, 8u);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
    // Must come before the next amount is set, since turning oversampling on reports a latency.
    // Neither the reset nor choosing "Off" while already off may do so.
    EXPECT_EQ(host.reports, 0);

    w.set(oversampled_amount_tag{}, 2);
    (void)run(w, in, 100);
    // Once oversampling is on, the effect is given just the two channels that get filtered.
    EXPECT_EQ(w.effect().output_count, 2u);
}

TEST(oversampling, amount_changes_reset_the_effect_only_when_the_choice_differs)
{
    struct step {
        int value;
        int resets;              // effect resets so far, the first from the wrapper's own reset
        std::uint32_t latency;   // reported to the host
    };
    // The rows build on one another, so their order matters. The first expects 2 resets: one from
    // the wrapper's own reset, one from leaving "Off". Later the count rises only when the folded
    // choice is new, so 25 after 9 adds nothing.
    step const steps[] = {
        {1, 2, 31},  {1, 2, 31},   {17, 2, 31}, // "2x" again, also spelled as an unnamed value
        {5, 3, 127},                            // "2x HQ": same factor, other filters
        {9, 4, 4},   {25, 4, 4},   {10, 5, 5},  {0, 6, 0}, {0, 6, 0},
    };
    host_context host;
    with_down w;
    w.reset(host);
    for (auto const& s : steps) {
        SCOPED_TRACE(s.value);
        w.set(oversampled_amount_tag{}, s.value);
        EXPECT_EQ(w.effect().resets, s.resets);
        EXPECT_EQ(host.reported, s.latency);
    }

    // A reset turns oversampling off; the next delivery of the amount brings it back.
    w.set(oversampled_amount_tag{}, 3);
    w.reset(host);
    EXPECT_EQ(w.common().choice().exponent, 0u);
    EXPECT_EQ(w.effect().rate, 48000u);
    // The same amount as before the reset has to take effect again; it must not be skipped as
    // unchanged.
    w.set(oversampled_amount_tag{}, 3);
    EXPECT_EQ(w.effect().rate, 8u * 48000u);
    EXPECT_EQ(host.reported, 31u);
}

// A probe that keeps its running state over a new amount, as a gate does.
struct continuing_fx : probe_fx {
    int rate_changes = 0;
    // The wrapper calls this in place of `reset` when a new amount changes the rate. It leaves
    // `line`, `at` and `resets` alone, so the running state carries on.
    void change_rate(plugin_context& context)
    {
        rate = context.get_sample_rate();
        seed = context.random_seed();
        ++rate_changes;
    }
};

TEST(oversampling, the_effect_draws_from_the_hosts_seed_and_one_that_can_changes_its_rate_without_a_reset)
{
    host_context host;
    with_down w;
    w.reset(host);
    EXPECT_EQ(w.effect().seed, 77u);
    // Changing the seed between the two calls shows that it is fetched from the host again and not
    // kept from the first reset.
    host.seed = 78;
    w.set(oversampled_amount_tag{}, 3);
    EXPECT_EQ(w.effect().seed, 78u) << "the reset at the new rate seeds as the host's context";

    oversampled<continuing_fx, std::true_type, float> c;
    c.reset(host);
    c.set(oversampled_amount_tag{}, 3);
    // The one reset is the wrapper's own; the new amount went through `change_rate` instead.
    EXPECT_EQ(c.effect().resets, 1);
    EXPECT_EQ(c.effect().rate_changes, 1);
    EXPECT_EQ(c.effect().rate, 8u * 48000u);
    EXPECT_EQ(c.effect().seed, 78u);
    c.reset(host); // a host's reset is a reset, at the host rate
    EXPECT_EQ(c.effect().resets, 2);
    EXPECT_EQ(c.effect().rate, 48000u);
}

TEST(oversampling, returning_to_an_amount_starts_from_empty_filters)
{
    // Switching away and back must sound exactly like a wrapper that chose the amount first.
    for (int v : {1, 8, 13}) {
        SCOPED_TRACE(v);
        auto fresh = [&](auto w) {
            host_context host;
            w.reset(host);
            w.set(oversampled_amount_tag{}, v);
            return run(w, impulse(400), 128);
        };
        // Plays noise through the amount under test and then through another one, so that several
        // filter histories hold leftovers before the return to `v`.
        auto revisited = [&](auto w) {
            host_context host;
            w.reset(host);
            w.set(oversampled_amount_tag{}, v);
            (void)run(w, noise(300, 5), 128);
            w.set(oversampled_amount_tag{}, 2);
            (void)run(w, noise(300, 6), 128);
            w.reset(host); // keeps the built filters; their histories must still be emptied
            w.set(oversampled_amount_tag{}, v);
            return run(w, impulse(400), 128);
        };
        // Exact equality, so even a trace of the earlier noise in a filter or in the effect would
        // fail the test.
        EXPECT_EQ(revisited(with_down{}).left, fresh(with_down{}).left);
        EXPECT_EQ(revisited(without_down{}).right, fresh(without_down{}).right);
    }
}

TEST(oversampling, cached_designs_equal_fresh_ones)
{
    struct key {
        std::uint32_t exponent;
        bool quality, low_latency, rate_44100, down;
    };
    key const keys[] = {
        {1, false, false, false, true}, {4, false, false, true, true}, {2, true, false, false, false},
        {1, false, true, false, true},  {3, true, true, true, false},  {4, true, true, false, true},
    };
    for (auto const& k : keys) {
        SCOPED_TRACE(testing::Message() << k.exponent << k.quality << k.low_latency << k.rate_44100 << k.down);
        auto const& cached = qelm::cached_oversampling_design(k.exponent, k.quality, k.low_latency, k.rate_44100, k.down);
        auto const fresh = qelm::design_oversampling_filters(k.exponent, k.quality, k.low_latency, k.rate_44100, k.down);
        // Comparing addresses shows that a second request returns the stored design and does not
        // build another.
        EXPECT_EQ(&cached, &qelm::cached_oversampling_design(k.exponent, k.quality, k.low_latency, k.rate_44100, k.down));
        EXPECT_EQ(cached.latency, fresh.latency);
        // The length grows with the factor, so the span in host samples stays the same: 32 << 1 =
        // 64 taps at 2x, 128 << 4 = 2048 at 16x with HQ.
        EXPECT_EQ(cached.taps.size(), std::size_t{k.quality ? 128u : 32u} << k.exponent);
        // Comparing bit patterns is stricter than comparing floats, as it tells 0.0 from -0.0.
        // Passing both end iterators makes differing lengths fail as well.
        EXPECT_TRUE(std::equal(cached.taps.begin(), cached.taps.end(), fresh.taps.begin(), fresh.taps.end(),
            [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); }));
    }
}
