#include "effects/modulation/pitch_naive.h"

#include <bit>
#include <numbers>

namespace qelm {

namespace {

// The ring: the smallest power of two not below half the rate, and at least the two frames a grain needs.
std::uint32_t ring_frames_for(std::uint64_t rate) noexcept
{
    return static_cast<std::uint32_t>(std::bit_ceil(std::max<std::uint64_t>(rate / 2, 2)));
}

// A grain of the ring in a mode: at least the two frames the heads need.
std::uint32_t grain_of(std::uint32_t ring, std::int32_t mode) noexcept
{
    return std::max<std::uint32_t>(ring >> pitch_shifter::named_mode(mode), 2);
}

// Largest oversampling factor the wrapper offers.
constexpr std::uint32_t largest_factor = 16;

} // namespace

void pitch_shifter::reset_state(plugin_context& context)
{
    context_ = &context;
    std::uint32_t const rate = context.get_sample_rate();

    // An oversampling change resets the shifter at the new rate on the audio thread. Room for the
    // largest factor of this host rate is taken now, so that such a reset only clears the ring.
    std::uint64_t host_rate = rate;
    if (auto* raised = dynamic_cast<oversampled_plugin_context*>(&context); raised != nullptr && raised->outer() != nullptr)
        host_rate = raised->outer()->get_sample_rate();
    std::uint32_t const largest_ring = ring_frames_for(host_rate * largest_factor);
    if (buffer_.capacity() < largest_ring) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        buffer_.reserve(largest_ring);
    }
    buffer_.assign(ring_frames_for(rate), frame{});

    width = 0.0f;
    detune = 0.0f;
    amount = 0.0f;
    voice_count = 1;
    mode = default_mode;
    update_parameters();
    update_gains();
}

void pitch_shifter::update_parameters() noexcept
{
    auto const ring = static_cast<std::uint32_t>(buffer_.size());
    grain_ = grain_of(ring, mode);
    if (context_ != nullptr)
        context_->set_delay_compensation(grain_ / 2);
    mask_ = grain_ - 1;
    // The heads restart with the writer: a head left where it was would trail the new writer by however
    // far it had run, and an unshifted voice would no longer come out the half grain reported.
    write_ = 0;
    for (voice& v : voices_)
        v.phase = 0;
    std::fill_n(buffer_.begin(), std::min<std::size_t>(grain_, buffer_.size()), frame{});
    inverse_grain_ = 1.0f / static_cast<float>(grain_);
    update_ratios();
}

void pitch_shifter::update_ratios() noexcept
{
    std::uint32_t const n = std::clamp<std::uint32_t>(voice_count, 1, max_voices);
    // Voices step down in single precision from amount + detune to amount.
    float const step = n > 1 ? detune / static_cast<float>(n - 1) : 0.0f;
    float semitones = amount + detune;
    for (std::uint32_t i = 0; i < n; ++i) {
        voices_[i].ratio = ratio_of(static_cast<double>(semitones));
        semitones -= step;
    }
}

void pitch_shifter::update_gains() noexcept
{
    std::uint32_t const n = std::clamp<std::uint32_t>(voice_count, 1, max_voices);
    // A voice at position x has gains 16^-x and 16^-(1 - x), shared among the voices: 1 and 1/16 at the
    // edges, 1/4 each in the middle.
    constexpr float ln16 = 2.7725887f;
    float const share = 1.0f / static_cast<float>(n);
    float const first = 0.5f - 0.5f * width;
    for (std::uint32_t i = 0; i < n; ++i) {
        float const x = n > 1 ? first + static_cast<float>(i) * width / static_cast<float>(n - 1) : first;
        voices_[i].gains = {share * std::exp(-ln16 * x), share * std::exp(-ln16 * (1.0f - x))};
    }
}

void pitch_shifter::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    if (buffer_.empty()) {
        std::fill_n(out_l, samples, 0.0f);
        std::fill_n(out_r, samples, 0.0f);
        return;
    }
    frame* const ring = buffer_.data();
    std::uint32_t const mask = mask_;
    std::uint32_t const half = grain_ / 2;
    std::uint32_t const n = std::clamp<std::uint32_t>(voice_count, 1, max_voices);
    float const window_step = std::numbers::pi_v<float> * inverse_grain_;
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
    constexpr float fraction_scale = 1.0f / static_cast<float>(1 << fraction_bits);

    for (unsigned k = 0; k < samples; ++k) {
        // Read both inputs before writing: the wrapper runs the shifter in place.
        frame const in{in_l[k], in_r[k]};
        write_ = (write_ + 1) & mask;
        ring[write_] = in;
        float left = 0.0f;
        float right = 0.0f;
        for (std::uint32_t v = 0; v < n; ++v) {
            voice& vo = voices_[v];
            vo.phase += vo.ratio;
            auto const m = static_cast<std::uint32_t>(vo.phase >> fraction_bits);
            float const f = static_cast<float>(vo.phase & fraction_mask) * fraction_scale;
            std::uint32_t const x = (m - write_) & mask;

            frame const& a0 = ring[m & mask];
            frame const& a1 = ring[(m + 1) & mask];
            frame const& b0 = ring[(m + half) & mask];
            frame const& b1 = ring[(m + half + 1) & mask];
            float const w1 = std::sin(window_step * static_cast<float>(x));
            float const w2 = std::sin(window_step * static_cast<float>((x + half) & mask));
            float const h1l = a0.left + f * (a1.left - a0.left);
            float const h1r = a0.right + f * (a1.right - a0.right);
            float const h2l = b0.left + f * (b1.left - b0.left);
            float const h2r = b0.right + f * (b1.right - b0.right);
            left += vo.gains.left * (w1 * h1l + w2 * h2l);
            right += vo.gains.right * (w1 * h1r + w2 * h2r);
        }
        out_l[k] = left;
        out_r[k] = right;
    }
}

} // namespace qelm
