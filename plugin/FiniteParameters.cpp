#include "FiniteParameters.h"

#include "NumberText.h"

#include <cmath>
#include <limits>

//==============================================================================
namespace
{
bool hasEvenSteps (const juce::NormalisableRange<float>& range) noexcept
{
    return range.interval > 0.0f && juce::exactlyEqual (range.skew, 1.0f) && ! range.symmetricSkew;
}
} // namespace

FiniteParameter::FiniteParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                  const juce::AudioProcessorParameterWithIDAttributes& attributes,
                                  juce::NormalisableRange<float> r, float defaultPlainValue)
    : juce::RangedAudioParameter (id, parameterName, attributes),
      range (std::move (r)),
      // Both conversions read the range through getNormalisableRange, which is ours from here on.
      steps (hasEvenSteps (range) ? StepTable ([this] (float v) { return convertFrom0to1 (v); },
                                               [this] (float v) { return convertTo0to1 (v); })
                                  : StepTable()),
      defaultValue (defaultPlainValue),
      value (defaultPlainValue)
{}

// Hosts ask for the value at any time (the VST3 wrapper with every change it is sent, on the audio
// thread): looked up when it is on a step, which it is unless a host wrote it elsewhere.
float FiniteParameter::getValue() const
{
    return normalise (value);
}
float FiniteParameter::getDefaultValue() const
{
    return convertTo0to1 (defaultValue);
}

void FiniteParameter::setValue (float normalisedValue)
{
    if (setValueUnreported (normalisedValue) && changeBits != nullptr)
        changeBits->fetch_or (changeBit, std::memory_order_release);
}

bool FiniteParameter::mayStore() noexcept
{
    // Only a restore ever sets the hold, so the usual cost is one load.
    if (const auto holder = heldAgainst.load (std::memory_order_acquire);
        holder != nullptr && holder == juce::Thread::getCurrentThreadId())
    {
        droppedWhileHeld = true;
        return false;
    }
    return true;
}

bool FiniteParameter::setValueUnreported (float normalisedValue) noexcept
{
    if (! std::isfinite (normalisedValue) || ! mayStore())
        return false;

    // Release: whoever sees the change bit (or a mark set after this) sees the value.
    value.store (steps.map (normalisedValue, [this] (float v) { return convertFrom0to1 (v); }),
                 std::memory_order_release);
    return true;
}

bool FiniteParameter::setPlainUnreported (float plainValue) noexcept
{
    if (! std::isfinite (plainValue))
        return false;
    const auto snapped = steps.snap (
        plainValue, [this] (float v) { return convertTo0to1 (v); }, [this] (float v) { return convertFrom0to1 (v); });
    // Only a value that is not finite maps to one that is not (the range passes it on): dropped, as setValue drops it.
    if (! std::isfinite (snapped) || ! mayStore())
        return false;
    value.store (snapped, std::memory_order_release);
    return true;
}

FiniteParameter::RestoreHold::RestoreHold (FiniteParameter& p) noexcept
    : parameter (p)
{
    parameter.droppedWhileHeld = false;
    parameter.heldAgainst.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
}

FiniteParameter::RestoreHold::~RestoreHold()
{
    parameter.heldAgainst.store (nullptr, std::memory_order_release);

    // JUCE told the host and the editor of the write that was dropped, with the value it tried to
    // write: tell them the value the parameter really holds.
    if (parameter.droppedWhileHeld.exchange (false))
        parameter.sendValueChangedMessageToListeners (parameter.getValue());
}

