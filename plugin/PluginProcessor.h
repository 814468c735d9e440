#pragma once

#include "Compressor.h"
#include "FiniteParameters.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// Our patched JUCE lets its VST3 wrapper hand a host's changes to the processor on the audio
// thread through these two virtuals; on an unpatched JUCE they are the processor's own, which our
// CLAP and LV2 layers call, and JUCE's VST3 wrapper sets the parameters its usual way.
#if JUCE_AUDIO_PROCESSOR_HAS_AUDIO_THREAD_PARAMETERS
#define VORNIK_OVERRIDES_JUCE_AUDIO_THREAD_PARAMETERS override
#else
#define VORNIK_OVERRIDES_JUCE_AUDIO_THREAD_PARAMETERS
#endif

/** Vornik's audio processor: five parameters, a stereo-linked feed-forward FET-style compressor
    and the state the host saves with its project. A thin wrapper: parameter values in, the DSP
    core (Compressor) in between, the block's gain reduction out for the meter.

    Threads: processBlock runs on the host's audio thread and takes no lock and allocates nothing.
    It shares exactly two kinds of data with other threads: the parameter values (atomics owned
    by JUCE's parameter objects) and publishedGainReduction. Nothing here suspends processing or
    takes the callback lock: our VST3 build processes without that lock.
*/
class VornikAudioProcessor final : public juce::AudioProcessor
{
public:
    VornikAudioProcessor();
    ~VornikAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The signal path alone, for our LV2 and CLAP layers, which keep denormals flushed for the
        whole of the host's call and may process several pieces of one host block: left and right
        (right null for mono, both null for no channels) in place, the bus's own channels. Returns
        the largest gain reduction in dB among the samples (0 for none) for the caller to publish.
        Moves taken with takeMovesAt act at their samples. */
    float processFlushedChannels (float* left, float* right, int numSamples) noexcept;

    /** For a layer whose host sets parameters at samples inside a block (CLAP), on the audio
        thread after setParameterOnAudioThread: the parameters as they now stand take effect at
        sample `at` (at or after the one before) of the next processFlushedChannels, as they
        would in a piece that started there, without the caller ending the piece there (the
        signal path ends one only where a time or the ratio moves). False, and nothing taken,
        when the piece holds as many moves as it can: the caller processes the piece up to `at`
        and then takes the moves at 0 of the next, before any later one. */
    bool takeMovesAt (int at) noexcept;

    /** Stores the mode only when it changes: JUCE's VST3 wrapper sets it with every block, and
        each store of the flag (sequentially consistent) waits for all of the block's stores. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Installs a saved state, as setStateInformation does; false (and nothing changed) when
        the data is not a state of ours. */
    bool restoreState (const void* data, int sizeInBytes);

    /** For a host that sends parameter changes with the audio (our CLAP and LV2 layers, and the
        VST3 wrapper as we patch it): sets the parameter at `index` (creation order) to a
        normalised value on the audio thread (or, while nothing is processed, on one other thread
        at a time) without locking or allocating. The signal path uses it from the next
        processBlock; the tree, the editor and the processor's listeners hear of it when
        publishAudioThreadChanges runs. A bad index or a value that is not finite changes nothing
        (and answers false). */
    bool setParameterOnAudioThread (int index,
                                    float normalisedValue) noexcept VORNIK_OVERRIDES_JUCE_AUDIO_THREAD_PARAMETERS;

    /** As setParameterOnAudioThread, given the value in the parameter's own unit (as CLAP and LV2
        hosts send it): the same float stored as for its normalised value, found faster. */
    bool setPlainValueOnAudioThread (int index, float plainValue) noexcept;

    /** Tells the tree, the editor and the listeners of every value setParameterOnAudioThread
        changed since the last call. Any thread but the audio thread; the message thread as a
        rule, and a restore does it first (on the thread that restores). */
    void publishAudioThreadChanges() VORNIK_OVERRIDES_JUCE_AUDIO_THREAD_PARAMETERS;

    juce::AudioProcessorValueTreeState parameters;

private:
    // Either door above: `set` stores the value in the parameter's own way.
    bool setOnAudioThread (int index, float value, bool (FiniteParameter::*set) (float) noexcept) noexcept;

    Parameters::AudioThreadView parameterValues;
    std::vector<FiniteParameter*> parametersInOrder; // getParameters(), as the type they were made
    Compressor compressor;

    // What takeMovesAt took for the next processFlushedChannels.
    std::array<Compressor::Change, 64> movesInPiece;
    int numMovesInPiece = 0;

    // State restores run one at a time: a restore holds the parameters its text does not name
    // against its own writes (a parameter has one holder at a time), and appends their values,
    // which another restore must not change before this one is installed.
    std::mutex restoreMutex;

public:
    /** Largest gain reduction (dB, never negative) of the most recent block; read by the meter. */
    std::atomic<float> publishedGainReduction { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornikAudioProcessor)
};
