// The built VST3 on the format's own interfaces, in the smallest host that runs it (the peer
// benchmark's): whatever buffers a host hands over and whatever it automates, the output is the
// processor's own, the audio thread neither locks nor allocates, and a saved state holds what the
// host last sent.

#include "BufferArrangements.h"
#include "FactoryPresets.h"
#include "Material.h"
#include "RealtimeGuard.h"
#include "Runner.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
class Vst3Process : public ::testing::Test
{
protected:
    // The built VST3; automated, it moves the input every block: to 6.1 dB of its 0 to 40 dB
    // range in the first, 6 dB in the second, and so on by turns.
    static std::unique_ptr<Runner> load (bool automated = false)
    {
        std::string why;
        auto vst3 = makeVst3Runner (VORNIK_VST3_PATH, why);
        if (vst3 == nullptr)
        {
            ADD_FAILURE() << why;
            return nullptr;
        }
        if (automated && ! vst3->automate (largestBlock))
        {
            ADD_FAILURE() << "the runner cannot automate";
            return nullptr;
        }
        return vst3;
    }

    static float automatedInput (int block) noexcept { return (float) (block % 2 == 0 ? 6.1 / 40.0 : 6.0 / 40.0); }

    // The processor as the runner starts the plug-in: the defaults.
    static std::unique_ptr<VornikAudioProcessor> reference()
    {
        auto p = test::makeProcessor (2);
        test::setParam (*p, "input", 0.0f);
        p->prepareToPlay (benchRate, largestBlock);
        return p;
    }

    static ::testing::AssertionResult sameFloats (const float* actual, const juce::AudioBuffer<float>& expected,
                                                  int channel, int frames)
    {
        if (std::memcmp (actual, expected.getReadPointer (channel), sizeof (float) * (size_t) frames) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "channel " << channel << " (" << frames << " frames) differs";
    }

    // One block of quiet noise in place, with whatever change the runner sends.
    static void processBlock (Runner& vst3, int frames)
    {
        std::array<std::vector<float>, 2> buffers;
        for (auto& b : buffers)
            b.assign ((size_t) frames, 0.25f);
        const std::array<const float*, 2> in { buffers[0].data(), buffers[1].data() };
        const std::array<float*, 2> out { buffers[0].data(), buffers[1].data() };
        vst3.process (in.data(), out.data(), frames);
    }

    // The input's value in a state the VST3 saved; -1 when there is none.
    static double inputIn (const std::vector<char>& state)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
        const auto* input = xml != nullptr ? xml->getChildByAttribute ("id", "input") : nullptr;
        return input != nullptr ? input->getDoubleAttribute ("value", -1.0) : -1.0;
    }
};

// Whatever buffers a host hands over (separate, in place, crossed, shared), the output is the
// processor's own. The wrapper processes in the host's outputs only where no copy overwrites
// another channel: the others must still come out right.
TEST_F (Vst3Process, outputIsTheProcessorsWhateverBuffersTheHostHandsOver)
{
    auto vst3 = load();
    ASSERT_NE (vst3, nullptr);
    auto expectedProcessor = reference();

    const auto& cases = test::bufferArrangements;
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
            std::memcpy (buffers[(size_t) ch].data(), material[(size_t) ch].data() + offset,
                         sizeof (float) * (size_t) frames);
            expected.copyFrom (ch, 0, material[(size_t) ch].data() + offset, frames);
        }

        const std::array<const float*, 2> in { buffers[0].data(), buffers[1].data() };
        const std::array<float*, 2> out { buffers[(size_t) c.outputs[0]].data(),
                                          buffers[(size_t) c.outputs[1]].data() };
        vst3->process (in.data(), out.data(), frames);
        test::process (*expectedProcessor, expected);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (sameFloats (out[(size_t) ch], expected, c.heldIn (ch), frames))
                << c.name << ", block " << block;
        offset += frames;
    }
}

// Automation reaches the signal path in the block that carries it, as the same normalised value
// set on the processor itself: the VST3's output under automation is the processor's own.
TEST_F (Vst3Process, automationReachesTheSignalPathInItsOwnBlock)
{
    auto vst3 = load (true);
    ASSERT_NE (vst3, nullptr);
    auto expectedProcessor = reference();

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

        test::param (*expectedProcessor, "input").setValue (automatedInput (block));
        juce::AudioBuffer<float> expected (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, 0, in[(size_t) ch], frames);
        test::process (*expectedProcessor, expected);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (sameFloats (out[(size_t) ch].data(), expected, ch, frames)) << "block " << block;
        offset += frames;
    }
}

