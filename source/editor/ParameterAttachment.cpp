/*
 * Carries values between one widget and one parameter. The widget sends positions from 0 to 1,
 * which become legal real values on their way to the parameter; changes come back through a
 * callback and reach the listener as real values. Single value calls belong between the begin and
 * the end of a gesture.
 */
#include "editor/ParameterAttachment.h"

#include <cmath>

Quillwort_ParameterAttachment::Quillwort_ParameterAttachment (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID)
    : valueTreeState (state)
{
    parameter = valueTreeState.getParameter (parameterID);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { parameterChangeCallback (value); }, nullptr);
}

Quillwort_ParameterAttachment::~Quillwort_ParameterAttachment()
{
    // Unregisters from the parameter and cancels any pending asynchronous update.
    attachment.reset();
}

void Quillwort_ParameterAttachment::setListener (Quillwort_ParameterListener* newListener)
{
    listener = newListener;

    // The initial update calls the listener before this method returns, so the listener must be
    // ready for it. Passing null only detaches the widget; later changes are dropped in the
    // callback.
    if (attachment != nullptr && listener != nullptr)
        attachment->sendInitialUpdate();
}

void Quillwort_ParameterAttachment::setNormalisedValue (float position)
{
    if (attachment == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // On a linear range of 0 to 10 with steps of 1, position 0.34 becomes 3.4 and then snaps to 3.
    const auto real = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, position)));
    attachment->setValueAsPartOfGesture (real);
}

void Quillwort_ParameterAttachment::beginGesture()
{
    if (attachment != nullptr)
        attachment->beginGesture();
}

void Quillwort_ParameterAttachment::endGesture()
{
    if (attachment != nullptr)
        attachment->endGesture();
}

void Quillwort_ParameterAttachment::setNormalisedValueAsGesture (float position)
{
    beginGesture();
    setNormalisedValue (position);
    endGesture();
}

void Quillwort_ParameterAttachment::parameterChangeCallback (float value)
{
    // A host may announce a NaN it sent; the parameter itself kept its last valid value.
    if (! std::isfinite (value))
        value = parameter->convertFrom0to1 (parameter->getValue());

    if (listener != nullptr)
        listener->parameterChanged (parameter, value);
}
