#pragma once

// Keeps an editable label and one string property of a value tree equal in both directions; an empty
// property shows a default text while the tree keeps the empty string.
//
// The tree may change on another thread: the processor loads states and programs wherever the host
// calls it. The label is then not touched there; the text is taken from the property at once and
// handed to the message thread, which sets it if the label still exists.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace qelm {

class value_tree_label_attachment : public juce::Label::Listener, public juce::ValueTree::Listener {
public:
    value_tree_label_attachment() = default;
    ~value_tree_label_attachment() override;

    value_tree_label_attachment(value_tree_label_attachment const&) = delete;
    value_tree_label_attachment& operator=(value_tree_label_attachment const&) = delete;

    void attach(juce::ValueTree& tree, juce::Label& label, juce::Identifier const& property,
                juce::UndoManager* undo_manager, std::string const& default_text);

    void update_label();

    void labelTextChanged(juce::Label* changed) override;
    void editorShown(juce::Label*, juce::TextEditor&) override {}
    void editorHidden(juce::Label*, juce::TextEditor&) override {}
    void valueTreePropertyChanged(juce::ValueTree& changed_tree, juce::Identifier const& changed_property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    void valueTreeRedirected(juce::ValueTree& redirected_tree) override;

private:
    juce::String shown_text() const;

    juce::ValueTree tree;
    juce::Component::SafePointer<juce::Label> label;
    juce::Identifier property;
    juce::UndoManager* undo_manager = nullptr;
    std::string default_text;
    bool busy = false;
};

} // namespace qelm
