/*
 * Runs stereo audio through a selectable engine at an internal sample rate: the resampler hands
 * run_chunk interleaved frames, which it scales, measures, predelays, passes to the engine and
 * mixes in place. Most level-like setters only store targets that run_chunk glides towards, while
 * a new algorithm, mode, clock choice or operating range goes through reset_engine, which calls
 * set_clock when the internal rate changes. One arena holds the predelay ring followed by the
 * engine's memory, so moving the arena means setting both views again. reset must come first,
 * since it stores the context that supplies the host rate and builds the first engine.
 */
#include "turbozerb/effect.h"

#include "effects/conversions.h"
#include "turbozerb/memory_sizing.h"
#include "turbozerb/number_formats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qelm::turbozerb {

namespace {

// Clamps into [low, high]; NaN goes to the low end.
float clamp_low_nan(float v, float low, float high) noexcept
{
    // Both comparisons are false for NaN, which is what sends it to `low`.
    return v >= low ? (v <= high ? v : high) : low;
}

// Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
constexpr std::uint32_t padded_to_16(std::uint32_t bytes) noexcept { return (bytes + 15u) & ~15u; }

constexpr std::uint32_t base_clock_choice = 5;

// The conversion to internal rate `rate` and back, its pass band toward the internal rate ending at
// `cutoff`; the way back never passes more than 0.45 of the host rate.
void reset_resampler(fixed_rate_resampler& resampler, std::uint32_t rate, std::uint32_t host_rate, std::uint32_t cutoff)
{
    // Dividing before multiplying keeps this in whole numbers: a host rate of 44100 gives 2205 * 9
    // = 19845.
    std::uint32_t const out_cutoff = std::min(host_rate / 20 * 9, cutoff);
    resampler.reset(rate, host_rate, 32, 16, largest_engine_block, static_cast<float>(cutoff),
                    static_cast<float>(out_cutoff), 210.0f);
}

} // namespace

std::uint32_t predelay_frames(std::uint32_t rate) noexcept
{
    // 0.001f lies slightly above 0.001, so the rounded product can land just over a whole number
    // and ceil then adds a frame: 48000 gives 48001, while 40000 stays 40000.
    return static_cast<std::uint32_t>(std::ceil(static_cast<float>(rate * 1000u) * 0.001f));
}

namespace {

// Every internal rate the algorithm and clock choices reach, each once.
struct rate_set {
    std::array<std::uint32_t, 4 * clock_choices> rates{};
    std::size_t count = 0;

    constexpr std::uint32_t const* begin() const noexcept { return rates.data(); }
    constexpr std::uint32_t const* end() const noexcept { return rates.data() + count; }
};

// Evaluated at compile time, so a write past the end of `rates` would stop the build. The linear
// search over the entries so far drops duplicates.
constexpr rate_set internal_rates = [] {
    rate_set set;
    for (auto const& table : clock_tables)
        for (std::uint32_t const rate : table)
            if (std::find(set.begin(), set.end(), rate) == set.end())
                set.rates[set.count++] = rate;
    return set;
}();

// The arena at internal rate `rate`: the predelay ring, padded, then the largest engine's span.
std::uint32_t arena_bytes(std::uint32_t rate) noexcept
{
    // Two floats of 4 bytes per frame: at 48000 the ring takes 48001 * 8 = 384008 bytes, padded to
    // 384016. set_clock splits the arena by the same sum, so the two must change together.
    return padded_to_16(predelay_frames(rate) * 2 * 4) + engine_span_bytes();
}

} // namespace

void warm_clock_designs(std::uint32_t host_rate)
{
    // The designs, and the queue layouts a reset at each rate looks up instead of working out.
    for (std::uint32_t const rate : internal_rates) {
        std::uint32_t const cutoff = rate / 20 * 9;
        // These arguments must stay equal to those reset_resampler passes for a clock move, or the
        // designs prepared here are not the ones it asks for.
        fixed_rate_resampler::prepare_design_cache(rate, host_rate, 32, 16, largest_engine_block,
                                                   static_cast<float>(cutoff),
                                                   static_cast<float>(std::min(host_rate / 20 * 9, cutoff)), 210.0f);
    }
}

float operating_range_gain(float db) noexcept { return convert::db_to_gain(db) * input_bound; }

