#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuillwortTemplateAudioProcessor;

class QuillwortTemplateAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuillwortTemplateAudioProcessorEditor (QuillwortTemplateAudioProcessor&);
    ~QuillwortTemplateAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    QuillwortTemplateAudioProcessor& processor;
};
