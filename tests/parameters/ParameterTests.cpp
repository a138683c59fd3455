/*
 * Pins how parameter values travel between the host's 0..1 range, real units and displayed text.
 * The mapping and formatting functions are first checked alone against tables. The fixture tests
 * then go through a live processor's parameters, covering the catalogue, the saved value tree and
 * conversions in both directions. The last test closes the circle by formatting positions across
 * each numeric range and reading the text back. Ids, order, ranges and texts are spelled out here,
 * so changing one in the catalogue means changing it here too.
 */
#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"
#include "parameters/ParameterCurves.h"
#include "parameters/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillwort;

namespace
{
// `juce` must stay declared before `processor`: members are built in order and destroyed in
// reverse, so JUCE is running for the processor's whole life. Each test gets a new fixture, so
// values set in one do not reach another.
struct ProcessorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillwortTemplateAudioProcessor processor;

    // The lookup is dereferenced at once, so `id` must be one that the processor has registered.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }
};
} // namespace

TEST (ValueCurves, MapNormalisedToRealWithClamping)
{
    // The normalised value is clamped to 0..1, raised to the power of the curve and then scaled.
    // Quadratic 1..100 at 0.5 gives 1 + 99 * 0.25 = 25.75; cubic 20..20000 at 0.5 gives 20 + 19980
    // * 0.125 = 2517.5.
    struct Case
    {
        float (*map) (float, float, float);
        float start, end, normalised, expected;
    } cases[] = {
        { quillwortLinearMapFunction, -60.0f, 0.0f, 0.5f, -30.0f },
        { quillwortLinearMapFunction, -60.0f, 0.0f, -0.5f, -60.0f },
        { quillwortLinearMapFunction, -60.0f, 0.0f, 1.5f, 0.0f },
        { quillwortQuadraticMapFunction, 1.0f, 100.0f, 0.5f, 25.75f },
        { quillwortQuadraticMapFunction, 1.0f, 1000.0f, 0.5f, 250.75f },
        { quillwortQuadraticMapFunction, 0.0f, 100.0f, 2.0f, 100.0f },
        { quillwortCubicMapFunction, 20.0f, 20000.0f, 0.5f, 2517.5f },
        { quillwortCubicMapFunction, 20.0f, 20000.0f, -1.0f, 20.0f },
        { quillwortCubicMapFunction, 20.0f, 20000.0f, 1.2f, 20000.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.map (c.start, c.end, c.normalised), c.expected) << c.start << ".." << c.end << " at " << c.normalised;
}

TEST (ValueCurves, UnmapRealToNormalisedWithClamping)
{
    // The inverse takes the position in the range and then the root. Cubic 2517.5 is 2497.5 /
    // 19980 = 0.125 of the way, whose cube root is 0.5. Values outside the range land on 0 or 1,
    // as 5 does below a start of 20.
    struct Case
    {
        float (*unmap) (float, float, float);
        float start, end, real, expected;
    } cases[] = {
        { quillwortLinearUnMapFunction, -20.0f, 20.0f, 0.0f, 0.5f },
        { quillwortLinearUnMapFunction, -20.0f, 20.0f, -40.0f, 0.0f },
        { quillwortLinearUnMapFunction, -20.0f, 20.0f, 40.0f, 1.0f },
        { quillwortQuadraticUnMapFunction, 0.0f, 100.0f, 25.0f, 0.5f },
        { quillwortQuadraticUnMapFunction, 1.0f, 1000.0f, 50.0f, std::sqrt (49.0f / 999.0f) },
        { quillwortCubicUnMapFunction, 20.0f, 20000.0f, 2517.5f, 0.5f },
        { quillwortCubicUnMapFunction, 20.0f, 20000.0f, 5.0f, 0.0f },
        { quillwortCubicUnMapFunction, 20.0f, 20000.0f, 1.0e6f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.unmap (c.start, c.end, c.real), c.expected, 1.0e-6f) << c.start << ".." << c.end << " at " << c.real;
}

TEST (ValueTexts, FormattersWriteTheDocumentedTexts)
{
    using Formatter = juce::String (*) (float, int);
    // The rows sit on both sides of each switch in format. The unit and the number of decimals
    // follow the value before rounding: 49.96 keeps its decimal as "50.0 ms" while 50 loses it,
    // and 999.96 stays "1000.0 Hz" while 1000 becomes kHz. Whole milliseconds are cut, not
    // rounded, so 250.75 gives "250 ms". An index past the last interpolation name gives an empty
    // text.
    struct Case
    {
        Formatter format;
        float value;
        const char* expected;
    } cases[] = {
        { createDecibelValue, -60.0f, "- 60.0 dB" },
        { createDecibelValue, 9.0f, "+ 9.0 dB" },
        { createDecibelValue, 0.0f, "0.0 dB" },
        { createDecibelValue, -0.04f, "- 0.0 dB" }, // the sign follows the unrounded value
        { createDecibelValue, 12.0f, "+ 12.0 dB" },
        { createMillisecondValue, 1.0f, "1.0 ms" },
        { createMillisecondValue, 25.75f, "25.8 ms" },
        { createMillisecondValue, 49.96f, "50.0 ms" },
        { createMillisecondValue, 50.0f, "50 ms" },
        { createMillisecondValue, 250.75f, "250 ms" },
        { createMillisecondValue, 1000.0f, "1000 ms" },
        { createHzValue, 5.0f, "5.00 Hz" },
        { createHzValue, 20.0f, "20.0 Hz" },
        { createHzValue, 999.9f, "999.9 Hz" },
        { createHzValue, 999.96f, "1000.0 Hz" },
        { createHzValue, 1000.0f, "1.00 kHz" },
        { createHzValue, 2517.5f, "2.52 kHz" },
        { createHzValue, 20000.0f, "20.00 kHz" },
        { createPercentValue, 50.0f, "50.0 %" },
        { createPercentValue, 200.0f, "200.0 %" },
        { createBipolarPercentValue, -20.0f, "L 20.0 %" },
        { createBipolarPercentValue, 0.0f, "0.0 %" },
        { createBipolarPercentValue, 5.0f, "R 5.0 %" },
        { createDegreeValue, -90.0f, "90.0 deg" },
        { createSemitoneValue, -12.0f, "- 12 st" },
        { createSemitoneValue, 7.5f, "+ 7.5 st" },
        { createSpeedValue, -1.5f, "- 1.50 x REV" },
        { createSpeedValue, 2.0f, "+ 2.00 x FWD" },
        { createSpeedValue, 0.0f, "STOP" },
        { createTextValue, 3.7f, "3" },
        { createInterpolationValue, 0.0f, "Lo-Fi" },
        { createInterpolationValue, 1.0f, "Vintage" },
        { createInterpolationValue, 2.0f, "Modern" },
        { createInterpolationValue, 3.0f, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value, 2).toStdString(), c.expected) << "value " << c.value;
}

TEST_F (ProcessorFixture, CatalogueHasTheTenParametersInOrderWithRangesAndDefaults)
{
    // `defaultNormalised` follows from the curve of each parameter: Gain is linear, 9 / 24 =
    // 0.375, while Distortion is quadratic, so 50 of 100 sits at the square root of 0.5.
    struct Row
    {
        const char* id;
        const char* name;
        float start, end, defaultValue, defaultNormalised;
        const char* defaultText;
    } rows[] = {
        { "Threshold", "Threshold", -60.0f, 0.0f, -60.0f, 0.0f, "- 60.0 dB" },
        { "Attack", "Attack", 1.0f, 100.0f, 1.0f, 0.0f, "1.0 ms" },
        { "Release", "Release", 1.0f, 1000.0f, 50.0f, std::sqrt (49.0f / 999.0f), "50 ms" },
        { "Type", "Type", 0.0f, 14.0f, 0.0f, 0.0f, "Exponential" },
        { "Gain", "Gain", 0.0f, 24.0f, 9.0f, 0.375f, "+ 9.0 dB" },
        { "Spectrum", "Spectrum", 20.0f, 20000.0f, 20000.0f, 1.0f, "20.00 kHz" },
        { "StereoTilt", "Stereo Tilt", -20.0f, 20.0f, 0.0f, 0.5f, "0.0 %" },
        { "Distortion", "Distortion", 0.0f, 100.0f, 50.0f, std::sqrt (0.5f), "50.0 %" },
        { "HighPass", "High Pass", 0.0f, 200.0f, 0.0f, 0.0f, "0.0 %" },
        { "DryWet", "Dry/Wet", 0.0f, 100.0f, 100.0f, 1.0f, "100.0 %" },
    };

    // Rows are matched by index, so this also fixes the order in which the host sees the
    // parameters.
    const auto& hostList = processor.getParameters();
    ASSERT_EQ (hostList.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& row = rows[i];
        // The host's list holds base class pointers; the range and the id are reached only through
        // the ranged type.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (hostList[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getNormalisableRange().start, row.start) << row.id;
        EXPECT_EQ (p->getNormalisableRange().end, row.end) << row.id;
        EXPECT_NEAR (p->getDefaultValue(), row.defaultNormalised, 1.0e-6f) << row.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue) << row.id;
        // The raw value is in real units, not 0..1: Gain reads 9, not 0.375.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue) << row.id;
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText) << row.id;
        // The value texts already carry their unit, so a label could make a host show it twice.
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }
}

