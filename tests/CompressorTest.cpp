// The DSP core on its own: its ramp against JUCE's, and the core driven directly against the
// processor that wraps it.

#include "Compressor.h"
#include "ReferenceCompressor.h"
#include "TestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The ramp must be juce::SmoothedValue<float, Linear>, float for float: the gains of every saved
// project's automation ramp exactly as before it was written.
TEST (LinearRamp, givesTheVeryFloatsOfJucesLinearSmoothedValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Step
    {
        double rate;
        float target;
        int samples;
    };
    // clang-format off
    const std::vector<Step> steps {
        { 0.0, 0.5f, 3 },                                    // before any reset: jumps
        { 44100.0, 1.99526f, 100 }, { 0.0, 0.25f, 2000 },    // a ramp, then a new one mid-way
        { 0.0, 0.25f + 1.0e-8f, 10 },                        // within a float epsilon: no new ramp
        { 0.0, 0.2500001f, 10 },                             // just beyond it: a new ramp
        { 48000.0, 3.0f, 5 }, { 0.0, 1.0e-39f, 1000 },       // a reset mid-ramp; a denormal target
        { 0.0, 0.0f, 961 }, { 96000.0, 0.7f, 1921 },
        { 0.0, inf, 4 }, { 0.0, inf, 4 }, { 0.0, 2.0f, 30 }, // infinity only matches itself
        { 1.0, 5.0f, 4 },                                    // a ramp shorter than a sample: jumps
    };
    // clang-format on
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> theirs (1.0f);
    LinearRamp ours (1.0f);
    for (size_t s = 0; s < steps.size(); ++s)
    {
        if (steps[s].rate > 0.0)
        {
            theirs.reset (steps[s].rate, 0.02);
            ours.reset (steps[s].rate, 0.02);
        }
        theirs.setTargetValue (steps[s].target);
        ours.setTargetValue (steps[s].target);
        ASSERT_EQ (ours.isRamping(), theirs.isSmoothing()) << "step " << s;
        for (int i = 0; i < steps[s].samples; ++i)
        {
            const auto a = ours.getNextValue(), b = theirs.getNextValue();
            ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b)))
                << "step " << s << " sample " << i << ": " << a << " vs " << b;
        }
        ASSERT_EQ (ours.getTargetValue(), theirs.getTargetValue()) << "step " << s;
    }
}

// The core driven directly gives the processor's very floats, so benchmarks and tools that use
// it measure and hear what ships.
TEST (Compressor, drivenDirectlyGivesTheProcessorsOutput)
{
    const Compressor::Settings settings { 14.0f, 0.05f, 90.0f, Parameters::ratioChoices[2].mode, -3.0f };
    auto p = test::makeProcessor();
    test::setParam (*p, "input", settings.inputDb);
    test::setParam (*p, "attack", settings.attackMs);
    test::setParam (*p, "release", settings.releaseMs);
    test::setParam (*p, "ratio", 2.0f);
    test::setParam (*p, "output", settings.outputDb);
    p->prepareToPlay (48000.0, 333);

    Compressor core (settings);
    core.setSettings (settings);
    core.prepare (48000.0);

    for (int block = 0; block < 30; ++block)
    {
        const auto signal = test::noise (333, 1.0f, (unsigned) block + 1);
        juce::AudioBuffer<float> buffer (2, 333);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal.data(), 333);
        std::vector<float> left (signal), right (signal);

        test::process (*p, buffer);
        core.setSettings (settings);
        const auto reduction = core.process (left.data(), right.data(), 333);

        EXPECT_EQ (reduction, p->publishedGainReduction.load()) << "block " << block;
        for (int i = 0; i < 333; ++i)
            ASSERT_EQ (left[(size_t) i], buffer.getSample (0, i)) << "block " << block << " sample " << i;
    }
}

