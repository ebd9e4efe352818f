#include "dsp/fixed_rate_resampler.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace qelm {

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// ---------------------------------------------------------------------------------------------------
// Process-wide design cache. Entries are immutable once published and live as long as the module, so
// lookups walk the list without a lock; a thread that loses a race to publish the same key keeps the
// winner's entry. A budget bounds what hosts cycling through odd rates can make it hold.

struct design_key {
    std::uint32_t kind = 0; // 0: prototype, 1: rational rows
    std::uint32_t phases = 0;
    std::uint32_t m = 0;
    std::uint32_t taps = 0;
    std::uint32_t cutoff = 0;
    std::uint32_t beta = 0;
    friend bool operator==(design_key const&, design_key const&) = default;
};

struct design_entry {
    design_key key;
    std::vector<float> taps;
    design_entry* next = nullptr;
};

constexpr std::size_t cache_budget_floats = std::size_t{8} << 20; // 32 MiB

std::atomic<design_entry*> cache_head{nullptr};
std::atomic<std::size_t> cached_floats{0};
std::atomic<unsigned long> computed_designs{0};

design_entry const* find_design(design_entry const* from, design_entry const* stop, design_key const& key) noexcept
{
    for (design_entry const* e = from; e != stop; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

// Returns the cached taps for `key`, designing them on a miss. When the budget is spent the design is
// handed back through `uncached` instead.
template <class Design>
std::vector<float> const& cached_design(design_key const& key, std::vector<float>& uncached, Design&& design)
{
    design_entry* head = cache_head.load(std::memory_order_acquire);
    if (design_entry const* e = find_design(head, nullptr, key))
        return e->taps;
    std::vector<float> taps = design();
    computed_designs.fetch_add(1, std::memory_order_relaxed);
    std::size_t const size = taps.size();
    if (cached_floats.fetch_add(size, std::memory_order_relaxed) + size > cache_budget_floats) {
        cached_floats.fetch_sub(size, std::memory_order_relaxed);
        uncached = std::move(taps);
        return uncached;
    }
    auto entry = std::make_unique<design_entry>(design_entry{key, std::move(taps), head});
    while (!cache_head.compare_exchange_weak(entry->next, entry.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
        if (design_entry const* e = find_design(entry->next, head, key)) {
            cached_floats.fetch_sub(size, std::memory_order_relaxed);
            return e->taps;
        }
        head = entry->next;
    }
    return entry.release()->taps;
}

// A cache's entries, taken off it and freed.
template <class Entry>
void free_entries(std::atomic<Entry*>& head) noexcept
{
    for (Entry* e = head.exchange(nullptr); e != nullptr;) {
        Entry* const next = e->next;
        delete e;
        e = next;
    }
}

std::uint32_t bits(float x) noexcept { return std::bit_cast<std::uint32_t>(x); }

std::vector<float> const& cached_prototype(unsigned phases, unsigned taps_per_phase, float cutoff, float beta,
                                           std::vector<float>& uncached)
{
    design_key const key{0, phases, 0, taps_per_phase, bits(cutoff), bits(beta)};
    return cached_design(key, uncached, [&] {
        return fixed_rate_resampler::design_prototype(phases, taps_per_phase, cutoff, beta, 0.0f);
    });
}

std::vector<float> const& cached_rows(std::uint32_t l, std::uint32_t m, unsigned taps, float cutoff, float beta,
                                      std::vector<float>& uncached)
{
    design_key const key{1, l, m, taps, bits(cutoff), bits(beta)};
    return cached_design(key, uncached,
                         [&] { return fixed_rate_resampler::design_rows(l, m, taps, cutoff, beta); });
}

// ---------------------------------------------------------------------------------------------------

// The last continued-fraction convergent of num/den whose terms both stay within limit. Convergents of
// den/num are the reciprocals of those of num/den, so both directions of a pair pick matching ratios.
std::pair<u64, u64> bounded_ratio(u64 num, u64 den, u64 limit) noexcept
{
    u64 p0 = 0, p1 = 1, q0 = 1, q1 = 0;
    while (den != 0) {
        u64 const a = num / den;
        u64 const p2 = a * p1 + p0;
        u64 const q2 = a * q1 + q0;
        if (std::max(p2, q2) > limit)
            break;
        p0 = std::exchange(p1, p2);
        q0 = std::exchange(q1, q2);
        num = std::exchange(den, num - a * den);
    }
    return {p1, q1};
}

// Two dot products over the same taps in explicit four-float vectors: the compiler may not reassociate a
// plain float sum into vector lanes by itself.
typedef float float4 __attribute__((vector_size(16)));

inline float4 load4(float const* p) noexcept
{
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void dot2(float const* c, float const* a, float const* b, unsigned n, float& ra, float& rb) noexcept
{
    float4 a0 = {}, a1 = {}, b0 = {}, b1 = {};
    unsigned i = 0;
    for (; i + 8 <= n; i += 8) {
        float4 const c0 = load4(c + i), c1 = load4(c + i + 4);
        a0 += c0 * load4(a + i);
        a1 += c1 * load4(a + i + 4);
        b0 += c0 * load4(b + i);
        b1 += c1 * load4(b + i + 4);
    }
    float4 const sa = a0 + a1, sb = b0 + b1;
    float la = (sa[0] + sa[2]) + (sa[1] + sa[3]);
    float lb = (sb[0] + sb[2]) + (sb[1] + sb[3]);
    for (; i < n; ++i) {
        la += c[i] * a[i];
        lb += c[i] * b[i];
    }
    ra = la;
    rb = lb;
}

i64 ceil_div(i64 a, i64 b) noexcept { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Host frames a step takes so that the input converter yields at most B frames, by the converter's phase.
i64 step_rule(fixed_rate_resampler::cycle_counter const& c, std::uint32_t block) noexcept
{
    i64 p = 0, r = 0;
    if (c.rational) {
        p = i64{c.down} * (i64{c.input} + c.m - 1);
        r = i64{c.up} * (i64{c.l} + c.rows - c.rational_max);
    } else {
        p = c.pending;
    }
    i64 const u = static_cast<i64>(c.u());
    i64 const d = static_cast<i64>(c.d());
    i64 const e = ceil_div((i64{block} + r) * d, u);
    i64 const x = e * u / d - r;
    return e - p - (i64{block} < x ? 1 : 0);
}

// The rule's step, kept within 1..left and trimmed until the converter yields at most B frames. At very
// low host rates one host frame alone yields more than B and the rule asks for none; that frame is then
// taken anyway and its internal frames reach the effect in several callbacks.
u64 safe_step(fixed_rate_resampler::cycle_counter const& c, std::uint32_t block, u64 left) noexcept
{
    i64 const rule = step_rule(c, block);
    u64 k = rule < 1 ? 1 : std::min(static_cast<u64>(rule), left);
    while (k > 1 && c.outputs_for(k) > block)
        --k;
    return k;
}

struct sizing {
    u64 priming = 0;   // frames of silence run through at reset
    u64 settled = 0;   // queue level after priming that no later step can drain
    u64 max_queue = 0; // highest queue level afterwards
    u64 max_take = 0;  // most host frames one step takes
    u64 max_back = 0;  // most host frames one step makes
};

// Follows both converters' phases frame by frame over the last cycle of the priming and one cycle after
// it. The queue level that single-frame steps reach after the priming is the least that keeps every later
// step, of any size, from finding the queue short; with it the output no longer depends on how the host
// splits its blocks. Frames in and out balance over a cycle, so earlier cycles of the priming cannot
// raise that level and are skipped.
sizing plan(fixed_rate_resampler::cycle_counter in, fixed_rate_resampler::cycle_counter out, std::uint32_t block)
{
    sizing s;
    s.priming = std::max(in.u(), in.d());
    u64 const cycle = in.d();
    u64 const skipped = s.priming > cycle ? s.priming - cycle : 0;
    out.advance(in.outputs_for(skipped));
    in.advance(skipped);
    i64 level = 0;
    auto single = [&] {
        u64 const g = in.outputs_for(1);
        in.advance(1);
        u64 const f = g ? out.outputs_for(g) : 0;
        out.advance(g);
        level = std::max<i64>(0, level + static_cast<i64>(f) - 1);
    };
    for (u64 t = skipped; t < s.priming; ++t)
        single();
    s.settled = s.max_queue = static_cast<u64>(level);
    for (u64 t = 0; t < cycle; ++t) {
        u64 const k = safe_step(in, block, ~u64{0});
        s.max_take = std::max(s.max_take, k);
        s.max_back = std::max(s.max_back, out.outputs_for(in.outputs_for(k)));
        single();
        s.max_queue = std::max(s.max_queue, static_cast<u64>(level));
    }
    return s;
}

// Outputs a rate-raising rational stage (L < 2M) can make from B inputs starting at any phase.
u64 most_rational_outputs(fixed_rate_resampler::cycle_counter const& c, std::uint32_t block) noexcept
{
    if (!c.rational)
        return block;
    i64 const l = c.l, m = c.m;
    i64 const r = block % m;
    i64 const doubled = std::min(std::max<i64>(l - m, 0), r);
    return static_cast<u64>((block / m) * l + 2 * doubled + std::min(r - doubled, std::max<i64>(2 * m - l, 0)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------

std::uint64_t fixed_rate_resampler::cycle_counter::outputs_for(std::uint64_t frames) const noexcept
{
    u64 q = frames;
    if (!raising && down > 1)
        q = (pending + frames) / down;
    if (rational) {
        u64 const t = input + q;
        q = t / m * l + rows_before(t % m) - rows;
    }
    return raising ? q * up : q;
}

void fixed_rate_resampler::cycle_counter::advance(std::uint64_t frames) noexcept
{
    u64 q = frames;
    if (!raising && down > 1) {
        u64 const t = pending + frames;
        q = t / down;
        pending = static_cast<std::uint32_t>(t % down);
    }
    if (rational) {
        input = static_cast<std::uint32_t>((input + q) % m);
        rows = static_cast<std::uint32_t>(rows_before(input));
    }
}

float fixed_rate_resampler::kaiser_beta(float attenuation_db) noexcept
{
    float const a = std::fabs(attenuation_db);
    if (a > 50.0f)
        return 0.1102f * a - 0.95874f;
    if (a > 21.0f)
        return 0.5842f * std::pow(a - 21.0f, 0.4f) + 0.07886f * (a - 21.0f);
    return 0.0f;
}

std::vector<float> fixed_rate_resampler::design_prototype(unsigned phases, unsigned taps_per_phase, float cutoff,
                                                          float beta, float offset, unsigned direct_limit)
{
    phases = std::max(phases, 1u);
    taps_per_phase = std::max(taps_per_phase, 1u);
    u64 const n = u64{phases} * taps_per_phase;
    unsigned const coarse_phases = std::max(direct_limit / taps_per_phase, 1u);
    std::vector<float> h(n);
    if (n <= direct_limit || coarse_phases >= phases) {
        design_lowpass_fir(h.data(), static_cast<unsigned>(n), cutoff, beta, offset, true);
        return h;
    }

    // The minimum-phase response of the band-limited prototype is itself band-limited, so a design on a
    // coarser grid of the same cutoff (in hertz) and window span, read between its taps by 6-point
    // Lagrange interpolation, gives the fine one. Index 0 of both is the response's start.
    unsigned const coarse_n = coarse_phases * taps_per_phase;
    float const ratio = static_cast<float>(phases) / static_cast<float>(coarse_phases);
    std::vector<float> coarse(coarse_n);
    design_lowpass_fir(coarse.data(), coarse_n, cutoff * ratio, beta, offset / ratio, true);

    auto at = [&](i64 i) {
        return i >= 0 && i < static_cast<i64>(coarse_n) ? double{coarse[static_cast<std::size_t>(i)]} : 0.0;
    };
    double total = 0.0;
    std::vector<double> fine(n);
    for (unsigned p = 0; p < phases; ++p) {
        double const x = static_cast<double>(p) * coarse_phases / phases;
        double const base = std::floor(x);
        double const f = x - base;
        double w[6];
        for (int k = 0; k < 6; ++k) {
            double v = 1.0;
            for (int j = 0; j < 6; ++j)
                if (j != k)
                    v *= (f - (j - 2)) / static_cast<double>(k - j);
            w[k] = v;
        }
        i64 const first = static_cast<i64>(base) - 2;
        for (unsigned t = 0; t < taps_per_phase; ++t) {
            i64 const c = first + i64{t} * coarse_phases;
            double v = 0.0;
            for (int k = 0; k < 6; ++k)
                v += w[k] * at(c + k);
            fine[p + u64{t} * phases] = v;
            total += v;
        }
    }
    double const scale = total != 0.0 ? 1.0 / total : 1.0;
    for (u64 i = 0; i < n; ++i)
        h[i] = static_cast<float>(fine[i] * scale);
    return h;
}

std::vector<float> fixed_rate_resampler::design_rows(std::uint32_t l, std::uint32_t m, unsigned taps, float cutoff,
                                                     float beta, unsigned direct_limit)
{
    taps = std::max(taps, 1u);
    std::vector<float> const h = design_prototype(l, taps, cutoff, beta, static_cast<float>(l), direct_limit);
    std::vector<float> rows(u64{l} * taps);
    u64 previous = u64{l} * (m - 1) / m;
    u64 row = 0;
    for (u64 i = 0; i < m; ++i) {
        u64 const last = u64{l} * (m + i) / m;
        for (u64 k = previous + 1; k <= last; ++k, ++row) {
            // Where the output falls between the inputs picks the prototype's phase j; each older input is
            // L taps further along.
            u64 const j = m * k - u64{l} * (m + i - 1) - 1;
            float* r = rows.data() + row * taps;
            double sum = 0.0;
            for (unsigned t = 0; t < taps; ++t) {
                r[t] = h[j + u64{t} * l];
                sum += r[t];
            }
            float const scale = sum != 0.0 ? static_cast<float>(1.0 / sum) : 1.0f;
            for (unsigned t = 0; t < taps; ++t)
                r[t] *= scale;
        }
        previous = last;
    }
    return rows;
}

unsigned long fixed_rate_resampler::designs_computed() noexcept
{
    return computed_designs.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------

namespace {

// What a converter's two rates make of it, before any design.
struct converter_shape {
    bool converts = false; // the rates differ and neither is 0
    bool raising = false;
    std::uint32_t factor = 1; // of the power-of-two stage; 1: none
    std::uint32_t l = 1, m = 1; // of the rational stage; equal: none
    bool rational() const noexcept { return l != m; }
};

converter_shape shape_of(std::uint32_t out_rate, std::uint32_t in_rate) noexcept
{
    converter_shape s;
    if (out_rate == in_rate || out_rate == 0 || in_rate == 0)
        return s;
    s.converts = true;
    s.raising = in_rate < out_rate;
    std::uint32_t const high = std::max(out_rate, in_rate);
    std::uint32_t const low = std::min(out_rate, in_rate);
    unsigned const shift = std::min<unsigned>(std::bit_width(high / low) - 1,
                                              std::bit_width(fixed_rate_resampler::max_rate_ratio) - 1);
    s.factor = 1u << shift;

    // The rational stage takes the exact remaining ratio, also when the rate the power-of-two stage meets
    // is not a whole number of hertz.
    u64 num = s.raising ? u64{out_rate} : u64{out_rate} << shift;
    u64 den = s.raising ? u64{in_rate} << shift : u64{in_rate};
    u64 const g = std::gcd(num, den);
    num /= g;
    den /= g;
    u64 const limit = std::min<u64>(fixed_rate_resampler::max_rational_factor,
                                    fixed_rate_resampler::max_cycle_frames >> shift);
    if (std::max(num, den) > limit)
        std::tie(num, den) = bounded_ratio(num, den, std::max<u64>(limit, 1));
    if (num != den) {
        s.l = static_cast<std::uint32_t>(num);
        s.m = static_cast<std::uint32_t>(den);
    }
    return s;
}

// The phase counters of a freshly reset converter of this shape.
fixed_rate_resampler::cycle_counter counts_of(converter_shape const& s) noexcept
{
    fixed_rate_resampler::cycle_counter c;
    if (!s.converts)
        return c;
    c.raising = s.raising;
    if (s.factor > 1) {
        if (s.raising) {
            c.up = s.factor;
        } else {
            // The accumulator starts m - 1 frames of silence full, so the first input completes a group.
            c.down = s.factor;
            c.pending = s.factor - 1;
        }
    }
    if (s.rational()) {
        c.rational = true;
        c.l = s.l;
        c.m = s.m;
        c.rational_max = (s.m + s.l - 1) / s.m;
    }
    return c;
}

// Floats of a rational stage's storage: 4T history floats, then L rows of T taps and a zero each.
std::size_t rational_floats(std::uint32_t l, unsigned taps) noexcept
{
    return 4 * std::size_t{taps} + std::size_t{l} * (std::size_t{taps} + 1);
}

} // namespace

void fixed_rate_resampler::converter::clear_integer_stage() noexcept
{
    decimator_ = {};
    interpolator_ = {};
    counts_.up = counts_.down = 1;
    counts_.pending = 0;
}

void fixed_rate_resampler::converter::reserve(std::uint32_t out_rate, std::uint32_t in_rate, unsigned integer_taps,
                                              unsigned rational_taps)
{
    converter_shape const s = shape_of(out_rate, in_rate);
    if (!s.converts)
        return;
    integer_taps = std::max(integer_taps, 1u);
    rational_taps = std::max(rational_taps, 1u);
    if (s.factor > 1) {
        unsigned const n = s.factor * integer_taps;
        if (s.raising) {
            interpolator_.fir.reserve(n, s.factor);
            interpolator_.left.reserve(s.factor);
            interpolator_.right.reserve(s.factor);
        } else {
            decimator_.fir.reserve(n, s.factor);
            decimator_.left.reserve(s.factor);
            decimator_.right.reserve(s.factor);
        }
    }
    if (!s.rational())
        return;
    std::size_t const floats = rational_floats(s.l, rational_taps);
    if (rational_capacity_ < floats) {
        // The history and the rows move with the storage, so that the stage runs on unchanged.
        std::unique_ptr<float[], aligned_delete> grown(
            static_cast<float*>(::operator new[](floats * sizeof(float), std::align_val_t{128})));
        std::fill_n(grown.get(), floats, 0.0f);
        if (rational_storage_)
            std::copy_n(rational_storage_.get(), rational_capacity_, grown.get());
        if (history_ != nullptr) {
            rows_ = grown.get() + (rows_ - history_);
            history_ = grown.get();
        }
        rational_storage_ = std::move(grown);
        rational_capacity_ = floats;
    }
    row_ends_.reserve(s.m);
    if (s.raising)
        rational_out_.reserve(2 * std::size_t{(s.m + s.l - 1) / s.m});
}

void fixed_rate_resampler::converter::reset(std::uint32_t out_rate, std::uint32_t in_rate, unsigned integer_taps,
                                            unsigned rational_taps, float cutoff, float beta)
{
    // Without stages until the designs are in: a failure on the way leaves the converter copying.
    counts_ = {};
    history_ = nullptr;
    rows_ = nullptr;
    position_ = 0;
    taps_ = 0;
    rational_out_.clear();
    row_ends_.clear();
    converter_shape const s = shape_of(out_rate, in_rate);
    if (!s.converts)
        return;

    integer_taps = std::max(integer_taps, 1u);
    rational_taps = std::max(rational_taps, 1u);
    reserve(out_rate, in_rate, integer_taps, rational_taps);
    std::uint32_t const high = std::max(out_rate, in_rate);
    std::uint32_t const factor = s.factor;

    std::vector<float> uncached;
    if (factor > 1) {
        // Held below the Nyquist frequency of the stage's lower rate: wider, the stage's phases no longer
        // share one DC gain, and the pattern folds back to DC in the other direction (at an 8000 Hz host
        // the 33600 Hz effect would come back 3 dB louder). Cutoffs of the rates' usual pairs are below it.
        float const stage_cutoff = std::min(cutoff, static_cast<float>(high) / static_cast<float>(2 * factor));
        std::vector<float> const& taps = cached_prototype(factor, integer_taps,
                                                          stage_cutoff / static_cast<float>(high), beta, uncached);
        unsigned const n = static_cast<unsigned>(taps.size());
        if (s.raising) {
            interpolator_.fir.reset(taps.data(), n, factor);
            interpolator_.left.assign(factor, 0.0f);
            interpolator_.right.assign(factor, 0.0f);
        } else {
            decimator_.fir.reset(taps.data(), n, factor);
            decimator_.left.assign(factor, 0.0f);
            decimator_.right.assign(factor, 0.0f);
        }
    }

    if (s.rational()) {
        std::uint32_t const l = s.l;
        std::uint32_t const m = s.m;
        double const stage_out_rate = s.raising ? static_cast<double>(out_rate) / factor : static_cast<double>(out_rate);
        float const stage_cutoff = static_cast<float>(static_cast<double>(cutoff) / (stage_out_rate * m));
        std::vector<float> const& rows = cached_rows(l, m, rational_taps, stage_cutoff, beta, uncached);

        // Each row is followed by a zero (see push_rational).
        std::size_t const history = 4 * std::size_t{rational_taps};
        std::size_t const stride = std::size_t{rational_taps} + 1;
        history_ = rational_storage_.get();
        std::fill_n(history_, rational_floats(l, rational_taps), 0.0f);
        float* const stored_rows = history_ + history;
        for (std::size_t row = 0; row < l; ++row)
            std::copy_n(rows.data() + row * rational_taps, rational_taps, stored_rows + row * stride);
        rows_ = stored_rows;
        taps_ = rational_taps;
    }

    counts_ = counts_of(s);
    if (s.rational()) {
        // A 64-bit division per input would cost more than the dot products of a 16-tap row.
        row_ends_.resize(s.m);
        for (std::uint32_t i = 0; i < s.m; ++i)
            row_ends_[i] = static_cast<std::uint32_t>(counts_.rows_before(i + 1));
        if (s.raising)
            rational_out_.assign(2 * std::size_t{counts_.rational_max}, 0.0f);
    }
}

void fixed_rate_resampler::converter::restart() noexcept
{
    if (counts_.raising && counts_.up > 1) {
        interpolator_.fir.clear();
        std::fill(interpolator_.left.begin(), interpolator_.left.end(), 0.0f);
        std::fill(interpolator_.right.begin(), interpolator_.right.end(), 0.0f);
    }
    if (!counts_.raising && counts_.down > 1) {
        decimator_.fir.clear();
        std::fill(decimator_.left.begin(), decimator_.left.end(), 0.0f);
        std::fill(decimator_.right.begin(), decimator_.right.end(), 0.0f);
        counts_.pending = counts_.down - 1;
    }
    if (counts_.rational) {
        std::fill_n(history_, 4 * std::size_t{taps_}, 0.0f);
        std::fill(rational_out_.begin(), rational_out_.end(), 0.0f);
    }
    position_ = 0;
    counts_.input = 0;
    counts_.rows = 0;
}

unsigned fixed_rate_resampler::converter::push_rational(float left, float right, float* out) noexcept
{
    // Vector loads over a float stored a moment ago stall until the store retires, so the newest sample
    // is taken from the register and the loads start one slot later. They end on the slot the mirror
    // copy is about to overwrite: its old value meets the row's padding zero, and the mirror is written
    // only after the dot products.
    std::uint32_t const t = taps_;
    position_ = (position_ == 0 ? t : position_) - 1;
    history_[position_] = left;
    history_[2 * t + position_] = right;
    std::uint32_t const end = row_ends_[counts_.input];
    float const* const hl = history_ + position_ + 1;
    float const* const hr = hl + 2 * t;
    unsigned made = 0;
    for (std::uint32_t row = counts_.rows; row < end; ++row, ++made) {
        float const* const c = rows_ + std::size_t{row} * (t + 1);
        float l = 0.0f, r = 0.0f;
        dot2(c + 1, hl, hr, t, l, r);
        out[2 * made] = c[0] * left + l;
        out[2 * made + 1] = c[0] * right + r;
    }
    history_[position_ + t] = left;
    history_[3 * t + position_] = right;
    if (++counts_.input == counts_.m) {
        counts_.input = 0;
        counts_.rows = 0;
    } else {
        counts_.rows = end;
    }
    return made;
}

unsigned fixed_rate_resampler::converter::lower(float* out, unsigned capacity, float const* in,
                                                unsigned frames) noexcept
{
    decimator* const stage = counts_.down > 1 ? &decimator_ : nullptr;
    unsigned written = 0;
    for (unsigned f = 0; f < frames; ++f) {
        float left = in[2 * f];
        float right = in[2 * f + 1];
        if (stage) {
            stage->left[counts_.pending] = left;
            stage->right[counts_.pending] = right;
            if (++counts_.pending < counts_.down)
                continue;
            counts_.pending = 0;
            stage->fir.step(stage->left.data(), stage->right.data(), left, right);
        }
        if (counts_.rational) {
            float made[2]; // a rate-lowering rational stage makes at most one frame per input
            if (push_rational(left, right, made) == 0)
                continue;
            left = made[0];
            right = made[1];
        }
        if (written < capacity) {
            out[2 * written] = left;
            out[2 * written + 1] = right;
            ++written;
        }
    }
    return written;
}

unsigned fixed_rate_resampler::converter::raise(float* out, unsigned capacity, float const* in,
                                                unsigned frames) noexcept
{
    interpolator* const stage = counts_.up > 1 ? &interpolator_ : nullptr;
    unsigned written = 0;
    auto emit = [&](float left, float right) {
        if (written < capacity) {
            out[2 * written] = left;
            out[2 * written + 1] = right;
            ++written;
        }
    };
    for (unsigned f = 0; f < frames; ++f) {
        float const* src = in + 2 * f;
        unsigned count = 1;
        if (counts_.rational) {
            count = push_rational(src[0], src[1], rational_out_.data());
            src = rational_out_.data();
        }
        for (unsigned c = 0; c < count; ++c) {
            if (!stage) {
                emit(src[2 * c], src[2 * c + 1]);
                continue;
            }
            stage->fir.step(src[2 * c], src[2 * c + 1], stage->left.data(), stage->right.data());
            for (std::uint32_t p = 0; p < counts_.up; ++p)
                emit(stage->left[p], stage->right[p]);
        }
    }
    return written;
}

unsigned fixed_rate_resampler::converter::process(float* out, unsigned capacity, float const* in,
                                                  unsigned frames) noexcept
{
    return counts_.raising ? raise(out, capacity, in, frames) : lower(out, capacity, in, frames);
}

// ---------------------------------------------------------------------------------------------------

namespace {

// A rate of 0 means no conversion; rates too far apart move the host rate for both directions alike.
std::pair<std::uint32_t, std::uint32_t> working_rates(std::uint32_t effect_rate, std::uint32_t host_rate) noexcept
{
    if (effect_rate == 0)
        effect_rate = host_rate;
    if (host_rate == 0)
        host_rate = effect_rate;
    u64 host = host_rate;
    host = std::min(host, u64{effect_rate} * fixed_rate_resampler::max_rate_ratio);
    host = std::max(host, (u64{effect_rate} + fixed_rate_resampler::max_rate_ratio - 1) / fixed_rate_resampler::max_rate_ratio);
    return {effect_rate, static_cast<std::uint32_t>(host)};
}

// Layouts worked out ahead by `prepare_design_cache`, for the whole module: immutable once published,
// read without a lock. A handful of entries of a few words per host rate.
struct layout_entry {
    fixed_rate_resampler::storage_layout layout;
    layout_entry* next;
};

std::atomic<layout_entry*> layout_head{nullptr};

fixed_rate_resampler::storage_layout const* find_layout(std::uint32_t effect_rate, std::uint32_t host_rate,
                                                        std::uint32_t block) noexcept
{
    for (layout_entry const* e = layout_head.load(std::memory_order_acquire); e != nullptr; e = e->next)
        if (e->layout.effect_rate == effect_rate && e->layout.host_rate == host_rate && e->layout.block == block)
            return &e->layout;
    return nullptr;
}

// The caches go with the module's statics, so that a host that unloads the module gets their memory
// back. A reset reads an entry only while it copies the taps or the layout, which nothing does then.
struct cache_release {
    ~cache_release()
    {
        free_entries(cache_head);
        cached_floats.store(0, std::memory_order_relaxed);
        free_entries(layout_head);
    }
} const release_caches_at_exit;

} // namespace

std::size_t fixed_rate_resampler::storage_layout::floats() const noexcept
{
    std::size_t const scratch = stack ? 0 : 2 * (std::size_t{effect_capacity} + host_capacity);
    return 2 * std::size_t{ring} + scratch;
}

fixed_rate_resampler::storage_layout fixed_rate_resampler::layout_of(cycle_counter const& in, cycle_counter const& out,
                                                                     std::uint32_t effect_rate, std::uint32_t host_rate,
                                                                     unsigned block_frames)
{
    auto const a = effect_rate;
    auto const h = host_rate;
    storage_layout z;
    z.effect_rate = a;
    z.host_rate = h;
    z.block = std::max(block_frames, 1u);
    u64 nominal_host = z.block;
    u64 nominal_queue = 1;
    if (a > h) {
        nominal_queue = (u64{a} + h - 1) / h;
    } else if (a != 0) {
        nominal_queue = 2 * ((u64{h} + a - 1) / a);
        nominal_host = (u64{h} / a) * most_rational_outputs(out, z.block);
    }
    // The customary sizes, raised wherever following the phases shows that a step needs more.
    sizing const s = plan(in, out, z.block);

    std::uint32_t const most_per_frame = in.raising ? in.up * in.rational_max : 1;
    z.effect_capacity = std::max(z.block, most_per_frame);
    z.host_capacity = static_cast<std::uint32_t>(std::max({nominal_host, s.max_take, s.max_back, u64{1}}));
    z.ring = static_cast<std::uint32_t>(std::bit_ceil(std::max({nominal_queue, s.max_queue, u64{1}})));
    z.stack = u64{z.effect_capacity} + z.host_capacity <= stack_scratch_frames;
    z.priming = static_cast<std::uint32_t>(s.priming);
    z.settled = static_cast<std::uint32_t>(s.settled);
    return z;
}

fixed_rate_resampler::storage_layout const* fixed_rate_resampler::reserved_layout(std::uint32_t effect_rate,
                                                                                  std::uint32_t host_rate,
                                                                                  std::uint32_t block) const noexcept
{
    auto const end = reserved_layouts_.begin() + std::min<std::size_t>(reserved_count_, reserved_layouts_.size());
    auto const found = std::find_if(reserved_layouts_.begin(), end, [&](storage_layout const& z) {
        return z.effect_rate == effect_rate && z.host_rate == host_rate && z.block == block;
    });
    return found != end ? &*found : nullptr;
}

fixed_rate_resampler::storage_layout fixed_rate_resampler::layout_for(std::uint32_t effect_rate, std::uint32_t host_rate,
                                                                      unsigned block_frames) const
{
    std::uint32_t const block = std::max(block_frames, 1u);
    if (storage_layout const* z = reserved_layout(effect_rate, host_rate, block))
        return *z;
    if (storage_layout const* z = find_layout(effect_rate, host_rate, block))
        return *z;
    return layout_of(counts_of(shape_of(effect_rate, host_rate)), counts_of(shape_of(host_rate, effect_rate)),
                     effect_rate, host_rate, block);
}

void fixed_rate_resampler::reset(std::uint32_t effect_rate, std::uint32_t host_rate, unsigned integer_taps,
                                 unsigned rational_taps, unsigned block_frames, float cutoff_in, float cutoff_out,
                                 float attenuation_db)
{
    block_ = 0;
    effect_scratch_ = host_scratch_ = queue_ = nullptr;

    auto const [a, h] = working_rates(effect_rate, host_rate);
    float const beta = kaiser_beta(attenuation_db);
    in_.reset(a, h, integer_taps, rational_taps, cutoff_in, beta);
    out_.reset(h, a, integer_taps, rational_taps, cutoff_out, beta);

    // The converters' phases are those of their shapes, so a layout worked out ahead for these rates holds.
    storage_layout const z = layout_for(a, h, block_frames);
    effect_capacity_ = z.effect_capacity;
    host_capacity_ = z.host_capacity;
    storage_.assign(z.floats(), 0.0f);
    queue_ = storage_.data();
    queue_mask_ = z.ring - 1;
    if (!z.stack) {
        effect_scratch_ = storage_.data() + 2 * std::size_t{z.ring};
        host_scratch_ = effect_scratch_ + 2 * std::size_t{effect_capacity_};
    }
    block_ = z.block;
    priming_ = z.priming;
    settled_ = z.settled;
    write_count_ = read_count_ = 0;
    prime(priming_, settled_);
}

void fixed_rate_resampler::reserve(std::uint32_t effect_rate, std::uint32_t host_rate, unsigned integer_taps,
                                   unsigned rational_taps, unsigned block_frames)
{
    auto const [a, h] = working_rates(effect_rate, host_rate);
    in_.reserve(a, h, integer_taps, rational_taps);
    out_.reserve(h, a, integer_taps, rational_taps);
    storage_layout const z = layout_for(a, h, block_frames);
    if (reserved_layout(a, h, z.block) == nullptr)
        reserved_layouts_[reserved_count_++ % reserved_layouts_.size()] = z;
    if (storage_.capacity() >= z.floats())
        return;
    // The queue and the scratch areas move with the storage.
    float const* const old = storage_.data();
    storage_.reserve(z.floats());
    if (queue_ != nullptr)
        queue_ = storage_.data() + (queue_ - old);
    if (effect_scratch_ != nullptr) {
        effect_scratch_ = storage_.data() + (effect_scratch_ - old);
        host_scratch_ = storage_.data() + (host_scratch_ - old);
    }
}

void fixed_rate_resampler::restart() noexcept
{
    if (block_ == 0)
        return;
    in_.restart();
    out_.restart();
    write_count_ = read_count_ = 0;
    prime(priming_, settled_);
}

void fixed_rate_resampler::prime(unsigned frames, unsigned settled_level) noexcept
{
    // Silence through filters that hold only silence leaves them holding silence: running the frames is
    // the same as moving both converters' phases on by what they would take, which costs nothing even
    // when the cycle is tens of thousands of frames long. The queue then holds the silent frames that
    // single-frame portions would have left in it.
    u64 const made = in_.counts_.outputs_for(frames);
    in_.counts_.advance(frames);
    out_.counts_.advance(made);
    for (; queued_frames() < settled_level && queued_frames() <= queue_mask_; ++write_count_) {
        float* q = queue_ + 2 * (write_count_ & queue_mask_);
        q[0] = q[1] = 0.0f;
    }
}

unsigned fixed_rate_resampler::frames_to_take(unsigned left) const noexcept
{
    return static_cast<unsigned>(std::min<u64>(safe_step(in_.counts(), block_, left), host_capacity_));
}

void fixed_rate_resampler::deliver(float* out_left, float* out_right, float const* fresh, unsigned fresh_frames,
                                   unsigned wanted) noexcept
{
    unsigned f = 0;
    for (; f < wanted && read_count_ != write_count_; ++f, ++read_count_) {
        float const* q = queue_ + 2 * (read_count_ & queue_mask_);
        out_left[f] = q[0];
        out_right[f] = q[1];
    }
    unsigned used = 0;
    for (; f < wanted && used < fresh_frames; ++f, ++used) {
        out_left[f] = fresh[2 * used];
        out_right[f] = fresh[2 * used + 1];
    }
    // The queue settled at reset never runs short; were it to, silence beats the stale input of an
    // in-place buffer.
    for (; f < wanted; ++f)
        out_left[f] = out_right[f] = 0.0f;
    for (; used < fresh_frames && write_count_ - read_count_ <= queue_mask_; ++used, ++write_count_) {
        float* q = queue_ + 2 * (write_count_ & queue_mask_);
        q[0] = fresh[2 * used];
        q[1] = fresh[2 * used + 1];
    }
}

void fixed_rate_resampler::prepare_design_cache(std::uint32_t effect_rate, std::uint32_t host_rate,
                                                unsigned integer_taps, unsigned rational_taps, unsigned block_frames,
                                                float cutoff_in, float cutoff_out, float attenuation_db)
{
    fixed_rate_resampler scratch;
    scratch.reset(effect_rate, host_rate, integer_taps, rational_taps, block_frames, cutoff_in, cutoff_out,
                  attenuation_db);
    auto const [a, h] = working_rates(effect_rate, host_rate);
    std::uint32_t const block = std::max(block_frames, 1u);
    if (find_layout(a, h, block) != nullptr)
        return;
    auto entry = std::make_unique<layout_entry>(layout_entry{scratch.layout_for(a, h, block), nullptr});
    layout_entry* head = layout_head.load(std::memory_order_acquire);
    entry->next = head;
    while (!layout_head.compare_exchange_weak(entry->next, entry.get(), std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
        if (find_layout(a, h, block) != nullptr)
            return;
    }
    entry.release();
}

} // namespace qelm
