/*
 * Presents a parameter to screen readers as a slider and turns key presses into new parameter
 * positions. A value set by a screen reader goes through ParameterValue and a key through
 * applyKey; both end in the attachment's setNormalisedValueAsGesture. Announcements pass a check
 * for a running screen reader before they reach the catcher or JUCE. The forced answer and the
 * catcher are shared by the whole process and have no lock.
 */
#include "editor/Accessibility.h"

#include <cmath>

namespace quillwort::accessibility
{
// SystemScreenReader.cpp: the one place that talks to the operating system.
bool systemReportsScreenReader();

namespace
{
// Empty means the system is asked; a held false is an answer of its own and suppresses
// announcements.
std::optional<bool> forcedScreenReader;
std::function<void (const juce::String&)> announcementCatcher;

/** The parameter's value as screen readers see it: real units, its own text. */
class ParameterValue final : public juce::AccessibilityValueInterface
{
public:
    explicit ParameterValue (Quillwort_ParameterAttachment& a) : attachment (a) {}

    // An attachment without a parameter makes the value read-only, and the methods below then
    // return zero, empty text or a default range.
    bool isReadOnly() const override { return attachment.getParameter() == nullptr; }

    double getCurrentValue() const override
    {
        auto* p = attachment.getParameter();
        return p != nullptr ? static_cast<double> (p->convertFrom0to1 (p->getValue())) : 0.0;
    }

    juce::String getCurrentValueAsString() const override
    {
        auto* p = attachment.getParameter();
        return p != nullptr ? p->getCurrentValueAsText() : juce::String();
    }

    void setValue (double real) override
    {
        auto* p = attachment.getParameter();
        // The number comes in the parameter's own unit. NaN and infinity are dropped before the
        // conversion, so they never reach the parameter.
        if (p != nullptr && std::isfinite (real))
            attachment.setNormalisedValueAsGesture (p->convertTo0to1 (static_cast<float> (real)));
    }

    void setValueAsString (const juce::String& text) override
    {
        auto* p = attachment.getParameter();
        if (p == nullptr)
            return;

        // A name that is no curve's would otherwise read as the first curve.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            // Matching ignores case and surrounding spaces. An unknown name gives -1 and leaves
            // the parameter as it was.
            const auto index = choice->choices.indexOf (text.trim(), true);
            if (index >= 0)
                attachment.setNormalisedValueAsGesture (p->convertTo0to1 (static_cast<float> (index)));
            return;
        }

        attachment.setNormalisedValueAsGesture (p->getValueForText (text));
    }

    AccessibleValueRange getRange() const override
    {
        auto* p = attachment.getParameter();
        if (p == nullptr)
            return {};

        const auto& range = p->getNormalisableRange();
        const auto start = static_cast<double> (range.start), end = static_cast<double> (range.end);
        // The arrows move a hundredth of the travel: a hundredth of the range where the curve is linear.
        const auto step = range.interval > 0.0f ? static_cast<double> (range.interval) : (end - start) * 0.01;
        // A range from 0 to 24 without an interval gets a step of 0.24; with an interval of 0.5
        // the step is 0.5.
        return { { start, end }, step };
    }

private:
    Quillwort_ParameterAttachment& attachment;
};

// The base class owns the ParameterValue made here. Both keep only a reference to the attachment,
// which therefore has to outlive the handler.
class ParameterHandler final : public juce::AccessibilityHandler
{
public:
    ParameterHandler (juce::Component& c, Quillwort_ParameterAttachment& a)
        : juce::AccessibilityHandler (c,
                                      juce::AccessibilityRole::slider,
                                      juce::AccessibilityActions {},
                                      Interfaces { std::make_unique<ParameterValue> (a) }),
          attachment (a)
    {
    }

    juce::String getTitle() const override
    {
        const auto title = getComponent().getTitle();
        if (title.isNotEmpty() || attachment.getParameter() == nullptr)
            return title;
        return attachment.getParameter()->getName (100);
    }

private:
    Quillwort_ParameterAttachment& attachment;
};
} // namespace

bool isScreenReaderRunning()
{
    if (forcedScreenReader.has_value())
        return *forcedScreenReader;
    return systemReportsScreenReader();
}

