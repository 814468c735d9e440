#include "GainComputer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VORNIK_GAIN_SSE2 1
#else
 #define VORNIK_GAIN_SSE2 0
#endif

#if VORNIK_GAIN_SSE2 && defined(__GNUC__)
 #include <immintrin.h>
 #define VORNIK_GAIN_AVX2 1
#else
 #define VORNIK_GAIN_AVX2 0
#endif

namespace
{
constexpr float envelopeFloor = 1.0e-6f;
constexpr float levelFloorDb = -120.0f;

// Soft knee on a level in dB, in exactly the float operations of the signal path.
inline float kneeReduction (float levelDb, float thresholdDb, float half, float slope, float twiceKnee) noexcept
{
    const auto overDb = levelDb - thresholdDb;
    if (overDb <= -half)
        return 0.0f;
    if (overDb >= half)
        return overDb * slope;
    return (overDb + half) * (overDb + half) * slope / twiceKnee;
}

#if VORNIK_GAIN_SSE2
inline float largestOf (__m128 v) noexcept
{
    v = _mm_max_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, 1)));
}

// log10 of four positive floats, in double, rounded to float.
inline __m128 log10x4 (__m128 x) noexcept
{
    const auto bits = _mm_castps_si128 (x);
    auto exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    auto mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                                    _mm_set1_epi32 (0x3f800000)));
    // Mantissa in [sqrt(1/2), sqrt(2)), so the series below converges fast.
    const auto high = _mm_cmpgt_ps (mantissa, _mm_set1_ps (1.41421356f));
    mantissa = _mm_mul_ps (mantissa, _mm_or_ps (_mm_and_ps (high, _mm_set1_ps (0.5f)), _mm_andnot_ps (high, _mm_set1_ps (1.0f))));
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high));

    const auto half = [&] (__m128d m, __m128d e)
    {
        // ln m = 2 atanh t, t = (m - 1) / (m + 1), |t| <= 0.1716: five odd terms reach 1e-9,
        // far below a float's resolution of the level.
        const auto one = _mm_set1_pd (1.0);
        const auto t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
        const auto t2 = _mm_mul_pd (t, t);
        const auto t4 = _mm_mul_pd (t2, t2);
        const auto a = _mm_add_pd (_mm_mul_pd (t2, _mm_set1_pd (2.0 / 3.0)), _mm_set1_pd (2.0));
        const auto b = _mm_add_pd (_mm_mul_pd (t2, _mm_set1_pd (2.0 / 7.0)), _mm_set1_pd (2.0 / 5.0));
        const auto p = _mm_add_pd (a, _mm_mul_pd (t4, _mm_add_pd (b, _mm_mul_pd (t4, _mm_set1_pd (2.0 / 9.0)))));
        const auto lnM = _mm_mul_pd (p, t);
        const auto log10 = _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (0.30102999566398119521)),
                                       _mm_mul_pd (lnM, _mm_set1_pd (0.43429448190325182765)));
        return _mm_cvtpd_ps (log10);
    };

    const auto lo = half (_mm_cvtps_pd (mantissa), _mm_cvtepi32_pd (exponent));
    const auto hi = half (_mm_cvtps_pd (_mm_movehl_ps (mantissa, mantissa)),
                          _mm_cvtepi32_pd (_mm_shuffle_epi32 (exponent, _MM_SHUFFLE (1, 0, 3, 2))));
    return _mm_movelh_ps (lo, hi);
}

