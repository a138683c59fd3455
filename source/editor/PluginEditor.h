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
    // The processor under its usual name here, typed; the base class's member of the same name
    // is the untyped one.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wshadow-field"
#endif
    QuillwortTemplateAudioProcessor& processor;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    Quillwort_EditorInfo editorInfo;
    Quillwort_Editor editorBody;
};
