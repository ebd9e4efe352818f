#include "effects/modulation/pitch_soundtouch.h"

#include "support/distortion_rig.h"
#include "support/failing_array_new.h"
#include "support/output_hash.h"
#include "support/pitch_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace distortion_rig;
using pitch_kit::noise;
namespace p = qelm::parameters;
namespace s = qelm::soundtouch_settings;

// A processor that withholds the first `delay` frames it is given and then gives its input back
// unchanged; its initial latency is `figure` (as a rule the delay) over the pitch, rounded. Logs the
// frames of every put and every setting written. Each `failing` call throws, as the library's do when
// memory runs out.
struct fake_processor {
    enum failing_call { none, building, setting_pitch, putting };

    std::size_t delay = 300;
    std::size_t figure = 300;
    failing_call failing = none;

    std::uint32_t rate = 0;
    double pitch = 0.0;
    std::vector<std::pair<int, int>> settings;
    std::vector<unsigned> puts;
    std::vector<float> fed; // interleaved
    std::size_t taken = 0;
    bool is_built = false;

    void fail_if(failing_call c) const
    {
        if (failing == c)
            throw std::bad_alloc{};
    }

    void build(std::uint32_t r)
    {
        fail_if(building);
        rate = r;
        fed.clear();
        taken = 0;
        is_built = true;
    }
    bool built() const noexcept { return is_built; }
    void set_pitch(double value)
    {
        fail_if(setting_pitch);
        pitch = value;
    }
    void set_setting(int id, int value) { settings.emplace_back(id, value); }
    int setting(int id) const noexcept
    {
        return id == s::initial_latency ? static_cast<int>(std::lround(static_cast<double>(figure) / pitch)) : -1;
    }
    void put(float const* frames, unsigned n)
    {
        fail_if(putting);
        puts.push_back(n);
        fed.insert(fed.end(), frames, frames + 2 * n);
    }
    unsigned receive(float* frames, unsigned n)
    {
        std::size_t const have = fed.size() / 2;
        std::size_t const ready = have > delay ? have - delay - taken : 0;
        auto const v = static_cast<unsigned>(std::min<std::size_t>(n, ready));
        std::copy_n(fed.begin() + static_cast<std::ptrdiff_t>(2 * taken), 2 * v, frames);
        taken += v;
        return v;
    }
};

using fake_soundtouch = qelm::basic_soundtouch<fake_processor>;

struct fake_rig {
    test_context context;
    fake_soundtouch fx;

    explicit fake_rig(std::size_t delay = 300, std::size_t figure = 300)
    {
        fx.engine().delay = delay;
        fx.engine().figure = figure;
        fx.reset(context);
    }

    stereo run(std::vector<float> const& l, std::vector<float> const& r, unsigned block)
    {
        return pitch_kit::run_unwritten_shown(fx, l, r, block);
    }
};

TEST(pitch_soundtouch, reset_sets_unit_pitch_and_no_filter_and_reports_the_latency_once)
{
    fake_rig rig;
    auto const& e = rig.fx.engine();
    EXPECT_EQ(e.rate, 48000u);
    EXPECT_EQ(e.pitch, 1.0);
    EXPECT_EQ(e.settings, (std::vector<std::pair<int, int>>{{s::use_aa_filter, 0}}));
    EXPECT_EQ(rig.context.latency, 300u);
    EXPECT_EQ(rig.context.reports, 1);
}

TEST(pitch_soundtouch, blocks_pass_in_interleaved_sub_blocks_with_silence_ahead_of_the_output)
{
    for (unsigned block : {300u, 128u, 1u, 17u}) {
        fake_rig rig;
        auto const l = noise(2000, 1);
        auto const r = noise(2000, 2);
        auto const out = rig.run(l, r, block);
        for (std::size_t k = 0; k < l.size(); ++k) {
            ASSERT_EQ(out.left[k], k < 300 ? 0.0f : l[k - 300]) << "block " << block << ", frame " << k;
            ASSERT_EQ(out.right[k], k < 300 ? 0.0f : r[k - 300]) << "block " << block << ", frame " << k;
        }
    }
    fake_rig rig;
    std::vector<float> const x(300, 0.25f);
    rig.run({}, {}, 128);
    EXPECT_TRUE(rig.fx.engine().puts.empty()) << "an empty block calls nothing";
    rig.run(x, x, 300);
    EXPECT_EQ(rig.fx.engine().puts, (std::vector<unsigned>{128, 128, 44}));
}

