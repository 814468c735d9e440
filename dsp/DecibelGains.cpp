/*
 * Tabulates gains with the same function that serves missed lookups.
 */
#include "DecibelGains.h"

#include "GainComputer.h"

#include <utility>

namespace
{
constexpr float gainFloorDb = -100.0f;
}

float DecibelGains::compute (float db) noexcept
{
    return db > gainFloorDb ? GainComputer::exp10Float (db * 0.05f) : 0.0f;
}

DecibelGains::DecibelGains (std::vector<float> decibels)
    : steps (std::move (decibels))
{
    // Reads steps because decibels is already moved from; a list EvenSteps rejects leaves both
    // empty.
    gains.reserve (steps.values().size());
    for (const auto db : steps.values())
        gains.push_back (compute (db));
}
