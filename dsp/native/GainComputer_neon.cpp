// The single-precision gain kernel on NEON, four values at a time: every 64-bit ARM processor has
// it, so this file takes the target's own options.

#include "Kernels.h"

#if VORNIK_GAIN_NEON
#include <arm_neon.h>
#include <cstdint>
#define VORNIK_KERNEL_OPS "VectorOps_neon.h"
#define VORNIK_KERNEL_ENTRY computeNeon
#define VORNIK_STEADY_ENTRY compressSteadyNeon
#define VORNIK_RAMPING_ENTRY compressRampingNeon
#define VORNIK_KERNEL_WIDTH neonWidth
#include "KernelInstance.inl"
#endif
