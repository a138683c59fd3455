#pragma once

#include "editor/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws the selected transfer curve bending a sine whose amplitude follows Gain. */
class Quillwort_Canvas : public juce::Component, public Quillwort_ParameterListener
{
public:
    Quillwort_Canvas (juce::AudioProcessorValueTreeState& state, const juce::String& typeID, const juce::String& gainID);
    ~Quillwort_Canvas() override;

    void paint (juce::Graphics&) override;
    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

    /** An image for screen readers, described by the curve's name and the Gain it is drawn at. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The path paint strokes, for a canvas of the given size. */
    static juce::Path createCurve (float curveType, float curveDrive, float w, float h);

private:
    Quillwort_ParameterAttachment typeAttachment;
    Quillwort_ParameterAttachment gainAttachment;
    float curveType = 0.0f;
    float curveDrive = 0.0f;
};
