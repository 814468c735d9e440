#pragma once

#include "Compressor.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Parameters
{
/** The five parameters, built from the table in creation order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** The parameter values as the audio thread reads them: looked up by identifier once, then read
    once per block, in the order "ratio", "attack", "release", "input", "output".

    Whatever the atomics hold, the signal path gets finite numbers in the parameters' ranges: a
    value that is not finite reads as the last one that was, so nothing a host or a bug writes
    there can stop the detector or blow up a gain. A ratio outside the table selects its first
    mode. */
class AudioThreadView
{
public:
    explicit AudioThreadView (juce::AudioProcessorValueTreeState&);

    Compressor::Settings read() noexcept;

private:
    struct Guarded
    {
        Guarded (juce::AudioProcessorValueTreeState&, const char* id, float minimum, float maximum);
        float read() noexcept;

        std::atomic<float>& source; // the tree's atomic: the reference is good for the tree's life
        float minimum, maximum;
        float last;                 // the last finite value read
    };

    Guarded ratioValue, attackValue, releaseValue, inputValue, outputValue;
};
} // namespace Parameters
