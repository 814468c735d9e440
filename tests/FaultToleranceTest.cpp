/*
 * Runs the complete processor under conditions a host can produce but ordinary tests do not:
 * extreme material and settings, samples that are not finite, repeated changes of sample rate,
 * work on several threads at once, and many instances created and destroyed. The main concern is
 * state that outlives a block. The envelope feeds back into itself, so one NaN in it would spoil
 * all later output; the tests therefore keep processing after the bad input and check that
 * compression still happens.
 */
#include "MessageLoop.h"
#include "ReferenceCompressor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
bool allFinite (const juce::AudioBuffer<float>& b)
{
    // Stops at the first NaN or infinity; a buffer without samples counts as finite.
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Hostile but finite material: full-scale square waves, denormals, extremes of the parameters.
TEST (FaultTolerance, finiteInputAlwaysGivesFiniteOutputAndTheDetectorRecovers)
{
    struct Material
    {
        const char* name;
        // Takes the sample index counted from the start of the run, not of the block, so the
        // waveform continues across block boundaries.
        std::function<float (int)> sample;
    };
    // The square changes sign every 37 samples, which does not divide the block of 512, so its
    // edges fall at shifting places in the blocks. 1e-40 lies below the smallest normal float,
    // about 1.18e-38. The last material switches every 480 samples, 10 ms at 48 kHz.
    const Material materials[] {
        { "full-scale square", [] (int i) { return (i / 37) % 2 == 0 ? 1.0f : -1.0f; } },
        { "denormals", [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-40f; } },
        { "smallest normal", [] (int) { return std::numeric_limits<float>::min(); } },
        { "alternating silence and full scale", [] (int i) { return (i / 480) % 2 == 0 ? 0.0f : 1.0f; } },
    };
    const float inputs[] { 0.0f, 40.0f };
    const float attacks[] { 0.02f, 1.0f };
    const float releases[] { 10.0f, 1200.0f };

    for (const auto& m : materials)
        for (const auto input : inputs)
            for (const auto attack : attacks)
                for (const auto release : releases)
                {
                    SCOPED_TRACE (std::string (m.name) + " input " + std::to_string (input) + " attack "
                                  + std::to_string (attack) + " release " + std::to_string (release));
                    // Each of the 32 combinations gets its own processor, so a state spoilt by one
                    // cannot be blamed on another.
                    auto p = test::makeProcessor();
                    test::setParam (*p, "input", input);
                    test::setParam (*p, "attack", attack);
                    test::setParam (*p, "release", release);
                    test::setParam (*p, "ratio", 4.0f);
                    test::setParam (*p, "output", 20.0f);
                    p->prepareToPlay (48000.0, 512);

                    juce::AudioBuffer<float> buffer (2, 512);
                    // Forty blocks of 512 are 20480 samples, about 0.43 s at 48 kHz. The buffer is
                    // refilled for each one because processing overwrites it.
                    for (int block = 0; block < 40; ++block)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < 512; ++i)
                                buffer.setSample (ch, i, m.sample (block * 512 + i));
                        test::process (*p, buffer);
                        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
                        ASSERT_TRUE (std::isfinite (p->publishedGainReduction.load()));
                    }

                    // Afterwards a loud signal still compresses: nothing latched.
                    juce::AudioBuffer<float> loud (2, 4096);
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (loud.getWritePointer (ch), 1.0f, 4096);
                    test::process (*p, loud);
                    // 4096 samples are about 85 ms, many times the slowest attack of 1 ms, so the
                    // envelope has time to reach full scale. An envelope stuck at NaN or at zero
                    // would not give this reduction.
                    EXPECT_GT (p->publishedGainReduction.load(), 10.0f);
                }
}

TEST (FaultTolerance, nonFiniteBurstsNeverLatchTheDetector)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // The index below is only used where i is a multiple of 3, so it comes down to block % 3: a
    // block carries NaN, then the next +infinity, then -infinity, ten blocks of each. Both
    // channels are bad at the same samples, so the linked peak has no good channel to fall back on
    // there.
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (int block = 0; block < 30; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, (i % 3 == 0) ? bad[(size_t) (block + i) % 3] : 0.5f);
        test::process (*p, buffer);
        // Every finite sample comes out finite, and the compressor keeps working.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                // The bad samples themselves are left unchecked; what matters is that their
                // neighbours are not affected.
                if (i % 3 != 0)
                {
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                }
            }
        // The samples at 0.5 in between must still drive the detector, in the very block that
        // holds the bad ones.
        ASSERT_GT (p->publishedGainReduction.load(), 0.0f) << block;
    }
}

