#pragma once

// The line of the modulated blocks (`allpassm_f`, `combm_f`, `delaym_f`): one modulation size longer
// than its delay, so that the swing of the read never needs more than one wrap. The read trails the
// write by the delay size minus the modulation size plus q, q = modscale (m + 1) in 0 .. 2 modulation
// sizes, and interpolates between the two neighbouring samples with a first-order all-pass whose state
// is the last output.

#include "effects/dragonfly/fv3/line_memory.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

#include <emmintrin.h>

namespace fv3::detail {

// floor(q) as a whole number, for every q floor gives: truncation, one less where that rounded a
// negative fraction up. The same value as converting std::floor(q) (also LONG_MIN for NaN and
// infinities), without the library's round trip, which x86-64's baseline has no instruction for.
inline long floor_to_long(float q) noexcept
{
    long const t = static_cast<long>(q);
    return static_cast<float>(t) > q ? t - 1 : t;
}

// Where a modulation puts a line's read: k whole samples back from the read position, and the
// coefficient of the interpolating all-pass. It depends on the modulation and the line's modulation
// size alone, so lines of one size moved by one modulation share it.
struct read_offset {
    long k;
    float eta;
};

inline read_offset offset_of(float modscale, float m) noexcept
{
    float const q = static_cast<float>(static_cast<double>(modscale) * (static_cast<double>(m) + 1.0));
    long const k = floor_to_long(q);
    return {k, (1.0f - q) + static_cast<float>(k)};
}

// The least and the greatest whole-sample offset of a run's reads.
struct offset_range {
    long kmin = 0;
    long kmax = 0;
};

inline offset_range range_of(read_offset const* at, long n) noexcept
{
    if (n <= 0)
        return {};
    offset_range r{at[0].k, at[0].k};
    for (long i = 1; i < n; ++i) {
        r.kmin = std::min(r.kmin, at[i].k);
        r.kmax = std::max(r.kmax, at[i].k);
    }
    return r;
}

// at[i] = offset_of(modscale, sign x m[i]) for a run, four per instruction, and the run's range.
// Each lane makes the scalar's operations in its order: the double product and its rounding, then
// the truncation, which agrees with the scalar's wider one wherever q lies within +-2^31 (four
// frames with a q beyond, or not a number, take the scalar path).
inline offset_range fill_offsets(float modscale, float const* m, float sign, long n, read_offset* at) noexcept
{
    static_assert(sizeof(read_offset) == 16 && offsetof(read_offset, eta) == 8, "a whole number, then eta");
    if (n <= 0)
        return {};
    __m128 const s = _mm_set1_ps(sign);
    __m128d const scale = _mm_set1_pd(static_cast<double>(modscale));
    __m128d const one = _mm_set1_pd(1.0);
    __m128 const onef = _mm_set1_ps(1.0f);
    __m128 const limit = _mm_set1_ps(0x1p31f);
    __m128 const magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    long kmin = std::numeric_limits<long>::max(), kmax = std::numeric_limits<long>::min();
    __m128i kLow = _mm_set1_epi32(std::numeric_limits<int>::max());
    __m128i kHigh = _mm_set1_epi32(std::numeric_limits<int>::min());
    bool vector_frames = false;
    long const whole = n & ~3L;
    long i = 0;
    for (; i < whole; i += 4) {
        __m128 const v = _mm_mul_ps(s, _mm_loadu_ps(m + i));
        __m128d const lo = _mm_mul_pd(scale, _mm_add_pd(_mm_cvtps_pd(v), one));
        __m128d const hi = _mm_mul_pd(scale, _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), one));
        __m128 const q = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(q, magnitude), limit)) != 0xf) {
            for (long j = i; j < i + 4; ++j) {
                at[j] = offset_of(modscale, sign * m[j]);
                kmin = std::min(kmin, at[j].k);
                kmax = std::max(kmax, at[j].k);
            }
            continue;
        }
        __m128i const t = _mm_cvttps_epi32(q);
        __m128i const k = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), q)));
        __m128i const eta = _mm_castps_si128(_mm_add_ps(_mm_sub_ps(onef, q), _mm_cvtepi32_ps(k)));
        // Each offset as its whole number widened to 64 bits, then its coefficient (what follows
        // that fills the struct's padding).
        __m128i const high_words = _mm_srai_epi32(k, 31);
        __m128i const k01 = _mm_unpacklo_epi32(k, high_words);
        __m128i const k23 = _mm_unpackhi_epi32(k, high_words);
        auto* const to = reinterpret_cast<__m128i*>(at + i);
        _mm_storeu_si128(to, _mm_unpacklo_epi64(k01, eta));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi64(k01, _mm_unpacklo_epi32(eta, eta)));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi64(k23, _mm_unpackhi_epi64(eta, eta)));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi64(k23, _mm_unpackhi_epi32(eta, eta)));
        __m128i const below = _mm_cmplt_epi32(k, kLow);
        kLow = _mm_or_si128(_mm_and_si128(below, k), _mm_andnot_si128(below, kLow));
        __m128i const above = _mm_cmpgt_epi32(k, kHigh);
        kHigh = _mm_or_si128(_mm_and_si128(above, k), _mm_andnot_si128(above, kHigh));
        vector_frames = true;
    }
    if (vector_frames) {
        // The vector frames' range, four lanes wide until here.
        alignas(16) int los[4], his[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(los), kLow);
        _mm_store_si128(reinterpret_cast<__m128i*>(his), kHigh);
        for (int j = 0; j < 4; ++j) {
            kmin = std::min(kmin, static_cast<long>(los[j]));
            kmax = std::max(kmax, static_cast<long>(his[j]));
        }
    }
    for (; i < n; ++i) {
        at[i] = offset_of(modscale, sign * m[i]);
        kmin = std::min(kmin, at[i].k);
        kmax = std::max(kmax, at[i].k);
    }
    return {kmin, kmax};
}

