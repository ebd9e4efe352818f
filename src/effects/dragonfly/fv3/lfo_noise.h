#pragma once

// The modulation sources of the modulated cores: a sine LFO stepped as a rotating phasor, renormalised
// every 10002 steps, and a table of fractal noise refilled by midpoint displacement from the C
// library's rand() generator, run on a state of the table's own (the process-wide one locks, and every
// other caller would shift its sequence).

#include "effects/dragonfly/fv3/slot.h"
#include "dsp/rand_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <xmmintrin.h>

namespace fv3 {

class sinelfo_f {
public:
    // f in Hz against the core's process rate.
    void run_at(float f, float process_rate) noexcept
    {
        rate = f / process_rate;
        float const w = static_cast<float>(static_cast<double>(rate) * 6.283185307179586);
        sinw = std::sin(w);
        cosw = std::cos(w);
    }
    // The output holds its last value.
    void stop() noexcept
    {
        rate = 0.0f;
        cosw = 1.0f;
        sinw = 0.0f;
    }
    void reset() noexcept
    {
        x = 1.0f;
        y = 0.0f;
        counter = 0;
    }
    float step() noexcept
    {
        float const out = y;
        float const nx = x * cosw - y * sinw;
        float const ny = x * sinw + y * cosw;
        x = nx;
        y = ny;
        if (counter++ > period) {
            counter = 0;
            float const scale = 1.0f / std::sqrt(x * x + y * y);
            x *= scale;
            y *= scale;
        }
        return out;
    }
    float getrate() const noexcept { return rate; }

private:
    friend struct sinelfo_pair;

    float rate = 0.0f;
    float x = 1.0f, y = 0.0f;
    float cosw = 1.0f, sinw = 0.0f;
    long period = 10000;
    long counter = 0;
};

// Two oscillators stepped side by side as the two low lanes of one vector, for two that count their
// steps alike (so that both renormalise on the same step): each lane makes step()'s products and sums
// in its order, and the vector square root and quotient round as the scalar ones do. The high lanes
// turn a unit phasor that stays put.
struct sinelfo_pair {
    __m128 x, y, c, s;
    long counter, period;

    static bool fits(sinelfo_f const& p, sinelfo_f const& q) noexcept
    {
        return p.counter == q.counter && p.period == q.period;
    }
    sinelfo_pair(sinelfo_f const& p, sinelfo_f const& q) noexcept
        : x(_mm_setr_ps(p.x, q.x, 1.0f, 1.0f)), y(_mm_setr_ps(p.y, q.y, 0.0f, 0.0f)),
          c(_mm_setr_ps(p.cosw, q.cosw, 1.0f, 1.0f)), s(_mm_setr_ps(p.sinw, q.sinw, 0.0f, 0.0f)), counter(p.counter),
          period(p.period)
    {
    }
    __m128 step() noexcept
    {
        __m128 const out = y;
        __m128 const nx = _mm_sub_ps(_mm_mul_ps(x, c), _mm_mul_ps(y, s));
        __m128 const ny = _mm_add_ps(_mm_mul_ps(x, s), _mm_mul_ps(y, c));
        x = nx;
        y = ny;
        if (counter++ > period) {
            counter = 0;
            __m128 const scale =
                _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y))));
            x = _mm_mul_ps(x, scale);
            y = _mm_mul_ps(y, scale);
        }
        return out;
    }
    void store(sinelfo_f& p, sinelfo_f& q) const noexcept
    {
        p.x = _mm_cvtss_f32(x);
        q.x = _mm_cvtss_f32(_mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
        p.y = _mm_cvtss_f32(y);
        q.y = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        p.counter = q.counter = counter;
    }
};

// std::clamp(v, -1, 1) in each lane, by its two comparisons: where both fail, v's own bits.
inline __m128 clamp_unit_lanes(__m128 v) noexcept
{
    __m128 const lo = _mm_set1_ps(-1.0f);
    __m128 const hi = _mm_set1_ps(1.0f);
    __m128 const below = _mm_cmplt_ps(v, lo);
    __m128 const above = _mm_cmplt_ps(hi, v);
    __m128 const upper = _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, v));
    return _mm_or_ps(_mm_and_ps(below, lo), _mm_andnot_ps(below, upper));
}

class fractalnoise_f {
public:
    static constexpr long default_length = 32768;

    // Allocates its table.
    void construct() { table.alloc(length, 1); remaining = 0; }
    void mute() noexcept
    {
        table.mute();
        remaining = 0;
    }
    float next() noexcept
    {
        if (remaining == 0) {
            refill();
            remaining = length;
        }
        float const v = table.L[length - remaining];
        --remaining;
        return v;
    }
    float const* values() const noexcept { return table.L; }
    // As srand(s) for the draws of the refills to come.
    void seed(unsigned s) noexcept { random.seed(s); }
    void refill() noexcept
    {
        float* t = table.L;
        long const n = length;
        t[0] = 0.0f;
        if (n < 2)
            return;
        float amp = static_cast<float>(2.0 * static_cast<double>(roughness * roughness) + 0.3);
        float const shrink = std::exp2(-roughness);
        // The draws of the whole refill, in their order, a batch at a time: exactly as many as the
        // levels take, so that the stream goes on where one draw per midpoint leaves it.
        long left = 0;
        for (long w = n;; w /= 2) {
            left += n / w;
            if (w <= 3)
                break;
        }
        constexpr unsigned batch = 256;
        std::int32_t drawn[batch];
        unsigned used = batch, held = batch;
        auto const draw = [&]() noexcept {
            if (used == held) {
                held = static_cast<unsigned>(std::min<long>(left, batch));
                random.fill(drawn, held);
                left -= held;
                used = 0;
            }
            return drawn[used++];
        };
        for (long w = n;; w /= 2) {
            for (long i = 0; i < n / w; ++i) {
                float const a = t[i * w];
                // (i + 1) w is at most n: modulo n it wraps only at n.
                long const next = (i + 1) * w;
                float const b = t[next == n ? 0 : next];
                auto const r = static_cast<float>(draw());
                double const v = static_cast<double>(a + b) * 0.5 +
                                 static_cast<double>(amp) * 0x1p-30 * (static_cast<double>(r) - 0x1p30);
                t[i * w + w / 2] = std::clamp(static_cast<float>(v), -1.0f, 1.0f);
            }
            amp *= shrink;
            if (w <= 3)
                break;
        }
    }

private:
    float roughness = 0.5f;
    long length = default_length;
    long remaining = 0;
    slot_f table;
    // Seeded by its owner (an effect seeds it in its reset from its context).
    qelm::rand_stream random;
};

} // namespace fv3
