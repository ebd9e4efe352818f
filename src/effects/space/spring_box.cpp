#include "effects/space/spring_box.h"

#include "dsp/random_source.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::quennick {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Line-length ratios: "even" e^0.3, e^0.1, e^-0.1, e^-0.3; "long" 1, e^0.04, e^-0.09, e^0.13.
constexpr double even_ratios[4] = {1.3498588075760032, 1.1051709180756477, 0.9048374180359595, 0.7408182206817179};
constexpr double long_ratios[4] = {1.0, 1.0408107741923882, 0.9139311852712282, 1.1388283833246218};
// The four independent LFOs run at e^-0.15, e^-0.05, e^0.05 and e^0.15 times the speed.
constexpr double lfo_spread[4] = {-0.15, -0.05, 0.05, 0.15};

constexpr double longest_density_ms = 1000.0;
constexpr std::uint32_t line_margin = 5; // samples past L in every line
constexpr double shortest_read = 4.0;   // samples
constexpr double output_mix = 0.355;
constexpr double ramp_threshold = 0.00001;
constexpr double highest_corner = 0.49; // of the rate

// The longest line at the largest ratio, with room for the modulation's swing, at `rate`.
std::uint32_t longest_line_at(double rate) noexcept
{
    return static_cast<std::uint32_t>(std::ceil(rate * even_ratios[0] + 1.0 + 1.2380511518604085 * rate / (two_pi * 0.1)));
}

} // namespace

std::size_t spring_box::memory_bytes(std::uint32_t rate) noexcept
{
    return 2 * lines * (std::size_t{longest_line_at(static_cast<double>(rate))} + line_margin) * sizeof(float);
}

void spring_box::reset(plugin_context& context)
{
    auto stages = std::move(stages_);
    *this = spring_box{};
    reset_ducker(context);
    context_ = &context;
    rate_ = static_cast<double>(context.get_sample_rate());
    stages_ = std::move(stages);

    longest_ = longest_line_at(rate_);
    stage_length_ = longest_ + line_margin;
    stages_.assign(2 * lines * static_cast<std::size_t>(stage_length_), 0.0f);

    // A Blackman-windowed sinc over four taps with 64 sub-phases each.
    for (int m = 0; m < table_size - 1; ++m) {
        double const centre = (m + 0.5) / (table_size - 1);
        double const window = 0.42 - 0.5 * std::cos(two_pi * centre) + 0.08 * std::cos(2.0 * two_pi * centre);
        double const x = (static_cast<double>(m) / phases_per_tap - 2.0) * std::numbers::pi;
        double const sinc = std::abs(x) < 0.000001 ? 1.0 : std::sin(x) / x;
        table_[static_cast<std::size_t>(m)] = static_cast<float>(window * sinc);
    }
    table_[table_size - 1] = 0.0f;
    for (int t = 0; t <= phases_per_tap; ++t)
        for (int j = 0; j < taps; ++j)
            weights_[t][j] = line_pair{} + static_cast<double>(table_[static_cast<std::size_t>(t + phases_per_tap * j)]);

    // The oscillators start at random phases, the same at every reset in one place.
    mt19937 random;
    random.init_genrand(context.random_seed());
    for (auto& phase : lfo_phase_)
        phase = two_pi * random.next_double();
    ramps_[wet].target = 1.0;
    ramps_[dry].target = 0.0;
    update_coefficients();
    ramps_[wet].current = ramps_[wet].target;
    ramps_[dry].current = ramps_[dry].target;
}

void spring_box::update_density() noexcept
{
    settings.density = std::min(longest_density_ms, static_cast<double>(density_ms) + static_cast<double>(synced_ms));
}

