/*
 * Compares the detector's vectorised routines with a scalar recursion and demands the very same
 * floats, not merely close ones. The shared peak material is cut into chunks, and the envelope a
 * call leaves behind is the starting value of the next, so an error in the carried state shows up
 * in later chunks too. Instruction sets are taken up to the widest the processor offers. The first
 * tests cover the recursion with held and with ramping gains; the later ones cover silence, the
 * gain applied in place, and samples that are not finite.
 */
#include "EnvelopeDetector.h"
#include "TestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// The recursion exactly as the signal path states it, one sample at a time.
float plainStep (float peak, float envelope, float attack, float release)
{
    // A peak equal to the envelope selects the release, but the difference is then zero and the
    // envelope stays put whichever coefficient is used.
    const auto c = peak > envelope ? attack : release;
    // The order of operations matters, because the results are compared exactly: peak * c +
    // envelope * (1 - c) is the same in algebra but rounds differently. From 0 with a peak of 1
    // and an attack of 0.10719, the envelope goes to 0.10719 and then to about 0.2029.
    return (peak - envelope) * c + envelope;
}

// Each instruction set the recursion is built for that this processor runs.
std::vector<EnvelopeDetector::Isa> runnableIsas()
{
    std::vector<EnvelopeDetector::Isa> isas;
    // Relies on the enumerators being declared from narrowest to widest, since the filter is a
    // plain comparison. A set the processor lacks has to be left out, as its instructions would
    // fault.
    for (const auto isa :
         { EnvelopeDetector::Isa::baseline, EnvelopeDetector::Isa::avx2, EnvelopeDetector::Isa::avx512 })
        if (isa <= EnvelopeDetector::widestIsa())
            isas.push_back (isa);
    return isas;
}

using test::bitsOf;

using EnvelopeDetector::nameOf;

// One pair of smoothing coefficients: the fraction of the distance to the peak that the envelope
// covers in one sample, rising (attack) or falling (release).
struct Coefficients
{
    const char* name;
    float attack;
    float release;
};

// 44.1 kHz settings from the parameter ranges, plus orders the parameters cannot produce.
const Coefficients coefficientCases[] {
    { "default 0.2 ms / 250 ms", 0.10719f, 9.0718e-5f },
    { "fastest attack, slowest release", 0.67819f, 1.8896e-5f },
    { "slowest attack, fastest release", 0.022418f, 2.2418e-3f },
    { "equal", 0.01f, 0.01f },
    { "release faster than attack", 1.0e-4f, 0.3f },
};

// Noise with bursts, held steps (where the peak equals the envelope), near-equal values whose
// difference is below the normal range, and silence long enough for the release to flush.
std::vector<float> testPeaks()
{
    // The fixed seed gives the same peaks on each run, so a failing sample index can be
    // reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> peaks;
    for (int burst = 0; burst < 40; ++burst)
    {
        // Spreads the burst levels evenly in decibels from 1e-6 to 10: a draw of 0.5 gives
        // 10^-2.5, about 0.0032.
        const auto scale = std::pow (10.0f, -6.0f + 7.0f * unit (random));
        for (int i = 0; i < 300; ++i)
            peaks.push_back (scale * unit (random));
        // No noise peak in the burst exceeds scale, so the envelope approaches this held level
        // from below or settles on it.
        peaks.insert (peaks.end(), 200, scale);
        // One draw is repeated 50 times, giving a held value between one and two times the
        // smallest normal float.
        peaks.insert (peaks.end(), 50, std::numeric_limits<float>::min() * (1.0f + unit (random)));
        peaks.insert (peaks.end(), 150, 0.0f);
    }
    peaks.insert (peaks.end(), 3000, std::numeric_limits<float>::min());
    return peaks;
}

