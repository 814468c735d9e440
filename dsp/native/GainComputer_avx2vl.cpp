// The AVX2 kernel's loops of the whole signal path again, with AVX-512VL on too: in the
// recursion the choice between attack and release becomes one ternary-logic instruction (a cycle
// less on the serial path), while the rest stays on 256-bit vectors, which Intel's processors run
// at full speed beside it (the 512-bit kernel in such a loop measured 1.4x slower there). This file alone is compiled with those options (dsp/CMakeLists.txt);
// GainComputer.cpp takes it on every processor with AVX-512, AMD's too, whose 512-bit loop no one
// has measured.

#include "Kernels.h"

#if VORNIK_GAIN_WIDE
#include <immintrin.h>
#define VORNIK_KERNEL_OPS "VectorOps_avx2.h"
#define VORNIK_STEADY_ENTRY compressSteadyAvx2Vl
#define VORNIK_RAMPING_ENTRY compressRampingAvx2Vl
#define VORNIK_KERNEL_WIDTH avx2Width
#include "KernelInstance.inl"
#endif
