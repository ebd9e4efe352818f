// "Vq Dre A" and "Vq Dre B" in the three number modes: the description tables, the per-call laws (comb
// gains, equaliser words), and the engines run directly on their own frames: first arrivals through
// the early taps and the tank, mono input, block-size independence, silence, and the modes against
// each other.

#include "turbozerb/algorithms/vq_dre_a.h"
#include "turbozerb/algorithms/vq_dre_b.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"

#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <span>
#include <type_traits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::first_non_zero;
using turbozerb_test::flushed;
using turbozerb_test::impulse;

constexpr std::uint32_t base_clock = 32400;

// ---- the tables ----

TEST(turbozerb_vq_dre_a_b_table, kinds_and_line_lengths)
{
    struct row {
        algorithm a;
        std::span<block_spec const> table;
        std::array<int, 6> kinds; // allpass, comb, mod_delay, multitap_line, onepole, three_band_eq
        std::vector<std::uint32_t> lines;
        std::uint32_t words;
    };
    std::vector<row> const rows{
        {algorithm::vq_dre_a, vq_dre_a_description, {6, 3, 2, 5, 2, 3},
            {1099, 1290, 5762, 4952, 5822, 5432, 5948, 5886, 224, 623, 227, 1343, 224, 678, 91, 1182}, 40783},
        {algorithm::vq_dre_b, vq_dre_b_description, {8, 3, 2, 3, 2, 3},
            {3875, 3311, 4091, 3631, 4104, 3934, 282, 343, 623, 233, 273, 534, 678, 194, 426, 566}, 27098},
    };
    constexpr std::array<block_kind, 6> kinds{block_kind::allpass, block_kind::comb, block_kind::mod_delay,
        block_kind::multitap_line, block_kind::onepole, block_kind::three_band_eq};
    for (row const& r : rows) {
        ASSERT_EQ(r.table.size(), 21u);
        for (std::size_t k = 0; k < kinds.size(); ++k)
            EXPECT_EQ(std::count_if(r.table.begin(), r.table.end(), [&](block_spec const& b) { return b.kind == kinds[k]; }),
                r.kinds[k])
                << static_cast<int>(r.a) << " kind " << static_cast<int>(kinds[k]);
        std::vector<std::uint32_t> lines;
        for (block_spec const& b : r.table)
            if (block_memory_size(b) != 0)
                lines.push_back(block_memory_size(b));
        EXPECT_EQ(lines, r.lines);
        EXPECT_EQ(std::accumulate(lines.begin(), lines.end(), 0u), r.words);
        EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(r.a)]), r.words);
    }
}

// The engine takes its lines back to back in table order and nothing beyond them.
TEST(turbozerb_vq_dre_a_b_table, carving_takes_every_line_in_order)
{
    std::vector<std::byte> memory(40783 * 2 + 64, std::byte{0x5A});
    auto a = std::make_unique<vq_dre_a_engine<companded16>>();
    a->carve(memory.data());
    auto const* base = reinterpret_cast<companded16 const*>(memory.data());
    EXPECT_EQ(a->early[1].memory, base + 1099);
    EXPECT_EQ(a->combs[0].line.memory, base + 1099 + 1290);
    EXPECT_EQ(a->tapped[0].memory, base + 1099 + 1290 + 5762);
    EXPECT_EQ(a->left_delay.line.memory, base + 40783 - 224 - 678 - 91 - 1182 - 1343 - 227 - 623);
    EXPECT_EQ(a->right_diffusers[2].memory + a->right_diffusers[2].length, base + 40783);
    EXPECT_EQ(memory[40783 * 2], std::byte{0x5A});

    memory.assign(27098 * 4 + 64, std::byte{0x5A});
    auto b = std::make_unique<vq_dre_b_engine<float>>();
    b->carve(memory.data());
    auto const* fbase = reinterpret_cast<float const*>(memory.data());
    EXPECT_EQ(b->tapped[0].memory, fbase + 3875);
    EXPECT_EQ(b->tank_diffusers[0].memory, fbase + 3875 + 3311 + 4091 + 3631 + 4104 + 3934);
    EXPECT_EQ(b->right_delay.line.memory, fbase + 27098 - 566 - 426 - 194 - 678);
    EXPECT_EQ(b->right_diffusers[2].memory + b->right_diffusers[2].length, fbase + 27098);
    EXPECT_EQ(memory[27098 * 4], std::byte{0x5A});
}

