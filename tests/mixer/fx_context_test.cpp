// The random seed the processor's context gives its channels' effects: one instance's seeds are the
// same at every activation, and two instances, or two channels of one, are seeded apart. Every effect
// that draws random numbers draws them from its own generators, seeded in its reset from that seed: it
// draws the same after each reset in one place and other numbers in another.

#include "mixer/effect_types.h"
#include "mixer/fx_context.h"
#include "support/bare_processor.h"
#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace p = qelm::parameters;
using qelm::sulvetra_fx_context;

constexpr std::uint32_t rate = 48000;

TEST(fx_context, each_channel_of_each_instance_has_a_seed_of_its_own_kept_over_activations)
{
    sulvetra_fx_context first, second;
    EXPECT_EQ(second.instance_number, first.instance_number + 1) << "counted as they are made";

    std::set<std::uint32_t> seen;
    std::array<std::uint32_t, sulvetra_fx_context::channels> first_seeds{};
    for (auto* context : {&first, &second}) {
        for (std::uint32_t c = 0; c < sulvetra_fx_context::channels; ++c) {
            context->current_channel = c;
            std::uint32_t const seed = context->random_seed();
            EXPECT_TRUE(seen.insert(seed).second) << "instance " << context->instance_number << ", channel " << c;
            EXPECT_EQ(seed, sulvetra_fx_context::random_seed_of(context->instance_number, c));
            if (context == &first)
                first_seeds[c] = seed;
        }
    }

    // An activation prepares the context again: the same instance, the same seeds.
    bare_processor owner;
    first.prepare(owner, rate);
    for (std::uint32_t c = 0; c < sulvetra_fx_context::channels; ++c) {
        first.current_channel = c;
        EXPECT_EQ(first.random_seed(), first_seeds[c]) << c;
    }
    // The seed depends on nothing but the instance's number and the channel: the first instance of
    // every process seeds alike.
    EXPECT_EQ(sulvetra_fx_context::random_seed_of(0, 3), sulvetra_fx_context::random_seed_of(0, 3));
    EXPECT_NE(sulvetra_fx_context::random_seed_of(0, 3), sulvetra_fx_context::random_seed_of(1, 3));
    EXPECT_NE(sulvetra_fx_context::random_seed_of(0, 3), sulvetra_fx_context::random_seed_of(0, 4));
}

using dynamics_kit::setting;
using dynamics_kit::to;

using stereo = std::array<delay_kit::wave, 2>;

// An effect of type `Type` made and reset in `context` for `channel` as the effect host makes it, then
// fed stereo noise; `resets` resets and hand-overs in all, each followed by the same noise. The output
// after each.
template <int Type>
std::vector<stereo> played(sulvetra_fx_context& context, std::uint32_t channel, std::span<setting const> settings,
                           int resets)
{
    constexpr std::size_t frames = 4096, block = 128;
    juce::ScopedNoDenormals flushed;
    context.sample_rate = rate;
    context.max_block_samples = sulvetra_fx_context::max_block;
    context.current_channel = channel;
    delay_kit::parameter_bank bank;
    bank.set_all(settings);
    auto const in_l = delay_kit::seeded_noise(frames, 31), in_r = delay_kit::seeded_noise(frames, 32);
    auto fx = std::make_unique<qelm::effect_class_t<Type>>();
    std::vector<stereo> outputs;
    for (int r = 0; r < resets; ++r) {
        fx->reset(context);
        stereo out{delay_kit::wave(frames), delay_kit::wave(frames)};
        std::vector<float> spare(block);
        for (std::size_t at = 0; at < frames; at += block) {
            // Channel 1's settings, whichever channel the context serves.
            qelm::effect_delivery<Type>::deliver(*fx, bank.params(), 0, context);
            float* outs[8] = {out[0].data() + at, out[1].data() + at, spare.data(), spare.data(),
                              spare.data(),       spare.data(),       spare.data(), spare.data()};
            float const* ins[2] = {in_l.data() + at, in_r.data() + at};
            fx->process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), block);
        }
        outputs.push_back(std::move(out));
    }
    return outputs;
}

using play_type = std::vector<stereo> (*)(sulvetra_fx_context&, std::uint32_t, std::span<setting const>, int);

struct drawing_type {
    int type;
    std::string label; // what it draws
    play_type play;
    std::vector<setting> settings;
};

void PrintTo(drawing_type const& c, std::ostream* os)
{
    *os << "type " << c.type << ", " << c.label;
}

std::vector<drawing_type> drawing_types()
{
    return {
        {2, "hiss", &played<2>, {to<p::bbd_echo_hiss>(1.0f)}},
        {5, "modulation phases", &played<5>, {}},
        {7, "wobble and noise", &played<7>, {}},
        {18, "offsets", &played<18>, {}},
        {20, "noise floor", &played<20>, {}},
        {22, "analog jitter, dither and noise", &played<22>, {to<p::luftikus_mode>(2.0f)}},
        {29, "phases", &played<29>, {}},
        {32, "tank noise", &played<32>, {to<p::df_plate_algorithm>(2.0f)}},
        {33, "late noise", &played<33>, {}},
        {34, "modulation and dither", &played<34>, {}},
        {40, "dither", &played<40>, {}},
    };
}

class drawing_effect : public testing::TestWithParam<drawing_type> {};

TEST_P(drawing_effect, draws_the_same_after_every_reset_and_apart_in_another_channel_or_instance)
{
    auto const& c = GetParam();
    sulvetra_fx_context instance, other;
    auto const here = c.play(instance, 2, c.settings, 2);
    EXPECT_TRUE(here[1] == here[0]) << "a second reset draws as the first";
    EXPECT_FALSE(c.play(instance, 3, c.settings, 1)[0] == here[0]) << "another channel";
    EXPECT_FALSE(c.play(other, 2, c.settings, 1)[0] == here[0]) << "another instance";
    EXPECT_TRUE(c.play(instance, 2, c.settings, 1)[0] == here[0]) << "a new effect in the same place";
}

INSTANTIATE_TEST_SUITE_P(every_drawing_type, drawing_effect, testing::ValuesIn(drawing_types()), [](auto const& info) {
    std::string name = "type_" + std::to_string(info.param.type) + "_";
    for (char ch : info.param.label)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

} // namespace
