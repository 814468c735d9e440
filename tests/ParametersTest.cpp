#include "FiniteParameters.h"
#include "Parameters.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

namespace
{
struct FloatParamSpec
{
    const char* id;
    const char* name;
    float start, end, step, skew, defaultValue;
    const char* label;
    const char* defaultText;
};

const FloatParamSpec floatParams[] {
    { "input", "Input", 0.0f, 40.0f, 0.1f, 1.0f, 0.0f, "dB", "0.0" },
    { "attack", "Attack", 0.02f, 1.0f, 0.001f, 0.4f, 0.2f, "ms", "0.200" },
    { "release", "Release", 10.0f, 1200.0f, 1.0f, 0.3f, 250.0f, "ms", "250" },
    { "output", "Output", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f, "dB", "0.0" },
};

TEST (Parameters, listHoldsFiveInCreationOrderWithDisplayNamesAndVersionHintOne)
{
    VornikAudioProcessor p;
    const auto& list = p.getParameters();
    ASSERT_EQ (list.size(), 5);

    const char* ids[] { "input", "attack", "release", "ratio", "output" };
    const char* names[] { "Input", "Attack", "Release", "Ratio", "Output" };
    for (int i = 0; i < 5; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), ids[i]);
        EXPECT_EQ (ranged->getName (100), names[i]);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parameters, floatParametersHaveTheirRangesDefaultsLabelsAndTexts)
{
    VornikAudioProcessor p;
    for (const auto& expected : floatParams)
    {
        SCOPED_TRACE (expected.id);
        auto* f = dynamic_cast<FloatParameter*> (p.parameters.getParameter (expected.id));
        ASSERT_NE (f, nullptr);
        const auto& range = f->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (f->get(), expected.defaultValue);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()),
                         expected.defaultValue);
        EXPECT_EQ (f->getLabel(), expected.label);
        EXPECT_EQ (f->getCurrentValueAsText(), expected.defaultText);
        EXPECT_FLOAT_EQ (test::rawParam (p, expected.id), expected.defaultValue);
    }
}

TEST (Parameters, ratioIsAChoiceOfFiveModesDefaultingToFourToOne)
{
    VornikAudioProcessor p;
    auto* c = dynamic_cast<ChoiceParameter*> (p.parameters.getParameter ("ratio"));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->choices, juce::StringArray ({ "4:1", "8:1", "12:1", "20:1", "All" }));
    EXPECT_EQ (c->getIndex(), 0);
    EXPECT_EQ (c->getCurrentValueAsText(), "4:1");
    EXPECT_EQ (c->getLabel(), juce::String());
    const juce::AudioProcessorParameter& base = *c;
    EXPECT_EQ (base.getNumSteps(), 5);
    EXPECT_TRUE (base.isDiscrete());
}

struct SnapCase
{
    const char* id;
    float set;
    float expected;
};

class ParameterSnapping : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P (ParameterSnapping, valuesAreClampedAndSnappedToTheStep)
{
    const auto& c = GetParam();
    VornikAudioProcessor p;
    test::setParam (p, c.id, c.set);
    EXPECT_NEAR (test::rawParam (p, c.id), c.expected, 1.0e-5f) << c.id << " set to " << c.set;
}

INSTANTIATE_TEST_SUITE_P (Table, ParameterSnapping,
                          ::testing::Values (SnapCase { "attack", 0.001f, 0.02f }, SnapCase { "attack", 5.0f, 1.0f },
                                             SnapCase { "attack", 0.5004f, 0.5f },
                                             SnapCase { "release", 250.4f, 250.0f },
                                             SnapCase { "release", 5000.0f, 1200.0f },
                                             SnapCase { "output", 25.0f, 20.0f }, SnapCase { "output", -25.0f, -20.0f },
                                             SnapCase { "output", 3.04f, 3.0f }, SnapCase { "input", -3.0f, 0.0f },
                                             SnapCase { "input", 12.46f, 12.5f }, SnapCase { "ratio", 2.4f, 2.0f },
                                             SnapCase { "ratio", 9.0f, 4.0f }, SnapCase { "ratio", -1.0f, 0.0f }));

TEST (Parameters, ratioRawValueIsAlwaysAWholeIndex)
{
    VornikAudioProcessor p;
    auto& ratio = test::param (p, "ratio");
    for (int i = 0; i <= 100; ++i)
    {
        ratio.setValueNotifyingHost ((float) i / 100.0f);
        const auto raw = test::rawParam (p, "ratio");
        EXPECT_EQ (raw, std::round (raw));
        EXPECT_GE (raw, 0.0f);
        EXPECT_LE (raw, 4.0f);
        EXPECT_EQ (raw, std::round ((float) i / 100.0f * 4.0f)) << "position " << i;
    }
    ratio.setValueNotifyingHost (1.0f);
    EXPECT_EQ (test::rawParam (p, "ratio"), 4.0f);
    EXPECT_EQ (ratio.getCurrentValueAsText(), "All");
}

