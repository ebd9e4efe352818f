/*
 * Builds a reverb from the left input: a modulated pre-delay, a chain of allpass diffusers, a
 * low-pass and a high-pass. The filtered signal feeds two four-line feedback networks and also a
 * pitch shifter whose output returns to the pre-delay. The networks' sums pass a second shifter
 * and become the two outputs. The lines and rings are slices of one buffer, addressed by masking a
 * free-running position, so their sizes have to be powers of two. `reset` sizes the buffer and has
 * to come before the setters and `process`.
 */
#include "effects/space/fdn_verb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::kestrune {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float fallback_rate = 44100.0f;  // a context without a rate
constexpr float highest_corner = 0.49f;    // of the rate: tan(π f / rate) stays positive and finite
constexpr double centre_per_hz = 0.013333333333333334; // the pre-delay centre, rate / 75 samples
constexpr float riser_gain = 0.9f;
constexpr std::uint32_t shortest_line = 4;
constexpr std::uint32_t unit_step = 1u << fdn_verb::fraction_bits;
constexpr float step_scale = 1.0f / static_cast<float>(unit_step);

std::uint32_t power_of_two_at_least(double x)
{
    std::uint32_t n = 1;
    // Above 2^31 the doubling would wrap to 0 and never end; half of a 32-bit rate stays within
    // that. 24000 gives 32768.
    while (n < x)
        n <<= 1;
    return n;
}

float rate_of(std::uint32_t sample_rate) noexcept
{
    return sample_rate > 0 ? static_cast<float>(sample_rate) : fallback_rate;
}

// D, at least half a second.
std::uint32_t line_size_at(float rate)
{
    return power_of_two_at_least(rate / 2.0);
}

// Seventeen lines of D (the input, the diffusers, the two networks' four lines) and three rings of D/4
// (the pre shifter's, the post shifter's stereo one).
std::size_t buffer_floats(std::uint32_t line_size) noexcept
{
    return 17 * static_cast<std::size_t>(line_size) + 3 * static_cast<std::size_t>(line_size / 4);
}

} // namespace

std::size_t fdn_verb::memory_bytes(std::uint32_t rate) noexcept
{
    return sizeof(float) * buffer_floats(line_size_at(rate_of(rate)));
}

void fdn_verb::reset(plugin_context& context)
{
    auto buffer = std::move(buffer_);
    *this = fdn_verb{};
    reset_ducker(context);
    context_ = &context;
    rate_ = rate_of(context.get_sample_rate());
    line_size_ = line_size_at(rate_);
    ring_size_ = line_size_ / 4;
    buffer_ = std::move(buffer);
    buffer_.assign(buffer_floats(line_size_), 0.0f);

    // The defaults; the first hand-over replaces what differs.
    time_samples = -1.0f;
    // Placeholders that differ from the defaults set below, so that each setter finds a change and
    // recomputes the lengths.
    cascade = -1.0f;
    stereo = -2.0f;
    set_time(500.0f);
    set_cascade(70.0f);
    set_stereo(25.0f);
    feedback = 0.6f;
    set_feedback(feedback);
    density = 0.6f;
    mod_rate = 0.414f;
    mod_depth = 0.75f;
    update_modulation();
    smooth = 4.0f;
    hipass_hz = 440.0f;
    lopass_hz = 440.0f;
    set_hipass(hipass_hz);
    set_lopass(lopass_hz);
    set_pre_shift(0.0f);
    set_post_shift(0.0f);
}

void fdn_verb::set_time(float ms) noexcept
{
    auto const samples = static_cast<float>(static_cast<double>(ms) * 0.001 * static_cast<double>(rate_));
    if (samples != time_samples) {
        time_samples = samples;
        update_lengths();
    }
}

void fdn_verb::set_cascade(float percent) noexcept
{
    auto const r = static_cast<float>(static_cast<double>(percent) * 0.01);
    if (r != cascade) {
        cascade = r;
        update_lengths();
    }
}

void fdn_verb::set_stereo(float percent) noexcept
{
    auto const s = static_cast<float>(static_cast<double>(percent) * 0.01);
    if (s != stereo) {
        stereo = s;
        update_lengths();
    }
}

