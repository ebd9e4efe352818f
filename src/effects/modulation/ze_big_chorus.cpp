#include "effects/modulation/ze_big_chorus.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <emmintrin.h>
#include <numbers>
#include <utility>

namespace qelm::ferrowisp {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int control_samples = 32;
constexpr double smoothing_hz = 4.0;
constexpr double restart_jump_ms = 10.0;
constexpr double line_seconds = 0.4;
constexpr double highest_gain = 0.95; // the all-pass gains' range
constexpr std::size_t tables_floats = 4 * 2 * ze_big_chorus3::table_size;

// The longest path of each wiring, as the loops a signal runs through one after another (parallel
// branches count once, by their longest): per loop, the units nested inside it, -1 past the path's end.
// A unit on its own recirculates over its line; a unit around others also runs through theirs, where
// each holds a signal near its poles' frequencies for its group delay there, (1 + g) / (1 - g) times
// its line, so that the outer loop's passes take that much longer.
constexpr int wiring_paths[ze_big_chorus3::algorithm_count][ze_big_chorus3::units] = {
    {0, 0, 0, 0, 0, 0, 0},         // seven in series
    {1, 1, 1, 0, -1, -1, -1},      // three pairs nested, then one
    {2, 2, 0, -1, -1, -1, -1},     // two nested around two, then one
    {0, -1, -1, -1, -1, -1, -1},   // seven in parallel
    {0, 0, 0, -1, -1, -1, -1},     // five in parallel, then two
    {0, 0, -1, -1, -1, -1, -1},    // pairs in parallel
    {1, -1, -1, -1, -1, -1, -1},   // nested pairs in parallel
    {1, 2, -1, -1, -1, -1, -1},    // nested pairs, then one around two
    {6, -1, -1, -1, -1, -1, -1},   // one around the six others
    {0, 0, 4, -1, -1, -1, -1},     // two, then one around four
    {0, 0, 0, 0, -1, -1, -1},      // four stages of parallel pairs
    {0, 0, 0, 0, 0, 0, 0},         // seven combs in series
};
constexpr double nested_stretch = (1.0 + highest_gain) / (1.0 - highest_gain);

// The four wavetables: phase offset and the three bending harmonics.
struct table_shape {
    double phi;
    int h1, h2, h3;
};
constexpr table_shape table_shapes[4] = {{0.0, 38, 71, 113}, {1.5, 39, 70, 110}, {0.0, 36, 73, 123}, {1.5, 37, 72, 113}};

// Per unit, group A then group B: k1, s1, s2, k2, delay table, gain table (0 to 3 for T1 to T4).
struct unit_constants {
    double k1, s1, s2, k2;
    int delay_table, gain_table;
};
constexpr unit_constants unit_table[2][ze_big_chorus3::units] = {
    {{0.6, -0.7, 0.33, 0.9, 0, 3},
     {0.6, -0.5, 0.05, 0.35, 1, 2},
     {0.17, -0.33, 0.35, 0.25, 2, 1},
     {0.17, 0.0, 0.0, 0.0, 3, 0},
     {-0.33, 0.3, -0.27, -0.13, 0, 1},
     {-0.52, 0.63, -0.6, -0.39, 1, 2},
     {-0.75, 0.98, -0.5, -0.57, 2, 3}},
    {{0.63, -0.75, 0.37, 0.85, 2, 1},
     {0.63, -0.57, 0.05, 0.47, 3, 0},
     {0.09, -0.41, 0.3, 0.17, 0, 3},
     {0.09, 0.0, 0.0, 0.0, 1, 2},
     {-0.35, 0.32, -0.29, -0.17, 2, 3},
     {-0.49, 0.8, -0.4, -0.33, 3, 0},
     {-0.76, 0.99, -0.6, -0.63, 0, 1}},
};

// The four wavetables, each followed by its differences. They depend on nothing, so the process makes
// them once as the library loads: some eighty thousand sines and cosines would take a reset under audio
// well over a millisecond.
struct wavetable_set {
    std::array<float, tables_floats> values{};

