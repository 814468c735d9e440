// The built VST3 on the format's own interfaces, in the smallest host that runs it (the peer
// benchmark's): whatever buffers a host hands over, the output is the processor's own.

#include "Material.h"
#include "RealtimeGuard.h"
#include "Runner.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Hosts pass separate input and output buffers, or process in place, or in place for one
// channel only; the channels may even be crossed (each output buffer is the other channel's
// input). The wrapper may process in the host's outputs only where no copy overwrites another
// channel: the crossed case must still come out right.
TEST (Vst3Process, outputIsTheProcessorsWhateverBuffersTheHostHandsOver)
{
    std::string why;
    auto vst3 = makeVst3Runner (VORNIK_VST3_PATH, why);
    ASSERT_NE (vst3, nullptr) << why;
    auto reference = test::makeProcessor (2);
    test::setParam (*reference, "input", 0.0f); // the defaults, as the runner leaves them
    reference->prepareToPlay (benchRate, largestBlock);

    struct Case
    {
        const char* name;
        std::array<int, 2> outputs; // which of the buffers A, B (the inputs), C, D each output is
    };
    const Case cases[] { { "separate", { 2, 3 } }, { "in place", { 0, 1 } }, { "left in place", { 0, 3 } },
                         { "crossed", { 1, 0 } } };
    const int sizes[] { 512, 1, 37, 256, 64, 3, 500 };

    const auto material = material::make (material::Kind::drums, 2, 48000);
    int offset = 0;
    for (int block = 0; offset + largestBlock <= 48000; ++block)
    {
        const auto& c = cases[(size_t) block % std::size (cases)];
        const auto frames = sizes[(size_t) block % std::size (sizes)];

        std::array<std::vector<float>, 4> buffers;
        for (auto& b : buffers)
            b.assign ((size_t) frames, -7.0f);
        juce::AudioBuffer<float> expected (2, frames);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::memcpy (buffers[(size_t) ch].data(), material[(size_t) ch].data() + offset, sizeof (float) * (size_t) frames);
            expected.copyFrom (ch, 0, material[(size_t) ch].data() + offset, frames);
        }

        const std::array<const float*, 2> in { buffers[0].data(), buffers[1].data() };
        const std::array<float*, 2> out { buffers[(size_t) c.outputs[0]].data(), buffers[(size_t) c.outputs[1]].data() };
        vst3->process (in.data(), out.data(), frames);
        test::process (*reference, expected);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (out[(size_t) ch], expected.getReadPointer (ch), sizeof (float) * (size_t) frames), 0)
                << c.name << ", block " << block << " (" << frames << " frames), channel " << ch;
        offset += frames;
    }
}

// Automation reaches the signal path in the block that carries it, as the same normalised value
// set on the processor itself: the VST3's output under automation is the processor's own.
TEST (Vst3Process, automationReachesTheSignalPathInItsOwnBlock)
{
    std::string why;
    auto vst3 = makeVst3Runner (VORNIK_VST3_PATH, why);
    ASSERT_NE (vst3, nullptr) << why;
    ASSERT_TRUE (vst3->automate (largestBlock));
    auto reference = test::makeProcessor (2);
    test::setParam (*reference, "input", 0.0f);
    reference->prepareToPlay (benchRate, largestBlock);

    const auto material = material::make (material::Kind::drums, 2, 48000);
    std::array<std::vector<float>, 2> out;
    int offset = 0;
    for (int block = 0; block < 64; ++block)
    {
        const auto frames = (int[]) { 32, 1, 64, 17 }[block % 4];
        for (auto& channel : out)
            channel.assign ((size_t) frames, 0.0f);
        const std::array<const float*, 2> in { material[0].data() + offset, material[1].data() + offset };
        const std::array<float*, 2> outputs { out[0].data(), out[1].data() };
        vst3->process (in.data(), outputs.data(), frames);

        // The runner's automation: input 6.1 and 6 dB of its 0 to 40 dB range, by turns.
        test::param (*reference, "input").setValue ((float) (block % 2 == 0 ? 6.1 / 40.0 : 6.0 / 40.0));
        juce::AudioBuffer<float> expected (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, 0, in[(size_t) ch], frames);
        test::process (*reference, expected);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (out[(size_t) ch].data(), expected.getReadPointer (ch), sizeof (float) * (size_t) frames), 0)
                << "block " << block << ", channel " << ch;
        offset += frames;
    }
}

