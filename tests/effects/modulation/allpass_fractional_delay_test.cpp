// The fractional all-pass delay: its coefficient and low-frequency delay in every layout (through the
// ring's wrap), the re-run walk on a jump of 50 samples in either direction against the interpolator's
// law, the change threshold and the independence of the channels.

#include "effects/modulation/allpass_fractional_delay.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using qelm::allpass_fractional_delay;
using qelm::fractional_layout;

// A carved line whose channel c holds `scale(c) * signal`; the pair layout holds twice the signal in
// its second lane, so a read of the wrong channel, position or lane shows.
template <fractional_layout L>
struct line_rig {
    using line_t = allpass_fractional_delay<L>;
    std::vector<float> buffer;
    line_t line;
    std::uint32_t offset = 0; // planar reads only

    line_rig(std::uint32_t channels, std::uint32_t length)
        : buffer(line_t::floats_for(channels, length) + 1, 7.0f)
    {
        float* end = line.carve(buffer.data(), channels, length);
        EXPECT_EQ(end, buffer.data() + buffer.size() - 1);
        EXPECT_EQ(buffer.back(), 7.0f); // the carve stays inside its areas
    }

    static float scale(std::uint32_t channel) { return channel == 1 ? 1.0f : -3.0f - float(channel); }

    void write(float value)
    {
        line.advance();
        for (std::uint32_t c = 0; c < line.channels(); ++c) {
            float const v = scale(c) * value;
            if constexpr (line_t::pairs)
                line.store(c, typename line_t::element{v, 2 * v});
            else
                line.store(c, v);
        }
    }

    // Lane 0 of the read, divided by the channel's scale; the second lane must follow at twice it.
    float read(std::uint32_t channel, float delay)
    {
        if constexpr (line_t::pairs) {
            auto const y = line.read(channel, delay);
            EXPECT_FLOAT_EQ(y[1], 2 * y[0]);
            return y[0] / scale(channel);
        } else if constexpr (line_t::planar) {
            return line.read(channel, offset, delay + float(offset)) / scale(channel);
        } else {
            return line.read(channel, delay) / scale(channel);
        }
    }
};

// y = eta x[k] + x[k-1] - eta y[k-1] with eta = (1 - D) / (1 + D): its delay at DC is D, so a ramp
// comes out D + n samples late once the pole's transient (0.41^k) has gone. The ring is shorter than
// the run, so every read also crosses the wrap.
template <fractional_layout L>
void check_coefficient_and_delay(std::uint32_t length, std::uint32_t offset)
{
    for (float delay : {7.0f, 7.25f, 7.5f, 12.9f, 3.0f, 44.5f}) {
        line_rig<L> rig(3, length);
        rig.offset = offset;
        float const whole = std::trunc(delay);
        double const f = double(delay) - whole;
        double const eta = (0.582 - f) / (1.418 + f);
        EXPECT_NEAR(eta, (1 - (0.418 + f)) / (1 + (0.418 + f)), 1e-12);
        for (int k = 0; k < 300; ++k) {
            rig.write(float(k));
            float const y = rig.read(1, delay);
            if (k > 100) {
                ASSERT_NEAR(y, k - (whole + 0.418 + f), 2e-4) << "delay " << delay << " k " << k;
            }
        }
        EXPECT_NEAR(rig.line.coefficient(1), eta, 1e-7) << delay;

        // The ring's layout: channel after channel (planar) or channels side by side (interleaved);
        // the newest sample, 299, of channel 1 sits at the write position.
        using line_t = typename line_rig<L>::line_t;
        float const* ring = rig.buffer.data() + rig.buffer.size() - 1 - 3 * length * line_t::element_floats;
        std::size_t const w = rig.line.write_position();
        std::size_t const at = line_t::planar ? length + w : (w * 3 + 1) * line_t::element_floats;
        EXPECT_EQ(ring[at], 299.0f) << delay;
        EXPECT_EQ(rig.line.last_delay(1), delay + float(offset));
    }
}

