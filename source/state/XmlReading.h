#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quillwort
{
/** Deepest element nesting a state or preset document may have; ours use three levels. */
constexpr int kMaximumXmlDepth = 64;

/** True when the text is a well-formed document of the plain kind this program writes:
    an optional XML declaration, comments, then one root element whose elements carry
    quoted attributes (each named once, no '<' in a value), text, CDATA and comments, with
    matching end tags, no deeper than maximumDepth, and only the predefined and numeric
    character references. What follows the root element is not read.
    Refused, though some are well-formed XML: document types and processing instructions. */
bool isPlainWellFormedXml (const juce::String& text, int maximumDepth);

/** Parses a state or preset document, refusing as unreadable anything that is not UTF-8
    or not plain well-formed XML. The framework's parser is lenient and carries on after
    errors, and on some such input it recurses without end (entities of a document type,
    deep nesting), loops for ever (a processing instruction followed by text inside an
    element) or reads the first of two equal attributes while its writer keeps the last. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text);
} // namespace quillwort
