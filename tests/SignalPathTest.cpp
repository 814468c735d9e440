/*
 * Feeds the processor known signals and checks both the samples it writes and the gain reduction
 * it publishes for each block. The first groups of tests compare against worked figures for the
 * knee, the attack, the release and the gain ramps; the later ones run the same input and settings
 * through reference::Compressor and compare sample by sample. Processing is in place, so a buffer
 * has to be refilled before each block that needs fresh input. The order of setParam and
 * prepareToPlay matters: a gain set before prepareToPlay applies from the first sample, while one
 * set afterwards ramps.
 */
#include "ReferenceCompressor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
using test::makeProcessor;
using test::process;
using test::setParam;

void fill (juce::AudioBuffer<float>& b, float value)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, b.getNumSamples());
}

// Allows one part in a million of the expected value, with a floor of 1e-9 that takes over below
// 0.001. An expected 0.5 may be off by 5e-7, and an expected 0 by 1e-9, where a purely relative
// tolerance would demand an exact match. A failed assertion leaves only this helper, so the
// caller's loop goes on.
void expectClose (float actual, float expected, const std::string& where)
{
    const auto tolerance = std::max (1.0e-9f, 1.0e-6f * std::abs (expected));
    ASSERT_NEAR (actual, expected, tolerance) << where;
}

TEST (SignalPath, silenceGivesSilenceAndNoReduction)
{
    auto p = makeProcessor();
    // With 40 dB of input gain any stray offset would come out a hundred times larger, yet the
    // output must still be exactly zero.
    setParam (*p, "input", 40.0f);
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    process (*p, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p->publishedGainReduction.load(), 0.0f);
}

// A constant input held long enough with the fastest attack settles the envelope on the input's
// level, so the published reduction is the gain computer's answer for that level.
struct ComputerCase
{
    // Position in the list of ratio choices, not the ratio itself: 0 stands for 4:1.
    int ratioIndex;
    float levelDb;
    float expectedReductionDb;
};

class GainComputer : public ::testing::TestWithParam<ComputerCase>
{
};

TEST_P (GainComputer, steadyLevelGivesTheKneeAndSlopeReduction)
{
    const auto& c = GetParam();
    auto p = makeProcessor();
    setParam (*p, "ratio", (float) c.ratioIndex);
    // At this setting each sample leaves about 0.32 of the distance to the input level, so 4096
    // samples settle the envelope with plenty to spare.
    setParam (*p, "attack", 0.02f);
    p->prepareToPlay (44100.0, 4096);

    const auto amplitude = std::pow (10.0f, c.levelDb / 20.0f);
    juce::AudioBuffer<float> buffer (2, 4096);
    fill (buffer, amplitude);
    process (*p, buffer);

    // A one-sample block ties the published reduction and the output sample to the same envelope
    // step, so the two checks below describe one and the same gain.
    juce::AudioBuffer<float> last (2, 1);
    fill (last, amplitude);
    process (*p, last);
    EXPECT_NEAR (p->publishedGainReduction.load(), c.expectedReductionDb, 2.0e-4f);
    EXPECT_NEAR (last.getSample (0, 0), amplitude * std::pow (10.0f, -c.expectedReductionDb / 20.0f),
                 1.0e-5f * amplitude);
    // Equality is exact because both channels carry the same input and are multiplied by the same
    // gain.
    EXPECT_EQ (last.getSample (0, 0), last.getSample (1, 0));
}

