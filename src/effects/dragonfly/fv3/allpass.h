#pragma once

// The all-pass blocks of the reverb library: the Schroeder all-pass `allpass_f`, the modulated
// `allpassm_f`, and the nested `allpass2_f` (two stages) and `allpass3_f` (three stages, the innermost
// modulated with linear interpolation).

#include "effects/dragonfly/fv3/line_memory.h"
#include "effects/dragonfly/fv3/modulated_line.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace fv3 {

class allpass_f {
public:
    // Carries over what the old line would still put out (each sample scaled by 1 - feedback^2).
    void setsize(long size);
    // Memory for a line of `size` ahead (allocates).
    void reserve(long size) { line.reserve(size, "allpass::reserve(%ld) bad_alloc\n"); }
    long getsize() const noexcept { return line.size; }
    void free() noexcept { line.free(); }
    void mute() noexcept { line.mute(); }
    void setfeedback(float value) noexcept { feedback = value; }
    float getfeedback() const noexcept { return feedback; }
    void setdecay(float value) noexcept { decay = value; }
    float getdecay() const noexcept { return decay; }
    // The line's content counted back from the position (tap 1: the sample written last).
    float tap(long k) const noexcept { return line.tap(k); }

    float process(float x) noexcept
    {
        float& slot = line.buffer[line.index];
        float const z = slot;
        float const w = feedback * z + x;
        slot = w;
        line.advance();
        return z - feedback * w;
    }
    // process(x[i]) over a run in place, the position held in a register.
    void process_run(float* x, long n) noexcept
    {
        float* const b = line.buffer;
        long const s = line.size;
        long at = line.index;
        float const g = feedback;
        for (long i = 0; i < n; ++i) {
            float const z = b[at];
            float const w = g * z + x[i];
            b[at] = w;
            if (++at >= s)
                at = 0;
            x[i] = z - g * w;
        }
        line.index = at;
    }
    // process_run on two all-passes at once (two different ones): their chains overlap.
    static void process_run_pair(allpass_f& a, float* xa, allpass_f& b, float* xb, long n) noexcept
    {
        float* const ba = a.line.buffer;
        float* const bb = b.line.buffer;
        long const sa = a.line.size;
        long const sb = b.line.size;
        long ia = a.line.index;
        long ib = b.line.index;
        float const ga = a.feedback;
        float const gb = b.feedback;
        for (long i = 0; i < n; ++i) {
            float const za = ba[ia];
            float const zb = bb[ib];
            float const wa = ga * za + xa[i];
            float const wb = gb * zb + xb[i];
            ba[ia] = wa;
            bb[ib] = wb;
            if (++ia >= sa)
                ia = 0;
            if (++ib >= sb)
                ib = 0;
            xa[i] = za - ga * wa;
            xb[i] = zb - gb * wb;
        }
        a.line.index = ia;
        b.line.index = ib;
    }
    // process_run where the line is at least as long as the run: every read then takes a sample from
    // before the run, each place is read once and written once, and the frames run side by side, four
    // per instruction.
    void process_run_long(float* x, long n) noexcept
    {
        __m128 const g = _mm_set1_ps(feedback);
        float const gs = feedback;
        for (long i = 0; i < n;) {
            long const len = std::min(n - i, line.size - line.index);
            float* const b = line.buffer + line.index;
            float* const y = x + i;
            long j = 0;
            for (; j + 4 <= len; j += 4) {
                __m128 const z = _mm_loadu_ps(b + j);
                __m128 const w = _mm_add_ps(_mm_mul_ps(g, z), _mm_loadu_ps(y + j));
                _mm_storeu_ps(b + j, w);
                _mm_storeu_ps(y + j, _mm_sub_ps(z, _mm_mul_ps(g, w)));
            }
            for (; j < len; ++j) {
                float const z = b[j];
                float const w = gs * z + y[j];
                b[j] = w;
                y[j] = z - gs * w;
            }
            i += len;
            line.index += len;
            if (line.index >= line.size)
                line.index = 0;
        }
    }

