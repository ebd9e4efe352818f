#pragma once

// The conformance checks, generic over an effect class: every effect type runs through them, and so do
// deliberately broken test doubles, which must be caught. An effect is driven as the mixer drives it
// (parameters handed over before every host block, sub-blocks of at most 128 frames, flush-to-zero on)
// over a matrix of host rates, host block sizes, input signals and seeded random automation; the
// processor is driven as a host drives it.

#include "conformance/expectations.h"
#include "conformance/heap_counter.h"

#include "mixer/effect_types.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "effects/stereo_processor.h"
#include "parameters/effect_families.h"
#include "parameters/parameter_table.h"
#include "effects/plugin_context.h"
#include "platform/room.h"
#include "plugin/processor.h"
#include "turbozerb/effect.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace conformance {

// SULVETRA_CONFORMANCE_LONG=1 runs every combination of the matrix, with longer runs and more
// automation; the default keeps the suite inside CI's budget.
bool long_run();

inline constexpr std::array<double, 8> host_rates = {22050.0, 44100.0, 48000.0,   96000.0,
                                                     192000.0, 384000.0, 1234.5678, 12345.678};
inline constexpr std::array<int, 7> fixed_blocks = {0, 1, 17, 128, 512, 4096, 8192};
inline constexpr int random_blocks = -1;
inline constexpr int effect_block = 128; // what the mixer hands an effect at most

// Far above any gain an effect may legitimately apply to a full-scale signal (+100 dB).
inline constexpr float output_bound = 1.0e5f;
// Silence is anything at or below -100 dBFS.
inline constexpr float silence_limit = 1.0e-5f;
// A crossover band is routed to a channel of its own and heard alone: with any settings, its level (RMS)
// may not rise more than this above the input's, on noise or on DC.
inline constexpr double band_level_limit_db = 6.0;

enum class signal_kind { silence, noise, square, dc };
std::string_view signal_name(signal_kind kind);

// ---------------------------------------------------------------------------------------------------
// Outcomes

enum class fault {
    non_finite,
    subnormal,
    unbounded,
    sound_from_silence,
    endless_tail,
    heap_use,
    state_parameters,
    state_output,
    no_recovery,
    loud_band,
    short_tail_report,
};
inline constexpr int fault_count = 11;
std::string_view fault_name(fault f);

// One subject's findings: a count and the first occurrence of every fault, and its worst case.
class report {
public:
    explicit report(std::string subject) : subject_(std::move(subject)) {}

    template <class Describe>
    void fail(fault f, Describe&& describe)
    {
        auto const i = static_cast<std::size_t>(f);
        if (counts_[i]++ == 0)
            first_[i] = describe();
    }

    template <class Describe>
    void observe_peak(float peak, Describe&& describe)
    {
        if (peak > worst_peak_) {
            worst_peak_ = peak;
            worst_peak_where_ = describe();
        }
    }

    template <class Describe>
    void observe_band_level(double level_db, Describe&& describe)
    {
        if (level_db > loudest_band_db_) {
            loudest_band_db_ = level_db;
            loudest_band_where_ = describe();
        }
    }

    void note(std::string text) { notes_.push_back(std::move(text)); }

    bool ok() const;
    std::int64_t count(fault f) const { return counts_[static_cast<std::size_t>(f)]; }
    float worst_peak() const { return worst_peak_; }
    // The suite's one line for the subject.
    std::string line() const;

private:
    std::string subject_;
    std::array<std::int64_t, fault_count> counts_{};
    std::array<std::string, fault_count> first_{};
    float worst_peak_ = 0.0f;
    std::string worst_peak_where_;
    double loudest_band_db_ = -std::numeric_limits<double>::infinity();
    std::string loudest_band_where_;
    std::vector<std::string> notes_;
};

// Sample inspection by bit pattern: the comparisons of a thread that treats denormals as zero would not
// see a subnormal at all.
struct block_findings {
    int non_finite_at = -1;
    int subnormal_at = -1;
    int loud_at = -1; // first sample above the silence limit
    float peak = 0.0f;
};

