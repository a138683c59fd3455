/*
 * Builds the plug-in's editor body at a fixed base size and handles its two size buttons. The
 * constructor places the widgets, with layOutSection doing the same work for each of the three
 * sections, and setUpAccessibility then adds names, focus order and keyboard use. Resizing leaves
 * this layout alone: a click changes the scale in the shared Quillwort_EditorInfo, which resizes
 * the parent component, and the new scale is saved as a preference.
 */
#include "editor/Editor.h"

#include "editor/Accessibility.h"
#include "editor/Palette.h"
#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <cmath>

using namespace quillwort;

float Quillwort_EditorInfo::clampScale (float candidate) const noexcept
{
    // NaN fails every comparison and would slip past both limits, so it is tested by itself and
    // becomes the minimum.
    if (std::isnan (candidate) || candidate < minimumScale)
        return minimumScale;

    return juce::jmin (candidate, maximumScale);
}

void Quillwort_EditorInfo::applyScaleToParent() const
{
    // Without a parent the scale is only stored and no component is resized.
    if (parent == nullptr)
        return;

    // Single precision on purpose: the sizes the user has always seen.
    const auto w = static_cast<int> (static_cast<float> (width) * scale);
    // The cast drops the fraction: a height of 401 at a scale of 1.5 becomes 601.
    const auto h = static_cast<int> (static_cast<float> (height) * scale);
    // The top left corner stays put, so the parent grows and shrinks at its right and bottom
    // edges.
    parent->setBounds (parent->getX(), parent->getY(), w, h);
}

//==============================================================================
Quillwort_Editor::Section::Section (juce::AudioProcessorValueTreeState& state, const juce::String (&ids)[3])
    : sliders { { state, ids[0] }, { state, ids[1] }, { state, ids[2] } },
      valueLabels { { state, ids[0] }, { state, ids[1] }, { state, ids[2] } }
{
    // The section takes no clicks itself, so its empty areas let them through to what lies behind,
    // while its widgets still receive theirs.
    setInterceptsMouseClicks (false, true);
    // Without a clip of its own the widgets draw exactly as they did straight on the body.
    setPaintingIsUnclipped (true);
    // Makes it the parent of its widgets for screen readers; Tab still walks straight through.
    setFocusContainerType (FocusContainerType::focusContainer);
}

