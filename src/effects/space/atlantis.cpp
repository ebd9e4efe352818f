#include "effects/space/atlantis.h"

#include "platform/cpu_features.h"
#include "platform/warm_memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include <immintrin.h>

namespace qelm::quennick {

namespace {

constexpr double fallback_rate = 44100.0; // a context without a rate
constexpr std::uint32_t shortest_window = 8; // keeps N at 16 points or more at absurdly low rates

// The memory's regions, in floats: the transform's work area, the envelope (bins 0 … N/2, then a
// reserved half that stays zero), the input and output rings of 32768 stereo frames and the window.
constexpr std::size_t work_at = 0;
constexpr std::size_t envelope_at = work_at + 2 * atlantis_reverb::largest_fft;
constexpr std::size_t envelope_floats = atlantis_reverb::largest_fft;
constexpr std::uint32_t ring_floats = 2 * atlantis_reverb::largest_fft;
constexpr std::size_t input_at = envelope_at + 2 * envelope_floats;
constexpr std::size_t output_at = input_at + ring_floats;
constexpr std::size_t window_at = output_at + ring_floats;
constexpr std::size_t memory_floats = window_at + atlantis_reverb::largest_fft;
static_assert(input_at == 131072 && memory_floats == 294912);
constexpr std::size_t scratch_floats = 2 * atlantis_reverb::largest_fft;
// Two phasors for each bin but 0 and N/2 of the largest transform.
constexpr std::uint32_t most_phasors = atlantis_reverb::largest_fft - 2;
constexpr std::size_t block_floats = memory_floats + scratch_floats + 2 * most_phasors;
// The scratch follows the memory on the transform's alignment.
static_assert(memory_floats * sizeof(float) % 64 == 0);

constexpr double cents_per_octave = 1200.0;
constexpr double db_to_log2_amplitude = 0.16609640474436813; // log2(10) / 20
constexpr double db_to_log2_power = 0.33219280948873625;     // log2(10) / 10
constexpr double twelfth_share_per_tone = 1.0 / 1.58;
constexpr double most_shimmer_per_hop = 0.75;
constexpr double bin_scale_per_overlap = 0.1; // the bin scale divides by overlap · 0.1 · rate
constexpr std::uint32_t no_analysis = ring_floats; // no ring position

typedef float float2 __attribute__((vector_size(8)));
typedef float float4 __attribute__((vector_size(16)));
typedef double double2 __attribute__((vector_size(16)));

template <class V>
V load(float const* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
void store(float* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

int slot_of(std::uint32_t n) noexcept
{
    int slot = 0;
    while ((atlantis_reverb::smallest_fft << slot) < n)
        ++slot;
    return slot;
}

} // namespace

atlantis_frame atlantis_frame_for(float window_ms, double rate) noexcept
{
    double d = std::ceil(static_cast<double>(window_ms) * 0.001 * rate);
    d = std::min(d, static_cast<double>(atlantis_reverb::longest_window));
    if (!(d >= shortest_window))
        d = shortest_window;
    double const n = std::exp2(std::ceil(std::log(d + 1.0) * 1.4426950408889634));
    atlantis_frame f;
    f.window = static_cast<std::uint32_t>(d);
    f.fft = static_cast<std::uint32_t>(n);
    f.hop = static_cast<std::uint32_t>(std::ceil(d / atlantis_reverb::overlap));
    return f;
}

namespace {

// The window's value at x as the expression gives it, through the library's sine and cosine.
float window_value(double x) noexcept
{
    double const s = std::sin(x), c = std::cos(x);
    double const s2 = s * s, c2 = c * c;
    return static_cast<float>(s2 / std::sqrt(s2 * s2 + c2 * c2));
}

// The same values from a sine series, four to a vector, at a fifth of the library's cost. The series
// comes within a few units in the last place of the exact value, as the library's functions do, so the
// two quotients lie some 1e-15 apart: a value whose interval widened by 2^-40 rounds to one float
// rounds to it both ways, and any other goes through window_value. Over every window from 8 to 32760
// samples that other case comes up once (D = 22099) where the series' float is not the expression's.
template <class Doubles, class Bits, class Floats>
[[gnu::always_inline]] inline void series_window_body(float* w, double step, std::uint32_t from, std::uint32_t to) noexcept
{
    // x lies in (0, π): x = k π/2 + r with k in {0, 1, 2} and |r| <= π/4. x - k·half_pi_high is exact
    // there, and half_pi_low carries the rest of π/2.
    constexpr double half_pi_high = 1.5707963267948966;
    constexpr double half_pi_low = 6.123233995736766e-17;
    constexpr double quarter_pi = 0.7853981633974483;
    constexpr double three_quarter_pi = 2.356194490192345;
    // sin r / r by its Taylor terms to r^14: the first one left out stays below 1e-16.
    constexpr double s2 = -0.16666666666666666, s4 = 0.008333333333333333, s6 = -0.0001984126984126984,
                     s8 = 2.7557319223985893e-06, s10 = -2.505210838544172e-08, s12 = 1.6059043836821613e-10,
                     s14 = -7.647163731819816e-13;
    constexpr double margin = 0x1p-40;
    Bits const high_bits = (Bits)(Doubles{} + half_pi_high);
    Bits const low_bits = (Bits)(Doubles{} + half_pi_low);

    std::uint32_t i = from;
    for (; i + 4 <= to; i += 4) {
        double const at = static_cast<double>(i);
        Doubles const x = (Doubles{at, at + 1.0, at + 2.0, at + 3.0} + 0.5) * step;
        Bits const past_first = x > quarter_pi;
        Bits const past_second = x > three_quarter_pi;
        Doubles const k_high = (Doubles)(high_bits & past_first) + (Doubles)(high_bits & past_second);
        Doubles const k_low = (Doubles)(low_bits & past_first) + (Doubles)(low_bits & past_second);
        Doubles const r = (x - k_high) - k_low;
        Doubles const z = r * r;
        Doubles const p = 1.0 + z * (s2 + z * (s4 + z * (s6 + z * (s8 + z * (s10 + z * (s12 + z * s14))))));
        // sin²r <= 1/2 keeps its relative precision, and so does cos²r = 1 - sin²r >= 1/2. For odd k the
        // sine of x is the cosine of r, for even k the sine of r.
        Doubles const sin2_r = z * p * p;
        Doubles const cos2_r = 1.0 - sin2_r;
        Bits const odd = past_first ^ past_second;
        Doubles const sin2 = (Doubles)(((Bits)cos2_r & odd) | ((Bits)sin2_r & ~odd));
        // sin⁴x + cos⁴x lies in [1/2, 1]: a quadratic within 0.4 % of its inverse root there and three
        // Newton steps give the root to the last places, without a square root or a division.
        Doubles const q = sin2_r * sin2_r + cos2_r * cos2_r;
        Doubles const half_q = 0.5 * q;
        Doubles y = 2.225520653910588 + q * (-2.0427934944502035 + q * 0.8200444538778958);
        y = y * (1.5 - half_q * y * y);
        y = y * (1.5 - half_q * y * y);
        y = y * (1.5 - half_q * y * y);
        Doubles const v = sin2 * y;
        Floats const f = __builtin_convertvector(v, Floats);
        Floats const low = __builtin_convertvector(v * (1.0 - margin), Floats);
        Floats const high = __builtin_convertvector(v * (1.0 + margin), Floats);
        std::memcpy(w + i, &f, sizeof f);
        auto const undecided = (low != f) | (high != f);
        if (__builtin_expect((undecided[0] | undecided[1] | undecided[2] | undecided[3]) != 0, 0))
            for (int lane = 0; lane < 4; ++lane)
                if (undecided[lane] != 0)
                    w[i + lane] = window_value((at + lane + 0.5) * step);
    }
    for (; i < to; ++i)
        w[i] = window_value((static_cast<double>(i) + 0.5) * step);
}

typedef double double4 __attribute__((vector_size(32)));
typedef long long long4 __attribute__((vector_size(32)));

[[gnu::target("avx")]] void series_window_avx(float* w, double step, std::uint32_t from, std::uint32_t to) noexcept
{
    series_window_body<double4, long4, float4>(w, step, from, to);
}

void series_window(float* w, double step, std::uint32_t from, std::uint32_t to) noexcept
{
    series_window_body<double4, long4, float4>(w, step, from, to);
}

} // namespace

void atlantis_window(float* w, std::uint32_t d, std::uint32_t from, std::uint32_t to) noexcept
{
    // sin²x / sqrt(sin⁴x + cos⁴x): its square and the square shifted by half a window sum to 1, so
    // analysis and synthesis through it at four-fold overlap keep the level.
    double const step = std::numbers::pi / static_cast<double>(d);
    if (avx_usable)
        series_window_avx(w, step, from, to);
    else
        series_window(w, step, from, to);
}

void atlantis_reverb::warm_transforms() noexcept
{
    for (std::uint32_t n = smallest_fft; n <= largest_fft; n *= 2) {
        mufft_free_plan_1d(mufft_create_plan_1d_c2c(n, -1, 0));
        mufft_free_plan_1d(mufft_create_plan_1d_c2c(n, 1, 0));
    }
}

atlantis_reverb::atlantis_reverb() noexcept
{
    // The memory, then the scratch and the phasors, in one block from the warm memory; the memory is
    // cleared by every reset, the scratch and phasors only here.
    try {
        memory_ = static_cast<float*>(warm_memory::take(block_floats * sizeof(float)));
    } catch (std::bad_alloc const&) {
        memory_ = nullptr;
    }
    if (memory_ != nullptr) {
        scratch_ = memory_ + memory_floats;
        phasors_ = scratch_ + scratch_floats;
        std::memset(scratch_, 0, (block_floats - memory_floats) * sizeof(float));
    }
    for (int slot = 0; slot < slot_count; ++slot)
        make_fft_plan_pair(slot, smallest_fft << slot);
}

atlantis_reverb::~atlantis_reverb()
{
    free_fft_plans();
    warm_memory::give(memory_, block_floats * sizeof(float));
}

bool atlantis_reverb::make_fft_plan_pair(int slot, std::uint32_t n) noexcept
{
    auto& s = slots_[static_cast<std::size_t>(slot)];
    mufft_free_plan_1d(s.forward);
    mufft_free_plan_1d(s.inverse);
    s.forward = mufft_create_plan_1d_c2c(n, -1, 0);
    s.inverse = mufft_create_plan_1d_c2c(n, 1, 0);
    s.ready = s.forward != nullptr && s.inverse != nullptr && scratch_ != nullptr;
    if (s.forward == nullptr || s.inverse == nullptr) {
        mufft_free_plan_1d(s.forward);
        mufft_free_plan_1d(s.inverse);
        s.forward = nullptr;
        s.inverse = nullptr;
        return false;
    }
    return true;
}

void atlantis_reverb::free_fft_plans() noexcept
{
    for (auto& s : slots_) {
        mufft_free_plan_1d(s.forward);
        mufft_free_plan_1d(s.inverse);
        s = fft_slot{};
    }
}

bool atlantis_reverb::has_fft_plans(std::uint32_t n) const noexcept
{
    int const slot = slot_of(n);
    return slot < slot_count && slots_[static_cast<std::size_t>(slot)].ready;
}

void atlantis_reverb::reset(plugin_context& context)
{
    reset_ducker(context);
    auto const sr = context.get_sample_rate();
    rate_ = sr > 0 ? static_cast<double>(static_cast<float>(sr)) : fallback_rate;
    frame_ = {};
    v_ = {};
    settings_known_ = false;
    hop_count_ = 0;
    position_ = 0;
    window_laid_ = 0;
    envelope_stale_ = false;
    analysis_from_ = no_analysis;
    analysed_ = 0;
    analysed_power_ = 0.0;
    padding_clear_ = false;
    tail_from_ = tail_length_ = tail_added_ = 0;
    phasors_ready_ = 0;
    random_.init_genrand(context.random_seed());
    if (memory_ == nullptr)
        throw std::bad_alloc();
    std::memset(memory_, 0, memory_floats * sizeof(float));
    reset_done_ = true;
}

void atlantis_reverb::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (!reset_done_) {
        std::fill_n(outs[0], samples, 0.0f);
        std::fill_n(outs[1], samples, 0.0f);
        return;
    }
    process_ducked(outs, ins, samples, [this](float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) {
        update_sub_block();
        prepare_frame(n);
        run_block(out_l, out_r, in_l, in_r, n);
    });
}

// Whether every setting has the bits it had at the last call; a setting handed over unchanged is not
// looked at again, so its values are still the ones made from it.
bool atlantis_reverb::settings_unchanged() noexcept
{
    std::array<std::uint32_t, 13> const now{
        std::bit_cast<std::uint32_t>(compressor_ratio), std::bit_cast<std::uint32_t>(compressor_threshold_db),
        std::bit_cast<std::uint32_t>(damping),          std::bit_cast<std::uint32_t>(decay_seconds),
        std::bit_cast<std::uint32_t>(detune_speed),     std::bit_cast<std::uint32_t>(detune_shift),
        std::bit_cast<std::uint32_t>(dry_level_db),     std::bit_cast<std::uint32_t>(damping_high_hz),
        std::bit_cast<std::uint32_t>(damping_low_hz),   std::bit_cast<std::uint32_t>(shimmer),
        std::bit_cast<std::uint32_t>(shimmer_tone),     std::bit_cast<std::uint32_t>(wet_level_db),
        std::bit_cast<std::uint32_t>(window_ms)};
    bool const same = settings_known_ && now == settings_seen_;
    settings_seen_ = now;
    settings_known_ = true;
    return same;
}

void atlantis_reverb::update_sub_block() noexcept
{
    // The values depend on nothing but the settings and the rate, which only a reset changes.
    if (settings_unchanged())
        return;
    double const r = rate_;
    auto const f = atlantis_frame_for(window_ms, r);
    // A new window or transform size starts the envelope afresh: its bins no longer mean the same.
    if (f.window != frame_.window || f.fft != frame_.fft) {
        add_tail(tail_length_); // while the old window is still there
        frame_.window = f.window;
        frame_.fft = f.fft;
        window_laid_ = 0;
        envelope_stale_ = true;
        analysis_from_ = no_analysis;
        padding_clear_ = false;
    }
    frame_.hop = f.hop;

    double const n = f.fft;
    double const hop = f.hop;
    v_.decay = std::exp(-hop / (static_cast<double>(decay_seconds) * r));
    v_.damped = std::pow(v_.decay, static_cast<double>(damping) - 1.0);

    // Half the relative frequency change of one hop at the drift speed, split by the shift.
    double const drift = (std::exp2(hop / cents_per_octave * static_cast<double>(detune_speed) / r) - 1.0) / 2.0;
    v_.upward = (1.0 + static_cast<double>(detune_shift)) * drift;
    v_.downward = (1.0 - static_cast<double>(detune_shift)) * drift;

    v_.wet = std::exp2(static_cast<double>(wet_level_db) * db_to_log2_amplitude);
    v_.dry = std::exp2(static_cast<double>(dry_level_db) * db_to_log2_amplitude);

    double const moved = std::min((std::exp2(3.0 * static_cast<double>(shimmer)) - 1.0) * hop / r, most_shimmer_per_hop);
    double const t = static_cast<double>(shimmer_tone) * twelfth_share_per_tone;
    v_.octave = (1.0 - t) * moved;
    v_.twelfth = t * moved;
    v_.kept = 1.0 - (v_.twelfth + v_.octave);
    v_.shimmering = moved != 0.0;

    double const bins_per_hz = n / r;
    v_.upper_start = 0.75 * static_cast<double>(damping_high_hz) * bins_per_hz;
    v_.upper_end = 1.5 * static_cast<double>(damping_high_hz) * bins_per_hz;
    v_.lower_start = 1.5 * static_cast<double>(damping_low_hz) * bins_per_hz;
    v_.lower_end = 0.5 * static_cast<double>(damping_low_hz) * bins_per_hz;

    v_.threshold_power = std::exp2(static_cast<double>(compressor_threshold_db) * db_to_log2_power);
    v_.inverse_ratio = 1.0 / static_cast<double>(compressor_ratio);
}

// The window's values up to `end`, from where the last call stopped.
void atlantis_reverb::lay_out_window(std::uint32_t end) noexcept
{
    if (window_laid_ < end)
        atlantis_window(memory_ + window_at, frame_.window, window_laid_, end);
    window_laid_ = std::max(window_laid_, end);
}

// Phasors drawn ahead up to `end`. The phases are noise, so single precision serves them; the
// double-precision sine and cosine would cost several times as much.
void atlantis_reverb::draw_phases(std::uint32_t end) noexcept
{
    constexpr double turn = 2.0 * std::numbers::pi;
    constexpr unsigned batch = 64;
    double draws[batch];
    while (phasors_ready_ < end) {
        unsigned const count = std::min(batch, end - phasors_ready_);
        random_.uniform_doubles(draws, count);
        float* to = phasors_ + 2 * static_cast<std::size_t>(phasors_ready_);
        float phases[batch];
        for (unsigned i = 0; i < count; ++i)
            phases[i] = static_cast<float>(turn * draws[i]);
        // The library's joint sine and cosine, which the two calls would become anyway, writing
        // straight into the phasor.
        for (unsigned i = 0; i < count; ++i)
            ::sincosf(phases[i], to + 2 * i + 1, to + 2 * i);
        phasors_ready_ += count;
    }
}

// The work of a frame that can be done before its block, in even shares over the sub-blocks before
// it: the last frame's overlap-add (at least as far as this sub-block reads), and for the next frame a
// new window, the analysis of the input already there and the phasors. The frame finishes whatever is
// left, so a frame that comes early (a new window, a short hop) still gets it all.
void atlantis_reverb::prepare_frame(unsigned samples) noexcept
{
    if (phasors_ == nullptr)
        return;
    std::uint32_t const until = hop_count_ < frame_.hop ? frame_.hop - hop_count_ : 1; // the frame's sample
    bool const frame_ahead = samples < until;
    auto const share = [&](std::uint32_t missing) {
        if (!frame_ahead)
            return 0u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(missing) * samples + until - 1) / until);
    };

