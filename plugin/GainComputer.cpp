/*
 * Turns a chunk of envelope values into gain reductions in dB and the matching linear gains, and
 * reports the largest reduction of the chunk. A value is converted to a level in dB, passed
 * through a soft knee, then raised back to a gain as 10^(-reduction / 20). compute picks a path
 * from the processor's features and the caller's Kernel argument: a vector kernel included once
 * per instruction set, or an SSE2 loop finished by scalar code. The included kernels take their
 * constants from two tables filled while the library loads. reductionFor gives the same curve for
 * one value, and kneeFloorEnvelope searches it for the point where reduction begins.
 */
#include "GainComputer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VORNIK_GAIN_SSE2 1
#else
 // Defined as 0 rather than left undefined, because widestKernelName uses the SSE2 and NEON macros
 // as ordinary values in an expression.
 #define VORNIK_GAIN_SSE2 0
#endif

// Wider kernels, each compiled for its own instruction set and chosen at run time.
#if VORNIK_GAIN_SSE2 && defined(__GNUC__)
 #include <immintrin.h>
 #define VORNIK_GAIN_WIDE 1
#else
 #define VORNIK_GAIN_WIDE 0
#endif

// On 64-bit ARM the same kernel runs on NEON, which every such processor has.
#if defined(__aarch64__) && defined(__GNUC__)
 #include <arm_neon.h>
 #define VORNIK_GAIN_NEON 1
#else
 #define VORNIK_GAIN_NEON 0
#endif

namespace
{
// The two floors belong together: 20 log10 (1e-6) is -120, so the level has no jump where the
// logarithm gives way to the constant. Change one and the other must follow.
constexpr float envelopeFloor = 1.0e-6f;
constexpr float levelFloorDb = -120.0f;

// The constants of a mode's soft knee, each worked out once in the signal path's float steps.
struct Knee
{
    // A ratio of 4 gives a slope of 0.75: each dB over the threshold is reduced by 0.75 dB,
    // leaving 0.25. A ratio of 1 gives a slope of 0 and so no reduction. The ratio must not be 0.
    explicit Knee (const GainComputer::Mode& mode) noexcept
        : thresholdDb (mode.thresholdDb),
          half (mode.kneeDb * 0.5f),
          slope (1.0f - 1.0f / mode.ratio),
          twiceKnee (mode.kneeDb + mode.kneeDb)
    {
    }

    // half is half the knee's width in dB, slope the reduction per dB above the knee, and
    // twiceKnee the divisor of the quadratic part.
    float thresholdDb, half, slope, twiceKnee;
};

// Soft knee on a level in dB, in exactly the float operations of the signal path.
inline float kneeReduction (float levelDb, const Knee& knee) noexcept
{
    // With a threshold of -20 dB, a 6 dB knee and a ratio of 4, a level of -20 has overDb 0 and
    // gives 3 * 3 * 0.75 / 12 = 0.5625 dB. At overDb 3 the quadratic gives 36 * 0.75 / 12 = 2.25,
    // the same as the straight part's 3 * 0.75, so the curve is continuous.
    const auto overDb = levelDb - knee.thresholdDb;
    // Both comparisons include their end point. With a knee of 0 one of them then catches every
    // ordinary level, and the division by twiceKnee, which would be 0, is not reached.
    if (overDb <= -knee.half)
        return 0.0f;
    if (overDb >= knee.half)
        return overDb * knee.slope;
    return (overDb + knee.half) * (overDb + knee.half) * knee.slope / knee.twiceKnee;
}

#if VORNIK_GAIN_SSE2
inline float largestOf (__m128 v) noexcept
{
    // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0, which leaves the
    // maximum of all four in lane 0.
    v = _mm_max_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, 1)));
}

