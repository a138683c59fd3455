#include "parameters/Parameters.h"

#include "parameters/Constants.h"
#include "parameters/ParameterCurves.h"

#include <cmath>

namespace quillwort
{
namespace
{
juce::String fixed (float value, int decimals) { return juce::String (static_cast<double> (value), decimals); }

juce::String signedText (float value, const char* negative, const char* positive, const char* unit)
{
    // The sign follows the unrounded value; the number itself is the magnitude.
    const auto text = fixed (std::abs (value), 1);
    if (value < 0.0f)
        return negative + text + unit;
    if (value > 0.0f)
        return positive + text + unit;
    return text + unit;
}
} // namespace

juce::String createDecibelValue (float value, int) { return signedText (value, "- ", "+ ", " dB"); }

juce::String createBipolarPercentValue (float value, int) { return signedText (value, "L ", "R ", " %"); }

juce::String createDegreeValue (float value, int) { return fixed (std::abs (value), 1) + " deg"; }

juce::String createHzValue (float value, int)
{
    if (value >= 1000.0f)
    {
        const float kilohertz = value * 0.001f;
        return fixed (kilohertz, 2) + " kHz";
    }
    return fixed (value, value < 10.0f ? 2 : 1) + " Hz";
}

juce::String createMillisecondValue (float value, int)
{
    auto text = fixed (value, 1);
    if (value >= 50.0f)
        text = text.dropLastCharacters (2);
    return text + " ms";
}

juce::String createPercentValue (float value, int) { return fixed (value, 1) + " %"; }

juce::String createSemitoneValue (float value, int)
{
    const juce::String magnitude (std::abs (value));
    return (value < 0.0f ? "- " : "+ ") + magnitude + " st";
}

juce::String createSpeedValue (float value, int)
{
    const auto magnitude = fixed (std::abs (value), 2);
    if (value < 0.0f)
        return "- " + magnitude + " x REV";
    if (value > 0.0f)
        return "+ " + magnitude + " x FWD";
    return "STOP";
}

juce::String createTextValue (float value, int) { return juce::String (static_cast<int> (value)); }

juce::String createInterpolationValue (float value, int)
{
    if (value == 0.0f)
        return "Lo-Fi";
    if (value == 1.0f)
        return "Vintage";
    if (value == 2.0f)
        return "Modern";
    return {};
}

float parseValueText (ParameterUnit unit, const juce::String& input)
{
    auto text = input.trim();
    float sign = 1.0f;

    if (unit == ParameterUnit::BipolarPercent && text.isNotEmpty())
    {
        const auto first = juce::CharacterFunctions::toUpperCase (text[0]);
        if (first == 'L' || first == 'R')
        {
            sign = first == 'L' ? -1.0f : 1.0f;
            text = text.substring (1).trimStart();
        }
    }

    // A sign may stand apart from the digits ("- 12.0 dB").
    if (text.startsWithChar ('-') || text.startsWithChar ('+'))
    {
        if (text[0] == '-')
            sign = -sign;
        text = text.substring (1).trimStart();
    }

    auto value = static_cast<float> (text.getDoubleValue());

    if (unit == ParameterUnit::Hertz)
    {
        const auto rest = text.trimCharactersAtStart ("0123456789.eE").trimStart();
        if (rest.startsWithIgnoreCase ("k"))
            value *= 1000.0f;
    }

    return sign * value;
}

std::unique_ptr<juce::RangedAudioParameter> createContinuousParameter (const juce::String& identifier,
                                                                       const juce::String& name,
                                                                       juce::Range<float> range,
                                                                       float defaultValue,
                                                                       ParameterUnit unit,
                                                                       ParameterMapping mapping)
{
    using Remap = float (*) (float, float, float);
    Remap map = quillwortLinearMapFunction;
    Remap unmap = quillwortLinearUnMapFunction;
    switch (mapping)
    {
        case ParameterMapping::Quadratic:
            map = quillwortQuadraticMapFunction;
            unmap = quillwortQuadraticUnMapFunction;
            break;
        case ParameterMapping::Cubic:
            map = quillwortCubicMapFunction;
            unmap = quillwortCubicUnMapFunction;
            break;
        case ParameterMapping::Linear:
        default:
            break;
    }

    juce::NormalisableRange<float> normalisableRange (range.getStart(), range.getEnd(), map, unmap);

    using Formatter = juce::String (*) (float, int);
    Formatter formatter = createDecibelValue;
    switch (unit)
    {
        case ParameterUnit::Degree: formatter = createDegreeValue; break;
        case ParameterUnit::Hertz: formatter = createHzValue; break;
        case ParameterUnit::Millisecond: formatter = createMillisecondValue; break;
        case ParameterUnit::Percent: formatter = createPercentValue; break;
        case ParameterUnit::BipolarPercent: formatter = createBipolarPercentValue; break;
        case ParameterUnit::Unspecified:
        case ParameterUnit::Decibel:
        default: formatter = createDecibelValue; break;
    }

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("")
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction ([formatter] (float value, int length) { return formatter (value, length); })
                          .withValueFromStringFunction ([unit] (const juce::String& text) { return parseValueText (unit, text); });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { identifier, 0 },
                                                        name,
                                                        normalisableRange,
                                                        defaultValue,
                                                        attributes);
}

void addParameters (juce::AudioProcessorValueTreeState& state)
{
    using U = ParameterUnit;
    using M = ParameterMapping;

    std::unique_ptr<juce::RangedAudioParameter> parameters[] = {
        createContinuousParameter (kParameter_Threshold, kParameter_Threshold, { -60.0f, 0.0f }, -60.0f, U::Decibel, M::Linear),
        createContinuousParameter (kParameter_Attack, kParameter_Attack, { 1.0f, 100.0f }, 1.0f, U::Millisecond, M::Quadratic),
        createContinuousParameter (kParameter_Release, kParameter_Release, { 1.0f, 1000.0f }, 50.0f, U::Millisecond, M::Quadratic),
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { kParameter_Type, 0 }, kParameter_Type, getTypeNames(), 0),
        createContinuousParameter (kParameter_Gain, kParameter_Gain, { 0.0f, 24.0f }, 9.0f, U::Decibel, M::Linear),
        createContinuousParameter (kParameter_Spectrum, kParameter_Spectrum, { 20.0f, 20000.0f }, 20000.0f, U::Hertz, M::Cubic),
        createContinuousParameter (kParameter_StereoTilt, "Stereo Tilt", { -20.0f, 20.0f }, 0.0f, U::BipolarPercent, M::Linear),
        createContinuousParameter (kParameter_Distortion, kParameter_Distortion, { 0.0f, 100.0f }, 50.0f, U::Percent, M::Quadratic),
        createContinuousParameter (kParameter_HighPass, "High Pass", { 0.0f, 200.0f }, 0.0f, U::Percent, M::Quadratic),
        createContinuousParameter (kParameter_DryWet, "Dry/Wet", { 0.0f, 100.0f }, 100.0f, U::Percent, M::Linear),
    };

    for (auto& parameter : parameters)
        state.createAndAddParameter (std::move (parameter));

    // Assigned only after registration: the store answers with one PARAM child per parameter.
    state.state = juce::ValueTree (juce::Identifier ("Parameters"));
}
} // namespace quillwort
