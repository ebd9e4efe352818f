/*
 * Filters stereo audio through a chain of second-order sections whose bands glide on a log
 * frequency scale between low_hz and high_hz, a band entering flat at one end as another leaves
 * flat at the other, with two fixed shelves behind them. process() sets the fade and gain ramps,
 * clock() turns the transport into a phase step, and design_bands() turns that into coefficient
 * ramps. Each channel's records rest in band_memory_ and run from working_, so a redesign stores
 * them first and loads them afterwards. reset() must come before the other calls, since rate()
 * reads the context it keeps.
 */
#include "effects/ripple/ripple.h"

#include "effects/space/host_tempo.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace qelm::quennick {

namespace {

// The log2 constants turn decibels into powers of two: exp2(db * log2_10_over_20) equals
// 10^(db/20), and the 40 version gives its square root.
constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double log2_10_over_40 = 0.08304820237218406;
constexpr double log2_10_over_20 = 0.16609640474436813;
constexpr double peak_compensation = 0.09965784284662087; // 0.03 log2(10)

// sinh with one exponential where the other would only add rounding.
double sinh_of(double y) noexcept
{
    if (y > 20.0)
        return std::exp(y) * 0.5;
    if (y < -20.0)
        return -std::exp(-y) * 0.5;
    double const e = std::exp(y);
    return (e - 1.0 / e) * 0.5;
}

// The bandwidth term w h / sin w grows without bound towards half the rate; held at this value it keeps
// the widest bands' poles clear of the unit circle where the frequency limit stacks them.
constexpr double widest_bandwidth_term = 3.0;

// Both divisions need w strictly between 0 and pi, which design_w() gives for a frequency above 0.
// With h at or above 0 the result is not negative, so (1 - alpha) / (1 + alpha) stays within -1
// and 1.
double bandwidth_alpha(double w, double h) noexcept
{
    double const sw = std::sin(w);
    return sw * sinh_of(std::min(w * h / sw, widest_bandwidth_term));
}

double design_w(double hz, double rate) noexcept
{
    return two_pi * std::min(hz, ripple::highest_design_fraction * rate) / rate;
}

// The high shelf with amplitude a (high-frequency gain a^2, 1 at 0 Hz) and slope s at corner w.
ripple::coefficients high_shelf(double a, double s, double w) noexcept
{
    double const c = std::cos(w);
    double const q = std::sin(w) * std::sqrt(a * ((a + 1.0 / a) * (1.0 / s - 1.0) + 2.0));
    double const a0 = (a + 1.0) - (a - 1.0) * c + q;
    // In the order a1, a2, b0, b1, b2, already divided by a0. The numerator and denominator sums
    // are equal, so the gain at 0 Hz is exactly 1 and only what lies above the corner moves.
    return {2.0 * ((a - 1.0) - (a + 1.0) * c) / a0, ((a + 1.0) - (a - 1.0) * c - q) / a0,
            a * ((a + 1.0) + (a - 1.0) * c + q) / a0, -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0,
            a * ((a + 1.0) + (a - 1.0) * c - q) / a0};
}

} // namespace