inline block_findings inspect(float const* x, int n) noexcept
{
    block_findings found;
    for (int i = 0; i < n; ++i) {
        auto const bits = std::bit_cast<std::uint32_t>(x[i]);
        auto const exponent = bits & 0x7f800000u;
        if (exponent == 0x7f800000u) {
            if (found.non_finite_at < 0)
                found.non_finite_at = i;
            found.peak = std::numeric_limits<float>::infinity();
            continue;
        }
        if (exponent == 0 && (bits & 0x007fffffu) != 0 && found.subnormal_at < 0)
            found.subnormal_at = i;
        float const magnitude = std::bit_cast<float>(bits & 0x7fffffffu);
        found.peak = std::max(found.peak, magnitude);
        if (magnitude > silence_limit && found.loud_at < 0)
            found.loud_at = i;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------------
// What runs

struct matrix_case {
    double rate = 48000.0;
    int block = 128; // a fixed host block size, or random_blocks
    signal_kind signal = signal_kind::noise;
    std::uint64_t seed = 1;
    double bpm = 120.0; // 0: the host gives no tempo
    int channel = 0;    // the channel whose parameters the effect reads
    int announced = 0;  // processor runs: the block announced to prepareToPlay; 0 for the largest one

    std::uint32_t whole_rate() const { return static_cast<std::uint32_t>(rate); }
    std::string describe() const;
};

// How long one case runs: `seconds` of audio at its rate, held between the two sample counts.
struct run_size {
    double seconds;
    std::int64_t min_samples;
    std::int64_t max_samples;
    int min_blocks;
    int automation_events;
};

run_size run_size_for(bool long_run);
std::vector<int> block_sizes(matrix_case const& cell, run_size const& size);
std::vector<matrix_case> effect_cases(int type, bool long_run);
std::vector<matrix_case> processor_cases(int subject, bool long_run);

class signal_source {
public:
    signal_source(signal_kind kind, std::uint32_t rate, std::uint64_t seed, float level = 1.0f);
    void fill(float* left, float* right, int n);

private:
    signal_kind kind_;
    std::mt19937 random_;
    std::uniform_real_distribution<float> noise_;
    std::int64_t position_ = 0;
    std::int64_t half_period_;
    float level_;
};

// Noise with bursts of what a host or a broken effect upstream may send: NaN, both infinities, +-1e30
// and subnormals, 64 samples each, one burst every 1024 samples, cycling through the kinds and through
// the left channel, the right channel and both.
class garbage_source {
public:
    garbage_source(std::uint32_t rate, std::uint64_t seed) : noise_(signal_kind::noise, rate, seed) {}
    void fill(float* left, float* right, int n);

private:
    signal_source noise_;
    std::int64_t position_ = 0;
};

// The recovery check: noise, unusable input, one reset, then noise again. From the reset on the output
// is judged; over the last judged stretch its level must be within this of a fresh instance's on the
// same noise.
inline constexpr double garbage_seconds = 0.5;
inline constexpr double recovered_seconds = 1.0;
inline constexpr double compared_seconds = 0.5;
inline constexpr double recovery_tolerance_db = 20.0;

// Adds a no_recovery fault when the two levels (mean squares) differ by more than the tolerance.
void compare_recovered_level(report& out, std::string_view where, double recovered, double fresh);

// ---------------------------------------------------------------------------------------------------
// Parameters

// What a fresh processor holds: every parameter's default and object, so that the effect-level runs
// see exactly the values a host would produce.
class parameter_reference {
public:
    static parameter_reference const& instance();

    float default_value(std::size_t slot) const { return defaults_[slot]; }
    // The value the framework holds after a host sets the normalised value `normalised`.
    float value_at(std::size_t slot, float normalised) const;
    juce::RangedAudioParameter& parameter(std::size_t slot) const { return *parameters_[slot]; }

private:
    parameter_reference();

    std::unique_ptr<juce::AudioProcessor> processor_;
    std::vector<juce::RangedAudioParameter*> parameters_;
    std::vector<float> defaults_;
};

// A parameter table like the processor's, whose source pointers point into the test's own values.
class parameter_table {
public:
    parameter_table();

    qelm::processor_params& params() noexcept { return *params_; }
    float get(std::size_t slot) const noexcept { return values_[slot].load(std::memory_order_relaxed); }
    void set(std::size_t slot, float value) noexcept { values_[slot].store(value, std::memory_order_relaxed); }

private:
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<qelm::processor_params> params_;
};

struct effect_traits {
    int type = 0; // whose families are automated; 0 for none
    std::string name;
    bool placeholder = false;
    bool crossover = false; // writes four bands to its eight outputs
    bool generator = false;
    bool random_output = false;
    double settle_seconds = 0.0;
    double tail_seconds = 30.0; // the wait for silence after the noise
    // The tail settles on a low idle floor instead of silence; it is noted, not failed.
    bool idle_floor = false;
    // The tail reported to the host is known to fall short; the shortfall is noted, not failed.
    bool short_tail_known = false;
    std::vector<std::size_t> allocating_families;
    // Families held at one plain value through a case instead of automated, and what that case is.
    std::vector<std::pair<std::size_t, float>> held;
    std::string held_label;

    qelm::parameters::family_range families() const { return qelm::parameters::effect_families(type); }
    bool is_held(std::size_t family) const
    {
        return std::any_of(held.begin(), held.end(), [&](auto const& h) { return h.first == family; });
    }
    bool may_allocate_on(std::size_t family) const
    {
        return std::find(allocating_families.begin(), allocating_families.end(), family) != allocating_families.end();
    }
};

// The traits of effect type `type` (any fx_type value; those that select no effect have none).
effect_traits traits_of(int type);
// The traits of each of the type's set cases: `traits` with the row's families held.
std::vector<effect_traits> held_traits(effect_traits const& traits);
std::string type_title(int type);

struct family_move {
    std::size_t family;
    float normalised;
};

// Seeded random automation of an effect's families: extremes of the range one time in five, values
// anywhere in it otherwise (choice indexes include the "future choice" ones).
class automation {
public:
    automation(effect_traits const& traits, std::uint64_t seed);

    // New values for about half of the families, or for all of them.
    std::span<family_move const> step(bool all);

private:
    qelm::parameters::family_range families_;
    std::vector<std::pair<std::size_t, float>> held_;
    std::mt19937_64 random_;
    std::vector<family_move> moves_;
};

// Writes the held families' values into every slot of theirs.
void apply_held(parameter_table& table, effect_traits const& traits);

// Writes moves into every slot of their families; true when a family whose change may allocate moved.
bool apply_moves(std::span<family_move const> moves, parameter_table& table, effect_traits const& traits);

// ---------------------------------------------------------------------------------------------------
// Effect-level checks

// The context of one channel, as the processor's is: once the effect has been made and handed its first
// settings, it asks the process's room worker for what a later setting needs.
class test_context final : public qelm::plugin_context {
public:
    test_context(std::uint32_t rate, double bpm) : rate_(rate)
    {
        play_.bpm = bpm;
        play_.is_playing = bpm > 0.0;
        play_.all_valid = bpm > 0.0;
        qelm::room_worker::join(lane_);
    }
    ~test_context() override
    {
        qelm::room_worker::leave(lane_);
        lane_.empty();
    }
    test_context(test_context const&) = delete;
    test_context& operator=(test_context const&) = delete;

    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return effect_block; }
    qelm::play_state get_play_state() override { return play_; }
    void set_delay_compensation(std::uint32_t samples) override { latency = samples; }
    qelm::room_lane* room() override { return under_audio ? &lane_ : nullptr; }
    bool in_audio_block() override { return under_audio; }

    void advance(int samples)
    {
        play_.time_in_samples += samples;
        play_.time_in_seconds = static_cast<double>(play_.time_in_samples) / rate_;
        play_.ppq_position = play_.time_in_seconds * play_.bpm / 60.0;
    }

    std::uint32_t latency = 0;
    bool under_audio = false;

private:
    std::uint32_t rate_;
    qelm::play_state play_;
    qelm::room_lane lane_;
};

// The output buffers of one effect call: the main pair poisoned with NaN before every call (an effect
// must write all of it), the extra pairs zeroed once per case (only crossovers write them).
struct effect_outputs {
    std::array<std::array<float, effect_block>, 8> channels{};

    void poison_main(int n)
    {
        std::fill_n(channels[0].data(), n, std::numeric_limits<float>::quiet_NaN());
        std::fill_n(channels[1].data(), n, std::numeric_limits<float>::quiet_NaN());
    }
    std::array<float*, 8> pointers()
    {
        std::array<float*, 8> p{};
        for (std::size_t c = 0; c < 8; ++c)
            p[c] = channels[c].data();
        return p;
    }
};

// The level of each crossover band against the input's, over a stretch of samples.
class band_meter {
public:
    void add(float const* const* ins, float* const* outs, int n) noexcept;
    void judge(report& out, std::string_view where) const;

private:
    double input_ = 0.0;
    std::array<double, 4> bands_{};
};

// The values of an effect type's families in a table, every slot of them, and their return.
std::vector<float> family_values(parameter_table const& table, effect_traits const& traits);
void set_family_values(parameter_table& table, effect_traits const& traits, std::vector<float> const& values);

// A crossover's bands on one of the settings a case played: a fresh effect with those settings takes the
// case's signal, and once its latency and `band_settle_samples` have passed, every band's level over
// `band_window_samples` is judged against the input's. A fresh effect, because a split whose frequency
// jumps keeps its state and rings for a while: the levels judged are those of the settings themselves.
inline constexpr std::int64_t band_settle_samples = 1024;
inline constexpr std::int64_t band_window_samples = 4096;

template <class Effect, class Deliver>
void run_band_levels(report& out, matrix_case const& cell, parameter_table& table, Deliver const& deliver,
                     std::string_view where)
{
    using adapter = qelm::stereo_processor_adapt<Effect, float>;
    std::uint32_t const rate = cell.whole_rate();
    test_context context(rate, cell.bpm);
    auto effect = std::make_unique<adapter>();
    qelm::stereo_processor<float>& fx = *effect;
    fx.reset(context);
    signal_source signal(cell.signal, rate, cell.seed);
    std::array<float, effect_block> left{}, right{};
    effect_outputs outputs;
    band_meter bands;
    deliver(*effect, table.params(), cell.channel, context);
    std::int64_t const settle = static_cast<std::int64_t>(context.latency) + band_settle_samples;
    for (std::int64_t done = 0; done < settle + band_window_samples; done += effect_block) {
        signal.fill(left.data(), right.data(), effect_block);
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
        deliver(*effect, table.params(), cell.channel, context);
        auto outs = outputs.pointers();
        float const* ins[2] = {left.data(), right.data()};
        fx.process(qelm::xspan<float*>(outs.data(), 8), qelm::xspan<float const*>(ins, 2), effect_block);
        if (done >= settle)
            bands.add(ins, outs.data(), effect_block);
    }
    bands.judge(out, where);
}

// Records the faults of one block of output channels.
void judge_block(report& out, effect_traits const& traits, signal_kind signal, std::span<float* const> channels, int n,
                 std::string_view where_prefix, std::int64_t position);

// The hardware-unit emulations, whose takeovers copy what the processor's preparation designs.
template <class Effect>
inline constexpr bool is_emulation_unit = false;
template <qelm::sarvek::device Unit>
inline constexpr bool is_emulation_unit<qelm::sarvek::redidede_emu<Unit, true>> = true;

// Runs one case of the matrix on a fresh effect.
template <class Effect, class Deliver>
void run_effect_case(report& out, effect_traits const& traits, matrix_case const& cell, run_size const& size,
                     Deliver const& deliver)
{
    using adapter = qelm::stereo_processor_adapt<Effect, float>;
    std::uint32_t const rate = cell.whole_rate();
    qelm::warm_oversampling_designs(rate); // as prepareToPlay does before effects are reset
    if constexpr (is_emulation_unit<Effect>)
        qelm::sarvek::warm_designs(rate); // and the designs a unit's takeovers copy
    if constexpr (std::is_same_v<Effect, qelm::turbozerb::effect>)
        qelm::turbozerb::warm_clock_designs(rate); // and those of every internal clock

    test_context context(rate, cell.bpm);
    parameter_table table;
    automation moves(traits, cell.seed);
    signal_source signal(cell.signal, rate, cell.seed * 0x9e3779b97f4a7c15ull + 1);
    auto const blocks = block_sizes(cell, size);
    int const longest = std::max(1, *std::max_element(blocks.begin(), blocks.end()));
    std::vector<float> in_left(static_cast<std::size_t>(longest)), in_right(static_cast<std::size_t>(longest));
    effect_outputs outputs;
    std::string const where = traits.held_label.empty() ? cell.describe() : cell.describe() + ", " + traits.held_label;

    // The settings a channel holds before its effect is created.
    apply_moves(moves.step(true), table, traits);
    apply_held(table, traits);
    auto effect = std::make_unique<adapter>();
    qelm::stereo_processor<float>& fx = *effect;
    fx.reset(context);

    auto const settle = static_cast<std::int64_t>(traits.settle_seconds * rate);
    std::int64_t counted_from = settle; // heap use counts from this sample position on
    std::int64_t position = 0;
    int const interval = std::max(1, static_cast<int>(blocks.size()) / std::max(1, size.automation_events));

    // The settings the case plays, for a crossover's band levels on noise and on DC.
    bool const metered = traits.crossover && (cell.signal == signal_kind::noise || cell.signal == signal_kind::dc);
    std::vector<std::vector<float>> played;
    if (metered)
        played.push_back(family_values(table, traits));

    // An empty host block runs no process call, as in the mixer: a window that opened on one stays open
    // until a block is processed, since effects that apply their settings when they next run (the
    // Dragonfly engines) can only do so then.
    bool window_carried = false;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        int const n = blocks[b];
        bool exempt = b == 0 || window_carried; // creation: reset and the first hand-over
        if (b > 0 && b % static_cast<std::size_t>(interval) == 0) {
            if (apply_moves(moves.step(false), table, traits)) {
                exempt = true;
                counted_from = std::max(counted_from, position + settle);
            }
            if (metered)
                played.push_back(family_values(table, traits));
        }
        exempt = exempt || position < counted_from;
        window_carried = exempt && n == 0;

        signal.fill(in_left.data(), in_right.data(), n);
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);

        heap::counts used;
        {
            heap::counting_scope scope;
            context.under_audio = b > 0;
            deliver(*effect, table.params(), cell.channel, context);
            used += scope.taken();
        }
        for (int q = 0; q < n;) {
            int const k = std::min(n - q, effect_block);
            outputs.poison_main(k);
            auto outs = outputs.pointers();
            float const* ins[2] = {in_left.data() + q, in_right.data() + q};
            {
                heap::counting_scope scope;
                fx.process(qelm::xspan<float*>(outs.data(), 8), qelm::xspan<float const*>(ins, 2),
                           static_cast<unsigned>(k));
                used += scope.taken();
            }
            judge_block(out, traits, cell.signal, outs, k, where, position + q);
            q += k;
        }
        if (!exempt && used.any())
            out.fail(fault::heap_use, [&] {
                return where + ", host block " + std::to_string(b) + " at sample " + std::to_string(position) + ": "
                    + std::to_string(used.allocations) + " allocations, " + std::to_string(used.releases)
                    + " releases";
            });
        position += n;
        context.advance(n);
    }
    for (std::size_t i = 0; i < played.size(); ++i) {
        parameter_table settings;
        set_family_values(settings, traits, played[i]);
        run_band_levels<Effect>(out, cell, settings, deliver, where + ", settings " + std::to_string(i + 1));
    }
}

