/*
 * Exercises a whole processor through its parameter tree, its counters and its audio callback, and
 * the effect context on its own. Tests move parameters in plain units through the host's route and
 * then take the three change counters, which sorts every move into routing, channel or gain work.
 * Taking empties a counter, so each expectation covers only what happened since the previous take.
 * Preparation is checked through the values it leaves in the context, ramps and meters, and
 * through a count of resampler designs that must not grow once audio runs. The context tests need
 * no processor and cover latency reports and the play state.
 */
#include "plugin/processor.h"

#include "dsp/fixed_rate_resampler.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using namespace qelm;
namespace fam = qelm::parameters;

// The plug-in's entry point hands over a raw pointer; the unique_ptr takes ownership of it. The
// cast is unchecked and relies on the entry point creating a processor.
std::unique_ptr<processor> make_processor()
{
    return std::unique_ptr<processor>(static_cast<processor*>(createPluginFilter()));
}

// Converts a plain value to the 0 to 1 scale and sets it the way a host would, so listeners run
// and the counters move. The assertion leaves only this helper: after an unknown id the calling
// test goes on, with the failure recorded.
void set_plain(processor& p, char const* id, float value)
{
    auto* parameter = p.get_parameter_state().getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Reads the atomic the processor itself reads, in plain units. The id must name a parameter, since
// the lookup gives null for any other and is dereferenced at once.
float plain(processor& p, char const* id)
{
    return p.get_parameter_state().getRawParameterValue(id)->load();
}

// One reading of the three counters, compared as a whole. The member order is also the order of
// the numbers in the expectation tables: {0, 0, 1} is a single gain change.
struct counts {
    int routing, channel, gain;
    bool operator==(counts const&) const = default;
};

// Empties the counters as it reads them, so call it once per step; a second call straight after
// gives zeros.
counts take_counts(processor& p)
{
    return {p.routing_counter.take(), p.channel_counter.take(), p.gain_counter.take()};
}

// Lets a failed comparison print the three numbers by name.
std::ostream& operator<<(std::ostream& os, counts const& c)
{
    return os << "{routing " << c.routing << ", channel " << c.channel << ", gain " << c.gain << "}";
}

TEST(processor, is_allocated_with_128_byte_alignment)
{
    auto p = make_processor();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % 128, 0u);
}

TEST(processor, starts_from_program_zero_with_every_other_parameter_at_its_default)
{
    auto p = make_processor();
    EXPECT_EQ(plain(*p, "in_selection_01"), 1.0f);
    EXPECT_EQ(plain(*p, "out_selection_01"), 1.0f);
    EXPECT_EQ(plain(*p, "routing"), 0.0f);
    EXPECT_EQ(plain(*p, "fx_mix_05"), 100.0f);
    for (auto* parameter : p->getParameters()) {
        // The name is compared with ids here, so this relies on parameters being named by their
        // ids. The limit of 1024 characters keeps a name from being cut short.
        auto const id = parameter->getName(1024);
        if (id == "in_selection_01" || id == "out_selection_01")
            continue;
        // The held value is the default snapped to the parameter's step.
        auto const* ranged = dynamic_cast<juce::RangedAudioParameter const*>(parameter);
        ASSERT_NE(ranged, nullptr);
        auto const& range = ranged->getNormalisableRange();
        auto const expected = range.snapToLegalValue(range.convertFrom0to1(parameter->getDefaultValue()));
        // The tolerance grows with the range, because the value has gone through the normalised
        // scale: a range 62 units wide allows 0.00062.
        EXPECT_NEAR(range.convertFrom0to1(parameter->getValue()), expected, 1e-5 * (range.end - range.start)) << id;
    }
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(static_cast<int>(p->get_parameter_state().state.getProperty("plugin_version")), processor::version);
    // Whatever construction sets leaves nothing pending, which lets other tests count from zero
    // without a first take.
    EXPECT_EQ(take_counts(*p), (counts{0, 0, 0}));
    for (auto const& source : p->meter_sources)
        EXPECT_TRUE(source.isSuspended());
}