// The offsets of a run of modulations `sign` x m[i] for the modulation size they were last worked out
// for: a chain of lines of one size moved by one modulation works them out once.
template <long Capacity>
class offset_run {
public:
    read_offset const* offsets(float modscale, float const* m, float sign, long n) noexcept
    {
        if (!(filled && modscale == filled_for)) {
            k = fill_offsets(modscale, m, sign, n, at);
            filled = true;
            filled_for = modscale;
        }
        return at;
    }
    // The whole-sample range of the run last worked out.
    offset_range range() const noexcept { return k; }

private:
    bool filled = false;
    float filled_for = 0.0f;
    offset_range k;
    read_offset at[Capacity];
};

// Offset runs for up to Slots different pairs of modulation run and modulation size, each worked out
// on its first use: lines that share a pair share its run.
template <long Capacity, int Slots>
class offset_table {
public:
    read_offset const* offsets(float modscale, float const* m, float sign, long n) noexcept
    {
        for (int e = 0; e < used; ++e)
            if (slot[e].m == m && slot[e].sign == sign && slot[e].modscale == modscale)
                return slot[e].at;
        // Owners ask for at most Slots pairs; past that the last slot is refilled, which only an owner
        // done with its earlier run may allow.
        entry& e = slot[used < Slots ? used++ : Slots - 1];
        e.m = m;
        e.sign = sign;
        e.modscale = modscale;
        e.k = fill_offsets(modscale, m, sign, n, e.at);
        return e.at;
    }
    // The whole-sample range of a run this table gave.
    offset_range range(read_offset const* at) const noexcept
    {
        for (int e = 0; e < used; ++e)
            if (slot[e].at == at)
                return slot[e].k;
        return {};
    }

private:
    struct entry {
        float const* m;
        float sign;
        float modscale;
        offset_range k;
        read_offset at[Capacity];
    };
    int used = 0;
    entry slot[Slots];
};

class modulated_line {
public:
    modulated_line() = default;
    modulated_line(modulated_line const&) = delete;
    modulated_line& operator=(modulated_line const&) = delete;
    ~modulated_line() { release_line(buffer); }

    // Nothing for a size of 0 or less; otherwise a cleared line of size + the modulation size (clamped
    // to 0 .. size), in the memory the line has when it fits, else allocated before the old one is
    // released. Returns the clamped modulation size.
    long setsize(long n, long modulation, char const* failure_format)
    {
        if (n <= 0)
            return modulationsize;
        long const m = std::clamp(modulation, 0L, n);
        if (n + m > capacity) {
            float* fresh = zeroed_line(n + m, failure_format, n + m);
            release_line(buffer);
            buffer = fresh;
            capacity = n + m;
        } else {
            std::fill_n(buffer, n + m, 0.0f);
        }
        size = n + m;
        readidx = 2 * m;
        writeidx = 0;
        lastout = 0.0f;
        modulationsize = m;
        modscale = static_cast<float>(m);
        return m;
    }
    // Memory for what setsize(n, modulation) needs, the line's contents kept.
    void reserve(long n, long modulation, char const* failure_format)
    {
        if (n > 0)
            fit_line(buffer, capacity, size, n + std::clamp(modulation, 0L, n), failure_format);
    }
    // Keeps the read position and the modulation size (and the memory, for the next size).
    void free() noexcept
    {
        if (buffer == nullptr || size == 0)
            return;
        size = 0;
        writeidx = 0;
        lastout = 0.0f;
    }
    bool mute() noexcept
    {
        if (buffer == nullptr || size == 0)
            return false;
        std::fill_n(buffer, size, 0.0f);
        writeidx = 0;
        lastout = 0.0f;
        readidx = 2 * modulationsize;
        return true;
    }

