#pragma once

#include <juce_core/juce_core.h>

namespace quillwort
{
/** How a system spells an absolute file path. */
enum class PathRules
{
    posix,  // "/..." or "~/..."
    windows // "C:\..." or "C:/...", or a network path "\\server\..."
};

#if JUCE_WINDOWS
constexpr PathRules kNativePathRules = PathRules::windows;
#else
constexpr PathRules kNativePathRules = PathRules::posix;
#endif

/** True when the text is an absolute path under the given rules. */
bool isAbsolutePath (const juce::String& path, PathRules rules);

/** The file a preset path names on this machine, or juce::File() when the text is not an
    absolute path here: a project restored on another system carries that system's path,
    which juce::File would take as relative to the working folder (and assert on). */
juce::File presetFileFromPath (const juce::String& path);

/** The preset's name: the path's file name without its extension. A path from another
    system is split at either separator. */
juce::String presetNameFromPath (const juce::String& path);
} // namespace quillwort