// log10 of four positive floats, in double, rounded to float.
inline __m128 log10x4 (__m128 x) noexcept
{
    // Splits x into 2^exponent * mantissa by its bit fields. This holds for positive normal floats
    // only, which is why compute raises its input to the envelope floor before calling.
    const auto bits = _mm_castps_si128 (x);
    auto exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    // Replacing the exponent field with that of 1.0 leaves a mantissa in [1, 2).
    auto mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                                    _mm_set1_epi32 (0x3f800000)));
    // Mantissa in [sqrt(1/2), sqrt(2)), so the series below converges fast.
    const auto high = _mm_cmpgt_ps (mantissa, _mm_set1_ps (1.41421356f));
    // Lanes above sqrt(2) are halved and their exponent raised by one, so the product is
    // unchanged: 3 starts as 1.5 * 2^1 and becomes 0.75 * 2^2.
    mantissa = _mm_mul_ps (mantissa, _mm_or_ps (_mm_and_ps (high, _mm_set1_ps (0.5f)), _mm_andnot_ps (high, _mm_set1_ps (1.0f))));
    // A set mask lane is -1 when read as an integer, so subtracting the mask adds 1 exactly where
    // the mantissa was halved.
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high));

    // Doubles fit two to a vector, so the four lanes are worked out in two halves and joined at
    // the end.
    const auto half = [&] (__m128d m, __m128d e)
    {
        // ln m = 2 atanh t, t = (m - 1) / (m + 1), |t| <= 0.1716: five odd terms reach 1e-9,
        // far below a float's resolution of the level.
        const auto one = _mm_set1_pd (1.0);
        const auto t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
        const auto t2 = _mm_mul_pd (t, t);
        const auto t4 = _mm_mul_pd (t2, t2);
        // The series is t * (2 + 2/3 t^2 + 2/5 t^4 + 2/7 t^6 + 2/9 t^8). Pairing its terms as a
        // and b lets them be computed side by side rather than in one long chain.
        const auto a = _mm_add_pd (_mm_mul_pd (t2, _mm_set1_pd (2.0 / 3.0)), _mm_set1_pd (2.0));
        const auto b = _mm_add_pd (_mm_mul_pd (t2, _mm_set1_pd (2.0 / 7.0)), _mm_set1_pd (2.0 / 5.0));
        const auto p = _mm_add_pd (a, _mm_mul_pd (t4, _mm_add_pd (b, _mm_mul_pd (t4, _mm_set1_pd (2.0 / 9.0)))));
        const auto lnM = _mm_mul_pd (p, t);
        // log10 x = exponent * log10 2 + ln m * log10 e.
        const auto log10 = _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (0.30102999566398119521)),
                                       _mm_mul_pd (lnM, _mm_set1_pd (0.43429448190325182765)));
        return _mm_cvtpd_ps (log10);
    };

    const auto lo = half (_mm_cvtps_pd (mantissa), _mm_cvtepi32_pd (exponent));
    // Both the mantissas and the exponents have their upper two lanes moved down, because the
    // conversions to double read only the lower two.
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
        // Rounds by the processor's current mode, which is to nearest unless changed. For v =
        // -0.3, y is about -0.9966, so n is -1 and z about 0.0024; the polynomial gives 1.0024,
        // and scaling by 2^-1 gives 0.5012.
        const auto n = _mm_cvtpd_epi32 (y);
        const auto z = _mm_mul_pd (_mm_sub_pd (y, _mm_cvtepi32_pd (n)), _mm_set1_pd (0.69314718055994530942));
        const auto z2 = _mm_mul_pd (z, z);
        const auto z4 = _mm_mul_pd (z2, z2);
        // One linear piece of the polynomial, c1 * w + c0. The pieces p01 to p67 hold the Taylor
        // coefficients 1/k! in pairs.
        const auto term = [] (__m128d w, double c1, double c0) { return _mm_add_pd (_mm_mul_pd (w, _mm_set1_pd (c1)), _mm_set1_pd (c0)); };
        const auto p01 = term (z, 1.0, 1.0);
        const auto p23 = term (z, 1.0 / 6.0, 0.5);
        const auto p45 = term (z, 1.0 / 120.0, 1.0 / 24.0);
        const auto p67 = term (z, 1.0 / 5040.0, 1.0 / 720.0);
        const auto low = _mm_add_pd (p01, _mm_mul_pd (z2, p23));
        const auto high = _mm_add_pd (p45, _mm_mul_pd (z2, _mm_add_pd (p67, _mm_mul_pd (z2, _mm_set1_pd (1.0 / 40320.0)))));
        const auto p = _mm_add_pd (low, _mm_mul_pd (z4, high));
        // The power of two is handed back separately as n, so that one integer operation can scale
        // all four lanes together.
        return std::pair { _mm_cvtpd_ps (p), n };
    };

    const auto [lo, nLo] = half (_mm_cvtps_pd (x));
    const auto [hi, nHi] = half (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
    const auto mantissa = _mm_movelh_ps (lo, hi);
    // Each half leaves its two integers in the lower lanes; this joins them in the same order as
    // the mantissas.
    const auto n = _mm_unpacklo_epi64 (nLo, nHi);

    // Scaling by 2^n is exact; below 2^-126 the result is flushed to 0, as the audio thread does.
    const auto inRange = _mm_cmpgt_epi32 (n, _mm_set1_epi32 (-127));
    // Builds the float 2^n directly by putting n + 127 in the exponent field, which works for n
    // from -126 to 127. Lanes below that are masked to zero bits, a scale of 0. compute passes
    // exponents of 0 or less for ratios of 1 and up, so the upper end is not approached there.
    const auto scale = _mm_castsi128_ps (_mm_and_si128 (inRange, _mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)));
    return _mm_mul_ps (mantissa, scale);
}
#endif