// Index 0 has its threshold at -18 dB and a knee 6 dB wide. At 0 dB the reduction is 18 * 0.75 =
// 13.5; at -20 dB, 1 dB into the knee, it is 0.75 * 1 * 1 / 12 = 0.0625; at -15 dB the knee ends
// at 2.25, which equals 3 * 0.75, so curve and slope meet. Index 4 uses -24 dB and a 1.5 dB knee:
// 24 * 0.95 = 22.8 at 0 dB, and zero at the lower edge of -24.75.
INSTANTIATE_TEST_SUITE_P (ModesAndKneeEdges, GainComputer,
                          ::testing::Values (ComputerCase { 0, 0.0f, 13.5f }, ComputerCase { 4, 0.0f, 22.8f },
                                             ComputerCase { 3, 0.0f, 17.1f },
                                             ComputerCase { 2, 0.0f, 18.0f * (1.0f - 1.0f / 12.0f) },
                                             ComputerCase { 0, -21.0f, 0.0f }, ComputerCase { 0, -30.0f, 0.0f },
                                             ComputerCase { 0, -20.0f, 0.0625f }, ComputerCase { 0, -18.0f, 0.5625f },
                                             ComputerCase { 0, -15.0f, 2.25f }, ComputerCase { 1, -12.0f, 5.25f },
                                             ComputerCase { 4, -24.0f, 0.178125f }, ComputerCase { 4, -24.75f, 0.0f },
                                             ComputerCase { 4, -23.25f, 0.7125f }));

// One sample of 1.0 from rest: the envelope becomes the attack coefficient itself, so the output
// of that sample reveals the coefficient. Expected coefficients are the published figures.
struct CoefficientCase
{
    double sampleRate;
    float attackMs;
    // Follows 1 - exp(-1 / (rate * seconds)): 0.2 ms at 44100 Hz is 8.82 samples, which gives
    // 0.1072.
    float expectedCoefficient;
};

class AttackCoefficient : public ::testing::TestWithParam<CoefficientCase>
{
};

TEST_P (AttackCoefficient, firstSampleRevealsTheCoefficient)
{
    const auto& c = GetParam();
    auto p = makeProcessor();
    setParam (*p, "attack", c.attackMs);
    // The block is one sample long, so the only output is the one made by the first envelope step.
    p->prepareToPlay (c.sampleRate, 1);
    juce::AudioBuffer<float> buffer (2, 1);
    fill (buffer, 1.0f);
    process (*p, buffer);

    const auto envelope = c.expectedCoefficient;
    // An envelope of 0.1072 is -19.4 dB, 1.6 dB into the knee of mode 0. The reduction is 0.0625 *
    // 1.6 * 1.6 = 0.16 dB and the expected output about 0.9817.
    const auto reduction = reference::gainReduction (20.0f * std::log10 (envelope), reference::modeFor (0));
    EXPECT_NEAR (buffer.getSample (0, 0), std::pow (10.0f, -reduction / 20.0f), 2.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, AttackCoefficient,
                          ::testing::Values (CoefficientCase { 44100.0, 0.2f, 0.1071875f },
                                             CoefficientCase { 44100.0, 0.02f, 0.67819f },
                                             CoefficientCase { 48000.0, 0.2f, 0.098925f }));

// The release is a one-pole decay whose time constant is the release time: starting from a
// settled envelope, after exactly `release` ms of silence the level has fallen by 1/e (-8.686 dB).
TEST (SignalPath, releaseDecaysByOneOverEAfterTheReleaseTime)
{
    for (const auto& [rate, releaseMs] :
         { std::pair { 44100.0, 250.0f }, std::pair { 48000.0, 100.0f }, std::pair { 96000.0, 1200.0f } })
    {
        auto p = makeProcessor();
        setParam (*p, "attack", 0.02f);
        setParam (*p, "release", releaseMs);
        p->prepareToPlay (rate, 1);

        // The settled reduction is (20 + 18) * 0.75 = 28.5 dB. One time constant later it has
        // dropped by 8.686 * 0.75 = 6.5 dB to about 22 dB, still far above the 2.25 dB where the
        // knee begins, so dividing by 0.75 below recovers the level change.
        juce::AudioBuffer<float> loud (2, 2048);
        fill (loud, 10.0f); // +20 dB: 28.5 dB over the knee, so the reduction is on the straight slope
        process (*p, loud);
        const auto settled = p->publishedGainReduction.load();

        // 250 ms at 44100 Hz is 11025 samples; the other two pairs give 4800 and 115200.
        const auto silentSamples = (int) std::lround (rate * releaseMs / 1000.0);
        // Silence goes in one sample at a time because the published value is a block maximum:
        // over a longer decaying block it would report the first sample's reduction, not the last
        // one's.
        juce::AudioBuffer<float> silence (2, 1);
        for (int i = 0; i < silentSamples; ++i)
        {
            silence.clear();
            process (*p, silence);
        }
        // Reduction is 0.75 dB per dB of level on the 4:1 slope.
        const auto fallenDb = (settled - p->publishedGainReduction.load()) / 0.75f;
        // Float rounding in a long, slow decay (115200 steps at 96 kHz) drifts by a few hundredths.
        EXPECT_NEAR (fallenDb, 20.0f * std::log10 (std::exp (1.0f)), 0.05f) << rate << " Hz, " << releaseMs << " ms";
    }
}

TEST (SignalPath, firstSamplesAfterPrepareMatchThePublishedFigures)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 2);
    juce::AudioBuffer<float> buffer (2, 2);
    fill (buffer, 1.0f);
    process (*p, buffer);

    // With the default 0.2 ms attack the envelope is 0.1072 after one sample and 0.1072 + 0.8928 *
    // 0.1072 = 0.2029 after two. The second value is -13.86 dB, above the knee, so the reduction
    // is 4.145 * 0.75 = 3.109 dB and the output 0.6991.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.9817f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, 1), 0.6991f, 1.0e-4f);
    EXPECT_EQ (buffer.getSample (1, 0), buffer.getSample (0, 0));
    // The published figure belongs to the second sample, the larger reduction of the two.
    EXPECT_NEAR (p->publishedGainReduction.load(), 3.109f, 1.0e-3f);
}

