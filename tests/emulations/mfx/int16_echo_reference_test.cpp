// MFX's single-tap echoes (14, 18, 20 and the slapbacks 43 to 47), AMBI echoes (1, 5, 7, 9 to 11 and 15
// to 17), thick, wide and mono echoes (2 to 4, 6, 8, 12, 19 and 21), medium thick echo (13), two-tap,
// three-tap and regenerating echoes (22 to 42) word for word on the 16-bit engine beside a transcription
// of their stages and tables: noise through the unit's runner and through the same frame with the
// transcription in the program's place, every read modulated at full depth in the allpass and spline
// kinds. Each allpass step stores -p - d/2 and hands on its whole value's half plus its delayed word (a
// second read for a modulated source); the one-pole sections and filters take every quotient by itself;
// the outputs go direct, through offset 6, as 3/2 term by term, or back from offsets 12 and 8. At 25 %
// and 40 % every echo comes within the run, and the shorter ones at 100 to 200 % too, where the sections
// recur over two samples.

#include "emulations/mfx/int16_stages_transcribed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

using namespace mfx_int16_stages;

// --- Single-tap echoes and slapbacks ---------------------------------------------------------------------

struct single_tap {
    int program;
    std::uint32_t n; // the echo read: mod N, LFO 1, inv at 0
};
constexpr single_tap single_taps[] = {{14, 7506}, {18, 5630}, {20, 4692}, {43, 1176}, {44, 1880},
                                      {45, 2818}, {46, 3520}, {47, 4692}};

// A template over Steps, because the test passes a generic lambda and the helper picks the type it
// calls with. The body may therefore use only what Steps and its sample type offer.
template <class Steps>
auto single_tap_echo(single_tap const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    // The input goes in at offset 0 before the two reads, which both take 0 as their base.
    s.store(0, s.input(in));
    // Both reads have the same arguments but stay two calls: this one reaches the right output by
    // way of offset 6, the next is the left output itself.
    sample const e1 = s.T(c.n, 0, 1, inv);
    s.store(6, e1);
    sample const e2 = s.T(c.n, 0, 1, inv);
    return qelm::sarvek::output_pair<sample>{e2, s.W(6)};
}

// --- AMBI echoes -------------------------------------------------------------------------------------------

enum class filter { none, hpf, bpf_1, bpf_3_2, lpf };
// How ambi_echo hands out its two chains. via_6 is stored only on the right-first path and
// read_back only on the other, so a via_6 row needs right_first true and a read_back row needs it
// false; otherwise the final read takes an offset that this sample never stored.
enum class form { direct, via_6, three_halves, read_back };

// One row per program, filled by position, so the field order is part of the table. The rows with
// no filter read their echo at 0, where the input is stored, and the filtered rows read it at
// 32762.
struct ambi {
    int program;
    source echo;
    std::int32_t echo_base;
    filter f;
    // Offsets handed to the filter. Only the hpf case passes f3; the other rows leave it 0.
    std::int32_t f1, f2, f3;
    bool right_first;
    form out;
    std::int32_t a1, a2;
    // LFO of the left chain's second step. In each row the echo's own LFO is 1 or 3; ka2 and kr3
    // take the other of the two, and kr2 takes the same one.
    std::uint8_t ka2;
    std::int32_t a3, r1, r2;
    std::uint8_t kr2;
    std::int32_t r3;
    std::uint8_t kr3;
};

// The offsets are packed: each step's base lies its length plus 4 above the next one down. In row
// 1, 1336 - 98 - 4 = 1234, 1234 - 228 - 4 = 1002, 1002 - 356 - 4 = 642, 642 - 82 - 4 = 556 and 556
// - 390 - 4 = 162. In the filtered rows f1 follows a3 by the same rule, as 14736 - 126 - 4 = 14606
// in row 5. A changed length moves every offset below it.
constexpr ambi ambis[] = {
    {1, mod(31428, 1, inv), 0, filter::none, 0, 0, 0, true, form::via_6, 642, 556, 3, 162, 1336, 1234, 1, 1002, 3},
    {5, mod(16848, 3, inv), 32762, filter::bpf_3_2, 14606, 14600, 0, false, form::direct, 15216, 15130, 1, 14736, 15910, 15808, 3, 15576, 1},
    {7, mod(14770, 1, inv), 0, filter::none, 0, 0, 0, true, form::via_6, 17300, 17214, 3, 16820, 17994, 17892, 1, 17660, 3},
    {9, mod(12656, 1, inv), 32762, filter::hpf, 18798, 18768, 18786, false, form::direct, 19408, 19322, 3, 18928, 20102, 20000, 1, 19768, 3},
    {10, mod(11250, 3, inv), 32762, filter::bpf_1, 20204, 20198, 0, false, form::direct, 20814, 20728, 1, 20334, 21508, 21406, 3, 21174, 1},
    {11, mod(10312, 3, inv), 32762, filter::lpf, 21142, 21136, 0, false, form::three_halves, 21752, 21666, 1, 21272, 22446, 22344, 3, 22112, 1},
    {15, mod(7030, 3, inv), 32762, filter::lpf, 17738, 17732, 0, false, form::three_halves, 18348, 18262, 1, 17868, 19042, 18940, 3, 18708, 1},
    {16, mod(6562, 1, inv), 32762, filter::hpf, 24892, 24862, 24886, false, form::read_back, 25502, 25416, 3, 25022, 26196, 26094, 1, 25862, 3},
    {17, mod(6092, 3, inv), 32762, filter::bpf_3_2, 25362, 25356, 0, false, form::direct, 25972, 25886, 1, 25492, 26666, 26564, 3, 26332, 1},
};