TEST(pitch_soundtouch, the_output_starts_at_the_reported_latency_whatever_the_blocks)
{
    // A processor that delivers sooner than its figure still has its output held at the figure; one that
    // delivers later puts the missing frames as silence ahead, and the latency checked next tells.
    struct case_ {
        std::size_t delay, figure;
        unsigned block;
        std::size_t comes_out, reported_after;
    };
    for (auto c : {case_{300, 400, 1, 400, 400}, case_{300, 400, 17, 400, 400}, case_{300, 400, 300, 400, 400},
                   case_{300, 200, 128, 300, 300}, case_{300, 200, 1, 300, 300}}) {
        fake_rig rig(c.delay, c.figure);
        auto const l = noise(2000, 1);
        auto const r = noise(2000, 2);
        auto const out = rig.run(l, r, c.block);
        for (std::size_t k = 0; k < l.size(); ++k) {
            ASSERT_EQ(out.left[k], k < c.comes_out ? 0.0f : l[k - c.comes_out])
                << c.figure << ", block " << c.block << ", frame " << k;
            ASSERT_EQ(out.right[k], k < c.comes_out ? 0.0f : r[k - c.comes_out])
                << c.figure << ", block " << c.block << ", frame " << k;
        }
        rig.fx.apply_mode();
        EXPECT_EQ(rig.context.latency, c.reported_after) << c.figure << ", block " << c.block;
    }
}

TEST(pitch_soundtouch, modes_switch_the_anti_alias_filter_and_unnamed_modes_change_nothing)
{
    using written = std::vector<std::pair<int, int>>;
    struct step {
        int mode;
        written settings;
    };
    fake_rig rig;
    for (auto const& st : {step{2, {{s::use_aa_filter, 1}, {s::aa_filter_length, 32}}},
                           step{3, {{s::use_aa_filter, 1}, {s::aa_filter_length, 128}}},
                           step{12, {}},
                           step{0, {{s::use_aa_filter, 0}}},
                           step{1, {{s::use_aa_filter, 1}, {s::aa_filter_length, 8}}}}) {
        rig.fx.engine().settings.clear();
        rig.fx.mode = st.mode;
        rig.fx.apply_mode();
        EXPECT_EQ(rig.fx.engine().settings, st.settings) << "mode " << st.mode;
    }
}

TEST(pitch_soundtouch, pitch_is_two_to_the_shift_over_twelve_and_a_latency_is_reported_only_when_it_changes)
{
    struct case_ {
        float semitones, detune;
        double pitch;
    };
    for (auto c : {case_{0.0f, 0.0f, 1.0}, case_{12.0f, 0.0f, 2.0}, case_{36.0f, 1.0f, std::exp2(37.0 / 12.0)},
                   case_{0.0f, 0.5f, std::exp2(1.0 / 24.0)}}) {
        slot_rig<49> rig;
        rig.parameters.set<p::soundtouch_semitones>(c.semitones);
        rig.parameters.set<p::soundtouch_detune>(c.detune);
        rig.deliver();
        EXPECT_EQ(rig.effect->pitch, static_cast<float>(c.pitch)) << c.semitones << " + " << c.detune;
    }

    fake_rig rig(300);
    rig.fx.detune = 0.01f;
    rig.fx.apply_pitch();
    EXPECT_EQ(rig.context.reports, 1);
    rig.fx.semitones = -12.0f; // 300 / 2^(-11.99/12)
    rig.fx.apply_pitch();
    EXPECT_EQ(rig.context.latency, 600u);
    EXPECT_EQ(rig.context.reports, 2);
}

// --- the library itself -----------------------------------------------------------------------------

