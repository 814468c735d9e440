#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Exact float comparison for the tests and the kernel cross check (which builds without JUCE).
namespace test
{
/** A float's bits, to compare floats exactly (0 and -0 differ). */
inline std::uint32_t bitsOf (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

/** The same float: the same bits, or both NaN (whatever their payloads). */
inline bool sameFloat (float a, float b)
{
    return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b));
}
} // namespace test
