/*
 * Draws a sine bent by the selected transfer curve and redraws it when the type or Gain changes.
 * Two attachments report to the one parameterChanged, which stores the values that paint then
 * passes to createCurve. The accessible description bypasses those stored values and reads the
 * parameters directly.
 */
#include "editor/Canvas.h"

#include "editor/Palette.h"
#include "engine/dsp/TransferCurves.h"

#include <cmath>

Quillwort_Canvas::Quillwort_Canvas (juce::AudioProcessorValueTreeState& state,
                                    const juce::String& typeID,
                                    const juce::String& gainID)
    : typeAttachment (state, typeID), gainAttachment (state, gainID)
{
    setColour (quillwort::curveColourId, quillwort::Colours::grey);
    typeAttachment.setListener (this);
    gainAttachment.setListener (this);
}

Quillwort_Canvas::~Quillwort_Canvas()
{
    // The attachments are members and outlive this body, so they are told to stop calling before
    // the canvas is taken apart.
    typeAttachment.setListener (nullptr);
    gainAttachment.setListener (nullptr);
}

juce::Path Quillwort_Canvas::createCurve (float type, float drive, float w, float h)
{
    juce::Path path;

    if (w > -4.0f)
    {
        // Two full periods of the sine across the width.
        const double k = 12.566370614359172 / static_cast<double> (w);
        const int index = static_cast<int> (type);
        // Even at zero drive the sine keeps an amplitude of 1; half drive gives 7 and full drive
        // 13.
        const float amplitude = 12.0f * drive + 1.0f;

        // Starting and ending two pixels outside the canvas hides the round ends of the stroke.
        // Steps of 0.5 are exact in floating point, so the test for -2 below holds for the first
        // point only.
        for (float x = -2.0f; x < w + 2.0f; x += 0.5f)
        {
            const float s = std::sin (static_cast<float> (static_cast<double> (x) * k));
            const float f = quillwort::applyCurve (index, amplitude * s);
            // An output of 0 lies at mid-height. At a height of 105, outputs of -1 and 1 land at
            // 2.1 and 102.9, which leaves room for the two-pixel stroke; positive values point
            // down.
            const float y = (0.5f + 0.48f * f) * h;

            if (x == -2.0f)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
    }

    return path;
}

void Quillwort_Canvas::paint (juce::Graphics& g)
{
    g.setColour (findColour (quillwort::curveColourId));
    g.strokePath (createCurve (curveType, curveDrive, static_cast<float> (getWidth()), static_cast<float> (getHeight())),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void Quillwort_Canvas::parameterChanged (juce::RangedAudioParameter* parameter, float value)
{
    if (auto* type = typeAttachment.getParameter(); type != nullptr && parameter->paramID == type->paramID)
    {
        // Kept in real units, because createCurve truncates it to the curve's index.
        curveType = value;
        repaint();
    }

    if (auto* gain = gainAttachment.getParameter(); gain != nullptr && parameter->paramID == gain->paramID)
    {
        // The value arrives in real units, while createCurve expects a drive from 0 to 1.
        curveDrive = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (value));
        repaint();
    }
}

namespace
{
class CanvasHandler final : public juce::AccessibilityHandler
{
public:
    CanvasHandler (juce::Component& canvas, const Quillwort_ParameterAttachment& typeIn, const Quillwort_ParameterAttachment& gainIn)
        : juce::AccessibilityHandler (canvas, juce::AccessibilityRole::image), type (typeIn), gain (gainIn)
    {
    }

    juce::String getTitle() const override { return "Curve display"; }

    juce::String getDescription() const override
    {
        auto* t = type.getParameter();
        auto* g = gain.getParameter();
        if (t == nullptr || g == nullptr)
            return {};
        return t->getCurrentValueAsText() + " curve at a Gain of " + g->getCurrentValueAsText();
    }

private:
    // References to the canvas's own attachments, valid only as long as the canvas exists.
    const Quillwort_ParameterAttachment& type;
    const Quillwort_ParameterAttachment& gain;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> Quillwort_Canvas::createAccessibilityHandler()
{
    return std::make_unique<CanvasHandler> (*this, typeAttachment, gainAttachment);
}