void effect::reset(plugin_context& ctx)
{
    context = &ctx;
    engine_index = turbozerb::engine_index(algorithm::ambience, float32::index);
    clock_index = base_clock_choice;
    // No real rate equals 0, so reset_engine sees a change and calls set_clock even when the
    // effect is reset at the same clock.
    clock_rate = 0;
    lf = 0.8f;
    hf = 0.8f;
    mod = 0.5f;
    stereo = 1.0f;
    decay = 0.5f;
    character = 0.0f;
    predelay = 0.0f;
    operating_range = input_bound;
    dyn_threshold_db = 0.0f;
    dyn_threshold = {1.0f, 1.0f};
    dyn_speed = 10.0f;
    streams = {};
    reserve_for_every_clock();
    // The engine set-up moves the clock (clock_rate is 0), carves the engine, times its LFOs for mod 0.5
    // and derives the dynamics coefficients for speed 10 at the new rate.
    reset_engine();
    // Starting on the targets means no glide after a reset. The order must match `targets` in
    // run_chunk, which pairs the two arrays by index.
    smoothed = {mod, stereo, decay, character, predelay, operating_range};
}

void effect::set_clock(std::uint32_t rate, std::uint32_t cutoff)
{
    ++clock_moves;
    reset_resampler(resampler, rate, context->get_sample_rate(), cutoff);
    sample_period = 1.0f / static_cast<float>(rate);
    dyn_ms = {0.0f, 0.0f};
    dyn_gain = {0.0f, 0.0f};
    // The exponent scales with the sample period, so a glide covers about 63% of its distance in
    // 1/62.83 s, roughly 16 ms, at every internal rate.
    smoothing_coef = std::exp(sample_period * -62.831856f);

    std::uint32_t const frames = predelay_frames(rate);
    std::uint32_t const padded = padded_to_16(frames * 2 * 4);
    std::uint32_t const total = arena_bytes(rate);
    if (arena.capacity() >= total) {
        // Within the capacity, assign zeroes the arena without allocating. Both branches leave
        // silence in the predelay ring, and the views into the arena are set only afterwards
        // because the storage may have moved.
        arena.assign(total, std::byte{0});
    } else {
        std::vector<std::byte> grown(total);
        arena.swap(grown);
    }
    predelay_ring = {reinterpret_cast<float*>(arena.data()), frames, 0, 2};
    engine_memory = {arena.data() + padded, engine_span_bytes()};
}

// Reserves for the largest internal rate up front, so that later clock moves find enough capacity
// in set_clock and take its branch that does not allocate.
void effect::reserve_for_every_clock()
{
    std::uint32_t const host_rate = context->get_sample_rate();
    std::uint32_t most = 0;
    for (std::uint32_t const rate : internal_rates) {
        resampler.reserve(rate, host_rate, 32, 16, largest_engine_block);
        most = std::max(most, arena_bytes(rate));
    }
    if (arena.capacity() < most) {
        // The lines are carved again by the engine set-up that follows every reset.
        std::vector<std::byte> reserved;
        reserved.reserve(most);
        arena.swap(reserved);
        // The swap releases the old storage, so views into it must not survive.
        predelay_ring = {};
        engine_memory = {};
    }
}

// Rebuilds the engine for the current indices. The order matters: set_clock places engine_memory
// before it is zeroed and carved, and supplies the sample_period that the filter, LFO and dynamics
// set-up use.
effect& effect::reset_engine()
{
    if (engine_index >= engine_count)
        return *this;
    ++engine_resets;
    algorithm const a = current_algorithm();
    engine.emplace(engine_index);

    std::uint32_t const rate = internal_clock(a, clock_index);
    // At an unchanged rate the resampler, the predelay contents and the level followers carry on,
    // and only the engine starts from silence.
    if (rate != clock_rate) {
        clock_rate = rate;
        set_clock(rate, rate / 20 * 9);
    }

    // The whole span, also what this engine leaves unused; the engine's own lines are carved from its
    // front when the engine has any.
    if (engine_memory.data != nullptr) {
        std::memset(engine_memory.data, 0, engine_memory.bytes);
        engine.carve(engine_memory.data);
    }

    lfo_bank& lfo = engine.lfo();
    lfo.phases = setup_of(a).initial_phases;
    lfo.increments = {};
    engine.filter().set_up(a, sample_period);
    set_lfo_rates(engine, mod, sample_period);
    ++lfo_retimes;
    set_dynamics_coefficients();
    return *this;
}