struct RampCase
{
    const char* id;
    double sampleRate;
    // The first value is set before prepareToPlay and so is in force at once; the change to the
    // second is what starts the ramp.
    float fromDb, toDb;
    int rampSamples;
};

class GainRamp : public ::testing::TestWithParam<RampCase>
{
};

// Runs one block at the old gain, changes the parameter and collects the output until the ramp is
// over and a steady stretch follows. Because the signal stays below the knee, output divided by
// input is the gain under test, for the input gain as well as the output gain.
TEST_P (GainRamp, changeRampsLinearlyAndLandsExactlyOnTheLastSample)
{
    const auto& c = GetParam();
    auto p = makeProcessor();
    setParam (*p, c.id, c.fromDb);
    p->prepareToPlay (c.sampleRate, 256);

    constexpr float quiet = 0.001f; // -60 dB: far below the knee even with the input gain
    juce::AudioBuffer<float> buffer (2, 256);
    fill (buffer, quiet);
    process (*p, buffer);

    setParam (*p, c.id, c.toDb);
    const auto from = std::pow (10.0f, c.fromDb / 20.0f);
    // The target comes from the reference's own conversion because it is compared bit for bit
    // below; the starting gain only enters checks with a tolerance.
    const auto to = reference::exp10Float (c.toDb * 0.05f);

    std::vector<float> out;
    // Whole blocks are appended until at least 300 samples follow the ramp: for 960 ramp samples
    // that means five blocks, 1280 samples.
    while ((int) out.size() < c.rampSamples + 300)
    {
        fill (buffer, quiet);
        process (*p, buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }

    // The first sample after the change is already one step along, hence i + 1. From 0 to 6 dB
    // over 960 samples, index 479 is halfway, at a gain of about 1.498.
    for (int i = 0; i < c.rampSamples - 1; ++i)
    {
        const auto expected = quiet * (from + (to - from) * (float) (i + 1) / (float) c.rampSamples);
        ASSERT_NEAR (out[(size_t) i], expected, 1.0e-4f * quiet) << "sample " << i;
        ASSERT_NE (out[(size_t) i], quiet * to) << "reached the target early at sample " << i;
    }
    // For 960 ramp samples index 959 is the first to equal the target, and the gain must hold
    // there without drift from then on.
    for (int i = c.rampSamples - 1; i < (int) out.size(); ++i)
        ASSERT_EQ (out[(size_t) i], quiet * to) << "sample " << i;
}

// The ramp lasts 20 ms at each rate: 48000 * 0.02 = 960, 44100 * 0.02 = 882 and 96000 * 0.02 =
// 1920 samples. The -20 dB and the 3 to -3 dB rows also cover falling gains.
INSTANTIATE_TEST_SUITE_P (Table, GainRamp,
                          ::testing::Values (RampCase { "output", 48000.0, 0.0f, 6.0f, 960 },
                                             RampCase { "output", 44100.0, 0.0f, -20.0f, 882 },
                                             RampCase { "output", 96000.0, 3.0f, -3.0f, 1920 },
                                             RampCase { "input", 48000.0, 0.0f, 12.0f, 960 }));

TEST (SignalPath, prepareSnapsGainsToThePresentValuesWithoutARamp)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    fill (buffer, 0.001f);
    process (*p, buffer);

    setParam (*p, "output", 12.0f);
    fill (buffer, 0.001f);
    process (*p, buffer); // a ramp is now in progress
    // Only 64 of the 960 ramp samples have passed, so the gain must still lie below its target.
    // This confirms that the next prepare interrupts a ramp; without it the test could pass with
    // nothing to interrupt.
    ASSERT_LT (buffer.getSample (0, 63), 0.001f * reference::exp10Float (0.6f));

    // The parameter is not touched again, so any jump to the full 12 dB comes from prepareToPlay
    // alone.
    p->prepareToPlay (48000.0, 64);
    fill (buffer, 0.001f);
    process (*p, buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.001f * reference::exp10Float (12.0f * 0.05f)) << i;
}

