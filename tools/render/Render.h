#pragma once

#include "Loudness.h"
#include "PluginProcessor.h"

#include <functional>
#include <vector>

/** Offline rendering through VornikAudioProcessor, block by block as a host would drive it. */
namespace Render
{
/** Level, loudness and reduction over the run, one point per analysis window, for the plot.
    Silence reads -inf; loudness reads NaN until its window has filled. */
struct Trace
{
    double secondsPerPoint = 0.01;
    // The loudness lines' window: short-term (3 s), or momentary (0.4 s) for a file too short for
    // short-term loudness to say much (set before the run).
    double loudnessWindowSeconds = 3.0;
    std::vector<float> inputPeakDb, outputPeakDb, gainReductionDb;
    std::vector<float> inputLoudnessLufs, outputLoudnessLufs;
};

struct Stats
{
    double inputPeakDb = -std::numeric_limits<double>::infinity();
    double inputRmsDb = -std::numeric_limits<double>::infinity();
    double outputPeakDb = -std::numeric_limits<double>::infinity();
    double outputRmsDb = -std::numeric_limits<double>::infinity();
    double maxGainReductionDb = 0.0;
    double meanGainReductionDb = 0.0;
    double seconds = 0.0;
    juce::int64 frames = 0;
    Loudness::Measurement inputLoudness, outputLoudness;

    // Output samples beyond full scale, and the output's peak before any were cut to it (an
    // integer output cuts them; its peak and loudness above are measured as written).
    juce::int64 samplesOverFullScale = 0;
    double unclippedPeakDb = -std::numeric_limits<double>::infinity();
};

/** Pulls up to `numSamples` samples of input into the buffer; returns how many it gave (0 at the
    end). Pushes processed samples on. */
using Source = std::function<int (juce::AudioBuffer<float>&, int numSamples)>;
using Sink = std::function<bool (const juce::AudioBuffer<float>&, int numSamples)>;
using Progress = std::function<void (double fraction)>;

/** Runs the processor (already configured with its parameters) over the whole source. The bus
    layout is set to `numChannels` in and out; returns false if the sink fails. With
    `clipAtFullScale` (an integer output), samples beyond full scale are cut to it before they are
    measured and handed on; they are counted either way. */
bool process (VornikAudioProcessor&, double sampleRate, int numChannels, int blockSize, bool clipAtFullScale,
              const Source&, const Sink&, Stats&, Trace&);

/** Decibels of a linear magnitude, -inf for silence. */
double toDb (double magnitude) noexcept;
} // namespace Render
