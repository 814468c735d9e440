#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>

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
    // The parameters' atomic values, looked up by identifier once: the pointers are stable for
    // the life of the tree, so the audio thread needs no string look-ups per block.
    struct ParameterValues
    {
        std::atomic<float>& ratio;
        std::atomic<float>& attack;
        std::atomic<float>& release;
        std::atomic<float>& input;
        std::atomic<float>& output;
    };
    const ParameterValues parameterValues;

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
