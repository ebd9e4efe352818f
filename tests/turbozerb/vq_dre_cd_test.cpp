// "Vq Dre C" and "Vq Dre D" in their three number modes: the two tables, the per-call laws (comb gains,
// damping) at their exact words, the fixed lanes, and the engines run directly on their frames: first
// arrivals with their levels, the left character delay's fractional read, DC removal, block-size
// independence, the first decay value of a call, silence, the float engine against the network run
// frame by frame in double, and the modes against each other.

#include "turbozerb/algorithms/vq_dre_c.h"
#include "turbozerb/algorithms/vq_dre_d.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"

#include "ring_test_kit.h"
#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

constexpr std::uint32_t base_clock = 32400;

// ---- the tables ----

struct table_case {
    algorithm a;
    std::array<block_spec, vq_dre_cd_records> const* table;
    std::vector<std::uint32_t> lines;
    std::uint32_t words;
};

std::vector<table_case> const table_cases{
    {algorithm::vq_dre_c, &vq_dre_c_table,
        {115, 160, 231, 3818, 2855, 3863, 3221, 3885, 3391, 3922, 2885, 140, 160, 450, 160, 227, 340}, 29823},
    {algorithm::vq_dre_d, &vq_dre_d_table,
        {115, 214, 365, 5705, 5005, 5680, 4948, 5688, 4279, 5772, 4304, 245, 469, 572, 275, 426, 682}, 44744},
};

TEST(turbozerb_vq_dre_cd_table, kinds_lines_and_words)
{
    for (table_case const& c : table_cases) {
        std::array<int, 12> kinds{};
        std::vector<std::uint32_t> lines;
        for (block_spec const& r : *c.table) {
            ++kinds[static_cast<std::size_t>(r.kind)];
            if (block_memory_size(r) != 0)
                lines.push_back(block_memory_size(r));
        }
        EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 7);
        EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::comb)], 4);
        EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_delay)], 2);
        EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::multitap_line)], 4);
        EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 2);
        EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 4);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(c.a)]), c.words);
    }
}

TEST(turbozerb_vq_dre_cd_table, carving_takes_every_line_in_row_order)
{
    std::vector<float> memory(29823);
    auto e = std::make_unique<engine<algorithm::vq_dre_c, float32>>();
    e->carve(reinterpret_cast<std::byte*>(memory.data()));
    std::vector<delay_line<float> const*> const in_row_order{&e->diffusers[0], &e->diffusers[1], &e->diffusers[2],
        &e->combs[0].line, &e->taps[0], &e->combs[1].line, &e->taps[1], &e->combs[2].line, &e->taps[2],
        &e->combs[3].line, &e->taps[3], &e->chains[0].first.line, &e->chains[0].second, &e->chains[0].delay.line,
        &e->chains[1].first.line, &e->chains[1].second, &e->chains[1].delay.line};
    float* expected = memory.data();
    std::size_t k = 0;
    for (std::uint32_t r = 0; r < vq_dre_cd_records; ++r) {
        if (e->block_memory_size(r) == 0)
            continue;
        EXPECT_EQ(in_row_order[k]->memory, expected) << r;
        EXPECT_EQ(in_row_order[k]->length, e->block_memory_size(r)) << r;
        expected += in_row_order[k++]->length;
    }
    EXPECT_EQ(expected, memory.data() + memory.size());
}

// ---- the laws ----

TEST(turbozerb_vq_dre_cd_laws, decay_exponents_are_the_comb_delays_times_log2_1000)
{
    std::array<float, 4> const c{37810.18359375f, 38248.6796875f, 38457.9609375f, 38816.73046875f};
    std::array<float, 4> const d{56276.78125f, 56605.65234375f, 56685.37890625f, 56944.48828125f};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(vq_dre_cd_decay_exponents(vq_dre_c_table)[k], c[k]) << k;
        EXPECT_EQ(vq_dre_cd_decay_exponents(vq_dre_d_table)[k], d[k]) << k;
    }
}

std::array<q27, 4> fixed_gains(vq_dre_cd_constants const& c, float decay)
{
    return vq_dre_cd_call_laws<q27>(c, decay, 0.0f, 0.0f, base_clock).gains;
}

