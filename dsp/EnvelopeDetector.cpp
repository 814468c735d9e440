#include "EnvelopeDetector.h"

#include "native/CpuFeatures.h"
#include "native/EnvelopeStep.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VORNIK_DETECTOR_SSE2 1
#else
#define VORNIK_DETECTOR_SSE2 0
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#endif

// The wider forms are the same loops in functions built for their instruction set by a target
// attribute, not a file compiled with its options: the loops use inline functions of other
// headers (the ramps'), and such a file could leave its copies of them for the linker to choose
// for every caller, on any processor. Here out-of-line copies stay baseline, and `flatten`
// inlines the whole loop into the function built for the wider set.
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
#include <immintrin.h>
#define VORNIK_DETECTOR_WIDE 1
#define VORNIK_TARGET_AVX2 __attribute__ ((target ("avx2,fma")))
#define VORNIK_WIDE_LOOP(isa) __attribute__ ((target (isa), flatten))
#else
#define VORNIK_DETECTOR_WIDE 0
#endif

namespace
{
using EnvelopeDetector::Isa;

#include "native/LaneOps.h"

/** The recursion's operations for each instruction set: the lane's own, with the quickest
    choice between attack and release (none slower than the larger of the two steps, which gives
    the same floats): two bitwise operations on the baseline, which AVX-512 fuses into one;
    blendv with AVX2, a single cycle on AMD's processors. */
template <Isa> struct Lanes : LaneOps
{
    static Lane choose (Mask m, Lane ifSet, Lane otherwise) noexcept { return select (m, ifSet, otherwise); }
};

#if VORNIK_DETECTOR_WIDE
template <> struct Lanes<Isa::avx2> : LaneOps
{
    VORNIK_TARGET_AVX2 static Lane choose (Mask m, Lane ifSet, Lane otherwise) noexcept
    {
        return _mm_blendv_ps (otherwise, ifSet, m);
    }
};
#endif

/** The recursion, one sample at a time, its state kept in a vector register. */
template <Isa isa> class Recursion
{
public:
    Recursion (float envelope, float attackCoeff, float releaseCoeff) noexcept
        : env (Ops::lane (envelope)),
          attack (Ops::lane (attackCoeff)),
          release (Ops::lane (releaseCoeff))
    {}

    /** Takes one peak; returns the new envelope. */
    float next (float peak) noexcept
    {
        env = envelopeStep<Ops> (env, Ops::lane (peak), attack, release);
        return Ops::valueOf (env);
    }

    float envelope() const noexcept { return Ops::valueOf (env); }

private:
    using Ops = Lanes<isa>;
    typename Ops::Lane env, attack, release;
};

template <Isa isa>
float followLoop (const float* peaks, int n, float& envelope, float attackCoeff, float releaseCoeff,
                  float* envelopes) noexcept
{
    Recursion<isa> recursion (envelope, attackCoeff, releaseCoeff);
    auto maxEnvelope = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto env = recursion.next (peaks[i]);
        envelopes[i] = env;
        maxEnvelope = std::max (maxEnvelope, env);
    }
    envelope = recursion.envelope();
    return maxEnvelope;
}

template <Isa isa>
float followWhileGainsRampLoop (LinearRamp& inputGain, LinearRamp& outputGain, float* left, float* right, int n,
                                float& envelope, float attackCoeff, float releaseCoeff, float* envelopes,
                                float* outputGains) noexcept
{
    // The ramps in locals: the samples written below could alias the members, which would keep
    // each running sum in memory, a store and a load on every sample.
    auto input = inputGain, output = outputGain;
    Recursion<isa> recursion (envelope, attackCoeff, releaseCoeff);
    auto maxEnvelope = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto gi = input.getNextValue();
        outputGains[i] = output.getNextValue();

        const auto xL = left != nullptr ? left[i] * gi : 0.0f;
        const auto xR = right != nullptr ? right[i] * gi : xL;
        if (left != nullptr)
            left[i] = xL;
        if (right != nullptr)
            right[i] = xR;

        const auto env = recursion.next (std::max (EnvelopeDetector::magnitude (xL), EnvelopeDetector::magnitude (xR)));
        envelopes[i] = env;
        maxEnvelope = std::max (maxEnvelope, env);
    }
    inputGain = input;
    outputGain = output;
    envelope = recursion.envelope();
    return maxEnvelope;
}

