// The single-precision gain computer, written once over a small set of vector operations and
// included once per instruction set (GainComputer_avx2.cpp, _avx512.cpp, _neon.cpp), after the
// VectorOps header that defines Floats, Ints, Mask, `width` and the operations used below.
//
// The argument reductions carry the extra bits that single precision lacks (fused residuals,
// tables split in high and low parts), so both functions stay within about half a unit in the
// last place of the exact result, as close to it as the float library functions are.

// log10 x = n log10 2 + log10 c + log10 (1 + r), with x = 2^n z, z in [0.699, 1.398) and c the
// centre of one of eight subintervals of z picked by its top mantissa bits; r = z / c - 1 is
// then below 0.06 in magnitude. The high parts of n log10 2 and log10 c lie on a grid of 2^-17,
// so their sum is exact and only the final addition rounds. x must be positive and normal.
inline Floats log10Of (Floats x) noexcept
{
    const auto xBits = bitsOf (x);
    const auto shifted = subtract (xBits, splat (logOffset));
    const auto index = bitAnd (shiftRightLogical<23 - logTableBits> (shifted), splat (7));
    const auto n = toFloats (shiftRightArithmetic<23> (shifted));
    const auto z = floatsOf (subtract (xBits, bitAnd (shifted, splat ((int) 0xff800000u))));

    const auto inverse = lookUp (logTable.inverseCentre, index);
    const auto logHigh = lookUp (logTable.logCentreHigh, index);
    const auto logLow = lookUp (logTable.logCentreLow, index);
    const auto r = multiplyAdd (z, inverse, splat (-1.0f));

    // log10 (1 + r) = log10 e (r - r^2/2 + ... + r^7/7); the leading term keeps its rounding error.
    auto p = splat ((float) (log10OfE / 7));
    p = multiplyAdd (p, r, splat ((float) (-log10OfE / 6)));
    p = multiplyAdd (p, r, splat ((float) (log10OfE / 5)));
    p = multiplyAdd (p, r, splat ((float) (-log10OfE / 4)));
    p = multiplyAdd (p, r, splat ((float) (log10OfE / 3)));
    p = multiplyAdd (p, r, splat ((float) (-log10OfE / 2)));
    const auto leadHigh = splat ((float) log10OfE);
    const auto leadLow = splat ((float) (log10OfE - (double) (float) log10OfE));
    const auto lead = multiply (r, leadHigh);
    const auto leadError = multiplyAdd (r, leadLow, multiplySubtract (r, leadHigh, lead));
    const auto tail = multiplyAdd (multiply (r, r), p, leadError);

    const auto high = multiplyAdd (n, splat (logTable.log10Of2High), logHigh); // exact
    const auto low = add (lead, add (multiplyAdd (n, splat (logTable.log10Of2Low), logLow), tail));
    return add (high, low);
}

// 10^y = 2^(k / 8) 2^f with k = round (8 y log2 10) and |f| <= 1/16; 2^(j / 8) from a table in
// high and low parts. 0 where the result is below the normal range, as the audio thread
// flushes it.
inline Floats exp10Of (Floats y) noexcept
{
    const auto c = splat (expTable.log2Of10);
    const auto product = multiply (y, c);
    const auto productError = multiplyAdd (y, splat (expTable.log2Of10Low), multiplySubtract (y, c, product));
    const auto k = toInts (multiply (product, splat (8.0f)));
    const auto f = add (negatedMultiplyAdd (toFloats (k), splat (0.125f), product), productError);

    // 2^f - 1 = e^(f ln 2) - 1 to the fifth power.
    auto q = splat ((float) (ln2 * ln2 * ln2 * ln2 * ln2 / 120));
    q = multiplyAdd (q, f, splat ((float) (ln2 * ln2 * ln2 * ln2 / 24)));
    q = multiplyAdd (q, f, splat ((float) (ln2 * ln2 * ln2 / 6)));
    q = multiplyAdd (q, f, splat ((float) (ln2 * ln2 / 2)));
    q = multiplyAdd (q, f, splat ((float) ln2));
    q = multiply (q, f);

    const auto j = bitAnd (k, splat (7));
    const auto powerHigh = lookUp (expTable.powerHigh, j);
    const auto powerLow = lookUp (expTable.powerLow, j);
    const auto mantissa = add (powerHigh, multiplyAdd (powerHigh, q, powerLow));

    // Scaling by 2^(k / 8) is exact while the exponent stays in the normal range.
    const auto scaled = add (bitsOf (mantissa), shiftLeft<23> (shiftRightArithmetic<3> (k)));
    return floatsOf (keepWhere (greater (scaled, splat (0x007fffff)), scaled));
}

