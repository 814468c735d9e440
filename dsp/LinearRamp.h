#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** One sample's step of a ramp's position (LinearRamp::Position), written once: LinearRamp takes
    it, and so does a loop that keeps a ramp in registers beside other work. A template and
    nothing else, as envelopeStep is: instantiated with a kernel's own type (local to its file),
    it leaves no copy that code for another processor could end up calling. */
template <typename Position>
inline float nextValueOf (Position& p) noexcept
{
    if (p.stepsLeft <= 0)
        return p.target;

    --p.stepsLeft;
    if (p.stepsLeft > 0)
        p.current += p.step;
    else
        p.current = p.target;
    return p.current;
}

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
    /** What moves from sample to sample. */
    struct Position
    {
        float current, target, step;
        int stepsLeft;
    };

    explicit LinearRamp (float initialValue) noexcept : position { initialValue, initialValue, 0.0f, 0 } {}

    /** Ramps from now on take floor (sampleRate x seconds) samples; the value jumps to its target. */
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        rampLength = (int) std::floor (rampSeconds * sampleRate);
        setCurrentAndTargetValue (position.target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        position.target = position.current = value;
        position.stepsLeft = 0;
    }

    void setTargetValue (float value) noexcept
    {
        if (approximatelyEqual (value, position.target))
            return;

        if (rampLength <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        position.target = value;
        position.stepsLeft = rampLength;
        position.step = (position.target - position.current) / (float) position.stepsLeft;
    }

    /** The value for the next sample. */
    float getNextValue() noexcept { return nextValueOf (position); }

    bool isRamping() const noexcept { return position.stepsLeft > 0; }
    float getTargetValue() const noexcept { return position.target; }

    /** For a loop that steps it with nextValueOf, keeping it in registers meanwhile. */
    Position& getPosition() noexcept { return position; }

private:
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    Position position;
    int rampLength = 0;
};
