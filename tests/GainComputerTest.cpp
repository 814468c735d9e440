#include "EnvelopeDetector.h"
#include "FlushDenormals.h"
#include "GainComputerCases.h"
#include "ReferenceCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace
{
using gainCases::envelopeSweep;
using gainCases::modes;

TEST (GainComputer, chunkedEvaluationMatchesTheFloatLibraryFormulas)
{
    const auto envelopes = envelopeSweep();
    std::vector<float> gain (envelopes.size()), reduction (envelopes.size());

    for (const auto kernel : { GainComputer::Kernel::quickest, GainComputer::Kernel::widest, GainComputer::Kernel::avx2,
                               GainComputer::Kernel::baseline })
        for (const auto& mode : modes)
        {
            const auto largest =
                GainComputer::compute (envelopes.data(), envelopes.size(), mode, gain.data(), reduction.data(), kernel);
            EXPECT_EQ (largest, *std::max_element (reduction.begin(), reduction.end()));
            size_t exact = 0;
            for (size_t i = 0; i < envelopes.size(); ++i)
            {
                const auto expectedReduction = GainComputer::reductionFor (envelopes[i], mode);
                const auto expectedGain = reference::exp10Float (expectedReduction * -0.05f);
                ASSERT_NEAR (reduction[i], expectedReduction, 1.0e-5f * std::max (1.0f, expectedReduction))
                    << envelopes[i];
                ASSERT_NEAR (gain[i], expectedGain, std::max (1.0e-9f, 1.0e-6f * expectedGain)) << envelopes[i];
                exact += gain[i] == expectedGain ? 1 : 0;
            }
            // Nearly always the very same floats as the library functions give.
            EXPECT_GT ((double) exact / (double) envelopes.size(), 0.99) << mode.ratio << ":1 at " << mode.thresholdDb;
        }
}

// The single-precision kernel is one algorithm at two widths: a project must not render
// differently on a machine with AVX-512 than on one with AVX2 only. The odd length also sends a
// few values through each kernel's tail.
TEST (GainComputer, everyVectorWidthGivesTheSameFloats)
{
    auto envelopes = envelopeSweep();
    envelopes.resize (envelopes.size() - envelopes.size() % 16 + 13);
    std::vector<float> gainWide (envelopes.size()), reductionWide (envelopes.size());
    std::vector<float> gainAvx2 (envelopes.size()), reductionAvx2 (envelopes.size());

    for (const auto& mode : modes)
    {
        GainComputer::compute (envelopes.data(), envelopes.size(), mode, gainWide.data(), reductionWide.data(),
                               GainComputer::Kernel::widest);
        GainComputer::compute (envelopes.data(), envelopes.size(), mode, gainAvx2.data(), reductionAvx2.data(),
                               GainComputer::Kernel::avx2);
        for (size_t i = 0; i < envelopes.size(); ++i)
        {
            ASSERT_EQ (gainWide[i], gainAvx2[i]) << envelopes[i];
            ASSERT_EQ (reductionWide[i], reductionAvx2[i]) << envelopes[i];
        }
    }
}

// The whole signal path in the recursion's loop is only a quicker way to the same floats: every
// output sample, the envelope and the ramps carried on, and the largest reduction, for every
// kernel, mode and pair of coefficients, stereo and mono, with the gains held and ramping (ramps
// ending inside vectors and running on through them), in pieces of many lengths (whole vectors,
// fewer than one, and a vector and a few), with denormals flushed (as on the audio thread) and
// not. Vectors below the knee skip the gain computer: the output gain alone must give the very
// floats that a gain of 1 does; samples that are not finite must count as silence, as in the
// detector.
TEST (GainComputer, wholePathInOneLoopGivesTheFloatsOfItsStepsApart)
{
    const auto channels = gainCases::kneeCrossingChannels();
    const std::vector<std::size_t> lengths { 256, 64, 100, 13, 8, 333, 1, 512, 3, 16 };
    struct Coefficients
    {
        float attack, release;
    };
    const Coefficients coefficients[] { { 0.10719f, 9.0718e-5f }, { 0.67819f, 1.8896e-5f }, { 0.022418f, 2.2418e-3f } };
    using gainCases::GainMoves;
    const std::pair<GainMoves, const char*> movesAndNames[] { { GainMoves::held, "held" },
                                                              { GainMoves::shortRamps, "short ramps" },
                                                              { GainMoves::longRamps, "long ramps" },
                                                              { GainMoves::targetsInside, "targets inside pieces" } };

    for (const auto flushing : { true, false })
    {
        std::optional<ScopedFlushDenormals> flush;
        if (flushing)
            flush.emplace();
        for (const auto kernel : { GainComputer::Kernel::quickest, GainComputer::Kernel::widest,
                                   GainComputer::Kernel::avx2, GainComputer::Kernel::baseline })
        {
            const auto name = std::string (GainComputer::kernelName (kernel));
            for (std::size_t m = 0; m < std::size (modes); ++m)
                for (const auto& c : coefficients)
                    for (const auto stereo : { true, false })
                        for (const auto& [moves, movesName] : movesAndNames)
                        {
                            const GainComputer::Prepared prepared (modes[m], kernel);
                            const auto where = name + ", mode " + std::to_string (m) + ", attack "
                                               + std::to_string (c.attack) + (stereo ? ", stereo, " : ", mono, ")
                                               + movesName + (flushing ? ", flushing" : "");
                            const auto result =
                                gainCases::runWholePath (prepared, modes[m], channels, stereo, lengths, c.attack,
                                                         c.release, moves, [&] (std::size_t i, const char* what) {
                                                             ADD_FAILURE()
                                                                 << where << ": " << what << " differs at " << i;
                                                         });
                            EXPECT_EQ (result.mismatches, 0u) << where;
                            // The baseline has no such loop; every other kernel must have taken most samples.
                            if (name == "SSE2" || name == "scalar")
                                EXPECT_EQ (result.loopSamples, 0u) << where;
                            else
                                EXPECT_GT (result.loopSamples, channels[0].size() / 2) << where;
                        }
        }
    }
}

TEST (GainComputer, widestKernelsAreTheOnesThisProcessorOffers)
{
#if defined(__x86_64__) && defined(__GNUC__)
    const auto avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    const auto avx512 = avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                        && __builtin_cpu_supports ("avx512vbmi2");
    EXPECT_STREQ (GainComputer::kernelName (GainComputer::Kernel::widest),
                  avx512 ? "AVX-512" : (avx2 ? "AVX2+FMA" : "SSE2"));
    // The signal path's takes 512-bit vectors on AMD's processors alone.
    EXPECT_STREQ (GainComputer::kernelName (GainComputer::Kernel::quickest),
                  avx512 && __builtin_cpu_is ("amd") ? "AVX-512" : (avx2 ? "AVX2+FMA" : "SSE2"));
    EXPECT_STREQ (GainComputer::kernelName (GainComputer::Kernel::avx2), avx2 ? "AVX2+FMA" : "SSE2");
    EXPECT_STREQ (GainComputer::kernelName (GainComputer::Kernel::baseline), "SSE2");
    // The detector's recursion takes the same instruction sets.
    EXPECT_EQ (EnvelopeDetector::widestIsa(),
               avx512 ? EnvelopeDetector::Isa::avx512
                      : (avx2 ? EnvelopeDetector::Isa::avx2 : EnvelopeDetector::Isa::baseline));
#else
    GTEST_SKIP() << "only x86-64 has more than one kernel";
#endif
}

TEST (GainComputer, kneeFloorIsTheLastEnvelopeWithNoReduction)
{
    const float expectedLinear[] { 0.0891251f, 0.0891251f, 0.0891251f, 0.0891251f, 0.0578762f }; // -21 dB, -24.75 dB
    for (size_t m = 0; m < std::size (modes); ++m)
    {
        const auto floor = GainComputer::kneeFloorEnvelope (modes[m]);
        EXPECT_EQ (GainComputer::reductionFor (floor, modes[m]), 0.0f);
        EXPECT_GT (GainComputer::reductionFor (std::nextafter (floor, 2.0f), modes[m]), 0.0f);
        EXPECT_NEAR (floor, expectedLinear[m], 1.0e-6f);
    }
}

TEST (GainComputer, reductionAtThePublishedLevels)
{
    struct Case
    {
        size_t mode;
        float levelDb;
        float expected;
    };
    // clang-format off
    const Case cases[] { { 0, 0.0f, 13.5f }, { 4, 0.0f, 22.8f }, { 3, 0.0f, 17.1f }, { 0, -21.0f, 0.0f },
                         { 0, -20.0f, 0.0625f }, { 0, -15.0f, 2.25f }, { 1, -12.0f, 5.25f }, { 4, -24.0f, 0.178125f } };
    for (const auto& c : cases)
    {
        const auto envelope = std::pow (10.0f, c.levelDb / 20.0f);
        float gain = 0.0f, reduction = 0.0f;
        GainComputer::compute (&envelope, 1, modes[c.mode], &gain, &reduction);
        EXPECT_NEAR (reduction, c.expected, 2.0e-5f) << c.levelDb;
        EXPECT_NEAR (gain, std::pow (10.0f, -c.expected / 20.0f), 1.0e-5f) << c.levelDb;
    }
    // clang-format on
}
} // namespace