TEST_F (ProcessorFixture, TypeChoiceListsTheFifteenCurvesAndReportsItsIndexAsRawValue)
{
    auto& type = parameter (kParameter_Type);
    const auto names = getTypeNames();
    ASSERT_EQ (names.size(), 15);
    EXPECT_EQ (type.getNumSteps(), 15);
    for (int i = 0; i < names.size(); ++i)
    {
        // Fifteen choices have fourteen steps between them, so index i sits at i / 14. "Hard Clip"
        // is index 5, hence the 5 / 14 below.
        type.setValueNotifyingHost (type.convertTo0to1 (static_cast<float> (i)));
        EXPECT_EQ (type.getCurrentValueAsText(), names[i]);
        EXPECT_EQ (processor.parameters.getRawParameterValue (kParameter_Type)->load(), static_cast<float> (i));
    }
    EXPECT_EQ (names[14], "Symmetric Warp");
    EXPECT_NEAR (type.getValueForText ("Hard Clip"), 5.0f / 14.0f, 1.0e-6f);
}

TEST_F (ProcessorFixture, ValueTreeHoldsOneParamChildPerParameter)
{
    const auto state = processor.parameters.copyState();
    EXPECT_EQ (state.getType().toString(), "Parameters");
    EXPECT_EQ (state.getNumChildren(), 10);
    for (const auto& id : getParameterIds())
    {
        const auto child = state.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_TRUE (child.hasProperty ("value"));
    }
    // Children are found by id, "StereoTilt"; the display name with its space must not match.
    EXPECT_FALSE (state.getChildWithProperty ("id", "Stereo Tilt").isValid());
}

