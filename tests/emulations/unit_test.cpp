// The emulation unit as the effect host drives it: its state after a reset, the hand-over of each unit's
// 18 families, the setters' laws, and the delayed takeover (requests 3 over 2 over 1 behind one fade).

#include "emulations/emulation_effects.h"
#include "emulations/redidede_emu.h"

#include "emulations/unit_rig.h"
#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <boost/mp11/algorithm.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using qelm::sarvek::device;
using qelm::sarvek::mfx_unit;
using qelm::sarvek::mv1_unit;
using qelm::sarvek::mv2_unit;
using unit_rig::rig;
using rate_context = dynamics_kit::test_context;

// Pairs an effect type number with its unit class and its family list. 54 and 55 are matched by
// name and any other number falls through to the mfx list, so a further type added to unit_types
// needs its own branch here if its families differ.
template <int Type>
struct effect_of_type {
    static constexpr int type = Type;
    using unit = qelm::effect_class_t<Type>;
    using families = std::conditional_t<Type == 54, qelm::detail::mv1_family_list,
                                        std::conditional_t<Type == 55, qelm::detail::mv2_family_list,
                                                           qelm::detail::mfx_family_list>>;
};

// The constructor resets the unit at 48 kHz, so a test body starts with request 3 waiting and its
// fade running. Tests about a settled unit must call run_out_the_fade() and then commit() first.
template <class T>
struct every_unit : testing::Test {
    using unit = typename T::unit;
    using families = typename T::families;
    static constexpr device which = unit::unit;

    dynamics_kit::parameter_bank bank;
    rate_context context{48000};
    std::unique_ptr<unit> fx = std::make_unique<unit>();

    every_unit() { fx->reset(context); }
    // Reads the same bank with the same index 3 that set() writes with; the two must agree for a
    // value set by a test to arrive.
    void deliver() { qelm::effect_delivery<T::type>::deliver(*fx, bank.params(), 3, context); }
    template <std::size_t I>
    void set(float value)
    {
        bank.set<boost::mp11::mp_at_c<families, I>>(value, 3);
    }
    // Runs host samples of silence in blocks of 128 until the fade has ended.
    void run_out_the_fade()
    {
        // 7200 samples of fade take 57 blocks of 128, the last of them only a quarter inside the
        // fade. The loop tests for exactly zero, so process() has to stop the count there and not
        // let it wrap.
        std::array<float, 128> zeros{}, left{}, right{};
        float const* ins[2] = {zeros.data(), zeros.data()};
        float* outs[2] = {left.data(), right.data()};
        while (fx->fade_remaining != 0)
            fx->process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 128);
    }
    // A call with no samples is enough to take over a waiting request once the fade is over. It
    // has to follow run_out_the_fade(), because the call in which the fade ends takes nothing
    // over.
    void commit() { fx->process({}, {}, 0); }
};

using unit_types = testing::Types<effect_of_type<54>, effect_of_type<55>, effect_of_type<56>>;
TYPED_TEST_SUITE(every_unit, unit_types);

TYPED_TEST(every_unit, is_the_slot_class_of_its_type)
{
    static_assert(std::is_same_v<qelm::effect_class_t<54>, mv1_unit>);
    static_assert(std::is_same_v<qelm::effect_class_t<55>, mv2_unit>);
    static_assert(std::is_same_v<qelm::effect_class_t<56>, mfx_unit>);
    static_assert(!qelm::is_placeholder<typename TestFixture::unit>);
    static_assert(alignof(typename TestFixture::unit) == 16);
    EXPECT_FLOAT_EQ(this->fx->fade_time, 0.15f);
}

