// The block mixer driven through the processor: routes, sends, groups, skipped channels, alignment,
// block sizes and the host buffers a host may hand over.

#include "effects/eq/linphase_iir_crossover.h"
#include "effects/eq/lr_crossover.h"
#include "effects/eq/wonky_crossover.h"
#include "effects/conversions.h"
#include "plugin/processor.h"
#include "support/crossover_kit.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qelm;

constexpr double rate = 48000.0;
constexpr int host_channels = 16;

struct setting {
    char const* id;
    float value;
};
using settings = std::vector<setting>;

// Effect types that pass their input through unchanged and without latency, lowest first: through
// them the mixer's own arithmetic shows unchanged. These are the placeholders still left and, after
// them, the three hardware-unit emulations on a "future choice" program (which runs nothing, so that
// the unit's output is its dry input at 0 dB) once the fade that follows their creation or a
// preparation has ended: `through_settled` silence first. The crossovers are kept apart, since their
// bands change the routing; a test that needs more types than remain is skipped.
struct type_list {
    std::array<int, effect_type_count> types{};
    int count = 0;
};

constexpr std::array<int, 3> emulation_types = {54, 55, 56};

constexpr bool is_placeholder_type(int type)
{
    return [&]<int... I>(std::integer_sequence<int, I...>) {
        return ((type == I + 1 && is_placeholder<effect_class_t<I + 1>>) || ...);
    }(std::make_integer_sequence<int, effect_type_count>{});
}

template <int... I>
constexpr type_list pass_through_types_of(std::integer_sequence<int, I...>)
{
    type_list list;
    auto add = [&](int type, bool placeholder) {
        bool const crossover = type >= 42 && type <= 44;
        if (placeholder && !crossover)
            list.types[static_cast<std::size_t>(list.count++)] = type;
    };
    (add(I + 1, is_placeholder<effect_class_t<I + 1>>), ...);
    for (int type : emulation_types)
        if (!is_placeholder_type(type))
            list.types[static_cast<std::size_t>(list.count++)] = type;
    return list;
}

constexpr type_list plain_placeholders = pass_through_types_of(std::make_integer_sequence<int, effect_type_count>{});

// The k-th pass-through type, as a parameter value.
float placeholder(int k)
{
    return static_cast<float>(plain_placeholders.types[static_cast<std::size_t>(k)]);
}

#define SKIP_UNLESS_PLACEHOLDERS(n)                                                                          \
    if (plain_placeholders.count < (n))                                                                      \
    GTEST_SKIP() << "fewer than " << (n) << " effect types pass their input through"

// Host samples of silence after which every emulation unit has taken its "future choice" program over:
// its 0.15 s fade at 48 kHz (7200 samples) and the start of the next block.
constexpr int through_settled = 8192;

// Silence in blocks of `block` until the emulation units run their "future choice" programs.
void settle_in_silence(juce::AudioProcessor& p, int channels, int block)
{
    juce::AudioBuffer<float> silence(channels, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < through_settled; done += block) {
        silence.clear();
        p.processBlock(silence, midi);
    }
}

std::unique_ptr<processor> make_processor()
{
    return std::unique_ptr<processor>(static_cast<processor*>(createPluginFilter()));
}

void set_plain(processor& p, char const* id, float value)
{
    auto* parameter = p.get_parameter_state().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A program first (the processor starts from program 0), every emulation unit's program on a "future
// choice" (see `plain_placeholders`), then the settings in order.
std::unique_ptr<processor> configured(int program, settings const& list)
{
    auto p = make_processor();
    p->setCurrentProgram(program);
    for (int c = 1; c <= processor::channels; ++c)
        for (char const* family : {"redidede_algorithm_0", "redidede2_algorithm_0", "revorur_algorithm_0"})
            set_plain(*p, (family + std::to_string(c)).c_str(), 127.0f);
    for (auto const& s : list)
        set_plain(*p, s.id, s.value);
    return p;
}

// Every host channel its own signal: a sine of its own frequency over an offset, so that a wrong
// route, a lost sample or a shifted block all show.
float signal_at(int channel, int i)
{
    double const hz = 97.0 + 61.0 * channel;
    double const offset = 0.05 * (channel % 5) - 0.1;
    return static_cast<float>(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate) + offset);
}

juce::AudioBuffer<float> test_signal(int samples)
{
    juce::AudioBuffer<float> b(host_channels, samples);
    for (int c = 0; c < host_channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample(c, i, signal_at(c, i));
    return b;
}

// Runs `input` through in blocks of `block` (the last one shorter), optionally with an empty block
// before every block, and returns what came out.
juce::AudioBuffer<float> stream(processor& p, juce::AudioBuffer<float> const& input, int block,
                                bool empty_blocks_between = false)
{
    juce::AudioBuffer<float> out(input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> chunk(input.getNumChannels(), block);
    juce::AudioBuffer<float> empty(input.getNumChannels(), 0);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block) {
        int const n = std::min(block, input.getNumSamples() - start);
        chunk.setSize(input.getNumChannels(), n, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            chunk.copyFrom(c, 0, input, c, start, n);
        if (empty_blocks_between)
            p.processBlock(empty, midi);
        p.processBlock(chunk, midi);
        for (int c = 0; c < input.getNumChannels(); ++c)
            out.copyFrom(c, start, chunk, c, 0, n);
    }
    return out;
}

// Constant levels that name their source: bus b carries 2^(b-1)/256 on the left and -2^(b-1)/512 on
// the right, so every sum of distinct buses is a distinct pair of numbers.
float dc_level(int bus, bool right)
{
    float const weight = static_cast<float>(1 << (bus - 1));
    return right ? -weight / 512.0f : weight / 256.0f;
}

float dc_sum(std::vector<int> const& buses, bool right)
{
    float sum = 0.0f;
    for (int b : buses)
        sum += dc_level(b, right);
    return sum;
}

// Settled output of constant inputs: a few blocks, so that every ramp has arrived, then the last one.
juce::AudioBuffer<float> settled_dc_output(processor& p, int block = 256, int blocks = 4)
{
    juce::AudioBuffer<float> buffer(host_channels, block);
    juce::MidiBuffer midi;
    for (int pass = 0; pass < blocks; ++pass) {
        for (int c = 0; c < host_channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), dc_level(c / 2 + 1, c % 2 == 1), block);
        p.processBlock(buffer, midi);
    }
    return buffer;
}

// Sums and the strip's mid/side arithmetic round in single precision.
constexpr float dc_tolerance = 1e-6f;

void expect_buses(juce::AudioBuffer<float> const& out, std::vector<std::vector<int>> const& expected)
{
    for (int bus = 1; bus <= 8; ++bus) {
        auto const& sources = expected[static_cast<std::size_t>(bus - 1)];
        for (int side = 0; side < 2; ++side) {
            int const c = 2 * (bus - 1) + side;
            float const want = dc_sum(sources, side == 1);
            for (int i = 0; i < out.getNumSamples(); ++i) {
                if (std::abs(out.getSample(c, i) - want) > dc_tolerance) {
                    ADD_FAILURE() << "output bus " << bus << (side == 0 ? " left" : " right") << " sample " << i
                                  << ": " << out.getSample(c, i) << ", expected " << want;
                    break;
                }
            }
        }
    }
}

struct route_case {
    char const* what;
    int program;
    std::vector<settings> phases;           // applied one after another, with settled blocks between
    std::vector<std::vector<int>> expected; // per output bus, the input buses it carries
};

void check_routes(std::vector<route_case> const& cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = configured(c.program, {});
        p->prepareToPlay(rate, 256);
        juce::AudioBuffer<float> out;
        for (auto const& phase : c.phases) {
            for (auto const& s : phase)
                set_plain(*p, s.id, s.value);
            out = settled_dc_output(*p, 256, through_settled / 256 + 1);
        }
        expect_buses(out, c.expected);
    }
}

