#pragma once

/** The fixture a fuzz target builds once, in LLVMFuzzerInitialize, and reuses for every input. */
template <typename Fixture>
Fixture& fuzzFixture()
{
    static Fixture instance;
    return instance;
}