template <class Steps>
auto ambi_echo(ambi const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    using step = typename stages<Steps>::step;
    // A lambda and not a stored value, so that each chain makes its own read of the echo.
    auto const echo = [&] { return st.read(c.echo_base, c.echo); };
    // Returns the whole last step rather than its out, because the three_halves form works from
    // the step's other two members.
    auto const left_chain = [&](sample p) {
        step const a1 = st.allpass(p, c.a1, fixed(82));
        step const a2 = st.allpass(a1.out, c.a2, mod(390, c.ka2, inv));
        return st.allpass(a2.out, c.a3, fixed(126));
    };
    auto const right_chain = [&](sample p) {
        step const r1 = st.allpass(p, c.r1, fixed(98));
        step const r2 = st.allpass(r1.out, c.r2, mod(228, c.kr2, inv));
        return st.allpass(r2.out, c.r3, mod(356, c.kr3, inv));
    };
    s.store(0, s.input(in));
    step l{}, r{};
    // The side that runs first also makes the first echo read, so swapping the branches changes
    // which read feeds which chain.
    if (c.right_first) {
        r = right_chain(echo());
        s.store(6, r.out);
        l = left_chain(echo());
    } else {
        l = left_chain(echo());
        // This store sits between the two chains: the left result is put away before the right
        // chain makes its echo read.
        if (c.out == form::read_back)
            s.store(12, l.out);
        r = right_chain(echo());
        if (c.out == form::read_back)
            s.store(8, r.out);
    }
    // The filter runs after both chains, so this sample's echo reads are already made when the
    // filter works on its offsets.
    switch (c.f) {
    case filter::none: break;
    case filter::hpf: st.hpf(c.f1, c.f2, c.f3); break;
    case filter::bpf_1: st.bpf(c.f1, c.f2, false); break;
    case filter::bpf_3_2: st.bpf(c.f1, c.f2, true); break;
    case filter::lpf: st.lpf(c.f1, c.f2); break;
    }
    // Two separate quotients, which do not always equal one quotient of the sum. With t.w = 2 and
    // t.d_again = 1 it gives 6/4 + 3/2 = 1 + 1 = 2, while (6 + 6)/4 would give 3.
    auto const three_halves = [](step const& t) { return (t.w * 3) / 4 + (3 * t.d_again) / 2; };
    switch (c.out) {
    case form::direct: return qelm::sarvek::output_pair<sample>{l.out, r.out};
    case form::via_6: return qelm::sarvek::output_pair<sample>{l.out, s.W(6)};
    case form::three_halves: return qelm::sarvek::output_pair<sample>{three_halves(l), three_halves(r)};
    case form::read_back: break;
    }
    // Only read_back gets here, the other three forms having returned from the switch. It uses the
    // words stored at 12 and 8 between and after the chains.
    return qelm::sarvek::output_pair<sample>{s.M(12, 2), s.M(8, 2)};
}

// --- The medium thick echo -----------------------------------------------------------------------------------

template <class Steps>
auto medium_thick_echo(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    struct chain_step {
        std::int32_t b;
        source src;
    };
    // Listed in the order the signal passes, with each base its length plus 4 above the next:
    // 24316 - 174 - 4 = 24138. The last entry runs on into the output steps below: 20476 - 26 - 4
    // = 20446.
    constexpr chain_step chain[] = {
        {24316, mod(174, 2, plain)}, {24138, mod(206, 0, plain)}, {23928, mod(254, 2, plain)}, {23670, mod(286, 0, plain)},
        {23380, mod(348, 2, plain)}, {23028, mod(430, 0, plain)}, {22594, mod(502, 2, plain)}, {22088, mod(600, 0, plain)},
        {21484, mod(738, 2, plain)}, {20742, fixed(8)},           {20730, fixed(104)},         {20622, fixed(124)},
        {20494, fixed(14)},          {20476, fixed(26)}};
    s.store(0, s.input(in));
    sample p = s.T(8448, 0, 1, inv);
    for (auto const& c : chain)
        p = st.allpass(p, c.b, c.src).out;
    // The last two steps are parallel, not in series: both take the chain's final p and differ in
    // offset and length. The sign is turned before the store, so offsets 12 and 8 hold the
    // inverted words and the return line takes them as they are.
    s.store(12, -st.allpass(p, 20446, fixed(72)).out);
    s.store(8, -st.allpass(p, 20370, fixed(60)).out);
    return qelm::sarvek::output_pair<sample>{s.M(12, 2), s.M(8, 2)};
}


// --- Thick, wide and mono echoes ---------------------------------------------------------------------------

constexpr chain_table<14> chain_2{{{10250, mod(174, 2, plain)}, {10072, mod(206, 0, plain)}, {9862, mod(254, 2, plain)},
                                   {9604, mod(286, 0, plain)},  {9314, mod(348, 2, plain)},  {8962, mod(430, 0, plain)},
                                   {8528, mod(502, 2, plain)},  {8022, mod(600, 0, plain)},  {7418, mod(738, 2, plain)},
                                   {6676, fixed(8)},            {6664, fixed(10)},           {6650, fixed(124)},
                                   {6522, mod(150, 2, plain)},  {6368, fixed(18)}}};

