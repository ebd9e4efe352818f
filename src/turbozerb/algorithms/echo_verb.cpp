/*
 * Runs a closed reverb loop one block at a time: a single working block passes through every stage
 * in turn while two output sums gather pick-offs along the way. Whole blocks are possible because
 * the closing delay, far longer than a block, is read for section 1 before section 4 writes it.
 * carve has to place the lines before process runs. The lines, filter states, interpolation states
 * and LFO phases carry the sound from call to call; the local blocks last for one call.
 */
#include "turbozerb/algorithms/echo_verb.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace {

// The lines in table order, named by their records.
enum line_of : std::size_t {
    // Indices count only the records that own a line, in the order carve hands out memory, so the
    // number in a name is the record and not the index: ap8 is 3 and ap23 is 15.
    closing,
    ap5,
    delay6,
    ap8,
    delay9,
    ap10,
    delay11,
    ap13,
    delay14,
    ap15,
    delay16,
    ap18,
    delay19,
    ap20,
    delay21,
    ap23,
};

template <class S>
using block = std::array<S, largest_engine_block>;

} // namespace

template <class M>
void engine<algorithm::echo_verb, M>::carve(std::byte* memory) noexcept
{
    auto* front = reinterpret_cast<word*>(memory);
    std::size_t line = 0;
    // Records without storage, such as the four onepoles, take neither memory nor an index, so
    // record 4 lands in lines[0]. A new record with storage shifts those after it and needs
    // matching changes in line_of and echo_verb_line_count.
    for (block_spec const& r : echo_verb_table)
        if (std::uint32_t const words = line_size(r); words != 0)
            front = lines[line++].carve(front, words);
}

