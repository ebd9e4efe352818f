#include "effects/space/diffuse_delay.h"

#include "effects/space/host_tempo.h"
#include "parameters/families/diffuse_delay.h"
#include "platform/counter_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <utility>

namespace qelm {

namespace {

using quad = diffuse_delay::quad;
using quad_lanes = lanes<float, 4>;
using quad_int = std::int32_t __attribute__((vector_size(16)));
using quad_uint = std::uint32_t __attribute__((vector_size(16)));
constexpr int taps = diffuse_delay::taps;
constexpr int stages = diffuse_delay::stages;

// Ring sizes of the diffusers and the base lengths that both set their delays and, times the square
// root of the diffusion, decide which stages fit into a tap.
constexpr std::uint32_t diffuser_ring[taps][stages] = {
    {512, 1024, 512, 512}, {512, 1024, 512, 1024}, {512, 512, 1024, 1024}, {256, 1024, 2048, 2048}};
constexpr float stage_length[taps][stages] = {
    {225, 556, 441, 341}, {351, 773, 426, 566}, {343, 233, 922, 534}, {161, 523, 1171, 1821}};
constexpr float diffuser_excursion = 48.0f; // samples at full diffusion
constexpr std::uint32_t diffuser_increment = 31573; // 0.247 Hz at 33600 Hz

constexpr float highest_cutoff_hz = 15000.0f; // of the resampler's converters

constexpr float read_offset = 176.0f; // samples every tap reads beyond its target
constexpr double shared_loop_stretch = 1.6; // the loop's decay time over the taps' own
// 100 times the golden ratio, its square and its cube, as the desync shortens taps 1 to 3.
constexpr float desync_offset[taps] = {0.0f, 161.80339f, 261.80301f, 423.60599f};

constexpr float delay_smoothing = 0.99943918f; // exp(-2 pi 3 / 33600): 3 Hz
constexpr float excursion = 160.0f;           // samples at full depth
constexpr float trapezoid_excursion = 213.33334f; // the same swing for a wave clipped at 0.75
constexpr float random_scale = 1.5259022e-5f; // 65537 / 2^32: a signed 16-bit draw to -0.5 .. 0.5

constexpr float line_square_coefficient = 0.99990082f;  // exp(-1 / (0.3 s x 33600))
constexpr float input_square_coefficient = 0.99940497f; // exp(-1 / (0.05 s x 33600))
constexpr float level_floor = 1e-30f;

constexpr float highest_bandpass_hz = 4535.73f;
constexpr float highest_damping_note = 127.0f;
constexpr float highest_bandpass_note = 104.90135f;
constexpr std::uint32_t bandpass_update_frames = 16;

constexpr double tilt_pivot_gain = 0.030854927517294153; // pi 330 / 33600; its tangent is the pivot
constexpr float negative_infinity = -std::numeric_limits<float>::infinity();

// The ratio pair of a tap-ratio choice: "a:b" shortens the first of the pair when a < b and the second
// when a > b; unnamed entries give no length at all.
struct ratio_pair {
    float first = 0.0f, second = 0.0f;
};

constexpr ratio_pair parse_ratio(std::string_view text) noexcept
{
    auto const colon = text.find(':');
    float a = 0.0f, b = 0.0f;
    for (std::size_t i = 0; i < colon; ++i)
        a = a * 10.0f + static_cast<float>(text[i] - '0');
    for (std::size_t i = colon + 1; i < text.size(); ++i)
        b = b * 10.0f + static_cast<float>(text[i] - '0');
    if (a < b)
        return {a / b, 1.0f};
    if (a > b)
        return {1.0f, b / a};
    return {1.0f, 1.0f};
}

ratio_pair ratio_of(std::int32_t index) noexcept
{
    constexpr auto& names = parameters::choices::diffuse_tap_ratio_names;
    constexpr std::size_t named = std::size(names);
    if (index < 0 || static_cast<std::size_t>(index) >= named)
        return {};
    return parse_ratio(names[index]);
}

// 440 x 2^((n - 69) / 12), nothing below the lowest audible note frequency.
float note_hz(float note) noexcept
{
    float const hz = 440.0f * std::exp(0.057762265f * note - 3.9855962f);
    return hz < 0.08852302f ? 0.0f : hz;
}

float triangle(std::uint32_t phase) noexcept
{
    std::uint32_t const q = phase + (1u << 30);
    std::uint32_t const magnitude = static_cast<std::int32_t>(q) < 0 ? 0u - q : q;
    return static_cast<float>((static_cast<double>(magnitude) - 1073741824.0) * (0x1p-30 + 0x1p-61));
}

// The parabolic sines of four 32-bit phases: 0, 1, 0, -1 at the quarters of a cycle, t (2 - t) in double
// for t = |phase| / 2^30 (the phase read as signed), rounded to float.
quad_lanes parabolic_sines(quad_uint phase) noexcept
{
    using double_lanes = lanes<double, 4>;
    quad_int const negative = reinterpret_cast<quad_int>(phase) < 0;
    // (x ^ m) - m with m all ones is -x and with m zero is x.
    quad_uint const sign = reinterpret_cast<quad_uint>(negative);
    quad_uint const magnitude = (phase ^ sign) - sign;
    // The magnitude reaches 2^31, beyond a signed 32-bit integer: it is converted 2^31 low and the 2^31
    // added back in double, where both steps are exact (a signed conversion needs no 64-bit lanes).
    quad_int const low = reinterpret_cast<quad_int>(magnitude ^ 0x80000000u);
    double_lanes const t = (__builtin_convertvector(low, double_lanes) + 2147483648.0) * (1.0 / 1073741824.0);
    double_lanes const v = t * (2.0 - t);
    // Rounding is symmetric about 0, so the sign may follow the rounding.
    quad_lanes const r = __builtin_convertvector(v, quad_lanes);
    return reinterpret_cast<quad_lanes>(reinterpret_cast<quad_uint>(r) ^ (sign & 0x80000000u));
}

quad_lanes square_roots(quad_lanes x) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_sqrtps(x);
#else
    return map_lanes(x, [](float v) { return std::sqrt(v); });
#endif
}

// Whether any lane of a comparison's mask is set: one sign-bit gather instead of four extractions.
bool any_lane(quad_int mask) noexcept
{
#if defined(__SSE__)
    return __builtin_ia32_movmskps(reinterpret_cast<quad_lanes>(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

quad_lanes lane_abs(quad_lanes v) noexcept
{
    return reinterpret_cast<quad_lanes>(reinterpret_cast<quad_int>(v) & 0x7fffffff);
}

quad_lanes load(quad const& q) noexcept { return quad_lanes{q[0], q[1], q[2], q[3]}; }
void store(quad& q, quad_lanes v) noexcept { q = {v[0], v[1], v[2], v[3]}; }

// A rational approximation of tanh.
float saturate(float v) noexcept
{
    float const a = std::abs(v);
    float const v2 = v * v;
    return v * (2.4555075f + 2.4555075f * a + 0.89322984f * v2 + 0.82122666f * a * v2) /
           (2.4450665f + a * (1.0f + 0.8146427f * a) * (v2 + 2.4450665f));
}

float limit_unit(float x) noexcept { return std::min(std::max(x, -1.0f), 1.0f); }

template <class T>
bool differs(T kept, T fresh) noexcept
{
    return kept < fresh || kept > fresh;
}

// Stores a differing value of a setting the tap layout depends on and lays the taps out again.
void relayout_on_change(diffuse_delay& fx, float& copy, float value) noexcept
{
    if (differs(copy, value)) {
        copy = value;
        fx.update_delay_times();
    }
}

// Output gains of each routing: sqrt 2 times the cosine and sine of the pan position of every tap.
struct output_row {
    float left[taps];
    float right[taps];
};
constexpr float r2 = 1.4142135f;
constexpr float lc_l = 1.2247453f, lc_r = 0.7071061f; // left-centre
constexpr float rc_l = 0.7071081f, rc_r = 1.2247441f; // right-centre
constexpr output_row output_rows[diffuse_delay::named_modes] = {
    {{r2, r2, 0, 0}, {0, 0, r2, r2}},                   // Stereo
    {{r2, r2, 0, 0}, {0, 0, r2, r2}},                   // Ping-Pong
    {{2.8284271f, 0, 0, 0}, {0, 0, 0, 2.8284271f}},     // Ping-Pong Stereo
    {{r2, 0, 1, 0}, {0, 0, 1, r2}},                     // L-C-R
    {{r2, 0, 0, 1}, {0, 0, r2, 1}},                     // L-R-C
    {{r2, 1, 1, 0}, {0, 1, 1, r2}},                     // L-C-C-R
    {{r2, lc_l, rc_l, 0}, {0, lc_r, rc_r, r2}},         // L-LC-RC-R
    {{lc_l, 0, r2, rc_l}, {lc_r, r2, 0, rc_r}},         // LC-R-L-RC
    {{r2, rc_l, lc_l, 0}, {0, rc_r, lc_r, r2}},         // L-RC-LC-R
    {{lc_l, rc_l, r2, 0}, {lc_r, rc_r, 0, r2}},         // LC-RC-L-R
    {{r2, 0, lc_l, rc_l}, {0, r2, lc_r, rc_r}},         // L-R-LC-RC
    {{0.70710677f, 0.6123726f, 0.3535541f, 0}, {0, 0.3535531f, 0.612372f, 0.70710677f}}, // 4 parallel taps
};

} // namespace

diffuse_delay::diffuse_delay() = default;

// ---------------------------------------------------------------------------------------------------
// Reset

namespace {

// Both converters cut at 15 kHz, or at 0.45 of a host rate whose Nyquist frequency lies below that: a
// cut-off beyond the host's band would let the conversion down alias and the one up image.
void reset_resampler(fixed_rate_resampler& resampler, std::uint32_t host_rate)
{
    float const cutoff = host_rate == 0 ? highest_cutoff_hz : std::min(highest_cutoff_hz, static_cast<float>(host_rate / 20 * 9));
    resampler.reset(diffuse_delay::internal_rate, host_rate, 32, 16, diffuse_delay::block_frames, cutoff, cutoff, 210.0f);
}

} // namespace

void diffuse_delay::warm_designs(std::uint32_t host_rate)
{
    fixed_rate_resampler scratch;
    reset_resampler(scratch, host_rate);
}

void diffuse_delay::reset(plugin_context& context)
{
    std::uint32_t const host_rate = context.get_sample_rate();
    reset_resampler(resampler_, host_rate);
    smoothed_delay_ = {};

    // Samples per beat at the host's tempo (the standard one without). The ring holds two beats, the
    // longest delay, and the modulation and interpolation beyond them; a tempo below any a host offers
    // (under a quarter beat per minute) is held where the ring reaches 2^24 frames.
    constexpr double longest_ring = 16777216.0;
    constexpr double ring_margin = 167.0;
    double const bpm = host_tempo_or_default(context.get_play_state());
    samples_per_beat_ = std::min(static_cast<double>(samples_per_beat_per_bpm) / bpm, (longest_ring - ring_margin) / 2.0);
    ring_frames_ = std::bit_ceil(static_cast<std::uint32_t>(std::ceil(2.0 * samples_per_beat_ + ring_margin)));

    std::size_t const main_floats = line::floats_for(taps, ring_frames_);
    std::size_t floats = main_floats;
    for (int k = 0; k < taps; ++k)
        for (int s = 0; s < stages; ++s)
            floats += diffuser_ring[k][s];
    if (buffer_.size() < floats)
        buffer_.assign(floats, 0.0f);
    main_.carve(buffer_.data(), taps, ring_frames_);
    auto start = static_cast<std::uint32_t>(main_floats);
    for (int k = 0; k < taps; ++k) {
        for (int s = 0; s < stages; ++s) {
            diffusers_.start[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] = start;
            start += diffuser_ring[k][s];
        }
    }
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(main_floats), buffer_.begin() + static_cast<std::ptrdiff_t>(floats),
              0.0f);
    diffusers_.coefficient = diffusers_.state = diffusers_.last_delay = {};
    diffusers_.written = 0;

    for (auto& t : tilt_)
        t.ic1[0] = t.ic1[1] = t.ic2[0] = t.ic2[1] = 0.0;
    damping_state_ = {};
    hipass_state_ = {};
    bandpass_.p1 = {};
    bandpass_.p2 = {};
    line_square_ = input_square_ = output_square_ = {};
    reset_ducker(internal_rate);

    transient_.set_sample_rate(static_cast<float>(internal_rate));
    transient_.clear_smoothed_gain();
    transient_.clear_levels();
    transient_.reset_coefficients();
    transient_.set_gain_smoothing(0.5f);

    tap_increment_ = {};
    random_smoothing_ = 0.0f;
    random_target_ = {};
    random_value_ = {};
    hash_counter_ = 0;
    bandpass_counter_ = 0;
    tap_phase_ = {0u, 1u << 30, 1u << 31, 3u << 30};

    for (int k = 0; k < taps; ++k) {
        for (int j = 0; j < stages; ++j) {
            float const fraction = static_cast<float>((j + k) % 4) / 4.0f + 0.01f * static_cast<float>(k);
            diffuser_increment_[k][j] = diffuser_increment;
            diffuser_phase_[k][j] = static_cast<std::uint32_t>(static_cast<double>(fraction) * 4294967296.0);
        }
    }
    // Every setting at its default through its own hand-over, each one recomputed.
    mode_ = ratio12_ = ratio34_ = modulation_mode_ = -1;
    for (float* copy : {&delay_length_, &tap_difference_, &feedback_, &diffusion_, &tilt_db_, &damping_, &spread_,
                        &hipass_, &modulation_hz_, &desync_, &depth_, &transient_amount_, &bandpass_wet_,
                        &bandpass_note_, &drive_db_, &output_db_})
        *copy = negative_infinity;
    set_mode(ping_pong);
    set_sixteenths(6.0f);
    set_ratio_tap12(0);
    set_ratio_tap34(0);
    set_feedback(30.0f);
    set_tap_difference(0.0f);
    set_diffusion(10.0f);
    set_transients(0.0f);
    set_damping(15.0f);
    set_hipass(25.0f);
    set_tilt(0.0f);
    set_frequency_spread(0.0f);
    set_modulation_mode(random_shape);
    set_modulation_frequency(0.17f);
    set_desync(0.0f);
    set_modulation_depth(10.0f);
    set_bandpass_wet(0.0f);
    set_bandpass_note(69.0f);
    set_bandpass_drive(0.0f);
    set_bandpass_resonance(0.0f);
    set_envelope_follow(0.0f);
    set_output_gain(-10.0f);

    // The taps glide from the common base length to their own.
    smoothed_delay_.fill(delay_length_);
}

// ---------------------------------------------------------------------------------------------------
// Hand-over

void diffuse_delay::set_mode(std::int32_t index) noexcept
{
    if (index == mode_)
        return;
    mode_ = index;
    routing_ = index >= 0 && index < named_modes ? index : ping_pong;
    clear_lines();
    update_delay_times();
}

void diffuse_delay::set_sixteenths(float x) noexcept
{
    auto const length = static_cast<float>(static_cast<double>(convert::sixteenths_to_wholes(x)) * samples_per_beat_);
    relayout_on_change(*this, delay_length_, length);
}

void diffuse_delay::set_ratio_tap12(std::int32_t index) noexcept
{
    if (index == ratio12_)
        return;
    ratio12_ = index;
    update_delay_times();
    clear_lines();
}

void diffuse_delay::set_ratio_tap34(std::int32_t index) noexcept
{
    if (index == ratio34_)
        return;
    ratio34_ = index;
    update_delay_times();
    clear_lines();
}

void diffuse_delay::set_feedback(float percent) noexcept
{
    // 0.004 to 1: a decay time of 20 fb + 0.001 seconds.
    relayout_on_change(*this, feedback_, percent * percent * 9.96e-5f + 0.004f);
}

void diffuse_delay::set_tap_difference(float percent) noexcept
{
    relayout_on_change(*this, tap_difference_, convert::percent_to_fraction(percent));
}

void diffuse_delay::set_diffusion(float percent) noexcept
{
    float const d = convert::percent_to_fraction(percent);
    if (differs(diffusion_, d)) {
        diffusion_ = d;
        // The rotation angle runs from 0 to a quarter turn's half: theta = pi x / 400.
        rotation_cos_ = std::cos(percent * 0.007853982f);
        rotation_sin_ = std::sqrt(1.0f - rotation_cos_ * rotation_cos_);
        update_delay_times();
    }
}

void diffuse_delay::set_transients(float percent) noexcept
{
    float const a = percent * 0.008f;
    if (!differs(transient_amount_, a))
        return;
    transient_amount_ = a;
    // Positive amounts raise the attacks and lower the sustain.
    transient_.set_attack_amount(a);
    transient_.set_decay_amount(-a);
}

void diffuse_delay::set_damping(float percent) noexcept
{
    float const d = percent * -0.01f + 1.0f;
    if (differs(damping_, d)) {
        damping_ = d;
        recompute_damping();
    }
}

void diffuse_delay::set_hipass(float percent) noexcept
{
    float const h = convert::percent_to_fraction(percent);
    float const h2 = h * h;
    if (differs(hipass_, h2)) {
        hipass_ = h2;
        // exp(-2 pi (4 + 396 h^2) / 33600): a corner from 4 to 400 Hz.
        hipass_coefficient_ = std::exp(h2 * -0.0740518272f - 0.000747998245f);
    }
}

void diffuse_delay::set_tilt(float db) noexcept
{
    if (!differs(tilt_db_, db))
        return;
    tilt_db_ = db;
    double const g0 = std::tan(tilt_pivot_gain);
    auto const design = [g0](shelf& s, double g) {
        s.a1 = 1.0 / (1.0 + g * (g + 2.0));
        s.a2 = g * s.a1;
        s.a3 = g * s.a2;
    };
    // Both shelves have a damping of 2 about 330 Hz: the low band goes down by the tilt, the high up.
    double const a = std::exp(-static_cast<double>(db) * 0.057564627324851153); // 10^(-t/40)
    design(tilt_[0], g0 / std::sqrt(a));
    tilt_[0].m0 = 1.0;
    tilt_[0].m1 = 2.0 * (a - 1.0);
    tilt_[0].m2 = a * a - 1.0;
    double const b = std::exp(static_cast<double>(db) * 0.057564627324851153);
    design(tilt_[1], g0 * std::sqrt(b));
    tilt_[1].m0 = b * b;
    tilt_[1].m1 = 2.0 * (1.0 - b) * b;
    tilt_[1].m2 = 1.0 - b * b;
}

void diffuse_delay::set_frequency_spread(float percent) noexcept
{
    float const s = convert::percent_to_fraction(percent);
    if (differs(spread_, s)) {
        spread_ = s;
        recompute_damping();
        recompute_bandpass();
    }
}

void diffuse_delay::set_modulation_mode(std::int32_t index) noexcept
{
    modulation_mode_ = index;
    // Unnamed shapes play "Random", the default.
    shape_ = index >= 0 && index < named_shapes ? index : random_shape;
}

void diffuse_delay::set_modulation_frequency(float hz) noexcept
{
    if (!differs(modulation_hz_, hz))
        return;
    modulation_hz_ = hz;
    auto const increment = static_cast<std::uint32_t>(std::clamp(hz * 127826.406f, 0.0f, 4294967040.0f)); // 2^32 / 33600
    tap_increment_.fill(increment);
    random_smoothing_ = std::exp(hz * -0.000373999123f); // exp(-4 pi f / 33600)
}

void diffuse_delay::set_desync(float percent) noexcept
{
    relayout_on_change(*this, desync_, convert::percent_to_fraction(percent));
}

void diffuse_delay::set_modulation_depth(float percent) noexcept
{
    float const d = convert::percent_to_fraction(percent);
    if (differs(depth_, d))
        depth_ = d;
}

void diffuse_delay::set_bandpass_wet(float percent) noexcept
{
    float const w = convert::percent_to_fraction_double(percent);
    if (differs(bandpass_wet_, w)) {
        bandpass_wet_ = w;
        recompute_bandpass();
    }
}

void diffuse_delay::set_bandpass_note(float note) noexcept
{
    if (differs(bandpass_note_, note)) {
        bandpass_note_ = note;
        recompute_bandpass();
    }
}

void diffuse_delay::set_bandpass_drive(float percent) noexcept
{
    auto const db = static_cast<float>(static_cast<double>(percent) * 0.11); // +-11 dB
    if (differs(drive_db_, db)) {
        drive_db_ = db;
        drive_ = convert::db_to_gain(db);
    }
}

void diffuse_delay::set_bandpass_resonance(float percent) noexcept
{
    // Never quite 0: the band-pass keeps a trace of feedback.
    resonance_ = convert::percent_to_fraction_double(percent) * 0.9999f + 0.0001f;
}

void diffuse_delay::set_envelope_follow(float percent) noexcept
{
    envelope_follow_ = convert::percent_to_fraction_double(percent);
}

void diffuse_delay::set_output_gain(float db) noexcept
{
    if (differs(output_db_, db)) {
        output_db_ = db;
        output_gain_ = convert::db_to_gain(db);
    }
}

void diffuse_delay::recompute_damping() noexcept
{
    // Four notes spread by +-10 semitones about 72 + 55 d'; the coefficient g / (1 + g) of a one-pole.
    float note = 72.0f + 55.0f * damping_ - 10.0f * spread_;
    float const step = 6.666667f * spread_;
    for (int k = 0; k < taps; ++k, note += step) {
        float const hz = note_hz(std::min(note, highest_damping_note));
        float const g = hz > 0.0f ? std::tan(hz * (std::numbers::pi_v<float> / static_cast<float>(internal_rate))) : 0.0f;
        damping_coefficient_[k] = g / (1.0f + g);
    }
}

void diffuse_delay::recompute_bandpass() noexcept
{
    float note = bandpass_note_ - 3.0f * spread_;
    float const step = 2.0f * spread_;
    for (int k = 0; k < taps; ++k, note += step)
        bandpass_hz_[k] = note_hz(std::min(note, highest_bandpass_note));
    bandpass_weight_ = bandpass_wet_ * std::abs(bandpass_wet_);
    bandpass_counter_ = 0;
}

void diffuse_delay::update_delay_times() noexcept
{
    // Tap ratios: modes "Stereo" to "Ping-Pong Stereo" pair taps 0-1 and 2-3 from the first choice;
    // the others take taps 0 and 1 from the first choice and 2 and 3 from the second.
    ratio_pair const first = ratio_of(ratio12_);
    quad r;
    if (routing_ <= 2) {
        r = {first.first, first.first, first.second, first.second};
    } else {
        ratio_pair const second = ratio_of(ratio34_);
        r = {first.first, first.second, second.first, second.second};
    }

    float const e = 1.0f - std::abs(tap_difference_);
    if (ratio12_ == 0) {
        if (tap_difference_ >= 0.0f)
            r[2] *= e, r[3] *= e;
        else
            r[0] *= e, r[1] *= e;
    } else if (tap_difference_ >= 0.0f) {
        r[r[2] == 1.0f ? 2 : 3] *= e;
    } else {
        r[r[0] == 1.0f ? 0 : 1] *= e;
    }

    root_diffusion_ = std::sqrt(diffusion_);
    // The loop of every tap loses 60 dB in 20 fb + 0.001 seconds, over its full target length.
    float const g = 1.0f / (feedback_ * 672000.0f + 33.600002f);
    stage_mask_ = 0;
    float log_gain0 = 0.0f; // ln of tap 0's gain, before the exponential
    for (int k = 0; k < taps; ++k) {
        float const target = std::max(std::max(delay_length_ * r[k], read_offset) - read_offset - desync_ * desync_offset[k], 0.0f);
        diffuser_coefficient_[k] = -0.5f * diffusion_ * std::sqrt(r[k]);
        float remaining = target;
        for (int s = 0; s < stages; ++s) {
            float const length = root_diffusion_ * stage_length[k][s];
            if (length <= remaining) {
                stage_mask_ = static_cast<std::uint16_t>(stage_mask_ | 1u << (4 * k + s));
                remaining -= length;
            }
        }
        read_length_[k] = remaining + read_offset;
        float const log_gain = g * (-6.9077554f * target - 1215.7649f);
        tap_gain_[k] = std::exp(log_gain);
        if (k == 0)
            log_gain0 = log_gain;
    }
    // A long tap that decays fast (feedback 0 with two beats at a slow tempo) takes a gain below float's
    // normal range, flushed to 0, whose logarithm would be infinite: it keeps the exponent it came from.
    log_gain0_ = tap_gain_[0] >= std::numeric_limits<float>::min() ? -std::log(tap_gain_[0]) : -log_gain0;
}

double diffuse_delay::tail_seconds() const noexcept
{
    // Each tap's gain loses 60 dB in 20 fb + 0.001 s over its own pass, but the lines' filters, the
    // band-pass's trace of feedback and the diffusers round the loop hold its last passes longer: they
    // decay in up to 1.52 times that (measured over feedback 10 to 60 %, longest without diffusion).
    double const rt60 = (20.0 * static_cast<double>(feedback_) + 0.001) * shared_loop_stretch;
    double const onset = static_cast<double>(delay_length_) + read_offset + trapezoid_excursion;
    return decay_tail_seconds(rt60, onset / internal_rate);
}

void diffuse_delay::clear_lines() noexcept
{
    main_.clear();
    // The diffusers as a cleared line is: silent rings written from the start, every lane at the
    // coefficient of a whole delay and a last delay of 0, the interpolation states kept.
    for (int s = 0; s < stages; ++s)
        for (int k = 0; k < taps; ++k)
            std::fill_n(buffer_.data() + diffusers_.start[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)],
                        diffuser_ring[k][s], 0.0f);
    for (auto& c : diffusers_.coefficient)
        c.fill(line::whole_delay_coefficient);
    diffusers_.last_delay = {};
    diffusers_.written = 0;
}

// ---------------------------------------------------------------------------------------------------
// Processing

diffuse_delay::shelf::pair diffuse_delay::shelf::run(pair x) noexcept
{
    pair const c1 = {ic1[0], ic1[1]}, c2 = {ic2[0], ic2[1]};
    pair const y3 = x - c2;
    pair const y1 = a1 * c1 + a2 * y3;
    pair const y2 = c2 + a2 * c1 + a3 * y3;
    pair const n1 = 2.0 * y1 - c1, n2 = 2.0 * y2 - c2;
    ic1[0] = n1[0], ic1[1] = n1[1];
    ic2[0] = n2[0], ic2[1] = n2[1];
    return m0 * x + m1 * y1 + m2 * y2;
}

void diffuse_delay::bandpass::tune(int lane, float hz, float resonance) noexcept
{
    g[lane] = std::tan(hz * 0.00012885439f) * 0.79999995f;
    r[lane] = 2.0f * resonance * std::exp(hz * -0.000119054705f);
}

diffuse_delay::quad diffuse_delay::bandpass::run(quad const& u) noexcept
{
    quad const sa = p1, sb = p2;
    quad rk, ta0, tb0;
    for (int k = 0; k < taps; ++k) {
        rk[k] = 0.95f * r[k];
        float const a = u[k] + sa[k] + limit_unit(rk[k] * sb[k]);
        ta0[k] = saturate(a);
        tb0[k] = saturate(a - sb[k]);
    }
    // Newton steps on both integrators at once, all lanes together, until every lane has converged.
    for (int iteration = 0; iteration < 6; ++iteration) {
        quad f1, f2, ta, tb, m;
        bool converged = true;
        for (int k = 0; k < taps; ++k) {
            float const feedback = rk[k] * p2[k];
            float const a = u[k] + p1[k] + limit_unit(feedback);
            ta[k] = saturate(a);
            tb[k] = saturate(a - p2[k]);
            m[k] = std::abs(feedback) <= 1.0f ? 1.0f : 0.0f;
            f1[k] = p1[k] - sa[k] + g[k] * (ta0[k] + ta[k]);
            f2[k] = p2[k] - sb[k] - g[k] * (tb0[k] + tb[k]);
            converged = converged && std::abs(f1[k]) + std::abs(f2[k]) <= 1e-8f;
        }
        if (converged)
            break;
        for (int k = 0; k < taps; ++k) {
            float const da = g[k] * (1.0f - ta[k] * ta[k]);
            float const db = g[k] * (1.0f - tb[k] * tb[k]);
            float const j11 = 1.0f + da;
            float const j12 = da * rk[k] * m[k];
            float const j21 = -db;
            float const j22 = 1.0f + db * (1.0f - m[k] * rk[k]);
            float const det = j11 * j22 - j12 * j21;
            p1[k] += (j12 * f2[k] - j22 * f1[k]) / det;
            p2[k] += (j21 * f1[k] - j11 * f2[k]) / det;
        }
    }
    return p2;
}

void diffuse_delay::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    resampler_.process(outs, ins, samples, [this](float* frames, unsigned n) { run(frames, n); });
}