TEST(allpass_fractional_delay, every_layout_delays_by_the_whole_part_plus_0_418_plus_the_fraction)
{
    check_coefficient_and_delay<fractional_layout::planar_pow2>(64, 0);
    check_coefficient_and_delay<fractional_layout::planar_pow2>(64, 5);
    check_coefficient_and_delay<fractional_layout::planar>(61, 0);
    check_coefficient_and_delay<fractional_layout::planar>(61, 5);
    check_coefficient_and_delay<fractional_layout::interleaved_pairs>(61, 0);
    check_coefficient_and_delay<fractional_layout::interleaved>(61, 0);

    // A whole delay keeps the interpolator: 0.582 / 1.418.
    line_rig<fractional_layout::interleaved> rig(1, 16);
    rig.write(1.0f);
    rig.read(0, 4.0f);
    EXPECT_NEAR(rig.line.coefficient(0), 0.41044, 5e-6);
}

// The test's own copy of the read law on a line that holds value(t) written at time t.
double value(int t) { return std::cos(0.3 * t) + 0.01 * t; }

struct law {
    double state = 0.0;
    double last = 0.0;
    double eta = 0.0;
    double threshold = 50.0;
    bool walks = true;

    double read(int now, double delay)
    {
        double const d = delay - last;
        double const whole = std::trunc(delay);
        double const f = delay - whole;
        int const p = now - int(whole); // the newest sample is value(now)
        if (std::fabs(d) > 1e-30) {
            eta = (0.582 - f) / (1.418 + f);
            last = delay;
            if (std::fabs(d) >= threshold) {
                // Positions s = +1 steps from p are newer: a grown delay walks in from the newer side,
                // where the previous read was.
                int const s = d > 0 ? 1 : -1;
                if (!walks) {
                    state = value(p) + f * (value(p + s) - value(p));
                    return state = eta * (value(p) - state) + value(p - 1);
                }
                state = value(p + 4 * s) + f * (value(p + 5 * s) - value(p + 4 * s));
                for (int j = 4; j >= 1; --j)
                    state = eta * (value(p + s * j) - state) + value(p + s * j - 1);
            }
        }
        state = eta * (value(p) - state) + value(p - 1);
        return state;
    }
};

TEST(allpass_fractional_delay, a_jump_of_50_samples_re_runs_one_of_49_9_only_recomputes)
{
    struct case_ {
        float from, to;
        bool reruns;
    };
    // 50.0 exactly re-runs (the threshold is inclusive), 49.9 does not; downward jumps walk from the
    // other side.
    for (case_ c : {case_{10.0f, 60.0f, true}, case_{10.25f, 60.25f, true}, case_{10.0f, 59.9f, false},
                    case_{70.5f, 20.5f, true}, case_{70.0f, 20.1f, false}, case_{3.0f, 100.75f, true}}) {
        line_rig<fractional_layout::planar> rig(2, 200);
        law ref;
        int now = 0;
        for (; now < 150; ++now)
            rig.write(float(value(now)));
        --now;
        for (int k = 0; k < 20; ++k, ++now) {
            rig.write(float(value(now + 1)));
            ASSERT_NEAR(rig.read(1, c.from), ref.read(now + 1, c.from), 1e-5);
        }
        rig.write(float(value(now + 1)));
        double const expected = ref.read(now + 1, c.to);
        EXPECT_NEAR(rig.read(1, c.to), expected, 1e-5) << c.from << " -> " << c.to;

        // What the other rule would have given must differ, or the case proves nothing.
        law other = ref;
        other.last = c.reruns ? c.to - 1.0 : c.to - 60.0;
        EXPECT_GT(std::fabs(other.read(now + 1, c.to) - expected), 1e-3) << c.from << " -> " << c.to;
    }
}

TEST(allpass_fractional_delay, without_the_walk_a_re_run_starts_from_the_neighbours_of_the_new_point)
{
    // A line with a low threshold and no walk, read at a gliding delay as a modulated diffuser reads it:
    // every step of 0.01 or more re-runs from the linear interpolation next to the new read point.
    struct case_ {
        float step; // per sample
        bool reruns;
    };
    for (case_ c : {case_{0.013f, true}, case_{-0.017f, true}, case_{0.004f, false}}) {
        line_rig<fractional_layout::planar_pow2> rig(1, 256);
        rig.line.rerun_threshold = 0.01f;
        rig.line.rerun_walks = false;
        law ref;
        ref.threshold = 0.01;
        ref.walks = false;
        int now = 0;
        for (; now < 100; ++now)
            rig.write(float(value(now)));
        float delay = 40.3f;
        for (int k = 0; k < 200; ++k, ++now, delay += c.step) {
            rig.write(float(value(now)));
            ASSERT_NEAR(rig.read(0, delay), ref.read(now, delay), 2e-5) << c.step << " at " << k;
        }
        // The walking law at the same threshold gives another signal, or the case proves nothing.
        law walking = ref;
        walking.walks = true;
        walking.last = delay - 2 * c.step;
        law plain = ref;
        plain.last = delay - 2 * c.step;
        double const a = plain.read(now, delay - c.step), b = walking.read(now, delay - c.step);
        EXPECT_EQ(std::fabs(a - b) > 1e-6, c.reruns) << c.step;
    }
}

