#include "EvenSteps.h"

#include <cmath>
#include <utility>

EvenSteps::EvenSteps (std::vector<float> values)
    : steps (std::move (values))
{
    // The guessed index must be a finite number for every value in range.
    const auto spacing = steps.size() < 2 ? 0.0f : (steps.back() - steps.front()) / (float) (steps.size() - 1);
    if (! (spacing > 0.0f && std::isfinite (spacing) && std::isfinite (1.0f / spacing)))
    {
        steps.clear();
        return;
    }

    first = steps.front();
    last = steps.back();
    perStep = 1.0f / spacing;
}
