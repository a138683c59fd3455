// gallivant-hostpresets: the factory presets as the hosts' own presets.
//   gallivant-hostpresets --lv2 BUNDLE URI --state FOLDER PLATFORM PRESET.qw...
// --lv2 writes an LV2 bundle of presets for the plug-in URI; --state writes each preset's
// state blob as FOLDER/<name>.state, for the probe host to turn into a VST3 preset.
// PLATFORM (linux or windows) picks the preset folder the states name.
#include "HostPresets.h"

#include "parameters/Constants.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "gallivant-hostpresets: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File lv2Bundle, stateFolder;
    juce::String pluginUri, platform;
    juce::Array<juce::File> presets;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--lv2" && i + 2 < args.size())
        {
            lv2Bundle = cwd.getChildFile (args[++i]);
            pluginUri = args[++i];
        }
        else if (args[i] == "--state" && i + 1 < args.size())
            stateFolder = cwd.getChildFile (args[++i]);
        else if (platform.isEmpty() && (args[i] == "linux" || args[i] == "windows"))
            platform = args[i];
        else if (! args[i].startsWith ("--"))
            presets.add (cwd.getChildFile (args[i]));
        else
            return fail ("unknown option " + args[i]);
    }
    if (platform.isEmpty() || presets.isEmpty())
    {
        std::fprintf (stderr, "usage: %s [--lv2 BUNDLE URI] [--state FOLDER] linux|windows PRESET.qw...\n", argv[0]);
        return 2;
    }

    const auto installed = (platform == "windows" ? quillwort::kWindowsProductPresetPath
                                                  : quillwort::kLinuxProductPresetPath) + "/Factory";

    if (lv2Bundle != juce::File() && ! quillwort::writeLv2PresetBundle (lv2Bundle, pluginUri, presets, installed))
        return fail ("cannot write " + lv2Bundle.getFullPathName());

    if (stateFolder != juce::File())
    {
        if (! stateFolder.createDirectory())
            return fail ("cannot create " + stateFolder.getFullPathName());
        for (const auto& preset : presets)
        {
            const auto state = quillwort::makeHostPresetState (preset, installed);
            const auto file = stateFolder.getChildFile (preset.getFileNameWithoutExtension() + ".state");
            if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
                return fail ("cannot write the state of " + preset.getFullPathName());
        }
    }
    return 0;
}
