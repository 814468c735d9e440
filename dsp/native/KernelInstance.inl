// The body of each single-precision kernel file (GainComputer_avx2.cpp, _avx512.cpp, _neon.cpp):
// the operations of its instruction set (VORNIK_KERNEL_OPS) and the kernel over them, all with
// internal linkage, so that no code compiled for that instruction set can stand in for code that
// must run on any processor; and the entry point (VORNIK_KERNEL_ENTRY) that GainComputer.cpp picks.

#include "KernelTables.h"
#include "Knee.h"

namespace GainComputer::native
{
namespace
{
#include VORNIK_KERNEL_OPS
#include "GainKernel.inl"
} // namespace

std::size_t VORNIK_KERNEL_ENTRY (const float* envelope, std::size_t n, const Knee& knee, float* gain, float* reductionDb,
                                 float& maxReduction) noexcept
{
    static_assert (width == VORNIK_KERNEL_WIDTH);
    return compute (envelope, n, knee, gain, reductionDb, maxReduction);
}
} // namespace GainComputer::native