namespace {
// The moving band with the log of the range ratio taken by the caller, once for all bands.
ripple::coefficients moving_band_of_span(double span, double p, double k, double low, double depth_db, double width,
                                         bool peak, double rate) noexcept
{
    // Low above high spaces the bands downward; the bandwidth stays positive so the poles stay inside.
    double const h = width * 0.5 * std::abs(span) / k;
    // Position p of k is an even step in log frequency: with low 100, high 12000 and k 4, p = 2
    // gives 100 * sqrt(120), about 1095 Hz.
    double const hz = low * std::exp(span * p / k);
    double const w = design_w(hz, rate);
    // Near the design limit a band loses its depth: the limit would otherwise stack every band beyond
    // it onto one frequency and multiply their gains there.
    double const limit = ripple::highest_design_fraction * rate;
    depth_db *= std::clamp((limit - hz) / (ripple::depth_taper_fraction * rate), 0.0, 1.0);
    // The profile is 1 at p = 0 and p = k and -1 halfway, so a band has no effect at either end of
    // the range and its full effect in the middle. That is what lets bands be added and dropped
    // there unheard.
    double const profile = std::cos(two_pi * p / k);
    double const alpha = bandwidth_alpha(w, h);
    double const c2 = -2.0 * std::cos(w);
    if (peak) {
        // The gain at the band's centre is a squared, which is g. At mid-range with a depth of 60
        // dB, g is 10^(60/40), about 31.6, so a peak rises by half the depth, 30 dB.
        double const g = 1.0 + (std::exp2(depth_db * log2_10_over_40) - 1.0) * (1.0 - profile) * 0.5;
        double const a = std::sqrt(g);
        double const a0 = 1.0 + alpha / a;
        return {c2 / a0, (1.0 - alpha / a) / a0, (1.0 + alpha * a) / a0, c2 / a0, (1.0 - alpha * a) / a0};
    }
    // The gain at the notch's centre is m. At mid-range profile - 1 is -2, so a depth of 60 dB
    // gives m = 10^(-120/40) = 0.001, the whole 60 dB.
    double const m = std::exp2(depth_db * (profile - 1.0) * log2_10_over_40);
    double const a0 = 1.0 + alpha;
    return {c2 / a0, (1.0 - alpha) / a0, (1.0 + m * alpha) / a0, c2 / a0, (1.0 - m * alpha) / a0};
}
} // namespace

// The single-band form takes the logarithm itself; design_bands() takes it once and calls the
// shared function directly.
ripple::coefficients ripple::moving_band(double p, double k, double low, double high, double depth_db, double width,
                                         bool peak, double rate) noexcept
{
    return moving_band_of_span(std::log(high / low), p, k, low, depth_db, width, peak, rate);
}

ripple::coefficients ripple::edge_shelf(bool upper, double k, double low, double high, double depth_db, double width,
                                        bool peak, double rate) noexcept
{
    double const full = std::exp2(-depth_db * log2_10_over_20); // A_D
    double const ratio = high / low;
    // The corners sit inside the range, 0.4 of a band place from its ends and moved further in by
    // the depth term. With 100 to 12000 Hz, 4 bands and 60 dB, full is 0.001 and the corners come
    // to about 191 Hz and 6.3 kHz.
    double const hz = upper ? low * std::pow(ratio, (k - 0.4) / k) / (full + 1.18)
                            : low * std::pow(ratio, 0.4 / k) * (full + 1.18);
    double const w = design_w(hz, rate);
    // The lower shelf moves everything above its corner by g, the upper one moves it back above its own
    // corner: between the corners the range is lowered by v ("Peak") or raised by G_n ("Notch").
    double const g = peak ? std::exp2(-depth_db * (width + 0.1) * peak_compensation)
                          : 1.0 + 1.2 * width * width * (1.0 - full);
    double const slope = peak ? 1.0 : 1.8 - full;
    // high_shelf() has a gain of a squared above its corner, hence the roots. The two shelves are
    // reciprocal, so their product returns to 1 well above the upper corner.
    double const a = upper ? std::sqrt(1.0 / g) : std::sqrt(g);
    return high_shelf(a, slope, w);
}

// The numerator equals the denominator, so the section passes its input unchanged while already
// holding the poles of a band at hz. The constant is ln(2)/2, which turns octaves into the same
// half-width h that the moving bands use.
ripple::coefficients ripple::entering_band(double hz, double k, double low, double high, double width,
                                           double rate) noexcept
{
    double const w = design_w(hz, rate);
    double const octaves = width * std::abs(std::log2(high / low)) / k;
    double const alpha = bandwidth_alpha(w, 0.34657359027997264 * octaves);
    double const a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    double const a2 = (1.0 - alpha) / (1.0 + alpha);
    return {a1, a2, 1.0, a1, a2};
}

bool ripple::same_design(design_inputs const& a, design_inputs const& b) noexcept
{
    // Comparing bits rather than values lets a NaN setting match itself, so it does not force a
    // new design each time; +0 and -0 count as different, which costs only a redundant design.
    auto const same = [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); };
    return same(a.k, b.k) && same(a.low, b.low) && same(a.high, b.high) && same(a.depth_db, b.depth_db) &&
           same(a.width, b.width) && same(a.rate, b.rate) && a.peak == b.peak;
}

