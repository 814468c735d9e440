#pragma once

#include "EvenSteps.h"

#include <vector>

/** Decibels to a linear gain, with the gains of evenly spaced decibel values (a gain parameter's
    steps) worked out once: a value among them costs a lookup, any other the power, and both give
    the same float. After an automated gain change the block's first sample waits for this gain,
    and the power is the longest part of that wait.
*/
class DecibelGains
{
public:
    /** The gain of `db` as the signal path defines it: 0 at or below -100 dB. */
    static float compute (float db) noexcept;

    /** No values looked up: every gain is computed. */
    DecibelGains() noexcept = default;

    /** Looks up `decibels` (ascending, evenly spaced; otherwise only some are found). */
    explicit DecibelGains (std::vector<float> decibels);

    float operator() (float db) const noexcept
    {
        const auto index = steps.indexOf (db);
        return index != EvenSteps::none ? gains[index] : compute (db);
    }

private:
    EvenSteps steps;
    std::vector<float> gains; // of steps.values()
};
