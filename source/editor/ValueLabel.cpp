/*
 * Shows one parameter as text: the attachment reports a new value to parameterChanged, which
 * rewrites the label, and the destructor unhooks the listener first.
 */
#include "editor/ValueLabel.h"

#include "editor/Palette.h"

Quillwort_Label::Quillwort_Label (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : juce::Label ({}, {}), attachment (state, parameterID)
{
    setFont (quillwort::Fonts::label());
    setColour (juce::Label::textColourId, quillwort::Colours::white);
    setJustificationType (juce::Justification::centred);
    attachment.setListener (this);
}

Quillwort_Label::~Quillwort_Label() { attachment.setListener (nullptr); }

// Display only: a click never starts editing.
void Quillwort_Label::mouseUp (const juce::MouseEvent&) {}

void Quillwort_Label::parameterChanged (juce::RangedAudioParameter* parameter, float value)
{
    // getText expects a normalised value, so the real one is converted first; 100 caps the text's
    // length.
    setText (parameter->getText (parameter->convertTo0to1 (value), 100), juce::dontSendNotification);
}
