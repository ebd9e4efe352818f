#include "effects/space/zeq_reverb2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace qelm::zeq {

namespace {

// Line lengths in milliseconds, and the gains of the comb pairs that also scale their damping.
constexpr float line_ms[8] = {44.282452f, 47.82769f, 51.656765f, 55.79239f, 60.259113f, 65.08344f, 70.294006f, 75.92172f};
constexpr float comb_gain[4] = {0.68775666f, 0.66745174f, 0.6461941f, 0.6239944f};
constexpr float allpass_gain = 0.68f;
constexpr float modulated_gain = 0.69f * 0.68f;
constexpr float fallback_rate = 44100.0f;
constexpr double range_db = 18.0;
constexpr double quality = 1.05;
constexpr double highest_design_fraction = 0.49; // of the rate: shelves and peaks stay stable
constexpr double full_bend = 0.002;                // of the cubic term of a stored input's bend
constexpr double widest_bend = 3.0;                // the largest stored input the bend's error follows

float finite_in(float x, float low, float high) noexcept
{
    // NaN goes to the low end.
    return x >= low ? std::min(x, high) : low;
}

// The first increment of a ramp, and each after a turn: one rise or fall lasts 22188 to 44956 samples.
float ramp_increment(std::uint32_t draw) noexcept
{
    return 1.0f / (std::trunc(static_cast<float>(draw) * 1.0602176e-5f) + 22188.0f);
}

} // namespace

void equaliser::reset(float rate) noexcept
{
    for (auto& s : sections_)
        s = {};
    rate_ = rate;
    // The bend's error enters a section at its stored inputs, where the section's zeros do not cancel
    // it, so the section's recursion lifts it by its low-frequency gain, about A / w0², which grows with
    // the square of the rate: at 88.2 kHz the full bend already lifts a full-scale constant to +100 dB
    // with every band at 100 Hz, at 192 kHz defaults and noise run away. Above 48 kHz the bend weakens
    // by the square of the rates' ratio, which keeps what it adds after a section as it is at 48 kHz.
    double const ratio = std::min(1.0, equaliser::full_bend_rate / static_cast<double>(rate));
    strength_ = full_bend * ratio * ratio;
}

// v - strength · v² (v + c), whose error stops growing past ±3. A section's recursion lifts any
// difference between its stored inputs by about A / w0², so an error that grows as v³ turns the
// transient of a setting change or a loud input into a runaway through the following sections. Steady
// full-scale input stores at most about 2, where the bend is whole.
double equaliser::bend(double v, double c) const noexcept
{
    double const u = std::clamp(v, -widest_bend, widest_bend);
    return v - strength_ * u * u * (u + c);
}

void equaliser::design(section& s, int b, float frequency, float gain) const noexcept
{
    double const knob = finite_in(gain, -1.0f, 1.0f);
    double const db = range_db * (2.0 * knob - 1.0);
    double const hz = std::min(static_cast<double>(finite_in(frequency, 0.0f, static_cast<float>(rate_))),
                               highest_design_fraction * rate_);
    if (db == s.gain_db && hz == s.hz && quality == s.quality)
        return;
    s.gain_db = db;
    s.hz = hz;
    s.quality = quality;
    auto w = cookbook::angle_of(hz, rate_, quality);
    double const a = std::sqrt(std::pow(10.0, db / 20.0));
    switch (b) {
    case high_shelf:
        s.c = cookbook::high_shelf(w, a);
        break;
    case low_shelf:
        s.c = cookbook::low_shelf(w, a);
        break;
    default: {
        // A bandwidth of 1.05 octaves.
        double const w0 = 2.0 * std::numbers::pi * hz / rate_;
        w.alpha = w.sin_w0 > 0.0 ? w.sin_w0 * std::sinh(0.36390224 * w0 / w.sin_w0) : 0.0;
        s.c = cookbook::peak(w, a);
        break;
    }
    }
}

void equaliser::tune(std::array<float, bands> const& frequency, std::array<float, bands> const& gain) noexcept
{
    for (int b = 0; b < bands; ++b)
        design(sections_[b], b, frequency[b], gain[b]);
}

