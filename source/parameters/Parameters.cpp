/*
 * Builds the host's parameters from the catalogue rows and converts their values to text and back.
 * addParameters makes a guarded choice or float parameter per row; each keeps its own value in
 * real units and goes through its range to give the host 0..1. Displayed numbers come from the
 * formatter picked by unit, and typed text runs through parseValueText. A NaN from the parser
 * means no usable value, and the guarded classes then answer with the one they hold.
 */
#include "parameters/Parameters.h"

#include "parameters/Constants.h"
#include "parameters/ParameterCurves.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace quillwort
{
namespace
{
using Formatter = juce::String (*) (float, int);

/** The value text of each unit. */
Formatter formatterFor (ParameterUnit unit)
{
    switch (unit)
    {
        case ParameterUnit::Degree: return createDegreeValue;
        case ParameterUnit::Hertz: return createHzValue;
        case ParameterUnit::Millisecond: return createMillisecondValue;
        case ParameterUnit::Percent: return createPercentValue;
        case ParameterUnit::BipolarPercent: return createBipolarPercentValue;
        case ParameterUnit::Unspecified:
        case ParameterUnit::Decibel:
        default: return createDecibelValue;
    }
}

/** Hosts can hand a parameter anything. A NaN or infinity (automation from a buggy script, a
    typed "nan") leaves it at its last valid value; out-of-range values are clamped. The
    framework's own classes store whatever arrives before anyone can look, so these keep the
    value themselves: read it through getValue() or the store's raw value. */
class GuardedFloatParameter final : public juce::AudioParameterFloat
{
public:
    GuardedFloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, juce::NormalisableRange<float> valueRange,
                           float defaultReal, const juce::AudioParameterFloatAttributes& attributes, ParameterUnit valueUnit)
        : juce::AudioParameterFloat (parameterId, parameterName, std::move (valueRange), defaultReal, attributes), unit (valueUnit), current (defaultReal)
    {
    }

private:
    float getValue() const override { return convertTo0to1 (current.load()); }

    void setValue (float newValue) override
    {
        // Tested before the range sees it: a clamp lets NaN through and would turn an infinity
        // into one end of the range.
        if (! std::isfinite (newValue))
            return;
        const float real = convertFrom0to1 (newValue); // clamps to 0..1 first
        current.store (real);
        valueChanged (real);
    }

    float getValueForText (const juce::String& text) const override
    {
        const float real = parseValueText (unit, text);
        // The range holds typed values to its ends: "-80" for Threshold becomes 0.0, which is -60
        // dB. For unusable text the current position is returned, so applying the result changes
        // nothing.
        return std::isfinite (real) ? convertTo0to1 (real) : getValue();
    }

    juce::String getText (float normalised, int maximumLength) const override
    {
        return formatterFor (unit) (convertFrom0to1 (std::isfinite (normalised) ? normalised : getValue()), maximumLength);
    }

    const ParameterUnit unit;
    std::atomic<float> current;
};

/** The framework's choice behaviour (nearest item, item names as texts and for typed text) with
    the same guard: a non-finite value would select no item. */
class GuardedChoiceParameter final : public juce::AudioParameterChoice
{
public:
    GuardedChoiceParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, const juce::StringArray& items,
                            int defaultItemIndex)
        : juce::AudioParameterChoice (parameterId, parameterName, items, defaultItemIndex), current (static_cast<float> (defaultItemIndex))
    {
    }

private:
    float getValue() const override { return convertTo0to1 (current.load()); }

    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;
        const float index = convertFrom0to1 (newValue); // a whole item index within the range
        current.store (index);
        valueChanged (static_cast<int> (index));
    }

    float getValueForText (const juce::String& text) const override
    {
        // The number itself is not used; the parse only catches texts such as "nan" or "inf". The
        // present item names read as finite and pass, but a name beginning with either word would
        // be refused.
        if (! std::isfinite (parseValueText (ParameterUnit::Unspecified, text)))
            return getValue();
        // indexOf matches the whole name, case included. Text that matches no item gives -1, which
        // the range raises to 0, the first item.
        return convertTo0to1 (static_cast<float> (choices.indexOf (text)));
    }

    juce::String getText (float normalised, int) const override
    {
        const float index = std::isfinite (normalised) ? convertFrom0to1 (normalised) : current.load();
        return choices[static_cast<int> (index)];
    }

    std::atomic<float> current;
};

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
    // The unrounded value picks the format: 1500 gives "1.50 kHz", while 999.96 stays below the
    // limit and gives "1000.0 Hz".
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
    // From 50 on, the point and the one decimal are cut, so 50.7 becomes "50 ms", not 51. Dropping
    // two characters depends on fixed having been asked for one decimal.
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

