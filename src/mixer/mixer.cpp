#include "mixer/mixer.h"

#include "mixer/effect_host.h"
#include "mixer/mix_host.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace qelm {

namespace fam = parameters;

// ---------------------------------------------------------------------------------------------------
// Alignment delay lines

std::size_t delay_memory::floats_for(std::array<std::uint32_t, delay_line_count> const& lengths) noexcept
{
    std::size_t total = 0;
    std::uint32_t longest = 0;
    for (std::uint32_t const length : lengths) {
        total += length;
        longest = std::max(longest, length);
    }
    return total + longest;
}

void delay_memory::hold(std::size_t floats)
{
    if (floats == capacity()) {
        clear();
        return;
    }
    room_block fresh = make_room_block(floats * sizeof(float));
    give_room_block(block_);
    block_ = fresh;
    // The lines start empty in the new block; the next rebuild lays them out silent.
    lengths = {};
    offsets = {};
    positions = {};
    scratch_offset = 0;
}

void delay_memory::clear() noexcept
{
    if (block_)
        std::fill_n(samples(), capacity(), 0.0f);
    positions = {};
}

namespace {

std::array<std::uint32_t, delay_line_count> offsets_of(std::array<std::uint32_t, delay_line_count> const& lengths,
                                                       std::uint32_t& total) noexcept
{
    std::array<std::uint32_t, delay_line_count> offsets{};
    std::size_t at = 0;
    for (int i = 0; i < delay_line_count; ++i) {
        offsets[i] = static_cast<std::uint32_t>(at);
        at += lengths[i];
    }
    total = static_cast<std::uint32_t>(at);
    return offsets;
}

} // namespace

std::size_t delay_memory::floats_cleared_by(std::array<std::uint32_t, delay_line_count> const& new_lengths) const noexcept
{
    std::size_t cleared = 0;
    for (int i = 0; i < delay_line_count; ++i)
        if (new_lengths[i] != lengths[i])
            cleared += new_lengths[i];
    return cleared;
}

room_block delay_memory::rebuild_into(room_block fresh, std::array<std::uint32_t, delay_line_count> const& new_lengths) noexcept
{
    std::uint32_t total = 0;
    auto const new_offsets = offsets_of(new_lengths, total);
    auto* const to = reinterpret_cast<float*>(fresh.data);
    for (int i = 0; i < delay_line_count; ++i) {
        bool const kept = new_lengths[i] != 0 && new_lengths[i] == lengths[i];
        if (kept)
            std::copy_n(samples() + offsets[i], lengths[i], to + new_offsets[i]);
        else
            positions[i] = 0;
    }
    room_block const left = block_;
    block_ = fresh;
    lengths = new_lengths;
    offsets = new_offsets;
    scratch_offset = total;
    return left;
}

void delay_memory::rebuild(std::array<std::uint32_t, delay_line_count> const& new_lengths) noexcept
{
    std::uint32_t total = 0;
    auto const new_offsets = offsets_of(new_lengths, total);

    // A line that keeps its length keeps its contents, so a rebuild for one channel's sake does not
    // drop audio on the channels nobody touched. Both layouts hold the lines in the same order, so the
    // kept lines move in place: those moving toward the front first, front to back, then those moving
    // toward the back, back to front; neither overwrites a line that has still to move.
    float* const memory = samples();
    auto const kept = [&](int i) { return new_lengths[i] != 0 && new_lengths[i] == lengths[i]; };
    auto const move_line = [&](int i) {
        std::memmove(memory + new_offsets[i], memory + offsets[i], lengths[i] * sizeof(float));
    };
    for (int i = 0; i < delay_line_count; ++i)
        if (kept(i) && new_offsets[i] < offsets[i])
            move_line(i);
    for (int i = delay_line_count - 1; i >= 0; --i)
        if (kept(i) && new_offsets[i] > offsets[i])
            move_line(i);
    for (int i = 0; i < delay_line_count; ++i) {
        if (!kept(i)) {
            std::fill_n(memory + new_offsets[i], new_lengths[i], 0.0f);
            positions[i] = 0;
        }
    }

    lengths = new_lengths;
    offsets = new_offsets;
    scratch_offset = total;
}

