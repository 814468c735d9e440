// The single-precision gain kernel built for AVX2 with FMA. This file is compiled with the AVX2 and FMA options
// (dsp/CMakeLists.txt); everything it defines but its entry point has internal linkage, so no
// code of this instruction set can stand in for code that must run on any processor.

#include "Kernels.h"

#if VORNIK_GAIN_WIDE

#include "KernelTables.h"
#include "Knee.h"

#include <immintrin.h>

namespace GainComputer::native
{
namespace
{
#include "VectorOps_avx2.h"
#include "GainKernel.inl"
} // namespace

std::size_t computeAvx2 (const float* envelope, std::size_t n, const Knee& knee, float* gain, float* reductionDb,
                         float& maxReduction) noexcept
{
    static_assert (width == avx2Width);
    return compute (envelope, n, knee, gain, reductionDb, maxReduction);
}
} // namespace GainComputer::native

#endif
