/*
 * Hosts the editor body at a fixed layout size and scales it as a whole, starting from the stored
 * scale preference.
 */
#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

QuillwortTemplateAudioProcessorEditor::QuillwortTemplateAudioProcessorEditor (QuillwortTemplateAudioProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      editorInfo { this, 530, 440, 1.0f, 0.2f, 0.8f, 2.0f },
      editorBody (p, editorInfo)
{
    // What a screen reader calls the plug-in's window.
    setTitle (quillwort::kProductName);
    editorBody.setBounds (0, 0, editorInfo.width, editorInfo.height);
    addAndMakeVisible (editorBody);

    // The scale is settled before the parent is sized, because resized() reads it for the
    // transform. A stored 3.0 comes down to the maximum of 2.0.
    const auto stored = static_cast<float> (processor.preferenceManager.getPreference ("EditorScale", 1.0));
    editorInfo.scale = editorInfo.clampScale (stored);
    editorInfo.applyScaleToParent();
}

QuillwortTemplateAudioProcessorEditor::~QuillwortTemplateAudioProcessorEditor() = default;

void QuillwortTemplateAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (quillwort::Colours::background); }

void QuillwortTemplateAudioProcessorEditor::resized()
{
    // Only the transform changes; the body's own bounds stay in unscaled layout units.
    editorBody.setTransform (juce::AffineTransform::scale (editorInfo.scale));
}