// ---- the laws ----

TEST(turbozerb_vq_dre_a_b_laws, comb_gains)
{
    struct row {
        algorithm a;
        float decay;
        std::uint32_t rate;
        std::array<q27, 3> fixed;
    };
    for (row const r : {row{algorithm::vq_dre_a, 0.0f, 32400, {34636848, 34156108, 33135972}},
             row{algorithm::vq_dre_a, 1.0f, 32400, {126280912, 126201512, 126029424}},
             row{algorithm::vq_dre_a, 0.0f, 13500, {5199458, 5027941, 4675040}},
             row{algorithm::vq_dre_b, 0.0f, 32400, {5164105, 4291655, 4211886}},
             row{algorithm::vq_dre_b, 1.0f, 32400, {123965904, 123407624, 123351168}}}) {
        std::array<float, 3> const g = r.a == algorithm::vq_dre_a
            ? vq_dre_a_call_laws(r.decay, 0.8f, 0.8f, r.rate).gains
            : vq_dre_b_call_laws(r.decay, 0.8f, 0.8f, r.rate, true).gains;
        // 10^(-3 L / (rate T60)), T60 from the algorithm's law.
        std::array<double, 3> const delays = r.a == algorithm::vq_dre_a ? std::array<double, 3>{5718, 5777, 5905}
                                                                          : std::array<double, 3>{3820, 4037, 4059};
        double const d2 = double{r.decay} * r.decay;
        double const t60 = r.a == algorithm::vq_dre_a ? 19.1 * d2 + 0.9 : 10.0 * d2 + 0.25;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(to_q27(g[k]), r.fixed[k]) << static_cast<int>(r.a) << " " << r.decay << " " << k;
            EXPECT_NEAR(g[k], std::pow(10.0, -3.0 * delays[k] / (r.rate * t60)), 2e-6 * (1 + g[k]));
        }
    }
}

TEST(turbozerb_vq_dre_a_b_laws, equaliser_words)
{
    struct row {
        algorithm a;
        float lf_hf;
        float decay;
        std::array<q27, 4> words; // a1 (first split), a2 (second split), low gain, high gain
    };
    for (row const r : {row{algorithm::vq_dre_a, 0.8f, 0.5f, {89657440, 125090920, 126701536, 66437776}},
             row{algorithm::vq_dre_a, 0.0f, 0.0f, {93952408, 120795952, 107374184, 0}},
             row{algorithm::vq_dre_b, 0.0f, 0.0f, {110058536, 120795952, 118111600, 53687092}},
             row{algorithm::vq_dre_b, 1.0f, 1.0f, {56371444, 127506840, 131533376, 127506848}}}) {
        float first;
        float second;
        float low;
        float high;
        if (r.a == algorithm::vq_dre_a) {
            auto const l = vq_dre_a_call_laws(r.decay, r.lf_hf, r.lf_hf, base_clock);
            first = l.first_split, second = l.second_split, low = l.low_gain, high = l.high_gain;
        } else {
            auto const l = vq_dre_b_call_laws(r.decay, r.lf_hf, r.lf_hf, base_clock, true);
            first = l.first_split, second = l.second_split, low = l.low_gain, high = l.high_gain;
        }
        auto const eq = dre::equaliser<q27>(first, second, low, high);
        EXPECT_EQ(eq.c1, r.words[0]) << static_cast<int>(r.a) << " " << r.lf_hf;
        EXPECT_EQ(eq.c0, r.words[1]);
        EXPECT_EQ(eq.g0, r.words[2]);
        EXPECT_EQ(eq.g1, q27_one);
        EXPECT_EQ(eq.g2, r.words[3]);
    }
}

// ---- the engines ----

struct settings {
    float decay = 0.5f;
    float character = 0.0f;
    float mod = 0.0f;
    float lf = 0.8f;
    float hf = 0.8f;
};

// One engine on memory of its own, set up as the shell sets it up, run with constant streams except
// character and mod, which may glide per frame.
template <algorithm A, class M>
struct dre_rig {
    using E = engine<A, M>;
    using S = typename E::sample;
    using frame = typename E::frame;
    using word = typename M::word;

