#include "effects/space/zeq_reverb2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

float reverb2::ramp::next() noexcept
{
    if (phase >= 1.0f)
        increment = -ramp_increment(random.draw());
    if (phase <= 0.0f)
        increment = ramp_increment(random.draw());
    phase += increment;
    value = (5000.0f * value + phase) * 0.00019996f;
    return value;
}

float reverb2::noise::next() noexcept
{
    float const u = static_cast<float>(random.draw()) * 4.656613e-10f + 1000.0f * value;
    value = u * 0.000999001f;
    return u;
}

namespace {

// std::floor(d) by truncation, one less where that rounded a negative fraction up: the same value for
// every d (NaN stays NaN), without the library's round trip, which x86-64's baseline has no
// instruction for.
float floor_of(float d) noexcept
{
    if (!(std::abs(d) < 0x1p23f))
        return d; // whole already, or not a number
    float const t = static_cast<float>(static_cast<std::int32_t>(d));
    return t > d ? t - 1.0f : t;
}

} // namespace

float reverb2::modulated_line::read(float delay) noexcept
{
    auto const l = static_cast<std::int64_t>(buffer.size());
    float const i = floor_of(delay + 1.0f);
    float const eta = i - delay;
    std::int64_t r = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(i);
    if (r < 0)
        r += l;
    std::int64_t r1 = r - 1;
    if (r <= 0)
        r1 += l;
    float const v = buffer[static_cast<std::size_t>(r1)] + eta * (buffer[static_cast<std::size_t>(r)] - last);
    last = v;
    return v;
}

void reverb2::modulated_line::write(float x) noexcept
{
    buffer[position] = x;
    if (++position == buffer.size())
        position = 0;
}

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

    // The seeds carry on from the last reset (0 after construction) for one draw, then the C library's
    // generator takes over, from this instance's own state.
    for (auto& r : ramps_) {
        r.phase = 0.0f;
        r.value = 0.0f;
        r.increment = ramp_increment(r.random.draw());
        r.random.seed = static_cast<std::uint32_t>(seeds_.next());
    }
    for (auto& n : noises_) {
        n.value = 0.0f;
        n.random.draw();
        n.random.seed = static_cast<std::uint32_t>(seeds_.next());
    }
    dither_.draw();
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

void reverb2::run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    auto const ring = static_cast<std::int64_t>(predelay_line_.size());
    float const knob = finite_in(predelay, 0.0f, 1.0f);
    auto const back = static_cast<std::int64_t>(std::floor(static_cast<float>(ring - 2) * knob + 1.0f));
    float const f = 0.998f * finite_in(decay, 0.0f, 0.99f);
    float const w = finite_in(width, 0.0f, 1.0f);
    float const a = 0.5f + w / 2.0f;
    float const b = 0.5f - w / 2.0f;

    auto const predelayed = [&](float x) {
        std::int64_t r = static_cast<std::int64_t>(predelay_position_) - back;
        if (r < 0)
            r += ring;
        float const p = predelay_line_[static_cast<std::size_t>(r)];
        predelay_line_[predelay_position_] = 0.5f * x;
        if (++predelay_position_ == predelay_line_.size())
            predelay_position_ = 0;
        return p;
    };

    // The settings hold for the block: a design is looked up once, not per sample.
    equalisers_[0].tune(frequency, gain);
    equalisers_[1].tune(frequency, gain);
    for (unsigned k = 0; k < n; ++k) {
        float const dither = static_cast<float>(static_cast<double>(dither_.draw()) * 4.656612741379386e-19);
        float const pl = predelayed(in_l[k] + dither);
        float const pr = predelayed(in_r[k] + dither);
        float const e[2] = {static_cast<float>(equalisers_[0].filter(pl)), static_cast<float>(equalisers_[1].filter(pr))};

        float sum[2] = {0.0f, 0.0f};
        for (int j = 0; j < combs; ++j) {
            float const sign = j % 2 == 0 ? 1.0f : -1.0f;
            for (int c = 0; c < 2; ++c) {
                auto& line = combs_[c][j];
                float const m = ramps_[c * combs + j].next();
                float const v = line.read(static_cast<float>(line.length() - 2) * (0.012f * m + f));
                float const kd = noises_[c * combs + j].next() * 0.0001998002f * comb_gain[j];
                line.damping = v + kd * (line.damping - v);
                line.write(line.damping * f + e[c]);
                sum[c] += sign * v;
            }
        }

        float const g = modulated_gain;
        auto const modulated = [&](int i) {
            auto& line = modulated_[i];
            return line.read(static_cast<float>(line.length() - 2) * (0.2f * ramps_[2 * combs + i].next() + 0.8f));
        };
        {
            float const v = modulated(0);
            float const s = g * v - e[1];
            modulated_[0].write(s);
            sum[0] += 0.5f * (v + g * s);
        }
        {
            float const v = modulated(1);
            float const s = g * v - e[0];
            modulated_[1].write(s);
            sum[1] += 0.5f * (v + g * s);
        }
        {
            float const v = modulated(2);
            float const s = e[0] + g * v;
            modulated_[2].write(s);
            sum[0] += 0.45f * (v - g * s);
        }
        {
            float const v = modulated(3);
            float const s = e[1] + g * v;
            modulated_[3].write(s);
            sum[1] += 0.45f * (v - g * s);
        }

        for (int c = 0; c < 2; ++c) {
            float x = sum[c];
            for (auto& line : series_[c]) {
                float const v = line.buffer[line.position];
                float const s = allpass_gain * v + x;
                line.buffer[line.position] = s;
                if (++line.position == line.buffer.size())
                    line.position = 0;
                x = v - allpass_gain * s;
            }
            sum[c] = x;
        }

        out_l[k] = a * sum[0] + b * sum[1];
        out_r[k] = b * sum[0] + a * sum[1];
    }
}

} // namespace qelm::zeq