// Default parameters at 48 kHz: silence into a fresh effect stays silent, and after a second of noise
// the output decays to silence. The tail length is noted, and the tail reported to the host must reach
// the point where the output has fallen 120 dB below its peak during the noise, the fall the report
// promises.
template <class Effect, class Deliver>
void run_tail_check(report& out, effect_traits const& traits, Deliver const& deliver, double max_tail_seconds)
{
    using adapter = qelm::stereo_processor_adapt<Effect, float>;
    constexpr std::uint32_t rate = 48000;
    qelm::warm_oversampling_designs(rate);
    test_context context(rate, 120.0);
    parameter_table table;
    apply_held(table, traits);
    effect_outputs outputs;
    std::array<float, effect_block> left{}, right{};
    auto effect = std::make_unique<adapter>();
    qelm::stereo_processor<float>& fx = *effect;
    fx.reset(context);

    signal_source noise(signal_kind::noise, rate, 7, 0.5f);
    std::int64_t position = 0;
    // Runs `samples` frames; returns the peak of the main outputs. Only silence into the fresh effect
    // must stay silent; the tail after the noise is measured instead.
    auto run = [&](std::int64_t samples, bool noisy, bool must_be_silent, std::string_view phase) {
        float peak = 0.0f;
        for (std::int64_t done = 0; done < samples; done += effect_block) {
            if (noisy) {
                noise.fill(left.data(), right.data(), effect_block);
            } else {
                left.fill(0.0f);
                right.fill(0.0f);
            }
            juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
            deliver(*effect, table.params(), 0, context);
            outputs.poison_main(effect_block);
            auto outs = outputs.pointers();
            float const* ins[2] = {left.data(), right.data()};
            fx.process(qelm::xspan<float*>(outs.data(), 8), qelm::xspan<float const*>(ins, 2), effect_block);
            judge_block(out, traits, must_be_silent ? signal_kind::silence : signal_kind::noise, outs, effect_block,
                        phase, position);
            peak = std::max({peak, inspect(outs[0], effect_block).peak, inspect(outs[1], effect_block).peak});
            position += effect_block;
            context.advance(effect_block);
        }
        return peak;
    };

    run(rate / 2, false, true, (traits.held_label.empty() ? std::string() : traits.held_label + ", ") + "48000 Hz, default parameters, silence into a fresh effect");
    float const loudest = run(rate, true, false, (traits.held_label.empty() ? std::string() : traits.held_label + ", ") + "48000 Hz, default parameters, noise");
    // What the host is told once the noise has set the effect up: the output must have fallen 120 dB
    // below its peak by then, counted after the reported latency, which hosts wait for besides.
    double const reported = fx.tail_seconds() + static_cast<double>(context.latency) / rate;
    float const fallen = loudest * 1.0e-6f;
    auto const window = static_cast<std::int64_t>(rate / 10);
    auto const windows = static_cast<std::int64_t>(max_tail_seconds * 10.0);
    auto const phase = (traits.held_label.empty() ? std::string() : traits.held_label + ", ")
        + "48000 Hz, default parameters, silence after noise";
    for (std::int64_t w = 0; w < windows; ++w) {
        float const peak = run(window, false, false, phase);
        if (peak <= silence_limit) {
            out.note("tail " + juce::String(static_cast<double>(w) / 10.0, 1).toStdString() + " s");
            // Window w is the first silent one: the output sounded at least into window w - 1. Past it
            // the output goes on falling to its -120 dB point, the first window at or below it, which
            // is looked for only as far as the report reaches (and no report past the wait is
            // disproved).
            std::int64_t fell = w;
            bool below = peak <= fallen;
            while (!below && reported < max_tail_seconds && fell + 1 < windows
                   && static_cast<double>(fell) / 10.0 <= reported) {
                ++fell;
                below = run(window, false, false, phase) <= fallen;
            }
            double const sounded = below || reported >= max_tail_seconds
                ? static_cast<double>(std::max<std::int64_t>(fell - 1, 0)) / 10.0
                : static_cast<double>(fell) / 10.0;
            if (!(reported >= sounded) && traits.short_tail_known)
                out.note("reports a tail of " + std::to_string(reported) + " s, sounding " + std::to_string(sounded)
                         + " s (known)");
            else if (!(reported >= sounded))
                out.fail(fault::short_tail_report, [&] {
                    return (traits.held_label.empty() ? std::string() : traits.held_label + ", ")
                        + "48000 Hz, default parameters: reports a tail of " + std::to_string(reported)
                        + " s, still above 120 dB below its peak " + std::to_string(sounded)
                        + " s after the noise stopped";
                });
            return;
        }
    }
    if (!traits.generator && !traits.idle_floor)
        out.fail(fault::endless_tail, [&] {
            return (traits.held_label.empty() ? std::string() : traits.held_label + ", ") + "48000 Hz, default parameters: still above -100 dBFS " + std::to_string(max_tail_seconds)
                + " s after the noise stopped";
        });
    else
        out.note(traits.generator ? "no silent tail (generator)" : "no silent tail (idle floor)");
}

