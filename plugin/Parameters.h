#pragma once

#include "Compressor.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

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

    /** A pending value as it was read, with the generation it was set in: the same value set
        twice is two generations, so a publisher can tell "still the one I told the tree" from
        "changed and changed back meanwhile". */
    struct Pending
    {
        float value;              // NaN when there is none
        std::uint32_t generation;

        bool exists() const noexcept { return value == value; }
    };

    /** The pending value of the parameter at `index` (none for a bad index). */
    Pending pending (int index) noexcept;

    /** Drops the pending value if it is still the one read as `seen`; a value set since, even an
        equal one, stays for the next publication. */
    void clearPending (int index, Pending seen) noexcept;

private:
    struct Guarded
    {
        Guarded (juce::AudioProcessorValueTreeState&, const char* id, float minimum, float maximum);
        float read() noexcept;

        const char* id;
        std::atomic<float>& source; // the tree's atomic: the reference is good for the tree's life
        // A value set on the audio thread that the tree lacks (NaN bits when none) in the low 32
        // bits, its generation in the high 32. One word, so value and generation change together.
        std::atomic<std::uint64_t> pending;
        float minimum, maximum;
        float last;                 // the last finite value read
    };

    Guarded* byIndex (int index) noexcept;

    Guarded ratioValue, attackValue, releaseValue, inputValue, outputValue;
};
} // namespace Parameters
