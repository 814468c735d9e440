#include "Compressor.h"

#include "EnvelopeDetector.h"
#include "FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double rampSeconds = 0.02;
constexpr float minimumTimeMs = 0.001f;

// Samples go through the detector and the gain computer in chunks of this size, on the stack.
constexpr int chunkSize = 64;

// The detector runs a stretch of this many chunks ahead of the gain computer. The gain computer's
// work on a chunk waits for the chunk's last envelope, and the next chunk's recursion (which
// waits for nothing but that envelope) cannot start until the processor has taken in all of that
// work: a stall of about the gain computer's latency. With the recursion run for the whole
// stretch first, the stall comes once a stretch.
constexpr int chunksAhead = 4;
constexpr int stretchSize = chunkSize * chunksAhead;

float onePoleCoefficient (float timeMs, float sampleRate) noexcept
{
    return 1.0f - expf (-1.0f / ((std::max (timeMs, minimumTimeMs) * 0.001f) * sampleRate));
}

bool sameMode (const GainComputer::Mode& a, const GainComputer::Mode& b) noexcept
{
    return a.ratio == b.ratio && a.thresholdDb == b.thresholdDb && a.kneeDb == b.kneeDb;
}

/** The detector for one chunk while neither gain ramps: the input gain applied in place, the
    linked peaks, then the bare recursion. Returns the chunk's largest envelope. */
float detectAtSteadyGain (float inputGainValue, float* left, float* right, int n, float& envelope, float attackCoeff,
                          float releaseCoeff, float* peaks, float* envelopes, EnvelopeDetector::Isa isa) noexcept
{
    auto maxPeak = 0.0f;
    if (left != nullptr)
        maxPeak = EnvelopeDetector::gainAndLinkedPeaks (left, right, n, inputGainValue, peaks);
    else
        std::fill (peaks, peaks + n, 0.0f);
    return EnvelopeDetector::follow (peaks, n, maxPeak, envelope, attackCoeff, releaseCoeff, envelopes, isa);
}

// Below the knee: x[i] *= the output gain of each sample (or the steady one).
void applyOutputGain (float* x, int n, const float* rampingGains, float steadyGain) noexcept
{
    if (rampingGains != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] *= rampingGains[i];
    else
        for (int i = 0; i < n; ++i)
            x[i] *= steadyGain;
}

// Above it: x[i] = (x[i] * gain[i]) * output gain, in this order.
void applyReductionAndOutputGain (float* x, int n, const float* reductionGains, const float* rampingGains,
                                  float steadyGain) noexcept
{
    if (rampingGains != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] * reductionGains[i]) * rampingGains[i];
    else
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] * reductionGains[i]) * steadyGain;
}
} // namespace

Compressor::Compressor (const Settings& initialSettings, DecibelGains inputSteps, DecibelGains outputSteps) noexcept
    : settings (initialSettings),
      kneeFloorEnvelope (GainComputer::kneeFloorEnvelope (initialSettings.mode)),
      inputDecibels (std::move (inputSteps)),
      outputDecibels (std::move (outputSteps)),
      inputGain (inputDecibels (initialSettings.inputDb)),
      outputGain (outputDecibels (initialSettings.outputDb)),
      gainComputer (initialSettings.mode)
{
    updateCoefficients();
}

void Compressor::setSettings (const Settings& newSettings) noexcept
{
    // Only what changed is worked out again: an automated parameter moves one setting at a time.
    // (A NaN never compares equal, so it is always taken as a change.)
    const auto timesChanged = ! (newSettings.attackMs == settings.attackMs && newSettings.releaseMs == settings.releaseMs);
    const auto modeChanged = ! sameMode (newSettings.mode, settings.mode);
    const auto inputChanged = ! (newSettings.inputDb == settings.inputDb);
    const auto outputChanged = ! (newSettings.outputDb == settings.outputDb);
    settings = newSettings;

    if (timesChanged)
        updateCoefficients();

    if (modeChanged)
    {
        kneeFloorEnvelope = GainComputer::kneeFloorEnvelope (settings.mode);
        gainComputer = GainComputer::Prepared (settings.mode);
    }

    if (inputChanged)
        inputGain.setTargetValue (inputDecibels (settings.inputDb));
    if (outputChanged)
        outputGain.setTargetValue (outputDecibels (settings.outputDb));
}

