#pragma once

#include "editor/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** What the editor offers screen readers: the switch that turns on its keys,
    spoken announcements, and the accessible face of a parameter's widget. */
namespace quillwort::accessibility
{
/** Whether the system reports a running screen reader. Only Windows says so;
    elsewhere this is false unless forced. Read when an editor opens. */
bool isScreenReaderRunning();

/** Forces the answer of isScreenReaderRunning (tests); an empty value asks the system again. */
void forceScreenReader (std::optional<bool> running);

/** Speaks a text while a screen reader runs, or hands it to the catcher when one is set. */
void announce (const juce::String& text);
void setAnnouncementCatcher (std::function<void (const juce::String&)> catcher);

/** The normalised value a key press moves a parameter to, or nothing for a key
    the widgets leave alone. Arrows step (Shift finely), Page Up and Down move a
    tenth, Home and End go to the ends, Delete to the default. A stepped
    parameter moves by whole steps. */
std::optional<float> positionAfterKey (const juce::KeyPress& key, const juce::RangedAudioParameter& parameter);

/** Applies a key to the attachment's parameter as one host gesture; false for
    a key the widgets leave alone, which then goes on to the host. */
bool applyKey (const juce::KeyPress& key, Quillwort_ParameterAttachment& attachment);

/** A slider for screen readers: named after the component's title, or the
    parameter's name when it has none; valued by the parameter's own text; set
    as a number in the parameter's unit or as text the parameter reads, each
    change one host gesture. */
std::unique_ptr<juce::AccessibilityHandler> createParameterHandler (juce::Component& component,
                                                                   Quillwort_ParameterAttachment& attachment);

/** Tells a screen reader that a widget's value changed. */
void notifyValueChanged (juce::Component& component);

/** Remembers whether a widget's keyboard focus came from the keyboard (or a
    screen reader) rather than a click, so that only then a ring shows. */
class FocusRing
{
public:
    /** A widget that takes focus without a screen reader too (a button) starts disabled,
        so that only a running screen reader brings the ring. */
    explicit FocusRing (bool showsRing = true) noexcept : enabled (showsRing) {}
    void setEnabled (bool showsRing) noexcept { enabled = showsRing; }

    void focusGained (juce::Component& owner, juce::Component::FocusChangeType cause);
    void focusLost (juce::Component& owner);
    void mouseDown (juce::Component& owner);

    void paint (juce::Graphics& g, const juce::Component& owner, juce::Colour colour) const;

private:
    bool enabled;
    bool fromKeyboard = false;
};
} // namespace quillwort::accessibility
