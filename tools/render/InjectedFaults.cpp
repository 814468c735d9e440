// The test build's faults: VORNIK_TEST_FAULT="crash:NAME" makes reading the input named NAME
// crash at its second block, "hang:NAME" stop there for good; VORNIK_TEST_STALL_SECONDS sets
// how long a worker may go without progress.
#include "TestFaults.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace TestFaults
{
void beforeBlock (const juce::File& input, juce::int64 block)
{
    const auto fault = juce::String (std::getenv ("VORNIK_TEST_FAULT"));
    if (block != 1 || fault.fromFirstOccurrenceOf (":", false, false) != input.getFileName())
        return;
    if (fault.startsWith ("crash:"))
        std::raise (SIGSEGV);
    if (fault.startsWith ("hang:"))
        for (;;)
            ::pause();
}

double stallSeconds()
{
    const auto* seconds = std::getenv ("VORNIK_TEST_STALL_SECONDS");
    return seconds != nullptr ? std::atof (seconds) : 60.0;
}
} // namespace TestFaults