TEST(processor, gui_data_holds_the_eight_empty_channel_names_in_order)
{
    auto p = make_processor();
    auto const& gui = p->get_gui_data();
    ASSERT_EQ(gui.getNumProperties(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(gui.getPropertyName(i).toString(), "bus" + juce::String(i + 1) + "_text");
        EXPECT_EQ(gui.getProperty(gui.getPropertyName(i)).toString(), "");
    }
}

TEST(processor, each_counter_counts_only_its_group)
{
    struct case_ {
        char const* id;
        float value;
        counts expected;
    };
    case_ const cases[] = {
        {"volume_03", -6.0f, {0, 0, 1}},
        {"global_volume", 3.0f, {0, 0, 1}},
        {"pan_08", 20.0f, {0, 0, 1}},
        {"fx_type_01", 5.0f, {0, 1, 0}},
        {"channel_modifs_08", 2.0f, {0, 1, 0}},
        {"mute_solo_04", 1.0f, {0, 1, 0}},
        {"routing", 1.0f, {1, 0, 0}},
        {"mixer_sends", 3.0f, {1, 0, 0}},
        {"out_selection_08", 4.0f, {1, 0, 0}},
    };
    // One processor serves all cases. That works because each take empties the counters and no id
    // occurs twice.
    auto p = make_processor();
    for (auto const& c : cases) {
        set_plain(*p, c.id, c.value);
        EXPECT_EQ(take_counts(*p), c.expected) << c.id;
    }
}

TEST(processor, counts_every_move_between_two_takes_and_each_only_once)
{
    auto p = make_processor();
    for (int i = 1; i <= 10; ++i)
        set_plain(*p, "volume_05", -static_cast<float>(i));
    EXPECT_EQ(p->gain_counter.take(), 10);
    EXPECT_EQ(p->gain_counter.take(), 0);
}

TEST(processor, loading_a_state_raises_the_counters_of_what_it_changes)
{
    auto p = make_processor();
    auto xml = juce::parseXML(R"(<params><PARAM id="routing" value="2"/><PARAM id="pan_03" value="-40"/></params>)");
    p->set_state_from_xml(xml);
    EXPECT_EQ(take_counts(*p), (counts{1, 0, 1}));
    EXPECT_EQ(plain(*p, "routing"), 2.0f);
    EXPECT_EQ(plain(*p, "pan_03"), -40.0f);
    EXPECT_EQ(plain(*p, "in_selection_01"), 1.0f);
}

TEST(processor, preparation_fills_the_context_ramps_and_meters)
{
    struct case_ {
        double rate;
        int block;
        std::uint32_t context_rate;
        int ramp;
        int rms_window;
    };
    // The ramp is a four-thousandth of the rate, rounded down: 44100 gives 11. The meter window is
    // a tenth of a second counted in host blocks, also rounded down: 4800 samples at 48 kHz make 9
    // blocks of 512 or 75 of 64. The fractional rate 44100.7 reaches the context as 44100.
    case_ const cases[] = {
        {44100.7, 512, 44100, 11, 8},
        {48000.0, 512, 48000, 12, 9},
        {48000.0, 64, 48000, 12, 75},
        {96000.0, 512, 96000, 24, 18},
        {192000.0, 512, 192000, 48, 37},
        {48000.0, 0, 48000, 12, 4800}, // a host maximum of 0 is taken as one sample
        {48000.0, -5, 48000, 12, 4800},
        {48000.0, 1 << 20, 48000, 12, 1}, // a window never shrinks below one block
    };
    auto p = make_processor();
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.block);
        p->prepareToPlay(c.rate, c.block);
        EXPECT_EQ(p->context.get_sample_rate(), c.context_rate);
        // The same 128 in every row, whether the host announces 64 samples or a million.
        EXPECT_EQ(p->context.get_max_block_samples(), 128u);
        EXPECT_EQ(p->context.processor, p.get());
        EXPECT_EQ(p->crossover_mode, 0);
        for (auto& gains : p->mixer.gains) {
            gains.for_each_ramp([&](gain_ramp& ramp) { EXPECT_EQ(ramp.length(), c.ramp); });
        }
        for (auto const& source : p->meter_sources) {
            EXPECT_EQ(source.getNumChannels(), 2);
            EXPECT_EQ(source.getRmsWindow(), c.rms_window);
            EXPECT_TRUE(source.checkNewDataFlag());
        }
        // Preparation plants a value no host can set, so the routing it stands for cannot be
        // mistaken for one already in force.
        EXPECT_EQ(p->params().value<fam::in_selection>(0), processor::forced_routing_refresh);
        // At least one, not exactly one: preparation may raise a counter more than once. The takes
        // also clear the counters for the next row.
        EXPECT_GE(p->routing_counter.take(), 1);
        EXPECT_GE(p->channel_counter.take(), 1);
        EXPECT_GE(p->gain_counter.take(), 1);
    }
}

