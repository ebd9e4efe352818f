/*
 * Runs one block of stereo frames in place through input filters and diffusers, a chain of tank
 * stages and an output mix. The lines must be carved before the first call to process. Filter
 * states, lines and LFO phases persist between calls, so successive blocks continue one stream,
 * while the work lanes in b last for one call.
 */
#include "turbozerb/algorithms/hall.h"

#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/tank_blocks.h"

#include <algorithm>
#include <utility>

namespace qelm::turbozerb {

namespace {

using tank::block;
template <class S>
using hall_blocks = tank::blocks<S, 4>;

// State and record indices drift apart because the allpass between the filter pairs has a record
// but no state here: the left input uses states 0, 1 with records 0, 1, the right states 2, 3 with
// records 3, 4.
void onepoles(q27* x, std::array<q27, 4>& state, std::size_t first, std::uint32_t record, std::uint32_t count) noexcept
{
    onepole_lowpass_q27(x, x, count, hall_description[record].as_onepole.coefficient, state[first]);
    onepole_highpass_q27(x, x, count, hall_description[record + 1].as_onepole.coefficient, state[first + 1]);
}

void onepoles(float* x, std::array<float, 4>& state, std::size_t first, std::uint32_t record,
    std::uint32_t count) noexcept
{
    onepole_lowpass_q27coef(x, x, count, hall_description[record].as_onepole.coefficient, state[first]);
    onepole_highpass_q27coef(x, x, count, hall_description[record + 1].as_onepole.coefficient, state[first + 1]);
}

// The short allpass that diffuses one input in place; its line is exactly its delay long.
template <class W>
void diffuse(delay_line<W>& line, allpass const& shape, sample_of<W>* x, std::uint32_t count) noexcept
{
    tank::work<sample_of<W>> read{};
    // This read must precede the write below, which replaces the oldest words, the very ones
    // needed here.
    room_section_detail::read(line, read.data(), count, shape.delay);
    mode_steps::allpass_over(x, read.data(), count,
        mode_steps::constant(mode_steps::table_gain<sample_of<W>>(shape.gain)));
    room_section_detail::write(line, read.data(), count);
}

} // namespace

template <class M>
void hall_engine<M>::carve(std::byte* memory) noexcept
{
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    for (std::size_t c = 0; c < 2; ++c)
        at = input_lines[c].carve(at, block_memory_size(hall_input_allpasses[c]));
    tank::carve_sections(at, stages, hall_outer_records, block_memory_size);
}

template <class M>
void hall_engine<M>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf) noexcept
{
    // The clamp is done in 64 bits, since narrowing first would turn 4294967296 into 0.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, block));
    if (count == 0)
        return;
    hall_blocks<sample> b;
    tank::head(lfo, frames, count, streams, b, [](auto m) noexcept { return depth_weight(m); });
    onepoles(b.left.data(), input_filters, 0, 0, count);
    diffuse(input_lines[0], hall_description[hall_input_allpasses[0]].as_allpass, b.left.data(), count);
    onepoles(b.right.data(), input_filters, 2, 3, count);
    diffuse(input_lines[1], hall_description[hall_input_allpasses[1]].as_allpass, b.right.data(), count);
    tank::mean(b.mid.data(), b.left.data(), b.right.data(), count);
    auto const eq = room_equaliser_settings(hall_laws(lf_hf[0], lf_hf[1]), sample{});

    constexpr std::uint32_t last_line = hall_outer_records[hall_stages - 1] + 2;
    // Runs before the last stage writes its line in this call, so the feedback comes from earlier
    // calls.
    tank::close_ring(stages[hall_stages - 1].taps, block_memory_size(last_line), b, count);

    auto const run = [&]<std::size_t S>(std::integral_constant<std::size_t, S>) {
        constexpr room_section_shape shape = tank::section_shape(hall_description, hall_outer_records[S]);
        constexpr std::uint32_t line = hall_outer_records[S] + 2;
        constexpr bool odd = S % 2 == 0; // stages count from 1
        // The odd stages are the swept ones; the first LFO comes round again at stage 9.
        constexpr std::size_t swept = S / 2;
        // S = 0 gets a0 and a1, S = 1 gets b0 and b1. The last stage passes 0 because close_ring
        // has already handled its line's end.
        room_section_outputs<sample> const out{odd ? b.a0.data() : b.b0.data(), odd ? b.a1.data() : b.b1.data(),
            S + 1 < hall_stages ? block_memory_size(line) : 0u};
        // At S = 8 swept is 4, giving lane 0 again but interpolator 4, so stages 1 and 9 share an
        // LFO yet keep separate read states.
        room_section(stages[S], shape, hall_description[line].as_multitap_line, b.tank.data(),
            b.lanes[swept % 4].data(), interpolators[swept % interpolators.size()], out, count);
        if constexpr (S + 1 < hall_stages)
            tank::link<S>(b, eq, equalisers, count);
    };
    // The comma fold runs the stages strictly in order, as each takes up the b.tank left by the
    // one before.
    [&]<std::size_t... S>(std::index_sequence<S...>) {
        (run(std::integral_constant<std::size_t, S>{}), ...);
    }(std::make_index_sequence<hall_stages>{});

    tank::output(frames, count, streams, b);
}

// These pair with the header's extern declarations; a further number mode needs both.
template struct hall_engine<fixed16>;
template struct hall_engine<float16>;
template struct hall_engine<float32>;

} // namespace qelm::turbozerb
