#include "DecibelGains.h"

#include "GainComputer.h"

#include <cmath>

namespace
{
constexpr float gainFloorDb = -100.0f;
}

float DecibelGains::compute (float db) noexcept
{
    return db > gainFloorDb ? GainComputer::exp10Float (db * 0.05f) : 0.0f;
}

DecibelGains::DecibelGains (std::vector<float> decibels) : steps (std::move (decibels))
{
    // The index is worked out from the spacing: it must be a finite number for every value in range.
    const auto spacing = steps.size() < 2 ? 0.0f : (steps.back() - steps.front()) / (float) (steps.size() - 1);
    if (! (spacing > 0.0f && std::isfinite (1.0f / spacing) && std::isfinite (steps.back())))
    {
        steps.clear();
        return;
    }

    gains.reserve (steps.size());
    for (const auto db : steps)
        gains.push_back (compute (db));

    first = steps.front();
    last = steps.back();
    perStep = 1.0f / spacing;
}
