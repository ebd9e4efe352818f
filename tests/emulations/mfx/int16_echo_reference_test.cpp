// MFX's single-tap echoes (14, 18, 20 and the slapbacks 43 to 47), AMBI echoes (1, 5, 7, 9 to 11 and 15
// to 17) and medium thick echo (13) word for word on the 16-bit engine beside a transcription of their
// stages and tables: noise through the unit's runner and through the same frame with the transcription in
// the program's place, every read modulated at full depth in the allpass and spline kinds. Each allpass
// step stores -p - d/2 and hands on its whole value's half plus its delayed word (a second read for a
// modulated source); the one-pole sections and input filters take every quotient by itself; the outputs
// go direct, through offset 6, as 3/2 term by term, or back from offsets 12 and 8. At 25 % and 40 % every
// echo comes within the run, and the shorter ones at 100 to 200 % too, where the sections recur over two
// samples.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct source {
    bool modulated;
    std::uint32_t n;
    std::uint8_t k = 0;
    bool inverted = false;
};
constexpr source fixed(std::uint32_t n) { return {false, n}; }
constexpr source mod(std::uint32_t n, std::uint8_t k, bool inverted) { return {true, n, k, inverted}; }
constexpr bool inv = true, plain = false;

// The stages every program here is built from, on one device sample.
template <class Steps>
struct stages {
    using sample = typename Steps::sample;
    static_assert(!Steps::floats);
    Steps const& s;

    static sample half(sample v) { return v / 2; }
    sample read(std::int32_t b, source const& src) const { return src.modulated ? s.T(src.n, b, src.k, src.inverted) : s.M(b, src.n); }

    // The allpass step at B: w = -p - d/2 stored, p' = w/2 + d', d' the second read of a modulated source.
    struct step {
        sample out, w, d_again;
    };
    step allpass(sample p, std::int32_t b, source const& src) const
    {
        sample const d = read(b, src);
        sample const w = -p - half(d);
        s.store(b, w);
        sample const d_again = src.modulated ? read(b, src) : d;
        return {half(w) + d_again, w, d_again};
    }

    // One-pole sections: s their own word L(2) back, x their input, both read before the write.
    void lp7(std::int32_t b, sample x) const { s.store(b, 7 * s.M(b, 2) / 8 + x / 8); }
    void lp_half(std::int32_t b, sample x) const { s.store(b, half(x) + half(s.M(b, 2))); }
    void res(std::int32_t b, sample x) const
    {
        sample const a = 15 * s.M(b, 2) / 16;
        s.store(b, a + (-3 * a) / 16 + x / 8);
    }

    // The input filters, into offset 32762 from the input word L(2) back.
    void hpf(std::int32_t b1, std::int32_t h1, std::int32_t b2) const
    {
        sample const x0 = s.M(0, 2);
        sample const s1 = s.M(b1, 2);
        lp7(b1, x0);
        s.store(h1, x0 - s1);
        sample const x = s.M(h1, 2);
        sample const s2 = s.M(b2, 2);
        lp7(b2, x);
        s.store(32762, x - s2);
    }
    void bpf(std::int32_t b1, std::int32_t b2, bool three_halves) const
    {
        lp_half(b1, s.M(0, 2));
        res(b2, s.M(b1, 2));
        sample const x = s.M(b1, 2);
        sample const old = s.M(b2, 2);
        s.store(32762, three_halves ? half(3 * x) + half(-3 * old) : x - old);
    }
    void lpf(std::int32_t b1, std::int32_t b2) const
    {
        s.store(b1, s.M(0, 2) * 5 / 8 + s.M(b1, 2) * 3 / 8);
        s.store(b2, s.M(b2, 2) * 5 / 8 + s.M(b1, 2) * 3 / 8);
        s.store(32762, s.M(b2, 2));
    }
};

template <class Steps>
stages<Steps> stages_of(Steps const& s)
{
    return {s};
}

// --- Single-tap echoes and slapbacks ---------------------------------------------------------------------

struct single_tap {
    int program;
    std::uint32_t n; // the echo read: mod N, LFO 1, inv at 0
};
constexpr single_tap single_taps[] = {{14, 7506}, {18, 5630}, {20, 4692}, {43, 1176}, {44, 1880},
                                      {45, 2818}, {46, 3520}, {47, 4692}};