    // The same line with a direct path of gain -1.
    float process_minus_input(float x) noexcept
    {
        float& slot = line.buffer[line.index];
        float const z = slot;
        slot = feedback * z + x;
        line.advance();
        return z - x;
    }

private:
    float feedback = 0.0f;
    float decay = 1.0f;
    detail::single_line line;
};

class allpassm_f {
public:
    void setsize(long size, long modulationsize) { line.setsize(size, modulationsize, "allpassm::setsize(%ld) bad_alloc\n"); }
    void setsize(long size) { setsize(size, 0); }
    void reserve(long size, long modulationsize) { line.reserve(size, modulationsize, "allpassm::reserve(%ld) bad_alloc\n"); }
    long getsize() const noexcept { return line.getsize(); }
    long getdelaysize() const noexcept { return line.getsize() - line.getmodulationsize(); }
    long getmodulationsize() const noexcept { return line.getmodulationsize(); }
    void free() noexcept { line.free(); }
    void mute() noexcept
    {
        if (line.mute())
            curfeedback = feedback;
    }
    void setfeedback(float g) noexcept { feedback = curfeedback = g; }
    float getfeedback() const noexcept { return feedback; }
    void setdecay(float value) noexcept { decay = value; }
    float getdecay() const noexcept { return decay; }
    // The coefficient of a first-order all-pass with 90 degrees of phase at fq; the running one stays.
    void set_90degfq(float fq, float fs) noexcept;

    // Owners that modulate the coefficient write it here before each sample.
    float curfeedback = 0.0f;

    float process(float x, float m) noexcept { return process(x, detail::offset_of(line.getmodscale(), m)); }
    // The same with the read offset of m worked out ahead.
    float process(float x, detail::read_offset at) noexcept
    {
        if (line.getsize() == 0)
            return x;
        float const z = line.read(at);
        float const w = z * curfeedback + x;
        line.write(w);
        return decay * z - curfeedback * w;
    }

    // The line and the feedback copied out for a loop that runs the all-pass frame by frame beside
    // other blocks (see delay_f::cursor); process(x, at, g) is process(x, at) at a running feedback g.
    struct cursor {
        detail::modulated_line::cursor line;
        float decay;
        float feedback;

        float process(float x, detail::read_offset at, float g) noexcept
        {
            feedback = g;
            if (line.size == 0)
                return x;
            float const z = line.read(at);
            float const w = z * g + x;
            line.write(w);
            return decay * z - g * w;
        }
        // The same with the read z made ahead (read_ahead).
        float process_read(float x, float z, float g) noexcept
        {
            feedback = g;
            float const w = z * g + x;
            line.write(w);
            return decay * z - g * w;
        }
    };
    cursor hold() const noexcept { return {line.hold(), decay, curfeedback}; }
    void release(cursor const& c) noexcept
    {
        line.release(c.line);
        curfeedback = c.feedback;
    }

    // The modulation size that the read offsets of process_run must be worked out for.
    float getmodscale() const noexcept { return line.getmodscale(); }
    // process(x[i], m_i) over a run in place, the offsets of the m_i given, at the running feedback.
    void process_run(float* x, detail::read_offset const* at, long n) noexcept
    {
        float const g = curfeedback;
        process_run(x, at, n, [g](long) { return g; });
    }
    // The same with the feedback of each sample from `feedback(i)`, as an owner that writes it
    // before each sample would; the last one stays running.
    template <class Feedback>
    void process_run(float* x, detail::read_offset const* at, long n, Feedback&& feedback) noexcept
    {
        if (n <= 0)
            return;
        if (line.getsize() != 0) {
            float const d = decay;
            line.run(at, n, [x, d, &feedback](long i, float z) {
                float const g = feedback(i);
                float const w = z * g + x[i];
                x[i] = d * z - g * w;
                return w;
            });
        }
        curfeedback = feedback(n - 1);
    }