#if VORNIK_GAIN_WIDE || VORNIK_GAIN_NEON
// Tables and constants of the single-precision kernel (GainComputerKernel.inl).
constexpr std::int32_t logOffset = 0x3f330000; // bits of 0.69921875
// Eight subintervals to an octave, so the top three mantissa bits, counted from logOffset, select
// a table entry.
constexpr int logTableBits = 3;
// The high parts of the logarithms are rounded to multiples of 1/131072, which leaves spare low
// bits in the float. log10 2 becomes 39457 / 131072, a 16-bit numerator, so multiplying it by an
// exponent of up to 8 bits is still exact.
constexpr double logGrid = 131072.0;          // 2^17
constexpr double log10OfE = 0.43429448190325182765;
constexpr double ln2 = 0.69314718055994530942;

// For each subinterval, the reciprocal of its centre c and log10 c, the latter split into a coarse
// high part and a small low part that together carry more precision than one float. The 32-byte
// alignment is required by the aligned load in the AVX2 and AVX-512 lookUp.
struct LogTable
{
    alignas (32) float inverseCentre[8];
    alignas (32) float logCentreHigh[8];
    alignas (32) float logCentreLow[8];
    float log10Of2High, log10Of2Low;
};

// The eight subintervals cover one octave, from 0.69921875 up to 1.3984375, so any positive normal
// float can be brought into them by a power of two.
const LogTable logTable = []
{
    LogTable t {};
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        // Each subinterval is 2^20 bit patterns long. Entry 4 runs from 0.94921875 to 1.0234375
        // and is the one that holds 1.
        const std::uint32_t firstBits = (std::uint32_t) logOffset + (i << (23 - logTableBits));
        const std::uint32_t endBits = firstBits + (1u << (23 - logTableBits));
        float first, end;
        // The bits are copied with memcpy because reading a float through an integer pointer would
        // be undefined behaviour.
        std::memcpy (&first, &firstBits, sizeof (first));
        std::memcpy (&end, &endBits, sizeof (end));
        // The subinterval holding 1 uses c = 1 exactly, so values near 0 dB keep their precision.
        const auto inverse = (first <= 1.0f && 1.0f < end) ? 1.0f : (float) (2.0 / ((double) first + (double) end));
        // Taken from the reciprocal after it was rounded to float, not from the exact midpoint.
        // The logarithm therefore matches the factor the table really holds, and that rounding
        // adds no error. For entry 4 it is 0.
        const auto logCentre = -std::log10 ((double) inverse);
        t.inverseCentre[i] = inverse;
        t.logCentreHigh[i] = (float) (std::nearbyint (logCentre * logGrid) / logGrid);
        // What the high part lost to the grid, so high + low gives log10 c back. It must be
        // computed from the stored float.
        t.logCentreLow[i] = (float) (logCentre - (double) t.logCentreHigh[i]);
    }
    const auto log10Of2 = std::log10 (2.0);
    t.log10Of2High = (float) (std::nearbyint (log10Of2 * logGrid) / logGrid);
    t.log10Of2Low = (float) (log10Of2 - (double) t.log10Of2High);
    return t;
}();

// The powers 2^(j/8) for j from 0 to 7, each as the nearest float and the remainder that float
// misses, with log2 10 split in the same way. The alignment serves the same aligned loads as in
// LogTable.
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
        // Entry 0 is exactly 1 with a remainder of 0; entry 4 is sqrt(2), which no float holds
        // exactly, so its low part is not 0.
        const auto power = std::exp2 (j / 8.0);
        t.powerHigh[j] = (float) power;
        t.powerLow[j] = (float) (power - (double) t.powerHigh[j]);
    }
    const auto log2Of10 = std::log2 (10.0);
    t.log2Of10 = (float) log2Of10;
    t.log2Of10Low = (float) (log2Of10 - (double) t.log2Of10);
    return t;
}();