TYPED_TEST(every_unit, a_reset_returns_every_default_and_starts_the_fade_of_a_preparation)
{
    auto& fx = *this->fx;
    EXPECT_EQ(fx.pending_change, 3u);
    // 0.15 s at 48000 Hz is 7200 samples.
    EXPECT_EQ(fx.fade_remaining, 7200u);
    // The factor is the 7200th root of 1e-5, so multiplying by it once per sample brings the gain
    // from 1 down to -100 dB just as the fade ends.
    EXPECT_FLOAT_EQ(fx.fade_factor, 0.99840224f);
    EXPECT_EQ(fx.fade_gain, 1.0f);
    // The setters below show the order of the lanes: wet, dry and stereo here, and size,
    // modulation depth and predelay in run_smoother. 32768 is a size of 100 %.
    EXPECT_EQ(fx.mix_smoother.value, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(fx.run_smoother.value, (std::array<float, 4>{32768.0f, 0.0f, 0.0f, 0.0f}));
    // Value and target agree after a reset, so nothing glides away from the defaults.
    EXPECT_EQ(fx.mix_smoother.target, fx.mix_smoother.value);
    EXPECT_EQ(fx.run_smoother.target, fx.run_smoother.value);
    // A one-pole smoother with its corner at 10 Hz, about 0.99869 at this rate.
    EXPECT_FLOAT_EQ(fx.mix_smoother.coeff, std::exp(-2.0f * std::numbers::pi_v<float> * 10.0f / 48000.0f));
    EXPECT_EQ(fx.clock, 3);
    EXPECT_EQ(fx.device_rate, TestFixture::which == device::mv2 ? 31500u : 23400u);
    EXPECT_EQ(fx.mod_rate, 50.0f);
    EXPECT_EQ(fx.mod_depth, 0.0f);
    EXPECT_EQ(fx.in_gain, 1.0f);
    EXPECT_EQ(fx.dyn_threshold_gain, 1.0f);
    EXPECT_EQ(fx.program, 0);
    // 1 << 30 is a quarter of the 32-bit range, so the second and fourth phases start a quarter
    // turn ahead of the first and third.
    EXPECT_EQ(fx.lfo_phases, (std::array<std::uint32_t, 4>{0, 1u << 30, 0, 1u << 30}));
    // The increments of a new unit stand still until an LFO setter runs at a known device period.
    EXPECT_EQ(fx.lfo_increments, (std::array<std::uint32_t, 4>{}));

    // At 44.1 kHz the fade lasts 6615 samples.
    rate_context cd(44100);
    // Cleared by hand so that the second reset meets no running fade and counts a new one at the
    // new rate: 0.15 * 44100 = 6615.
    fx.fade_remaining = 0;
    fx.reset(cd);
    EXPECT_EQ(fx.fade_remaining, 6615u);
    EXPECT_FLOAT_EQ(fx.fade_factor, 0.998261094f);
    EXPECT_NEAR(std::pow(static_cast<double>(fx.fade_factor), 6615.0), 1e-5, 1e-9);
}

TYPED_TEST(every_unit, delivered_defaults_start_nothing)
{
    // The reset in the constructor has left request 3 and a fade behind. Both must be gone first,
    // or the zeros expected below could not show that the delivery itself starts nothing.
    this->run_out_the_fade();
    this->commit();
    auto& fx = *this->fx;
    ASSERT_EQ(fx.pending_change, 0u);
    // Every plain member; the resampler and the memory hold pointers that a copy would alias.
    auto snapshot = [&] {
        // make_tuple copies the values. With references, as std::tie would give, the comparison at
        // the end would hold the unit against itself.
        return std::make_tuple(fx.lf_coeff, fx.lf_boost, fx.hf_coeff, fx.hf_boost, fx.detector_coeff, fx.dyn_gain_coeff,
                               fx.dyn_threshold_gain, fx.mod_depth, fx.mix_smoother.target, fx.run_smoother.target,
                               fx.in_gain_pending, fx.program_pending, fx.modtype_pending, fx.mode_pending, fx.clock,
                               fx.aa, fx.clipper_type, fx.lfo_increments);
    };
    auto const was = snapshot();
    this->deliver();
    this->deliver();
    EXPECT_EQ(fx.pending_change, 0u);
    EXPECT_EQ(fx.fade_remaining, 0u);
    // Tuple equality compares the floats exactly, so even a coefficient recomputed to slightly
    // different bits counts as a change.
    EXPECT_TRUE(snapshot() == was);
}

TYPED_TEST(every_unit, each_family_reaches_its_setter)
{
    // The base class depends on the type parameter, so the template keyword is needed for the
    // compiler to read the angle bracket as a template argument list.
    this->template set<0>(7.0f);       // algorithm
    this->template set<1>(50.0f);      // size
    this->template set<2>(-6.0f);      // dry
    this->template set<3>(-20.0f);     // wet
    this->template set<4>(250.0f);     // predelay
    this->template set<5>(9.0f);       // modtype
    this->template set<6>(25.0f);      // mod_rate
    this->template set<7>(50.0f);      // mod_amount
    this->template set<8>(5.0f);       // clock
    this->template set<9>(-40.0f);     // stereo
    this->template set<10>(50.0f);     // lf
    this->template set<11>(150.0f);    // hf
    this->template set<12>(-20.0f);    // dyn_threshold
    this->template set<13>(-30.0f);    // dyn_speed
    this->template set<14>(12.0f);     // in_peak_level
    this->template set<15>(1.0f);      // in_clipper_type
    this->template set<16>(6.0f);      // mode
    this->template set<17>(2.0f);      // aa
    // Delivered while the fade of the reset still runs. Program, modtype, mode and input gain
    // therefore show up in their _pending members below, while the other settings are stored or
    // become smoother targets at once.
    this->deliver();
    auto& fx = *this->fx;
    EXPECT_EQ(fx.program_pending, 7);
    EXPECT_FLOAT_EQ(fx.run_smoother.target[0], 16384.0f);
    EXPECT_FLOAT_EQ(fx.mix_smoother.target[1], std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_FLOAT_EQ(fx.mix_smoother.target[0], 0.1f);
    EXPECT_EQ(fx.run_smoother.target[2], 250.0f);
    EXPECT_EQ(fx.modtype_pending, 9);
    EXPECT_EQ(fx.mod_rate, 25.0f);
    // Half the amount gives an eighth of the full depth: 65536 * 0.5^3 = 8192.
    EXPECT_EQ(fx.mod_depth, 8192.0f);
    EXPECT_EQ(fx.run_smoother.target[1], 8192.0f);
    EXPECT_EQ(fx.clock, 5);
    EXPECT_FLOAT_EQ(fx.mix_smoother.target[2], -0.4f);
    EXPECT_EQ(fx.lf, 50.0f);
    // The boosts are stored as gain minus one: -20 dB is a gain of 0.1, hence -0.9. A flat shelf
    // is 0.
    EXPECT_NEAR(fx.lf_boost, -0.9f, 1e-6f);
    EXPECT_EQ(fx.hf, 150.0f);
    EXPECT_NEAR(fx.hf_boost, std::pow(10.0f, 16.5f / 20.0f) - 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(fx.dyn_threshold_gain, 0.1f);
    EXPECT_EQ(fx.dyn_speed, -30.0f);
    EXPECT_FLOAT_EQ(fx.in_gain_pending, std::pow(10.0f, 12.0f / 20.0f));
    EXPECT_EQ(fx.clipper_type, 1);
    EXPECT_EQ(fx.mode_pending, 6);
    EXPECT_EQ(fx.aa, 2);
    EXPECT_EQ(fx.pending_change, 3u);

    // All of it is taken over together when the one fade has ended.
    this->run_out_the_fade();
    this->commit();
    EXPECT_EQ(fx.program, 7);
    EXPECT_EQ(fx.modtype, 9);
    EXPECT_EQ(fx.mode, 6);
    EXPECT_FLOAT_EQ(fx.in_gain, std::pow(10.0f, 12.0f / 20.0f));
    // Clock 5 runs each device at twice the rate of the default clock 3: 31500 becomes 63000 and
    // 23400 becomes 46800.
    EXPECT_EQ(fx.device_rate, TestFixture::which == device::mv2 ? 63000u : 46800u);
    EXPECT_EQ(fx.delay_memory.index(), 1u);
    EXPECT_TRUE(std::get<1>(fx.allpass_state).empty()) << "modtype 9 interpolates without allpass state";
}

TYPED_TEST(every_unit, future_choice_clocks_are_kept_as_delivered_and_prepared_as_1x)
{
    this->run_out_the_fade();
    this->commit();
    auto& fx = *this->fx;
    for (int clock : {6, 15}) {
        this->template set<8>(static_cast<float>(clock));
        this->deliver();
        // The index is stored unchanged although the rate is taken from entry 3. If 3 were stored
        // instead, the next delivery of 6 would differ from it and request a new fade, and so
        // would the one after that.
        EXPECT_EQ(fx.clock, clock);
        this->run_out_the_fade();
        this->commit();
        EXPECT_EQ(fx.device_rate, qelm::sarvek::unit_traits<TestFixture::which>::clock_rates[3]);
        // Delivered again, the stored index compares equal: no new request.
        this->deliver();
        EXPECT_EQ(fx.pending_change, 0u) << clock;
        EXPECT_EQ(fx.fade_remaining, 0u) << clock;
    }
}

TEST(emulation_requests, an_algorithm_change_while_a_clock_change_waits_is_taken_over_with_it)
{
    rig<device::mv1> r;
    auto& u = r.unit();
    u.set_clock(0);
    ASSERT_EQ(u.pending_change, 3u);
    std::uint32_t const fade = u.fade_remaining;
    ASSERT_EQ(fade, 7200u);

    std::array<float, 100> zeros{}, left{}, right{};
    float const* ins[2] = {zeros.data(), zeros.data()};
    float* outs[2] = {left.data(), right.data()};
    // A partial run of the fade, 7200 down to 7100, so that a restart by the next setter would be
    // visible in the count.
    u.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 100);
    u.set_algorithm(12);
    EXPECT_EQ(u.pending_change, 3u) << "request 2 never lowers a waiting 3";
    EXPECT_EQ(u.fade_remaining, fade - 100) << "a running fade is not restarted";
    u.set_in_peak_level(6.0f);
    EXPECT_EQ(u.pending_change, 3u);
    EXPECT_EQ(u.program, 0);
    EXPECT_EQ(u.device_rate, 23400u);

    // The remaining 7100 samples take 71 calls, and the fade ends exactly at the end of a block.
    // The next call is the first to find no fade left, and it takes over clock, program and input
    // level together.
    while (u.fade_remaining != 0)
        u.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 100);
    EXPECT_EQ(u.device_rate, 23400u) << "nothing is taken over in the call the fade ends in";
    u.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 100);
    EXPECT_EQ(u.device_rate, 8400u);
    EXPECT_EQ(u.program, 12);
    EXPECT_FLOAT_EQ(u.in_gain, std::pow(10.0f, 6.0f / 20.0f));
    EXPECT_EQ(u.pending_change, 0u);
}

