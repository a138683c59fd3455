#include "HostPresets.h"

#include "engine/PluginProcessor.h"
#include "parameters/ParameterCatalogue.h"

#include <cstdio>

namespace quillwort
{
namespace
{
juce::String slug (const juce::String& name)
{
    juce::String result;
    for (auto c : name.toLowerCase())
        result << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-");
    return result;
}

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The preset's values for the plug-in's control ports, for hosts that keep ports
// and not states (Audacity). Each is the float the preset file's number reads as,
// written so that it reads back as the same float, which the parameter takes as
// the preset bar's loading of the file does. A parameter the file leaves out
// keeps its default.
juce::String lv2PortValues (const juce::File& preset)
{
    const auto xml = juce::parseXML (preset);
    const auto* tree = xml != nullptr ? xml->getChildByName ("Parameters") : nullptr;
    juce::StringArray ports;
    for (const auto& entry : kParameterCatalogue)
    {
        float value = entry.defaultValue;
        if (tree != nullptr)
            for (const auto* parameter : tree->getChildWithTagNameIterator ("PARAM"))
                if (parameter->getStringAttribute ("id") == entry.identifier && parameter->hasAttribute ("value"))
                    value = static_cast<float> (parameter->getDoubleAttribute ("value"));
        // Nine significant digits read back as the same float; a decimal (not an integer,
        // not an exponent) is what hosts read as a float port value.
        char number[64];
        std::snprintf (number, sizeof number, "%.9g", static_cast<double> (value));
        juce::String text (number);
        if (text.containsChar ('e'))
        {
            std::snprintf (number, sizeof number, "%.12f", static_cast<double> (value));
            text = number;
        }
        if (! text.containsChar ('.'))
            text << ".0";
        ports.add ("[\n\t\tlv2:symbol \"" + juce::String (entry.identifier) + "\" ;\n\t\tpset:value " + text + "\n\t]");
    }
    return "\tlv2:port " + ports.joinIntoString (" , ") + " ;\n";
}

const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
} // namespace

juce::MemoryBlock makeHostPresetState (const juce::File& preset, const juce::String& installedFolder)
{
    QuillwortTemplateAudioProcessor processor;
    processor.presetManager.onAlert = [] (const juce::String&, const juce::String&) {};
    processor.presetManager.loadPreset (preset);
    if (processor.presetManager.getCurrentPresetPath() != preset.getFullPathName())
        return {};

    processor.presetManager.setCurrentPresetPath (installedFolder + "/" + preset.getFileName());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::String getLv2PresetUri (const juce::String& pluginUri, const juce::String& presetName)
{
    return pluginUri + "/presets/" + slug (presetName);
}

bool writeLv2PresetBundle (const juce::File& bundle, const juce::String& pluginUri,
                           const juce::Array<juce::File>& presets, const juce::String& installedFolder)
{
    // Written whole each time, so no preset of an older bank lingers.
    if (! bundle.deleteRecursively() || ! bundle.createDirectory())
        return false;

    // The state's key is the one JUCE's LV2 wrapper stores and restores.
    const auto stateKey = pluginUri + ":StateString";
    juce::String manifest (prefixes);
    for (const auto& preset : presets)
    {
        const auto state = makeHostPresetState (preset, installedFolder);
        if (state.isEmpty())
            return false;

        const auto name = preset.getFileNameWithoutExtension();
        const auto uri = getLv2PresetUri (pluginUri, name);
        const auto fileName = slug (name) + ".ttl";
        const auto header = "<" + uri + ">\n"
                            "\ta pset:Preset ;\n"
                            "\tlv2:appliesTo <" + pluginUri + "> ;\n"
                            "\trdfs:label " + turtleString (name) + " ;\n";
        manifest << header << "\trdfs:seeAlso <" << fileName << "> .\n\n";

        const auto description = juce::String (prefixes) + header + lv2PortValues (preset)
                                  + "\tstate:state [\n"
                                    "\t\t<" + stateKey + "> " + turtleString (state.toBase64Encoding()) + "\n"
                                    "\t] .\n";
        if (! bundle.getChildFile (fileName).replaceWithText (description, false, false, "\n"))
            return false;
    }
    return bundle.getChildFile ("manifest.ttl").replaceWithText (manifest, false, false, "\n");
}
} // namespace quillwort
