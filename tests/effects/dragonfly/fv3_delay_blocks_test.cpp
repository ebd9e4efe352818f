/*
 * Tests the building blocks of the reverb one by one: plain and modulated delays, all-passes and
 * combs, nested all-passes and the tapped delay line. Most tests feed an impulse or a ramp sample
 * by sample and compare the output with the closed formula of the block. The others cover
 * resizing, which has its own rules for each kind of block: what happens to the samples inside,
 * which sizes are ignored, and what is left when memory runs out.
 */
#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/comb.h"
#include "effects/dragonfly/fv3/delay.h"
#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

// Output i answers input i. The block keeps its state, so a second call goes on where the first
// one stopped.
template <class Block, class... Extra>
std::vector<float> feed(Block& block, std::vector<float> const& x, Extra... extra)
{
    std::vector<float> y;
    for (float v : x)
        y.push_back(block.process(v, extra...));
    return y;
}

std::vector<float> impulse(std::size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

TEST(fv3_delay, a_resize_carries_what_the_old_line_would_still_put_out)
{
    struct resize_case {
        long to;
        std::vector<float> expected; // after 1, 2, 3 went into a line of 3, then 7, 8, ...
    };
    // After 1, 2, 3 a line of 3 still owes these three samples. Growing to 5 puts two zeros ahead
    // of them; shrinking to 2 drops the oldest, so 2 and 3 come out and then the new input.
    for (auto const& c : {
             resize_case{5, {0, 0, 1, 2, 3, 7, 8}},
             resize_case{2, {2, 3, 7, 8, 9, 10, 11}},
             resize_case{3, {1, 2, 3, 7, 8, 9, 10}},
             resize_case{0, {7, 8, 9, 10, 11, 12, 13}}, // no line: straight through
             resize_case{-4, {1, 2, 3, 7, 8, 9, 10}},  // ignored
         }) {
        fv3::delay_f d;
        d.setsize(3);
        EXPECT_EQ(feed(d, {1, 2, 3}), (std::vector<float>{0, 0, 0}));
        d.setsize(c.to);
        EXPECT_EQ(feed(d, {7, 8, 9, 10, 11, 12, 13}), c.expected) << "resized to " << c.to;
    }
}

TEST(fv3_delay, peek_shows_the_next_output_and_an_empty_line_passes_its_input)
{
    fv3::delay_f d;
    EXPECT_EQ(d.process(0.25f), 0.25f);
    d.setsize(2);
    d.process(4.0f);
    d.process(5.0f);
    // Peeking does not advance the line: the next process() returns the same 4.
    EXPECT_EQ(d.peek(), 4.0f);
    EXPECT_EQ(d.process(6.0f), 4.0f);
}

TEST(fv3_allpass, impulse_responses_follow_the_schroeder_laws)
{
    float const g = 0.6f;
    long const n = 5;
    fv3::allpass_f a;
    a.setsize(n);
    a.setfeedback(g);
    // The response is -g at once, 1 - g^2 after n samples and g times the previous echo every n
    // samples after that. With g = 0.6 that is -0.6, 0.64, 0.384 and 0.2304, with zeros in
    // between.
    auto const y = feed(a, impulse(3 * n + 1));
    EXPECT_FLOAT_EQ(y[0], -g);
    EXPECT_FLOAT_EQ(y[n], 1.0f - g * g);
    EXPECT_FLOAT_EQ(y[2 * n], g * (1.0f - g * g));
    EXPECT_FLOAT_EQ(y[3 * n], g * g * (1.0f - g * g));
    EXPECT_EQ(y[1], 0.0f);

    fv3::allpass_f m;
    m.setsize(n);
    m.setfeedback(g);
    std::vector<float> ym;
    for (float x : impulse(2 * n + 1))
        ym.push_back(m.process_minus_input(x));
    // This variant puts out the bare loop of the line minus the input: -1 for the impulse itself,
    // then the echoes 1 and g without the factor 1 - g^2.
    EXPECT_FLOAT_EQ(ym[0], -1.0f);
    EXPECT_FLOAT_EQ(ym[n], 1.0f);
    EXPECT_FLOAT_EQ(ym[2 * n], g);
}

TEST(fv3_allpass, a_resize_to_the_same_length_scales_the_line_by_one_minus_g_squared)
{
    float const g = 0.5f;
    fv3::allpass_f a;
    a.setsize(4);
    a.setfeedback(g);
    a.process(1.0f); // the line holds 1 now
    // Setting the length it already has is not a no-op, so callers must not repeat it while sound
    // is in the line. Here 1 - g^2 is 0.75 and the echo falls from 0.75 to 0.5625.
    a.setsize(4);
    // One sample went in before this call, so the echo due after 4 samples appears at index 3.
    auto const y = feed(a, std::vector<float>(4, 0.0f));
    // Unresized it would put out 1 - g^2 here; the resize scales that once more.
    EXPECT_FLOAT_EQ(y[3], (1.0f - g * g) * (1.0f - g * g));
}

TEST(fv3_comb, feedback_and_feedforward_impulse_responses)
{
    long const n = 3;
    fv3::comb_f c;
    c.setsize(n);
    c.setfeedback(0.5f);
    c.setdamp(0.0f);
    // The first echo passes at full level and each further round is multiplied by the feedback: 1,
    // 0.5, 0.25.
    auto const y = feed(c, impulse(3 * n + 1));
    EXPECT_EQ(y[n], 1.0f);
    EXPECT_EQ(y[2 * n], 0.5f);
    EXPECT_EQ(y[3 * n], 0.25f);

    fv3::comb_f held; // damp 1: the loop repeats only its first (still zero) value
    held.setsize(n);
    held.setfeedback(0.5f);
    held.setdamp(1.0f);
    auto const h = feed(held, impulse(3 * n + 1));
    EXPECT_EQ(h[n], 1.0f);
    EXPECT_EQ(h[2 * n], 0.0f);

    fv3::comb_f f;
    f.setsize(n);
    // In process_feedforward() the same coefficient scales the delayed input that is added to the
    // current one, so there is a single echo and no loop.
    f.setfeedback(-0.75f);
    std::vector<float> yf;
    for (float x : impulse(n + 1))
        yf.push_back(f.process_feedforward(x));
    EXPECT_EQ(yf[0], 1.0f);
    EXPECT_EQ(yf[n], -0.75f);
}

TEST(fv3_modulated, setsize_clamps_the_modulation_and_ignores_empty_sizes)
{
    struct size_case {
        long size, modulation, total, kept_modulation;
    };
    // The modulation is held between 0 and the size, and the line is as long as both together: -5
    // becomes 0, 300 becomes 100 for a total of 200, and 7 stays for a total of 107.
    for (auto const& c : {size_case{100, -5, 100, 0}, size_case{100, 300, 200, 100}, size_case{100, 7, 107, 7}}) {
        fv3::allpassm_f a;
        a.setsize(c.size, c.modulation);
        EXPECT_EQ(a.getsize(), c.total);
        EXPECT_EQ(a.getmodulationsize(), c.kept_modulation);
        EXPECT_EQ(a.getdelaysize(), c.size);
        fv3::delaym_f d;
        d.setsize(c.size, c.modulation);
        EXPECT_EQ(d.getsize(), c.total);
        fv3::combm_f m;
        m.setsize(c.size, c.modulation);
        EXPECT_EQ(m.getsize(), c.total);
        EXPECT_EQ(m.getdelaysize(), c.size);
    }
    fv3::allpassm_f a;
    a.setsize(10, 2);
    // Neither a size of 0 nor a negative one changes anything, so the line keeps its 10 + 2
    // samples.
    a.setsize(0, 2);
    a.setsize(-3);
    EXPECT_EQ(a.getsize(), 12);
}

TEST(fv3_modulated, at_rest_the_read_is_exactly_the_delay_size_old)
{
    long const n = 7;
    for (long modulation : {1L, 3L}) {
        fv3::delaym_f d;
        d.setsize(n, modulation);
        std::vector<float> out;
        for (int k = 0; k < 3 * static_cast<int>(n); ++k) {
            out.push_back(d.output()); // read during the previous sample
            d.process(static_cast<float>(k + 1), 0.0f);
        }
        // Input j is j + 1, and out[k] was read while input k - 1 was processed; n samples before
        // that the input was k - n. The first input is due at k = n + 1 = 8, hence the start of
        // the loop.
        for (int k = static_cast<int>(n) + 1; k < 3 * static_cast<int>(n); ++k)
            EXPECT_NEAR(out[static_cast<std::size_t>(k)], static_cast<float>(k - n), 1e-4f) << k;

        // The modulated all-pass at rest is the plain one on the same delay.
        fv3::allpassm_f m;
        // A modulation value of 0 must read at the plain delay whatever room was reserved for the
        // swing.
        m.setsize(n, modulation);
        m.setfeedback(0.5f);
        fv3::allpass_f plain;
        plain.setsize(n);
        plain.setfeedback(0.5f);
        for (float x : impulse(4 * n))
            EXPECT_NEAR(m.process(x, 0.0f), plain.process(x), 1e-6f);
    }
    fv3::allpassm_f empty;
    EXPECT_EQ(empty.process(0.3f, 0.5f), 0.3f);
}

TEST(fv3_modulated, the_swing_of_the_read_follows_the_modulation_value)
{
    long const n = 20, modulation = 4;
    for (float m : {-1.0f, -0.5f, 0.5f}) {
        fv3::delaym_f d;
        d.setsize(n, modulation);
        std::vector<float> out;
        for (int k = 0; k < 80; ++k) {
            out.push_back(d.output());
            d.process(static_cast<float>(k), m);
        }
        // A ramp read d samples late reads k - 1 - d at sample k (the output lags one sample).
        float const delay = static_cast<float>(n) + m * static_cast<float>(modulation);
        // For m = -1 the delay is 20 - 4 = 16, so sample 60 reads 43; for m = 0.5 it is 22 and
        // reads 37. By then the ramp fills the whole line.
        EXPECT_NEAR(out[60], 60.0f - 1.0f - delay, 1e-3f) << m;
    }
}

// Energy in equals energy out: the nested sections stay all-passes whatever their coefficients.
template <class Process>
double energy_of_impulse_response(Process&& process, std::size_t n)
{
    // An all-pass has gain 1 at every frequency, so by Parseval's theorem the squares of its
    // impulse response add up to 1. n must be large enough for the cut-off tail to be negligible.
    double e = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double const y = process(k == 0 ? 1.0f : 0.0f);
        e += y * y;
    }
    return e;
}

