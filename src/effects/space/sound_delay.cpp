#include "effects/space/sound_delay.h"

#include "effects/space/host_tempo.h"

#include <algorithm>
#include <bit>

namespace qelm {

namespace {

constexpr float longest_plain_ms = 500.0f;
constexpr float longest_synced_beats = 2.0f; // 32 sixteenths
// Hosts offer tempos down to 20 bpm or so, some to 1 bpm or below. The ring holds two beats down to
// this tempo (6 s); below it the synced lengths stop at the ring's end rather than asking for
// gigabytes (2^31 frames at a thousandth of a bpm).
constexpr double slowest_sized_bpm = 20.0;

// Frames for a length computed in single precision, rounded up. A tempo far below any a host offers
// would ask for more than 32 bits can count; that is held at 2^31 frames.
std::uint32_t frames_for(float length) noexcept
{
    float const whole = std::ceil(length);
    return whole > 0.0f ? static_cast<std::uint32_t>(std::min(whole, 2147483648.0f)) : 0u;
}

// A tempo counts only when the host gives every transport field and a usable tempo among them.
bool tempo_given(play_state const& state) noexcept
{
    return state.all_valid && has_tempo(state);
}

} // namespace

void sound_delay::ring::allocate(std::uint32_t length)
{
    frames.assign(2 * static_cast<std::size_t>(length), 0.0f);
    mask = length - 1;
    counter = 0;
}

void sound_delay::reset(plugin_context& context)
{
    context_ = &context;
    float const sr = static_cast<float>(context.get_sample_rate());
    std::uint32_t const plain = frames_for(sr * longest_plain_ms * 0.001f);
    auto const state = context.get_play_state();
    std::uint32_t const synced =
        tempo_given(state)
            ? frames_for(sr * (60.0f * longest_synced_beats) / static_cast<float>(std::max(state.bpm, slowest_sized_bpm)))
            : 0u;
    main_.allocate(std::bit_ceil(std::max(plain, synced)));
    mid_side_.allocate(std::bit_ceil(plain));
    update_delay_times();
}

void sound_delay::update_delay_times() noexcept
{
    float const sr = static_cast<float>(context_->get_sample_rate());
    auto const state = context_->get_play_state();
    float const samples_per_beat = tempo_given(state) ? sr * 60.0f / static_cast<float>(state.bpm) : 0.0f;
    float const longest = static_cast<float>(main_.mask);
    float const base = sr * copies.main_ms * 0.001f + copies.main_samples;
    float const left = base + sr * copies.left_ms * 0.001f;
    float const right = base + sr * copies.right_ms * 0.001f;
    left_ = std::max(0.0f, std::min(left + copies.left_beats * samples_per_beat, longest));
    right_ = std::max(0.0f, std::min(right + copies.right_beats * samples_per_beat, longest));
}

void sound_delay::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    auto const mid_delay = static_cast<std::uint32_t>(mid_);
    auto const side_delay = static_cast<std::uint32_t>(side_);
    auto const left_delay = static_cast<std::uint32_t>(left_);
    auto const right_delay = static_cast<std::uint32_t>(right_);
    bool const mid_side = mid_delay != 0 || side_delay != 0;
    float* const ms = mid_side_.frames.data();
    float* const main = main_.frames.data();

    for (unsigned k = 0; k < samples; ++k) {
        float l = ins[0][k];
        float r = ins[1][k];
        if (mid_side) {
            std::uint32_t const at = ++mid_side_.counter;
            ms[2 * (at & mid_side_.mask)] = (l + r) * 0.5f;
            ms[2 * (at & mid_side_.mask) + 1] = (l - r) * 0.5f;
            float const mid = ms[2 * ((at - mid_delay) & mid_side_.mask)];
            float const side = ms[2 * ((at - side_delay) & mid_side_.mask) + 1];
            l = mid + side;
            r = mid - side;
        }
        std::uint32_t const at = ++main_.counter;
        main[2 * (at & main_.mask)] = l;
        main[2 * (at & main_.mask) + 1] = r;
        outs[0][k] = main[2 * ((at - left_delay) & main_.mask)];
        outs[1][k] = main[2 * ((at - right_delay) & main_.mask) + 1];
    }
}

} // namespace qelm