    // process_run on two all-passes at once (two different ones), each with its own run: their
    // chains overlap. The feedback of each sample from `feedbackA(i)` and `feedbackB(i)`.
    template <class FeedbackA, class FeedbackB>
    static void process_run_pair(allpassm_f& a, float* xa, detail::read_offset const* atA, FeedbackA&& feedbackA,
                                 allpassm_f& b, float* xb, detail::read_offset const* atB, FeedbackB&& feedbackB,
                                 long n) noexcept
    {
        process_run_pair(a, xa, atA, detail::range_of(atA, n), feedbackA, b, xb, atB, detail::range_of(atB, n),
                         feedbackB, n);
    }
    // The same with the whole-sample range of each one's offsets given.
    template <class FeedbackA, class FeedbackB>
    static void process_run_pair(allpassm_f& a, float* xa, detail::read_offset const* atA, detail::offset_range kA,
                                 FeedbackA&& feedbackA, allpassm_f& b, float* xb, detail::read_offset const* atB,
                                 detail::offset_range kB, FeedbackB&& feedbackB, long n) noexcept
    {
        if (a.line.getsize() == 0 || b.line.getsize() == 0) {
            a.process_run(xa, atA, n, feedbackA);
            b.process_run(xb, atB, n, feedbackB);
            return;
        }
        if (n <= 0)
            return;
        float const da = a.decay;
        float const db = b.decay;
        detail::modulated_line::run_pair(
            a.line, atA, kA,
            [xa, da, &feedbackA](long i, float z) {
                float const g = feedbackA(i);
                float const w = z * g + xa[i];
                xa[i] = da * z - g * w;
                return w;
            },
            b.line, atB, kB,
            [xb, db, &feedbackB](long i, float z) {
                float const g = feedbackB(i);
                float const w = z * g + xb[i];
                xb[i] = db * z - g * w;
                return w;
            },
            n);
        a.curfeedback = feedbackA(n - 1);
        b.curfeedback = feedbackB(n - 1);
    }
    // Whether process_run's reads over n frames, at offsets within k, may be made ahead of its writes.
    bool reads_ahead_clear(detail::offset_range k, long n) const noexcept { return line.reads_ahead_clear(k, n); }
    // The reads of process_run on Count all-passes (each reads_ahead_clear), all-pass q's read i at
    // z[q][i]; process_read_run then finishes each.
    template <int Count>
    static void read_ahead(allpassm_f* const (&blocks)[Count], detail::read_offset const* const (&at)[Count],
                           detail::offset_range const (&k)[Count], long n, float* const (&z)[Count]) noexcept
    {
        detail::modulated_line* lines[Count];
        for (int q = 0; q < Count; ++q)
            lines[q] = &blocks[q]->line;
        detail::modulated_line::read_lines(lines, at, k, n, z);
    }
    // The rest of process_run(x, at, n, feedback) once its reads were made ahead, z[i] being read i:
    // what each frame gives and writes follows from its read and its input alone, so the frames run
    // side by side.
    template <class Feedback>
    void process_read_run(float const* z, float* x, long n, Feedback&& feedback) noexcept
    {
        if (n <= 0)
            return;
        constexpr long chunk = 64;
        __m128 const d = _mm_set1_ps(decay);
        for (long at = 0; at < n; at += chunk) {
            long const m = std::min(chunk, n - at);
            alignas(16) float g[chunk + 3];
            alignas(16) float w[chunk + 3];
            for (long i = 0; i < m; ++i)
                g[i] = feedback(at + i);
            long i = 0;
            for (; i + 4 <= m; i += 4) {
                __m128 const gi = _mm_load_ps(g + i);
                __m128 const zi = _mm_loadu_ps(z + at + i);
                __m128 const wi = _mm_add_ps(_mm_mul_ps(zi, gi), _mm_loadu_ps(x + at + i));
                _mm_store_ps(w + i, wi);
                _mm_storeu_ps(x + at + i, _mm_sub_ps(_mm_mul_ps(d, zi), _mm_mul_ps(gi, wi)));
            }
            for (; i < m; ++i) {
                float const zi = z[at + i];
                w[i] = zi * g[i] + x[at + i];
                x[at + i] = decay * zi - g[i] * w[i];
            }
            line.write_run(w, m);
        }
        curfeedback = feedback(n - 1);
    }