// Nine-step diffusers from their offsets, five fixed steps of A (30 to 122) then four modulated ones, and
// four fixed steps of B (34 to 104) then five modulated ones; the last steps' length factors vary.
constexpr chain_table<9> diffuser_a(std::array<std::int32_t, 9> b, std::uint32_t last)
{
    // b gives the offsets in the order the signal passes, which is not their order in memory: the
    // last four steps lie well below the first five.
    return {{{b[0], fixed(30)}, {b[1], fixed(44)}, {b[2], fixed(58)}, {b[3], fixed(90)}, {b[4], fixed(122)},
             {b[5], mod(210, 1, inv)}, {b[6], mod(298, 3, inv)}, {b[7], mod(426, 1, inv)}, {b[8], mod(last, 3, inv)}}};
}
constexpr chain_table<9> diffuser_b(std::array<std::int32_t, 9> b, std::uint32_t last)
{
    return {{{b[0], fixed(34)}, {b[1], fixed(50)}, {b[2], fixed(70)}, {b[3], fixed(104)}, {b[4], mod(148, 3, inv)},
             {b[5], mod(176, 3, inv)}, {b[6], mod(246, 1, inv)}, {b[7], mod(348, 3, inv)}, {b[8], mod(last, 1, inv)}}};
}

// The A and B chains of a program interlock in memory, each block ending where the next begins.
// Here A's first five steps end at 17076 - 122 - 4 = 16950, where B's last four start; those end
// at 16168 - 608 - 4 = 15556, B's first offset; B's first five end at 15282 - 148 - 4 = 15130, A's
// sixth. Programs 8, 12 and 19 follow the same pattern, so neither chain can be moved or resized
// alone.
constexpr auto chain_6a = diffuser_a({17314, 17280, 17232, 17170, 17076, 15130, 14916, 14614, 14184}, 516);
constexpr auto chain_6b = diffuser_b({15556, 15518, 15464, 15390, 15282, 16950, 16770, 16520, 16168}, 608);
// Programs 8 and 19 give A the 608 and B the 516 as last lengths, the reverse of programs 6 and
// 12.
constexpr auto chain_8a = diffuser_a({18788, 18754, 18706, 18644, 18550, 16696, 16482, 16180, 15750}, 608);
constexpr auto chain_8b = diffuser_b({17122, 17084, 17030, 16956, 16848, 18424, 18244, 17994, 17642}, 516);
constexpr auto chain_12a = diffuser_a({23384, 23350, 23302, 23240, 23146, 21200, 20986, 20684, 20254}, 516);
constexpr auto chain_12b = diffuser_b({21626, 21588, 21534, 21460, 21352, 23020, 22840, 22590, 22238}, 608);
constexpr auto chain_19a = diffuser_a({27024, 26990, 26942, 26880, 26786, 24932, 24718, 24416, 23986}, 608);
constexpr auto chain_19b = diffuser_b({25358, 25320, 25266, 25192, 25084, 26660, 26480, 26230, 25878}, 516);
// Seven steps with lengths of their own, so program 21 writes its tables out instead of calling
// the diffuser helpers.
constexpr chain_table<7> chain_21a{{{28458, fixed(58)}, {28396, fixed(90)}, {28302, fixed(122)}, {27512, mod(198, 1, inv)},
                                    {27310, fixed(28)}, {27278, fixed(42)}, {27232, fixed(4)}}};
constexpr chain_table<7> chain_21b{{{27846, fixed(70)}, {27772, fixed(104)}, {27664, mod(148, 3, inv)}, {28176, mod(176, 3, inv)},
                                    {27996, fixed(24)}, {27968, fixed(16)}, {27948, fixed(6)}}};

// Chooses the stages by program number. The default branch is program 21, so a number without a
// case of its own would quietly run as 21.
template <class Steps>
auto wide_echo(int program, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    using out = qelm::sarvek::output_pair<sample>;
    auto const st = stages_of(s);
    // Callers multiply before halving: h(3 * 5) is 15/2 = 7, whereas 3 * h(5) would be 6.
    auto const h = [](sample v) { return v / 2; };
    s.store(0, s.input(in));
    switch (program) {
    case 2: {
        sample const p14 = st.chain(s.T(22514, 0, 1, inv), chain_2);
        s.store(12, -st.allpass(p14, 6346, fixed(72)).out);
        s.store(8, -st.allpass(p14, 6270, fixed(60)).out);
        return out{s.M(12, 2), s.M(8, 2)};
    }
    case 3:
    case 4: {
        // The high-pass after the echo: the first pair's LP7 on the first read, its HP on the second.
        bool const mono = program == 3;
        // Programs 3 and 4 share the two high-pass pairs and differ in their offsets, the echo
        // length and the way out.
        std::int32_t const lp1 = mono ? 12166 : 14758, hp1 = mono ? 12148 : 14710, lp2 = mono ? 12154 : 14746;
        std::uint32_t const n = mono ? 20598 : 18006;
        // Fetched before the store to 12160 further down. Program 3 returns this one word on both
        // sides.
        sample const both = s.M(12160, 2);
        sample const e1 = s.T(n, 0, 1, inv);
        // s1 is taken before lp7 is given e1, and e2 - s1 uses that earlier word. The second pair
        // does the same with s2 and x, so neither fetch may move below its lp7 call.
        sample const s1 = s.M(lp1, 2);
        st.lp7(lp1, e1);
        sample const e2 = s.T(n, 0, 1, inv);
        s.store(hp1, e2 - s1);
        sample const x = s.M(hp1, 2);
        sample const s2 = s.M(lp2, 2);
        st.lp7(lp2, x);
        if (mono) {
            s.store(12160, x - s2);
            return out{both, both};
        }
        // The same value is stored twice: offset 8 serves the right output, and offset 402 is the
        // base of the further read of length 392 that makes the left one.
        s.store(8, x - s2);
        s.store(402, x - s2);
        return out{s.T(392, 402, 1, inv), s.M(8, 2)};
    }
    case 6: {
        s.store(8, st.chain(h(3 * s.T(15444, 32762, 3, inv)), chain_6a));
        s.store(1202, st.chain(h(3 * s.T(15444, 32762, 3, inv)), chain_6b));
        // The left side passes through one more modulated read, based at 1202 where chain B has
        // just been stored. It is taken before the low-pass runs.
        sample const left = s.T(1192, 1202, 1, inv);
        st.lpf(13664, 13652);
        return out{left, s.M(8, 2)};
    }
    case 8: {
        // The three output words are fetched before the new chain results are stored at 15138 and
        // 15132. B is read twice, once for each side of the mix.
        sample const b1 = s.T(1200, 15132, 3, inv);
        sample const b2 = s.T(1200, 15132, 3, inv);
        sample const a = s.M(15138, 2);
        // Each side is half of the opposite chain, inverted, plus an eighth of the other. With a =
        // 80 and both b reads 16, left is 10 - 8 = 2 and right is 2 - 40 = -38.
        out const o{a / 8 - h(b2), b1 / 8 - h(a)};
        s.store(15138, st.chain(h(3 * s.T(13396, 0, 1, inv)), chain_8a));
        s.store(15132, st.chain(h(3 * s.T(13396, 0, 1, inv)), chain_8b));
        return o;
    }
    case 12: {
        // Both outputs are fetched ahead of the stores to the same offsets, so the chains run here
        // do not reach this pair directly.
        sample const right = s.M(19710, 2);
        sample const left = s.T(1200, 19704, 3, inv);
        s.store(19710, st.chain(h(3 * s.T(9374, 32762, 3, inv)), chain_12a));
        s.store(19704, st.chain(h(3 * s.T(9374, 32762, 3, inv)), chain_12b));
        st.lpf(19734, 19722);
        return out{left, right};
    }
    case 19: {
        // x comes from the offset chain B fills and y from the one chain A fills, so B leads on
        // the left. Each side gives up a quarter of the other: x = 100 and y = 40 come out as 90
        // and 15.
        sample const x = s.M(23368, 2), y = s.M(23374, 2);
        s.store(23374, st.chain(s.T(5160, 0, 1, inv), chain_19a));
        s.store(23368, st.chain(s.T(5160, 0, 1, inv), chain_19b));
        return out{x - y / 4, y - x / 4};
    }
    default: { // 21
        sample const x = s.M(27194, 2), y = s.M(27200, 2);
        s.store(27200, st.chain(h(3 * s.T(4218, 32762, 3, inv)), chain_21a));
        s.store(27194, st.chain(h(3 * s.T(4218, 32762, 3, inv)), chain_21b));
        st.bpf(27224, 27218, true, true);
        return out{x - y / 4, y - x / 4};
    }
    }
}

