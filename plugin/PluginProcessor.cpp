#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StateReader.h"

#include <cmath>

namespace
{
constexpr double rampLengthSeconds = 0.02;

constexpr float minimumTimeMs = 0.001f;
constexpr float envelopeFloor = 1.0e-6f;     // 20 * log10 (1e-6) == levelFloorDb: no step
constexpr float levelFloorDb = -120.0f;
constexpr float gainFloorDb = -100.0f;

// The parameter tree's child type for one parameter.
const juce::Identifier parameterChildType { "PARAM" };

struct RatioMode
{
    float ratio;
    float thresholdDb;
    float kneeDb;
};

// Indexed by the "ratio" choice; "All" is the 20:1 slope with a lower threshold and narrow knee.
constexpr RatioMode ratioModes[] {
    { 4.0f, -18.0f, 6.0f },
    { 8.0f, -18.0f, 6.0f },
    { 12.0f, -18.0f, 6.0f },
    { 20.0f, -18.0f, 6.0f },
    { 20.0f, -24.0f, 1.5f },
};

float gainFromDecibels (float db) noexcept
{
    return db > gainFloorDb ? exp10f (db * 0.05f) : 0.0f;
}

float onePoleCoefficient (float timeMs, float sampleRate) noexcept
{
    return 1.0f - expf (-1.0f / ((std::max (timeMs, minimumTimeMs) * 0.001f) * sampleRate));
}

// A non-finite sample must not reach the detector: one NaN would leave the envelope NaN for good
// and the compressor would stop compressing until the next prepareToPlay.
float detectorMagnitude (float x) noexcept
{
    const auto magnitude = std::abs (x);
    return magnitude <= std::numeric_limits<float>::max() ? magnitude : 0.0f;
}

float loadParameter (const juce::AudioProcessorValueTreeState& tree, juce::StringRef id) noexcept
{
    return tree.getRawParameterValue (id)->load();
}
} // namespace

//==============================================================================
VornikAudioProcessor::VornikAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
}

VornikAudioProcessor::~VornikAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VornikAudioProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "input", 1 }, "Input", Range (0.0f, 40.0f, 0.1f, 1.0f), 0.0f,
        FloatAttributes().withLabel ("dB")));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "attack", 1 }, "Attack", Range (0.02f, 1.0f, 0.001f, 0.4f), 0.2f,
        FloatAttributes().withLabel ("ms")));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "release", 1 }, "Release", Range (10.0f, 1200.0f, 1.0f, 0.3f), 250.0f,
        FloatAttributes().withLabel ("ms")));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "ratio", 1 }, "Ratio",
        juce::StringArray { "4:1", "8:1", "12:1", "20:1", "All" }, 0,
        juce::AudioParameterChoiceAttributes()));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "output", 1 }, "Output", Range (-20.0f, 20.0f, 0.1f, 1.0f), 0.0f,
        FloatAttributes().withLabel ("dB")));

    return { params.begin(), params.end() };
}

//==============================================================================
const juce::String VornikAudioProcessor::getName() const { return "Vornik"; }
bool VornikAudioProcessor::acceptsMidi() const { return false; }
bool VornikAudioProcessor::producesMidi() const { return false; }
bool VornikAudioProcessor::isMidiEffect() const { return false; }
double VornikAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool VornikAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* VornikAudioProcessor::createEditor()
{
    return new VornikAudioProcessorEditor (*this);
}

int VornikAudioProcessor::getNumPrograms() { return 1; }
int VornikAudioProcessor::getCurrentProgram() { return 0; }
void VornikAudioProcessor::setCurrentProgram (int) {}
const juce::String VornikAudioProcessor::getProgramName (int) { return {}; }
void VornikAudioProcessor::changeProgramName (int, const juce::String&) {}

void VornikAudioProcessor::releaseResources() {}

