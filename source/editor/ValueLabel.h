#pragma once

#include "editor/ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a parameter's value exactly as the parameter formats it for the host. */
class Quillwort_Label : public juce::Label, public Quillwort_ParameterListener
{
public:
    Quillwort_Label (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~Quillwort_Label() override;

    void mouseUp (const juce::MouseEvent&) override;
    void parameterChanged (juce::RangedAudioParameter* parameter, float value) override;

private:
    Quillwort_ParameterAttachment attachment;
};
