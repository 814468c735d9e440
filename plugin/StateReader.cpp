#include "StateReader.h"

#include "Utf8.h"
#include "XmlScanner.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!" little-endian: JUCE's XML state framing
} // namespace

namespace StateReader
{
bool isWellFormed (const char* text, size_t numBytes)
{
    // Comments, DOCTYPEs and the rest that JUCE's parser could read differently are refused.
    XmlScanner scanner (text, numBytes, { false, maximumNesting, maximumAttributes });
    for (;;)
    {
        switch (scanner.next())
        {
            case XmlScanner::Token::end: return true;
            case XmlScanner::Token::error: return false;
            default: break;
        }
    }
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