void delay_memory::apply(int line, float* x, int n) noexcept
{
    std::uint32_t const d = lengths[line];
    if (x == nullptr || d == 0 || n <= 0)
        return;
    float* const memory = samples() + offsets[line];
    auto& at = positions[line];
    auto const length = static_cast<std::uint32_t>(n);
    if (length <= d) {
        // Each frame takes the place of the one d frames before it, which goes out in its stead.
        std::uint32_t const first = std::min(length, d - at);
        std::swap_ranges(x, x + first, memory + at);
        std::swap_ranges(x + first, x + length, memory);
        at = at + length >= d ? at + length - d : at + length;
        return;
    }
    // More frames than the line holds: out goes what it holds, oldest first, then the call's own frames
    // d later; the line keeps the call's last d.
    float* const scratch = samples() + scratch_offset;
    std::copy_n(x + (length - d), d, scratch);
    std::memmove(x + d, x, (length - d) * sizeof(float));
    std::copy_n(memory + at, d - at, x);
    std::copy_n(memory, at, x + (d - at));
    std::copy_n(scratch, d, memory);
    at = 0;
}

// ---------------------------------------------------------------------------------------------------
// Unusable samples

namespace {

// Magnitude bits of the largest host sample passed on, 2^20 (+120 dBFS), and of the largest finite float.
constexpr std::uint32_t largest_usable = std::bit_cast<std::uint32_t>(1048576.0f);
constexpr std::uint32_t largest_finite = 0x7f7fffffu;
constexpr std::uint32_t magnitude_bits = 0x7fffffffu;

// Whether any of the n samples is larger in magnitude than the float whose bits are `limit`, NaN
// included. A larger magnitude makes limit - magnitude borrow into the top bit; an OR of those
// vectorises with the baseline instruction set.
bool any_beyond(float const* x, int n, std::uint32_t limit) noexcept
{
    std::uint32_t borrows = 0;
    for (int i = 0; i < n; ++i)
        borrows |= limit - (std::bit_cast<std::uint32_t>(x[i]) & magnitude_bits);
    return (borrows >> 31) != 0;
}

} // namespace

void flush_unusable_input(juce::AudioBuffer<float>& buffer) noexcept
{
    int const n = buffer.getNumSamples();
    for (int c = 0; c < buffer.getNumChannels(); ++c) {
        float* const x = buffer.getWritePointer(c);
        // Looking costs a little more than a copy; writing happens only when a host sent such samples.
        if (!any_beyond(x, n, largest_usable))
            continue;
        for (int i = 0; i < n; ++i)
            if ((std::bit_cast<std::uint32_t>(x[i]) & magnitude_bits) > largest_usable)
                x[i] = 0.0f;
    }
}

bool all_finite(float const* x, int n) noexcept
{
    return !any_beyond(x, n, largest_finite);
}

