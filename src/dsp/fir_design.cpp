#include "dsp/fir_design.h"
#include "dsp/fir_design_workspace.h"

#include "platform/pffft_double.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace qelm {

namespace {

constexpr std::size_t storage_alignment = 128;
constexpr std::size_t floats_per_alignment = storage_alignment / sizeof(float);

std::size_t round_up(std::size_t value, std::size_t multiple) noexcept
{
    return (value + multiple - 1) / multiple * multiple;
}

float* allocate_aligned_floats(std::size_t count)
{
    std::size_t const bytes = round_up((count == 0 ? 1 : count) * sizeof(float), storage_alignment);
    void* p = std::aligned_alloc(storage_alignment, bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return static_cast<float*>(p);
}

// ln Gamma(z) by Windschitl's formula after raising z to at least 10, all in single precision as the
// designed taps depend on these roundings.
float ln_gamma(float z) noexcept
{
    float skipped = 0.0f;
    while (z < 10.0f) {
        skipped += std::log(z);
        z += 1.0f;
    }
    return 0.9189385f - skipped - 0.5f * std::log(z) + z * (std::log(z + 1.0f / (12.0f * z - 0.1f / z)) - 1.0f);
}

using ln_factorial_table = std::array<float, 64>;

ln_factorial_table make_ln_factorials() noexcept
{
    ln_factorial_table t{};
    for (unsigned k = 0; k < t.size(); ++k)
        t[k] = ln_gamma(static_cast<float>(k + 1));
    return t;
}

float bessel_i0(float x, ln_factorial_table const& ln_factorials) noexcept
{
    if (x == 0.0f)
        return 1.0f;
    // I0 is even; the series below needs a positive argument for its logarithm.
    double const ln_half_x = std::log(static_cast<double>(std::fabs(x)) * 0.5);
    float sum = 0.0f;
    for (unsigned k = 0; k < ln_factorials.size(); ++k) {
        auto const exponent = static_cast<float>(static_cast<double>(k) * ln_half_x - static_cast<double>(ln_factorials[k]));
        sum += std::exp(2.0f * exponent);
    }
    return sum;
}

} // namespace

// The FFT setups and the buffer of minimum-phase designs, by transform size. A design made outside a
// workspace has one of its own for the call.
struct design_resources {
    static constexpr unsigned max_log2_size = 28;
    PFFFTD_Setup* setups[max_log2_size + 1] = {};
    double* buffer = nullptr;
    std::size_t buffer_doubles = 0;

    design_resources() = default;
    design_resources(design_resources const&) = delete;
    design_resources& operator=(design_resources const&) = delete;
    ~design_resources()
    {
        for (PFFFTD_Setup* s : setups)
            pffftd_destroy_setup(s);
        pffftd_aligned_free(buffer);
    }

    PFFFTD_Setup* setup(unsigned log2_size)
    {
        if (log2_size > max_log2_size)
            throw std::bad_alloc();
        PFFFTD_Setup*& s = setups[log2_size];
        if (s == nullptr)
            s = pffftd_new_setup(1 << log2_size, PFFFT_COMPLEX);
        if (s == nullptr)
            throw std::bad_alloc();
        return s;
    }

    // Minimum-phase designs already made, which a preparation's warm-ups ask for again where two
    // resampling stages share a prototype. Kept while the taps kept stay within a bound.
    struct design_key {
        std::uint32_t n, cutoff, beta, offset; // the arguments' bits
        friend bool operator==(design_key const&, design_key const&) = default;
    };
    struct finished_design {
        design_key key;
        std::vector<float> taps;
    };
    static constexpr std::size_t kept_taps_limit = std::size_t{1} << 20; // 4 MiB
    std::vector<finished_design> finished;
    std::size_t kept_taps = 0;

    static design_key key_of(unsigned n, float cutoff, float beta, float offset) noexcept
    {
        return {n, std::bit_cast<std::uint32_t>(cutoff), std::bit_cast<std::uint32_t>(beta),
                std::bit_cast<std::uint32_t>(offset)};
    }

    std::vector<float> const* find(design_key const& key) const noexcept
    {
        for (auto const& d : finished)
            if (d.key == key)
                return &d.taps;
        return nullptr;
    }

    void keep(design_key const& key, float const* taps)
    {
        if (kept_taps + key.n > kept_taps_limit)
            return;
        finished.push_back({key, std::vector<float>(taps, taps + key.n)});
        kept_taps += key.n;
    }

