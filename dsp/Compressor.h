#pragma once

#include "DecibelGains.h"
#include "EnvelopeDetector.h"
#include "GainComputer.h"
#include "LinearRamp.h"

#include <limits>

/** The compressor's signal path, for one or two channels: smoothed input gain, stereo-linked peak
    detector with a one-pole envelope, soft-knee gain computer, gain, smoothed output gain.

    It knows nothing of parameters or hosts: its owner hands it plain values once per block. It
    takes no lock and allocates nothing; process() switches denormal flushing on for its duration.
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
    };

    /** Starts at 44.1 kHz, with these settings and no envelope; until the first prepare the
        gains change at once, without a ramp. The decibel values the input and output gains
        mostly take (their parameters' steps) may be given to have their gains looked up. */
    explicit Compressor (const Settings& initialSettings, DecibelGains inputSteps = {}, DecibelGains outputSteps = {}) noexcept;

    /** New settings, seen from the next process(): attack, release and mode at once, the input
        and output gains ramping linearly over 20 ms to theirs (before the first prepare, at once). */
    void setSettings (const Settings&) noexcept;

    /** A new sample rate and a fresh start (reset). */
    void prepare (double sampleRate) noexcept;

    /** A fresh start at the present rate: no envelope, and both gains at the values of the last
        settings with no ramp running. */
    void reset() noexcept;

    /** Processes numSamples in place: left and right (stereo-linked), left alone (right null: the
        detector follows that channel), or neither (no channels; the ramps still advance). Returns
        the largest gain reduction in dB among the samples, 0 when there are none. */
    float process (float* left, float* right, int numSamples) noexcept;

private:
    void updateCoefficients() noexcept;
    GainComputer::Held held() const noexcept
    {
        return { inputGain.getTargetValue(), outputGain.getTargetValue(), attackCoeff, releaseCoeff, kneeFloorEnvelope };
    }
    void processInStretches (float* left, float* right, int numSamples, float& blockMax) noexcept;

    Settings settings;
    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float kneeFloorEnvelope = 0.0f; // largest envelope with no reduction in settings.mode
    DecibelGains inputDecibels, outputDecibels;
    LinearRamp inputGain;
    LinearRamp outputGain;
    GainComputer::Prepared gainComputer; // for settings.mode
    EnvelopeDetector::Isa detectorIsa = EnvelopeDetector::widestIsa(); // chosen once, off the audio thread
};
