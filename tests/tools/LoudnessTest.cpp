// The renderer's loudness meter on signals whose loudness EBU R 128's own test material states:
// a 1 kHz sine at -23 dBFS measures -23 LUFS; a 20 s step of 10 dB a loudness range of 10 LU; a
// sine whose samples miss its crests a true peak above its sample peak.

#include "Loudness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

/** Stereo: the same sine in both channels, at these amplitudes (dBFS) one after another. */
juce::AudioBuffer<float> sines (double frequency, std::initializer_list<std::pair<double, double>> dbfsAndSeconds,
                                double phase = 0.0)
{
    int total = 0;
    for (const auto& [db, seconds] : dbfsAndSeconds)
        total += (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (2, total);
    int i = 0;
    for (const auto& [db, seconds] : dbfsAndSeconds)
    {
        const auto amplitude = std::pow (10.0, db / 20.0);
        for (const auto end = i + (int) std::lround (seconds * rate); i < end; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (
                    c, i,
                    (float) (amplitude
                             * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate + phase)));
    }
    return buffer;
}

Loudness::Measurement measure (const juce::AudioBuffer<float>& audio)
{
    Loudness::Meter meter (audio.getNumChannels(), rate);
    // In blocks, as the renderer adds them.
    for (int start = 0; start < audio.getNumSamples(); start += 512)
    {
        const auto n = std::min (512, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getNumChannels(), n);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        meter.add (block, n);
    }
    return meter.result();
}
} // namespace

TEST (Loudness, aSineAtMinus23DbfsMeasuresMinus23Lufs)
{
    const auto m = measure (sines (1000.0, { { -23.0, 20.0 } }));
    EXPECT_NEAR (m.integratedLufs, -23.0, 0.1);
    EXPECT_NEAR (m.samplePeakDbfs, -23.0, 0.01);
    EXPECT_NEAR (m.truePeakDbtp, -23.0, 0.1);
    EXPECT_LT (m.rangeLu, 0.5);
}

TEST (Loudness, aTenDecibelStepHasALoudnessRangeOfTenLu)
{
    const auto m = measure (sines (1000.0, { { -20.0, 20.0 }, { -30.0, 20.0 } }));
    EXPECT_NEAR (m.rangeLu, 10.0, 1.0);
}

// A quarter of the rate at 45 degrees: every sample falls halfway up a crest, 3 dB below it.
TEST (Loudness, truePeakFindsTheCrestsBetweenTheSamples)
{
    const auto m = measure (sines (rate / 4.0, { { -6.0, 5.0 } }, juce::MathConstants<double>::pi / 4.0));
    EXPECT_NEAR (m.samplePeakDbfs, -9.01, 0.05);
    EXPECT_NEAR (m.truePeakDbtp, -6.0, 0.3);
}

TEST (Loudness, silenceHasNoLoudnessAndNoPeak)
{
    juce::AudioBuffer<float> silence (2, (int) rate * 5);
    silence.clear();
    const auto m = measure (silence);
    EXPECT_EQ (m.integratedLufs, Loudness::none);
    EXPECT_EQ (m.truePeakDbtp, Loudness::none);
    EXPECT_EQ (m.samplePeakDbfs, Loudness::none);
}