    if (tail_added_ < tail_length_) {
        std::uint32_t const read = (position_ + ring_floats - tail_from_) % ring_floats / 2 + samples;
        add_tail(std::min(tail_length_, std::max(read, tail_added_ + share(tail_length_ - tail_added_))));
    }
    if (!frame_ahead)
        return;

    std::uint32_t const d = frame_.window;
    if (window_laid_ < d)
        lay_out_window(window_laid_ + share(d - window_laid_));

    // The frame reads the D samples before its own, the sample `until` from now.
    std::uint32_t const from = (position_ + 2 * (until - 1) + 2 * (ring_floats - d)) % ring_floats;
    if (from != analysis_from_) {
        analysis_from_ = from;
        analysed_ = 0;
        analysed_power_ = 0.0;
    }
    std::uint32_t const arrived = d > until - 1 ? d - (until - 1) : 0;
    analyse(std::min({arrived, window_laid_, analysed_ + share(d - analysed_)}));
    if (!padding_clear_) {
        std::fill(scratch_ + 2 * d, scratch_ + 2 * frame_.fft, 0.0f);
        padding_clear_ = true;
    }

    std::uint32_t const phasors = frame_.fft - 2;
    if (phasors_ready_ < phasors)
        draw_phases(phasors_ready_ + share(phasors - phasors_ready_));
}