void fdn_verb::update_lengths() noexcept
{
    // A NaN length would reach an index: such a value leaves the lengths as they are.
    if (!std::isfinite(time_samples) || !std::isfinite(cascade) || !std::isfinite(stereo))
        return;
    // A line as long as its ring would read the sample just written (rates of a power of two).
    auto const longest = static_cast<float>(line_size_ - 1);
    auto const whole = [longest](float t) {
        // The clamp comes before the conversion, since a float outside the integer's range has no
        // defined result there.
        return std::max(static_cast<std::uint32_t>(std::clamp(t, 0.0f, longest)), shortest_line);
    };
    // Stereo 25 % gives a factor of 0.99875: 24000 samples become 23970.
    float const q = 1.0f - 0.005f * std::abs(stereo);
    std::uint32_t skewed[lines];
    float t = time_samples;
    for (int k = 0; k < diffusers; ++k) {
        diffuser_[k] = whole(t);
        if (k < lines)
            skewed[k] = whole(t * q);
        // 500 ms at 48 kHz and a cascade of 70 % give 24000, 16800, 11760 and so on; the first
        // four also serve the networks.
        t *= cascade;
    }
    bool const swapped = stereo < 0.0f;
    for (int k = 0; k < lines; ++k) {
        // The sign picks the network with the shorter lines: the left output's for positive
        // values, the right's for negative ones.
        network_[0][k] = swapped ? skewed[k] : diffuser_[k];
        network_[1][k] = swapped ? diffuser_[k] : skewed[k];
    }
}

void fdn_verb::set_feedback(float fraction) noexcept
{
    network_feedback_ = fraction;
    // The floor limits the make-up gain: 0.6 counts as 0.75 and gives 1 / 0.3164 = 3.16, while 1
    // gives 1.
    float const floor = std::max(fraction, 0.75f);
    compensation_ = 1.0f / (floor * floor * floor * floor);
}

double fdn_verb::tail_seconds() const noexcept
{
    if (!(rate_ > 0.0f))
        return 0.0;
    double const fb = network_feedback_;
    if (fb >= 1.0)
        return endless_tail;
    double const rate = rate_;
    // The longest way round the riser loop: the pre-delay at full swing, a whole shifter ring and
    // each diffuser once.
    double riser_pass = static_cast<double>(centre_) + std::abs(static_cast<double>(amount_)) + ring_size_;
    for (auto const length : diffuser_)
        riser_pass += length;
    std::uint32_t longest_line = 0;
    for (auto const& network : network_)
        for (auto const length : network)
            longest_line = std::max(longest_line, length);
    // The two crossfade weights can add up to the root of 2, so that factor belongs to the gain
    // per pass.
    double const riser = loop_tail_seconds(riser_pass / rate, riser_gain * std::numbers::sqrt2 * fb);
    double const networks = loop_tail_seconds(longest_line / rate, fb);
    return capped_tail(riser + networks + ring_size_ / rate);
}

void fdn_verb::update_modulation() noexcept
{
    centre_ = static_cast<float>(static_cast<double>(rate_) * centre_per_hz);
    // A rate of 0 makes 0.5 / rate infinite, which the limit absorbs.
    auto const m = static_cast<float>(std::min(1.0, 0.5 / static_cast<double>(mod_rate)));
    // Above 0.5 Hz the swing shrinks as the rate grows, which limits the pitch bend. The defaults
    // at 48 kHz give a centre of 640, m = 1 and a swing of 0.5 * 0.75 * 640 = 240 samples.
    amount_ = 0.5f * mod_depth * centre_ * m;
    // A cycle is 2^32 phase units: 0.414 Hz at 48 kHz gives 37044 a sample. A NaN, infinite or
    // negative rate stops the LFO.
    double const cycles = static_cast<double>(mod_rate) / static_cast<double>(rate_) * 4294967296.0;
    lfo_increment_ = std::isfinite(cycles) && cycles >= 0.0
                         ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(cycles) & 0xffffffffu)
                         : 0u;
}

