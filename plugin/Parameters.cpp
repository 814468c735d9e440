#include "Parameters.h"

#include "FiniteParameters.h"

#include <cmath>
#include <limits>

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
AudioThreadView::Guarded::Guarded (juce::AudioProcessorValueTreeState& tree, const char* id, float low, float high)
    : source (*tree.getRawParameterValue (id)),
      minimum (low),
      maximum (high),
      last (source.load())
{
}

float AudioThreadView::Guarded::read() noexcept
{
    const auto value = source.load();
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
} // namespace Parameters