    long getsize() const noexcept { return size; }
    long getmodulationsize() const noexcept { return modulationsize; }
    float output() const noexcept { return lastout; }

    float getmodscale() const noexcept { return modscale; }

    float read(float m) noexcept { return read(offset_of(modscale, m)); }
    float read(read_offset at) noexcept
    {
        lastout = interpolate(buffer, size, readidx, at, lastout);
        if (++readidx >= size)
            readidx = 0;
        return lastout;
    }
    void write(float w) noexcept
    {
        buffer[writeidx] = w;
        if (++writeidx >= size)
            writeidx = 0;
    }
    // n reads, each followed by a write of step(i, value read), as n calls of read and write make
    // them; the positions and the interpolator's state stay in registers, which the calls' stores
    // to the line would otherwise force back to memory every sample.
    template <class Step>
    void run(read_offset const* at, long n, Step&& step) noexcept
    {
        float* const b = buffer;
        long const s = size;
        long r = readidx;
        long w = writeidx;
        float last = lastout;
        for (long i = 0; i < n; ++i) {
            last = interpolate(b, s, r, at[i], last);
            if (++r >= s)
                r = 0;
            b[w] = step(i, last);
            if (++w >= s)
                w = 0;
        }
        readidx = r;
        writeidx = w;
        lastout = last;
    }

    // n reads, as n calls of read make them, the value of read i stored at out[i * stride].
    void read_run(read_offset const* at, long n, float* out, long stride) noexcept
    {
        float const* const b = buffer;
        long const s = size;
        long r = readidx;
        float last = lastout;
        for (long i = 0; i < n; ++i) {
            last = interpolate(b, s, r, at[i], last);
            if (++r >= s)
                r = 0;
            out[i * stride] = last;
        }
        readidx = r;
        lastout = last;
    }
    // read_run on four lines at once, the value of line q's read i stored at out[i * stride + q]: the
    // four interpolators' chains, each serial from read to read, overlap.
    static void read_run_four(modulated_line* const* lines, read_offset const* const* at, long n, float* out,
                              long stride) noexcept
    {
        float const* b[4];
        long s[4], r[4];
        float last[4];
        for (int q = 0; q < 4; ++q) {
            b[q] = lines[q]->buffer;
            s[q] = lines[q]->size;
            r[q] = lines[q]->readidx;
            last[q] = lines[q]->lastout;
        }
        for (long i = 0; i < n; ++i) {
            for (int q = 0; q < 4; ++q) {
                last[q] = interpolate(b[q], s[q], r[q], at[q][i], last[q]);
                if (++r[q] >= s[q])
                    r[q] = 0;
                out[i * stride + q] = last[q];
            }
        }
        for (int q = 0; q < 4; ++q) {
            lines[q]->readidx = r[q];
            lines[q]->lastout = last[q];
        }
    }
    // n writes of x[i] x gain, as n calls of write make them.
    void write_run(float const* x, float gain, long n) noexcept
    {
        // A line of no samples keeps nothing.
        if (size <= 0)
            return;
        // Stretches up to the line's end, four samples per instruction.
        __m128 const g = _mm_set1_ps(gain);
        for (long i = 0; i < n;) {
            long const len = std::min(n - i, size - writeidx);
            float* const to = buffer + writeidx;
            float const* const from = x + i;
            long j = 0;
            for (; j + 4 <= len; j += 4)
                _mm_storeu_ps(to + j, _mm_mul_ps(_mm_loadu_ps(from + j), g));
            for (; j < len; ++j)
                to[j] = from[j] * gain;
            i += len;
            writeidx += len;
            if (writeidx >= size)
                writeidx = 0;
        }
    }
    // The positions and the interpolator's state copied out for a loop that runs the line frame by
    // frame beside other blocks (see delay_f::cursor); reads and writes as read and write make them.
    struct cursor {
        float* buffer;
        long size;
        long readidx;
        long writeidx;
        float last;

