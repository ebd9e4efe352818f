#pragma once

// The small filters of the reverb library: the direct-form-I second-order section `biquad_f` with the
// Audio EQ Cookbook designs, the first-order section `iir_1st_f`, the DC blocker `dccut_f` and the
// first-order pairs `efilter_f`. Designs never touch the state, so a running filter carries on from
// its old state with new coefficients.

namespace fv3 {

class biquad_f {
public:
    void mute() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
    void setCoefficients(float b0_, float b1_, float b2_, float a1_, float a2_) noexcept
    {
        b0 = b0_;
        b1 = b1_;
        b2 = b2_;
        a1 = a1_;
        a2 = a2_;
    }

    // type 0: bw in octaves; 1: alpha = 2 sin(w) bw; other types give 0.
    static float calcAlpha(float fc, float bw, float fs, unsigned type) noexcept;
    void setAPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept;
    void setLPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept;
    void setHPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept;
    void setBPF_Tiver(float fc, float bw, float fs, unsigned type) noexcept;
    void setBPFP_Tiver(float fc, float bw, float fs, unsigned type) noexcept;
    void setBSF_Tiver(float fc, float bw, float fs, unsigned type) noexcept;
    void setPeakEQ_Tiver(float fc, float gain_db, float bw, float fs) noexcept;
    void setLSF_Tiver(float fc, float gain_db, float slope, float fs) noexcept;
    void setHSF_Tiver(float fc, float gain_db, float slope, float fs) noexcept;
    void printconfig() const;

    float process(float x) noexcept
    {
        float const y = b0 * x + b1 * x1 + b2 * x2 - (a1 * y1 + a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;

    // The state, for loops that run several filters as the lanes of one vector.
    struct state_values {
        float x1, x2, y1, y2;
    };
    state_values state() const noexcept { return {x1, x2, y1, y2}; }
    void set_state(state_values v) noexcept
    {
        x1 = v.x1;
        x2 = v.x2;
        y1 = v.y1;
        y2 = v.y2;
    }

private:
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

class iir_1st_f {
public:
    void mute() noexcept { state = 0.0f; }
    void setCoefficients(float b1_, float b2_, float a2_) noexcept
    {
        b1 = b1_;
        b2 = b2_;
        a2 = a2_;
    }

    // Bilinear designs. Their pole stays inside the unit circle also at half the rate.
    void setLPF_BW(float fc, float fs) noexcept;
    void setHPF_BW(float fc, float fs) noexcept;
    void setLPF_A(float fc, float fs) noexcept;
    void setHPF_A(float fc, float fs) noexcept;
    void setHPFwLFS_A(float fc, float fs) noexcept;
    void setLSF_A(float f1, float f2, float fs) noexcept;
    void setHSF_A(float f1, float f2, float fs) noexcept;
    void setLPF_C(float p, float q) noexcept;
    void setHPF_C(float p, float q) noexcept;
    void setPole(float p) noexcept;
    void setZero(float q) noexcept;
    void setPoleLPF(float fc, float fs) noexcept;
    void setPoleHPF(float fc, float fs) noexcept;
    // Need a cut-off of at least (setZeroLPF) or at most (setZeroHPF) a quarter of the rate.
    void setZeroLPF(float fc, float fs) noexcept;
    void setZeroHPF(float fc, float fs) noexcept;
    void printconfig() const;

    // (b1 + b2 z^-1) / (1 - a2 z^-1), transposed direct form II.
    float process(float x) noexcept
    {
        float const y = b1 * x + state;
        state = b2 * x + a2 * y;
        return y;
    }

    float a2 = 0.0f, b1 = 1.0f, b2 = 0.0f;

    // The state, for loops that run several filters as the lanes of one vector.
    float getstate() const noexcept { return state; }
    void setstate(float v) noexcept { state = v; }

private:
    float state = 0.0f;
};

class dccut_f {
public:
    void mute() noexcept { x1 = y1 = 0.0f; }
    void seta(float value) noexcept { a = value; }
    float geta() const noexcept { return a; }
    void setCutOnFreq(float fc, float fs) noexcept;
    // As a fraction of half the rate.
    float getCutOnFreq() const noexcept;
    float getCutOnFreq(float fs) const noexcept;

    float process(float x) noexcept
    {
        float const y = a * y1 + (x - x1);
        x1 = x;
        y1 = y;
        return y;
    }

private:
    float a = 0.9999f;
    float x1 = 0.0f, y1 = 0.0f;
};

// Two first-order low-pass stages and two high-pass stages with their stored settings; nothing runs
// them.
class efilter_f {
public:
    efilter_f() noexcept;
    void mute() noexcept;
    void setLPF(float p) noexcept;
    void setHPF(float q) noexcept;
    float getLPF() const noexcept { return lpf; }
    float getHPF() const noexcept { return hpf; }

    iir_1st_f lpfilter1, lpfilter2, hpfilter1, hpfilter2;

private:
    float lpf = 0.0f, hpf = 0.0f;
};

} // namespace fv3
