// What an effect's block costs while one of its settings moves every block, as automation moves it:
// the hand-over, the process of 128 frames of noise at 48 kHz and the tail the processor reads after
// the block (longest_effect_tail over the channel's slot). Bounds that are found anew as a setting
// moves (a search, a cached radius) show here; the setting moved is one the type's bound depends on,
// swept to and fro over most of its range, so that no two blocks in a row see the same value.
//
// The cheapest effects (under 2 µs a block) move by a tenth between two builds of the same source, as
// their loops land on other boundaries; a row's argument 0 leaves the tail's read out, so that what
// the read itself costs is the difference between two rows of one build.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=tail_as_a_setting_moves

#include "effects/effect_delivery.h"
#include "mixer/effect_types.h"
#include "mixer/fx_slot.h"
#include "parameters/effect_families.h"
#include "parameters/families.h"
#include "platform/room.h"

#include "bench_kit.h"
#include "effect_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fam = qelm::parameters;
using bench_kit::block;

struct setting {
    std::size_t slot;
    float value;
};

// The setting a row moves, with the settings it starts from laid over the defaults.
struct moved_setting {
    std::size_t family;
    std::vector<setting> base;
};

template <class Family>
constexpr std::size_t family_of() noexcept
{
    return fam::layout_slots::family_index<Family>;
}

template <class Family>
setting to(float value)
{
    return {fam::slot_of<Family>(0), value};
}

// The first continuous setting of a type: what moves where no row names one.
std::optional<std::size_t> first_continuous_family(int type)
{
    auto const range = fam::effect_families(type);
    for (std::size_t f = range.first; f < range.end; ++f) {
        auto const kind = fam::family_descriptions[f].kind;
        if (kind == fam::parameter_kind::floating || kind == fam::parameter_kind::frequency)
            return f;
    }
    return std::nullopt;
}

// The setting each type's bound depends on.
std::optional<moved_setting> moved_for(int type)
{
    auto const just = [](std::size_t family) { return moved_setting{family, {}}; };
    switch (type) {
    case 2: return just(family_of<fam::bbd_echo_feedback>());
    case 3: return just(family_of<fam::sound_delay_main>());
    case 4: return just(family_of<fam::echo_cycles_feedback_ratio>());
    case 5: return just(family_of<fam::spring_box_feedback>());
    case 8: return just(family_of<fam::sandwitch_amp_filter_freq>());
    case 18: return just(family_of<fam::bass_professor_bass>());
    case 19: return just(family_of<fam::huge_booty_frequency>());
    case 23: return moved_setting{family_of<fam::eq4x_band1_freq>(), {to<fam::eq4x_band1_type>(1.0f)}};
    case 24: return just(family_of<fam::pelk_phaser_feedback>());
    case 25: return just(family_of<fam::myphaser_feedback>());
    case 26: return just(family_of<fam::ripple_filter_width_factor>());
    case 27: return just(family_of<fam::zebigchorus3_dispstatic>());
    case 28: return just(family_of<fam::zelittlechorus_fb>());
    case 29: return just(family_of<fam::atlantis_decay>());
    case 30: return just(family_of<fam::df_er_size>());
    case 31: return just(family_of<fam::df_hall_decay>());
    case 32: return just(family_of<fam::df_plate_early_damp>()); // the chains' radius is found anew
    case 33: return just(family_of<fam::df_room_decay>());
    case 34: return just(family_of<fam::zeq_reverb2_decay>());
    case 35: return just(family_of<fam::stereo_bub3_lowcut>());
    case 36: return just(family_of<fam::stereo_tilt_frequency>());
    case 37: return just(family_of<fam::filter2x_band1_freq>());
    case 38: return just(family_of<fam::fdnverb_feedback>());
    case 46: return moved_setting{family_of<fam::lin_eq4x_band1_freq>(), {to<fam::lin_eq4x_band1_type>(1.0f)}};
    case 50: return just(family_of<fam::reverb_decay>());
    case 51: return just(family_of<fam::diffuse_delay_feedback>());
    case 52: return just(family_of<fam::mod_feedback>());
    default: break;
    }
    if (auto const f = first_continuous_family(type))
        return just(*f);
    return std::nullopt;
}

