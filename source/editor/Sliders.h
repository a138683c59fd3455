#pragma once

#include "editor/Accessibility.h"
#include "editor/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Thin track with a pill thumb. Press or drag jumps to the pointer, Shift
    drags finely, double-click or Alt-click resets; every press is one gesture. */
class Quillwort_Slider : public juce::Component, public Quillwort_ParameterListener
{
public:
    Quillwort_Slider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~Quillwort_Slider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void parameterChanged (juce::RangedAudioParameter* parameter, float newValue) override;

    /** Takes keyboard focus and answers keys; only while a screen reader runs. */
    void setKeyboardOperable (bool operable) { setWantsKeyboardFocus (operable); }
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The displayed position, normalised. */
    float getValue() const noexcept { return value; }

    static constexpr float fineStep = 0.0003f;

private:
    float positionFor (float x) const noexcept;
    void resetToDefault();

    Quillwort_ParameterAttachment attachment;
    float value = 0.0f;
    float lastMouseX = 0.0f;
    float thumbWidth = 16.0f;
    bool resetPending = false;
    quillwort::accessibility::FocusRing focusRing;
};

/** A row of pills, one per step of a stepped parameter; the selected one highlighted. */
class Quillwort_DottedSlider : public juce::Component, public Quillwort_ParameterListener
{
public:
    Quillwort_DottedSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~Quillwort_DottedSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void parameterChanged (juce::RangedAudioParameter* parameter, float newValue) override;

    /** As for the slider: keys and focus only while a screen reader runs. */
    void setKeyboardOperable (bool operable) { setWantsKeyboardFocus (operable); }
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The parameter's real value (the choice index for the type selector). */
    float getValue() const noexcept { return value; }

private:
    float positionFor (float x) const noexcept;

    Quillwort_ParameterAttachment attachment;
    float value = 0.0f;
    float knobWidth = 18.0f;
    bool resetPending = false;
    quillwort::accessibility::FocusRing focusRing;
};