double equaliser::filter(double x) noexcept
{
    // The bends of each band's stored inputs: oldest, middle, newest.
    static constexpr double bends[bands][3] = {{-0.05, 0.04, 0.0}, {-0.08, 0.05, 0.01}, {-0.05, 0.04, 0.0}};
    for (int b = 0; b < bands; ++b) {
        auto& s = sections_[b];
        // b0 weights the oldest stored input: the section answers one sample late.
        double const y = s.c.b0 * s.s0 + s.c.b1 * s.s1 + s.c.b2 * s.s2 - s.c.a1 * s.y1 - s.c.a2 * s.y2;
        s.s0 = bend(s.s1, bends[b][0]);
        s.s1 = bend(s.s2, bends[b][1]);
        s.s2 = b == low_shelf ? bend(x, bends[b][2]) : x;
        s.y2 = s.y1;
        s.y1 = y;
        x = y;
    }
    return x;
}

// The state of both equalisers stays in registers over the block; per sample only the input and the
// output cross between the lanes.
void equaliser::filter_pair(equaliser& left, equaliser& right, float const* in_l, float const* in_r, float* out_l,
                            float* out_r, unsigned n) noexcept
{
    using pair = double __attribute__((vector_size(16)));
    // The bends of each band's stored inputs: oldest, middle, newest.
    static constexpr double bends[bands][3] = {{-0.05, 0.04, 0.0}, {-0.08, 0.05, 0.01}, {-0.05, 0.04, 0.0}};
    pair const strength = {left.strength_, right.strength_};
    pair const lowest = pair{} - widest_bend, highest = pair{} + widest_bend;
    // `bend` on both lanes. As std::clamp, a NaN stays: the maximum and minimum hand on their second
    // operand when either is NaN.
    auto const bent = [&](pair v, double c) {
        pair const u = _mm_min_pd(highest, _mm_max_pd(lowest, v));
        return v - strength * u * u * (u + c);
    };
    pair b0[bands], b1[bands], b2[bands], a1[bands], a2[bands];
    pair s0[bands], s1[bands], s2[bands], y1[bands], y2[bands];
    for (int b = 0; b < bands; ++b) {
        auto const& l = left.sections_[b];
        auto const& r = right.sections_[b];
        b0[b] = pair{l.c.b0, r.c.b0}, b1[b] = pair{l.c.b1, r.c.b1}, b2[b] = pair{l.c.b2, r.c.b2};
        a1[b] = pair{l.c.a1, r.c.a1}, a2[b] = pair{l.c.a2, r.c.a2};
        s0[b] = pair{l.s0, r.s0}, s1[b] = pair{l.s1, r.s1}, s2[b] = pair{l.s2, r.s2};
        y1[b] = pair{l.y1, r.y1}, y2[b] = pair{l.y2, r.y2};
    }
    for (unsigned k = 0; k < n; ++k) {
        pair x = {static_cast<double>(in_l[k]), static_cast<double>(in_r[k])};
        for (int b = 0; b < bands; ++b) {
            // b0 weights the oldest stored input: the section answers one sample late.
            pair const y = b0[b] * s0[b] + b1[b] * s1[b] + b2[b] * s2[b] - a1[b] * y1[b] - a2[b] * y2[b];
            s0[b] = bent(s1[b], bends[b][0]);
            s1[b] = bent(s2[b], bends[b][1]);
            s2[b] = b == low_shelf ? bent(x, bends[b][2]) : x;
            y2[b] = y1[b];
            y1[b] = y;
            x = y;
        }
        out_l[k] = static_cast<float>(x[0]);
        out_r[k] = static_cast<float>(x[1]);
    }
    for (int b = 0; b < bands; ++b) {
        auto& l = left.sections_[b];
        auto& r = right.sections_[b];
        l.s0 = s0[b][0], r.s0 = s0[b][1];
        l.s1 = s1[b][0], r.s1 = s1[b][1];
        l.s2 = s2[b][0], r.s2 = s2[b][1];
        l.y1 = y1[b][0], r.y1 = y1[b][1];
        l.y2 = y2[b][0], r.y2 = y2[b][1];
    }
}

