#pragma once

// The plug-in's state without its audio side, for the editor's tests: every parameter of the whole
// layout, a "gui_data" tree with the eight empty channel names, and eight suspended meter sources.

#include "gui/editor.h"
#include "gui/support/gui_test_kit.h"
#include "parameters/layout.h"
#include "plugin/factory_programs.h"

#include <array>
#include <memory>

namespace qelm::gui_test {

inline juce::AudioProcessorValueTreeState::ParameterLayout whole_layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    qelm::make_parameter_layout(layout);
    return layout;
}

struct editor_host {
    small_state processor{whole_layout()};
    juce::ValueTree gui_data{"gui_data"};
    std::array<foleys::LevelMeterSource, 8> sources;

    editor_host()
    {
        for (int c = 1; c <= 8; ++c)
            gui_data.setProperty(juce::Identifier("bus" + juce::String(c) + "_text"), "", nullptr);
        for (auto& s : sources) {
            s.resize(2, 9);
            s.setSuspended(true);
        }
    }

    std::unique_ptr<qelm::editor::editor> open()
    {
        return std::unique_ptr<qelm::editor::editor>(qelm::editor::make_editor(
            processor, processor.state, processor.changes, gui_data,
            qelm::xspan<foleys::LevelMeterSource>(sources.data(), sources.size())));
    }
};

// The same with a built-in program loaded, as the plug-in loads one.
struct program_host : editor_host {
    // A built-in program names plain values of the parameters it sets; one without a value returns to
    // its default. False when the program's text does not parse.
    bool load_program(std::size_t index)
    {
        auto const& text = qelm::factory_presets[index].text;
        auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        if (xml == nullptr)
            return false;
        for (auto* param : xml->getChildWithTagNameIterator("PARAM")) {
            auto* parameter = processor.state.getParameter(param->getStringAttribute("id"));
            if (parameter == nullptr)
                continue;
            parameter->setValueNotifyingHost(param->hasAttribute("value")
                                                 ? parameter->convertTo0to1(static_cast<float>(param->getDoubleAttribute("value")))
                                                 : parameter->getDefaultValue());
        }
        return true;
    }
};

} // namespace qelm::gui_test
