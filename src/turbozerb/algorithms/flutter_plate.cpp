/*
 * Runs a four-lane reverb tank whose output is made from what earlier calls left in its closing
 * delays. Each call first reads those delays, diffuses and flutters the output taps and hands them
 * to the caller; only then does it take the new input, condition it and inject it into the tank.
 * The lanes pass two delay stages, each behind a gain and a mix, with damping between, and end in
 * the closing delays for the next call. This order matters, since frames is both input and output.
 */
#include "turbozerb/algorithms/flutter_plate.h"

#include "turbozerb/algorithms/flutter_plate_network.h"

namespace qelm::turbozerb {

template <class M>
std::byte* engine<algorithm::flutter_plate, M>::carve(std::byte* memory) noexcept
{
    auto* front = reinterpret_cast<word*>(memory);
    // Lines are indexed by record number, so filter records have a slot too, and the record
    // numbers used in process address lines directly. The returned pointer is the first byte after
    // the last line.
    for (std::size_t r = 0; r < flutter_plate_records; ++r)
        front = lines[r].carve(front, line_size(flutter_plate_description[r]));
    return reinterpret_cast<std::byte*>(front);
}

template <class M>
void engine<algorithm::flutter_plate, M>::process(frame* frames, std::uint64_t count, param_streams const& streams,
    float const* tone) noexcept
{
    using S = sample;
    using namespace flutter_plate_net;
    auto const n = static_cast<std::uint32_t>(count);
    // An n of zero or above block_size returns with frames and state untouched, so longer runs
    // have to be split by the caller.
    if (n == 0 || n > block_size)
        return;

    network<word> net(lines, n);
    std::array<S, block_size + 1> feedback_a{};
    std::array<S, block_size + 1> feedback_d{};
    block<S> left{};
    block<S> right{};
    block<S> flutter_left{};
    block<S> flutter_right{};
    block<S> mid{};
    block<S> side{};
    block<S> tank2{};
    block<S> tank3{};
    controls<S> c;

    // The closing delays of lanes 4 and 2, one frame more than a block: the older n frames feed the
    // tank, the newer n are the output taps.
    net.read(42, feedback_a.data(), n + 1, 182);
    net.read(58, feedback_d.data(), n + 1, 176);
    // With n = 32, 33 frames are read: entries 0 to 31 go to the tank and 1 to 32 to the output,
    // which is therefore one frame newer. The copies also keep the decay gain, applied in place to
    // the tank lanes later, off the output.
    for (std::uint32_t i = 0; i < n; ++i) {
        left[i] = feedback_a[i + 1];
        right[i] = feedback_d[i + 1];
    }
    S* const tank1 = feedback_a.data();
    S* const tank4 = feedback_d.data();

    fill_controls(c, lfo, streams, tone, n);
    // Turns a control block into the per-frame coefficient lookup the allpasses take. It holds a
    // reference, so the block has to outlive the call it is passed to.
    auto const per_frame = [](block<S> const& b) { return [&b](std::uint32_t i) { return b[i]; }; };

    // Output diffusion.
    net.allpass_block(0, left.data(), per_frame(c.out_a));
    net.allpass_block(1, left.data(), per_frame(c.out_b));
    net.allpass_block(2, left.data(), per_frame(c.out_b));
    net.allpass_block(3, right.data(), per_frame(c.out_a));
    net.allpass_block(4, right.data(), per_frame(c.out_b));
    net.allpass_block(5, right.data(), per_frame(c.out_b));

    // The flutter: records 6 and 8 swing in opposite directions on the same LFO value.
    net.flutter_allpass(6, 123, left.data(), flutter_left.data(), interpolation[0], c);
    lowpass(flutter_left.data(), n, flutter_plate_description[7].as_onepole.coefficient, onepoles[0]);
    net.flutter_allpass(8, -138, right.data(), flutter_right.data(), interpolation[1], c);
    lowpass(flutter_right.data(), n, flutter_plate_description[9].as_onepole.coefficient, onepoles[1]);
    // The unfluttered signal is still in left and right because the flutter allpasses write to
    // separate blocks; the fade leaves its result in left and right.
    flutter_fade(left.data(), flutter_left.data(), c, n);
    flutter_fade(right.data(), flutter_right.data(), c, n);

    net.allpass_block(10, left.data(), per_frame(c.out_c));
    net.allpass_block(11, right.data(), per_frame(c.out_c));

    // The output exchange: the call's output is complete here, its input enters only here.
    for (std::uint32_t i = 0; i < n; ++i) {
        // Both input sums have to be formed before the two stores below overwrite the frame.
        mid[i] = quarter_sum(frames[i].left, frames[i].right);
        side[i] = quarter_difference(frames[i].left, frames[i].right);
        frames[i].left = left[i];
        frames[i].right = right[i];
    }

    // Input conditioning.
    lowpass(mid.data(), n, flutter_plate_description[12].as_onepole.coefficient, onepoles[2]);
    highpass(mid.data(), n, flutter_plate_description[13].as_onepole.coefficient, onepoles[3]);
    net.allpass_frames(14, mid.data(), per_frame(c.in_a));
    net.allpass_block(15, mid.data(), per_frame(c.in_b));
    net.allpass_block(16, mid.data(), per_frame(c.in_b));
    lowpass(side.data(), n, flutter_plate_description[17].as_onepole.coefficient, onepoles[4]);
    highpass(side.data(), n, flutter_plate_description[18].as_onepole.coefficient, onepoles[5]);
    net.allpass_frames(19, side.data(), per_frame(c.in_a));
    net.allpass_block(20, side.data(), per_frame(c.in_b));
    net.allpass_block(21, side.data(), per_frame(c.in_b));

    // Tank input: the four closing delays one frame past their delays, scaled, and the injection.
    net.read(48, tank2.data(), n, 136);
    net.read(54, tank3.data(), n, 129);
    apply_gain(tank1, c.decay.data(), n);
    apply_gain(tank2.data(), c.decay.data(), n);
    apply_gain(tank3.data(), c.decay.data(), n);
    apply_gain(tank4, c.decay.data(), n);
    // Injected after the gain, so the input is not scaled by the decay until the second gain
    // stage. Mid enters lane 2 and side lane 4, ahead of the mix.
    inject(tank2.data(), mid.data(), n);
    inject(tank4, side.data(), n);
    tank_mix(tank1, tank2.data(), tank3.data(), tank4, n);

    // First stage.
    net.nest(22, tank1);
    net.delay_block(25, tank1);
    net.delay_block(26, tank2.data());
    net.nest(27, tank3.data());
    net.delay_block(30, tank3.data());
    net.nest(31, tank4);
    net.delay_block(34, tank4);
    apply_gain(tank1, c.decay.data(), n);
    apply_gain(tank2.data(), c.decay.data(), n);
    apply_gain(tank3.data(), c.decay.data(), n);
    apply_gain(tank4, c.decay.data(), n);
    tank_mix(tank1, tank2.data(), tank3.data(), tank4, n);

    // Damping.
    damp(tank4, n, c.damping, equalisers[0]);
    damp(tank3.data(), n, c.damping, equalisers[1]);
    damp(tank1, n, c.damping, equalisers[2]);
    damp(tank2.data(), n, c.damping, equalisers[3]);

    // Second stage and the closing delays.
    for (std::size_t record : {39u, 40u, 41u}) {
        // These three use fixed coefficients from the table, wrapped as a lookup that ignores the
        // frame index.
        S const g = table_gain<S>(record);
        net.allpass_block(record, tank4, [g](std::uint32_t) { return g; });
    }
    // Lanes change places on each trip: lane 4 is written to record 42, which the next call reads
    // as lane 1. Likewise lane 3 returns as 2, lane 1 as 3 and lane 2 as 4.
    net.write(42, tank4);

    net.nest(43, tank3.data());
    net.delay_frames(46, tank3.data());
    // Interpolation states 0 and 1 belong to the flutter reads, so the tank's two swung delays use
    // 2 and 3.
    net.swung_delay(47, tank3.data(), interpolation[2], c.tank_mod_a.data());
    net.write(48, tank3.data());

    net.nest(49, tank1);
    net.delay_frames(52, tank1);
    net.swung_delay(53, tank1, interpolation[3], c.tank_mod_b.data());
    net.write(54, tank1);

    net.nest(55, tank2.data());
    net.write(58, tank2.data());
}

// The template bodies are defined in this source file, so each number mode needs its own
// instantiation here to link.
template struct engine<algorithm::flutter_plate, fixed16>;
template struct engine<algorithm::flutter_plate, float16>;
template struct engine<algorithm::flutter_plate, float32>;

} // namespace qelm::turbozerb