std::uint32_t reverb2::prime_at_least(std::uint32_t n) noexcept
{
    for (;; ++n) {
        bool prime = true;
        for (std::uint32_t d = 2; d * d <= n; ++d) {
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            return n;
    }
}

void reverb2::ramp::turn() noexcept
{
    if (phase >= 1.0f)
        increment = -ramp_increment(random.draw());
    if (phase <= 0.0f)
        increment = ramp_increment(random.draw());
}

namespace {

using quad = float __attribute__((vector_size(16)));
using quad_int = std::int32_t __attribute__((vector_size(16)));
using quad_bits = std::uint32_t __attribute__((vector_size(16)));

// std::floor(d) on four lanes, without the library's round trip, which x86-64's baseline has no
// instruction for. Where every lane lies in [0, 2^23), adding and taking away 2^23 rounds each to the
// nearest whole number, one less where that rounded up. Otherwise each lane is truncated, one less
// where that rounded a negative fraction up; lanes from 2^23 on are whole already, and NaN stays NaN.
quad floors_of(quad d) noexcept
{
    constexpr float whole_from = 0x1p23f;
    quad_int const usual = (d >= 0.0f) & (d < whole_from);
    if (_mm_movemask_ps(reinterpret_cast<__m128>(usual)) == 0xf) [[likely]] {
        quad const nearest = (d + whole_from) - whole_from;
        return nearest > d ? nearest - 1.0f : nearest;
    }
    quad const magnitude = d < 0.0f ? -d : d;
    quad_int const small = magnitude < whole_from;
    quad const safe = small ? d : quad{};
    quad const t = __builtin_convertvector(__builtin_convertvector(safe, quad_int), quad);
    quad const floored = t > d ? t - 1.0f : t;
    return small ? floored : d;
}

// The generators' step seed × 16807 modulo 2^32 on four lanes: SSE2 multiplies two of the four at a
// time, each to 64 bits, of which the low half is the product modulo 2^32.
quad_bits times_16807(quad_bits seed) noexcept
{
    __m128i const s = reinterpret_cast<__m128i>(seed);
    __m128i const factor = _mm_set1_epi32(16807);
    __m128i const even = _mm_mul_epu32(s, factor);
    __m128i const odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), factor);
    __m128i const low = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    return reinterpret_cast<quad_bits>(low);
}

// A line of `modulated_line` while a sub-block runs, its state in locals.
struct running_line {
    float* data;
    std::int64_t size;
    std::uint32_t position;
    float last;
    float damping;

    // The read between two samples, `whole` = floor(delay + 1) and `fraction` = whole - delay.
    float read(float whole, float fraction) noexcept
    {
        std::int64_t r = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(whole);
        if (r < 0)
            r += size;
        std::int64_t r1 = r - 1;
        if (r <= 0)
            r1 += size;
        float const v = data[r1] + fraction * (data[r] - last);
        last = v;
        return v;
    }
    void write(float x) noexcept
    {
        data[position] = x;
        if (++position == size)
            position = 0;
    }
};

} // namespace

