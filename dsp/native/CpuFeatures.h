#pragma once

/** The wider x86-64 instruction sets the DSP core can use on this processor, read from it once.
    Elsewhere (other architectures, or compilers other than GCC and Clang) all are false. */
struct CpuFeatures
{
    bool avx2Fma = false; // AVX2 with FMA

    /** AVX-512 F and VL, taken only where the processor also has VBMI2 (Ice Lake and later, Zen 4
        and later): the earlier AVX-512 parts slow their clock for heavy 512-bit work, which would
        cost the rest of the host more than this saves. */
    bool avx512 = false;

    /** AVX-512, and its 512-bit vectors at no cost to the work around them: AMD's processors
        (Zen 4 and later) run them as two halves at full clock. Intel's take them on fewer ports
        (many at a lower clock too): there the 512-bit gain computer, faster alone, made
        processBlock a tenth slower at blocks of 32 than the 256-bit one, and no faster at 128
        and more. */
    bool fullSpeed512 = false;

    static const CpuFeatures& ofThisProcessor() noexcept;
};