// At 48 kHz with default parameters: unusable input straight into the effect (the mixer never lets
// it through, but an effect must not be left broken or reach undefined behaviour by it), then one
// reset. From the reset on the output is judged, and a second later it sounds as a fresh effect's
// does on the same noise.
template <class Effect, class Deliver>
void run_recovery_check(report& out, effect_traits const& traits, Deliver const& deliver)
{
    using adapter = qelm::stereo_processor_adapt<Effect, float>;
    constexpr std::uint32_t rate = 48000;
    qelm::warm_oversampling_designs(rate);
    parameter_table table;
    effect_outputs outputs;
    std::array<float, effect_block> left{}, right{};
    auto const samples = [](double seconds) { return static_cast<std::int64_t>(seconds * rate); };

    // Runs `length` frames of `fill` through a fresh or used effect; judges them under `where` unless
    // it is empty; returns the mean square of the main outputs over the last `measured` frames.
    auto run = [&](adapter& effect, test_context& context, auto&& fill, std::int64_t length, std::int64_t measured,
                   std::string_view where) {
        double energy = 0.0;
        for (std::int64_t done = 0; done < length; done += effect_block) {
            fill(left.data(), right.data(), effect_block);
            juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
            deliver(effect, table.params(), 0, context);
            outputs.poison_main(effect_block);
            auto outs = outputs.pointers();
            float const* ins[2] = {left.data(), right.data()};
            static_cast<qelm::stereo_processor<float>&>(effect).process(
                qelm::xspan<float*>(outs.data(), 8), qelm::xspan<float const*>(ins, 2), effect_block);
            if (!where.empty())
                judge_block(out, traits, signal_kind::noise, std::span<float* const>(outs.data(), 2), effect_block, where,
                            done);
            if (done >= length - measured)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < effect_block; ++i)
                        energy += static_cast<double>(outs[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)])
                            * outs[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            context.advance(effect_block);
        }
        return energy / static_cast<double>(2 * std::max<std::int64_t>(measured, 1));
    };
    std::int64_t const after = samples(recovered_seconds + compared_seconds);
    std::int64_t const compared = samples(compared_seconds);

    test_context used_context(rate, 120.0);
    auto used = std::make_unique<adapter>();
    used->reset(used_context);
    signal_source before(signal_kind::noise, rate, 11);
    run(*used, used_context, [&](float* l, float* r, int n) { before.fill(l, r, n); }, samples(0.25), 0, {});
    garbage_source garbage(rate, 12);
    run(*used, used_context, [&](float* l, float* r, int n) { garbage.fill(l, r, n); }, samples(garbage_seconds), 0, {});
    used->reset(used_context);
    signal_source noise(signal_kind::noise, rate, 13);
    double const recovered = run(*used, used_context, [&](float* l, float* r, int n) { noise.fill(l, r, n); }, after,
                                 compared, (traits.held_label.empty() ? std::string() : traits.held_label + ", ") + "48000 Hz, default parameters, noise after unusable input and a reset");

    test_context fresh_context(rate, 120.0);
    auto fresh = std::make_unique<adapter>();
    fresh->reset(fresh_context);
    signal_source same_noise(signal_kind::noise, rate, 13);
    double const reference = run(*fresh, fresh_context, [&](float* l, float* r, int n) { same_noise.fill(l, r, n); },
                                 after, compared, {});
    compare_recovered_level(out, "effect, 48000 Hz, default parameters", recovered, reference);
}