// 10^x of four floats, in double, rounded to float; 0 where the result is below the normal range.
inline __m128 exp10x4 (__m128 x) noexcept
{
    const auto half = [] (__m128d v)
    {
        // 10^v = 2^n * 2^f, n = round (v log2 10), |f| <= 1/2; 2^f = e^z, |z| <= 0.347, by a
        // degree 8 Taylor polynomial (error 2e-10), evaluated in Estrin's form for a short chain.
        const auto y = _mm_mul_pd (v, _mm_set1_pd (3.32192809488736234787));
        const auto n = _mm_cvtpd_epi32 (y);
        const auto z = _mm_mul_pd (_mm_sub_pd (y, _mm_cvtepi32_pd (n)), _mm_set1_pd (0.69314718055994530942));
        const auto z2 = _mm_mul_pd (z, z);
        const auto z4 = _mm_mul_pd (z2, z2);
        const auto term = [] (__m128d w, double c1, double c0) { return _mm_add_pd (_mm_mul_pd (w, _mm_set1_pd (c1)), _mm_set1_pd (c0)); };
        const auto p01 = term (z, 1.0, 1.0);
        const auto p23 = term (z, 1.0 / 6.0, 0.5);
        const auto p45 = term (z, 1.0 / 120.0, 1.0 / 24.0);
        const auto p67 = term (z, 1.0 / 5040.0, 1.0 / 720.0);
        const auto low = _mm_add_pd (p01, _mm_mul_pd (z2, p23));
        const auto high = _mm_add_pd (p45, _mm_mul_pd (z2, _mm_add_pd (p67, _mm_mul_pd (z2, _mm_set1_pd (1.0 / 40320.0)))));
        const auto p = _mm_add_pd (low, _mm_mul_pd (z4, high));
        return std::pair { _mm_cvtpd_ps (p), n };
    };

    const auto [lo, nLo] = half (_mm_cvtps_pd (x));
    const auto [hi, nHi] = half (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
    const auto mantissa = _mm_movelh_ps (lo, hi);
    const auto n = _mm_unpacklo_epi64 (nLo, nHi);

    // Scaling by 2^n is exact; below 2^-126 the result is flushed to 0, as the audio thread does.
    const auto inRange = _mm_cmpgt_epi32 (n, _mm_set1_epi32 (-127));
    const auto scale = _mm_castsi128_ps (_mm_and_si128 (inRange, _mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)));
    return _mm_mul_ps (mantissa, scale);
}
#endif

#if VORNIK_GAIN_AVX2
// Eight values at a time in single precision, for processors with AVX2 and FMA; chosen at run
// time so the plug-in still runs on every x86-64 machine. The argument reductions carry the
// extra bits that single precision lacks (fused residuals, tables split in high and low parts),
// so both functions stay within about half a unit in the last place of the exact result, as
// close to it as the float library functions are.
#define VORNIK_AVX2 __attribute__ ((target ("avx2,fma")))

// log10 x = n log10 2 + log10 c + log10 (1 + r), with x = 2^n z, z in [0.699, 1.398) and c the
// centre of one of eight subintervals of z picked by its top mantissa bits; r = z / c - 1 is
// then below 0.06 in magnitude. The high parts of n log10 2 and log10 c lie on a grid of 2^-17,
// so their sum is exact and only the final addition rounds.
constexpr std::int32_t logOffset = 0x3f330000; // bits of 0.69921875
constexpr int logTableBits = 3;
constexpr double logGrid = 131072.0;          // 2^17
constexpr double log10OfE = 0.43429448190325182765;
constexpr double ln2 = 0.69314718055994530942;

struct LogTable
{
    alignas (32) float inverseCentre[8];
    alignas (32) float logCentreHigh[8];
    alignas (32) float logCentreLow[8];
    float log10Of2High, log10Of2Low;
};

const LogTable logTable = []
{
    LogTable t {};
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        const std::uint32_t firstBits = (std::uint32_t) logOffset + (i << (23 - logTableBits));
        const std::uint32_t endBits = firstBits + (1u << (23 - logTableBits));
        float first, end;
        std::memcpy (&first, &firstBits, sizeof (first));
        std::memcpy (&end, &endBits, sizeof (end));
        // The subinterval holding 1 uses c = 1 exactly, so values near 0 dB keep their precision.
        const auto inverse = (first <= 1.0f && 1.0f < end) ? 1.0f : (float) (2.0 / ((double) first + (double) end));
        const auto logCentre = -std::log10 ((double) inverse);
        t.inverseCentre[i] = inverse;
        t.logCentreHigh[i] = (float) (std::nearbyint (logCentre * logGrid) / logGrid);
        t.logCentreLow[i] = (float) (logCentre - (double) t.logCentreHigh[i]);
    }
    const auto log10Of2 = std::log10 (2.0);
    t.log10Of2High = (float) (std::nearbyint (log10Of2 * logGrid) / logGrid);
    t.log10Of2Low = (float) (log10Of2 - (double) t.log10Of2High);
    return t;
}();

