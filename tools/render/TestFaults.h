#pragma once

#include <juce_core/juce_core.h>

/** Where a test build of the renderer makes a file's decoding crash or stop making progress, to
    show that it fails that file alone. The renderer as shipped links TestFaults.cpp, in which
    these do nothing; the test build links InjectedFaults.cpp instead. */
namespace TestFaults
{
/** Called before each block of `input` is read. */
void beforeBlock (const juce::File& input, juce::int64 block);

/** How long a file may go without progress before its worker is stopped. */
double stallSeconds();
} // namespace TestFaults
