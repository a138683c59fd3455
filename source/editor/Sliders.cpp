/*
 * Implements two parameter sliders, a continuous one with a thumb and a stepped one drawn as a row
 * of dots. A press opens a gesture, pointer positions are mapped to 0 to 1 and sent through the
 * attachment, and the release closes the gesture. The attachment reports the resulting value back
 * through parameterChanged, which stores it for painting. The first slider stores that value as a
 * normalised position, the second as the parameter's real value.
 */
#include "editor/Sliders.h"

#include "editor/Palette.h"

namespace
{
// Position of x on a track whose ends lie a margin in from the edges.
float mapPosition (float x, float width, float margin) noexcept
{
    // With a width of 100 and a margin of 5 the travel is 90, so x = 50 gives 0.5 and x = 95 gives
    // 1. Left of the margin the result is negative; the attachment clamps it.
    const auto travel = juce::jmax (width - margin, margin) - margin;
    return (x - margin) / travel;
}

float defaultPosition (const Quillwort_ParameterAttachment& attachment) noexcept
{
    // The default is already normalised, so it can go straight to setNormalisedValue. An unbound
    // slider has none and gets 0.
    auto* parameter = attachment.getParameter();
    return parameter != nullptr ? parameter->getDefaultValue() : 0.0f;
}

bool isResetPress (const juce::MouseEvent& e) noexcept
{
    // The first press of a double click still acts as a normal press; the second one, with a click
    // count of 2, resets.
    return e.getNumberOfClicks() > 1 || e.mods.isAltDown();
}
} // namespace

//==============================================================================
Quillwort_Slider::Quillwort_Slider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : attachment (state, parameterID)
{
    setColour (quillwort::trackColourId, quillwort::Colours::grey);
    setColour (quillwort::thumbColourId, quillwort::Colours::white);
    // When bound, this calls parameterChanged at once, so the slider starts out with the
    // parameter's current value.
    attachment.setListener (this);
}

// Detaching first keeps a late parameter change from reaching a widget that is being destroyed.
Quillwort_Slider::~Quillwort_Slider() { attachment.setListener (nullptr); }

float Quillwort_Slider::positionFor (float x) const noexcept
{
    return mapPosition (x, static_cast<float> (getWidth()), thumbWidth * 0.5f);
}

void Quillwort_Slider::mouseDown (const juce::MouseEvent& e)
{
    focusRing.mouseDown (*this);
    lastMouseX = e.position.x;
    // Stays open until mouseUp, so the host sees the press, the drag and the release as one edit.
    attachment.beginGesture();

    if (isResetPress (e))
    {
        // Holds until the button is released. Without it, the slightest movement after the reset
        // would replace the default with the pointer's position.
        resetPending = true;
        attachment.setNormalisedValue (defaultPosition (attachment));
    }
    else if (! e.mods.isShiftDown())
    {
        // A press with Shift held skips this, so a fine adjustment starts from the present value
        // without a jump.
        attachment.setNormalisedValue (positionFor (e.position.x));
    }
}

void Quillwort_Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (resetPending)
        return;

    if (e.mods.isShiftDown())
    {
        // Fine mode is relative: moving 10 units to the right adds 10 times fineStep. The
        // reference point then moves along, so no distance is counted twice.
        value = juce::jlimit (0.0f, 1.0f, value - (lastMouseX - e.position.x) * fineStep);
        lastMouseX = e.position.x;
        repaint();
        attachment.setNormalisedValue (value);
    }
    else
    {
        attachment.setNormalisedValue (positionFor (e.position.x));
    }
}

void Quillwort_Slider::mouseUp (const juce::MouseEvent& e)
{
    // A release with Shift held must not send the absolute position, which would undo the fine
    // adjustment.
    if (! resetPending && ! e.mods.isShiftDown())
        attachment.setNormalisedValue (positionFor (e.position.x));

    resetPending = false;
    attachment.endGesture();
}

void Quillwort_Slider::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto margin = thumbWidth * 0.5f;
    const auto travel = juce::jmax (w - margin, margin) - margin;

    g.setColour (findColour (quillwort::trackColourId));
    g.fillRoundedRectangle (0.0f, 9.0f, w, h - 17.0f, 1.5f);

    g.setColour (findColour (quillwort::thumbColourId));
    // The travel is the width less one thumb, so the thumb stays inside at both ends. With a width
    // of 100 and a thumb of 10, value 0.5 puts its left edge at 45 and its centre at 50, the point
    // positionFor maps back to 0.5.
    g.fillRoundedRectangle (travel * value, 7.0f, thumbWidth, h - 13.0f, 3.5f);

    focusRing.paint (g, *this, findColour (quillwort::thumbColourId));
}