// Estimates the ring-out from the slowest band: the one at the lowest frequency, with its damping
// divided by the full depth factor. The time one section takes to decay is then multiplied by the
// k + 2 sections in the chain.
double ripple::tail_seconds() const noexcept
{
    double const fs = rate();
    double const k = std::max(control_bands_, 1.0);
    if (!(fs > 0.0))
        return 0.0;
    double const depth_db = std::max(filter_db, 0.0);
    double const lowest = std::min(low_hz, high_hz);
    double const w = design_w(std::max(lowest, 1.0), fs);
    double const h = width_factor * 0.5 * std::abs(std::log(high_hz / low_hz)) / k;
    double const damping = bandwidth_alpha(w, h) * std::exp2(-depth_db * log2_10_over_40);
    // For a complex pole pair this is the squared pole radius, so its logarithm is twice the decay
    // per sample; the factor 2 below makes up for that. The negated comparison also sends NaN to
    // the endless tail.
    double const radius_squared = std::abs((1.0 - damping) / (1.0 + damping));
    if (!(radius_squared < 1.0))
        return endless_tail;
    // A fall of 120 dB plus the depth, in nepers: with 60 dB it is 13.8 + 6.9 = 20.7.
    double const fall = std::log(1e6) + depth_db * std::numbers::ln10 / 20.0;
    double const band_seconds = fall * 2.0 / -std::log(radius_squared) / fs;
    return capped_tail((k + 2.0) * band_seconds);
}

double ripple::rate() const noexcept
{
    return static_cast<double>(context_->get_sample_rate());
}

void ripple::reset(plugin_context& context)
{
    // Set before anything else because rate(), used below for the fade limit, reads it.
    context_ = &context;
    control_bands_param = 4.0;
    filter_mode_param = 0.0;
    low_hz = 100.0;
    high_hz = 12000.0;
    phase_offset = 0.0;
    stereo_offset = 0.0;
    lfo_hz = 0.0;
    invbeat = 0.5;
    filter_db = 60.0;
    width_factor = 0.7;
    output_gain_db = 0.0;

    band_memory_.assign(2 * channel_floats, 0.0);
    wide_records_ = {false, false};
    working_.fill(0.0);
    bands_kept_ = false;
    shelf_kept_ = {false, false};
    band_count_ = 0.0;
    // Zero differs from the 4 bands set above, so the first process() finds a change pending. As
    // fade_ is also 0, it builds the chain at once and fades in.
    control_bands_ = 0.0;
    filter_mode_ = 0.0;

    play_state const state = context.get_play_state();
    double const x = state.time_in_seconds * lfo_hz + state.ppq_position * invbeat + phase_offset;
    phase_ = std::isfinite(x) ? x - std::floor(x) : 0.0;
    last_phase_offset_ = phase_offset;
    ramp_length_ = 0.0;
    phase_step_ = 0.0;
    left_phase_ = 0.0;
    right_phase_ = 0.0;
    reanchor(0);
    reanchor(1);
    output_gain_ = std::exp2(output_gain_db * log2_10_over_20);
    output_gain_step_ = 0.0;
    fade_ = 0.0;
    fade_step_ = 0.0;
    // A full fade takes at least a twentieth of a second, whatever the block size: 2400 samples at
    // 48000 Hz.
    fade_step_max_ = 20.0 / rate();
    phase_locked_ = 1.0;
    ppq_anchor_ = 0.0;
    last_state_ = {};
    host_block_seconds_ = 0.0;
    last_call_seconds_ = 0.0;
}

void ripple::reanchor(int channel) noexcept
{
    double& phase = channel == 0 ? left_phase_ : right_phase_;
    double const anchor = phase_ + (channel == 0 ? -0.5 : 0.5) * stereo_offset;
    phase = anchor + std::floor(phase - anchor + 0.5);
}

