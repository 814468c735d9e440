#pragma once

#include "EnvelopeDetector.h"
#include "FloatBits.h"
#include "GainComputer.h"
#include "LinearRamp.h"
#include "ParameterTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Inputs shared by the gain computer's unit tests and the kernel cross check.
namespace gainCases
{
// The ratio modes, in the order of the "ratio" choice.
inline const auto modes = [] {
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

// Two channels whose linked peak takes the envelope across the knee both ways: the peaks above
// with random signs on the left, the right now quieter, now louder, and among them samples that
// are not finite (which the detector takes as silence) and denormal ones.
inline std::array<std::vector<float>, 2> kneeCrossingChannels()
{
    const auto peaks = kneeCrossingPeaks();
    std::mt19937 random (6);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::array<std::vector<float>, 2> channels { std::vector<float> (peaks.size()), std::vector<float> (peaks.size()) };
    const auto withRandomSign = [&] (float x) { return unit (random) < 0.5f ? -x : x; };
    for (std::size_t i = 0; i < peaks.size(); ++i)
    {
        channels[0][i] = withRandomSign (peaks[i]);
        channels[1][i] = withRandomSign (peaks[i] * 1.5f * unit (random));
    }
    for (std::size_t i = 777; i < peaks.size(); i += 4099)
    {
        channels[0][i] = std::numeric_limits<float>::quiet_NaN();
        channels[1][i + 1] = -std::numeric_limits<float>::infinity();
        channels[0][i + 2] = 1.0e-40f;
        channels[1][i + 3] = -3.0e-39f;
    }
    return channels;
}

/** What runWholePath found: how many floats differed, and how many samples the one loop took. */
struct WholePathComparison
{
    std::size_t mismatches = 0;
    std::size_t loopSamples = 0;
};

/** How the input and output gains move in runWholePath: held throughout, or given new targets
    every few pieces with short ramps (13 samples for the input, ending inside vectors, and 24 for
    the output, ending on their edges) or ramps of 700 (running on through many vectors); or with
    the short ramps, new targets inside every piece as well (Retarget): at its first sample,
    inside vectors and on their edges, two at one sample, one moving a single gain, and at its
    last sample, which a piece that fills no whole number of vectors leaves to the steps apart. */
enum class GainMoves
{
    held,
    shortRamps,
    longRamps,
    targetsInside
};

/** Runs the whole signal path in one loop (Prepared::compressSteady, or compressRamping while a
    gain ramps) over the channels (the right one left out for mono) in pieces of the given
    lengths, in turn, what each piece leaves going through the detector, the gain computer and the
    gain stage one after the other, as the signal path takes them; and those steps alone over the
    same samples, with ramps of their own moved alike. Compares every output sample, the envelope
    carried between pieces and the largest reduction, bit for bit. report (index, what) is called
    for each difference. */
template <typename Report>
WholePathComparison runWholePath (const GainComputer::Prepared& prepared, const GainComputer::Mode& mode,
                                  const std::array<std::vector<float>, 2>& channels, bool stereo,
                                  const std::vector<std::size_t>& lengths, float attack, float release, GainMoves moves,
                                  Report&& report)
{
    const auto kneeFloor = GainComputer::kneeFloorEnvelope (mode);
    const auto n = channels[0].size();
    auto left = channels[0], right = channels[1], apartLeft = channels[0], apartRight = channels[1];
    auto envelope = 0.0f, apartEnvelope = 0.0f, largest = 0.0f, apartLargest = 0.0f;
    const auto same = [] (float a, float b) { return test::bitsOf (a) == test::bitsOf (b); };
    const auto sameRamp = [&] (LinearRamp& a, LinearRamp& b) {
        const auto &p = a.getPosition(), &q = b.getPosition();
        return same (p.current, q.current) && same (p.target, q.target) && same (p.step, q.step)
               && p.stepsLeft == q.stepsLeft;
    };

    // Each side's input and output gains; a ramp of n samples is a second of n samples a second.
    const float inputTargets[] { 1.4125376f, 0.5f, 3.1622777f }, outputTargets[] { 0.70794576f, 1.9952623f, 0.25f };
    const auto shortRamps = moves == GainMoves::shortRamps || moves == GainMoves::targetsInside;
    const auto inputRamp = shortRamps ? 13.0 : 700.0, outputRamp = shortRamps ? 24.0 : 700.0;
    LinearRamp input (inputTargets[0]), output (outputTargets[0]), apartInput (inputTargets[0]),
        apartOutput (outputTargets[0]);
    for (auto* ramp : { &input, &apartInput })
        ramp->reset (inputRamp, 1.0);
    for (auto* ramp : { &output, &apartOutput })
        ramp->reset (outputRamp, 1.0);

    // The detector, the gain computer and the gain stage, one after the other, as the chunked
    // signal path takes them: the detector's loop for ramping gains where either ramps.
    std::vector<float> peaks (n), envelopes (n), gains (n), reductions (n), outputGains (n);
    const auto apart = [&] (float* l, float* r, std::size_t count, float& env, float& largestReduction, LinearRamp& in,
                            LinearRamp& out) {
        const auto ramping = in.isRamping() || out.isRamping();
        if (ramping)
            EnvelopeDetector::followWhileGainsRamp (in, out, l, r, (int) count, env, attack, release, envelopes.data(),
                                                    outputGains.data(), EnvelopeDetector::Isa::baseline);
        else
        {
            const auto maxPeak =
                EnvelopeDetector::gainAndLinkedPeaks (l, r, (int) count, in.getTargetValue(), peaks.data());
            EnvelopeDetector::follow (peaks.data(), (int) count, maxPeak, env, attack, release, envelopes.data(),
                                      EnvelopeDetector::Isa::baseline);
        }
        largestReduction =
            std::max (largestReduction, prepared.compute (envelopes.data(), count, gains.data(), reductions.data()));
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto outputGain = ramping ? outputGains[i] : out.getTargetValue();
            l[i] = (l[i] * gains[i]) * outputGain;
            if (r != nullptr)
                r[i] = (r[i] * gains[i]) * outputGain;
        }
    };

    WholePathComparison result;
    for (std::size_t start = 0, k = 0; start < n; start += lengths[k++ % lengths.size()])
    {
        if (moves != GainMoves::held && k % 3 == 1)
        {
            // New targets for both sides; now and then only one of the gains moves.
            const auto turn = (k / 3) % 3;
            input.setTargetValue (inputTargets[turn]);
            apartInput.setTargetValue (inputTargets[turn]);
            if (k % 2 == 1)
            {
                output.setTargetValue (outputTargets[turn]);
                apartOutput.setTargetValue (outputTargets[turn]);
            }
        }

        const auto count = std::min (lengths[k % lengths.size()], n - start);
        std::vector<GainComputer::Retarget> inside;
        if (moves == GainMoves::targetsInside)
            for (const std::size_t at : { std::size_t { 0 }, std::size_t { 3 }, std::size_t { 8 }, std::size_t { 8 },
                                          std::size_t { 21 }, std::size_t { 40 }, count - 1 })
                if (at < count && (inside.empty() || at >= inside.back().at))
                {
                    const auto j = inside.size() + k;
                    inside.push_back ({ at, inputTargets[j % 3], outputTargets[(j + 1) % 3], j % 4 != 3, j % 2 == 0 });
                }

        // Pieces between new targets through the steps apart, the targets taken in between.
        const auto apartTaking = [&] (float* l, float* r, std::size_t from, std::size_t to, float& env,
                                      float& largestReduction, LinearRamp& in, LinearRamp& out,
                                      std::size_t firstTarget) {
            for (auto t = firstTarget;; ++t)
            {
                const auto end = t < inside.size() ? std::max (inside[t].at, from) : to;
                if (end > from)
                    apart (l + from, r != nullptr ? r + from : nullptr, end - from, env, largestReduction, in, out);
                from = end;
                if (t >= inside.size())
                    return;
                if (inside[t].inputMoves)
                    in.setTargetValue (inside[t].input);
                if (inside[t].outputMoves)
                    out.setTargetValue (inside[t].output);
            }
        };

        auto* l = left.data() + start;
        auto* r = stereo ? right.data() + start : nullptr;
        const GainComputer::Held held { input.getTargetValue(), output.getTargetValue(), attack, release, kneeFloor };
        const auto done = input.isRamping() || output.isRamping() || ! inside.empty()
                              ? prepared.compressRamping (l, r, count, input, output, held, envelope, largest,
                                                          inside.data(), inside.size())
                              : prepared.compressSteady (l, r, count, held, envelope, largest);
        result.loopSamples += done;
        // The loop takes the targets whose samples it reaches; the rest are left to the steps apart.
        std::size_t untaken = 0;
        while (untaken < inside.size() && inside[untaken].at < done)
            ++untaken;
        if (done < count)
            apartTaking (l, r, done, count, envelope, largest, input, output, untaken);

        apartTaking (apartLeft.data() + start, stereo ? apartRight.data() + start : nullptr, 0, count, apartEnvelope,
                     apartLargest, apartInput, apartOutput, 0);
        if (! same (envelope, apartEnvelope) && result.mismatches++ < 5)
            report (start + count, "envelope carried on");
        if (! (sameRamp (input, apartInput) && sameRamp (output, apartOutput)) && result.mismatches++ < 5)
            report (start + count, "ramps stepped on");
    }

    for (std::size_t i = 0; i < n; ++i)
    {
        if (! same (left[i], apartLeft[i]) && result.mismatches++ < 5)
            report (i, "left sample");
        if (stereo && ! same (right[i], apartRight[i]) && result.mismatches++ < 5)
            report (i, "right sample");
    }
    if (! same (largest, apartLargest) && result.mismatches++ < 5)
        report (n, "largest reduction");
    return result;
}
} // namespace gainCases
