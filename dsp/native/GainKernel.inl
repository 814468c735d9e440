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

// Two passes, the level and then the knee and gain, so that each loop is short enough for the
// processor to overlap many iterations. The knee takes the float steps of the scalar path.
// Handles whole vectors only and returns how many values it did.
inline std::size_t compute (const float* envelope, std::size_t n, const Knee& knee, float* gain, float* reductionDb,
                            float& maxReduction) noexcept
{
    const auto floor = splat (envelopeFloor);
    const auto whole = n - n % width;

    for (std::size_t i = 0; i < whole; i += width)
    {
        const auto env = load (envelope + i);
        const auto level = select (greater (env, floor), multiply (splat (20.0f), log10Of (maximum (env, floor))), splat (levelFloorDb));
        store (reductionDb + i, level);
    }

    const auto threshold = splat (knee.thresholdDb);
    const auto halfWidth = splat (knee.half);
    const auto minusHalf = splat (-knee.half);
    const auto slopes = splat (knee.slope);
    const auto twiceKnees = splat (knee.twiceKnee);
    auto largest = splat (0.0f);
    for (std::size_t i = 0; i < whole; i += width)
    {
        const auto over = subtract (load (reductionDb + i), threshold);
        const auto aboveKnee = greater (over, minusHalf);
        const auto pastKnee = greaterOrEqual (over, halfWidth);
        const auto shifted = add (over, halfWidth);
        // Only values within the knee take its curve: where there are none, its division (the
        // slowest instruction here) is skipped.
        const auto kneePart = anySetNotIn (aboveKnee, pastKnee) ? divide (multiply (multiply (shifted, shifted), slopes), twiceKnees)
                                                                : splat (0.0f);
        const auto linearPart = multiply (over, slopes);
        const auto reduction = keepWhere (aboveKnee, select (pastKnee, linearPart, kneePart));
        store (reductionDb + i, reduction);
        store (gain + i, exp10Of (multiply (reduction, splat (-0.05f))));
        largest = maximum (largest, reduction);
    }
    // No std::max: a library template instantiated here would carry this instruction set.
    const auto largestReduction = largestOf (largest);
    maxReduction = largestReduction > maxReduction ? largestReduction : maxReduction;
    return whole;
}