TEST (Parameters, skewGivesMoreTravelToShortTimes)
{
    VornikAudioProcessor p;
    EXPECT_NEAR (test::param (p, "attack").convertFrom0to1 (0.5f), 0.193f, 0.001f);
    EXPECT_NEAR (test::param (p, "release").convertFrom0to1 (0.5f), 128.0f, 1.0f);
    EXPECT_NEAR (test::param (p, "input").convertFrom0to1 (0.5f), 20.0f, 1.0e-4f);
    EXPECT_NEAR (test::param (p, "output").convertFrom0to1 (0.25f), -10.0f, 1.0e-4f);
}

struct TextCase
{
    const char* id;
    const char* text;
    float expected;
};

class ParameterTextEntry : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ParameterTextEntry, typedTextsAreReadAsNumbersOrChoiceNames)
{
    const auto& c = GetParam();
    VornikAudioProcessor p;
    auto& parameter = test::param (p, c.id);
    const auto normalised = parameter.getValueForText (c.text);
    EXPECT_NEAR (parameter.convertFrom0to1 (normalised), c.expected, 1.0e-4f) << c.id << " '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P (Table, ParameterTextEntry,
                          ::testing::Values (TextCase { "input", "12.5", 12.5f }, TextCase { "output", "-6.3", -6.3f },
                                             TextCase { "attack", "0.75", 0.75f },
                                             TextCase { "release", "800", 800.0f }, TextCase { "ratio", "12:1", 2.0f },
                                             TextCase { "ratio", "All", 4.0f }, TextCase { "ratio", "20:1", 3.0f }));

TEST (Parameters, valueTextsUseTheStepsDecimals)
{
    VornikAudioProcessor p;
    EXPECT_EQ (test::param (p, "input").getText (test::param (p, "input").convertTo0to1 (12.5f), 100), "12.5");
    EXPECT_EQ (test::param (p, "attack").getText (test::param (p, "attack").convertTo0to1 (0.05f), 100), "0.050");
    EXPECT_EQ (test::param (p, "release").getText (test::param (p, "release").convertTo0to1 (1200.0f), 100), "1200");
    EXPECT_EQ (test::param (p, "output").getText (test::param (p, "output").convertTo0to1 (-20.0f), 100), "-20.0");
    EXPECT_EQ (test::param (p, "ratio").getText (0.5f, 100), "12:1");
}
} // namespace

//==============================================================================
// Values set on the audio thread (a host's events): the signal path uses them from the next
// block; the tree and the processor's listeners hear of them only when they are published.
namespace
{
struct ChangeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};
} // namespace

TEST (AudioThreadParameters, takeEffectAtOnceAndReachTheTreeWhenPublished)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (48000.0, 64);
    ChangeCounter counter;
    p->addListener (&counter);

    auto& input = test::param (*p, "input");
    const auto index = input.getParameterIndex();
    ASSERT_TRUE (p->setParameterOnAudioThread (index, input.convertTo0to1 (30.0f)));
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValue()), 30.0f);
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 0.0f) << "the tree learnt of it on the audio thread";
    EXPECT_EQ (counter.changes, 0);

    // The next block already ramps to the new input gain (over 20 ms): a quiet signal comes out
    // at well over twice its level by the block's end (unity would leave it at 0.001).
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.001f);
    test::process (*p, buffer);
    EXPECT_GT (std::abs (buffer.getSample (0, 63)), 0.002f);

    p->publishAudioThreadChanges();
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 30.0f);
    EXPECT_EQ (counter.changes, 1);
    p->publishAudioThreadChanges();
    EXPECT_EQ (counter.changes, 1) << "published twice";

    EXPECT_FALSE (p->setParameterOnAudioThread (-1, 0.5f));
    EXPECT_FALSE (p->setParameterOnAudioThread (5, 0.5f));
    EXPECT_FALSE (p->setParameterOnAudioThread (index, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 30.0f);
    p->removeListener (&counter);
}

// The plain-value door (CLAP and LV2 hosts) takes the same checks and the same publishing.
TEST (AudioThreadParameters, plainValuesTakeEffectAndArePublishedAsNormalisedOnes)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (48000.0, 64);
    auto& input = test::param (*p, "input");
    const auto index = input.getParameterIndex();

    ASSERT_TRUE (p->setPlainValueOnAudioThread (index, 12.3f));
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValue()), 12.3f);
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 0.0f);
    p->publishAudioThreadChanges();
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 12.3f);

    EXPECT_FALSE (p->setPlainValueOnAudioThread (-1, 1.0f));
    EXPECT_FALSE (p->setPlainValueOnAudioThread (5, 1.0f));
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_FALSE (p->setPlainValueOnAudioThread (index, bad));
    p->publishAudioThreadChanges();
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 12.3f);

    // A value off the steps snaps as the host's normalised value would.
    ASSERT_TRUE (p->setPlainValueOnAudioThread (index, 7.04f));
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValue()), 7.0f);
}