//==============================================================================
namespace
{
/** The float range with its mapping and snapping unchanged for finite values, and a value that is
    not finite snapped to NaN instead of to an end of the range. A host that sends plain values (an
    LV2 host does) has them normalised by convertTo0to1 before the parameter sees them; this way an
    infinite one arrives as NaN and is dropped like any other, instead of becoming the maximum. */
juce::NormalisableRange<float> passingNonFiniteThrough (const juce::NormalisableRange<float>& plain)
{
    juce::NormalisableRange<float> range { plain.start, plain.end, nullptr, nullptr, [plain] (float, float, float v) {
                                              return std::isfinite (v) ? plain.snapToLegalValue (v)
                                                                       : std::numeric_limits<float>::quiet_NaN();
                                          } };
    range.interval = plain.interval;
    range.skew = plain.skew;
    range.symmetricSkew = plain.symmetricSkew;
    return range;
}

// As juce::AudioParameterFloat shows a value: as many decimals as the step has, at most seven.
int decimalPlacesOf (const juce::NormalisableRange<float>& range)
{
    if (juce::approximatelyEqual (range.interval, 0.0f))
        return 7;
    if (juce::approximatelyEqual (std::abs (range.interval - std::floor (range.interval)), 0.0f))
        return 0;

    int places = 7;
    for (auto v = std::abs (juce::roundToInt (range.interval * std::pow (10, places))); v % 10 == 0 && places > 0;
         v /= 10)
        --places;
    return places;
}
} // namespace

FloatParameter::FloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                const juce::NormalisableRange<float>& r, float defaultPlainValue,
                                const juce::String& parameterLabel)
    : FiniteParameter (id, parameterName, juce::AudioProcessorParameterWithIDAttributes().withLabel (parameterLabel),
                       passingNonFiniteThrough (r), defaultPlainValue),
      decimalPlaces (decimalPlacesOf (r))
{}

// As juce::AudioParameterFloat: the host's default step count, so hosts treat it as continuous.
int FloatParameter::getNumSteps() const
{
    return juce::AudioProcessorParameter::getNumSteps();
}

juce::String FloatParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const auto plain = std::isfinite (normalisedValue) ? convertFrom0to1 (normalisedValue) : get();
    const juce::String text (plain, decimalPlaces);
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

std::optional<float> FloatParameter::readText (const juce::String& text) const
{
    const auto number = NumberText::readDecimal (text.toStdString(), getLabel().toStdString());
    if (! number.has_value() || ! std::isfinite (*number))
        return {};

    // Clamped in double first: a number beyond float's range must not be narrowed into one.
    const auto& limits = getNormalisableRange();
    return convertTo0to1 ((float) juce::jlimit ((double) limits.start, (double) limits.end, *number));
}

//==============================================================================
namespace
{
// The index range of juce::AudioParameterChoice, mapped the same way so values are the same floats,
// except that a value that is not finite snaps to NaN (see passingNonFiniteThrough).
juce::NormalisableRange<float> choiceRange (int numChoices)
{
    juce::NormalisableRange<float> r { 0.0f, (float) numChoices - 1.0f,
                                       [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
                                       [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
                                       [] (float start, float end, float v) {
                                           return std::isfinite (v)
                                                      ? (float) juce::roundToInt (juce::jlimit (start, end, v))
                                                      : std::numeric_limits<float>::quiet_NaN();
                                       } };
    r.interval = 1.0f;
    return r;
}
} // namespace

ChoiceParameter::ChoiceParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                  const juce::StringArray& c, int defaultIndex)
    : FiniteParameter (id, parameterName, {}, choiceRange (c.size()), (float) defaultIndex),
      choices (c)
{
    jassert (choices.size() > 1);
}

int ChoiceParameter::getNumSteps() const
{
    return choices.size();
}
bool ChoiceParameter::isDiscrete() const
{
    return true;
}

juce::String ChoiceParameter::getText (float normalisedValue, int) const
{
    return choices[std::isfinite (normalisedValue) ? (int) convertFrom0to1 (normalisedValue) : getIndex()];
}

std::optional<float> ChoiceParameter::readText (const juce::String& text) const
{
    auto index = choices.indexOf (text);
    if (index < 0)
        index = choices.indexOf (text.trim(), true);
    if (index < 0)
        return {};
    return convertTo0to1 ((float) index);
}
