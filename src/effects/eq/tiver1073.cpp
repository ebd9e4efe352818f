/*
 * Passes both channels through up to four second-order sections in series, each designed from
 * choice indexes and gains. The settings are plain fields, and a new value reaches the
 * coefficients only through update_coefficients. That design reads the sample rate through the
 * stored context, so reset has to come first. process and tail_seconds use the same runs test, so
 * the tail counts just the sections that are switched in.
 */
#include "effects/eq/tiver1073.h"

#include <cmath>
#include <iterator>

namespace qelm::brandoke {

namespace {

// A choice index k matches when it lies within this of k; gains closer than this to 0 dB switch their
// section off.
constexpr double tolerance = 0.00001;

// Frequencies by choice index; index 0 ("Off") designs at the first listed frequency, an index beyond
// the row takes its last.
constexpr double highpass_hz[] = {50.0, 50.0, 80.0, 160.0, 300.0};
constexpr double low_shelf_hz[] = {35.0, 35.0, 60.0, 110.0, 220.0};
constexpr double mid_hz[] = {360.0, 360.0, 700.0, 1600.0, 3200.0, 4800.0, 7200.0};
constexpr double high_shelf_hz = 12000.0;

constexpr double butterworth_q = 0.7071067811865475;
constexpr double mid_q = 1.4;
// The shelves' Q is the slope form 1 / sqrt((A + 1/A)(1/S - 1) + 2): slope 2 below, 0.3 above.
constexpr double high_shelf_slope_term = 2.3333333333333335; // 1 / 0.3 - 1

template <std::size_t N>
double lookup(double const (&row)[N], double index) noexcept
{
    for (std::size_t k = 0; k < N; ++k)
        if (std::abs(index - static_cast<double>(k)) < tolerance)
            return row[k];
    return index > 0.0 ? row[N - 1] : row[0];
}

bool is_off(double index) noexcept
{
    return std::abs(index) < tolerance;
}

bool audible(double db) noexcept
{
    return std::abs(db) >= tolerance;
}

} // namespace

void tiver1073::reset(plugin_context& context) noexcept
{
    // Stored before the design below, which reads the sample rate through it. Only the pointer is
    // kept, so the context has to outlive its use here.
    context_ = &context;
    hpf = low_shelf_choice = low_gain = mid_choice = mid_gain = high_gain = 0.0;
    for (auto& s : sections_)
        s.m[0] = s.m[1] = {};
    update_coefficients();
}

double tiver1073::design_frequency(section_index s) const noexcept
{
    double hz = high_shelf_hz;
    switch (s) {
    case highpass:
        hz = lookup(highpass_hz, hpf);
        break;
    case low_shelf:
        hz = lookup(low_shelf_hz, low_shelf_choice);
        break;
    case mid_peak:
        hz = lookup(mid_hz, mid_choice);
        break;
    default:
        break;
    }
    // The 12 kHz shelf passes half the rate below 24 kHz, the 7.2 kHz peak below 14.4 kHz.
    return cookbook::design_frequency(hz, static_cast<double>(context_->get_sample_rate()));
}

void tiver1073::update_coefficients() noexcept
{
    double const rate = static_cast<double>(context_->get_sample_rate());
    // Kept beside the coefficients so that tail_seconds turns their poles into time at the rate
    // they were made for.
    designed_rate_ = rate;

    sections_[highpass].c = cookbook::highpass(cookbook::angle_of(design_frequency(highpass), rate, butterworth_q));

    double const a_low = cookbook::shelf_amplitude(low_gain);
    // With slope 2 the root needs A + 1/A below 4, that is an A between about 0.268 and 3.732. At
    // A = 1 the Q is 1.
    double const q_low = 1.0 / std::sqrt(2.0 - (a_low + 1.0 / a_low) / 2.0);
    sections_[low_shelf].c = cookbook::low_shelf(cookbook::angle_of(design_frequency(low_shelf), rate, q_low), a_low);

    double const a_mid = cookbook::shelf_amplitude(mid_gain);
    sections_[mid_peak].c = cookbook::peak(cookbook::angle_of(design_frequency(mid_peak), rate, mid_q), a_mid);

    double const a_high = cookbook::shelf_amplitude(high_gain);
    // The sum under the root stays above 2 for a positive amplitude. At amplitude 1 it is 6.667,
    // giving a Q of about 0.387, the highest this shelf reaches; an amplitude and its inverse give
    // the same Q.
    double const q_high = 1.0 / std::sqrt(2.0 + high_shelf_slope_term * (a_high + 1.0 / a_high));
    sections_[high_shelf].c =
        cookbook::high_shelf(cookbook::angle_of(design_frequency(high_shelf), rate, q_high), a_high);

    // These two switches move only with a redesign, whereas runs reads the mid choice and the
    // gains directly.
    highpass_enabled_ = !is_off(hpf);
    low_shelf_enabled_ = !is_off(low_shelf_choice);
}

bool tiver1073::runs(section_index s) const noexcept
{
    switch (s) {
    case highpass: return highpass_enabled_;
    case low_shelf: return low_shelf_enabled_ && audible(low_gain);
    case mid_peak: return !is_off(mid_choice) && audible(mid_gain);
    default: return audible(high_gain);
    }
}

double tiver1073::tail_seconds() const noexcept
{
    if (context_ == nullptr)
        return 0.0;
    double tail = 0.0;
    for (int s = 0; s < section_count; ++s)
        if (runs(static_cast<section_index>(s)))
            tail += held_tails_[s].biquad(sections_[s].c.a1, sections_[s].c.a2, designed_rate_);
    return capped_tail(tail);
}

void tiver1073::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // Decided once for the block. A skipped section's memory stands still, and the section resumes
    // from it unless reset has cleared it.
    bool const running[section_count] = {runs(highpass), runs(low_shelf), runs(mid_peak), runs(high_shelf)};
    for (unsigned i = 0; i < samples; ++i) {
        // Both inputs are taken before either output is written, so processing in place works.
        float v[2] = {ins[0][i], ins[1][i]};
        for (int s = 0; s < section_count; ++s) {
            if (!running[s])
                continue;
            auto& section = sections_[s];
            for (int c = 0; c < 2; ++c) {
                // The section's output memory holds the single-precision result that replaced the sample.
                double const x = v[c];
                v[c] = static_cast<float>(cookbook::output(section.c, section.m[c], x));
                // Pushed after the output is computed, which still needs the memory as the
                // previous sample left it.
                cookbook::push(section.m[c], x, v[c]);
            }
        }
        outs[0][i] = v[0];
        outs[1][i] = v[1];
    }
}

} // namespace qelm::brandoke