    wavetable_set()
    {
        constexpr int table_size = ze_big_chorus3::table_size;
        for (int t = 0; t < 4; ++t) {
            float* table = values.data() + t * 2 * table_size;
            auto const& s = table_shapes[t];
            for (int k = 0; k < table_size; ++k) {
                double const x = 2.0 * pi * k / table_size;
                double const arg = 16.0 * x + s.phi + (pi / 2.0) * std::sin(x) + (pi / 20.0) * std::cos(s.h1 * x)
                                   - (pi / 50.0) * std::sin(s.h2 * x) - (pi / 100.0) * std::cos(s.h3 * x);
                table[k] = static_cast<float>(0.5 + 0.5 * static_cast<double>(static_cast<float>(std::sin(arg))));
            }
            for (int k = 0; k < table_size; ++k)
                table[table_size + k] = table[(k + 1) % table_size] - table[k];
        }
    }
};

wavetable_set const wavetables;

double read_table(float const* table, double phase) noexcept
{
    // Every phase is kept in [0, 4096); NaN reads position 0.
    auto const i = phase >= 0.0 && phase < ze_big_chorus3::table_size ? static_cast<int>(phase) : 0;
    double const frac = phase >= 0.0 && phase < ze_big_chorus3::table_size ? phase - i : 0.0;
    return table[i] + table[ze_big_chorus3::table_size + i] * frac;
}

double advance(double phase, double increment) noexcept
{
    phase += increment;
    if (phase >= ze_big_chorus3::table_size)
        phase -= ze_big_chorus3::table_size;
    return phase;
}

} // namespace

double ze_big_chorus3::sample_rate() const noexcept
{
    return context_->get_sample_rate();
}

void ze_big_chorus3::reset(plugin_context& context)
{
    context_ = &context;
    last_algorithm_ = -1;
    last_delay_ = 15.0;
    counter_ = 0;
    double const fs = sample_rate();
    length_ = static_cast<std::uint32_t>(std::floor(line_seconds * fs)) + 1u;
    std::size_t const size = tables_floats + 14u * (std::size_t{length_} + 1u);
    if (pool_.size() < size)
        pool_.resize(size);

    // Every line silent, every LFO at its start and every glide at rest, as in a new chorus.
    std::copy(wavetables.values.begin(), wavetables.values.end(), pool_.begin());
    std::fill(pool_.begin() + static_cast<std::ptrdiff_t>(tables_floats), pool_.end(), 0.0f);
    lfos_ = {};
    voices_ = {};
    frames_ = {};
    writes_ = {};
    write_ = 0;
    float* line = pool_.data() + tables_floats;
    for (int g = 0; g < 2; ++g) {
        for (int j = 0; j < units; ++j) {
            auto& u = lfos_[g][j];
            u.line = line;
            line += length_ + 1u;
            u.dl.table = pool_.data() + unit_table[g][j].delay_table * 2 * table_size;
            u.gl.table = pool_.data() + unit_table[g][j].gain_table * 2 * table_size;
        }
    }
    for (auto& v : voices_)
        v.g = broadcast<pair>(0.707);

    algorithm = 4;
    delay = 15.0f;
    disp_mod = 1.0f;
    disp_static = 1.0f;
    dmod = 90.0f;
    mix = 1.0f;
    g0 = 0.75f;
    g1 = 0.65f;
    gain = 0.0f;
    grate = 0.1f;
    grate_disp = 1.0f;
    rate = 0.05f;
    rate_disp = 0.1f;
    update_parameters();
}

double ze_big_chorus3::tail_seconds() const noexcept
{
    if (context_ == nullptr)
        return 0.0;
    double const fs = sample_rate();
    if (!(fs > 0.0))
        return 0.0;
    double longest = 0.0;
    for (int group = 0; group < 2; ++group) {
        for (int j = 0; j < units; ++j) {
            auto const& dl = lfos_[group][j].dl;
            longest = std::max({longest, 1.9 * (std::abs(dl.offset) + std::abs(dl.depth)),
                                std::abs(voices_[static_cast<std::size_t>(j)].v[group])});
        }
    }
    longest = std::min(longest, static_cast<double>(length_));
    int const k = algorithm >= 0 && algorithm < algorithm_count ? algorithm : 0;
    double tail = 0.0;
    for (int nested : wiring_paths[k])
        if (nested >= 0)
            tail += loop_tail_seconds(longest * (1.0 + nested * nested_stretch) / fs, highest_gain);
    return capped_tail(tail);
}

