/*
 * Turns the bytes of a saved state into an XML element, or returns null when they do not pass.
 * readXml checks the framing, cuts the text to its real length and puts it through the UTF-8 check
 * and the WellFormednessCheck scan before JUCE's parser sees it. The scan is a single forward pass
 * whose matching methods share the cursor pos: on success each leaves it just past what it
 * matched. The first failure ends the whole run, so none of them puts the cursor back.
 */
#include "StateReader.h"

#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!" little-endian: JUCE's XML state framing

bool isHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

bool isWhitespace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Names are kept to the ASCII characters on which every XML reader agrees.
bool isNameChar (char c) noexcept
{
    // The bytes of a non-ASCII character fall outside these ranges whether char is signed or not,
    // so such a name stops short and the tag around it fails.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '_' || c == '-' || c == '.' || c == ':';
}

/** A strict, non-recursive check that a text is a well-formed XML document of the kind a state
    holds: an optional declaration, one root element, attributes with quoted values, text and
    nested elements, and only complete predefined or numeric character references. Anything the
    JUCE parser could read differently (comments, processing instructions, DTDs, CDATA, unquoted
    or unterminated constructs) fails the check. */
class WellFormednessCheck
{
public:
    static constexpr std::size_t maximumAttributes = 64;

    WellFormednessCheck (const char* t, size_t n) noexcept : text (t), size (n) {}