// Only the exact values 0, 1 and 2 have a name; anything else gives an empty text.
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

// Strips a side letter and sign, reads the number, then applies the sign again. Text without a
// number reads as 0, while refused input gives NaN, which a caller has to test for.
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
        // Flips the sign instead of setting it, so it combines with the side letter: "L 5" gives
        // -5 and "L -5" gives 5.
        if (text[0] == '-')
            sign = -sign;
        text = text.substring (1).trimStart();
    }

    // Not a value a parameter can take; the caller leaves the parameter where it is.
    if (text.startsWithIgnoreCase ("nan") || text.startsWithIgnoreCase ("inf"))
        return std::numeric_limits<float>::quiet_NaN();

    auto number = withBoundedExponent (text).getDoubleValue();

    if (unit == ParameterUnit::Hertz)
    {
        // Removes the number to reach the unit; e and E are in the set so that an exponent goes
        // too. "1.50 kHz" leaves "kHz", and 1.5 becomes 1500.
        const auto rest = text.trimCharactersAtStart ("0123456789.eE").trimStart();
        if (rest.startsWithIgnoreCase ("k"))
            number *= 1000.0;
    }

    // Checked in double: converting a number beyond the float range is undefined.
    if (! (std::abs (number) <= static_cast<double> (std::numeric_limits<float>::max())))
        return std::numeric_limits<float>::quiet_NaN();

    return sign * static_cast<float> (number);
}

// Caps an exponent of more than nine digits at 999999999, which fits a 32-bit int and is still far
// beyond a double's range. "1e12345678901 Hz" becomes "1e999999999 Hz"; other text is returned
// unchanged.
juce::String withBoundedExponent (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    for (bool point = false; p.isDigit() || (! point && *p == '.'); ++p)
        point = point || *p == '.';

    if (*p != 'e' && *p != 'E')
        return text;
    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    // Leading zeros do not count towards the nine digits, so "1e0000000000005" is left alone and
    // keeps its value of 100000.
    while (*p == '0')
        ++p;

    const auto digits = p;
    int count = 0;
    for (; p.isDigit(); ++p)
        ++count;
    if (count <= 9)
        return text;
    // The first part runs up to the counted digits and so keeps the exponent's sign; the last part
    // keeps whatever follows the number.
    return juce::String (text.getCharPointer(), digits) + "999999999" + juce::String (p);
}

std::unique_ptr<juce::RangedAudioParameter> createContinuousParameter (const juce::String& identifier,
                                                                       const juce::String& name,
                                                                       juce::Range<float> range,
                                                                       float defaultValue,
                                                                       ParameterUnit unit,
                                                                       ParameterMapping mapping)
{
    using Remap = float (*) (float, float, float);
    // The two functions must stay inverses of each other, since a value goes out through one and
    // comes back through the other. With Quadratic over 1..100, 0.5 maps to 25.75, and unmapping
    // gives sqrt (24.75 / 99) = 0.5.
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

    // The conversion from 0..1 comes first, its inverse second. No step is given, so values are
    // clamped but not rounded.
    juce::NormalisableRange<float> normalisableRange (range.getStart(), range.getEnd(), map, unmap);

    const auto formatter = formatterFor (unit);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("")
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction ([formatter] (float value, int length) { return formatter (value, length); })
                          .withValueFromStringFunction ([unit] (const juce::String& text) { return parseValueText (unit, text); });

    return std::make_unique<GuardedFloatParameter> (juce::ParameterID { identifier, 0 },
                                                    name,
                                                    normalisableRange,
                                                    defaultValue,
                                                    attributes,
                                                    unit);
}

void addParameters (juce::AudioProcessorValueTreeState& state)
{
    for (const auto& entry : kParameterCatalogue)
    {
        std::unique_ptr<juce::RangedAudioParameter> parameter;
        // A choice row gets the Type names whatever its identifier. The parameter's range comes
        // from those 15 names, so the row's maximum of 14 has to agree with them.
        if (entry.isChoice)
            parameter = std::make_unique<GuardedChoiceParameter> (juce::ParameterID { entry.identifier, 0 }, entry.name, getTypeNames(),
                                                                  static_cast<int> (entry.defaultValue));
        else
            parameter = createContinuousParameter (entry.identifier, entry.name, { entry.minimum, entry.maximum }, entry.defaultValue, entry.unit,
                                                   entry.mapping);
        // The store takes ownership. It also saves each value under the identifier, so renaming
        // one makes existing sessions lose that value.
        state.createAndAddParameter (std::move (parameter));
    }

    // Assigned only after registration: the store answers with one PARAM child per parameter.
    state.state = juce::ValueTree (juce::Identifier ("Parameters"));
}
} // namespace quillwort