        float read(read_offset at) noexcept
        {
            last = interpolate(buffer, size, readidx, at, last);
            if (++readidx >= size)
                readidx = 0;
            return last;
        }
        void write(float w) noexcept
        {
            buffer[writeidx] = w;
            if (++writeidx >= size)
                writeidx = 0;
        }
    };
    cursor hold() const noexcept { return {buffer, size, readidx, writeidx, lastout}; }
    void release(cursor const& c) noexcept
    {
        readidx = c.readidx;
        writeidx = c.writeidx;
        lastout = c.last;
    }

    // Whether the next n reads, at offsets of k whole samples within [kmin, kmax], reach none of the
    // places the n writes between them fill: the reads of a run can then all come before its writes.
    // Read i reaches places (readidx - writeidx) + i - k and one before it, counted from the write
    // position; the writes before it took places 0 to i - 1.
    bool reads_clear_of_writes(long kmin, long kmax, long n) const noexcept
    {
        if (size == 0 || kmin <= -size || kmax >= size)
            return false;
        long d = readidx - writeidx;
        if (d < 0)
            d += size;
        return kmax <= d - 1 && kmin >= d + n - size;
    }

    // Whether the next n reads may all be made before the run's writes (read_lines, then write_run):
    // reads_clear_of_writes, and a read position that keeps one distance to the write position, which
    // a fresh line whose modulation size is its whole length does not (it reads at its end first).
    bool reads_ahead_clear(offset_range k, long n) const noexcept
    {
        return readidx < size && reads_clear_of_writes(k.kmin, k.kmax, n);
    }
    // n reads of each of Count lines (reads_ahead_clear for each), as n calls of read make them, line
    // q's read i at out[q][i]. Without writes between them the lines' interpolators, each a chain
    // from read to read, overlap; stretches that need no wrap take their places straight from the
    // offsets.
    template <int Count>
    static void read_lines(modulated_line* const (&lines)[Count], read_offset const* const (&at)[Count],
                           offset_range const (&k)[Count], long n, float* const (&out)[Count]) noexcept
    {
        float const* b[Count];
        long s[Count], r[Count];
        float last[Count];
        for (int q = 0; q < Count; ++q) {
            b[q] = lines[q]->buffer;
            s[q] = lines[q]->size;
            r[q] = lines[q]->readidx;
            last[q] = lines[q]->lastout;
        }
        for (long i = 0; i < n;) {
            stretch t[Count];
            bool direct = true;
            long e = n;
            for (int q = 0; q < Count; ++q) {
                t[q] = lines[q]->stretch_at(r[q], 0, i, k[q]);
                direct = direct && t[q].direct;
                e = std::min(e, i + t[q].length);
            }
            if (direct) {
                for (long j = i; j < e; ++j)
                    for (int q = 0; q < Count; ++q) {
                        long const p = t[q].read + j - at[q][j].k;
                        last[q] = (b[q][p] - last[q]) * at[q][j].eta + b[q][p - 1];
                        out[q][j] = last[q];
                    }
                for (int q = 0; q < Count; ++q)
                    r[q] = wrapped(r[q] + (e - i), s[q]);
            } else {
                for (long j = i; j < e; ++j)
                    for (int q = 0; q < Count; ++q) {
                        last[q] = interpolate(b[q], s[q], r[q], at[q][j], last[q]);
                        if (++r[q] >= s[q])
                            r[q] = 0;
                        out[q][j] = last[q];
                    }
            }
            i = e;
        }
        for (int q = 0; q < Count; ++q) {
            lines[q]->readidx = r[q];
            lines[q]->lastout = last[q];
        }
    }
    // n writes of w[i], as n calls of write make them.
    void write_run(float const* w, long n) noexcept
    {
        for (long i = 0; i < n;) {
            long const len = std::min(n - i, size - writeidx);
            copy_short(w + i, len, buffer + writeidx);
            i += len;
            writeidx += len;
            if (writeidx >= size)
                writeidx = 0;
        }
    }

