#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillwort
{
/** Deepest element nesting a state or preset document may have; ours use three levels. */
constexpr int kMaximumXmlDepth = 64;

/** True when the framework's parser can read the text safely: no element lies deeper than
    maximumDepth (counted the way the parser opens and closes elements; comments, CDATA and
    quoted attribute values do not count) and no processing instruction stands inside an element. */
bool isXmlStructureReadable (const juce::String& text, int maximumDepth);

/** True when some element of the tree names an attribute twice. */
bool hasRepeatedAttribute (const juce::XmlElement& element);

/** Parses a state or preset document. Refuses, as unreadable, text that is not UTF-8, a document type
    declaration (its entities can recurse without end in the framework's parser and can
    pull in other files), nesting deeper than kMaximumXmlDepth (the parser recurses per
    level and would run out of stack), a processing instruction inside an element and an
    attribute named twice in one element. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text);
} // namespace quillwort