// A fixed setting that exercises the effect path in sub-blocks, both kinds of send ("Mix1 to Mix2" and
// "(Dry - Wet)3 to Mix4"), the strip and a modifier.
settings busy_setting()
{
    return {
        {"fx_type_01", placeholder(0)},
        {"fx_type_03", placeholder(1)},
        {"fx_type_06", placeholder(2)},
        {"mixer_sends", 1.0f + 512.0f},
        {"volume_04", -6.0f},
        {"pan_03", 30.0f},
        {"fx_mix_03", 60.0f},
        {"wet_pan_06", -40.0f},
        {"dry_balance_02", -30.0f},
        {"wet_balance_06", 45.0f},
        {"channel_modifs_07", 8.0f},
        {"global_volume", -1.5f},
    };
}

TEST(mixer, output_stream_does_not_depend_on_the_block_size)
{
    SKIP_UNLESS_PLACEHOLDERS(3);
    constexpr int warm_up = 8192; // silence first, so that every ramp has arrived before the signal
    constexpr int length = 20000;
    auto input = test_signal(warm_up + length);
    for (int c = 0; c < host_channels; ++c)
        input.clear(c, 0, warm_up);

    auto run = [&](int block, bool empty_blocks) {
        auto p = configured(1, busy_setting());
        p->prepareToPlay(rate, block);
        return stream(*p, input, block, empty_blocks);
    };
    auto const reference = run(8192, false);

    // The reference itself is the mix the setting asks for, not silence: bus 1 runs a pass-through at
    // default gains but for the global volume.
    float const global_gain = std::exp(-1.5f * 0.115129255f);
    for (int i = warm_up; i < warm_up + length; i += 97)
        ASSERT_NEAR(reference.getSample(0, i), global_gain * input.getSample(0, i), 1e-6f) << i;
    EXPECT_GT(reference.getRMSLevel(5, warm_up, length), 0.1f) << "channel 3's bus";

    struct case_ {
        int block;
        bool empty_blocks;
    };
    case_ const cases[] = {{1, false}, {32, false}, {100, false}, {128, false}, {1000, false}, {128, true}};
    for (auto const& c : cases) {
        auto const out = run(c.block, c.empty_blocks);
        for (int ch = 0; ch < host_channels; ++ch) {
            for (int i = warm_up; i < warm_up + length; ++i) {
                if (out.getSample(ch, i) != reference.getSample(ch, i)) {
                    ADD_FAILURE() << "block " << c.block << (c.empty_blocks ? " with empty blocks" : "")
                                  << ": channel " << ch << " differs first at sample " << i - warm_up << ": "
                                  << out.getSample(ch, i) << " against " << reference.getSample(ch, i);
                    break;
                }
            }
        }
    }
}