// Designs the chain for the phase at the end of the coming ramp and gives each coefficient the
// step that carries it there from its present value in band_memory_. The records must therefore be
// stored before the call and loaded after it.
void ripple::design_bands(int channel, double phase) noexcept
{
    double const k = control_bands_;
    double const s = phase_step_;
    // The ramp ends with the block or at the sample where the phase wraps, whichever comes first,
    // since the bands change places there. From 0.9 with a step of 0.03, ceil(0.1 / 0.03) is 4
    // samples, ending at 1.02.
    double t = ramp_length_;
    if (s > 0.0)
        t = std::min(t, std::ceil((1.0 - phase) / s));
    else if (s < 0.0)
        t = std::min(t, std::ceil(phase / -s));
    t = std::max(t, 0.0); // a phase already past its wrap leaves no ramp
    double const u = t != 0.0 ? 1.0 / t : 0.0;
    band_count_ = k + 2.0;
    int const n = static_cast<int>(k + 2.0);
    if (n <= 0)
        return;
    double const end = phase + s * t;
    bool const peak = std::abs(filter_mode_ - 1.0) < 1e-5;
    double const fs = rate();
    design_inputs const inputs{k, low_hz, high_hz, filter_db, width_factor, fs, peak};
    // With no stereo offset both channels end at the same phase, so the second reuses the bands
    // just designed for the first. A still phase with unchanged settings reuses them from block to
    // block.
    bool const bands_hit = bands_kept_ && same_design(inputs, band_inputs_) &&
                           std::bit_cast<std::uint64_t>(end) == std::bit_cast<std::uint64_t>(band_end_);
    if (!bands_hit) {
        band_inputs_ = inputs;
        band_end_ = end;
        bands_kept_ = true;
    }
    // The shelves do not depend on the phase, so they have their own key and outlast a moving
    // sweep.
    if (!same_design(inputs, shelf_inputs_)) {
        shelf_inputs_ = inputs;
        shelf_kept_ = {false, false};
    }
    double const span = bands_hit ? 0.0 : std::log(high_hz / low_hz);
    // The records of a channel hold at most max_bands sections.
    int const records = std::min(n, max_bands);
    std::array<coefficients, max_bands> designed;
    double margin = std::numeric_limits<double>::infinity();
    for (int i = 0; i < records; ++i) {
        double const di = static_cast<double>(i);
        coefficients& c = designed[static_cast<std::size_t>(i)];
        if (di < k) {
            if (bands_hit)
                c = kept_bands_[static_cast<std::size_t>(i)];
            else
                c = kept_bands_[static_cast<std::size_t>(i)] =
                    moving_band_of_span(span, di + end, k, low_hz, filter_db, width_factor, peak, fs);
        } else {
            // With a whole k, sections 0 to k - 1 are the moving bands, k is the upper shelf and k
            // + 1 the lower one.
            bool const upper = std::abs(di - k) < 1e-5;
            auto const which = static_cast<std::size_t>(upper);
            if (!shelf_kept_[which]) {
                kept_shelves_[which] = edge_shelf(upper, k, low_hz, high_hz, filter_db, width_factor, peak, fs);
                shelf_kept_[which] = true;
            }
            c = kept_shelves_[which];
        }
        // This sum is the denominator at 0 Hz. It shrinks as the poles near z = 1, with low and
        // narrow bands, where rounding a1 and a2 shifts the response most; the smallest one
        // decides for the whole channel.
        margin = std::min(margin, 1.0 + c.a1 + c.a2);
    }
    wide_records_[static_cast<std::size_t>(channel)] =
        fs > highest_float_record_rate || !(margin >= float_record_margin);
    double* record = band_memory_.data() + channel * channel_floats;
    for (int i = 0; i < records; ++i, record += record_floats) {
        coefficients const& c = designed[static_cast<std::size_t>(i)];
        double const target[5] = {c.a1, c.a2, c.b0, c.b1, c.b2};
        for (int j = 0; j < 5; ++j) {
            // Without a ramp the target is written outright and the step cleared, so a step left
            // from an earlier ramp cannot carry the coefficient on.
            if (t == 0.0) {
                record[2 * j] = kept(channel, target[j]);
                record[2 * j + 1] = 0.0;
            } else {
                record[2 * j + 1] = kept(channel, (target[j] - record[2 * j]) * u);
            }
        }
    }
}