// The next frame's input up to sample `end` of its window, windowed into the scratch: the transform's
// input, one complex signal left + i right.
void atlantis_reverb::analyse(std::uint32_t end) noexcept
{
    float const* ring = memory_ + input_at;
    float const* w = memory_ + window_at;
    float* s = scratch_;
    double y = analysed_power_;
    std::uint32_t const before_wrap = (ring_floats - analysis_from_) / 2;
    // Two frames to a vector; the power of each still joins the sum alone and in the frames' order.
    auto const span = [&](std::uint32_t from, std::uint32_t to, float const* in) {
        std::uint32_t i = from;
        for (; i + 2 <= to; i += 2) {
            auto const wi = load<float2>(w + i);
            float4 const windowed = load<float4>(in + 2 * i) * __builtin_shufflevector(wi, wi, 0, 0, 1, 1);
            store(s + 2 * i, windowed);
            auto const first = __builtin_convertvector(__builtin_shufflevector(windowed, windowed, 0, 1), double2);
            auto const second = __builtin_convertvector(__builtin_shufflevector(windowed, windowed, 2, 3), double2);
            double2 const a = first * first, b = second * second;
            double2 const power = __builtin_shufflevector(a, b, 0, 2) + __builtin_shufflevector(a, b, 1, 3);
            y += power[0];
            y += power[1];
        }
        for (; i < to; ++i) {
            float const re = in[2 * i] * w[i];
            float const im = in[2 * i + 1] * w[i];
            s[2 * i] = re;
            s[2 * i + 1] = im;
            y += static_cast<double>(re) * re + static_cast<double>(im) * im;
        }
    };
    span(analysed_, std::min(end, before_wrap), ring + analysis_from_);
    span(std::max(analysed_, before_wrap), end, ring - 2 * before_wrap);
    analysed_power_ = y;
    analysed_ = std::max(analysed_, end);
}

