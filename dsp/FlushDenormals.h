#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

/** While it lives, the floating-point unit flushes denormal results to zero and reads denormal
    operands as zero (as juce::ScopedNoDenormals does); the previous mode comes back when it goes.
    A decaying envelope and the quiet tails of a signal would otherwise fall into slow denormal
    arithmetic.

    Writing the control register stalls the processor for a while, and a host or one of our own
    format layers has often set the mode for the whole of its call already: then nothing is
    written, neither now nor at the end. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        previous = _mm_getcsr();
        const auto flushing = previous | 0x8040u; // flush to zero | denormals are zero
        changed = flushing != previous;
        if (changed)
            _mm_setcsr (flushing);
#elif defined(__aarch64__) && defined(__GNUC__)
        asm volatile("mrs %0, fpcr" : "=r"(previous));
        const auto flushing = previous | (1ull << 24); // FZ
        changed = flushing != previous;
        if (changed)
            asm volatile("msr fpcr, %0" : : "r"(flushing));
#endif
    }

    ~ScopedFlushDenormals()
    {
        if (! changed)
            return;
#if defined(__SSE2__) || defined(_M_X64)
        _mm_setcsr (previous);
#elif defined(__aarch64__) && defined(__GNUC__)
        asm volatile("msr fpcr, %0" : : "r"(previous));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if defined(__aarch64__)
    unsigned long long previous = 0;
#else
    unsigned int previous = 0;
#endif
    bool changed = false;
};