TEST (EnvelopeDetector, followGivesTheSameFloatsAsThePlainRecursion)
{
    // The flush mode applies to the scalar recursion in this test as well as to the detector; if
    // only one of them flushed, the smallest envelopes would differ.
    juce::ScopedNoDenormals noDenormals; // as the audio thread runs it
    const auto peaks = testPeaks();

    for (const auto isa : runnableIsas())
    {
        for (const auto& c : coefficientCases)
        {
            // Of the 31000 peaks, chunks of 7 leave a last piece of 4, chunks of 64 one of 24 and
            // chunks of 512 one of 280. Chunks of 1 never fill a vector.
            for (const int chunk : { 1, 7, 64, 512 })
            {
                std::vector<float> envelopes (peaks.size());
                auto envelope = 0.0f, expected = 0.0f;
                for (size_t start = 0; start < peaks.size(); start += (size_t) chunk)
                {
                    const auto n = (int) std::min ((size_t) chunk, peaks.size() - start);
                    const auto maxPeak =
                        *std::max_element (peaks.begin() + (long) start, peaks.begin() + (long) start + n);
                    // Starts afresh for each chunk: the largest value returned covers only the
                    // envelopes written by this call, not the envelope it began with.
                    auto expectedMax = 0.0f;
                    const auto largest = EnvelopeDetector::follow (peaks.data() + start, n, maxPeak, envelope, c.attack,
                                                                   c.release, envelopes.data() + start, isa);
                    for (int i = 0; i < n; ++i)
                    {
                        expected = plainStep (peaks[start + (size_t) i], expected, c.attack, c.release);
                        ASSERT_EQ (envelopes[start + (size_t) i], expected)
                            << nameOf (isa) << ", " << c.name << ", chunk " << chunk << ", sample "
                            << start + (size_t) i;
                        expectedMax = std::max (expectedMax, expected);
                    }
                    // follow takes the envelope by reference and must leave the chunk's last value
                    // in it, as the next chunk continues from there.
                    ASSERT_EQ (envelope, expected) << nameOf (isa) << ", " << c.name;
                    ASSERT_EQ (largest, expectedMax) << nameOf (isa) << ", " << c.name;
                }
            }
        }
    }
}