// The last frame's output up to sample `end`, windowed and added into the output ring.
void atlantis_reverb::add_tail(std::uint32_t end) noexcept
{
    float const* x = memory_ + work_at;
    float const* w = memory_ + window_at;
    float* ring = memory_ + output_at;
    std::uint32_t const before_wrap = (ring_floats - tail_from_) / 2;
    // Two frames to a vector, each value with its own product and sum.
    auto const span = [&](std::uint32_t from, std::uint32_t to, float* out) {
        std::uint32_t i = from;
        for (; i + 2 <= to; i += 2) {
            auto const wi = load<float2>(w + i);
            float4 const weights = __builtin_shufflevector(wi, wi, 0, 0, 1, 1);
            store(out + 2 * i, load<float4>(out + 2 * i) + load<float4>(x + 2 * i) * weights);
        }
        for (; i < to; ++i) {
            out[2 * i] += x[2 * i] * w[i];
            out[2 * i + 1] += x[2 * i + 1] * w[i];
        }
    };
    span(tail_added_, std::min(end, before_wrap), ring + tail_from_);
    span(std::max(tail_added_, before_wrap), end, ring - 2 * before_wrap);
    tail_added_ = std::max(tail_added_, end);
}

void atlantis_reverb::run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept
{
    float* in_ring = memory_ + input_at;
    float* out_ring = memory_ + output_at;
    for (unsigned i = 0; i < n;) {
        // A run of samples in which no frame falls and the rings do not wrap: nothing in it reads what
        // another of its samples writes, so it goes as plain loops; the sample of a frame goes alone.
        std::uint32_t const quiet = hop_count_ + 1 < frame_.hop ? frame_.hop - hop_count_ - 1 : 0;
        unsigned const run = std::min<std::uint32_t>({n - i, quiet, (ring_floats - position_) / 2});
        if (run > 0) {
            float* const in_at = in_ring + position_;
            float* const out_at = out_ring + position_;
            double const wet = v_.wet, dry = v_.dry;
            // Two samples to a vector, left and right of one sample side by side as the rings hold them.
            unsigned j = 0;
            for (; j + 2 <= run; j += 2) {
                auto const l = load<float2>(in_l + i + j);
                auto const r = load<float2>(in_r + i + j);
                float4 const in = __builtin_shufflevector(l, r, 0, 2, 1, 3);
                float4 const ring = load<float4>(out_at + 2 * j);
                auto const mixed = [&](auto ring_pair, auto in_pair) {
                    return __builtin_convertvector(__builtin_convertvector(ring_pair, double2) * wet
                                                       + __builtin_convertvector(in_pair, double2) * dry,
                                                   float2);
                };
                float2 const first = mixed(__builtin_shufflevector(ring, ring, 0, 1), __builtin_shufflevector(in, in, 0, 1));
                float2 const second = mixed(__builtin_shufflevector(ring, ring, 2, 3), __builtin_shufflevector(in, in, 2, 3));
                store(in_at + 2 * j, in);
                store(out_l + i + j, __builtin_shufflevector(first, second, 0, 2));
                store(out_r + i + j, __builtin_shufflevector(first, second, 1, 3));
                store(out_at + 2 * j, float4{});
            }
            for (; j < run; ++j) {
                float const l = in_l[i + j];
                float const r = in_r[i + j];
                in_at[2 * j] = l;
                in_at[2 * j + 1] = r;
                out_l[i + j] = static_cast<float>(out_at[2 * j] * wet + l * dry);
                out_r[i + j] = static_cast<float>(out_at[2 * j + 1] * wet + r * dry);
                out_at[2 * j] = 0.0f;
                out_at[2 * j + 1] = 0.0f;
            }
            hop_count_ += run;
            position_ = (position_ + 2 * run) % ring_floats;
            i += run;
            continue;
        }
        float const l = in_l[i];
        float const r = in_r[i];
        in_ring[position_] = l;
        in_ring[position_ + 1] = r;
        if (++hop_count_ >= frame_.hop) {
            hop_count_ = 0;
            run_frame(n - i);
        }
        out_l[i] = static_cast<float>(out_ring[position_] * v_.wet + l * v_.dry);
        out_r[i] = static_cast<float>(out_ring[position_ + 1] * v_.wet + r * v_.dry);
        out_ring[position_] = 0.0f;
        out_ring[position_ + 1] = 0.0f;
        position_ = (position_ + 2) % ring_floats;
        ++i;
    }
}