TEST_F (ProcessorFixture, NormalisedPositionsGiveTheDocumentedTexts)
{
    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
    } cases[] = {
        { "Attack", 0.5f, "25.8 ms" },   { "Release", 0.5f, "250 ms" },  { "Spectrum", 0.5f, "2.52 kHz" },
        { "Distortion", 0.5f, "25.0 %" }, { "Gain", 0.5f, "+ 12.0 dB" }, { "StereoTilt", 0.25f, "L 10.0 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameter (c.id).getText (c.normalised, 100), c.text) << c.id;
}

TEST_F (ProcessorFixture, TypedTextReadsBareNumbersAndTheParametersOwnTexts)
{
    // The parser has to accept a space between sign and digits, read L as negative and R as
    // positive, and multiply by 1000 for kHz. Results outside the range are clamped.
    struct Case
    {
        const char* id;
        const char* text;
        float expectedReal;
    } cases[] = {
        { "Threshold", "-12", -12.0f },
        { "Threshold", "- 12.0 dB", -12.0f },
        { "Threshold", "-12 dB", -12.0f },
        { "Threshold", "+ 5 dB", 0.0f }, // clamped to the range end
        { "Gain", "+ 12.0 dB", 12.0f },
        { "Spectrum", "2", 20.0f }, // a bare number is hertz, clamped to 20 Hz
        { "Spectrum", "2.52 kHz", 2520.0f },
        { "Spectrum", "2 kHz", 2000.0f },
        { "Spectrum", "440 Hz", 440.0f },
        { "StereoTilt", "L 10.0 %", -10.0f },
        { "StereoTilt", "R 5.0 %", 5.0f },
        { "StereoTilt", "-7", -7.0f },
        { "StereoTilt", "0.0 %", 0.0f },
        { "Release", "250 ms", 250.0f },
        { "DryWet", "75.5 %", 75.5f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // The text becomes a normalised float and is converted back to real units, so a small
        // tolerance is needed.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.expectedReal, 0.01f) << c.id << " '" << c.text << "'";
    }
}

TEST_F (ProcessorFixture, EveryValueTextReadsBackWithinItsPrecision)
{
    for (const auto& id : getParameterIds())
    {
        // Type shows names, not numbers, so rounding of digits does not apply to it.
        if (id == kParameter_Type)
            continue;
        auto& p = parameter (id);
        for (int step = 0; step <= 200; ++step)
        {
            const float normalised = static_cast<float> (step) / 200.0f;
            const float real = p.convertFrom0to1 (normalised);
            const auto text = p.getText (normalised, 100);
            const float back = p.convertFrom0to1 (p.getValueForText (text));

            // Half a unit of the last printed digit; whole milliseconds from 50 ms on drop a rounded decimal.
            float tolerance = 0.05f;
            // Kilohertz texts have two decimals, so their last digit is worth 10 Hz and half of it
            // is 5 Hz.
            if (id == kParameter_Spectrum)
                tolerance = real >= 1000.0f ? 5.0f : (real < 10.0f ? 0.005f : 0.05f);
            // Cutting can lose almost a whole millisecond: 250.75 reads back as 250, which is off
            // by 0.75.
            if ((id == kParameter_Attack || id == kParameter_Release) && real >= 50.0f)
                tolerance = 1.0f;
            // The extra thousandth covers float error on top of the rounding of the text.
            EXPECT_NEAR (back, real, tolerance + 1.0e-3f) << id << " text '" << text << "'";
        }
    }
}
