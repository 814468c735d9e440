#pragma once

#include <cstddef>

/** The gain computer's kernels, one per instruction set, each in a file of its own compiled with
    that instruction set's options (dsp/CMakeLists.txt); GainComputer.cpp picks one at run time.

    Each kernel handles whole vectors only: it fills gain[] and reductionDb[] for the first values
    of envelope[0..n) that fill its vectors, raises maxReduction to the largest reduction among
    them and returns how many it did.
*/
#if defined(__x86_64__) || defined(_M_X64)
 #define VORNIK_GAIN_X86 1
#else
 #define VORNIK_GAIN_X86 0
#endif

// The wider x86 kernels need the GCC/Clang vector extensions and instruction-set options.
#if VORNIK_GAIN_X86 && defined(__GNUC__)
 #define VORNIK_GAIN_WIDE 1
#else
 #define VORNIK_GAIN_WIDE 0
#endif

// Every 64-bit ARM processor has NEON.
#if defined(__aarch64__) && defined(__GNUC__)
 #define VORNIK_GAIN_NEON 1
#else
 #define VORNIK_GAIN_NEON 0
#endif

namespace GainComputer::native
{
struct Knee;

using Kernel = std::size_t (*) (const float* envelope, std::size_t n, const Knee&, float* gain, float* reductionDb,
                                float& maxReduction) noexcept;

/** x86-64 baseline (SSE2): logarithm and power in double precision, four values at a time. */
std::size_t computeSse2 (const float*, std::size_t, const Knee&, float*, float*, float&) noexcept;

/** The single-precision kernel (GainKernel.inl) on AVX2 with FMA, AVX-512 and NEON. */
std::size_t computeAvx2 (const float*, std::size_t, const Knee&, float*, float*, float&) noexcept;
std::size_t computeAvx512 (const float*, std::size_t, const Knee&, float*, float*, float&) noexcept;
std::size_t computeNeon (const float*, std::size_t, const Knee&, float*, float*, float&) noexcept;

/** The same kernels with the envelope recursion in their loop (followAndCompute in
    GainKernel.inl): from peaks[0..n), whole vectors only, the envelopes, and the gains and
    reductions of those above kneeFloor; returns how many values it did. */
using Fused = std::size_t (*) (const float* peaks, std::size_t n, float& envelope, float attackCoeff, float releaseCoeff,
                               float kneeFloor, const Knee&, float* envelopes, float* gain, float* reductionDb,
                               float& maxReduction, bool& compressing) noexcept;

std::size_t followAndComputeAvx2 (const float*, std::size_t, float&, float, float, float, const Knee&, float*, float*, float*,
                                  float&, bool&) noexcept;
std::size_t followAndComputeAvx2Vl (const float*, std::size_t, float&, float, float, float, const Knee&, float*, float*,
                                    float*, float&, bool&) noexcept; // AVX2 with AVX-512VL
std::size_t followAndComputeNeon (const float*, std::size_t, float&, float, float, float, const Knee&, float*, float*, float*,
                                  float&, bool&) noexcept;

constexpr std::size_t avx2Width = 8;
constexpr std::size_t avx512Width = 16;
constexpr std::size_t neonWidth = 4;
} // namespace GainComputer::native