// --- Two-tap echoes ----------------------------------------------------------------------------------------

template <class Steps>
auto two_tap_echo(int program, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    using out = qelm::sarvek::output_pair<sample>;
    using step = typename stages<Steps>::step;
    auto const st = stages_of(s);
    auto const h = [](sample v) { return v / 2; };
    // Puts the base first and the length second, the reverse of s.T: T(0, 31410, 2, plain) calls
    // s.T(31410, 0, 2, plain). Both are integers, so a swapped pair would still compile.
    auto const T = [&](std::int32_t b, std::uint32_t n, std::uint8_t k, bool inverted) { return s.T(n, b, k, inverted); };
    // The first length is a parameter because program 28 uses 26 where the other callers use 82;
    // the last is 126 for all of them.
    auto const ambi_left = [&](sample p, std::int32_t a1, std::uint32_t n1, std::int32_t a2, source m, std::int32_t a3) {
        step const x = st.allpass(p, a1, fixed(n1));
        step const y = st.allpass(x.out, a2, m);
        return st.allpass(y.out, a3, fixed(126));
    };
    auto const ambi_right = [&](sample p, std::int32_t r1, std::int32_t r2, source m2, std::int32_t r3, source m3) {
        step const x = st.allpass(p, r1, fixed(98));
        step const y = st.allpass(x.out, r2, m2);
        return st.allpass(y.out, r3, m3);
    };
    auto const three_halves = [](step const& t) { return (t.w * 3) / 4 + (3 * t.d_again) / 2; };
    // The one-pole sections and line steps the filters add here.
    auto const lp13 = [&](std::int32_t b, sample x) { s.store(b, x * 3 / 16 + s.M(b, 2) * 13 / 16); };
    // The number in the name is the weight of the word read back at b, out of 16. Each product is
    // divided by itself, so an input smaller than 16 in size adds nothing: 15/16 = 0.
    auto const lp15 = [&](std::int32_t b, sample x) { s.store(b, x / 16 + s.M(b, 2) * 15 / 16); };
    // Here the weight read back is 3/8 and the input's is 5/8: an input of 80 with 16 read back
    // stores 50 + 6 = 56.
    auto const lp3_8 = [&](std::int32_t b, sample x) { s.store(b, x * 5 / 8 + s.M(b, 2) * 3 / 8); };
    // The caller supplies old, and so decides whether it was fetched before or after the section
    // ran. The halves are taken apart: x = 2 and old = 1 give 3 - 1 = 2, not 3/2 = 1.
    auto const hp3_2 = [&](std::int32_t b, sample x, sample old) { s.store(b, h(3 * x) + h(-3 * old)); };

    s.store(0, s.input(in));
    switch (program) {
    case 22: {
        // The taps go into named values because declarators are evaluated from left to right,
        // while the order of two calls inside one sum is left open by the language. The right
        // chain repeats both reads instead of reusing a and b.
        sample const a = T(0, 31410, 2, plain), b = T(0, 15706, 1, inv);
        step const l = ambi_left(h(a) + b, 660, 82, 574, mod(390, 0, plain), 180);
        sample const a2 = T(0, 31410, 2, plain), b2 = T(0, 15706, 1, inv);
        s.store(6, ambi_right(h(a2) + b2, 1354, 1252, mod(228, 2, plain), 1020, mod(356, 0, plain)).out);
        return out{l.out, s.W(6)};
    }
    case 23: {
        // Two lines in series: the second base is 32762 - 12186 - 4 = 20572, and its input further
        // down is made from t1. The second tap therefore lies two lengths, 24372, behind the first
        // line's input. Programs 24, 27, 28 and 29 are laid out alike.
        auto const t1 = [&] { return T(32762, 12186, 0, plain); };
        auto const t2 = [&] { return T(20572, 12186, 2, plain); };
        sample a = t1(), b = t2();
        step const l = ambi_left(h(a) + h(b), 7688, 82, 7602, mod(390, 0, plain), 7208);
        a = t1();
        b = t2();
        step const r = ambi_right(h(a) + h(b), 8382, 8280, mod(228, 2, plain), 8048, mod(356, 0, plain));
        // The section's word is fetched before lp7 runs and passed to hp3_2 as old. The second
        // line does the same around lp13 and reads t1 twice, once for the section and once for the
        // high-pass.
        sample const x0 = s.M(0, 2), old = s.M(7078, 2);
        st.lp7(7078, x0);
        hp3_2(32762, x0, old);
        sample const old13 = s.M(7072, 2);
        lp13(7072, t1());
        hp3_2(20572, t1(), old13);
        // The product is formed before the division, so sample must hold 21 times a full word: 100
        // * 21 / 32 = 65.
        return out{l.out * 21 / 32, r.out * 21 / 32};
    }
    case 24: {
        auto const t1 = [&] { return T(32762, 10780, 1, inv); };
        auto const t2 = [&] { return T(21978, 10780, 3, inv); };
        sample a = t1(), b = t2();
        step const l = ambi_left(h(a) + h(b), 10500, 82, 10414, mod(390, 1, inv), 10020);
        a = t1();
        b = t2();
        step const r = ambi_right(h(a) + h(b), 11194, 11092, mod(228, 3, inv), 10860, mod(356, 1, inv));
        // Each stage works on the offset the one before it stored, 9890 and then 9884, so these
        // lines cannot be reordered. Unlike program 23, the word taken away is fetched after its
        // section has run.
        lp3_8(9890, s.M(0, 2));
        st.res(9884, s.M(9890, 2));
        s.store(32762, s.M(9890, 2) - s.M(9884, 2));
        st.lp_half(9878, t1());
        st.res(9872, s.M(9878, 2));
        hp3_2(21978, s.M(9878, 2), s.M(9872, 2));
        return out{three_halves(l), three_halves(r)};
    }
    case 25: {
        constexpr chain_table<9> chain{{{14926, mod(174, 0, plain)}, {14748, mod(206, 2, plain)}, {14538, mod(254, 0, plain)},
                                        {14280, mod(286, 2, plain)}, {13990, mod(348, 0, plain)}, {13638, mod(430, 2, plain)},
                                        {13204, mod(502, 0, plain)}, {12698, mod(600, 2, plain)}, {12094, mod(738, 0, plain)}}};
        sample const a = T(0, 17838, 2, plain), b = T(0, 8420, 1, inv);
        // The two taps are mixed with opposite signs and unequal weights, b by a half and a by a
        // quarter.
        sample const t = st.chain(h(b) - a / 4, chain);
        // The shared chain splits here: each side has two more steps of its own, and the result is
        // negated before it is stored.
        s.store(12, -st.allpass(st.allpass(t, 10938, mod(350, 2, plain)).out, 10266, fixed(72)).out);
        s.store(8, -st.allpass(st.allpass(t, 10584, mod(314, 0, plain)).out, 10190, fixed(60)).out);
        return out{s.M(12, 2), s.M(8, 2)};
    }
    case 26: {
        // All four taps read the line at 0 directly, with no chains. The left side uses the first
        // pair and the right side the second, the longer tap of each at half weight.
        sample const t1 = T(0, 8202, 2, plain), t2 = T(0, 16408, 3, inv), t3 = T(0, 7780, 1, inv), t4 = T(0, 17252, 0, plain);
        s.store(6, t3 + h(t4));
        return out{t1 + h(t2), s.W(6)};
    }
    case 27: {
        auto const t1 = [&] { return T(32762, 7030, 1, inv); };
        // The sides do not share taps in this program: the left chain hears only the first line
        // and the right chain only the second.
        step const l = ambi_left(t1(), 18000, 82, 17914, mod(390, 1, inv), 17520);
        step const r = ambi_right(T(25728, 7030, 3, inv), 18694, 18592, mod(228, 3, inv), 18360, mod(356, 1, inv));
        sample const x0 = s.M(0, 2), old = s.M(17390, 2);
        st.lp7(17390, x0);
        s.store(32762, x0 - old);
        sample const old7 = s.M(17384, 2);
        st.lp7(17384, t1());
        s.store(25728, t1() - old7);
        // Only the right side is scaled down again: 3/2 * 21/32 = 63/64, close to unity, while the
        // left keeps its 3/2.
        return out{three_halves(l), three_halves(r) * 21 / 32};
    }
    case 28: {
        auto const t1 = [&] { return T(32762, 6092, 3, inv); };
        auto const t2 = [&] { return T(26666, 6092, 1, inv); };
        sample a = t1(), b = t2();
        // The left chain is stored at 802 and leaves through a further read of length 792, while
        // the right one goes out directly.
        s.store(802, ambi_left(a + h(b), 19876, 26, 19846, mod(390, 3, inv), 19452).out);
        a = t1();
        b = t2();
        step const r = ambi_right(a + h(b), 20570, 20468, mod(228, 1, inv), 20236, mod(356, 3, inv));
        lp3_8(19322, s.M(0, 2));
        lp15(19316, s.M(19322, 2));
        s.store(32762, s.M(19322, 2) - s.M(19316, 2));
        st.lp_half(19310, t1());
        st.lp7(19304, s.M(19310, 2));
        hp3_2(26666, s.M(19310, 2), s.M(19304, 2));
        return out{T(802, 792, 3, inv), r.out};
    }
    case 29: {
        auto const t1 = [&] { return T(32762, 5390, 1, inv); };
        auto const t2 = [&] { return T(27368, 5390, 3, inv); };
        sample a = t1(), b = t2();
        s.store(12, ambi_left(a + b, 21280, 82, 21194, mod(390, 1, inv), 20800).out);
        a = t1();
        b = t2();
        s.store(8, ambi_right(a + b, 21974, 21872, mod(228, 3, inv), 21640, mod(356, 1, inv)).out);
        lp3_8(20670, s.M(0, 2));
        s.store(32762, s.M(20670, 2));
        st.lp_half(20664, t1());
        s.store(27368, s.M(20664, 2));
        return out{s.M(12, 2), s.M(8, 2)};
    }
    default: { // 30
        sample const a = T(0, 4686, 1, inv), b = T(0, 9376, 2, plain);
        sample const a2 = T(0, 4686, 1, inv), b2 = T(0, 9376, 2, plain);
        // Each tap takes its own 3/4: two taps of 1 give 0 + 0, where (3 + 3)/4 would give 1. The
        // sum then passes through another read of length 1092 to become the left output.
        s.store(1102, a2 * 3 / 4 + b2 * 3 / 4);
        return out{T(1102, 1092, 0, plain), a * 3 / 4 + b * 3 / 4};
    }
    }
}

