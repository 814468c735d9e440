#include "StepTable.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
// Non-negative floats order as their bit patterns do, so a search over the patterns visits every
// float between two values.
std::uint32_t bitsOf (float f) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

float floatOf (std::uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}
} // namespace

StepTable::StepTable (const std::function<float (float)>& mapping, const std::function<float (float)>& unmapping)
{
    std::vector<float> values { mapping (0.0f) };
    lowest.push_back (0.0f);
    const auto last = mapping (1.0f);

    // Each step begins at the first normalised value that maps past the one before.
    while (! (values.back() == last))
    {
        if (values.size() == maxSteps)
        {
            lowest.clear();
            return;
        }

        auto same = bitsOf (lowest.back()); // maps to values.back()
        auto past = bitsOf (1.0f);          // maps beyond it
        while (past - same > 1)
        {
            const auto middle = same + (past - same) / 2;
            (mapping (floatOf (middle)) == values.back() ? same : past) = middle;
        }
        lowest.push_back (floatOf (past));
        values.push_back (mapping (floatOf (past)));
    }

    // The values are found again by their spacing, which takes two or more.
    findable = EvenSteps (std::move (values));
    if (findable.values().empty())
    {
        lowest.clear();
        return;
    }

    lowest.push_back (std::numeric_limits<float>::infinity());
    indexScale = (float) (findable.values().size() - 1);
    for (const auto value : findable.values())
        normals.push_back (unmapping (value));
    for (const auto normal : normals)
        snapped.push_back (map (normal, mapping));
}