void ze_big_chorus3::update_parameters() noexcept
{
    double const fs = sample_rate();
    for (int g = 0; g < 2; ++g) {
        for (int j = 0; j < units; ++j) {
            auto const& c = unit_table[g][j];
            auto& u = lfos_[g][j];
            u.dl.increment = rate * 8192.0 * (1.0 + c.k1 * rate_disp) / fs;
            double const base = delay * 0.001 * fs * (1.0 + c.s1 * disp_static);
            double const swing = dmod * 0.005 * (1.0 + c.s2 * disp_mod) * base;
            u.dl.offset = base - swing;
            u.dl.depth = 2.0 * swing;
            u.gl.increment = grate * 8192.0 * (1.0 + c.k2 * grate_disp) / fs;
            u.gl.offset = g0;
            u.gl.depth = static_cast<double>(g1) - g0;
        }
        // The outer all-passes of the nested wirings swing less; the comb series negates every other unit.
        auto scale = [&](std::initializer_list<int> which, double by) {
            for (int j : which) {
                lfos_[g][j].gl.offset *= by;
                lfos_[g][j].gl.depth *= by;
            }
        };
        switch (algorithm) {
        case 1: case 6: scale({2, 3, 5}, 0.7); break;
        case 2: scale({4, 5}, 0.7); break;
        case 7: scale({2, 3, 6}, 0.7); break;
        case 8: case 9: scale({6}, 0.7); break;
        case 10: scale({1, 3, 5}, -1.0); break;
        default: break;
        }
    }
    input_gain_ = (2.0 / 3.0) * std::exp2(gain / 6.0);
    wet_ = mix > 0.0f ? std::sqrt(static_cast<double>(mix)) : 0.0;
    dry_ = mix < 1.0f ? std::sqrt(1.0 - mix) : 0.0;
}

void ze_big_chorus3::advance_lfos(int group) noexcept
{
    for (int j = 0; j < units; ++j) {
        auto& u = lfos_[group][j];
        auto& vo = voices_[j];
        std::fill_n(u.line, length_ + 1u, 0.0f);
        vo.w[group] = vo.d[group] = 0.0; // the line's last read goes with it
        u.dl.phase = advance(u.dl.phase, u.dl.increment);
        u.gl.phase = advance(u.gl.phase, u.gl.increment);
        vo.v[group] = u.dl.offset + u.dl.depth * read_table(u.dl.table, u.dl.phase);
        vo.g[group] = u.gl.offset + u.gl.depth * read_table(u.gl.table, u.gl.phase);
        vo.v_step[group] = vo.g_step[group] = 0.0;
    }
}

void ze_big_chorus3::control_step(int group) noexcept
{
    for (int j = 0; j < units; ++j) {
        auto& u = lfos_[group][j];
        auto& vo = voices_[j];
        u.dl.phase = advance(u.dl.phase, u.dl.increment);
        u.gl.phase = advance(u.gl.phase, u.gl.increment);
        double const delay_target = u.dl.offset + u.dl.depth * read_table(u.dl.table, u.dl.phase);
        double const gain_target = u.gl.offset + u.gl.depth * read_table(u.gl.table, u.gl.phase);
        vo.v_step[group] = (delay_target - vo.v[group]) / control_samples;
        vo.g_step[group] = (gain_target - vo.g[group]) / control_samples;
    }
}

// One frame of every unit's gain and delay glides, and where the frame's reads fall. Nothing here
// waits for the signal, so a run of frames is worked out ahead of it.
void ze_big_chorus3::glide_voices(frame_voices& f, std::uint32_t write, pair alpha) noexcept
{
    std::uint32_t const length = length_;
    double const base = write + static_cast<double>(length);
    __m128d const end = _mm_set1_pd(4.0 * length);
    pair const lowest = broadcast<pair>(-highest_gain), highest = broadcast<pair>(highest_gain);
    __m128d const newest = _mm_set1_pd(write);
    __m128i const one_length = _mm_set1_epi32(static_cast<int>(length));
    __m128i const two_lengths = _mm_set1_epi32(static_cast<int>(2 * length));
    __m128i const below_one = _mm_set1_epi32(static_cast<int>(length) - 1);
    __m128i const below_two = _mm_set1_epi32(static_cast<int>(2 * length) - 1);
    for (int j = 0; j < units; ++j) {
        auto& vo = voices_[j];
        f[j].g = vo.g; // the wiring runs on the gain of the frame before
        vo.g_ramp += vo.g_step;
        vo.g += alpha * (vo.g_ramp - vo.g);
        // The ramp and the 4 Hz glide overshoot a jump of the target by up to 90 %; a gain jump from
        // -0.95 to 0.95 would carry the all-passes past 1, where they run away. Held to the range the
        // gain settings have (NaN stays NaN, as a clamp leaves it): max (a, b) is a > b ? a : b and min
        // (a, b) is a < b ? a : b, either giving b when a comparison fails.
        vo.g = reinterpret_cast<pair>(_mm_max_pd(reinterpret_cast<__m128d>(lowest), reinterpret_cast<__m128d>(vo.g)));
        vo.g = reinterpret_cast<pair>(_mm_min_pd(reinterpret_cast<__m128d>(highest), reinterpret_cast<__m128d>(vo.g)));
        vo.v_ramp += vo.v_step;
        vo.v += alpha * (vo.v_ramp - vo.v);
        auto const position = reinterpret_cast<__m128d>(base - vo.v);

        // Both lanes at once. Taken modulo the line, so a glide past either end reads wrapped positions;
        // NaN reads the newest (whole, so its fraction is +0). Inside [0, 4 lengths) truncation through
        // int32 is exact, and two conditional subtractions wrap it.
        __m128d const inside = _mm_and_pd(_mm_cmpge_pd(position, _mm_setzero_pd()), _mm_cmplt_pd(position, end));
        __m128d const read = _mm_or_pd(_mm_and_pd(inside, position), _mm_andnot_pd(inside, newest));
        __m128i i = _mm_cvttpd_epi32(read);
        f[j].frac = reinterpret_cast<pair>(_mm_sub_pd(read, _mm_cvtepi32_pd(i)));
        i = _mm_sub_epi32(i, _mm_and_si128(_mm_cmpgt_epi32(i, below_two), two_lengths));
        i = _mm_sub_epi32(i, _mm_and_si128(_mm_cmpgt_epi32(i, below_one), one_length));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(f[j].at), i);
    }
}