    // One all-pass of a group that process_run_two_pairs runs: the block, its samples (in place), its
    // offsets and their range, and its feedback frame by frame.
    template <class Feedback>
    struct run_part {
        allpassm_f& block;
        float* x;
        detail::read_offset const* at;
        detail::offset_range k;
        Feedback feedback;
    };
    // process_run_pair on two pairs at once. Lagging, the second pair takes what the first gives:
    // a chain of four stages, or of two stages side by side, each frame passing the first pair before
    // the second.
    template <bool Lagging, class F1, class F2, class F3, class F4>
    static void process_run_two_pairs(run_part<F1> a1, run_part<F2> b1, run_part<F3> a2, run_part<F4> b2,
                                      long n) noexcept
    {
        if (n <= 0)
            return;
        if (a1.block.line.getsize() == 0 || b1.block.line.getsize() == 0 || a2.block.line.getsize() == 0 ||
            b2.block.line.getsize() == 0) {
            process_run_pair(a1.block, a1.x, a1.at, a1.k, a1.feedback, b1.block, b1.x, b1.at, b1.k, b1.feedback, n);
            process_run_pair(a2.block, a2.x, a2.at, a2.k, a2.feedback, b2.block, b2.x, b2.at, b2.k, b2.feedback, n);
            return;
        }
        auto const step_of = [](auto& p) {
            return [x = p.x, d = p.block.decay, &feedback = p.feedback](long i, float z) {
                float const g = feedback(i);
                float const w = z * g + x[i];
                x[i] = d * z - g * w;
                return w;
            };
        };
        auto s1 = step_of(a1);
        auto s2 = step_of(b1);
        auto s3 = step_of(a2);
        auto s4 = step_of(b2);
        using line = detail::modulated_line;
        line::run_two_pairs<Lagging>(line::part<decltype(s1)>{a1.block.line, a1.at, a1.k, s1},
                                     line::part<decltype(s2)>{b1.block.line, b1.at, b1.k, s2},
                                     line::part<decltype(s3)>{a2.block.line, a2.at, a2.k, s3},
                                     line::part<decltype(s4)>{b2.block.line, b2.at, b2.k, s4}, n);
        a1.block.curfeedback = a1.feedback(n - 1);
        b1.block.curfeedback = b1.feedback(n - 1);
        a2.block.curfeedback = a2.feedback(n - 1);
        b2.block.curfeedback = b2.feedback(n - 1);
    }

    // The same at each one's running feedback.
    static void process_run_pair(allpassm_f& a, float* xa, detail::read_offset const* atA, allpassm_f& b, float* xb,
                                 detail::read_offset const* atB, long n) noexcept
    {
        process_run_pair(a, xa, atA, detail::range_of(atA, n), b, xb, atB, detail::range_of(atB, n), n);
    }
    static void process_run_pair(allpassm_f& a, float* xa, detail::read_offset const* atA, detail::offset_range kA,
                                 allpassm_f& b, float* xb, detail::read_offset const* atB, detail::offset_range kB,
                                 long n) noexcept
    {
        float const ga = a.curfeedback;
        float const gb = b.curfeedback;
        process_run_pair(a, xa, atA, kA, [ga](long) { return ga; }, b, xb, atB, kB, [gb](long) { return gb; }, n);
    }

private:
    float feedback = 0.0f;
    float decay = 1.0f;
    detail::modulated_line line;
};