// While the gains ramp, the samples, the envelopes and the output gains are those of the ramps
// stepped one sample at a time and the plain recursion, for two channels, one and none; and both
// ramps end where they would have.
TEST (EnvelopeDetector, whileGainsRampEverySampleTakesTheRampsNextValues)
{
    juce::ScopedNoDenormals noDenormals;
    const auto inf = std::numeric_limits<float>::infinity();
    const auto peaks = testPeaks();

    for (const auto isa : runnableIsas())
    {
        for (const auto& c : coefficientCases)
        {
            for (const int channels : { 2, 1, 0 })
            {
                std::vector<float> left (peaks.size()), right (peaks.size());
                for (size_t i = 0; i < peaks.size(); ++i)
                {
                    // The signs vary, so peaks taken without the magnitude would be wrong. The
                    // right channel walks the same peaks in steps of 7 at half level, so that
                    // either channel can be the louder one.
                    left[i] = i % 3 == 0 ? -peaks[i] : peaks[i];
                    right[i] = 0.5f * peaks[(i * 7) % peaks.size()];
                }
                left[100] = std::numeric_limits<float>::quiet_NaN();
                right[200] = -inf;
                // Copied before any processing, because the detector writes the gained samples
                // over left and right.
                auto expectedLeft = left, expectedRight = right;

                // Ramps of 1000 samples, a new target every 700: each chunk meets a ramp mid-way.
                LinearRamp input (0.5f), output (2.0f), plainInput (0.5f), plainOutput (2.0f);
                for (auto* ramp : { &input, &output, &plainInput, &plainOutput })
                    ramp->reset (1000.0, 1.0);

                std::vector<float> envelopes (peaks.size()), outputGains (64);
                auto envelope = 0.0f, expected = 0.0f;
                for (size_t start = 0; start < peaks.size(); start += 64)
                {
                    // True for the first chunk starting at or after each multiple of 700: 0, 704,
                    // 1408 and so on. The targets alternate between about 0.25 and 0.95, for
                    // example 0.954 at 704 and 0.258 at 1408, with the reciprocal for the output.
                    if (start % 700 < 64)
                    {
                        const auto target = 0.25f + (float) (start % 1400) / 1000.0f;
                        input.setTargetValue (target);
                        plainInput.setTargetValue (target);
                        output.setTargetValue (1.0f / target);
                        plainOutput.setTargetValue (1.0f / target);
                    }
                    const auto n = (int) std::min ((size_t) 64, peaks.size() - start);
                    // An absent channel is passed as a null pointer; with neither channel the
                    // detector sees silence and the ramps must still advance.
                    auto* l = channels >= 1 ? left.data() + start : nullptr;
                    auto* r = channels == 2 ? right.data() + start : nullptr;
                    auto expectedMax = 0.0f;
                    const auto largest =
                        EnvelopeDetector::followWhileGainsRamp (input, output, l, r, n, envelope, c.attack, c.release,
                                                                envelopes.data() + start, outputGains.data(), isa);
                    for (int i = 0; i < n; ++i)
                    {
                        const auto k = start + (size_t) i;
                        const auto gain = plainInput.getNextValue();
                        const auto xL = channels >= 1 ? expectedLeft[k] * gain : 0.0f;
                        // With one channel the right value repeats the left, so the linked peak is
                        // simply the left magnitude.
                        const auto xR = channels == 2 ? expectedRight[k] * gain : xL;
                        const auto where = std::string (nameOf (isa)) + ", " + c.name + ", " + std::to_string (channels)
                                           + " channels, sample " + std::to_string (k);
                        // Bits are compared because the NaN placed at sample 100 would not equal
                        // itself. A channel that was not passed must keep its old samples.
                        ASSERT_EQ (bitsOf (left[k]), bitsOf (channels >= 1 ? xL : expectedLeft[k])) << where;
                        ASSERT_EQ (bitsOf (right[k]), bitsOf (channels == 2 ? xR : expectedRight[k])) << where;
                        // The plain output ramp advances here, once per sample, so this call must
                        // not be skipped or repeated.
                        ASSERT_EQ (outputGains[(size_t) i], plainOutput.getNextValue()) << where;

                        expected =
                            plainStep (std::max (EnvelopeDetector::magnitude (xL), EnvelopeDetector::magnitude (xR)),
                                       expected, c.attack, c.release);
                        ASSERT_EQ (envelopes[k], expected) << where;
                        expectedMax = std::max (expectedMax, expected);
                    }
                    ASSERT_EQ (envelope, expected);
                    ASSERT_EQ (largest, expectedMax);
                    // The ramps left where the plain ones are: their next values agree.
                    ASSERT_EQ (input.isRamping(), plainInput.isRamping());
                    // Taken from copies, so that looking at the next value does not advance the
                    // ramps that the next chunk goes on with.
                    ASSERT_EQ (LinearRamp (input).getNextValue(), LinearRamp (plainInput).getNextValue());
                    ASSERT_EQ (LinearRamp (output).getNextValue(), LinearRamp (plainOutput).getNextValue());
                }
            }
        }
    }
}

TEST (EnvelopeDetector, silenceHoldsAnEnvelopeOnlyOnceItsReleaseStepFlushesToZero)
{
    juce::ScopedNoDenormals noDenormals;
    const auto release = 9.0718e-5f;
    const std::vector<float> silence (64, 0.0f);
    std::vector<float> envelopes (silence.size());

    struct Case
    {
        float start;
        // Whether the envelope is still exactly the starting value after 64 silent samples.
        bool held;
    };
    // 1e-35 * release is below the normal range; 1e-30 * release is not, so that envelope decays.
    for (const auto& c :
         { Case { 0.0f, true }, Case { 1.0e-35f, true }, Case { 1.0e-30f, false }, Case { 0.5f, false } })
    {
        // A copy, since follow overwrites it and the original is needed for the comparison at the
        // end.
        auto envelope = c.start;
        EnvelopeDetector::follow (silence.data(), (int) silence.size(), 0.0f, envelope, 0.1f, release, envelopes.data(),
                                  EnvelopeDetector::widestIsa());
        auto expected = c.start;
        for (size_t i = 0; i < silence.size(); ++i)
        {
            expected = plainStep (0.0f, expected, 0.1f, release);
            ASSERT_EQ (envelopes[i], expected) << c.start << " at " << i;
        }
        EXPECT_EQ (envelope == c.start, c.held) << c.start;
    }
}

