#include "effects/modulation/pitch_rubberband.h"

#include "support/distortion_rig.h"
#include "support/output_hash.h"
#include "support/pitch_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace {

using namespace distortion_rig;
using pitch_kit::noise;
namespace p = qelm::parameters;

// The library's option bits, as its header documents them.
constexpr std::uint32_t phase_laminar = 0, phase_independent = 0x2000;
constexpr std::uint32_t transients_crisp = 0, transients_mixed = 0x100, transients_smooth = 0x200;
constexpr std::uint32_t formant_shifted = 0, formant_preserved = 0x1000000;

// A stretcher that withholds the first `delay` frames it is fed and then gives its input back unchanged.
// Its start delay is `delay` over the pitch scale, rounded, as the library's is in real-time mode, and
// it asks for a pad of `delay` frames, so that padded and trimmed it is aligned at unit pitch as the
// library is; it asks for `chunk` frames at a time (0: for none) and logs the calls the block loop makes.
// Each `failing` call throws, as the library's do when memory runs out.
struct fake_stretcher {
    enum call : char { process_call = 'p', available_call = 'a', retrieve_call = 'r' };
    enum failing_call { none, building, setting_pitch, processing };

    std::size_t delay = 300;
    std::size_t chunk = 50;
    failing_call failing = none;

    std::uint32_t rate = 0, options = 0;
    std::size_t largest_chunk = 0, largest_fed = 0;
    double scale = 0.0, lowest_scale = 0.0;
    std::uint32_t phase = 0xffff, transients = 0xffff, formant = 0xffff;
    int option_calls = 0;
    mutable std::string calls;
    std::vector<float> fed[2];
    std::size_t taken = 0;
    bool is_built = false;

    void fail_if(failing_call c) const
    {
        if (failing == c)
            throw std::bad_alloc{};
    }

    void build(std::uint32_t r, std::uint32_t opts, std::size_t largest, double lowest)
    {
        fail_if(building);
        rate = r;
        options = opts;
        largest_chunk = largest;
        lowest_scale = lowest;
        fed[0].clear();
        fed[1].clear();
        taken = 0;
        is_built = true;
    }
    bool built() const noexcept { return is_built; }
    void set_pitch_scale(double s)
    {
        fail_if(setting_pitch);
        scale = s;
    }
    void set_phase_option(std::uint32_t v) noexcept { phase = v, ++option_calls; }
    void set_transients_option(std::uint32_t v) noexcept { transients = v, ++option_calls; }
    void set_formant_option(std::uint32_t v) noexcept { formant = v, ++option_calls; }
    std::uint32_t preferred_start_pad() const noexcept { return static_cast<std::uint32_t>(delay); }
    std::uint32_t start_delay() const noexcept
    {
        return static_cast<std::uint32_t>(std::lround(static_cast<double>(delay) / scale));
    }
    std::size_t samples_required() const noexcept { return chunk; }
    void process(float const* const* in, std::size_t n)
    {
        fail_if(processing);
        calls += process_call;
        largest_fed = std::max(largest_fed, n);
        for (int c = 0; c < 2; ++c)
            fed[c].insert(fed[c].end(), in[c], in[c] + n);
    }
    std::size_t available() const noexcept
    {
        calls += available_call;
        return fed[0].size() > delay ? fed[0].size() - delay - taken : 0;
    }
    std::size_t retrieve(float* const* out, std::size_t n) noexcept
    {
        calls += retrieve_call;
        for (int c = 0; c < 2; ++c)
            std::copy_n(fed[c].begin() + static_cast<std::ptrdiff_t>(taken), n, out[c]);
        taken += n;
        return n;
    }
};

using fake_rubberband = qelm::basic_rubberband<fake_stretcher>;

struct fake_rig {
    test_context context;
    fake_rubberband fx;

    explicit fake_rig(std::size_t delay = 300, std::size_t chunk = 50)
    {
        fx.engine().delay = delay;
        fx.engine().chunk = chunk;
        fx.reset(context);
        fx.engine().calls.clear(); // only the block loop's calls
    }