#endif

#if VORNIK_GAIN_NEON
// The kernel on NEON: four values at a time. Its fused operations and round-to-nearest
// conversion are those of the x86 kernels, so it gives the same floats.
namespace neon
{
using Floats = float32x4_t;
using Ints = int32x4_t;
using Mask = uint32x4_t;
// GainComputerKernel.inl is included inside each instruction set's namespace and picks up the
// names declared there. An operation added or changed here needs its counterpart, with the same
// meaning and argument order, in avx2 and avx512 as well.
constexpr std::size_t width = 4;

inline Floats splat (float x) noexcept { return vdupq_n_f32 (x); }
inline Ints splat (int x) noexcept { return vdupq_n_s32 (x); }
inline Floats load (const float* p) noexcept { return vld1q_f32 (p); }
inline void store (float* p, Floats v) noexcept { vst1q_f32 (p, v); }
inline Floats add (Floats a, Floats b) noexcept { return vaddq_f32 (a, b); }
inline Floats subtract (Floats a, Floats b) noexcept { return vsubq_f32 (a, b); }
inline Floats multiply (Floats a, Floats b) noexcept { return vmulq_f32 (a, b); }
inline Floats divide (Floats a, Floats b) noexcept { return vdivq_f32 (a, b); }
inline Floats maximum (Floats a, Floats b) noexcept { return vmaxq_f32 (a, b); }
// a * b + c, rounded once. The NEON intrinsic takes the addend first, hence the changed order of
// arguments.
inline Floats multiplyAdd (Floats a, Floats b, Floats c) noexcept { return vfmaq_f32 (c, a, b); }
// vfmsq gives c - a * b, so negating it yields a * b - c, as fmsub does on x86.
inline Floats multiplySubtract (Floats a, Floats b, Floats c) noexcept { return vnegq_f32 (vfmsq_f32 (c, a, b)); }
inline Floats negatedMultiplyAdd (Floats a, Floats b, Floats c) noexcept { return vfmsq_f32 (c, a, b); }
inline Mask greater (Floats a, Floats b) noexcept { return vcgtq_f32 (a, b); }
inline Mask greaterOrEqual (Floats a, Floats b) noexcept { return vcgeq_f32 (a, b); }
inline Floats select (Mask m, Floats ifSet, Floats otherwise) noexcept { return vbslq_f32 (m, ifSet, otherwise); }
// Clears the lanes whose mask is not set to +0, which is cheaper than a select against zero.
inline Floats keepWhere (Mask m, Floats v) noexcept { return vreinterpretq_f32_u32 (vandq_u32 (m, vreinterpretq_u32_f32 (v))); }
inline float largestOf (Floats v) noexcept { return vmaxvq_f32 (v); }

inline Ints bitsOf (Floats v) noexcept { return vreinterpretq_s32_f32 (v); }
inline Floats floatsOf (Ints v) noexcept { return vreinterpretq_f32_s32 (v); }
inline Ints toInts (Floats v) noexcept { return vcvtnq_s32_f32 (v); }
inline Floats toFloats (Ints v) noexcept { return vcvtq_f32_s32 (v); }
inline Ints add (Ints a, Ints b) noexcept { return vaddq_s32 (a, b); }
inline Ints subtract (Ints a, Ints b) noexcept { return vsubq_s32 (a, b); }
inline Ints bitAnd (Ints a, Ints b) noexcept { return vandq_s32 (a, b); }
template <int bits> inline Ints shiftLeft (Ints v) noexcept { return vshlq_n_s32 (v, bits); }
// Goes through unsigned lanes so that zeros are shifted in; the arithmetic shift below copies the
// sign bit instead.
template <int bits> inline Ints shiftRightLogical (Ints v) noexcept { return vreinterpretq_s32_u32 (vshrq_n_u32 (vreinterpretq_u32_s32 (v), bits)); }
template <int bits> inline Ints shiftRightArithmetic (Ints v) noexcept { return vshrq_n_s32 (v, bits); }
inline Mask greater (Ints a, Ints b) noexcept { return vcgtq_s32 (a, b); }
inline Ints keepWhere (Mask m, Ints v) noexcept { return vandq_s32 (vreinterpretq_s32_u32 (m), v); }
// A byte-wise look-up: lane i takes bytes 4 index[i] to 4 index[i] + 3 of the 32-byte table.
inline Floats lookUp (const float (&table)[8], Ints index) noexcept
{
    const uint8x16x2_t bytes { { vld1q_u8 (reinterpret_cast<const std::uint8_t*> (table)),
                                 vld1q_u8 (reinterpret_cast<const std::uint8_t*> (table + 4)) } };
    // Multiplying by 0x04040404 writes 4 * index into all four bytes of the lane, and the offsets
    // 0 to 3 are then added. Index 3 becomes bytes 12, 13, 14 and 15. The index must be 0 to 7, as
    // a byte offset past 31 reads as 0.
    const auto firstBytes = vreinterpretq_u8_u32 (vmulq_n_u32 (vreinterpretq_u32_s32 (index), 0x04040404u));
    const auto byteOffsets = vreinterpretq_u8_u32 (vdupq_n_u32 (0x03020100u));
    return vreinterpretq_f32_u8 (vqtbl2q_u8 (bytes, vaddq_u8 (firstBytes, byteOffsets)));
}

#include "GainComputerKernel.inl"
} // namespace neon
#endif

