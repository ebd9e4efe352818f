// A line resized inside memory it already holds (reserved ahead, or left from a longer size) must
// carry on exactly as one resized into a fresh allocation: the same outputs, bit for bit, for every
// growing, shrinking and repeated size, and for the lines that start cleared.

#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/comb.h"
#include "effects/dragonfly/fv3/delay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// Distinct values, so that a sample read from a wrong place shows.
std::vector<float> ramp(std::size_t n, float from)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = from + 0.25f * static_cast<float>(i) + 1.0f / static_cast<float>(i + 3);
    return x;
}

// Sizes after a start of 5 with 7 samples in: growing, shrinking past the start, the same again, to 1,
// growing back; then lines left empty by size 0 where the block allows it.
constexpr long size_sequence[] = {9, 9, 4, 1, 13, 6, 6, 16, 2};

// Runs the same sequence on a line that reserved room for the largest size first and on one that did
// not, feeding each the same samples between resizes; every output must agree bit for bit.
template <class Line, class Setup, class Resize, class Step>
void expect_same_outputs(Setup setup, Resize resize, Step step, char const* what)
{
    Line reserved, fresh;
    setup(reserved, true);
    setup(fresh, false);
    std::vector<float> from_reserved, from_fresh;
    auto const feed = [&](std::vector<float> const& x) {
        for (float v : x) {
            from_reserved.push_back(step(reserved, v));
            from_fresh.push_back(step(fresh, v));
        }
    };
    feed(ramp(7, 1.0f));
    float start = 10.0f;
    for (long size : size_sequence) {
        resize(reserved, size);
        resize(fresh, size);
        feed(ramp(static_cast<std::size_t>(size) + 3, start));
        start += 10.0f;
    }
    ASSERT_EQ(from_reserved.size(), from_fresh.size());
    for (std::size_t i = 0; i < from_fresh.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(from_reserved[i]), std::bit_cast<std::uint32_t>(from_fresh[i]))
            << what << ", output " << i;
}

TEST(fv3_line_memory, single_lines_carry_over_in_place_as_into_fresh_memory)
{
    expect_same_outputs<fv3::delay_f>(
        [](fv3::delay_f& d, bool reserve) {
            d.setsize(5);
            if (reserve)
                d.reserve(16);
        },
        [](fv3::delay_f& d, long n) { d.setsize(n); }, [](fv3::delay_f& d, float x) { return d.process(x); }, "delay");
    // A line removed by size 0 and given a size again starts cleared.
    expect_same_outputs<fv3::delay_f>(
        [](fv3::delay_f& d, bool reserve) {
            d.setsize(5);
            if (reserve)
                d.reserve(16);
        },
        [](fv3::delay_f& d, long n) { d.setsize(n % 3 == 0 ? 0 : n); },
        [](fv3::delay_f& d, float x) { return d.process(x); }, "delay through size 0");
    expect_same_outputs<fv3::allpass_f>(
        [](fv3::allpass_f& a, bool reserve) {
            a.setsize(5);
            a.setfeedback(0.55f);
            if (reserve)
                a.reserve(16);
        },
        [](fv3::allpass_f& a, long n) { a.setsize(n); }, [](fv3::allpass_f& a, float x) { return a.process(x); },
        "allpass");
    expect_same_outputs<fv3::comb_f>(
        [](fv3::comb_f& c, bool reserve) {
            c.setsize(5);
            c.setfeedback(0.7f);
            c.setdamp(0.3f);
            if (reserve)
                c.reserve(16);
        },
        [](fv3::comb_f& c, long n) { c.setsize(n); }, [](fv3::comb_f& c, float x) { return c.process(x); }, "comb");
}

TEST(fv3_line_memory, tap_lines_keep_their_newest_samples_in_place)
{
    auto const taps = [](fv3::delayline_f& line, float x) {
        line.process(x);
        // The newest and the oldest sample the line holds, and one between.
        return line.tap(0) + 2.0f * line.tap(line.getsize() / 2) + 4.0f * line.tap(line.getsize() - 1);
    };
    expect_same_outputs<fv3::delayline_f>(
        [](fv3::delayline_f& line, bool reserve) {
            line.setsize(5);
            if (reserve)
                line.reserve(16);
        },
        [](fv3::delayline_f& line, long n) { line.setsize(n); }, taps, "delayline");
}

TEST(fv3_line_memory, lines_that_start_cleared_start_cleared_in_place)
{
    expect_same_outputs<fv3::allpassm_f>(
        [](fv3::allpassm_f& a, bool reserve) {
            a.setsize(5, 2);
            a.setfeedback(-0.4f);
            if (reserve)
                a.reserve(16, 2);
        },
        [](fv3::allpassm_f& a, long n) { a.setsize(n, 2); },
        [](fv3::allpassm_f& a, float x) { return a.process(x, 0.3f); }, "modulated allpass");
    expect_same_outputs<fv3::allpass2_f>(
        [](fv3::allpass2_f& a, bool reserve) {
            a.setsize(5, 3);
            a.setfeedback1(0.5f);
            a.setfeedback2(-0.3f);
            if (reserve)
                a.reserve(16, 18);
        },
        [](fv3::allpass2_f& a, long n) { a.setsize(n, n + 2); },
        [](fv3::allpass2_f& a, float x) { return a.process(x); }, "two-stage allpass");
    expect_same_outputs<fv3::allpass3_f>(
        [](fv3::allpass3_f& a, bool reserve) {
            a.setsize(5, 1, 4, 3);
            a.setfeedback1(0.4f);
            a.setfeedback2(-0.5f);
            a.setfeedback3(0.6f);
            if (reserve)
                a.reserve(16, 1, 17, 18);
        },
        [](fv3::allpass3_f& a, long n) { a.setsize(n, 1, n + 1, n + 2); },
        [](fv3::allpass3_f& a, float x) { return a.process(x, -0.2f); }, "three-stage allpass");
}

} // namespace
