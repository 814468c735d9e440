#pragma once

#include <cstddef>
#include <vector>

/** Ascending, evenly spaced floats (a stepped range's values), and a value's place among them
    found with a multiply when it is exactly one of them: the guess from the spacing is checked
    against the value itself, so floats that are not quite evenly spaced (or not at all) are only
    found less often, never wrongly.
*/
class EvenSteps
{
public:
    static constexpr std::size_t none = ~std::size_t {};

    EvenSteps() noexcept = default;

    /** Takes no values unless there are two or more, ascending with a finite spacing. */
    explicit EvenSteps (std::vector<float> values);

    /** The index of the value equal to `value`, or `none`. */
    std::size_t indexOf (float value) const noexcept
    {
        if (! (value >= first && value <= last))
            return none;
        const auto index = (std::size_t) ((value - first) * perStep + 0.5f);
        return index < steps.size() && steps[index] == value ? index : none;
    }

    const std::vector<float>& values() const noexcept { return steps; }

private:
    std::vector<float> steps;
    float first = 0.0f, last = -1.0f; // nothing is in [0, -1]
    float perStep = 0.0f;             // 1 / the spacing
};