void atlantis_reverb::drift(float* e) const noexcept
{
    std::uint32_t const half = frame_.fft / 2;
    std::uint32_t const last = half - 1;
    // Upward: bin k hands the share 1 - f of what it holds on to bin k + 1.
    double h = e[1];
    for (std::uint32_t k = 1; k <= last; ++k) {
        double const f = 1.0 / (1.0 + k * v_.upward);
        e[k] = static_cast<float>(f * h);
        h = (1.0 - f) * h + e[k + 1];
    }
    // Downward, the mirror image.
    h = e[last + 1];
    for (std::uint32_t k = last + 1; k >= 2; --k) {
        double const f = 1.0 / (1.0 + k * v_.downward);
        e[k] = static_cast<float>(f * h);
        h = (1.0 - f) * h + e[k - 1];
    }
    e[1] = static_cast<float>(h);
    e[0] = 0.0f;
    e[half] = 0.0f;
}

// E[k] <- (E[k] a_d + p_k S) d(k) for k = 1 … N/2 - 1, with p_k the power of bins k and N - k of the
// transform x. The damping d is 1 inside the band, b_d beyond it, and a quadratic blend over the edges:
// from 0.75 to 1.5 times the upper frequency and from 1.5 down to 0.5 times the lower one. The edges cut
// the bins into runs where d keeps one form, each run one plain loop.
void atlantis_reverb::accumulate(float* e, float const* x, double scale) const noexcept
{
    std::uint32_t const n = frame_.fft;
    std::uint32_t const end = n / 2; // one past the last bin
    double const decay = v_.decay;
    double const b = v_.damped;
    double const u1 = v_.upper_start, u2 = v_.upper_end, l1 = v_.lower_start, l2 = v_.lower_end;
    // The first bin k >= 1 with k > edge, and with k >= edge; `end` when there is none.
    auto const first_above = [end](double edge) {
        return edge < 1.0 ? 1u : edge >= end - 1 ? end : static_cast<std::uint32_t>(std::floor(edge)) + 1;
    };
    auto const first_from = [end](double edge) {
        return edge <= 1.0 ? 1u : edge > end - 1 ? end : static_cast<std::uint32_t>(std::ceil(edge));
    };
    std::uint32_t const upper_blend = first_above(u1), upper_full = first_from(u2);
    std::uint32_t const lower_none = first_from(l1), lower_blend = first_above(l2);

    // Two bins at a time, each lane with the operations of one bin in the same order, then an odd bin.
    auto const run = [&](std::uint32_t from, std::uint32_t to, auto upper, auto lower) {
        std::uint32_t k = from;
        for (; k + 1 < to; k += 2) {
            auto const up = load<float4>(x + 2 * k);               // bins k, k + 1
            auto const down = load<float4>(x + 2 * (n - k) - 2); // bins N - k - 1, N - k
            auto const a = __builtin_convertvector(__builtin_shufflevector(up, up, 0, 2), double2);
            auto const c = __builtin_convertvector(__builtin_shufflevector(up, up, 1, 3), double2);
            auto const f = __builtin_convertvector(__builtin_shufflevector(down, down, 2, 0), double2);
            auto const g = __builtin_convertvector(__builtin_shufflevector(down, down, 3, 1), double2);
            double2 const p = a * a + c * c + f * f + g * g;
            double2 const kk{static_cast<double>(k), static_cast<double>(k + 1)};
            double2 const old = __builtin_convertvector(load<float2>(e + k), double2);
            store(e + k, __builtin_convertvector((old * decay + p * scale) * lower(upper(kk), kk), float2));
        }
        for (; k < to; ++k) {
            float const* up = x + 2 * k;
            float const* down = x + 2 * (n - k);
            double const p = static_cast<double>(up[0]) * up[0] + static_cast<double>(up[1]) * up[1]
                             + static_cast<double>(down[0]) * down[0] + static_cast<double>(down[1]) * down[1];
            double const kk = k;
            e[k] = static_cast<float>((e[k] * decay + p * scale) * lower(upper(kk), kk));
        }
    };
    auto const flat = [](auto k) { return decltype(k){} + 1.0; };
    auto const upper_edge = [=](auto k) {
        auto const u = (k - u1) / (u2 - u1);
        return 1.0 + (b - 1.0) * u * u;
    };
    auto const full = [b](auto k) { return decltype(k){} + b; };
    auto const untouched = [](auto d, auto) { return d; };
    auto const lower_edge = [=](auto d, auto k) {
        auto const u = (k - l1) / (l2 - l1);
        return d * (1.0 + (b - 1.0) * u * u);
    };
    auto const lower_full = [b](auto d, auto) { return d * b; };

    std::uint32_t cuts[] = {1, upper_blend, upper_full, lower_none, lower_blend, end};
    std::sort(std::begin(cuts), std::end(cuts));
    for (std::size_t c = 0; c + 1 < std::size(cuts); ++c) {
        std::uint32_t const from = cuts[c], to = cuts[c + 1];
        if (from >= to)
            continue;
        auto const with_upper = [&](auto upper) {
            if (from >= lower_none)
                run(from, to, upper, untouched);
            else if (from >= lower_blend)
                run(from, to, upper, lower_edge);
            else
                run(from, to, upper, lower_full);
        };
        if (from >= upper_full)
            with_upper(full);
        else if (from >= upper_blend)
            with_upper(upper_edge);
        else
            with_upper(flat);
    }
}

