#pragma once

#include "StepTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>

/** A parameter that only ever holds a finite value in its range.

    Values reach a parameter by many paths: a host's automation and its text entry, the editor's
    controls and value boxes, a restored project. Every one of them ends in setValue or
    getValueForText, so this is the one place where a bad value is stopped: a value that is not a
    finite number is dropped (the parameter keeps its last value), and a text that does not read
    as a value answers the current value. JUCE's own float and choice parameters let NaN through
    their range clamp, and read "nan" (or any garbage, as 0) from text.

    The value is kept in the parameter's own unit, mapped and snapped by its range exactly as
    JUCE's parameters do. A state restore may also hold the parameter against the restoring
    thread's writes; see RestoreHold.
*/
class FiniteParameter : public juce::RangedAudioParameter
{
public:
    /** The current value in the parameter's own unit. */
    float get() const noexcept { return value.load (std::memory_order_acquire); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }
    float getValue() const override;
    float getDefaultValue() const override;

    /** Stores a finite normalised value; drops anything else, and the restoring thread's writes
        while a RestoreHold is in place. */
    void setValue (float normalisedValue) final;

    /** As setValue, without setting the change bit: for the thread that reads the changes, which
        keeps its own record of what it set (a shared bit costs a locked instruction, and that
        waits for every store still in flight, a block's output included). True if it stored the
        value. */
    bool setValueUnreported (float normalisedValue) noexcept;

    /** setValueUnreported (normalise (plainValue)), the same float stored, for a value on a step
        with one lookup in place of two: for hosts that send plain values. */
    bool setPlainUnreported (float plainValue) noexcept;

    /** Every value setValue stores from now on also sets `bit` in `changes` (after the value is
        in place), so a reader can tell in one load which of the parameters sharing it moved. */
    void reportChangesTo (std::atomic<std::uint32_t>& changes, std::uint32_t bit) noexcept
    {
        changeBits = &changes;
        changeBit = bit;
    }

    /** convertTo0to1, the same float, faster for a value on a step: for hosts that send plain values. */
    float normalise (float plainValue) const noexcept
    {
        return steps.normalise (plainValue, [this] (float v) { return convertTo0to1 (v); });
    }

    /** Every value the range snaps to, ascending, when its steps are evenly spaced (a linear range
        with an interval); empty otherwise. The parameter keeps a table of them to map values fast. */
    const std::vector<float>& evenSteps() const noexcept { return steps.steps(); }

    /** The normalised value a text names, or nothing when it names none. */
    virtual std::optional<float> readText (const juce::String&) const = 0;

    /** The value a text names; a text that names none answers the current value. */
    float getValueForText (const juce::String& text) const final { return readText (text).value_or (getValue()); }

    /** While it lives, the parameter drops every write made from the thread that created it. A
        restore that does not name this parameter must leave it as it is, but JUCE's tree writes
        every parameter when a state is installed; holding it makes that write a no-op even when
        automation on another thread changed the value in the meantime. Writes from other threads
        go through. */
    class RestoreHold
    {
    public:
        explicit RestoreHold (FiniteParameter&) noexcept;
        ~RestoreHold();

        RestoreHold (const RestoreHold&) = delete;
        RestoreHold& operator= (const RestoreHold&) = delete;

    private:
        FiniteParameter& parameter;
    };

protected:
    /** `range` must snap a value that is not finite to NaN, so that convertTo0to1 passes it on
        to be dropped instead of clamping it onto an end. */
    FiniteParameter (const juce::ParameterID&, const juce::String& name,
                     const juce::AudioProcessorParameterWithIDAttributes&, juce::NormalisableRange<float> range,
                     float defaultValue);

private:
    // False, and the write noted as dropped, on the thread a RestoreHold holds against.
    bool mayStore() noexcept;

    const juce::NormalisableRange<float> range;
    const StepTable steps; // of range, if it has even steps
    const float defaultValue;
    std::atomic<float> value;
    std::atomic<juce::Thread::ThreadID> heldAgainst { nullptr };
    std::atomic<bool> droppedWhileHeld { false };
    std::atomic<std::uint32_t>* changeBits = nullptr;
    std::uint32_t changeBit = 0;
};

//==============================================================================
/** A continuous parameter, as juce::AudioParameterFloat: the same range mapping, step snapping
    and texts (as many decimals as the step has). Text is read as a decimal number, optionally
    followed by the parameter's label ("-3.5 dB"). */
class FloatParameter final : public FiniteParameter
{
public:
    FloatParameter (const juce::ParameterID&, const juce::String& name, const juce::NormalisableRange<float>&,
                    float defaultValue, const juce::String& label);

    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    std::optional<float> readText (const juce::String&) const override;

private:
    const int decimalPlaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};

//==============================================================================
/** A choice among named options, as juce::AudioParameterChoice: the value is the option's index.
    Text selects the option of that name (exactly, or else ignoring case and surrounding spaces). */
class ChoiceParameter final : public FiniteParameter
{
public:
    ChoiceParameter (const juce::ParameterID&, const juce::String& name, const juce::StringArray& choices,
                     int defaultIndex);

    /** The current option's index. */
    int getIndex() const noexcept { return (int) get(); }

    const juce::StringArray choices;

    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    std::optional<float> readText (const juce::String&) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceParameter)
};
