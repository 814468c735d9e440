#include "PluginProcessor.h"

#include "FlushDenormals.h"
#include "ParameterState.h"
#include "PluginEditor.h"
#include "StateReader.h"

#include <cmath>

namespace
{
// The gains of a gain parameter's steps, for the compressor to look up instead of computing.
DecibelGains gainsOfSteps (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    return DecibelGains (dynamic_cast<const FiniteParameter&> (*tree.getParameter (id)).evenSteps());
}
} // namespace

VornikAudioProcessor::VornikAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, ParameterState::treeType, Parameters::createLayout()),
      parameterValues (parameters),
      compressor (parameterValues.read(), gainsOfSteps (parameters, Parameters::input.id),
                  gainsOfSteps (parameters, Parameters::output.id))
{
    for (auto* parameter : getParameters())
        parametersInOrder.push_back (&dynamic_cast<FiniteParameter&> (*parameter));
}

VornikAudioProcessor::~VornikAudioProcessor() = default;

//==============================================================================
const juce::String VornikAudioProcessor::getName() const
{
    return "Vornik";
}
bool VornikAudioProcessor::acceptsMidi() const
{
    return false;
}
bool VornikAudioProcessor::producesMidi() const
{
    return false;
}
bool VornikAudioProcessor::isMidiEffect() const
{
    return false;
}
double VornikAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

void VornikAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    if (isNonRealtime != juce::AudioProcessor::isNonRealtime())
        juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

bool VornikAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* VornikAudioProcessor::createEditor()
{
    return new VornikAudioProcessorEditor (*this);
}

int VornikAudioProcessor::getNumPrograms()
{
    return 1;
}
int VornikAudioProcessor::getCurrentProgram()
{
    return 0;
}
void VornikAudioProcessor::setCurrentProgram (int) {}
const juce::String VornikAudioProcessor::getProgramName (int)
{
    return {};
}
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
void VornikAudioProcessor::prepareToPlay (double sampleRate, int /*samplesPerBlock*/)
{
    // Nothing depends on the block size, and nothing is allocated.
    compressor.setSettings (parameterValues.read());
    compressor.prepare (sampleRate);
    numMovesInPiece = 0;
    publishedGainReduction = 0.0f;
}

void VornikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals flushed for the whole block where the host has not done so (JUCE's VST3 wrapper
    // leaves it to the host); the compressor then finds the mode set and writes nothing. Measured
    // with such a host, the write inside the compressor, just before the signal path, made
    // automated blocks of 32 to 128 samples 10-20% slower than the write here.
    const ScopedFlushDenormals flushingDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    for (auto channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto numChannels = std::min ({ numInputs, numOutputs, buffer.getNumChannels() });
    auto* left = numChannels >= 1 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    // Only the meter reads it, and only the value: no ordering with anything else is needed.
    publishedGainReduction.store (processFlushedChannels (left, right, buffer.getNumSamples()),
                                  std::memory_order_relaxed);
}

float VornikAudioProcessor::processFlushedChannels (float* left, float* right, int numSamples) noexcept
{
    if (numMovesInPiece == 0)
    {
        // Settings are worked out again only in a block after a parameter moved, and only the
        // moved parameters read.
        if (parameterValues.update())
            compressor.setSettings (parameterValues.settings());
        return numSamples > 0 ? compressor.processFlushed (left, right, numSamples) : 0.0f;
    }

    // The moves taken for this piece, and nothing read now: a value set since the last of them
    // (from another thread) is read at the next block's start, after them, never before one
    // that came earlier.
    const auto reduction = compressor.processFlushed (left, right, numSamples, movesInPiece.data(), numMovesInPiece);
    numMovesInPiece = 0;
    return reduction;
}

bool VornikAudioProcessor::takeMovesAt (int at) noexcept
{
    if (numMovesInPiece == (int) movesInPiece.size())
        return false;
    if (! parameterValues.update())
        return true;

    // At the piece's start they are the settings it starts with.
    if (numMovesInPiece == 0 && at <= 0)
    {
        compressor.setSettings (parameterValues.settings());
        return true;
    }

    if (numMovesInPiece > 0)
        at = std::max (at, movesInPiece[(std::size_t) numMovesInPiece - 1].at);
    if (numMovesInPiece == 0 || movesInPiece[(std::size_t) numMovesInPiece - 1].at != at)
        movesInPiece[(std::size_t) numMovesInPiece++].at = at;
    movesInPiece[(std::size_t) numMovesInPiece - 1].settings.assign (parameterValues.settings());
    return true;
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
    restoreState (data, sizeInBytes);
}

bool VornikAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto xml = StateReader::readXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (ParameterState::treeType.toString()))
        return false;

    const std::scoped_lock restoring (restoreMutex);

    // The tree must know the values the audio thread set before it installs the state: it skips
    // a loaded value that equals its own copy, so against a stale copy a loaded value that
    // happens to equal it would leave the audio thread's value in place.
    publishAudioThreadChanges();
    ParameterState::restore (parameters, std::move (*xml));
    return true;
}

//==============================================================================
bool VornikAudioProcessor::setParameterOnAudioThread (int index, float normalisedValue) noexcept
{
    return setOnAudioThread (index, normalisedValue, &FiniteParameter::setValueUnreported);
}

bool VornikAudioProcessor::setPlainValueOnAudioThread (int index, float plainValue) noexcept
{
    return setOnAudioThread (index, plainValue, &FiniteParameter::setPlainUnreported);
}

bool VornikAudioProcessor::setOnAudioThread (int index, float value,
                                             bool (FiniteParameter::*set) (float) noexcept) noexcept
{
    if (index < 0 || index >= (int) parametersInOrder.size() || ! std::isfinite (value))
        return false;

    // The parameter first (the signal path reads it from the next block), then the mark for
    // publishing: a publisher that sees the mark reads a parameter value at least as new.
    (parametersInOrder[(size_t) index]->*set) (value);
    parameterValues.markSetOnAudioThread (index);
    return true;
}

void VornikAudioProcessor::publishAudioThreadChanges()
{
    for (int index = 0; index < (int) parametersInOrder.size(); ++index)
    {
        const auto seen = parameterValues.unpublished (index);
        if (! seen.exists)
            continue;

        // A listener told of the value may move the parameter again (so may the audio thread);
        // the mark is only cleared if nothing was set since it was read, so the tree
        // always ends up told of the last value.
        auto& parameter = *parametersInOrder[(size_t) index];
        parameter.sendValueChangedMessageToListeners (parameter.getValue());
        parameterValues.markPublished (index, seen);
    }
}

//==============================================================================
// The creation hook every JUCE plug-in wrapper calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornikAudioProcessor();
}