// The input gain goes onto the samples themselves (the signal path goes on with them) and the
// peaks are those of the gained samples, for two channels and for one, whole vectors and the rest.
TEST (EnvelopeDetector, theInputGainIsAppliedInPlaceBeforeThePeaksAreTaken)
{
    // Thirteen samples make one vector of eight and five left over, or three vectors of four and
    // one left over.
    constexpr int length = 13;
    const auto gain = 1.7f;
    for (const auto stereo : { true, false })
    {
        std::vector<float> left (length), right (length), peaks (length);
        for (int i = 0; i < length; ++i)
        {
            // Left falls from 0.6 in magnitude to 0 at sample 6 and rises again, while right grows
            // steadily from 0. Left is therefore larger before sample 4 and right from 5 to 11, so
            // both outcomes of the link occur.
            left[(size_t) i] = 0.1f * (float) (i - 6);
            right[(size_t) i] = -0.05f * (float) i;
        }
        const auto originalLeft = left, originalRight = right;
        const auto largest = EnvelopeDetector::gainAndLinkedPeaks (left.data(), stereo ? right.data() : nullptr, length,
                                                                   gain, peaks.data());
        auto expectedLargest = 0.0f;
        for (size_t i = 0; i < (size_t) length; ++i)
        {
            ASSERT_EQ (left[i], originalLeft[i] * gain) << i;
            // In mono the right buffer is not passed and must come out unchanged.
            ASSERT_EQ (right[i], stereo ? originalRight[i] * gain : originalRight[i]) << i;
            const auto expected = stereo
                                      ? std::max (std::abs (originalLeft[i] * gain), std::abs (originalRight[i] * gain))
                                      : std::abs (originalLeft[i] * gain);
            ASSERT_EQ (peaks[i], expected) << i;
            expectedLargest = std::max (expectedLargest, expected);
        }
        EXPECT_EQ (largest, expectedLargest);
    }
}

TEST (EnvelopeDetector, linkedPeakIsTheLargerMagnitudeAndBadSamplesCountAsSilence)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float left, right, peak;
    };
    // clang-format off
    const Case cases[] {
        { 0.5f, -0.75f, 0.75f }, { -0.9f, 0.1f, 0.9f }, { -0.0f, 0.0f, 0.0f },
        { nan, 0.25f, 0.25f }, { 0.3f, -nan, 0.3f }, { inf, -0.5f, 0.5f }, { -inf, nan, 0.0f },
        { std::numeric_limits<float>::max(), 1.0f, std::numeric_limits<float>::max() },
    };
    // clang-format on

    // Every case at every position of a chunk whose length is not a multiple of the vector width.
    constexpr int length = 11;
    for (const auto& c : cases)
    {
        for (int position = 0; position < length; ++position)
        {
            std::vector<float> left (length, 0.01f), right (length, -0.02f), peaks (length);
            // Only this position differs from the background of 0.01 and -0.02, whose linked peak
            // is 0.02. That is why the largest peak is never below 0.02, even where the case
            // itself gives 0.
            left[(size_t) position] = c.left;
            right[(size_t) position] = c.right;
            const auto largest =
                EnvelopeDetector::gainAndLinkedPeaks (left.data(), right.data(), length, 1.0f, peaks.data());
            ASSERT_EQ (peaks[(size_t) position], c.peak) << c.left << ", " << c.right << " at " << position;
            ASSERT_EQ (largest, std::max (c.peak, 0.02f)) << c.left << ", " << c.right << " at " << position;
            // Needed besides the equality above, because -0.0f compares equal to 0.0f; the case of
            // -0.0f and 0.0f has to give a positive zero.
            ASSERT_FALSE (std::signbit (peaks[(size_t) position]));
        }
    }
}
} // namespace
