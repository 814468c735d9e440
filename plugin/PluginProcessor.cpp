#include "PluginProcessor.h"

#include "EnvelopeDetector.h"
#include "FiniteParameters.h"
#include "GainComputer.h"
#include "NumberText.h"
#include "PluginEditor.h"
#include "StateReader.h"

#include <array>
#include <cmath>

namespace
{
constexpr double rampLengthSeconds = 0.02;

constexpr float minimumTimeMs = 0.001f;
constexpr float gainFloorDb = -100.0f;

// The parameter tree's type, and its child type for one parameter.
const juce::Identifier stateType { "PARAMETERS" };
const juce::Identifier parameterChildType { "PARAM" };

using RatioMode = GainComputer::Mode;

// Indexed by the "ratio" choice; "All" is the 20:1 slope with a lower threshold and narrow knee.
constexpr RatioMode ratioModes[] {
    { 4.0f, -18.0f, 6.0f },
    { 8.0f, -18.0f, 6.0f },
    { 12.0f, -18.0f, 6.0f },
    { 20.0f, -18.0f, 6.0f },
    { 20.0f, -24.0f, 1.5f },
};

// Worked out once, when the library loads, so the audio thread only looks them up.
const std::array<float, std::size (ratioModes)> kneeFloorEnvelopes = []
{
    std::array<float, std::size (ratioModes)> floors {};
    for (size_t i = 0; i < floors.size(); ++i)
        floors[i] = GainComputer::kneeFloorEnvelope (ratioModes[i]);
    return floors;
}();

// Samples go through the detector and the gain computer in chunks of this size, on the stack.
constexpr int chunkSize = 64;

using SmoothedGain = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** The detector for one chunk with no gain ramp running: the input gain applied in place, the
    linked peaks, then the bare recursion. Returns the chunk's largest envelope. */
float detectSteady (float inputGainValue, float* left, float* right, int n, float& envelope, float attackCoeff,
                    float releaseCoeff, float* peaks, float* envelopes) noexcept
{
    auto maxPeak = 0.0f;
    if (left != nullptr)
    {
        for (auto* channel : { left, right })
            if (channel != nullptr)
                for (int i = 0; i < n; ++i)
                    channel[i] *= inputGainValue;
        maxPeak = EnvelopeDetector::linkedPeaks (left, right != nullptr ? right : left, n, peaks);
    }
    else
    {
        std::fill (peaks, peaks + n, 0.0f);
    }
    return EnvelopeDetector::follow (peaks, n, maxPeak, envelope, attackCoeff, releaseCoeff, envelopes);
}

/** The same while a gain ramps, sample by sample; also leaves the output gain of every sample in
    outputGains[]. */
template <bool attackIsFaster>
float detectRamping (SmoothedGain& inputGain, SmoothedGain& outputGain, float* left, float* right, int n, float& envelope,
                     float attackCoeff, float releaseCoeff, float* envelopes, float* outputGains) noexcept
{
    auto env = envelope;
    auto maxEnvelope = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto gi = inputGain.getNextValue();
        outputGains[i] = outputGain.getNextValue();

        const auto xL = left != nullptr ? left[i] * gi : 0.0f;
        const auto xR = right != nullptr ? right[i] * gi : xL;
        if (left != nullptr)
            left[i] = xL;
        if (right != nullptr)
            right[i] = xR;

        const auto peak = std::max (EnvelopeDetector::magnitude (xL), EnvelopeDetector::magnitude (xR));
        env = EnvelopeDetector::step<attackIsFaster> (peak, env, attackCoeff, releaseCoeff);
        envelopes[i] = env;
        maxEnvelope = std::max (maxEnvelope, env);
    }
    envelope = env;
    return maxEnvelope;
}

// x[i] *= gain[i], or the steady gain when no ramp is running.
void applyGain (float* x, int n, const float* ramp, float steady) noexcept
{
    if (ramp != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] *= ramp[i];
    else
        for (int i = 0; i < n; ++i)
            x[i] *= steady;
}

// x[i] = (x[i] * gain[i]) * output gain, in this order.
void applyGains (float* x, int n, const float* gain, const float* outputRamp, float steadyOutput) noexcept
{
    if (outputRamp != nullptr)
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] * gain[i]) * outputRamp[i];
    else
        for (int i = 0; i < n; ++i)
            x[i] = (x[i] * gain[i]) * steadyOutput;
}

float gainFromDecibels (float db) noexcept
{
    return db > gainFloorDb ? GainComputer::exp10Float (db * 0.05f) : 0.0f;
}

float onePoleCoefficient (float timeMs, float sampleRate) noexcept
{
    return 1.0f - expf (-1.0f / ((std::max (timeMs, minimumTimeMs) * 0.001f) * sampleRate));
}

// f (x) from the memo when x is the argument it last saw, else computed and remembered. A NaN
// argument never matches, so it is always computed.
template <typename Memo, typename Function>
float remembered (Memo& memo, float x, Function f) noexcept
{
    if (! (x == memo.argument))
    {
        memo.argument = x;
        memo.result = f (x);
    }
    return memo.result;
}