#if VORNIK_GAIN_WIDE
// The kernel for processors with AVX2 and FMA: eight values at a time.
namespace avx2
{
#if defined(__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2,fma")
#endif

using Floats = __m256;
using Ints = __m256i;
using Mask = __m256;
constexpr std::size_t width = 8;

inline Floats splat (float x) noexcept { return _mm256_set1_ps (x); }
inline Ints splat (int x) noexcept { return _mm256_set1_epi32 (x); }
inline Floats load (const float* p) noexcept { return _mm256_loadu_ps (p); }
inline void store (float* p, Floats v) noexcept { _mm256_storeu_ps (p, v); }
inline Floats add (Floats a, Floats b) noexcept { return _mm256_add_ps (a, b); }
inline Floats subtract (Floats a, Floats b) noexcept { return _mm256_sub_ps (a, b); }
inline Floats multiply (Floats a, Floats b) noexcept { return _mm256_mul_ps (a, b); }
inline Floats divide (Floats a, Floats b) noexcept { return _mm256_div_ps (a, b); }
inline Floats maximum (Floats a, Floats b) noexcept { return _mm256_max_ps (a, b); }
inline Floats multiplyAdd (Floats a, Floats b, Floats c) noexcept { return _mm256_fmadd_ps (a, b, c); }
inline Floats multiplySubtract (Floats a, Floats b, Floats c) noexcept { return _mm256_fmsub_ps (a, b, c); }
inline Floats negatedMultiplyAdd (Floats a, Floats b, Floats c) noexcept { return _mm256_fnmadd_ps (a, b, c); }
// An ordered comparison: a lane holding NaN counts as not greater.
inline Mask greater (Floats a, Floats b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
inline Mask greaterOrEqual (Floats a, Floats b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
// blendv takes the value for clear lanes first, so the arguments are swapped relative to select.
inline Floats select (Mask m, Floats ifSet, Floats otherwise) noexcept { return _mm256_blendv_ps (otherwise, ifSet, m); }
inline Floats keepWhere (Mask m, Floats v) noexcept { return _mm256_and_ps (m, v); }
// The leading :: is needed: without it the lookup would stop at this namespace's own largestOf,
// which takes eight lanes, and miss the four-lane one above.
inline float largestOf (Floats v) noexcept { return ::largestOf (_mm_max_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1))); }

inline Ints bitsOf (Floats v) noexcept { return _mm256_castps_si256 (v); }
inline Floats floatsOf (Ints v) noexcept { return _mm256_castsi256_ps (v); }
// Rounds to nearest only while the processor's rounding mode is the default one.
inline Ints toInts (Floats v) noexcept { return _mm256_cvtps_epi32 (v); }
inline Floats toFloats (Ints v) noexcept { return _mm256_cvtepi32_ps (v); }
inline Ints add (Ints a, Ints b) noexcept { return _mm256_add_epi32 (a, b); }
inline Ints subtract (Ints a, Ints b) noexcept { return _mm256_sub_epi32 (a, b); }
inline Ints bitAnd (Ints a, Ints b) noexcept { return _mm256_and_si256 (a, b); }
template <int bits> inline Ints shiftLeft (Ints v) noexcept { return _mm256_slli_epi32 (v, bits); }
template <int bits> inline Ints shiftRightLogical (Ints v) noexcept { return _mm256_srli_epi32 (v, bits); }
template <int bits> inline Ints shiftRightArithmetic (Ints v) noexcept { return _mm256_srai_epi32 (v, bits); }
// The integer result is reinterpreted as floats because one Mask type serves float and integer
// comparisons alike here.
inline Mask greater (Ints a, Ints b) noexcept { return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (a, b)); }
inline Ints keepWhere (Mask m, Ints v) noexcept { return _mm256_and_si256 (_mm256_castps_si256 (m), v); }
// Uses only the low three bits of each index. The load faults on a table that is not 32-byte
// aligned.
inline Floats lookUp (const float (&table)[8], Ints index) noexcept { return _mm256_permutevar8x32_ps (_mm256_load_ps (table), index); }