TEST(fv3_nested_allpass, two_and_three_stages_keep_the_energy_of_an_impulse)
{
    fv3::allpass2_f two;
    two.setsize(7, 13);
    two.setfeedback1(0.5f);
    two.setfeedback2(-0.6f);
    EXPECT_NEAR(energy_of_impulse_response([&](float x) { return two.process(x); }, 20000), 1.0, 1e-5);

    fv3::allpass3_f three;
    three.setsize(11, 0, 17, 23);
    three.setfeedback1(0.4f);
    three.setfeedback2(-0.5f);
    three.setfeedback3(0.6f);
    EXPECT_NEAR(energy_of_impulse_response([&](float x) { return three.process(x, 0.0f); }, 40000), 1.0, 1e-5);
}

TEST(fv3_nested_allpass, a_failed_resize_leaves_no_lines_and_mute_then_does_nothing)
{
    fv3::allpass3_f three;
    three.setsize(11, 2, 17, 23);
    {
        failing_array_new::scope failing(1); // the second line cannot be had
        EXPECT_THROW(three.setsize(30, 2, 40, 50), std::bad_alloc);
    }
    // One array had been allocated when the second failed. The block keeps neither that one nor
    // its old lines, so it never runs with a mixture of sizes.
    EXPECT_FALSE(three.has_lines());
    // These two calls have no check of their own; they must simply get by without lines.
    three.mute();
    three.free();

    fv3::allpass2_f two;
    two.setsize(5, 6);
    {
        failing_array_new::scope failing(0);
        EXPECT_THROW(two.setsize(8, 9), std::bad_alloc);
    }
    EXPECT_FALSE(two.has_lines());
}

