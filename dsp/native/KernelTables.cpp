/*
 * Fills the logarithm and power tables in double precision during static initialisation, so no
 * other file's static initialiser may count on them, and splits every value but the inverses into
 * a high float and a low remainder.
 */
#include "KernelTables.h"

#include <cmath>
#include <cstring>

namespace GainComputer::native
{
const LogTable logTable = [] {
    LogTable t {};
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        // Stepping the bit pattern covers 0.69921875 up to twice that in eight pieces; i = 4 spans
        // 0.94921875 to 1.0234375 and so holds 1.
        const std::uint32_t firstBits = (std::uint32_t) logOffset + (i << (23 - logTableBits));
        const std::uint32_t endBits = firstBits + (1u << (23 - logTableBits));
        float first, end;
        std::memcpy (&first, &firstBits, sizeof (first));
        std::memcpy (&end, &endBits, sizeof (end));
        // The subinterval holding 1 uses c = 1 exactly, so values near 0 dB keep their precision.
        const auto inverse = (first <= 1.0f && 1.0f < end) ? 1.0f : (float) (2.0 / ((double) first + (double) end));
        // Taken from the inverse already rounded to float, so the logarithm belongs to the factor
        // actually stored.
        const auto logCentre = -std::log10 ((double) inverse);
        t.inverseCentre[i] = inverse;
        t.logCentreHigh[i] = (float) (std::nearbyint (logCentre * logGrid) / logGrid);
        t.logCentreLow[i] = (float) (logCentre - (double) t.logCentreHigh[i]);
    }
    const auto log10Of2 = std::log10 (2.0);
    // On the grid this is 39457 / 131072, 16 significant bits, so its product with an integer of
    // up to 8 bits is exact in a float.
    t.log10Of2High = (float) (std::nearbyint (log10Of2 * logGrid) / logGrid);
    t.log10Of2Low = (float) (log10Of2 - (double) t.log10Of2High);
    return t;
}();

const ExpTable expTable = [] {
    ExpTable t {};
    for (int j = 0; j < 8; ++j)
    {
        const auto power = std::exp2 (j / 8.0);
        t.powerHigh[j] = (float) power;
        t.powerLow[j] = (float) (power - (double) t.powerHigh[j]);
    }
    const auto log2Of10 = std::log2 (10.0);
    t.log2Of10 = (float) log2Of10;
    t.log2Of10Low = (float) (log2Of10 - (double) t.log2Of10);
    return t;
}();
} // namespace GainComputer::native