namespace {

// ---------------------------------------------------------------------------------------------------
// What one block found changed

struct block_changes {
    bool routing = false;
    bool crossover = false;
    bool mute_solo = false;
    std::array<bool, mixer_channels> type_changed{};
};

template <class Family>
bool refresh_int(processor_params& p, int channel) noexcept
{
    auto const fresh = p.current<Family>(channel);
    auto& stored = p.value<Family>(channel);
    bool const changed = fresh != stored;
    stored = fresh;
    return changed;
}

void refresh_routing_snapshot(processor_params& p, block_changes& changes) noexcept
{
    bool changed = refresh_int<fam::routing>(p, 0);
    for (int c = 0; c < mixer_channels; ++c)
        changed |= refresh_int<fam::in_selection>(p, c);
    for (int c = 0; c < mixer_channels; ++c)
        changed |= refresh_int<fam::out_selection>(p, c);
    changed |= refresh_int<fam::mixer_sends>(p, 0);
    changes.routing |= changed;
}

// Channel 1's crossover: 1 to 3 for the three crossover types (42 to 44), 0 for any other type.
std::int32_t crossover_mode_of(std::int32_t type) noexcept
{
    return type >= 42 && type <= 44 ? type - 41 : 0;
}

bool is_crossover(std::int32_t type) noexcept
{
    return crossover_mode_of(type) != 0;
}

// Calls bands(Band2{}, Band3{}, Band4{}) with the families of the "Send" knobs of the crossover that
// `mode` names, which route its bands 2 to 4; nothing for mode 0.
template <class Bands>
void with_crossover_bands(std::int32_t mode, Bands&& bands) noexcept
{
    switch (mode) {
    case 1:
        bands(fam::lr_crossv_band1_out{}, fam::lr_crossv_band2_out{}, fam::lr_crossv_band3_out{});
        break;
    case 2:
        bands(fam::wonky_crossv_band1_out{}, fam::wonky_crossv_band2_out{}, fam::wonky_crossv_band3_out{});
        break;
    case 3:
        bands(fam::lin_iir_crossv_band1_out{}, fam::lin_iir_crossv_band2_out{}, fam::lin_iir_crossv_band3_out{});
        break;
    default:
        break;
    }
}

// Channel k's mute and solo switches in the word of all channels'.
std::uint64_t mute_solo_bits(std::int32_t mute_solo, int k) noexcept
{
    return (static_cast<std::uint64_t>(mute_solo) & 3u) << (2 * k);
}

std::uint64_t mute_solo_word_of(processor_params const& p) noexcept
{
    std::uint64_t word = 0;
    for (int k = 0; k < mixer_channels; ++k)
        word |= mute_solo_bits(p.value<fam::mute_solo>(k), k);
    return word;
}

void refresh_channel_snapshot(mix_host& owner, block_changes& changes) noexcept
{
    auto& p = owner.params();
    for (int k = 0; k < mixer_channels; ++k)
        changes.mute_solo |= refresh_int<fam::mute_solo>(p, k);

    for (int k = 0; k < mixer_channels; ++k) {
        std::int32_t const old = p.value<fam::fx_type>(k);
        std::int32_t const t = p.current<fam::fx_type>(k);
        p.value<fam::fx_type>(k) = t;
        changes.type_changed[k] = t != old;
        // Removing the effect of a channel whose dry-minus-wet send is active removes the send.
        if (!is_effect_type(t) && owner.mixer.tables.dry_minus_wet[k] != 0)
            changes.routing = true;
        if (k == 0) {
            owner.crossover_mode = crossover_mode_of(t);
            changes.crossover = t != old && (is_crossover(t) || is_crossover(old));
        }
    }

    for (int k = 0; k < mixer_channels; ++k)
        p.value<fam::channel_modifs>(k) = p.current<fam::channel_modifs>(k);
}

void refresh_crossover_outs(processor_params& p, std::int32_t mode, block_changes& changes) noexcept
{
    with_crossover_bands(mode, [&](auto... band) {
        ((changes.crossover |= refresh_int<decltype(band)>(p, 0)), ...);
    });
}

void refresh_mix_snapshot(processor_params& p) noexcept
{
    p.refresh<fam::volume>();
    p.refresh<fam::dry_pan>();
    p.refresh<fam::dry_balance>();
    p.refresh<fam::wet_pan>();
    p.refresh<fam::wet_balance>();
    p.refresh<fam::fx_mix>();
    p.refresh<fam::pan>();
    p.refresh<fam::global_volume>();
}

// ---------------------------------------------------------------------------------------------------
// Buses: 1..8 host buses, -1..-18 internal buses of the mixing buffer.

// The mixing buffer's channels after the 36 internal ones stand in for host channels the host did not
// provide, so that every bus number always has memory behind it.
constexpr int stand_in_channels = 16;
constexpr int mixing_buffer_channels = mix_buffer_channels + stand_in_channels;
static_assert(mixing_buffer_channels == mix_host::mixing_buffer_channels);

struct buses {
    std::array<float*, 16> host{};
    std::array<float*, mix_buffer_channels> internal{};

