#pragma once

// An attack-hold-decay-sustain-release envelope applied to a signal, its phases cut from one length.

namespace fv3 {

class ahdsr_f {
public:
    void init() noexcept { position = -1; }
    void setLoopMode(bool on) noexcept { loopmode = on; }
    // The release takes its fraction of the whole length; attack, decay and hold, in that order, each
    // take theirs of what is left, and the sustain the rest.
    void setRAHDSR(long length, float attack, float hold, float decay, float sustainlevel, float release) noexcept;
    float process(float x) noexcept;

    long get_attack() const noexcept { return attack; }
    long get_hold() const noexcept { return hold; }
    long get_decay() const noexcept { return decay; }
    long get_sustain() const noexcept { return sustain; }
    long get_release() const noexcept { return release; }

private:
    float sustainlevel = 0.0f;
    long position = -1;
    long length = 0, attack = 0, hold = 0, decay = 0, sustain = 0, release = 0;
    bool loopmode = false;
};

} // namespace fv3