// A resampling design takes many blocks' time: choosing an effect that runs at an internal rate of its
// own, moving TurboZerb's clock or an emulation unit's quality, must find its designs made by the
// preparation.
TEST(processor, preparation_designs_the_resampling_of_every_effect_with_an_internal_rate)
{
    constexpr double host_rate = 46000.0; // a rate no other test resamples at
    auto p = make_processor();
    set_plain(*p, "in_selection_01", 1.0f);
    set_plain(*p, "out_selection_01", 1.0f);
    p->prepareToPlay(host_rate, 128);
    // Read after preparation and before any effect is chosen, so every design made from here on
    // shows in the final comparison.
    auto const designed = fixed_rate_resampler::designs_computed();

    juce::AudioBuffer<float> buffer(2 * processor::channels, 128);
    juce::MidiBuffer midi;
    auto run = [&] {
        buffer.clear();
        p->processBlock(buffer, midi);
    };
    // The emulation units' qualities other than "Neutral" are designs of their own; a quality takes effect
    // once the unit's fade has ended.
    for (auto [type, aa] : {std::pair{54, "redidede_aa_01"}, std::pair{55, "redidede2_aa_01"}, std::pair{56, "revorur_aa_01"}}) {
        set_plain(*p, "fx_type_01", static_cast<float>(type));
        set_plain(*p, aa, 3.0f);
        // 64 blocks of 128 samples are 8192 samples, about 178 ms at this rate, which gives the
        // fade time to end.
        for (int block = 0; block < 64; ++block)
            run();
        // Shows that the effect really runs. If the slot had kept its old effect, an unchanged
        // design count would prove nothing.
        EXPECT_EQ(p->mixer.slots[0].index(), static_cast<std::size_t>(type));
    }
    for (int type : {50, 51, 53}) {
        set_plain(*p, "fx_type_01", static_cast<float>(type));
        run();
        EXPECT_EQ(p->mixer.slots[0].index(), static_cast<std::size_t>(type));
    }
    // Type 53, the last one chosen above, stays selected while all 162 pairs of algorithm and
    // clock each get one block.
    for (int algorithm = 0; algorithm < 18; ++algorithm) {
        set_plain(*p, "turbozerb_algorithm_01", static_cast<float>(algorithm));
        for (int clock = 0; clock < 9; ++clock) {
            set_plain(*p, "turbozerb_clock_01", static_cast<float>(clock));
            run();
        }
    }
    EXPECT_EQ(fixed_rate_resampler::designs_computed(), designed);
}

// Preparation uses this value to force a refresh, which works only while it lies below the range a
// host can reach.
TEST(processor, refused_preparation_value_is_outside_in_selection_range)
{
    auto p = make_processor();
    auto* parameter = dynamic_cast<juce::AudioParameterInt*>(p->get_parameter_state().getParameter("in_selection_01"));
    ASSERT_NE(parameter, nullptr);
    EXPECT_LT(processor::forced_routing_refresh, parameter->getRange().getStart());
}