// There is deliberately no prepareToPlay call here. The very first sample has to carry the full -6
// dB, where a prepared processor would only have begun a ramp.
TEST (SignalPath, gainsChangeAtOnceBeforeTheFirstPrepare)
{
    auto p = makeProcessor();
    setParam (*p, "output", -6.0f);
    juce::AudioBuffer<float> buffer (2, 4);
    fill (buffer, 0.001f);
    process (*p, buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.001f * reference::exp10Float (-6.0f * 0.05f));
}

TEST (SignalPath, emptyBlockPublishesZero)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, 1.0f);
    process (*p, buffer);
    // Makes sure there is a large value to clear; otherwise the zero expected after the empty
    // block would prove nothing.
    ASSERT_GT (p->publishedGainReduction.load(), 10.0f);

    // A block without samples has no maximum, and the rule is to publish 0 rather than to hold the
    // figure of the block before.
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    EXPECT_EQ (p->publishedGainReduction.load(), 0.0f);
}

TEST (SignalPath, prepareResetsThePublishedValue)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    fill (buffer, 1.0f);
    process (*p, buffer);
    ASSERT_GT (p->publishedGainReduction.load(), 0.0f);
    p->prepareToPlay (44100.0, 512);
    // Read straight after prepareToPlay, with no block in between, so the reset has to happen in
    // the prepare call itself.
    EXPECT_EQ (p->publishedGainReduction.load(), 0.0f);
}

TEST (SignalPath, publishedValueIsTheBlockMaximumNotTheLastSample)
{
    auto p = makeProcessor();
    // 10 ms is 441 samples, so the 3896 silent samples after the burst last nearly nine time
    // constants. By the end the level is more than 70 dB down and the reduction is zero, while the
    // peak near sample 200 exceeds 10 dB; the block's last value and its maximum cannot be
    // confused.
    setParam (*p, "release", 10.0f);
    p->prepareToPlay (44100.0, 4096);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 200);

    reference::Compressor ref;
    // The fields are input gain, attack, release, ratio index and output gain. They repeat the
    // processor's defaults except for the release set above, and must be changed together with it.
    ref.prepare (44100.0, { 0.0f, 0.2f, 10.0f, 0, 0.0f });
    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);
    std::fill (l.begin(), l.begin() + 200, 1.0f);
    std::fill (r.begin(), r.begin() + 200, 1.0f);
    const auto expected = ref.process (l.data(), r.data(), 4096, { 0.0f, 0.2f, 10.0f, 0, 0.0f });

    process (*p, buffer);
    EXPECT_GT (expected, 10.0f);
    EXPECT_NEAR (p->publishedGainReduction.load(), expected, 1.0e-4f);
}