bool VornikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void VornikAudioProcessor::updateCompressorParams()
{
    const auto index = (int) loadParameter (parameters, "ratio");
    const auto attackMs = loadParameter (parameters, "attack");
    const auto releaseMs = loadParameter (parameters, "release");
    const auto sampleRate = (float) currentSampleRate;

    attackCoeff = onePoleCoefficient (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (releaseMs, sampleRate);

    const auto& mode = (index >= 0 && index < (int) std::size (ratioModes)) ? ratioModes[index]
                                                                             : ratioModes[0];
    compressionRatio = mode.ratio;
    thresholdDb = mode.thresholdDb;
    kneeDb = mode.kneeDb;
}

void VornikAudioProcessor::prepareToPlay (double sampleRate, int /*samplesPerBlock*/)
{
    currentSampleRate = sampleRate;
    envelope = 0.0f;
    gainReductionDb = 0.0f;

    updateCompressorParams();

    inputGain.reset (sampleRate, rampLengthSeconds);
    outputGain.reset (sampleRate, rampLengthSeconds);
    inputGain.setCurrentAndTargetValue (gainFromDecibels (loadParameter (parameters, "input")));
    outputGain.setCurrentAndTargetValue (gainFromDecibels (loadParameter (parameters, "output")));

    publishedGainReduction = 0.0f;
}

void VornikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    updateCompressorParams();
    inputGain.setTargetValue (gainFromDecibels (loadParameter (parameters, "input")));
    outputGain.setTargetValue (gainFromDecibels (loadParameter (parameters, "output")));

    const auto numChannels = std::min ({ numInputs, numOutputs, buffer.getNumChannels() });
    auto* left = numChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
    {
        publishedGainReduction = 0.0f;
        return;
    }

    const auto slope = 1.0f - 1.0f / compressionRatio;
    const auto halfKnee = kneeDb * 0.5f;
    const auto kneeWidth2 = kneeDb + kneeDb;
    auto blockMax = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gi = inputGain.getNextValue();
        const auto go = outputGain.getNextValue();

        const auto xL = left != nullptr ? left[i] * gi : 0.0f;
        const auto xR = right != nullptr ? right[i] * gi : xL;

        const auto peak = std::max (detectorMagnitude (xL), detectorMagnitude (xR));
        const auto coeff = peak > envelope ? attackCoeff : releaseCoeff;
        envelope = (peak - envelope) * coeff + envelope;

        const auto levelDb = envelope > envelopeFloor ? 20.0f * log10f (envelope) : levelFloorDb;
        const auto overDb = levelDb - thresholdDb;

        float reductionDb = 0.0f;
        if (overDb >= halfKnee)
            reductionDb = overDb * slope;
        else if (overDb > -halfKnee)
            reductionDb = (overDb + halfKnee) * (overDb + halfKnee) * slope / kneeWidth2;

        const auto gain = exp10f (reductionDb * -0.05f);
        gainReductionDb = reductionDb;

        if (left != nullptr)
            left[i] = (xL * gain) * go;
        if (right != nullptr)
            right[i] = (xR * gain) * go;

        blockMax = std::max (gainReductionDb, blockMax);
    }

    publishedGainReduction = blockMax;
}

//==============================================================================
void VornikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VornikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateReader::readXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    // A "value" of nan or inf would reach the parameter as a non-finite number (the range clamp
    // lets NaN through); it counts as absent, so the parameter goes to its default.
    for (auto* child : xml->getChildIterator())
        if (parameters.getParameter (child->getStringAttribute ("id")) != nullptr
            && child->hasAttribute ("value") && ! std::isfinite (child->getDoubleAttribute ("value")))
            child->removeAttribute ("value");

    auto newState = juce::ValueTree::fromXml (*xml);

    // A parameter the text does not name keeps its current value. Left to itself the tree would
    // append an empty child for it and reset it to its default, so append its present value here.
    juce::StringArray named;
    for (const auto& child : newState)
        named.add (child["id"].toString());

    for (const auto* id : { "attack", "input", "output", "ratio", "release" })
    {
        if (named.contains (id, false))
            continue;

        juce::ValueTree child (parameterChildType);
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", (double) loadParameter (parameters, id), nullptr);
        newState.appendChild (child, nullptr);
    }

    parameters.replaceState (newState);
}

//==============================================================================
// The creation hook every JUCE plug-in wrapper calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornikAudioProcessor();
}
