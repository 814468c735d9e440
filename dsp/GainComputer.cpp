// The gain computer's plain form and the choice of kernel: which instruction set evaluates a chunk
// is decided here, once; the kernels themselves live in native/, a file per instruction set.

#include "GainComputer.h"

#include "native/CpuFeatures.h"
#include "native/Kernels.h"
#include "native/Knee.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using namespace GainComputer::native;

Knee kneeOf (const GainComputer::Mode& mode) noexcept
{
    return { mode.thresholdDb, mode.kneeDb * 0.5f, 1.0f - 1.0f / mode.ratio, mode.kneeDb + mode.kneeDb };
}

// Soft knee on a level in dB, in exactly the float operations of the signal path.
float kneeReduction (float levelDb, const Knee& knee) noexcept
{
    const auto overDb = levelDb - knee.thresholdDb;
    if (overDb <= -knee.half)
        return 0.0f;
    if (overDb >= knee.half)
        return overDb * knee.slope;
    return (overDb + knee.half) * (overDb + knee.half) * knee.slope / knee.twiceKnee;
}

#if VORNIK_GAIN_WIDE || VORNIK_GAIN_NEON
// The last values of a chunk, fewer than a vector, go through the same kernel padded with
// silence (whose reduction, 0, leaves the maximum alone): every value then gets the same floats
// whatever the chunk length and whichever width ran.
template <std::size_t width>
void computeTail (Kernel kernel, const float* envelope, std::size_t count, const Knee& knee, float* gain,
                  float* reductionDb, float& maxReduction) noexcept
{
    if (count == 0)
        return;
    float envelopes[width] {}, gains[width], reductions[width];
    std::copy_n (envelope, count, envelopes);
    kernel (envelopes, width, knee, gains, reductions, maxReduction);
    std::copy_n (gains, count, gain);
    std::copy_n (reductions, count, reductionDb);
}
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

const char* kernelName (Kernel kernel) noexcept
{
    return Prepared ({ 1.0f, 0.0f, 0.0f }, kernel).instructionSet();
}

float reductionFor (float envelope, const Mode& mode) noexcept
{
    const auto levelDb = envelope > envelopeFloor ? 20.0f * log10f (envelope) : levelFloorDb;
    return kneeReduction (levelDb, kneeOf (mode));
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

Prepared::Prepared (const Mode& mode, Kernel kernel) noexcept
    : knee (kneeOf (mode))
{
    (void) kernel; // builds without vector kernels have only one
#if VORNIK_GAIN_WIDE
    const auto& features = CpuFeatures::ofThisProcessor();
    avx2 = features.avx2Fma && kernel != Kernel::baseline;
    avx512 =
        avx2 && features.avx512 && (kernel == Kernel::widest || (kernel == Kernel::quickest && features.fullSpeed512));
    avx512Lanes = avx2 && features.avx512 && kernel != Kernel::avx2;
#endif
#if VORNIK_GAIN_NEON
    neon = kernel != Kernel::baseline;
#endif
    loops = wholeLoops();
}

const char* Prepared::instructionSet() const noexcept
{
    if (avx512)
        return "AVX-512";
    if (avx2)
        return "AVX2+FMA";
    return neon ? "NEON" : (VORNIK_GAIN_X86 ? "SSE2" : "scalar");
}

float Prepared::compute (const float* envelope, std::size_t n, float* gain, float* reductionDb) const noexcept
{
    auto maxReduction = 0.0f;
    std::size_t i = 0;

#if VORNIK_GAIN_WIDE
    if (avx2)
    {
        if (avx512)
            i = computeAvx512 (envelope, n, knee, gain, reductionDb, maxReduction);
        // The signal path's chunks are whole AVX-512 vectors: then nothing is left for the others.
        if (i < n)
        {
            i += computeAvx2 (envelope + i, n - i, knee, gain + i, reductionDb + i, maxReduction);
            computeTail<avx2Width> (computeAvx2, envelope + i, n - i, knee, gain + i, reductionDb + i, maxReduction);
        }
        return maxReduction;
    }
#endif

#if VORNIK_GAIN_NEON
    if (neon)
    {
        i = computeNeon (envelope, n, knee, gain, reductionDb, maxReduction);
        computeTail<neonWidth> (computeNeon, envelope + i, n - i, knee, gain + i, reductionDb + i, maxReduction);
        return maxReduction;
    }
#endif

#if VORNIK_GAIN_X86
    i = computeSse2 (envelope, n, knee, gain, reductionDb, maxReduction);
#endif

    for (; i < n; ++i)
    {
        reductionDb[i] =
            kneeReduction (envelope[i] > envelopeFloor ? 20.0f * log10f (envelope[i]) : levelFloorDb, knee);
        maxReduction = std::max (maxReduction, reductionDb[i]);
        gain[i] = exp10Float (reductionDb[i] * -0.05f);
    }
    return maxReduction;
}

const native::WholeLoops* Prepared::wholeLoops() const noexcept
{
#if VORNIK_GAIN_WIDE
    static constexpr WholeLoops avx2Loops { compressSteadyAvx2, compressRampingAvx2 };
    static constexpr WholeLoops avx2VlLoops { compressSteadyAvx2Vl, compressRampingAvx2Vl };
    if (avx2)
        return avx512Lanes ? &avx2VlLoops : &avx2Loops;
#endif
#if VORNIK_GAIN_NEON
    static constexpr WholeLoops neonLoops { compressSteadyNeon, compressRampingNeon };
    if (neon)
        return &neonLoops;
#endif
    return nullptr;
}

std::size_t Prepared::compressRamping (float* left, float* right, std::size_t n, LinearRamp& input, LinearRamp& output,
                                       const Held& held, float& envelope, float& maxReduction,
                                       const Retarget* retargets, std::size_t numRetargets) const noexcept
{
    if (loops == nullptr)
        return 0;
    Ramps ramps { input.getPosition(), output.getPosition(), input.getRampLength(), output.getRampLength(),
                  retargets,           numRetargets };
    return loops->ramping (left, right, n, ramps, held, knee, envelope, maxReduction);
}

float compute (const float* envelope, std::size_t n, const Mode& mode, float* gain, float* reductionDb,
               Kernel kernel) noexcept
{
    return Prepared (mode, kernel).compute (envelope, n, gain, reductionDb);
}
} // namespace GainComputer
