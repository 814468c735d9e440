#include "RealtimeGuard.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST (RealtimeGuardSelfCheck, seesAllocationsAndLocks)
{
    volatile std::size_t size = 64;
    RealtimeGuard::Scope scope;
    {
        std::vector<int> v (size);
        v[0] = 1;
    }
    std::mutex m;
    m.lock();
    m.unlock();
    const auto c = scope.counts();
    EXPECT_GE (c.allocations, 1u);
    EXPECT_GE (c.frees, 1u);
    EXPECT_GE (c.locks, 1u);
}

// The audio thread processes blocks of every size at several rates while another thread
// automates every parameter and a third saves and restores the state: processBlock must never
// allocate, free or lock, and its output stays finite.
TEST (RealtimeSafety, processBlockNeverAllocatesOrLocksUnderAutomationAndRestore)
{
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] { 1, 17, 64, 512, 1024, 4096 };

    for (const auto rate : rates)
    {
        auto p = test::makeProcessor();
        p->prepareToPlay (rate, 4096);

        std::atomic<bool> running { true };
        std::thread automation ([&]
        {
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const char* ids[] { "input", "attack", "release", "ratio", "output" };
            while (running)
                for (auto* id : ids)
                    test::param (*p, id).setValueNotifyingHost (unit (rng));
        });
        std::thread stateThread ([&]
        {
            juce::MemoryBlock blob;
            while (running)
            {
                p->getStateInformation (blob);
                p->setStateInformation (blob.getData(), (int) blob.getSize());
            }
        });

        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        const auto signal = test::noise (4096, 2.0f, 5);
        RealtimeGuard::Counts total;
        int blocks = 0;
        for (int round = 0; round < 300; ++round)
        {
            for (const auto size : blockSizes)
            {
                buffer.setSize (2, size, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, signal.data(), size);
                {
                    RealtimeGuard::Scope scope;
                    p->processBlock (buffer, midi);
                    const auto c = scope.counts();
                    total.allocations += c.allocations;
                    total.frees += c.frees;
                    total.locks += c.locks;
                }
                ++blocks;
                ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, size)));
            }
        }
        running = false;
        automation.join();
        stateThread.join();

        EXPECT_TRUE (total.clean()) << rate << " Hz, " << blocks << " blocks: " << total.allocations << " allocations, "
                                    << total.frees << " frees, " << total.locks << " locks";
    }
}
} // namespace