#include "GainComputerKernel.inl"

#if defined(__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif
} // namespace avx2

// The kernel for processors with AVX-512: sixteen values at a time.
namespace avx512
{
#if defined(__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx512f"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx512f")
 // GCC 12's own AVX-512 header builds its "undefined" vectors by self-initialisation, which
 // the uninitialised-use warnings report wherever those intrinsics are inlined.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #pragma GCC diagnostic ignored "-Wuninitialized"
#endif

using Floats = __m512;
using Ints = __m512i;
using Mask = __mmask16;
constexpr std::size_t width = 16;

inline Floats splat (float x) noexcept { return _mm512_set1_ps (x); }
inline Ints splat (int x) noexcept { return _mm512_set1_epi32 (x); }
inline Floats load (const float* p) noexcept { return _mm512_loadu_ps (p); }
inline void store (float* p, Floats v) noexcept { _mm512_storeu_ps (p, v); }
inline Floats add (Floats a, Floats b) noexcept { return _mm512_add_ps (a, b); }
inline Floats subtract (Floats a, Floats b) noexcept { return _mm512_sub_ps (a, b); }
inline Floats multiply (Floats a, Floats b) noexcept { return _mm512_mul_ps (a, b); }
inline Floats divide (Floats a, Floats b) noexcept { return _mm512_div_ps (a, b); }
inline Floats maximum (Floats a, Floats b) noexcept { return _mm512_max_ps (a, b); }
inline Floats multiplyAdd (Floats a, Floats b, Floats c) noexcept { return _mm512_fmadd_ps (a, b, c); }
inline Floats multiplySubtract (Floats a, Floats b, Floats c) noexcept { return _mm512_fmsub_ps (a, b, c); }
inline Floats negatedMultiplyAdd (Floats a, Floats b, Floats c) noexcept { return _mm512_fnmadd_ps (a, b, c); }
inline Mask greater (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_GT_OQ); }
inline Mask greaterOrEqual (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_GE_OQ); }
// The intrinsic takes the values for clear lanes before those for set lanes, the reverse of
// select.
inline Floats select (Mask m, Floats ifSet, Floats otherwise) noexcept { return _mm512_mask_blend_ps (m, otherwise, ifSet); }
inline Floats keepWhere (Mask m, Floats v) noexcept { return _mm512_maskz_mov_ps (m, v); }
inline float largestOf (Floats v) noexcept { return _mm512_reduce_max_ps (v); }

inline Ints bitsOf (Floats v) noexcept { return _mm512_castps_si512 (v); }
inline Floats floatsOf (Ints v) noexcept { return _mm512_castsi512_ps (v); }
inline Ints toInts (Floats v) noexcept { return _mm512_cvtps_epi32 (v); }
inline Floats toFloats (Ints v) noexcept { return _mm512_cvtepi32_ps (v); }
inline Ints add (Ints a, Ints b) noexcept { return _mm512_add_epi32 (a, b); }
inline Ints subtract (Ints a, Ints b) noexcept { return _mm512_sub_epi32 (a, b); }
inline Ints bitAnd (Ints a, Ints b) noexcept { return _mm512_and_si512 (a, b); }
template <int bits> inline Ints shiftLeft (Ints v) noexcept { return _mm512_slli_epi32 (v, bits); }
template <int bits> inline Ints shiftRightLogical (Ints v) noexcept { return _mm512_srli_epi32 (v, bits); }
template <int bits> inline Ints shiftRightArithmetic (Ints v) noexcept { return _mm512_srai_epi32 (v, bits); }
inline Mask greater (Ints a, Ints b) noexcept { return _mm512_cmpgt_epi32_mask (a, b); }
inline Ints keepWhere (Mask m, Ints v) noexcept { return _mm512_maskz_mov_epi32 (m, v); }
// Indices stay below 8, so the upper half of the widened table is never read.
inline Floats lookUp (const float (&table)[8], Ints index) noexcept
{
    return _mm512_permutexvar_ps (index, _mm512_castps256_ps512 (_mm256_load_ps (table)));
}