// The wrapper tells the processor's tree of a host's value later, on the message thread; a state
// saved before that has happened must still hold the value the audio thread was given.
TEST_F (Vst3Process, aStateSavedRightAfterAutomationHoldsTheAutomatedValue)
{
    auto vst3 = load (true);
    ASSERT_NE (vst3, nullptr);
    processBlock (*vst3, 32); // input to 6.1 dB

    const auto state = vst3->savedState();
    ASSERT_FALSE (state.empty());
    EXPECT_NEAR (inputIn (state), 6.1, 1.0e-5);
}

// Hosts save projects during playback: states saved while automation runs on the audio thread
// (and the wrapper tells the listeners on its message thread) each hold one of the values the
// host sent, and the state saved after the last block holds the last.
TEST_F (Vst3Process, statesSavedDuringAutomatedPlaybackHoldValuesTheHostSent)
{
    auto vst3 = load (true);
    ASSERT_NE (vst3, nullptr);

    std::atomic<bool> playing { true };
    std::thread audio ([&] {
        for (int block = 0; block < 4000; ++block) // the last sets 6 dB
            processBlock (*vst3, 32);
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
TEST_F (Vst3Process, processNeverLocksOrAllocates)
{
    const auto material = material::make (material::Kind::loud, 2, 48000);
    for (const auto automated : { false, true })
    {
        auto vst3 = load (automated);
        ASSERT_NE (vst3, nullptr);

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

#ifdef VORNIK_PRESETS_DIR // the build writes them (not a sanitizer's)
//==============================================================================
// The factory presets' .vstpreset files, read as Steinberg's documentation lays the format out
// (this reader shares nothing with the writer): the header names the built VST3's component, the
// chunk list finds the component state, and that state loads into the built VST3 with the
// table's values.
struct VstPreset
{
    std::string classId;
    std::vector<char> componentState;
};

std::optional<VstPreset> readVstPreset (const std::string& path, std::string& why)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto integer = [&] (std::size_t at, std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= (std::uint64_t) (unsigned char) bytes[at + i] << (8 * i);
        return value;
    };
    if (bytes.size() < 48 || std::string (bytes.data(), 4) != "VST3")
        return why = "no VST3 header", std::nullopt;
    if (integer (4, 4) != 1)
        return why = "version " + std::to_string (integer (4, 4)), std::nullopt;
    VstPreset preset { std::string (bytes.data() + 8, 32), {} };
    const auto list = integer (40, 8);
    if (list + 8 > bytes.size() || std::string (bytes.data() + list, 4) != "List")
        return why = "no chunk list at its offset", std::nullopt;
    const auto count = integer (list + 4, 4);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto entry = list + 8 + 20 * i;
        if (entry + 20 > bytes.size())
            return why = "the chunk list runs past the file", std::nullopt;
        const auto offset = integer (entry + 4, 8), size = integer (entry + 12, 8);
        if (offset + size > list)
            return why = "a chunk outside the data area", std::nullopt;
        if (std::string (bytes.data() + entry, 4) == "Comp")
            preset.componentState.assign (bytes.begin() + (long) offset, bytes.begin() + (long) (offset + size));
    }
    if (preset.componentState.empty())
        return why = "no component state", std::nullopt;
    return preset;
}

TEST_F (Vst3Process, factoryPresetFilesLoadTheTablesValuesIntoTheBuiltVst3)
{
    auto vst3 = load();
    ASSERT_NE (vst3, nullptr);
    for (const auto& preset : Parameters::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        std::string why;
        const auto file = readVstPreset (std::string (VORNIK_PRESETS_DIR) + "/VST3/" + preset.name + ".vstpreset", why);
        ASSERT_TRUE (file.has_value()) << why;
        EXPECT_EQ (file->classId, vst3->classId());
        ASSERT_TRUE (vst3->loadState (file->componentState));

        const auto saved = vst3->savedState();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.data(), (int) saved.size());
        ASSERT_NE (xml, nullptr);
        const auto value = [&] (const char* id) {
            const auto* child = xml->getChildByAttribute ("id", id);
            return child != nullptr ? (float) child->getDoubleAttribute ("value", -999.0) : -999.0f;
        };
        EXPECT_FLOAT_EQ (value (Parameters::input.id), preset.input);
        EXPECT_FLOAT_EQ (value (Parameters::attack.id), preset.attack);
        EXPECT_FLOAT_EQ (value (Parameters::release.id), preset.release);
        EXPECT_FLOAT_EQ (value (Parameters::ratio.id), (float) preset.ratio);
        EXPECT_FLOAT_EQ (value (Parameters::output.id), preset.output);
    }
}
#endif
} // namespace
