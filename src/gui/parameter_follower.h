#pragma once

// How the editor's widgets follow their parameters. Each widget's hidden part is bound to its parameter
// by a link, which writes the part's changes to the parameter as the framework's attachments do (the
// gestures, the undo transactions, the same normalisation) but does not listen to the parameter: a
// listener would run on the audio thread for every change a host automates, and the framework's
// attachments post a message from there. Instead the follower takes the processor's change flags on
// one timer of the message thread and hands each changed parameter's value to its links. A host may
// sweep thousands of parameters while only a few hundred widgets are shown: a tick visits only the
// parameters whose flags were raised and hands values to shown widgets only; a hidden widget takes its
// value when it is shown, and every one when the editor reads them all. Reading a value pulls the cache
// line the audio thread writes it to, so a tick that read every hidden widget's value would slow the
// audio thread's next write to each of them. Changes made on the message thread are flagged and shown
// at the next tick like the rest: a host echoes its automation to the edit controller there, inside
// the parameter's listener call, whose lock the audio thread waits on. What the user does moves the
// widget it is done on at once; other widgets of the same parameter follow at the next tick. A part
// that already holds the value it is handed does nothing. Message thread only.

#include "platform/parameter_changes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelm {

class parameter_follower;

// One part bound to one parameter, registered with the follower from the end of its construction to
// the start of its destruction; the follower outlives its links.
class parameter_link {
public:
    parameter_link(parameter_follower& follower, juce::RangedAudioParameter& parameter);
    virtual ~parameter_link();

    parameter_link(parameter_link const&) = delete;
    parameter_link& operator=(parameter_link const&) = delete;

    // The part takes the parameter's value `normalised`.
    virtual void show(float normalised) = 0;
    void show_current() { show(parameter.getValue()); }

    // The component whose visibility tells whether the part's widget is shown; without one it always is.
    void shown_through(juce::Component const* visible_part) { shown_by = visible_part; }
    bool is_shown() const { return shown_by == nullptr || shown_by->isVisible(); }

    juce::RangedAudioParameter& parameter;

protected:
    // Called last by a derived constructor and first by a derived destructor.
    void start_following();
    void stop_following();

    // What the part writes, in the parameter's own units; a value the parameter holds already is not
    // written.
    void begin_gesture();
    void end_gesture();
    void set_as_part_of_gesture(float plain);
    void set_as_complete_gesture(float plain);

private:
    friend class parameter_follower;
    parameter_follower& follower;
    juce::UndoManager* undo_manager;
    parameter_link* next = nullptr; // the next link of the same parameter
    juce::Component const* shown_by = nullptr;
    bool following = false;
};

// A slider bound as the framework's slider attachment binds it: the parameter's range, skew, interval,
// default and texts, a drag as one gesture.
class slider_link final : public parameter_link, private juce::Slider::Listener {
public:
    slider_link(parameter_follower& follower, juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~slider_link() override;

    void show(float normalised) override;

private:
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override { begin_gesture(); }
    void sliderDragEnded(juce::Slider*) override { end_gesture(); }

    juce::Slider& slider;
    bool ignore_callbacks = false;
};

// A combo box bound as the framework's combo-box attachment binds it: item k of n stands for the
// normalised value k / (n - 1), and each selection is one gesture.
class combo_box_link final : public parameter_link, private juce::ComboBox::Listener {
public:
    combo_box_link(parameter_follower& follower, juce::RangedAudioParameter& parameter, juce::ComboBox& box);
    ~combo_box_link() override;

    void show(float normalised) override;

private:
    void show_as(float normalised, juce::NotificationType notification);
    void comboBoxChanged(juce::ComboBox*) override;

    juce::ComboBox& box;
    bool ignore_callbacks = false;
};

class parameter_follower final : private juce::Timer, private parameter_changes::reader {
public:
    // Often enough that a change shows within a few frames of a display, seldom enough that a host
    // sweeping thousands of parameters leaves the message thread time for the rest.
    static constexpr int period_ms = 25;

    // Connects to `changes`, the change flags of the processor that holds `state`, until destroyed.
    parameter_follower(juce::AudioProcessorValueTreeState& state, parameter_changes& changes);
    ~parameter_follower() override;

    parameter_follower(parameter_follower const&) = delete;
    parameter_follower& operator=(parameter_follower const&) = delete;

    // What the timer does: hands every parameter changed since the last call to its shown links; its
    // hidden links wait until they are shown or follow_all runs.
    void follow();
    // Hands every change to every link now, hidden ones included.
    void follow_all();

    juce::AudioProcessorValueTreeState& state;

private:
    friend class parameter_link;
    void add(parameter_link& link);
    void remove(parameter_link& link);

    void timerCallback() override;
    // Takes the change flags: shown links take their values, parameters with hidden links wait.
    void take_changes();

    parameter_changes& changes;
    // The first link of each parameter, by its index in the processor.
    std::vector<parameter_link*> links;
    // The parameters whose hidden links wait for their values, a bit each.
    std::vector<std::uint64_t> waiting;
};

} // namespace qelm
