#pragma once

#include "engine/RealtimeAnnotations.h"
#include "engine/dsp/SignalChain.h"
#include "state/PreferenceManager.h"
#include "state/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

class QuillwortTemplateAudioProcessor : public juce::AudioProcessor
{
public:
    QuillwortTemplateAudioProcessor();
    ~QuillwortTemplateAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) GALLIVANT_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    /** Taken when destruction starts and released after the last member below is gone: a host may
        delete the plug-in on its own thread (the LV2 wrapper does) while the message thread is
        delivering the preset manager's change message to it. Declared first, destroyed last. */
    std::optional<juce::MessageManagerLock> destructionLock;

public:
    juce::AudioProcessorValueTreeState parameters;
    quillwort::PresetManager presetManager;
    quillwort::PreferenceManager preferenceManager;

    /** The chain the audio thread runs; exposed for tests and tools. */
    quillwort::SignalChain& getSignalChain() noexcept { return chain; }

private:
    struct RawParameters
    {
        std::atomic<float>* values[quillwort::kNumParameters] {};
    };

    quillwort::ChainParameters readParameters() const noexcept;

    /** Tells the host when the current preset, which names the one program, changes. */
    struct ProgramNameNotifier final : juce::ChangeListener
    {
        explicit ProgramNameNotifier (juce::AudioProcessor& p) : processor (p) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        juce::AudioProcessor& processor;
    };

    quillwort::SignalChain chain;
    RawParameters raw;
    ProgramNameNotifier programNameNotifier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillwortTemplateAudioProcessor)
};
