#pragma once

// What the Dragonfly channel effects see of a reverb engine: set a parameter, reset to a sample rate,
// process a block. The engines and the reverb library stay behind the wrappers' source files. Each
// wrapper builds its engine at 44100 Hz and owns it for its whole life.

#include <cstddef>
#include <span>

class AbstractDSP;

namespace qelm::dragonfly {

class compile_firewall {
public:
    virtual ~compile_firewall() = default;
    virtual void set_parameter(unsigned int index, float value) = 0;
    virtual void reset(unsigned int sampleRate) = 0;
    virtual void process(float** outputs, float const** inputs, unsigned int frames) = 0;
};

// An engine parameter and a value for it.
struct engine_value {
    unsigned int index;
    float value;
};

// The part the wrappers share: owning the engine, handing it parameters and blocks.
class owning_firewall : public compile_firewall {
public:
    ~owning_firewall() override;
    owning_firewall(owning_firewall const&) = delete;
    owning_firewall& operator=(owning_firewall const&) = delete;

    void set_parameter(unsigned int index, float value) override;
    template <std::size_t Count>
    void set_parameters(engine_value const (&values)[Count])
    {
        for (auto const& v : values)
            set_parameter(v.index, v.value);
    }
    void process(float** outputs, float const** inputs, unsigned int frames) override;
    // Line memory, at the rate of the last reset, for the largest value each listed parameter will be
    // given (size, predelay, wander: the ones that resize lines), so that moving them later allocates
    // nothing. Allocates.
    void reserve_lines(std::span<engine_value const> largest)
    {
        for (auto const& v : largest)
            reserve_for(v.index, v.value);
    }
    // One block, contained: while `silenced`, or when an allocation fails in it (the engine resizes
    // its lines when it applies a setting), the block is silent and `silenced` is set.
    void process_or_silence(bool& silenced, float* outL, float* outR, float const* inL, float const* inR,
                            unsigned int frames) noexcept;

    AbstractDSP& engine() noexcept { return *dsp; }

protected:
    explicit owning_firewall(AbstractDSP* engine) noexcept : dsp(engine) {}

    // The engine's reserveFor.
    virtual void reserve_for(unsigned int index, float largest) = 0;

    AbstractDSP* dsp = nullptr;
};

// The early-reflections engine, dragonfly::er::DragonflyReverbDSP.
class er_compile_firewall final : public owning_firewall {
public:
    er_compile_firewall();

    void reset(unsigned int sampleRate) override;
    void reserve_for(unsigned int index, float largest) override;

    // Clears the state a reset to a rate keeps: the early core's output filters.
    void clear_filter_state() noexcept;
};

// The plate engine, dragonfly::plate::DragonflyReverbDSP.
class plate_compile_firewall final : public owning_firewall {
public:
    plate_compile_firewall();

    void reset(unsigned int sampleRate) override;
    void reserve_for(unsigned int index, float largest) override;

    // Clears what a reset to a rate keeps: the cores' tails and the input filters.
    void clear_state() noexcept;
    // Has the engine apply every parameter again at its next block.
    void reapply_parameters() noexcept;
    // As srand(s) for the tank's modulation noise.
    void seed_noise(unsigned s) noexcept;
};

// The room engine, dragonfly::room::DragonflyReverbDSP.
class room_compile_firewall final : public owning_firewall {
public:
    room_compile_firewall();

    void reset(unsigned int sampleRate) override;
    void reserve_for(unsigned int index, float largest) override;

    // Clears every signal state of both cores and the input filters, which a reset to a rate keeps.
    void clear_state() noexcept;
    // Applies every setting again (allocates).
    void rebuild();
    // Has the engine apply every parameter again at its next block.
    void reapply_parameters() noexcept;
    // As srand(s) for the late core's noise.
    void seed_noise(unsigned s) noexcept;
};

} // namespace qelm::dragonfly

namespace qelm::dragonfly {

// The hall engine, dragonfly::hall::DragonflyReverbDSP.
class hall_compile_firewall final : public owning_firewall {
public:
    hall_compile_firewall();

    void reset(unsigned int sampleRate) override;
    void reserve_for(unsigned int index, float largest) override;

    // Clears every signal state of both cores, which a reset to a rate keeps.
    void clear_state() noexcept;
    // Applies every setting again (allocates).
    void rebuild();
    // Has the engine apply every parameter again at its next block.
    void reapply_parameters() noexcept;
};

} // namespace qelm::dragonfly
