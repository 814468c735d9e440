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

    /** A value the audio thread set (in the parameter's unit), read ahead of the tree's until
        the tree has it too: the tree only learns of a change through listeners that lock, which
        the audio thread must not call. `index` is in creation order; a bad one is ignored. */
    void setPending (int index, float value) noexcept;

    /** The pending value of the parameter at `index`, NaN when there is none. */
    float pending (int index) noexcept;

    /** Drops the pending value if it is still `expected` (a newer one stays for the next call). */
    void clearPending (int index, float expected) noexcept;

private:
    struct Guarded
    {
        Guarded (juce::AudioProcessorValueTreeState&, const char* id, float minimum, float maximum);
        float read() noexcept;

        const char* id;
        std::atomic<float>& source; // the tree's atomic: the reference is good for the tree's life
        std::atomic<float> pending;  // NaN, or a value set on the audio thread the tree lacks
        float minimum, maximum;
        float last;                 // the last finite value read
    };

    Guarded* byIndex (int index) noexcept;

    Guarded ratioValue, attackValue, releaseValue, inputValue, outputValue;
};
} // namespace Parameters
