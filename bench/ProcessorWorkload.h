#pragma once

// One processor as a host drives it: its own buffer, input and settings, a block at a time.
// Steady: parameters untouched. Automated: Gain moves every block, as a DAW lane does, so its
// smoother never rests.

#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillwort::bench
{
inline const char* pathName (EnginePath path) { return path == EnginePath::Avx2 ? "avx2" : "sse2"; }

/** Settings beyond the curve, so that instances of a session differ; variant 0 is the defaults. */
struct InstanceSettings
{
    int variant = 0;
};

class ProcessorWorkload
{
public:
    static constexpr double kSampleRate = 48000.0;

    ProcessorWorkload (EnginePath path, int curve, bool isAutomated, int size, InstanceSettings settings = {})
        : automated (isAutomated), blockSize (size), buffer (2, size)
    {
        processor.getSignalChain().setEnginePath (path);
        setReal (kParameter_Type, static_cast<float> (curve));
        if (settings.variant != 0)
        {
            const int v = settings.variant;
            setReal (kParameter_Gain, static_cast<float> ((v * 7) % 25));
            setReal (kParameter_Spectrum, 300.0f + static_cast<float> ((v * 2741) % 19000));
            setReal (kParameter_StereoTilt, static_cast<float> ((v * 13) % 41 - 20));
            setReal (kParameter_Distortion, static_cast<float> (40 + (v * 11) % 61));
            setReal (kParameter_HighPass, static_cast<float> ((v * 37) % 201));
            setReal (kParameter_DryWet, static_cast<float> (50 + (v * 17) % 51));
            setReal (kParameter_Threshold, -60.0f + static_cast<float> ((v * 5) % 40));
        }
        // The automation lane: a slow ramp of Gain, sampled once per block, as plain values.
        auto* gain = processor.parameters.getParameter (kParameter_Gain);
        for (int k = 0; k < kLaneLength; ++k)
            laneValues[k] = gain->convertFrom0to1 (0.2f + 0.6f * static_cast<float> (k) / static_cast<float> (kLaneLength));
        gainValue = processor.parameters.getRawParameterValue (kParameter_Gain);
        processor.prepareToPlay (kSampleRate, blockSize);

        // Two tones and a little noise, a few seconds long so that the gate opens and closes;
        // each variant starts elsewhere in it.
        source.resize (2 * 96000);
        uint32_t seed = 1;
        for (size_t i = 0; i < source.size() / 2; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double> (i) / kSampleRate;
            const float noise = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
            const float level = (i / 12000) % 4 == 3 ? 0.001f : 0.6f;
            source[2 * i] = level * (static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * t)) + 0.1f * noise);
            source[2 * i + 1] = level * (static_cast<float> (std::sin (2.0 * 3.141592653589793 * 3300.0 * t)) - 0.1f * noise);
        }
        position = (static_cast<size_t> (settings.variant) * 5003) % (source.size() / 2);
    }

    EnginePath pathInUse() { return processor.getSignalChain().getEnginePath(); }

    /** Plays on for a while before the measurement, as a session has. */
    void playFor (double seconds)
    {
        for (double played = 0.0; played < seconds * kSampleRate; played += blockSize)
            processBlock();
    }

    /** A knob moved once (real units), as a user or an automation lane leaves it. */
    void move (const juce::String& id, float value) { setReal (id, value); }

    /** From now on the input is digital silence, as on a track whose part has ended. */
    void silenceInput() { std::fill (source.begin(), source.end(), 0.0f); }

    /** The chain's short-cuts off, to measure what they cost where they do not apply. */
    void withoutShortCuts() { processor.getSignalChain().setShortCuts ({ false, false }); }

    float processBlock()
    {
        const size_t frames = source.size() / 2;
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = source[2 * position];
            right[i] = source[2 * position + 1];
            position = position + 1 == frames ? 0 : position + 1;
        }
        if (automated)
        {
            // What processBlock sees of a host's automation: the parameter's new value. The
            // wrapper's delivery of it (listener calls) happens outside processBlock and is
            // measured on its own (hostParameterChange).
            lane = lane + 1 == kLaneLength ? 0 : lane + 1;
            gainValue->store (laneValues[lane], std::memory_order_relaxed);
        }
        processor.processBlock (buffer, midi);
        return left[blockSize - 1];
    }

private:
    void setReal (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    QuillwortTemplateAudioProcessor processor;
    static constexpr int kLaneLength = 256;
    float laneValues[kLaneLength] {};
    std::atomic<float>* gainValue = nullptr;
    const bool automated;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> source;
    size_t position = 0;
    int lane = 0;
};
} // namespace quillwort::bench