namespace
{
/** The input gain the signal path uses now: a small steady level through a fresh block, once the
    gain ramp has settled, compared with the level that went in (no compression at this level). */
float inputGainDbInUse (VornikAudioProcessor& p)
{
    constexpr int settle = 4096; // the input ramp takes 20 ms (960 samples at 48 kHz)
    juce::AudioBuffer<float> buffer (2, settle);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < settle; ++i)
            buffer.setSample (c, i, 1.0e-4f);
    test::process (p, buffer);
    return juce::Decibels::gainToDecibels (buffer.getSample (0, settle - 1) / 1.0e-4f);
}
} // namespace

// Values set on the audio thread and values set elsewhere (the editor, a host's UI thread) reach
// the signal path by different records; a block after both must have every one of them.
TEST (AudioThreadParameters, valuesSetOnTheAudioThreadAndElsewhereAllReachTheNextBlock)
{
    struct Case
    {
        bool inputOnAudioThread, outputOnAudioThread;
    };
    for (const auto c : { Case { true, false }, Case { false, true }, Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (std::to_string (c.inputOnAudioThread) + std::to_string (c.outputOnAudioThread));
        auto p = test::makeProcessor();
        p->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> first (2, 64);
        first.clear();
        test::process (*p, first); // the first block reads every parameter

        const auto set = [&] (const char* id, float value, bool onAudioThread) {
            auto& parameter = test::param (*p, id);
            if (onAudioThread)
                ASSERT_TRUE (
                    p->setParameterOnAudioThread (parameter.getParameterIndex(), parameter.convertTo0to1 (value)));
            else
                parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        };
        set ("input", 10.0f, c.inputOnAudioThread);
        set ("output", -4.0f, c.outputOnAudioThread);
        EXPECT_NEAR (inputGainDbInUse (*p), 6.0f, 0.01f) << "input +10 dB and output -4 dB";
    }
}

// A load that names the value the tree last heard of still replaces what the audio thread set
// since (an offline host reusing an instance loads between renders with automation in them).
TEST (AudioThreadParameters, aRestoreReplacesAnAudioThreadValueEvenWhenItLoadsTheTreesOldOne)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (48000.0, 64);
    juce::MemoryBlock saved;
    p->getStateInformation (saved); // Input 0 dB, as the tree has it

    auto& input = test::param (*p, "input");
    ASSERT_TRUE (p->setParameterOnAudioThread (input.getParameterIndex(), input.convertTo0to1 (30.0f)));
    ASSERT_TRUE (p->restoreState (saved.getData(), (int) saved.getSize()));
    p->publishAudioThreadChanges();

    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValue()), 0.0f);
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 0.0f);
    EXPECT_NEAR (inputGainDbInUse (*p), 0.0f, 0.01f) << "the signal path kept the audio thread's value";
    juce::MemoryBlock again;
    p->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

// Listeners told of a published value may move the parameter on and back (as automation on the
// audio thread may meanwhile): the tree and the signal path still end at the same, last value.
TEST (AudioThreadParameters, aValueChangedAndChangedBackDuringPublishingIsStillPublished)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (48000.0, 64);
    auto& input = test::param (*p, "input");
    const auto index = input.getParameterIndex();
    const auto set = [&] (float dB) { p->setParameterOnAudioThread (index, input.convertTo0to1 (dB)); };
    bool armed = false;

    // JUCE tells a parameter's listeners newest first, then the processor's listeners: this one
    // moves the value to b before the tree reads it, and the processor listener moves it back to a.
    struct OnValue final : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> call;
        void parameterValueChanged (int, float) override { call(); }
        void parameterGestureChanged (int, bool) override {}
    } toB;
    struct OnProcessorValue final : juce::AudioProcessorListener
    {
        std::function<void()> call;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { call(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } backToA;
    toB.call = [&] {
        if (armed)
            set (20.0f);
    };
    backToA.call = [&] {
        if (std::exchange (armed, false))
            set (10.0f);
    };
    input.addListener (&toB);
    p->addListener (&backToA);

    set (10.0f); // a
    armed = true;
    p->publishAudioThreadChanges();
    p->publishAudioThreadChanges();
    input.removeListener (&toB);
    p->removeListener (&backToA);

    ASSERT_FALSE (armed);
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValue()), 10.0f);
    EXPECT_FLOAT_EQ (test::rawParam (*p, "input"), 10.0f) << "the tree was left at the value in between";
    EXPECT_NEAR (inputGainDbInUse (*p), 10.0f, 0.01f);
}