void effect::set_dynamics_coefficients() noexcept
{
    // Squaring drops the sign, so speeds 10 and -10 share coefficients; run_chunk reads the sign
    // separately. Speed 10 gives s2 = 0.01 and time constants of 6.1 ms for the mean square and
    // 24.85 ms for the gain. At 100 they are 600.1 ms and 0.1 ms.
    float const s = dyn_speed * 0.01f;
    float const s2 = s * s;
    float const ms = std::exp(sample_period / (-0.6f * s2 - 0.0001f));
    float const gain = std::exp(sample_period / (0.025f * s2 - 0.0251f));
    dyn_ms_coef = {ms, ms};
    dyn_gain_coef = {gain, gain};
}

void effect::set_algorithm(std::int32_t index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= algorithm_count)
        return;
    auto const a = static_cast<std::uint32_t>(index);
    if (a != engine_index / 3) {
        // engine_index is 3 * algorithm + mode, so the mode survives: index 7 (algorithm 2, mode
        // 1) becomes 1 when algorithm 0 is chosen.
        engine_index = 3 * a + engine_index % 3;
        reset_engine();
    }
}

void effect::set_mode(std::int32_t index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= mode_count)
        return;
    auto const m = static_cast<std::uint32_t>(index);
    if (m != engine_index % 3) {
        engine_index = engine_index - engine_index % 3 + m;
        reset_engine();
    }
}

void effect::set_clock_choice(std::int32_t index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= clock_choices)
        return;
    auto const c = static_cast<std::uint32_t>(index);
    if (c != clock_index) {
        clock_index = c;
        reset_engine();
    }
}

void effect::set_operating_range(float db)
{
    float const r = operating_range_gain(db);
    // An equal value, or NaN, fails both comparisons and leaves the running engine alone.
    if (r < operating_range || r > operating_range) {
        operating_range = r;
        reset_engine();
    }
}

// Stored in seconds, so the target holds across clock moves; run_chunk multiplies by the internal
// rate.
void effect::set_predelay(float ms) noexcept { predelay = clamp_low_nan(ms, 0.0f, 1000.0f) * 0.001f; }
void effect::set_decay(float percent) noexcept { decay = clamp_low_nan(percent, 0.0f, 100.0f) * 0.01f; }
void effect::set_character(float percent) noexcept { character = clamp_low_nan(percent, 0.0f, 100.0f) * 0.01f; }
void effect::set_stereo(float percent) noexcept { stereo = clamp_low_nan(percent, -100.0f, 100.0f) * 0.01f; }
void effect::set_lf(float percent) noexcept { lf = clamp_low_nan(percent, 0.0f, 100.0f) * 0.01f; }
void effect::set_hf(float percent) noexcept { hf = clamp_low_nan(percent, 0.0f, 100.0f) * 0.01f; }

void effect::set_mod(float percent) noexcept
{
    float const m = percent * 0.01f;
    if (m < mod || m > mod) {
        mod = m;
        // The LFO rates change at once, while the modulation stream handed to the engine glides to
        // the new value.
        set_lfo_rates(engine, mod, sample_period);
        ++lfo_retimes;
    }
}

void effect::set_dyn_threshold(float db) noexcept
{
    if (db < dyn_threshold_db || db > dyn_threshold_db) {
        dyn_threshold_db = db;
        float const g = convert::db_to_gain_unfloored_float(db);
        dyn_threshold = {g, g};
    }
}

void effect::set_dyn_speed(float percent) noexcept
{
    if (percent < dyn_speed || percent > dyn_speed) {
        dyn_speed = percent;
        set_dynamics_coefficients();
    }
}

void effect::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (samples == 0)
        return;
    resampler.process(outs, ins, samples, [this](float* frames, unsigned n) { run_chunk(frames, n); });
}

