// The gain computer's baseline kernel for x86-64: SSE2, which every such processor has, with the
// logarithm and the power evaluated in double precision and rounded to float, four values at a
// time. Processors with AVX2 take the single-precision kernel instead (GainComputer.cpp).

#include "Kernels.h"

#if VORNIK_GAIN_X86

#include "Knee.h"

#include <emmintrin.h>

#include <utility>

namespace GainComputer::native
{
namespace
{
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
    auto mantissa = _mm_castsi128_ps (
        _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
    // Mantissa in [sqrt(1/2), sqrt(2)), so the series below converges fast.
    const auto high = _mm_cmpgt_ps (mantissa, _mm_set1_ps (1.41421356f));
    mantissa = _mm_mul_ps (mantissa,
                           _mm_or_ps (_mm_and_ps (high, _mm_set1_ps (0.5f)), _mm_andnot_ps (high, _mm_set1_ps (1.0f))));
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high));

    const auto half = [&] (__m128d m, __m128d e) {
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
    const auto half = [] (__m128d v) {
        // 10^v = 2^n * 2^f, n = round (v log2 10), |f| <= 1/2; 2^f = e^z, |z| <= 0.347, by a
        // degree 8 Taylor polynomial (error 2e-10), evaluated in Estrin's form for a short chain.
        const auto y = _mm_mul_pd (v, _mm_set1_pd (3.32192809488736234787));
        const auto n = _mm_cvtpd_epi32 (y);
        const auto z = _mm_mul_pd (_mm_sub_pd (y, _mm_cvtepi32_pd (n)), _mm_set1_pd (0.69314718055994530942));
        const auto z2 = _mm_mul_pd (z, z);
        const auto z4 = _mm_mul_pd (z2, z2);
        const auto term = [] (__m128d w, double c1, double c0) {
            return _mm_add_pd (_mm_mul_pd (w, _mm_set1_pd (c1)), _mm_set1_pd (c0));
        };
        const auto p01 = term (z, 1.0, 1.0);
        const auto p23 = term (z, 1.0 / 6.0, 0.5);
        const auto p45 = term (z, 1.0 / 120.0, 1.0 / 24.0);
        const auto p67 = term (z, 1.0 / 5040.0, 1.0 / 720.0);
        const auto low = _mm_add_pd (p01, _mm_mul_pd (z2, p23));
        const auto high =
            _mm_add_pd (p45, _mm_mul_pd (z2, _mm_add_pd (p67, _mm_mul_pd (z2, _mm_set1_pd (1.0 / 40320.0)))));
        const auto p = _mm_add_pd (low, _mm_mul_pd (z4, high));
        return std::pair { _mm_cvtpd_ps (p), n };
    };

    const auto [lo, nLo] = half (_mm_cvtps_pd (x));
    const auto [hi, nHi] = half (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
    const auto mantissa = _mm_movelh_ps (lo, hi);
    const auto n = _mm_unpacklo_epi64 (nLo, nHi);

    // Scaling by 2^n is exact; below 2^-126 the result is flushed to 0, as the audio thread does.
    const auto inRange = _mm_cmpgt_epi32 (n, _mm_set1_epi32 (-127));
    const auto scale =
        _mm_castsi128_ps (_mm_and_si128 (inRange, _mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23)));
    return _mm_mul_ps (mantissa, scale);
}
} // namespace

std::size_t computeSse2 (const float* envelope, std::size_t n, const Knee& knee, float* gain, float* reductionDb,
                         float& maxReduction) noexcept
{
    const auto floor = _mm_set1_ps (envelopeFloor);
    const auto threshold = _mm_set1_ps (knee.thresholdDb);
    const auto halfV = _mm_set1_ps (knee.half);
    const auto minusHalf = _mm_set1_ps (-knee.half);
    const auto slopeV = _mm_set1_ps (knee.slope);
    const auto twiceKneeV = _mm_set1_ps (knee.twiceKnee);
    auto maxV = _mm_setzero_ps();

    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const auto env = _mm_loadu_ps (envelope + i);
        const auto aboveFloor = _mm_cmpgt_ps (env, floor);
        const auto level =
            _mm_or_ps (_mm_and_ps (aboveFloor, _mm_mul_ps (_mm_set1_ps (20.0f), log10x4 (_mm_max_ps (env, floor)))),
                       _mm_andnot_ps (aboveFloor, _mm_set1_ps (levelFloorDb)));
        const auto over = _mm_sub_ps (level, threshold);
        const auto shifted = _mm_add_ps (over, halfV);
        const auto kneePart = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (shifted, shifted), slopeV), twiceKneeV);
        const auto linearPart = _mm_mul_ps (over, slopeV);
        const auto aboveKnee = _mm_cmpge_ps (over, halfV);
        const auto inKnee = _mm_cmpgt_ps (over, minusHalf);
        const auto reduction =
            _mm_and_ps (inKnee, _mm_or_ps (_mm_and_ps (aboveKnee, linearPart), _mm_andnot_ps (aboveKnee, kneePart)));

        _mm_storeu_ps (reductionDb + i, reduction);
        _mm_storeu_ps (gain + i, exp10x4 (_mm_mul_ps (reduction, _mm_set1_ps (-0.05f))));
        maxV = _mm_max_ps (maxV, reduction);
    }
    const auto largest = largestOf (maxV);
    maxReduction = largest > maxReduction ? largest : maxReduction;
    return i;
}
} // namespace GainComputer::native

#endif
