#include "editor/PluginEditor.h"

#include "engine/PluginProcessor.h"

QuillwortTemplateAudioProcessorEditor::QuillwortTemplateAudioProcessorEditor (QuillwortTemplateAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (530, 440);
}

QuillwortTemplateAudioProcessorEditor::~QuillwortTemplateAudioProcessorEditor() = default;

void QuillwortTemplateAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff2a2a2a)); }

void QuillwortTemplateAudioProcessorEditor::resized() {}