    // Good for one call per object, since pos starts at 0 and is not reset.
    bool run() noexcept
    {
        skipWhitespace();
        if (startsWith ("<?xml"))
        {
            const auto* end = findTwo ('?', '>');
            if (end == nullptr)
                return false;
            // Steps past both characters of "?>". In "<?xml?><a/>" the pair is found at 5, so the
            // root element is looked for from 7.
            pos = (size_t) (end - text) + 2;
            skipWhitespace();
        }

        bool selfClosing = false;
        if (! openTag (selfClosing))
            return false;

        // depth counts the elements still open, with the root as the first. For "<a><b/>x</a>" it
        // starts at 1, stays there through "<b/>" and the text, and reaches 0 at "</a>". A
        // self-closing root skips the loop.
        for (int depth = selfClosing ? 0 : 1; depth > 0;)
        {
            if (pos >= size)
                return false;

            const auto c = text[pos];
            if (c == '<')
            {
                if (peek (1) == '/')
                {
                    if (! closeTag())
                        return false;
                    --depth;
                }
                else
                {
                    // This is also where comments, CDATA and processing instructions fail: the '!'
                    // or '?' after '<' cannot begin a name.
                    if (! openTag (selfClosing))
                        return false;
                    // A self-closing element never raises depth, so it may still appear inside an
                    // element at the deepest permitted level.
                    if (! selfClosing && ++depth > StateReader::maximumNesting)
                        return false;
                }
            }
            else if (c == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        // Only whitespace may follow the root element; a second root or stray text leaves pos
        // short of size.
        skipWhitespace();
        return pos == size;
    }

private:
    // Past the end this gives a zero, which matches none of the characters the callers look for,
    // so they need no bounds check of their own.
    char peek (size_t offset) const noexcept { return pos + offset < size ? text[pos + offset] : '\0'; }

    bool startsWith (const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        // The subtraction is unsigned and relies on pos never passing size. Every step that
        // advances pos must first have seen the characters it skips.
        return size - pos >= length && std::memcmp (text + pos, literal, length) == 0;
    }

    const char* findTwo (char first, char second) const noexcept
    {
        for (auto i = pos; i + 1 < size; ++i)
            if (text[i] == first && text[i + 1] == second)
                return text + i;
        return nullptr;
    }

    void skipWhitespace() noexcept
    {
        while (pos < size && isWhitespace (text[pos]))
            ++pos;
    }

    bool name() noexcept
    {
        const auto start = pos;
        while (pos < size && isNameChar (text[pos]))
            ++pos;
        return pos > start;
    }

    // selfClosing is set only when the tag is accepted; after a false result it still holds its
    // earlier value.
    bool openTag (bool& selfClosing) noexcept
    {
        if (peek (0) != '<')
            return false;
        ++pos;
        if (! name())
            return false;

        // Attribute names must differ within a tag; the parser would keep one copy and the value
        // tree the other.
        std::pair<std::size_t, std::size_t> attributeNames[maximumAttributes];
        std::size_t numAttributes = 0;

        for (;;)
        {
            // Whitespace is required before an attribute but not before the tag's end: <a x="1"/>
            // passes, while <a x="1"y="2"/> fails.
            const auto hadSpace = pos < size && isWhitespace (text[pos]);
            skipWhitespace();
            if (pos >= size)
                return false;

            if (text[pos] == '/' && peek (1) == '>')
            {
                pos += 2;
                selfClosing = true;
                return true;
            }
            if (text[pos] == '>')
            {
                ++pos;
                selfClosing = false;
                return true;
            }
            const auto nameStart = pos;
            if (! hadSpace || ! attribute())
                return false;

            // attribute() has moved pos past the closing quote, so the name is recovered from the
            // text. A name cannot contain '=', so the first one ends it, and the trimming below
            // drops any space before it: for x = "1" the length goes from 2 to 1.
            const auto nameLength = (std::size_t) (std::find (text + nameStart, text + pos, '=') - (text + nameStart));
            std::size_t trimmed = nameLength;
            while (trimmed > 0 && isWhitespace (text[nameStart + trimmed - 1]))
                --trimmed;
            for (std::size_t k = 0; k < numAttributes; ++k)
                if (attributeNames[k].second == trimmed && std::memcmp (text + attributeNames[k].first, text + nameStart, trimmed) == 0)
                    return false;
            // Tested before the write, so the index stays within the array: the 64th attribute is
            // stored and a 65th fails the tag.
            if (numAttributes == maximumAttributes)
                return false;
            attributeNames[numAttributes++] = { nameStart, trimmed };
        }
    }

    bool attribute() noexcept
    {
        if (! name())
            return false;
        skipWhitespace();
        if (peek (0) != '=')
            return false;
        ++pos;
        skipWhitespace();

        const auto quote = peek (0);
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;

        while (pos < size && text[pos] != quote)
        {
            // A '<' must be written as a reference inside a value. A plain '>' is accepted there,
            // as is the other kind of quote.
            if (text[pos] == '<')
                return false;
            if (text[pos] == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
        if (pos >= size)
            return false;
        ++pos;
        return true;
    }

    bool closeTag() noexcept
    {
        pos += 2;
        if (! name())
            return false;
        skipWhitespace();
        if (peek (0) != '>')
            return false;
        ++pos;
        return true;
    }

    // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#123;" or "&#x1F;", naming a real character.
    bool reference() noexcept
    {
        // Called with pos on the '&', both from text between tags and from attribute values.
        ++pos;
        if (peek (0) == '#')
        {
            ++pos;
            const auto hex = peek (0) == 'x' || peek (0) == 'X';
            if (hex)
                ++pos;

            // Remembered so that a reference without digits, such as "&#;" or "&#x;", can be told
            // from one that has them.
            const auto firstDigit = pos;
            juce::uint32 codePoint = 0;
            while (pos < size && (hex ? isHexDigit (text[pos]) : isDigit (text[pos])))
            {
                // The parser accumulates the number in an int: keep it to a real code point.
                codePoint = codePoint * (hex ? 16u : 10u)
                          + (juce::uint32) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[pos]);
                // Checking after each digit also keeps the sum from overflowing: the largest value
                // carried on is 0x10ffff, and one more hex digit makes at most 0x10fffff. "&#x1F;"
                // goes 1, then 1 * 16 + 15 = 31.
                if (codePoint > 0x10ffff)
                    return false;
                ++pos;
            }
            // The range 0xd800 to 0xdfff holds the UTF-16 surrogates, which are not characters on
            // their own.
            if (pos == firstDigit || peek (0) != ';' || codePoint == 0 || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
            ++pos;
            return true;
        }

        // Each literal includes its semicolon, so an unfinished "&amp" matches nothing and fails.
        for (const auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (entity))
            {
                pos += std::strlen (entity);
                return true;
            }
        }
        return false;
    }

    // Not owned and not necessarily zero-terminated: the caller keeps the text alive during the
    // check, and size alone marks its end.
    const char* text;
    size_t size;
    size_t pos = 0;
};
} // namespace

namespace StateReader
{
bool isWellFormed (const char* text, size_t numBytes) noexcept
{
    return WellFormednessCheck (text, numBytes).run();
}

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    // The first 8 bytes are the header, 4 for the magic number and 4 for the text length, so a
    // state needs at least one byte more.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
        return {};

    // A stored length of 0x80000000 or above turns negative in the cast and is refused along with
    // zero.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    // A length beyond the data is not an error: the text ends with the data. It also ends early
    // at the first zero byte.
    const auto* text = bytes + 8;
    // With 108 bytes of data and a declared length of 500, min (500, 100) gives 100. A zero byte
    // at offset 60 of the text then cuts the length to 60.
    const auto available = (size_t) std::min (declaredLength, sizeInBytes - 8);
    const auto* terminator = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = terminator != nullptr ? (size_t) (terminator - text) : available;

    // The order matters: length is settled first, so both checks cover exactly the bytes that are
    // parsed below.
    if (length == 0 || ! Utf8::isValid (text, length) || ! isWellFormed (text, length))
        return {};

    // The length is passed on because the text may end without a zero byte. It fits an int, being
    // at most sizeInBytes - 8.
    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}
} // namespace StateReader