    // run() on two lines at once, sample by sample: the interpolators' chains, one per line, then
    // overlap instead of following one another.
    template <class StepA, class StepB>
    static void run_pair(modulated_line& a, read_offset const* atA, StepA&& stepA, modulated_line& b,
                         read_offset const* atB, StepB&& stepB, long n) noexcept
    {
        run_pair(a, atA, range_of(atA, n), stepA, b, atB, range_of(atB, n), stepB, n);
    }
    // The same with the whole-sample range of each line's offsets given. Where neither line's reads
    // nor writes wrap round its end over a stretch of frames, the stretch takes each place straight
    // from the frame's offset, without the per-frame checks.
    template <class StepA, class StepB>
    static void run_pair(modulated_line& a, read_offset const* atA, offset_range kA, StepA&& stepA,
                         modulated_line& b, read_offset const* atB, offset_range kB, StepB&& stepB, long n) noexcept
    {
        float* const ba = a.buffer;
        float* const bb = b.buffer;
        long const sa = a.size;
        long const sb = b.size;
        long ra = a.readidx, wa = a.writeidx;
        long rb = b.readidx, wb = b.writeidx;
        float lastA = a.lastout;
        float lastB = b.lastout;
        for (long i = 0; i < n;) {
            stretch const ta = a.stretch_at(ra, wa, i, kA);
            stretch const tb = b.stretch_at(rb, wb, i, kB);
            long const e = std::min(n, i + std::min(ta.length, tb.length));
            if (ta.direct && tb.direct) {
                for (long j = i; j < e; ++j) {
                    long const pa = ta.read + j - atA[j].k;
                    long const pb = tb.read + j - atB[j].k;
                    lastA = (ba[pa] - lastA) * atA[j].eta + ba[pa - 1];
                    lastB = (bb[pb] - lastB) * atB[j].eta + bb[pb - 1];
                    ba[ta.write + j] = stepA(j, lastA);
                    bb[tb.write + j] = stepB(j, lastB);
                }
                ra = wrapped(ra + (e - i), sa);
                wa = wrapped(wa + (e - i), sa);
                rb = wrapped(rb + (e - i), sb);
                wb = wrapped(wb + (e - i), sb);
            } else {
                for (long j = i; j < e; ++j) {
                    lastA = interpolate(ba, sa, ra, atA[j], lastA);
                    lastB = interpolate(bb, sb, rb, atB[j], lastB);
                    if (++ra >= sa)
                        ra = 0;
                    if (++rb >= sb)
                        rb = 0;
                    ba[wa] = stepA(j, lastA);
                    bb[wb] = stepB(j, lastB);
                    if (++wa >= sa)
                        wa = 0;
                    if (++wb >= sb)
                        wb = 0;
                }
            }
            i = e;
        }
        a.readidx = ra;
        a.writeidx = wa;
        a.lastout = lastA;
        b.readidx = rb;
        b.writeidx = wb;
        b.lastout = lastB;
    }

    // One line of a group that run_two_pairs runs: the line, its offsets and their range, and the
    // step that gives each frame's write from the frame's read.
    template <class Step>
    struct part {
        modulated_line& line;
        read_offset const* at;
        offset_range k;
        Step& step;
    };
    // run_pair on two pairs at once. Lagging, the second pair runs each frame one frame after the first,
    // so that it may take the first pair's output of that frame: frame j of the second runs beside
    // frame j + 1 of the first. Four interpolators' chains then overlap.
    template <bool Lagging, class S1, class S2, class S3, class S4>
    static void run_two_pairs(part<S1> a1, part<S2> b1, part<S3> a2, part<S4> b2, long n) noexcept
    {
        if (n <= 0)
            return;
        lane q1{a1.line}, q2{b1.line}, q3{a2.line}, q4{b2.line};
        constexpr long lag = Lagging ? 1 : 0;
        long i = 0;
        if constexpr (Lagging) {
            q1.plain(a1.at, 0, a1.step);
            q2.plain(b1.at, 0, b1.step);
            i = 1;
        }
        while (i < n) {
            stretch const t1 = a1.line.stretch_at(q1.r, q1.w, i, a1.k);
            stretch const t2 = b1.line.stretch_at(q2.r, q2.w, i, b1.k);
            stretch const t3 = a2.line.stretch_at(q3.r, q3.w, i - lag, a2.k);
            stretch const t4 = b2.line.stretch_at(q4.r, q4.w, i - lag, b2.k);
            long const e = std::min(n, i + std::min(std::min(t1.length, t2.length), std::min(t3.length, t4.length)));
            if (t1.direct && t2.direct && t3.direct && t4.direct) {
                for (long j = i; j < e; ++j) {
                    long const f = j - lag;
                    long const p1 = t1.read + j - a1.at[j].k;
                    long const p2 = t2.read + j - b1.at[j].k;
                    long const p3 = t3.read + f - a2.at[f].k;
                    long const p4 = t4.read + f - b2.at[f].k;
                    q1.last = (q1.b[p1] - q1.last) * a1.at[j].eta + q1.b[p1 - 1];
                    q2.last = (q2.b[p2] - q2.last) * b1.at[j].eta + q2.b[p2 - 1];
                    q3.last = (q3.b[p3] - q3.last) * a2.at[f].eta + q3.b[p3 - 1];
                    q4.last = (q4.b[p4] - q4.last) * b2.at[f].eta + q4.b[p4 - 1];
                    q1.b[t1.write + j] = a1.step(j, q1.last);
                    q2.b[t2.write + j] = b1.step(j, q2.last);
                    q3.b[t3.write + f] = a2.step(f, q3.last);
                    q4.b[t4.write + f] = b2.step(f, q4.last);
                }
                for (lane* q : {&q1, &q2, &q3, &q4})
                    q->skip(e - i);
            } else {
                for (long j = i; j < e; ++j) {
                    q1.plain(a1.at, j, a1.step);
                    q2.plain(b1.at, j, b1.step);
                    q3.plain(a2.at, j - lag, a2.step);
                    q4.plain(b2.at, j - lag, b2.step);
                }
            }
            i = e;
        }
        if constexpr (Lagging) {
            q3.plain(a2.at, n - 1, a2.step);
            q4.plain(b2.at, n - 1, b2.step);
        }
        for (lane* q : {&q1, &q2, &q3, &q4})
            q->put_back();
    }

private:
    // A line's positions and interpolator state while a group of lines runs.
    struct lane {
        modulated_line& line;
        float* b = line.buffer;
        long s = line.size;
        long r = line.readidx;
        long w = line.writeidx;
        float last = line.lastout;

