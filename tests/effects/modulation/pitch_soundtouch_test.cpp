#include "effects/modulation/pitch_soundtouch.h"

#include "support/distortion_rig.h"
#include "support/failing_array_new.h"
#include "support/output_hash.h"
#include "support/pitch_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using namespace distortion_rig;
using pitch_kit::noise;
namespace p = qelm::parameters;
namespace s = qelm::soundtouch_settings;

// A processor that withholds the last `withheld` frames it was given and gives the rest back unchanged;
// its figures are `figure` over the pitch, as the latency and as what it holds at that latency. Once it
// has delivered, a move of its pitch calls `on_move`, which may lose frames of its input or gain frames
// of silence, as the library does when its pitch moves. Logs the frames of every put and every setting
// written. Each `failing` call throws, as the library's do when memory runs out.
struct fake_processor {
    enum failing_call { none, building, setting_pitch, putting };

    std::size_t withheld = 300;
    std::size_t figure = 300;
    std::function<void(fake_processor&)> on_move;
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
        if (on_move && taken > 0)
            on_move(*this);
    }
    void set_setting(int id, int value) { settings.emplace_back(id, value); }
    int setting(int id) const noexcept
    {
        return id == s::initial_latency ? static_cast<int>(std::lround(static_cast<double>(figure) / pitch)) : -1;
    }
    std::size_t frames_fed() const noexcept { return fed.size() / 2; }
    void put(float const* frames, unsigned n)
    {
        fail_if(putting);
        puts.push_back(n);
        fed.insert(fed.end(), frames, frames + 2 * n);
    }
    unsigned ready() const noexcept
    {
        return frames_fed() > withheld + taken ? static_cast<unsigned>(frames_fed() - withheld - taken) : 0;
    }
    double held() const noexcept { return static_cast<double>(frames_fed() - taken); }
    qelm::soundtouch_delay delay() const noexcept
    {
        double const at = static_cast<double>(figure) / pitch;
        return {static_cast<std::uint32_t>(std::lround(at)), at, 0.0};
    }
    unsigned receive(float* frames, unsigned n)
    {
        auto const v = std::min(n, ready());
        std::copy_n(fed.begin() + static_cast<std::ptrdiff_t>(2 * taken), 2 * v, frames);
        taken += v;
        return v;
    }
    unsigned discard(unsigned n)
    {
        auto const v = std::min(n, ready());
        taken += v;
        return v;
    }
    // Skips `n` frames of its input, or plays `n` frames of silence before the rest.
    void lose(std::size_t n) { taken += std::min(n, frames_fed() - taken); }
    void gain(std::size_t n) { fed.insert(fed.begin() + static_cast<std::ptrdiff_t>(2 * taken), 2 * n, 0.0f); }
};

using fake_soundtouch = qelm::basic_soundtouch<fake_processor>;

struct fake_rig {
    test_context context;
    fake_soundtouch fx;