// The settings it is made with are the ones it runs at, gains included, before any prepare or
// later settings; and settings given again unchanged change nothing.
TEST (Compressor, runsAtTheSettingsItWasMadeWith)
{
    const Compressor::Settings settings { 12.0f, 0.2f, 250.0f, Parameters::ratioChoices[0].mode, -6.0f };
    Compressor made (settings), prepared (settings);
    prepared.prepare (44100.0);

    for (int block = 0; block < 3; ++block)
    {
        auto a = test::noise (256, 0.001f, (unsigned) block + 5), b = a;
        const auto expected = a[10] * reference::exp10Float (12.0f * 0.05f) * reference::exp10Float (-6.0f * 0.05f);
        EXPECT_EQ (made.process (a.data(), nullptr, 256), prepared.process (b.data(), nullptr, 256));
        EXPECT_EQ (a, b) << "block " << block;
        EXPECT_FLOAT_EQ (a[10], expected);
        made.setSettings (settings);
        prepared.setSettings (settings);
    }
}

// The block size the host picks changes nothing: the output is the same floats whether samples
// go through the whole path in the recursion's loop (whole vectors while the gains hold) or
// through the chunked path (ramps, silence, what the loop leaves, and blocks of 3, shorter than
// any vector, which never take the loop). Material: loud and quiet passages, digital silence,
// settings changing (gains ramping, the mode switching) at the same sample positions, stereo and
// mono.
TEST (Compressor, everyBlockSizeGivesTheSameFloats)
{
    constexpr int period = 8704; // the settings change at each multiple: blocks end there (as hosts split them)
    const auto mode = [] (int i) { return Parameters::ratioChoices[(size_t) i].mode; };
    // Releases short enough for the envelope to fall through the knee within a passage.
    const Compressor::Settings settings[] { { 12.0f, 0.2f, 30.0f, mode (0), -6.0f },
                                            { 0.0f, 0.05f, 10.0f, mode (4), 0.0f },
                                            { 30.0f, 0.8f, 120.0f, mode (2), 3.0f } };
    const auto total = period * (int) std::size (settings);

    std::vector<float> left = test::noise (total, 1.0f, 21), right = test::noise (total, 0.5f, 22);
    for (int i = 0; i < total; ++i)
    {
        const auto passage = (i / 2500) % 4; // loud, quiet, silent, loud and falling
        const auto level =
            passage == 0 ? 1.0f : (passage == 1 ? 0.01f : (passage == 2 ? 0.0f : 1.0f - (float) (i % 2500) / 2500.0f));
        left[(size_t) i] *= level;
        right[(size_t) i] *= level;
    }

    for (const auto channels : { 2, 1 })
    {
        std::vector<float> expectedL, expectedR;
        auto expectedMax = 0.0f;
        for (const int blockSize : { 3, 32, 64, 100, 512, 1088, 4352 })
        {
            auto l = left, r = right;
            Compressor compressor (settings[0]);
            compressor.prepare (44100.0);
            auto largest = 0.0f;
            for (int start = 0, n = 0; start < total; start += n)
            {
                if (start % period == 0)
                    compressor.setSettings (settings[start / period]);
                n = std::min (blockSize, period - start % period);
                largest = std::max (
                    largest, compressor.process (l.data() + start, channels == 2 ? r.data() + start : nullptr, n));
            }
            if (blockSize == 3)
            {
                expectedL = l;
                expectedR = r;
                expectedMax = largest;
                continue;
            }
            const auto where = std::to_string (channels) + " channels, block " + std::to_string (blockSize);
            EXPECT_TRUE (test::sameFloat (largest, expectedMax)) << where;
            for (int i = 0; i < total; ++i)
            {
                ASSERT_TRUE (test::sameFloat (l[(size_t) i], expectedL[(size_t) i])) << where << ", left " << i;
                if (channels == 2)
                {
                    ASSERT_TRUE (test::sameFloat (r[(size_t) i], expectedR[(size_t) i])) << where << ", right " << i;
                }
            }
        }
    }
}