class allpass2_f {
public:
    allpass2_f() = default;
    allpass2_f(allpass2_f const&) = delete;
    allpass2_f& operator=(allpass2_f const&) = delete;
    ~allpass2_f() { release(); }

    // Replaces both lines (nothing of the old contents survives). A failed allocation leaves the
    // block without lines.
    void setsize(long size1, long size2);
    // Memory for setsize(size1, size2) ahead, the lines' contents kept (allocates).
    void reserve(long size1, long size2);
    // The lines are gone; their memory stays for the next sizes.
    void free() noexcept;
    void mute() noexcept;
    bool has_lines() const noexcept { return buffer1 != nullptr && buffer2 != nullptr && size1 != 0 && size2 != 0; }
    void setfeedback1(float v) noexcept { feedback1 = v; }
    void setfeedback2(float v) noexcept { feedback2 = v; }
    void setdecay1(float v) noexcept { decay1 = v; }
    void setdecay2(float v) noexcept { decay2 = v; }
    long getsize1() const noexcept { return size1; }
    long getsize2() const noexcept { return size2; }
    // Counted back n samples from each line's position (plus the line's length when below 0).
    float tap1(long n) const noexcept { return detail::tap_back(buffer1, size1, index1, n); }
    float tap2(long n) const noexcept { return detail::tap_back(buffer2, size2, index2, n); }

    float process(float x) noexcept
    {
        float const z1 = buffer1[index1];
        float const z2 = buffer2[index2];
        float const u = z2 * feedback2 + x;
        float const w = z1 * feedback1 + u;
        buffer2[index2] = decay1 * z1 - feedback1 * w;
        buffer1[index1] = w;
        if (++index1 >= size1)
            index1 = 0;
        if (++index2 >= size2)
            index2 = 0;
        return decay2 * z2 - feedback2 * u;
    }

    // The state copied out for a loop that runs the block frame by frame beside other blocks (see
    // delay_f::cursor). process also gives what its writes replaced in each line.
    struct cursor {
        float* buffer1;
        float* buffer2;
        long size1, size2;
        long index1, index2;
        float feedback1, feedback2;
        float decay1, decay2;

        float process(float x, float& old1, float& old2) noexcept
        {
            float const z1 = buffer1[index1];
            float const z2 = buffer2[index2];
            float const u = z2 * feedback2 + x;
            float const w = z1 * feedback1 + u;
            buffer2[index2] = decay1 * z1 - feedback1 * w;
            buffer1[index1] = w;
            if (++index1 >= size1)
                index1 = 0;
            if (++index2 >= size2)
                index2 = 0;
            old1 = z1;
            old2 = z2;
            return decay2 * z2 - feedback2 * u;
        }
    };
    cursor hold() const noexcept
    {
        return {buffer1, buffer2, size1, size2, index1, index2, feedback1, feedback2, decay1, decay2};
    }
    void release(cursor const& c) noexcept
    {
        index1 = c.index1;
        index2 = c.index2;
    }
    // What tap1(k) and tap2(k) gave after each of the n frames just run (0 <= k <= the line's size), as
    // views (detail::history_view), old1[j] and old2[j] being what process gave as replaced at frame j.
    float const* taps1_of_run(long k, float const* old1, long capacity, long n, float* scratch) const noexcept
    {
        return detail::history_view(buffer1, size1, index1, detail::age_of_tap(k, size1), old1, capacity, n, scratch);
    }
    float const* taps2_of_run(long k, float const* old2, long capacity, long n, float* scratch) const noexcept
    {
        return detail::history_view(buffer2, size2, index2, detail::age_of_tap(k, size2), old2, capacity, n, scratch);
    }

private:
    float feedback1 = 0.0f, feedback2 = 0.0f;
    float decay1 = 1.0f, decay2 = 1.0f;
    void release() noexcept;