    stereo run(std::vector<float> const& l, std::vector<float> const& r, unsigned block)
    {
        return pitch_kit::run_unwritten_shown(fx, l, r, block);
    }
};

TEST(pitch_rubberband, reset_builds_a_real_time_stretcher_at_unit_pitch_and_reports_its_delay_once)
{
    fake_rig rig;
    auto const& e = rig.fx.engine();
    EXPECT_EQ(e.options, 0x4000001u); // real time, high-consistency pitch shifting, everything else zero
    EXPECT_EQ(e.rate, 48000u);
    EXPECT_EQ(e.largest_chunk, 128u);
    // Its buffers are made for the lowest scale the settings reach, three octaves and a semitone down.
    EXPECT_EQ(e.lowest_scale, static_cast<double>(static_cast<float>(std::exp2(-37.0 / 12.0))));
    EXPECT_EQ(e.scale, 1.0);
    EXPECT_EQ(e.phase, phase_independent);
    EXPECT_EQ(e.transients, transients_smooth);
    EXPECT_EQ(e.formant, formant_shifted);
    EXPECT_EQ(rig.context.latency, 300u);
    EXPECT_EQ(rig.context.reports, 1);
}

TEST(pitch_rubberband, the_block_loop_puts_silence_ahead_of_the_stretchers_output)
{
    // Whatever chunks the stretcher asks for (none at all included) and whatever the block, every frame
    // is written, the output is the fake's input delayed by its withheld frames, and no chunk is longer
    // than the largest the stretcher was built for (a longer one would make it reallocate).
    struct case_ {
        std::size_t chunk;
        unsigned block;
    };
    for (auto c : {case_{50, 128}, case_{50, 17}, case_{1, 100}, case_{0, 128}, case_{1000, 128}, case_{7, 1},
                   case_{0, 300}, case_{1000, 300}}) {
        fake_rig rig(300, c.chunk);
        auto const l = noise(2000, 1);
        auto const r = noise(2000, 2);
        auto const out = rig.run(l, r, c.block);
        for (std::size_t k = 0; k < l.size(); ++k) {
            ASSERT_EQ(out.left[k], k < 300 ? 0.0f : l[k - 300]) << "chunk " << c.chunk << ", block " << c.block << ", frame " << k;
            ASSERT_EQ(out.right[k], k < 300 ? 0.0f : r[k - 300]) << "chunk " << c.chunk << ", block " << c.block << ", frame " << k;
        }
        EXPECT_LE(rig.fx.engine().largest_fed, 128u) << "more than the stretcher was told to expect";
    }
}

TEST(pitch_rubberband, each_chunk_is_fed_then_taken_back_and_an_empty_block_calls_nothing)
{
    fake_rig rig(100, 50);
    std::vector<float> const x(120, 0.5f);
    rig.run(std::vector<float>(), std::vector<float>(), 128);
    EXPECT_EQ(rig.fx.engine().calls, "");
    rig.run(x, x, 120);
    // 50, 50, 20 frames, each fed and then taken back whole: the stream started at reset.
    EXPECT_EQ(rig.fx.engine().calls, "parparpar");
}

TEST(pitch_rubberband, pitch_scale_is_two_to_the_shift_over_twelve_and_a_delay_is_reported_only_when_it_changes)
{
    struct case_ {
        float semitones, detune;
        double scale;
    };
    for (auto c : {case_{0.0f, 0.0f, 1.0}, case_{12.0f, 0.0f, 2.0}, case_{0.0f, 0.5f, std::exp2(1.0 / 24.0)},
                   case_{-36.0f, -1.0f, std::exp2(-37.0 / 12.0)}, case_{7.0f, 0.25f, std::exp2(7.25 / 12.0)}}) {
        slot_rig<48> rig;
        rig.parameters.set<p::rubberband_semitones>(c.semitones);
        rig.parameters.set<p::rubberband_detune>(c.detune);
        rig.deliver();
        EXPECT_EQ(rig.effect->pitch_scale, static_cast<float>(c.scale)) << c.semitones << " + " << c.detune;
    }

    fake_rig rig(300);
    rig.fx.detune = 0.01f; // 300 / 2^(0.01/12) still rounds to 300
    rig.fx.apply_pitch();
    EXPECT_EQ(rig.context.reports, 1);
    rig.fx.semitones = 12.0f; // 300 / 2^(12.01/12) = 149.9
    rig.fx.apply_pitch();
    EXPECT_EQ(rig.context.latency, 150u);
    EXPECT_EQ(rig.context.reports, 2);
}

