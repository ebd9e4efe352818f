#pragma once

// An open LV2 plug-in played as a peer of one of our effects: instantiated at the benchmark's rate,
// every control at its default, its first two audio inputs fed the benchmark's noise and any further
// input (a side chain) silence. A mono plug-in runs as two instances, one per side, as a host would
// put it on a stereo track; a mono-in, stereo-out one runs once.

#include <lilv/lilv.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace peers {

class lv2_world;

class lv2_peer {
public:
    // Null when the plug-in is missing, needs a feature this host lacks or has no audio path.
    static std::unique_ptr<lv2_peer> load(lv2_world& world, std::string const& uri, double rate, int block,
                                          std::string& why_not);
    ~lv2_peer();
    lv2_peer(lv2_peer const&) = delete;
    lv2_peer& operator=(lv2_peer const&) = delete;

    void process(float const* left, float const* right) noexcept;
    [[nodiscard]] std::string const& name() const noexcept { return name_; }

private:
    struct instance;
    lv2_peer() = default;

    std::string name_;
    std::vector<std::unique_ptr<instance>> instances_;
    int block_ = 0;
};

// The set of installed plug-ins, loaded once, with the host features the peers may ask for.
class lv2_world {
public:
    lv2_world();
    ~lv2_world();
    lv2_world(lv2_world const&) = delete;
    lv2_world& operator=(lv2_world const&) = delete;

    struct impl;
    [[nodiscard]] impl& get() noexcept { return *impl_; }

private:
    std::unique_ptr<impl> impl_;
};

} // namespace peers
