#include "plugin/effect_base.h"

#include <unordered_set>

namespace qelm {

namespace {
juce::Identifier const params_type{"params"};
juce::Identifier const gui_data_type{"gui_data"};
juce::Identifier const param_type{"PARAM"};
juce::Identifier const id_key{"id"};
juce::Identifier const value_key{"value"};

} // namespace

juce::ValueTree effect_base::with_unlisted_parameters_kept(juce::ValueTree loaded)
{
    // The framework's replaceState returns every parameter the new tree does not list to its default.
    // A state or program changes only what it lists, so the others are listed with the values they hold.
    std::unordered_set<juce::String> listed;
    for (auto const& child : loaded)
        listed.insert(child.getProperty(id_key).toString());

    for (auto* parameter : getParameters()) {
        auto const* with_id = dynamic_cast<juce::AudioProcessorParameterWithID const*>(parameter);
        if (with_id == nullptr || listed.contains(with_id->paramID))
            continue;
        juce::ValueTree child{param_type};
        child.setProperty(id_key, with_id->paramID, nullptr);
        child.setProperty(value_key, parameter_state.getRawParameterValue(with_id->paramID)->load(), nullptr);
        loaded.appendChild(child, nullptr);
    }
    return loaded;
}

effect_base::effect_base(BusesProperties const& buses, juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor(buses),
      parameter_state(*this, nullptr, params_type, std::move(layout)),
      gui_data(gui_data_type)
{
}

bool effect_base::isBusesLayoutSupported(BusesLayout const& layouts) const
{
    auto const output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    auto const input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses[0];
    return input == output;
}

void effect_base::getStateInformation(juce::MemoryBlock& dest)
{
    auto xml = parameter_state.copyState().createXml();
    if (xml == nullptr)
        return;
    if (auto gui = gui_data.createXml())
        *xml->createNewChildElement(gui_data.getType().toString()) = *gui;
    copyXmlToBinary(*xml, dest);
}

void effect_base::setStateInformation(void const* data, int size)
{
    auto xml = getXmlFromBinary(data, size);
    set_state_from_xml(xml);
}

void effect_base::set_state_from_xml(std::unique_ptr<juce::XmlElement>& xml)
{
    if (xml == nullptr)
        return;

    juce::XmlElement* loaded_gui = nullptr;
    for (auto* child : xml->getChildIterator()) {
        if (child->getTagName().equalsIgnoreCase(gui_data.getType().toString())) {
            loaded_gui = child;
            break;
        }
    }

    if (loaded_gui != nullptr) {
        auto loaded = juce::ValueTree::fromXml(*loaded_gui);
        for (int i = 0; i < gui_data.getNumProperties(); ++i) {
            auto const name = gui_data.getPropertyName(i);
            if (loaded.hasProperty(name)) {
                gui_data.setProperty(name, loaded.getProperty(name), nullptr);
                loaded.removeProperty(name, nullptr);
            } else {
                gui_data.setProperty(name, juce::String{}, nullptr);
            }
        }
        for (int i = 0; i < loaded.getNumProperties(); ++i) {
            auto const name = loaded.getPropertyName(i);
            gui_data.setProperty(name, loaded.getProperty(name), nullptr);
        }
        xml->removeChildElement(loaded_gui, true);
    } else {
        for (int i = 0; i < gui_data.getNumProperties(); ++i)
            gui_data.setProperty(gui_data.getPropertyName(i), juce::String{}, nullptr);
    }

    if (xml->getTagName().equalsIgnoreCase(parameter_state.state.getType().toString()))
        parameter_state.replaceState(with_unlisted_parameters_kept(juce::ValueTree::fromXml(*xml)));

    on_state_loaded(std::move(xml));
}

} // namespace qelm