// The wrapper tells the processor's tree of a host's value later, on the message thread; a state
// saved before that has happened must still hold the value the audio thread was given.
TEST (Vst3Process, aStateSavedRightAfterAutomationHoldsTheAutomatedValue)
{
    std::string why;
    auto vst3 = makeVst3Runner (VORNIK_VST3_PATH, why);
    ASSERT_NE (vst3, nullptr) << why;
    ASSERT_TRUE (vst3->automate (largestBlock));

    std::array<std::vector<float>, 2> buffers;
    for (auto& b : buffers)
        b.assign (32, 0.0f);
    const std::array<const float*, 2> in { buffers[0].data(), buffers[1].data() };
    const std::array<float*, 2> out { buffers[0].data(), buffers[1].data() };
    vst3->process (in.data(), out.data(), 32); // input to 6.1 dB

    const auto state = vst3->savedState();
    ASSERT_FALSE (state.empty());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
    ASSERT_NE (xml, nullptr);
    const auto* input = xml->getChildByAttribute ("id", "input");
    ASSERT_NE (input, nullptr) << xml->toString();
    EXPECT_NEAR (input->getDoubleAttribute ("value"), 6.1, 1.0e-5) << xml->toString();
}

// Hosts save projects during playback: states saved while automation runs on the audio thread
// (and the wrapper tells the listeners on its message thread) each hold one of the values the
// host sent, and the state saved after the last block holds the last.
TEST (Vst3Process, statesSavedDuringAutomatedPlaybackHoldValuesTheHostSent)
{
    std::string why;
    auto vst3 = makeVst3Runner (VORNIK_VST3_PATH, why);
    ASSERT_NE (vst3, nullptr) << why;
    ASSERT_TRUE (vst3->automate (largestBlock));

    const auto inputIn = [] (const std::vector<char>& state)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
        const auto* input = xml != nullptr ? xml->getChildByAttribute ("id", "input") : nullptr;
        return input != nullptr ? input->getDoubleAttribute ("value", -1.0) : -1.0;
    };

    std::atomic<bool> playing { true };
    std::thread audio ([&]
    {
        std::array<std::vector<float>, 2> buffers;
        for (auto& b : buffers)
            b.assign (32, 0.25f);
        const std::array<const float*, 2> in { buffers[0].data(), buffers[1].data() };
        const std::array<float*, 2> out { buffers[0].data(), buffers[1].data() };
        for (int block = 0; block < 4000; ++block) // the last sets 6 dB
            vst3->process (in.data(), out.data(), 32);
        playing = false;
    });

    int saves = 0;
    std::string unexpected;
    while (playing)
    {
        const auto value = inputIn (vst3->savedState());
        ++saves;
        if (std::abs (value - 6.0) > 1.0e-5 && std::abs (value - 6.1) > 1.0e-5 && value != 0.0)
            unexpected += std::to_string (value) + " ";
    }
    audio.join();

    EXPECT_TRUE (unexpected.empty()) << "in " << saves << " states: " << unexpected;
    EXPECT_NEAR (inputIn (vst3->savedState()), 6.0, 1.0e-5);
}

#if VORNIK_HAS_REALTIME_GUARD
// The host's audio thread runs the whole process call, the wrapper's part included: in a steady
// block and in a block that carries a parameter change it must not lock, allocate or free.
TEST (Vst3Process, processNeverLocksOrAllocates)
{
    for (const auto automated : { false, true })
    {
        std::string why;
        auto vst3 = makeVst3Runner (VORNIK_VST3_PATH, why);
        ASSERT_NE (vst3, nullptr) << why;
        if (automated)
        {
            ASSERT_TRUE (vst3->automate (largestBlock));
        }

        const auto material = material::make (material::Kind::loud, 2, 48000);
        std::array<std::vector<float>, 2> out;
        for (auto& channel : out)
            channel.resize (largestBlock);
        const std::array<float*, 2> outputs { out[0].data(), out[1].data() };

        RealtimeGuard::Counts total;
        int offset = 0;
        for (const auto frames : { 32, 1, 64, 512, 37, 32, 128, 32 })
        {
            const std::array<const float*, 2> inputs { material[0].data() + offset, material[1].data() + offset };
            RealtimeGuard::Scope scope;
            vst3->process (inputs.data(), outputs.data(), frames);
            total += scope.counts();
            offset += frames;
        }
        EXPECT_TRUE (total.clean()) << (automated ? "automated: " : "steady: ") << total.allocations << " allocations, "
                                    << total.frees << " frees, " << total.locks << " locks";
    }
}
#endif
} // namespace