TEST (SignalPath, monoLayoutWritesOnlyChannelZeroAndDetectsOnItAlone)
{
    auto p = makeProcessor (1);
    p->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256); // a spare channel the processor must not touch
    fill (buffer, 0.5f);
    process (*p, buffer);

    reference::Compressor ref;
    // Default settings have to mean the same here as in a new processor, since no parameter is set
    // on either side.
    const reference::Settings s;
    ref.prepare (44100.0, s);
    std::vector<float> mono (256, 0.5f);
    // A null right channel selects mono detection. The samples are replaced in place, so the
    // vector holds the expected output afterwards.
    ref.process (mono.data(), nullptr, 256, s);

    for (int i = 0; i < 256; ++i)
    {
        expectClose (buffer.getSample (0, i), mono[(size_t) i], "sample " + std::to_string (i));
        ASSERT_EQ (buffer.getSample (1, i), 0.5f);
    }
}

TEST (SignalPath, stereoLinkReducesBothChannelsEqually)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 1024);
    juce::AudioBuffer<float> buffer (2, 1024);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 1024);  // loud left
    // At -40 dB this channel lies below the knee and would get no reduction of its own. Finding
    // the left channel's gain on it shows that one shared detector follows the louder side.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.01f, 1024); // quiet right
    process (*p, buffer);

    EXPECT_GT (p->publishedGainReduction.load(), 10.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (buffer.getSample (1, i) / 0.01f, buffer.getSample (0, i) / 1.0f, 1.0e-5f) << i;
}

// A NaN or infinity reaching the detector used to stick the envelope at NaN: the level then read
// as -120 dB for good and the compressor stopped compressing. The detector now treats such a
// sample as silence, so everything after it is what a zero there would have produced.
TEST (SignalPath, nonFiniteInputNeverLatchesTheDetector)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (const auto badValue : bad)
    {
        // The bad value is tried on each channel because both feed the linked detector.
        for (const int badChannel : { 0, 1 })
        {
            auto withBad = makeProcessor();
            auto withZero = makeProcessor();
            withBad->prepareToPlay (48000.0, 512);
            withZero->prepareToPlay (48000.0, 512);

            const auto signal = test::noise (512, 1.0f, 3);
            juce::AudioBuffer<float> a (2, 512), b (2, 512);
            // The first block gives the envelope a history, the second carries the bad sample at
            // index 100, and the last two would expose a detector that had not recovered.
            for (int block = 0; block < 4; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    a.copyFrom (ch, 0, signal.data(), 512);
                    b.copyFrom (ch, 0, signal.data(), 512);
                }
                if (block == 1)
                {
                    a.setSample (badChannel, 100, badValue);
                    b.setSample (badChannel, 100, 0.0f);
                }
                process (*withBad, a);
                process (*withZero, b);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        // Only the bad sample's own output is left out. The other channel at the
                        // same index is still compared, since its gain comes from the shared
                        // detector.
                        if (! (block == 1 && ch == badChannel && i == 100))
                        {
                            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                                << "block " << block << " ch " << ch << " i " << i;
                        }
                    }
            }
            // Equality alone would also hold if both processors had stopped compressing, so the
            // reduction itself must still be substantial.
            EXPECT_GT (withBad->publishedGainReduction.load(), 5.0f);
        }
    }
}

// The whole path against the plain reference, over noise with parameter changes between blocks
// (all at once, and one alone), at several rates, block sizes and both layouts.
enum class Material
{
    noise,
    hits // long: drum-like hits from -50 to +6 dBFS with gaps of digital silence and held levels
};