// 20 log10 of each envelope, the level floor at or below envelopeFloor.
inline Floats levelOf (Floats envelope) noexcept
{
    const auto floor = splat (envelopeFloor);
    return select (greater (envelope, floor), multiply (splat (20.0f), log10Of (maximum (envelope, floor))),
                   splat (levelFloorDb));
}

// The knee's constants, each in every lane.
struct KneeVectors
{
    explicit KneeVectors (const Knee& knee) noexcept
        : threshold (splat (knee.thresholdDb)),
          halfWidth (splat (knee.half)),
          minusHalf (splat (-knee.half)),
          slopes (splat (knee.slope)),
          twiceKnees (splat (knee.twiceKnee))
    {}

    Floats threshold, halfWidth, minusHalf, slopes, twiceKnees;
};

// The reduction in dB of each level, in the float steps of the scalar path.
inline Floats reductionOf (Floats level, const KneeVectors& knee) noexcept
{
    const auto over = subtract (level, knee.threshold);
    const auto aboveKnee = greater (over, knee.minusHalf);
    const auto pastKnee = greaterOrEqual (over, knee.halfWidth);
    const auto shifted = add (over, knee.halfWidth);
    // Only values within the knee take its curve: where there are none, its division (the
    // slowest instruction here) is skipped.
    const auto kneePart = anySetNotIn (aboveKnee, pastKnee)
                              ? divide (multiply (multiply (shifted, shifted), knee.slopes), knee.twiceKnees)
                              : splat (0.0f);
    const auto linearPart = multiply (over, knee.slopes);
    return keepWhere (aboveKnee, select (pastKnee, linearPart, kneePart));
}

inline Floats gainOf (Floats reductionDb) noexcept
{
    return exp10Of (multiply (reductionDb, splat (-0.05f)));
}

// Two passes, the level and then the knee and gain, so that each loop is short enough for the
// processor to overlap many iterations. Handles whole vectors only and returns how many values
// it did.
inline std::size_t compute (const float* envelope, std::size_t n, const Knee& knee, float* gain, float* reductionDb,
                            float& maxReduction) noexcept
{
    const auto whole = n - n % width;

    for (std::size_t i = 0; i < whole; i += width)
        store (reductionDb + i, levelOf (load (envelope + i)));

    const KneeVectors kneeVectors (knee);
    auto largest = splat (0.0f);
    for (std::size_t i = 0; i < whole; i += width)
    {
        const auto reduction = reductionOf (load (reductionDb + i), kneeVectors);
        store (reductionDb + i, reduction);
        store (gain + i, gainOf (reduction));
        largest = maximum (largest, reduction);
    }
    // No std::max: a library template instantiated here would carry this instruction set.
    const auto largestReduction = largestOf (largest);
    maxReduction = largestReduction > maxReduction ? largestReduction : maxReduction;
    return whole;
}

#ifdef VORNIK_STEADY_ENTRY
#include "LaneOps.h"

// The envelope recursion's operations (EnvelopeStep.h), choosing by the plain bitwise select: one
// ternary-logic instruction where AVX-512VL is on, while blendv takes three cycles on Intel's
// recent processors (one on AMD's, where the detector's own AVX2 loop uses it).
struct Lanes : LaneOps
{
    static Lane choose (Mask m, Lane ifSet, Lane otherwise) noexcept { return select (m, ifSet, otherwise); }
};

// The magnitude the detector sees (EnvelopeDetector::magnitude): a sample that is not finite
// counts as silence.
inline Floats magnitudeOf (Floats x) noexcept
{
    const auto m = floatsOf (bitAnd (bitsOf (x), splat (0x7fffffff)));
    return keepWhere (greaterOrEqual (splat (FLT_MAX), m), m);
}