// working_ interleaves left and right for the paired arithmetic in run_chains(), while
// band_memory_ holds one channel after the other, so a channel can shift its bands without
// touching the other.
void ripple::store_records(int channel) noexcept
{
    int const n = static_cast<int>(band_count_) * record_floats;
    double* memory = band_memory_.data() + channel * channel_floats;
    for (int i = 0; i < n; ++i)
        memory[i] = kept(channel, working_[2 * i + channel]);
}

void ripple::load_records(int channel) noexcept
{
    int const n = static_cast<int>(band_count_) * record_floats;
    double const* memory = band_memory_.data() + channel * channel_floats;
    for (int i = 0; i < n; ++i)
        working_[2 * i + channel] = memory[i];
}

// The entering band's coefficients go into a record whose steps stay as they were; its output history
// is made its input history, so it passes the next sample unchanged whatever the record held.
void ripple::enter(int channel, double* record, coefficients const& c) const noexcept
{
    record[0] = kept(channel, c.a1);
    record[2] = kept(channel, c.a2);
    record[4] = kept(channel, c.b0);
    record[6] = kept(channel, c.b1);
    record[8] = kept(channel, c.b2);
    record[12] = record[10];
    record[13] = record[11];
}

// Runs when a channel's phase passes 1. Each band moves up one record together with its signal
// history, the top one, by then flat, is overwritten, and a transparent band enters at low_hz.
// Taking 1 off the phase leaves i + phase, and so each moved band's frequency, where it was.
void ripple::shift_bands_up(int channel) noexcept
{
    double& phase = channel == 0 ? left_phase_ : right_phase_;
    phase -= 1.0;
    store_records(channel);
    int const k = static_cast<int>(control_bands_);
    double* base = band_memory_.data() + channel * channel_floats;
    // Copied from the top down because source and destination overlap. With k = 4, records 0 to 2
    // go to 1 to 3, and the shelves in 4 and 5 stay put.
    for (int i = k * record_floats - 1; i >= record_floats; --i)
        base[i] = base[i - record_floats];
    enter(channel, base, entering_band(low_hz, control_bands_, low_hz, high_hz, width_factor, rate()));
    design_bands(channel, phase);
    load_records(channel);
}

void ripple::shift_bands_down(int channel) noexcept
{
    double& phase = channel == 0 ? left_phase_ : right_phase_;
    phase += 1.0;
    store_records(channel);
    int const k = static_cast<int>(control_bands_);
    double* base = band_memory_.data() + channel * channel_floats;
    // The mirror case copies from the bottom up: record 0 is overwritten and record k - 1 is freed
    // for the band entering at high_hz.
    for (int i = 0; i < (k - 1) * record_floats; ++i)
        base[i] = base[i + record_floats];
    enter(channel, base + (k - 1) * record_floats,
          entering_band(high_hz, control_bands_, low_hz, high_hz, width_factor, rate()));
    design_bands(channel, phase);
    load_records(channel);
}

// Loops because a large step can cross more than one turn. The reference matters: each shift
// changes the member it tests. Phases of exactly 0 and 1 stay as they are.
void ripple::shift_while_outside(int channel) noexcept
{
    double const& phase = channel == 0 ? left_phase_ : right_phase_;
    while (phase > 1.0)
        shift_bands_up(channel);
    while (phase < 0.0)
        shift_bands_down(channel);
}

// Both channels re-anchored next to their present phases and designed, then their working copies loaded.
void ripple::redesign_both() noexcept
{
    reanchor(0);
    design_bands(0, left_phase_);
    reanchor(1);
    design_bands(1, right_phase_);
    load_records(0);
    load_records(1);
}

// Takes over a new band count or mode and clears the signal histories, which would click at full
// level; process() calls it only once the fade is below 0.001.
void ripple::reinitialise() noexcept
{
    control_bands_ = control_bands_param;
    filter_mode_ = filter_mode_param;
    // With no ramp and no step, design_bands() writes the coefficients outright instead of gliding
    // up from the cleared records. clock() sets both values again for the block.
    ramp_length_ = 0.0;
    phase_step_ = 0.0;
    for (int channel = 0; channel < 2; ++channel) {
        double* base = band_memory_.data() + channel * channel_floats;
        std::fill(base, base + channel_floats, 0.0);
        // A b0 of 1 with the rest at 0 makes each record a plain pass-through until it is
        // designed.
        for (int r = 0; r < max_bands; ++r)
            base[r * record_floats + 4] = 1.0;
    }
    redesign_both();
}

