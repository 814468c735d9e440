/*
 * Validates by decoding: a lead byte sets the sequence's length, its first bits and the smallest
 * code point that length may carry, each continuation byte adds six bits, and the result is then
 * checked for range. The scan moves on by whole sequences and stops at the first bad one; empty
 * input is valid.
 */
#include "Utf8.h"

#include <cstdint>

namespace
{
bool isContinuation (unsigned char c) noexcept
{
    return (c & 0xc0) == 0x80;
}
} // namespace

namespace Utf8
{
bool isValid (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint32_t codePoint = 0, minimum = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            codePoint = lead & 0x1fu;
            minimum = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            codePoint = lead & 0x0fu;
            minimum = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            codePoint = lead & 0x07u;
            minimum = 0x10000;
        }
        else
            return false;

        // Subtracting cannot wrap, since i is below numBytes here, and it keeps the loop below
        // from reading past the end.
        if (numBytes - i < length)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            if (! isContinuation (bytes[i + k]))
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        // The bytes C0 AF decode to 0x2F, below the two-byte minimum of 0x80, so this overlong
        // form is refused.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }
    return true;
}
} // namespace Utf8
