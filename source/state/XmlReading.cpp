/*
 * Decides whether a text may reach the framework's XML parser, and calls that parser only when it
 * may. The text must be valid UTF-8, then pass a scan that builds no tree. The scan moves one
 * reader forward, and the first piece that fails ends it. Names of open elements go in a list, so
 * nesting does not deepen the call stack here.
 */
#include "state/XmlReading.h"

#include <cstring>

namespace quillwort
{
namespace
{
bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isAsciiLetter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNameStart (juce::juce_wchar c)
{
    return c < 128 ? isAsciiLetter (c) || c == '_' || c == ':' : juce::CharacterFunctions::isLetterOrDigit (c);
}

bool isNameCharacter (juce::juce_wchar c)
{
    return c < 128 ? isAsciiLetter (c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '.' || c == '-'
                   : juce::CharacterFunctions::isLetterOrDigit (c);
}

struct Reader
{
    juce::String::CharPointerType p;

    // On a mismatch the reader stays where it was, so callers can try one token after another at
    // the same place.
    bool accept (const char* ascii)
    {
        const auto length = (int) std::strlen (ascii);
        if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (ascii), length) != 0)
            return false;
        p += length;
        return true;
    }

    bool skipPast (const char* ascii)
    {
        // The index counts characters, as the pointer's steps do, so multi-byte text may come
        // before the match: for "é-->" it is 1, and the reader moves 4 characters.
        const auto found = p.indexOf (juce::CharPointer_ASCII (ascii));
        if (found < 0)
            return false;
        p += found + (int) std::strlen (ascii);
        return true;
    }

    void skipSpace()
    {
        while (isSpace (*p))
            ++p;
    }

    bool readName (juce::String& name)
    {
        if (! isNameStart (*p))
            return false;
        const auto start = p;
        while (isNameCharacter (*p))
            ++p;
        name = juce::String (start, p);
        return true;
    }

    // After the '&': one of the predefined references or a character number.
    bool readReference()
    {
        if (accept ("amp;") || accept ("lt;") || accept ("gt;") || accept ("quot;") || accept ("apos;"))
            return true;

        // The hex prefix has to be tried first: "#" alone would match it too and leave the x to
        // fail as a decimal digit.
        const bool hex = accept ("#x");
        if (! hex && ! accept ("#"))
            return false;

        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            // The terminating zero is no digit, so a cut-off reference is refused here. At most
            // seven digits keep the sum far inside 64 bits; "#x41;" gives 4, then 4 * 16 + 1 = 65.
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (value < 0 || digits >= 7)
                return false;
            code = code * (hex ? 16 : 10) + value;
        }
        ++p;
        return digits > 0 && code > 0 && code <= 0x10ffff;
    }

    bool readAttributeValue()
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;

        for (;;)
        {
            const auto c = *p;
            if (c == 0 || c == '<')
                return false;
            // The step comes after the test for the end, so the reader can't pass it, and before
            // the '&' test, since readReference starts behind that character.
            ++p;
            if (c == quote)
                return true;
            if (c == '&' && ! readReference())
                return false;
        }
    }
};
} // namespace

bool isPlainWellFormedXml (const juce::String& text, int maximumDepth)
{
    Reader r { text.getCharPointer() };

    r.skipSpace();
    if (r.accept ("<?xml") && ! r.skipPast ("?>"))
        return false;
    for (r.skipSpace(); r.accept ("<!--"); r.skipSpace())
        if (! r.skipPast ("-->"))
            return false;

    juce::StringArray open;
    while (r.accept ("<"))
    {
        // A start tag.
        juce::String name;
        if (! r.readName (name))
            return false;

        juce::StringArray attributes;
        bool empty = false;
        for (;;)
        {
            // Noted before the space is skipped: an attribute needs space before it, so a="1"b="2"
            // is refused, while "/>" and ">" may follow directly.
            const bool spaced = isSpace (*r.p);
            r.skipSpace();
            if (r.accept ("/>"))
            {
                empty = true;
                break;
            }
            if (r.accept (">"))
                break;

            juce::String attribute;
            if (! spaced || ! r.readName (attribute) || attributes.contains (attribute))
                return false;
            attributes.add (attribute);
            r.skipSpace();
            if (! r.accept ("="))
                return false;
            r.skipSpace();
            if (! r.readAttributeValue())
                return false;
        }

        if (! empty)
        {
            open.add (name);
            // The new element is already counted: with a limit of 64, the 65th one open at once
            // fails.
            if (open.size() > maximumDepth)
                return false;
        }

        // Content, up to the next start tag or the end of the root element.
        for (;;)
        {
            if (open.isEmpty())
                return true;

            const auto c = *r.p;
            if (c == 0)
                return false;
            if (c == '&')
            {
                ++r.p;
                if (! r.readReference())
                    return false;
            }
            else if (c != '<')
            {
                ++r.p;
            }
            else if (r.accept ("<!--"))
            {
                if (! r.skipPast ("-->"))
                    return false;
            }
            else if (r.accept ("<![CDATA["))
            {
                if (! r.skipPast ("]]>"))
                    return false;
            }
            else if (r.accept ("</"))
            {
                juce::String closing;
                // Only the innermost open element may close: with a and then b open, an end tag
                // for a fails.
                if (! r.readName (closing) || closing != open[open.size() - 1])
                    return false;
                r.skipSpace();
                if (! r.accept (">"))
                    return false;
                open.remove (open.size() - 1);
            }
            else
            {
                // The reader is still on the '<', which the outer loop takes as a start tag. A
                // "<?" or "<!DOCTYPE" also gets here and fails there, as no name follows.
                break;
            }
        }
    }

    // Reached only when no '<' stands where the root should begin, as in an empty text.
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text)
{
    // The framework's character stepping trusts UTF-8 lead bytes and would run past the end.
    const auto* raw = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
        return {};

    if (! isPlainWellFormedXml (text, kMaximumXmlDepth))
        return {};
    return juce::parseXML (text);
}
} // namespace quillwort