// --- Three-tap echoes ----------------------------------------------------------------------------------------

struct tap_at {
    std::int32_t b;
    source src;
};

// One row per AMBI program, filled by position. order_a and order_b index e and set the order in
// which the left and right sums read the taps; the total is the same either way, only the sequence
// of reads differs.
struct three_tap {
    int program;
    // Numbered along the signal's path, not by offset: program 33 puts its input in at 15778,
    // while 34 and 35 start at 32762. In these three the lines touch, as 24270 - 8488 - 4 = 15778.
    // Program 36 reads one line at three lengths instead.
    std::array<tap_at, 3> e; // E1, E2, E3
    std::array<int, 3> order_a, order_b;
    std::int32_t a1, a2;
    std::uint8_t ka;
    std::int32_t a3, r1, r2;
    std::uint8_t kr2;
    std::int32_t r3;
    std::uint8_t kr3;
};

constexpr three_tap three_taps[] = {
    {33, {{{15778, mod(8488, 1, inv)}, {24270, mod(8488, 3, inv)}, {32762, mod(8488, 1, inv)}}}, {2, 1, 0}, {0, 1, 2},
     6592, 6506, 3, 6112, 7286, 7184, 1, 6952, 3},
    {34, {{{32762, mod(6552, 3, inv)}, {26206, mod(6552, 1, inv)}, {19650, mod(6552, 3, inv)}}}, {0, 1, 2}, {0, 1, 2},
     12400, 12314, 1, 11920, 13094, 12992, 3, 12760, 1},
    {35, {{{32762, mod(5616, 1, inv)}, {27142, mod(5616, 3, inv)}, {21522, mod(5616, 1, inv)}}}, {2, 1, 0}, {0, 1, 2},
     15208, 15122, 3, 14728, 15902, 15800, 1, 15568, 3},
    {36, {{{0, mod(4686, 1, inv)}, {0, mod(9370, 2, plain)}, {0, mod(14054, 3, inv)}}}, {2, 1, 0}, {0, 1, 2},
     18016, 17930, 3, 17536, 18710, 18608, 1, 18376, 3},
};

