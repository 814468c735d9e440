#pragma once

#include <cstddef>

/** The gain computer's kernels, one per instruction set, each in a file of its own compiled with
    that instruction set's options (dsp/CMakeLists.txt); GainComputer.cpp picks one at run time.

    Each kernel handles whole vectors only: it fills gain[] and reductionDb[] for the first values
    of envelope[0..n) that fill its vectors, raises maxReduction to the largest reduction among
    them and returns how many it did. Most also have the compressor's whole signal path in one
    loop (Steady and Ramping, below).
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

namespace GainComputer
{
struct Held;
struct Ramps;
} // namespace GainComputer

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

/** The same kernels with the whole signal path in their loop (compressWhole in GainKernel.inl):
    whole vectors of left and right (or left alone) in place, with the held gains (Steady) or the
    ramps' values, stepping the ramps on (Ramping); carrying the envelope on and raising
    maxReduction; returns how many samples they did. */
using Steady = std::size_t (*) (float* left, float* right, std::size_t n, const Held&, const Knee&, float& envelope,
                                float& maxReduction) noexcept;
using Ramping = std::size_t (*) (float* left, float* right, std::size_t n, Ramps&, const Held&, const Knee&,
                                 float& envelope, float& maxReduction) noexcept;

/** Both loops of one instruction set. */
struct WholeLoops
{
    Steady steady;
    Ramping ramping;
};

std::size_t compressSteadyAvx2 (float*, float*, std::size_t, const Held&, const Knee&, float&, float&) noexcept;
std::size_t compressSteadyAvx2Vl (float*, float*, std::size_t, const Held&, const Knee&, float&,
                                  float&) noexcept; // with AVX-512VL
std::size_t compressSteadyNeon (float*, float*, std::size_t, const Held&, const Knee&, float&, float&) noexcept;
std::size_t compressRampingAvx2 (float*, float*, std::size_t, Ramps&, const Held&, const Knee&, float&,
                                 float&) noexcept;
std::size_t compressRampingAvx2Vl (float*, float*, std::size_t, Ramps&, const Held&, const Knee&, float&,
                                   float&) noexcept;
std::size_t compressRampingNeon (float*, float*, std::size_t, Ramps&, const Held&, const Knee&, float&,
                                 float&) noexcept;

constexpr std::size_t avx2Width = 8;
constexpr std::size_t avx512Width = 16;
constexpr std::size_t neonWidth = 4;
} // namespace GainComputer::native