void spring_box::update_coefficients() noexcept
{
    auto const& s = settings;
    auto const& ratios = s.shape == 1.0 ? long_ratios : even_ratios;
    double const a = s.density * 0.001 * rate_;
    for (int k = 0; k < lines; ++k)
        lengths_[k] = std::min(ratios[k] * a, static_cast<double>(longest_) - 1.0);

    double const omega = s.speed * two_pi / rate_;
    bool const linked = s.alignment == 1.0;
    for (int k = 0; k < lines; ++k)
        lfo_increment_[k] = linked ? omega : omega * std::exp(lfo_spread[k]);

    // The swing whose pitch deviation is the detune in cents.
    depth_ = rate_ * (std::exp2(s.detune / 1200.0) - 1.0) / (two_pi * s.speed);

    double const fb = s.feedback * 0.01;
    double const bias = s.late_bias * 0.01;
    early_feedback_ = fb / 2.0;
    late_feedback_ = fb * bias / 2.0;
    early_input_ = (1.0 - fb * bias) / (1.0 - bias);
    late_input_ = std::min(s.late_bias * 0.011, 1.0) * early_input_;
}

[[gnu::always_inline]] inline spring_box::line_pair spring_box::read(int l, std::int64_t whole, int t) const noexcept
{
    float const* const pair = stages_.data() + 2 * static_cast<std::size_t>(l) * stage_length_;
    auto const length = static_cast<std::int64_t>(stage_length_);
    std::int64_t i = whole;
    while (i < 0)
        i += length;
    line_pair const* const weight = weights_[t];
    line_pair value = {0.0, 0.0};
    if (i + taps <= length) [[likely]] {
        float const* const at = pair + 2 * i;
        for (int j = 0; j < taps; ++j)
            value += line_pair{static_cast<double>(at[2 * j]), static_cast<double>(at[2 * j + 1])} * weight[j];
        return value;
    }
    for (int j = 0; j < taps; ++j) {
        std::int64_t at = i + j;
        if (at >= length)
            at -= length;
        line_pair const v = {static_cast<double>(pair[2 * at]), static_cast<double>(pair[2 * at + 1])};
        value += v * weight[j];
    }
    return value;
}

[[gnu::always_inline]] inline void spring_box::read_lines(line_pair (&v)[lines], double const (&sway)[lines]) const noexcept
{
    // Two lines' read positions to a vector. std::max(delay, 4) keeps a NaN delay; so does the
    // maximum with 4 as its first operand. Below 2^31 in magnitude a position's floor is its
    // truncation, one less where that rounded a negative fraction up.
    line_pair const written = line_pair{} + static_cast<double>(write_);
    line_pair const shortest = line_pair{} + shortest_read;
    for (int l = 0; l < lines; l += 2) {
        line_pair const delay = line_pair{lengths_[l], lengths_[l + 1]}
                                + (line_pair{sway[l], sway[l + 1]} * 0.5 + 0.5) * depth_;
        line_pair const x = written - _mm_max_pd(shortest, delay);
        line_pair whole;
        line_pair const magnitude = x < 0.0 ? -x : x;
        if (_mm_movemask_pd(reinterpret_cast<__m128d>(magnitude < 0x1p31)) == 0x3) [[likely]] {
            line_pair const t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
            whole = t > x ? t - 1.0 : t;
        } else {
            whole = line_pair{std::floor(x[0]), std::floor(x[1])};
        }
        // 1 - (x - whole) lies in [0, 1], so the sub-phase's floor is its truncation.
        alignas(16) std::int32_t t[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(t), _mm_cvttpd_epi32((1.0 - (x - whole)) * phases_per_tap));
        v[l] = read(l, static_cast<std::int64_t>(whole[0]), t[0]);
        v[l + 1] = read(l + 1, static_cast<std::int64_t>(whole[1]), t[1]);
    }
}

void spring_box::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    process_ducked(outs, ins, samples, [this](float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) {
        run_block(out_l, out_r, in_l, in_r, n);
    });
}

