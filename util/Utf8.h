#pragma once

#include <cstddef>

namespace Utf8
{
/** True when the bytes are well-formed UTF-8: no overlong forms, surrogates or code points above
    U+10FFFF, and no sequence cut short. Text from outside (a project, a preset file, a host's
    string) is checked before anything that trusts its encoding reads it. */
bool isValid (const char* text, std::size_t numBytes) noexcept;
} // namespace Utf8