    std::vector<word> memory = std::vector<word>(engine_words(description_tables[static_cast<std::size_t>(A)]));
    std::unique_ptr<E> e = std::make_unique<E>();
    settings s;

    explicit dre_rig(settings given) : s(given)
    {
        e->carve(reinterpret_cast<std::byte*>(memory.data()));
        e->lfo.phases = setup_of(A).initial_phases;
        set_lfo_rates(e->lfo, A, s.mod, 1.0f / static_cast<float>(base_clock));
    }

    static S native(float v)
    {
        if constexpr (std::is_same_v<S, q27>)
            return to_q27(v);
        else
            return v;
    }
    static double value(S v)
    {
        if constexpr (std::is_same_v<S, q27>)
            return v * 0x1p-27;
        else
            return v;
    }

    template <class Glide>
    std::vector<frame> run(std::vector<float_frame> const& input, std::uint32_t block, Glide glide)
    {
        std::vector<frame> out(input.size());
        float const tone[2] = {s.lf, s.hf};
        for (std::size_t at = 0; at < input.size(); at += block) {
            auto const count = static_cast<std::uint32_t>(std::min<std::size_t>(block, input.size() - at));
            param_streams streams{};
            for (std::uint32_t k = 0; k < count; ++k) {
                settings f = s;
                glide(at + k, f);
                if constexpr (std::is_same_v<S, q27>) {
                    streams.decay.q27s[k] = to_q27(f.decay);
                    streams.character.q27s[k] = to_q27(f.character);
                    streams.mod.q27s[k] = to_q27(f.mod);
                } else {
                    streams.decay.floats[k] = f.decay;
                    streams.character.floats[k] = f.character;
                    streams.mod.floats[k] = f.mod;
                }
                streams.stereo[k] = static_cast<float>(k % 3) - 1.0f;
                out[at + k] = {native(input[at + k].left), native(input[at + k].right)};
            }
            e->process(out.data() + at, count, streams, tone, base_clock);
        }
        return out;
    }
    std::vector<frame> run(std::vector<float_frame> const& input, std::uint32_t block = 32)
    {
        return run(input, block, [](std::size_t, settings&) {});
    }

    // Both channels, interleaved, as doubles.
    std::vector<double> values(std::vector<frame> const& y) const
    {
        std::vector<double> v;
        for (frame const& f : y)
            v.insert(v.end(), {value(f.left), value(f.right)});
        return v;
    }
};

template <algorithm A, class M>
struct engine_case {
    static constexpr algorithm a = A;
    using mode = M;
};

using engine_cases = testing::Types<engine_case<algorithm::vq_dre_a, fixed16>,
    engine_case<algorithm::vq_dre_a, float16>, engine_case<algorithm::vq_dre_a, float32>,
    engine_case<algorithm::vq_dre_b, fixed16>, engine_case<algorithm::vq_dre_b, float16>,
    engine_case<algorithm::vq_dre_b, float32>>;

template <class C>
class turbozerb_vq_dre_engine : public flushed {};
TYPED_TEST_SUITE(turbozerb_vq_dre_engine, engine_cases);