#include "GainComputerKernel.inl"

#if defined(__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC diagnostic pop
 #pragma GCC pop_options
#endif
} // namespace avx512

// Read while the library loads; the explicit init makes the answer independent of the order in
// which constructors run. AVX-512 is taken only where the processor also has VBMI2 (Ice Lake
// and later, Zen 4 and later): the earlier AVX-512 parts slow their clock for heavy 512-bit
// work, which would cost the rest of the host more than this saves.
struct Features
{
    // avx2 stands for AVX2 and FMA together, and avx512 is set only when avx2 is, so compute can
    // test avx2 first and still cover both.
    bool avx2, avx512;
};

// Defined after the two tables, and objects in one source file are initialised in order. Until
// this has run both flags are zero and compute stays on the SSE2 path, which reads neither table,
// so the wide kernels cannot meet an unfilled one.
const Features features = []
{
    __builtin_cpu_init();
    const auto avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return Features { avx2, avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vbmi2") };
}();
#endif
#if VORNIK_GAIN_WIDE || VORNIK_GAIN_NEON
// The last values of a chunk, fewer than a vector, go through the same kernel padded with
// silence (whose reduction, 0, leaves the maximum alone): every value then gets the same floats
// whatever the chunk length and whichever width ran.
template <std::size_t width, typename VectorKernel>
void computeTail (VectorKernel vectorKernel, const float* envelope, std::size_t count, const Knee& knee,
                  float* gain, float* reductionDb, float& maxReduction) noexcept
{
    // Skips a whole vector of work when the chunk was a multiple of the width.
    if (count == 0)
        return;
    // envelopes is zeroed to provide the padding; the two outputs need no initial value because
    // the kernel fills a whole vector of each. count must not exceed width.
    float envelopes[width] {}, gains[width], reductions[width];
    std::copy_n (envelope, count, envelopes);
    vectorKernel (envelopes, width, knee, gains, reductions, maxReduction);
    // Only count results are copied out, so nothing is written past the end of the caller's
    // arrays.
    std::copy_n (gains, count, gain);
    std::copy_n (reductions, count, reductionDb);
}
#endif
} // namespace

