/*
 * Keeps sliders and combo boxes in step with the processor's parameters, in both directions. A
 * timer collects the parameters that changed; the follower walks the links of each, updates the
 * shown widgets and marks the parameter as waiting if one is hidden, until follow_all() catches
 * up. The other way, a widget's listener callback converts its value and notifies the host. A flag
 * in the link keeps the first path from setting off the second. Links register in their
 * constructors and withdraw in their destructors, so the follower has to outlive them.
 */
#include "gui/parameter_follower.h"

#include <bit>
#include <cstddef>
#include <utility>

#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
// Weak, so the program links without a definition; the address is then null, which timerCallback()
// tests before calling.
extern "C" __attribute__((weak, visibility("default"))) bool qelm_links_follow_inside_listener_calls() noexcept;
#endif

namespace qelm {

// --- link ---------------------------------------------------------------------------------------------

parameter_link::parameter_link(parameter_follower& f, juce::RangedAudioParameter& p)
    : parameter(p), follower(f), undo_manager(f.state.undoManager)
{
}

// Does nothing if the derived destructor has already stopped the link.
parameter_link::~parameter_link()
{
    stop_following();
}

// The flag prevents a second add(), which would make the link its own successor and the walk over
// the list endless.
void parameter_link::start_following()
{
    if (!following)
        follower.add(*this);
    following = true;
}

void parameter_link::stop_following()
{
    if (following)
        follower.remove(*this);
    following = false;
}

// The new transaction comes first, so that the whole gesture can be undone as one step.
void parameter_link::begin_gesture()
{
    if (undo_manager != nullptr)
        undo_manager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void parameter_link::end_gesture()
{
    parameter.endChangeGesture();
}

// Opens no gesture of its own, unlike set_as_complete_gesture(). An unchanged value is not sent to
// the host.
void parameter_link::set_as_part_of_gesture(float plain)
{
    auto const normalised = parameter.convertTo0to1(plain);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost(normalised);
}

void parameter_link::set_as_complete_gesture(float plain)
{
    auto const normalised = parameter.convertTo0to1(plain);
    // Tested before the gesture begins, so choosing the current value again starts no undo
    // transaction.
    if (parameter.getValue() == normalised)
        return;
    begin_gesture();
    parameter.setValueNotifyingHost(normalised);
    end_gesture();
}

// --- slider -------------------------------------------------------------------------------------------

// Binds the slider as JUCE 7.0.5's SliderParameterAttachment constructor does
// (juce_audio_processors/utilities/juce_ParameterAttachments.cpp, which configure checks:
// cmake/framework_files.cmake): the same text functions, double-click value and range conversions.
slider_link::slider_link(parameter_follower& f, juce::RangedAudioParameter& p, juce::Slider& s)
    : parameter_link(f, p), slider(s)
{
    // The functions stay in the slider after this link is gone, so they capture the parameter and
    // not the link.
    auto& param = parameter;
    slider.valueFromTextFunction = [&param](juce::String const& text) {
        return static_cast<double>(param.convertFrom0to1(param.getValueForText(text)));
    };
    slider.textFromValueFunction = [&param](double value) {
        return param.getText(param.convertTo0to1(static_cast<float>(value)), 0);
    };
    slider.setDoubleClickReturnValue(true, param.convertFrom0to1(param.getDefaultValue()));

    // The slider maps through the parameter's own float range, so that a value shown and a value
    // written agree with the parameter to the bit.
    auto range = param.getNormalisableRange();
    // Each function owns a copy of the range and writes the slider's limits into it before
    // converting.
    auto from_0_to_1 = [range](double start, double end, double normalised) mutable {
        range.start = static_cast<float>(start);
        range.end = static_cast<float>(end);
        return static_cast<double>(range.convertFrom0to1(static_cast<float>(normalised)));
    };
    auto to_0_to_1 = [range](double start, double end, double mapped) mutable {
        range.start = static_cast<float>(start);
        range.end = static_cast<float>(end);
        return static_cast<double>(range.convertTo0to1(static_cast<float>(mapped)));
    };
    auto snap = [range](double start, double end, double mapped) mutable {
        range.start = static_cast<float>(start);
        range.end = static_cast<float>(end);
        return static_cast<double>(range.snapToLegalValue(static_cast<float>(mapped)));
    };
    juce::NormalisableRange<double> slider_range{static_cast<double>(range.start), static_cast<double>(range.end),
                                                 std::move(from_0_to_1), std::move(to_0_to_1), std::move(snap)};
    // The constructor that takes functions leaves these three at their defaults, so they are
    // copied separately.
    slider_range.interval = range.interval;
    slider_range.skew = range.skew;
    slider_range.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange(slider_range);

    // Runs before the listener is added, so the first value is not written back. valueChanged() is
    // called directly because show() sends nothing when the slider already holds the value.
    show_current();
    slider.valueChanged();
    slider.addListener(this);
    start_following();
}

// Following stops here rather than in the base destructor, while show() can still reach this
// class.
slider_link::~slider_link()
{
    stop_following();
    slider.removeListener(this);
}

void slider_link::show(float normalised)
{
    jassert(!parameter_changes::in_listener_call());
    float const plain = parameter.convertFrom0to1(normalised);
    if (static_cast<double>(plain) == slider.getValue())
        return;
    // setValue() calls sliderValueChanged() before it returns, while the flag is still set. An
    // asynchronous notification would arrive after the reset and write the value back.
    juce::ScopedValueSetter<bool> const ignoring(ignore_callbacks, true);
    slider.setValue(plain, juce::sendNotificationSync);
}

void slider_link::sliderValueChanged(juce::Slider*)
{
    if (!ignore_callbacks)
        set_as_part_of_gesture(static_cast<float>(slider.getValue()));
}

// --- combo box ----------------------------------------------------------------------------------------

combo_box_link::combo_box_link(parameter_follower& f, juce::RangedAudioParameter& p, juce::ComboBox& b)
    : parameter_link(f, p), box(b)
{
    // Nothing listens to the box yet, and the framework's box posts a message for each notification,
    // a synchronous one too.
    show_as(parameter.getValue(), juce::dontSendNotification);
    box.addListener(this);
    start_following();
}

combo_box_link::~combo_box_link()
{
    stop_following();
    box.removeListener(this);
}

void combo_box_link::show(float normalised)
{
    show_as(normalised, juce::sendNotificationSync);
}

void combo_box_link::show_as(float normalised, juce::NotificationType notification)
{
    jassert(!parameter_changes::in_listener_call());
    // Through the plain value and back, as the framework's attachment takes it.
    float const plain = parameter.convertFrom0to1(normalised);
    // Items are spread evenly over 0 to 1: with five items, 0.5 * 4 selects index 2.
    int const index = juce::roundToInt(parameter.convertTo0to1(plain) * static_cast<float>(box.getNumItems() - 1));
    if (index == box.getSelectedItemIndex())
        return;
    juce::ScopedValueSetter<bool> const ignoring(ignore_callbacks, true);
    box.setSelectedItemIndex(index, notification);
}

void combo_box_link::comboBoxChanged(juce::ComboBox*)
{
    if (ignore_callbacks)
        return;
    int const items = box.getNumItems();
    auto const selected = static_cast<float>(box.getSelectedItemIndex());
    // The inverse of show_as(): index 2 of five items gives 0.5. A single item gives 0 instead of
    // a division by zero.
    float const normalised = items > 1 ? selected / static_cast<float>(items - 1) : 0.0f;
    set_as_complete_gesture(parameter.convertFrom0to1(normalised));
}

// --- follower -----------------------------------------------------------------------------------------

parameter_follower::parameter_follower(juce::AudioProcessorValueTreeState& s, parameter_changes& c)
    : state(s), changes(c), links(static_cast<std::size_t>(s.processor.getParameters().size()), nullptr),
      waiting((links.size() + 63) / 64, 0)
{
    changes.connect(*this);
    startTimer(period_ms);
}

parameter_follower::~parameter_follower()
{
    // The reverse of the constructor's order, so no tick can use the connection once it is gone.
    stopTimer();
    changes.disconnect(*this);
}

void parameter_follower::timerCallback()
{
#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
    // Builds that check assertions only: an end-to-end test, which cannot reach the bundle's own
    // objects, plants the fault the links assert against (their work done inside a parameter's
    // listener call) to see that the bundle's assertion reaches it. The test's executable defines and
    // exports this; nowhere else is it defined, and the follower never plants.
    if (&qelm_links_follow_inside_listener_calls != nullptr && qelm_links_follow_inside_listener_calls()) {
        parameter_changes::planted_listener_call const planted;
        follow();
        return;
    }
#endif
    follow();
}

void parameter_follower::follow()
{
    take_changes();
}

// Brings hidden widgets up to date too, for callers such as the effect drop that read values from
// widgets not on show.
void parameter_follower::follow_all()
{
    take_changes();
    // Each step clears the lowest set bit after serving it: 10100 in binary serves parameter 2 of
    // the word, then 4.
    for (std::size_t w = 0; w < waiting.size(); ++w)
        for (; waiting[w] != 0; waiting[w] &= waiting[w] - 1)
            for (auto* link = links[w * 64 + static_cast<std::size_t>(std::countr_zero(waiting[w]))]; link != nullptr;
                 link = link->next)
                link->show_current();
}

void parameter_follower::take_changes()
{
    changes.take([this](int index) {
        auto const i = static_cast<std::size_t>(index);
        if (i >= links.size())
            return;
        // A parameter can have several links, and one hidden link is enough to mark it.
        bool hidden = false;
        for (auto* link = links[i]; link != nullptr; link = link->next) {
            if (link->is_shown())
                link->show_current();
            else
                hidden = true;
        }
        // One bit per parameter: index 130 is bit 2 of word 2.
        if (hidden)
            waiting[i / 64] |= std::uint64_t{1} << (i % 64);
    });
}

void parameter_follower::add(parameter_link& link)
{
    int const index = link.parameter.getParameterIndex();
    // A parameter without a valid index is skipped, here and in remove(); its link is then never
    // updated by the timer.
    if (index < 0 || static_cast<std::size_t>(index) >= links.size())
        return;
    auto& first = links[static_cast<std::size_t>(index)];
    link.next = first;
    first = &link;
}

void parameter_follower::remove(parameter_link& link)
{
    int const index = link.parameter.getParameterIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= links.size())
        return;
    // Walks the pointers rather than the links, so the first link is taken out in the same way as
    // a later one.
    for (auto** at = &links[static_cast<std::size_t>(index)]; *at != nullptr; at = &(*at)->next)
        if (*at == &link) {
            *at = link.next;
            return;
        }
}

} // namespace qelm