void spring_box::run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    // The output low-pass, a quality of 0.5, glides to its design over the sub-block. The design is
    // looked up again only when the corner moves.
    if (settings.filter_hz != designed_hz_ || rate_ != designed_rate_) {
        designed_hz_ = settings.filter_hz;
        designed_rate_ = rate_;
        double const w = two_pi * std::min(settings.filter_hz / rate_, highest_corner);
        double const alpha = std::sin(w);
        double const cos_w = std::cos(w);
        double const g = 1.0 / (1.0 + alpha);
        design_[b0] = (1.0 - cos_w) * g / 2.0;
        design_[b1] = (1.0 - cos_w) * g;
        design_[b2] = design_[b0];
        design_[a1] = -2.0 * cos_w * g;
        design_[a2] = (1.0 - alpha) * g;
    }
    for (int c = b0; c <= a2; ++c)
        ramps_[c].target = design_[c];
    bool ramping = false;
    for (auto& r : ramps_) {
        double const gap = r.target - r.current;
        r.step = std::abs(gap) >= ramp_threshold ? gap / static_cast<double>(n) : 0.0;
        ramping = ramping || r.step != 0.0;
    }

    bool const linked = settings.alignment == 1.0;
    std::size_t const stride = stage_length_;
    float* const base = stages_.data();
    // Both networks side by side: lane 0 the early one, lane 1 the late one.
    line_pair const input_gain = {early_input_, late_input_};
    line_pair const feedback = {early_feedback_, late_feedback_};
    // Both output channels side by side: lane 0 left, lane 1 right.
    line_pair x1 = {output_[0].x1, output_[1].x1}, x2 = {output_[0].x2, output_[1].x2};
    line_pair y1 = {output_[0].y1, output_[1].y1}, y2 = {output_[0].y2, output_[1].y2};

    // The oscillators of the whole sub-block first: they do not hear the signal, and the loop below
    // then calls no library function.
    double sway[sub_block][lines];
    if (linked) {
        for (unsigned k = 0; k < n; ++k) {
            lfo_phase_[0] += lfo_increment_[0];
            if (lfo_phase_[0] > two_pi)
                lfo_phase_[0] -= two_pi;
            sway[k][0] = std::sin(lfo_phase_[0]);
            sway[k][1] = std::cos(lfo_phase_[0]);
            sway[k][2] = -sway[k][0];
            sway[k][3] = -sway[k][1];
        }
    } else {
        for (unsigned k = 0; k < n; ++k) {
            for (int l = 0; l < lines; ++l) {
                lfo_phase_[l] += lfo_increment_[l];
                if (lfo_phase_[l] > two_pi)
                    lfo_phase_[l] -= two_pi;
                sway[k][l] = std::sin(lfo_phase_[l]);
            }
        }
    }

    for (unsigned k = 0; k < n; ++k) {
        if (ramping)
            for (auto& r : ramps_)
                r.current += r.step;

        line_pair v[lines];
        read_lines(v, sway[k]);
        line_pair const h[lines] = {v[0] + v[1] - v[2] + v[3], v[0] + v[1] + v[2] - v[3], v[0] - v[1] - v[2] - v[3],
                                    v[0] - v[1] + v[2] + v[3]};

        if (++write_ == stage_length_)
            write_ = 0;
        double const xl = in_l[k];
        double const xr = in_r[k];
        line_pair const written[lines] = {input_gain * xl + feedback * h[0], input_gain * xr - feedback * h[1],
                                          input_gain * xl + feedback * h[2], input_gain * xr + feedback * h[3]};
        for (int l = 0; l < lines; ++l) {
            float* const at = base + 2 * l * stride + 2 * write_;
            at[0] = static_cast<float>(written[l][0]);
            at[1] = static_cast<float>(written[l][1]);
        }

        line_pair const x = {output_mix * (h[0][0] + h[2][0] - h[0][1] - h[2][1]),
                             output_mix * (h[3][0] - h[1][0] - h[3][1] + h[1][1])};
        line_pair const y = ramps_[b0].current * x + ramps_[b1].current * x1 + ramps_[b2].current * x2
                            - ramps_[a1].current * y1 - ramps_[a2].current * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        line_pair const out = ramps_[wet].current * y + ramps_[dry].current * line_pair{xl, xr};
        out_l[k] = static_cast<float>(out[0]);
        out_r[k] = static_cast<float>(out[1]);
    }
    for (int c = 0; c < 2; ++c)
        output_[c] = {x1[c], x2[c], y1[c], y2[c]};
}

} // namespace qelm::quennick
