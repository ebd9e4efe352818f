#pragma once

// The plain delay lines of the reverb library: `delay_f` (a fixed delay, or a bypass while it has no
// line), `delaym_f` (a modulated, interpolated read with a gain on the write) and `delayline_f` (a line
// written backwards and read by taps, the early-reflection generator's).

#include <cmath>

namespace fv3 {

namespace detail {

// The modulated read of `allpassm_f` and `delaym_f`: the read trails the write by the delay size minus
// the modulation size plus q, q = modscale (m + 1) in 0 .. 2 modulation sizes, and interpolates
// between the two neighbouring samples with a first-order all-pass whose state is `lastout`.
inline float modulated_read(float const* buffer, long size, long& readidx, float modscale, float m,
                            float& lastout) noexcept
{
    float const q = static_cast<float>(static_cast<double>(modscale) * (static_cast<double>(m) + 1.0));
    long const k = static_cast<long>(std::floor(q));
    float const eta = (1.0f - q) + static_cast<float>(k);
    long p = readidx - k;
    if (p < 0)
        p += size;
    long const before = p < 1 ? p - 1 + size : p - 1;
    lastout = (buffer[p] - lastout) * eta + buffer[before];
    if (++readidx >= size)
        readidx = 0;
    return lastout;
}

} // namespace detail

class delay_f {
public:
    delay_f() = default;
    delay_f(delay_f const&) = delete;
    delay_f& operator=(delay_f const&) = delete;
    ~delay_f() { free(); }

    // A length of 0 removes the line: the block then passes its input straight through.
    void setsize(long size);
    long getsize() const noexcept { return size; }
    void free() noexcept;
    void mute() noexcept;
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

    float process(float x) noexcept
    {
        if (size == 0)
            return x;
        float const y = buffer[index];
        buffer[index] = x;
        if (++index >= size)
            index = 0;
        return y;
    }
    // What the next `process` returns.
    float peek() const noexcept { return buffer[index]; }

private:
    float feedback = 1.0f;
    float* buffer = nullptr;
    long size = 0;
    long index = 0;
};

class delaym_f {
public:
    delaym_f() = default;
    delaym_f(delaym_f const&) = delete;
    delaym_f& operator=(delaym_f const&) = delete;
    ~delaym_f();

    void setsize(long size, long modulationsize);
    void setsize(long size) { setsize(size, 0); }
    long getsize() const noexcept { return size; }
    long getdelaysize() const noexcept { return size - modulationsize; }
    long getmodulationsize() const noexcept { return modulationsize; }
    void free() noexcept;
    void mute() noexcept;
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }

    // The line's output is `lastout`, read during the previous sample.
    float output() const noexcept { return lastout; }
    void process(float x, float m) noexcept
    {
        detail::modulated_read(buffer, size, readidx, modscale, m, lastout);
        buffer[writeidx] = x * feedback;
        if (++writeidx >= size)
            writeidx = 0;
    }

private:
    float feedback = 1.0f;
    float* buffer = nullptr;
    float lastout = 0.0f;
    float modscale = 0.0f;
    long size = 0;
    long readidx = 0;
    long writeidx = 0;
    long modulationsize = 0;
};

class delayline_f {
public:
    delayline_f() = default;
    delayline_f(delayline_f const&) = delete;
    delayline_f& operator=(delayline_f const&) = delete;
    virtual ~delayline_f() { free(); }

    virtual void setSampleRate(float rate) noexcept { samplerate = rate; }
    virtual float getSampleRate() const noexcept { return samplerate; }
    virtual void mute() noexcept;
    // Stores x where the write position moved back to and returns the sample written `size` calls ago.
    virtual float process(float x) noexcept
    {
        long const old = index;
        --index;
        if (old <= 0)
            index += size;
        long const at = index >= size ? index - size : index;
        float const y = buffer[at];
        buffer[at] = x;
        return y;
    }
    virtual void setPrimeMode(bool on) noexcept { primemode = on; }
    virtual bool getPrimeMode() const noexcept { return primemode; }
    // Milliseconds to samples at the line's rate, raised to a prime in prime mode.
    virtual long p_(float ms) const noexcept;

    // Copies the raw samples, newest first.
    void setsize(long size);
    long getsize() const noexcept { return size; }
    void free() noexcept;

    // Tap 0 is the sample just written, tap n the one written n calls before it.
    float tap(long n) const noexcept
    {
        long at = index + n;
        if (at >= size)
            at -= size;
        return buffer[at];
    }

private:
    float* buffer = nullptr;
    float samplerate = 48000.0f;
    long size = 0;
    long index = 0;
    bool primemode = true;
};

} // namespace fv3
