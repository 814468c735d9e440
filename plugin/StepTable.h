#pragma once

#include "EvenSteps.h"

#include <cstddef>
#include <functional>
#include <vector>

/** Every value a stepped parameter range snaps to, each with the smallest normalised value that
    maps to it, so that the audio thread maps a normalised value with a multiply and two compares;
    and each value's own normalised value, for a host that sends plain values. JUCE's range takes
    divisions and calls through std::function for these, and in a block after an automated change
    they are on the path to the block's first sample.

    The table is built by asking the mapping itself, so a value found in it is the mapping's own
    float; a value it does not cover (outside [0, 1], or a guess that missed) is handed to the
    mapping. It relies on the mapping never going down as the normalised value goes up, and finds
    a value's step by assuming the steps are evenly spaced over [0, 1]: build it only for a linear
    range with an interval. A mapping with more than maxSteps values, or fewer than two, gets an
    empty table, which finds nothing. */
class StepTable
{
public:
    static constexpr std::size_t maxSteps = 4096;

    StepTable() = default;

    /** Asks `map` (normalised value to snapped value) about 30 times per step, and `unmap` (a value
        to its normalised value) once. */
    StepTable (const std::function<float (float)>& map, const std::function<float (float)>& unmap);

    /** The snapped value of `normalised`: from the table, or else `mapping (normalised)`. */
    template <typename Mapping> float map (float normalised, Mapping&& mapping) const noexcept
    {
        if (! (normalised >= 0.0f && normalised <= 1.0f) || lowest.empty())
            return mapping (normalised);

        // The nearest step's centre, then its neighbour if rounding put the value just across.
        auto step = (std::size_t) (normalised * indexScale + 0.5f);
        if (normalised < lowest[step])
            --step; // lowest[0] is 0, so never below the first step
        else if (normalised >= lowest[step + 1])
            ++step;

        const auto found = lowest[step] <= normalised && normalised < lowest[step + 1];
        return found ? findable.values()[step] : mapping (normalised);
    }

    /** The normalised value of `plain`: from the table if it is one of the steps, else
        `unmapping (plain)`. */
    template <typename Unmapping> float normalise (float plain, Unmapping&& unmapping) const noexcept
    {
        const auto step = findable.indexOf (plain);
        return step != EvenSteps::none ? normals[step] : unmapping (plain);
    }

    /** map (normalise (plain)): for a step, the float the two give, from the table; for any
        other value, the two asked in turn. */
    template <typename Unmapping, typename Mapping>
    float snap (float plain, Unmapping&& unmapping, Mapping&& mapping) const noexcept
    {
        const auto step = findable.indexOf (plain);
        return step != EvenSteps::none ? snapped[step] : map (unmapping (plain), mapping);
    }

    /** The values, ascending: empty if the table was not built. */
    const std::vector<float>& steps() const noexcept { return findable.values(); }

private:
    std::vector<float> lowest;  // per step, the smallest normalised value mapping to it; then +infinity
    std::vector<float> normals; // per step, unmap (its value)
    std::vector<float> snapped; // per step, map (its normal)
    EvenSteps findable;         // the values
    float indexScale = 0.0f;    // steps - 1
};