    float* buffer1 = nullptr;
    float* buffer2 = nullptr;
    long size1 = 0, index1 = 0, capacity1 = 0;
    long size2 = 0, index2 = 0, capacity2 = 0;
};

class allpass3_f {
public:
    allpass3_f() = default;
    allpass3_f(allpass3_f const&) = delete;
    allpass3_f& operator=(allpass3_f const&) = delete;
    ~allpass3_f() { release(); }

    // Replaces the three lines. A failed allocation leaves the block without lines.
    void setsize(long size1, long modulationsize, long size2, long size3);
    void setsize(long size1, long size2, long size3) { setsize(size1, 0, size2, size3); }
    // Memory for setsize(size1, modulationsize, size2, size3) ahead, the lines' contents kept.
    void reserve(long size1, long modulationsize, long size2, long size3);
    // The lines are gone; their memory stays for the next sizes.
    void free() noexcept;
    void mute() noexcept;
    bool has_lines() const noexcept
    {
        return buffer1 != nullptr && buffer2 != nullptr && buffer3 != nullptr && size1 != 0 && size2 != 0 && size3 != 0;
    }
    void setfeedback1(float v) noexcept { feedback1 = v; }
    void setfeedback2(float v) noexcept { feedback2 = v; }
    void setfeedback3(float v) noexcept { feedback3 = v; }
    void setdecay1(float v) noexcept { decay1 = v; }
    void setdecay2(float v) noexcept { decay2 = v; }
    void setdecay3(float v) noexcept { decay3 = v; }
    // The first line's length includes its modulation span.
    long getsize1() const noexcept { return size1; }
    long getsize2() const noexcept { return size2; }
    long getsize3() const noexcept { return size3; }
    long getmodulationsize() const noexcept { return modulationsize; }
    // The modulated line counts back from its read position, the others from their one position.
    float tap1(long n) const noexcept { return detail::tap_back(buffer1, size1, readidx1, n); }
    float tap2(long n) const noexcept { return detail::tap_back(buffer2, size2, index2, n); }
    float tap3(long n) const noexcept { return detail::tap_back(buffer3, size3, index3, n); }

    float process(float x, float m) noexcept
    {
        float const q = static_cast<float>(static_cast<double>(modscale) * (static_cast<double>(m) + 1.0));
        long const k = detail::floor_to_long(q);
        float const f = q - static_cast<float>(k);
        long d = readidx1 - k;
        // A modulation beyond -1 reads ahead of the read position: wrap at the far end too.
        if (d < 0)
            d += size1;
        else if (d >= size1)
            d -= size1;
        long const before = d < 1 ? d - 1 + size1 : d - 1;

        float const z3 = buffer3[index3];
        float const u3 = z3 * feedback3 + x;
        float const z2 = buffer2[index2];
        float const u2 = z2 * feedback2 + u3;
        buffer3[index3] = decay2 * z2 - feedback2 * u2;
        float const z1 = (buffer1[before] - buffer1[d]) * f + buffer1[d];
        float const w1 = z1 * feedback1 + u2;
        buffer2[index2] = decay1 * z1 - feedback1 * w1;
        buffer1[writeidx1] = w1;

        if (++writeidx1 >= size1)
            writeidx1 = 0;
        if (++readidx1 >= size1)
            readidx1 = 0;
        if (++index2 >= size2)
            index2 = 0;
        if (++index3 >= size3)
            index3 = 0;
        return decay3 * z3 - feedback3 * u3;
    }

    // The state copied out for a loop that runs the block frame by frame beside other blocks (see
    // delay_f::cursor). process also gives what its writes replaced in each line.
    struct cursor {
        float* buffer1;
        float* buffer2;
        float* buffer3;
        long size1, size2, size3;
        long readidx1, writeidx1, index2, index3;
        float modscale;
        float feedback1, feedback2, feedback3;
        float decay1, decay2, decay3;