template <class M>
void engine<algorithm::echo_verb, M>::process(frame* frames, std::uint64_t count, param_streams& streams,
    float const* tone) noexcept
{
    using m = math;
    // The local blocks hold largest_engine_block samples, so a larger count is cut to that and the
    // frames beyond it stay as they came.
    auto const n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, largest_engine_block));
    if (n == 0)
        return;

    // The tone is taken once per call and held for the block, unlike decay, character and
    // modulation, which have an entry per frame.
    three_band_settings<sample> const eq = echo_verb_tone<m>(tone[0], tone[1]);

    // Per-frame controls. The decay entries become the loop gain, which the gain stages read back.
    sample* const loop_gain = m::stream(streams.decay);
    sample const* const character = m::stream(streams.character);
    sample const* const depth = m::stream(streams.mod);
    block<sample> gain_a, gain_b, inverted_b, lfo_a, lfo_b;
    for (std::uint32_t k = 0; k < n; ++k) {
        echo_verb_gains<m> const gains = echo_verb_allpass_gains<m>(character[k]);
        gain_a[k] = gains.a;
        gain_b[k] = gains.b;
        inverted_b[k] = -gain_b[k];
        // Phases step before they are read, so the first frame of a call is already one increment
        // on. All four lanes advance, though the loop reads only lanes 0 and 2.
        for (std::size_t lane = 0; lane < 4; ++lane)
            lfo.phases[lane] += lfo.increments[lane];
        lfo_a[k] = m::lfo(lfo.phases[0], depth[k]);
        lfo_b[k] = m::lfo(lfo.phases[2], depth[k]);
        // The gain replaces the decay in the caller's stream, so the stream needs fresh decay
        // values before the next call; otherwise the gain itself would go through the law. In the
        // float modes a decay of 0.5 gives 1 - 0.95 x 0.25 = 0.7625, which four applications per
        // trip bring to about 0.34.
        loop_gain[k] = m::loop_gain(loop_gain[k]);
    }

    // Input: a quarter of each channel, band-limited by a lowpass then a highpass.
    block<sample> a, b, mid, side;
    for (std::uint32_t k = 0; k < n; ++k) {
        a[k] = m::quarter(frames[k].left);
        b[k] = m::quarter(frames[k].right);
    }
    std::array<block_spec, 24> const& table = echo_verb_table;
    m::lowpass(a.data(), n, table[0].as_onepole.coefficient, input_states[0]);
    m::highpass(a.data(), n, table[1].as_onepole.coefficient, input_states[1]);
    m::lowpass(b.data(), n, table[2].as_onepole.coefficient, input_states[2]);
    m::highpass(b.data(), n, table[3].as_onepole.coefficient, input_states[3]);
    for (std::uint32_t k = 0; k < n; ++k) {
        // Halving keeps mid and side at the level of one channel: equal channels give mid = a and
        // side = 0.
        mid[k] = m::half(m::add(a[k], b[k]));
        side[k] = m::half(m::sub(a[k], b[k]));
    }

    block<sample> d, delayed, tap, left, right;

    // An allpass on the running block d: the node goes into the line, the output runs on.
    auto const allpass_through = [&](std::size_t line, sample const* gain) {
        // The delayed samples were read for the whole block beforehand, so no node of this block
        // can feed back within it. That needs allpass delays longer than a block; the shortest
        // here is 252 frames.
        block<sample> node;
        for (std::uint32_t k = 0; k < n; ++k) {
            auto const step = m::allpass(d[k], delayed[k], gain[k]);
            node[k] = step.node;
            d[k] = step.output;
        }
        lines[line].write(node.data(), n);
    };
    auto const plain_allpass = [&](std::size_t line, sample const* gain) {
        lines[line].read(delayed.data(), n, lines[line].length);
        allpass_through(line, gain);
    };
    auto const modulated_allpass = [&](std::size_t line, std::size_t which, sample const* modulation,
                                       sample const* gain) {
        // The same index picks the delay, the depth and the interpolation state, so it has to stay
        // paired with one line from call to call.
        modulated_read const r = echo_verb_modulated_reads[which];
        lines[line].read_interpolated(delayed.data(), n, r.delay, r.depth, interpolation_states[which], modulation);
        allpass_through(line, gain);
    };
    // A delay line at its full length; the tap at `tap_distance` is taken first for the pick-offs.
    auto const tap_of = [&](std::size_t line, std::uint32_t tap_distance) {
        lines[line].read(tap.data(), n, tap_distance);
    };
    auto const delay_through = [&](std::size_t line) {
        // The running block is replaced by the delayed one, so pick-offs of the delay's input have
        // to be taken before this runs.
        lines[line].read(delayed.data(), n, lines[line].length);
        lines[line].write(d.data(), n);
        std::copy_n(delayed.data(), n, d.data());
    };
    auto const apply_loop_gain = [&] { m::gain(d.data(), loop_gain, n); };

    // Section 1: the closing delay's return and the left-weighted input, scaled together.
    lines[closing].read(delayed.data(), n, lines[closing].length);
    // A quarter of mid plus 0.75 of the left makes 0.875 left and 0.125 right. The gain here also
    // serves the end of section 4, which writes the closing delay unscaled.
    for (std::uint32_t k = 0; k < n; ++k)
        d[k] = m::mul(m::add(m::add(m::quarter(mid[k]), m::mul(a[k], m::w075)), delayed[k]), loop_gain[k]);
    modulated_allpass(ap5, 0, lfo_a.data(), gain_a.data());
    tap_of(delay6, 368);
    for (std::uint32_t k = 0; k < n; ++k) {
        // These assignments start the output sums that the later pick-offs add to or subtract
        // from, so this loop has to stay first.
        left[k] = d[k];
        right[k] = m::mul(tap[k], m::w040);
    }
    delay_through(delay6);
    m::eq(d.data(), n, eq, eq_states[0]);
    plain_allpass(ap8, gain_a.data());
    tap_of(delay9, 745);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::add(left[k], m::mul(tap[k], m::w040));
        right[k] = m::add(right[k], d[k]);
    }
    delay_through(delay9);
    apply_loop_gain();

    // Section 2: the side signal, through the inverted allpass.
    for (std::uint32_t k = 0; k < n; ++k)
        d[k] = m::add(d[k], side[k]);
    // Only this allpass takes the negated coefficient; ap13 in the same section uses it as it is.
    modulated_allpass(ap10, 1, lfo_b.data(), inverted_b.data());
    tap_of(delay11, 969);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::sub(left[k], d[k]);
        right[k] = m::sub(right[k], m::mul(tap[k], m::w042));
    }
    delay_through(delay11);
    m::eq(d.data(), n, eq, eq_states[1]);
    plain_allpass(ap13, gain_b.data());
    tap_of(delay14, 745);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::add(left[k], m::mul(tap[k], m::w042));
        right[k] = m::sub(right[k], m::mul(d[k], m::w049));
    }
    delay_through(delay14);
    apply_loop_gain();

    // Section 3: the right-weighted input joins after the loop gain, so it enters at full weight.
    for (std::uint32_t k = 0; k < n; ++k)
        d[k] = m::add(m::quarter(mid[k]), m::add(m::mul(b[k], m::w075), d[k]));
    modulated_allpass(ap15, 2, lfo_a.data(), gain_a.data());
    tap_of(delay16, 732);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::add(left[k], m::mul(d[k], m::w049));
        right[k] = m::sub(right[k], tap[k]);
    }
    delay_through(delay16);
    m::eq(d.data(), n, eq, eq_states[2]);
    plain_allpass(ap18, gain_a.data());
    tap_of(delay19, 745);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::add(left[k], tap[k]);
        right[k] = m::add(right[k], d[k]);
    }
    delay_through(delay19);
    apply_loop_gain();

    // Section 4: the side signal again, then back into the closing delay.
    for (std::uint32_t k = 0; k < n; ++k)
        d[k] = m::add(d[k], side[k]);
    modulated_allpass(ap20, 3, lfo_b.data(), gain_b.data());
    tap_of(delay21, 942);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::sub(left[k], d[k]);
        right[k] = m::sub(right[k], tap[k]);
    }
    delay_through(delay21);
    m::eq(d.data(), n, eq, eq_states[3]);
    plain_allpass(ap23, gain_b.data());
    // Like the full-length read in section 1, this tap comes before the write below, so both see
    // the line as the previous call left it.
    tap_of(closing, 969);
    for (std::uint32_t k = 0; k < n; ++k) {
        left[k] = m::add(left[k], m::mul(d[k], m::w020));
        right[k] = m::add(right[k], m::mul(tap[k], m::w020));
    }
    lines[closing].write(d.data(), n);

    // The frames can be overwritten now because their input was copied into a and b at the start.
    for (std::uint32_t k = 0; k < n; ++k)
        frames[k] = {m::mul(left[k], m::output_weight), m::mul(right[k], m::output_weight)};
}

template struct engine<algorithm::echo_verb, fixed16>;
template struct engine<algorithm::echo_verb, float16>;
template struct engine<algorithm::echo_verb, float32>;

} // namespace qelm::turbozerb
