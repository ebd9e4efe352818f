#include "effects/space/reverb.h"

#include "effects/space/host_tempo.h"
#include "platform/counter_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include <emmintrin.h>

namespace qelm {

namespace {

constexpr float internal_rate_f = static_cast<float>(reverb::internal_rate);
constexpr double two_to_32 = 4294967296.0;
// How much longer than the set decay the late part's last passes take, as the bound counts them.
constexpr double late_decay_margin = 1.35;

// Tables of the description, in samples at 27000 Hz unless said.
constexpr std::array<std::uint32_t, reverb::diffuser_lines> input_diffuser_lengths = {43, 43, 113, 112, 317, 315, 907, 907};
constexpr std::array<std::uint32_t, reverb::diffuser_lines> loop_diffuser_lengths = {887, 887, 478, 478, 419, 421, 907, 906};
constexpr std::array<std::uint32_t, reverb::diffuser_lines> output_diffuser_lengths = {19, 23, 53, 67, 157, 187, 443, 443};
constexpr std::array<std::uint32_t, reverb::late_lines> late_lengths = {2837, 2411, 2017, 1877, 1553, 1307, 1103, 967,
                                                                        911,  1181, 1289, 1669, 1753, 2131, 2647, 2957};
constexpr std::array<float, reverb::late_lines> damping_hz = {300.0f,  640.0f,  860.0f,  940.0f,  1000.0f, 1200.0f,
                                                              2200.0f, 2800.0f, 3000.0f, 2000.0f, 1000.0f, 1100.0f,
                                                              900.0f,  800.0f,  600.0f,  330.0f};

// Early stages: room dimension (m), spread ratio of the last length to the first, allpass gain.
struct early_stage {
    float dimension;
    float spread;
    float gain;
};
constexpr std::array<early_stage, reverb::stages> early_stages = {
    {{4.129f, 3.209f, 0.5f}, {5.101f, 5.003f, 0.3f}, {3.163f, 3.121f, 0.5f}, {7.333f, 3.187f, 0.65f}}};
// 0.7, squared after each stage.
constexpr std::array<float, reverb::stages> early_taps = {0.7f, 0.49f, 0.2401f, 0.05764801f};
constexpr float seconds_per_metre = 0.002915452f; // 1 / 343 m/s

constexpr float late_headroom_exponent = 2.2f; // the late lines hold e^2.2 times their lengths
constexpr std::uint32_t largest_excursion = 180;  // samples
constexpr float ln_thousandth = -6.9077554f;      // a 60 dB fall
constexpr float damping_spread = 1.504077f;       // ln 4.5
constexpr float input_diffuser_depth = 0.1f;
constexpr float loop_diffuser_base = 0.4f;
constexpr float loop_diffuser_depth = 0.02f;
constexpr std::uint32_t comb_capacity = 64;       // the power of two of 20 + 16
constexpr float comb_feedback = 0.3f;
constexpr float spread_rate_exponent = 0.15f;
constexpr float comb_rate_factor = 0.317f;
constexpr float lane_offset_step = 0.08f;

// The late lines share one write counter and their capacities are powers of two of 64 KiB or more, so
// laid end to end all sixteen would write into one set of an eight-way cache and evict each other's
// newest samples before they are read again. Each line therefore starts 17 cache lines after the end
// of the one before: an odd number of lines apart, the sixteen write positions fall into sixteen sets.
constexpr std::uint32_t late_stagger = 17 * 16; // floats

// Beyond any tempo a host reports (at 48 kHz some 19700 beats per minute): the predelay and gap lines,
// which hold 16 units, stay within a few hundred megabytes and every length within 32 bits.
constexpr float largest_tempo_unit = 262144.0f;

std::uint32_t power_of_two_at_least(std::uint64_t n)
{
    return static_cast<std::uint32_t>(std::bit_ceil(std::max<std::uint64_t>(n, 1)));
}

// A Schroeder allpass on a line of length L: the value written is read again L + 1 frames later.
inline float allpass(reverb::delay_line& line, std::uint32_t length, float g, float x) noexcept
{
    float const v = line.data[(line.counter - length) & line.mask];
    float const w = x + g * v;
    ++line.counter;
    line.data[line.counter & line.mask] = w;
    return v - g * w;
}

// A short run of floats copied: for a block's few frames a library call costs more than the copy.
inline void copy_short(float* to, float const* from, unsigned k) noexcept
{
    unsigned n = 0;
    for (; n + 4 <= k; n += 4)
        _mm_storeu_ps(to + n, _mm_loadu_ps(from + n));
    if (n < k)
        to[n] = from[n];
    if (n + 1 < k)
        to[n + 1] = from[n + 1];
    if (n + 2 < k)
        to[n + 2] = from[n + 2];
}

// Frames [from, from + k) of a one-channel line, and the same frames written; every index masked.
inline void read_run(reverb::delay_line const& line, std::uint32_t from, float* out, unsigned k) noexcept
{
    std::uint32_t const start = from & line.mask;
    if (start + k - 1 <= line.mask) {
        copy_short(out, line.data + start, k);
    } else {
        for (unsigned n = 0; n < k; ++n)
            out[n] = line.data[(from + n) & line.mask];
    }
}

inline void write_run(reverb::delay_line const& line, std::uint32_t from, float const* in, unsigned k) noexcept
{
    std::uint32_t const start = from & line.mask;
    if (start + k - 1 <= line.mask) {
        copy_short(line.data + start, in, k);
    } else {
        for (unsigned n = 0; n < k; ++n)
            line.data[(from + n) & line.mask] = in[n];
    }
}

// Whether a delay of d frames on a multi-channel line (a frame written, then the frame d before it read)
// can run a block of k frames as all reads, then all writes, each a run that does not wrap: at d >= k
// no frame reads what the block writes before it, and a write that lands where an earlier frame reads
// comes after that read in the frame order too.
inline bool fits_block(reverb::delay_line const& line, std::uint32_t d, unsigned k) noexcept
{
    std::uint32_t const write = (line.counter + 1) & line.mask;
    std::uint32_t const read = (line.counter + 1 - d) & line.mask;
    return d >= k && write + k - 1 <= line.mask && read + k - 1 <= line.mask;
}

// The frames two blocks on go where a multi-channel line was written a whole capacity ago: fetched
// early, every cache line of them.
inline void prefetch_block_after_next(reverb::delay_line const& line, unsigned channels) noexcept
{
    std::uint32_t const first = line.counter + 1 + reverb::block_frames;
    for (unsigned f = 0; f < reverb::block_frames; f += 16 / channels)
        __builtin_prefetch(line.data + channels * std::size_t{(first + f) & line.mask}, 1);
}

inline float coefficient_at(float g, unsigned) noexcept { return g; }
inline float coefficient_at(float const* g, unsigned n) noexcept { return g[n]; }

// `allpass` over k frames of one channel in place, with one coefficient or one per frame. Frame n
// reads the value written L + 1 frames before it, so on a line of at least k - 1 frames no frame reads
// what an earlier frame of the run wrote: all reads come first, then one vector pass, then the writes,
// each frame with the operations of `allpass`.
template <class Coefficient>
inline void allpass_run(reverb::delay_line& line, std::uint32_t length, Coefficient g, float* x, unsigned k) noexcept
{
    if (length + 1 < k) {
        for (unsigned n = 0; n < k; ++n)
            x[n] = allpass(line, length, coefficient_at(g, n), x[n]);
        return;
    }
    float v[reverb::block_frames], w[reverb::block_frames];
    read_run(line, line.counter - length, v, k);
    for (unsigned n = 0; n < k; ++n) {
        float const gn = coefficient_at(g, n);
        w[n] = x[n] + gn * v[n];
        x[n] = v[n] - gn * w[n];
    }
    write_run(line, line.counter + 1, w, k);
    line.counter += k;
    // What the next block reads was written some blocks ago and has left the first-level cache.
    __builtin_prefetch(line.data + ((line.counter - length + reverb::block_frames - 1) & line.mask));
}

// Three levels of rotations over eight lines starting at `first`, each line a run of frames: pairs at
// distance 1, 2 and 4, the first two pairs of each level by (c1, s1) and the other two by (c2, s2).
// Four frames at a time, all three levels in registers; the frames past the block hold zeros.
inline void mix_eight(float (&v)[reverb::late_lines][reverb::block_frames], int first, std::array<float, 4> const& r,
                      unsigned k) noexcept
{
    for (unsigned n = 0; n < k; n += 4) {
        __m128 x[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            x[i] = _mm_loadu_ps(&v[first + i][n]);
#pragma GCC unroll 3
        for (int level = 0; level < 3; ++level) {
            int const d = 1 << level;
            int pair = 0;
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                if ((i & d) != 0)
                    continue;
                bool const lower = pair++ < 2;
                float const c = lower ? r[0] : r[2], s = lower ? r[1] : r[3];
                __m128 const a = x[i], b = x[i + d];
                x[i] = a * c - b * s;
                x[i + d] = b * c + a * s;
            }
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            _mm_storeu_ps(&v[first + i][n], x[i]);
    }
}

// A 16 x 16 block transposed as 4 x 4 tiles.
inline void transpose(float const (&in)[16][16], float (&out)[16][16]) noexcept
{
    for (int r = 0; r < 16; r += 4) {
        for (int c = 0; c < 16; c += 4) {
            __m128 a = _mm_loadu_ps(&in[r][c]);
            __m128 b = _mm_loadu_ps(&in[r + 1][c]);
            __m128 e = _mm_loadu_ps(&in[r + 2][c]);
            __m128 f = _mm_loadu_ps(&in[r + 3][c]);
            _MM_TRANSPOSE4_PS(a, b, e, f);
            _mm_storeu_ps(&out[c][r], a);
            _mm_storeu_ps(&out[c + 1][r], b);
            _mm_storeu_ps(&out[c + 2][r], e);
            _mm_storeu_ps(&out[c + 3][r], f);
        }
    }
}

// Numbers below 4 count as prime. A divisor up to n / 2 exists only if one up to the square root does,
// so the search stops there: an early size hand-over lists some 2000 numbers.
bool counts_as_prime(std::uint32_t n) noexcept
{
    if (n < 4)
        return true;
    for (std::uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

} // namespace

void reverb::reset_resampler(fixed_rate_resampler& resampler, std::uint32_t host_rate)
{
    resampler.reset(internal_rate, host_rate, 32, 16, block_frames, 9000.0f, 9000.0f, 210.0f);
}

void reverb::warm_designs(std::uint32_t host_rate)
{
    fixed_rate_resampler scratch;
    reset_resampler(scratch, host_rate);
}

void reverb::reset(plugin_context& context)
{
    auto const host_rate = context.get_sample_rate();
    auto const play = context.get_play_state();

    reset_resampler(resampler_, host_rate);
    ducker.reset_ducker(internal_rate_f);

    // Samples at the internal rate per predelay or gap unit, though taken from the host rate; without a
    // host tempo there is none, and predelay and gap are 0.
    float const bpm = has_tempo(play) ? static_cast<float>(play.bpm) : 0.0f;
    tempo_unit_ = std::min(static_cast<float>(host_rate) * 0.00027777781f * bpm, largest_tempo_unit);

    // Every oscillator at its start and its noise counted from the first draw, as in a new reverb.
    diffuser_mod_ = {};
    late_mod_ = {};
    comb_mod_ = {};

    // The largest early size sets the early lines' capacities and the predelay's.
    set_early_size(1.0f);

    auto const t = static_cast<std::uint32_t>(16.0f * tempo_unit_ + 1.0f);
    // At a tempo unit below dmin / 16 the predelay never runs; its line still holds a frame.
    std::uint32_t const predelay_frames = power_of_two_at_least(t > dmin_ ? t - dmin_ : 1);
    std::uint32_t const gap_frames = power_of_two_at_least(t);
    auto const allpass_frames = [](std::uint32_t length) { return power_of_two_at_least(length + 1); };
    float const headroom = std::exp(late_headroom_exponent);
    std::array<std::uint32_t, late_lines> late_frames{};
    for (int i = 0; i < late_lines; ++i)
        late_frames[i] = power_of_two_at_least(
            static_cast<std::uint64_t>(static_cast<float>(late_lengths[i]) * headroom + 1.0f) + largest_excursion + 5);

    std::size_t total = 2 * std::size_t{predelay_frames} + 4 * std::size_t{gap_frames} + 2 * comb_capacity;
    for (int i = 0; i < diffuser_lines; ++i)
        total += allpass_frames(input_diffuser_lengths[i]) + allpass_frames(loop_diffuser_lengths[i]) +
                 allpass_frames(output_diffuser_lengths[i]);
    for (int i = 0; i < 4 * stages; ++i)
        total += allpass_frames(early_lengths_[i]);
    for (auto const f : late_frames)
        total += f + late_stagger;
    buffer_.clear();
    buffer_.resize(total, 0.0f);

    float* at = buffer_.data();
    auto const carve = [&at](delay_line& line, std::uint32_t frames, std::uint32_t channels) {
        line = {at, frames - 1, 0};
        at += std::size_t{frames} * channels;
    };
    carve(predelay_line_, predelay_frames, 2);
    carve(gap_line_, gap_frames, 4);
    for (int i = 0; i < diffuser_lines; ++i)
        carve(input_diffusers_[i], allpass_frames(input_diffuser_lengths[i]), 1);
    for (int i = 0; i < 4 * stages; ++i)
        carve(early_[i], allpass_frames(early_lengths_[i]), 1);
    for (int i = 0; i < late_lines; ++i) {
        late_data_[i] = at;
        late_mask_[i] = late_frames[i] - 1;
        at += late_frames[i] + late_stagger;
    }
    late_counter_ = 0;
    for (int i = 0; i < diffuser_lines; ++i)
        carve(loop_diffusers_[i], allpass_frames(loop_diffuser_lengths[i]), 1);
    for (int i = 0; i < diffuser_lines; ++i)
        carve(output_diffusers_[i], allpass_frames(output_diffuser_lengths[i]), 1);
    for (auto& comb : combs_)
        carve(comb, comb_capacity, 1);

    // The loop filters restart with the lines: what they held of the old tail would otherwise leak back
    // into the emptied network and sound from silent input.
    s1_ = {};
    s2_ = {};

    // Runnable before any hand-over; the first one recomputes all of it.
    update_decay();
    update_modulation();
    update_excursion();

    constexpr float unset = std::numeric_limits<float>::infinity();
    raw = {unset, unset, unset, unset, unset, unset, unset, unset, unset, unset, unset,
           unset, unset, unset, unset, unset, unset, unset, unset, unset, unset};
    ducker.ducking_threshold_db = unset;
    ducker.ducking_speed_percent = unset;
}

void reverb::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    resampler_.process(outs, ins, samples, [this](float* frames, unsigned k) { process_block(frames, k); });
}

float reverb::gain_of(float db) noexcept
{
    float const g = db > -60.0f ? std::exp(db * 0.115129255f) : 0.0f;
    return g > 0.000999999931f ? g : 0.0f;
}

void reverb::set_predelay(float sixteenths) noexcept
{
    predelay_ = static_cast<std::uint32_t>(sixteenths * tempo_unit_);
}

void reverb::set_gap(float sixteenths) noexcept
{
    // Only whole units count.
    gap_ = static_cast<std::uint32_t>(std::trunc(sixteenths) * tempo_unit_);
}

void reverb::set_balance(float percent) noexcept
{
    balance_ = static_cast<float>(static_cast<double>(percent) * 0.01);
    balance_rest_ = 1.0f - balance_;
}

void reverb::set_early_size(float x) noexcept
{
    float const scale = std::exp(x) * seconds_per_metre;
    dmin_ = std::numeric_limits<std::uint32_t>::max();
    for (int s = 0; s < stages; ++s) {
        float const u = internal_rate_f * (early_stages[s].dimension * scale);
        auto const start = static_cast<std::uint16_t>(u);
        auto const last = static_cast<std::uint16_t>(std::ceil(u * early_stages[s].spread));
        auto lengths = pick_stage_lengths(start, last);
        // Stages 1 and 3 give their channel 0 the longest length.
        if (s % 2 == 1)
            std::reverse(lengths.begin(), lengths.end());
        std::copy(lengths.begin(), lengths.end(), early_lengths_.begin() + 4 * s);
        dmin_ = std::min<std::uint32_t>(dmin_, start);
    }
}

std::array<std::uint16_t, 4> reverb::pick_stage_lengths(std::uint16_t start, std::uint16_t last) noexcept
{
    unsigned const span = last >= start ? static_cast<unsigned>(last - start + 1) : 0u;
    unsigned const most = ((span & ~1u) + 2) / 3;
    // Every size this effect makes leaves far fewer primes in the range than `most`; the largest
    // range (early size 100) holds under 700.
    std::array<std::uint16_t, 1024> listed{};
    unsigned m = 0;
    for (unsigned n = start; n < last && m < most && m < listed.size(); ++n)
        if (counts_as_prime(n))
            listed[m++] = static_cast<std::uint16_t>(n);
    if (m == 0)
        return {start, start, start, start};
    unsigned const third = m / 3;
    return {listed[0], listed[third], listed[2 * third], listed[m - 1]};
}

void reverb::set_size(float percent) noexcept
{
    size_ = percent * 0.01f;
    update_decay();
    update_excursion();
}

void reverb::set_decay(float ms) noexcept
{
    decay_ = ms * 0.001f;
    update_decay();
}

void reverb::set_lf_time_factor(float percent) noexcept
{
    lf_time_ = std::exp(percent * 0.01f);
    update_decay();
}

void reverb::update_decay() noexcept
{
    float const a = std::exp(size_);
    float const r = internal_rate_f * decay_;
    float const upper = 1.0f / r;
    float const lower = 1.0f / (lf_time_ * r);
    shortest_late_ = std::numeric_limits<std::uint32_t>::max();
    for (int i = 0; i < late_lines; ++i) {
        base_[i] = static_cast<float>(late_lengths[i]) * a;
        float const x = base_[i] * ln_thousandth;
        upper_gain_[i] = std::exp(x * upper);
        lower_gain_[i] = std::exp(x * lower);
        shortest_late_ = std::min(shortest_late_, static_cast<std::uint32_t>(base_[i]));
    }
}

double reverb::tail_seconds() const noexcept
{
    double onset = static_cast<double>(predelay_) + static_cast<double>(gap_) + comb_length();
    for (int stage = 0; stage < stages; ++stage)
        onset += *std::max_element(early_lengths_.begin() + 4 * stage, early_lengths_.begin() + 4 * stage + 4);
    onset += *std::max_element(base_.begin(), base_.end());
    double const slower = static_cast<double>(decay_) * std::max(1.0, static_cast<double>(lf_time_));
    constexpr double longest_loop_diffuser = *std::max_element(loop_diffuser_lengths.begin(), loop_diffuser_lengths.end());
    // Two lines pass the loop's allpass diffusers besides their own lengths, which their gains are set
    // over, so the last passes decay slower than the set time (by up to 35 %, measured from 0.3 to 5 s),
    // and the longest diffuser rings on behind them by itself.
    return capped_tail(decay_tail_seconds(slower * late_decay_margin, onset / internal_rate)
                       + loop_tail_seconds(longest_loop_diffuser / internal_rate, loop_diffuser_base + loop_diffuser_depth));
}

void reverb::set_damp_freq(float percent) noexcept
{
    float const m = std::exp(percent * 0.01f * damping_spread);
    for (int i = 0; i < late_lines; ++i) {
        float const t = std::tan(m * 3.1415927f / internal_rate_f * damping_hz[i]);
        damping_[i] = t / (1.0f + t);
    }
}

void reverb::set_damp_factor(float percent) noexcept
{
    float const f = percent * 0.01f;
    float const db = -13.0f * f * f;
    damp_gain_ = std::exp(db * 0.0575646274f); // 10^(dB/40)
}

void reverb::set_hp_freq(float percent) noexcept
{
    float const hz = std::exp(percent * 0.041f);
    low_cut_ = std::exp(-6.2831855f * hz / internal_rate_f);
}

void reverb::set_mod_freq(float percent) noexcept
{
    float const m = percent * 0.01f;
    rate_ = 0.15f + m * m * (4.5f - 0.15f);
    update_modulation();
    update_excursion();
}

void reverb::set_mod_depth(float percent) noexcept
{
    float const d = percent * 0.01f;
    depth_ = d * d;
    update_excursion();
}

void reverb::set_mod_mode(std::int32_t mode) noexcept
{
    mode_ = mode;
    update_modulation();
}

void reverb::set_mod_spread(float percent) noexcept
{
    spread_ = percent * 0.01f;
    update_modulation();
    // The late lanes start anew in the spread pattern; a phase is a fraction of a cycle times 2^32,
    // negative fractions wrapping.
    for (int i = 0; i < late_lines; ++i) {
        float fraction = 0.0f;
        if (mode() == random)
            fraction = spread_ * static_cast<float>(i) / 16.0f;
        else if (i < 8)
            fraction = (i & 2) == 0 ? spread_ * 0.5f : -(spread_ * 0.5f);
        late_mod_.phase[i] =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<double>(fraction) * two_to_32));
    }
}

void reverb::set_sparseness(int which, float percent) noexcept
{
    float const a = percent * 0.004f + 0.5f;
    float const c1 = static_cast<float>(std::cos(std::numbers::pi * static_cast<double>(0.5f * a)));
    float const c2 = static_cast<float>(std::cos(std::numbers::pi * static_cast<double>(0.49f * a)));
    rotations_[which] = {c1, std::sqrt(1.0f - c1 * c1), c2, std::sqrt(1.0f - c2 * c2)};
}

void reverb::set_stereo(float percent) noexcept
{
    width_ = std::sqrt(percent * 0.01f);
}

void reverb::update_modulation() noexcept
{
    float const per_frame = 1.0f / internal_rate_f;
    float const k = per_frame * static_cast<float>(two_to_32);
    float const pole = per_frame * -12.566371f; // a pole at twice the lane's rate
    auto const set = [&](auto& m, int lane, float hz) {
        m.increment[lane] = static_cast<std::uint32_t>(static_cast<std::int64_t>(k * hz));
        m.coefficient[lane] = std::exp(pole * hz);
    };
    float const r = rate_;
    float const r2 = r * std::exp(spread_rate_exponent * spread_);
    if (mode() == random) {
        float const d = lane_offset_step * spread_;
        float m = 1.0f;
        for (int i = 0; i < 8; ++i) {
            set(late_mod_, i, r * m);
            set(late_mod_, 8 + i, r2 * m);
            m += d;
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            set(late_mod_, i, r);
            set(late_mod_, 8 + i, r2);
        }
    }
    set(diffuser_mod_, 0, r2);
    set(diffuser_mod_, 1, r);
    set(comb_mod_, 0, comb_rate_factor * r + r2);
}

void reverb::update_excursion() noexcept
{
    float const room = static_cast<float>(static_cast<std::uint32_t>(base_[0])) - 20.0f;
    excursion_ = std::min({static_cast<float>(largest_excursion), room,
                           static_cast<float>(largest_excursion) * depth_ * 0.15f / rate_});
}

std::uint32_t reverb::comb_length() const noexcept
{
    return 16 + static_cast<std::uint32_t>(depth_ * depth_ * 20.0f);
}

float reverb::draw_noise(std::uint32_t& counter) noexcept
{
    std::uint32_t const h = counter_hash(++counter);
    return static_cast<float>(static_cast<std::int16_t>(h & 0xffffu)) * 1.5259022e-05f;
}

float reverb::wave_value(waveform shape, std::uint32_t phase) noexcept
{
    auto const p = static_cast<std::int32_t>(phase);
    if (shape == waveform::parabolic_sine) {
        // u (2 - u) with u = |p| / 2^30, signed like p; -2^31 is u = 2.
        double const q = -std::abs(static_cast<double>(p));
        double const y = (q * 0x1p-60 + 0x1p-29) * q;
        return static_cast<float>(p >= 0 ? -y : y);
    }
    // Wrapping 32-bit arithmetic: |p + 2^30| - 2^30, where |-2^31| stays -2^31.
    std::uint32_t const shifted = phase + 0x40000000u;
    std::uint32_t const magnitude = static_cast<std::int32_t>(shifted) < 0 ? 0u - shifted : shifted;
    double const triangle = static_cast<double>(static_cast<std::int32_t>(magnitude - 0x40000000u)) * 0x1p-30;
    if (shape == waveform::triangle)
        return static_cast<float>(triangle);
    return std::clamp(static_cast<float>(triangle), -0.75f, 0.75f) * 1.3333334f;
}

reverb::waveform reverb::late_shape() const noexcept
{
    switch (mode()) {
    case random: return waveform::random;
    case chorus1: return waveform::parabolic_sine;
    case chorus2: return waveform::triangle;
    case chorus3: return waveform::clipped_triangle;
    }
    return waveform::parabolic_sine;
}

template <int Lanes>
void reverb::step(modulator<Lanes>& m, waveform shape, float* out) noexcept
{
    if (shape == waveform::random) {
        // Plain loops over the lanes; only a frame where some cycle completes draws, lane by lane in
        // order, as the noise counter is shared.
        std::array<std::uint32_t, Lanes> p;
        bool completed = false;
        if constexpr (Lanes % 4 == 0) {
            // Four lanes to a vector; a phase that wrapped is below its old value as unsigned, which
            // the signed comparison tells once both have their top bit flipped.
            __m128i const bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
            __m128i wrapped = _mm_setzero_si128();
            for (int i = 0; i < Lanes; i += 4) {
                __m128i const old = _mm_loadu_si128(reinterpret_cast<__m128i const*>(m.phase.data() + i));
                __m128i const next = _mm_add_epi32(old, _mm_loadu_si128(reinterpret_cast<__m128i const*>(m.increment.data() + i)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p.data() + i), next);
                wrapped = _mm_or_si128(wrapped, _mm_cmpgt_epi32(_mm_xor_si128(old, bias), _mm_xor_si128(next, bias)));
            }
            completed = _mm_movemask_epi8(wrapped) != 0;
        } else {
            for (int i = 0; i < Lanes; ++i) {
                p[i] = m.phase[i] + m.increment[i];
                completed |= p[i] < m.phase[i];
            }
        }
        if (completed) {
            for (int i = 0; i < Lanes; ++i)
                if (p[i] < m.phase[i])
                    m.target[i] = draw_noise(m.noise_counter);
        }
        m.phase = p;
        for (int i = 0; i < Lanes; ++i) {
            m.current[i] = m.target[i] + (m.current[i] - m.target[i]) * m.coefficient[i];
            out[i] = m.current[i];
        }
        return;
    }
    for (int i = 0; i < Lanes; ++i) {
        std::uint32_t const old = m.phase[i];
        std::uint32_t const p = old + m.increment[i];
        m.phase[i] = p;
        if (shape == waveform::random) {
            if (p < old) // a cycle completed
                m.target[i] = draw_noise(m.noise_counter);
            m.current[i] = m.target[i] + (m.current[i] - m.target[i]) * m.coefficient[i];
            out[i] = m.current[i];
        } else {
            out[i] = wave_value(shape, p);
        }
    }
}

void reverb::process_block(float* frames, unsigned k) noexcept
{
    float in[2][block_frames];
    for (unsigned n = 0; n < k; ++n) {
        in[0][n] = frames[2 * n];
        in[1][n] = frames[2 * n + 1];
    }

    // Input diffuser coefficients, one pair per frame.
    float coefficient[2][block_frames];
    for (unsigned n = 0; n < k; ++n) {
        float y[2];
        step(diffuser_mod_, diffuser_shape(), y);
        for (int c = 0; c < 2; ++c)
            coefficient[c][n] = diff_in_ + input_diffuser_depth * y[c];
    }

    // Predelay: the early network's shortest start already delays by dmin.
    float x[2][block_frames];
    if (predelay_ <= dmin_) {
        copy_short(x[0], in[0], k);
        copy_short(x[1], in[1], k);
    } else if (auto& line = predelay_line_; fits_block(line, predelay_ - dmin_, k)) {
        float const* const r = line.data + 2 * std::size_t{(line.counter + 1 - (predelay_ - dmin_)) & line.mask};
        float* const w = line.data + 2 * std::size_t{(line.counter + 1) & line.mask};
        for (unsigned n = 0; n < k; ++n) {
            x[0][n] = r[2 * n];
            x[1][n] = r[2 * n + 1];
        }
        for (unsigned n = 0; n < k; ++n) {
            w[2 * n] = in[0][n];
            w[2 * n + 1] = in[1][n];
        }
        line.counter += k;
        prefetch_block_after_next(line, 2);
    } else {
        std::uint32_t const d = predelay_ - dmin_;
        for (unsigned n = 0; n < k; ++n) {
            ++line.counter;
            // The frames two blocks on go where the line was written a whole capacity ago: fetched early.
            __builtin_prefetch(line.data + 2 * std::size_t{(line.counter + 2 * block_frames) & line.mask}, 1);
            std::uint32_t const w = line.counter & line.mask;
            line.data[2 * w] = in[0][n];
            line.data[2 * w + 1] = in[1][n];
            std::uint32_t const r = (line.counter - d) & line.mask;
            x[0][n] = line.data[2 * r];
            x[1][n] = line.data[2 * r + 1];
        }
    }

    for (int pass = 0; pass < 4; ++pass) {
        for (int c = 0; c < 2; ++c) {
            int const i = 2 * pass + c;
            allpass_run(input_diffusers_[i], input_diffuser_lengths[i], static_cast<float const*>(coefficient[c]), x[c], k);
        }
    }

    float early[2][block_frames] = {};
    if (early_gain_ != 0.0f || balance_ != 0.0f)
        early_network(x, early, k);

    // Gap: the late lines' shortest delay already delays the feed by that much.
    float gapped_in[2][block_frames];
    float gapped_early[2][block_frames];
    if (gap_ <= shortest_late_) {
        for (int c = 0; c < 2; ++c) {
            copy_short(gapped_in[c], x[c], k);
            copy_short(gapped_early[c], early[c], k);
        }
    } else if (auto& line = gap_line_; fits_block(line, gap_ - shortest_late_, k)) {
        float const* const r = line.data + 4 * std::size_t{(line.counter + 1 - (gap_ - shortest_late_)) & line.mask};
        float* const w = line.data + 4 * std::size_t{(line.counter + 1) & line.mask};
        for (unsigned n = 0; n < k; ++n) {
            gapped_in[0][n] = r[4 * n];
            gapped_in[1][n] = r[4 * n + 1];
            gapped_early[0][n] = r[4 * n + 2];
            gapped_early[1][n] = r[4 * n + 3];
        }
        for (unsigned n = 0; n < k; ++n) {
            w[4 * n] = x[0][n];
            w[4 * n + 1] = x[1][n];
            w[4 * n + 2] = early[0][n];
            w[4 * n + 3] = early[1][n];
        }
        line.counter += k;
        prefetch_block_after_next(line, 4);
    } else {
        std::uint32_t const d = gap_ - shortest_late_;
        for (unsigned n = 0; n < k; ++n) {
            ++line.counter;
            __builtin_prefetch(line.data + 4 * std::size_t{(line.counter + 2 * block_frames) & line.mask}, 1);
            float* const w = line.data + 4 * std::size_t{line.counter & line.mask};
            w[0] = x[0][n];
            w[1] = x[1][n];
            w[2] = early[0][n];
            w[3] = early[1][n];
            float const* const r = line.data + 4 * std::size_t{(line.counter - d) & line.mask};
            gapped_in[0][n] = r[0];
            gapped_in[1][n] = r[1];
            gapped_early[0][n] = r[2];
            gapped_early[1][n] = r[3];
        }
    }

    bool const late_runs = late_gain_ > 0.0f;
    float late[2][block_frames];
    if (late_runs)
        late_network(gapped_in, gapped_early, late, k);

    for (unsigned n = 0; n < k; ++n) {
        float const el = early[0][n] * early_gain_;
        float const er = early[1][n] * early_gain_;
        float left = el, right = er;
        if (late_runs) {
            // The ducker follows the dry input and lowers the late part only.
            auto const gain = ducker.follow(frames[2 * n], frames[2 * n + 1]);
            double const lg = late_gain_;
            left = static_cast<float>(el + lg * late[0][n] * gain[0]);
            right = static_cast<float>(er + lg * late[1][n] * gain[1]);
        }
        frames[2 * n] = left;
        frames[2 * n + 1] = left + width_ * (right - left);
    }
}

void reverb::early_network(float const (&in)[2][block_frames], float (&e)[2][block_frames], unsigned k) noexcept
{
    float ch[4][block_frames];
    for (unsigned n = 0; n < k; ++n) {
        ch[0][n] = in[0][n];
        ch[1][n] = in[1][n];
        ch[2][n] = ch[3][n] = (in[0][n] + in[1][n]) * 0.5f;
    }
    for (int s = 0; s < stages; ++s) {
        for (int j = 0; j < 4; ++j) {
            int const line = 4 * s + j;
            allpass_run(early_[line], early_lengths_[line], early_stages[s].gain, ch[j], k);
        }
        // Rotated by one channel after the mix: m1, m2, m3, m0.
        if (s < 3) { // Hadamard
            for (unsigned n = 0; n < k; ++n) {
                float const x0 = ch[0][n], x1 = ch[1][n], x2 = ch[2][n], x3 = ch[3][n];
                ch[0][n] = (x0 - x1 + x2 - x3) * 0.5f;
                ch[1][n] = (x0 + x1 - x2 - x3) * 0.5f;
                ch[2][n] = (x0 - x1 - x2 + x3) * 0.5f;
                ch[3][n] = (x0 + x1 + x2 + x3) * 0.5f;
            }
        } else { // Householder
            for (unsigned n = 0; n < k; ++n) {
                float const x0 = ch[0][n], x1 = ch[1][n], x2 = ch[2][n], x3 = ch[3][n];
                float const h = (x0 + x1 + x2 + x3) * 0.5f;
                ch[0][n] = x1 - h;
                ch[1][n] = x2 - h;
                ch[2][n] = x3 - h;
                ch[3][n] = x0 - h;
            }
        }
        float const tap = early_taps[s];
        int const first = s % 2 == 0 ? 1 : 0; // the channel that channel 0 taps into
        for (unsigned n = 0; n < k; ++n) {
            e[first][n] += tap * ch[0][n];
            e[1 - first][n] += tap * ch[1][n];
        }
    }
}

void reverb::read_modulated_taps(float* out, float const* positions) const noexcept
{
    // Four lines at a time: the whole parts and fractions as vectors (the truncating conversions of
    // the scalar casts), each line's four samples as one load unless one of them wraps, transposed
    // into the four taps of the four lines for the interpolation. The masks are below 2^31, so the
    // signed comparison finds the wrapping runs.
    __m128i const counter = _mm_set1_epi32(static_cast<int>(late_counter_));
    for (int g = 0; g < late_lines; g += 4) {
        __m128 const p = _mm_loadu_ps(positions + g);
        __m128i const t = _mm_cvttps_epi32(p);
        __m128 const fi = p - _mm_cvtepi32_ps(t);
        __m128i const at = _mm_sub_epi32(counter, t);
        __m128i const mask = _mm_loadu_si128(reinterpret_cast<__m128i const*>(late_mask_.data() + g));
        __m128i const from = _mm_and_si128(_mm_sub_epi32(at, _mm_set1_epi32(2)), mask);
        __m128i const wraps = _mm_cmpgt_epi32(from, _mm_sub_epi32(mask, _mm_set1_epi32(3)));
        alignas(16) std::uint32_t oldest[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(oldest), from);
        __m128 taps[4]; // y2, y1, y0, y-1 of each line
        if (_mm_movemask_epi8(wraps) == 0) {
            for (int j = 0; j < 4; ++j)
                taps[j] = _mm_loadu_ps(late_data_[g + j] + oldest[j]);
        } else {
            for (int j = 0; j < 4; ++j) {
                float const* const line = late_data_[g + j];
                std::uint32_t const m = late_mask_[g + j];
                std::uint32_t const o = oldest[j];
                taps[j] = _mm_setr_ps(line[o], line[(o + 1) & m], line[(o + 2) & m], line[(o + 3) & m]);
            }
        }
        _MM_TRANSPOSE4_PS(taps[0], taps[1], taps[2], taps[3]);
        __m128 const y2 = taps[0], y1 = taps[1], y0 = taps[2], ym1 = taps[3];
        __m128 const v = y0 + 0.5f * (fi * (y1 - ym1) + fi * fi * (2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) +
                                      fi * fi * fi * (3.0f * (y0 - y1) + y2 - ym1));
        _mm_storeu_ps(out + g, v);
    }
}

void reverb::read_plain_taps(float (&out)[late_lines][block_frames]) const noexcept
{
    // Frame n reads line i at base - n: a length of at least 335 less a whole number below 16 is exact
    // in float, so every frame of the block has the fraction of the base and its whole part one less
    // than the frame before. The block's reads are then one contiguous run of the line (nothing is
    // written until all are read) through one cubic, each frame with the arithmetic of
    // `read_modulated_taps`. All 16 frames are read whatever the block's length, so that the result
    // transposes as whole tiles; the frames past the block are not used.
    for (int i = 0; i < late_lines; ++i) {
        float const p = base_[i];
        auto const t = static_cast<std::int32_t>(p);
        float const fi = p - static_cast<float>(t);
        float const* const line = late_data_[i];
        std::uint32_t const mask = late_mask_[i];
        std::uint32_t const oldest = late_counter_ - static_cast<std::uint32_t>(t) - 2;
        std::uint32_t const start = oldest & mask;
        // Straight from the line, unless the run wraps: loads spanning two of a copy's stores would
        // wait for both.
        float run[block_frames + 3];
        float const* r = line + start;
        if (start + block_frames + 2 > mask) {
            for (unsigned j = 0; j < block_frames + 3; ++j)
                run[j] = line[(oldest + j) & mask];
            r = run;
        }
        // The next block but one reads the cache line after this run's.
        __builtin_prefetch(line + ((oldest + 2 * block_frames + 3) & mask));
        float const f2 = fi * fi, f3 = fi * fi * fi;
        for (unsigned n = 0; n < block_frames; ++n) {
            float const y2 = r[n], y1 = r[n + 1], y0 = r[n + 2], ym1 = r[n + 3];
            out[i][n] = y0 + 0.5f * (fi * (y1 - ym1) + f2 * (2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) +
                                     f3 * (3.0f * (y0 - y1) + y2 - ym1));
        }
    }
}

void reverb::late_network(float const (&in)[2][block_frames], float const (&early)[2][block_frames],
                          float (&out)[2][block_frames], unsigned k) noexcept
{
    // Every late read delay exceeds the block, so the block's reads, filters, diffusers and mixes all
    // come before its writes, each stage as one pass over the frames. The filters run with the lines
    // as vector lanes, frame after frame; the diffusers, mixes and writes with the frames as lanes,
    // line by line, so the frame-major values are transposed in between.
    float value[block_frames][late_lines];
    {
        float plain_reads[late_lines][block_frames];
        read_plain_taps(plain_reads);
        float u[block_frames][late_lines];
        transpose(plain_reads, u);
        waveform const shape = late_shape();
        for (unsigned n = 0; n < k; ++n) {
            float y[late_lines];
            step(late_mod_, shape, y);
            float modulated[late_lines];
            for (int i = 0; i < late_lines; ++i)
                modulated[i] = (base_[i] - static_cast<float>(n)) + y[i] * excursion_;
            float m[late_lines];
            read_modulated_taps(m, modulated);
            for (int i = 0; i < late_lines; ++i) {
                // The low-passed, low-cut part of the plain read decays by the lower-band gain, the rest
                // of the modulated read by the upper-band gain and the damping.
                float const v = (u[n][i] - s1_[i]) * damping_[i];
                float const lp = s1_[i] + v;
                s1_[i] = lp + v;
                float const hp = lp - s2_[i];
                s2_[i] = lp + low_cut_ * (s2_[i] - lp);
                value[n][i] = lower_gain_[i] * hp + upper_gain_[i] * damp_gain_ * (m[i] - hp);
            }
        }
        for (unsigned n = k; n < block_frames; ++n)
            for (int i = 0; i < late_lines; ++i)
                value[n][i] = 0.0f;
    }
    float lines[late_lines][block_frames];
    transpose(value, lines);

    float coefficient[2][block_frames];
    for (unsigned n = 0; n < k; ++n) {
        float y[2];
        step(diffuser_mod_, diffuser_shape(), y);
        for (int c = 0; c < 2; ++c)
            coefficient[c][n] = loop_diffuser_base + loop_diffuser_depth * y[c];
    }
    for (int i = 0; i < 4; ++i) {
        allpass_run(loop_diffusers_[2 * i], loop_diffuser_lengths[2 * i], static_cast<float const*>(coefficient[0]),
                    lines[2], k);
        allpass_run(loop_diffusers_[2 * i + 1], loop_diffuser_lengths[2 * i + 1],
                    static_cast<float const*>(coefficient[1]), lines[13], k);
    }
    for (unsigned n = 0; n < k; ++n) {
        lines[0][n] += balance_rest_ * in[0][n];
        lines[1][n] += balance_ * early[1][n];
        lines[14][n] += balance_ * early[0][n];
        lines[15][n] += balance_rest_ * in[1][n];
    }

    mix_eight(lines, 0, rotations_[0], k);
    mix_eight(lines, 8, rotations_[1], k);
    mix_eight(lines, 4, rotations_[2], k);

    copy_short(out[0], lines[11], k);
    copy_short(out[1], lines[4], k);
    // Lines 5 to 10 take the values one place down, line 10 line 5's.
    constexpr int source[late_lines] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 5, 11, 12, 13, 14, 15};
    for (int i = 0; i < late_lines; ++i) {
        write_run(delay_line{late_data_[i], late_mask_[i], 0}, late_counter_ + 1, lines[source[i]], k);
        __builtin_prefetch(late_data_[i] + ((late_counter_ + 1 + 2 * block_frames + k) & late_mask_[i]), 1);
    }
    late_counter_ += k;

    // Spread combs of opposite feedback signs; they too read nothing the block writes (Lc >= 16).
    std::uint32_t const lc = comb_length();
    float f[block_frames];
    for (unsigned n = 0; n < k; ++n) {
        float y;
        step(comb_mod_, diffuser_shape(), &y);
        f[n] = spread_ * comb_feedback * y;
    }
    for (int c = 0; c < 2; ++c) {
        auto& comb = combs_[c];
        float v[block_frames], w[block_frames];
        read_run(comb, comb.counter - lc, v, k);
        if (c == 0) {
            for (unsigned n = 0; n < k; ++n)
                w[n] = out[c][n] + f[n] * v[n];
        } else {
            for (unsigned n = 0; n < k; ++n)
                w[n] = out[c][n] - f[n] * v[n];
        }
        write_run(comb, comb.counter + 1, w, k);
        comb.counter += k;
        copy_short(out[c], v, k);
    }

    for (int pass = 0; pass < 4; ++pass)
        for (int c = 0; c < 2; ++c) {
            int const i = 2 * pass + c;
            allpass_run(output_diffusers_[i], output_diffuser_lengths[i], diff_out_, out[c], k);
        }
}

} // namespace qelm