        float process(float x, float m, float& old1, float& old2, float& old3) noexcept
        {
            float const q = static_cast<float>(static_cast<double>(modscale) * (static_cast<double>(m) + 1.0));
            long const k = detail::floor_to_long(q);
            float const f = q - static_cast<float>(k);
            long d = readidx1 - k;
            if (d < 0)
                d += size1;
            else if (d >= size1)
                d -= size1;
            long const before = d < 1 ? d - 1 + size1 : d - 1;

            float const z3 = buffer3[index3];
            float const u3 = z3 * feedback3 + x;
            float const z2 = buffer2[index2];
            float const u2 = z2 * feedback2 + u3;
            buffer3[index3] = decay2 * z2 - feedback2 * u2;
            float const z1 = (buffer1[before] - buffer1[d]) * f + buffer1[d];
            float const w1 = z1 * feedback1 + u2;
            buffer2[index2] = decay1 * z1 - feedback1 * w1;
            old1 = buffer1[writeidx1];
            buffer1[writeidx1] = w1;

            if (++writeidx1 >= size1)
                writeidx1 = 0;
            if (++readidx1 >= size1)
                readidx1 = 0;
            if (++index2 >= size2)
                index2 = 0;
            if (++index3 >= size3)
                index3 = 0;
            old2 = z2;
            old3 = z3;
            return decay3 * z3 - feedback3 * u3;
        }
    };
    cursor hold() const noexcept
    {
        return {buffer1,   buffer2,   buffer3,   size1,     size2,     size3,  readidx1, writeidx1,
                index2,    index3,    modscale,  feedback1, feedback2, feedback3, decay1, decay2, decay3};
    }
    void release(cursor const& c) noexcept
    {
        readidx1 = c.readidx1;
        writeidx1 = c.writeidx1;
        index2 = c.index2;
        index3 = c.index3;
    }
    // Whether tap1 keeps one distance to the first line's writes: not while the read position stands
    // at the line's end, which only a fresh line whose modulation size is its whole length has.
    bool taps1_follow_writes() const noexcept { return readidx1 < size1; }
    // What tap1(k), tap2(k) and tap3(k) gave after each of the n frames just run (0 <= k <= the line's
    // size; tap1 only where taps1_follow_writes held before the run), as views (detail::history_view),
    // old1..old3[j] being what process gave as replaced at frame j.
    float const* taps1_of_run(long k, float const* old1, long capacity, long n, float* scratch) const noexcept
    {
        long d = readidx1 - writeidx1;
        if (d < 0)
            d += size1;
        return detail::history_view(buffer1, size1, writeidx1, detail::age_of_tap(k - d, size1), old1, capacity, n,
                                    scratch);
    }
    float const* taps2_of_run(long k, float const* old2, long capacity, long n, float* scratch) const noexcept
    {
        return detail::history_view(buffer2, size2, index2, detail::age_of_tap(k, size2), old2, capacity, n, scratch);
    }
    float const* taps3_of_run(long k, float const* old3, long capacity, long n, float* scratch) const noexcept
    {
        return detail::history_view(buffer3, size3, index3, detail::age_of_tap(k, size3), old3, capacity, n, scratch);
    }

private:
    float feedback1 = 0.0f, feedback2 = 0.0f, feedback3 = 0.0f;
    float* buffer1 = nullptr;
    float* buffer2 = nullptr;
    float* buffer3 = nullptr;
    float decay1 = 1.0f, decay2 = 1.0f, decay3 = 1.0f;
    void release() noexcept;

    float modscale = 0.0f;
    long size1 = 0, readidx1 = 0, writeidx1 = 0, capacity1 = 0;
    long size2 = 0, index2 = 0, capacity2 = 0;
    long size3 = 0, index3 = 0, capacity3 = 0;
    long modulationsize = 0;
};

} // namespace fv3
