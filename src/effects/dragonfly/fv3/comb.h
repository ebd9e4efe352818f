#pragma once

// The comb blocks of the reverb library: `comb_f`, a feedback comb with a one-pole damping low-pass in
// its loop (or a feed-forward comb), and `combm_f`, the state of a comb with a modulated delay.

namespace fv3 {

class comb_f {
public:
    comb_f() = default;
    comb_f(comb_f const&) = delete;
    comb_f& operator=(comb_f const&) = delete;
    ~comb_f() { free(); }

    // Carries over what the old line would still put out.
    void setsize(long size);
    long getsize() const noexcept { return size; }
    void free() noexcept;
    void mute() noexcept;
    void setdamp(float d) noexcept
    {
        damp = d;
        damp2 = 1.0f - d;
    }
    float getdamp() const noexcept { return damp; }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

    float process(float x) noexcept
    {
        float const z = buffer[index];
        filterstate = damp * filterstate + damp2 * z;
        buffer[index] = filterstate * feedback + x;
        if (++index >= size)
            index = 0;
        return z;
    }
    float process_feedforward(float x) noexcept
    {
        float const z = buffer[index];
        buffer[index] = x;
        if (++index >= size)
            index = 0;
        return feedback * z + x;
    }

private:
    float* buffer = nullptr;
    float feedback = 0.0f;
    float filterstate = 0.0f;
    float damp = 0.0f;
    float damp2 = 1.0f;
    long size = 0;
    long index = 0;
};

class combm_f {
public:
    combm_f() = default;
    combm_f(combm_f const&) = delete;
    combm_f& operator=(combm_f const&) = delete;
    ~combm_f() { free(); }

    void setsize(long size, long modulationsize);
    void setsize(long size) { setsize(size, 0); }
    long getsize() const noexcept { return size; }
    long getdelaysize() const noexcept { return delaysize; }
    long getmodulationsize() const noexcept { return modulationsize; }
    void free() noexcept;
    void mute() noexcept;
    void setdamp(float d) noexcept
    {
        damp = d;
        damp2 = 1.0f - d;
    }
    float getdamp() const noexcept { return damp; }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

private:
    float* buffer = nullptr;
    float feedback = 1.0f;
    float filterstate = 0.0f;
    float damp = 0.0f;
    float damp2 = 1.0f;
    float lastout = 0.0f;
    long size = 0;
    long readidx = 0;
    long writeidx = 0;
    long delaysize = 0;
    long modulationsize = 0;
};

} // namespace fv3