// Changes handed to process with the block take effect at their samples: the very floats of the
// block split at each of them with setSettings between the pieces, whether they move the gains
// alone (taken inside the recursion's loop, or inside what it leaves) or a time or the mode
// (which end a piece); with more changes than a piece takes, several at one sample, one out of
// order (acting with the one before), some at or beyond the block's end (acting after it), and
// through silence, one channel and none.
TEST (Compressor, changesTakeEffectAtTheirSamplesAsIfTheBlockWereSplitThere)
{
    const auto mode = [] (int i) { return Parameters::ratioChoices[(size_t) i].mode; };
    const Compressor::Settings start { 12.0f, 0.2f, 30.0f, mode (0), -6.0f };
    const auto gains = [&] (float in, float out) {
        auto s = start;
        s.inputDb = in;
        s.outputDb = out;
        return s;
    };
    const auto attack = [&] (float ms) {
        auto s = start;
        s.attackMs = ms;
        return s;
    };
    const auto ratio = [&] (int r) {
        auto s = start;
        s.mode = mode (r);
        return s;
    };

    using Changes = std::vector<Compressor::Change>;
    const auto every = [&] (int from, int step, int until) {
        Changes changes;
        for (int at = from, k = 0; at < until; at += step, ++k)
            changes.push_back ({ at, gains (12.0f + (float) (k % 3), -6.0f + (float) (k % 2)) });
        return changes;
    };
    struct Case
    {
        const char* name;
        int blockSize;
        Changes changes;
    };
    // clang-format off
    const Case cases[] {
        { "the input every 32 samples", 512, every (0, 32, 512) },
        { "both gains inside vectors", 512, { { 3, gains (14.0f, -6.0f) }, { 45, gains (14.0f, -3.0f) }, { 200, gains (9.0f, 0.0f) } } },
        { "gains where the loop leaves off", 100, { { 0, gains (20.0f, -6.0f) }, { 97, gains (10.0f, -2.0f) }, { 99, gains (11.0f, -2.0f) } } },
        { "gains in a block no vector fills", 20, { { 5, gains (18.0f, -6.0f) }, { 17, gains (12.0f, 1.0f) } } },
        { "a time and the mode between gains", 512,
          { { 10, gains (15.0f, -6.0f) }, { 64, attack (0.05f) }, { 100, gains (10.0f, -6.0f) }, { 300, ratio (4) } } },
        { "more than a piece takes", 512, every (1, 3, 512) },
        { "several at one sample", 256, { { 40, gains (16.0f, -6.0f) }, { 40, gains (16.0f, -4.0f) }, { 40, attack (0.6f) } } },
        { "one out of order", 256, { { 100, gains (16.0f, -6.0f) }, { 50, gains (8.0f, -6.0f) }, { 120, gains (12.0f, 0.0f) } } },
        { "at and beyond the end", 128, { { 64, gains (16.0f, -6.0f) }, { 128, attack (0.5f) }, { 500, gains (0.0f, 0.0f) } } },
    };
    // clang-format on

    for (const auto& c : cases)
        for (const auto channels : { 2, 1, 0 })
            for (const auto silent : { false, true })
            {
                const auto where =
                    std::string (c.name) + ", " + std::to_string (channels) + " channels" + (silent ? ", silence" : "");
                constexpr int blocks = 6;
                const auto total = c.blockSize * blocks;
                auto left = test::noise (total, silent ? 0.0f : 1.0f, 31),
                     right = test::noise (total, silent ? 0.0f : 0.5f, 32);
                auto splitLeft = left, splitRight = right;

                Compressor taking (start), split (start);
                taking.prepare (44100.0);
                split.prepare (44100.0);
                for (int b = 0; b < blocks; ++b)
                {
                    const auto at = [&] (std::vector<float>& x) {
                        return channels >= 1 ? x.data() + b * c.blockSize : nullptr;
                    };
                    const auto atRight = [&] (std::vector<float>& x) {
                        return channels == 2 ? x.data() + b * c.blockSize : nullptr;
                    };
                    const auto largest = taking.process (at (left), atRight (right), c.blockSize, c.changes.data(),
                                                         (int) c.changes.size());

                    // The same block split at each change's sample (never before the one before).
                    auto largestSplit = 0.0f;
                    int done = 0, due = 0;
                    for (const auto& change : c.changes)
                    {
                        due = std::min (std::max (due, change.at), c.blockSize);
                        if (due > done)
                        {
                            largestSplit =
                                std::max (largestSplit,
                                          split.process (at (splitLeft) ? at (splitLeft) + done : nullptr,
                                                         atRight (splitRight) ? atRight (splitRight) + done : nullptr,
                                                         due - done));
                            done = due;
                        }
                        split.setSettings (change.settings);
                    }
                    if (done < c.blockSize)
                        largestSplit = std::max (
                            largestSplit, split.process (at (splitLeft) ? at (splitLeft) + done : nullptr,
                                                         atRight (splitRight) ? atRight (splitRight) + done : nullptr,
                                                         c.blockSize - done));
                    EXPECT_TRUE (test::sameFloat (largest, largestSplit)) << where << ", block " << b;
                    // Back to the start for the next block, both alike.
                    taking.setSettings (start);
                    split.setSettings (start);
                }
                for (int i = 0; i < total; ++i)
                {
                    ASSERT_TRUE (test::sameFloat (left[(size_t) i], splitLeft[(size_t) i])) << where << ", left " << i;
                    ASSERT_TRUE (test::sameFloat (right[(size_t) i], splitRight[(size_t) i]))
                        << where << ", right " << i;
                }
            }
}

