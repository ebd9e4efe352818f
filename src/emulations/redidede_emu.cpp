#include "emulations/redidede_emu.h"

#include "effects/conversions.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qelm::sarvek {

namespace {

constexpr std::uint32_t padded_to_16(std::uint32_t bytes) noexcept { return (bytes + 15u) & ~15u; }

// Bytes of the one buffer: the predelay ring of one second plus one entry (floats), the allpass state
// and the delay memory in words of `word` bytes.
constexpr std::size_t memory_bytes(std::uint32_t device_rate, std::uint32_t word, bool allpass) noexcept
{
    return std::size_t{padded_to_16(4 * (device_rate + 1))} + (allpass ? allpass_slots * word : 0)
        + std::size_t{delay_words} * word;
}

// log2 of the single-precision value of 1e-5: n samples of 2^(this / n) take the gain to -100 dB.
constexpr double fade_log2_depth = -16.609640510882354;

// 10^(v / 20) in single precision.
float db_gain(float db) noexcept { return std::exp(db * 0.115129255f); }

// A shelf split: t / (1 + t) with t = tan(arg). Beyond pi/2 the tangent turns negative and the one-pole
// diverges (host rates below 1700 Hz for the low shelf, 10000 Hz for the highest high split); 1.5 rad
// is reached only below 10472 Hz.
float split_coefficient(float arg) noexcept
{
    float const t = std::tan(std::min(arg, 1.5f));
    return t / (1.0f + t);
}

// 10^((v - 100) / 50) - 1: 0 at 100, -0.99 at 0.
float shelf_boost(float percent) noexcept { return std::exp(0.0460517f * percent - 4.6051702f) - 1.0f; }

// Stores a choice index (as a byte) where it differs from the one kept; says whether it did.
bool stored(std::uint8_t& kept, std::int32_t index) noexcept
{
    auto const i = static_cast<std::uint8_t>(std::clamp(index, 0, 255));
    if (i == kept)
        return false;
    kept = i;
    return true;
}

// The same for a float; a NaN never counts as a change.
bool stored(float& kept, float fresh) noexcept
{
    if (!(kept < fresh || kept > fresh))
        return false;
    kept = fresh;
    return true;
}

} // namespace

resampler_setup resampler_setup_for(std::uint32_t device_rate, std::uint32_t cap, std::uint32_t host_rate,
                                    std::uint8_t aa) noexcept
{
    resampler_quality const& q = resampler_qualities[aa < resampler_qualities.size() ? aa : 0];
    std::uint32_t device_cutoff = std::min(9 * (device_rate / 20), cap);
    std::uint32_t host_cutoff = std::min(9 * (host_rate / 20), device_cutoff);
    if (q.cutoff_factor != 1.0f) {
        device_cutoff = static_cast<std::uint32_t>(static_cast<float>(device_cutoff) * q.cutoff_factor);
        host_cutoff = static_cast<std::uint32_t>(static_cast<float>(host_cutoff) * q.cutoff_factor);
    }
    return {device_rate, host_rate, q.taps, device_cutoff, host_cutoff, q.attenuation_db};
}

namespace {

void reset_resampler(fixed_rate_resampler& resampler, resampler_setup const& s)
{
    resampler.reset(s.device_rate, s.host_rate, s.taps, s.taps / 2, device_block_frames,
                    static_cast<float>(s.device_cutoff), static_cast<float>(s.host_cutoff), s.attenuation_db);
}

template <device Unit>
void warm_unit(std::vector<resampler_setup>& seen, std::uint32_t host_rate)
{
    for (std::uint32_t const rate : unit_traits<Unit>::clock_rates) {
        for (std::uint8_t aa = 0; aa < resampler_qualities.size(); ++aa) {
            resampler_setup const s = resampler_setup_for(rate, cutoff_cap<Unit>, host_rate, aa);
            bool const known = std::any_of(seen.begin(), seen.end(), [&](resampler_setup const& x) {
                return x.device_rate == s.device_rate && x.taps == s.taps && x.device_cutoff == s.device_cutoff
                    && x.host_cutoff == s.host_cutoff && x.attenuation_db == s.attenuation_db;
            });
            if (known)
                continue;
            seen.push_back(s);
            fixed_rate_resampler::prepare_design_cache(s.device_rate, s.host_rate, s.taps, s.taps / 2,
                                                       device_block_frames, static_cast<float>(s.device_cutoff),
                                                       static_cast<float>(s.host_cutoff), s.attenuation_db);
        }
    }
}

// The noise shaper's coefficients at every clock of the three units. A design solves a system over 512
// band centres (some 50 us); `warm_designs` designs them all once per process, off the audio thread, and
// a preparation copies its row. Until then a preparation designs its own, to the same bits.
using shaper_rows = std::array<std::array<float, 5>, clock_count>;
std::array<shaper_rows, 3> shaper_table{};
std::atomic<bool> shapers_designed{false};
std::once_flag shapers_once;

template <device Unit>
void design_shaper_rows()
{
    auto& rows = shaper_table[static_cast<std::size_t>(Unit)];
    for (std::size_t row = 0; row < clock_count; ++row)
        design_noise_shaper(rows[row], 1.0f / static_cast<float>(unit_traits<Unit>::clock_rates[row]));
}

template <device Unit>
void noise_shaper_at(std::span<float, 5> coeffs, std::uint8_t row, float device_period) noexcept
{
    if (shapers_designed.load(std::memory_order_acquire))
        std::copy_n(shaper_table[static_cast<std::size_t>(Unit)][row].begin(), coeffs.size(), coeffs.begin());
    else
        design_noise_shaper(coeffs, device_period);
}

} // namespace