TEST(allpass_fractional_delay, clearing_silences_the_ring_and_rests_the_coefficient_at_a_whole_delay)
{
    line_rig<fractional_layout::planar_pow2> rig(2, 32);
    for (int k = 0; k < 40; ++k) {
        rig.write(float(value(k)));
        rig.read(1, 9.6f);
    }
    auto const state = rig.line.state(1);
    rig.line.clear();
    EXPECT_EQ(rig.line.write_position(), 0u);
    for (std::uint32_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(rig.line.coefficient(c), 0.41043726, 1e-7);
        EXPECT_EQ(rig.line.last_delay(c), 0.0f);
    }
    EXPECT_EQ(rig.line.state(1), state); // the interpolator keeps its state ...
    // ... and dies away over the silent ring: y = -eta y.
    float y = 0.0f;
    for (int k = 0; k < 3; ++k)
        y = rig.line.read(1, 0, 9.0f);
    EXPECT_NEAR(y, -std::pow(0.41043726, 3) * state, 1e-6);
}

TEST(allpass_fractional_delay, an_unchanged_delay_touches_neither_coefficient_nor_last_delay)
{
    line_rig<fractional_layout::interleaved> rig(1, 32);
    for (int k = 0; k < 10; ++k)
        rig.write(float(k + 1));
    // Fresh line: a delay within 1e-30 of the carved 0 keeps the carved coefficient 0, so the read is
    // the sample one older than the newest.
    EXPECT_FLOAT_EQ(rig.read(0, 1e-31f), 9.0f);
    EXPECT_EQ(rig.line.coefficient(0), 0.0f);
    EXPECT_EQ(rig.line.last_delay(0), 0.0f);

    rig.read(0, 5.3f);
    float const eta = rig.line.coefficient(0);
    rig.write(11.0f);
    rig.read(0, 5.3f);
    EXPECT_EQ(rig.line.coefficient(0), eta);
    EXPECT_EQ(rig.line.last_delay(0), 5.3f);

    // A NaN delay fails the comparison and reads with what was stored; an infinite one stays in the ring.
    EXPECT_TRUE(std::isfinite(rig.read(0, std::nanf(""))));
    EXPECT_EQ(rig.line.coefficient(0), eta);
    EXPECT_EQ(rig.line.last_delay(0), 5.3f);
    EXPECT_TRUE(std::isfinite(rig.read(0, INFINITY)));
    EXPECT_LE(rig.line.last_delay(0), 32.0f);
}

TEST(allpass_fractional_delay, a_channel_s_change_leaves_the_other_channels_alone)
{
    line_rig<fractional_layout::interleaved_pairs> rig(3, 120);
    for (int k = 0; k < 130; ++k) {
        rig.write(float(value(k)));
        for (std::uint32_t c = 0; c < 3; ++c)
            rig.read(c, 20.25f + float(c));
    }
    rig.write(1.0f);
    for (std::uint32_t c : {0u, 2u})
        rig.read(c, 20.25f + float(c));
    float const eta[2] = {rig.line.coefficient(0), rig.line.coefficient(2)};
    auto const s0 = rig.line.state(0);
    auto const s2 = rig.line.state(2);

    rig.read(1, 90.5f); // a re-run on channel 1
    EXPECT_EQ(rig.line.last_delay(1), 90.5f);
    EXPECT_NEAR(rig.line.coefficient(1), (0.582 - 0.5) / (1.418 + 0.5), 1e-7);
    EXPECT_EQ(rig.line.coefficient(0), eta[0]);
    EXPECT_EQ(rig.line.coefficient(2), eta[1]);
    EXPECT_EQ(rig.line.last_delay(0), 20.25f);
    EXPECT_EQ(rig.line.last_delay(2), 22.25f);
    for (int lane = 0; lane < 2; ++lane) {
        EXPECT_EQ(rig.line.state(0)[lane], s0[lane]);
        EXPECT_EQ(rig.line.state(2)[lane], s2[lane]);
    }
}

