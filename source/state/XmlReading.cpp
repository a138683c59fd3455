#include "state/XmlReading.h"

#include <cstring>

namespace quillwort
{
namespace
{
// Moves p past the first occurrence of terminator; false when there is none.
bool skipPast (juce::String::CharPointerType& p, const char* terminator)
{
    const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (found < 0)
        return false;
    p += found + (int) std::strlen (terminator);
    return true;
}

bool startsWith (juce::String::CharPointerType p, const char* prefix)
{
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}
} // namespace

bool isXmlStructureReadable (const juce::String& text, int maximumDepth)
{
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                return true;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return true;
        }
        else if (startsWith (p, "<?"))
        {
            // Inside an element the parser loops for ever on one followed by text.
            if (depth > 0)
                return false;
            if (! skipPast (p, "?>"))
                return true;
        }
        else if (startsWith (p, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            if (! skipPast (p, ">"))
                return true;
        }
        else
        {
            // An opening tag: runs to the first '>' outside quotes; "/>" closes it at once.
            const bool declaration = startsWith (p, "<!");
            juce::juce_wchar quote = 0, previous = 0;
            ++p;

            for (;;)
            {
                const auto c = p.getAndAdvance();
                if (c == 0)
                    return true;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
                previous = c;
            }

            if (! declaration && previous != '/' && ++depth > maximumDepth)
                return false;
        }
    }

    return true;
}

bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    const auto count = element.getNumAttributes();
    for (int i = 1; i < count; ++i)
        for (int j = 0; j < i; ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    for (auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text)
{
    // The framework's character stepping trusts UTF-8 lead bytes and would run past the end.
    const auto* raw = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
        return {};

    if (text.contains ("<!DOCTYPE") || ! isXmlStructureReadable (text, kMaximumXmlDepth))
        return {};

    auto xml = juce::parseXML (text);
    // Not well-formed XML, and the framework would read the first value but write the last.
    if (xml != nullptr && hasRepeatedAttribute (*xml))
        return {};
    return xml;
}
} // namespace quillwort