void fdn_verb::restart(shifter& s, float semitones) const noexcept
{
    // At ratio 1 a head advances one sample per frame: head a stays on the write position with
    // weight 0, and head b reads half a ring behind with weight 1.
    s.step = static_cast<std::uint32_t>(convert::semitones_to_ratio(semitones) * unit_step + 0.5);
    // Both heads a whole ring behind the write position.
    s.accumulator = static_cast<std::uint64_t>(ring_size_ + (position_ & (ring_size_ - 1))) << fraction_bits;
}

void fdn_verb::set_pre_shift(float semitones) noexcept
{
    pre_shift = semitones;
    restart(pre_, semitones);
}

void fdn_verb::set_post_shift(float semitones) noexcept
{
    post_shift = semitones;
    restart(post_, semitones);
}

void fdn_verb::design(section& s, float hz) const noexcept
{
    float const g = std::tan(pi * std::min(hz, highest_corner * rate_) / rate_);
    // The 4 is the section's damping, which `run_block` needs again to form the high-pass.
    s.c1 = 1.0f / (g * (g + 4.0f) + 1.0f);
    s.c2 = g * s.c1;
    s.c3 = g * s.c2;
}

void fdn_verb::set_hipass(float hz) noexcept
{
    hipass_hz = hz;
    design(highpass_, hz);
}

void fdn_verb::set_lopass(float hz) noexcept
{
    lopass_hz = hz;
    design(lowpass_, hz);
}

void fdn_verb::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // The right input only enters through the dry share, which is 0.
    process_ducked(outs, ins, samples, [this](float* out_l, float* out_r, float const* in_l, float const*, unsigned n) {
        run_block(out_l, out_r, in_l, n);
    });
}

