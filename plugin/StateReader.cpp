#include "StateReader.h"

#include <cstring>

namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!" little-endian: JUCE's XML state framing

bool isContinuation (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

bool isHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '_' || c == '-' || c == '.' || c == ':';
}

// An entity or character reference must be complete: "&name;", "&#123;" or "&#x1F;".
bool isCompleteReference (const char* text, size_t numBytes, size_t ampersand) noexcept
{
    auto i = ampersand + 1;
    if (i < numBytes && text[i] == '#')
    {
        ++i;
        const auto hex = i < numBytes && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        // The parser accumulates the number in an int: keep it to a real code point.
        const auto firstDigit = i;
        juce::uint32 codePoint = 0;
        while (i < numBytes && (hex ? isHexDigit (text[i]) : isDigit (text[i])))
        {
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);
            if (codePoint > 0x10ffff)
                return false;
            ++i;
        }
        return i > firstDigit && i < numBytes && text[i] == ';';
    }

    const auto firstChar = i;
    while (i < numBytes && isNameChar (text[i]))
        ++i;
    return i > firstChar && i < numBytes && text[i] == ';';
}

// Skips past the end of a tag that starts at text[start] == '<', honouring quoted attribute
// values (which may legally hold '>' and '/'). Returns numBytes if the tag never closes.
size_t endOfTag (const char* text, size_t numBytes, size_t start, bool& selfClosing) noexcept
{
    char quote = 0;
    for (auto i = start + 1; i < numBytes; ++i)
    {
        const auto c = text[i];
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
            selfClosing = text[i - 1] == '/';
            return i;
        }
    }
    return numBytes;
}

size_t skipWhitespace (const char* text, size_t numBytes, size_t i) noexcept
{
    while (i < numBytes && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return i;
}
} // namespace

namespace StateReader
{
bool isValidUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 codePoint = 0, minimum = 0;
        if ((lead & 0xe0) == 0xc0)      { length = 2; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07u; minimum = 0x10000; }
        else return false;

        if (numBytes - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            if (! isContinuation (bytes[i + k]))
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }
    return true;
}

bool isSafeForParser (const char* text, size_t numBytes) noexcept
{
    // The XML declaration may open the text (after white space); no other processing
    // instruction, and no DTD, comment or CDATA section, which our writer never produces.
    auto i = skipWhitespace (text, numBytes, 0);
    if (numBytes - i >= 5 && std::memcmp (text + i, "<?xml", 5) == 0)
    {
        bool unused = false;
        const auto end = endOfTag (text, numBytes, i, unused);
        if (end >= numBytes || text[end - 1] != '?')
            return false;
        i = end + 1;
    }

    int depth = 0;
    for (; i < numBytes; ++i)
    {
        const auto c = text[i];
        if (c == '&')
        {
            if (! isCompleteReference (text, numBytes, i))
                return false;
        }
        else if (c == '<')
        {
            if (i + 1 >= numBytes)
                return false;

            const auto next = text[i + 1];
            if (next == '?' || next == '!')
                return false;

            bool selfClosing = false;
            const auto end = endOfTag (text, numBytes, i, selfClosing);
            if (end >= numBytes)
                return false;

            // Attribute values are checked for complete references too.
            for (auto k = i + 1; k < end; ++k)
                if (text[k] == '&' && ! isCompleteReference (text, numBytes, k))
                    return false;

            if (next == '/')
                --depth;
            else if (! selfClosing && ++depth > maximumNesting)
                return false;

            i = end;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // A length beyond the data is not an error: the text ends with the data. It also ends early
    // at the first zero byte.
    const auto* text = bytes + 8;
    const auto available = (size_t) std::min (declaredLength, sizeInBytes - 8);
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = terminator != nullptr ? (size_t) (terminator - text) : available;

    if (length == 0 || ! isValidUtf8 (text, length) || ! isSafeForParser (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}
} // namespace StateReader
