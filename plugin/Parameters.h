#pragma once

#include "Compressor.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class FiniteParameter;

namespace Parameters
{
/** The five parameters, built from the table in creation order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** The parameter values as the audio thread reads them: the parameters found by identifier once,
    then their own values read, and after the first time only those that took a value since the
    last look (one load tells whether any did).

    Whatever the values hold, the signal path gets finite numbers in the parameters' ranges: a
    value that is not finite reads as the last one that was, so nothing a host or a bug writes
    there can stop the detector or blow up a gain. A ratio outside the table selects its first
    mode. */
class AudioThreadView
{
public:
    explicit AudioThreadView (juce::AudioProcessorValueTreeState&);

    /** Reads again the parameters that took a value since the last call (at the first, all of
        them) into settings(); false, and nothing read, when none did. */
    bool update() noexcept;

    /** The settings as the last update() or read() left them. */
    const Compressor::Settings& settings() const noexcept { return current; }

    /** Reads all five parameters, whether they moved or not. */
    const Compressor::Settings& read() noexcept;

    /** Marks the parameter at `index` (creation order; a bad one is ignored) as set on the audio
        thread: the next update() reads it again, and the tree has yet to hear of the value, as it
        only learns of a change through listeners that lock, which the audio thread must not
        call. The thread that processes calls it (or another while none processes). */
    void markSetOnAudioThread (int index) noexcept;

    /** Whether the parameter at `index` has a value the tree has not heard of, as read at one
        moment: setting the same value twice makes two generations, so a publisher can tell
        "still the one I told the tree" from "changed and changed back meanwhile". */
    struct Unpublished
    {
        bool exists;
        std::uint32_t generation;
    };
    Unpublished unpublished (int index) noexcept;

    /** Clears the mark if it is still the one read as `seen`; a value set since, even an equal
        one, stays marked for the next publication. */
    void markPublished (int index, Unpublished seen) noexcept;

private:
    struct Guarded
    {
        Guarded (juce::AudioProcessorValueTreeState&, const char* id, float minimum, float maximum);
        float read() noexcept;

        const char* id;
        const FiniteParameter& source; // the tree's parameter: good for the tree's life
        float minimum, maximum;
        float last; // the last finite value read
    };

    void readMoved (std::uint32_t movedBits) noexcept;

    Guarded ratioValue, attackValue, releaseValue, inputValue, outputValue;
    Compressor::Settings current;

    // Per parameter in creation order: the generation of its last value set on the audio thread
    // in the high 32 bits, 1 in the low ones while the tree has not heard of it. One word, so
    // the mark and its generation change together.
    std::array<std::atomic<std::uint64_t>, creationOrder.size()> unpublishedMarks {};
    // Bit i (creation order) set by parameter i with every new value; all set, so the first
    // update reads them all.
    std::atomic<std::uint32_t> changes { (1u << creationOrder.size()) - 1u };
    // The same bits for values set on the audio thread, which alone writes and reads them, so
    // plain loads and stores do: no locked instruction in a block with automation.
    std::atomic<std::uint32_t> setOnAudioThread { 0 };
};
} // namespace Parameters