TEST(allpass_fractional_delay, reads_of_four_lanes_at_once_give_the_bits_of_single_reads)
{
    // Lanes on the channels of one line and lanes on lines of their own, one of them without the walk
    // and with a low threshold, over delays that glide, stay, jump both ways past the threshold, go
    // negative, beyond the ring or NaN: every output, coefficient, state and last delay bit for bit as
    // the single reads at the same offsets leave them.
    using line_t = allpass_fractional_delay<fractional_layout::planar_pow2>;
    struct twin {
        std::vector<float> buffer;
        line_t shared; // four channels of 64 positions
        line_t own[4]; // one channel each, 32 to 256 positions
        twin()
        {
            std::size_t floats = line_t::floats_for(4, 64);
            for (std::uint32_t i = 0; i < 4; ++i)
                floats += line_t::floats_for(1, 32u << i);
            buffer.assign(floats, 0.0f);
            float* at = shared.carve(buffer.data(), 4, 64);
            for (std::uint32_t i = 0; i < 4; ++i)
                at = own[i].carve(at, 1, 32u << i);
            own[2].rerun_threshold = 0.01f;
            own[2].rerun_walks = false;
        }
        void write(std::uint32_t& seed)
        {
            auto const next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
            };
            shared.advance();
            for (std::uint32_t c = 0; c < 4; ++c)
                shared.store(c, next());
            for (auto& l : own) {
                l.advance();
                l.store(0, next());
            }
        }
    };
    twin single, lanes;
    std::uint32_t seed_single = 5, seed_lanes = 5;
    for (int k = 0; k < 300; ++k) {
        single.write(seed_single);
        lanes.write(seed_lanes);
    }
    float const nan = std::numeric_limits<float>::quiet_NaN();
    auto const delay_at = [nan](int block, unsigned frame, int lane) {
        float const glide = 20.0f + 0.37f * float(block * 8 + int(frame)) + 3.1f * float(lane);
        switch ((block + lane) % 7) {
        case 0: return glide;
        case 1: return 17.25f; // unchanged after its first frame
        case 2: return frame == 3 ? glide + 60.0f : glide; // jumps out and back
        case 3: return frame == 5 ? nan : glide + 0.004f * float(frame);
        case 4: return frame % 2 ? -3.0f : 500.0f;
        case 5: return glide - 0.02f * float(frame * frame);
        default: return frame == 0 ? 2.0f : 9.5f;
        }
    };
    constexpr unsigned frames = 8;
    for (int block = 0; block < 40; ++block) {
        SCOPED_TRACE(block);
        for (int group = 0; group < 2; ++group) {
            auto const lines_of = [group](twin& t) {
                return group == 0 ? std::array<line_t*, 4>{&t.shared, &t.shared, &t.shared, &t.shared}
                                  : std::array<line_t*, 4>{&t.own[0], &t.own[1], &t.own[2], &t.own[3]};
            };
            std::uint32_t const channels[4] = {0, group == 0 ? 1u : 0u, group == 0 ? 2u : 0u, group == 0 ? 3u : 0u};
            line_t::quad delay[frames], out[frames];
            for (unsigned f = 0; f < frames; ++f)
                for (int i = 0; i < 4; ++i)
                    delay[f][i] = delay_at(block, f, i + 4 * group);
            auto const ls = lines_of(lanes);
            line_t* const lane_lines[4] = {ls[0], ls[1], ls[2], ls[3]};
            line_t::read_lanes(lane_lines, channels, frames, delay, out);
            auto const ss = lines_of(single);
            for (int i = 0; i < 4; ++i) {
                for (unsigned f = 0; f < frames; ++f) {
                    float const y = ss[i]->read(channels[i], f, delay[f][i]);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(out[f][i]), std::bit_cast<std::uint32_t>(y)) << i << ", " << f;
                }
                EXPECT_EQ(std::bit_cast<std::uint32_t>(ls[i]->coefficient(channels[i])),
                          std::bit_cast<std::uint32_t>(ss[i]->coefficient(channels[i])));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(ls[i]->state(channels[i])),
                          std::bit_cast<std::uint32_t>(ss[i]->state(channels[i])));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(ls[i]->last_delay(channels[i])),
                          std::bit_cast<std::uint32_t>(ss[i]->last_delay(channels[i])));
            }
        }
        for (unsigned f = 0; f < frames; ++f) {
            single.write(seed_single);
            lanes.write(seed_lanes);
        }
    }
}

} // namespace