    explicit fake_rig(std::size_t withheld = 300, std::size_t figure = 300)
    {
        fx.engine().withheld = withheld;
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
    // A processor that could deliver sooner than its figure has its output held at the figure.
    for (unsigned block : {1u, 17u, 128u, 300u}) {
        fake_rig rig(300, 400);
        auto const l = noise(2000, 1);
        auto const r = noise(2000, 2);
        auto const out = rig.run(l, r, block);
        for (std::size_t k = 0; k < l.size(); ++k) {
            ASSERT_EQ(out.left[k], k < 400 ? 0.0f : l[k - 400]) << "block " << block << ", frame " << k;
            ASSERT_EQ(out.right[k], k < 400 ? 0.0f : r[k - 400]) << "block " << block << ", frame " << k;
        }
        EXPECT_EQ(rig.context.latency, 400u);
        EXPECT_EQ(rig.context.reports, 1);
    }
}

TEST(pitch_soundtouch, after_moves_the_output_is_held_at_the_latency_of_the_pitch_whatever_the_library_lost_or_gained)
{
    // The library loses input or gains silence when its pitch moves; the report stays the figure of the
    // pitch in force, and from the next block on the output carries the input that much later again.
    // Frames it gained are skipped; frames it lost it cannot deliver until it holds enough again.
    struct case_ {
        char const* what;
        std::size_t withheld;
        float semitones; // of every move
        int moves;
        std::function<void(fake_processor&)> on_move;
        std::uint32_t latency; // 300 over the pitch, rounded
    };
    auto const loses = [](fake_processor& f) { f.lose(150); };
    auto const gains = [](fake_processor& f) { f.gain(150); };
    case_ const cases[] = {
        {"loses 150 frames", 300, 0.0f, 1, loses, 300},
        {"gains 150 frames", 300, 0.0f, 1, gains, 300},
        {"loses 150 frames, 20 times", 300, 0.0f, 20, loses, 300},
        {"gains 150 frames, 20 times", 300, 0.0f, 20, gains, 300},
        {"an octave down, holding more", 300, -12.0f, 1, nullptr, 600},
        {"an octave up, holding less", 100, 12.0f, 1, nullptr, 150},
        {"an octave up and gaining", 100, 12.0f, 1, gains, 150},
    };
    for (auto const& c : cases)
        for (unsigned block : {17u, 128u}) {
            fake_rig rig(c.withheld, 300);
            rig.fx.engine().on_move = c.on_move;
            std::size_t const move_every = 512;
            std::size_t const settled = 1000 + move_every * static_cast<std::size_t>(c.moves);
            auto const l = noise(settled + 2000, 1);
            auto const r = noise(settled + 2000, 2);
            stereo out;
            auto play = [&](std::size_t from, std::size_t to) {
                auto part = [=](std::vector<float> const& x) {
                    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                              x.begin() + static_cast<std::ptrdiff_t>(to));
                };
                auto const o = rig.run(part(l), part(r), block);
                out.left.insert(out.left.end(), o.left.begin(), o.left.end());
                out.right.insert(out.right.end(), o.right.begin(), o.right.end());
            };
            std::size_t at = 1000;
            play(0, at);
            for (int m = 0; m < c.moves; ++m, at += move_every) {
                rig.fx.semitones = c.semitones;
                rig.fx.apply_pitch();
                play(at, at + move_every);
            }
            play(at, l.size());
            EXPECT_EQ(rig.context.latency, c.latency) << c.what << ", blocks of " << block;
            for (std::size_t k = settled; k < l.size(); ++k) {
                ASSERT_EQ(out.left[k], l[k - c.latency]) << c.what << ", blocks of " << block << ", frame " << k;
                ASSERT_EQ(out.right[k], r[k - c.latency]) << c.what << ", blocks of " << block << ", frame " << k;
            }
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

// The slot at `rate`, in blocks of `block`, fed one circle (pitch_kit::circle) from its start while its
// settings move.
struct circle_rig {
    static constexpr double period = 65536.0; // frames; longer than any delay up to 96 kHz

    explicit circle_rig(std::uint32_t rate, unsigned block = 128) : rig(rate), block_(block) {}

    void set(float semitones, float detune, float mode)
    {
        rig.parameters.set<p::soundtouch_semitones>(semitones);
        rig.parameters.set<p::soundtouch_detune>(detune);
        rig.parameters.set<p::soundtouch_mode>(mode);
    }
    void play(double seconds)
    {
        auto const frames = static_cast<std::size_t>(seconds * rig.context.get_sample_rate());
        auto const in = pitch_kit::circle(fed_, frames, period);
        fed_ += frames;
        rig.render(in.left, in.right, block_);
    }
    double delay_over(double seconds)
    {
        auto const frames = static_cast<std::size_t>(seconds * rig.context.get_sample_rate());
        auto const in = pitch_kit::circle(fed_, frames, period);
        std::size_t const from = fed_;
        fed_ += frames;
        return pitch_kit::delay_on_circle(rig.render(in.left, in.right, block_), from, period);
    }
    // Where a click comes out once the circle has left the library.
    std::ptrdiff_t click()
    {
        std::uint32_t const rate = rig.context.get_sample_rate();
        rig.render(std::vector<float>(rate / 2, 0.0f), block_);
        return pitch_kit::click_through(rig, rate / 4, rate / 4 + 2 * rig.context.latency + rate / 4, block_).delay;
    }
    std::uint32_t latency() const noexcept { return rig.context.latency; }

    slot_rig<49> rig;

private:
    unsigned block_;
    std::size_t fed_ = 0;
};

// How near a signal's delay comes to the latency reported at a shifted pitch. The library lays each
// sequence where it best matches the one before within its seek window (up to 20 ms of the frames its
// time stretch works on, each worth `ratio` input frames below unity), so where in the window a signal's
// delay lands depends on the signal; a circle's lands within a fifth of a window of the middle.
double shifted_tolerance(double rate, double ratio)
{
    return 0.2 * 0.020 * rate * std::min(ratio, 1.0);
}

TEST(pitch_soundtouch, the_latency_and_the_delay_at_a_pitch_are_those_of_a_fresh_effect_however_the_pitch_was_reached)
{
    // Each trip goes from the setting reached to the visited pitches and back, holding each a fifth of a
    // second. Unshifted, the library passes a click on whole, at the latency give or take the 4 frames
    // the effect lets its held count wander (a fresh one at these rates exactly); shifted, the frames of
    // a circle carry the input that late on average.
    struct case_ {
        std::uint32_t rate;
        float mode;
        std::vector<float> visits; // semitones
        int trips;
        float semitones, detune; // reached
    };
    case_ const cases[] = {
        {48000, 0.0f, {36.0f}, 20, 0.0f, 0.0f},
        {48000, 0.0f, {-36.0f}, 10, 0.0f, 0.0f},
        {48000, 0.0f, {7.0f, -12.0f}, 10, 0.0f, 0.0f},
        {48000, 0.0f, {36.0f, -36.0f, 0.5f}, 5, 0.0f, 0.0f},
        {48000, 2.0f, {36.0f}, 10, 0.0f, 0.0f},
        {48000, 0.0f, {36.0f, 0.0f}, 5, 7.0f, 0.0f},
        {48000, 0.0f, {36.0f}, 5, -12.0f, 0.0f},
        {48000, 0.0f, {0.0f, -36.0f}, 5, 36.0f, 0.0f},
        {48000, 0.0f, {36.0f}, 5, 0.0f, 0.37f},
        {48000, 3.0f, {-36.0f, 12.0f}, 5, 5.0f, 0.0f},
        {48000, 0.0f, {36.0f}, 5, 1.0f, 0.0f},
        {48000, 0.0f, {36.0f}, 5, -1.0f, 0.0f},
        {96000, 0.0f, {36.0f}, 20, 0.0f, 0.0f},
        {96000, 1.0f, {-36.0f}, 5, 0.0f, 0.0f},
        {96000, 0.0f, {-24.0f, 0.0f}, 5, 12.0f, 0.0f},
        {96000, 0.0f, {36.0f}, 5, -7.0f, 0.0f},
        {96000, 0.0f, {0.0f}, 5, 36.0f, 0.0f},
        {96000, 1.0f, {36.0f}, 5, 24.0f, 0.0f},
        {96000, 0.0f, {12.0f}, 5, 1.0f, 0.0f},
    };
    for (auto const& c : cases) {
        circle_rig fresh(c.rate);
        fresh.set(c.semitones, c.detune, c.mode);
        fresh.play(1.0);
        circle_rig moved(c.rate);
        moved.set(0.0f, 0.0f, c.mode);
        moved.play(0.5);
        for (int t = 0; t < c.trips; ++t) {
            for (float v : c.visits) {
                moved.set(v, 0.0f, c.mode);
                moved.play(0.2);
            }
            moved.set(c.semitones, c.detune, c.mode);
            moved.play(0.2);
        }
        moved.play(1.0);
        std::ostringstream name;
        name << c.rate << " Hz, mode " << c.mode << ", " << c.semitones << " + " << c.detune << " semitones after "
             << c.trips << " trips";
        EXPECT_EQ(moved.latency(), fresh.latency()) << name.str();
        if (c.semitones == 0.0f && c.detune == 0.0f) {
            EXPECT_EQ(fresh.click(), static_cast<std::ptrdiff_t>(fresh.latency())) << name.str() << ", fresh";
            EXPECT_NEAR(static_cast<double>(moved.click()), moved.latency(), 4.0) << name.str();
        } else {
            double const tolerance = shifted_tolerance(c.rate, qelm::soundtouch_fx::pitch_of(c.semitones, c.detune));
            EXPECT_NEAR(fresh.delay_over(1.0), fresh.latency(), tolerance) << name.str() << ", fresh";
            EXPECT_NEAR(moved.delay_over(1.0), moved.latency(), tolerance) << name.str();
        }
    }
}

TEST(pitch_soundtouch, a_pitch_held_keeps_its_latency_and_its_delay)
{
    // Above +29 semitones the library delivers a little more than it is given (up to 36 frames a second,
    // 9 to 36 at these pitches); the delay still stays at the latency, which is reported once.
    struct case_ {
        std::uint32_t rate;
        float semitones, detune;
    };
    for (auto c : {case_{48000, 36.0f, 0.99f}, case_{48000, 32.0f, 0.0f}, case_{96000, 32.0f, 0.0f},
                   case_{48000, -36.0f, 0.0f}, case_{96000, 7.0f, 0.0f}}) {
        circle_rig held(c.rate);
        held.set(c.semitones, c.detune, 0.0f);
        held.play(1.0);
        int const reports = held.rig.context.reports;
        double const tolerance = shifted_tolerance(c.rate, qelm::soundtouch_fx::pitch_of(c.semitones, c.detune));
        for (int second = 5; second <= 30; second += 5) {
            held.play(4.0);
            EXPECT_NEAR(held.delay_over(1.0), held.latency(), tolerance)
                << c.rate << " Hz, " << c.semitones << " + " << c.detune << " semitones, after " << second << " s";
        }
        EXPECT_EQ(held.rig.context.reports, reports) << c.rate << " Hz, " << c.semitones << " semitones";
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
    EXPECT_EQ(hash, 0x1c93c2df6da4dbc0ull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<49>(runs);
    EXPECT_EQ(edges, 0x4fcde51bfdfcfe8dull) << std::hex << edges;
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
    EXPECT_EQ(hash.value, 0x11d1c64cae39f783ull) << std::hex << hash.value;
}

} // namespace