template <typename Memo, typename Function>
float remembered (Memo& memo, float x, float y, Function f) noexcept
{
    if (! (x == memo.argument && y == memo.secondArgument))
    {
        memo.argument = x;
        memo.secondArgument = y;
        memo.result = f (x, y);
    }
    return memo.result;
}

// JUCE's number reader (which reads the tree's values) sums an exponent's digits into an int,
// which overflows past nine of them, and writes the exponent of a number with over a thousand
// digits before its point as three digits. A text it would misread gets our reading instead.
bool juceMisreads (const juce::String& text)
{
    int integerDigits = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty() && *p != '.' && *p != 'e' && *p != 'E')
        integerDigits += juce::CharacterFunctions::isDigit (p.getAndAdvance()) ? 1 : 0;
    if (integerDigits > 300)
        return true;

    while (! p.isEmpty() && *p != 'e' && *p != 'E')
        ++p;
    if (p.isEmpty())
        return false;
    ++p;
    if (*p == '+' || *p == '-')
        ++p;
    while (*p == '0')
        ++p;
    int exponentDigits = 0;
    while (juce::CharacterFunctions::isDigit (p.getAndAdvance()))
        ++exponentDigits;
    return exponentDigits > 6;
}

/** A parameter's "value" text from a project. Only a plain decimal number is a value, read the
    same in every locale; anything else (NaN, infinity, hexadecimal, garbage) counts as absent, so
    the parameter goes to its default. */
void sanitiseValueText (juce::XmlElement& child)
{
    const auto text = child.getStringAttribute ("value");
    const auto number = NumberText::readDecimal (text.toStdString());
    if (! number.has_value() || ! std::isfinite (*number))
        child.removeAttribute ("value");
    else if (juceMisreads (text))
        child.setAttribute ("value", *number);
}

} // namespace

//==============================================================================
VornikAudioProcessor::VornikAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout()),
      parameterValues { { parameters, "ratio", false },
                        { parameters, "attack", true },
                        { parameters, "release", true },
                        { parameters, "input", true },
                        { parameters, "output", true } }
{
}

VornikAudioProcessor::GuardedValue::GuardedValue (juce::AudioProcessorValueTreeState& tree, juce::StringRef parameterId,
                                                  bool clampToRange)
    : source (*tree.getRawParameterValue (parameterId)),
      minimum (clampToRange ? tree.getParameter (parameterId)->getNormalisableRange().start : -std::numeric_limits<float>::max()),
      maximum (clampToRange ? tree.getParameter (parameterId)->getNormalisableRange().end : std::numeric_limits<float>::max()),
      last (source.load())
{
}

float VornikAudioProcessor::GuardedValue::read() noexcept
{
    const auto value = source.load();
    if (std::isfinite (value))
        last = juce::jlimit (minimum, maximum, value);
    return last;
}

VornikAudioProcessor::~VornikAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VornikAudioProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<FloatParameter> (juce::ParameterID { "input", 1 }, "Input",
                                                        Range (0.0f, 40.0f, 0.1f, 1.0f), 0.0f, "dB"));
    params.push_back (std::make_unique<FloatParameter> (juce::ParameterID { "attack", 1 }, "Attack",
                                                        Range (0.02f, 1.0f, 0.001f, 0.4f), 0.2f, "ms"));
    params.push_back (std::make_unique<FloatParameter> (juce::ParameterID { "release", 1 }, "Release",
                                                        Range (10.0f, 1200.0f, 1.0f, 0.3f), 250.0f, "ms"));
    params.push_back (std::make_unique<ChoiceParameter> (juce::ParameterID { "ratio", 1 }, "Ratio",
                                                         juce::StringArray { "4:1", "8:1", "12:1", "20:1", "All" }, 0));
    params.push_back (std::make_unique<FloatParameter> (juce::ParameterID { "output", 1 }, "Output",
                                                        Range (-20.0f, 20.0f, 0.1f, 1.0f), 0.0f, "dB"));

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
    // A value outside the mode table, which only a direct write of the atomic can make, selects
    // the first mode; it is range-checked before the conversion, where a huge float would overflow.
    const auto ratio = parameterValues.ratio.read();
    const auto index = ratio >= 0.0f && ratio < (float) std::size (ratioModes) ? (int) ratio : 0;
    const auto attackMs = parameterValues.attack.read();
    const auto releaseMs = parameterValues.release.read();
    const auto sampleRate = (float) currentSampleRate;

    attackCoeff = remembered (attackMemo, attackMs, sampleRate, onePoleCoefficient);
    releaseCoeff = remembered (releaseMemo, releaseMs, sampleRate, onePoleCoefficient);

    const auto& mode = ratioModes[index];
    compressionRatio = mode.ratio;
    thresholdDb = mode.thresholdDb;
    kneeDb = mode.kneeDb;
    kneeFloorEnvelope = kneeFloorEnvelopes[(size_t) (&mode - ratioModes)];
}