void effect::run_chunk(float* frames, unsigned n) noexcept
{
    // The local arrays and streams are indexed by frame up to `n`, so it must not exceed the block
    // size.
    n = std::min(n, largest_engine_block);
    bool const fixed = engine_index % 3 == fixed16::index;
    if (fixed) {
        streams.decay.q27s.fill(0);
        streams.character.q27s.fill(0);
        streams.mod.q27s.fill(0);
    }

    std::array<float, largest_engine_block> range_stream;
    std::array<std::array<float, 2>, largest_engine_block> gain_stream;
    float const a = smoothing_coef;
    float const rest = 1.0f - a;
    float const rate = static_cast<float>(clock_rate);
    float const last_delay = static_cast<float>(predelay_ring.frames - 1);
    std::array<float, target_count> const targets{mod, stereo, decay, character, predelay, operating_range};

    for (unsigned i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < target_count; ++k)
            smoothed[k] = smoothed[k] * a + targets[k] * rest;

        if (fixed) {
            streams.decay.q27s[i] = to_q27(smoothed[t_decay]);
            streams.character.q27s[i] = to_q27(smoothed[t_character]);
            streams.mod.q27s[i] = to_q27(smoothed[t_mod]);
        } else {
            streams.decay.floats[i] = smoothed[t_decay];
            streams.character.floats[i] = smoothed[t_character];
            streams.mod.floats[i] = smoothed[t_mod];
        }
        streams.stereo[i] = smoothed[t_stereo];
        range_stream[i] = smoothed[t_range];

        float* frame = frames + 2 * i;
        // The output is multiplied by the same frame's range again, so a gliding range changes the
        // level the engine sees without scaling the result twice.
        float const g = 1.0f / smoothed[t_range];
        for (std::size_t c = 0; c < 2; ++c) {
            // A NaN sample becomes -input_bound here, which keeps it out of the followers and the
            // predelay ring.
            float const x = clamp_low_nan(frame[c] * g, -input_bound, input_bound);
            frame[c] = x;
            float const p = x * x;
            dyn_ms[c] = p + dyn_ms_coef[c] * (dyn_ms[c] - p);
            float const rms = dyn_ms[c] > 0.0f ? std::sqrt(dyn_ms[c]) : 0.0f;
            // Above the threshold the goal pulls the level down to it: threshold 0.5 with rms 0.8
            // gives 0.625, and rms 0.4 gives 1.
            float const goal = dyn_threshold[c] <= rms ? dyn_threshold[c] / rms : 1.0f;
            dyn_gain[c] = goal + dyn_gain_coef[c] * (dyn_gain[c] - goal);
            // A negative speed inverts the gain, so a follower at 0.625 yields 0.375 and a quiet
            // input tends to 0. The gain follows the input but is applied after the engine.
            gain_stream[i][c] = dyn_speed >= 0.0f ? dyn_gain[c] : 1.0f - dyn_gain[c];
        }

        // The delay in frames never reaches past the ring, whatever the glide holds.
        float const d = smoothed[t_predelay] * rate;
        std::uint32_t const delay = d > 0.0f ? static_cast<std::uint32_t>(std::min(d, last_delay)) : 0u;
        std::uint32_t const w = predelay_ring.write_index;
        std::uint32_t const frames_in_ring = predelay_ring.frames;
        // The unsigned difference wraps when the delay reaches back past slot 0: w = 10, delay =
        // 12 in a ring of 100 gives 2^32 - 2, and adding 100 wraps it to 98.
        std::uint32_t read = w - delay;
        if (read > frames_in_ring)
            read += frames_in_ring;
        float* ring = predelay_ring.data;
        // Read before writing: slot w holds the previous frame, so delay 0 already lags by one
        // frame, and the longest delay reads the very slot overwritten below.
        float const delayed_left = ring[2 * read];
        float const delayed_right = ring[2 * read + 1];
        std::uint32_t const next = w + 1 == frames_in_ring ? 0 : w + 1;
        predelay_ring.write_index = next;
        ring[2 * next] = frame[0];
        ring[2 * next + 1] = frame[1];
        frame[0] = delayed_left;
        frame[1] = delayed_right;
    }

    std::array<float, 2> const tone{lf, hf};
    runner_context const run{reinterpret_cast<float_frame*>(frames), n, &streams, tone.data(), clock_rate};
    if (fixed)
        engine.run_fixed(run);
    else
        engine.run_float(run);

    for (unsigned i = 0; i < n; ++i) {
        float* frame = frames + 2 * i;
        float const l = frame[0] * gain_stream[i][0] * range_stream[i];
        float const r = frame[1] * gain_stream[i][1] * range_stream[i];
        float const s = streams.stereo[i];
        // Width 1 keeps both channels, 0 puts the right one on both sides, and -1 swaps them. With
        // l = 0.8, r = 0.2 and s = 0.5, m is 0.5 and the output is (0.5, 0.2); s = -0.5 gives
        // (0.2, 0.5).
        float const m = (l - r) * std::fabs(s) + r;
        frame[0] = s >= 0.0f ? m : r;
        frame[1] = s >= 0.0f ? r : m;
    }
}

} // namespace qelm::turbozerb
