#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Told a parameter's real value, always on the message thread. */
class Quillwort_ParameterListener
{
public:
    virtual ~Quillwort_ParameterListener() = default;
    virtual void parameterChanged (juce::RangedAudioParameter* parameter, float value) = 0;
};

/** Binds one widget to one parameter of the store, both ways. An ID that names
    no parameter leaves it unbound, and then every call is a no-op. */
class Quillwort_ParameterAttachment
{
public:
    Quillwort_ParameterAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~Quillwort_ParameterAttachment();

    /** Delivers the current value at once (on the message thread) when bound. */
    void setListener (Quillwort_ParameterListener* newListener);

    void setNormalisedValue (float position);
    void beginGesture();
    void endGesture();

    /** One whole gesture for a change that is not a mouse drag (a key, a screen reader). */
    void setNormalisedValueAsGesture (float position);

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

private:
    void parameterChangeCallback (float value);

    juce::RangedAudioParameter* parameter = nullptr;
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    Quillwort_ParameterListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Quillwort_ParameterAttachment)
};
