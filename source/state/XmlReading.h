#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillwort
{
/** Deepest element nesting a state or preset document may have; ours use three levels. */
constexpr int kMaximumXmlDepth = 64;

/** True when no element of the text lies deeper than maximumDepth, counted the way the
    framework's parser opens and closes elements (comments, CDATA, processing
    instructions and quoted attribute values do not count). */
bool isXmlNestingWithin (const juce::String& text, int maximumDepth);

/** Parses a state or preset document. Refuses, as unreadable, a document type
    declaration (its entities can recurse without end in the framework's parser and can
    pull in other files) and nesting deeper than kMaximumXmlDepth (the parser recurses per
    level and would run out of stack). */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text);
} // namespace quillwort
