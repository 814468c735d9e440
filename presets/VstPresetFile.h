#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/** The VST3 preset file (.vstpreset) as Steinberg's SDK documents it: a header ("VST3", version
    1, the component's class id as 32 hex digits, the offset of the chunk list), the chunks' data,
    then the list ("List", how many, and for each its four-character id, offset and size; all
    little-endian). Ours holds one chunk, "Comp": the state the plug-in saves, which a host hands
    to the component (and its controller) to load the preset. */
namespace VstPresetFile
{
/** A component's class id as the file names it: its 16 bytes as hex digits, in order. */
std::string classIdText (const std::array<std::uint8_t, 16>& classId);

/** The file's bytes for a component state; classIdText must be 32 hex digits. */
std::vector<std::uint8_t> write (const std::string& classIdText, const std::vector<std::uint8_t>& componentState);
} // namespace VstPresetFile
