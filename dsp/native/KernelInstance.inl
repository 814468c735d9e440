// The body of each single-precision kernel file (GainComputer_avx2.cpp, _avx2vl.cpp, _avx512.cpp,
// _neon.cpp): the operations of its instruction set (VORNIK_KERNEL_OPS) and the kernel over them,
// all with internal linkage, so that no code compiled for that instruction set can stand in for
// code that must run on any processor; and the entry points that GainComputer.cpp picks, each
// where the file defines its name: the gain computer (VORNIK_KERNEL_ENTRY) and the whole signal
// path in one loop, with the gains held (VORNIK_STEADY_ENTRY) and ramping (VORNIK_RAMPING_ENTRY).

#include "EnvelopeStep.h"
#include "GainComputer.h"
#include "KernelTables.h"
#include "Knee.h"

#include <cfloat>

namespace GainComputer::native
{
namespace
{
#include VORNIK_KERNEL_OPS
#include "GainKernel.inl"
} // namespace

static_assert (width == VORNIK_KERNEL_WIDTH);

#ifdef VORNIK_KERNEL_ENTRY
std::size_t VORNIK_KERNEL_ENTRY (const float* envelope, std::size_t n, const Knee& knee, float* gain,
                                 float* reductionDb, float& maxReduction) noexcept
{
    return compute (envelope, n, knee, gain, reductionDb, maxReduction);
}
#endif

#ifdef VORNIK_STEADY_ENTRY
std::size_t VORNIK_STEADY_ENTRY (float* left, float* right, std::size_t n, const Held& held, const Knee& knee,
                                 float& envelope, float& maxReduction) noexcept
{
    HeldGains gains (held);
    return compressWhole (left, right, n, gains, held, knee, envelope, maxReduction);
}

std::size_t VORNIK_RAMPING_ENTRY (float* left, float* right, std::size_t n, Ramps& ramps, const Held& held,
                                  const Knee& knee, float& envelope, float& maxReduction) noexcept
{
    RampingGains gains (ramps);
    const auto done = compressWhole (left, right, n, gains, held, knee, envelope, maxReduction);
    gains.finish (ramps);
    return done;
}
#endif
} // namespace GainComputer::native
