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

// While a gain ramps, the recursion's own loop takes stretches of at least this many samples:
// measured against the chunks, it was 4-10% quicker for blocks of 128 and 512 samples, 8% for
// blocks of 64 and as quick for blocks of 32 (once a block reached it with nothing else to set up).
constexpr int shortestRampingStretch = 32;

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
    const auto timesChanged =
        ! (newSettings.attackMs == settings.attackMs && newSettings.releaseMs == settings.releaseMs);
    const auto modeChanged = ! sameMode (newSettings.mode, settings.mode);
    const auto inputChanged = ! (newSettings.inputDb == settings.inputDb);
    const auto outputChanged = ! (newSettings.outputDb == settings.outputDb);
    settings.assign (newSettings);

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
    sampleRate = std::isnan (newSampleRate) ? minSampleRate : std::clamp (newSampleRate, minSampleRate, maxSampleRate);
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

inline int Compressor::processInOneLoop (float* left, float* right, int numSamples,
                                         const GainComputer::Retarget* retargets, int numRetargets,
                                         float& blockMax) noexcept
{
    // Most blocks go through the recursion's own loop in one call, all but what fills no vector:
    // while the gains hold and the envelope lives on, and while a gain ramps (or is given a new
    // target inside the piece) over enough samples. Everything else takes the general path,
    // kept out of this one so that a short block pays for none of its set-up.
    if (left == nullptr)
        return 0;
    if (numRetargets > 0 || inputGain.isRamping() || outputGain.isRamping())
        return numSamples >= shortestRampingStretch
                   ? (int) gainComputer.compressRamping (left, right, (std::size_t) numSamples, inputGain, outputGain,
                                                         held(), envelope, blockMax, retargets,
                                                         (std::size_t) numRetargets)
                   : 0;
    if (! (envelope * releaseCoeff == 0.0f))
        return (int) gainComputer.compressSteady (left, right, (std::size_t) numSamples, held(), envelope, blockMax);
    return 0;
}

float Compressor::process (float* left, float* right, int numSamples, const Change* changes, int numChanges) noexcept
{
    const ScopedFlushDenormals flushingDenormals;
    return processFlushed (left, right, numSamples, changes, numChanges);
}

float Compressor::processFlushed (float* left, float* right, int numSamples, const Change* changes,
                                  int numChanges) noexcept
{
    auto blockMax = 0.0f;

    if (numChanges > 0)
        processWithChanges (left, right, numSamples, changes, numChanges, blockMax);
    else if (const auto done = processInOneLoop (left, right, numSamples, nullptr, 0, blockMax); done < numSamples)
        processInStretches (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr,
                            numSamples - done, blockMax);

    // The envelope cannot leave the finite range from finite settings, but should anything ever
    // make it NaN, it must not stay so: one compare a block.
    if (! (envelope <= std::numeric_limits<float>::max()))
        envelope = 0.0f;

    return blockMax;
}

void Compressor::processWithChanges (float* left, float* right, int numSamples, const Change* changes, int numChanges,
                                     float& blockMax) noexcept
{
    // A change that moves the gains alone is taken inside a piece, where its sample is reached
    // (the gains ramp from there on either way); one that moves a time or the mode ends the piece,
    // as a block that started there would take it. The same floats as the block split at every
    // change, each piece processed after setSettings.
    GainComputer::Retarget retargets[maxRetargetsInPiece];
    auto done = 0, next = 0;
    for (;;)
    {
        // What is due by now takes effect at once (at the end, everything still to come).
        while (next < numChanges && (changes[next].at <= done || done >= numSamples))
            setSettings (changes[next++].settings);
        if (done >= numSamples)
            return;

        auto end = numSamples;
        auto count = 0;
        auto inputDb = settings.inputDb, outputDb = settings.outputDb;
        auto at = done;
        for (; next + count < numChanges; ++count)
        {
            const auto& change = changes[next + count];
            at = std::max (change.at, at); // one out of order acts with the one before
            if (at >= numSamples)
                break;
            if (count == maxRetargetsInPiece || ! movesGainsAlone (change.settings))
            {
                end = at;
                break;
            }
            // As setSettings takes them: a gain whose setting is unchanged keeps its target (and
            // its gain is not looked up: an automated change moves one gain at a time).
            const auto inputMoves = ! (change.settings.inputDb == inputDb);
            const auto outputMoves = ! (change.settings.outputDb == outputDb);
            retargets[count] = { (std::size_t) (at - done), inputMoves ? inputDecibels (change.settings.inputDb) : 0.0f,
                                 outputMoves ? outputDecibels (change.settings.outputDb) : 0.0f, inputMoves,
                                 outputMoves };
            inputDb = change.settings.inputDb;
            outputDb = change.settings.outputDb;
        }

        processPiece (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, end - done,
                      retargets, count, blockMax);
        settings.inputDb = inputDb;
        settings.outputDb = outputDb;
        next += count;
        done = end;
    }
}

bool Compressor::movesGainsAlone (const Settings& newSettings) const noexcept
{
    return newSettings.attackMs == settings.attackMs && newSettings.releaseMs == settings.releaseMs
           && sameMode (newSettings.mode, settings.mode);
}