TEST(pitch_rubberband, modes_set_the_phase_and_transients_options_and_unnamed_modes_keep_them)
{
    struct step {
        int mode;
        std::uint32_t phase, transients;
        int option_calls; // since the step before
    };
    fake_rig rig;
    for (auto s : {step{3, phase_laminar, transients_crisp, 2}, step{2, phase_laminar, transients_mixed, 2},
                   step{9, phase_laminar, transients_mixed, 0}, step{1, phase_laminar, transients_smooth, 2},
                   step{0, phase_independent, transients_smooth, 2}}) {
        int const before = rig.fx.engine().option_calls;
        rig.fx.mode = s.mode;
        rig.fx.apply_mode();
        EXPECT_EQ(rig.fx.engine().phase, s.phase) << "mode " << s.mode;
        EXPECT_EQ(rig.fx.engine().transients, s.transients) << "mode " << s.mode;
        EXPECT_EQ(rig.fx.engine().option_calls - before, s.option_calls) << "mode " << s.mode;
    }
    for (auto [index, formant] : {std::pair{1, formant_preserved}, std::pair{0, formant_shifted},
                                  std::pair{7, formant_preserved}}) {
        rig.fx.formant_mode = index;
        rig.fx.apply_formant_mode();
        EXPECT_EQ(rig.fx.engine().formant, formant) << "formant mode " << index;
    }
}

// --- the library itself -----------------------------------------------------------------------------

TEST(pitch_rubberband, the_library_shifts_a_sine_by_the_ratio_at_any_rate)
{
    struct case_ {
        std::uint32_t rate;
        float semitones, detune;
        double hz;
    };
    for (auto c : {case_{48000, 12.0f, 0.0f, 1000.0}, case_{48000, 0.0f, 0.5f, 1000.0}, case_{48000, -7.0f, 0.0f, 1000.0},
                   case_{44100, -12.0f, 0.0f, 1000.0}, case_{384000, 12.0f, 0.0f, 2000.0},
                   case_{1234, 12.0f, 0.0f, 100.0}}) {
        slot_rig<48> rig(c.rate);
        rig.parameters.set<p::rubberband_semitones>(c.semitones);
        rig.parameters.set<p::rubberband_detune>(c.detune);
        double const rate = c.rate;
        std::size_t const n = 65536 + 16384;
        auto const out = rig.render(sine(c.hz, rate, n, 0.5));
        double const expected = c.hz * std::exp2((c.semitones + c.detune) / 12.0);
        double const found = pitch_kit::dominant_frequency(out.left, n - 32768, 32768, rate, 0.8 * expected, 1.2 * expected);
        EXPECT_NEAR(found / expected, 1.0, 0.005) << c.rate << " Hz, " << c.semitones << " + " << c.detune;
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right)) << c.rate;
    }
}

TEST(pitch_rubberband, the_library_plays_every_frame_with_silence_first)
{
    for (unsigned block : {128u, 1u, 77u}) {
        slot_rig<48> rig;
        rig.parameters.set<p::rubberband_semitones>(5.0f);
        rig.parameters.set<p::rubberband_mode>(3.0f);
        std::vector<float> const in = noise(6000, 4);
        auto const out = rig.render(in, in, block);
        EXPECT_GT(rig.context.latency, 0u);
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right)) << "block " << block;
        // Nothing comes out before the stretcher delivers: the first frames are exact silence.
        EXPECT_EQ(peak(std::vector<float>(out.left.begin(), out.left.begin() + 64)), 0.0f) << "block " << block;
        EXPECT_GT(peak(out.left), 0.05f) << "block " << block;
    }
}