TEST(mixer, skipped_channels_contribute_nothing)
{
    SKIP_UNLESS_PLACEHOLDERS(1);
    check_routes({
        {"a channel without sources feeding bus 1 and 3", 0,
         {{{"fx_type_03", placeholder(0)}, {"out_selection_03", 5.0f}}},
         {{1}, {}, {}, {}, {}, {}, {}, {}}},
        {"a skipped channel sending on to the next", 1,
         {{{"in_selection_02", 0.0f}, {"mixer_sends", 2.0f}}},
         {{1}, {}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"a channel that loses its only source", 1,
         {{{"out_selection_02", 3.0f}}, {{"in_selection_02", 0.0f}}},
         {{1}, {}, {3}, {4}, {5}, {6}, {7}, {8}}},
    });
}

TEST(mixer, dry_minus_wet_send_of_a_placeholder_is_silence)
{
    SKIP_UNLESS_PLACEHOLDERS(1);
    float const fx = placeholder(0);
    constexpr float dry_minus_wet_1_to_2 = 128.0f;
    constexpr float mix_1_to_2 = 1.0f;
    check_routes({
        {"receiver with its own input", 1,
         {{{"fx_type_01", fx}, {"mixer_sends", dry_minus_wet_1_to_2}}},
         {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"receiver with only the send", 1,
         {{{"fx_type_01", fx}, {"mixer_sends", dry_minus_wet_1_to_2}, {"in_selection_02", 0.0f}}},
         {{1}, {}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"both send bits: the dry-minus-wet one wins", 1,
         {{{"fx_type_01", fx}, {"mixer_sends", dry_minus_wet_1_to_2 + mix_1_to_2}}},
         {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"both send bits without an effect: the plain send", 1,
         {{{"mixer_sends", dry_minus_wet_1_to_2 + mix_1_to_2}}},
         {{1}, {1, 2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"effect removed: the plain send takes over", 1,
         {{{"fx_type_01", fx}, {"mixer_sends", dry_minus_wet_1_to_2 + mix_1_to_2}}, {{"fx_type_01", 0.0f}}},
         {{1}, {1, 2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        {"sender without input", 1,
         {{{"fx_type_01", fx}, {"mixer_sends", dry_minus_wet_1_to_2}, {"in_selection_01", 0.0f}}},
         {{}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}},
    });
}

TEST(mixer, groups_follow_the_order_the_channels_run_in)
{
    // Channel 1 hands host bus 1 to group two through bus 5 while channel 2 rebuilds bus 1: group two
    // must still find channel 1's signal on bus 5.
    check_routes({
        {"[x4] x 2, channel 1 to bus 5, channel 2 to bus 1", 0,
         {{{"routing", 1.0f},
           {"out_selection_01", 16.0f},
           {"in_selection_02", 2.0f},
           {"out_selection_02", 1.0f},
           {"in_selection_05", 16.0f},
           {"out_selection_05", 16.0f}}},
         {{}, {}, {}, {}, {1}, {}, {}, {}}},
        {"the same in one group", 0,
         {{{"out_selection_01", 16.0f},
           {"in_selection_02", 2.0f},
           {"out_selection_02", 1.0f},
           {"in_selection_05", 16.0f},
           {"out_selection_05", 16.0f}}},
         {{2}, {}, {}, {}, {1, 5}, {}, {}, {}}},
    });
}

TEST(mixer, mute_and_solo_glide_out_in_the_block_they_arrive_in)
{
    struct case_ {
        char const* id;
        float value;
        std::vector<int> sounding; // buses that keep their input
    };
    case_ const cases[] = {
        {"mute_solo_02", 1.0f, {1, 3, 4, 5, 6, 7, 8}},
        {"mute_solo_07", 2.0f, {7}},
    };
    constexpr int ramp = 12; // a quarter millisecond at 48 kHz
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        auto p = configured(1, {});
        p->prepareToPlay(rate, 256);
        settled_dc_output(*p);
        set_plain(*p, c.id, c.value);
        for (int block = 0; block < 2; ++block) {
            auto const out = settled_dc_output(*p, 256, 1);
            for (int bus = 1; bus <= 8; ++bus) {
                bool const sounds = std::find(c.sounding.begin(), c.sounding.end(), bus) != c.sounding.end();
                float const level = dc_level(bus, false);
                int const left = 2 * (bus - 1);
                if (sounds) {
                    EXPECT_NEAR(out.getSample(left, 0), level, dc_tolerance) << "bus " << bus;
                    EXPECT_NEAR(out.getSample(left, 255), level, dc_tolerance) << "bus " << bus;
                    continue;
                }
                if (block == 0) {
                    float const first = out.getSample(left, 0);
                    EXPECT_GT(first, 0.0f) << "bus " << bus << " glides rather than jumps";
                    EXPECT_LT(first, level) << "bus " << bus << " starts gliding in the block the change arrives in";
                }
                for (int i = block == 0 ? ramp : 0; i < 256; ++i)
                    ASSERT_EQ(out.getSample(left, i), 0.0f) << "block " << block << " bus " << bus << " sample " << i;
            }
        }
    }
}

// Effects report their latency through the context while they are reset or run; the pass-through
// types report none, so the test writes the report the way an effect would.
void report_latency(processor& p, int channel, std::uint32_t samples)
{
    p.context.current_channel = static_cast<std::uint32_t>(channel);
    p.context.set_delay_compensation(samples);
}

// Blocks of silence until the latency the reports ask for is in force: the lines it needs longer come
// from the room worker, a few blocks later. Whether it came within ten seconds.
bool run_until_latency_in_force(processor& p, int block, std::uint32_t latency)
{
    juce::AudioBuffer<float> silence(host_channels, block);
    juce::MidiBuffer midi;
    auto const end = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < end) {
        silence.clear();
        p.processBlock(silence, midi);
        if (!p.routing_waits && p.latency_in_force() == latency)
            return true;
        juce::Thread::sleep(1);
    }
    return false;
}

TEST(mixer, paths_are_aligned_to_the_reported_latency_at_any_block_size)
{
    SKIP_UNLESS_PLACEHOLDERS(2);
    float const fx = placeholder(0);
    struct delayed {
        int bus;
        int delay;
    };
    struct case_ {
        char const* what;
        int program;
        settings list;
        std::vector<std::pair<int, std::uint32_t>> latencies; // channel index, samples
        int total;
        std::vector<std::vector<delayed>> expected; // per output bus
        bool rebuild_midway;
    };
    auto all_delayed = [](int d) {
        std::vector<std::vector<delayed>> e;
        for (int bus = 1; bus <= 8; ++bus)
            e.push_back({{bus, d}});
        return e;
    };
    auto wet_on_bus_1 = all_delayed(100);
    wet_on_bus_1[0] = {{1, 0}}; // the pass-through passes its input at once whatever it reports
    case_ const cases[] = {
        {"dry path of channel 1 and every other channel delayed", 1,
         {{"fx_type_01", fx}, {"fx_mix_01", 0.0f}}, {{0, 100}}, 100, all_delayed(100), false},
        {"the same with a rebuild that keeps every length", 1,
         {{"fx_type_01", fx}, {"fx_mix_01", 0.0f}}, {{0, 100}}, 100, all_delayed(100), true},
        {"the wet path is the effect's own", 1,
         {{"fx_type_01", fx}}, {{0, 100}}, 100, wet_on_bus_1, false},
        {"a send's receiver waits for its sender", 1,
         {{"fx_type_01", fx}, {"fx_mix_01", 0.0f}, {"mixer_sends", 1.0f}}, {{0, 60}}, 60,
         {{{1, 60}}, {{1, 60}, {2, 60}}, {{3, 60}}, {{4, 60}}, {{5, 60}}, {{6, 60}}, {{7, 60}}, {{8, 60}}}, false},
        {"groups in series add up", 0,
         {{"routing", 1.0f}, {"fx_type_01", fx}, {"fx_mix_01", 0.0f}, {"in_selection_05", 1.0f},
          {"out_selection_05", 1.0f}, {"fx_type_05", placeholder(1)}, {"fx_mix_05", 0.0f}},
         {{0, 50}, {4, 70}}, 120, {{{1, 120}}, {}, {}, {}, {}, {}, {}, {}}, false},
    };

    constexpr int length = 3000;
    for (auto const& c : cases) {
        for (int block : {1, 37, 128, 300}) {
            SCOPED_TRACE(testing::Message() << c.what << ", block " << block);
            auto p = configured(c.program, c.list);
            p->prepareToPlay(rate, block);
            juce::AudioBuffer<float> buffer(host_channels, block);
            juce::MidiBuffer midi;
            // Silence first: creates the effects and lets every ramp and fade arrive.
            settle_in_silence(*p, host_channels, block);
            for (auto const& [channel, samples] : c.latencies)
                report_latency(*p, channel, samples);
            ASSERT_TRUE(run_until_latency_in_force(*p, block, static_cast<std::uint32_t>(c.total)));

            juce::AudioBuffer<float> out(host_channels, length);
            for (int start = 0; start < length; start += block) {
                // "future choice" routings run as "[x8]": the rebuild changes no line's length.
                if (c.rebuild_midway && start <= length / 2 && length / 2 < start + block)
                    set_plain(*p, "routing", 7.0f);
                for (int ch = 0; ch < host_channels; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(ch, i, signal_at(ch, start + i));
                p->processBlock(buffer, midi);
                for (int ch = 0; ch < host_channels; ++ch)
                    out.copyFrom(ch, start, buffer, ch, 0, std::min(block, length - start));
            }
            EXPECT_EQ(p->latency_in_force(), static_cast<std::uint32_t>(c.total));

            for (int bus = 1; bus <= 8; ++bus) {
                for (int side = 0; side < 2; ++side) {
                    int const ch = 2 * (bus - 1) + side;
                    for (int i = 0; i < length; ++i) {
                        float want = 0.0f;
                        for (auto const& d : c.expected[static_cast<std::size_t>(bus - 1)])
                            if (i >= d.delay)
                                want += signal_at(2 * (d.bus - 1) + side, i - d.delay);
                        if (std::abs(out.getSample(ch, i) - want) > 2e-6f) {
                            ADD_FAILURE() << "output bus " << bus << (side == 0 ? " left" : " right") << " sample "
                                          << i << ": " << out.getSample(ch, i) << ", expected " << want;
                            break;
                        }
                    }
                }
            }
        }
    }
}

TEST(mixer, an_effect_whose_latency_waits_for_its_alignment_plays_silent_until_it_comes)
{
    // Channel 1's effect reports a latency whose alignment lines the instance lacks: the routing in
    // force stays until the room for the new one comes into force, a lead later (platform/room.h), and
    // meanwhile the effect, whose output the paths beside it are not aligned to, is silent while its dry
    // path and the other channels play on as aligned before. Then all of it plays at the new latency.
    SKIP_UNLESS_PLACEHOLDERS(1);
    constexpr int block = 128;
    auto p = configured(1, {{"fx_type_01", placeholder(0)}});
    p->prepareToPlay(rate, block);
    settle_in_silence(*p, host_channels, block);
    constexpr std::uint32_t latency = 40000; // lines of 15 x 40000 floats, more than the 512 KiB held
    std::uint64_t const asked_at = p->schedule.now();
    report_latency(*p, 0, latency);

    juce::AudioBuffer<float> buffer(host_channels, block);
    juce::MidiBuffer midi;
    int wet_blocks = 0;
    int silent_blocks = 0;
    for (int k = 0; k < 400 && p->latency_in_force() != latency; ++k) {
        std::int64_t const first = static_cast<std::int64_t>(p->schedule.now());
        for (int ch = 0; ch < host_channels; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, signal_at(ch, static_cast<int>(first) + i));
        p->processBlock(buffer, midi);
        if (p->latency_in_force() == latency)
            break;
        // Bus 1 is channel 1's effect alone (its mix is all wet), bus 2 the channel beside it.
        bool const silent = std::all_of(buffer.getReadPointer(0), buffer.getReadPointer(0) + block,
                                        [](float v) { return v == 0.0f; });
        (silent ? silent_blocks : wet_blocks) += 1;
        EXPECT_NEAR(buffer.getSample(2, 5), signal_at(2, static_cast<int>(first) + 5), 2e-6f) << "bus 2 moved before its room";
        juce::Thread::sleep(1);
    }
    EXPECT_EQ(p->latency_in_force(), latency);
    EXPECT_EQ(wet_blocks, 0) << "the effect sounded out of alignment";
    EXPECT_GE(static_cast<std::uint64_t>(silent_blocks) * block, p->schedule.lead_frames(0)) << "no lead before it";
    EXPECT_GE(p->schedule.now() - block, asked_at + p->schedule.lead_frames(0));
}

TEST(mixer, preparation_at_a_new_rate_reports_the_latency_the_blocks_will_find)
{
    // Prepared again at another rate, the processor reports at once the latency its blocks then keep:
    // the first block's routing finds it, and the blocks after it find nothing new. ":Pitch Soundtouch"
    // (49) and ":Pitch Rubberband" (48) hold latencies that follow the rate; ":Dynamics Transience"
    // (15) at "2x" has its oversampling taken back by the reset and handed over again; ":Filter
    // Crossover Lin" (44) sends its last band to channel 5 (the default), which has latency of its own.
    // Each case is one way the routing counts or leaves out a channel's latency.
    struct case_ {
        char const* what;
        int program;
        settings list;
    };
    case_ const cases[] = {
        {"an effect between an input and an output", 0, {{"fx_type_01", 49.0f}}},
        {"an oversampled effect", 0, {{"fx_type_01", 15.0f}, {"transience_oversampling_01", 1.0f}}},
        {"a muted channel is left out", 0, {{"fx_type_01", 49.0f}, {"mute_solo_01", 1.0f}}},
        {"a channel beside a soloed one is left out", 1,
         {{"fx_type_01", 49.0f}, {"fx_type_03", 48.0f}, {"mute_solo_03", 2.0f}}},
        {"a send's receiver waits for its sender", 1,
         {{"fx_type_01", 49.0f}, {"fx_type_02", 48.0f}, {"mixer_sends", 1.0f}}},
        {"groups in series add up", 0,
         {{"routing", 1.0f}, {"fx_type_01", 49.0f}, {"in_selection_05", 1.0f}, {"out_selection_05", 1.0f},
          {"fx_type_05", 48.0f}}},
        {"a crossover band through a channel's own effect", 0,
         {{"fx_type_01", 44.0f}, {"out_selection_05", 16.0f}, {"fx_type_05", 49.0f}}},
    };

    constexpr int block = 256;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = configured(c.program, c.list);
        juce::AudioBuffer<float> silence(host_channels, block);
        juce::MidiBuffer midi;
        auto run_block = [&] {
            silence.clear();
            p->processBlock(silence, midi);
            return static_cast<int>(p->latency_in_force());
        };
        // The first blocks make the effects, which report their latencies as they are reset.
        p->prepareToPlay(rate, block);
        run_block();
        run_block();

        for (double const next : {44100.0, 96000.0, 22050.0, rate}) {
            SCOPED_TRACE(testing::Message() << next << " Hz");
            p->releaseResources();
            p->prepareToPlay(next, block);
            // What the VST3 client answers a host that asks right after the activation.
            int const prepared = static_cast<int>(p->latency_for_host());
            int const first = run_block();
            int const later = run_block();
            EXPECT_EQ(prepared, first) << "the first block found another latency";
            EXPECT_EQ(first, later) << "a later block found another latency";
        }
    }
}

TEST(mixer, a_preparation_starts_the_alignment_lines_from_silence)
{
    // Every bus through its own channel, channel 1 through ":Pitch Soundtouch": the other seven are
    // delayed by its latency in alignment lines. Prepared again at the same rate the lines keep their
    // lengths, and silence must come out of them, not the end of the audio before.
    auto p = configured(1, {{"fx_type_01", 49.0f}});
    constexpr int block = 256;
    p->prepareToPlay(rate, block);
    auto const loud = test_signal(16 * block);
    stream(*p, loud, block);
    auto const latency = static_cast<int>(p->latency_in_force());
    ASSERT_GT(latency, 0);

    p->releaseResources();
    p->prepareToPlay(rate, block);
    ASSERT_EQ(static_cast<int>(p->latency_for_host()), latency);
    juce::AudioBuffer<float> silence(host_channels, 2 * latency);
    silence.clear();
    auto const out = stream(*p, silence, block);
    for (int ch = 2; ch < host_channels; ++ch) {
        auto const* y = out.getReadPointer(ch);
        auto const loud_at = std::find_if(y, y + out.getNumSamples(), [](float v) { return v != 0.0f; });
        EXPECT_EQ(loud_at, y + out.getNumSamples())
            << "output channel " << ch << " sounds at sample " << (loud_at - y) << ": " << *loud_at;
    }
}

TEST(mixer, crossover_bands_arrive_the_same_whatever_the_block_sizes)
{
    // Channel 1's crossover ("Crossover LR") sends its bands to channels 3, 4 and 5 (the band outputs'
    // defaults). The band buses move within the mixing buffer whenever the block length changes, so a
    // stale or shifted band would show on those buses against a run in steady blocks; channels 6 and 7,
    // reading each other's bus in the second group, work in private buses and leave signal in the
    // memory the bands move into.
    settings const setup{{"fx_type_01", 42.0f},
                         {"routing", 1.0f},
                         {"in_selection_05", 16.0f + 1.0f},
                         {"in_selection_06", 64.0f},
                         {"in_selection_07", 32.0f}};
    auto run = [&](std::vector<int> const& blocks) {
        auto p = configured(1, setup);
        p->prepareToPlay(rate, 1024);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> out(host_channels);
        int position = 0;
        for (int block : blocks) {
            juce::AudioBuffer<float> buffer(host_channels, block);
            for (int c = 0; c < host_channels; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, signal_at(c, position + i));
            p->processBlock(buffer, midi);
            for (int c = 0; c < host_channels; ++c)
                out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                    buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
            position += block;
        }
        EXPECT_EQ(p->crossover_mode, 1);
        return out;
    };
    auto const varied = run({512, 200, 1024, 64, 3, 333, 512});
    auto const steady = run(std::vector<int>(2648 / 8, 8));
    double band_energy = 0.0;
    for (int c = 0; c < host_channels; ++c) {
        auto const& a = varied[static_cast<std::size_t>(c)];
        auto const& b = steady[static_cast<std::size_t>(c)];
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_NEAR(a[i], b[i], 1e-6f) << "host channel " << c << ", sample " << i;
            if (c >= 4 && c < 10)
                band_energy += static_cast<double>(a[i]) * a[i];
        }
    }
    EXPECT_GT(band_energy, 1.0); // the bands carry the crossover's output, not silence
}

// Four tones, one in each band of splits at 150, 600 and 3000 Hz, each a whole number of periods in
// the last half second of 1.5 s.
constexpr double crossover_tones[4] = {50.0, 300.0, 1340.0, 10000.0};
constexpr float crossover_splits[3] = {150.0f, 600.0f, 3000.0f};
constexpr int crossover_samples = 72000;

float crossover_tone_sum(int i)
{
    double x = 0.0;
    for (double hz : crossover_tones)
        x += 0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return static_cast<float>(x);
}

// The level of each tone, relative to its 0.2 at the input, over the last half second.
std::array<double, 4> crossover_tone_levels(float const* x)
{
    std::array<double, 4> levels{};
    for (std::size_t t = 0; t < 4; ++t) {
        std::complex<double> sum{};
        for (int i = crossover_samples - 24000; i < crossover_samples; ++i)
            sum += static_cast<double>(x[i]) *
                   std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * crossover_tones[t] * i / rate);
        levels[t] = 2.0 * std::abs(sum) / 24000.0 / 0.2;
    }
    return levels;
}

// The tone levels of the four bands the crossover itself puts out, set as the effect host sets it.
template <class Crossover>
std::array<std::array<double, 4>, 4> own_band_levels(std::int32_t mode, std::int32_t quality)
{
    dynamics_kit::test_context context(48000);
    auto fx = std::make_unique<Crossover>();
    fx->reset(context);
    for (int k = 0; k < 3; ++k) {
        float const note = static_cast<float>(69.0 + 12.0 * std::log2(crossover_splits[k] / 440.0));
        fx->set_frequency(k, convert::note_to_hz(note));
        fx->set_diff(k, 0.0f);
        fx->set_mode(k, mode);
    }
    if constexpr (requires { fx->set_quality(0, 0); })
        for (int k = 0; k < 3; ++k)
            fx->set_quality(k, quality);
    crossover_kit::wave x(crossover_samples);
    for (int i = 0; i < crossover_samples; ++i)
        x[static_cast<std::size_t>(i)] = crossover_tone_sum(i);
    auto const bands = crossover_kit::render(*fx, x, x, 128);
    std::array<std::array<double, 4>, 4> levels;
    for (int b = 0; b < 4; ++b)
        levels[static_cast<std::size_t>(b)] = crossover_tone_levels(bands.left(b).data());
    return levels;
}

TEST(mixer, each_crossover_band_lands_on_the_channel_its_output_names)
{
    // Channel 1's crossover sends bands 2, 3 and 4 to the channels its three band outputs name: here
    // 7, 2 and 5 (out of order, none the default), and each channel puts its result on another bus. A
    // bus then carries a band exactly when its tone levels are that band's as the crossover splits
    // them; a band sent one channel off, or the wrong band sent, shows as another band's levels or a
    // silent bus. Channel 3, the default destination of band 2, hears nothing.
    struct crossover {
        float type;
        std::string prefix;
        std::int32_t mode;
        std::array<std::array<double, 4>, 4> bands;
    };
    crossover const crossovers[] = {
        {42.0f, "lr_crossv_", 2, own_band_levels<sulvetra_lr_crossover<4u>>(2, 0)},
        {43.0f, "wonky_crossv_", 4, own_band_levels<sulvetra_wonky_crossover<4u>>(4, 0)},
        {44.0f, "lin_iir_crossv_", 2, own_band_levels<sulvetra_linphase_iir_crossover<4u>>(2, 8)},
    };
    struct route {
        int out_bus;
        int band; // 0 to 3, or -1 for none
    };
    route const routes[] = {{1, 0}, {3, 1}, {6, 2}, {4, 3}, {8, -1}};
    for (auto const& c : crossovers) {
        SCOPED_TRACE(c.prefix);
        auto p = configured(0, {{"fx_type_01", c.type},
                                {"out_selection_07", 4.0f},     // "Out-3"
                                {"out_selection_02", 32.0f},    // "Out-6"
                                {"out_selection_05", 8.0f},     // "Out-4"
                                {"out_selection_03", 128.0f}}); // "Out-8"
        float const destinations[3] = {5.0f, 0.0f, 3.0f};       // "bus7", "bus2", "bus5"
        for (int band = 1; band <= 3; ++band) {
            auto const id = [&](char const* what) { return c.prefix + "band" + std::to_string(band) + "_" + what; };
            set_plain(*p, id("frequency").c_str(),
                      static_cast<float>(69.0 + 12.0 * std::log2(crossover_splits[band - 1] / 440.0)));
            set_plain(*p, id("mode").c_str(), static_cast<float>(c.mode));
            set_plain(*p, id("out").c_str(), destinations[band - 1]);
            if (c.type == 44.0f)
                set_plain(*p, id("quality").c_str(), 8.0f); // "100Hz": long enough for every split
        }
        p->prepareToPlay(rate, 512);
        juce::AudioBuffer<float> in(host_channels, crossover_samples);
        in.clear();
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < crossover_samples; ++i)
                in.setSample(side, i, crossover_tone_sum(i));
        auto const out = stream(*p, in, 512);
        for (auto const& r : routes) {
            auto const heard = crossover_tone_levels(out.getReadPointer(2 * (r.out_bus - 1)));
            for (std::size_t t = 0; t < 4; ++t) {
                double const expected = r.band < 0 ? 0.0 : c.bands[static_cast<std::size_t>(r.band)][t];
                // The receiving channels pass their band at unity; the bands differ by 0.03 and more.
                EXPECT_NEAR(heard[t], expected, 1e-4) << "Out-" << r.out_bus << " at " << crossover_tones[t] << " Hz";
            }
        }
    }
}

TEST(mixer, future_choice_effect_types_leave_the_channel_empty)
{
    SKIP_UNLESS_PLACEHOLDERS(2);
    // Hard-left dry and wet pans and a half mix tell the two strip forms apart: with an effect the
    // left side carries twice the input and the right nothing; without, the pair passes unchanged.
    auto p = configured(0, {{"dry_pan_01", -100.0f}, {"wet_pan_01", -100.0f}, {"fx_mix_01", 50.0f}});
    p->prepareToPlay(rate, 256);
    for (float type : {placeholder(0), 57.0f, placeholder(0), 74.0f, placeholder(1), 60.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        set_plain(*p, "fx_type_01", type);
        auto const out = settled_dc_output(*p, 256, through_settled / 256 + 1);
        bool const effect = type >= 1.0f && type <= 56.0f;
        EXPECT_EQ(holds_effect(p->mixer.slots[0]), effect);
        float const left = dc_level(1, false);
        float const right = dc_level(1, true);
        float const want_left = effect ? 2.0f * left : left;
        float const want_right = effect ? 0.0f : right;
        EXPECT_NEAR(out.getSample(0, 255), want_left, 1e-6f);
        EXPECT_NEAR(out.getSample(1, 255), want_right, 1e-6f);
    }
}

TEST(mixer, host_buffers_with_fewer_than_sixteen_channels)
{
    SKIP_UNLESS_PLACEHOLDERS(2);
    for (int channels : {0, 1, 2, 5, 15}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        auto p = configured(
            1, {{"fx_type_01", placeholder(0)}, {"fx_type_03", placeholder(1)}, {"mixer_sends", 4.0f}});
        p->prepareToPlay(rate, 300);
        settle_in_silence(*p, channels, 300);
        juce::AudioBuffer<float> buffer(channels, 300);
        juce::MidiBuffer midi;
        for (int pass = 0; pass < 3; ++pass) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 300; ++i)
                    buffer.setSample(c, i, signal_at(c, i));
            p->processBlock(buffer, midi);
        }
        // Passthrough: every channel the host gave comes back as it went in, bus 4 with channel 3's
        // output added by the send.
        for (int c = 0; c < channels; ++c) {
            bool const adds_bus_3 = c == 6 || c == 7;
            for (int i = 0; i < 300; ++i) {
                float const want = signal_at(c, i) + (adds_bus_3 ? signal_at(c - 2, i) : 0.0f);
                ASSERT_NEAR(buffer.getSample(c, i), want, 1e-6f) << "channel " << c << " sample " << i;
            }
        }
    }
}

TEST(mixer, silence_in_gives_exact_silence_out)
{
    SKIP_UNLESS_PLACEHOLDERS(3);
    auto p = configured(1, busy_setting());
    p->prepareToPlay(rate, 512);
    settle_in_silence(*p, host_channels, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(host_channels, 512);

    // Signal first, then silence: nothing may linger, and nothing may come out as a denormal or NaN.
    for (int pass = 0; pass < 8; ++pass) {
        bool const silent = pass >= 3;
        for (int c = 0; c < host_channels; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, silent ? 0.0f : signal_at(c, i + 512 * pass));
        p->processBlock(buffer, midi);
        if (!silent)
            continue;
        for (int c = 0; c < host_channels; ++c) {
            for (int i = 0; i < 512; ++i) {
                float const x = buffer.getSample(c, i);
                ASSERT_TRUE(std::isfinite(x)) << c << " " << i;
                ASSERT_EQ(x, 0.0f) << "pass " << pass << " channel " << c << " sample " << i;
            }
        }
    }
}

// The largest host sample magnitude that is passed on: +120 dBFS.
constexpr float two_to_20 = 1048576.0f;

TEST(mixer, unusable_host_samples_count_as_silence)
{
    // Program 1 passes every bus through. A block with NaN, infinities and levels no audio reaches in it
    // (anything beyond 2^20, from the next float up) comes out as the same block with zeros there would.
    auto with_garbage = configured(1, {});
    auto with_zeros = configured(1, {});
    for (auto* p : {with_garbage.get(), with_zeros.get()})
        p->prepareToPlay(rate, 256);
    float const just_above = std::nextafter(two_to_20, std::numeric_limits<float>::infinity());
    float const unusable[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.9e19f, -3.4e38f, just_above, -just_above,
                              1e18f, -2.0f * two_to_20};
    juce::MidiBuffer midi;
    for (int pass = 0; pass < 3; ++pass) {
        auto garbage = test_signal(256);
        auto zeros = test_signal(256);
        for (int c = 0; c < host_channels; ++c) {
            for (int i = c; i < 256; i += 7) {
                garbage.setSample(c, i, unusable[(i + pass) % std::size(unusable)]);
                zeros.setSample(c, i, 0.0f);
            }
        }
        with_garbage->processBlock(garbage, midi);
        with_zeros->processBlock(zeros, midi);
        for (int c = 0; c < host_channels; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(garbage.getSample(c, i)),
                          std::bit_cast<std::uint32_t>(zeros.getSample(c, i)))
                    << "pass " << pass << " channel " << c << " sample " << i;
    }
}

TEST(mixer, host_samples_up_to_2_to_the_20_pass_unchanged)
{
    // Loud but usable samples, up to the bound itself, reach the outputs of program 1's pass-through as
    // they came in, and the signal between them goes on. Both sides of a pair carry the same loud
    // sample, so that a channel's stereo arithmetic keeps it exact; that arithmetic may round the
    // ordinary samples by an ulp.
    auto p = configured(1, {});
    p->prepareToPlay(rate, 256);
    juce::AudioBuffer<float> buffer(host_channels, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k) {
        buffer.clear();
        p->processBlock(buffer, midi);
    }
    float const loud[] = {two_to_20, -two_to_20, std::nextafter(two_to_20, 0.0f), 65536.0f, -1000.0f};
    auto input = test_signal(256);
    for (int c = 0; c < host_channels; ++c)
        for (int i = 0; i < 256; i += 5)
            input.setSample(c, i, loud[static_cast<std::size_t>(i / 5) % std::size(loud)]);
    buffer = input;
    p->processBlock(buffer, midi);
    for (int c = 0; c < host_channels; ++c) {
        for (int i = 0; i < 256; ++i) {
            if (i % 5 == 0)
                ASSERT_EQ(buffer.getSample(c, i), input.getSample(c, i)) << "channel " << c << " sample " << i;
            else
                ASSERT_NEAR(buffer.getSample(c, i), input.getSample(c, i), 1e-7f) << "channel " << c << " sample " << i;
        }
    }
}

TEST(mixer, a_level_beyond_the_bound_leaves_effects_that_ring_on_as_silence_would)
{
    // Fed 1e18, these delays, reverbs, pitch shifters and modulators rang far above full scale for
    // seconds, through the silence after. A block of it now leaves each exactly where a silent block
    // does, for a second after.
    struct ringing {
        char const* name;
        float type;
    };
    ringing const types[] = {{"Echo Cycles", 4.0f}, {"Dragonfly Hall", 31.0f}, {"FDN Verb Riser", 39.0f},
                             {"Pitch Naive", 47.0f}, {"Qelm Reverb", 50.0f}, {"Qelm RazivIred", 51.0f},
                             {"Qelm Mod", 52.0f}};
    constexpr int block = 512;
    constexpr int loud_block = 2;
    for (auto const& [name, type] : types) {
        auto loud = configured(0, {{"fx_type_01", type}});
        auto quiet = configured(0, {{"fx_type_01", type}});
        for (auto* p : {loud.get(), quiet.get()})
            p->prepareToPlay(rate, block);
        juce::AudioBuffer<float> a(host_channels, block);
        juce::AudioBuffer<float> b(host_channels, block);
        juce::MidiBuffer midi;
        bool same = true;
        for (int k = 0; same && k < 96; ++k) {
            a.clear();
            b.clear();
            for (int side = 0; side < 2; ++side) {
                for (int i = 0; i < block; ++i) {
                    float const music = 0.25f * std::sin(0.01f * static_cast<float>(i + block * k + side));
                    a.setSample(side, i, k == loud_block ? (i % 2 == 0 ? 1e18f : -1e18f) : music);
                    b.setSample(side, i, k == loud_block ? 0.0f : music);
                }
            }
            loud->processBlock(a, midi);
            quiet->processBlock(b, midi);
            for (int side = 0; same && side < 2; ++side) {
                for (int i = 0; same && i < block; ++i) {
                    same = a.getSample(side, i) == b.getSample(side, i);
                    if (!same)
                        ADD_FAILURE() << name << ": block " << k << ", side " << side << ", sample " << i << " is "
                                      << a.getSample(side, i) << " after the loud block, "
                                      << b.getSample(side, i) << " after a silent one";
                }
            }
        }
    }
}

TEST(mixer, an_effect_whose_output_goes_non_finite_is_silenced_and_reset)
{
    // The transient shaper detecting on squares overflows on a loud stereo sample: its followers go
    // infinite and its output NaN. Host input never carries such a sample, so it goes straight to the
    // mixer here. That sub-block of the channel goes silent instead, and after the effect's reset the
    // channel plays on, transparent at these settings.
    auto p = configured(0, {{"fx_type_01", 15.0f}, {"transience_mode_01", 1.0f}});
    p->prepareToPlay(rate, 128);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(host_channels, 128);
    auto const wave = [](int pass, int i) { return std::sin(0.05f * static_cast<float>(i + 128 * pass)); };
    auto fill = [&](int pass, float level) {
        buffer.clear();
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 128; ++i)
                buffer.setSample(side, i, level * wave(pass, i));
    };
    fill(0, 0.5f);
    p->processBlock(buffer, midi);

    fill(1, 1.5e19f);
    mix_block(*p, buffer, midi);
    EXPECT_TRUE(p->mixer.effect_faulted[0]);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(side, i))) << side << " " << i;

    for (int pass = 2; pass < 20; ++pass) {
        fill(pass, 0.5f);
        p->processBlock(buffer, midi);
    }
    EXPECT_FALSE(p->mixer.effect_faulted[0]);
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(buffer.getSample(0, i), 0.5f * wave(19, i), 1e-5f) << i;
}

TEST(mixer, an_alignment_line_delays_by_its_length_across_calls_of_any_size_and_its_rebuilds)
{
    // A line of d frames puts out each frame d frames later, whatever the calls' lengths (below, at and
    // beyond d) and wherever its oldest frame lies when a rebuild keeps it: in place, where the lines
    // around it move, or copied into a new block.
    constexpr int line = 5;
    for (std::uint32_t const d : {1u, 7u, 300u, 4096u}) {
        SCOPED_TRACE(testing::Message() << "a line of " << d);
        delay_memory memory;
        memory.hold(alignment_room_for(8 * 4096));
        std::array<std::uint32_t, delay_line_count> lengths{};
        lengths[line] = d;
        memory.rebuild(lengths);
        std::uint32_t seed = d;
        std::int64_t frame = 0;
        for (int call = 0; call < 400; ++call) {
            seed = seed * 1664525u + 1013904223u;
            int const n = 1 + static_cast<int>((seed >> 8) % (call % 3 == 0 ? 3 * d + 2 : 97));
            std::vector<float> x(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                x[static_cast<std::size_t>(i)] = static_cast<float>(frame + i + 1);
            memory.apply(line, x.data(), n);
            for (int i = 0; i < n; ++i) {
                auto const from = frame + i - static_cast<std::int64_t>(d);
                ASSERT_EQ(x[static_cast<std::size_t>(i)], from < 0 ? 0.0f : static_cast<float>(from + 1))
                    << "call " << call << " of " << n << ", frame " << i;
            }
            frame += n;
            // The lines around it change, and it moves with them: in place, or into a new block.
            auto next = lengths;
            next[line - 1] = (seed >> 4) % 50;
            next[line + 1] = (seed >> 12) % 50;
            if (call % 5 == 1)
                give_room_block(memory.rebuild_into(make_room_block(memory.capacity() * sizeof(float)), next));
            else if (call % 5 == 3)
                memory.rebuild(next);
            lengths = next;
        }
    }
}

TEST(mixer, an_alignment_rebuild_keeps_each_line_whose_length_stays_and_clears_the_others)
{
    // The lines are rebuilt in place: however the lengths around a kept line grow, shrink or stay, and
    // whichever way it moves, it keeps its samples, and every line whose length changed starts silent.
    // A layout beyond the room held is laid out in a new zeroed block, as one the room worker makes, with
    // the kept lines copied across, and so are some layouts that fit. Layouts drawn at random, rebuilt
    // one after another.
    std::uint32_t seed = 12345;
    auto draw = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto value_of = [](int line, std::uint32_t i, int round) {
        return static_cast<float>(line * 100000 + static_cast<int>(i)) + 0.25f * static_cast<float>(round + 1);
    };
    delay_memory memory;
    std::array<std::uint32_t, delay_line_count> lengths{};
    int moves = 0;
    for (int round = 0; round < 300; ++round) {
        auto next = lengths;
        for (auto& length : next)
            if (draw(3) == 0)
                length = draw(4) == 0 ? 0 : draw(700);
        std::size_t const needed = delay_memory::floats_for(next);
        if (needed > memory.capacity() || round % 4 == 3) {
            std::size_t const room = needed + draw(5000);
            give_room_block(memory.rebuild_into(make_room_block(room * sizeof(float)), next));
            ++moves;
        } else {
            memory.rebuild(next);
        }
        for (int line = 0; line < delay_line_count; ++line) {
            auto const k = static_cast<std::size_t>(line);
            bool const kept = round > 0 && next[k] == lengths[k];
            float* const at = memory.samples() + memory.offsets[k];
            for (std::uint32_t i = 0; i < next[k]; ++i) {
                ASSERT_EQ(at[i], kept ? value_of(line, i, round - 1) : 0.0f)
                    << "round " << round << ", line " << line << (kept ? " (kept)" : " (changed)") << ", sample " << i;
                at[i] = value_of(line, i, round);
            }
        }
        lengths = next;
    }
    EXPECT_GT(moves, 75);
}

} // namespace