template <class Effect, class Deliver>
void check_effect(report& out, effect_traits const& traits, Deliver const& deliver, std::span<matrix_case const> cases,
                  run_size const& size)
{
    for (auto const& cell : cases)
        run_effect_case<Effect>(out, traits, cell, size, deliver);
    run_tail_check<Effect>(out, traits, deliver, long_run() ? std::max(120.0, traits.tail_seconds) : traits.tail_seconds);
    run_recovery_check<Effect>(out, traits, deliver);
}

template <int Type>
struct type_delivery {
    template <class Adapter>
    void operator()(Adapter& effect, qelm::processor_params& params, int channel, qelm::plugin_context& context) const
    {
        qelm::effect_delivery<Type>::deliver(effect, params, channel, context);
    }
};

// The effect-level checks of effect type `Type`, over its real class and delivery.
template <int Type>
void check_effect_type(report& out, effect_traits const& traits)
{
    bool const longer = long_run();
    auto const cases = effect_cases(Type, longer);
    check_effect<qelm::effect_class_t<Type>>(out, traits, type_delivery<Type>{}, cases, run_size_for(longer));
    for (auto const& held : held_traits(traits)) {
        std::size_t const count = std::min<std::size_t>(cases.size(), 2);
        for (std::size_t c = 0; c < count; ++c)
            run_effect_case<qelm::effect_class_t<Type>>(out, held, cases[c * (cases.size() - 1)], run_size_for(longer),
                                                        type_delivery<Type>{});
        run_tail_check<qelm::effect_class_t<Type>>(out, held, type_delivery<Type>{}, held.tail_seconds);
    }
}

