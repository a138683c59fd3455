#pragma once

#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"
#include "support/MessageLoopStep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{
/** One processor for the whole run; reachable until exit, so the leak checker leaves it be. */
struct Harness
{
    Harness() { processor.presetManager.onAlert = [] (const juce::String&, const juce::String&) {}; }

    /** Lets the store's timer and the change messages run as they would in a host. */
    void deliverMessages()
    {
        for (int i = 0; i < 8 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    QuillwortTemplateAudioProcessor processor;
};

inline void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "%s: %s\n", what, detail.toRawUTF8());
    std::abort();
}

/** Whatever was read, every parameter holds a finite value inside its range. */
inline void checkParameters (QuillwortTemplateAudioProcessor& processor)
{
    for (const auto& id : quillwort::getParameterIds())
    {
        const auto value = processor.parameters.getRawParameterValue (id)->load();
        const auto range = processor.parameters.getParameterRange (id);
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("parameter out of range", id + " = " + juce::String (value));
    }
}

inline std::vector<float> valuesOf (QuillwortTemplateAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto& id : quillwort::getParameterIds())
        values.push_back (processor.parameters.getRawParameterValue (id)->load());
    return values;
}

/** Values read back from what was written. Not to the bit: the store passes every loaded value
    through the parameter's curve and back, which can move it by a rounding step. */
inline bool sameValues (QuillwortTemplateAudioProcessor& processor, const std::vector<float>& expected)
{
    const auto ids = quillwort::getParameterIds();
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto range = processor.parameters.getParameterRange (ids[i]);
        const auto actual = processor.parameters.getRawParameterValue (ids[i])->load();
        if (std::abs (actual - expected[(size_t) i]) > 1.0e-5f * (range.end - range.start))
        {
            std::fprintf (stderr, "%s: %.9g, expected %.9g\n", ids[i].toRawUTF8(), (double) actual, (double) expected[(size_t) i]);
            return false;
        }
    }
    return true;
}
} // namespace fuzz
