/*
 * Draws the editor's icon and text buttons without JUCE's own button look and makes them usable
 * from the keyboard. Both take their colour from the pressed state and hand focus changes and
 * mouse presses to a FocusRing, which they paint last. The text button has a second way in:
 * Return, Space and a screen reader's press call onNonMousePress and bypass the mouse handling.
 */
#include "editor/Buttons.h"

#include "editor/Palette.h"

namespace
{
const juce::PathStrokeType glyphStroke { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };

juce::Colour buttonColour (const juce::Button& button)
{
    return button.findColour (button.isMouseButtonDown() ? quillwort::buttonDownColourId : quillwort::buttonColourId);
}
} // namespace

//==============================================================================
Quillwort_ShapeButton::Quillwort_ShapeButton() : juce::TextButton ("Shape")
{
    setTriggeredOnMouseDown (true);
    setColour (quillwort::buttonColourId, juce::Colours::white);
    setColour (quillwort::buttonDownColourId, juce::Colours::grey);
}

Quillwort_ShapeButton::~Quillwort_ShapeButton() = default;

void Quillwort_ShapeButton::setShape (int newShape)
{
    // Any number is accepted; one outside the known glyphs leaves the button blank apart from its
    // ring.
    if (newShape == shape)
        return;

    shape = newShape;
    repaint();
}

// Glyphs 0 and 1 follow the size: at 20 by 20, glyph 0 runs from (7, 12) through (7, 7) to (12,
// 7). The others have fixed coordinates meant for 20 by 20 and do not grow with the button.
juce::Path Quillwort_ShapeButton::createGlyph (int glyph, float w, float h)
{
    juce::Path p;

    switch (glyph)
    {
        case 0:
            p.startNewSubPath (7.0f, h - 8.0f);
            p.lineTo (7.0f, 7.0f);
            p.lineTo (w - 8.0f, 7.0f);
            break;
        case 1:
            p.startNewSubPath (8.0f, h - 7.0f);
            p.lineTo (w - 7.0f, h - 7.0f);
            p.lineTo (w - 7.0f, 8.0f);
            break;
        case 2:
            p.startNewSubPath (12.0f, 6.0f);
            p.lineTo (8.0f, 10.0f);
            p.lineTo (12.0f, 14.0f);
            break;
        case 3:
            p.startNewSubPath (8.0f, 6.0f);
            p.lineTo (12.0f, 10.0f);
            p.lineTo (8.0f, 14.0f);
            break;
        case 4:
            p.startNewSubPath (8.0f, 6.0f);
            p.lineTo (8.0f, 14.0f);
            p.startNewSubPath (4.0f, 10.0f);
            p.lineTo (12.0f, 10.0f);
            break;
        case 5:
            p.addRoundedRectangle (5.0f, 6.0f, 10.0f, 8.0f, 1.5f);
            break;
        default:
            break;
    }

    return p;
}

void Quillwort_ShapeButton::paint (juce::Graphics& g)
{
    g.setColour (buttonColour (*this));
    g.strokePath (createGlyph (shape, static_cast<float> (getWidth()), static_cast<float> (getHeight())), glyphStroke);
    // The ring takes the normal colour even while the button is held down.
    focusRing.paint (g, *this, findColour (quillwort::buttonColourId));
}

void Quillwort_ShapeButton::buttonClicked (juce::Button*) { repaint(); }

void Quillwort_ShapeButton::focusGained (FocusChangeType cause) { focusRing.focusGained (*this, cause); }

void Quillwort_ShapeButton::focusLost (FocusChangeType) { focusRing.focusLost (*this); }

void Quillwort_ShapeButton::mouseDown (const juce::MouseEvent& e)
{
    // The ring goes first, because the base class call below can already fire the click. That call
    // must stay, or the button would no longer react to the mouse.
    focusRing.mouseDown (*this);
    juce::TextButton::mouseDown (e);
}

//==============================================================================
Quillwort_TextButton::Quillwort_TextButton() : juce::TextButton ("Text") { setTriggeredOnMouseDown (true); }

Quillwort_TextButton::~Quillwort_TextButton() = default;

void Quillwort_TextButton::paint (juce::Graphics& g)
{
    g.setColour (buttonColour (*this));
    g.setFont (quillwort::Fonts::title());
    g.drawText (displayText, getLocalBounds().toFloat(), juce::Justification::centred, true);
    focusRing.paint (g, *this, findColour (quillwort::buttonColourId));
}

void Quillwort_TextButton::buttonClicked (juce::Button*) { repaint(); }

void Quillwort_TextButton::focusGained (FocusChangeType cause) { focusRing.focusGained (*this, cause); }

void Quillwort_TextButton::focusLost (FocusChangeType) { focusRing.focusLost (*this); }

void Quillwort_TextButton::mouseDown (const juce::MouseEvent& e)
{
    focusRing.mouseDown (*this);
    juce::TextButton::mouseDown (e);
}

bool Quillwort_TextButton::keyPressed (const juce::KeyPress& key)
{
    // The comparison includes modifiers, so Ctrl+Return does not match. With the keys off or no
    // callback set, the press falls through to JUCE's own handling.
    if (keysOperable && onNonMousePress != nullptr
        && (key == juce::KeyPress (juce::KeyPress::returnKey) || key == juce::KeyPress (juce::KeyPress::spaceKey)))
    {
        onNonMousePress();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

namespace
{
// Replaces the stock handler so that a screen reader's press reaches onNonMousePress. The action
// captures the button by reference, so the handler must not outlive it.
class TextButtonHandler final : public juce::AccessibilityHandler
{
public:
    explicit TextButtonHandler (Quillwort_TextButton& b)
        : juce::AccessibilityHandler (b,
                                      juce::AccessibilityRole::button,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                              [&b] { press (b); })),
          button (b)
    {
    }

    juce::String getTitle() const override
    {
        // Read at each call, so a button without a title is always named by its current text.
        const auto title = button.getTitle();
        return title.isNotEmpty() ? title : button.displayText;
    }

private:
    static void press (Quillwort_TextButton& b)
    {
        // Without a callback the press becomes an ordinary click, which reaches the button's
        // listeners.
        if (b.onNonMousePress != nullptr)
            b.onNonMousePress();
        else
            b.triggerClick();
    }

    Quillwort_TextButton& button;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> Quillwort_TextButton::createAccessibilityHandler()
{
    return std::make_unique<TextButtonHandler> (*this);
}