TEST(pitch_soundtouch, the_library_shifts_a_sine_by_the_ratio_at_any_rate)
{
    struct case_ {
        std::uint32_t rate;
        float semitones, detune;
        int mode;
        double hz;
    };
    for (auto c : {case_{48000, 12.0f, 0.0f, 0, 1000.0}, case_{48000, 0.0f, 0.5f, 0, 1000.0},
                   case_{48000, -12.0f, 0.0f, 2, 1000.0}, case_{44100, 7.0f, 0.0f, 3, 1000.0},
                   case_{384000, 12.0f, 0.0f, 1, 2000.0}, case_{1234, 12.0f, 0.0f, 0, 100.0}}) {
        slot_rig<49> rig(c.rate);
        rig.parameters.set<p::soundtouch_semitones>(c.semitones);
        rig.parameters.set<p::soundtouch_detune>(c.detune);
        rig.parameters.set<p::soundtouch_mode>(static_cast<float>(c.mode));
        double const rate = c.rate;
        std::size_t const n = 65536 + 16384;
        auto const out = rig.render(sine(c.hz, rate, n, 0.5));
        double const expected = c.hz * std::exp2((c.semitones + c.detune) / 12.0);
        double const found = pitch_kit::dominant_frequency(out.left, n - 32768, 32768, rate, 0.8 * expected, 1.2 * expected);
        EXPECT_NEAR(found / expected, 1.0, 0.005) << c.rate << " Hz, " << c.semitones << " + " << c.detune;
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right)) << c.rate;
    }
}

TEST(pitch_soundtouch, the_library_latency_is_reported_and_the_first_frames_are_silence)
{
    for (unsigned block : {128u, 1u, 300u}) {
        slot_rig<49> rig;
        rig.parameters.set<p::soundtouch_semitones>(-5.0f);
        rig.parameters.set<p::soundtouch_mode>(2.0f);
        std::vector<float> const in = noise(8000, 4);
        auto const out = rig.render(in, in, block);
        qelm::soundtouch_engine reference;
        reference.build(48000);
        reference.set_pitch(static_cast<double>(qelm::soundtouch_fx::pitch_of(-5.0f, 0.0f)));
        reference.set_setting(s::use_aa_filter, 1);
        reference.set_setting(s::aa_filter_length, 32);
        EXPECT_EQ(rig.context.latency, static_cast<std::uint32_t>(reference.setting(s::initial_latency))) << "block " << block;
        EXPECT_GT(rig.context.latency, 0u);
        EXPECT_EQ(peak(std::vector<float>(out.left.begin(), out.left.begin() + 64)), 0.0f) << "block " << block;
        EXPECT_GT(peak(out.left), 0.05f) << "block " << block;
        EXPECT_TRUE(all_clean(out.left) && all_clean(out.right)) << "block " << block;
    }
}

TEST(pitch_soundtouch, an_unshifted_click_comes_out_at_the_reported_latency_whatever_the_blocks)
{
    // Unshifted, the library passes a click on whole, one frame later than its figure at 44.1 kHz; in
    // blocks of one frame it may also deliver a frame later than the figure once, which the output
    // then trails by.
    for (std::uint32_t rate : {44100u, 96000u})
        for (unsigned block : {128u, 1u, 300u}) {
            slot_rig<49> rig(rate);
            rig.deliver();
            auto const latency = static_cast<std::ptrdiff_t>(rig.context.latency);
            std::size_t const click = rate / 4 + 3;
            auto const response = pitch_kit::click_through(rig, click, click + 2 * rig.context.latency, block);
            EXPECT_NEAR(static_cast<double>(response.delay), static_cast<double>(latency), 2.0)
                << rate << " Hz, blocks of " << block;
            EXPECT_GT(response.value, 0.9f) << rate << " Hz, blocks of " << block;
        }
}