// An impulse of 0.5 on both channels at character 0: "Vq Dre A" answers first through its early taps,
// -1/8 of the highpassed input at 42 frames on the left and +1/8 at 105 on the right, each then through
// the three allpasses of its chain (0.7 each on empty lines); "Vq Dre B" answers through the tank's
// shortest tap, -1/8 of the shaped input at 429 frames, then five allpasses, on both channels alike.
TYPED_TEST(turbozerb_vq_dre_engine, first_arrival)
{
    constexpr algorithm A = TypeParam::a;
    using M = typename TypeParam::mode;
    using rig = dre_rig<A, M>;
    using S = typename rig::S;
    rig r(settings{});
    auto const y = r.run(impulse(1400));

    // The input after the mono sum and the two filters, in the mode's arithmetic.
    q27 const highpass = A == algorithm::vq_dre_a ? 132875552 : 132204464;
    dre::block<S> shaped{};
    if constexpr (std::is_same_v<S, q27>)
        shaped[0] = wrap_add(to_q27(0.5f), to_q27(0.5f)) >> 6;
    else
        shaped[0] = (0.5f + 0.5f) * 0.015625f;
    S lowpass_state{};
    S highpass_state{};
    dre::lowpass(shaped.data(), shaped.data(), 1, 13421773, lowpass_state);
    dre::highpass(shaped.data(), shaped.data(), 1, highpass, highpass_state);
    S const x = shaped[0];
    // What a line gives back for it, and the tap and empty-allpass steps.
    typename M::word stored;
    if constexpr (std::is_same_v<S, q27>) {
        std::uint16_t residue = 0;
        stored = companded16::encode(x, residue);
    } else if constexpr (std::is_same_v<typename M::word, packed_float16>) {
        stored = packed_float16::encode(x);
    } else {
        stored = x;
    }
    S returned;
    if constexpr (std::is_same_v<typename M::word, float>)
        returned = stored;
    else
        returned = M::word::decode(stored);
    auto tap = [](S v, q27 g) {
        if constexpr (std::is_same_v<S, q27>)
            return q27_mul(v, g);
        else
            return v * to_float(g);
    };
    auto through = [](S v, int times) {
        for (int k = 0; k < times; ++k) {
            if constexpr (std::is_same_v<S, q27>)
                v = allpass_step_q27(v, 0, dre::diffuser_gain).output;
            else
                v = allpass_step_float(v, 0.0f, to_float(dre::diffuser_gain)).output;
        }
        return v;
    };

    if constexpr (A == algorithm::vq_dre_a) {
        EXPECT_EQ(first_non_zero(y, true), 42u);
        EXPECT_EQ(first_non_zero(y, false), 105u);
        EXPECT_EQ(y[42].left, through(tap(returned, -dre::eighth), 3));
        EXPECT_EQ(y[105].right, through(tap(returned, dre::eighth), 3));
    } else {
        EXPECT_EQ(first_non_zero(y, true), 429u);
        EXPECT_EQ(first_non_zero(y, false), 429u);
        EXPECT_EQ(y[429].left, through(tap(returned, -dre::eighth), 5));
        EXPECT_EQ(y[429].right, y[429].left);
        EXPECT_NEAR(rig::value(y[429].left), -0.125 * std::pow(0.7, 5) * rig::value(returned),
            1e-6 * std::abs(rig::value(returned)));
    }
}

// The engine is mono at its input: a signal on either channel alone gives the same output.
TYPED_TEST(turbozerb_vq_dre_engine, left_or_right_input_alone_sound_the_same)
{
    using rig = dre_rig<TypeParam::a, typename TypeParam::mode>;
    settings const s{0.7f, 0.5f, 0.6f, 0.3f, 0.9f};
    turbozerb_test::noise n(3);
    std::vector<float_frame> left(3000);
    std::vector<float_frame> right(3000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        float const v = n.next(0.5f);
        left[i] = {v, 0.0f};
        right[i] = {0.0f, v};
    }
    auto const a = rig(s).run(left);
    auto const b = rig(s).run(right);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])), 0);
    EXPECT_NE(first_non_zero(a, true), a.size());
}

// "16-bit fixed" takes its mono input as (left + right) >> 6: the 32-bit sum, then a floor to 1/64. So
// inputs whose sums floor alike sound alike bit for bit, whatever the share of each side and the six low
// bits of the sum; a sum one step of 64 higher sounds different. Each side shifted on its own would
// lose a carry from the two low parts, and a shift that truncated toward zero would move every negative
// sum that is no multiple of 64. The q27 inputs are whole numbers below 2^23, exact in single precision.
template <algorithm A>
void expect_mono_input_law()
{
    using rig = dre_rig<A, fixed16>;
    settings const s{0.8f, 0.4f, 0.5f, 0.6f, 0.7f};
    std::mt19937 gen(A == algorithm::vq_dre_a ? 11u : 12u);
    std::uniform_int_distribution<std::int32_t> word(-(1 << 22), (1 << 22) - 1);
    std::uniform_int_distribution<std::int32_t> low(0, 63);
    constexpr std::size_t frames = 2500;
    std::vector<float_frame> split(frames), summed(frames), floored(frames), stepped(frames);
    auto const f = [](std::int32_t q) { return static_cast<float>(q) * 0x1p-27f; };
    for (std::size_t i = 0; i < frames; ++i) {
        // Halves with 32 in their low six bits: the two low parts carry into the sum.
        std::int32_t const l = word(gen) | 32;
        std::int32_t const r = (word(gen) & ~63) | 32 | (low(gen) & 31);
        std::int32_t const sum = l + r;
        std::int32_t const base = sum >= 0 ? sum / 64 * 64 : -((-sum + 63) / 64) * 64; // 64 floor(sum / 64)
        split[i] = {f(l), f(r)};
        summed[i] = {f(sum), 0.0f};
        floored[i] = {0.0f, f(base + low(gen))};
        stepped[i] = {f(base + 64), 0.0f};
    }
    auto const a = rig(s).run(split);
    auto const b = rig(s).run(summed);
    auto const c = rig(s).run(floored);
    auto const d = rig(s).run(stepped);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])), 0) << "the two sides are summed first";
    EXPECT_EQ(std::memcmp(a.data(), c.data(), a.size() * sizeof(a[0])), 0) << "the sum floors to a multiple of 64";
    EXPECT_NE(std::memcmp(a.data(), d.data(), a.size() * sizeof(a[0])), 0) << "a step of 64 in the sum counts";
    EXPECT_NE(first_non_zero(a, true), a.size());
}

