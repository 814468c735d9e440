#pragma once

#include "EnvelopeDetector.h"
#include "FloatBits.h"
#include "GainComputer.h"
#include "ParameterTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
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

// Peaks that take the envelope across the knee both ways: bursts from far below it to far above,
// levels held (the peak then equals the envelope), and digital silence long enough for the
// release to flush to zero.
inline std::vector<float> kneeCrossingPeaks()
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> peaks;
    for (int burst = 0; burst < 60; ++burst)
    {
        const auto scale = std::pow (10.0f, -4.0f + 5.0f * unit (random));
        const auto length = 20 + (int) (400.0f * unit (random));
        for (int i = 0; i < length; ++i)
            peaks.push_back (scale * unit (random));
        if (burst % 4 == 1)
            peaks.insert (peaks.end(), 100, scale);
        if (burst % 7 == 3)
            peaks.insert (peaks.end(), 3000, 0.0f);
    }
    return peaks;
}

/** What runFused found: how many floats differed, how many values the one loop took, and whether
    its `compressing` was ever wrong. */
struct FusedComparison
{
    std::size_t mismatches = 0;
    std::size_t fusedValues = 0;
    bool compressingWrong = false;
};

/** Runs the recursion with the gain computer in one loop (Prepared::followAndCompute) over peaks
    in pieces of the given lengths, in turn, the values each piece leaves through the detector and
    compute as the signal path takes them; and the two apart over the same peaks. Compares every
    envelope, gain and reduction, the envelope carried between pieces and the largest reduction,
    bit for bit. report (index, what) is called for each difference. */
template <typename Report>
FusedComparison runFused (const GainComputer::Prepared& prepared, const GainComputer::Mode& mode, const std::vector<float>& peaks,
                          const std::vector<std::size_t>& lengths, float attack, float release, Report&& report)
{
    const auto floor = GainComputer::kneeFloorEnvelope (mode);
    const auto n = peaks.size();
    std::vector<float> envelopes (n), gains (n), reductions (n), apartEnvelopes (n), apartGains (n), apartReductions (n);
    FusedComparison result;
    auto envelope = 0.0f, apartEnvelope = 0.0f, largest = 0.0f, apartLargest = 0.0f;
    const auto same = [] (float a, float b) { return test::bitsOf (a) == test::bitsOf (b); };
    const auto maxOf = [&] (std::size_t from, std::size_t count)
    { return count == 0 ? 0.0f : *std::max_element (peaks.begin() + (long) from, peaks.begin() + (long) (from + count)); };

    for (std::size_t start = 0, k = 0; start < n; start += lengths[k++ % lengths.size()])
    {
        const auto count = std::min (lengths[k % lengths.size()], n - start);
        auto compressing = false;
        const auto done = prepared.followAndCompute (peaks.data() + start, count, envelope, attack, release, floor,
                                                     envelopes.data() + start, gains.data() + start, reductions.data() + start,
                                                     largest, compressing);
        result.fusedValues += done;
        const auto above = std::any_of (envelopes.begin() + (long) start, envelopes.begin() + (long) (start + done),
                                        [floor] (float e) { return e > floor; });
        result.compressingWrong |= compressing != above;
        if (done < count)
        {
            const auto rest = start + done;
            EnvelopeDetector::follow (peaks.data() + rest, (int) (count - done), maxOf (rest, count - done), envelope, attack,
                                      release, envelopes.data() + rest, EnvelopeDetector::Isa::baseline);
            largest = std::max (largest, prepared.compute (envelopes.data() + rest, count - done, gains.data() + rest,
                                                           reductions.data() + rest));
        }

        EnvelopeDetector::follow (peaks.data() + start, (int) count, maxOf (start, count), apartEnvelope, attack, release,
                                  apartEnvelopes.data() + start, EnvelopeDetector::Isa::baseline);
        apartLargest = std::max (apartLargest, prepared.compute (apartEnvelopes.data() + start, count, apartGains.data() + start,
                                                                 apartReductions.data() + start));
        if (! same (envelope, apartEnvelope) && result.mismatches++ < 5)
            report (start + count, "envelope carried on");
    }

    for (std::size_t i = 0; i < n; ++i)
    {
        if (! same (envelopes[i], apartEnvelopes[i]) && result.mismatches++ < 5)
            report (i, "envelope");
        if (! same (gains[i], apartGains[i]) && result.mismatches++ < 5)
            report (i, "gain");
        if (! same (reductions[i], apartReductions[i]) && result.mismatches++ < 5)
            report (i, "reduction");
    }
    if (! same (largest, apartLargest) && result.mismatches++ < 5)
        report (n, "largest reduction");
    return result;
}
} // namespace gainCases