// Works out how far the phase travels in this call, as the steady advance plus a correction
// towards the transport, and spreads it evenly over n samples. n must not be 0.
void ripple::clock(unsigned n) noexcept
{
    double const sr = rate();
    double const seconds = static_cast<double>(n) / sr;
    play_state const state = context_->get_play_state();
    // The calls of one host block share its start position: each later call starts where the previous
    // ones left off.
    bool const same_host_block = state.ppq_position == last_state_.ppq_position &&
                                 state.time_in_samples == last_state_.time_in_samples &&
                                 state.is_playing == last_state_.is_playing && state.bpm == last_state_.bpm &&
                                 state.time_in_seconds == last_state_.time_in_seconds;
    host_block_seconds_ = same_host_block ? host_block_seconds_ + last_call_seconds_ : 0.0;
    last_call_seconds_ = seconds;
    last_state_ = state;

    double const bpm = has_tempo(state) ? state.bpm : 0.0; // no tempo: the tempo part adds nothing
    double ppq = std::isfinite(state.ppq_position) ? state.ppq_position : 0.0;
    ppq += host_block_seconds_ * bpm / 60.0;
    double const beats = seconds * bpm * 0.016666666666666666;
    // At 120 bpm, 480 samples at 48000 Hz are 0.02 beats, so an invbeat of 0.5 advances the phase
    // by 0.01.
    double const advance = seconds * lfo_hz + invbeat * beats;
    // Once a free-running rate has been used, the phase no longer follows from the song position
    // alone. The lock stays off after lfo_hz returns to 0, until reset() sets it again.
    if (lfo_hz != 0.0)
        phase_locked_ = 0.0;
    double target = phase_offset;
    double reference = last_phase_offset_;
    if (state.is_playing) {
        if (phase_locked_ == 1.0) {
            // Locked, the phase is drawn to the absolute song position. Unlocked, the branch below
            // compares the position with where the last call expected it, so only a jump in the
            // transport or a moved offset adds a correction.
            target = phase_offset + ppq * invbeat;
            reference = phase_;
        } else {
            target = phase_offset + (ppq - ppq_anchor_) * invbeat;
        }
    } else if (phase_locked_ == 1.0 && invbeat == 0.0) {
        reference = phase_;
    }
    double d = target - reference;
    // Takes the shortest way round: a difference of 0.9 becomes -0.1.
    d -= std::floor(d + 0.5);
    double total = advance + d;
    // A non-finite step would make the phases non-finite too, and an infinite phase would never
    // leave the loops in shift_while_outside().
    if (!std::isfinite(total))
        total = 0.0;
    ramp_length_ = static_cast<double>(n);
    phase_step_ = total / static_cast<double>(n);

    // The ramps start from the coefficients the audio has reached, and those are in working_ until
    // stored here.
    store_records(0);
    store_records(1);
    redesign_both();

    ppq_anchor_ = ppq + beats;
    last_phase_offset_ = phase_offset;
    // Advanced only after redesign_both(), which anchors the channels to the phase at the start of
    // the block; phase_step_ then carries them to this new value.
    double const x = phase_ + total;
    phase_ = x - std::floor(x);
}