void diffuse_delay::run(float* frames, unsigned n) noexcept
{
    quad_lanes delay[block_frames];
    quad_lanes tap[block_frames];
    quad w[block_frames];
    double_pair duck[block_frames];
    float in[block_frames][2];

    // 1, 2. Tap modulation and delay smoothing, the four taps as four lanes.
    float const swing = depth_ * (shape_ == trapezoid_shape ? trapezoid_excursion : excursion);
    quad_lanes const read_length = load(read_length_);
    quad_lanes smoothed = load(smoothed_delay_);
    quad_uint phase = {tap_phase_[0], tap_phase_[1], tap_phase_[2], tap_phase_[3]};
    quad_uint const increment = {tap_increment_[0], tap_increment_[1], tap_increment_[2], tap_increment_[3]};
    quad_lanes random_value = load(random_value_);
    for (unsigned f = 0; f < n; ++f) {
        quad_uint const old = phase;
        phase = old + increment;
        quad_lanes m;
        switch (shape_) {
        case sine_shape:
            m = parabolic_sines(phase);
            break;
        case triangle_shape:
        case trapezoid_shape:
            for (int k = 0; k < taps; ++k)
                m[k] = shape_ == triangle_shape ? triangle(phase[k]) : std::clamp(triangle(phase[k]), -0.75f, 0.75f);
            break;
        default: {
            // Lanes that wrap in the same frame draw in lane order.
            quad_int const wrapped = phase < old;
            if (any_lane(wrapped)) {
                for (int k = 0; k < taps; ++k)
                    if (wrapped[k])
                        random_target_[k] =
                            static_cast<float>(static_cast<std::int16_t>(counter_hash(++hash_counter_) & 0xffffu)) * random_scale;
            }
            quad_lanes const target = load(random_target_);
            random_value = target + (random_value - target) * random_smoothing_;
            m = random_value;
            break;
        }
        }
        quad_lanes const target = read_length + m * swing;
        smoothed = target + (smoothed - target) * delay_smoothing;
        delay[f] = smoothed < shortest_read ? quad_lanes{} + shortest_read : smoothed;
    }
    store(smoothed_delay_, smoothed);
    store(random_value_, random_value);
    for (int k = 0; k < taps; ++k)
        tap_phase_[k] = phase[k];

    // 3. Every tap of the sub-block is read before the sub-block is written.
    {
        line* const lines[taps] = {&main_, &main_, &main_, &main_};
        std::uint32_t const channels[taps] = {0, 1, 2, 3};
        quad_lanes const gain = load(tap_gain_);
        line::read_lanes(lines, channels, n, delay, tap);
        for (unsigned f = 0; f < n; ++f)
            tap[f] *= gain;
    }

    // 4, 5. Ducking gains from the raw input; tilt and transient shaping of what enters the lines.
    for (unsigned f = 0; f < n; ++f) {
        float const l = frames[2 * f];
        float const r = frames[2 * f + 1];
        duck[f] = follow(l, r);
        shelf::pair const tilted = tilt_[1].run(tilt_[0].run(shelf::pair{l, r}));
        in[f][0] = static_cast<float>(tilted[0]);
        in[f][1] = static_cast<float>(tilted[1]);
    }
    float transient_gain[block_frames];
    transient_.gains(&in[0][0], n, transient_gain);
    for (unsigned f = 0; f < n; ++f) {
        in[f][0] *= transient_gain[f];
        in[f][1] *= transient_gain[f];
    }

    // 6. Line inputs.
    float const co = rotation_cos_, si = rotation_sin_;
    for (unsigned f = 0; f < n; ++f) {
        float const l = in[f][0], r = in[f][1];
        auto const& t = tap[f];
        switch (routing_) {
        case 0: // Stereo
            w[f] = {l + t[0], l - r + t[2], t[1], r + t[3]};
            break;
        case 2: // Ping-Pong Stereo
            w[f] = {l + t[1], t[0], r + t[3], t[2]};
            break;
        case 3: // L-C-R
        case 4: // L-R-C
            w[f] = {l + r + t[3], t[1], t[0], t[2]};
            break;
        case 11: // 4 parallel taps
            w[f] = {l + r + t[0], l + r + t[1], l + r + t[2], l + r + t[3]};
            break;
        case 5: case 6: case 7: case 8: case 9: case 10: {
            // The taps rotated twice; only the left input enters, into line 0.
            float const p0 = t[3] * co - t[0] * si, p1 = t[0] * co + t[3] * si;
            float const q0 = t[1] * co - t[2] * si, q1 = t[2] * co + t[1] * si;
            w[f] = {p0 * co - q0 * si + 2.0f * l, p1 * co - q1 * si, q0 * co + p0 * si, q1 * co + p1 * si};
            break;
        }
        default: // Ping-Pong
            w[f] = {l + r + t[3], l - r + t[2], t[1], t[0]};
            break;
        }
    }

    // 7. Diffusion: up to four modulated all-pass stages behind every tap, the taps as four lanes. No
    // diffuser reads less than 113 samples back, so the whole sub-block is read before it is written: per
    // stage, first the delays, coefficients and read positions of every frame (four lanes at a time), then
    // the interpolators, each lane a chain of its own, then the all-pass chains frame by frame, and last
    // the writes.
    float const diffuser_swing = diffuser_excursion * root_diffusion_;
    float* const memory = buffer_.data();
    std::uint32_t const written = diffusers_.written;
    quad_lanes y[stages][block_frames];
    for (int s = 0; s < stages; ++s) {
        auto const row = static_cast<std::size_t>(s);
        quad_lanes const length = {stage_length[0][s], stage_length[1][s], stage_length[2][s], stage_length[3][s]};
        quad_lanes const ring_length = {static_cast<float>(diffuser_ring[0][s]), static_cast<float>(diffuser_ring[1][s]),
                                        static_cast<float>(diffuser_ring[2][s]), static_cast<float>(diffuser_ring[3][s])};
        quad_int const mask = {static_cast<std::int32_t>(diffuser_ring[0][s] - 1), static_cast<std::int32_t>(diffuser_ring[1][s] - 1),
                               static_cast<std::int32_t>(diffuser_ring[2][s] - 1), static_cast<std::int32_t>(diffuser_ring[3][s] - 1)};
        auto const& first = diffusers_.start[row];
        quad_int const start = {static_cast<std::int32_t>(first[0]), static_cast<std::int32_t>(first[1]),
                                static_cast<std::int32_t>(first[2]), static_cast<std::int32_t>(first[3])};
        quad_uint phase = {diffuser_phase_[0][s], diffuser_phase_[1][s], diffuser_phase_[2][s], diffuser_phase_[3][s]};
        quad_uint const increment = {diffuser_increment_[0][s], diffuser_increment_[1][s], diffuser_increment_[2][s],
                                     diffuser_increment_[3][s]};
        quad_lanes coefficient = load(diffusers_.coefficient[row]);
        quad_lanes last = load(diffusers_.last_delay[row]);
        quad_lanes coefficients[block_frames];
        alignas(16) std::int32_t newer_at[block_frames][taps];
        alignas(16) std::int32_t older_at[block_frames][taps];
        // A lane whose delay jumps by 0.01 samples or more starts its interpolation again from a linear
        // interpolation next to the new read point (the state that frame's step then starts from).
        float restart[block_frames][taps];
        bool restarts[block_frames][taps] = {};
        bool any_restart = false;
        constexpr quad_lanes zero{};
        for (unsigned f = 0; f < n; ++f) {
            phase += increment;
            quad_lanes const x_in = length - diffuser_swing * parabolic_sines(phase);
            quad_lanes const d = x_in - last;
            quad_lanes const magnitude = lane_abs(d);
            // NaN compares false: such a lane keeps its coefficient and last delay.
            quad_int const changed = magnitude > line::change_threshold;
            quad_lanes const x = x_in < zero ? zero : x_in > ring_length ? ring_length : x_in;
            quad_lanes const whole_part = __builtin_convertvector(__builtin_convertvector(x, quad_int), quad_lanes);
            quad_lanes const fraction = x - whole_part;
            quad_lanes const c = (0.582f - fraction) / (1.418f + fraction);
            coefficient = changed ? c : coefficient;
            last = changed ? x : last;
            coefficients[f] = coefficient;
            // p = write position - (whole(last) - f), wrapped by each ring's mask.
            quad_int const p = static_cast<std::int32_t>(written + f) - __builtin_convertvector(last, quad_int);
            quad_int const newer = (p & mask) + start, older = ((p - 1) & mask) + start;
            for (int k = 0; k < taps; ++k) {
                newer_at[f][k] = newer[k];
                older_at[f][k] = older[k];
            }
            quad_int const rerun = changed & (magnitude >= 0.01f);
            if (any_lane(rerun)) [[unlikely]] {
                any_restart = true;
                for (int k = 0; k < taps; ++k) {
                    restarts[f][k] = rerun[k] != 0;
                    if (rerun[k]) {
                        auto const at = static_cast<std::uint32_t>(p[k]);
                        std::uint32_t const side = d[k] > 0.0f ? at + 1u : at - 1u;
                        float const at_p = memory[newer[k]];
                        float const beside = memory[(side & static_cast<std::uint32_t>(mask[k])) + first[k]];
                        restart[f][k] = at_p + fraction[k] * (beside - at_p);
                    }
                }
            }
        }
        store(diffusers_.coefficient[row], coefficient);
        store(diffusers_.last_delay[row], last);
        for (int k = 0; k < taps; ++k)
            diffuser_phase_[k][s] = phase[k];

        quad& state = diffusers_.state[row];
        float s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
        if (!any_restart) {
            for (unsigned f = 0; f < n; ++f) {
                quad_lanes const& c = coefficients[f];
                std::int32_t const* const a = newer_at[f];
                std::int32_t const* const b = older_at[f];
                s0 = c[0] * (memory[a[0]] - s0) + memory[b[0]];
                s1 = c[1] * (memory[a[1]] - s1) + memory[b[1]];
                s2 = c[2] * (memory[a[2]] - s2) + memory[b[2]];
                s3 = c[3] * (memory[a[3]] - s3) + memory[b[3]];
                y[s][f] = quad_lanes{s0, s1, s2, s3};
            }
        } else {
            float lane_state[taps] = {s0, s1, s2, s3};
            for (unsigned f = 0; f < n; ++f) {
                for (int k = 0; k < taps; ++k) {
                    float const from = restarts[f][k] ? restart[f][k] : lane_state[k];
                    lane_state[k] = coefficients[f][k] * (memory[newer_at[f][k]] - from) + memory[older_at[f][k]];
                }
                y[s][f] = quad_lanes{lane_state[0], lane_state[1], lane_state[2], lane_state[3]};
            }
            s0 = lane_state[0], s1 = lane_state[1], s2 = lane_state[2], s3 = lane_state[3];
        }
        state = {s0, s1, s2, s3};
    }
    quad_lanes const g = load(diffuser_coefficient_);
    quad_int enabled[stages];
    for (int s = 0; s < stages; ++s)
        for (int k = 0; k < taps; ++k)
            enabled[s][k] = (stage_mask_ >> (4 * k + s)) & 1u ? -1 : 0;
    quad_lanes stored[stages][block_frames];
    for (unsigned f = 0; f < n; ++f) {
        quad_lanes x = load(w[f]);
        for (int s = 0; s < stages; ++s) {
            quad_lanes const v = x + g * y[s][f];
            stored[s][f] = v;
            x = enabled[s] ? y[s][f] - g * v : x;
        }
        store(w[f], x);
    }
    for (int s = 0; s < stages; ++s) {
        for (int k = 0; k < taps; ++k) {
            float* const ring = memory + diffusers_.start[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)];
            std::uint32_t const ring_mask = diffuser_ring[k][s] - 1;
            for (unsigned f = 0; f < n; ++f)
                ring[(written + 1 + f) & ring_mask] = stored[s][f][k];
        }
    }
    diffusers_.written = written + n;

    // 8. Rotation, with both ratios "1:1" only.
    if (ratio12_ == 0 && ratio34_ == 0) {
        for (unsigned f = 0; f < n; ++f) {
            quad& v = w[f];
            float const a0 = v[0] * co - v[1] * si, a1 = v[1] * co + v[0] * si;
            float const a2 = v[2] * co - v[3] * si, a3 = v[3] * co + v[2] * si;
            v = {a0 * co - a2 * si, a1 * co - a3 * si, a2 * co + a0 * si, a3 * co + a1 * si};
        }
    }

    // 9. Line filters, level normalisation and the write. The damping filter keeps gain0^(3.5 (1 - d'))
    // of the high band. Below float's normal range gain0 is 0 or inexact as a factor (0 times an infinite
    // power would be NaN): there the power is taken from the logarithm alone, 1 without damping.
    float const gain0 = tap_gain_[0];
    float const kd = gain0 >= std::numeric_limits<float>::min() ? std::exp((3.5f * damping_ - 2.5f) * log_gain0_) * gain0
                                                                : std::exp(3.5f * (damping_ - 1.0f) * log_gain0_);
    float const weight = bandpass_weight_;
    float const dry = 1.0f - std::abs(weight);
    quad_lanes line_square = load(line_square_), input_square = load(input_square_);
    quad_lanes output_square = load(output_square_), damping_state = load(damping_state_), hipass_state = load(hipass_state_);
    quad_lanes const damping = load(damping_coefficient_);
    quad_lanes const floor = quad_lanes{} + level_floor;
    for (unsigned f = 0; f < n; ++f) {
        float const l2 = in[f][0] * in[f][0], r2_ = in[f][1] * in[f][1];
        quad_lanes const e = {l2, r2_, r2_, r2_};
        bool const retune = bandpass_counter_ % bandpass_update_frames == 0 && weight != 0.0f;
        ++bandpass_counter_;
        quad_lanes const x = load(w[f]);
        quad_lanes const x2 = x * x;
        line_square = x2 + line_square_coefficient * (line_square - x2);
        quad_lanes const line_level = square_roots(line_square);
        quad_lanes const normalise = line_level < floor ? floor : line_level;
        input_square = e + input_square_coefficient * (input_square - e);
        if (retune) {
            for (int k = 0; k < taps; ++k) {
                float const hz = std::min(bandpass_hz_[k] * std::exp(14.0f * envelope_follow_ * std::sqrt(input_square[k])),
                                          highest_bandpass_hz);
                bandpass_.tune(k, hz, resonance_);
            }
        }
        quad_lanes const h = x - hipass_state;
        hipass_state = x + (hipass_state - x) * hipass_coefficient_;
        quad_lanes const v = (h - damping_state) * damping;
        quad_lanes const lp = damping_state + v;
        damping_state = lp + v;
        quad_lanes z = lp + kd * (h - lp);
        if (weight != 0.0f) {
            quad_lanes const u = z * drive_;
            quad const band = bandpass_.run({u[0], u[1], u[2], u[3]});
            z = dry * z + weight * load(band);
        }
        main_.advance();
        output_square = z * z + line_square_coefficient * (output_square - z * z);
        quad_lanes const out_level = square_roots(output_square);
        quad_lanes const level = out_level < floor ? floor : out_level;
        quad_lanes const stored = z * normalise / level;
        for (int k = 0; k < taps; ++k)
            main_.store(static_cast<std::uint32_t>(k), stored[k]);
    }
    store(line_square_, line_square);
    store(input_square_, input_square);
    store(output_square_, output_square);
    store(damping_state_, damping_state);
    store(hipass_state_, hipass_state);

    // 10. Output.
    output_row const& row = output_rows[routing_];
    for (unsigned f = 0; f < n; ++f) {
        auto const& t = tap[f];
        float left = 0.0f, right = 0.0f;
        for (int k = 0; k < taps; ++k) {
            left += row.left[k] * t[k];
            right += row.right[k] * t[k];
        }
        frames[2 * f] = static_cast<float>(static_cast<double>(left) * duck[f][0] * output_gain_);
        frames[2 * f + 1] = static_cast<float>(static_cast<double>(right) * duck[f][1] * output_gain_);
    }
}

} // namespace qelm