TEST(pitch_rubberband, an_unshifted_click_comes_out_at_the_reported_latency_whatever_the_blocks)
{
    // Padded and trimmed as the library asks, the stretcher puts an unshifted click where it went in;
    // the output trails it by the lead the stream started with, which covers the stretcher's every hop
    // (blocks of one frame meet each one at its deepest, blocks of 128 only some).
    for (std::uint32_t rate : {44100u, 96000u})
        for (unsigned block : {128u, 1u, 77u}) {
            slot_rig<48> rig(rate);
            rig.deliver();
            auto const latency = static_cast<std::ptrdiff_t>(rig.context.latency);
            std::size_t const click = rate / 4 + 3;
            auto const response = pitch_kit::click_through(rig, click, click + 2 * rig.context.latency, block);
            EXPECT_EQ(response.delay, latency) << rate << " Hz, blocks of " << block;
            EXPECT_GT(response.value, 0.5f) << rate << " Hz, blocks of " << block;
        }
}

TEST(pitch_rubberband, a_library_call_that_throws_silences_the_effect_until_the_next_reset)
{
    // Whichever call throws, in a reset or on the audio thread, the host goes on: the block is written
    // whole with silence, and so is every block after, until a reset builds the stretcher anew and the
    // output is the fake's input 300 frames late again.
    using f = fake_stretcher;
    struct case_ {
        f::failing_call call;
        bool in_reset;
    };
    for (auto c : {case_{f::building, true}, case_{f::setting_pitch, false}, case_{f::processing, false}}) {
        auto const outcome = pitch_kit::fail_then_reset<fake_rig>(c.call, f::none, c.in_reset, 300);
        EXPECT_TRUE(outcome.silenced) << "failing call " << c.call;
        EXPECT_TRUE(outcome.block_silent) << "failing call " << c.call;
        EXPECT_TRUE(outcome.recovered) << "failing call " << c.call;
        EXPECT_TRUE(outcome.plays_again) << "failing call " << c.call;
    }
}

// A change of the four settings, for the change detectors below.
auto apply(float semitones, float detune, float mode, float formant)
{
    return [=](slot_rig<48>& g) {
        g.parameters.set<p::rubberband_semitones>(semitones);
        g.parameters.set<p::rubberband_detune>(detune);
        g.parameters.set<p::rubberband_mode>(mode);
        g.parameters.set<p::rubberband_formant_mode>(formant);
    };
}

using rig_change = output_hash::rig_change<slot_rig<48>>;

// Sudden moves every 1,100 frames through the whole range: both ends, across the pitches below which the
// stretcher's windows double (some 34 semitones down at 48 kHz, some 10, 22 and 34 at lower rates),
// shifts whose ratios the library's resampler can only approximate with long phase tables (-18.5), each
// mode, future choices and both formant modes.
std::vector<rig_change> const sudden_moves = {
    {0, apply(-36.0f, -1.0f, 0.0f, 0.0f)},   {1100, apply(36.0f, 1.0f, 3.0f, 1.0f)},
    {2200, apply(-18.0f, -0.5f, 1.0f, 0.0f)}, {3300, apply(-29.0f, 0.0f, 2.0f, 4.0f)},
    {4400, apply(-28.0f, 0.0f, 2.0f, 0.0f)},  {5500, apply(-36.0f, -1.0f, 13.0f, 1.0f)},
    {6600, apply(0.0f, 0.01f, 0.0f, 0.0f)},   {7700, apply(12.0f, -0.37f, 3.0f, 0.0f)},
    {8800, apply(-12.0f, 0.0f, 0.0f, 1.0f)},  {9900, apply(36.0f, 1.0f, 1.0f, 1.0f)},
    {11000, apply(-36.0f, -1.0f, 2.0f, 0.0f)}, {12100, apply(-28.0f, -0.99f, 5.0f, 0.0f)},
    {13200, apply(0.0f, 0.0f, 0.0f, 0.0f)},    {14300, apply(7.0f, 0.5f, 3.0f, 2.0f)},
    {15400, apply(-7.0f, -0.25f, 1.0f, 0.0f)}, {16500, apply(0.0f, 0.0f, 0.0f, 0.0f)},
};