    float* left(int b) const noexcept { return b > 0 ? host[2 * b - 2] : internal[-2 * b - 2]; }
    float* right(int b) const noexcept { return b > 0 ? host[2 * b - 1] : internal[-2 * b - 1]; }
};

void copy_bus(buses const& io, int to, int from, int n) noexcept
{
    juce::FloatVectorOperations::copy(io.left(to), io.left(from), n);
    juce::FloatVectorOperations::copy(io.right(to), io.right(from), n);
}

void add_bus(buses const& io, int to, int from, int n) noexcept
{
    juce::FloatVectorOperations::add(io.left(to), io.left(from), n);
    juce::FloatVectorOperations::add(io.right(to), io.right(from), n);
}

void clear_bus(buses const& io, int b, int n) noexcept
{
    juce::FloatVectorOperations::clear(io.left(b), n);
    juce::FloatVectorOperations::clear(io.right(b), n);
}

template <std::size_t Count>
bool in_list(std::array<std::int8_t, Count> const& list, int destination) noexcept
{
    return std::find(list.begin(), list.end(), destination) != list.end();
}

template <std::size_t Count>
bool sum_sources(buses const& io, int destination, std::array<std::int8_t, Count> const& list, bool already_written,
                 int n) noexcept
{
    bool written = already_written || in_list(list, destination);
    for (auto const e : list) {
        if (e == 0 || e == destination)
            continue;
        if (written)
            add_bus(io, destination, e, n);
        else
            copy_bus(io, destination, e, n);
        written = true;
    }
    if (!written)
        clear_bus(io, destination, n);
    return written;
}

// The same, passing every source through a console summing stage: by bus number for a source list
// (host bus b through the table's entry b, counted from 1, so buses 1 to 8 take stages 0 to 7), by
// position for a send list (the caller passes the table from stage 8 on). Every source thus keeps a
// stage of its own: the stages of the stateful console generations must never carry two signals.
template <std::size_t Count>
bool sum_sources_through_consoles(buses const& io, int destination, std::array<std::int8_t, Count> const& list,
                                  summing_stage* const* stages, bool already_written, bool is_send_list,
                                  int n) noexcept
{
    auto const run = [&](summing_stage* stage, int from, bool add) {
        float* const outs[2] = {io.left(destination), io.right(destination)};
        float const* const ins[2] = {io.left(from), io.right(from)};
        if (stage != nullptr)
            stage->process(outs, ins, static_cast<unsigned>(n), add);
        else if (add)
            add_bus(io, destination, from, n);
        else if (from != destination)
            copy_bus(io, destination, from, n);
    };
    auto const stage_for = [&](std::size_t position, int bus_number) -> summing_stage* {
        if (is_send_list)
            return stages[position];
        return bus_number >= 1 && bus_number <= 8 ? stages[bus_number - 1] : nullptr;
    };

    bool written = already_written;
    for (std::size_t p = 0; p < Count; ++p) {
        if (list[p] == destination) {
            run(stage_for(p, destination), destination, already_written);
            written = true;
            break;
        }
    }
    for (std::size_t p = 0; p < Count; ++p) {
        int const e = list[p];
        if (e == 0 || e == destination)
            continue;
        run(stage_for(p, e), e, written);
        written = true;
    }
    if (!written)
        clear_bus(io, destination, n);
    return written;
}

void apply_modifier(std::int32_t modifiers, float* left, float* right, int n) noexcept
{
    switch (modifiers >> 1) {
    case 1: // "Mono L"
        juce::FloatVectorOperations::copy(right, left, n);
        break;
    case 2: // "Mono R"
        juce::FloatVectorOperations::copy(left, right, n);
        break;
    case 4: // "L/R swap"
        for (int i = 0; i < n; ++i)
            std::swap(left[i], right[i]);
        break;
    default:
        break;
    }
}

strip_settings strip_settings_of(processor_params const& p, int m, bool audible) noexcept
{
    return {p.value<fam::volume>(m),      p.value<fam::global_volume>(),   p.value<fam::fx_mix>(m),
            p.value<fam::pan>(m),         p.value<fam::dry_pan>(m),        p.value<fam::wet_pan>(m),
            p.value<fam::dry_balance>(m), p.value<fam::wet_balance>(m),    p.value<fam::channel_modifs>(m),
            audible};
}

// The routing's inputs from the block's snapshot, once its refreshes are done; `crossover_mode` is
// channel 1's, whose band "Send" knobs are read.
routing_inputs routing_inputs_of(mix_host const& owner, std::array<std::uint32_t, mixer_channels> const& latencies) noexcept
{
    auto const& p = owner.params();
    routing_inputs in;
    in.routing = p.value<fam::routing>(0);
    for (int k = 0; k < mixer_channels; ++k) {
        in.in_selection[k] = p.value<fam::in_selection>(k);
        in.out_selection[k] = p.value<fam::out_selection>(k);
        in.latencies[k] = latencies[k];
        in.mute_solo |= mute_solo_bits(p.value<fam::mute_solo>(k), k);
        if (is_effect_type(p.value<fam::fx_type>(k)))
            in.effect_present |= static_cast<std::uint8_t>(1u << k);
    }
    in.mixer_sends = p.value<fam::mixer_sends>(0);
    in.crossover_mode = owner.crossover_mode;
    with_crossover_bands(owner.crossover_mode, [&](auto... band) {
        std::size_t b = 0;
        ((in.band_destinations[b++] = static_cast<std::uint32_t>(p.value<decltype(band)>(0)) + 1u), ...);
    });
    return in;
}

routing_inputs routing_inputs_of(mix_host const& owner) noexcept
{
    return routing_inputs_of(owner, owner.context.latencies);
}

// The total latency of a routing, as the host reads it.
std::uint32_t latency_of(routing_tables const& tables) noexcept
{
    return std::min<std::uint32_t>(tables.total_latency, 0x7FFFFFFF);
}

// What a routing asks of the alignment lines (floats) and of the host bypass's history (a latency).
struct room_need {
    std::size_t floats = 0;
    std::uint32_t latency = 0;
};

room_need larger(room_need a, room_need b) noexcept
{
    return {std::max(a.floats, b.floats), std::max(a.latency, b.latency)};
}

room_need need_of(routing_tables const& tables) noexcept
{
    return {delay_memory::floats_for(tables.line_lengths()), latency_of(tables)};
}

// What a routing asks, with room too for its muted channels unmuted, so that unmuting finds it.
room_need need_with_mutes_lifted(routing_inputs in, routing_tables const& tables) noexcept
{
    room_need const own = need_of(tables);
    if (in.mute_solo == 0)
        return own;
    in.mute_solo = 0;
    return larger(own, need_of(compile_routing(in)));
}

// What the routing of `in` asks, and what it will ask once the latencies the channels' effects have
// announced come into force: both are asked for at once, so that the alignment an effect's change needs
// comes in the block that brings the change.
room_need room_wanted(mix_host const& owner, routing_inputs const& in, routing_tables const& tables) noexcept
{
    room_need wanted = need_with_mutes_lifted(in, tables);
    if (owner.context.announced != in.latencies) {
        routing_inputs ahead = in;
        ahead.latencies = owner.context.announced;
        wanted = larger(wanted, need_with_mutes_lifted(ahead, compile_routing(ahead)));
    }
    return wanted;
}

// Asks for the room lines that want `wanted` floats lack, or for less when they hold far more, or for a
// zeroed block of the room held when a rebuild would clear more than it should on the audio thread;
// withdraws what was asked once the room held is right. A request that brings what is wanted stays: the
// change it was asked for comes in with it at its own frame, and a request asked anew would have the
// worker make it again by then.
void ask_lines_room(delay_memory const& delays, room_lane& lane, std::size_t wanted, bool clears_too_much) noexcept
{
    std::size_t const room = alignment_room_for(wanted);
    auto const right_for_wanted = [&](std::size_t floats) { return wanted <= floats && floats <= 2 * room; };
    if (right_for_wanted(delays.capacity()) && !clears_too_much)
        lane.withdraw();
    else if (lane.asked() != 0 && right_for_wanted(lane.asked() / sizeof(float)))
        return;
    else if (!right_for_wanted(delays.capacity()))
        lane.ask(room * sizeof(float));
    else
        lane.ask(std::max(room, delays.capacity()) * sizeof(float));
}

// Lays the alignment lines out for `lengths`, in a block the room worker has made for them if one is in
// force, or in place where they fit and clear little; whether they are laid out.
bool lay_out_lines(mixer_state& mixer, room_lane& lane, std::array<std::uint32_t, delay_line_count> const& lengths,
                   std::size_t wanted) noexcept
{
    auto& delays = mixer.delays;
    std::size_t const needed = delay_memory::floats_for(lengths);
    if (lane.ready()) {
        if (room_block const fresh = lane.take()) {
            if (fresh.bytes / sizeof(float) >= needed) {
                lane.hand_back(delays.rebuild_into(fresh, lengths));
                ask_lines_room(delays, lane, wanted, false);
                return true;
            }
            lane.hand_back(fresh);
        }
    }
    bool const clears_too_much = delays.floats_cleared_by(lengths) > alignment_floats_cleared_in_place;
    ask_lines_room(delays, lane, wanted, clears_too_much);
    if (needed > delays.capacity() || clears_too_much)
        return false;
    delays.rebuild(lengths);
    return true;
}

// Puts the routing the snapshot holds in force, once the alignment lines and the host bypass's history
// have room for it; without, the routing in force stays and the room is asked for, to come into force
// with the routing when the instance's schedule puts it in force. Whether it was put in force.
bool rebuild_routing(mix_host& owner, buses const& io, int n) noexcept
{
    auto& mixer = owner.mixer;
    routing_inputs const in = routing_inputs_of(owner);
    routing_tables const tables = compile_routing(in);
    auto const lengths = tables.line_lengths();
    auto const total = latency_of(tables);
    room_need const wanted = room_wanted(owner, in, tables);
    owner.context.latency_announced = false;
    // The history first: the lines, once laid out, must be put in force. Both ask at once.
    bool const history_ready = owner.bypass_has_room_for(total, wanted.latency);
    if (!history_ready)
        ask_lines_room(mixer.delays, owner.lines_room, wanted.floats,
                       mixer.delays.floats_cleared_by(lengths) > alignment_floats_cleared_in_place);
    owner.routing_waits = !history_ready || !lay_out_lines(mixer, owner.lines_room, lengths, wanted.floats);
    if (owner.routing_waits)
        return false;

    mixer.tables = tables;
    mixer.aligned_latencies = in.latencies;
    owner.crossover_mode = mixer.tables.crossover_mode;
    if (total != owner.latency_in_force())
        owner.put_latency_in_force(total);
    owner.context.latency_changed = false;

    for (int b : {bus::band2, bus::band3, bus::band4})
        clear_bus(io, b, n);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// One channel of a group

struct channel_run {
    mix_host& owner;
    buses const& io;
    int n;
    std::array<std::uint8_t, mixer_channels> const& audible;
    std::array<console_stage_table, mixer_channels> const& consoles;
    // Channels whose effect's latency the routing in force does not align yet: their effect is silent.
    std::array<bool, mixer_channels> const& held;
    std::array<bool, mixer_channels>& skipped;
};

// Brings channel m's effect up to date with the block's settings: made anew for a new type, reset after
// a fault, handed every setting.
void update_channel(mix_host& owner, block_changes const& changes, int m, console_stage_table& consoles)
{
    auto& mixer = owner.mixer;
    std::int32_t const type = owner.params().value<fam::fx_type>(m);
    auto const channel = static_cast<unsigned>(m);

    if (changes.type_changed[m] && !is_effect_type(type))
        clear_channel_effect(owner, channel);

    bool const type_changed = changes.type_changed[m];
    if (mixer.effect_faulted[m]) {
        mixer.effect_faulted[m] = false;
        if (!type_changed)
            recover_channel_effect(owner, channel);
    }
    update_channel_effect(consoles, type, owner, channel, type_changed);
}

void run_channel(channel_run& run, int m)
{
    auto& owner = run.owner;
    auto& mixer = owner.mixer;
    auto& p = owner.params();
    auto const& tables = mixer.tables;
    int const n = run.n;
    std::int32_t const type = p.value<fam::fx_type>(m);
    console_stage_table const& consoles = run.consoles[static_cast<std::size_t>(m)];

    int const work = tables.working_bus[m];
    bool written = consoles[0] != nullptr
        ? sum_sources_through_consoles(run.io, work, tables.sources[m], consoles, false, false, n)
        : sum_sources(run.io, work, tables.sources[m], false, n);

    float* const left = run.io.left(work);
    float* const right = run.io.right(work);
    if (tables.input_delay[m] != 0) {
        mixer.delays.apply(4 * m, left, n);
        mixer.delays.apply(4 * m + 1, right, n);
    }

    if (tables.sends[m][0] != 0) {
        written = consoles[0] != nullptr
            ? sum_sources_through_consoles(run.io, work, tables.sends[m], consoles + 8, written, true, n)
            : sum_sources(run.io, work, tables.sends[m], written, n);
    }

    int const send_bus = tables.dry_minus_wet[m];
    if (!written) {
        run.skipped[m] = true;
        // A receiver must not replay an old block from a sender that wrote nothing this time.
        if (send_bus != 0)
            clear_bus(run.io, send_bus, n);
        return;
    }

    auto& gains = mixer.gains[m];
    update_gains(gains, strip_settings_of(p, m, run.audible[m] != 0));

    stereo_processor<float>* const effect = effect_of(mixer.slots[m]);
    if (effect == nullptr) {
        if (send_bus != 0)
            clear_bus(run.io, send_bus, n);
        apply_channel_strip(gains, left, right, n);
    } else {
        // Only channel 1's extra outputs (crossover bands) are routed; others write where nobody reads.
        float* outs[8] = {mixer.main_outputs[0].data(), mixer.main_outputs[1].data()};
        for (int e = 0; e < 6; ++e)
            outs[2 + e] = m == 0 ? run.io.internal[30 + e] : mixer.unrouted_outputs[static_cast<std::size_t>(e)].data();
        float const* ins[2] = {left, right};
        bool const routed_bands = m == 0;
        int const checked_outputs = routed_bands && is_crossover(type) ? 8 : 2;
        bool const held = run.held[static_cast<std::size_t>(m)];
        // Reports from inside the effect's blocks are filed under its channel.
        owner.context.current_channel = static_cast<std::uint32_t>(m);

        for (int q = 0; q < n;) {
            int const k = std::min(n - q, effect_block);
            effect->process(xspan<float*>(outs, 8), xspan<float const*>(ins, 2), static_cast<unsigned>(k));
            // A non-finite sample would spread through every bus and send after it and never leave the
            // effect's state: the effect is silenced now and reset before its next block.
            for (int e = 0; e < checked_outputs; ++e) {
                if (!all_finite(outs[e], k)) {
                    for (int x = 0; x < checked_outputs; ++x)
                        std::fill_n(outs[x], k, 0.0f);
                    mixer.effect_faulted[m] = true;
                    break;
                }
            }
            // At a delay the paths beside it are not aligned to, the effect would be heard out of time.
            if (held)
                for (int x = 0; x < checked_outputs; ++x)
                    std::fill_n(outs[x], k, 0.0f);
            float* const dry_left = left + q;
            float* const dry_right = right + q;
            if (tables.dry_delay[m] != 0) {
                mixer.delays.apply(4 * m + 2, dry_left, k);
                mixer.delays.apply(4 * m + 3, dry_right, k);
            }
            if (send_bus != 0) {
                juce::FloatVectorOperations::subtract(run.io.left(send_bus) + q, dry_left, outs[0], k);
                juce::FloatVectorOperations::subtract(run.io.right(send_bus) + q, dry_right, outs[1], k);
            }
            apply_channel_strip(gains, dry_left, dry_right, dry_left, dry_right, outs[0], outs[1], k);
            ins[0] += k;
            ins[1] += k;
            if (routed_bands)
                for (int e = 2; e < 8; ++e)
                    outs[e] += k;
            q += k;
        }
    }

    apply_modifier(p.value<fam::channel_modifs>(m), left, right, n);
}

void rebuild_host_buses(mix_host& owner, buses const& io, int group_start, int g,
                        std::array<bool, mixer_channels> const& skipped, int n) noexcept
{
    auto const& tables = owner.mixer.tables;
    for (int k = 0; k < mixer_channels; ++k) {
        int const h = tables.order[k];
        int const destination = h + 1;
        std::array<std::int8_t, mixer_channels> entries{};
        for (int j = group_start; j < group_start + g; ++j)
            entries[j] = skipped[j] ? std::int8_t{0} : tables.output_sources[h][j];

        // A bus rebuilds from its feeders exactly as a channel sums its sources.
        sum_sources(io, destination, entries, false, n);
    }
}

void mix(mix_host& owner, juce::AudioBuffer<float>& buffer)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);