using Follow = float (*) (const float*, int, float&, float, float, float*) noexcept;
using FollowWhileGainsRamp = float (*) (LinearRamp&, LinearRamp&, float*, float*, int, float&, float, float, float*,
                                        float*) noexcept;

struct Loops
{
    Follow follow;
    FollowWhileGainsRamp followWhileGainsRamp;
};

#if VORNIK_DETECTOR_WIDE
VORNIK_WIDE_LOOP ("avx2,fma")
float followAvx2 (const float* peaks, int n, float& envelope, float attackCoeff, float releaseCoeff,
                  float* envelopes) noexcept
{
    return followLoop<Isa::avx2> (peaks, n, envelope, attackCoeff, releaseCoeff, envelopes);
}

VORNIK_WIDE_LOOP ("avx2,fma")
float followWhileGainsRampAvx2 (LinearRamp& inputGain, LinearRamp& outputGain, float* left, float* right, int n,
                                float& envelope, float attackCoeff, float releaseCoeff, float* envelopes,
                                float* outputGains) noexcept
{
    return followWhileGainsRampLoop<Isa::avx2> (inputGain, outputGain, left, right, n, envelope, attackCoeff,
                                                releaseCoeff, envelopes, outputGains);
}

VORNIK_WIDE_LOOP ("avx512f,avx512vl")
float followAvx512 (const float* peaks, int n, float& envelope, float attackCoeff, float releaseCoeff,
                    float* envelopes) noexcept
{
    return followLoop<Isa::avx512> (peaks, n, envelope, attackCoeff, releaseCoeff, envelopes);
}

VORNIK_WIDE_LOOP ("avx512f,avx512vl")
float followWhileGainsRampAvx512 (LinearRamp& inputGain, LinearRamp& outputGain, float* left, float* right, int n,
                                  float& envelope, float attackCoeff, float releaseCoeff, float* envelopes,
                                  float* outputGains) noexcept
{
    return followWhileGainsRampLoop<Isa::avx512> (inputGain, outputGain, left, right, n, envelope, attackCoeff,
                                                  releaseCoeff, envelopes, outputGains);
}

// By Isa; each runs only where widestIsa() allows it.
constexpr Loops loops[] { { followLoop<Isa::baseline>, followWhileGainsRampLoop<Isa::baseline> },
                          { followAvx2, followWhileGainsRampAvx2 },
                          { followAvx512, followWhileGainsRampAvx512 } };
#else
constexpr Loops baseline { followLoop<Isa::baseline>, followWhileGainsRampLoop<Isa::baseline> };
constexpr Loops loops[] { baseline, baseline, baseline };
#endif
} // namespace

namespace EnvelopeDetector
{
Isa widestIsa() noexcept
{
    const auto& features = CpuFeatures::ofThisProcessor();
    return features.avx512 ? Isa::avx512 : (features.avx2Fma ? Isa::avx2 : Isa::baseline);
}

const char* nameOf (Isa isa) noexcept
{
    return isa == Isa::avx512 ? "AVX-512" : (isa == Isa::avx2 ? "AVX2" : "baseline");
}

float gainAndLinkedPeaks (float* left, float* right, int n, float gain, float* peaks) noexcept
{
    auto maxPeak = 0.0f;
    int i = 0;

#if VORNIK_DETECTOR_SSE2
    // Magnitude by clearing the sign bit; NaN and infinity fail the <= FLT_MAX test and become 0.
    const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto magnitude = [&] (__m128 x) {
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
              float* envelopes, Isa isa) noexcept
{
    // In digital silence the envelope decays until its release step flushes to zero, and from
    // then on the recursion gives back the same value on every sample: skip it.
    if (maxPeak == 0.0f && envelope * releaseCoeff == 0.0f)
    {
        std::fill (envelopes, envelopes + n, envelope);
        return n > 0 ? envelope : 0.0f;
    }

    return loops[(int) isa].follow (peaks, n, envelope, attackCoeff, releaseCoeff, envelopes);
}

float followWhileGainsRamp (LinearRamp& inputGain, LinearRamp& outputGain, float* left, float* right, int n,
                            float& envelope, float attackCoeff, float releaseCoeff, float* envelopes,
                            float* outputGains, Isa isa) noexcept
{
    return loops[(int) isa].followWhileGainsRamp (inputGain, outputGain, left, right, n, envelope, attackCoeff,
                                                  releaseCoeff, envelopes, outputGains);
}
} // namespace EnvelopeDetector