TEST(turbozerb_vq_dre_cd_laws, comb_gains_at_the_base_clock)
{
    struct gain_case {
        vq_dre_cd_constants c;
        float decay;
        std::array<q27, 4> words;
    };
    for (gain_case const& g : {
             gain_case{vq_dre_cd_of<algorithm::vq_dre_c>, 0.0f, {5279889, 5085439, 4995175, 4844146}},
             gain_case{vq_dre_cd_of<algorithm::vq_dre_c>, 1.0f, {128962064, 128902328, 128873840, 128825000}},
             gain_case{vq_dre_cd_of<algorithm::vq_dre_d>, 0.0f, {1087248, 1057076, 1049889, 1026866}},
             gain_case{vq_dre_cd_of<algorithm::vq_dre_d>, 1.0f, {106712560, 106569656, 106535032, 106422608}},
         })
        EXPECT_EQ(fixed_gains(g.c, g.decay), g.words) << g.c.t60_span << " " << g.decay;

    // Row 5's gain in the float modes, against 10^(-3 L / (rate T60)).
    struct float_case {
        vq_dre_cd_constants c;
        float decay;
        double gain;
    };
    for (float_case const& f : {
             float_case{vq_dre_cd_of<algorithm::vq_dre_c>, 0.0f, 0.0393}, float_case{vq_dre_cd_of<algorithm::vq_dre_c>, 0.5f, 0.8572},
             float_case{vq_dre_cd_of<algorithm::vq_dre_c>, 1.0f, 0.9608}, float_case{vq_dre_cd_of<algorithm::vq_dre_d>, 0.0f, 0.0081},
             float_case{vq_dre_cd_of<algorithm::vq_dre_d>, 0.5f, 0.4481}, float_case{vq_dre_cd_of<algorithm::vq_dre_d>, 1.0f, 0.7951},
         }) {
        float const g = vq_dre_cd_laws(f.c, f.decay, 0.0f, 0.0f, base_clock).gains[0];
        EXPECT_NEAR(g, f.gain, 5e-5) << f.c.t60_span << " " << f.decay;
        double const t60 = f.c.t60_span * f.decay * f.decay + 0.25;
        double const delay = (*f.c.table)[5].as_comb.delay;
        EXPECT_NEAR(g, std::pow(10.0, -3.0 * delay / (base_clock * t60)), 1e-6);
    }
}

TEST(turbozerb_vq_dre_cd_laws, damping_words)
{
    struct damping_case {
        float lf, hf, decay;
        std::array<q27, 5> words; // c0, c1, low, mid, high
    };
    for (damping_case const& d : {
             damping_case{0.0f, 0.0f, 0.0f, {120795952, 110058536, 118111600, q27_one, 40265320}},
             damping_case{1.0f, 1.0f, 1.0f, {127506840, 83214992, 131533376, q27_one, 134204304}},
         }) {
        three_band_settings<q27> const s =
            vq_dre_cd_call_laws<q27>(vq_dre_cd_of<algorithm::vq_dre_c>, d.decay, d.lf, d.hf, base_clock).damping;
        std::array<q27, 5> const got{s.c0, s.c1, s.g0, s.g1, s.g2};
        EXPECT_EQ(got, d.words) << d.lf;
    }
    // "Vq Dre D": low band 0.8 to 0.999, high band 0.4 to 0.99.
    vq_dre_cd_settings const low = vq_dre_cd_laws(vq_dre_cd_of<algorithm::vq_dre_d>, 0, 0, 0, base_clock);
    vq_dre_cd_settings const high = vq_dre_cd_laws(vq_dre_cd_of<algorithm::vq_dre_d>, 1, 1, 1, base_clock);
    EXPECT_FLOAT_EQ(low.low_gain, 0.8f);
    EXPECT_FLOAT_EQ(low.high_gain, 0.4f);
    EXPECT_FLOAT_EQ(high.low_gain, 0.999f);
    EXPECT_FLOAT_EQ(high.high_gain, 0.99f);
}

