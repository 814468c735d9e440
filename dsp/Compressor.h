#pragma once

#include "DecibelGains.h"
#include "EnvelopeDetector.h"
#include "GainComputer.h"
#include "LinearRamp.h"

#include <atomic>
#include <limits>

/** The compressor's signal path, for one or two channels: smoothed input gain, stereo-linked peak
    detector with a one-pole envelope, soft-knee gain computer, gain, smoothed output gain.

    It knows nothing of parameters or hosts: its owner hands it plain values once per block. It
    takes no lock and allocates nothing; process() switches denormal flushing on for its duration
    (processFlushed() leaves that to its caller).
    Per-sample arithmetic is 32-bit float; the results are the same floats on every processor and
    for every block size.
*/
class Compressor
{
public:
    struct Settings
    {
        float inputDb;
        float attackMs;
        float releaseMs;
        GainComputer::Mode mode;
        float outputDb;

        /** A copy a field at a time: the source has mostly just been written a field at a time,
            and a copy of the whole would read those fields back wider than they were stored,
            which waits for the stores to reach the cache. (The fences, which emit nothing, keep
            the compiler from merging the copies into wider ones.) */
        void assign (const Settings& other) noexcept
        {
            const auto field = [] (float& to, float from) {
                to = from;
                std::atomic_signal_fence (std::memory_order_seq_cst);
            };
            field (inputDb, other.inputDb);
            field (attackMs, other.attackMs);
            field (releaseMs, other.releaseMs);
            field (mode.ratio, other.mode.ratio);
            field (mode.thresholdDb, other.mode.thresholdDb);
            field (mode.kneeDb, other.mode.kneeDb);
            field (outputDb, other.outputDb);
        }
    };

    /** Starts at 44.1 kHz, with these settings and no envelope; until the first prepare the
        gains change at once, without a ramp. The decibel values the input and output gains
        mostly take (their parameters' steps) may be given to have their gains looked up. */
    explicit Compressor (const Settings& initialSettings, DecibelGains inputSteps = {},
                         DecibelGains outputSteps = {}) noexcept;

    /** New settings, seen from the next process(): attack, release and mode at once, the input
        and output gains ramping linearly over 20 ms to theirs (before the first prepare, at once). */
    void setSettings (const Settings&) noexcept;

    /** The sample rates the signal path is made for. Below the lowest its 20 ms ramps shrink to a
        few steps; above the highest the release's one-pole coefficient, 1 - e^(-1/(t rate)) in
        floats, is off by more than 1 %, and the ramps' lengths would overflow long before that.
        The plug-in formats that can refuse a rate refuse others; prepare holds any rate to them. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    static constexpr bool supports (double rate) noexcept { return rate >= minSampleRate && rate <= maxSampleRate; }

    /** A new sample rate (held to the supported ones) and a fresh start (reset). */
    void prepare (double sampleRate) noexcept;

    /** A fresh start at the present rate: no envelope, and both gains at the values of the last
        settings with no ramp running. */
    void reset() noexcept;

    /** New settings due at sample `at` of a block. */
    struct Change
    {
        int at;
        Settings settings;
    };

    /** Processes numSamples in place: left and right (stereo-linked), left alone (right null: the
        detector follows that channel), or neither (no channels; the ramps still advance). Returns
        the largest gain reduction in dB among the samples, 0 when there are none.

        Changes (in order of their samples) take effect at their samples, exactly as if the block
        were split there and setSettings called between the pieces; those due at or after the
        block's end take effect after it. */
    float process (float* left, float* right, int numSamples, const Change* changes = nullptr,
                   int numChanges = 0) noexcept;

    /** process() for a caller that has denormals flushed already (ScopedFlushDenormals) for the
        whole of its call: the mode is not looked at again, which a short block notices. */
    float processFlushed (float* left, float* right, int numSamples, const Change* changes = nullptr,
                          int numChanges = 0) noexcept;

private:
    void updateCoefficients() noexcept;
    GainComputer::Held held() const noexcept
    {
        return { inputGain.getTargetValue(), outputGain.getTargetValue(), attackCoeff, releaseCoeff,
                 kneeFloorEnvelope };
    }
    void processWithChanges (float* left, float* right, int numSamples, const Change*, int numChanges,
                             float& blockMax) noexcept;
    bool movesGainsAlone (const Settings&) const noexcept;
    int processInOneLoop (float* left, float* right, int numSamples, const GainComputer::Retarget*, int numRetargets,
                          float& blockMax) noexcept;
    void processPiece (float* left, float* right, int numSamples, const GainComputer::Retarget*, int numRetargets,
                       float& blockMax) noexcept;
    void processInStretches (float* left, float* right, int numSamples, float& blockMax) noexcept;

    // Changes of the gains alone taken inside one piece of a block; more end the piece.
    static constexpr int maxRetargetsInPiece = 64;

    Settings settings;
    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float kneeFloorEnvelope = 0.0f; // largest envelope with no reduction in settings.mode
    DecibelGains inputDecibels, outputDecibels;
    LinearRamp inputGain;
    LinearRamp outputGain;
    GainComputer::Prepared gainComputer;                               // for settings.mode
    EnvelopeDetector::Isa detectorIsa = EnvelopeDetector::widestIsa(); // chosen once, off the audio thread
};
