#include "CpuFeatures.h"

const CpuFeatures& CpuFeatures::ofThisProcessor() noexcept
{
    // Read on first use, which the signal path's constructors make before any audio runs.
    static const CpuFeatures features = [] {
        CpuFeatures read;
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
        __builtin_cpu_init();
        read.avx2Fma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        read.avx512 = read.avx2Fma && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                      && __builtin_cpu_supports ("avx512vbmi2");
        read.fullSpeed512 = read.avx512 && __builtin_cpu_is ("amd");
#endif
        return read;
    }();
    return features;
}