TEST(processor, programs_are_safe_for_any_index)
{
    auto p = make_processor();
    // Covers just below the table, the first index past its end, and the extremes.
    for (int index : {-1, 26, 1000, std::numeric_limits<int>::min()}) {
        p->setCurrentProgram(index);
        EXPECT_EQ(p->getCurrentProgram(), 0) << index;
        EXPECT_EQ(p->getProgramName(index), "") << index;
    }
    EXPECT_EQ(p->getNumPrograms(), 26);
}

TEST(processor, bus_layout_rule)
{
    auto p = make_processor();
    // Builds stereo buses with one output optionally mono; -1 matches no index and leaves all
    // outputs stereo.
    auto layout = [](int inputs, int outputs, int mono_output) {
        juce::AudioProcessor::BusesLayout l;
        for (int i = 0; i < inputs; ++i)
            l.inputBuses.add(juce::AudioChannelSet::stereo());
        for (int i = 0; i < outputs; ++i)
            l.outputBuses.add(i == mono_output ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        return l;
    };
    EXPECT_TRUE(p->checkBusesLayoutSupported(layout(8, 8, -1)));
    EXPECT_FALSE(p->checkBusesLayoutSupported(layout(8, 7, -1)));
    EXPECT_FALSE(p->checkBusesLayoutSupported(layout(7, 8, -1)));
    EXPECT_FALSE(p->checkBusesLayoutSupported(layout(8, 8, 7)));
}

TEST(effect_context, flags_a_latency_change_only_when_a_report_differs)
{
    sulvetra_fx_context context;
    context.current_channel = 3;
    context.set_delay_compensation(64);
    EXPECT_TRUE(context.latency_changed);
    // The context only raises the flag; clearing it is left to the reader, here the test.
    context.latency_changed = false;
    context.set_delay_compensation(64);
    EXPECT_FALSE(context.latency_changed);
    context.set_delay_compensation(0);
    EXPECT_TRUE(context.latency_changed);
    EXPECT_EQ(context.latencies[3], 0u);

    // 32-bit reports: a latency beyond 16 bits is kept, not wrapped.
    context.set_delay_compensation(70000);
    // Held in 16 bits, 70000 would come back as 4464.
    EXPECT_EQ(context.latencies[3], 70000u);
}

TEST(effect_context, play_state_is_all_zero_without_a_play_head_or_position)
{
    struct no_position final : juce::AudioPlayHead {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    } head;
    // Covers both ways to have no position: no play head at all, and one whose position is empty.
    for (auto* play_head : {static_cast<juce::AudioPlayHead*>(nullptr), static_cast<juce::AudioPlayHead*>(&head)}) {
        auto const s = play_state_from(play_head);
        EXPECT_EQ(s.bpm, 0.0);
        EXPECT_EQ(s.time_in_samples, 0);
        EXPECT_EQ(s.ppq_position, 0.0);
        EXPECT_EQ(s.time_in_seconds, 0.0);
        EXPECT_FALSE(s.is_playing);
        EXPECT_FALSE(s.all_valid);
    }
}

TEST(effect_context, play_state_fills_what_the_position_carries)
{
    struct partial final : juce::AudioPlayHead {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(133.0);
            info.setTimeInSamples(4800);
            info.setIsPlaying(true);
            return info;
        }
    } head;
    auto const s = play_state_from(&head);
    EXPECT_EQ(s.bpm, 133.0);
    EXPECT_EQ(s.time_in_samples, 4800);
    EXPECT_EQ(s.time_in_seconds, 0.0);
    EXPECT_TRUE(s.is_playing);
    // Tempo, samples and the playing flag are filled in, but seconds are not given, so the state
    // does not count as fully valid.
    EXPECT_FALSE(s.all_valid);

    sulvetra_fx_context unprepared;
    EXPECT_FALSE(unprepared.get_play_state().is_playing);
}

} // namespace
