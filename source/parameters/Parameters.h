#pragma once

#include "parameters/ParameterCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quillwort
{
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
    as well as a bare number, in the parameter's real unit (not yet clamped). Text that names a
    number beyond single precision ("nan", "inf", "1e999") gives NaN. */
float parseValueText (ParameterUnit unit, const juce::String& text);

/** The text with an exponent of more than nine digits cut to nine nines: the framework's
    number reader overflows on longer ones, and nine nines mean zero or infinity as well. */
juce::String withBoundedExponent (const juce::String& text);

std::unique_ptr<juce::RangedAudioParameter> createContinuousParameter (const juce::String& identifier,
                                                                       const juce::String& name,
                                                                       juce::Range<float> range,
                                                                       float defaultValue,
                                                                       ParameterUnit unit,
                                                                       ParameterMapping mapping);

/** Registers the ten parameters in catalogue order and then assigns the "Parameters" tree. */
void addParameters (juce::AudioProcessorValueTreeState& state);
} // namespace quillwort
