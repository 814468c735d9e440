// The single-precision gain kernel on AVX-512, sixteen values at a time. This file alone is
// compiled with the AVX-512 options (dsp/CMakeLists.txt); GainComputer.cpp calls it only on
// processors that have them.

#include "Kernels.h"

#if VORNIK_GAIN_WIDE
#include <immintrin.h>
#define VORNIK_KERNEL_OPS "VectorOps_avx512.h"
#define VORNIK_KERNEL_ENTRY computeAvx512
#define VORNIK_KERNEL_WIDTH avx512Width
#include "KernelInstance.inl"
#endif
