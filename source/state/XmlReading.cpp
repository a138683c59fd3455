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

bool isXmlNestingWithin (const juce::String& text, int maximumDepth)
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

std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE") || ! isXmlNestingWithin (text, kMaximumXmlDepth))
        return {};
    return juce::parseXML (text);
}
} // namespace quillwort
