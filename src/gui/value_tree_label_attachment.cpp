/*
 * Ties a label to a tree property by listening to both. attach() gives the label its first text
 * and only then registers; from there labelTextChanged() carries edits into the tree, and
 * valueTreePropertyChanged() carries tree changes back. The busy flag marks a write this object is
 * making itself, so that its echo from the other side is ignored.
 */
#include "gui/value_tree_label_attachment.h"

namespace qelm {

value_tree_label_attachment::~value_tree_label_attachment()
{
    tree.removeListener(this);
    if (label != nullptr)
        label->removeListener(this);
}

void value_tree_label_attachment::attach(juce::ValueTree& new_tree, juce::Label& new_label,
                                         juce::Identifier const& new_property, juce::UndoManager* new_undo_manager,
                                         std::string const& new_default_text)
{
    // The listener leaves before the assignment below: pointing a ValueTree that still has
    // listeners at a different tree calls valueTreeRedirected() on them, which would run attach()
    // again in the middle of this one.
    tree.removeListener(this);
    if (label != nullptr)
        label->removeListener(this);

    tree = new_tree;
    label = &new_label;
    property = new_property;
    undo_manager = new_undo_manager;
    default_text = new_default_text;
    busy = false;

    // A property that exists wins, even an empty one; only a missing one is written with the
    // default.
    if (tree.hasProperty(property)) {
        update_label();
    } else {
        tree.setProperty(property, juce::String(default_text), undo_manager);
        label->setText(juce::String(default_text), juce::dontSendNotification);
    }

    tree.removeListener(this);
    tree.addListener(this);
    label->removeListener(this);
    label->addListener(this);
}

juce::String value_tree_label_attachment::shown_text() const
{
    auto const text = tree.getProperty(property).toString();
    return text.isNotEmpty() ? text : juce::String(default_text);
}

void value_tree_label_attachment::update_label()
{
    if (label == nullptr)
        return;
    busy = true;
    label->setText(shown_text(), juce::dontSendNotification);
    busy = false;
}

void value_tree_label_attachment::labelTextChanged(juce::Label* changed)
{
    if (busy || changed != label.getComponent())
        return;
    busy = true;
    tree.setProperty(property, label->getText(), undo_manager);
    // An emptied name is stored empty and shown as a new one is.
    if (label->getText().isEmpty())
        label->setText(juce::String(default_text), juce::dontSendNotification);
    busy = false;
}

void value_tree_label_attachment::valueTreePropertyChanged(juce::ValueTree& changed_tree,
                                                          juce::Identifier const& changed_property)
{
    // Changes in child trees are reported here too, so the tree is compared as well as the
    // property's name.
    if (busy || changed_tree != tree || changed_property != property)
        return;
    auto* const message_manager = juce::MessageManager::getInstanceWithoutCreating();
    if (message_manager != nullptr && message_manager->isThisTheMessageThread()) {
        if (label != nullptr)
            update_label();
        return;
    }
    // A load on another thread: only the text crosses over. The safe pointer is read on the message
    // thread, where the label is deleted, so a closed editor just drops the update.
    juce::MessageManager::callAsync([target = label, text = shown_text()] {
        if (auto* l = target.getComponent())
            l->setText(text, juce::dontSendNotification);
    });
}

void value_tree_label_attachment::valueTreeRedirected(juce::ValueTree& redirected_tree)
{
    if (label == nullptr)
        return;
    // The tree passed in is the member itself, already pointing at the new content, so attach()
    // assigns the members to themselves and in effect brings the label up to date.
    attach(redirected_tree, *label, property, undo_manager, default_text);
}

} // namespace qelm