void warm_designs(std::uint32_t host_rate)
{
    std::vector<resampler_setup> seen;
    warm_unit<device::mv1>(seen, host_rate);
    warm_unit<device::mv2>(seen, host_rate);
    warm_unit<device::mfx>(seen, host_rate);
    std::call_once(shapers_once, [] {
        design_shaper_rows<device::mv1>();
        design_shaper_rows<device::mv2>();
        design_shaper_rows<device::mfx>();
        shapers_designed.store(true, std::memory_order_release);
    });
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::reserve_for_every_setting()
{
    // The fastest clock on float words with the allpass state is the largest layout. The buffer is
    // written through now, so that no takeover meets a page the system has yet to map.
    std::uint32_t const fastest = *std::max_element(traits::clock_rates.begin(), traits::clock_rates.end());
    std::size_t const most = memory_bytes(fastest, 4, true);
    if (memory.capacity() < most) {
        std::vector<std::byte> reserved(most);
        memory.swap(reserved);
        allpass_state = std::span<std::int16_t>();
        delay_memory = std::span<std::int16_t>();
        predelay_ring = {};
    }
    unsigned most_taps = 0;
    for (resampler_quality const& q : resampler_qualities)
        most_taps = std::max(most_taps, q.taps);
    for (std::uint32_t const rate : traits::clock_rates)
        resampler.reserve(rate, context->get_sample_rate(), most_taps, most_taps / 2, device_block_frames);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::reset(plugin_context& ctx)
{
    context = &ctx;
    device_rate = 0;
    host_period = 1.0f / static_cast<float>(ctx.get_sample_rate());
    reserve_for_every_setting();

    dc_state = 0.0f;
    lf_state = 0.0f;
    hf_state = 0.0f;
    hard_clip_state = {};
    soft_clip_state = {};
    ns_errors = {};
    // The detector starts from zero, as a new unit's does: a render after a reset is the render before.
    detector_ms = 0.0f;
    dyn_gain = 0.0f;

    float const glide = std::exp(-62.831856f * host_period); // 10 Hz
    mix_smoother = {};
    mix_smoother.coeff = glide;
    run_smoother = {};
    run_smoother.coeff = glide; // kept although the runners step it per device sample

    lfo_increments = {};
    lfo_phases = {};

    clock = default_clock;
    // The fade that hides the preparation starts from its beginning: one left under way by an earlier
    // reset (or change) would otherwise go on from where it stood, and the unit would not play as a
    // freshly prepared one.
    fade_remaining = 0;
    request_change(prepare_request);

    in_gain_pending = 1.0f;
    run_smoother.target[size_lane] = 32768.0f;
    run_smoother.target[predelay_lane] = 0.0f;

    mod_depth = 0.0f;
    mod_rate = 50.0f;
    if constexpr (Unit == device::mv2)
        rescale_program_lfos(mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates);

    clipper_type = soft_clip;
    soft_clip_state = {};
    program = 0;
    program_pending = 0;
    modtype_pending = 0;
    mode_pending = 0;

    update_lfo_increments();
    run_smoother.target[depth_lane] = 0.0f;

    mix_smoother.target[stereo_lane] = 1.0f;
    dyn_threshold = 0.0f;
    dyn_threshold_gain = 1.0f;
    dyn_speed = 10.0f;
    detector_coeff = std::exp(-163.93445f * host_period);
    dyn_gain_coeff = std::exp(-40.241447f * host_period);
    hf = 100.0f;
    lf = 100.0f;
    set_hf_coefficients();
    set_lf_coefficients();
    aa = 0;

    mix_smoother.target[wet_lane] = 1.0f;
    mix_smoother.target[dry_lane] = 1.0f;
    mix_smoother.value = mix_smoother.target;
    run_smoother.value = run_smoother.target;

    prepare();

    in_gain = in_gain_pending;
    mode = mode_pending;
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::request_change(std::uint32_t kind) noexcept
{
    if (kind == prepare_request)
        pending_change = prepare_request;
    else if (kind == clear_state_request && pending_change != prepare_request)
        pending_change = clear_state_request;
    else if (kind == clear_memory_request && pending_change == no_request)
        pending_change = clear_memory_request;
    start_fade();
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::start_fade() noexcept
{
    if (fade_remaining != 0)
        return;
    fade_gain = 1.0f;
    float const samples = fade_time / host_period;
    auto const n = samples >= 1.0f ? static_cast<std::uint32_t>(std::min(samples, 4294967040.0f)) : 0u;
    fade_factor = n != 0 ? static_cast<float>(std::exp2(fade_log2_depth / n)) : 0.0f;
    fade_remaining = n;
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::take_over_pending()
{
    in_gain = in_gain_pending;
    modtype = modtype_pending;
    mode = mode_pending;
    program = program_pending;
    std::uint32_t const kind = pending_change;
    if (kind == prepare_request) {
        prepare();
    } else if (kind == clear_state_request) {
        clear_state();
        resampler.restart();
    } else if (kind == clear_memory_request) {
        clear_memory();
        // The program's last output, which MV2's programs 50 to 69 feed back into their input, is in
        // flight as much as the resampler's frames are.
        feedback_sample = 0.0f;
        resampler.restart();
    }
    pending_change = no_request;
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_algorithm(std::int32_t index) noexcept
{
    if (stored(program_pending, index))
        request_change(clear_state_request);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_size(float percent) noexcept
{
    run_smoother.target[size_lane] = percent * 327.68f;
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_dry(float db) noexcept
{
    if (db > -120.0f) {
        mix_smoother.target[dry_lane] = db_gain(db);
    } else {
        // The dry path stops at once instead of gliding.
        mix_smoother.target[dry_lane] = 0.0f;
        mix_smoother.value[dry_lane] = 0.0f;
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_wet(float db) noexcept
{
    mix_smoother.target[wet_lane] = convert::db_to_gain(db);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_predelay(float ms) noexcept
{
    run_smoother.target[predelay_lane] = ms;
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_modtype(std::int32_t index) noexcept
{
    if (stored(modtype_pending, index)) {
        // The new pattern's LFO rates apply at once; the interpolation waits for the takeover.
        update_lfo_increments();
        run_smoother.target[depth_lane] = mod_depth;
        request_change(prepare_request);
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_mod_rate(float percent) noexcept
{
    if (stored(mod_rate, percent)) {
        update_lfo_increments();
        run_smoother.target[depth_lane] = mod_depth;
        if constexpr (Unit == device::mv2)
            rescale_program_lfos(mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates);
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_mod_amount(float percent) noexcept
{
    float const depth = mod_depth_for(percent);
    if (stored(mod_depth, depth)) {
        update_lfo_increments();
        run_smoother.target[depth_lane] = depth;
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_clock(std::int32_t index) noexcept
{
    if (stored(clock, index))
        request_change(prepare_request);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_stereo(float percent) noexcept
{
    mix_smoother.target[stereo_lane] = percent * 0.01f;
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_lf(float percent) noexcept
{
    if (stored(lf, percent))
        set_lf_coefficients();
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_hf(float percent) noexcept
{
    if (stored(hf, percent))
        set_hf_coefficients();
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_lf_coefficients() noexcept
{
    lf_coeff = split_coefficient(2670.3538f * host_period); // 2 pi x 425 Hz
    lf_boost = shelf_boost(lf);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_hf_coefficients() noexcept
{
    if (hf <= 100.0f) {
        hf_coeff = split_coefficient(2356.1946f * host_period); // 2 pi x 375 Hz
        hf_boost = shelf_boost(hf);
    } else {
        // Above 100 the split falls from 2500 Hz (to 500 Hz at 200) and the boost rises 33 dB per 100,
        // held at 20 dB.
        float const d = hf * 0.01f - 1.0f;
        hf_coeff = split_coefficient((15707.964f - 12566.371f * (d * d)) * host_period);
        hf_boost = std::exp(std::min(33.0f * d, 20.0f) * 0.115129255f) - 1.0f;
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_dyn_threshold(float db) noexcept
{
    if (stored(dyn_threshold, db))
        dyn_threshold_gain = db_gain(db);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_dyn_speed(float speed) noexcept
{
    if (stored(dyn_speed, speed))
        set_dyn_coefficients();
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_dyn_coefficients() noexcept
{
    // Time constants of 0.6 q + 0.0001 s (detector) and 0.0251 - 0.025 q s (gain), q = (speed / 100)^2;
    // the sign of the speed acts in the block processing.
    float const v = dyn_speed * 0.01f;
    float const q = v * v;
    detector_coeff = std::exp(host_period / (-0.6f * q - 0.0001f));
    dyn_gain_coeff = std::exp(host_period / (0.025f * q - 0.0251f));
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_in_peak_level(float db) noexcept
{
    if (stored(in_gain_pending, convert::db_to_gain(db)))
        request_change(clear_memory_request);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_in_clipper_type(std::int32_t index) noexcept
{
    if (stored(clipper_type, index)) {
        // Each clipper keeps its own memory; the one now chosen starts from zero.
        if (clipper_type == hard_clip)
            hard_clip_state = {};
        else
            soft_clip_state = {};
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_mode(std::int32_t index) noexcept
{
    if (stored(mode_pending, index))
        request_change(prepare_request);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::set_aa(std::int32_t index) noexcept
{
    if (stored(aa, index))
        request_change(prepare_request);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::condition(sub_block& s, float const* left, float const* right, unsigned n) noexcept
{
    // An input gain of 0 (-130 dB and below) silences the device input rather than dividing by it.
    float const inverse_gain = in_gain > 0.0f ? 1.0f / in_gain : 0.0f;
    float const threshold = dyn_threshold_gain;
    float const detector = detector_coeff;
    float const follow = dyn_gain_coeff;
    float const lc = lf_coeff, lb = lf_boost, hc = hf_coeff, hb = hf_boost;
    for (unsigned j = 0; j < n; ++j) {
        mix_smoother.step();
        s.wet[j] = mix_smoother.value[wet_lane];
        s.dry[j] = mix_smoother.value[dry_lane];
        s.stereo[j] = mix_smoother.value[stereo_lane];
        float const l = left[j];
        float const r = right[j];
        s.left[j] = l;
        s.right[j] = r;

        float const m = (l + r) * 0.5f;
        float const power = m * m;
        detector_ms = (detector_ms - power) * detector + power;
        float const rms = std::sqrt(detector_ms);
        float const g = rms < threshold ? 1.0f : threshold / rms;
        dyn_gain = (dyn_gain - g) * follow + g;
        s.detector[j] = dyn_gain;

        float const x = m * inverse_gain;
        float v = (x - lf_state) * lc;
        float y = lf_state + v;
        lf_state = y + v;
        float const u = x + y * lb;
        v = (u - hf_state) * hc;
        y = hf_state + v;
        hf_state = y + v;
        s.device_input[j] = u + (u - y) * hb;
    }
    if (dyn_speed < 0.0f) {
        // A negative speed opens the wet path while the input is loud.
        for (unsigned j = 0; j < n; ++j)
            s.detector[j] = 1.0f - s.detector[j];
    }

    // First-order antiderivative clippers: hard clip with F(x) = x^2 / 2 inside +-1 and |x| - 1/2
    // outside; soft clip x / sqrt(1 + x^2) through its antiderivative sqrt(1 + x^2), written so that it
    // needs no fallback.
    if (clipper_type == hard_clip) {
        auto antiderivative = [](float x) { return std::fabs(x) <= 1.0f ? x * x * 0.5f : std::fabs(x) - 0.5f; };
        float xp = hard_clip_state[0];
        float fp = hard_clip_state[1];
        for (unsigned j = 0; j < n; ++j) {
            float const z = s.device_input[j];
            float const fz = antiderivative(z);
            float const e = z - xp;
            s.device_input[j] = std::fabs(e) >= 9.9999997e-06f ? (fz - fp) / e : std::clamp((z + xp) * 0.5f, -1.0f, 1.0f);
            xp = z;
            fp = fz;
        }
        hard_clip_state = {xp, fp};
    } else {
        float xp = soft_clip_state[0];
        float sp = soft_clip_state[1];
        for (unsigned j = 0; j < n; ++j) {
            float const z = s.device_input[j];
            float const root = std::sqrt(z * z + 1.0f);
            s.device_input[j] = (z + xp) / (root + sp);
            xp = z;
            sp = root;
        }
        soft_clip_state = {xp, sp};
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::mix(float* left, float* right, sub_block const& s, unsigned n, float& f) noexcept
{
    for (unsigned j = 0; j < n; ++j) {
        // The wet signal is scaled back by the input gain that divided the input.
        float const wk = s.wet[j] * s.detector[j];
        float const a = in_gain * wk * left[j];
        float const b = wk * in_gain * right[j];
        float const st = s.stereo[j];
        float const spread = (a - b) * std::fabs(st) + b;
        float const l = st < 0.0f ? b : spread;
        float const r = st < 0.0f ? spread : b;
        if (fade_remaining != 0) {
            fade_gain *= fade_factor;
            --fade_remaining;
            f = fade_gain;
        }
        left[j] = l * f + s.dry[j] * s.left[j];
        right[j] = r * f + s.dry[j] * s.right[j];
    }
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::prepare()
{
    // The clock list's "future choice" entries run as "1x".
    std::uint8_t const row = clock < clock_count ? clock : default_clock;
    std::uint32_t const rate = traits::clock_rates[row];

    // The memory first: if it cannot grow, the unit keeps its layout and the request stays to be retried.
    // Reset has reserved the largest layout, so it never needs to.
    std::uint32_t const word = mode < 4 ? 2 : 4;
    std::uint32_t const ring_entries = rate + 1;
    std::uint32_t const ring_bytes = padded_to_16(4 * ring_entries);
    bool const allpass = modtype <= 7;
    std::uint32_t const allpass_bytes = allpass ? allpass_slots * word : 0;
    std::size_t const total = memory_bytes(rate, word, allpass);
    if (memory.capacity() >= total) {
        memory.assign(total, std::byte{0});
    } else {
        std::vector<std::byte> grown(total);
        memory.swap(grown);
    }

    device_rate = rate;
    device_period = 1.0f / static_cast<float>(rate);
    reset_resampler(resampler, resampler_setup_for(rate, cutoff_cap<Unit>, context->get_sample_rate(), aa));

    std::byte* const base = memory.data();
    predelay_ring = {reinterpret_cast<float*>(base), ring_entries, 0, 1};
    std::byte* const allpass_at = base + ring_bytes;
    std::byte* const delay_at = allpass_at + allpass_bytes;
    if (word == 2) {
        allpass_state = std::span<std::int16_t>(allpass ? reinterpret_cast<std::int16_t*>(allpass_at) : nullptr,
                                                allpass ? allpass_slots : 0);
        delay_memory = std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(delay_at), delay_words);
    } else {
        allpass_state = std::span<float>(allpass ? reinterpret_cast<float*>(allpass_at) : nullptr,
                                         allpass ? allpass_slots : 0);
        delay_memory = std::span<float>(reinterpret_cast<float*>(delay_at), delay_words);
    }

    clear_state();

    ns_errors = {};
    noise_shaper_at<Unit>(ns_coeffs, row, device_period);
    ns_zero_run = 0;
    dc_state = 0.0f;
    dc_coeff = std::exp(device_period * -62.831856f); // 10 Hz
    lfo_phases = lfo_start_phases;
}

namespace {

void zero_words(word_span const& words) noexcept
{
    std::visit(
        [](auto const& span) {
            if (!span.empty())
                std::memset(span.data(), 0, span.size_bytes());
        },
        words);
}

} // namespace

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::clear_memory() noexcept
{
    zero_words(allpass_state);
    zero_words(delay_memory);
}

template <device Unit, bool Clocked>
void redidede_emu<Unit, Clocked>::clear_state() noexcept
{
    clear_memory();
    write_pos = 0;
    program_lfo_out = {0, 0};
    feedback_sample = 0.0f;
    program_lfo_spec_ptr = nullptr;
    if constexpr (Unit == device::mv2)
        load_program_lfos(program, mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates);
}

template class redidede_emu<device::mv1, true>;
template class redidede_emu<device::mv2, true>;
template class redidede_emu<device::mfx, true>;

} // namespace qelm::sarvek