TEST_F(flushed, vq_dre_a_fixed_takes_the_floored_64th_of_the_sum_of_both_inputs)
{
    expect_mono_input_law<algorithm::vq_dre_a>();
}
TEST_F(flushed, vq_dre_b_fixed_takes_the_floored_64th_of_the_sum_of_both_inputs)
{
    expect_mono_input_law<algorithm::vq_dre_b>();
}

// Blocks of 1, 7 and 32 frames give the same output bit for bit, with character and mod gliding per
// frame and decay, lf and hf held; a call of no frames changes nothing.
TYPED_TEST(turbozerb_vq_dre_engine, block_sizes_change_nothing)
{
    using rig = dre_rig<TypeParam::a, typename TypeParam::mode>;
    turbozerb_test::noise n(7);
    std::vector<float_frame> x(9000);
    for (auto& f : x)
        f = {n.next(0.5f), n.next(0.5f)};
    auto glide = [](std::size_t i, settings& f) {
        f.character = static_cast<float>(i % 613) / 613.0f;
        f.mod = static_cast<float>(i % 389) / 389.0f;
    };
    settings const s{0.8f, 0.5f, 1.0f, 0.3f, 0.6f};
    auto const reference = rig(s).run(x, 32, glide);
    for (std::uint32_t block : {1u, 7u, 32u}) {
        rig r(s);
        auto const y = r.run(x, block, glide);
        EXPECT_EQ(std::memcmp(y.data(), reference.data(), y.size() * sizeof(y[0])), 0) << "blocks of " << block;

        std::vector<unsigned char> before(sizeof(*r.e));
        std::memcpy(before.data(), r.e.get(), before.size());
        std::vector<unsigned char> lines_before(r.memory.size() * sizeof(r.memory[0]));
        std::memcpy(lines_before.data(), r.memory.data(), lines_before.size());
        param_streams streams{};
        float const tone[2] = {0.5f, 0.5f};
        r.e->process(nullptr, 0, streams, tone, base_clock);
        EXPECT_EQ(std::memcmp(before.data(), r.e.get(), before.size()), 0);
        EXPECT_EQ(std::memcmp(lines_before.data(), r.memory.data(), lines_before.size()), 0);
    }
    for (auto const& f : reference) {
        ASSERT_TRUE(std::isfinite(rig::value(f.left)) && std::isfinite(rig::value(f.right)));
    }
}

// Silence into a fresh engine at the longest decay, full modulation and the most blend stays exactly
// silent.
TYPED_TEST(turbozerb_vq_dre_engine, silence_gives_exact_zeros)
{
    using rig = dre_rig<TypeParam::a, typename TypeParam::mode>;
    rig r({1.0f, 0.5f, 1.0f, 1.0f, 1.0f});
    auto const y = r.run(std::vector<float_frame>(12000, float_frame{0.0f, 0.0f}));
    EXPECT_EQ(first_non_zero(y, true), y.size());
    EXPECT_EQ(first_non_zero(y, false), y.size());
}

