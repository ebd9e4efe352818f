#pragma once

// What the effect benchmarks share: every parameter at its default, and one second of stereo noise that
// every measured effect plays in a loop.

#include "bench_kit.h"
#include "parameters/families.h"
#include "plugin/processor.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

namespace effect_kit {

inline constexpr int noise_blocks = 375; // one second

inline std::unique_ptr<qelm::processor> make_processor()
{
    return std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
}

// Every parameter at the value a fresh processor holds.
struct default_parameters {
    std::unique_ptr<std::atomic<float>[]> values =
        std::make_unique<std::atomic<float>[]>(qelm::parameters::slot_count);
    std::unique_ptr<qelm::processor_params> params = std::make_unique<qelm::processor_params>();

    default_parameters()
    {
        auto p = make_processor();
        for (std::size_t slot = 0; slot < qelm::parameters::slot_count; ++slot) {
            values[slot].store(p->params().source(slot)->load());
            params->source(slot) = &values[slot];
        }
    }
};

inline default_parameters& defaults()
{
    static default_parameters table;
    return table;
}

// One second of stereo noise (full scale, uniform), block by block: left then right.
inline std::vector<float> const& noise()
{
    static std::vector<float> const samples = [] {
        std::vector<float> x(2 * noise_blocks * bench_kit::block);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (auto& v : x)
            v = unit(random);
        return x;
    }();
    return samples;
}

// Block `position`'s left and right input.
inline float const* noise_block(int position, int channel)
{
    return noise().data() + (2 * position + channel) * bench_kit::block;
}

} // namespace effect_kit