// reset starts afresh at the same rate: the output equals a newly prepared core's.
TEST (Compressor, resetForgetsTheEnvelopeAndSnapsTheGains)
{
    const Compressor::Settings quiet { 0.0f, 0.2f, 1200.0f, Parameters::ratioChoices[0].mode, 0.0f };
    const Compressor::Settings loud { 30.0f, 0.2f, 1200.0f, Parameters::ratioChoices[0].mode, 6.0f };

    Compressor used (quiet), fresh (loud);
    used.prepare (44100.0);
    used.setSettings (loud);
    auto burst = test::noise (512, 1.0f, 3);
    EXPECT_GT (used.process (burst.data(), nullptr, 512), 10.0f);

    used.reset();
    fresh.setSettings (loud);
    fresh.prepare (44100.0);
    auto a = test::noise (512, 0.01f, 4), b = a;
    EXPECT_EQ (used.process (a.data(), nullptr, 512), fresh.process (b.data(), nullptr, 512));
    EXPECT_EQ (a, b);
}

// A gain looked up is the computed float, for any table it is given: a step, a value beside one,
// outside the table, not finite; and a table that is no even ascending run must cost nothing but
// lookups that miss.
TEST (DecibelGains, aGainLookedUpIsTheComputedFloat)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto stepsFrom = [] (float start, float end, float step) {
        std::vector<float> steps;
        for (int k = 0; start + step * (float) k <= end; ++k)
            steps.push_back (start + step * (float) k);
        return steps;
    };
    // clang-format off
    const std::vector<std::vector<float>> tables {
        stepsFrom (0.0f, 40.0f, 0.1f), stepsFrom (-20.0f, 20.0f, 0.1f), stepsFrom (-120.0f, -90.0f, 0.5f),
        {}, { 1.0f }, { 3.0f, 2.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 0.0f, nan, 2.0f }, { -inf, 0.0f }, { 0.0f, inf },
        { -3.0e38f, 3.0e38f }, { 0.0f, 1.0e-38f }, { 0.0f, 0.5f, 3.0f, 3.5f },
    };
    // clang-format on
    for (std::size_t t = 0; t < tables.size(); ++t)
    {
        const DecibelGains gains (tables[t]);
        std::vector<float> probes { 0.0f,     -0.0f, -100.0f, std::nextafter (-100.0f, 0.0f),
                                    -1000.0f, 40.0f, 20.05f,  nan,
                                    inf,      -inf,  3.0e38f, -3.0e38f,
                                    1.0e-38f };
        for (const auto db : tables[t])
            probes.insert (probes.end(), { db, std::nextafter (db, -inf), std::nextafter (db, inf), db + 0.05f });

        for (const auto db : probes)
            EXPECT_TRUE (test::sameFloat (gains (db), DecibelGains::compute (db)))
                << "table " << t << ", " << db << " dB";
    }
    EXPECT_EQ (DecibelGains::compute (-100.0f), 0.0f);
    EXPECT_EQ (DecibelGains::compute (20.0f), reference::exp10Float (1.0f));
}
} // namespace
