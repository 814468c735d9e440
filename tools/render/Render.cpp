/*
 * Drives the processor over a source block by block and gathers two kinds of result: totals for
 * the whole run in Stats, and one point per short window in Trace. Each block is pulled from the
 * source, measured, processed in place, checked against full scale, measured again and passed to
 * the sink. Because the processing overwrites its input, the order of these steps decides what
 * each figure means. Window state carries over from block to block, so trace points don't depend
 * on block boundaries.
 */
#include "Render.h"

#include <cmath>

namespace Render
{
double toDb (double magnitude) noexcept
{
    // A magnitude of 0.5 gives about -6.02 dB. Zero is handled apart, and NaN also ends up as -inf
    // because it fails the comparison.
    return magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : -std::numeric_limits<double>::infinity();
}

namespace
{
/** Counts the block's samples beyond full scale, and cuts them to it when `clip` is set; raises
    `peak` to the largest magnitude it met. */
juce::int64 findOvers (juce::AudioBuffer<float>& buffer, int numSamples, bool clip, float& peak) noexcept
{
    juce::int64 overs = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            peak = std::max (peak, magnitude);
            // Exactly 1.0 is not an over. A sample of -1.3 is counted, raises the peak to 1.3 and,
            // when clipping, becomes -1.0; the peak was taken first, so it keeps the uncut value.
            // Channels count separately, so one frame can add two.
            if (magnitude > 1.0f)
            {
                ++overs;
                if (clip)
                    samples[i] = std::copysign (1.0f, samples[i]);
            }
        }
    }
    return overs;
}
} // namespace