TEST(pitch_soundtouch, a_library_call_that_throws_silences_the_effect_until_the_next_reset)
{
    // Whichever call throws, in a reset or on the audio thread, the host goes on: the block is written
    // whole with silence, and so is every block after, until a reset builds the processor anew and the
    // output is the fake's input 300 frames late again.
    using f = fake_processor;
    struct case_ {
        f::failing_call call;
        bool in_reset;
    };
    for (auto c : {case_{f::building, true}, case_{f::setting_pitch, false}, case_{f::putting, false}}) {
        auto const outcome = pitch_kit::fail_then_reset<fake_rig>(c.call, f::none, c.in_reset, 300);
        EXPECT_TRUE(outcome.silenced) << "failing call " << c.call;
        EXPECT_TRUE(outcome.block_silent) << "failing call " << c.call;
        EXPECT_TRUE(outcome.recovered) << "failing call " << c.call;
        EXPECT_TRUE(outcome.plays_again) << "failing call " << c.call;
    }
}

TEST(pitch_soundtouch, the_library_out_of_memory_for_a_new_pitch_silences_the_effect_until_a_reset)
{
    // A new pitch makes the library design its rate transposer's filter anew, in arrays it allocates on
    // the audio thread.
    slot_rig<49> rig;
    {
        failing_array_new::scope failing(0);
        rig.parameters.set<p::soundtouch_semitones>(7.0f);
        rig.deliver();
        EXPECT_TRUE(failing.failed());
    }
    EXPECT_TRUE(rig.effect->silenced());
    auto const in = noise(12000, 3);
    EXPECT_EQ(peak(rig.render(in).left), 0.0f);

    rig.effect->reset(rig.context);
    EXPECT_FALSE(rig.effect->silenced());
    EXPECT_GT(peak(rig.render(in).left), 0.05f);
}

// A change of the three settings, for the change detectors below.
auto apply(float semitones, float detune, float mode)
{
    return [=](slot_rig<49>& g) {
        g.parameters.set<p::soundtouch_semitones>(semitones);
        g.parameters.set<p::soundtouch_detune>(detune);
        g.parameters.set<p::soundtouch_mode>(mode);
    };
}

// The exact output of the slot, the library included, over loud and quiet gapped noise, impulses, signed
// zeros, subnormals and a non-finite burst, unshifted and shifted to both ends with each filter mode and
// future choices, in calls of fixed and drawn sizes (sub-blocks of 128 and less): a change detector for
// rewrites of the block loop that must keep every bit.
TEST(pitch_soundtouch, output_bits_are_pinned)
{
    using change = output_hash::rig_change<slot_rig<49>>;
    std::vector<change> const runs[] = {
        {},
        {{0, apply(7.0f, 0.3f, 2.0f)}, {9000, apply(-36.0f, -1.0f, 3.0f)}},
        {{0, apply(36.0f, 1.0f, 1.0f)}, {8000, apply(-5.0f, 0.0f, 12.0f)}, {15000, apply(0.0f, 0.0f, 0.0f)}},
    };
    auto const loud = output_hash::stereo_gapped_noise(20000, 1.0f, 11);
    auto const quiet = output_hash::stereo_gapped_noise(20000, 0.002f, 23);
    auto const hash = output_hash::hash_runs<49>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xbeb7842fbba7a8daull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<49>(runs);
    EXPECT_EQ(edges, 0x9f73384e95eaaea4ull) << std::hex << edges;
}

// The same change detector at the other rates, where the library's sequences and the buffers the
// effect grows for them at its creation have other lengths: growing them leaves every bit of the
// output as a library that grew them as audio came.
TEST(pitch_soundtouch, output_bits_are_pinned_at_other_rates)
{
    using change = output_hash::rig_change<slot_rig<49>>;
    std::vector<change> const changes = {
        {0, apply(-36.0f, -1.0f, 3.0f)}, {9000, apply(12.0f, 0.0f, 0.0f)}, {17000, apply(36.0f, 1.0f, 2.0f)}};
    auto const loud = output_hash::stereo_gapped_noise(24000, 1.0f, 31);
    output_hash::fnv1a hash;
    for (std::uint32_t const rate : {8000u, 22050u, 96000u, 192000u, 384000u})
        for (unsigned const block : {128u, 333u}) {
            output_hash::add_run<49>(hash, loud, block, {}, rate);
            output_hash::add_run<49>(hash, loud, block, changes, rate);
        }
    EXPECT_EQ(hash.value, 0xcc3cbcfd537a5ebeull) << std::hex << hash.value;
}

} // namespace