// The three modes play one network: from the first arrival on, 2048 frames of the impulse response at
// decay 0.5, character 0.5, mod 0 and lf = hf = 0.8 stay close to "32-bit float".
template <algorithm A>
void expect_modes_agree()
{
    settings const s{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};
    auto const x = impulse(8192);
    dre_rig<A, fixed16> fixed(s);
    dre_rig<A, float16> half(s);
    dre_rig<A, float32> full(s);
    auto const yf = fixed.run(x);
    auto const yh = half.run(x);
    auto const y = full.run(x);
    std::size_t const first = std::min(first_non_zero(y, true), first_non_zero(y, false));
    EXPECT_EQ(first_non_zero(yf, true), first_non_zero(y, true));
    EXPECT_EQ(first_non_zero(yf, false), first_non_zero(y, false));
    EXPECT_EQ(first_non_zero(yh, true), first_non_zero(y, true));
    EXPECT_EQ(first_non_zero(yh, false), first_non_zero(y, false));
    ASSERT_LT(first + 2048, x.size());
    auto window = [&](auto const& rig, auto const& out) {
        auto v = rig.values(out);
        return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(2 * first),
            v.begin() + static_cast<std::ptrdiff_t>(2 * (first + 2048)));
    };
    auto const reference = window(full, y);
    auto db = [&](std::vector<double> const& got) {
        double error = 0.0;
        double energy = 0.0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            error += (got[i] - reference[i]) * (got[i] - reference[i]);
            energy += reference[i] * reference[i];
        }
        return 10.0 * std::log10(error / energy);
    };
    double const fixed_db = db(window(fixed, yf));
    double const half_db = db(window(half, yh));
    std::printf("%s from frame %zu: 16-bit fixed %.1f dB, 16-bit float %.1f dB against 32-bit float\n",
        setup_of(A).name, first, fixed_db, half_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(half_db, -40.0);
}

TEST_F(flushed, vq_dre_a_modes_agree) { expect_modes_agree<algorithm::vq_dre_a>(); }
TEST_F(flushed, vq_dre_b_modes_agree) { expect_modes_agree<algorithm::vq_dre_b>(); }

// Frame 0 of an impulse of 0.5 on both channels after the mono sum and the input lowpass, and after
// the highpass too, in single precision.
float lowpassed_impulse()
{
    dre::block<float> x{(0.5f + 0.5f) * 0.015625f};
    float state = 0.0f;
    dre::lowpass(x.data(), x.data(), 1, 13421773, state);
    return x[0];
}
float shaped_impulse(q27 highpass_coefficient)
{
    dre::block<float> x{lowpassed_impulse()};
    float state = 0.0f;
    dre::highpass(x.data(), x.data(), 1, highpass_coefficient, state);
    return x[0];
}

// The first comb of each algorithm in "32-bit float" (its line stores what it is given): the impulse
// enters in frame 0, comes back through the interpolator at rest (a = 0.582 / 1.418) one frame before
// its delay, is scaled by the negated comb gain and passes the equaliser, whose states are still zero.
// The tapped lines take the comb's signal, in "Vq Dre B" plus the input twice more on the second and once
// more on the third.
TEST_F(flushed, vq_dre_first_comb_return_and_tapped_feeds)
{
    settings const s{0.5f, 0.0f, 0.0f, 0.8f, 0.8f};
    auto equalised = [](float v, float first, float second, float low, float high) {
        float const l1 = (0.0f - v) * first + v;
        float const l2 = (0.0f - l1) * second + l1;
        return (l2 * low + (v - l1) * high) + (l1 - l2);
    };
    {
        dre_rig<algorithm::vq_dre_a, float32> r(s);
        r.run(impulse(5760));
        float const x = lowpassed_impulse();
        auto const l = vq_dre_a_call_laws(0.5f, 0.8f, 0.8f, base_clock);
        float const back = (x * 0.582f) / 1.418f;
        EXPECT_EQ(r.e->combs[0].line.memory[0], x);
        EXPECT_FLOAT_EQ(r.e->combs[0].line.memory[5717],
            equalised(back * -l.gains[0], l.first_split, l.second_split, l.low_gain, l.high_gain));
        EXPECT_LT(r.e->combs[0].line.memory[5717], 0.0f);
        dre_rig<algorithm::vq_dre_a, float32> first_block(s);
        first_block.run(impulse(32));
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(first_block.e->tapped[k].memory[0], x) << k;
    }
    {
        dre_rig<algorithm::vq_dre_b, float32> r(s);
        r.run(impulse(3840));
        float const x = shaped_impulse(132204464);
        auto const l = vq_dre_b_call_laws(0.5f, 0.8f, 0.8f, base_clock, false);
        float const back = (x * 0.582f) / 1.418f;
        EXPECT_EQ(r.e->combs[0].line.memory[0], x);
        EXPECT_FLOAT_EQ(r.e->combs[0].line.memory[3819],
            equalised(back * -l.gains[0], l.first_split, l.second_split, l.low_gain, l.high_gain));
        dre_rig<algorithm::vq_dre_b, float32> first_block(s);
        first_block.run(impulse(32));
        EXPECT_EQ(first_block.e->tapped[0].memory[0], x);
        EXPECT_EQ(first_block.e->tapped[1].memory[0], (x + x) + x);
        EXPECT_EQ(first_block.e->tapped[2].memory[0], x + x);
    }
}

