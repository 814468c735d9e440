#include "TestFaults.h"

namespace TestFaults
{
void beforeBlock (const juce::File&, juce::int64) {}

// Long enough for a slow disk's sync of a big file; a decoder that makes no progress for this
// long has stopped for good.
double stallSeconds()
{
    return 60.0;
}
} // namespace TestFaults
