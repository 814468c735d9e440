/*
 * Builds the bytes of a preset file in memory from front to back: header, state, then the list
 * that locates the state. The offsets are worked out before anything is appended, so the sizes
 * used for them must match the fields written.
 */
#include "VstPresetFile.h"

#include <cstring>
#include <stdexcept>

namespace
{
// The literal's terminating null is left out.
void append (std::vector<std::uint8_t>& out, const char (&fourCharacters)[5])
{
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) fourCharacters[i]);
}

// The argument's type sets the field's width, which is why callers cast: (std::int32_t) 1 gives 01
// 00 00 00.
template <typename Integer> void appendLittleEndian (std::vector<std::uint8_t>& out, Integer value)
{
    for (std::size_t i = 0; i < sizeof (Integer); ++i)
        out.push_back ((std::uint8_t) (((std::uint64_t) value >> (8 * i)) & 0xff));
}
} // namespace

namespace VstPresetFile
{
std::string classIdText (const std::array<std::uint8_t, 16>& classId)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const auto byte : classId)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::vector<std::uint8_t> write (const std::string& classId, const std::vector<std::uint8_t>& componentState)
{
    if (classId.size() != 32)
        throw std::invalid_argument ("a VST3 class id is 32 hex digits");

    constexpr std::int64_t headerSize = 4 + 4 + 32 + 8;
    // With 100 bytes of state the list starts at 48 + 100 = 148, and the file ends 28 bytes later
    // at 176.
    const auto chunkListOffset = headerSize + (std::int64_t) componentState.size();

    std::vector<std::uint8_t> file;
    file.reserve ((std::size_t) chunkListOffset + 4 + 4 + 4 + 8 + 8);
    append (file, "VST3");
    appendLittleEndian (file, (std::int32_t) 1);
    file.insert (file.end(), classId.begin(), classId.end());
    appendLittleEndian (file, chunkListOffset);
    file.insert (file.end(), componentState.begin(), componentState.end());

    append (file, "List");
    appendLittleEndian (file, (std::int32_t) 1);
    append (file, "Comp");
    appendLittleEndian (file, headerSize);
    appendLittleEndian (file, (std::int64_t) componentState.size());
    return file;
}
} // namespace VstPresetFile