namespace {
using lane_pair = double __attribute__((vector_size(16))); // left, right

// Copying through memcpy makes no demand on the alignment of the array and breaks no aliasing
// rule.
lane_pair load_pair(double const* at) noexcept
{
    lane_pair v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store_pair(double* at, lane_pair v) noexcept { std::memcpy(at, &v, sizeof v); }
} // namespace

// Sends one stereo sample through the sections in series, each output being the next one's input.
// The histories are updated before the coefficients take their step, so a ramp's first sample
// still uses the old values.
void ripple::run_chains(double& left, double& right) noexcept
{
    lane_pair x = {left, right};
    double* r = working_.data();
    int const n = static_cast<int>(band_count_);
    for (int i = 0; i < n; ++i, r += 2 * record_floats) {
        // Elements 0, 2, 4, 6, 8: a1, a2, b0, b1, b2, each followed by its step; 10 to 13: x[n-1],
        // x[n-2], y[n-1], y[n-2]. Each element is a left and right pair.
        lane_pair const a1 = load_pair(r + 0), a2 = load_pair(r + 4), b0 = load_pair(r + 8);
        lane_pair const b1 = load_pair(r + 12), b2 = load_pair(r + 16);
        lane_pair const x1 = load_pair(r + 20), x2 = load_pair(r + 22);
        lane_pair const y1 = load_pair(r + 24), y2 = load_pair(r + 26);
        lane_pair const y = (b2 * x2 + (b1 * x1 + b0 * x)) - (a2 * y2 + a1 * y1);
        store_pair(r + 22, x1);
        store_pair(r + 20, x);
        store_pair(r + 26, y1);
        store_pair(r + 24, y);
        x = y;
        for (int j = 0; j < 10; j += 2)
            store_pair(r + 2 * j, load_pair(r + 2 * j) + load_pair(r + 2 * j + 2));
    }
    left = x[0];
    right = x[1];
}

void ripple::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (samples == 0)
        return;
    double const n = static_cast<double>(samples);
    output_gain_step_ = (std::exp2(output_gain_db * log2_10_over_20) - output_gain_) / n;
    auto const clamp = [this](double v) { return std::clamp(v, -fade_step_max_, fade_step_max_); };
    // A new band count or mode waits while the sound fades out, is applied once fade_ is below
    // 0.001, and then fades in. At 48000 Hz with blocks of 512 a block moves the fade by at most
    // 0.213, so fading out from 1 takes five blocks and the sixth rebuilds.
    bool const pending = std::abs(control_bands_param - control_bands_) >= 0.00001 ||
                         std::abs(filter_mode_param - filter_mode_) >= 0.00001;
    if (!pending) {
        fade_step_ = clamp((1.0 - fade_) / n);
    } else if (fade_ >= 0.001) {
        fade_step_ = clamp(-fade_ / n);
    } else {
        fade_step_ = clamp((1.0 - fade_) / n);
        reinitialise();
    }
    // Must follow reinitialise(), which zeroes the ramp length and phase step that are set here
    // and may change the number of records to store.
    clock(samples);

    float const* in0 = ins[0];
    float const* in1 = ins[1];
    float* out0 = outs[0];
    float* out1 = outs[1];
    // The fade and the gain are kept in registers over the block; a band shift reads neither.
    double fade = fade_;
    double output_gain = output_gain_;
    for (unsigned i = 0; i < samples; ++i) {
        // Both inputs are read before either output is written, so the buffers may be shared.
        double const x0 = in0[i];
        double const x1 = in1[i];
        double chain0 = x0 * fade;
        double chain1 = x1 * fade;
        run_chains(chain0, chain1);
        float const y0 = static_cast<float>(chain0);
        float const y1 = static_cast<float>(chain1);
        left_phase_ += phase_step_;
        // The shift comes after the sample has run, so the new arrangement of bands first sounds
        // on the next one.
        if (left_phase_ > 1.0 || left_phase_ < 0.0)
            shift_while_outside(0);
        right_phase_ += phase_step_;
        if (right_phase_ > 1.0 || right_phase_ < 0.0)
            shift_while_outside(1);
        // The fade acts on the input and again here, so a passed signal follows its square: at the
        // 0.001 threshold it is about 120 dB down.
        double const g = output_gain * fade;
        out0[i] = static_cast<float>(static_cast<double>(y0) * g);
        out1[i] = static_cast<float>(static_cast<double>(y1) * g);
        fade += fade_step_;
        output_gain += output_gain_step_;
        // Counted down so that a shift in mid-block bounds its new ramp by what remains and not by
        // the full block.
        ramp_length_ -= 1.0;
    }
    fade_ = fade;
    output_gain_ = output_gain;
}

} // namespace qelm::quennick