// The fixed lanes' wave at the phases where it turns: -1 just before the rising zero at phase 1, the
// crest at a quarter turn, the trough at three quarters.
TEST(turbozerb_vq_dre_cd_laws, fixed_lane_values)
{
    struct lane_case {
        std::uint32_t phase;
        q27 value;
    };
    for (auto [phase, value] : {lane_case{0, -1}, lane_case{0xFFFFFFFFu, -1}, lane_case{1, 0}, lane_case{1u << 31, 0},
             lane_case{1u << 30, q27_one - 1}, lane_case{3u << 30, -q27_one}})
        EXPECT_EQ(parabolic_sine_q27(phase), value) << phase;
}

// ---- the engines ----

using ring_test::first_nonzero;
using ring_test::impulse;
using ring_test::left_of;
using ring_test::right_of;
using ring_test::settings;

// At character 0 unless a test says otherwise: the blend then leaves both buses as they are.
constexpr settings at_character_0{0.5f, 0.0f, 0.0f, 0.8f, 0.8f};

std::vector<float_frame> noise_frames(std::uint32_t seed, std::size_t frames)
{
    turbozerb_test::noise n(seed);
    std::vector<float_frame> x(frames);
    for (auto& f : x)
        f = {n.next(0.5f), n.next(0.5f)};
    return x;
}

template <algorithm A, class M>
struct vq_dre_rig : ring_test::ring_rig<A, M, 44744> {
    explicit vq_dre_rig(settings s) : ring_test::ring_rig<A, M, 44744>(s, base_clock) {}
};

template <algorithm A, class M>
struct engine_case {
    static constexpr algorithm a = A;
    using mode = M;
};

using engine_cases = testing::Types<engine_case<algorithm::vq_dre_c, fixed16>, engine_case<algorithm::vq_dre_c, float16>,
    engine_case<algorithm::vq_dre_c, float32>, engine_case<algorithm::vq_dre_d, fixed16>,
    engine_case<algorithm::vq_dre_d, float16>, engine_case<algorithm::vq_dre_d, float32>>;
template <class C>
class turbozerb_vq_dre_cd_engine : public flushed_typed<C> {};
TYPED_TEST_SUITE(turbozerb_vq_dre_cd_engine, engine_cases);

// The first arrivals: the shortest even tap on the right at -1/8, the shortest odd tap on the left at
// +1/8, each through the direct paths of three input and two chain allpasses (0.7 each), after the
// input's 1/64, the lowpass's first step (1 - a) and the highpass's (a).
TYPED_TEST(turbozerb_vq_dre_cd_engine, first_arrivals_and_their_levels)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    auto const& table = *vq_dre_cd_of<A>.table;
    std::size_t const right_at = A == algorithm::vq_dre_c ? 33 : 32;
    std::size_t const left_at = A == algorithm::vq_dre_c ? 959 : 1435;
    double const lowpass = to_float(table[0].as_onepole.coefficient);
    double const highpass = to_float(table[1].as_onepole.coefficient);
    double const diffused = (1.0 / 64.0) * (1.0 - lowpass) * highpass * 0.7 * 0.7 * 0.7;
    double const arrival = 0.125 * 0.7 * 0.7 * diffused;
    double const tolerance = std::is_same_v<M, float32> ? 1e-6 : 3e-3;

    auto const y = vq_dre_rig<A, M>(at_character_0).run(impulse(2048, 0.5f, 0.5f));
    EXPECT_EQ(first_nonzero(y, right_of), right_at);
    EXPECT_EQ(first_nonzero(y, left_of), left_at);
    EXPECT_NEAR(y[right_at].right / -arrival, 1.0, tolerance);
    EXPECT_NEAR(y[left_at].left / arrival, 1.0, tolerance);
}