// Both networks written out one frame at a time in double, every line a whole history (frame n written
// at index n): the lowpass (and in "Vq Dre B" the highpass) of the mono input, the early taps of "Vq
// Dre A", the three combs swept by the lanes through the interpolator, damped and negated, their tapped
// lines (with "Vq Dre B"'s extra feeds), the diffusers and the two character delays blended in by the
// bump. The per-call laws come from the law functions, which their own tests pin.
class dre_model {
public:
    dre_model(algorithm a, std::size_t frames, settings const& s)
        : a_(a), s_(s), lines_(21, std::vector<double>(frames, 0.0)), interpolators_(21, 0.0)
    {
        table_ = a == algorithm::vq_dre_a ? std::span<block_spec const>(vq_dre_a_description)
                                          : std::span<block_spec const>(vq_dre_b_description);
        phases_ = setup_of(a).initial_phases;
        lfo_bank bank;
        set_lfo_rates(bank, a, s.mod, 1.0f / static_cast<float>(base_clock));
        increments_ = bank.increments;
        if (a == algorithm::vq_dre_a) {
            auto const l = vq_dre_a_call_laws(s.decay, s.lf, s.hf, base_clock);
            gains_ = l.gains, c1_ = l.first_split, c0_ = l.second_split, low_ = l.low_gain, high_ = l.high_gain;
        } else {
            auto const l = vq_dre_b_call_laws(s.decay, s.lf, s.hf, base_clock, false);
            gains_ = l.gains, c1_ = l.first_split, c0_ = l.second_split, low_ = l.low_gain, high_ = l.high_gain;
        }
    }