template <class Steps>
auto three_tap_pan(int program, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    // Any program but 31 takes the lengths of program 32.
    std::uint32_t const n1 = program == 31 ? 10920 : 8494, n2 = program == 31 ? 21838 : 16986, n3 = program == 31 ? 32756 : 25478;
    auto const h = [](sample v) { return v / 2; };
    s.store(0, s.input(in));
    sample const e1 = s.T(n1, 0, 1, inv);
    sample const e3 = s.T(n3, 0, 3, inv);
    sample const e2 = s.T(n2, 0, 2, plain);
    sample const e3_again = s.T(n3, 0, 3, inv);
    // The scaling is one quotient of the whole sum here: e1 = 100 and e3 = 60 give 21 * 130 / 32 =
    // 85. The third tap is shared by both sides but read once for each.
    return qelm::sarvek::output_pair<sample>{21 * (e1 + h(e3)) / 32, 21 * (e2 + h(e3_again)) / 32};
}

template <class Steps>
auto three_tap_ambi(three_tap const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    using step = typename stages<Steps>::step;
    auto const st = stages_of(s);
    auto const h = [](sample v) { return v / 2; };
    // Every call is a new read of the tap, so calling it twice in one sample is intended and must
    // not be folded into one.
    auto const E = [&](int i) { return st.read(c.e[static_cast<std::size_t>(i)].b, c.e[static_cast<std::size_t>(i)].src); };
    // Halves each tap before adding: three taps of 3 give 1 + 1 + 1 = 3, not 9/2 = 4.
    auto const sum = [&](std::array<int, 3> const& order) {
        sample total = 0;
        for (int i : order)
            total += h(E(i));
        return total;
    };
    auto const lp3_8 = [&](std::int32_t b, sample u) { s.store(b, u * 5 / 8 + s.M(b, 2) * 3 / 8); };
    auto const lp15 = [&](std::int32_t b, sample u) { s.store(b, s.M(b, 2) * 15 / 16 + u / 16); };
    auto const lp13 = [&](std::int32_t b, sample u) { s.store(b, s.M(b, 2) * 13 / 16 + u * 3 / 16); };

    s.store(0, s.input(in));
    step const a1 = st.allpass(sum(c.order_a), c.a1, fixed(82));
    step const a2 = st.allpass(a1.out, c.a2, mod(390, c.ka, inv));
    sample const yl = st.allpass(a2.out, c.a3, fixed(126)).out;
    step const r1 = st.allpass(sum(c.order_b), c.r1, fixed(98));
    step const r2 = st.allpass(r1.out, c.r2, mod(228, c.kr2, inv));
    sample const yr = st.allpass(r2.out, c.r3, mod(356, c.kr3, inv)).out;
    // The chains above have already read all the taps; only now are the lines given their new
    // input. Each line is fed from the tap of the line before it.
    switch (c.program) {
    case 33: {
        sample const y = s.M(0, 2) * 5 / 8 + s.M(5970, 2) * 3 / 8;
        s.store(5970, y);
        s.store(15778, h(3 * y));
        st.lp_half(5976, E(0));
        s.store(24270, s.M(5976, 2));
        // v goes to two places: 5982 keeps it for the section's own recursion and 32762 is the
        // input of the third line.
        sample const v = h(E(1)) + h(s.M(5982, 2));
        s.store(5982, v);
        s.store(32762, v);
        break;
    }
    case 34:
        lp3_8(11790, s.M(0, 2));
        lp15(11784, s.M(11790, 2));
        s.store(32762, s.M(11790, 2) - s.M(11784, 2));
        st.lp_half(11778, E(0));
        st.lp7(11772, s.M(11778, 2));
        // The 9/4 is applied to the two words separately, and division rounds toward zero: words
        // of 4 and 1 give 36/4 - 9/4 = 9 - 2 = 7, while 27/4 would give 6.
        s.store(26206, s.M(11778, 2) * 9 / 4 + (-9 * s.M(11772, 2)) / 4);
        st.lp_half(11766, E(1));
        st.lp7(11760, s.M(11766, 2));
        s.store(19650, s.M(11766, 2) * 9 / 4 + (-9 * s.M(11760, 2)) / 4);
        break;
    case 35: {
        // s1 is fetched before lp15 is given x0. The two lines after this one differ: they fetch
        // the section's word after it has run.
        sample const x0 = s.M(0, 2), s1 = s.M(14598, 2);
        lp15(14598, x0);
        s.store(32762, h(3 * x0) + h(-3 * s1));
        st.res(14592, E(0));
        s.store(27142, E(0) - s.M(14592, 2));
        lp13(14586, E(1));
        s.store(21522, h(3 * E(1)) + h(-3 * s.M(14586, 2)));
        break;
    }
    // Program 36 has nothing to feed, because its three taps all read the line at 0, which the
    // input store has already served.
    default: break;
    }
    // Programs 35 and 36 are scaled by 21/32 at the output; 33 and 34 leave as the chains give
    // them.
    if (c.program >= 35)
        return qelm::sarvek::output_pair<sample>{21 * yl / 32, 21 * yr / 32};
    return qelm::sarvek::output_pair<sample>{yl, yr};
}