// Both gains held: the same vector for every sample.
class HeldGains
{
public:
    explicit HeldGains (const Held& held) noexcept
        : input (splat (held.inputGain)),
          output (splat (held.outputGain))
    {}

    static constexpr bool ramping = false;
    Floats inputGains() const noexcept { return input; }
    Floats outputGainsBefore() const noexcept { return output; }

private:
    Floats input, output;
};

// A ramp's position in this file's own type, for nextValueOf (LinearRamp.h). Copied a field at a
// time: a ramp has mostly just been given a new target, a field at a time, and a copy of the
// whole would read those fields back wider than they were stored, which waits for the stores.
struct RampPosition
{
    explicit RampPosition (const LinearRamp::Position& p) noexcept
        : current (p.current),
          target (p.target),
          step (p.step),
          stepsLeft (p.stepsLeft)
    {}

    void copyTo (LinearRamp::Position& p) const noexcept
    {
        p.current = current;
        p.target = target;
        p.step = step;
        p.stepsLeft = stepsLeft;
    }

    float current, target, step;
    int stepsLeft;
};

// The magnitude of one sample, as magnitudeOf takes it.
inline float magnitudeOfSample (float x) noexcept
{
    const auto m = __builtin_fabsf (x);
    return m <= FLT_MAX ? m : 0.0f;
}

// Both gains ramping: the values of the next vector stepped in the recursion's loop, where the
// ramps' serial sums hide beside the recursion's longer chain, and shifted into vectors in
// registers. (Stored a float at a time and read back as a vector, they would wait each time
// until the stores had left for the cache, and the recursion with them.) The first vector takes
// its gains and peaks a sample at a time in its recursion's loop, as the detector does, and the
// second vector's values are stepped after it: with all of the first vector's values stepped
// before it, the block's first recursion waited for the whole serial sum.
//
// A new target due inside the stretch (Ramps::retargets) is taken as its sample is stepped; a
// vector with one inside is stepped a sample at a time, never plainly.
class RampingGains
{
public:
    explicit RampingGains (const Ramps& ramps) noexcept
        : input (ramps.input),
          output (ramps.output),
          inputRampLength (ramps.inputRampLength),
          outputRampLength (ramps.outputRampLength),
          retargets (ramps.retargets),
          retargetsEnd (ramps.retargets + ramps.numRetargets)
    {
        nextRetargetAt = retargets != retargetsEnd ? retargets->at : noRetarget;
    }

    static constexpr bool ramping = true;

    // The first vector's sample j, stepping its gains: its gained peak.
    float firstPeakAt (std::size_t j, const float* left, const float* right) noexcept
    {
        takeRetargetsDue();
        const auto inputGain = nextValueOf (input);
        inputNow = shiftIn (inputNow, inputGain);
        outputNow = shiftIn (outputNow, nextValueOf (output));
        ++stepped;
        auto peak = magnitudeOfSample (left[j] * inputGain);
        if (right != nullptr)
        {
            const auto rightPeak = magnitudeOfSample (right[j] * inputGain);
            peak = rightPeak > peak ? rightPeak : peak;
        }
        return peak;
    }

    // After the first vector's recursion: its samples gained (the same products again).
    void firstGained (float* left, float* right) const noexcept
    {
        store (left, multiply (load (left), inputNow));
        if (right != nullptr)
            store (right, multiply (load (right), inputNow));
    }

    // The next vector's values all at once.
    void stepVectorAhead() noexcept
    {
        const auto plain = plainAhead();
        for (std::size_t j = 0; j < width; ++j)
            plain ? stepPlainly() : stepAhead();
        if (plain)
            endPlainly();
    }

    Floats inputGains() const noexcept { return inputNow; }
    Floats outputGainsBefore() const noexcept { return outputBefore; }

    // Whether neither ramp ends, and no new target is due, within the next vector: each ramp
    // then either steps by its step at every sample or stays on its target, and the loop takes
    // the plain sum (stepPlainly) in place of nextValueOf's tests: the same floats with fewer
    // instructions.
    bool plainAhead() const noexcept
    {
        return plainOrStill (input) && plainOrStill (output) && nextRetargetAt - stepped >= width;
    }

