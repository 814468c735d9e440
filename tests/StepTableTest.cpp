// Mapping a normalised value through a table of the range's steps must give the range's own float
// for every value, also where rounding puts a value on either side of a step's edge; and so must
// normalising a plain value, on a step or beside one.

#include "FiniteParameters.h"
#include "PluginProcessor.h"
#include "StepTable.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace
{
using test::bitsOf;
using test::sameFloat;

/** Normalised values to try a mapping of `steps` values with: a run of neighbouring floats across
    every edge between two steps (the edges are where a float's rounding decides), the ends and
    what lies beyond them, and random values. */
std::vector<float> probesFor (std::size_t steps)
{
    std::vector<float> probes { 0.0f,
                                -0.0f,
                                1.0f,
                                std::nextafter (1.0f, 2.0f),
                                1.5f,
                                1.0e30f,
                                -1.0e-30f,
                                -1.0f,
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::min() };
    for (std::size_t k = 1; k < steps; ++k)
    {
        auto v = ((float) k - 0.5f) / (float) (steps - 1);
        for (int i = 0; i < 64; ++i)
            v = std::nextafter (v, 0.0f);
        for (int i = 0; i < 128; ++i, v = std::nextafter (v, 1.0f))
            probes.push_back (v);
    }
    std::mt19937 random (7);
    std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
        probes.push_back (anywhere (random));
    return probes;
}

/** Plain values to normalise: every step, the floats either side of it and half-way to the next,
    and values beyond the ends and not finite. */
std::vector<float> plainProbesFor (const std::vector<float>& steps, float start, float end)
{
    const auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> probes {
        start, end,   start - 1.0f, end + 1.0f, -inf, inf, std::numeric_limits<float>::quiet_NaN(),
        0.0f,  -0.0f, 3.0e38f,      -3.0e38f
    };
    for (std::size_t k = 0; k < steps.size(); ++k)
    {
        probes.insert (probes.end(), { steps[k], std::nextafter (steps[k], -inf), std::nextafter (steps[k], inf) });
        if (k + 1 < steps.size())
            probes.push_back (0.5f * (steps[k] + steps[k + 1]));
    }
    return probes;
}

struct RangeCase
{
    const char* what;
    float start, end, interval, skew;
    std::size_t expectedSteps; // 0: too many for a table
};

class StepTableRanges : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P (StepTableRanges, mapsEveryValueToTheRangesOwnFloat)
{
    const auto& c = GetParam();
    const juce::NormalisableRange<float> range (c.start, c.end, c.interval, c.skew);
    // As juce::RangedAudioParameter maps a normalised value, and a value back.
    const auto mapping = [&range] (float v) {
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
    };
    const auto unmapping = [&range] (float v) { return range.convertTo0to1 (range.snapToLegalValue (v)); };
    const StepTable table (mapping, unmapping);
    EXPECT_EQ (table.steps().size(), c.expectedSteps) << c.what;

    // The audio thread maps with denormals flushed; the table was built without.
    for (const auto flushing : { false, true })
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushing)
            noDenormals.emplace();

        int wrong = 0;
        for (const auto v : probesFor (std::max<std::size_t> (c.expectedSteps, 2)))
            if (bitsOf (table.map (v, mapping)) != bitsOf (mapping (v)) && ++wrong <= 5)
                ADD_FAILURE() << c.what << ": " << v << " maps to " << table.map (v, mapping) << ", the range to "
                              << mapping (v) << (flushing ? " (flushing denormals)" : "");
        EXPECT_EQ (wrong, 0) << c.what;

        wrong = 0;
        for (const auto v : plainProbesFor (table.steps(), c.start, c.end))
            if (! sameFloat (table.normalise (v, unmapping), unmapping (v)) && ++wrong <= 5)
                ADD_FAILURE() << c.what << ": " << v << " normalises to " << table.normalise (v, unmapping)
                              << ", the range's " << unmapping (v) << (flushing ? " (flushing denormals)" : "");
        EXPECT_EQ (wrong, 0) << c.what;

        wrong = 0;
        for (const auto v : plainProbesFor (table.steps(), c.start, c.end))
            if (! sameFloat (table.snap (v, unmapping, mapping), mapping (unmapping (v))) && ++wrong <= 5)
                ADD_FAILURE() << c.what << ": " << v << " snaps to " << table.snap (v, unmapping, mapping)
                              << ", the range to " << mapping (unmapping (v))
                              << (flushing ? " (flushing denormals)" : "");
        EXPECT_EQ (wrong, 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, StepTableRanges,
    ::testing::Values (RangeCase { "a gain from 0 dB", 0.0f, 40.0f, 0.1f, 1.0f, 401 },
                       RangeCase { "a gain around 0 dB", -20.0f, 20.0f, 0.1f, 1.0f, 401 },
                       RangeCase { "whole steps", -5.0f, 5.0f, 1.0f, 1.0f, 11 },
                       // The end is no step: the last value is the last step below it, a wider one.
                       RangeCase { "an end off the steps", 0.0f, 1.0f, 0.3f, 1.0f, 4 },
                       RangeCase { "two values", 1.0f, 2.0f, 1.0f, 1.0f, 2 },
                       RangeCase { "more steps than a table holds", 0.0f, 1.0f, 1.0e-4f, 1.0f, 0 },
                       // Steps far from even: most guesses miss and must go to the mapping.
                       RangeCase { "skewed steps", 0.02f, 1.0f, 0.001f, 0.4f, 981 }));

// Through the parameters themselves: every value set, and every plain value normalised, is the
// float JUCE's mapping gives, and the gains (the parameters automation moves most) keep a table
// of their steps, the times (skewed, not evenly spaced) none.
TEST (Parameters, aValueSetIsTheRangesOwnFloatWithOrWithoutATable)
{
    VornikAudioProcessor p;
    // clang-format off
    const std::pair<const char*, std::size_t> expected[] { { "input", 401 }, { "output", 401 }, { "ratio", 5 },
                                                             { "attack", 0 }, { "release", 0 } };
    for (const auto& [id, steps] : expected)
    {
        auto& parameter = dynamic_cast<FiniteParameter&> (test::param (p, id));
        EXPECT_EQ (parameter.evenSteps().size(), steps) << id;

        int wrong = 0;
        for (const auto v : probesFor (std::max<std::size_t> (steps, 400)))
        {
            parameter.setValue (v);
            if (bitsOf (parameter.get()) != bitsOf (parameter.convertFrom0to1 (v)) && ++wrong <= 5)
                ADD_FAILURE() << id << " set to " << v << " holds " << parameter.get() << ", not "
                              << parameter.convertFrom0to1 (v);
        }
        // clang-format on
        EXPECT_EQ (wrong, 0) << id;

        const auto& range = parameter.getNormalisableRange();
        wrong = 0;
        for (const auto v : plainProbesFor (parameter.evenSteps(), range.start, range.end))
            if (! sameFloat (parameter.normalise (v), parameter.convertTo0to1 (v)) && ++wrong <= 5)
                ADD_FAILURE() << id << ": " << v << " normalises to " << parameter.normalise (v) << ", not "
                              << parameter.convertTo0to1 (v);
        EXPECT_EQ (wrong, 0) << id;

        // A plain value stores what its normalised value stores (a non-finite one nothing).
        wrong = 0;
        for (const auto v : plainProbesFor (parameter.evenSteps(), range.start, range.end))
        {
            parameter.setValue (0.5f);
            const auto viaNormalised = parameter.setValueUnreported (parameter.convertTo0to1 (v));
            const auto stored = parameter.get();
            parameter.setValue (0.5f);
            const auto viaPlain = parameter.setPlainUnreported (v);
            if ((viaPlain != viaNormalised || bitsOf (parameter.get()) != bitsOf (stored)) && ++wrong <= 5)
                ADD_FAILURE() << id << ": plain " << v << " stored " << parameter.get() << " (" << viaPlain << "), not "
                              << stored << " (" << viaNormalised << ")";
        }
        EXPECT_EQ (wrong, 0) << id;
    }
}
} // namespace