void reverb2::reset(plugin_context& context)
{
    context_ = &context;
    auto const sr = context.get_sample_rate();
    rate_ = sr > 0 ? static_cast<float>(sr) : fallback_rate;
    auto const length = [](float x) { return prime_at_least(static_cast<std::uint32_t>(x)); };

    predelay_line_.assign(length(std::trunc(rate_)), 0.0f);
    predelay_position_ = 0;
    // Buffers of an unchanged rate are reused: a reset with the same rate allocates nothing.
    auto const clear = [](modulated_line& line, std::uint32_t n) {
        line.buffer.assign(n, 0.0f);
        line.position = 0;
        line.last = 0.0f;
        line.damping = 0.0f;
    };
    for (int k = 0; k < combs; ++k) {
        auto const longer = length(line_ms[k] * (0.0010080001f * rate_));
        auto const exact = length((rate_ * 0.001f) * line_ms[k]);
        bool const even = k % 2 == 0;
        clear(combs_[0][k], even ? longer : exact);
        clear(combs_[1][k], even ? exact : longer);
    }
    for (int k = 0; k < 4; ++k)
        clear(modulated_[k], k < 2 ? length(0.020000001f * rate_) : length(0.2f * rate_));
    for (int y = 0; y < series; ++y) {
        series_[0][y].buffer.assign(length(line_ms[3 + y] * (1.05e-4f * rate_)), 0.0f);
        series_[0][y].position = 0;
        series_[1][y].buffer.assign(length(line_ms[3 + y] * (0.000100000005f * rate_)), 0.0f);
        series_[1][y].position = 0;
    }

    // The C library's generator, seeded from the context, seeds every source in turn. A ramp starts at
    // its lower end, where its first step draws its increment.
    seeds_.seed(context.random_seed());
    for (auto& r : ramps_) {
        r.phase = 0.0f;
        r.value = 0.0f;
        r.increment = ramp_increment(0);
        r.random.seed = static_cast<std::uint32_t>(seeds_.next());
    }
    for (auto& n : noises_) {
        n.value = 0.0f;
        n.random.seed = static_cast<std::uint32_t>(seeds_.next());
    }
    dither_.seed = static_cast<std::uint32_t>(seeds_.next());

    for (auto& e : equalisers_)
        e.reset(rate_);
    reset_ducker(context);
    decay = 0.46969736f;
    width = 0.4f;
    update_predelay();
}

void reverb2::update_predelay() noexcept
{
    auto const quantum = static_cast<float>(3750.0 / host_tempo_or_default(context_->get_play_state()));
    float const synced = quantum * std::floor(predelay_sync_ms / quantum) + predelay_ms;
    float const v = finite_in(synced, 0.0f, 1000.0f);
    float const s = static_cast<float>(static_cast<double>(v) * 0.001);
    predelay = std::exp(2.99573231f * s) * 0.0526315793f - 0.0526315793f;
}

double reverb2::tail_seconds() const noexcept
{
    if (!(rate_ > 0.0f))
        return 0.0;
    double const rate = rate_;
    std::uint32_t longest_comb = 0;
    for (auto const& channel : combs_)
        for (auto const& line : channel)
            longest_comb = std::max(longest_comb, line.length());
    std::uint32_t longest_modulated = 0;
    for (auto const& line : modulated_)
        longest_modulated = std::max(longest_modulated, line.length());
    double const f = 0.998 * static_cast<double>(finite_in(decay, 0.0f, 0.99f));
    double const parallel = std::max(loop_tail_seconds(longest_comb / rate, f),
                                     loop_tail_seconds(longest_modulated / rate, modulated_gain));
    double in_series = 0.0;
    for (auto const& channel : series_) {
        double chain = 0.0;
        for (auto const& line : channel)
            chain += loop_tail_seconds(static_cast<double>(line.buffer.size()) / rate, allpass_gain);
        in_series = std::max(in_series, chain);
    }
    double const predelay_seconds = static_cast<double>(predelay_line_.size()) / rate * finite_in(predelay, 0.0f, 1.0f);
    return capped_tail(predelay_seconds + parallel + in_series);
}

void reverb2::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    process_ducked(outs, ins, samples, [this](float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) {
        run_block(out_l, out_r, in_l, in_r, n);
    });
}

namespace {

// The increments of four ramps whose phases are `phase`, where one or more of them turn.
template <class Ramp>
[[gnu::noinline, gnu::cold]] quad turned(Ramp* ramps, quad phase, quad increment) noexcept
{
    for (int l = 0; l < 4; ++l) {
        ramps[l].phase = phase[l];
        ramps[l].increment = increment[l];
        ramps[l].turn();
        increment[l] = ramps[l].increment;
    }
    return increment;
}

} // namespace

