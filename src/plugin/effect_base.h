#pragma once

// The processor base: the plug-in's name, the host-facing defaults, the parameter state and the
// "gui_data" tree, and saving and loading both as one XML document.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qelm {

class effect_base : public juce::AudioProcessor {
public:
    static constexpr char const* product_name = "Sulvetra";

    effect_base(BusesProperties const& buses, juce::AudioProcessorValueTreeState::ParameterLayout layout);

    juce::String const getName() const override { return product_name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    juce::String const getProgramName(int) override { return {}; }
    void changeProgramName(int, juce::String const&) override {}
    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(void const* data, int size) override;
    bool isBusesLayoutSupported(BusesLayout const& layouts) const override;

    // The loader shared by saved states and factory programs; takes the element over and does nothing
    // with a null one.
    void set_state_from_xml(std::unique_ptr<juce::XmlElement>& xml);

    // Called after every load of a document.
    virtual void on_state_loaded() {}

    juce::AudioProcessorValueTreeState& get_parameter_state() noexcept { return parameter_state; }
    juce::ValueTree& get_gui_data() noexcept { return gui_data; }

    // Bounds on a state block from the host, far above anything this plug-in writes (about 250 kB, two
    // levels deep, a few attributes per element). A block beyond them is treated like one that does not
    // parse: it changes nothing. They keep the framework's recursive XML reader off a small host
    // thread's stack and keep a hostile block from costing unbounded memory or time.
    static constexpr int max_state_text_bytes = 8 << 20;
    static constexpr int max_state_depth = 32;
    static constexpr int max_state_elements = 1 << 16;
    static constexpr int max_state_attributes_per_element = 1 << 14;
    static constexpr int max_state_attributes = 1 << 18;

    // The XML text of a state block as the framework would read it, or nothing when the block is not
    // one (too short, another magic number, a length of 0 or beyond int) or its text is longer than
    // max_state_text_bytes. Byte sequences that are not UTF-8 come back as U+FFFD.
    static std::optional<juce::String> state_text_of_block(void const* data, int size);

    // Whether the framework's XML reader can be given `text`: a document of declaration, elements,
    // quoted attributes, text and the predefined or numeric character references, within the bounds
    // above. Comments, CDATA, DTDs, further processing instructions and other references are refused;
    // this plug-in never writes them and a DTD's entities can expand without limit.
    static bool is_acceptable_state_text(juce::String const& text);

    // What loading a document in the plain form (plain_state.h) would do: each parameter it would change
    // with the normalised value it would be given, in document order. Entries that name no parameter,
    // whose value is not a number or that the parameter already holds give nothing; so does a text in
    // any other form.
    struct listed_change {
        juce::RangedAudioParameter* parameter;
        float normalised;
    };
    std::vector<listed_change> changes_listed_in(std::string_view text) const;

protected:
    using parameter_slot = std::pair<juce::RangedAudioParameter*, std::atomic<float>*>;

    // Sets every parameter the document lists to its listed value, held to what it can take.
    void apply_listed_values(juce::XmlElement const& loaded);

    // The whole load of a text in the plain form (plain_state.h); false, with nothing changed, for any
    // other text.
    bool load_plain_state(std::string_view text);

    // The steps both readings share. A state or program changes only what it lists; the others keep
    // what they hold. A value that is not a number says nothing about what the parameter should be, so
    // the parameter keeps what it holds, as for an entry the loader cannot use. Every other value,
    // infinities included, is a number beyond an end at worst and is held to that end; doing it here
    // keeps that from depending on how each parameter class maps values. An entry without a value
    // (`listed` empty) means the default. Entries are read by their id whatever their tag, and a later
    // entry for one parameter wins. Each value goes straight to its parameter, which writes it into
    // its tree as for any change; rebuilding the tree from the document instead (the framework's
    // replaceState) costs ten times as much.
    void apply_listed_value(parameter_slot const& slot, std::optional<double> listed);
    static std::optional<listed_change> change_of(parameter_slot const& slot, std::optional<double> listed);
    // What the document holds besides (its root's attributes, entries of ids that name no parameter, as
    // a later version may write) is kept and saved again, in place of what the last load kept.
    void replace_root_properties(std::vector<std::pair<juce::Identifier, juce::String>> const& attributes);
    // The editor's data: listed properties take their values, unlisted ones are emptied, new ones are
    // added. No element (null) empties them all.
    void merge_gui_data(juce::ValueTree* loaded);
    // Every parameter's current value into its entry of the tree, as the parameter state's copy writes
    // it before copying.
    void write_values_into_tree();

    juce::AudioProcessorValueTreeState parameter_state;
    juce::ValueTree gui_data;
    // The parameter named `id`, or null. A document lists its entries in the order the parameters were
    // made, so the one after the last found (`next`, which the call moves on) is tried before the map.
    parameter_slot const* find_slot(std::string_view id, std::size_t& next) const;

    // Every parameter of the state with its raw value, in the order they were made, and its index by
    // id: built once, read by every load.
    struct named_slot {
        std::string id;
        parameter_slot slot;
    };
    std::vector<named_slot> slots;
    struct id_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    };
    // Keys view the ids in `slots`, which never changes after construction.
    std::unordered_map<std::string_view, std::uint32_t, id_hash, std::equal_to<>> slot_index_by_id;
};

} // namespace qelm
