/*
 * Turns one block of stereo frames into reverb in place, mixing it to mono, filtering and
 * diffusing it, then feeding four parallel damped combs whose tapped lines build the two output
 * buses. Carving must come first, since processing reads and writes the lines laid out there. The
 * decay, lf and hf laws are worked out once per block, while the character acts frame by frame.
 * Filter states, line contents and LFO phases carry over between calls.
 */
#include "turbozerb/algorithms/vq_dre_cd.h"

#include <algorithm>

namespace qelm::turbozerb {

vq_dre_cd_settings vq_dre_cd_laws(vq_dre_cd_constants const& c, float d, float lf, float hf,
    std::uint32_t rate) noexcept
{
    // With d, lf and hf within 0 to 1, both band gains stay below one: for Vq Dre C the low gain
    // peaks at 0.88 + 0.1 = 0.98 and the high gain at 0.3 + 0.4499 + 0.25 = 0.9999. Raising a
    // constant can push a band past one inside the comb loops.
    float const d2 = d * d;
    // The 0.25 keeps the decay time above zero at d = 0. For Vq Dre C, d = 0.5 gives 20 * 0.25 +
    // 0.25 = 5.25 seconds.
    float const t60 = c.t60_span * d2 + 0.25f;
    return {
        comb_gains(vq_dre_cd_decay_exponents(*c.table), rate, t60),
        (hf * hf) * -0.2f + 0.82f,
        (lf * lf) * 0.05f + 0.9f,
        lf * c.low_slope + c.low_floor,
        (hf * c.high_slope + c.high_floor) + d2 * c.high_decay,
    };
}

template <algorithm A, class W>
void vq_dre_cd_engine<A, W>::carve(std::byte* memory) noexcept
{
    if (memory == nullptr)
        return;
    auto* at = reinterpret_cast<word*>(memory);
    for (std::uint32_t k = 0; k < 3; ++k)
        at = diffusers[k].carve(at, block_memory_size(2 + k));
    // Row + 1 is skipped because the damping record needs no line; its state lives in dampers.
    for (std::size_t k = 0; k < vq_dre_cd_groups; ++k) {
        std::uint32_t const row = vq_dre_cd_comb_rows[k];
        at = combs[k].line.carve(at, block_memory_size(row));
        at = taps[k].carve(at, block_memory_size(row + 2));
    }
    for (std::size_t c = 0; c < 2; ++c) {
        std::uint32_t const row = vq_dre_cd_chain_rows[c];
        at = chains[c].first.line.carve(at, block_memory_size(row));
        at = chains[c].second.carve(at, block_memory_size(row + 1));
        at = chains[c].delay.line.carve(at, block_memory_size(row + 2));
    }
}

template <algorithm A, class W>
void vq_dre_cd_engine<A, W>::process(frame* frames, std::uint64_t count64, param_streams const& streams,
    float const* lf_hf, std::uint32_t rate) noexcept
{
    // The minimum is taken in 64 bits before narrowing, so a count of 2^32 + 5 is clamped to a
    // full block instead of wrapping to 5. Frames past the clamp stay untouched.
    auto const count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count64, largest_engine_block));
    if (frames == nullptr || count == 0)
        return;
    constexpr auto const& table = *constants.table;
    sample const* const character = dre::stream<sample>(streams.character);

    std::array<dre::block<sample>, 4> lanes;
    dre::block<sample> input;
    dre::head(lfo, frames, count, dre::stream<sample>(streams.mod), lanes, input.data());
    dre::lowpass(input.data(), input.data(), count, table[0].as_onepole.coefficient, input_filters[0]);
    dre::highpass(input.data(), input.data(), count, table[1].as_onepole.coefficient, input_filters[1]);
    for (std::uint32_t k = 0; k < 3; ++k)
        dre::diffuse(diffusers[k], table[2 + k].as_allpass, input.data(), count);

    vq_dre_cd_call_settings<sample> const laws =
        vq_dre_cd_call_laws<sample>(constants, mode_steps::first_decay(streams, sample{}), lf_hf[0], lf_hf[1], rate);

    // Group k's comb is swept by lane k where it has a depth; its tapped line deals the even taps to
    // the right bus and the odd ones to the left.
    dre::block<sample> path;
    dre::block<sample> left;
    dre::block<sample> right;
    // All four groups add into the same two buses, so these are cleared once here and not inside
    // the loop.
    std::fill_n(left.begin(), count, sample{});
    std::fill_n(right.begin(), count, sample{});
    for (std::size_t k = 0; k < vq_dre_cd_groups; ++k) {
        std::uint32_t const row = vq_dre_cd_comb_rows[k];
        dre::comb_loop(combs[k], table[row].as_comb, path.data(), count, laws.gains[k], laws.damping, dampers[k],
            input.data(), lanes[k].data());
        dre::tapped_line<W, 2>(taps[k], table[row + 2].as_multitap_line, path.data(), count,
            {right.data(), left.data()});
    }

    // The comb path's block now carries the blend control.
    sample* const t = path.data();
    // A character of 0.5 gives the largest blend, 0.4; 0.25 gives 0.3, and 0 and 1 both give none.
    // Reusing the block is possible because the last tapped line has already consumed the comb
    // path.
    dre::character_bump(t, character, count);

    // Each chain: its first allpass (swept by lane 1 on the left, lane 2 on the right, where it has a
    // depth), its second, then the bus blended toward the input as its character delay returns it.
    dre::block<sample> delayed;
    std::array<sample*, 2> const buses{left.data(), right.data()};
    for (std::size_t c = 0; c < 2; ++c) {
        std::uint32_t const row = vq_dre_cd_chain_rows[c];
        struct allpass const& first = table[row].as_allpass;
        // Vq Dre C has no depth in rows 17 and 20, so both its chains take the plain branch; Vq
        // Dre D has depths 30 and 29 and takes the swept one.
        if (first.mod != 0)
            dre::swept_diffuse(chains[c].first, first, buses[c], count, lanes[1 + c].data());
        else
            dre::diffuse(chains[c].first.line, first, buses[c], count);
        dre::diffuse(chains[c].second, table[row + 1].as_allpass, buses[c], count);
        // Both chains delay the same diffused input, so nothing in this loop may modify that
        // block.
        dre::character_delay(chains[c].delay, table[row + 2].as_mod_delay, delayed.data(), input.data(), character,
            count);
        dre::blend(buses[c], delayed.data(), t, count);
    }

    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = {left[i], right[i]};
}

// These match the extern template declarations in the header; another algorithm or word type needs
// an entry in both places, or its users fail to link.
template struct vq_dre_cd_engine<algorithm::vq_dre_c, companded16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_c, packed_float16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_c, float>;
template struct vq_dre_cd_engine<algorithm::vq_dre_d, companded16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_d, packed_float16>;
template struct vq_dre_cd_engine<algorithm::vq_dre_d, float>;

} // namespace qelm::turbozerb
