/*
 * Measures whether processBlock allocates, frees or locks, using the counts a RealtimeGuard::Scope
 * gathers. A self-check comes first: a guard that missed a plain vector and mutex would make the
 * zero counts of the long run meaningless. In that run the test thread processes blocks while two
 * other threads write parameters and cycle the state of the same processor. The guard scope opens
 * around processBlock alone, so preparing the buffer is not counted.
 */
#include "RealtimeGuard.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST (RealtimeGuardSelfCheck, seesAllocationsAndLocks)
{
    // Volatile keeps the size unknown to the compiler, which might otherwise remove the vector
    // together with its allocation.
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

// The audio thread processes a million blocks of random sizes from 1 to 4096 samples at 44.1,
// 48 and 96 kHz while another thread automates every parameter and a third saves and restores
// the state: processBlock must never allocate, free or lock, and its output stays finite.
TEST (RealtimeSafety, processBlockNeverAllocatesOrLocksUnderAutomationAndRestore)
{
    constexpr int totalBlocks = 1000000;
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    RealtimeGuard::Counts total;
    std::mt19937 sizes (99);
    // Log-uniform sizes: every order of magnitude from 1 to 4096 gets its share.
    std::uniform_real_distribution<float> logSize (0.0f, std::log2 (4096.0f));

    for (size_t r = 0; r < std::size (rates); ++r)
    {
        auto p = test::makeProcessor();
        p->prepareToPlay (rates[r], 4096);

        std::atomic<bool> running { true };
        std::thread automation ([&] {
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const char* ids[] { "input", "attack", "release", "ratio", "output" };
            while (running)
                for (auto* id : ids)
                    test::param (*p, id).setValueNotifyingHost (unit (rng));
        });
        std::thread stateThread ([&] {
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
        // The first rate takes the remainder: 1000000 / 3 gives 333333 blocks each, and one extra
        // makes the total exact.
        const auto blocksHere =
            totalBlocks / (int) std::size (rates) + (r == 0 ? totalBlocks % (int) std::size (rates) : 0);
        for (int block = 0; block < blocksHere; ++block)
        {
            // A draw of 3.5 gives 2^3.5 = 11.3, cut to 11 samples; draws run from 0 to log2(4096)
            // = 12.
            const auto size = (int) std::exp2 (logSize (sizes));
            // The last argument keeps the storage allocated for 4096 samples, so a smaller size
            // only changes the bounds.
            buffer.setSize (2, size, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data(), size);
            {
                RealtimeGuard::Scope scope;
                p->processBlock (buffer, midi);
                total += scope.counts();
            }
            ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, size)));
        }
        // Both threads use this iteration's processor and flag by reference, so they must end
        // before either goes out of scope.
        running = false;
        automation.join();
        stateThread.join();
    }

    EXPECT_TRUE (total.clean()) << totalBlocks << " blocks: " << total.allocations << " allocations, " << total.frees
                                << " frees, " << total.locks << " locks";
}
} // namespace
