#pragma once

// What the Dragonfly channel effects see of a reverb engine: set a parameter, reset to a sample rate,
// process a block. The engines and the reverb library stay behind the wrappers' source files. Each
// wrapper builds its engine at 44100 Hz and owns it for its whole life.

class AbstractDSP;

namespace qelm::dragonfly {

class compile_firewall {
public:
    virtual ~compile_firewall() = default;
    virtual void set_parameter(unsigned int index, float value) = 0;
    virtual void reset(unsigned int sampleRate) = 0;
    virtual void process(float** outputs, float const** inputs, unsigned int frames) = 0;
};

// The early-reflections engine, dragonfly::er::DragonflyReverbDSP.
class er_compile_firewall final : public compile_firewall {
public:
    er_compile_firewall();
    ~er_compile_firewall() override;
    er_compile_firewall(er_compile_firewall const&) = delete;
    er_compile_firewall& operator=(er_compile_firewall const&) = delete;

    void set_parameter(unsigned int index, float value) override;
    void reset(unsigned int sampleRate) override;
    void process(float** outputs, float const** inputs, unsigned int frames) override;

    // Clears the state a reset to a rate keeps: the early core's output filters.
    void clear_filter_state() noexcept;

    AbstractDSP& engine() noexcept { return *dsp; }

private:
    AbstractDSP* dsp = nullptr;
};

// The room engine, dragonfly::room::DragonflyReverbDSP.
class room_compile_firewall final : public compile_firewall {
public:
    room_compile_firewall();
    ~room_compile_firewall() override;
    room_compile_firewall(room_compile_firewall const&) = delete;
    room_compile_firewall& operator=(room_compile_firewall const&) = delete;

    void set_parameter(unsigned int index, float value) override;
    void reset(unsigned int sampleRate) override;
    void process(float** outputs, float const** inputs, unsigned int frames) override;

    // Clears every signal state of both cores and the input filters, which a reset to a rate keeps.
    void clear_state() noexcept;
    // Applies every setting again (allocates).
    void rebuild();

    AbstractDSP& engine() noexcept { return *dsp; }

private:
    AbstractDSP* dsp = nullptr;
};

} // namespace qelm::dragonfly