// 10^y = 2^(k / 8) 2^f with k = round (8 y log2 10) and |f| <= 1/16; 2^(j / 8) from a table in
// high and low parts.
struct ExpTable
{
    alignas (32) float powerHigh[8];
    alignas (32) float powerLow[8];
    float log2Of10, log2Of10Low;
};

const ExpTable expTable = []
{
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

// log10 of eight positive normal floats.
VORNIK_AVX2 inline __m256 log10x8 (__m256 x) noexcept
{
    const auto bits = _mm256_castps_si256 (x);
    const auto shifted = _mm256_sub_epi32 (bits, _mm256_set1_epi32 (logOffset));
    const auto index = _mm256_and_si256 (_mm256_srli_epi32 (shifted, 23 - logTableBits), _mm256_set1_epi32 (7));
    const auto n = _mm256_cvtepi32_ps (_mm256_srai_epi32 (shifted, 23));
    const auto z = _mm256_castsi256_ps (_mm256_sub_epi32 (bits, _mm256_and_si256 (shifted, _mm256_set1_epi32 ((int) 0xff800000u))));

    const auto inverse = _mm256_permutevar8x32_ps (_mm256_load_ps (logTable.inverseCentre), index);
    const auto logHigh = _mm256_permutevar8x32_ps (_mm256_load_ps (logTable.logCentreHigh), index);
    const auto logLow = _mm256_permutevar8x32_ps (_mm256_load_ps (logTable.logCentreLow), index);
    const auto r = _mm256_fmadd_ps (z, inverse, _mm256_set1_ps (-1.0f));

    // log10 (1 + r) = log10 e (r - r^2/2 + ... + r^7/7); the leading term keeps its rounding error.
    auto p = _mm256_set1_ps ((float) (log10OfE / 7));
    p = _mm256_fmadd_ps (p, r, _mm256_set1_ps ((float) (-log10OfE / 6)));
    p = _mm256_fmadd_ps (p, r, _mm256_set1_ps ((float) (log10OfE / 5)));
    p = _mm256_fmadd_ps (p, r, _mm256_set1_ps ((float) (-log10OfE / 4)));
    p = _mm256_fmadd_ps (p, r, _mm256_set1_ps ((float) (log10OfE / 3)));
    p = _mm256_fmadd_ps (p, r, _mm256_set1_ps ((float) (-log10OfE / 2)));
    const auto leadHigh = _mm256_set1_ps ((float) log10OfE);
    const auto leadLow = _mm256_set1_ps ((float) (log10OfE - (double) (float) log10OfE));
    const auto lead = _mm256_mul_ps (r, leadHigh);
    const auto leadError = _mm256_fmadd_ps (r, leadLow, _mm256_fmsub_ps (r, leadHigh, lead));
    const auto tail = _mm256_fmadd_ps (_mm256_mul_ps (r, r), p, leadError);

    const auto high = _mm256_fmadd_ps (n, _mm256_set1_ps (logTable.log10Of2High), logHigh); // exact
    const auto low = _mm256_add_ps (lead, _mm256_add_ps (_mm256_fmadd_ps (n, _mm256_set1_ps (logTable.log10Of2Low), logLow), tail));
    return _mm256_add_ps (high, low);
}

// 10^y of eight floats; 0 where the result is below the normal range, as the audio thread
// flushes it.
VORNIK_AVX2 inline __m256 exp10x8 (__m256 y) noexcept
{
    const auto c = _mm256_set1_ps (expTable.log2Of10);
    const auto product = _mm256_mul_ps (y, c);
    const auto productError = _mm256_fmadd_ps (y, _mm256_set1_ps (expTable.log2Of10Low), _mm256_fmsub_ps (y, c, product));
    const auto k = _mm256_cvtps_epi32 (_mm256_mul_ps (product, _mm256_set1_ps (8.0f)));
    const auto f = _mm256_add_ps (_mm256_fnmadd_ps (_mm256_cvtepi32_ps (k), _mm256_set1_ps (0.125f), product), productError);

    // 2^f - 1 = e^(f ln 2) - 1 to the fifth power.
    auto q = _mm256_set1_ps ((float) (ln2 * ln2 * ln2 * ln2 * ln2 / 120));
    q = _mm256_fmadd_ps (q, f, _mm256_set1_ps ((float) (ln2 * ln2 * ln2 * ln2 / 24)));
    q = _mm256_fmadd_ps (q, f, _mm256_set1_ps ((float) (ln2 * ln2 * ln2 / 6)));
    q = _mm256_fmadd_ps (q, f, _mm256_set1_ps ((float) (ln2 * ln2 / 2)));
    q = _mm256_fmadd_ps (q, f, _mm256_set1_ps ((float) ln2));
    q = _mm256_mul_ps (q, f);

    const auto j = _mm256_and_si256 (k, _mm256_set1_epi32 (7));
    const auto powerHigh = _mm256_permutevar8x32_ps (_mm256_load_ps (expTable.powerHigh), j);
    const auto powerLow = _mm256_permutevar8x32_ps (_mm256_load_ps (expTable.powerLow), j);
    const auto mantissa = _mm256_add_ps (powerHigh, _mm256_fmadd_ps (powerHigh, q, powerLow));

    // Scaling by 2^(k / 8) is exact while the exponent stays in the normal range.
    const auto scaled = _mm256_add_epi32 (_mm256_castps_si256 (mantissa), _mm256_slli_epi32 (_mm256_srai_epi32 (k, 3), 23));
    const auto normal = _mm256_cmpgt_epi32 (scaled, _mm256_set1_epi32 (0x007fffff));
    return _mm256_castsi256_ps (_mm256_and_si256 (normal, scaled));
}

// Two passes, the level and then the knee and gain, so that each loop is short enough for the
// processor to overlap many iterations. The knee takes the float steps of the scalar path.
VORNIK_AVX2 std::size_t computeAvx2 (const float* envelope, std::size_t n, float thresholdDb, float half, float slope,
                                     float twiceKnee, float* gain, float* reductionDb, float& maxReduction) noexcept
{
    const auto floor = _mm256_set1_ps (envelopeFloor);
    const auto whole = n & ~(std::size_t) 7;

    for (std::size_t i = 0; i < whole; i += 8)
    {
        const auto env = _mm256_loadu_ps (envelope + i);
        const auto aboveFloor = _mm256_cmp_ps (env, floor, _CMP_GT_OQ);
        const auto level = _mm256_blendv_ps (_mm256_set1_ps (levelFloorDb),
                                             _mm256_mul_ps (_mm256_set1_ps (20.0f), log10x8 (_mm256_max_ps (env, floor))), aboveFloor);
        _mm256_storeu_ps (reductionDb + i, level);
    }

    const auto threshold = _mm256_set1_ps (thresholdDb);
    const auto halfV = _mm256_set1_ps (half);
    const auto minusHalf = _mm256_set1_ps (-half);
    const auto slopeV = _mm256_set1_ps (slope);
    const auto twiceKneeV = _mm256_set1_ps (twiceKnee);
    auto maxV = _mm256_setzero_ps();
    for (std::size_t i = 0; i < whole; i += 8)
    {
        const auto over = _mm256_sub_ps (_mm256_loadu_ps (reductionDb + i), threshold);
        const auto shifted = _mm256_add_ps (over, halfV);
        const auto kneePart = _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (shifted, shifted), slopeV), twiceKneeV);
        const auto linearPart = _mm256_mul_ps (over, slopeV);
        const auto aboveKnee = _mm256_cmp_ps (over, halfV, _CMP_GE_OQ);
        const auto inKnee = _mm256_cmp_ps (over, minusHalf, _CMP_GT_OQ);
        const auto reduction = _mm256_and_ps (inKnee, _mm256_blendv_ps (kneePart, linearPart, aboveKnee));
        _mm256_storeu_ps (reductionDb + i, reduction);
        _mm256_storeu_ps (gain + i, exp10x8 (_mm256_mul_ps (reduction, _mm256_set1_ps (-0.05f))));
        maxV = _mm256_max_ps (maxV, reduction);
    }
    maxReduction = std::max (maxReduction, largestOf (_mm_max_ps (_mm256_castps256_ps128 (maxV), _mm256_extractf128_ps (maxV, 1))));
    return whole;
}

