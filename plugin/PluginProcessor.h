#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <mutex>

/** Vornik's audio processor: five parameters, a stereo-linked feed-forward FET-style compressor
    and the state the host saves with its project.

    Threads: processBlock runs on the host's audio thread and takes no lock and allocates nothing.
    It shares exactly two kinds of data with other threads: the parameter values (atomics owned
    by JUCE's parameter objects) and publishedGainReduction.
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

    /** Refreshes the detector coefficients and the ratio mode from the parameters. */
    void updateCompressorParams();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;

private:
    /** One parameter's value as the audio thread reads it, once per block. Whatever the atomic
        holds, the signal path gets a finite number in the parameter's range: a value that is not
        finite reads as the last one that was, so nothing a host or a bug writes there can stop
        the detector or blow up a gain. */
    struct GuardedValue
    {
        GuardedValue (juce::AudioProcessorValueTreeState&, juce::StringRef parameterId, bool clampToRange);

        float read() noexcept;

        std::atomic<float>& source; // the tree's atomic: the pointer is stable for the tree's life
        float minimum, maximum;
        float last;                 // the last finite value read; the default before any
    };

    // Looked up by identifier once, so the audio thread needs no string look-ups per block.
    struct ParameterValues
    {
        GuardedValue ratio, attack, release, input, output;
    };
    ParameterValues parameterValues;

    // State restores run one at a time: a restore holds the parameters its text does not name
    // against its own writes (a parameter has one holder at a time), and appends their values,
    // which another restore must not change before this one is installed.
    std::mutex restoreMutex;

    // The last argument and result of each per-block library call: parameters rarely change, so
    // most blocks reuse the very same float instead of calling expf or exp10f again.
    struct Memo
    {
        float argument = std::numeric_limits<float>::quiet_NaN();
        float secondArgument = std::numeric_limits<float>::quiet_NaN();
        float result = 0.0f;
    };
    Memo attackMemo, releaseMemo, inputGainMemo, outputGainMemo;

    double currentSampleRate = 44100.0;
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float compressionRatio = 4.0f;
    float thresholdDb = -18.0f;
    float kneeDb = 6.0f;
    float kneeFloorEnvelope = 0.0f; // largest envelope with no reduction in the current mode
    float gainReductionDb = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 1.0f };

public:
    /** Largest gain reduction (dB, never negative) of the most recent block; read by the meter. */
    std::atomic<float> publishedGainReduction { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornikAudioProcessor)
};