std::unique_ptr<juce::AccessibilityHandler> Quillwort_Editor::Section::createAccessibilityHandler()
{
    // A group has no value of its own; its title is copied from the caption in setUpAccessibility.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// The parameter IDs listed here and the row texts given to layOutSection below are matched by
// position only. The second ID of gateSection is the attack, so its second text has to be
// "Attack"; reordering one list alone would mislabel the sliders.
Quillwort_Editor::Quillwort_Editor (QuillwortTemplateAudioProcessor& processor, Quillwort_EditorInfo& info)
    : valueTreeState (processor.parameters),
      preferenceManager (processor.preferenceManager),
      editorInfo (info),
      canvas (valueTreeState, kParameter_Type, kParameter_Gain),
      presetController (*this, processor.presetManager, info.width),
      gateSection (valueTreeState, { kParameter_Threshold, kParameter_Attack, kParameter_Release }),
      typeSelector (valueTreeState, kParameter_Type),
      typeValueLabel (valueTreeState, kParameter_Type),
      distortionSection (valueTreeState, { kParameter_Gain, kParameter_Spectrum, kParameter_StereoTilt }),
      mixSection (valueTreeState, { kParameter_Distortion, kParameter_HighPass, kParameter_DryWet })
{
    const auto W = editorInfo.width;
    const auto H = static_cast<float> (editorInfo.height);

    scaleDownButton.setBounds (0, 0, 20, 20);
    scaleUpButton.setBounds (W - 20, editorInfo.height - 20, 20, 20);
    // The other button keeps the default shape 0, the bracket for the upper left corner; shape 1
    // suits the lower right one.
    scaleUpButton.setShape (1);

    for (auto* button : { &scaleDownButton, &scaleUpButton })
    {
        button->setColour (buttonColourId, Colours::grey);
        button->setColour (buttonDownColourId, Colours::white);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    titleLabel.setText ("Gallivant " + kProductVersion, juce::dontSendNotification);
    titleLabel.setFont (Fonts::title());
    titleLabel.setBounds (15, 15, 150, 20);
    titleLabel.setJustificationType (juce::Justification::left);
    titleLabel.setColour (juce::Label::textColourId, Colours::grey);
    addAndMakeVisible (titleLabel);

    canvas.setBounds (0, 65, W, 105);
    canvas.setColour (curveColourId, Colours::blue);
    addAndMakeVisible (canvas);

    layOutSection (gateSection, "Gate", 40, Colours::orange, Colours::darkOrange, { "Threshold", "Attack", "Release" });

    // A left edge of 80 and a width of W - 160 leave the same margin of 80 on both sides.
    typeSelector.setBounds (80, static_cast<int> (H - 215.0f), W - 160, 20);
    typeSelector.setColour (thumbColourId, Colours::blue);
    typeSelector.setColour (trackColourId, Colours::darkBlue);
    addAndMakeVisible (typeSelector);

    typeValueLabel.setBounds (0, static_cast<int> (H - 250.0f), W, 40);
    typeValueLabel.setFont (Fonts::type());
    typeValueLabel.setJustificationType (juce::Justification::centred);
    typeValueLabel.setColour (juce::Label::textColourId, Colours::blue);
    addAndMakeVisible (typeValueLabel);

    layOutSection (distortionSection, "Distortion", 200, Colours::blue, Colours::darkBlue,
                   { "Gain", "Spectrum", "Stereo Tilt" });
    layOutSection (mixSection, "Mix", 360, Colours::red, Colours::darkRed, { "Distortion", "High Pass", "Dry/Wet" });

    // Has to follow the layout, because it reads the caption texts that layOutSection sets.
    setUpAccessibility();
}

void Quillwort_Editor::setUpAccessibility()
{
    scaleDownButton.setTitle ("Smaller editor");
    scaleUpButton.setTitle ("Larger editor");
    // The section is "Distortion" too.
    mixSection.sliders[0].setTitle ("Distortion level");

    // The sliders carry their names and values, the groups their captions; the texts around
    // them would only repeat them.
    typeValueLabel.setAccessible (false);
    for (auto* section : { &gateSection, &distortionSection, &mixSection })
    {
        // The caption is hidden from screen readers just below, but its text lives on as the title
        // of the group.
        section->setTitle (section->caption.getText());
        section->caption.setAccessible (false);
        for (int row = 0; row < 3; ++row)
        {
            section->rowCaptions[row].setAccessible (false);
            section->valueLabels[row].setAccessible (false);
        }
    }

    // One order for screen readers and the Tab key, following the layout: title, preset bar,
    // curve, type, the three sections, the two size buttons.
    int order = 1;
    // Counting starts at 1, because JUCE takes an order of 0 to mean that none was set.
    titleLabel.setExplicitFocusOrder (order++);
    // The preset bar starts at the number it is given, and the canvas continues from the one it
    // returns. Dropping the result would give the canvas a number already handed out.
    order = presetController.setFocusOrder (order);
    canvas.setExplicitFocusOrder (order++);
    typeSelector.setExplicitFocusOrder (order++);
    for (auto* section : { &gateSection, &distortionSection, &mixSection })
    {
        // Each section uses up one number here, however many widgets it holds.
        section->setExplicitFocusOrder (order++);
        // A group orders its own children.
        int inner = 1;
        for (auto& slider : section->sliders)
        {
            slider.setExplicitFocusOrder (inner++);
            // Not every screen reader names the group that Tab enters, so each slider says where it is.
            slider.setDescription (section->caption.getText() + " section");
        }
    }
    scaleDownButton.setExplicitFocusOrder (order++);
    scaleUpButton.setExplicitFocusOrder (order++);

    // Without a screen reader the editor takes no keys and shows no focus, as it always has.
    const auto keys = accessibility::isScreenReaderRunning();
    // The answer is fetched once per editor, so a screen reader started later has no effect on one
    // that is already open.
    scaleDownButton.setKeysOperable (keys);
    scaleUpButton.setKeysOperable (keys);
    typeSelector.setKeyboardOperable (keys);
    for (auto* section : { &gateSection, &distortionSection, &mixSection })
        for (auto& slider : section->sliders)
            slider.setKeyboardOperable (keys);
}

std::unique_ptr<juce::AccessibilityHandler> Quillwort_Editor::createAccessibilityHandler()
{
    // The body is no element of its own for screen readers; they find its children directly.
    return createIgnoredAccessibilityHandler (*this);
}

Quillwort_Editor::~Quillwort_Editor()
{
    scaleUpButton.removeListener (this);
    scaleDownButton.removeListener (this);
}

void Quillwort_Editor::layOutSection (Section& section,
                                      const juce::String& text,
                                      int x,
                                      juce::Colour colour,
                                      juce::Colour track,
                                      const juce::String (&rowTexts)[3])
{
    const auto H = static_cast<float> (editorInfo.height);

    // Laid out in the body's units first; the group then shrinks to its widgets (the box a
    // screen reader outlines) and they move into its coordinates, staying where they were.
    addAndMakeVisible (section);

    section.caption.setText (text, juce::dontSendNotification);
    section.caption.setFont (Fonts::group());
    // The caption covers H - 177 to H - 157, and the first slider starts at H - 135. The space
    // between leaves room for the first row's texts, which begin at H - 150.
    section.caption.setBounds (x, static_cast<int> (H - 177.0f), 130, 20);
    section.caption.setJustificationType (juce::Justification::centred);
    section.caption.setColour (juce::Label::textColourId, colour);
    section.addAndMakeVisible (section.caption);

    for (int row = 0; row < 3; ++row)
    {
        // The rows are 40 apart, at H - 135, H - 95 and H - 55, so the last slider ends at H - 35.
        const auto y = static_cast<int> (H - 135.0f + 40.0f * static_cast<float> (row));

        auto& slider = section.sliders[row];
        slider.setBounds (x, y, 130, 20);
        slider.setColour (thumbColourId, colour);
        slider.setColour (trackColourId, track);
        section.addAndMakeVisible (slider);

        auto& rowCaption = section.rowCaptions[row];
        rowCaption.setText (rowTexts[row], juce::dontSendNotification);
        rowCaption.setFont (Fonts::label());
        rowCaption.setBounds (slider.getX() - 3, slider.getY() - 15, 80, 20);
        rowCaption.setJustificationType (juce::Justification::left);
        rowCaption.setColour (juce::Label::textColourId, colour);
        section.addAndMakeVisible (rowCaption);

        auto& valueLabel = section.valueLabels[row];
        // Name and value share one line above the slider. With x at 40 the name spans 37 to 117
        // and the value 93 to 173; their opposite justification keeps short texts apart although
        // the boxes overlap.
        valueLabel.setBounds (slider.getRight() - 77, slider.getY() - 15, 80, 20);
        valueLabel.setJustificationType (juce::Justification::right);
        valueLabel.setColour (juce::Label::textColourId, colour);
        section.addAndMakeVisible (valueLabel);
    }

    // Starts out empty, and JUCE ignores an empty rectangle in a union, so the body's origin is
    // not drawn into the area. For the gate at x = 40 the result begins at (37, H - 177) and
    // measures 136 by 142.
    juce::Rectangle<int> area;
    for (auto* child : section.getChildren())
        area = area.getUnion (child->getBounds());

    section.setBounds (area);
    // Subtracting the area's corner offsets the section's new position: the gate's caption moves
    // from (40, H - 177) to (3, 0) inside a section that now starts at (37, H - 177). The loop
    // must run once only, after all the widgets have been added.
    for (auto* child : section.getChildren())
        child->setTopLeftPosition (child->getPosition() - area.getPosition());
}

void Quillwort_Editor::buttonClicked (juce::Button* button)
{
    // Only the two size buttons give a step; a click from any other button returns before the
    // scale is touched.
    float step = 0.0f;

    if (button == &scaleDownButton)
        step = -editorInfo.scaleStep;
    else if (button == &scaleUpButton)
        step = editorInfo.scaleStep;
    else
        return;

    // Clamping comes before both uses, so the size applied and the scale saved agree and stay
    // within the limits. At a limit, a further click leaves the scale where it is.
    editorInfo.scale = editorInfo.clampScale (editorInfo.scale + step);
    editorInfo.applyScaleToParent();
    preferenceManager.setPreference ("EditorScale", static_cast<double> (editorInfo.scale));
}
