/*
 * Turns a stereo input into one of five modulation effects chosen by mode_, with an optional echo
 * line fed back around them. reset must run first: it derives the rates and line lengths, lays the
 * lines out in one buffer and sets the defaults; set_mode then re-carves the part of that buffer
 * the modes share. process cuts the input into sub-blocks that never cross a control boundary. At
 * each boundary control_update turns the smoothed values and the modulation into filter gains,
 * delays and coefficients; a run function then fills y_ frame by frame, and process feeds the echo
 * line and mixes dry with wet.
 */
#include "effects/modulation/mod.h"

#include "effects/space/host_tempo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qelm {

namespace {

using v4 = mod::v4;
using v2 = mod::v2;

typedef std::uint32_t v4u __attribute__((vector_size(16))); // the bits of a v4

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
constexpr float sqrt2 = 1.4142135f;
// tan() of a trapezoidal corner is only a corner below a quarter turn; past it the sign flips and the
// section turns unstable. Angles are held a little below it where a low running rate would reach it.
constexpr double widest_angle = 0.49 * std::numbers::pi;
constexpr double ln_million = 13.815510557964274; // time constants for a 120 dB fall

// At a running rate of 32000 a corner of 20000 Hz asks for 0.625 pi, which is past the quarter
// turn; it is held at 0.49 pi, where tan() is about 31.8 and still positive.
float corner_gain(double angle) noexcept
{
    return static_cast<float>(std::tan(std::min(angle, widest_angle)));
}

// Compares the bit patterns rather than the values, so a gain is reused only for the identical
// input: a NaN matches itself here, while 0 and -0 count as different.
bool same_bits(float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// tan() once per distinct corner: lanes and sections often share one (no stereo offset, no spread), and
// the same frequency gives the same gain. `known` holds the gains of the corners `known_hz`, lane by
// lane, where the caller has some.
v4 corner_gains(v4 hz, float fs, v4 const* known_hz = nullptr, v4 const* known = nullptr) noexcept
{
    // Each lane is compared with the lane just before it, then with the same lane of known_hz.
    // Corners {100, 100, 120, 120} therefore cost two tan() calls instead of four. A caller that
    // passes known_hz must pass known as well, since it is read without a test of its own.
    v4 g{};
    for (int lane = 0; lane < 4; ++lane) {
        float const f = hz[lane];
        if (lane > 0 && same_bits(f, hz[lane - 1]))
            g[lane] = g[lane - 1];
        else if (known_hz != nullptr && same_bits(f, (*known_hz)[lane]))
            g[lane] = (*known)[lane];
        else
            g[lane] = corner_gain(std::numbers::pi * double(f) / fs);
    }
    return g;
}

// The trapezoidal one-pole solved for its own output, which gives g / (1 + g). A corner at a
// quarter of the rate has g = 1 and so a gain of 0.5.
v4 onepole_gain(v4 hz, float fs) noexcept
{
    v4 const g = corner_gains(hz, fs);
    return g / (1 + g);
}

// A NaN fails both comparisons and comes back unchanged, so a caller that may hold one has to test
// for it separately, as modulation does.
float clampf(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : x > hi ? hi : x;
}

// A delay that went non-finite reads at 0.
float clamp_delay(float x, float hi) noexcept
{
    // The first test is written so that NaN and negative values fail it and give 0; positive
    // infinity passes it and ends at hi.
    return x > 0.0f ? (x < hi ? x : hi) : 0.0f;
}

// Expresses a fraction of a cycle as a 32-bit step, so that unsigned wrap-around of the phase is
// the end of a cycle. A quarter cycle per step gives 2^30, and four such steps return to the
// start.
std::uint32_t to_phase_step(double cycles) noexcept
{
    // 2^32 per cycle; anything outside one turn per step (or not a number) is held at the ends.
    double const x = cycles * 4294967296.0;
    return x > 0.0 ? (x < 4294967295.0 ? static_cast<std::uint32_t>(x) : 0xffffffffu) : 0u;
}

// Approximates a sine by one parabola per half cycle, with the phase read as signed so that the
// upper half of the range is the negative half. At phase 2^30, n is -2^30, the bracket is 2^-30, y
// is -1 and the result is 1. The 64-bit copy lets the most negative phase be negated without
// overflow; there the result is 0.
float parabolic_sine(std::uint32_t phase) noexcept
{
    std::int64_t const signed_phase = static_cast<std::int32_t>(phase);
    double const n = -static_cast<double>(signed_phase < 0 ? -signed_phase : signed_phase);
    double const y = n * (n * 0x1p-60 + 0x1p-29);
    return static_cast<float>(signed_phase < 0 ? y : -y);
}

} // namespace

// Hashes a counter instead of keeping generator state, so the same count gives the same draw and a
// counter set back to 0 repeats the sequence. The low 16 bits read as signed and divided by 65535
// lie within about -0.5 to 0.5.
float mod::hashed_random(std::uint32_t x) noexcept
{
    x ^= x >> 15;
    x *= 0xd168aaadu;
    x ^= x >> 15;
    x *= 0xaf723597u;
    x ^= x >> 15;
    return static_cast<float>(static_cast<std::int16_t>(x & 0xffffu)) * (1.0f / 65535.0f);
}

// Bends the percentage so that it rises fast at first and flattens towards 0.98, which keeps the
// loop below unity gain. 50 gives (1 - 0.25) * 0.98 = 0.735 and 100 gives 0.98. The curve works on
// the magnitude and the sign is put back afterwards.
float mod::feedback_of(float percent) noexcept
{
    float const a = static_cast<float>(std::fabs(double(percent)) * 0.01);
    float const shaped = (1.0f - (a - 1.0f) * (a - 1.0f)) * 0.98f;
    return percent < 0 ? -shaped : shaped;
}

// Adds up three decays: the units ringing by themselves, the feedback loop round the whole stage,
// and the echo line. A rate that is not positive means reset has not set one, and the tail is then
// 0.
double mod::tail_seconds() const noexcept
{
    if (!(fs_ > 0.0f))
        return 0.0;
    double const fs = fs_;
    double widest = 0.0;
    for (auto const& c : coef_)
        widest = std::max({widest, std::abs(static_cast<double>(c[0])), std::abs(static_cast<double>(c[1]))});
    // The longest way round the stage, and what its units ring on by themselves: all-passes of the
    // widest coefficient on their lines, or, in the zero-delay phaser, one-pole all-passes whose time
    // constants add up to at most half the chain.
    double chain = voice_len_;
    double ring = ln_million * voice_len_ / fs;
    switch (mode_) {
    case phaser_zdf:
        chain = 2.0 * sections * stage_len_;
        ring = ln_million * chain / 2.0 / fs;
        break;
    case phaser_flanger:
    case flanger_phaser:
        chain = static_cast<double>(sections) * stage_len_;
        // Each section is a loop of its own with the widest coefficient as its gain; in a row
        // their tails are counted one after another, hence the factor.
        ring = sections * loop_tail_seconds(stage_len_ / fs, widest);
        break;
    case flanger:
        chain = flanger_len_;
        ring = loop_tail_seconds(flanger_len_ / fs, widest);
        break;
    default:
        break;
    }
    // The smoothed value may still be gliding down from a higher setting, or up to one, so the
    // larger magnitude of the two is what the tail has to cover.
    double const fb = std::max(std::abs(targets[feedback]), std::abs(smoothed_[feedback]));
    double const stage = fb > 0.0 ? loop_tail_seconds(chain / fs, fb) : 0.0;
    double echoes = 0.0;
    if (delay_mode != delay_off) {
        double const dg = std::max(std::abs(targets[delay_gain]), std::abs(smoothed_[delay_gain]));
        // The same limit as process puts on the read delay. The loop gain passed on below is dg *
        // dg without the further factor under 1 that process applies, so the estimate errs on the
        // long side.
        double const longest = std::min(std::max(targets[delay_time], smoothed_[delay_time]) * quarter_beat_, longest_delay_);
        echoes = loop_tail_seconds((longest + chain) / fs, dg * dg);
    }
    return capped_tail(ring + stage + echoes);
}

// Drops the fraction of the percentage and maps the rest backwards: -100 gives 1, 0 gives 0.5 and
// 100 gives 0, while 33.7 counts as 33 and gives 0.335. A non-finite input lands on the middle
// value.
float mod::warp_of(float percent) noexcept
{
    float const whole = std::isfinite(percent) ? std::trunc(percent) : 0.0f;
    return whole * -0.005f + 0.5f;
}

// The fourth power leaves fine control at the low end: 10 gives 0.14, 50 gives 87.5 and 100 gives
// 1400. Being even, it also makes the result non-negative for negative input, which the square
// roots in saturate rely on.
float mod::drive_of(float percent) noexcept
{
    float const d = percent * 0.01f;
    return d * d * d * d * 1400.0f;
}

// The order of the arguments matters: std::max returns its first one when the comparison fails, so
// a NaN becomes 0.02. At 120 beats per minute and 48000 Hz a quarter beat is 6000 frames, so the
// floor is 120 frames.
float mod::delay_time_of(float quarter_beats) noexcept
{
    return std::max(0.02f, quarter_beats);
}

// Solves a second-order section with damping sqrt2 once, so that the per-frame code only
// multiplies. The angle 2 pi x / fs puts the corner at 2x Hz, which runs from 4 Hz at 0 to 624 Hz
// at 1. The last two entries are the damping for the high-pass output and a product that the
// zero-delay solve needs. Depends on inv_fs_ from reset.
void mod::update_low_cut() noexcept
{
    float const v = low_cut;
    float const g = corner_gain(two_pi * (310.0f * v * v + 2.0f) * double(inv_fs_));
    float const a1 = 1.0f / (g * (g + sqrt2) + 1.0f);
    float const a2 = a1 * g;
    lc_ = {broadcast<v4>(a1), broadcast<v4>(a2), broadcast<v4>(a2 * g), broadcast<v4>(sqrt2), broadcast<v4>(a1 * sqrt2)};
}

// The bracket falls from 10500 to 1000 as the control rises, and the angle puts the corner at
// twice that: 21000 Hz down to 2000 Hz. At low rates the open end is past a quarter turn, which
// corner_gain holds back. The fourth entry serves the zero-delay solve.
void mod::update_high_cut() noexcept
{
    float const v = high_cut;
    float const g = corner_gain(two_pi * (10500.0f - 9500.0f * v * v) * double(inv_fs_));
    float const a1 = 1.0f / (g * (g + sqrt2) + 1.0f);
    float const a2 = a1 * g;
    hc_ = {broadcast<v4>(a1), broadcast<v4>(a2), broadcast<v4>(a2 * g), broadcast<v4>(a2 * sqrt2)};
}

// Four time constants in seconds: rise and fall of the fast follower, then rise and fall of the
// slow one. A speed of 0.2 gives about 0.011, 0.206, 0.083 and 1.64. They become decay factors per
// control block, so period_ must be set first; a time that is not positive gives 0, which follows
// at once.
void mod::update_envelope() noexcept
{
    float const s = static_cast<float>(double(env_speed) + 0.005);
    env_t_ = {s * 0.05f + 0.0003f, s + 0.0009f, s * 0.4f + 0.0006f, s * 8.0f + 0.0018f};
    for (int i = 0; i < 4; ++i)
        e_[i] = env_t_[i] > 0.0f ? std::exp(-period_ / env_t_[i]) : 0.0f;
}

// Beyond laying out the line it forgets the last feedback frame and puts the block counter back to
// 0. The counter matters to set_mode: the next process call then starts with control_update, so no
// frame of a new mode runs on the gains and counts of the old one.
void mod::carve_stereo_delay(bool zero) noexcept
{
    delay_line_.carve(buffer_.data(), 2, stereo_length(), zero);
    fb_state_ = v4{};
    counter_in_block_ = 0;
}

// Writing target and smoothed value together makes the delays jump; writing the target alone would
// make them glide there.
void mod::set_stage_delays(float samples) noexcept
{
    delay_target_.fill(samples);
    delay_smoothed_.fill(samples);
}

mod::lines mod::lines_at(float fs, float quarter_beat) noexcept
{
    // The longest read is eight quarter beats; the ring holds that, the sub-block offset and the
    // re-run's reach at the tempo read here.
    lines l;
    l.stereo = static_cast<std::uint32_t>(std::ceil(8.0f * quarter_beat)) + sub_block + 8;
    // Rounded up to a multiple of four floats, so the lines that follow start a whole number of v4
    // widths into the buffer.
    l.stereo_padded = (stereo_line::floats_for(2, l.stereo) + 3) / 4 * 4;
    // 30 ms, the longest delay of a phaser stage; at 48000 Hz that is 1440 frames, giving 1448 for
    // a stage and 2884 for the dry line. The flanger's 21 ms and the chorus's 45 ms below match
    // the factors in control_update, so changing one there means changing it here.
    std::uint32_t const b = static_cast<std::uint32_t>(std::ceil(0.03 * fs));
    l.stage = b + 8;
    l.dry = 2 * b + 4;
    l.flanger = static_cast<std::uint32_t>(std::ceil(0.021 * fs)) + 8;
    l.voice = static_cast<std::uint32_t>(std::ceil(0.045 * fs)) + 8;
    // One mode runs at a time, so its lines lie over those of the others and the region is as
    // large as the greediest layout, not the sum.
    l.shared = std::max({pair_line::floats_for(stage_channels, l.stage),
        pair_line::floats_for(1, l.dry) + pair_line::floats_for(2, l.flanger),
        pair_line::floats_for(1, l.dry) + voice_line::floats_for(voices, l.voice)});
    return l;
}

mod::lines mod::lines_for(std::uint32_t rate, play_state const& state) noexcept
{
    // The same fallbacks and arithmetic as in reset, so that for one rate and tempo the lengths
    // found here equal those reset carves.
    auto const fs = static_cast<float>(rate > 0 ? rate : 48000u);
    float const beats_per_second = static_cast<float>(host_tempo_or_default(state)) * (1.0f / 60.0f);
    return lines_at(fs, 0.25f * fs / beats_per_second);
}

std::size_t mod::memory_bytes(std::uint32_t host_rate) noexcept
{
    return room_bytes(host_rate, {});
}

void mod::reset(plugin_context& context)
{
    std::uint32_t const rate = context.get_sample_rate();
    fs_ = static_cast<float>(rate > 0 ? rate : 48000u);
    inv_fs_ = 1.0f / fs_;
    // No host tempo: the standard one, so the delay and the tempo time bases keep a length.
    beats_per_second_ = static_cast<float>(host_tempo_or_default(context.get_play_state())) * (1.0f / 60.0f);
    quarter_beat_ = 0.25f * fs_ / beats_per_second_;

    // Brings the 48000 family onto the 44100 one, as 0.91875 is 44100 / 48000. The control block
    // then doubles with each octave of rate: 48000 gives 64 frames, 96000 gives 128 and 192000
    // gives 256, so control updates stay about as frequent in time. Below 44100 after scaling it
    // is 32.
    std::uint32_t const r = rate % 44100u == 0 ? rate : static_cast<std::uint32_t>(double(rate) * 0.91875);
    std::uint32_t block = 32;
    if (r >= 44100u) {
        std::uint32_t q = r / 44100u;
        block = 64;
        while (q >= 2) {
            q >>= 1;
            block <<= 1;
        }
    }
    // Works as a mask because the block length is a power of two; process finds the distance to
    // the next boundary with it.
    mask_ = block - 1;
    period_ = static_cast<float>(block) / fs_;
    counter_in_block_ = 0;

    for (auto& s : ic1_)
        s = v4{};
    for (auto& s : ic2_)
        s = v4{};
    lc_ic1_ = lc_ic2_ = hc_ic1_ = hc_ic2_ = v4{};
    in_s_ = v4{};
    for (int i = 0; i < 2; ++i)
        fast_[i] = slow_[i] = trans_[i] = s1_[i] = s2_[i] = 0.0f;
    set_stage_delays(0.0f);
    // Both LFOs at their start and their random draws counted from the first, every filter and glide
    // at rest, as in a new effect.
    for (int i = 0; i < 2; ++i) {
        phase_[i] = 0;
        held_[i] = noise_[i] = 0.0f;
    }
    counter_ = 0;
    noise_coef_ = 0.0f;
    std::fill(std::begin(phase4_), std::end(phase4_), 0u);
    increment_ = increment4_ = 0;
    std::fill(std::begin(cheld_), std::end(cheld_), 0.0f);
    std::fill(std::begin(cr_), std::end(cr_), 0.0f);
    ccounter_ = 0;
    record_ = {};
    in_g_ = v4{};
    bank_ = {};
    section_gain_ = {};
    cascade_gain_ = v4{};
    table_ = {};
    coef_ = {};
    active_ = 1;
    fraction_ = 0.0f;
    dly_ = {};
    y_ = {};
    dry_ = {};
    loop_gain_ = broadcast<v4>(1.0f);
    // A one-pole glide at 10 Hz, a time constant near 16 ms. Both the parameter values and the
    // stage delays use it once per frame.
    smooth_p_ = std::exp(-two_pi * 10.0f / fs_);

    // The four drift lanes start a quarter cycle apart, so they do not draw their new random
    // values on the same frame.
    cphase_[0] = 0;
    cphase_[1] = 1u << 30;
    cphase_[2] = 1u << 31;
    cphase_[3] = 3u << 30;
    cincrement_ = to_phase_step(0.3 / fs_);
    ccoef_ = std::exp(-two_pi * 0.6f / fs_);

    // The corner is 1 Hz at the control rate, not the sample rate. modulation uses the result as
    // the slowest speed of its last smoothing; for a block of 64 at 48000 Hz it is about 0.0083.
    float const g = std::tan(std::numbers::pi_v<float> * period_);
    dyn_g_ = 2 * g / (1 + g);

    // An oversampling change under audio resets the effect at the new rate once the room worker has
    // handed over a buffer for it (oversampled::set), zeroed; only a reset that could not wait for one
    // (the effect's first, or one where the tempo has lengthened the lines) takes it here.
    longest_delay_ = 8.0f * quarter_beat_;
    lines const l = lines_at(fs_, quarter_beat_);
    stage_len_ = l.stage;
    dry_len_ = l.dry;
    flanger_len_ = l.flanger;
    voice_len_ = l.voice;
    buffer_.hold(l.floats());
    bool const zeroed = buffer_.take_zeroed();
    // The echo line sits at the front of the buffer and the lines of the current mode after its
    // padded length.
    shared_ = buffer_.data() + l.stereo_padded;

    targets = {75.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.25f, 0.0f, 0.5f, 0.8918f, 0.0f, 0.0f, 0.25f, 3.0f, 0.5f, 0.0f, 0.0f};
    // Both sets start equal, so the first block does not glide in from values of an earlier run.
    // The update calls that follow need period_ and inv_fs_ from above.
    smoothed_ = targets;
    env_speed = 0.2f;
    env_depth = 0.0f;
    update_envelope();
    wave = time_base = delay_mode = 0;
    low_cut = high_cut = 0.0f;
    update_low_cut();
    update_high_cut();

    // Set directly, since set_mode returns early when the mode is already the one asked for and
    // would then carve nothing. Memory that came zeroed is not cleared a second time.
    mode_ = phaser_zdf;
    stage_line_.carve(shared_, stage_channels, stage_len_, !zeroed);
    carve_stereo_delay(!zeroed);
}

void mod::set_mode(int m) noexcept
{
    // An unknown mode leaves the running one untouched, and asking for the current mode keeps its
    // lines and echoes.
    if (m == mode_ || m < 0 || m >= mode_count)
        return;
    if (m == phaser_flanger || m == flanger_phaser) {
        stage_line_.carve(shared_, stage_channels, stage_len_);
    } else if (m == flanger) {
        // carve returns the place after the line it laid out, and the second line starts there;
        // the order and lengths have to agree with the sums in lines_at.
        float* after = dry_line_.carve(shared_, 1, dry_len_);
        flanger_line_.carve(after, 2, flanger_len_);
        active_ = 2;
    } else if (m == chorus) {
        float* after = dry_line_.carve(shared_, 1, dry_len_);
        voice_line_.carve(after, voices, voice_len_);
    }
    // Chorus delays are 15 to 45 ms, far from where the other modes usually sit, so their stages
    // start at 20 samples instead of gliding down from there. This test needs the old mode and so
    // comes before mode_ is changed.
    if (mode_ == chorus)
        set_stage_delays(20.0f);
    carve_stereo_delay();
    mode_ = m;
}

// ---------------------------------------------------------------------------------------------------
// Modulation sources

std::array<float, 2> mod::lfo_tick() noexcept
{
    // A higher value is slower in each time base. At 120 beats per minute the quarter-beat base
    // gives 8 Hz at 0 and 4 Hz at 10; the free one gives 12 Hz at 0, 1.5 Hz at 50 and 0 at 100.
    float const r = smoothed_[lfo_rate];
    double f = 0.0;
    if (time_base == quarter_beat)
        f = beats_per_second_ * 4.0 / (0.1 * r + 1.0);
    else if (time_base == two_beats)
        f = beats_per_second_ * 0.5 / (0.1 * r + 1.0);
    else { // "Free", and the future choices
        double const u = 1.0 - r / 100.0;
        f = 12.0 * u * u * u;
    }
    // Negated so that NaN is caught together with the negative rates that values above 100 give in
    // the free base.
    if (!(f >= 0.0))
        f = 0.0;
    // Two steps for one frequency: the LFO here moves once per control block, while the chorus
    // moves its four phases once per frame.
    increment_ = to_phase_step(f * period_);
    increment4_ = to_phase_step(f / fs_);
    noise_coef_ = static_cast<float>(std::exp(-4.0 * std::numbers::pi * f * period_));

    // stereo 1 gives 2^31, the same offset as -1: half a cycle.
    float const st = smoothed_[stereo_width];
    // Goes through a signed 64-bit integer because 2^31 does not fit a signed 32-bit one; the cut
    // to 32 bits then wraps negative offsets into the cycle.
    std::int64_t const wide = std::isfinite(st) ? static_cast<std::int64_t>(double(st) * 2147483648.0) : 0;
    std::uint32_t const offset = static_cast<std::uint32_t>(wide);
    // The phases are set anew at each control update here, so the LFO stands still as long as its
    // step does not change, and what remains is the offset between the channels.
    if (rate_at_maximum) {
        phase_[0] = 0;
        phase_[1] = offset;
    } else {
        phase_[1] = phase_[0] + offset;
        // Lane 0 runs on freely and the other lanes are tied back to it, so a change of stereo
        // width reaches the chorus at the next control update.
        std::uint32_t const p = phase4_[0];
        phase4_[0] = p;
        phase4_[1] = p + offset;
        phase4_[2] = p;
        phase4_[3] = p + offset;
    }
    // Taken after the offset is applied and before the step, so a phase below its old value means
    // a finished cycle and not a moved offset.
    std::uint32_t const old[2] = {phase_[0], phase_[1]};
    phase_[0] += increment_;
    phase_[1] += increment_;

    int const w = wave >= 0 && wave < wave_count ? wave : sine;
    std::array<float, 2> out{};
    for (int lane = 0; lane < 2; ++lane) {
        std::uint32_t const ph = phase_[lane];
        std::int32_t const sp = static_cast<std::int32_t>(ph);
        float v = 0.0f;
        float tri = 0.0f;
        if (w == triangle || w == trapezoid) {
            // Shifts by a quarter cycle and folds the upper half back, then centres: phase 0 gives
            // 0, a quarter cycle gives 1, half a cycle 0 and three quarters -1.
            std::uint32_t a = ph + (1u << 30);
            if (static_cast<std::int32_t>(a) < 0)
                a = 0u - a;
            tri = static_cast<float>(static_cast<std::int32_t>(a - (1u << 30))) * 0x1p-30f;
        }
        switch (w) {
        case sine:
            v = parabolic_sine(ph);
            break;
        case triangle:
            v = tri;
            break;
        case sample_hold:
        case noise:
            // One new draw per cycle. Sample and hold puts it out as it is, while noise glides
            // towards it with a factor tied to the rate, so faster settings also move faster
            // between draws.
            if (ph < old[lane])
                held_[lane] = next_random();
            if (w == noise)
                noise_[lane] = held_[lane] + (noise_[lane] - held_[lane]) * noise_coef_;
            v = w == noise ? noise_[lane] : held_[lane];
            break;
        case trapezoid:
            v = clampf(tri, -0.3f, 0.3f) * 3.3333333f;
            break;
        case square:
            v = sp < 0 ? -1.0f : 1.0f;
            break;
        default: // saw
            // Starts at 0, climbs to nearly 1 at half a cycle and jumps to -1 there, rather than
            // at the wrap.
            v = static_cast<float>(static_cast<std::int32_t>(ph + 1u)) * 0x1p-31f;
            break;
        }
        out[static_cast<std::size_t>(lane)] = v * smoothed_[lfo_depth];
    }
    return out;
}

std::array<float, 2> mod::modulation(float in_l, float in_r) noexcept
{
    std::array<float, 2> m = lfo_tick();
    // At zero depth the followers stand still and keep their states, but the LFO above has already
    // moved on.
    if (env_depth != 0.0f) {
        float const x2[2] = {in_l * in_l, in_r * in_r};
        float const d = env_depth;
        for (int i = 0; i < 2; ++i) {
            // The followers are recursive, so a single non-finite input would stay in them for
            // good; it is taken as silence instead.
            float const x = std::isfinite(x2[i]) ? x2[i] : 0.0f;
            fast_[i] = (fast_[i] - x) * (fast_[i] < x ? e_[0] : e_[1]) + x;
            slow_[i] = (slow_[i] - x) * (slow_[i] < x ? e_[2] : e_[3]) + x;
            // With no slow level yet the divisor becomes the largest float, so the quotient is
            // practically 0 and not a division by zero. Otherwise the ratio depends on the change
            // of level and not on the level: a fast value twice the slow one gives 1.
            float const slow = slow_[i] == 0.0f ? std::numeric_limits<float>::max() : slow_[i];
            float const r = (fast_[i] - slow_[i]) / slow;
            trans_[i] = (trans_[i] - r) * (trans_[i] < r ? e_[0] : e_[1]) + r;
            // Two low-passes in a row whose speed grows with the gap between them: small movements
            // are smoothed heavily and large ones pass quickly. The cap at 1 keeps a step from
            // overshooting its target.
            float const q = std::min(std::fabs(s1_[i] - s2_[i]) * 0.2f + dyn_g_, 1.0f);
            s1_[i] += (trans_[i] - s1_[i]) * q;
            s2_[i] += (s1_[i] - s2_[i]) * q;
            // Squares the depth but keeps its sign: 0.5 scales the detector by 1 and -0.5 by -1.
            float const e = clampf((d >= 0 ? 4.0f : -4.0f) * d * d * s2_[i], -1.0f, 1.0f);
            m[static_cast<std::size_t>(i)] += std::isfinite(e) ? e : 0.0f;
        }
    }
    // LFO and envelope together can exceed one. The formulas in control_update scale this sum by
    // the room left around the centre, so within -1 to 1 the positions stay in range.
    for (auto& v : m)
        v = std::isfinite(v) ? clampf(v, -1.0f, 1.0f) : 0.0f;
    return m;
}

void mod::fill_table(int m, std::array<float, 2> pos, std::array<float, 2> lo) noexcept
{
    // Spreads m values per side evenly between lo and pos, leaving out the far end. With lo 0.2,
    // pos 0.6 and m 4 they are 0.2, 0.3, 0.4, 0.5; a spread of 0 or less starts at pos instead and
    // gives 0.6, 0.5, 0.4, 0.3. m must be even and no more than the array holds.
    float value[2][2 * sections + 2];
    for (int lane = 0; lane < 2; ++lane) {
        float step = (pos[lane] - lo[lane]) / static_cast<float>(m);
        float start = lo[lane];
        if (smoothed_[spread] <= 0.0f) {
            step = -step;
            start = pos[lane];
        }
        for (int j = 0; j < m; ++j)
            value[lane][j] = start + static_cast<float>(j) * step;
    }
    // Each entry packs two neighbouring values as left, right, next left, next right; the readers
    // of table_ depend on this lane order.
    for (int k = 0; k < m / 2; ++k)
        table_[static_cast<std::size_t>(k)] = v4{value[0][2 * k], value[1][2 * k], value[0][2 * k + 1], value[1][2 * k + 1]};
}

// ---------------------------------------------------------------------------------------------------
// Control updates

void mod::control_update(float in_l, float in_r) noexcept
{
    // Advances the LFO and followers by one step, so it must run exactly once per control block.
    // Each branch then fills what its own run function reads.
    auto const m = modulation(in_l, in_r);
    auto const& s = smoothed_;
    float const a = s[param_a], b = s[param_b], w = s[warp], c = s[center], sp = s[spread], st = s[stages];

    if (mode_ == phaser_zdf) {
        int const n = static_cast<int>(clampf(20.0f * st + 1.0f, 1.0f, 21.0f));
        active_ = n;
        std::array<float, 2> pos, lo;
        for (int i = 0; i < 2; ++i) {
            // The swing is scaled to the nearer end of the range, so a centre of 0.8 with full
            // modulation reaches 1 and no further.
            pos[i] = c + m[i] * std::min({c, 0.5f, 1.0f - c});
            lo[i] = (1.0f - std::fabs(0.07f * sp)) * pos[i];
        }
        fill_table(2 * n, pos, lo);
        v4 const spread_lanes{1, 1, 1.6f, 1.6f};
        v4 last_hz{}, last_g{};
        for (int k = 0; k < n; ++k) {
            v4 const v = table_[k];
            // Warp blends a straight line with a cubic: at 0.5 a warp of 0 gives 0.5 and a warp of
            // 1 gives 0.125, which crowds the sections towards low frequencies.
            v4 const f = v * (w * v * v + 1 - w);
            v4 const r = (3 * std::fabs(sp) * f + 1) * (a * a) * spread_lanes + 0.015f;
            v4 const hz = f * v4{21189.4f, 21189.4f, 19990.0f, 19990.0f} + v4{10.6f, 10.6f, 10.0f, 10.0f};
            v4 const kd = 1.0f / ((1 + static_cast<float>(k) * 1.1f / 21.0f) * r);
            v4 const g = corner_gains(hz, fs_, k > 0 ? &last_hz : nullptr, &last_g);
            last_hz = hz;
            last_g = g;
            v4 const a1 = 1.0f / (1 + g * (g + kd));
            v4 const a2 = g * a1;
            bank_[k] = {a1, a2, g * a2, kd, a1 * kd, a2 * kd};
        }
        v4 gc = broadcast<v4>(1);
        for (int k = 0; k < n; ++k) {
            auto const& c = bank_[k];
            // What a section passes straight from input to output. It equals 1 - 2 * a2 * kd,
            // because a1 * (1 + g * kd + g * g) is 1. The product over the sections is the direct
            // gain that run_phaser_zdf needs to solve its loop.
            section_gain_[k] = c.a1 + c.a3 - c.a2 * c.kd;
            gc = gc * section_gain_[k];
        }
        cascade_gain_ = gc;
        // Sections out of use are cleared, so that a rising stage count brings them in at rest and
        // not with an old ringing state.
        for (int k = n; k < sections; ++k)
            ic1_[k] = ic2_[k] = v4{};
        v4 const e0 = table_[0];
        in_g_ = onepole_gain(e0 * v4{250, 250, 340, 341} + v4{375, 375, 510, 511.5f}, fs_);
    } else if (mode_ == phaser_flanger || mode_ == flanger_phaser) {
        int const n = static_cast<int>(clampf(20.0f * st + 2.0f, 2.0f, 22.0f));
        int const pairs = n / 2;
        active_ = pairs;
        std::array<float, 2> pos, lo;
        for (int i = 0; i < 2; ++i) {
            // The position is divided by the number of pairs, so more stages mean shorter ones and
            // the whole chain keeps a similar length.
            float const h = (1.0f - c) / static_cast<float>(pairs);
            pos[i] = h + m[i] * std::min({h, 0.5f, 1.0f - h});
            float p = 0.5f * m[i] + 0.5f;
            if (b < 0)
                p = 1 - p;
            float const q = std::fabs(b) * p + (1 - std::fabs(b));
            lo[i] = (1.0f - std::fabs(0.5f * sp * q)) * pos[i];
        }
        fill_table(2 * pairs, pos, lo);
        float const limit = static_cast<float>(stage_len_ - 2);
        // At b = 1 the two parts add up to 0.88 whatever a is: a = 0.5 gives 0.4401 + 0.4399. At b
        // = 0 the second part vanishes and the coefficient is b0 alone. A magnitude below 1 is
        // what keeps the recursive stages stable.
        float const b0 = 0.88f * a + 0.0001f;
        float const ap = b >= 0 ? (0.8799f - 0.88f * a) * b * b : -b0 * b * b;
        auto const coefficient = [&](float v) { return std::min(1.5f * ap * v * v, ap) + b0; };
        for (int j = 0; j < pairs; ++j) {
            v4 const e = table_[j];
            float const lL0 = e[0], lR0 = e[1], lL1 = e[2], lR1 = e[3];
            auto const delay = [&](float v) {
                return clamp_delay(0.03f * fs_ * v * (v * v * (1 - w * w) + w * w), limit);
            };
            delay_target_[2 * j] = delay(lL0);
            delay_target_[2 * j + 1] = delay(lR0);
            // The channels cross here: the delays follow the channel's own positions, while the
            // coefficients follow those of the other side. With no stereo difference the two are
            // the same.
            coef_[2 * j] = v2{coefficient(lR0), coefficient(lR1)};
            coef_[2 * j + 1] = v2{coefficient(lL0), coefficient(lL1)};
        }
        // Idle channels follow the last one in use, so a stage that comes in later starts its
        // glide from a nearby delay.
        for (int j = 2 * pairs; j < stage_channels; ++j)
            delay_target_[j] = delay_target_[j - 1];
        v4 const v = table_[pairs / 2];
        in_g_ = onepole_gain((a + 1) * v * v * v4{1460, 1460, 1670, 1780}, fs_);
    } else if (mode_ == flanger) {
        std::array<float, 2> pos, lo;
        for (int i = 0; i < 2; ++i) {
            pos[i] = (1 - c) + m[i] * std::min({1 - c, 0.5f, c});
            lo[i] = (1.0f - std::fabs(0.45f * sp)) * pos[i];
        }
        fill_table(2, pos, lo);
        v4 const e = table_[0];
        float const q0[2] = {e[0], e[1]}, q1[2] = {e[2], e[3]};
        // Both lanes of a channel take the same coefficient: the second path flanges like the first.
        for (int i = 0; i < 2; ++i) {
            // The square of the stage value dominates: at st = 1 and a position of 1 the result is
            // 0.1 - 0.75 = -0.65, so the magnitude stays below 1.
            float const k = 0.1f * st * q1[i] * q1[i] - 0.75f * st * st;
            coef_[i] = v2{k, k};
        }
        float const limit = static_cast<float>(flanger_len_ - 2);
        auto const delay = [&](float v) { return clamp_delay(0.021f * fs_ * v * (w * w + (1 - w * w) * v * v), limit); };
        delay_target_[0] = delay(q0[0]);
        float const right = delay(q0[1]);
        for (int j = 1; j < stage_channels; ++j)
            delay_target_[j] = right;
        in_g_ = onepole_gain((1 + s[feedback]) * e * e * v4{460, 460, 970, 980}, fs_);
    } else { // chorus
        // The stage value sets the number of voice pairs with a fraction for fading in the last
        // one: 0.25 gives 1.75, hence one full pair and a second at 0.75.
        float const v = 3 * st + 1;
        int const n = static_cast<int>(clampf(v, 1.0f, 4.0f));
        fraction_ = v - static_cast<float>(n);
        active_ = n + 1;
        float const r0 = cr_[0];
        float const cp = 0.85f - c + 0.05f * r0;
        float const half_stereo = s[stereo_width] / 2;
        std::array<float, 2> pos, lo;
        for (int i = 0; i < 2; ++i) {
            pos[i] = cp + m[i] * std::min({cp, 0.5f, 1 - cp});
            float p = 0.5f * m[i] + 0.5f;
            if (half_stereo < 0)
                p = 1 - p;
            float const q = std::fabs(half_stereo) * p + (1 - std::fabs(half_stereo));
            lo[i] = (1 - std::fabs(sp * (0.3f + 0.1f * r0 + 0.5f * c) * q)) * pos[i];
        }
        int const voices_used = 2 * (n + 1);
        fill_table(voices_used, pos, lo);
        // Voice j takes value j of each side (the 2(N + 1) values of this update); none reads a stale one.
        for (int j = 0; j < std::min(voices_used, voices); ++j) {
            v4 const e = table_[j / 2];
            float const el = e[(j & 1) * 2], er = e[(j & 1) * 2 + 1];
            // Positions outside 0 .. 1 (a centre past 0.85 puts them below 0) would leave 15 .. 45 ms.
            float f = clampf(el * ((1 - w * w) * el * el + w * w), 0.0f, 1.0f);
            // Every second pair moves against the others, so its delay shrinks while theirs grows.
            if (j & 2)
                f = 1 - f;
            delay_target_[j] = (0.03f * f + 0.015f) * fs_;
            // The recursion of a voice grows without bound once its coefficient reaches 1.
            float const k = clampf(static_cast<float>(j / 2) * b * (0.1f * er + 0.407f * b), -0.95f, 0.95f);
            coef_[j] = v2{k, k};
        }
        v4 const rl{cr_[0], cr_[1], cr_[2], cr_[3]};
        v4 last_hz{}, last_g{};
        for (int k = 0; k <= std::min(n, 3); ++k) {
            v4 const e = table_[k];
            v4 const kd = 1.0f / (1.09f + 2 * std::fabs(sp) * e);
            v4 const hz = e * e * v4{21200, 21200, 17000, 17000} * (0.45f + 0.3f * rl) + v4{3180, 3180, 2550, 2550};
            v4 const g = corner_gains(hz, fs_, k > 0 ? &last_hz : nullptr, &last_g);
            last_hz = hz;
            last_g = g;
            v4 const a1 = 1.0f / (1 + g * (g + kd));
            v4 const a2 = g * a1;
            bank_[k] = {a1, a2, g * a2, kd, a1 * kd, a2 * kd};
        }
        float const rate = std::fabs(b) + 0.8f;
        // The drift draws new values at 0.8 Hz when b is 0 and faster as its magnitude grows; the
        // glide towards them speeds up in step.
        cincrement_ = to_phase_step(rate / fs_);
        ccoef_ = std::exp(-2 * two_pi * rate / fs_);
        for (int j = std::min(voices_used, voices); j < stage_channels; ++j)
            delay_target_[j] = delay_target_[j - 1];
        v4 const e = table_[(n + 1) / 2];
        in_g_ = onepole_gain((b + 1) * e * e * v4{460, 460, 970, 980}, fs_);
    }
}

// ---------------------------------------------------------------------------------------------------
// Per-sample parts

v4 mod::saturate(v4 y, v4 d) const noexcept
{
    // Adds a cubic term and then divides by a root that grows with the signal, so the output stays
    // within 1 / sqrt(d): a drive of 100 holds it to 0.1. With d = 0 the input comes back
    // unchanged.
    v4 const t = y + 0.095f * d * y * y * y;
    return t / map_lanes(1 + d * t * t, [](float x) { return std::sqrt(x); });
}

v4 mod::filter_pass(v4 w) noexcept
{
    return filter_pass(w, lc_ic1_, lc_ic2_, hc_ic1_, hc_ic2_);
}

v4 mod::filter_pass(v4 w, v4& lc_ic1, v4& lc_ic2, v4& hc_ic1, v4& hc_ic2) const noexcept
{
    // Moves the filter states on by one frame, so it has to run once per frame. The band and low
    // outputs are subtracted from the input to leave the high-pass, which the second section then
    // low-passes.
    auto const hp = tpt_svf<v4>::tick(lc_[0], lc_[1], lc_[2], lc_ic1, lc_ic2, w);
    v4 const high = w - lc_[3] * hp.bp - hp.lp;
    return tpt_svf<v4>::tick(hc_[0], hc_[1], hc_[2], hc_ic1, hc_ic2, high).lp;
}

// Run once per frame, it spreads the step of a control update over many frames; jumping delays
// would click.
void mod::smooth_stage_delays() noexcept
{
    float const p = smooth_p_;
    for (int i = 0; i < stage_channels; ++i)
        delay_smoothed_[i] = delay_smoothed_[i] * p + delay_target_[i] * (1 - p);
}

void mod::run_phaser_zdf(unsigned n) noexcept
{
    int const count = active_;
    // The cascade's gain and the feedback filters' direct gain change only between control updates and
    // between blocks; what moves per sample is the cascade's offset from its states.
    v4 const gc = cascade_gain_;
    // The path with no delay through the feedback filters: a high-pass passes its a1 directly and
    // a low-pass its a3.
    v4 const h = lc_[0] * hc_[2];
    // The feedback filters' states in registers through the sub-block: the next frame's solve waits on
    // them.
    v4 lc_ic1 = lc_ic1_, lc_ic2 = lc_ic2_, hc_ic1 = hc_ic1_, hc_ic2 = hc_ic2_;
    for (unsigned i = 0; i < n; ++i) {
        auto const& rec = record_[i];
        float const fb = rec[feedback];
        float const d = rec[drive];
        float const l = in_l_[i], r = in_r_[i];
        float const mid = (l + r) / 2;
        v4 x{l + dly_[i][0], r + dly_[i][1], mid + dly_[i][0], mid + dly_[i][1]};
        v4 const low = tpt_onepole<v4>::tick(in_g_, in_s_, x);
        x = v4{x[0], x[1], x[2] - low[2], x[3] - low[3]};

        // What the cascade would put out for zero input, from its states alone. Together with the
        // cascade gain it makes the output a straight line in the input, gc * u + sc, which can be
        // solved without running the sections.
        v4 sc{};
        for (int k = 0; k < count; ++k) {
            auto const& c = bank_[k];
            sc = section_gain_[k] * sc + 2 * (c.a2kd * ic2_[k] - c.a1kd * ic1_[k]);
        }
        // The feedback filters' output from their states alone, with the sign turned, since
        // feedback is subtracted from the input.
        v4 const q = hc_[2] * (lc_[0] * lc_ic2 + (lc_[4] + lc_[1]) * lc_ic1) -
                     (hc_[1] * hc_ic1 + (hc_[0] + hc_[3]) * hc_ic2);
        // Solves u = x + q - lf * (gc * u + sc) for u, so the loop has no frame of delay in it.
        // lambda stands in for the saturation as a plain gain.
        auto const solve = [&](v4 lambda) {
            v4 const lf = lambda * fb * h;
            return (x + q - lf * sc) / (1 + lf * gc);
        };
        // Starts from the saturation gain of the previous frame, solves again with the gain that
        // result implies and averages the two. This is a fixed amount of work per frame, in place
        // of iterating until it settles; the new gain is kept for the next frame.
        v4 u = solve(loop_gain_);
        if (d != 0.0f) {
            v4 const dv = broadcast<v4>(d);
            auto const gain = [&](v4 uu) {
                v4 const y = fb * (gc * uu + sc);
                v4 const t = y + 0.095f * dv * y * y * y;
                return map_lanes(1 + dv * t * t, [](float z) { return 1.0f / std::sqrt(z); });
            };
            v4 const u1 = solve(gain(u));
            u = (u + u1) / 2;
            loop_gain_ = gain(u);
        } else {
            // Without drive the loop is linear and the first solve is exact, provided the gain is
            // 1 when it is used.
            loop_gain_ = broadcast<v4>(1);
        }
        v4 v = u;
        for (int k = 0; k < count; ++k) {
            auto const& c = bank_[k];
            auto const o = tpt_svf<v4>::tick(c.a1, c.a2, c.a3, ic1_[k], ic2_[k], v);
            v = v - 2 * c.kd * o.bp;
        }
        y_[i] = v;
        v4 const w = d != 0.0f ? saturate(fb * v, broadcast<v4>(d)) : fb * v;
        // Called for its states alone: the solve above has already counted its output, so the
        // result is dropped.
        filter_pass(w, lc_ic1, lc_ic2, hc_ic1, hc_ic2);
    }
    lc_ic1_ = lc_ic1;
    lc_ic2_ = lc_ic2;
    hc_ic1_ = hc_ic1;
    hc_ic2_ = hc_ic2;
}

void mod::run_delay_stages(unsigned n) noexcept
{
    int const pairs = active_;
    bool const nested = mode_ == flanger_phaser;
    for (unsigned i = 0; i < n; ++i) {
        auto const& rec = record_[i];
        float const fb = rec[feedback];
        smooth_stage_delays();
        v4 const x{in_l_[i] + dly_[i][0], in_r_[i] + dly_[i][1], in_l_[i] + dly_[i][0], in_r_[i] + dly_[i][1]};
        v4 const low = tpt_onepole<v4>::tick(in_g_, in_s_, x);
        // Unlike the zero-delay phaser, the feedback here is the filtered output of the previous
        // frame.
        v4 const u = tpt_onepole<v4>::allpass(x, low) - fb * fb_state_;
        v2 left{u[0], u[2]}, right{u[1], u[3]};
        // Starts at zero, so channels beyond the active pairs are fed silence and hold no old
        // signal when the stage count rises.
        std::array<v2, stage_channels> row{};
        if (!nested) {
            // A chain of all-passes: each pair writes its inner sum to its own line and hands its
            // output on as the next pair's input.
            for (int j = 0; j < pairs; ++j) {
                v2 const rl = stage_line_.read(2 * j, delay_smoothed_[2 * j]);
                v2 const tl = left + coef_[2 * j] * rl;
                row[2 * j] = tl;
                left = rl - coef_[2 * j] * tl;
                v2 const rr = stage_line_.read(2 * j + 1, delay_smoothed_[2 * j + 1]);
                v2 const tr = right + coef_[2 * j + 1] * rr;
                row[2 * j + 1] = tr;
                right = rr - coef_[2 * j + 1] * tr;
            }
        } else {
            v2 const r0 = stage_line_.read(0, delay_smoothed_[0]);
            v2 const x0 = left + coef_[0] * r0;
            v2 const r1 = stage_line_.read(1, delay_smoothed_[1]);
            v2 const z0 = right + coef_[1] * r1;
            v2 xx = x0, zz = z0;
            // Nested form: the sum runs on through the stages, and what stage j gives back is
            // written one pair lower, so each line feeds the one inside it. The innermost sum goes
            // to the last active pair, after the loop. With one pair the loop is skipped and a
            // plain all-pass with inverted sign remains.
            for (int j = 1; j < pairs; ++j) {
                v2 const r = stage_line_.read(2 * j, delay_smoothed_[2 * j]);
                xx = xx + coef_[2 * j] * r;
                row[2 * j - 2] = r - coef_[2 * j] * xx;
                v2 const rp = stage_line_.read(2 * j + 1, delay_smoothed_[2 * j + 1]);
                zz = zz + coef_[2 * j + 1] * rp;
                row[2 * j - 1] = rp - coef_[2 * j + 1] * zz;
            }
            row[2 * pairs - 2] = xx;
            row[2 * pairs - 1] = zz;
            left = coef_[0] * x0 - r0;
            right = coef_[1] * z0 - r1;
        }
        // The reads are done by now, so no stage in this frame hears what another has just
        // written.
        stage_line_.advance();
        for (int j = 0; j < stage_channels; ++j)
            stage_line_.store(j, row[j]);
        v4 const y{left[0], right[0], left[1], right[1]};
        y_[i] = y;
        fb_state_ = filter_pass(rec[drive] != 0.0f ? saturate(y, broadcast<v4>(rec[drive])) : y);
    }
}

void mod::run_flanger(unsigned n) noexcept
{
    float const dry_limit = static_cast<float>(dry_len_ - 2);
    for (unsigned i = 0; i < n; ++i) {
        auto const& rec = record_[i];
        float const fb = rec[feedback];
        smooth_stage_delays();
        float const l = in_l_[i], r = in_r_[i];
        float const mid = (l + r) / 2;
        v4 x{l + dly_[i][0], r + dly_[i][1], mid + dly_[i][0], mid + dly_[i][1]};
        v4 const low = tpt_onepole<v4>::tick(in_g_, in_s_, x);
        x = v4{x[0], x[1], x[2] - low[2], x[3] - low[3]};
        v4 const u = x - fb * fb_state_;
        v2 left{u[0], u[2]}, right{u[1], u[3]};
        v2 const r0 = flanger_line_.read(0, delay_smoothed_[0]);
        v2 const t0 = left + coef_[0] * r0;
        left = r0 - coef_[0] * t0;
        v2 const r1 = flanger_line_.read(1, delay_smoothed_[1]);
        v2 const t1 = right + coef_[1] * r1;
        right = r1 - coef_[1] * t1;
        flanger_line_.advance();
        flanger_line_.store(0, t0);
        flanger_line_.store(1, t1);
        v4 const y{left[0], right[0], left[1], right[1]};
        y_[i] = y;
        fb_state_ = filter_pass(rec[drive] != 0.0f ? saturate(y, broadcast<v4>(rec[drive])) : y);
        dry_line_.advance();
        dry_line_.store(0, v2{l, r});
        // The dry signal is delayed too, by up to 30 ms, so the wet delay can pass to either side
        // of it. The echo is not part of it, as the line stores the bare input.
        dry_[i] = dry_line_.read(0, clamp_delay(0.03f * fs_ * (1 - rec[center]) * rec[param_a], dry_limit));
    }
}

void mod::run_chorus(unsigned n) noexcept
{
    static constexpr float base[4] = {0.15f, 0.11f, 0.185f, 0.075f};
    static constexpr float amp[4] = {0.15f, 0.04f, -0.115f, -0.075f};
    float const voice_limit = static_cast<float>(voice_len_ - 2);
    float const dry_limit = static_cast<float>(dry_len_ - 2);
    // At the top of the stage range active_ can count a pair for which there are no voices. It is
    // left out, and the flag keeps the last pair that does run from being scaled by the fraction
    // meant for the missing one.
    int const last_pair = std::min(active_ - 1, voices / 2 - 1);
    bool const fifth_dropped = active_ - 1 > last_pair;
    for (unsigned i = 0; i < n; ++i) {
        auto const& rec = record_[i];
        float const fb = rec[feedback];
        float const b = rec[param_b];
        float const st = rec[stereo_width];
        v4 const x{in_l_[i] + dly_[i][0], in_r_[i] + dly_[i][1], in_l_[i] + dly_[i][0], in_r_[i] + dly_[i][1]};
        v4 const low = tpt_onepole<v4>::tick(in_g_, in_s_, x);
        v4 const xa = tpt_onepole<v4>::allpass(x, low);
        smooth_stage_delays();
        for (int lane = 0; lane < 4; ++lane) {
            std::uint32_t const old = cphase_[lane];
            cphase_[lane] += cincrement_;
            if (cphase_[lane] < old)
                cheld_[lane] = hashed_random(++ccounter_);
            cr_[lane] = cheld_[lane] + (cr_[lane] - cheld_[lane]) * ccoef_;
        }
        float ps[4], h[4], drift[4];
        for (int lane = 0; lane < 4; ++lane) {
            phase4_[lane] += increment4_;
            ps[lane] = b * parabolic_sine(phase4_[lane]);
            // A stereo width of 0 gives 0.5 for each lane, and then h is 0.7125 when b is 0: each
            // side takes 0.7125 of its own voice and 0.2875 of the other. As the width grows, each
            // pair moves to its own place and swing.
            float const g = 0.5f * (1 - std::fabs(st)) + std::fabs(st) * (base[lane] + amp[lane] * ps[lane]);
            h[lane] = g * (2 - g) * (0.95f + 0.05f * std::fabs(b) * cr_[lane]);
            // Random drift of at most about a quarter millisecond either way, since the draws lie
            // within half a unit; that is some 12 frames at 48000 Hz.
            drift[lane] = cr_[lane] * fs_ * 0.0005f;
        }
        float row[voices]{};
        v4 sum{};
        for (int k = 0; k <= last_pair; ++k) {
            int const o = (k & 1) ? 2 : 0;
            int const vl = 2 * k, vr = 2 * k + 1;
            float const rl = voice_line_.read(vl, clamp_delay(delay_smoothed_[vl] + drift[o], voice_limit));
            float const tl = xa[o] + coef_[vl][0] * rl;
            row[vl] = tl;
            float const out_l = rl - coef_[vl][0] * tl;
            float const rr = voice_line_.read(vr, clamp_delay(delay_smoothed_[vr] + drift[o + 1], voice_limit));
            float const tr = xa[o + 1] + coef_[vr][0] * rr;
            row[vr] = tr;
            float const out_r = rr - coef_[vr][0] * tr;
            float const hk = h[k];
            float const p = out_l * hk + out_r * (1 - hk);
            float const q = out_l * (1 - hk) + out_r * hk;
            auto const& c = bank_[k];
            v4 const in{p, q, p, q};
            auto const so = tpt_svf<v4>::tick(c.a1, c.a2, c.a3, ic1_[k], ic2_[k], in);
            v4 const section = in - 2 * c.kd * so.bp;
            sum += (k == active_ - 1 && !fifth_dropped) ? fraction_ * section : section;
        }
        voice_line_.advance();
        for (int j = 0; j < voices; ++j)
            voice_line_.store(j, row[j]);
        dry_line_.advance();
        dry_line_.store(0, v2{in_l_[i], in_r_[i]});
        v2 const dry2 = dry_line_.read(0, clamp_delay(delay_smoothed_[0] * 1.4992504f * rec[param_a], dry_limit));
        v4 const dry{dry2[0], dry2[1], dry2[0], dry2[1]};
        // The feedback value acts as the level of a delayed dry signal here, not as a loop gain,
        // and its fourth power keeps low settings faint: 0.5 gives 0.0625.
        float const fb4 = fb * fb * fb * fb;
        float const pairs = static_cast<float>(active_);
        float const sign = fb > 0 ? 1.0f : fb < 0 ? -1.0f : 0.0f;
        v4 const psv{ps[0], ps[1], ps[2], ps[3]};
        // Divides by the sum of the weights that went in, so the level does not climb with the
        // voice count: 1.75 for one full pair and a second at 0.75. The divisor is at least 1
        // because one pair always counts in full.
        v4 const signal = (sum + (0.5f - 0.5f * psv) * dry * (sign * pairs * fb4)) /
                          (static_cast<float>(active_ - 1) + fraction_ + pairs * fb4);
        float const d = rec[drive];
        y_[i] = filter_pass(d != 0.0f ? saturate(signal, broadcast<v4>(d)) : signal);
    }
}

// ---------------------------------------------------------------------------------------------------

void mod::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (ins.size() < 2 || outs.size() < 2 || ins[0] == nullptr || samples == 0)
        return;
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    int const dmode = delay_mode > delay_off && delay_mode < delay_count ? delay_mode : delay_off;
    float const p = smooth_p_;
    // Starts false on each call because the targets may have been changed in between.
    bool settled = false;
    unsigned done = 0;
    while (done < samples) {
        // With a block of 64 and the counter at 10 this is 53 + 1 = 54 frames. Stopping there lets
        // control_update fall on the first frame of a block, and the sub_block limit keeps the
        // per-frame arrays within bounds.
        std::uint32_t const to_boundary = (~counter_in_block_ & mask_) + 1;
        unsigned const n = std::min({static_cast<unsigned>(to_boundary), samples - done, sub_block});
        in_l_ = in_l + done;
        in_r_ = in_r + done;
        if ((~counter_in_block_ & mask_) == mask_)
            control_update(in_l_[0], in_r_[0]);

        // Settled values give every frame of the sub-block the same record.
        bool const same_records = settled;
        for (unsigned i = 0; i < n; ++i) {
            if (!settled) {
                // Sixteen values, four lanes at a time; the same product and sum per value as one by one.
                v4 finite_lanes = broadcast<v4>(0);
                // Collects changed bits instead of comparing values, so even a step in the last
                // place still counts as movement.
                v4u moved{};
                for (int v = 0; v < value_count; v += 4) {
                    v4 s, t;
                    std::memcpy(&s, smoothed_.data() + v, sizeof s);
                    std::memcpy(&t, targets.data() + v, sizeof t);
                    v4 const was = s;
                    s = s * p + t * (1 - p);
                    std::memcpy(smoothed_.data() + v, &s, sizeof s);
                    finite_lanes += s - s; // 0 where finite, NaN where not
                    moved |= reinterpret_cast<v4u>(s) ^ reinterpret_cast<v4u>(was);
                }
                // A value that went non-finite restarts from its target.
                bool const finite = finite_lanes[0] == 0.0f && finite_lanes[1] == 0.0f && finite_lanes[2] == 0.0f
                                    && finite_lanes[3] == 0.0f;
                if (!finite)
                    for (int v = 0; v < value_count; ++v)
                        if (!std::isfinite(smoothed_[v]))
                            smoothed_[v] = std::isfinite(targets[v]) ? targets[v] : 0.0f;
                // A step that gave back every value it started from gives it back on every later step
                // with the same targets: the values stand for the rest of the call.
                settled = finite && (moved[0] | moved[1] | moved[2] | moved[3]) == 0;
            }
            std::copy_n(smoothed_.begin(), record_count, record_[i].begin());
            if (dmode != delay_off) {
                // The sub-block's echo reads come before its writes, so i tells the line how far
                // the frame lies ahead of the last one stored.
                float const delay = clamp_delay(record_[i][delay_time] * quarter_beat_, longest_delay_);
                dly_[i] = v2{delay_line_.read(0, i, delay), delay_line_.read(1, i, delay)};
            } else {
                dly_[i] = v2{};
            }
        }

        switch (mode_) {
        case phaser_zdf:
            run_phaser_zdf(n);
            break;
        case phaser_flanger:
        case flanger_phaser:
            run_delay_stages(n);
            break;
        case flanger:
            run_flanger(n);
            break;
        default:
            run_chorus(n);
            break;
        }

        if (dmode != delay_off) {
            for (unsigned i = 0; i < n; ++i) {
                auto const& rec = record_[i];
                float const dg = rec[delay_gain];
                // In the chorus the feedback value closes no loop, so it takes nothing away from
                // the echo's gain.
                float const fbt = mode_ == chorus ? 0.0f : std::fabs(rec[feedback]);
                // Keeps the sign of the gain while squaring it, and leaves the echo just what the
                // stage feedback does not use, so the two loops together stay under 1. -0.5 with a
                // feedback of 0.735 gives about -0.066.
                float const g = (dg < 0 ? -1.0f : 1.0f) * dg * dg * (0.999999f - fbt);
                v4 const y = y_[i];
                v2 const d = dly_[i];
                float c0 = 0, c1 = 0;
                // Straight modes return each side to itself or to the other. Ping-pong modes write
                // the wet signal to one side and pass that side's delayed signal to the other, so
                // an echo crosses over on each repeat. The last two also add the bare input of one
                // channel.
                switch (dmode) {
                case stereo: c0 = y[0]; c1 = y[1]; break;
                case stereo_inv: c0 = y[1]; c1 = y[0]; break;
                case ping_pong_l: c0 = y[1]; c1 = d[0]; break;
                case ping_pong_r: c0 = d[1]; c1 = y[0]; break;
                case ping_pong: c0 = in_l_[i] + y[1]; c1 = d[0]; break;
                default: c0 = d[1]; c1 = in_r_[i] + y[0]; break;
                }
                delay_line_.advance();
                delay_line_.store(0, c0 * g);
                delay_line_.store(1, c1 * g);
            }
        }

        // The mix's gains, from the record of a frame.
        struct mix_gains {
            double b, direct, dry, wet, chorus_dry, chorus_wet;
        };
        auto const gains_of = [](auto const& rec) {
            double const dep = rec[depth];
            double const b = rec[param_b];
            double const fb = std::fabs(double(rec[feedback]));
            double const dr = rec[drive];
            // Feedback raises the level, so the wet part is divided by one plus it. With drive the
            // saturation limits the loop to 1 / sqrt(drive), and the smaller of the two counts: a
            // feedback of 0.735 gives 1.735 without drive and 1.1 at a drive of 100.
            double const norm = 1 + std::min(fb, dr > 0 ? 1 / std::sqrt(dr) : fb);
            double const dryw = (1 - dep) * (1 - dep);
            return mix_gains{b, 1 - std::fabs(b), 1 - dep, dep / norm, dryw, 1 - dryw};
        };
        mix_gains k = gains_of(record_[0]);
        for (unsigned i = 0; i < n; ++i) {
            if (!same_records)
                k = gains_of(record_[i]);
            v4 const y = y_[i];
            // Both inputs of the frame are read before either output is written, so an output
            // buffer may be the input buffer.
            double const in[2] = {in_l_[i], in_r_[i]};
            double wet[2];
            // The two stage modes take lanes 2 and 3 alone. The others blend the lane pairs by b,
            // whose sign can subtract the second pair.
            for (int c = 0; c < 2; ++c)
                wet[c] = mode_ == phaser_flanger || mode_ == flanger_phaser ? y[2 + c] : k.direct * y[c] + k.b * y[2 + c];
            double o[2];
            for (int c = 0; c < 2; ++c) {
                if (mode_ == chorus) {
                    o[c] = k.chorus_dry * in[c] + k.chorus_wet * wet[c];
                } else {
                    double const dry = mode_ == flanger ? double(dry_[i][c]) : in[c];
                    o[c] = k.dry * dry + k.wet * wet[c];
                }
            }
            out_l[done + i] = static_cast<float>(o[0]);
            out_r[done + i] = static_cast<float>(o[1]);
        }
        // The counter may wrap around: the block length is a power of two, so its low bits
        // continue without a jump.
        counter_in_block_ += n;
        done += n;
    }
}

} // namespace qelm
