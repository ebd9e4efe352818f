#pragma once

// A fingerprint of everything an effect type writes for a fixed run: pinned noise with silent gaps,
// settings that change between blocks, and calls of 1, 7, 64 and 333 frames. A faster body of the
// same arithmetic leaves the fingerprint as it was; one flipped bit anywhere changes it.

#include "support/distortion_rig.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace output_hash {

// FNV-1a over the bit patterns of the floats, 64 bits wide.
class fnv1a {
public:
    void add(std::vector<float> const& samples) noexcept
    {
        for (float const x : samples) {
            auto const bits = std::bit_cast<std::uint32_t>(x);
            for (int shift = 0; shift < 32; shift += 8) {
                value_ ^= (bits >> shift) & 0xffu;
                value_ *= 0x100000001b3ull;
            }
        }
    }
    std::uint64_t value() const noexcept { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Noise of a fixed generator (xorshift32, so no library's distribution can change it) in
// [-amplitude, amplitude], with the right channel drawn apart from the left, and exact silence in
// [n/4, n/4 + n/8) and [3n/4, 3n/4 + n/16) so that the tails and the restarts after them count too.
inline distortion_rig::stereo gapped_noise(std::size_t n, float amplitude, std::uint32_t seed = 0x9e3779b9u)
{
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<float>(static_cast<double>(seed) / 2147483648.0 - 1.0);
    };
    distortion_rig::stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        bool const silent = (i >= n / 4 && i < n / 4 + n / 8) || (i >= 3 * n / 4 && i < 3 * n / 4 + n / 16);
        float const l = next() * amplitude;
        float const r = next() * amplitude;
        s.left[i] = silent ? 0.0f : l;
        s.right[i] = silent ? 0.0f : r;
    }
    return s;
}

// A change of settings applied from the block that starts at or after `at_frame`.
template <class Rig>
struct change {
    std::size_t at_frame;
    std::function<void(Rig&)> apply;
};

// Renders `input` through a fresh slot rig in calls of `block` frames, applying each change at the
// first block boundary at or after its frame, and adds both channels to `hash`.
template <int Type>
void add_run(fnv1a& hash, distortion_rig::stereo const& input, unsigned block,
             std::vector<change<distortion_rig::slot_rig<Type>>> const& changes, std::uint32_t rate = 48000)
{
    using rig_type = distortion_rig::slot_rig<Type>;
    rig_type rig(rate, 0, std::max(block, 128u));
    distortion_rig::stereo out{input.left, input.right};
    std::size_t next_change = 0;
    for (std::size_t at = 0; at < input.left.size(); at += block) {
        while (next_change < changes.size() && changes[next_change].at_frame <= at)
            changes[next_change++].apply(rig);
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.left.size() - at));
        auto const part = rig.render(std::vector<float>(input.left.begin() + at, input.left.begin() + at + n),
                                     std::vector<float>(input.right.begin() + at, input.right.begin() + at + n), n);
        std::copy(part.left.begin(), part.left.end(), out.left.begin() + at);
        std::copy(part.right.begin(), part.right.end(), out.right.begin() + at);
    }
    hash.add(out.left);
    hash.add(out.right);
}

inline constexpr unsigned block_sizes[] = {1, 7, 64, 333};

} // namespace output_hash
