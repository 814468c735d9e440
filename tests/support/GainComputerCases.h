#pragma once

#include "GainComputer.h"
#include "ParameterTable.h"

#include <array>
#include <cmath>
#include <vector>

// Inputs shared by the gain computer's unit tests and the kernel cross check.
namespace gainCases
{
// The ratio modes, in the order of the "ratio" choice.
inline const auto modes = []
{
    std::array<GainComputer::Mode, Parameters::ratioChoices.size()> m {};
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = Parameters::ratioChoices[i].mode;
    return m;
}();

// Envelope values spread over the whole useful range, log-spaced, plus the edge values.
inline std::vector<float> envelopeSweep()
{
    std::vector<float> values { 0.0f, 1.0e-7f, 1.0e-6f, std::nextafter (1.0e-6f, 1.0f), 1.0f, 100.0f, 1.0e30f };
    for (int i = 0; i <= 300000; ++i)
        values.push_back (std::pow (10.0f, -7.0f + 11.0f * (float) i / 300000.0f));
    return values;
}
} // namespace gainCases