// Extreme and changing sample rates: the path still matches the reference.
TEST (FaultTolerance, extremeAndChangingSampleRatesWork)
{
    auto p = test::makeProcessor();
    reference::Compressor ref;
    const reference::Settings s;
    const auto signal = test::noise (1024, 1.0f, 77);

    // Goes up and down and returns to earlier rates, so coefficients or state kept from a previous
    // rate would show as a difference from the reference.
    for (const auto rate : { 8000.0, 384000.0, 44100.0, 8000.0, 96000.0, 384000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        // Preparing twice in a row must be harmless; the reference is prepared the same way to
        // stay in step.
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            p->prepareToPlay (rate, 1024);
            ref.prepare (rate, s);
        }
        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 1024);
            // Fresh copies for each block, since the reference works in place.
            std::vector<float> l (signal), r (signal);
            buffer.copyFrom (0, 0, signal.data(), 1024);
            buffer.copyFrom (1, 0, signal.data(), 1024);
            test::process (*p, buffer);
            ref.process (l.data(), r.data(), 1024, s);
            // Both channels carry the same signal, so the left one stands for both. The tolerance
            // is relative, 5e-7 for a sample of 0.5, with a floor of 1e-9 that takes over below
            // 0.001.
            for (int i = 0; i < 1024; ++i)
                ASSERT_NEAR (buffer.getSample (0, i), l[(size_t) i],
                             std::max (1.0e-9f, 1.0e-6f * std::abs (l[(size_t) i])));
        }
    }
}

// The audio thread processes while another thread automates every parameter, a third saves and
// restores state, and the message thread runs the open editor's meter and attachments. Run under
// ThreadSanitizer by scripts/sanitize.
TEST (Concurrency, processingAutomationStateAndEditorTogether)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (48000.0, 256);
    // Created on this thread, which acts as the message thread, before the workers start.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());

    // The workers share these with the test thread, so they are atomic. The loops run until
    // running is cleared, and their results are checked only after the joins.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, restores { 0 }, changes { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        const auto signal = test::noise (256, 1.0f, 3);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data(), 256);
            test::process (*p, buffer);
            if (! std::isfinite (buffer.getMagnitude (0, 256)))
                finite = false;
            ++blocks;
        }
    });
    std::thread automation ([&] {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const char* ids[] { "input", "attack", "release", "ratio", "output" };
        while (running)
        {
            for (auto* id : ids)
            {
                auto& param = test::param (*p, id);
                param.beginChangeGesture();
                // The host's side of a parameter is normalised, so a draw between 0 and 1 covers
                // the whole range whatever its units.
                param.setValueNotifyingHost (unit (rng));
                param.endChangeGesture();
            }
            ++changes;
        }
    });
    std::thread state ([&] {
        juce::MemoryBlock blob;
        while (running)
        {
            // Automation may change parameters between the save and the restore, so the resulting
            // values are unpredictable and no check is made on them.
            p->getStateInformation (blob);
            p->setStateInformation (blob.getData(), (int) blob.getSize());
            ++restores;
        }
    });

    test::pumpMessages (1500); // meter timer, parameter attachments, async updates
    // The order matters: the loops are told to stop and are joined while the processor they use
    // still exists, then messages they left behind are delivered, and the editor goes before its
    // processor.
    running = false;
    audio.join();
    automation.join();
    state.join();
    test::pumpMessages();
    editor.reset();

    EXPECT_TRUE (finite.load());
    // Low minimum counts, which show that each loop really ran alongside the others; without them
    // a stalled thread would pass unnoticed.
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (changes.load(), 10);
    std::cout << "[ stats    ] " << blocks << " blocks, " << changes << " automation rounds, " << restores
              << " state round trips in 1.5 s\n";
}
} // namespace

namespace
{
// A hundred instances built, run with an editor open and destroyed: under AddressSanitizer the
// leak check at exit (and JUCE's leak detector in debug builds) sees anything left behind.
TEST (Lifecycle, aHundredInstancesComeAndGoCleanly)
{
    for (int i = 0; i < 100; ++i)
    {
        // The index varies the setup: even instances are stereo and odd ones mono, every third
        // runs at 44.1 kHz, and every tenth has an editor, which makes ten editors, all on stereo
        // instances.
        auto p = test::makeProcessor (i % 2 == 0 ? 2 : 1);
        p->prepareToPlay (i % 3 == 0 ? 44100.0 : 96000.0, 256);
        // Declared after the processor and therefore destroyed before it at the end of each round.
        std::unique_ptr<juce::AudioProcessorEditor> editor (i % 10 == 0 ? p->createEditor() : nullptr);
        juce::AudioBuffer<float> buffer (p->getTotalNumInputChannels(), 256);
        const auto signal = test::noise (256, 1.0f, (unsigned) i);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, signal.data(), 256);
        test::process (*p, buffer);
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
        juce::MemoryBlock state;
        p->getStateInformation (state);
        p->releaseResources();
    }
    // Delivers messages still queued by instances that are already gone, so a callback that
    // outlived its owner would run here.
    test::pumpMessages();
}
} // namespace