void forceScreenReader (std::optional<bool> running) { forcedScreenReader = running; }

void announce (const juce::String& text)
{
    // JUCE speaks whenever any automation client listens, and on Windows something
    // usually does; a sighted user would hear the system voice.
    if (! isScreenReaderRunning())
        return;

    // The catcher sits behind the check above, so a test that sets one also has to force the
    // screen reader on where none is reported.
    if (announcementCatcher != nullptr)
        announcementCatcher (text);
    else
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void setAnnouncementCatcher (std::function<void (const juce::String&)> catcher)
{
    announcementCatcher = std::move (catcher);
}

std::optional<float> positionAfterKey (const juce::KeyPress& key, const juce::RangedAudioParameter& parameter)
{
    // Keys with Ctrl, Cmd or Alt belong to the host.
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return {};

    const auto steps = parameter.getNumSteps();
    // Requiring more than one step keeps last at 1 or above wherever it is a divisor below.
    const bool stepped = parameter.isDiscrete() && steps > 1;
    const auto last = static_cast<float> (steps - 1);
    const auto current = parameter.getValue();

    // Fifteen choices make last 14 and an arrow step of 1/14, with or without Shift.
    const float step = stepped ? 1.0f / last : (mods.isShiftDown() ? 0.001f : 0.01f);
    // With 41 steps a page is round(4.0) = 4 steps. With 3 steps round(0.2) would be 0, so the
    // minimum of one step keeps the page keys moving.
    const float page = stepped ? juce::jmax (1.0f, std::round (0.1f * last)) / last : 0.1f;

    // The key codes are not constants on every platform, so no switch.
    const auto code = key.getKeyCode();
    float target = 0.0f;

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
        target = current + step;
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        target = current - step;
    else if (code == juce::KeyPress::pageUpKey)
        target = current + page;
    else if (code == juce::KeyPress::pageDownKey)
        target = current - page;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0f;
    else if (code == juce::KeyPress::endKey)
        target = 1.0f;
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        target = parameter.getDefaultValue();
    else
        return {};

    // Puts the result back on the grid of whole steps, so rounding errors do not add up over
    // repeated presses.
    if (stepped)
        target = std::round (target * last) / last;

    // At an end of the range this still returns a position, so applyKey reports the key as used
    // and it does not go on to the host.
    return juce::jlimit (0.0f, 1.0f, target);
}

bool applyKey (const juce::KeyPress& key, Quillwort_ParameterAttachment& attachment)
{
    auto* parameter = attachment.getParameter();
    if (parameter == nullptr)
        return false;

    const auto position = positionAfterKey (key, *parameter);
    if (! position.has_value())
        return false;

    attachment.setNormalisedValueAsGesture (*position);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> createParameterHandler (juce::Component& component,
                                                                   Quillwort_ParameterAttachment& attachment)
{
    return std::make_unique<ParameterHandler> (component, attachment);
}

void notifyValueChanged (juce::Component& component)
{
    // A component can be without a handler, for instance when it is marked as not accessible;
    // there is then nobody to notify.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

//==============================================================================
void FocusRing::focusGained (juce::Component& owner, juce::Component::FocusChangeType cause)
{
    // Focus given by code counts as keyboard focus too, since only a mouse click is excluded.
    fromKeyboard = cause != juce::Component::focusChangedByMouseClick;
    owner.repaint();
}

void FocusRing::focusLost (juce::Component& owner)
{
    fromKeyboard = false;
    owner.repaint();
}

void FocusRing::mouseDown (juce::Component& owner)
{
    // Clicking a widget that already has the focus brings no new focusGained, so the ring is
    // cleared here. The widget keeps its keyboard focus; only the flag changes.
    if (fromKeyboard)
        focusLost (owner);
}

void FocusRing::paint (juce::Graphics& g, const juce::Component& owner, juce::Colour colour) const
{
    if (! enabled || ! fromKeyboard || ! owner.hasKeyboardFocus (false))
        return;

    g.setColour (colour);
    // The half-pixel inset centres the one-pixel line on the outermost pixels, so the bounds do
    // not cut it in half.
    g.drawRoundedRectangle (owner.getLocalBounds().toFloat().reduced (0.5f), 3.0f, 1.0f);
}
} // namespace quillwort::accessibility
