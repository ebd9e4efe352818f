/*
 * Runs a stereo reverb one block at a time, in place, and hands out the memory its delay lines
 * work in. carve comes first; process then folds the frames to mono, works in local blocks and
 * writes the frames back only at its end. Filter, equaliser, sweep and line states stay in the
 * engine between calls, so consecutive blocks join into one stream. Record numbers of the shared
 * table tie the two methods together: the index that sizes a line also selects its delays.
 */
#include "turbozerb/algorithms/vq_dre_a.h"

#include <algorithm>

namespace qelm::turbozerb {

namespace {

constexpr auto const& table = vq_dre_a_description;

// Each comb's record is followed by its equaliser's and then its tapped line's, hence the + 2
// further down. Reordering the table means changing these indices too.
constexpr std::array<std::uint32_t, 3> comb_records{4, 7, 10};
constexpr std::array<std::uint32_t, 3> left_diffuser_records{13, 15, 16};
constexpr std::array<std::uint32_t, 3> right_diffuser_records{17, 19, 20};

} // namespace

vq_dre_a_laws vq_dre_a_call_laws(float d, float lf, float hf, std::uint32_t rate) noexcept
{
    float const d2 = d * d;
    float const t60 = 19.1f * d2 + 0.9f;
    return {comb_gains(vq_dre_a_decay_exponents, rate, t60), 0.7f - (hf * hf) * 0.05f, (lf * lf) * 0.05f + 0.9f,
        0.18f * lf + 0.8f, 0.45f * hf + 0.54f * d2};
}

template <class W>
void vq_dre_a_engine<W>::carve(std::byte* memory) noexcept
{
    if (memory == nullptr)
        return;
    // Each carve returns where the next line starts, so the order of these calls is the memory
    // layout.
    auto* at = reinterpret_cast<word*>(memory);
    at = early[0].carve(at, block_memory_size(2));
    at = early[1].carve(at, block_memory_size(3));
    for (std::size_t k = 0; k < 3; ++k) {
        at = combs[k].line.carve(at, block_memory_size(comb_records[k]));
        at = tapped[k].carve(at, block_memory_size(comb_records[k] + 2));
    }
    at = left_diffusers[0].carve(at, block_memory_size(13));
    at = left_delay.line.carve(at, block_memory_size(14));
    at = left_diffusers[1].carve(at, block_memory_size(15));
    at = left_diffusers[2].carve(at, block_memory_size(16));
    at = right_diffusers[0].carve(at, block_memory_size(17));
    at = right_delay.line.carve(at, block_memory_size(18));
    at = right_diffusers[1].carve(at, block_memory_size(19));
    right_diffusers[2].carve(at, block_memory_size(20));
}

template <class W>
void vq_dre_a_engine<W>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf, std::uint32_t rate) noexcept
{
    using S = sample;
    // A longer call is cut to one block, the size of the scratch arrays, and its remaining frames
    // stay untouched. At 0 nothing advances, not even the LFOs.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, largest_engine_block));
    if (count == 0)
        return;
    S const* character = dre::stream<S>(streams.character);

    // left, right and tank_taps rely on starting at zero, because tapped_line adds to its buses
    // and does not overwrite them.
    dre::block<S> tank_in{};
    dre::block<S> early_in{};
    dre::block<S> left{};
    dre::block<S> right{};
    dre::block<S> path{};
    dre::block<S> tank_taps{};
    dre::block<S> bump{};
    dre::block<S> dry{};
    std::array<dre::block<S>, 3> lanes{};

    dre::head<3>(lfo, frames, count, dre::stream<S>(streams.mod), lanes, tank_in.data());
    dre::lowpass(tank_in.data(), tank_in.data(), count, table[0].as_onepole.coefficient, input_filters[0]);
    // Goes to a block of its own, so that tank_in keeps its lows for the combs and the character
    // delays.
    dre::highpass(early_in.data(), tank_in.data(), count, table[1].as_onepole.coefficient, input_filters[1]);

    // Early reflections: each bus starts from its own three taps of the highpassed input.
    dre::tapped_line<W, 1>(early[0], table[2].as_multitap_line, early_in.data(), count, {left.data()});
    dre::tapped_line<W, 1>(early[1], table[3].as_multitap_line, early_in.data(), count, {right.data()});

    vq_dre_a_laws const laws = vq_dre_a_call_laws(mode_steps::first_decay(streams, S{}), lf_hf[0], lf_hf[1], rate);
    auto const eq = dre::equaliser<S>(laws.first_split, laws.second_split, laws.low_gain, laws.high_gain);
    for (std::size_t k = 0; k < 3; ++k) {
        std::uint32_t const r = comb_records[k];
        // The laws give magnitudes; the sign is applied here, so each comb feeds back inverted.
        S const gain = mode_steps::negate(mode_steps::coefficient<S>(laws.gains[k]));
        dre::comb_loop(combs[k], table[r].as_comb, path.data(), count, gain, eq, equalisers[k], tank_in.data(),
            lanes[k].data());
        dre::tapped_line<W, 1>(tapped[k], table[r + 2].as_multitap_line, path.data(), count, {tank_taps.data()});
    }
    dre::add_into(left.data(), tank_taps.data(), count);
    dre::add_into(right.data(), tank_taps.data(), count);
    dre::character_bump(bump.data(), character, count);

    dre::diffuse(left_diffusers[0], table[13].as_allpass, left.data(), count);
    // Runs even where the bump is 0, so the line holds recent input once character moves. dry
    // serves both channels and has to be blended before the right delay overwrites it.
    dre::character_delay(left_delay, table[14].as_mod_delay, dry.data(), tank_in.data(), character, count);
    dre::blend(left.data(), dry.data(), bump.data(), count);
    dre::diffuse(left_diffusers[1], table[15].as_allpass, left.data(), count);
    dre::diffuse(left_diffusers[2], table[16].as_allpass, left.data(), count);

    dre::diffuse(right_diffusers[0], table[17].as_allpass, right.data(), count);
    dre::character_delay(right_delay, table[18].as_mod_delay, dry.data(), tank_in.data(), character, count);
    dre::blend(right.data(), dry.data(), bump.data(), count);
    dre::diffuse(right_diffusers[1], table[19].as_allpass, right.data(), count);
    dre::diffuse(right_diffusers[2], table[20].as_allpass, right.data(), count);

    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {left[i], right[i]};
}

template struct vq_dre_a_engine<companded16>;
template struct vq_dre_a_engine<packed_float16>;
template struct vq_dre_a_engine<float>;

} // namespace qelm::turbozerb