// Top down, so energy moved up is not moved again in the same frame; a transfer whose bins would lie
// beyond the spectrum is dropped with its share.
void atlantis_reverb::move_up(float* e) const noexcept
{
    std::uint32_t const half = frame_.fft / 2;
    double const a = v_.octave;
    double const b = v_.twelfth;
    bool const twelfths = shimmer_tone != 0.0f;
    for (std::uint32_t q = half - 1; q >= 2; --q) {
        double const x = e[q];
        if (2 * q + 1 < half) {
            e[2 * q - 1] = static_cast<float>(e[2 * q - 1] + 0.25 * a * x);
            e[2 * q] = static_cast<float>(e[2 * q] + 0.5 * a * x);
            e[2 * q + 1] = static_cast<float>(e[2 * q + 1] + 0.25 * a * x);
        }
        if (twelfths && 3 * q + 1 < half) {
            e[3 * q - 2] = static_cast<float>(e[3 * q - 2] + 0.11 * b * x);
            e[3 * q - 1] = static_cast<float>(e[3 * q - 1] + 0.22 * b * x);
            e[3 * q] = static_cast<float>(e[3 * q] + 0.34 * b * x);
            e[3 * q + 1] = static_cast<float>(e[3 * q + 1] + 0.22 * b * x);
            e[3 * q + 2] = static_cast<float>(e[3 * q + 2] + 0.11 * b * x);
        }
        e[q] = static_cast<float>(v_.kept * x);
    }
}