    int const n = buffer.getNumSamples();
    auto& mixing = owner.mix_buffer;
    if (mixing.getNumChannels() != mixing_buffer_channels || mixing.getNumSamples() != n)
        mixing.setSize(mixing_buffer_channels, n, false, false, true);
    owner.host_buffer = &buffer;

    buses io;
    int const host_channels = std::min(buffer.getNumChannels(), 16);
    for (int c = 0; c < 16; ++c)
        io.host[c] = c < host_channels ? buffer.getWritePointer(c) : mixing.getWritePointer(mix_buffer_channels + c);
    for (int c = host_channels; c < 16; ++c)
        juce::FloatVectorOperations::clear(io.host[c], n);
    for (int c = 0; c < mix_buffer_channels; ++c)
        io.internal[c] = mixing.getWritePointer(c);

    auto& p = owner.params();
    block_changes changes;

    if (owner.routing_counter.take() != 0)
        refresh_routing_snapshot(p, changes);
    if (owner.channel_counter.take() != 0 || changes.routing || owner.context.latency_changed)
        refresh_channel_snapshot(owner, changes);

    refresh_crossover_outs(p, owner.crossover_mode, changes);

    if (owner.gain_counter.take() != 0)
        refresh_mix_snapshot(p);

    // What waited for room comes into force together in this block, or not at all.
    bool const room_in_force = owner.schedule.begin_block(owner.audio_processor().isNonRealtime());