    float_frame step(float_frame in)
    {
        std::array<float, 3> m;
        for (std::size_t k = 0; k < 4; ++k) {
            phases_[k] += increments_[k];
            if (k < 3)
                m[k] = parabolic_sine(phases_[k]) * s_.mod;
        }
        bool const is_a = a_ == algorithm::vq_dre_a;
        double x = (double{in.left} + in.right) / 64.0;
        lowpass_ = (lowpass_ - x) * coefficient(0) + x;
        x = lowpass_;
        highpass_ = (highpass_ - x) * coefficient(1) + x;
        double const high_passed = x - highpass_;
        double left = 0.0;
        double right = 0.0;
        if (is_a) {
            left = taps(2, high_passed);
            right = taps(3, high_passed);
        } else {
            x = high_passed;
        }
        std::uint32_t const first_comb = is_a ? 4 : 2;
        double tank = 0.0;
        for (std::uint32_t k = 0; k < 3; ++k) {
            std::uint32_t const r = first_comb + 3 * k;
            comb const c = table_[r].as_comb;
            double v = turbozerb_test::interpolated_read(lines_[r], n_, c.delay, c.mod, m[k], interpolators_[r]);
            v = equalise(v * -gains_[k], eq_[k]) + x;
            lines_[r][n_] = v;
            double const extra = is_a ? 0.0 : std::array<double, 3>{0.0, 2.0, 1.0}[k];
            tank += taps(r + 2, v + extra * x);
        }
        double const c = s_.character;
        double const bump = 0.4 - 0.4 * (2.0 * c - 1.0) * (2.0 * c - 1.0);
        std::uint32_t r = is_a ? 13 : 11;
        if (is_a) {
            left = allpass(r++, left + tank);
        } else {
            left = allpass(r + 1, allpass(r, tank));
            r += 2;
        }
        if (!is_a)
            right = left;
        left = blend(r++, left, bump, x);
        left = allpass(r + 1, allpass(r, left));
        r += 2;
        if (!is_a)
            left = allpass(r++, left);
        if (is_a)
            right = allpass(r++, right + tank);
        right = blend(r++, right, bump, x);
        right = allpass(r + 1, allpass(r, right));
        r += 2;
        if (!is_a)
            right = allpass(r++, right);
        ++n_;
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    double coefficient(std::uint32_t r) const { return table_[r].as_onepole.coefficient * 0x1p-27; }
    double at(std::uint32_t r, std::size_t d) const { return n_ >= d ? lines_[r][n_ - d] : 0.0; }

    double taps(std::uint32_t r, double feed)
    {
        multitap_line const& t = table_[r].as_multitap_line;
        double sum = 0.0;
        for (std::uint32_t j = 0; j < t.tap_count; ++j)
            sum += at(r, t.taps[j]) * (t.gains[j] * 0x1p-27);
        lines_[r][n_] = feed;
        return sum;
    }

    double equalise(double v, std::array<double, 2>& state) const
    {
        state[0] = (state[0] - v) * c1_ + v;
        state[1] = (state[1] - state[0]) * c0_ + state[0];
        return state[1] * low_ + (v - state[0]) * high_ + (state[0] - state[1]);
    }

    double allpass(std::uint32_t r, double x)
    {
        double const g = table_[r].as_allpass.gain * 0x1p-27;
        double const d = at(r, table_[r].as_allpass.delay);
        double const v = x + g * d;
        lines_[r][n_] = v;
        return d - g * v;
    }

    double blend(std::uint32_t r, double bus, double bump, double input)
    {
        mod_delay const& d = table_[r].as_mod_delay;
        double const e =
            turbozerb_test::interpolated_read(lines_[r], n_, d.delay, d.mod, s_.character, interpolators_[r]);
        lines_[r][n_] = input;
        return bus + (e - bus) * bump;
    }

    algorithm a_;
    settings s_;
    std::span<block_spec const> table_;
    std::vector<std::vector<double>> lines_;
    std::vector<double> interpolators_;
    std::array<std::uint32_t, 4> phases_{};
    std::array<std::uint32_t, 4> increments_{};
    std::array<float, 3> gains_{};
    float c1_ = 0, c0_ = 0, low_ = 0, high_ = 0;
    std::array<std::array<double, 2>, 3> eq_{};
    double lowpass_ = 0.0;
    double highpass_ = 0.0;
    std::size_t n_ = 0;
};

// "32-bit float" against the model on noise, with modulation and blend on: wrong wiring (a line, a tap,
// a sign, a feed, a delay) shows as a large error, rounding alone as a tiny one.
TEST_F(flushed, vq_dre_float_engines_follow_the_network)
{
    turbozerb_test::noise n(11);
    std::vector<float_frame> x(12000, float_frame{0.0f, 0.0f});
    for (std::size_t i = 0; i < 600; ++i)
        x[i] = {n.next(0.5f), n.next(0.5f)};
    for (float character : {0.3f, 0.0f}) {
        settings const s{0.6f, character, 0.7f, 0.4f, 0.7f};
        auto check = [&]<algorithm A>() {
            auto const y = dre_rig<A, float32>(s).run(x);
            dre_model model(A, x.size(), s);
            std::vector<double> got;
            std::vector<double> expected;
            for (std::size_t i = 0; i < x.size(); ++i) {
                turbozerb_test::append_frame(expected, model.step(x[i]));
                got.insert(got.end(), {y[i].left, y[i].right});
            }
            double const db = turbozerb_test::relative_rms_db(got, expected);
            std::printf("%s at character %.1f: %.1f dB against the network\n", setup_of(A).name, character, db);
            EXPECT_LT(db, -110.0);
        };
        check.template operator()<algorithm::vq_dre_a>();
        check.template operator()<algorithm::vq_dre_b>();
    }
}

} // namespace
