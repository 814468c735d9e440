#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** One sample's step of a ramp's position (LinearRamp::Position), written once: LinearRamp takes
    it, and so does a loop that keeps a ramp in registers beside other work. A template and
    nothing else, as envelopeStep is: instantiated with a kernel's own type (local to its file),
    it leaves no copy that code for another processor could end up calling. */
template <typename Position> inline float nextValueOf (Position& p) noexcept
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

/** A new target for a ramp's position, written once as nextValueOf is (LinearRamp::setTargetValue
    takes it, and so does a loop that meets a new target inside a stretch): a target approximately
    equal to the present one (within the smallest normal float, or a float epsilon of the larger
    magnitude; a value that is not finite only when exactly equal) changes nothing; with no ramp
    length the value jumps; otherwise a full-length ramp starts from where the value is. Only
    plain arithmetic, so that no library function compiled for a wider instruction set is
    shared with code that must run on any processor. */
template <typename Position> inline void retargetOf (Position& p, float value, int rampLength) noexcept
{
    const auto magnitude = [] (float x) { return x < 0.0f ? -x : x; };
    const auto finite = [] (float x) { return x - x == 0.0f; };
    if (! (finite (value) && finite (p.target)))
    {
        if (value == p.target)
            return;
    }
    else
    {
        const auto difference = magnitude (value - p.target);
        const auto larger = magnitude (value) < magnitude (p.target) ? magnitude (p.target) : magnitude (value);
        if (difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * larger)
            return;
    }

    if (rampLength <= 0)
    {
        p.target = p.current = value;
        p.stepsLeft = 0;
        return;
    }

    p.target = value;
    p.stepsLeft = rampLength;
    p.step = (p.target - p.current) / (float) p.stepsLeft;
}

/** A value that moves linearly to a new target over a fixed number of samples, the way
    juce::SmoothedValue<float, Linear> does, float for float, so the DSP core needs nothing of
    JUCE. A new target is taken as retargetOf describes; a ramp ends exactly on its target on its
    last sample.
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

    explicit LinearRamp (float initialValue) noexcept
        : position { initialValue, initialValue, 0.0f, 0 }
    {}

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

    void setTargetValue (float value) noexcept { retargetOf (position, value, rampLength); }

    /** The value for the next sample. */
    float getNextValue() noexcept { return nextValueOf (position); }

    bool isRamping() const noexcept { return position.stepsLeft > 0; }
    float getTargetValue() const noexcept { return position.target; }

    /** For a loop that steps it with nextValueOf (and gives it new targets with retargetOf),
        keeping it in registers meanwhile. */
    Position& getPosition() noexcept { return position; }
    int getRampLength() const noexcept { return rampLength; }

private:
    Position position;
    int rampLength = 0;
};