// At character 0.5 the blend control is 0.4 and the left character delay reads at 212 + 237 / 2 = 330.5
// ("Vq Dre C") or 234 + 337 / 2 = 402.5 ("Vq Dre D") frames: the diffused input's first frame leaves
// the interpolator's newer word one frame earlier than the whole part, scaled by (0.582 - f) / (f + 1.418),
// long before any tap reaches the left bus.
TYPED_TEST(turbozerb_vq_dre_cd_engine, left_character_delay_reads_at_its_fractional_length)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    auto const& table = *vq_dre_cd_of<A>.table;
    double const position = table[19].as_mod_delay.delay + 0.5 * table[19].as_mod_delay.mod;
    auto const newer = static_cast<std::size_t>(position) - 1;
    double const f = position - std::floor(position);
    double const eta = (0.582 - f) / (f + 1.418);
    double const diffused = (1.0 / 64.0) * (1.0 - to_float(table[0].as_onepole.coefficient)) *
        to_float(table[1].as_onepole.coefficient) * 0.7 * 0.7 * 0.7;
    double const tolerance = std::is_same_v<M, float32> ? 1e-5 : 3e-2;

    auto const y = vq_dre_rig<A, M>(settings{0.5f, 0.5f, 0.0f, 0.8f, 0.8f}).run(impulse(1024, 0.5f, 0.5f));
    EXPECT_EQ(first_nonzero(y, left_of), newer);
    EXPECT_NEAR(y[newer].left / (0.4 * eta * diffused), 1.0, tolerance);
}

// A held input is taken away by the input highpass: once the step's tail has died down, nothing of it is
// left in the float modes.
TYPED_TEST(turbozerb_vq_dre_cd_engine, dc_is_removed)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    std::vector<float_frame> const x(48000, float_frame{0.5f, 0.5f});
    auto const y = vq_dre_rig<A, M>(settings{0.0f, 0.0f, 0.0f, 0.8f, 0.8f}).run(x);
    float onset = 0.0f;
    float tail = 0.0f;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (i >= 8000 && i < 40000)
            continue;
        float& peak = i < 8000 ? onset : tail;
        peak = std::max({peak, std::fabs(y[i].left), std::fabs(y[i].right)});
    }
    EXPECT_GT(onset, 1e-4f);
    // The floored q27 highpass settles up to 1 / (1 - a) steps off its input (some 100 steps of 2^-27),
    // which the combs carry on as a DC floor far below the held input's own level.
    EXPECT_LT(tail, (std::is_same_v<M, fixed16> ? 0x1p-14f : onset * 1e-4f));
}

// With decay, lf and hf held and the character and mod gliding per frame, blocks of 1, 7 and 32 frames
// give the same output bit for bit.
TYPED_TEST(turbozerb_vq_dre_cd_engine, block_sizes_change_nothing)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    auto const x = noise_frames(11, 6000);
    settings const s{0.7f, 0.3f, 1.0f, 0.4f, 0.6f};
    auto glide = [](std::size_t n, settings& f) {
        f.character = static_cast<float>(n % 613) / 613.0f;
        f.mod = static_cast<float>(n % 389) / 389.0f;
    };
    auto const reference = vq_dre_rig<A, M>(s).run(x, 32, glide);
    for (std::size_t block : {1u, 7u}) {
        auto const y = vq_dre_rig<A, M>(s).run(x, block, glide);
        EXPECT_EQ(std::memcmp(y.data(), reference.data(), y.size() * sizeof(y[0])), 0) << "blocks of " << block;
    }
    EXPECT_LT(first_nonzero(reference, left_of), reference.size());
}

// The laws of a call follow its first decay value alone: two engines on the same signal whose decay
// streams agree only at the first frame of one call stay bit-identical through the tail.
TYPED_TEST(turbozerb_vq_dre_cd_engine, only_the_first_decay_value_of_a_call_counts)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    // The noise outlasts every comb, so that the call's combs recirculate signal.
    auto x = noise_frames(3, 8000);
    x.resize(14000, float_frame{0.0f, 0.0f});
    settings const s{0.5f, 0.3f, 0.5f, 0.4f, 0.6f};
    auto const steady = vq_dre_rig<A, M>(s).run(x);
    auto const swinging = vq_dre_rig<A, M>(s).run(x, 32, [](std::size_t n, settings& f) {
        if (n > 8000 && n < 8032)
            f.decay = 1.0f;
    });
    EXPECT_EQ(std::memcmp(steady.data(), swinging.data(), steady.size() * sizeof(steady[0])), 0);
}