void Compressor::updateCoefficients() noexcept
{
    const auto rate = (float) sampleRate;
    attackCoeff = onePoleCoefficient (settings.attackMs, rate);
    releaseCoeff = onePoleCoefficient (settings.releaseMs, rate);
}

void Compressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void Compressor::reset() noexcept
{
    envelope = 0.0f;
    updateCoefficients();

    inputGain.reset (sampleRate, rampSeconds);
    outputGain.reset (sampleRate, rampSeconds);
    inputGain.setCurrentAndTargetValue (inputDecibels (settings.inputDb));
    outputGain.setCurrentAndTargetValue (outputDecibels (settings.outputDb));
}

float Compressor::process (float* left, float* right, int numSamples) noexcept
{
    const ScopedFlushDenormals flushingDenormals;

    // Per sample: input gain, linked peak, envelope, level, soft knee, gain, output gain. Each
    // stage runs over a chunk at a time so that all but the envelope recursion vectorise: the
    // logarithm and power of the gain computer are evaluated for the whole chunk after it (and
    // after the rest of the stretch's recursion), and skipped exactly where the envelope is at or
    // below the knee (the gain there is exactly 1).
    float outputGains[stretchSize], envelopes[stretchSize], peaks[chunkSize], gains[chunkSize], reductions[chunkSize];
    bool rampingChunks[chunksAhead], compressingChunks[chunksAhead];
    auto blockMax = 0.0f;

    for (int stretchStart = 0; stretchStart < numSamples; stretchStart += stretchSize)
    {
        const auto chunks = (std::min (stretchSize, numSamples - stretchStart) + chunkSize - 1) / chunkSize;

        // The detector for every chunk of the stretch; the output gain at once where the envelope
        // stays at or below the knee (no gain computer there), ...
        for (int c = 0; c < chunks; ++c)
        {
            const auto start = stretchStart + c * chunkSize;
            const auto n = std::min (chunkSize, numSamples - start);
            auto* l = left != nullptr ? left + start : nullptr;
            auto* r = right != nullptr ? right + start : nullptr;
            auto* chunkEnvelopes = envelopes + c * chunkSize;
            auto* chunkOutputGains = outputGains + c * chunkSize;

            const auto ramping = inputGain.isRamping() || outputGain.isRamping();
            const auto maxEnvelope = ramping
                ? EnvelopeDetector::followWhileGainsRamp (inputGain, outputGain, l, r, n, envelope, attackCoeff, releaseCoeff,
                                                          chunkEnvelopes, chunkOutputGains, detectorIsa)
                : detectAtSteadyGain (inputGain.getTargetValue(), l, r, n, envelope, attackCoeff, releaseCoeff, peaks,
                                      chunkEnvelopes, detectorIsa);

            rampingChunks[c] = ramping;
            compressingChunks[c] = ! (maxEnvelope <= kneeFloorEnvelope);
            if (! compressingChunks[c])
                for (auto* channel : { l, r })
                    if (channel != nullptr)
                        applyOutputGain (channel, n, ramping ? chunkOutputGains : nullptr, outputGain.getTargetValue());
        }

        // ... then the gain computer and both gains for the others.
        for (int c = 0; c < chunks; ++c)
        {
            if (! compressingChunks[c])
                continue;

            const auto start = stretchStart + c * chunkSize;
            const auto n = std::min (chunkSize, numSamples - start);
            blockMax = std::max (blockMax, gainComputer.compute (envelopes + c * chunkSize, (std::size_t) n, gains, reductions));
            for (auto* channel : { left, right })
                if (channel != nullptr)
                    applyReductionAndOutputGain (channel + start, n, gains, rampingChunks[c] ? outputGains + c * chunkSize : nullptr,
                                                 outputGain.getTargetValue());
        }
    }

    // The envelope cannot leave the finite range from finite settings, but should anything ever
    // make it NaN, it must not stay so: one compare a block.
    if (! (envelope <= std::numeric_limits<float>::max()))
        envelope = 0.0f;

    return blockMax;
}
