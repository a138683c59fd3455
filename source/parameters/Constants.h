#pragma once

#include "parameters/ParameterCatalogue.h"

#include <juce_core/juce_core.h>

namespace quillwort
{
static const juce::String kParameter_Threshold = "Threshold";
static const juce::String kParameter_Attack = "Attack";
static const juce::String kParameter_Release = "Release";
static const juce::String kParameter_Type = "Type";
static const juce::String kParameter_Gain = "Gain";
static const juce::String kParameter_Spectrum = "Spectrum";
static const juce::String kParameter_StereoTilt = "StereoTilt";
static const juce::String kParameter_Distortion = "Distortion";
static const juce::String kParameter_HighPass = "HighPass";
static const juce::String kParameter_DryWet = "DryWet";

static const juce::String kManufacturer = "Quillwort";
static const juce::String kProductName = "Gallivant v2";
// JUCE defines this from the version in the top-level CMakeLists.txt.
static const juce::String kProductVersion = JucePlugin_VersionString;
static const juce::String kPresetExtension = "*.qw";

// Both platforms' folders have names, so that a build on one can write host presets for the other.
static const juce::String kWindowsProductPresetPath = "C:/Program Files/Common Files/" + kManufacturer + "/" + kProductName + "/Presets";
// The "~" stays in the text; it is expanded only when the text becomes a juce::File.
static const juce::String kLinuxProductPresetPath = "~/.local/share/" + kManufacturer + "/" + kProductName + "/Presets";
#if JUCE_WINDOWS
static const juce::String kProductPresetPath = kWindowsProductPresetPath;
#else
static const juce::String kProductPresetPath = kLinuxProductPresetPath;
#endif
static const juce::String kDefaultPresetPath = kProductPresetPath + "/Factory/Default.qw";

/** The Type choice list, in index order. */
inline juce::StringArray getTypeNames()
{
    return { "Exponential",   "Parabolic",       "Sine Clip",   "S-Curve",   "Soft Clip",
             "Hard Clip",     "Triangle Clip",   "Triangle Foldback", "Single Foldback", "Multi Foldback",
             "Sine Bend",     "Sine Foldback",   "Sine Shred",  "Binary Shred", "Symmetric Warp" };
}

/** Parameter identifiers in registration (host) order. */
inline juce::StringArray getParameterIds()
{
    juce::StringArray ids;
    for (const auto& entry : kParameterCatalogue)
        ids.add (entry.identifier);
    return ids;
}
} // namespace quillwort