// The frame's writes of what the wiring sent into the units, then the reads for the next frame.
void ze_big_chorus3::read_voices(frame_voices const& f, std::uint32_t write) noexcept
{
    std::uint32_t const length = length_;
    bool const at_start = write == 0;
    for (int j = 0; j < units; ++j) {
        auto& vo = voices_[j];
        float* const line0 = lfos_[0][j].line;
        float* const line1 = lfos_[1][j].line;
        auto const w = __builtin_convertvector(vo.w, lanes<float, 2>);
        line0[write] = w[0];
        line1[write] = w[1];
        if (at_start) {
            line0[length] = w[0];
            line1[length] = w[1];
        }
        // Each lane's sample and its newer neighbour side by side (the copy of the first sample after
        // the last stands for the wrap), the slopes taken in float as single subtractions.
        __m128 const both = _mm_castsi128_ps(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(line0 + f[j].at[0])),
                               _mm_loadl_epi64(reinterpret_cast<__m128i const*>(line1 + f[j].at[1]))));
        __m128 const at = _mm_shuffle_ps(both, both, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 const newer = _mm_shuffle_ps(both, both, _MM_SHUFFLE(3, 1, 3, 1));
        pair const slope = reinterpret_cast<pair>(_mm_cvtps_pd(_mm_sub_ps(newer, at)));
        vo.d = reinterpret_cast<pair>(_mm_cvtps_pd(at)) + f[j].frac * slope;
    }
}

template <int K>
ze_big_chorus3::pair ze_big_chorus3::run_algorithm(pair x, frame_voices const& f) noexcept
{
    auto& u = voices_;
    // A Schroeder all-pass on unit j.
    auto ap = [&u, &f](int j, pair v) {
        u[j].w = v - f[j].g * u[j].d;
        return f[j].g * u[j].w + u[j].d;
    };
    // Unit j as the outer all-pass around an inner chain.
    auto nest = [&u, &f](int j, pair v, auto&& inner) {
        pair const in = v - f[j].g * u[j].d;
        u[j].w = inner(in);
        return f[j].g * in + u[j].d;
    };
    pair y{};
    if constexpr (K == 0) {
        y = x;
        for (int j = 0; j < units; ++j)
            y = ap(j, y);
    } else if constexpr (K == 1) {
        y = nest(2, x, [&](pair v) { return ap(0, v); });
        y = nest(3, y, [&](pair v) { return ap(1, v); });
        y = nest(5, y, [&](pair v) { return ap(4, v); });
        y = ap(6, y);
    } else if constexpr (K == 2) {
        y = nest(4, x, [&](pair v) { return ap(2, ap(0, v)); });
        y = nest(5, y, [&](pair v) { return ap(3, ap(1, v)); });
        y = ap(6, y);
    } else if constexpr (K == 3) {
        y = 0.377 * (ap(0, x) - 0.7 * ap(1, x) + 1.4 * ap(2, x) + ap(3, x) + 0.5 * ap(4, x) + ap(5, x) - 1.5 * ap(6, x));
    } else if constexpr (K == 4) {
        pair const v = 0.447 * (ap(0, x) + ap(1, x) - ap(2, x) - ap(3, x) + ap(4, x));
        y = ap(6, ap(5, v));
    } else if constexpr (K == 5) {
        y = 0.5 * (ap(2, ap(0, x)) + ap(3, ap(1, x)) - ap(5, ap(4, x)) + ap(6, x));
    } else if constexpr (K == 6) {
        y = 0.5 * (nest(2, x, [&](pair v) { return ap(0, v); }) + nest(3, x, [&](pair v) { return ap(1, v); })
                   - nest(5, x, [&](pair v) { return ap(4, v); }) + ap(6, x));
    } else if constexpr (K == 7) {
        pair const v = nest(2, x, [&](pair s) { return ap(0, s); }) - nest(3, x, [&](pair s) { return ap(1, s); });
        y = 0.7 * nest(6, v, [&](pair s) { return ap(5, ap(4, s)); });
    } else if constexpr (K == 8) {
        y = nest(6, x, [&](pair v) {
            for (int j = 0; j < 6; ++j)
                v = ap(j, v);
            return v;
        });
    } else if constexpr (K == 9) {
        y = nest(6, ap(1, ap(0, x)), [&](pair v) { return ap(5, ap(4, ap(3, ap(2, v)))); });
    } else if constexpr (K == 10) {
        pair const s1 = x + ap(0, x);
        pair const s2 = ap(1, s1) + ap(2, s1);
        pair const s3 = ap(3, s2) + ap(4, s2);
        y = 0.25 * (ap(5, s3) + ap(6, s3));
    } else {
        y = x;
        for (int j = 0; j < units; ++j)
            y = y + ap(j, y);
        y *= 0.08838834764831843; // 2^-3.5
    }
    return y;
}

