/*
 * Turns a block of stereo frames into reverb through one tank that both channels share, on delay
 * lines that carve has placed beforehand. process shapes the mono input once, sums three pairs of
 * comb and tapped line into one signal, diffuses it and copies it, so the channels part only at
 * their character delays. Gains and equaliser settings hold for a whole call, while filter states
 * and line contents carry over into the next.
 */
#include "turbozerb/algorithms/vq_dre_b.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace {

constexpr auto const& table = vq_dre_b_description;

// The equaliser and the tapped line follow their comb in the table: comb 5 has its taps in record
// 7.
constexpr std::array<std::uint32_t, 3> comb_records{2, 5, 8};
// How often each tapped line takes the input again on top of its comb's signal.
constexpr std::array<int, 3> extra_feeds{0, 2, 1};

} // namespace

// At d 0.5 the decay is 10 x 0.25 + 0.25 = 2.75 seconds. Both sums for the high gain are equal on
// paper, 0.95 with d and hf at 1, but can round differently in single precision, so merging them
// could change a mode's output bits.
vq_dre_b_laws vq_dre_b_call_laws(float d, float lf, float hf, std::uint32_t rate, bool fixed) noexcept
{
    float const d2 = d * d;
    float const t60 = 10.0f * d2 + 0.25f;
    float const high = fixed ? (0.15f * hf + 0.4f) + 0.4f * d2 : 0.15f * hf + (0.4f * d2 + 0.4f);
    return {comb_gains(vq_dre_b_decay_exponents, rate, t60), 0.82f - 0.4f * (hf * hf),
        0.05f * (lf * lf) + 0.9f, 0.1f * lf + 0.88f, high};
}

template <class W>
void vq_dre_b_engine<W>::carve(std::byte* memory) noexcept
{
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    // Comb and tapped line alternate because the table does; a changed size or order here shifts
    // the lines placed after it.
    for (std::size_t k = 0; k < 3; ++k) {
        at = combs[k].line.carve(at, block_memory_size(comb_records[k]));
        at = tapped[k].carve(at, block_memory_size(comb_records[k] + 2));
    }
    at = tank_diffusers[0].carve(at, block_memory_size(11));
    at = tank_diffusers[1].carve(at, block_memory_size(12));
    at = left_delay.line.carve(at, block_memory_size(13));
    for (std::uint32_t k = 0; k < 3; ++k)
        at = left_diffusers[k].carve(at, block_memory_size(14 + k));
    at = right_delay.line.carve(at, block_memory_size(17));
    for (std::uint32_t k = 0; k < 3; ++k)
        at = right_diffusers[k].carve(at, block_memory_size(18 + k));
}

template <class W>
void vq_dre_b_engine<W>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf, std::uint32_t rate) noexcept
{
    using S = sample;
    // The minimum is taken in 64 bits before the cast, so a count of 2^32 becomes a full block and
    // not 0.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, largest_engine_block));
    if (count == 0)
        return;
    S const* character = dre::stream<S>(streams.character);

    dre::block<S> tank_in{};
    dre::block<S> left{};
    dre::block<S> right{};
    dre::block<S> path{};
    dre::block<S> tank_taps{};
    dre::block<S> bump{};
    dre::block<S> dry{};
    std::array<dre::block<S>, 3> lanes{};

    dre::head<3>(lfo, frames, count, dre::stream<S>(streams.mod), lanes, tank_in.data());
    dre::lowpass(tank_in.data(), tank_in.data(), count, table[0].as_onepole.coefficient, input_filters[0]);
    // Filtered in place: the combs, the extra feeds and both character delays take this same
    // band-limited input.
    dre::highpass(tank_in.data(), tank_in.data(), count, table[1].as_onepole.coefficient, input_filters[1]);

    vq_dre_b_laws const laws = vq_dre_b_call_laws(mode_steps::first_decay(streams, S{}), lf_hf[0], lf_hf[1], rate, fixed);
    auto const eq = dre::equaliser<S>(laws.first_split, laws.second_split, laws.low_gain, laws.high_gain);
    for (std::size_t k = 0; k < 3; ++k) {
        std::uint32_t const r = comb_records[k];
        S const gain = mode_steps::negate(mode_steps::coefficient<S>(laws.gains[k]));
        dre::comb_loop(combs[k], table[r].as_comb, path.data(), count, gain, eq, equalisers[k], tank_in.data(),
            lanes[k].data());
        // comb_loop has already added the input once and written its own line, so these extra
        // copies reach the tapped line without recirculating in the comb. In all, the second
        // tapped line gets the input three times and the third twice.
        for (int j = 0; j < extra_feeds[k]; ++j)
            dre::add_into(path.data(), tank_in.data(), count);
        dre::tapped_line<W, 1>(tapped[k], table[r + 2].as_multitap_line, path.data(), count, {tank_taps.data()});
    }
    dre::character_bump(bump.data(), character, count);

    dre::diffuse(tank_diffusers[0], table[11].as_allpass, tank_taps.data(), count);
    std::copy_n(tank_taps.data(), count, left.data());
    dre::diffuse(tank_diffusers[1], table[12].as_allpass, left.data(), count);
    // Has to come before the left blend, or the right channel would inherit the left's character
    // delay.
    std::copy_n(left.data(), count, right.data());

    dre::character_delay(left_delay, table[13].as_mod_delay, dry.data(), tank_in.data(), character, count);
    // At character 0.25 the bump is 0.4 x (1 - 0.25) = 0.3, so the bus keeps 0.7 of itself and
    // takes 0.3 of the delay.
    dre::blend(left.data(), dry.data(), bump.data(), count);
    for (std::uint32_t k = 0; k < 3; ++k)
        dre::diffuse(left_diffusers[k], table[14 + k].as_allpass, left.data(), count);

    dre::character_delay(right_delay, table[17].as_mod_delay, dry.data(), tank_in.data(), character, count);
    dre::blend(right.data(), dry.data(), bump.data(), count);
    for (std::uint32_t k = 0; k < 3; ++k)
        dre::diffuse(right_diffusers[k], table[18 + k].as_allpass, right.data(), count);

    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {left[i], right[i]};
}

// The member templates are defined here and declared extern in the header, so another word type
// needs a line in both places.
template struct vq_dre_b_engine<companded16>;
template struct vq_dre_b_engine<packed_float16>;
template struct vq_dre_b_engine<float>;

} // namespace qelm::turbozerb