// --- Regenerating echoes ---------------------------------------------------------------------------------------

template <class Steps>
auto regen_echo(int program, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    using out = qelm::sarvek::output_pair<sample>;
    using step = typename stages<Steps>::step;
    auto const st = stages_of(s);
    auto const h = [](sample v) { return v / 2; };
    // The type is named because the bounds are plain int literals, and std::clamp needs all three
    // arguments to have one type.
    auto const clamp = [](sample v) { return std::clamp<sample>(v, -32768, 32767); };
    std::int32_t const head = program == 40 ? 32764 : 32760;
    // The last alternative is program 42, so an unlisted number would run with its length.
    source const g = program == 37 ? mod(28000, 1, inv) : program == 38 ? mod(16342, 1, inv) : program == 39 ? mod(14040, 1, inv)
                   : program == 40 ? mod(10004, 1, inv) : program == 41 ? mod(9000, 3, inv) : mod(6000, 1, inv);
    // Reads the loop at the same offset that every branch stores back to, which is what makes the
    // echo regenerate.
    auto const G = [&] { return st.read(head, g); };

    s.store(0, s.input(in));
    sample const x4 = s.M(0, 4);
    if (program == 37 || program == 42) {
        s.store(6, G());
        sample const e2 = G();
        // Half of what is read returns to the loop, so a word of 1000 comes back as 500 and then
        // 250. The feedback uses a third read, apart from the two that make the outputs.
        s.store(head, x4 + h(G()));
        return out{e2, s.W(6)};
    }
    if (program == 41) {
        sample const e1 = G(), e2 = G(), e3 = G();
        // The feedback is inverted and a quarter as strong, so successive passes change sign: 400,
        // -100, 25.
        s.store(head, x4 - e3 / 4);
        return out{h(e2), h(e1)};
    }
    // The AMBI programs: the right chain first on the first read, the left one on the second.
    struct chain_of_three {
        std::int32_t b1;
        source s1;
        std::int32_t b2;
        source s2;
        std::int32_t b3;
        source s3;
    };
    // The last alternative is program 40, which has lengths of its own. Right and left chains are
    // packed as one block: in program 38 the right one ends at 16068 - 356 - 4 = 15708, the left
    // one's first offset.
    chain_of_three const right = program == 38 ? chain_of_three{16402, fixed(98), 16300, mod(228, 3, inv), 16068, mod(356, 1, inv)}
                               : program == 39 ? chain_of_three{18704, fixed(98), 18602, mod(228, 1, inv), 18370, mod(356, 3, inv)}
                                               : chain_of_three{22750, fixed(118), 22628, mod(234, 3, inv), 22390, mod(278, 1, inv)};
    chain_of_three const left = program == 38 ? chain_of_three{15708, fixed(82), 15622, mod(390, 1, inv), 15228, fixed(126)}
                              : program == 39 ? chain_of_three{18010, fixed(82), 17924, mod(390, 3, inv), 17530, fixed(126)}
                                              : chain_of_three{22108, fixed(90), 22014, mod(374, 1, inv), 21636, mod(242, 3, inv)};
    auto const run = [&](chain_of_three const& c, sample p) {
        step const x = st.allpass(p, c.b1, c.s1);
        step const y = st.allpass(x.out, c.b2, c.s2);
        return st.allpass(y.out, c.b3, c.s3).out;
    };
    sample const yr = run(right, h(G()));
    sample const yl = run(left, h(G()));
    if (program == 38) {
        sample const v = h(G()) + h(3 * x4);
        s.store(16414, h(v));
        // The limit comes before the 3/4, so the word fed to the loop stays between -24576 and
        // 24575.
        s.store(head, 3 * clamp(v - s.M(16414, 2)) / 4);
    } else if (program == 39) {
        sample const u = -(G() / 4 + x4);
        // Both words are fetched before either is replaced, because the store to 18710 and the
        // difference below need the s16 from before this sample's update.
        sample const s16 = s.M(18716, 2), s10 = s.M(18710, 2);
        s.store(18716, h(u) + h(s16));
        s.store(18710, s10 * 7 / 8 + s16 / 8);
        sample const l = clamp(h(3 * s16) + h(-3 * s10));
        s.store(head, 11 * l / 8);
    } else {
        // The loop input uses the section's word before the next line updates it. The echo enters
        // the loop only through that section, which averages half the read with half its own word.
        s.store(head, x4 * 9 / 8 + s.M(22756, 2) * 3 / 4);
        s.store(22756, h(G()) + h(s.M(22756, 2)));
    }
    return out{yl, yr};
}