    // Every effect is brought up to date before the routing is, so that a latency its settings change
    // is aligned in the block that changes it.
    std::array<console_stage_table, mixer_channels> consoles{};
    for (int m = 0; m < mixer_channels; ++m)
        update_channel(owner, changes, m, consoles[static_cast<std::size_t>(m)]);

    auto audible = owner.mixer.tables.audible;
    auto& context = owner.context;
    if (changes.routing || context.latency_changed || context.latency_announced || changes.crossover || room_in_force) {
        if (rebuild_routing(owner, io, n)) {
            audible = owner.mixer.tables.audible;
        } else {
            // The switches take effect now; the alignment they ask for comes with the routing.
            audible = make_mute_solo_mask(mute_solo_word_of(p));
        }
        changes.mute_solo = false;
    } else if (changes.mute_solo) {
        audible = make_mute_solo_mask(mute_solo_word_of(p));
    }

    std::array<bool, mixer_channels> held{};
    for (int m = 0; m < mixer_channels; ++m)
        held[static_cast<std::size_t>(m)] = context.latencies[static_cast<std::size_t>(m)]
            != owner.mixer.aligned_latencies[static_cast<std::size_t>(m)];

    auto const& tables = owner.mixer.tables;
    for (int i = 0; i < mixer_channels; ++i) {
        if (int const s = tables.bus_swap[i]; s != 0) {
            for (int side = 0; side < 2; ++side) {
                float* a = side == 0 ? io.left(i + 1) : io.right(i + 1);
                float* b = side == 0 ? io.left(s) : io.right(s);
                std::swap_ranges(a, a + n, b);
            }
        }
    }

