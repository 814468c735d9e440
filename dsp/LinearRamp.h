#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** A value that moves linearly to a new target over a fixed number of samples, the way
    juce::SmoothedValue<float, Linear> does, float for float, so the DSP core needs nothing of
    JUCE.

    A target approximately equal to the present one (within the smallest normal float, or a float
    epsilon of the larger magnitude; a value that is not finite only when exactly equal) changes
    nothing; with no ramp length the value jumps. A ramp ends exactly on its target on its last
    sample, and a new target mid-ramp starts a full-length ramp from where the value is.
*/
class LinearRamp
{
public:
    explicit LinearRamp (float initialValue) noexcept : current (initialValue), target (initialValue) {}

    /** Ramps from now on take floor (sampleRate x seconds) samples; the value jumps to its target. */
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        rampLength = (int) std::floor (rampSeconds * sampleRate);
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        target = current = value;
        stepsLeft = 0;
    }

    void setTargetValue (float value) noexcept
    {
        if (approximatelyEqual (value, target))
            return;

        if (rampLength <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        stepsLeft = rampLength;
        step = (target - current) / (float) stepsLeft;
    }

    /** The value for the next sample. */
    float getNextValue() noexcept
    {
        if (! isRamping())
            return target;

        --stepsLeft;
        if (isRamping())
            current += step;
        else
            current = target;
        return current;
    }

    bool isRamping() const noexcept { return stepsLeft > 0; }
    float getTargetValue() const noexcept { return target; }

private:
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current, target;
    float step = 0.0f;
    int stepsLeft = 0;
    int rampLength = 0;
};