        template <class Step>
        void plain(read_offset const* at, long j, Step& step) noexcept
        {
            last = interpolate(b, s, r, at[j], last);
            if (++r >= s)
                r = 0;
            b[w] = step(j, last);
            if (++w >= s)
                w = 0;
        }
        void skip(long frames) noexcept
        {
            r = wrapped(r + frames, s);
            w = wrapped(w + frames, s);
        }
        void put_back() noexcept
        {
            line.readidx = r;
            line.writeidx = w;
            line.lastout = last;
        }
    };

    // A stretch of frames from frame i on, `length` long. In a direct one frame j reads places
    // read + j - k and the one before, and writes place write + j, all inside the line; any other
    // runs the per-frame arithmetic.
    struct stretch {
        bool direct;
        long length;
        long read;
        long write;
    };
    // The stretch that starts at frame i, with the read at r and the write at w, for reads whose whole
    // samples stay within k. A read's place is r - k reduced into the line, so that with
    // v = r - kmax - 1 reduced into the line, r' - k lies in v + 1 .. v + 1 + (kmax - kmin) frame by
    // frame on (r' the read position of the frame, counted on without reduction): inside 1 .. size - 1
    // while that upper end stays below the size. After v meets the size, the next stretch starts there.
    stretch stretch_at(long r, long w, long i, offset_range k) const noexcept
    {
        long const s = size;
        // Offsets of a line's whole length or more wrap more than once.
        if (k.kmin <= -s || k.kmax >= s)
            return {false, std::numeric_limits<long>::max() / 2, 0, 0};
        // A read position at the size (a fresh line whose modulation size is its whole length) moves
        // to 0, not on by one.
        if (r >= s || w >= s)
            return {false, 1, 0, 0};
        long v = r - k.kmax - 1;
        if (v < 0)
            v += s;
        else if (v >= s)
            v -= s;
        long const spare = s - 2 - (k.kmax - k.kmin) - v;
        if (spare < 0)
            return {false, s - v, 0, 0};
        return {true, std::min(spare + 1, s - w), v + k.kmax + 1 - i, w - i};
    }
    static long wrapped(long p, long s) noexcept { return p >= s ? p - s : p; }

    static float interpolate(float const* b, long s, long r, read_offset at, float last) noexcept
    {
        long p = r - at.k;
        // A modulation beyond -1 reads ahead of the read position: wrap at the far end too.
        if (p < 0)
            p += s;
        else if (p >= s)
            p -= s;
        long const before = p < 1 ? p - 1 + s : p - 1;
        return (b[p] - last) * at.eta + b[before];
    }

    float* buffer = nullptr;
    float lastout = 0.0f;
    float modscale = 0.0f;
    long size = 0;
    long capacity = 0;
    long readidx = 0;
    long writeidx = 0;
    long modulationsize = 0;
};

} // namespace fv3::detail