struct ReferenceCase
{
    int channels;
    double sampleRate;
    int blockSize;
    // Drives the parameter changes; for noise, seed + 1 and seed + 2 generate the left and right
    // channels, which makes them independent of each other and repeatable.
    unsigned seed;
    Material material = Material::noise;
    // Samples beyond the last whole block are not used: 6000 samples in blocks of 512 make 11
    // blocks and leave 368 over.
    int totalSamples = 6000;
};

// Hits with sharp onsets and exponential decays, some on one channel only, separated by gaps that
// are sometimes exact zeros (long enough for the release to run out) and sometimes a held
// constant level (the peak then equals the envelope).
std::pair<std::vector<float>, std::vector<float>> hits (int total, double sampleRate, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);

    for (int start = 0; start < total;)
    {
        // Each hit lasts between 0.05 and 0.45 seconds.
        const auto length = (int) (sampleRate * (0.05 + 0.4 * unit (rng)));
        // Spread evenly in decibels: a draw of 0.5 gives -22 dB, an amplitude of about 0.079.
        const auto amplitude = std::pow (10.0f, (-50.0f + 56.0f * unit (rng)) / 20.0f);
        // Factor applied once per sample, for a time constant between 5 and 105 ms.
        const auto decay = std::exp (-1.0f / (float) (sampleRate * (0.005 + 0.1 * unit (rng))));
        const auto side = unit (rng);
        const auto gap = unit (rng);
        auto envelope = amplitude;
        for (int i = start; i < std::min (total, start + length); ++i, envelope *= decay)
        {
            // One random value serves both channels, so where both sound the right one is the left
            // one scaled by 0.7.
            const auto body = envelope * (2.0f * unit (rng) - 1.0f);
            // A draw of up to 0.2 leaves only the left channel sounding, from 0.8 upwards only the
            // right, and in between both; no draw silences the two together.
            left[(size_t) i] = side < 0.8f ? body : 0.0f;
            right[(size_t) i] = side > 0.2f ? body * 0.7f : 0.0f;
        }
        start += length;
        if (gap < 0.2f)
            start += (int) (sampleRate * 3.0); // silence: zeros already in place
        else if (gap < 0.35f)
            for (int i = start; i < std::min (total, start + 2000); ++i)
                left[(size_t) i] = right[(size_t) i] = amplitude * 0.5f;
    }
    return { left, right };
}

class MatchesReference : public ::testing::TestWithParam<ReferenceCase>
{
};