    // One sample's values, stepped by nextValueOf after any new target due there.
    void stepAhead() noexcept
    {
        takeRetargetsDue();
        inputNext = shiftIn (inputNext, nextValueOf (input));
        outputNext = shiftIn (outputNext, nextValueOf (output));
        ++stepped;
    }

    // One sample's values where plainAhead: a moving ramp's sum alone.
    void stepPlainly() noexcept
    {
        if (input.stepsLeft > 0)
            inputNext = shiftIn (inputNext, input.current += input.step);
        if (output.stepsLeft > 0)
            outputNext = shiftIn (outputNext, output.current += output.step);
    }

    // After a vector's plain steps: a moving ramp's steps counted, a still one's target throughout.
    void endPlainly() noexcept
    {
        endPlainly (input, inputNext);
        endPlainly (output, outputNext);
        stepped += width;
    }

    void nextVector() noexcept
    {
        outputBefore = outputNow;
        outputNow = outputNext;
        inputNow = inputNext;
    }

    void finish (Ramps& ramps) const noexcept
    {
        input.copyTo (ramps.input);
        output.copyTo (ramps.output);
    }

private:
    static constexpr std::size_t noRetarget = ~(std::size_t) 0;

    static bool plainOrStill (const RampPosition& p) noexcept { return p.stepsLeft <= 0 || p.stepsLeft > (int) width; }

    // The new targets due at the sample about to be stepped.
    void takeRetargetsDue() noexcept
    {
        while (nextRetargetAt == stepped)
        {
            if (retargets->inputMoves)
                retargetOf (input, retargets->input, inputRampLength);
            if (retargets->outputMoves)
                retargetOf (output, retargets->output, outputRampLength);
            ++retargets;
            nextRetargetAt = retargets != retargetsEnd ? retargets->at : noRetarget;
        }
    }

    static void endPlainly (RampPosition& p, Floats& next) noexcept
    {
        if (p.stepsLeft > 0)
            p.stepsLeft -= (int) width;
        else
            next = splat (p.target);
    }

    RampPosition input, output;
    int inputRampLength, outputRampLength;
    const Retarget* retargets;
    const Retarget* retargetsEnd;
    std::size_t nextRetargetAt;
    std::size_t stepped = 0; // the index of the next sample to step
    Floats inputNow = splat (0.0f), inputNext = splat (0.0f);
    Floats outputBefore = splat (0.0f), outputNow = splat (0.0f), outputNext = splat (0.0f);
};