    // Bands are written afresh by channel 1's crossover each block; start from silence so that a
    // receiver never hears a stale block.
    for (int b : {bus::band2, bus::band3, bus::band4})
        clear_bus(io, b, n);

    std::array<bool, mixer_channels> skipped{};
    channel_run run{owner, io, n, audible, consoles, held, skipped};
    int const g = tables.group_size;
    std::int64_t const now_ms = juce::Time::currentTimeMillis();
    for (int start = 0; start < mixer_channels; start += g) {
        for (int position = start; position < start + g; ++position)
            run_channel(run, tables.order[position]);

        for (int j = start; j < start + g; ++j) {
            int const work = tables.working_bus[j];
            if (tables.output_delay[j] != 0) {
                owner.mixer.delays.apply(32 + 2 * j, io.left(work), n);
                owner.mixer.delays.apply(33 + 2 * j, io.right(work), n);
            }
            float const* channels[2] = {io.left(work), io.right(work)};
            owner.meter_sources[static_cast<std::size_t>(j)].measure(channels, 2, n, now_ms);
        }
        rebuild_host_buses(owner, io, start, g, skipped, n);
    }

    if (changes.mute_solo)
        rebuild_routing(owner, io, n);
}

} // namespace

void mix_block(mix_host& owner, juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The instance's clock counts every frame, a block that failed too.
    struct advanced_at_end {
        room_schedule& schedule;
        std::uint32_t frames;
        ~advanced_at_end() { schedule.advance(frames); }
    } const advanced{owner.schedule, static_cast<std::uint32_t>(std::max(buffer.getNumSamples(), 0))};
    mix(owner, buffer);
}