void reverb2::draw_modulation(block_modulation& m, float f, unsigned n) noexcept
{
    // Each source has its own generator and none depends on the signal, so the sources run side by
    // side, four to a vector, each lane with the arithmetic of one source, one vector's frames at a
    // time.
    for (int q = 0; q < moving_lines / 4; ++q) {
        ramp* const ramps = ramps_ + 4 * q;
        quad phase, increment, value, span, scale, offset;
        for (int l = 0; l < 4; ++l) {
            int const i = 4 * q + l;
            phase[l] = ramps[l].phase, increment[l] = ramps[l].increment, value[l] = ramps[l].value;
            // The combs reach over their loop gain and 1.2 % of their length, the all-passes over 80 to
            // 100 % of theirs.
            bool const comb = i < 2 * combs;
            auto const& line = comb ? combs_[i / combs][i % combs] : modulated_[i - 2 * combs];
            span[l] = static_cast<float>(line.length() - 2);
            scale[l] = comb ? 0.012f : 0.2f;
            offset[l] = comb ? f : 0.8f;
        }
        for (unsigned k = 0; k < n; ++k) {
            quad_int const turning = (phase >= 1.0f) | (phase <= 0.0f);
            if (_mm_movemask_ps(reinterpret_cast<__m128>(turning)) != 0) [[unlikely]]
                increment = turned(ramps, phase, increment);
            phase += increment;
            value = (5000.0f * value + phase) * 0.00019996f;
            quad const delay = span * (scale * value + offset);
            quad const whole = floors_of(delay + 1.0f);
            quad const fraction = whole - delay;
            std::memcpy(&m.whole[k][4 * q], &whole, sizeof whole);
            std::memcpy(&m.fraction[k][4 * q], &fraction, sizeof fraction);
        }
        for (int l = 0; l < 4; ++l)
            ramps[l].phase = phase[l], ramps[l].increment = increment[l], ramps[l].value = value[l];
    }

    for (int q = 0; q < 2 * combs / 4; ++q) {
        noise* const noises = noises_ + 4 * q;
        quad_bits seed;
        quad smoothed, gain;
        for (int l = 0; l < 4; ++l)
            seed[l] = noises[l].random.seed, smoothed[l] = noises[l].value, gain[l] = comb_gain[(4 * q + l) % combs];
        for (unsigned k = 0; k < n; ++k) {
            seed = times_16807(seed);
            // 31 bits: the same number as a signed lane, converted with the same rounding.
            quad_int const draw = reinterpret_cast<quad_int>(seed & 0x7fffffffu);
            quad const u = __builtin_convertvector(draw, quad) * 4.656613e-10f + 1000.0f * smoothed;
            smoothed = u * 0.000999001f;
            quad const kd = u * 0.0001998002f * gain;
            std::memcpy(&m.damping[k][4 * q], &kd, sizeof kd);
        }
        for (int l = 0; l < 4; ++l)
            noises[l].random.seed = seed[l], noises[l].value = smoothed[l];
    }
}

// The network runs stage by stage over the sub-block: nothing feeds back from a later stage into an
// earlier one, and each line meets its own samples in their order.
void reverb2::run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    auto const ring = static_cast<std::int64_t>(predelay_line_.size());
    float const knob = finite_in(predelay, 0.0f, 1.0f);
    auto const back = static_cast<std::int64_t>(std::floor(static_cast<float>(ring - 2) * knob + 1.0f));
    float const f = 0.998f * finite_in(decay, 0.0f, 0.99f);
    float const w = finite_in(width, 0.0f, 1.0f);
    float const a = 0.5f + w / 2.0f;
    float const b = 0.5f - w / 2.0f;

    // The dither and the interleaved pre-delay, left entry before right in every frame.
    alignas(16) float delayed[2][sub_block];
    {
        float* const line = predelay_line_.data();
        auto const size = static_cast<std::uint32_t>(predelay_line_.size());
        std::uint32_t position = predelay_position_;
        auto const predelayed = [&](float x) {
            std::int64_t r = static_cast<std::int64_t>(position) - back;
            if (r < 0)
                r += ring;
            float const p = line[static_cast<std::size_t>(r)];
            line[position] = 0.5f * x;
            if (++position == size)
                position = 0;
            return p;
        };
        for (unsigned k = 0; k < n; ++k) {
            float const dither = static_cast<float>(static_cast<double>(dither_.draw()) * 4.656612741379386e-19);
            delayed[0][k] = predelayed(in_l[k] + dither);
            delayed[1][k] = predelayed(in_r[k] + dither);
        }
        predelay_position_ = position;
    }

    // The settings hold for the block: a design is looked up once, not per sample.
    equalisers_[0].tune(frequency, gain);
    equalisers_[1].tune(frequency, gain);
    alignas(16) float e[2][sub_block];
    equaliser::filter_pair(equalisers_[0], equalisers_[1], delayed[0], delayed[1], e[0], e[1], n);

    block_modulation m;
    draw_modulation(m, f, n);

    // The combs and the modulated all-passes, four lines to a pass over the sub-block, their states in
    // registers: every line's read, damping and write, frame by frame. The comb reads are kept for the
    // sums; the all-passes leave their shares of the sums.
    alignas(16) float comb_out[2 * combs][sub_block];
    alignas(16) float shares[4][sub_block];
    auto const line_at = [this](int i) -> modulated_line& {
        return i < 2 * combs ? combs_[i / combs][i % combs] : modulated_[i - 2 * combs];
    };
    auto const run_four = [&](int first, auto&& step) {
        running_line lines[4];
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) {
            auto& line = line_at(first + l);
            lines[l] = {line.buffer.data(), static_cast<std::int64_t>(line.buffer.size()), line.position, line.last,
                        line.damping};
        }
        for (unsigned k = 0; k < n; ++k) {
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l)
                step(lines[l], l, k, lines[l].read(m.whole[k][first + l], m.fraction[k][first + l]));
        }
