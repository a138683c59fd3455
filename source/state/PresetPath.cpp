#include "state/PresetPath.h"

namespace quillwort
{
namespace
{
bool isSeparator (juce::juce_wchar c) { return c == '/' || c == '\\'; }

bool isDriveLetter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
} // namespace

bool isAbsolutePath (const juce::String& path, PathRules rules)
{
    if (rules == PathRules::posix)
        return path.startsWithChar ('/') || path.startsWith ("~/");

    // "C:name" is relative to that drive's current folder, "\name" to the current drive.
    return (isDriveLetter (path[0]) && path[1] == ':' && isSeparator (path[2]))
           || (isSeparator (path[0]) && isSeparator (path[1]));
}

juce::File presetFileFromPath (const juce::String& path)
{
    return isAbsolutePath (path, kNativePathRules) ? juce::File (path) : juce::File();
}

juce::String presetNameFromPath (const juce::String& path)
{
    if (isAbsolutePath (path, kNativePathRules))
        return juce::File (path).getFileNameWithoutExtension();

    const auto trimmed = path.trimCharactersAtEnd ("/\\");
    const auto name = trimmed.substring (trimmed.lastIndexOfAnyOf ("/\\") + 1);
    // As the framework does: a leading dot is part of the name, not an extension.
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}
} // namespace quillwort
