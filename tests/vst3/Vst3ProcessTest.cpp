// The built VST3 on the format's own interfaces, in the smallest host that runs it (the peer
// benchmark's): whatever buffers a host hands over, the output is the processor's own.

#include "Material.h"
#include "RealtimeGuard.h"
#include "Runner.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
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

#if VORNIK_HAS_REALTIME_GUARD
// The host's audio thread runs the whole process call, the wrapper's part included: it must not
// lock, allocate or free.
TEST (Vst3Process, processNeverLocksOrAllocates)
{
    for (const auto automated : { false })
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