// Read while the library loads; the explicit init makes the answer independent of the order in
// which constructors run.
const bool hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}();
#endif
} // namespace

namespace GainComputer
{
float exp10Float (float x) noexcept
{
#if defined(__APPLE__)
    return __exp10f (x);
#else
    return exp10f (x);
#endif
}

const char* widestKernelName() noexcept
{
#if VORNIK_GAIN_AVX2
    if (hasAvx2)
        return "AVX2+FMA";
#endif
    return VORNIK_GAIN_SSE2 ? "SSE2" : "scalar";
}

float reductionFor (float envelope, const Mode& mode) noexcept
{
    const auto levelDb = envelope > envelopeFloor ? 20.0f * log10f (envelope) : levelFloorDb;
    return kneeReduction (levelDb, mode.thresholdDb, mode.kneeDb * 0.5f, 1.0f - 1.0f / mode.ratio, mode.kneeDb + mode.kneeDb);
}

float kneeFloorEnvelope (const Mode& mode) noexcept
{
    // The reduction is a non-decreasing function of the envelope: search the float bit patterns
    // for the last one that still gives exactly 0.
    std::uint32_t low = 0, high = 0x7f7fffff; // 0 .. FLT_MAX
    while (low < high)
    {
        const auto mid = low + (high - low + 1) / 2;
        float value;
        std::memcpy (&value, &mid, sizeof (value));
        if (reductionFor (value, mode) == 0.0f)
            low = mid;
        else
            high = mid - 1;
    }
    float result;
    std::memcpy (&result, &low, sizeof (result));
    return result;
}

float compute (const float* envelope, std::size_t n, const Mode& mode, float* gain, float* reductionDb, Kernel kernel) noexcept
{
    auto maxReduction = 0.0f;
    const auto half = mode.kneeDb * 0.5f;
    const auto slope = 1.0f - 1.0f / mode.ratio;
    const auto twiceKnee = mode.kneeDb + mode.kneeDb;
    std::size_t i = 0;
    (void) kernel; // only the x86 build has more than one

#if VORNIK_GAIN_AVX2
    if (hasAvx2 && kernel == Kernel::widest)
        i = computeAvx2 (envelope, n, mode.thresholdDb, half, slope, twiceKnee, gain, reductionDb, maxReduction);
#endif

#if VORNIK_GAIN_SSE2
    const auto floor = _mm_set1_ps (envelopeFloor);
    const auto threshold = _mm_set1_ps (mode.thresholdDb);
    const auto halfV = _mm_set1_ps (half);
    const auto minusHalf = _mm_set1_ps (-half);
    const auto slopeV = _mm_set1_ps (slope);
    const auto twiceKneeV = _mm_set1_ps (twiceKnee);
    auto maxV = _mm_setzero_ps();

    for (; i + 4 <= n; i += 4)
    {
        const auto env = _mm_loadu_ps (envelope + i);
        const auto aboveFloor = _mm_cmpgt_ps (env, floor);
        const auto level = _mm_or_ps (_mm_and_ps (aboveFloor, _mm_mul_ps (_mm_set1_ps (20.0f), log10x4 (_mm_max_ps (env, floor)))),
                                      _mm_andnot_ps (aboveFloor, _mm_set1_ps (levelFloorDb)));
        const auto over = _mm_sub_ps (level, threshold);
        const auto shifted = _mm_add_ps (over, halfV);
        const auto kneePart = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (shifted, shifted), slopeV), twiceKneeV);
        const auto linearPart = _mm_mul_ps (over, slopeV);
        const auto aboveKnee = _mm_cmpge_ps (over, halfV);
        const auto inKnee = _mm_cmpgt_ps (over, minusHalf);
        const auto reduction = _mm_and_ps (inKnee, _mm_or_ps (_mm_and_ps (aboveKnee, linearPart), _mm_andnot_ps (aboveKnee, kneePart)));

        _mm_storeu_ps (reductionDb + i, reduction);
        _mm_storeu_ps (gain + i, exp10x4 (_mm_mul_ps (reduction, _mm_set1_ps (-0.05f))));
        maxV = _mm_max_ps (maxV, reduction);
    }
    maxReduction = std::max (maxReduction, largestOf (maxV));
#endif

    for (; i < n; ++i)
    {
        reductionDb[i] = reductionFor (envelope[i], mode);
        maxReduction = std::max (maxReduction, reductionDb[i]);
        gain[i] = exp10Float (reductionDb[i] * -0.05f);
    }
    return maxReduction;
}
} // namespace GainComputer
