#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quillwort
{
enum class ParameterUnit : int
{
    Unspecified = 0,
    Decibel = 1,
    Degree = 2,
    Hertz = 3,
    Millisecond = 4,
    Percent = 5,
    BipolarPercent = 6
};

enum class ParameterMapping : int
{
    Linear = 0,
    Quadratic = 1,
    Cubic = 2
};

// Value texts: (real value, maximum length); the length is ignored, texts are never shortened.
juce::String createDecibelValue (float value, int maximumLength);
juce::String createDegreeValue (float value, int maximumLength);
juce::String createHzValue (float value, int maximumLength);
juce::String createMillisecondValue (float value, int maximumLength);
juce::String createPercentValue (float value, int maximumLength);
juce::String createBipolarPercentValue (float value, int maximumLength);
juce::String createSemitoneValue (float value, int maximumLength);
juce::String createSpeedValue (float value, int maximumLength);
juce::String createTextValue (float value, int maximumLength);
juce::String createInterpolationValue (float value, int maximumLength);

/** Reads back every text the unit's formatter writes ("- 12.0 dB", "2.52 kHz", "L 10.0 %")
    as well as a bare number, in the parameter's real unit (not yet clamped). */
float parseValueText (ParameterUnit unit, const juce::String& text);

std::unique_ptr<juce::RangedAudioParameter> createContinuousParameter (const juce::String& identifier,
                                                                       const juce::String& name,
                                                                       juce::Range<float> range,
                                                                       float defaultValue,
                                                                       ParameterUnit unit,
                                                                       ParameterMapping mapping);

/** Registers the ten parameters in catalogue order and then assigns the "Parameters" tree. */
void addParameters (juce::AudioProcessorValueTreeState& state);
} // namespace quillwort