TYPED_TEST(turbozerb_vq_dre_cd_engine, silence_gives_exact_zeros)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    vq_dre_rig<A, M> rig({1.0f, 0.5f, 1.0f, 0.3f, 0.9f});
    auto const y = rig.run(std::vector<float_frame>(5000, float_frame{0.0f, 0.0f}), 7);
    EXPECT_EQ(first_nonzero(y, left_of), y.size());
    EXPECT_EQ(first_nonzero(y, right_of), y.size());
    EXPECT_NE(rig.e->lfo.phases, setup_of(A).initial_phases);
}

// ---- the network, one frame at a time ----

// The network written out per frame in double from its laws: lines as whole histories, the comb gains
// 10^(-3 L / (rate T60)), the damping and the blend from their formulas. The "32-bit float" engine must
// follow it to rounding; a wrong line, lane, tap, bus, sign or law shows as a large error.
template <algorithm A>
class network_model {
public:
    network_model(std::size_t frames, settings const& s) : s_(s), history_(vq_dre_cd_records, std::vector<double>(frames))
    {
        phases_ = setup_of(A).initial_phases;
        lfo_bank bank;
        set_lfo_rates(bank, A, s.mod, 1.0f / static_cast<float>(base_clock));
        increments_ = bank.increments;
        double const t60 = (A == algorithm::vq_dre_c ? 20.0 : 5.0) * s.decay * s.decay + 0.25;
        for (std::size_t k = 0; k < 4; ++k)
            gains_[k] = std::pow(10.0, -3.0 * table_[5 + 3 * k].as_comb.delay / (base_clock * t60));
        c0_ = 0.9 + 0.05 * s.lf * s.lf;
        c1_ = 0.82 - 0.2 * s.hf * s.hf;
        double const d2 = static_cast<double>(s.decay) * s.decay;
        low_ = A == algorithm::vq_dre_c ? 0.88 + 0.1 * s.lf : 0.8 + 0.199 * s.lf;
        high_ = A == algorithm::vq_dre_c ? 0.3 + 0.25 * d2 + 0.4499 * s.hf : 0.4 + 0.1 * d2 + 0.49 * s.hf;
        double const bend = 2.0 * s.character - 1.0;
        blend_ = 0.4 - 0.4 * bend * bend;
    }

    float_frame step(float_frame in)
    {
        std::array<float, 4> lanes;
        for (std::size_t k = 0; k < 4; ++k) {
            phases_[k] += increments_[k];
            lanes[k] = parabolic_sine(phases_[k]) * s_.mod;
        }
        double x = (static_cast<double>(in.left) + in.right) / 64.0;
        lowpass_ += (x - lowpass_) * (1.0 - to_float(table_[0].as_onepole.coefficient));
        x = lowpass_;
        highpass_ += (x - highpass_) * (1.0 - to_float(table_[1].as_onepole.coefficient));
        x -= highpass_;
        for (std::size_t row : {2u, 3u, 4u})
            x = allpass(row, x, 0.0f);

        double left = 0.0;
        double right = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::size_t const row = 5 + 3 * k;
            double s = read(row, lanes[k]) * gains_[k];
            auto& [first, second] = dampers_[k];
            first += (s - first) * (1.0 - c1_);
            double const high = (s - first) * high_;
            second += (first - second) * (1.0 - c0_);
            s = second * low_ + high + (first - second) + x;
            history_[row][n_] = s;
            auto const& taps = table_[row + 2].as_multitap_line;
            for (std::size_t j = 0; j < 4; ++j)
                (j % 2 == 0 ? right : left) += (j % 2 == 0 ? -0.125 : 0.125) * at(row + 2, taps.taps[j]);
            history_[row + 2][n_] = s;
        }
        left = blend(19, allpass(18, allpass(17, left, lanes[1]), 0.0f), x);
        right = blend(22, allpass(21, allpass(20, right, lanes[2]), 0.0f), x);
        ++n_;
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    double at(std::size_t row, std::size_t delay) const { return n_ >= delay ? history_[row][n_ - delay] : 0.0; }