namespace {

// The block's snapshot of every parameter the mixer reads, taken whole, as preparation takes it.
void refresh_whole_snapshot(mix_host& owner) noexcept
{
    auto& p = owner.params();
    block_changes changes;
    refresh_routing_snapshot(p, changes);
    refresh_channel_snapshot(owner, changes);
    refresh_crossover_outs(p, owner.crossover_mode, changes);
    refresh_mix_snapshot(p);
}

} // namespace

void make_effects(mix_host& owner)
{
    auto& p = owner.params();
    refresh_whole_snapshot(owner);
    // Each is made anew, as a fresh instance makes it: an effect held from before keeps the room its
    // settings under audio made it grow to, and what a change later asks for must wait its lead or not
    // by the settings alone.
    for (int k = 0; k < mixer_channels; ++k) {
        std::int32_t const type = p.value<fam::fx_type>(k);
        auto const channel = static_cast<unsigned>(k);
        owner.mixer.effect_faulted[static_cast<std::size_t>(k)] = false;
        if (!is_effect_type(type)) {
            clear_channel_effect(owner, channel);
            continue;
        }
        console_stage_table consoles{};
        update_channel_effect(consoles, type, owner, channel, true);
    }
    owner.context.current_channel = 0;
}

std::uint32_t latency_of_effects(mix_host const& owner)
{
    return latency_of(compile_routing(routing_inputs_of(owner)));
}

prepared_mixer prepare_mixer(mix_host& owner, bool effects_made)
{
    auto& p = owner.params();
    // The effects the settings name, made here rather than in the first block, so that the latency the
    // host reads once the plug-in is active is the one the first block plays (a state or a program
    // chosen while inactive names effects the channels do not hold yet).
    if (effects_made)
        refresh_whole_snapshot(owner);
    else
        make_effects(owner);

    routing_inputs const in = routing_inputs_of(owner);
    routing_tables const tables = compile_routing(in);
    room_need const wanted = need_with_mutes_lifted(in, tables);
    auto& mixer = owner.mixer;
    mixer.delays.hold(alignment_room_for(wanted.floats));
    mixer.delays.rebuild(tables.line_lengths());
    mixer.tables = tables;
    mixer.aligned_latencies = in.latencies;
    owner.crossover_mode = tables.crossover_mode;
    owner.routing_waits = false;
    owner.context.latency_changed = false;
    owner.context.latency_announced = false;
    owner.context.current_channel = 0;

    // The strip's gains from their settings at the first frame, with no glide from whatever they held.
    for (int m = 0; m < mixer_channels; ++m) {
        auto& gains = mixer.gains[static_cast<std::size_t>(m)];
        int const length = gains.main.left.length();
        gains = channel_gain_state{};
        update_gains(gains, strip_settings_of(p, m, tables.audible[static_cast<std::size_t>(m)] != 0));
        gains.for_each_ramp([&](gain_ramp& ramp) { ramp.reset(length); });
    }
    return {latency_of(tables), wanted.latency};
}

} // namespace qelm
