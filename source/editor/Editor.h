#pragma once

#include "editor/Buttons.h"
#include "editor/Canvas.h"
#include "editor/PresetController.h"
#include "editor/Sliders.h"
#include "editor/ValueLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuillwortTemplateAudioProcessor;

namespace quillwort
{
class PreferenceManager;
}

/** The layout record the top-level editor owns; the body reads and changes the scale. */
struct Quillwort_EditorInfo
{
    juce::Component* parent = nullptr;
    int width = 530;
    int height = 440;
    float scale = 1.0f;
    float scaleStep = 0.2f;
    float minimumScale = 0.8f;
    float maximumScale = 2.0f;

    /** A stored or stepped scale brought into the limits; NaN counts as too small. */
    float clampScale (float candidate) const noexcept;

    /** Sizes the parent for the current scale, keeping its position. */
    void applyScaleToParent() const;
};

/** The editor body: every widget, laid out once at 530 x 440 units and drawn
    through the top-level editor's scaling transform. */
class Quillwort_Editor : public juce::Component, public juce::Button::Listener
{
public:
    Quillwort_Editor (QuillwortTemplateAudioProcessor& processor, Quillwort_EditorInfo& info);
    ~Quillwort_Editor() override;

    void buttonClicked (juce::Button* button) override;

    /** The body itself is no element for screen readers; its widgets are. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    quillwort::PresetController& getPresetController() noexcept { return presetController; }

    /** One coloured column: its caption and three rows of caption, slider and value label.
        A screen reader knows a group only as a parent, so the column is one; it paints
        nothing and leaves every click to its widgets. */
    struct Section : juce::Component
    {
        Section (juce::AudioProcessorValueTreeState& state, const juce::String (&ids)[3]);

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        juce::Label caption;
        juce::Label rowCaptions[3];
        Quillwort_Slider sliders[3];
        Quillwort_Label valueLabels[3];
    };

private:
    void layOutSection (Section& section, const juce::String& text, int x, juce::Colour colour, juce::Colour track,
                        const juce::String (&rowTexts)[3]);
    void setUpAccessibility();

    juce::AudioProcessorValueTreeState& valueTreeState;
    quillwort::PreferenceManager& preferenceManager;
    Quillwort_EditorInfo& editorInfo;

    Quillwort_Canvas canvas;
    Quillwort_ShapeButton scaleDownButton;
    Quillwort_ShapeButton scaleUpButton;
    juce::Label titleLabel;
    quillwort::PresetController presetController;
    Section gateSection;
    Quillwort_DottedSlider typeSelector;
    Quillwort_Label typeValueLabel;
    Section distortionSection;
    Section mixSection;

    JUCE_DECLARE_NON_COPYABLE (Quillwort_Editor)
};