void Compressor::processPiece (float* left, float* right, int numSamples, const GainComputer::Retarget* retargets,
                               int numRetargets, float& blockMax) noexcept
{
    auto done = processInOneLoop (left, right, numSamples, retargets, numRetargets, blockMax);

    // What the loop left, up to each new target it did not reach, and then from there.
    auto r = 0;
    while (r < numRetargets && (int) retargets[r].at < done)
        ++r;
    while (done < numSamples)
    {
        const auto end = r < numRetargets ? (int) retargets[r].at : numSamples;
        if (end > done)
            processInStretches (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr,
                                end - done, blockMax);
        done = end;
        for (; r < numRetargets && (int) retargets[r].at == done; ++r)
        {
            if (retargets[r].inputMoves)
                inputGain.setTargetValue (retargets[r].input);
            if (retargets[r].outputMoves)
                outputGain.setTargetValue (retargets[r].output);
        }
    }
}

void Compressor::processInStretches (float* left, float* right, int numSamples, float& blockMax) noexcept
{
    // Per sample: input gain, linked peak, envelope, level, soft knee, gain, output gain. All of
    // it runs in the recursion's own loop where the instruction set has one
    // (GainComputer::Prepared::compressSteady and compressRamping); otherwise, and for what that
    // loop leaves, each stage runs over a chunk of samples at a time so that all but the
    // envelope recursion vectorise. The logarithm and power of the gain computer are skipped
    // exactly where the envelope is at or below the knee (the gain there is exactly 1).
    float outputGains[stretchSize], envelopes[stretchSize], peaks[chunkSize], gains[chunkSize], reductions[chunkSize];
    bool rampingChunks[chunksAhead], compressingChunks[chunksAhead];

    for (int stretchStart = 0; stretchStart < numSamples; stretchStart += stretchSize)
    {
        auto n = std::min (stretchSize, numSamples - stretchStart);
        auto* l = left != nullptr ? left + stretchStart : nullptr;
        auto* r = right != nullptr ? right + stretchStart : nullptr;

        // Which way is only a matter of speed: both give the same floats. Digital silence at held
        // gains after the envelope has died away takes the chunks, whose detector skips the
        // recursion there.
        const auto gainsRamp = inputGain.isRamping() || outputGain.isRamping();
        if (l != nullptr && (gainsRamp ? n >= shortestRampingStretch : ! (envelope * releaseCoeff == 0.0f)))
        {
            const auto done =
                (int) (gainsRamp ? gainComputer.compressRamping (l, r, (std::size_t) n, inputGain, outputGain, held(),
                                                                 envelope, blockMax)
                                 : gainComputer.compressSteady (l, r, (std::size_t) n, held(), envelope, blockMax));
            if (done == n)
                continue;
            l += done;
            r = r != nullptr ? r + done : nullptr;
            n -= done;
        }

        const auto chunks = (n + chunkSize - 1) / chunkSize;

        // The detector for every chunk of the stretch; the output gain at once where the envelope
        // stays at or below the knee (no gain computer there), ...
        for (int c = 0; c < chunks; ++c)
        {
            const auto start = c * chunkSize;
            const auto count = std::min (chunkSize, n - start);
            auto* cl = l != nullptr ? l + start : nullptr;
            auto* cr = r != nullptr ? r + start : nullptr;
            auto* chunkEnvelopes = envelopes + start;
            auto* chunkOutputGains = outputGains + start;

            const auto ramping = inputGain.isRamping() || outputGain.isRamping();
            const auto maxEnvelope =
                ramping ? EnvelopeDetector::followWhileGainsRamp (inputGain, outputGain, cl, cr, count, envelope,
                                                                  attackCoeff, releaseCoeff, chunkEnvelopes,
                                                                  chunkOutputGains, detectorIsa)
                        : detectAtSteadyGain (inputGain.getTargetValue(), cl, cr, count, envelope, attackCoeff,
                                              releaseCoeff, peaks, chunkEnvelopes, detectorIsa);

            rampingChunks[c] = ramping;
            compressingChunks[c] = ! (maxEnvelope <= kneeFloorEnvelope);
            if (! compressingChunks[c])
                for (auto* channel : { cl, cr })
                    if (channel != nullptr)
                        applyOutputGain (channel, count, ramping ? chunkOutputGains : nullptr,
                                         outputGain.getTargetValue());
        }

        // ... then the gain computer and both gains for the others.
        for (int c = 0; c < chunks; ++c)
        {
            if (! compressingChunks[c])
                continue;

            const auto start = c * chunkSize;
            const auto count = std::min (chunkSize, n - start);
            blockMax =
                std::max (blockMax, gainComputer.compute (envelopes + start, (std::size_t) count, gains, reductions));
            for (auto* channel : { l, r })
                if (channel != nullptr)
                    applyReductionAndOutputGain (channel + start, count, gains,
                                                 rampingChunks[c] ? outputGains + start : nullptr,
                                                 outputGain.getTargetValue());
        }
    }
}
