// The single-precision gain kernel built for NEON on 64-bit ARM. This file is compiled with the target's own options (NEON is part of every 64-bit ARM processor)
// (dsp/CMakeLists.txt); everything it defines but its entry point has internal linkage, so no
// code of this instruction set can stand in for code that must run on any processor.

#include "Kernels.h"

#if VORNIK_GAIN_NEON

#include "KernelTables.h"
#include "Knee.h"

#include <arm_neon.h>

#include <cstdint>

namespace GainComputer::native
{
namespace
{
#include "VectorOps_neon.h"
#include "GainKernel.inl"
} // namespace

std::size_t computeNeon (const float* envelope, std::size_t n, const Knee& knee, float* gain, float* reductionDb,
                         float& maxReduction) noexcept
{
    static_assert (width == neonWidth);
    return compute (envelope, n, knee, gain, reductionDb, maxReduction);
}
} // namespace GainComputer::native

#endif
