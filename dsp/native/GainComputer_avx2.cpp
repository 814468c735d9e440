// The single-precision gain kernel on AVX2 with FMA, eight values at a time. This file alone is
// compiled with the AVX2 and FMA options (dsp/CMakeLists.txt); GainComputer.cpp calls it only on
// processors that have them.

#include "Kernels.h"

#if VORNIK_GAIN_WIDE
#include <immintrin.h>
#define VORNIK_KERNEL_OPS "VectorOps_avx2.h"
#define VORNIK_KERNEL_ENTRY computeAvx2
#define VORNIK_STEADY_ENTRY compressSteadyAvx2
#define VORNIK_RAMPING_ENTRY compressRampingAvx2
#define VORNIK_KERNEL_WIDTH avx2Width
#include "KernelInstance.inl"
#endif