// The spectrum from the envelope and the phasors ready for this frame: bin k is √E[k] times the
// phasor of k, bin N - k √E[k] times the phasor after it; bins 0 and N/2 stay silent.
void atlantis_reverb::resynthesise(float* s, float const* e) const noexcept
{
    std::uint32_t const n = frame_.fft;
    std::uint32_t const last = n / 2 - 1;
    float const* c = phasors_;
    s[0] = s[1] = 0.0f;
    s[n] = s[n + 1] = 0.0f;
    std::uint32_t k = 1;
    // The envelope is never negative (sums and products of powers and positive factors), so the
    // vector root of four bins gives the library's roots.
    for (; k + 3 <= last; k += 4) {
        float4 const m = _mm_sqrt_ps(load<float4>(e + k));
        float4 q[4];
        for (std::uint32_t j = 0; j < 4; ++j)
            q[j] = m[j] * load<float4>(c + 4 * (k + j - 1)); // (cos, sin) of k, of N - k
        store(s + 2 * k, __builtin_shufflevector(q[0], q[1], 0, 1, 4, 5));
        store(s + 2 * k + 4, __builtin_shufflevector(q[2], q[3], 0, 1, 4, 5));
        store(s + 2 * (n - k) - 2, __builtin_shufflevector(q[1], q[0], 2, 3, 6, 7));
        store(s + 2 * (n - k) - 6, __builtin_shufflevector(q[3], q[2], 2, 3, 6, 7));
    }
    for (; k <= last; ++k) {
        float const m = std::sqrt(e[k]);
        float const* ck = c + 4 * (k - 1);
        s[2 * k] = m * ck[0];
        s[2 * k + 1] = m * ck[1];
        s[2 * (n - k)] = m * ck[2];
        s[2 * (n - k) + 1] = m * ck[3];
    }
}