TEST(emulation_requests, requests_rise_three_over_two_over_one)
{
    struct case_ {
        char const* what;
        std::vector<int> steps; // 1 in_peak_level, 2 algorithm, 3 mode
        std::uint32_t request;
    };
    case_ const cases[] = {
        {"input level alone", {1}, 1},
        {"input level, then a program", {1, 2}, 2},
        {"a program, then the input level", {2, 1}, 2},
        {"a mode, then a program and the input level", {3, 2, 1}, 3},
        {"a program, then a mode", {2, 3}, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case, since a request stays until it is taken over. The first case
        // also relies on the rig handing over a unit with no request waiting: it expects 1, not a
        // leftover 3.
        rig<device::mfx> r;
        float level = 1.0f;
        for (int step : c.steps) {
            if (step == 1)
                r->set_in_peak_level(level += 1.0f);
            else if (step == 2)
                r->set_algorithm(5);
            else
                r->set_mode(2);
        }
        EXPECT_EQ(r->pending_change, c.request);
    }
}

TEST(emulation_requests, an_input_level_change_clears_only_the_memories)
{
    rig<device::mv2> r;
    r.modtype(3).mode(2);
    auto& u = r.unit();
    r.run(std::vector<float>(500, 0.3f));
    u.set_in_peak_level(-6.0f);
    ASSERT_EQ(u.pending_change, 1u);
    u.fade_remaining = 0; // the fade has ended

    // Both are views into the unit's memory, not copies: the words written through them below are
    // the ones the unit must zero, and the checks afterwards read them through the same views. The
    // takeover of request 1 has to leave that memory in place for this to work.
    auto ints = r.words16();
    auto allpass = std::get<0>(u.allpass_state);
    ASSERT_EQ(allpass.size(), 128u);
    std::fill(ints.begin(), ints.end(), std::int16_t{-7});
    std::fill(allpass.begin(), allpass.end(), std::int16_t{9});
    // Four different marks. They survive only if the takeover neither resets the phases nor
    // exchanges them, and the call with no samples does not advance them.
    u.lfo_phases = {1, 2, 3, 4};
    std::uint32_t const write_pos = u.write_pos;
    auto const ring = u.predelay_ring;
    float const dc = u.dc_state;
    unsigned const queued = u.resampler.queued_frames();

    u.process({}, {}, 0);
    EXPECT_EQ(u.pending_change, 0u);
    EXPECT_TRUE(std::all_of(ints.begin(), ints.end(), [](std::int16_t w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(allpass.begin(), allpass.end(), [](std::int16_t w) { return w == 0; }));
    EXPECT_EQ(u.write_pos, write_pos);
    EXPECT_EQ(u.lfo_phases, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(u.predelay_ring.write_index, ring.write_index);
    EXPECT_EQ(u.predelay_ring.data, ring.data);
    EXPECT_EQ(u.dc_state, dc);
    EXPECT_EQ(u.resampler.queued_frames(), queued);
    EXPECT_FLOAT_EQ(u.in_gain, 0.5011872f);

    // A program change clears the positions too.
    u.set_algorithm(40);
    u.fade_remaining = 0;
    u.process({}, {}, 0);
    EXPECT_EQ(u.write_pos, 0u);
    EXPECT_EQ(u.predelay_ring.write_index, ring.write_index);
}

TEST(emulation_requests, a_request_without_a_fade_is_taken_over_by_an_empty_call)
{
    rig<device::mv1> r;
    auto& u = r.unit();
    // Set before the setter runs, because the setter is what starts the fade. With no time to
    // fade, the count and the factor are both 0, yet the program still waits for the next
    // process() call.
    u.fade_time = 0.0f;
    u.set_algorithm(3);
    EXPECT_EQ(u.fade_remaining, 0u);
    EXPECT_EQ(u.fade_factor, 0.0f);
    EXPECT_EQ(u.pending_change, 2u);
    u.process({}, {}, 0);
    EXPECT_EQ(u.program, 3);
    EXPECT_EQ(u.pending_change, 0u);
}

TEST(emulation_reset, the_detector_starts_from_zero_as_a_new_units_does)
{
    // Whatever level a detector held, finite or not, a reset takes it back to where a new unit's starts.
    rate_context context;
    struct case_ {
        float ms, gain;
    };
    // Not-a-number and infinity are here because a recursive detector cannot decay out of them,
    // and multiplying them by zero gives not-a-number again. The reset has to assign the zeros.
    case_ const cases[] = {{0.25f, 0.5f},
                           {std::numeric_limits<float>::quiet_NaN(), 0.5f},
                           {std::numeric_limits<float>::infinity(), 0.0f},
                           {0.25f, std::numeric_limits<float>::quiet_NaN()}};
    for (auto const& c : cases) {
        auto u = std::make_unique<mv1_unit>();
        u->reset(context);
        u->detector_ms = c.ms;
        u->dyn_gain = c.gain;
        u->reset(context);
        EXPECT_EQ(u->detector_ms, 0.0f) << c.ms << ", " << c.gain;
        EXPECT_EQ(u->dyn_gain, 0.0f) << c.ms << ", " << c.gain;
    }
}

TEST(emulation_setters, laws_of_the_converted_settings)
{
    rig<device::mv1> r;
    auto& u = r.unit();
    struct depth_case {
        float amount, depth;
    };
    // The depth follows the cube of the amount: 65536 * (amount / 100)^3.
    for (auto const& c : {depth_case{100.0f, 65536.0f}, depth_case{50.0f, 8192.0f}, depth_case{0.0f, 0.0f}}) {
        u.set_mod_amount(c.amount);
        EXPECT_EQ(u.mod_depth, c.depth) << c.amount;
        EXPECT_EQ(u.run_smoother.target[1], c.depth) << c.amount;
    }
    // The size is linear, 32768 per 100 %.
    for (auto [percent, size] : {std::pair{100.0f, 32768.0f}, {200.0f, 65536.0f}, {25.0f, 8192.0f}}) {
        u.set_size(percent);
        EXPECT_EQ(u.run_smoother.target[0], size) << percent;
    }

    // The dry path: -120 dB stops it at once, anything above glides.
    u.set_dry(-119.99f);
    EXPECT_NEAR(u.mix_smoother.target[1], 1.00115e-6f, 1e-10f); // 10^(-5.9995)
    EXPECT_EQ(u.mix_smoother.value[1], 1.0f);
    u.set_dry(-120.0f);
    EXPECT_EQ(u.mix_smoother.target[1], 0.0f);
    EXPECT_EQ(u.mix_smoother.value[1], 0.0f);
    u.set_wet(-70.0f);
    EXPECT_NEAR(u.mix_smoother.target[0], 3.1622776e-4f, 1e-9f);

    // Shelf splits and boosts: (hf, split Hz, boost dB).
    struct shelf_case {
        float hf;
        double split;
        double boost_db;
    };
    // Above 100, with d = hf / 100 - 1, the split is 2500 - 2000 d^2 Hz: hf 150 gives d = 0.5 and
    // 2000 Hz. The boosts at 100.1 and 150 lie on 33 d dB, but hf 200 gives 20 dB, not 33. At 50
    // and 100 the split stays at 375 Hz.
    shelf_case const shelves[] = {{100.0f, 375.0, 0.0}, {100.1f, 2500.0 - 2000.0 * 1e-6, 0.033}, {150.0f, 2000.0, 16.5},
                                  {200.0f, 500.0, 20.0}, {50.0f, 375.0, -20.0}};
    for (auto const& c : shelves) {
        u.set_hf(c.hf);
        // For 375 Hz the argument is 0.04909 rad, the tangent 0.04913 and the coefficient 0.04913
        // / 1.04913 = 0.04683.
        double const t = std::tan(2.0 * std::numbers::pi * c.split / 48000.0);
        EXPECT_NEAR(u.hf_coeff, t / (1.0 + t), 2e-6) << c.hf;
        EXPECT_NEAR(20.0 * std::log10(1.0 + u.hf_boost), c.boost_db, 2e-3) << c.hf;
    }
    u.set_lf(0.0f);
    EXPECT_NEAR(u.lf_boost, -0.99f, 1e-6f);

    // Detector poles: time constants 0.6 q + 0.0001 s and 0.0251 - 0.025 q s, q = (speed / 100)^2.
    for (float speed : {-100.0f, -30.0f, 50.0f, 100.0f}) {
        u.set_dyn_speed(speed);
        double const q = speed * speed * 1e-4;
        EXPECT_NEAR(u.detector_coeff, std::exp(-1.0 / 48000.0 / (0.6 * q + 0.0001)), 1e-6) << speed;
        EXPECT_NEAR(u.dyn_gain_coeff, std::exp(-1.0 / 48000.0 / (0.0251 - 0.025 * q)), 1e-6) << speed;
    }

    // A modulation type waits for the takeover; its request prepares anew.
    u.set_modtype(12);
    EXPECT_EQ(u.modtype_pending, 12);
    EXPECT_EQ(u.modtype, 0);
    EXPECT_EQ(u.pending_change, 3u);
}

TEST(emulation_setters, each_clipper_keeps_its_own_memory_and_choosing_one_zeroes_it)
{
    rig<device::mv1> r;
    auto& u = r.unit();
    // Type 0 works with the soft state and type 1 with the hard one. Nonzero marks in both show
    // which of them a choice clears.
    u.soft_clip_state = {0.5f, 1.2f};
    u.hard_clip_state = {0.25f, 0.03f};
    u.set_in_clipper_type(1);
    EXPECT_EQ(u.hard_clip_state, (std::array<float, 2>{}));
    EXPECT_EQ(u.soft_clip_state, (std::array<float, 2>{0.5f, 1.2f}));
    // Filled again because the choice above has just zeroed it; the repeated choice must now leave
    // it alone.
    u.hard_clip_state = {0.25f, 0.03f};
    u.set_in_clipper_type(1); // unchanged: nothing zeroed
    EXPECT_EQ(u.hard_clip_state, (std::array<float, 2>{0.25f, 0.03f}));
    u.set_in_clipper_type(0);
    EXPECT_EQ(u.soft_clip_state, (std::array<float, 2>{}));
    EXPECT_EQ(u.hard_clip_state, (std::array<float, 2>{0.25f, 0.03f}));
}

TEST(emulation_setters, shelves_stay_stable_at_any_host_rate)
{
    // Below 1700 Hz (lf), 1500 Hz (hf up to 100) and 10000 Hz (hf above 100) the tangent's argument would
    // pass pi/2; held at 1.5 rad, every split stays a stable one-pole. From 10472 Hz up nothing changes.
    for (std::uint32_t rate : {1234u, 8000u, 10473u, 48000u}) {
        for (float hf : {0.0f, 100.0f, 100.1f, 200.0f}) {
            rig<device::mv2> r(rate);
            r->set_hf(hf);
            r->set_lf(30.0f);
            EXPECT_GT(r->hf_coeff, 0.0f) << rate << " Hz, hf " << hf;
            EXPECT_LT(r->hf_coeff, 1.0f) << rate << " Hz, hf " << hf;
            EXPECT_GT(r->lf_coeff, 0.0f) << rate;
            EXPECT_LT(r->lf_coeff, 1.0f) << rate;
            if (rate >= 10473 && hf > 100.0f) {
                float const d = hf * 0.01f - 1.0f;
                // Compared for exact equality below, so this repeats the float arithmetic step by
                // step. Dividing by the rate instead of multiplying by its reciprocal could differ
                // in the last bit.
                float const t = std::tan((15707.964f - 12566.371f * (d * d)) * (1.0f / static_cast<float>(rate)));
                EXPECT_EQ(r->hf_coeff, t / (1.0f + t)) << rate << " Hz, hf " << hf;
            }
        }
    }
}

TYPED_TEST(every_unit, a_reset_during_the_fade_of_an_earlier_one_plays_as_a_fresh_preparation)
{
    // A host prepares again while the fade of its last preparation is still under way: the unit must
    // play as one prepared only once. Both units first run out their first fade in silence.
    using unit = typename TestFixture::unit;
    // Delivers the parameters before each block, as a host does. The input length must be a
    // multiple of 128, or the last block would run past the vectors; 48000, 1280 and 12800 all
    // are.
    auto const play = [&](unit& fx, std::vector<float> const& in, std::vector<float>& left, std::vector<float>& right) {
        left.assign(in.size(), 0.0f);
        right.assign(in.size(), 0.0f);
        for (std::size_t at = 0; at < in.size(); at += 128) {
            qelm::effect_delivery<TypeParam::type>::deliver(fx, this->bank.params(), 3, this->context);
            float const* ins[2] = {in.data() + at, in.data() + at};
            float* outs[2] = {left.data() + at, right.data() + at};
            fx.process(qelm::xspan<float*>(outs, 2), qelm::xspan<float const*>(ins, 2), 128);
        }
    };
    // 12800 samples outlast the 7200 of the fade, so the comparison covers the fade, the takeover
    // and 5600 samples of playing after it.
    std::vector<float> noise(128 * 100);
    std::uint32_t seed = 11u;
    for (float& x : noise) {
        // A fixed seed and wrapping unsigned arithmetic give the same noise in each run. The top
        // 24 bits convert to float exactly and are scaled to the range from -0.5 up to just below
        // 0.5.
        seed = seed * 1664525u + 1013904223u;
        x = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    // One second of silence, well past the 0.15 s fade, so both units have taken over their first
    // preparation.
    std::vector<float> const settle(48000, 0.0f);
    std::vector<float> l, r, want_l, want_r;
    auto again = std::make_unique<unit>();
    again->reset(this->context);
    play(*again, settle, l, r);
    again->reset(this->context);
    // Ten blocks of noise stop at 1280 of 7200 samples, so the next reset comes in mid-fade with
    // signal in the unit. Anything that reset leaves behind would show in the comparison.
    play(*again, std::vector<float>(noise.begin(), noise.begin() + 1280), l, r);
    again->reset(this->context);
    auto only = std::make_unique<unit>();
    only->reset(this->context);
    play(*only, settle, l, r);
    only->reset(this->context);

    play(*again, noise, l, r);
    play(*only, noise, want_l, want_r);
    // The outputs must match bit for bit. Comparing inside EXPECT_TRUE keeps a failure from
    // printing thousands of samples.
    EXPECT_TRUE(l == want_l && r == want_r);
}

} // namespace