// Keeps two compressors in step: each block gets its parameter changes applied to the processor,
// mirrored into the reference settings, and is then processed by both. State carries over from
// block to block, so a single missed change or prepare would show up in the samples that follow.
TEST_P (MatchesReference, sampleBySampleWithAutomation)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.channels);
    std::mt19937 rng (c.seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    reference::Settings s;
    reference::Compressor ref;
    p->prepareToPlay (c.sampleRate, c.blockSize);
    ref.prepare (c.sampleRate, s);

    const auto totalSamples = c.totalSamples;
    std::vector<float> left, right;
    if (c.material == Material::noise)
    {
        left = test::noise (totalSamples, 0.8f, c.seed + 1);
        right = test::noise (totalSamples, 0.3f, c.seed + 2);
    }
    else
    {
        std::tie (left, right) = hits (totalSamples, c.sampleRate, c.seed);
    }

    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    std::vector<float> refL ((size_t) c.blockSize), refR ((size_t) c.blockSize);

    for (int start = 0, block = 0; start + c.blockSize <= totalSamples; start += c.blockSize, ++block)
    {
        // True for exactly one block, the first to start at or after the midpoint. With 6000
        // samples and blocks of 512 that is the block at 3072, because the one before started at
        // 2560.
        if (start >= totalSamples / 2 && start - c.blockSize < totalSamples / 2)
        {
            // The host switches rate halfway: every coefficient must follow the new rate.
            p->prepareToPlay (c.sampleRate * 2.0, c.blockSize);
            // Both sides must be prepared at the same block and before its parameter changes, or
            // one would ramp its gains where the other snaps them.
            ref.prepare (c.sampleRate * 2.0, s);
        }

        // Blocks go in threes: the first changes nothing, which lets ramps run on undisturbed, the
        // second changes everything and the third moves a single parameter.
        if (block % 3 == 1)
        {
            // Change every parameter through the host path, then read back the snapped values.
            setParam (*p, "input", unit (rng) * 40.0f);
            setParam (*p, "attack", 0.02f + unit (rng));
            setParam (*p, "release", 10.0f + unit (rng) * 600.0f);
            setParam (*p, "ratio", std::floor (unit (rng) * 5.0f));
            setParam (*p, "output", unit (rng) * 40.0f - 20.0f);
            s = { test::rawParam (*p, "input"), test::rawParam (*p, "attack"), test::rawParam (*p, "release"),
                  (int) test::rawParam (*p, "ratio"), test::rawParam (*p, "output") };
        }
        else if (block % 3 == 2)
        {
            // One parameter alone, in turn, as automation moves them: the others must stay.
            switch ((block / 3) % 5)
            {
                case 0:
                    setParam (*p, "input", unit (rng) * 40.0f);
                    s.inputDb = test::rawParam (*p, "input");
                    break;
                case 1:
                    setParam (*p, "attack", 0.02f + unit (rng));
                    s.attackMs = test::rawParam (*p, "attack");
                    break;
                case 2:
                    setParam (*p, "release", 10.0f + unit (rng) * 600.0f);
                    s.releaseMs = test::rawParam (*p, "release");
                    break;
                case 3:
                    setParam (*p, "ratio", std::floor (unit (rng) * 5.0f));
                    s.ratioIndex = (int) test::rawParam (*p, "ratio");
                    break;
                default:
                    setParam (*p, "output", unit (rng) * 40.0f - 20.0f);
                    s.outputDb = test::rawParam (*p, "output");
                    break;
            }
        }

        for (int i = 0; i < c.blockSize; ++i)
        {
            refL[(size_t) i] = left[(size_t) (start + i)];
            refR[(size_t) i] = right[(size_t) (start + i)];
        }
        // The input has to be copied out before the reference runs, because that call overwrites
        // refL and refR with its output.
        buffer.copyFrom (0, 0, refL.data(), c.blockSize);
        if (c.channels == 2)
            buffer.copyFrom (1, 0, refR.data(), c.blockSize);

        process (*p, buffer);
        const auto refMax = ref.process (refL.data(), c.channels == 2 ? refR.data() : nullptr, c.blockSize, s);

        for (int i = 0; i < c.blockSize; ++i)
        {
            expectClose (buffer.getSample (0, i), refL[(size_t) i], "left, sample " + std::to_string (start + i));
            if (c.channels == 2)
                expectClose (buffer.getSample (1, i), refR[(size_t) i], "right, sample " + std::to_string (start + i));
        }
        // The reference returns the largest reduction within the block, the same quantity the
        // processor publishes.
        EXPECT_NEAR (p->publishedGainReduction.load(), refMax, 1.0e-4f);
    }
}

// The block sizes include a single sample and lengths that are not powers of two, such as 333 and
// 1000. The first five rows use the default 6000 samples of noise; the hits run for 20, 10 and 5
// seconds measured at the starting rate, long enough for gaps of three seconds to fit.
INSTANTIATE_TEST_SUITE_P (Layouts, MatchesReference,
                          ::testing::Values (ReferenceCase { 2, 44100.0, 512, 11 },
                                             ReferenceCase { 2, 48000.0, 64, 12 },
                                             ReferenceCase { 2, 96000.0, 1000, 13 },
                                             ReferenceCase { 1, 44100.0, 100, 14 }, ReferenceCase { 1, 8000.0, 1, 15 },
                                             ReferenceCase { 2, 48000.0, 512, 16, Material::hits, 960000 },
                                             ReferenceCase { 2, 44100.0, 333, 17, Material::hits, 441000 },
                                             ReferenceCase { 1, 96000.0, 64, 18, Material::hits, 480000 }));
} // namespace
