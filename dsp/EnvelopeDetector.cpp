#include "EnvelopeDetector.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VORNIK_DETECTOR_SSE2 1
#else
 #define VORNIK_DETECTOR_SSE2 0
#endif

namespace
{
template <bool attackIsFaster>
float run (const float* peaks, int n, float& envelope, float attackCoeff, float releaseCoeff,
           float* envelopes) noexcept
{
    auto env = envelope;
    auto maxEnvelope = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        env = EnvelopeDetector::step<attackIsFaster> (peaks[i], env, attackCoeff, releaseCoeff);
        envelopes[i] = env;
        maxEnvelope = std::max (maxEnvelope, env);
    }
    envelope = env;
    return maxEnvelope;
}
} // namespace

namespace EnvelopeDetector
{
float gainAndLinkedPeaks (float* left, float* right, int n, float gain, float* peaks) noexcept
{
    auto maxPeak = 0.0f;
    int i = 0;

#if VORNIK_DETECTOR_SSE2
    // Magnitude by clearing the sign bit; NaN and infinity fail the <= FLT_MAX test and become 0.
    const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto magnitude = [&] (__m128 x)
    {
        const auto m = _mm_and_ps (x, signMask);
        return _mm_and_ps (m, _mm_cmple_ps (m, largest));
    };
    const auto g = _mm_set1_ps (gain);
    auto maxV = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const auto l = _mm_mul_ps (_mm_loadu_ps (left + i), g);
        _mm_storeu_ps (left + i, l);
        auto peak = magnitude (l);
        if (right != nullptr)
        {
            const auto r = _mm_mul_ps (_mm_loadu_ps (right + i), g);
            _mm_storeu_ps (right + i, r);
            peak = _mm_max_ps (peak, magnitude (r));
        }
        _mm_storeu_ps (peaks + i, peak);
        maxV = _mm_max_ps (maxV, peak);
    }
    maxV = _mm_max_ps (maxV, _mm_movehl_ps (maxV, maxV));
    maxV = _mm_max_ss (maxV, _mm_shuffle_ps (maxV, maxV, 1));
    maxPeak = _mm_cvtss_f32 (maxV);
#endif

    for (; i < n; ++i)
    {
        left[i] *= gain;
        auto peak = EnvelopeDetector::magnitude (left[i]);
        if (right != nullptr)
        {
            right[i] *= gain;
            peak = std::max (peak, EnvelopeDetector::magnitude (right[i]));
        }
        peaks[i] = peak;
        maxPeak = std::max (maxPeak, peak);
    }
    return maxPeak;
}

float follow (const float* peaks, int n, float maxPeak, float& envelope, float attackCoeff, float releaseCoeff,
              float* envelopes) noexcept
{
    // In digital silence the envelope decays until its release step flushes to zero, and from
    // then on the recursion gives back the same value on every sample: skip it.
    if (maxPeak == 0.0f && envelope * releaseCoeff == 0.0f)
    {
        std::fill (envelopes, envelopes + n, envelope);
        return n > 0 ? envelope : 0.0f;
    }

    return attackCoeff >= releaseCoeff ? run<true> (peaks, n, envelope, attackCoeff, releaseCoeff, envelopes)
                                       : run<false> (peaks, n, envelope, attackCoeff, releaseCoeff, envelopes);
}
} // namespace EnvelopeDetector