// The whole signal path in one loop, for each vector of samples: the input gain and the linked
// peaks, the envelope recursion, and then the gain computer and both gains for the vector
// before. The recursion is a chain of dependent operations that leaves most of the processor
// idle; everything else waits only for envelopes already known, or for nothing, and fills it.
// Run as passes of their own before and after the recursion, the gain computer cost about a
// third on top, and the passes over the samples kept the next recursion waiting at every block.
// A vector whose envelopes all stay at or below kneeFloor (the largest envelope with no
// reduction) takes the output gain alone: its gain would be exactly 1.
//
// The same floats, in the same order of operations, as the detector, the gain computer and the
// compressor's gain stage one after the other, with the gains held or ramping. Right may be null
// (one channel). Handles whole vectors only and returns how many samples it did.
template <typename Gains>
inline std::size_t compressWhole (float* left, float* right, std::size_t n, Gains& gains, const Held& held,
                                  const Knee& knee, float& envelope, float& maxReduction) noexcept
{
    const auto whole = n - n % width;
    if (whole == 0)
        return 0;

    const KneeVectors kneeVectors (knee);
    auto largest = splat (0.0f);

    // The gain stage of the vector at `at`, whose envelopes are `vectorEnvelopes`.
    const auto applyGains = [&] (std::size_t at, Floats vectorEnvelopes, bool aboveFloor) {
        const auto outputGain = gains.outputGainsBefore();
        if (aboveFloor)
        {
            const auto reduction = reductionOf (levelOf (vectorEnvelopes), kneeVectors);
            const auto gain = gainOf (reduction);
            largest = maximum (largest, reduction);
            store (left + at, multiply (multiply (load (left + at), gain), outputGain));
            if (right != nullptr)
                store (right + at, multiply (multiply (load (right + at), gain), outputGain));
        }
        else
        {
            store (left + at, multiply (load (left + at), outputGain));
            if (right != nullptr)
                store (right + at, multiply (load (right + at), outputGain));
        }
    };

    float peaks[width];
    // Each vector's envelopes, stored a float at a time and read back as a vector by the next
    // vector's gain stage, when the stores have long reached the cache. The last vector's are
    // built up in a register instead: read back at once, the gain stage would wait for the
    // stores, at the block's end with nothing else to run meanwhile. (In a register throughout,
    // the loop measured 1-3% slower for blocks of 64 and more.)
    float storedEnvelopes[2][width]; // this vector's and the one before
    auto lastEnvelopes = splat (0.0f);
    using InRegister = std::true_type;
    using Stored = std::false_type;
    auto env = Lanes::lane (envelope);
    const auto attack = Lanes::lane (held.attackCoeff), release = Lanes::lane (held.releaseCoeff);

    // The input gain applied to the vector at i, and its linked peaks into peaks[].
    const auto gainAndPeaks = [&] (std::size_t i) {
        const auto inputGain = gains.inputGains();
        const auto l = multiply (load (left + i), inputGain);
        store (left + i, l);
        auto peak = magnitudeOf (l);
        if (right != nullptr)
        {
            const auto r = multiply (load (right + i), inputGain);
            store (right + i, r);
            peak = maximum (peak, magnitudeOf (r));
        }
        store (peaks, peak);
    };

    // The recursion of the vector at i, the peak of sample j from peakAt (j), then step() for
    // each sample; its envelopes stored, or into lastEnvelopes (where `where` is InRegister).
    // Returns the vector's largest envelope.
    const auto follow = [&] (std::size_t i, auto&& peakAt, auto&& step, auto where) {
        auto largestEnvelope = 0.0f;
        for (std::size_t j = 0; j < width; ++j)
        {
            env = envelopeStep<Lanes> (env, Lanes::lane (peakAt (j)), attack, release);
            const auto e = Lanes::valueOf (env);
            if constexpr (decltype (where)::value)
                lastEnvelopes = shiftIn (lastEnvelopes, env);
            else
                storedEnvelopes[(i / width) % 2][j] = e;
            largestEnvelope = e > largestEnvelope ? e : largestEnvelope;
            step();
        }
        return largestEnvelope;
    };
    const auto fromPeaks = [&] (std::size_t j) { return peaks[j]; };
    const auto nothing = [] {};

    auto previousAboveFloor = false;
    for (std::size_t i = 0; i < whole; i += width)
    {
        const auto more = i + width < whole; // a vector after this one
        auto largestEnvelope = 0.0f;
        if constexpr (! Gains::ramping)
        {
            gainAndPeaks (i);
            largestEnvelope =
                more ? follow (i, fromPeaks, nothing, Stored {}) : follow (i, fromPeaks, nothing, InRegister {});
        }
        else if (i == 0)
        {
            const auto firstPeakAt = [&] (std::size_t j) { return gains.firstPeakAt (j, left, right); };
            largestEnvelope =
                more ? follow (i, firstPeakAt, nothing, Stored {}) : follow (i, firstPeakAt, nothing, InRegister {});
            gains.firstGained (left, right);
            if (more)
                gains.stepVectorAhead();
        }
        else
        {
            // The next vector's gains stepped in this one's loop.
            gainAndPeaks (i);
            if (! more)
                largestEnvelope = follow (i, fromPeaks, nothing, InRegister {});
            else if (gains.plainAhead())
            {
                largestEnvelope = follow (
                    i, fromPeaks, [&] { gains.stepPlainly(); }, Stored {});
                gains.endPlainly();
            }
            else
                largestEnvelope = follow (
                    i, fromPeaks, [&] { gains.stepAhead(); }, Stored {});
        }
        if (i > 0)
            applyGains (i - width, load (storedEnvelopes[(i / width + 1) % 2]), previousAboveFloor);
        previousAboveFloor = largestEnvelope > held.kneeFloor;
        if constexpr (Gains::ramping)
            gains.nextVector();
    }
    applyGains (whole - width, lastEnvelopes, previousAboveFloor);

    envelope = Lanes::valueOf (env);
    const auto largestReduction = largestOf (largest);
    maxReduction = largestReduction > maxReduction ? largestReduction : maxReduction;
    return whole;
}

#endif