// The mixer's context as its effects see it under audio: a lane to ask for room (never served here,
// where no setting moved asks for any), and none while the effect is made and first handed its
// settings.
class audio_context final : public qelm::plugin_context {
public:
    std::uint32_t get_sample_rate() override { return bench_kit::rate; }
    std::uint32_t get_max_block_samples() override { return block; }
    qelm::play_state get_play_state() override { return bench_kit::playing_at_120(); }
    void set_delay_compensation(std::uint32_t) override {}
    qelm::room_lane* room() override { return under_audio ? &lane_ : nullptr; }
    bool under_audio = false;

private:
    qelm::room_lane lane_;
};

// Blocks from one end of the sweep to the other.
constexpr int sweep_blocks = 200;

template <int Type>
void tail_as_a_setting_moves(benchmark::State& state, moved_setting const moved)
{
    qelm::warm_oversampling_designs(bench_kit::rate);
    audio_context context;
    effect_kit::default_parameters table;
    for (auto const& s : moved.base)
        table.values[s.slot].store(s.value);
    auto held = std::make_unique<std::array<qelm::fx_variant, 1>>(); // effects are held in place: large
    auto& slots = *held;
    auto& fx = slots[0].emplace<Type>();
    fx.reset(context);
    qelm::effect_delivery<Type>::deliver(fx, *table.params, 0, context);
    context.under_audio = true;

    auto const& range = fam::family_descriptions[moved.family].range;
    std::size_t const slot = fam::first_slots[moved.family];
    float const low = range.start + 0.1f * (range.end - range.start);
    float const high = range.start + 0.9f * (range.end - range.start);
    auto const value_at = [&](int position) {
        int const phase = position % (2 * sweep_blocks);
        int const step = phase < sweep_blocks ? phase : 2 * sweep_blocks - phase;
        return low + (high - low) * static_cast<float>(step) / sweep_blocks;
    };

    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();
    auto run_block = [&](int position, bool read) {
        table.values[slot].store(value_at(position));
        qelm::effect_delivery<Type>::deliver(fx, *table.params, 0, context);
        int const noise_at = position % effect_kit::noise_blocks;
        float const* ins[2] = {effect_kit::noise_block(noise_at, 0), effect_kit::noise_block(noise_at, 1)};
        static_cast<qelm::stereo_processor<float>&>(fx).process(qelm::xspan<float*>(outs.data(), outs.size()),
                                                                qelm::xspan<float const*>(ins, 2), block);
        return read ? qelm::longest_effect_tail(slots) : 0.0;
    };
    int position = 0;
    for (; position < 2 * sweep_blocks; ++position) // past the first sweep: glides and designs settle
        benchmark::DoNotOptimize(run_block(position, true));

    bool const reads_tail = state.range(0) != 0;
    double const start = bench_kit::thread_seconds();
    double tail = 0.0;
    for (auto _ : state) {
        tail = run_block(position++, reads_tail);
        benchmark::DoNotOptimize(tail);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, bench_kit::thread_seconds() - start);
    state.SetLabel(std::string(qelm::fx_menu_names[Type]) + ", " + std::string(fam::family_names[moved.family]) +
                   (reads_tail ? "" : ", no tail read"));
}

std::string numbered(int n)
{
    char name[64];
    std::snprintf(name, sizeof name, "tail_as_a_setting_moves/%02d", n);
    return name;
}

int const registered = [] {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto const one = [&]<int Type>(std::integral_constant<int, Type>) {
            if (auto const moved = moved_for(Type))
                benchmark::RegisterBenchmark(numbered(Type).c_str(), tail_as_a_setting_moves<Type>, *moved)
                    ->Arg(1)
                    ->Arg(0);
        };
        (one(std::integral_constant<int, int(I) + 1>{}), ...);
    }(std::make_index_sequence<qelm::effect_type_count>{});
    return 0;
}();

} // namespace