    // A record's line at its delay, swept by `m` through the interpolated read where it has a depth.
    double read(std::size_t row, float m)
    {
        block_spec const& r = table_[row];
        auto const [delay, depth] = r.kind == block_kind::mod_delay ? std::pair{r.as_mod_delay.delay, r.as_mod_delay.mod}
            : r.kind == block_kind::comb                             ? std::pair{r.as_comb.delay, r.as_comb.mod}
                                                                     : std::pair{r.as_allpass.delay, r.as_allpass.mod};
        if (depth == 0)
            return at(row, delay);
        return turbozerb_test::interpolated_read(history_[row], n_, delay, depth, m, interpolators_[row]);
    }

    double allpass(std::size_t row, double x, float m)
    {
        double const d = read(row, m);
        double const v = x - 0.7 * d;
        history_[row][n_] = v;
        return d + 0.7 * v;
    }

    double blend(std::size_t row, double bus, double x)
    {
        double const e = read(row, s_.character);
        history_[row][n_] = x;
        return bus + (e - bus) * blend_;
    }

    std::array<block_spec, vq_dre_cd_records> const& table_ = *vq_dre_cd_of<A>.table;
    settings s_;
    std::vector<std::vector<double>> history_;
    std::array<double, vq_dre_cd_records> interpolators_{};
    std::array<std::uint32_t, 4> phases_{};
    std::array<std::uint32_t, 4> increments_{};
    std::array<double, 4> gains_{};
    std::array<std::pair<double, double>, 4> dampers_{};
    double c0_, c1_, low_, high_, blend_;
    double lowpass_ = 0.0;
    double highpass_ = 0.0;
    std::size_t n_ = 0;
};

template <algorithm A>
double error_against_model_db(settings const& s, std::size_t frames)
{
    auto const x = noise_frames(5, frames);
    auto const y = vq_dre_rig<A, float32>(s).run(x);
    network_model<A> model(frames, s);
    std::vector<double> got;
    std::vector<double> expected;
    for (std::size_t i = 0; i < frames; ++i) {
        turbozerb_test::append_frame(expected, model.step(x[i]));
        got.insert(got.end(), {y[i].left, y[i].right});
    }
    return turbozerb_test::relative_rms_db(got, expected);
}

TEST_F(flushed, float_engines_follow_the_network)
{
    for (settings const& s : {settings{0.5f, 0.5f, 1.0f, 0.3f, 0.6f}, settings{0.9f, 0.2f, 0.4f, 1.0f, 0.0f}}) {
        double const c = error_against_model_db<algorithm::vq_dre_c>(s, 12000);
        double const d = error_against_model_db<algorithm::vq_dre_d>(s, 12000);
        EXPECT_LT(c, -90.0) << s.decay;
        EXPECT_LT(d, -90.0) << s.decay;
        std::printf("against the frame model: Vq Dre C %.1f dB, Vq Dre D %.1f dB\n", c, d);
    }
}

// ---- the modes against each other ----

template <algorithm A>
void expect_modes_agree()
{
    settings const s{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};
    auto const x = impulse(2048, 0.5f, 0.5f);
    auto const reference = vq_dre_rig<A, float32>(s).run(x);
    auto const packed = vq_dre_rig<A, float16>(s).run(x);
    auto const fixed = vq_dre_rig<A, fixed16>(s).run(x);
    double const fixed_db = ring_test::relative_db(fixed, reference);
    double const packed_db = ring_test::relative_db(packed, reference);
    std::printf("%s: 16-bit fixed %.1f dB, 16-bit float %.1f dB against 32-bit float\n", setup_of(A).name, fixed_db,
        packed_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(packed_db, -40.0);
    for (auto channel : {left_of, right_of}) {
        EXPECT_EQ(first_nonzero(fixed, channel), first_nonzero(reference, channel));
        EXPECT_EQ(first_nonzero(packed, channel), first_nonzero(reference, channel));
    }
}

TEST_F(flushed, vq_dre_c_modes_agree) { expect_modes_agree<algorithm::vq_dre_c>(); }
TEST_F(flushed, vq_dre_d_modes_agree) { expect_modes_agree<algorithm::vq_dre_d>(); }

TEST_F(flushed, vq_dre_cd_the_shell_carves_the_lines_in_every_mode)
{
    ring_test::check_the_shell_carves_the_lines(15, 45, 0.5f, 0.5f);
    ring_test::check_the_shell_carves_the_lines(16, 48, 0.5f, 0.5f);
}

} // namespace