void fdn_verb::run_block(float* out_l, float* out_r, float const* in_l, unsigned n) noexcept
{
    std::uint32_t const line_mask = line_size_ - 1;
    std::uint32_t const ring_mask = ring_size_ - 1;
    std::uint32_t const half_ring = ring_size_ / 2;
    float const ring_angle = pi / static_cast<float>(ring_size_);
    float* const input_line = buffer_.data();
    float* const diffuser_lines = input_line + line_size_;
    // A network's four lines are interleaved, one float of each per frame, so it takes four line
    // sizes in a row.
    float* const networks[2] = {input_line + 9 * static_cast<std::size_t>(line_size_),
                                input_line + 13 * static_cast<std::size_t>(line_size_)};
    float* const pre_ring = input_line + 17 * static_cast<std::size_t>(line_size_);
    float* const post_ring = pre_ring + ring_size_;
    float const fb = network_feedback_;
    bool const frozen = fb >= 1.0f;
    float const g = density;
    float const highest_read = static_cast<float>(line_size_ - 4);

    // The heads of a two-head shifter: their ring indices, interpolation fraction and crossfade weights.
    struct heads {
        std::uint32_t a, b;
        float f, wa, wb;
    };
    auto const advance = [&](shifter& s, std::uint32_t position) {
        s.accumulator += s.step;
        auto const i = static_cast<std::uint32_t>(s.accumulator >> fraction_bits);
        float const f = static_cast<float>(static_cast<std::uint32_t>(s.accumulator) & (unit_step - 1)) * step_scale;
        // A head's weight is 0 as it crosses the write position, where its read jumps between new
        // and old samples, and the other head is then at 1. At a quarter ring both have 0.707.
        float const wa = std::sin(ring_angle * static_cast<float>((i - position) & ring_mask));
        float const wb = std::sin(ring_angle * static_cast<float>((i + half_ring - position) & ring_mask));
        return heads{i, i + half_ring, f, wa, wb};
    };
    auto const tap = [ring_mask](float const* ring, std::uint32_t i, float f, int stride, int lane) {
        float const x0 = ring[(i & ring_mask) * stride + lane];
        float const x1 = ring[((i + 1) & ring_mask) * stride + lane];
        return x0 + (x1 - x0) * f;
    };
    auto const filter = [](section& s, float in, float& bp) {
        float const e = in - s.s2;
        bp = s.c1 * s.s1 + s.c2 * e;
        float const lp = s.s2 + s.c2 * s.s1 + s.c3 * e;
        s.s1 = 2.0f * bp - s.s1;
        s.s2 = 2.0f * lp - s.s2;
        return lp;
    };

    for (unsigned k = 0; k < n; ++k) {
        float const x = frozen ? 0.0f : in_l[k];

        // Added as unsigned because the wrap, which starts the next cycle, would be undefined in a
        // signed sum.
        lfo_phase_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(lfo_phase_) + lfo_increment_);
        float const phi = static_cast<float>(lfo_phase_) * (1.0f / 2147483648.0f);
        // A parabola in place of a sine: φ = 0.5 gives 4 * 0.5 * 0.5 = 1, φ = -0.5 gives -1.
        float const y = 4.0f * phi * (1.0f - std::abs(phi));

        std::uint32_t const here = position_;
        std::uint32_t const next = here + 1;

        // The modulated pre-delay, read between two samples.
        float const u = std::clamp(y * amount_ + centre_, 0.0f, highest_read);
        auto const whole = static_cast<std::uint32_t>(u);
        float const s1 = input_line[(here - whole) & line_mask];
        float const s2 = input_line[(here - whole - 1) & line_mask];
        input_line[next & line_mask] = x + riser_gain * fb * riser_;
        float w = s1 + (s2 - s1) * (u - static_cast<float>(whole));

        for (int d = 0; d < diffusers; ++d) {
            float* const line = diffuser_lines + static_cast<std::size_t>(d) * line_size_;
            // The read counts from `here` and the write goes to `next`, so a length of 4 delays by
            // 5 samples.
            float const r = line[(here - diffuser_[d]) & line_mask];
            // The same g in both paths makes the stage an allpass: it spreads the sound in time
            // and keeps the level of each frequency.
            float const v = r * g + w;
            line[next & line_mask] = v;
            w = r - g * v;
        }

        float bp = 0.0f;
        float const lp = filter(lowpass_, w, bp);
        // This overwrites `bp`, so the next line uses the second section's outputs: its input less
        // 4 bp less low is the high-pass.
        float const low = filter(highpass_, lp, bp);
        float const d = lp - 4.0f * bp - low;

        pre_ring[next & ring_mask] = d;
        auto const pre = advance(pre_, next);
        riser_ = pre.wa * tap(pre_ring, pre.a, pre.f, 1, 0) + pre.wb * tap(pre_ring, pre.b, pre.f, 1, 0);

        float const z = frozen ? 0.0f : d;
        float sums[2];
        for (int net = 0; net < 2; ++net) {
            float* const frames = networks[net];
            float r[lines];
            for (int i = 0; i < lines; ++i)
                r[i] = frames[((here - network_[net][i]) & line_mask) * lines + i];
            // Taking half the sum from each line keeps their energy: 1, 0, 0, 0 turns into 0.5,
            // -0.5, -0.5, -0.5. The decay comes from `fb` alone.
            float const p = 0.5f * (r[0] + r[1] + r[2] + r[3]);
            float* const frame = frames + (next & line_mask) * lines;
            for (int i = 0; i < lines; ++i)
                frame[i] = (r[i] - p) * fb + z;
            sums[net] = p;
        }

        // Network B feeds the left output, A the right.
        post_ring[(next & ring_mask) * 2] = sums[1];
        post_ring[(next & ring_mask) * 2 + 1] = sums[0];
        auto const post = advance(post_, next);
        float const yl = post.wa * tap(post_ring, post.a, post.f, 2, 0) + post.wb * tap(post_ring, post.b, post.f, 2, 0);
        float const yr = post.wa * tap(post_ring, post.a, post.f, 2, 1) + post.wb * tap(post_ring, post.b, post.f, 2, 1);

        // May wrap at 2^32: the line and ring sizes divide that, so the masked indices run on
        // without a jump.
        position_ = next;
        out_l[k] = compensation_ * yl;
        out_r[k] = compensation_ * yr;
    }
}

} // namespace qelm::kestrune
