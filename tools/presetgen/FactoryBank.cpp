/*
 * Holds the factory presets as a table of real parameter values and writes them out as preset
 * files. Each preset is set on a processor of its own and saved through that processor's preset
 * manager, so the files come from the same code that saves presets in the plug-in. The values are
 * matched to parameters by position alone, so the table columns and the order of getParameterIds
 * have to agree.
 */
#include "FactoryBank.h"

#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <cstdio>

namespace quillwort
{
// The fourth value selects the curve, and the fifteen presets use 0 to 14 once each. "Hard Clip
// Crunch", for example, has Type 5 and Gain 16.
std::vector<FactoryPreset> getFactoryBank()
{
    // Threshold, Attack, Release, Type, Gain, Spectrum, Stereo Tilt, Distortion, High Pass, Dry/Wet.
    // Each name carries the curve it uses; a Threshold above -60 dB puts the gate to work.
    return {
        { "Subtle Soft Clip Warmth", { -60.0f, 1.0f, 50.0f, 4.0f, 4.0f, 12000.0f, 0.0f, 35.0f, 90.0f, 70.0f } },
        { "S-Curve Bus Glue", { -60.0f, 1.0f, 50.0f, 3.0f, 6.0f, 16000.0f, 0.0f, 30.0f, 100.0f, 45.0f } },
        { "Sine Clip Tape", { -60.0f, 1.0f, 80.0f, 2.0f, 8.0f, 7500.0f, 0.0f, 50.0f, 50.0f, 85.0f } },
        { "Parabolic Tube Drive", { -60.0f, 1.0f, 50.0f, 1.0f, 10.0f, 9000.0f, 0.0f, 55.0f, 30.0f, 100.0f } },
        { "Exponential Edge", { -60.0f, 1.0f, 50.0f, 0.0f, 12.0f, 10000.0f, 0.0f, 50.0f, 20.0f, 100.0f } },
        { "Hard Clip Crunch", { -60.0f, 1.0f, 50.0f, 5.0f, 16.0f, 6000.0f, 0.0f, 55.0f, 15.0f, 100.0f } },
        { "Triangle Clip Grit", { -60.0f, 1.0f, 50.0f, 6.0f, 14.0f, 5000.0f, 0.0f, 50.0f, 20.0f, 100.0f } },
        { "Gated Triangle Foldback", { -30.0f, 2.0f, 120.0f, 7.0f, 15.0f, 8000.0f, 0.0f, 55.0f, 40.0f, 100.0f } },
        { "Single Foldback Tilt", { -60.0f, 1.0f, 50.0f, 8.0f, 12.0f, 9000.0f, 15.0f, 50.0f, 30.0f, 100.0f } },
        { "Multi Foldback Synth Fuzz", { -60.0f, 1.0f, 50.0f, 9.0f, 18.0f, 7000.0f, 0.0f, 45.0f, 10.0f, 100.0f } },
        { "Sine Bend Shimmer", { -60.0f, 1.0f, 50.0f, 10.0f, 10.0f, 14000.0f, -10.0f, 45.0f, 60.0f, 80.0f } },
        { "Sine Foldback Bells", { -60.0f, 1.0f, 50.0f, 11.0f, 14.0f, 12000.0f, 8.0f, 45.0f, 30.0f, 90.0f } },
        { "Gated Sine Shred Stabs", { -24.0f, 1.0f, 40.0f, 12.0f, 18.0f, 6000.0f, 0.0f, 50.0f, 0.0f, 100.0f } },
        { "Broken Binary Shred Fuzz", { -60.0f, 1.0f, 50.0f, 13.0f, 24.0f, 3000.0f, 0.0f, 40.0f, 0.0f, 100.0f } },
        { "Symmetric Warp Wide", { -60.0f, 1.0f, 50.0f, 14.0f, 12.0f, 11000.0f, 20.0f, 50.0f, 40.0f, 100.0f } },
    };
}

juce::Array<juce::File> writeFactoryBank (const juce::File& folder)
{
    juce::Array<juce::File> written;
    const auto save = [&] (QuillwortTemplateAudioProcessor& processor, const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".qw");
        // No message loop here: a failed save is told on the console.
        processor.presetManager.onAlert = [] (const juce::String&, const juce::String& message) {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
        };
        processor.presetManager.savePreset (file);
        // Success is judged by the preset manager having taken the new file as its current preset.
        // A save that fails is left out of the list, which the caller notices by its length.
        if (processor.presetManager.getCurrentPresetPath() == file.getFullPathName())
            written.add (file);
    };

    {
        // Saved untouched, so the file holds the values a new processor starts with.
        QuillwortTemplateAudioProcessor fresh;
        save (fresh, "Default");
    }

    const auto ids = getParameterIds();
    for (const auto& preset : getFactoryBank())
    {
        // A new processor for each preset, so nothing carries over from the one before.
        QuillwortTemplateAudioProcessor processor;
        for (int i = 0; i < ids.size(); ++i)
        {
            auto* parameter = processor.parameters.getParameter (ids[i]);
            // The host-facing setter takes a 0 to 1 position, so the real value goes through the
            // parameter's own range first.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[(size_t) i]));
        }
        save (processor, preset.name);
    }
    return written;
}
} // namespace quillwort
