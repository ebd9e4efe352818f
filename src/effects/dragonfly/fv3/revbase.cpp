/*
 * Turns rate, predelay and level settings into the values a core's sample loop reads. A rate
 * change stores the new number, then calls the virtual setFsFactors so that a core's override
 * rebuilds its lengths and coefficients, and mutes last if muteOnChange is set. Predelay goes from
 * milliseconds to a signed sample count and then to the sizes of four delay lines. The level
 * setters keep decibels and ratio side by side, and the wet ones end in update_wet, which folds
 * wetr and width into two mixing gains.
 */
#include "effects/dragonfly/fv3/revbase.h"

#include "effects/dragonfly/fv3/utils.h"

#include <cmath>
#include <cstdio>

namespace fv3 {

revbase_f::revbase_f()
{
    revbase_f::update_wet();
    revbase_f::setPreDelay(0.0f);
    revbase_f::setReverbType(0);
}

void revbase_f::setSampleRate(float fs)
{
    if (!(fs > 0.0f))
        return;
    // Has to be stored before setFsFactors runs, because that call converts the kept predelay to
    // samples with currentfs.
    currentfs = fs;
    setFsFactors();
    if (muteOnChange)
        mute();
}

float revbase_f::getSampleRate() { return currentfs; }
float revbase_f::getProcessRate() { return getSampleRate(); }

void revbase_f::setRSFactor(float factor)
{
    // The negated test also turns away NaN, which a plain factor <= 0.0f would let through.
    if (!(factor > 0.0f))
        return;
    rsfactor = factor;
    setFsFactors();
    if (muteOnChange)
        mute();
}

float revbase_f::getRSFactor() const { return rsfactor; }
float revbase_f::getScaledRate() { return getSampleRate() * getRSFactor(); }
void revbase_f::setFsFactors() { setPreDelay(getPreDelay()); }
void revbase_f::setReverbType(unsigned int type) { reverbType = type; }
unsigned int revbase_f::getReverbType() { return reverbType; }

void revbase_f::setInitialDelay(long n)
{
    initialDelay = n;
    predelay = static_cast<float>(n) * 1000.0f / currentfs;
    long const dry_length = n < 0 ? -n : 0;
    long const wet_length = n > 0 ? n : 0;
    delayL.setsize(dry_length);
    delayR.setsize(dry_length);
    delayWL.setsize(wet_length);
    delayWR.setsize(wet_length);
}

long revbase_f::getInitialDelay() { return initialDelay; }

long revbase_f::preDelaySamples(float ms) const noexcept
{
    // The cast cuts toward zero: 1.5 ms at 44100 Hz is 66.15, hence 66 samples, and -1.5 ms gives
    // -66.
    return static_cast<long>(static_cast<double>(ms * currentfs) * 0.001);
}

void revbase_f::setPreDelay(float ms)
{
    predelay = ms;
    setInitialDelay(preDelaySamples(ms));
}

// Only the predelay sizes the base's lines.
void revbase_f::reserveLines(float) {}

void revbase_f::reservePreDelay(float ms)
{
    long const n = preDelaySamples(ms);
    delayL.reserve(n < 0 ? -n : 0);
    delayR.reserve(n < 0 ? -n : 0);
    delayWL.reserve(n > 0 ? n : 0);
    delayWR.reserve(n > 0 ? n : 0);
}

float revbase_f::getPreDelay() const { return predelay; }
long revbase_f::getLatency() { return 0; }

void revbase_f::mute()
{
    delayL.mute();
    delayR.mute();
    delayWL.mute();
    delayWR.mute();
}

void revbase_f::setwet(float dB)
{
    wet = dB;
    wetr = utils_f::dB2R(dB);
    update_wet();
}

float revbase_f::getwet() { return wet; }

void revbase_f::setwetr(float r)
{
    wetr = r;
    wet = r == 0.0f || std::isnan(r) ? 0.0f : utils_f::R2dB(r);
    update_wet();
}

float revbase_f::getwetr() const { return wetr; }

void revbase_f::setdry(float dB)
{
    dry = dB;
    dryr = utils_f::dB2R(dB);
}

float revbase_f::getdry() { return dry; }

void revbase_f::setdryr(float r)
{
    dryr = r;
    dry = r == 0.0f || std::isnan(r) ? 0.0f : utils_f::R2dB(r);
}

float revbase_f::getdryr() { return dryr; }

void revbase_f::setwidth(float w)
{
    width = w;
    update_wet();
}

float revbase_f::getwidth() const { return width; }
void revbase_f::setPrimeMode(bool on) { primeMode = on; }
bool revbase_f::getPrimeMode() { return primeMode; }
void revbase_f::setMuteOnChange(bool on) { muteOnChange = on; }
bool revbase_f::getMuteOnChange() { return muteOnChange; }

void revbase_f::printconfig()
{
    std::fprintf(stderr, "*** revbase config ***\n");
    std::fprintf(stderr, "Fs = %f[Hz]\n", static_cast<double>(currentfs));
    std::fprintf(stderr, "Wet %f Dry %f Width %f\n", static_cast<double>(wetr), static_cast<double>(dryr),
                 static_cast<double>(width));
}

void revbase_f::update_wet()
{
    // The two gains add up to wetr. Width 1 keeps the channels apart (wetr and 0), width 0 gives
    // both half of wetr, which is mono, and width 0.5 gives 0.75 and 0.25 of it.
    wet1 = (width * 0.5f + 0.5f) * wetr;
    wet2 = (0.5f - width * 0.5f) * wetr;
}

float revbase_f::limFs2(float f) { return halfRateClamp(f, getProcessRate()); }

long revbase_f::f_(long length, float factor) { return f_(static_cast<float>(length), factor); }

long revbase_f::f_(float length, float factor)
{
    // Truncates, then holds the result at 1 or more, so a small factor cannot produce an empty or
    // negative line.
    long const k = static_cast<long>(length * factor);
    return k >= 2 ? k : 1;
}

long revbase_f::p_(long length, float factor) { return p_(static_cast<float>(length), factor); }

long revbase_f::p_(float length, float factor)
{
    long const k = f_(length, factor);
    // With primeMode on, a length of 150 becomes 151; with it off, 150 stays.
    return primeMode ? utils_f::nextPrime(k) : k;
}

} // namespace fv3