void VornikAudioProcessor::prepareToPlay (double sampleRate, int /*samplesPerBlock*/)
{
    currentSampleRate = sampleRate;
    envelope = 0.0f;
    gainReductionDb = 0.0f;

    updateCompressorParams();

    inputGain.reset (sampleRate, rampLengthSeconds);
    outputGain.reset (sampleRate, rampLengthSeconds);
    inputGain.setCurrentAndTargetValue (remembered (inputGainMemo, parameterValues.input.read(), gainFromDecibels));
    outputGain.setCurrentAndTargetValue (remembered (outputGainMemo, parameterValues.output.read(), gainFromDecibels));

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
    inputGain.setTargetValue (remembered (inputGainMemo, parameterValues.input.read(), gainFromDecibels));
    outputGain.setTargetValue (remembered (outputGainMemo, parameterValues.output.read(), gainFromDecibels));

    const auto numChannels = std::min ({ numInputs, numOutputs, buffer.getNumChannels() });
    auto* left = numChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
    {
        publishedGainReduction = 0.0f;
        return;
    }

    // Per sample: input gain, linked peak, envelope, level, soft knee, gain, output gain. Each
    // stage runs over a chunk at a time so that all but the envelope recursion vectorise: the
    // logarithm and power of the gain computer are evaluated for the whole chunk after it, and
    // skipped exactly where the envelope is at or below the knee (the gain there is exactly 1).
    const GainComputer::Mode mode { compressionRatio, thresholdDb, kneeDb };
    float outputGains[chunkSize], peaks[chunkSize], envelopes[chunkSize], gains[chunkSize], reductions[chunkSize];
    auto blockMax = 0.0f;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        auto* l = left != nullptr ? left + start : nullptr;
        auto* r = right != nullptr ? right + start : nullptr;

        // While a gain ramps, its next value is a serial float sum: it runs in the same loop as
        // the recursion, whose latency hides it.
        const auto ramping = inputGain.isSmoothing() || outputGain.isSmoothing();
        const auto maxEnvelope = ramping
            ? (attackCoeff >= releaseCoeff ? detectRamping<true> (inputGain, outputGain, l, r, n, envelope, attackCoeff, releaseCoeff, envelopes, outputGains)
                                           : detectRamping<false> (inputGain, outputGain, l, r, n, envelope, attackCoeff, releaseCoeff, envelopes, outputGains))
            : detectSteady (inputGain.getTargetValue(), l, r, n, envelope, attackCoeff, releaseCoeff, peaks, envelopes);
        const auto belowKnee = maxEnvelope <= kneeFloorEnvelope;

        if (belowKnee)
        {
            gainReductionDb = 0.0f;
            for (auto* channel : { l, r })
                if (channel != nullptr)
                    applyGain (channel, n, ramping ? outputGains : nullptr, outputGain.getTargetValue());
        }
        else
        {
            blockMax = std::max (blockMax, GainComputer::compute (envelopes, (size_t) n, mode, gains, reductions));
            for (auto* channel : { l, r })
                if (channel != nullptr)
                    applyGains (channel, n, gains, ramping ? outputGains : nullptr, outputGain.getTargetValue());
            gainReductionDb = reductions[n - 1];
        }
    }

    // The envelope cannot leave the finite range from finite coefficients (every value read above
    // is guarded), but should anything ever make it NaN, it must not stay so: one compare a block.
    if (! (envelope <= std::numeric_limits<float>::max()))
        envelope = 0.0f;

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
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    for (auto* child : xml->getChildIterator())
        if (parameters.getParameter (child->getStringAttribute ("id")) != nullptr && child->hasAttribute ("value"))
            sanitiseValueText (*child);

    auto newState = juce::ValueTree::fromXml (*xml);

    const std::scoped_lock restoring (restoreMutex);

    // A parameter the text does not name keeps its current value. Left to itself the tree would
    // append an empty child for it and reset it to its default, so append its present value here,
    // in identifier order, and hold the parameter so that installing the tree cannot overwrite a
    // value that automation sets in the meantime.
    juce::StringArray named;
    for (const auto& child : newState)
        named.add (child["id"].toString());

    juce::StringArray unnamed;
    for (auto* parameter : getParameters())
        if (const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            withId != nullptr && ! named.contains (withId->paramID, false))
            unnamed.add (withId->paramID);
    unnamed.sort (false);

    std::vector<std::unique_ptr<FiniteParameter::RestoreHold>> holds;
    for (const auto& id : unnamed)
    {
        auto* parameter = dynamic_cast<FiniteParameter*> (parameters.getParameter (id));
        holds.push_back (std::make_unique<FiniteParameter::RestoreHold> (*parameter));

        juce::ValueTree child (parameterChildType);
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", (double) parameters.getRawParameterValue (id)->load(), nullptr);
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
