/*
 * Checks the processor from the host's side: its fixed answers, program calls, offline mode, bus
 * layouts, and what survives around block processing. Nearly every test builds its own processor,
 * so no state passes from one to the next. The layout tests turn small integer codes into channel
 * sets, build a layout from them and ask the processor for a verdict. The last two tests prepare
 * processors before running audio through them, one comparing two instances sample by sample and
 * the other watching the floating-point mode around a block.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProcessorShell, freshProcessorGivesTheFixedAnswers)
{
    VornikAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vornik");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());
    // With this answer and no override of the double version needed, a host has to deliver float
    // buffers.
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

// A host's offline mode reaches the processor, set again and again as JUCE's VST3 wrapper sets it
// with every block, and back.
TEST (ProcessorShell, theOfflineModeFollowsTheHost)
{
    VornikAudioProcessor p;
    EXPECT_FALSE (p.isNonRealtime());
    // The order holds each mode twice in a row and then switches both ways, so a repeated call
    // must neither toggle the mode nor make it stick.
    for (const auto offline : { true, true, false, false, true, false })
    {
        p.setNonRealtime (offline);
        EXPECT_EQ (p.isNonRealtime(), offline);
    }
}

TEST (ProcessorShell, programCallsChangeNothing)
{
    VornikAudioProcessor p;
    // Only index 0 exists, as the program count is 1; the others check that an index below or
    // above the range is harmless, for the name lookup as well.
    for (const int index : { -1, 0, 1, 7, 1000 })
    {
        p.setCurrentProgram (index);
        p.changeProgramName (index, "Renamed");
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.getProgramName (index), juce::String());
    }
    EXPECT_EQ (p.getProgramName (0), juce::String());
}

TEST (ProcessorShell, defaultLayoutIsStereoInStereoOutNamedInputAndOutput)
{
    VornikAudioProcessor p;
    // These two are assertions because the lines below dereference bus 0 of each direction, which
    // would be null if the bus did not exist.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
}

// Channel sets by a code, so no AudioChannelSet lives in static test data (JUCE's leak detector
// would see its storage outlive the detector at exit): 0 disabled, 1 mono, 2 stereo, 3 LCR,
// 4 quadraphonic, 6 5.1.
juce::AudioChannelSet channelSet (int code)
{
    switch (code)
    {
        case 1: return juce::AudioChannelSet::mono();
        case 2: return juce::AudioChannelSet::stereo();
        case 3: return juce::AudioChannelSet::createLCR();
        case 4: return juce::AudioChannelSet::quadraphonic();
        case 6: return juce::AudioChannelSet::create5point1();
        // Code 0 lands here, and so does any code without a case, such as 5.
        default: return juce::AudioChannelSet::disabled();
    }
}

struct LayoutCase
{
    const char* name;
    int in, out;
    // A bus that is absent differs from one that is present but disabled: with false here no bus
    // is added and the matching code in in or out is ignored.
    bool hasInputBus, hasOutputBus;
    bool accepted;
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayouts, onlyMatchingMonoOrStereoIsAccepted)
{
    const auto& c = GetParam();
    juce::AudioProcessor::BusesLayout layout;
    if (c.hasInputBus)
        layout.inputBuses.add (channelSet (c.in));
    if (c.hasOutputBus)
        layout.outputBuses.add (channelSet (c.out));

    VornikAudioProcessor p;
    // JUCE compares the number of buses with the processor's own before asking its layout rule, so
    // the cases with a missing bus are turned down by their count.
    EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.name;
}

// GoogleTest needs unique names without slashes, dots or spaces. The filter also drops capitals,
// so "5.1/5.1" becomes "5151_7" and "LCR/LCR" just "_8"; the index keeps every name unique and
// non-empty.
std::string layoutCaseName (const ::testing::TestParamInfo<LayoutCase>& testInfo)
{
    return juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString()
           + "_" + std::to_string (testInfo.index);
}

INSTANTIATE_TEST_SUITE_P (AllCases, BusLayouts,
                          ::testing::Values (LayoutCase { "mono/mono", 1, 1, true, true, true },
                                             LayoutCase { "stereo/stereo", 2, 2, true, true, true },
                                             LayoutCase { "mono/stereo", 1, 2, true, true, false },
                                             LayoutCase { "stereo/mono", 2, 1, true, true, false },
                                             LayoutCase { "disabled in/stereo", 0, 2, true, true, false },
                                             LayoutCase { "stereo/disabled out", 2, 0, true, true, false },
                                             LayoutCase { "disabled/disabled", 0, 0, true, true, false },
                                             LayoutCase { "5.1/5.1", 6, 6, true, true, false },
                                             LayoutCase { "LCR/LCR", 3, 3, true, true, false },
                                             LayoutCase { "quad/stereo", 4, 2, true, true, false },
                                             LayoutCase { "no output bus", 2, 2, true, false, false },
                                             LayoutCase { "no input bus", 2, 2, false, true, false }),
                          layoutCaseName);

TEST (ProcessorShell, setBusesLayoutFollowsTheRule)
{
    VornikAudioProcessor p;
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.setBusesLayout (monoToStereo));
    // The refused layout must leave the stereo default in place, not a half-applied mono input.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (p.setBusesLayout (mono));
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
}

// Two instances get identical input and differ only in one release call, so any state that call
// cleared would show as a difference in the output.
TEST (ProcessorShell, releaseResourcesKeepsTheSignalPathState)
{
    auto a = test::makeProcessor();
    auto b = test::makeProcessor();
    a->prepareToPlay (48000.0, 256);
    b->prepareToPlay (48000.0, 256);

    const auto loud = test::noise (256, 1.0f, 7);
    juce::AudioBuffer<float> bufA (2, 256), bufB (2, 256);
    for (int block = 0; block < 3; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // Both buffers are refilled for every block because processing overwrites them with
            // the output.
            bufA.copyFrom (ch, 0, loud.data(), 256);
            bufB.copyFrom (ch, 0, loud.data(), 256);
        }
        // The release comes after block 0 has built up some state, and no new prepareToPlay
        // follows, so block 1 has to carry on from where block 0 ended.
        if (block == 1)
            a->releaseResources();
        test::process (*a, bufA);
        test::process (*b, bufB);
        // Exact equality is fair here since both instances do the same arithmetic; channel 0 is
        // enough to compare because both channels carry the same noise.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (bufA.getSample (0, i), bufB.getSample (0, i)) << "block " << block << " sample " << i;
    }
}

// The signal path flushes denormals while it runs and leaves the host's mode as it was.
TEST (ProcessorShell, processBlockLeavesTheHostsFloatingPointModeAsItFoundIt)
{
    auto p = test::makeProcessor();
    test::setParam (*p, "input", 24.0f);
    p->prepareToPlay (48000.0, 64);
    const auto loud = test::noise (64, 1.0f, 3);
    test::expectTheFloatingPointModeKept ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, loud.data(), 64);
        test::process (*p, buffer);
    });
}
} // namespace
