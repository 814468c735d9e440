#pragma once

#include <cstdio>
#include <cstdlib>

/** The fixture a fuzz target builds once, in LLVMFuzzerInitialize, and reuses for every input. */
template <typename Fixture> Fixture& fuzzFixture()
{
    static Fixture instance;
    return instance;
}

/** A property the target checks does not hold: said on stderr, then an abort, which libFuzzer
    reports as a crash and keeps the input of. */
[[noreturn]] inline void fuzzFailure (const char* target, const char* what)
{
    std::fprintf (stderr, "%s: %s\n", target, what);
    std::abort();
}