namespace GainComputer
{
// exp10f is an extension to the standard maths library, and Apple's platforms provide it under
// another name.
float exp10Float (float x) noexcept
{
#if defined(__APPLE__)
    return __exp10f (x);
#else
    return exp10f (x);
#endif
}

// Tests the features in the order compute does for Kernel::widest; a kernel added there must be
// added here too.
const char* widestKernelName() noexcept
{
#if VORNIK_GAIN_WIDE
    if (features.avx512)
        return "AVX-512";
    if (features.avx2)
        return "AVX2+FMA";
#endif
    return VORNIK_GAIN_NEON ? "NEON" : (VORNIK_GAIN_SSE2 ? "SSE2" : "scalar");
}

float reductionFor (float envelope, const Mode& mode) noexcept
{
    // Zero, negative values and NaN all fail the comparison and take the floor level, so log10f
    // sees only values above 1e-6. An envelope of 0.5 gives about -6.02 dB.
    const auto levelDb = envelope > envelopeFloor ? 20.0f * log10f (envelope) : levelFloorDb;
    return kneeReduction (levelDb, Knee (mode));
}

// The largest envelope that still gets no reduction at all. If the curve never reduces, as with a
// ratio of 1, the result is FLT_MAX. If even silence is reduced, because the knee starts below
// -120 dB, the result is 0.
float kneeFloorEnvelope (const Mode& mode) noexcept
{
    // The reduction is a non-decreasing function of the envelope: search the float bit patterns
    // for the last one that still gives exactly 0.
    std::uint32_t low = 0, high = 0x7f7fffff; // 0 .. FLT_MAX
    // Works on integers because non-negative floats sort in the same order as their bit patterns.
    // Each pass halves the range, so about 31 evaluations settle it.
    while (low < high)
    {
        // Rounded up on purpose: with high = low + 1, rounding down would give mid = low, and low
        // = mid would then repeat for ever.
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

// Fills gain and reductionDb for n envelope values and returns the largest reduction in dB. Both
// outputs must have room for n floats; no alignment is needed.
float compute (const float* envelope, std::size_t n, const Mode& mode, float* gain, float* reductionDb, Kernel kernel) noexcept
{
    // Starting from 0 makes an empty chunk return 0.
    auto maxReduction = 0.0f;
    [[maybe_unused]] const Knee knee (mode);
    std::size_t i = 0;
    (void) kernel; // builds without vector kernels have only one

#if VORNIK_GAIN_WIDE
    // Three stages share the chunk. With AVX-512 and n = 29, the first takes 16 values, the AVX2
    // kernel the next 8, and the padded tail the last 5. A kernel returns how many values it
    // handled, always whole vectors, and raises maxReduction as it goes.
    if (features.avx2 && kernel != Kernel::baseline)
    {
        // Only Kernel::widest admits AVX-512; any other choice than baseline starts at AVX2.
        if (features.avx512 && kernel == Kernel::widest)
            i = avx512::compute (envelope, n, knee, gain, reductionDb, maxReduction);
        i += avx2::compute (envelope + i, n - i, knee, gain + i, reductionDb + i, maxReduction);
        computeTail<avx2::width> (avx2::compute, envelope + i, n - i, knee, gain + i, reductionDb + i, maxReduction);
        return maxReduction;
    }
#endif

#if VORNIK_GAIN_NEON
    if (kernel != Kernel::baseline)
    {
        i = neon::compute (envelope, n, knee, gain, reductionDb, maxReduction);
        computeTail<neon::width> (neon::compute, envelope + i, n - i, knee, gain + i, reductionDb + i, maxReduction);
        return maxReduction;
    }
#endif

#if VORNIK_GAIN_SSE2
    // The baseline path for x86: the steps of reductionFor and kneeReduction on four values at a
    // time, with masks in place of branches.
    const auto floor = _mm_set1_ps (envelopeFloor);
    const auto threshold = _mm_set1_ps (knee.thresholdDb);
    const auto halfV = _mm_set1_ps (knee.half);
    const auto minusHalf = _mm_set1_ps (-knee.half);
    const auto slopeV = _mm_set1_ps (knee.slope);
    const auto twiceKneeV = _mm_set1_ps (knee.twiceKnee);
    auto maxV = _mm_setzero_ps();

    for (; i + 4 <= n; i += 4)
    {
        const auto env = _mm_loadu_ps (envelope + i);
        const auto aboveFloor = _mm_cmpgt_ps (env, floor);
        // The maximum keeps the logarithm's input positive in every lane, including those at or
        // below the floor and NaN, whose result the mask then replaces with -120 dB.
        const auto level = _mm_or_ps (_mm_and_ps (aboveFloor, _mm_mul_ps (_mm_set1_ps (20.0f), log10x4 (_mm_max_ps (env, floor)))),
                                      _mm_andnot_ps (aboveFloor, _mm_set1_ps (levelFloorDb)));
        const auto over = _mm_sub_ps (level, threshold);
        const auto shifted = _mm_add_ps (over, halfV);
        // Computed for all lanes, wanted or not. With a knee of 0 it divides by 0, and the masks
        // below discard the result.
        const auto kneePart = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (shifted, shifted), slopeV), twiceKneeV);
        const auto linearPart = _mm_mul_ps (over, slopeV);
        const auto aboveKnee = _mm_cmpge_ps (over, halfV);
        const auto inKnee = _mm_cmpgt_ps (over, minusHalf);
        // Lanes at or below the knee become 0; the others take the straight part at or above its
        // upper end and the quadratic part inside it, the same boundaries as in kneeReduction.
        const auto reduction = _mm_and_ps (inKnee, _mm_or_ps (_mm_and_ps (aboveKnee, linearPart), _mm_andnot_ps (aboveKnee, kneePart)));

        _mm_storeu_ps (reductionDb + i, reduction);
        // The factor -0.05 is -1/20, which turns dB of reduction into a power of ten: 6 dB gives
        // 10^-0.3, about 0.501.
        _mm_storeu_ps (gain + i, exp10x4 (_mm_mul_ps (reduction, _mm_set1_ps (-0.05f))));
        maxV = _mm_max_ps (maxV, reduction);
    }
    maxReduction = std::max (maxReduction, largestOf (maxV));
#endif

    // Handles the up to three values left by the SSE2 loop, or the whole chunk where no vector
    // loop ran.
    for (; i < n; ++i)
    {
        reductionDb[i] = reductionFor (envelope[i], mode);
        maxReduction = std::max (maxReduction, reductionDb[i]);
        gain[i] = exp10Float (reductionDb[i] * -0.05f);
    }
    return maxReduction;
}
} // namespace GainComputer