// The exact output of the slot, the library included, over loud and quiet gapped noise, impulses, signed
// zeros, subnormals and a non-finite burst, unshifted, shifted and moved suddenly across the whole
// range with each mode, future choices and both formant modes, in calls of fixed and drawn sizes: a
// change detector for anything that must leave the stretcher's output as it is, bit for bit.
TEST(pitch_rubberband, output_bits_are_pinned)
{
    std::vector<rig_change> const runs[] = {
        {},
        {{0, apply(7.0f, 0.3f, 0.0f, 0.0f)}, {9000, apply(-36.0f, -1.0f, 3.0f, 1.0f)}},
        {{0, apply(36.0f, 1.0f, 1.0f, 1.0f)},
         {8000, apply(-30.0f, 0.0f, 2.0f, 0.0f)},
         {15000, apply(0.0f, 0.0f, 0.0f, 0.0f)}},
        sudden_moves,
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 23);
    auto const hash = output_hash::hash_runs<48>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0x8093a6cd47ecd099ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<48>(runs);
    EXPECT_EQ(edges, 0x669baa2a9de6f83dull) << std::hex << edges;
}

// The same at other rates, where the stretcher's windows and the pitches at which they change differ.
TEST(pitch_rubberband, output_bits_are_pinned_at_other_rates)
{
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 31);
    output_hash::fnv1a hash;
    for (std::uint32_t const rate : {8000u, 22050u, 44100u, 96000u, 192000u})
        for (unsigned const block : {64u, 333u}) {
            output_hash::add_run<48>(hash, loud, block, {}, rate);
            output_hash::add_run<48>(hash, loud, block, sudden_moves, rate);
        }
    EXPECT_EQ(hash.value, 0x5ebcb06b00068fedull) << std::hex << hash.value;
}

// The library's stretcher built as before its buffers were made for the lowest scale at creation.
struct unprepared_engine : qelm::rubberband_engine {
    void build(std::uint32_t rate, std::uint32_t options, std::size_t largest_chunk, double)
    {
        qelm::rubberband_engine::build(rate, options, largest_chunk, 1.0);
    }
};

// Runs `Effect` as the slot does, with the same deliveries, over `input` in calls of `block` frames.
template <class Effect>
stereo render_changed(std::uint32_t rate, unsigned block, stereo const& input, std::vector<rig_change> const& changes)
{
    test_context context(rate, std::max(block, 128u));
    auto fx = std::make_unique<Effect>();
    fx->reset(context);
    slot_rig<48> settings(rate); // its parameters only
    stereo out{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
    juce::ScopedNoDenormals flushed;
    std::size_t next = 0;
    for (std::size_t at = 0; at < input.left.size(); at += block) {
        while (next < changes.size() && changes[next].at_frame <= at)
            changes[next++].apply(settings);
        qelm::effect_delivery<48>::deliver(*fx, settings.parameters.params(), 0, context);
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.left.size() - at));
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        float const* ins[2] = {input.left.data() + at, input.right.data() + at};
        fx->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), n);
    }
    return out;
}

// Made for the lowest scale before any audio, the stretcher plays every bit as one that grows its
// buffers when a pitch asks for them, at rates whose windows grow once, twice and never.
TEST(pitch_rubberband, buffers_made_at_creation_leave_every_bit_of_the_output)
{
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 47);
    for (std::uint32_t const rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u})
        for (unsigned const block : {1u, 128u, 333u}) {
            using unprepared = qelm::basic_rubberband<unprepared_engine>;
            auto const made = render_changed<qelm::rubberband>(rate, block, loud, sudden_moves);
            auto const grown = render_changed<unprepared>(rate, block, loud, sudden_moves);
            auto const bits = [](float a, float b) {
                return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
            };
            bool const same = std::equal(made.left.begin(), made.left.end(), grown.left.begin(), grown.left.end(), bits)
                && std::equal(made.right.begin(), made.right.end(), grown.right.begin(), grown.right.end(), bits);
            EXPECT_TRUE(same) << rate << " Hz, blocks of " << block;
            EXPECT_GT(peak(made.left), 0.05f) << rate << " Hz, blocks of " << block;
        }
}

} // namespace