#pragma GCC unroll 4
        for (int l = 0; l < 4; ++l) {
            auto& line = line_at(first + l);
            line.position = lines[l].position;
            line.last = lines[l].last;
            line.damping = lines[l].damping;
        }
    };
    for (int c = 0; c < 2; ++c) {
        float const* const input = e[c];
        int const first = c * combs;
        run_four(first, [&](running_line& line, int j, unsigned k, float v) {
            line.damping = v + m.damping[k][first + j] * (line.damping - v);
            line.write(line.damping * f + input[k]);
            comb_out[first + j][k] = v;
        });
    }
    run_four(2 * combs, [&](running_line& line, int i, unsigned k, float v) {
        float const g = modulated_gain;
        // The short all-passes take the other channel and add their sum, the long ones take their own
        // channel and subtract it.
        float const s = i == 0 ? g * v - e[1][k] : i == 1 ? g * v - e[0][k] : i == 2 ? e[0][k] + g * v : e[1][k] + g * v;
        line.write(s);
        shares[i][k] = i < 2 ? 0.5f * (v + g * s) : 0.45f * (v - g * s);
    });

    // Each channel's sum in the order of the network: its combs with alternating signs, then its
    // short and its long all-pass.
    alignas(16) float sum[2][sub_block];
    for (int c = 0; c < 2; ++c) {
        float* const x = sum[c];
        for (unsigned k = 0; k < n; ++k) {
            float t = 0.0f;
            for (int j = 0; j < combs; ++j) {
                float const sign = j % 2 == 0 ? 1.0f : -1.0f;
                t += sign * comb_out[c * combs + j][k];
            }
            t += shares[c][k];
            t += shares[2 + c][k];
            x[k] = t;
        }
    }

    // The series all-passes, line by line over the sub-block. A stretch that does not wrap reads
    // samples written a whole line length before, none of them written in the stretch itself.
    for (int c = 0; c < 2; ++c) {
        float* __restrict const x = sum[c];
        for (auto& line : series_[c]) {
            float* __restrict const data = line.buffer.data();
            auto const size = static_cast<std::uint32_t>(line.buffer.size());
            std::uint32_t position = line.position;
            for (unsigned at = 0; at < n;) {
                unsigned const stretch = std::min(n - at, size - position);
                float* __restrict const run = data + position;
                float* __restrict const y = x + at;
                for (unsigned k = 0; k < stretch; ++k) {
                    float const v = run[k];
                    float const s = allpass_gain * v + y[k];
                    run[k] = s;
                    y[k] = v - allpass_gain * s;
                }
                at += stretch;
                position += stretch;
                if (position == size)
                    position = 0;
            }
            line.position = position;
        }
    }

    for (unsigned k = 0; k < n; ++k) {
        out_l[k] = a * sum[0][k] + b * sum[1][k];
        out_r[k] = b * sum[0][k] + a * sum[1][k];
    }
}

} // namespace qelm::zeq