template <class Steps>
auto single_tap_echo(single_tap const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    s.store(0, s.input(in));
    sample const e1 = s.T(c.n, 0, 1, inv);
    s.store(6, e1);
    sample const e2 = s.T(c.n, 0, 1, inv);
    return qelm::sarvek::output_pair<sample>{e2, s.W(6)};
}

// --- AMBI echoes -------------------------------------------------------------------------------------------

enum class filter { none, hpf, bpf_1, bpf_3_2, lpf };
enum class form { direct, via_6, three_halves, read_back };

struct ambi {
    int program;
    source echo;
    std::int32_t echo_base;
    filter f;
    std::int32_t f1, f2, f3;
    bool right_first;
    form out;
    std::int32_t a1, a2;
    std::uint8_t ka2;
    std::int32_t a3, r1, r2;
    std::uint8_t kr2;
    std::int32_t r3;
    std::uint8_t kr3;
};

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
    auto const echo = [&] { return st.read(c.echo_base, c.echo); };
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
    if (c.right_first) {
        r = right_chain(echo());
        s.store(6, r.out);
        l = left_chain(echo());
    } else {
        l = left_chain(echo());
        if (c.out == form::read_back)
            s.store(12, l.out);
        r = right_chain(echo());
        if (c.out == form::read_back)
            s.store(8, r.out);
    }
    switch (c.f) {
    case filter::none: break;
    case filter::hpf: st.hpf(c.f1, c.f2, c.f3); break;
    case filter::bpf_1: st.bpf(c.f1, c.f2, false); break;
    case filter::bpf_3_2: st.bpf(c.f1, c.f2, true); break;
    case filter::lpf: st.lpf(c.f1, c.f2); break;
    }
    auto const three_halves = [](step const& t) { return (t.w * 3) / 4 + (3 * t.d_again) / 2; };
    switch (c.out) {
    case form::direct: return qelm::sarvek::output_pair<sample>{l.out, r.out};
    case form::via_6: return qelm::sarvek::output_pair<sample>{l.out, s.W(6)};
    case form::three_halves: return qelm::sarvek::output_pair<sample>{three_halves(l), three_halves(r)};
    case form::read_back: break;
    }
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
    constexpr chain_step chain[] = {
        {24316, mod(174, 2, plain)}, {24138, mod(206, 0, plain)}, {23928, mod(254, 2, plain)}, {23670, mod(286, 0, plain)},
        {23380, mod(348, 2, plain)}, {23028, mod(430, 0, plain)}, {22594, mod(502, 2, plain)}, {22088, mod(600, 0, plain)},
        {21484, mod(738, 2, plain)}, {20742, fixed(8)},           {20730, fixed(104)},         {20622, fixed(124)},
        {20494, fixed(14)},          {20476, fixed(26)}};
    s.store(0, s.input(in));
    sample p = s.T(8448, 0, 1, inv);
    for (auto const& c : chain)
        p = st.allpass(p, c.b, c.src).out;
    s.store(12, -st.allpass(p, 20446, fixed(72)).out);
    s.store(8, -st.allpass(p, 20370, fixed(60)).out);
    return qelm::sarvek::output_pair<sample>{s.M(12, 2), s.M(8, 2)};
}

// The run is long enough for the echo of length factor `echo_n` to come back at every size it is run at:
// always 25 and 40 %, and 100, 160 and 200 % where the echo is short enough.
template <class Network>
void expect_16_bit_program(int program, std::uint32_t echo_n, Network network)
{
    constexpr std::size_t frames = 8192;
    for (float size : {25.0f, 40.0f, 100.0f, 160.0f, 200.0f}) {
        if (size > 40.0f && static_cast<float>(echo_n) * size / 200.0f + 500.0f > static_cast<float>(frames))
            continue;
        transcribed::expect_word_for_word_at<qelm::sarvek::device::mfx>(
            program - 1,
            [&network](auto&, auto const& s, auto in) {
                if constexpr (std::decay_t<decltype(s)>::floats)
                    return qelm::sarvek::output_pair<float>{}; // the float engine has its own test
                else
                    return network(s, in);
            },
            {size}, frames, {2}, {0, 8});
    }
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

TEST(mfx_int16_echo_reference, the_medium_thick_echo_runs_word_for_word_as_its_chain)
{
    expect_16_bit_program(13, 8448, [](auto const& s, auto in) { return medium_thick_echo(s, in); });
}

} // namespace
