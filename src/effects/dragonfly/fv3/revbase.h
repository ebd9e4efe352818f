#pragma once

// The base of every reverb core of the library: the sample rate and the RS factor that scales delay
// lengths, the output mix (wet and dry, in decibels and as ratios, and the stereo width), the initial
// delay that delays either the wet or the dry signal, and the conversions of design-rate lengths.
// A core overrides `setFsFactors` to size its lines and derive its coefficients, `mute` to clear its
// state, and `processreplace`.

#include "effects/dragonfly/fv3/delay.h"

namespace fv3 {

class revbase_f {
public:
    revbase_f();
    revbase_f(revbase_f const&) = delete;
    revbase_f& operator=(revbase_f const&) = delete;
    virtual ~revbase_f() = default;

    // Ignores a rate that is not above 0 (or not a number).
    virtual void setSampleRate(float fs);
    virtual float getSampleRate();
    // The rate against which frequencies are designed and clamped.
    virtual float getProcessRate();
    virtual void setRSFactor(float factor);
    virtual float getRSFactor() const;
    // Sample rate x RS factor: the rate that scales delay lengths.
    virtual float getScaledRate();
    virtual void setFsFactors();
    virtual void setReverbType(unsigned int type);
    virtual unsigned int getReverbType();
    // Positive: the wet signal is delayed by n samples; negative: the dry signal by -n.
    virtual void setInitialDelay(long n);
    virtual long getInitialDelay();
    virtual void setPreDelay(float ms);
    virtual float getPreDelay() const;
    // Line memory, at the current rate, for every RS factor up to `factor`: a later setRSFactor within
    // it resizes without allocating. Allocates; the lines keep what they hold.
    virtual void reserveLines(float factor);
    // The same for every predelay up to `ms`.
    void reservePreDelay(float ms);
    virtual long getLatency();
    virtual void mute();
    virtual void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) = 0;
    virtual void setwet(float dB);
    virtual float getwet();
    virtual void setwetr(float r);
    virtual float getwetr() const;
    virtual void setdry(float dB);
    virtual float getdry();
    virtual void setdryr(float r);
    virtual float getdryr();
    virtual void setwidth(float w);
    virtual float getwidth() const;
    virtual void setPrimeMode(bool on);
    virtual bool getPrimeMode();
    virtual void setMuteOnChange(bool on);
    virtual bool getMuteOnChange();
    virtual void printconfig();
    virtual void update_wet();
    // f clamped to 0 .. half the process rate. The cores keep each frequency as it was asked and clamp
    // it where they design for the rate in use, so that a later rate designs from the asked value
    // again rather than from what an earlier, lower rate could hold; their getters report the
    // frequency in use.
    virtual float limFs2(float f);
    virtual long f_(long length, float factor);
    virtual long f_(float length, float factor);
    virtual long p_(long length, float factor);
    virtual long p_(float length, float factor);

    // The same two rates under the names the late-reverb cores use.
    float getOperatingRate() { return getProcessRate(); }
    float getResampledRate() { return getScaledRate(); }

    float getwet1() const noexcept { return wet1; }
    float getwet2() const noexcept { return wet2; }

protected:
    // f clamped to 0 .. half of `rate`.
    static float halfRateClamp(float f, float rate) noexcept
    {
        float const v = f > 0.0f ? f : 0.0f;
        float const half = rate * 0.5f;
        return v > half ? half : v;
    }
    // What limFs2 makes of f, for the getters: the process rate of every core is its sample rate.
    float inUse(float f) const noexcept { return halfRateClamp(f, currentfs); }
    // The initial delay, in samples, of a predelay of `ms` at the current rate.
    long preDelaySamples(float ms) const noexcept;

    long initialDelay = 0;
    delay_f delayL, delayR, delayWL, delayWR; // dry left, dry right, wet left, wet right
    float currentfs = 48000.0f;
    float rsfactor = 1.0f;
    float predelay = 0.0f;
    float wet = 0.0f, wetr = 1.0f;
    float wet1 = 1.0f, wet2 = 0.0f;
    float dry = 0.0f, dryr = 1.0f;
    float width = 1.0f;
    bool primeMode = true;
    bool muteOnChange = false;
    unsigned int reverbType = 0;
};

} // namespace fv3
