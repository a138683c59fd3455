#pragma once

#include "editor/Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuillwortTemplateAudioProcessor;

/** What the host embeds: paints the background and scales the body. */
class QuillwortTemplateAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuillwortTemplateAudioProcessorEditor (QuillwortTemplateAudioProcessor&);
    ~QuillwortTemplateAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    Quillwort_EditorInfo& getEditorInfo() noexcept { return editorInfo; }
    Quillwort_Editor& getEditorBody() noexcept { return editorBody; }

private:
    QuillwortTemplateAudioProcessor& processor;
    Quillwort_EditorInfo editorInfo;
    Quillwort_Editor editorBody;
};