// ---------------------------------------------------------------------------------------------------
// Processor-level checks

std::unique_ptr<qelm::processor> make_processor();
// Sets a parameter as a host does (normalised, notifying), by slot and plain value.
void set_plain(qelm::processor& p, std::size_t slot, float value);

// Fills every channel of `buffer` with noise at half scale from a linear congruential generator whose
// state `noise` carries over, so that successive blocks continue one signal.
inline void fill_noise(juce::AudioBuffer<float>& buffer, std::uint32_t& noise)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            buffer.setSample(ch, i, 0.5f * (static_cast<float>(noise >> 8) * 0x1p-23f - 1.0f));
        }
}
float raw_value(qelm::processor& p, std::size_t slot);

// The processor with fx type `type` on channel 1 through the matrix, its effect's parameters automated.
void check_processor_type(report& out, int type);
// A saved state loaded into a new instance gives the same parameters and the same output.
void check_state_round_trip(report& out, int type);
// Unusable host input on every bus: the output stays finite throughout; after one reset (the host
// preparing again) and a second of noise it sounds as a fresh instance does. The subject is fx type
// `type` on channel 1, or a factory program.
void check_processor_recovery(report& out, int type);
void check_program_recovery(report& out, int program);
// A factory program (several channels, groups and sends) through a few cases.
void check_program(report& out, int program);

} // namespace conformance