bool process (VornikAudioProcessor& processor, double sampleRate, int numChannels, int blockSize, bool clipAtFullScale,
              const Source& source, const Sink& sink, Stats& stats, Trace& trace)
{
    // Any count other than 1 asks for stereo, so numChannels has to be 1 or 2 to match the buffer.
    // The layout is set before prepareToPlay(), and a refusal returns false with no audio read.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    Loudness::Meter inputMeter (numChannels, sampleRate), outputMeter (numChannels, sampleRate);
    // The library sums its whole window for each answer: ask for the 3 s window every tenth
    // point, for the 0.4 s one (short files only) at every point.
    const auto momentary = trace.loudnessWindowSeconds < Loudness::shortTermSeconds;
    const std::size_t loudnessEvery = momentary ? 1 : 10;
    // The number of points that fill the loudness window: 3 s at 0.01 s per point is 300. Readings
    // are then taken at points 300, 310, 320 and so on, and the points between repeat the last
    // one.
    const auto windowFilledAt = (std::size_t) std::ceil (trace.loudnessWindowSeconds / trace.secondsPerPoint);
    auto loudnessIn = std::nanf (""), loudnessOut = std::nanf ("");

    // At 48 kHz and 0.01 s a window holds 480 samples. The minimum of 1 matters because the fill
    // counter is compared after being raised, so it would never equal zero.
    const auto windowSamples =
        std::max<juce::int64> (1, (juce::int64) std::lround (sampleRate * trace.secondsPerPoint));
    juce::int64 windowFill = 0;
    float windowIn = 0.0f, windowOut = 0.0f, windowReduction = 0.0f;

    double inSquares = 0.0, outSquares = 0.0, reductionSum = 0.0;
    float inPeak = 0.0f, outPeak = 0.0f, maxReduction = 0.0f;
    juce::int64 done = 0, overs = 0;
    float unclippedPeak = 0.0f;
    std::vector<float> inputMagnitudes ((size_t) blockSize);

    for (;;)
    {
        // Back to full size for the source, since the previous block may have been shortened.
        buffer.setSize (numChannels, blockSize, false, false, true);
        const auto got = source (buffer, blockSize);
        if (got <= 0)
            break;
        // Shrinks to what was delivered, keeping the contents, so a short last block is processed
        // without stale samples behind it. The source must not return more than blockSize, because
        // inputMagnitudes has only that many entries.
        buffer.setSize (numChannels, got, true, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < got; ++i)
            {
                const auto x = buffer.getSample (ch, i);
                inSquares += (double) x * x;
            }

        // Per-sample input peaks for the trace, taken before the processor overwrites the block.
        std::fill (inputMagnitudes.begin(), inputMagnitudes.end(), 0.0f);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < got; ++i)
                inputMagnitudes[(size_t) i] =
                    std::max (inputMagnitudes[(size_t) i], std::abs (buffer.getSample (ch, i)));

        // The input meter has to run before processBlock(). The output meter runs after
        // findOvers(), so that it hears the samples as they are handed on, cut or not.
        inputMeter.add (buffer, got);
        processor.processBlock (buffer, midi);
        overs += findOvers (buffer, got, clipAtFullScale, unclippedPeak);
        outputMeter.add (buffer, got);

        // One reduction value is read per block and stands for all its samples. Weighting it by
        // length keeps short blocks from counting too much: 512 samples at 2 dB and 256 at 5 dB
        // average 3 dB.
        const auto reduction = processor.publishedGainReduction.load();
        maxReduction = std::max (maxReduction, reduction);
        reductionSum += (double) reduction * got;

        for (int i = 0; i < got; ++i)
        {
            float outMagnitude = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto y = buffer.getSample (ch, i);
                outSquares += (double) y * y;
                outMagnitude = std::max (outMagnitude, std::abs (y));
            }
            inPeak = std::max (inPeak, inputMagnitudes[(size_t) i]);
            outPeak = std::max (outPeak, outMagnitude);

            windowIn = std::max (windowIn, inputMagnitudes[(size_t) i]);
            windowOut = std::max (windowOut, outMagnitude);
            windowReduction = std::max (windowReduction, reduction);
            // With blocks of 512 and windows of 480, the first window closes inside the first
            // block and 32 samples carry over. A window still unfilled when the source ends adds
            // no point.
            if (++windowFill == windowSamples)
            {
                trace.inputPeakDb.push_back ((float) toDb (windowIn));
                trace.outputPeakDb.push_back ((float) toDb (windowOut));
                trace.gainReductionDb.push_back (windowReduction);
                // The number of this point, counted from 1. Both meters have already taken in the
                // whole block, so a reading reaches to the block's end, and points closed within
                // one block read the same meter state.
                const auto point = trace.inputLoudnessLufs.size() + 1;
                if (point >= windowFilledAt && (point - windowFilledAt) % loudnessEvery == 0)
                {
                    loudnessIn = (float) (momentary ? inputMeter.momentaryLufs() : inputMeter.shortTermLufs());
                    loudnessOut = (float) (momentary ? outputMeter.momentaryLufs() : outputMeter.shortTermLufs());
                }
                trace.inputLoudnessLufs.push_back (loudnessIn);
                trace.outputLoudnessLufs.push_back (loudnessOut);
                windowFill = 0;
                windowIn = windowOut = windowReduction = 0.0f;
            }
        }

        // A failing sink ends the run at once: stats is not filled in, while trace keeps the
        // points added so far.
        if (! sink (buffer, got))
            return false;

        done += got;
    }

    // RMS is taken over the samples of all channels together. The minimum of 1 keeps the division
    // defined for an empty source, which then reads -inf.
    const auto valuesSeen = (double) std::max<juce::int64> (1, done * numChannels);
    stats.inputPeakDb = toDb (inPeak);
    stats.outputPeakDb = toDb (outPeak);
    stats.inputRmsDb = toDb (std::sqrt (inSquares / valuesSeen));
    stats.outputRmsDb = toDb (std::sqrt (outSquares / valuesSeen));
    stats.maxGainReductionDb = maxReduction;
    stats.meanGainReductionDb = done > 0 ? reductionSum / (double) done : 0.0;
    stats.seconds = (double) done / sampleRate;
    stats.frames = done;
    stats.samplesOverFullScale = overs;
    stats.unclippedPeakDb = toDb (unclippedPeak);
    stats.inputLoudness = inputMeter.result();
    stats.outputLoudness = outputMeter.result();
    return true;
}
} // namespace Render