TEST(mfx_int16_echo_reference, single_tap_echoes_run_word_for_word_as_their_plan)
{
    for (auto const& c : single_taps)
        expect_16_bit_program(c.program, c.n, [&c](auto const& s, auto in) { return single_tap_echo(c, s, in); });
}

TEST(mfx_int16_echo_reference, ambi_echoes_run_word_for_word_as_their_stages)
{
    for (auto const& c : ambis)
        expect_16_bit_program(c.program, c.echo.n, [&c](auto const& s, auto in) { return ambi_echo(c, s, in); });
}

TEST(mfx_int16_echo_reference, thick_wide_and_mono_echoes_run_word_for_word_as_their_stages)
{
    // The lengths repeat those written inside wide_echo, so a change there must be made here as
    // well.
    struct row {
        int program;
        std::uint32_t echo_n;
    };
    for (row const r : {row{2, 22514}, row{3, 20598}, row{4, 18006}, row{6, 15444}, row{8, 13396}, row{12, 9374},
                        row{19, 5160}, row{21, 4218}})
        expect_16_bit_program(r.program, r.echo_n, [&r](auto const& s, auto in) { return wide_echo(r.program, s, in); });
}

TEST(mfx_int16_echo_reference, two_tap_echoes_run_word_for_word_as_their_taps_chains_and_filters)
{
    struct row {
        int program;
        std::uint32_t echo_n; // the longest path, for the sizes the run reaches it at
    };
    // Programs with two lines in series give twice the line length, as 2 * 12186 = 24372 for 23,
    // and program 30 adds its 1092 output read to the longer tap.
    for (row const r : {row{22, 31410}, row{23, 24372}, row{24, 21560}, row{25, 17838}, row{26, 17252}, row{27, 14060},
                        row{28, 12184}, row{29, 10780}, row{30, 9376 + 1092}})
        expect_16_bit_program(r.program, r.echo_n, [&r](auto const& s, auto in) { return two_tap_echo(r.program, s, in); });
}

TEST(mfx_int16_echo_reference, three_tap_echoes_run_word_for_word_as_their_sums_chains_and_lines)
{
    for (int program : {31, 32})
        expect_16_bit_program(program, program == 31 ? 32756 : 25478,
                              [program](auto const& s, auto in) { return three_tap_pan(program, s, in); });
    // Three lines in series of equal length make three times the first one's, 3 * 8488 = 25464 for
    // program 33. Program 36 reads its taps in parallel, so its longest tap, 14054, is enough.
    for (auto const& c : three_taps)
        expect_16_bit_program(c.program, c.program == 36 ? 14054 : 3 * c.e[0].src.n,
                              [&c](auto const& s, auto in) { return three_tap_ambi(c, s, in); });
}

TEST(mfx_int16_echo_reference, regenerating_echoes_run_word_for_word_as_their_loops)
{
    struct row {
        int program;
        std::uint32_t loop_n;
    };
    // Twice the loop length leaves room for a word to go round and return through the feedback; a
    // single length would cover only the first echo.
    for (row const r : {row{37, 28000}, row{38, 16342}, row{39, 14040}, row{40, 10004}, row{41, 9000}, row{42, 6000}})
        expect_16_bit_program(r.program, 2 * r.loop_n, [&r](auto const& s, auto in) { return regen_echo(r.program, s, in); });
}

TEST(mfx_int16_echo_reference, the_medium_thick_echo_runs_word_for_word_as_its_chain)
{
    expect_16_bit_program(13, 8448, [](auto const& s, auto in) { return medium_thick_echo(s, in); });
}

} // namespace
