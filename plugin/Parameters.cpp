#include "Parameters.h"

#include "FiniteParameters.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace Parameters
{
namespace
{
std::unique_ptr<FloatParameter> makeFloat (const Float& p)
{
    return std::make_unique<FloatParameter> (juce::ParameterID { p.id, versionHint }, p.name,
                                             juce::NormalisableRange<float> (p.start, p.end, p.step, p.skew),
                                             p.defaultValue, p.label);
}

std::unique_ptr<ChoiceParameter> makeRatio()
{
    juce::StringArray names;
    for (const auto& choice : ratioChoices)
        names.add (choice.name);
    return std::make_unique<ChoiceParameter> (juce::ParameterID { ratio.id, versionHint }, ratio.name, names,
                                              ratio.defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (makeFloat (input));
    params.push_back (makeFloat (attack));
    params.push_back (makeFloat (release));
    params.push_back (makeRatio());
    params.push_back (makeFloat (output));
    return { params.begin(), params.end() };
}

//==============================================================================
AudioThreadView::Guarded::Guarded (juce::AudioProcessorValueTreeState& tree, const char* parameterId, float low, float high)
    : id (parameterId),
      source (*tree.getRawParameterValue (parameterId)),
      pending (std::numeric_limits<float>::quiet_NaN()),
      minimum (low),
      maximum (high),
      last (source.load())
{
}

float AudioThreadView::Guarded::read() noexcept
{
    const auto audioThreadValue = pending.load();
    const auto value = std::isnan (audioThreadValue) ? source.load() : audioThreadValue;
    if (std::isfinite (value))
        last = juce::jlimit (minimum, maximum, value);
    return last;
}

// The ratio is not clamped: a value outside the mode table selects the first mode, as the table says.
constexpr auto unclamped = std::numeric_limits<float>::max();

AudioThreadView::AudioThreadView (juce::AudioProcessorValueTreeState& tree)
    : ratioValue (tree, ratio.id, -unclamped, unclamped),
      attackValue (tree, attack.id, attack.start, attack.end),
      releaseValue (tree, release.id, release.start, release.end),
      inputValue (tree, input.id, input.start, input.end),
      outputValue (tree, output.id, output.start, output.end)
{
}

Compressor::Settings AudioThreadView::read() noexcept
{
    const auto& mode = modeForRatio (ratioValue.read());
    const auto attackMs = attackValue.read();
    const auto releaseMs = releaseValue.read();
    const auto inputDb = inputValue.read();
    const auto outputDb = outputValue.read();
    return { inputDb, attackMs, releaseMs, mode, outputDb };
}

AudioThreadView::Guarded* AudioThreadView::byIndex (int index) noexcept
{
    if (index < 0 || index >= (int) creationOrder.size())
        return nullptr;

    const std::string_view id { creationOrder[(size_t) index] };
    for (auto* guarded : { &inputValue, &attackValue, &releaseValue, &ratioValue, &outputValue })
        if (id == guarded->id)
            return guarded;
    return nullptr;
}

void AudioThreadView::setPending (int index, float value) noexcept
{
    if (auto* guarded = byIndex (index))
        guarded->pending = value;
}

float AudioThreadView::pending (int index) noexcept
{
    if (auto* guarded = byIndex (index))
        return guarded->pending;
    return std::numeric_limits<float>::quiet_NaN();
}

void AudioThreadView::clearPending (int index, float expected) noexcept
{
    if (auto* guarded = byIndex (index))
        guarded->pending.compare_exchange_strong (expected, std::numeric_limits<float>::quiet_NaN());
}
} // namespace Parameters