namespace
{
float settingOf (const Compressor::Settings& s, std::string_view id)
{
    if (id == "input")
        return s.inputDb;
    if (id == "attack")
        return s.attackMs;
    if (id == "release")
        return s.releaseMs;
    if (id == "output")
        return s.outputDb;
    return s.mode.ratio * 100.0f + s.mode.thresholdDb; // ratio: the mode, as one number
}
} // namespace

// The audio thread reads again only what moved, so every path that moves one parameter must
// leave the others' settings as they were, and a look with nothing moved must change nothing.
TEST (AudioThreadParameters, eachMovedParameterReachesTheSettingsAndNothingElseChanges)
{
    auto p = test::makeProcessor();
    Parameters::AudioThreadView view (p->parameters); // the parameters now report to this view
    EXPECT_TRUE (view.update()) << "the first look reads everything";
    EXPECT_FALSE (view.update());

    struct Move
    {
        const char* id;
        float value;
        bool onAudioThread;
    };
    // clang-format off
    const Move moves[] { { "input", 12.5f, false }, { "attack", 0.9f, true }, { "release", 700.0f, false },
                         { "ratio", 4.0f, true }, { "output", -6.0f, true }, { "input", 3.0f, true },
                         { "ratio", 1.0f, false } };
    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.id);
        const auto before = view.settings();
        auto& parameter = test::param (*p, move.id);
        if (move.onAudioThread)
        {
            // As the processor sets a value on the audio thread: stored, and marked on its view.
            ASSERT_TRUE (dynamic_cast<FiniteParameter&> (parameter).setValueUnreported (parameter.convertTo0to1 (move.value)));
            view.markSetOnAudioThread (parameter.getParameterIndex());
        }
        // clang-format on
        else
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (move.value));

        ASSERT_TRUE (view.update());
        const auto after = view.settings();
        for (const auto* id : Parameters::creationOrder)
        {
            if (std::string_view (id) == move.id)
                EXPECT_NE (settingOf (after, id), settingOf (before, id)) << id;
            else
                EXPECT_EQ (settingOf (after, id), settingOf (before, id)) << id;
        }
        EXPECT_FALSE (view.update()) << "nothing moved since";
    }
    EXPECT_EQ (view.settings().inputDb, 3.0f);
    EXPECT_EQ (view.settings().mode.ratio, Parameters::ratioChoices[1].mode.ratio);

    // Two moved between looks: one look reads both.
    test::setParam (*p, "attack", 0.1f);
    test::setParam (*p, "output", 4.0f);
    ASSERT_TRUE (view.update());
    EXPECT_FLOAT_EQ (view.settings().attackMs, 0.1f);
    EXPECT_FLOAT_EQ (view.settings().outputDb, 4.0f);
}

// A value stored while the audio thread takes the changes is read by that look or the next,
// never lost: after each burst of writes, one more look ends at the burst's last value.
TEST (AudioThreadParametersConcurrency, aValueStoredWhileTheAudioThreadLooksIsNeverLost)
{
    auto p = test::makeProcessor();
    Parameters::AudioThreadView view (p->parameters);
    auto& input = test::param (*p, "input");
    auto& output = test::param (*p, "output");

    // Never the bursts' last values in between, so a lost last write cannot pass for it.
    constexpr int rounds = 3000;
    const auto lastOf = [] (int round) { return 0.1f * (float) (round % 190 + 1); };
    std::atomic<int> started { -1 }, finished { -1 };
    std::thread writer ([&] {
        for (int round = 0; round < rounds; ++round)
        {
            while (started.load() != round)
                std::this_thread::yield();
            for (int i = 0; i < 32; ++i)
            {
                input.setValue (input.convertTo0to1 (20.0f + (float) ((round + i) % 200) * 0.1f));
                output.setValue (output.convertTo0to1 ((float) ((round + i) % 200) * 0.1f));
            }
            input.setValue (input.convertTo0to1 (lastOf (round)));
            output.setValue (output.convertTo0to1 (-lastOf (round)));
            finished = round;
        }
    });

    int lost = 0;
    for (int round = 0; round < rounds; ++round)
    {
        started = round;
        while (finished.load() != round)
            view.update();
        view.update();
        if (std::abs (view.settings().inputDb - lastOf (round)) > 1.0e-3f
            || std::abs (view.settings().outputDb + lastOf (round)) > 1.0e-3f)
            ++lost;
    }
    writer.join();
    EXPECT_EQ (lost, 0) << "rounds whose last values never reached the settings";
}