// One frame at the current sample; `read_now` samples of its output, this one included, are read
// before the next sub-block.
void atlantis_reverb::run_frame(unsigned read_now) noexcept
{
    std::uint32_t const d = frame_.window;
    std::uint32_t const n = frame_.fft;
    auto const& slot = slots_[static_cast<std::size_t>(slot_of(n))];
    // Without plans (memory ran out when they were made) the frame is skipped: nothing is added to
    // the tail, which stays silent.
    if (!slot.ready)
        return;
    float* e = memory_ + envelope_at;
    float* x = memory_ + work_at;
    float* s = scratch_;

    add_tail(tail_length_); // before the transforms overwrite it
    lay_out_window(d);
    if (envelope_stale_) {
        std::fill_n(e, envelope_floats, 0.0f);
        envelope_stale_ = false;
    }
    if (detune_speed != 0.0f)
        drift(e);

    // The D frames before the current one.
    std::uint32_t const first = (position_ + ring_floats - 2 * d) % ring_floats;
    if (first != analysis_from_) {
        analysis_from_ = first;
        analysed_ = 0;
        analysed_power_ = 0.0;
    }
    analyse(d);
    if (!padding_clear_)
        std::fill(s + 2 * d, s + 2 * n, 0.0f);
    double const y = analysed_power_ * std::numbers::sqrt2;
    mufft_execute_plan_1d(slot.forward, x, s);

    double const power = y / d;
    double const dn = static_cast<double>(d) / (static_cast<double>(n) * n);
    double scale = dn * dn * 0.5 * d / (overlap * bin_scale_per_overlap * rate_);
    if (power > v_.threshold_power)
        scale *= std::pow(power / v_.threshold_power, v_.inverse_ratio - 1.0);

    accumulate(e, x, scale);

    if (v_.shimmering)
        move_up(e);

    std::uint32_t const phasors = n - 2;
    draw_phases(phasors);
    resynthesise(s, e);
    // Phasors drawn for a larger transform than this one stay first in line.
    phasors_ready_ -= phasors;
    std::memmove(phasors_, phasors_ + 2 * phasors, 2 * static_cast<std::size_t>(phasors_ready_) * sizeof(float));
    analysis_from_ = no_analysis;
    padding_clear_ = false;
    mufft_execute_plan_1d(slot.inverse, x, s);

    tail_from_ = position_;
    tail_length_ = d;
    tail_added_ = 0;
    add_tail(std::min(d, read_now));
}

} // namespace qelm::quennick
