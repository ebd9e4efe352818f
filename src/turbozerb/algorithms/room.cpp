/*
 * Computes one block of the reverb for the three number modes by letting a single work structure
 * pass through every stage. Head fills it with scaled inputs, LFO lanes and decay gains, and the
 * input filters then work on it in place. The tank block travels round the ring, while each
 * section adds its taps to the four sums that the output stage finally crossfades into the frames.
 * Filter states, interpolators and delay lines carry over between calls.
 */
#include "turbozerb/algorithms/room.h"

#include "turbozerb/algorithms/decay_gain.h"
#include "turbozerb/algorithms/mode_steps.h"
#include "turbozerb/algorithms/tank_blocks.h"

#include <algorithm>
#include <utility>

namespace qelm::turbozerb {

namespace {

using tank::block;
template <class S>
using room_blocks = tank::blocks<S, 3>;

using tank::accumulate;

// The mean is taken after both channels are filtered, so mid carries the same cuts as left and
// right.
void filter_inputs(room_blocks<q27>& b, std::array<q27, 4>& state, std::uint32_t count) noexcept
{
    onepole_lowpass_q27(b.left.data(), b.left.data(), count, room_description[0].as_onepole.coefficient, state[0]);
    onepole_highpass_q27(b.left.data(), b.left.data(), count, room_description[1].as_onepole.coefficient, state[1]);
    onepole_lowpass_q27(b.right.data(), b.right.data(), count, room_description[2].as_onepole.coefficient, state[2]);
    onepole_highpass_q27(b.right.data(), b.right.data(), count, room_description[3].as_onepole.coefficient, state[3]);
    tank::mean(b.mid.data(), b.left.data(), b.right.data(), count);
}

void filter_inputs(room_blocks<float>& b, std::array<float, 4>& state, std::uint32_t count) noexcept
{
    onepole_lowpass_q27coef(b.left.data(), b.left.data(), count, room_description[0].as_onepole.coefficient, state[0]);
    onepole_highpass_q27coef(b.left.data(), b.left.data(), count, room_description[1].as_onepole.coefficient, state[1]);
    onepole_lowpass_q27coef(b.right.data(), b.right.data(), count, room_description[2].as_onepole.coefficient, state[2]);
    onepole_highpass_q27coef(b.right.data(), b.right.data(), count, room_description[3].as_onepole.coefficient,
        state[3]);
    tank::mean(b.mid.data(), b.left.data(), b.right.data(), count);
}

float as_float(q27 v) noexcept { return to_float(v); }
float as_float(float v) noexcept { return v; }

} // namespace

template <class M>
void room_engine<M>::carve(std::byte* memory) noexcept
{
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    tank::carve_sections(at, sections, room_outer_records, block_memory_size);
}

template <class M>
void room_engine<M>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf) noexcept
{
    // The limit is applied in 64 bits before the cast: a count of 4294967296 gives 32, where
    // casting first would give 0. Frames past the 32nd are left as they came.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, block));
    if (count == 0)
        return;
    // All blocks start at zero, which the four tap sums rely on because the sections only add to
    // them.
    room_blocks<sample> b;
    tank::head(lfo, frames, count, streams, b, [](auto m) noexcept { return m; });
    filter_inputs(b, input_filters, count);
    // Needs the decay gains from head. Only the first frame's gain counts, so the equalisers hold
    // still for the whole call.
    auto const eq = room_equaliser_settings(room_laws(lf_hf[0], lf_hf[1], as_float(b.decay_gain[0])), sample{});

    constexpr std::uint32_t last_line = room_outer_records[room_sections - 1] + 2;
    // Must come before the sections run, since the twelfth overwrites the oldest words of this
    // line later in the call.
    tank::close_ring(sections[room_sections - 1].taps, block_memory_size(last_line), b, count);

    auto const run = [&]<std::size_t S>(std::integral_constant<std::size_t, S>) {
        constexpr room_section_shape shape = tank::section_shape(room_description, room_outer_records[S]);
        constexpr std::uint32_t line = room_outer_records[S] + 2;
        constexpr bool odd = S % 2 == 0; // sections count from 1
        // The twelfth section gets end 0 because the next call's close_ring fetches that value.
        room_section_outputs<sample> const out{odd ? b.a0.data() : b.b0.data(), odd ? b.a1.data() : b.b1.data(),
            S + 1 < room_sections ? block_memory_size(line) : 0u};
        // S / 4 gives sections 0, 4 and 8, the ones with a modulated outer allpass, lanes 0, 1 and
        // 2; the others ignore both arguments.
        room_section(sections[S], shape, room_description[line].as_multitap_line, b.tank.data(),
            b.lanes[S / 4].data(), interpolators[S / 4], out, count);
        if constexpr (S + 1 < room_sections) {
            tank::link<S>(b, eq, equalisers, count);
            // For S = 9 the link applies the decay gain alone, so this injection enters unscaled
            // by it.
            if constexpr (S == 9) {
                if constexpr (fixed)
                    accumulate(b.tank.data(), b.mid.data(), count);
                else
                    subtract_float(b.tank.data(), b.tank.data(), b.mid.data(), count);
            }
        }
    };
    // The comma fold fixes the order from 0 to 11, and each section starts from the tank its
    // predecessor left.
    [&]<std::size_t... S>(std::index_sequence<S...>) {
        (run(std::integral_constant<std::size_t, S>{}), ...);
    }(std::make_index_sequence<room_sections>{});

    tank::output(frames, count, streams, b);
}

std::array<three_band_settings<q27>, 3> room_equaliser_settings(room_equaliser_laws const& l, q27) noexcept
{
    std::array<three_band_settings<q27>, 3> s;
    for (std::size_t e = 0; e < 3; ++e)
        s[e] = {to_q27(l.low_split), to_q27(l.high_split[e]), to_q27(l.low_gain), q27_one, to_q27(l.high_gain)};
    return s;
}

std::array<three_band_settings<float>, 3> room_equaliser_settings(room_equaliser_laws const& l, float) noexcept
{
    std::array<three_band_settings<float>, 3> s;
    for (std::size_t e = 0; e < 3; ++e)
        s[e] = {l.low_split, l.high_split[e], l.low_gain, 1.0f, l.high_gain};
    return s;
}

template struct room_engine<fixed16>;
template struct room_engine<float16>;
template struct room_engine<float32>;

} // namespace qelm::turbozerb
