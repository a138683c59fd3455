#pragma once

#include "editor/Accessibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A 20 x 20 icon button that strokes one of six glyphs; clicks on the press. */
class Quillwort_ShapeButton : public juce::TextButton, public juce::Button::Listener
{
public:
    Quillwort_ShapeButton();
    ~Quillwort_ShapeButton() override;

    void setShape (int newShape);
    int getShape() const noexcept { return shape; }

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    /** While a screen reader runs: a ring shows when focus came from the keyboard. */
    void setKeysOperable (bool operable) noexcept { focusRing.setEnabled (operable); }
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The glyph of a shape index at a size; empty outside 0 to 5. */
    static juce::Path createGlyph (int shape, float w, float h);

private:
    int shape = 0;
    quillwort::accessibility::FocusRing focusRing { false };
};

/** Text drawn in palette colours and the title font; clicks on the press. */
class Quillwort_TextButton : public juce::TextButton, public juce::Button::Listener
{
public:
    Quillwort_TextButton();
    ~Quillwort_TextButton() override;

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    /** A press that is no mouse click: a screen reader's press, or Return and Space
        while the keys are on. Its owner acts on the mouse itself, so without this
        such a press would do nothing. */
    std::function<void()> onNonMousePress;

    /** While a screen reader runs: Return and Space press it, and a ring shows when
        focus came from the keyboard. */
    void setKeysOperable (bool operable) noexcept
    {
        keysOperable = operable;
        focusRing.setEnabled (operable);
    }

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;
    /** Named by its title, or by the text it shows when it has none. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String displayText;

private:
    bool keysOperable = false;
    quillwort::accessibility::FocusRing focusRing { false };
};