TEST(fv3_blocks, a_failed_single_line_resize_leaves_the_block_as_it_was)
{
    fv3::delay_f d;
    d.setsize(2);
    d.process(1.0f);
    {
        failing_array_new::scope failing(0);
        EXPECT_THROW(d.setsize(1L << 40), std::bad_alloc);
    }
    // Unlike the nested sections, a single line gives up its old memory only once the new one is
    // there. The 1 that went into the line of 2 still comes out on the second call after the
    // failure.
    EXPECT_EQ(d.getsize(), 2);
    EXPECT_EQ(d.process(0.0f), 0.0f);
    EXPECT_EQ(d.process(0.0f), 1.0f);
}

TEST(fv3_delayline, taps_read_back_from_the_newest_sample)
{
    fv3::delayline_f line;
    line.setsize(5);
    std::vector<float> results;
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        results.push_back(line.process(x));
    // A line of 5 returns the first input on the sixth call. The taps count backwards from the
    // newest sample, so tap(4) is the oldest one held.
    EXPECT_EQ(results, (std::vector<float>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(line.tap(0), 6.0f);
    EXPECT_EQ(line.tap(1), 5.0f);
    EXPECT_EQ(line.tap(4), 2.0f);

    line.setsize(7); // raw copy, newest first, after two zeros
    line.process(7.0f);
    EXPECT_EQ(line.tap(0), 7.0f);
    // Without the resize this tap would show the 6 written just before; taps do not reach back
    // correctly across a change of size.
    EXPECT_EQ(line.tap(1), 0.0f);

    line.mute();
    EXPECT_EQ(line.tap(3), 0.0f);
}

TEST(fv3_delayline, milliseconds_to_samples_and_primes)
{
    struct prime_case {
        float ms;
        bool prime;
        long samples;
    };
    fv3::delayline_f line;
    line.setSampleRate(48000.0f);
    // In prime mode the count goes up to the next prime unless it is one already: 480 becomes 487,
    // while 2 stays. A length of 0 becomes 1, although 1 is not a prime.
    for (auto const& c : {prime_case{10, false, 480}, prime_case{10, true, 487}, prime_case{0, false, 0},
                          prime_case{0, true, 1}, prime_case{2.0f / 48.0f, true, 2}}) {
        line.setPrimeMode(c.prime);
        EXPECT_EQ(line.p_(c.ms), c.samples) << c.ms << " ms, prime " << c.prime;
    }
}

} // namespace