    // Contents undefined.
    double* data(std::size_t doubles)
    {
        if (buffer_doubles < doubles) {
            pffftd_aligned_free(buffer);
            buffer = nullptr;
            buffer_doubles = 0;
            buffer = static_cast<double*>(pffftd_aligned_malloc(doubles * sizeof(double)));
            if (buffer == nullptr)
                throw std::bad_alloc();
            buffer_doubles = doubles;
        }
        return buffer;
    }
};

namespace {

// Real-cepstrum method: keep the magnitude response, fold the cepstrum onto positive quefrencies.
void make_minimum_phase(float* taps, unsigned n, design_resources& resources)
{
    unsigned log2_size = 0;
    while ((std::size_t{1} << log2_size) < 128u * std::size_t{n})
        ++log2_size;
    std::size_t const size = std::size_t{1} << log2_size;
    std::size_t const doubles = 2 * size;

    PFFFTD_Setup* const setup = resources.setup(log2_size);
    // The taps as complex values after the transform's points: the first transform reads them from there.
    double* const x = resources.data(doubles + 2 * std::size_t{n});
    double* const leading = x + doubles;
    // The transforms here need no scratch.
    double* const work = nullptr;

    for (unsigned i = 0; i < n; ++i) {
        leading[2 * i] = static_cast<double>(taps[i]);
        leading[2 * i + 1] = 0.0;
    }

    // The taps fill only a 128th of the transform, and a zero's sign does not reach the magnitude.
    pffftd_transform_of_leading(setup, leading, n, x, PFFFT_FORWARD);
    for (std::size_t k = 0; k < size; ++k) {
        double const magnitude = std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
        x[2 * k] = std::log(std::max(magnitude, 1e-24));
        x[2 * k + 1] = 0.0;
    }

    pffftd_transform_ordered(setup, x, x, work, PFFFT_BACKWARD);
    double const scale = 1.0 / static_cast<double>(size);
    std::size_t const half = size / 2;
    x[0] *= scale;
    x[1] *= scale;
    for (std::size_t k = 1; k < half; ++k) {
        x[2 * k] *= 2.0 * scale;
        x[2 * k + 1] = 0.0;
    }
    x[2 * half] *= scale;
    x[2 * half + 1] *= scale;
    for (std::size_t k = half + 1; k < size; ++k) {
        x[2 * k] = 0.0;
        x[2 * k + 1] = 0.0;
    }

    pffftd_transform_ordered(setup, x, x, work, PFFFT_FORWARD);
    for (std::size_t k = 0; k < size; ++k) {
        double const m = std::exp(x[2 * k]);
        double const phase = x[2 * k + 1];
        x[2 * k] = m * std::cos(phase);
        x[2 * k + 1] = m * std::sin(phase);
    }

    // Only the first n points are read.
    pffftd_transform_to_leading(setup, x, n, PFFFT_BACKWARD);
    for (unsigned i = 0; i < n; ++i)
        taps[i] = static_cast<float>(x[2 * i] * scale);
}

// The outermost workspace alive on this thread, if any.
thread_local fir_design_workspace* active_workspace = nullptr;

// Dot products of a row with a left and a right history run. Written with explicit four-float vectors
// (two accumulators per channel): the compiler may not reassociate a plain float sum, and the
// array-of-accumulators form it does vectorise runs several times slower.
typedef float float4 __attribute__((vector_size(16)));

inline float4 load4(float const* p) noexcept
{
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void dot2(float const* row, float const* left, float const* right, std::uint32_t count, float& out_left,
                 float& out_right) noexcept
{
    float4 l0 = {}, l1 = {}, r0 = {}, r1 = {};
    std::uint32_t m = 0;
    for (; m + 8 <= count; m += 8) {
        float4 const a = load4(row + m), b = load4(row + m + 4);
        l0 += a * load4(left + m);
        l1 += b * load4(left + m + 4);
        r0 += a * load4(right + m);
        r1 += b * load4(right + m + 4);
    }
    float4 const l = l0 + l1, r = r0 + r1;
    float sum_l = (l[0] + l[2]) + (l[1] + l[3]);
    float sum_r = (r[0] + r[2]) + (r[1] + r[3]);
    for (; m < count; ++m) {
        sum_l += row[m] * left[m];
        sum_r += row[m] * right[m];
    }
    out_left = sum_l;
    out_right = sum_r;
}

// Each history holds every sample twice, K apart, so a dot product over the newest K never wraps.
inline void push_mirrored(float* history, std::uint32_t length, std::uint32_t& position, float left,
                          float right) noexcept
{
    position = (position == 0 ? length : position) - 1;
    history[position] = left;
    history[position + length] = left;
    history[2 * length + position] = right;
    history[3 * length + position] = right;
}

} // namespace

fir_design_workspace::fir_design_workspace() noexcept
{
    if (active_workspace == nullptr)
        active_workspace = this;
}

fir_design_workspace::~fir_design_workspace()
{
    if (active_workspace == this)
        active_workspace = nullptr;
}

design_resources& fir_design_workspace::resources()
{
    if (!resources_)
        resources_ = std::make_unique<design_resources>();
    return *resources_;
}

float kaiser_i0(float x) noexcept
{
    return bessel_i0(x, make_ln_factorials());
}

void design_lowpass_fir(float* taps, unsigned n, float cutoff, float beta, float offset, bool minimum_phase)
{
    if (n == 0)
        return;
    design_resources* const kept =
        minimum_phase && active_workspace != nullptr ? &active_workspace->resources() : nullptr;
    auto const key = design_resources::key_of(n, cutoff, beta, offset);
    if (kept != nullptr) {
        if (std::vector<float> const* done = kept->find(key)) {
            std::copy(done->begin(), done->end(), taps);
            return;
        }
    }

    // Integer halving: an even-length filter with offset 0 is centred on (n - 1) / 2.
    float const u = offset + 0.5f - static_cast<float>(n / 2);
    float const pi = 3.14159265358979323846f;

    for (unsigned i = 0; i < n; ++i) {
        float const t = (static_cast<float>(i) + u) * 2.0f * cutoff;
        float const a = pi * t;
        // The product of cosines is sin(a)/a's own expansion, free of the division's cancellation near 0.
        taps[i] = std::fabs(t) < 0.01f ? std::cos(a / 2.0f) * std::cos(a / 4.0f) * std::cos(a / 8.0f) : std::sin(a) / a;
    }

    if (beta != 0.0f) {
        ln_factorial_table const ln_factorials = make_ln_factorials();
        float const i0_beta = bessel_i0(beta, ln_factorials);
        float const nf = static_cast<float>(n);
        for (unsigned i = 0; i < n; ++i) {
            float const r = (static_cast<float>(i) + u) * 2.0f / nf;
            float const r2 = r * r;
            float const w = r2 > 1.0f ? 1.0f / i0_beta : bessel_i0(beta * std::sqrt(1.0f - r2), ln_factorials) / i0_beta;
            taps[i] *= w;
        }
    }

    if (minimum_phase) {
        if (kept != nullptr) {
            make_minimum_phase(taps, n, *kept);
        } else {
            design_resources own;
            make_minimum_phase(taps, n, own);
        }
    }

    float sum = 0.0f;
    for (unsigned i = 0; i < n; ++i)
        sum += taps[i];
    float const gain = 1.0f / sum;
    for (unsigned i = 0; i < n; ++i)
        taps[i] *= gain;
    if (kept != nullptr)
        kept->keep(key, taps);
}

void polyphase_fir::aligned_free::operator()(float* p) const noexcept
{
    std::free(p);
}

namespace {

// Floats of a polyphase or decimating structure: its taps padded to whole phases and to the alignment,
// then the mirrored stereo history of `history` floats per channel.
struct fir_sizes {
    std::size_t padded_taps;    // R, n rounded up to a multiple of the factor
    std::size_t history_offset; // R rounded up to the alignment
};

fir_sizes sizes_of(unsigned n, unsigned factor) noexcept
{
    std::size_t const r = round_up(n, factor);
    return {r, round_up(r, floats_per_alignment)};
}

// A zeroed block of `floats` that starts with the `kept` floats of `old` (none when it is null).
float* grown_copy(float const* old, std::size_t kept, std::size_t floats)
{
    float* const grown = allocate_aligned_floats(floats);
    if (old != nullptr)
        std::memcpy(grown, old, kept * sizeof(float));
    return grown;
}

} // namespace

void polyphase_fir::reserve(unsigned n, unsigned factor)
{
    // A grown buffer takes the taps and the history with it, so that the filter runs on unchanged.
    if (factor == 0)
        factor = 1;
    fir_sizes const z = sizes_of(n, factor);
    std::size_t const floats = z.history_offset + 4 * (z.padded_taps / factor);
    if (phase_capacity_ < factor) {
        std::unique_ptr<float const*[]> phases(new float const*[factor]);
        std::copy_n(phases_.get(), factor_, phases.get());
        phases_ = std::move(phases);
        phase_capacity_ = factor;
    }
    if (storage_capacity_ < floats) {
        std::unique_ptr<float, aligned_free> grown(grown_copy(storage_.get(), storage_capacity_, floats));
        for (std::uint32_t p = 0; p < factor_; ++p)
            phases_[p] = grown.get() + (phases_[p] - storage_.get());
        if (history_ != nullptr)
            history_ = grown.get() + (history_ - storage_.get());
        storage_ = std::move(grown);
        storage_capacity_ = floats;
    }
}

void polyphase_fir::reset(float const* taps, unsigned n, unsigned factor)
{
    if (factor == 0)
        factor = 1;
    reserve(n, factor);
    fir_sizes const z = sizes_of(n, factor);
    auto const k = static_cast<std::uint32_t>(z.padded_taps / factor);

    float* rows = storage_.get();
    float const scale = static_cast<float>(factor);
    for (unsigned p = 0; p < factor; ++p) {
        float* row = rows + std::size_t{p} * k;
        for (std::uint32_t m = 0; m < k; ++m) {
            std::size_t const tap = p + std::size_t{m} * factor;
            row[m] = tap < n ? scale * taps[tap] : 0.0f;
        }
        phases_[p] = row;
    }

    history_ = storage_.get() + z.history_offset;
    history_length_ = k;
    factor_ = factor;
    clear();
}

void polyphase_fir::clear() noexcept
{
    if (history_ != nullptr)
        std::fill_n(history_, 4 * std::size_t{history_length_}, 0.0f);
    position_ = 0;
}

void polyphase_fir::step(float left, float right, float* out_left, float* out_right) noexcept
{
    std::uint32_t const k = history_length_;
    if (k == 0) {
        std::fill_n(out_left, factor_, 0.0f);
        std::fill_n(out_right, factor_, 0.0f);
        return;
    }
    push_mirrored(history_, k, position_, left, right);
    float const* hl = history_ + position_;
    float const* hr = history_ + 2 * k + position_;
    for (std::uint32_t p = 0; p < factor_; ++p)
        dot2(phases_[p], hl, hr, k, out_left[p], out_right[p]);
}

void decimating_fir::aligned_free::operator()(float* p) const noexcept
{
    std::free(p);
}

void decimating_fir::reserve(unsigned n, unsigned factor)
{
    if (factor == 0)
        factor = 1;
    fir_sizes const z = sizes_of(n, factor);
    std::size_t const floats = z.history_offset + 4 * z.padded_taps;
    if (storage_capacity_ < floats) {
        std::unique_ptr<float, aligned_free> grown(grown_copy(storage_.get(), storage_capacity_, floats));
        if (history_ != nullptr) {
            taps_ = grown.get();
            history_ = grown.get() + (history_ - storage_.get());
        }
        storage_ = std::move(grown);
        storage_capacity_ = floats;
    }
}

void decimating_fir::reset(float const* taps, unsigned n, unsigned factor)
{
    if (factor == 0)
        factor = 1;
    reserve(n, factor);
    fir_sizes const z = sizes_of(n, factor);
    // Right-aligned: the leading R - n slots are zero.
    std::fill_n(storage_.get(), z.padded_taps - n, 0.0f);
    std::copy_n(taps, n, storage_.get() + (z.padded_taps - n));

    taps_ = storage_.get();
    history_ = storage_.get() + z.history_offset;
    history_length_ = static_cast<std::uint32_t>(z.padded_taps);
    factor_ = factor;
    clear();
}

void decimating_fir::clear() noexcept
{
    if (history_ != nullptr)
        std::fill_n(history_, 4 * std::size_t{history_length_}, 0.0f);
    position_ = 0;
}

void decimating_fir::step(float const* in_left, float const* in_right, float& out_left, float& out_right) noexcept
{
    std::uint32_t const r = history_length_;
    if (r == 0) {
        out_left = out_right = 0.0f;
        return;
    }
    for (std::uint32_t j = 0; j < factor_; ++j)
        push_mirrored(history_, r, position_, in_left[j], in_right[j]);
    dot2(taps_, history_ + position_, history_ + 2 * r + position_, r, out_left, out_right);
}

} // namespace qelm