template <int K>
void ze_big_chorus3::run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n,
                               double alpha) noexcept
{
    auto shape = [](double y) {
        double const s = std::clamp(y, -1.0, 1.0);
        return s * (1.5 - 0.5 * s * s);
    };
    pair const alphas = broadcast<pair>(alpha);
    for (unsigned done = 0; done < n;) {
        unsigned const m = std::min(n - done, ahead);
        for (unsigned i = 0; i < m; ++i) {
            if (++counter_ == control_samples) {
                control_step(0);
                control_step(1);
                counter_ = 0;
            }
            if (++write_ >= length_)
                write_ = 0;
            writes_[i] = write_;
            glide_voices(frames_[i], write_, alphas);
        }
        for (unsigned i = 0; i < m; ++i) {
            pair const x = pair{in_l[done + i], in_r[done + i]} * input_gain_;
            pair const y = run_algorithm<K>(x, frames_[i]);
            read_voices(frames_[i], writes_[i]);
            out_l[done + i] = static_cast<float>(wet_ * shape(y[0]) + dry_ * x[0]);
            out_r[done + i] = static_cast<float>(wet_ * shape(y[1]) + dry_ * x[1]);
        }
        done += m;
    }
}

void ze_big_chorus3::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    double alpha;
    if (algorithm != last_algorithm_ || std::abs(delay - last_delay_) > restart_jump_ms) {
        advance_lfos(0);
        advance_lfos(1);
        last_algorithm_ = algorithm;
        alpha = 1.0;
    } else {
        // The complement of the pole of a 4 Hz one-pole low-pass.
        double const c = std::cos(2.0 * pi * smoothing_hz / sample_rate());
        alpha = std::sqrt((c - 2.0) * (c - 2.0) - 1.0) + c - 1.0;
    }
    last_delay_ = delay;
    for (auto& group : lfos_) {
        group[1].dl.phase = group[0].dl.phase;
        group[3].dl.phase = group[2].dl.phase;
    }

    using kernel = void (ze_big_chorus3::*)(float*, float*, float const*, float const*, unsigned, double) noexcept;
    static constexpr kernel kernels[algorithm_count] = {
        &ze_big_chorus3::run_block<0>, &ze_big_chorus3::run_block<1>, &ze_big_chorus3::run_block<2>,
        &ze_big_chorus3::run_block<3>, &ze_big_chorus3::run_block<4>, &ze_big_chorus3::run_block<5>,
        &ze_big_chorus3::run_block<6>, &ze_big_chorus3::run_block<7>, &ze_big_chorus3::run_block<8>,
        &ze_big_chorus3::run_block<9>, &ze_big_chorus3::run_block<10>, &ze_big_chorus3::run_block<11>};
    int const k = algorithm >= 0 && algorithm < algorithm_count ? algorithm : 0;
    (this->*kernels[k])(outs[0], outs[1], ins[0], ins[1], samples, alpha);
}

} // namespace qelm::ferrowisp