void Quillwort_Slider::parameterChanged (juce::RangedAudioParameter* parameter, float newValue)
{
    // The listener receives a real value, while painting and fine dragging work on the 0 to 1
    // position.
    value = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (newValue));
    repaint();
    quillwort::accessibility::notifyValueChanged (*this);
}

bool Quillwort_Slider::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unconsumed, so JUCE can offer it to the parent components.
    return getWantsKeyboardFocus() && quillwort::accessibility::applyKey (key, attachment);
}

void Quillwort_Slider::focusGained (FocusChangeType cause) { focusRing.focusGained (*this, cause); }

void Quillwort_Slider::focusLost (FocusChangeType) { focusRing.focusLost (*this); }

std::unique_ptr<juce::AccessibilityHandler> Quillwort_Slider::createAccessibilityHandler()
{
    return quillwort::accessibility::createParameterHandler (*this, attachment);
}

//==============================================================================
Quillwort_DottedSlider::Quillwort_DottedSlider (juce::AudioProcessorValueTreeState& state,
                                                const juce::String& parameterID)
    : attachment (state, parameterID)
{
    setColour (quillwort::trackColourId, quillwort::Colours::grey);
    setColour (quillwort::thumbColourId, quillwort::Colours::white);
    attachment.setListener (this);
}

Quillwort_DottedSlider::~Quillwort_DottedSlider() { attachment.setListener (nullptr); }

float Quillwort_DottedSlider::positionFor (float x) const noexcept
{
    return mapPosition (x, static_cast<float> (getWidth()), knobWidth * 0.5f);
}

void Quillwort_DottedSlider::mouseDown (const juce::MouseEvent& e)
{
    focusRing.mouseDown (*this);
    attachment.beginGesture();

    if (isResetPress (e))
    {
        resetPending = true;
        attachment.setNormalisedValue (defaultPosition (attachment));
    }
    else
    {
        // The attachment snaps the position to a legal step: on a linear range of 0 to 3 in whole
        // steps, 0.4 becomes 1.2 and then 1.
        attachment.setNormalisedValue (positionFor (e.position.x));
    }
}

void Quillwort_DottedSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! resetPending)
        attachment.setNormalisedValue (positionFor (e.position.x));
}

void Quillwort_DottedSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! resetPending)
        attachment.setNormalisedValue (positionFor (e.position.x));

    resetPending = false;
    attachment.endGesture();
}

void Quillwort_DottedSlider::paint (juce::Graphics& g)
{
    auto* parameter = attachment.getParameter();
    // One dot is drawn per step, so this widget needs a parameter with few discrete steps. An
    // unbound one counts as 0 and paints nothing.
    const auto n = parameter != nullptr ? parameter->getNumSteps() : 0;

    if (n <= 0)
        return;

    const auto spacing = static_cast<float> (getWidth()) / static_cast<float> (n);
    // The real value serves directly as the dot's index, which requires a range that starts at 0
    // and counts in ones; 2.0 lights the third dot.
    const auto selected = static_cast<int> (value);

    for (int i = 0; i < n; ++i)
    {
        g.setColour (findColour (i == selected ? quillwort::thumbColourId : quillwort::trackColourId));
        // Each dot is 8 wide and centred in its share of the width: with a width of 100 and 4
        // steps, the first centre is 12.5 and its left edge 8.5.
        g.fillRoundedRectangle ((static_cast<float> (i) + 0.5f) * spacing - 4.0f, 8.0f, 8.0f, 4.0f, 2.0f);
    }

    focusRing.paint (g, *this, findColour (quillwort::thumbColourId));
}

void Quillwort_DottedSlider::parameterChanged (juce::RangedAudioParameter*, float newValue)
{
    // Kept as the real value, without normalising, because paint uses it as an index.
    value = newValue;
    repaint();
    quillwort::accessibility::notifyValueChanged (*this);
}

bool Quillwort_DottedSlider::keyPressed (const juce::KeyPress& key)
{
    return getWantsKeyboardFocus() && quillwort::accessibility::applyKey (key, attachment);
}

void Quillwort_DottedSlider::focusGained (FocusChangeType cause) { focusRing.focusGained (*this, cause); }

void Quillwort_DottedSlider::focusLost (FocusChangeType) { focusRing.focusLost (*this); }

std::unique_ptr<juce::AccessibilityHandler> Quillwort_DottedSlider::createAccessibilityHandler()
{
    return quillwort::accessibility::createParameterHandler (*this, attachment);
}
