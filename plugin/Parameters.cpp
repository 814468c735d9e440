#include "Parameters.h"

#include "FiniteParameters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace Parameters
{
namespace
{
static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread sets pending values without a lock");

std::uint64_t packPending (float value, std::uint32_t generation) noexcept
{
    std::uint32_t bits = 0;
    static_assert (sizeof (bits) == sizeof (value));
    std::memcpy (&bits, &value, sizeof (bits));
    return ((std::uint64_t) generation << 32) | bits;
}

AudioThreadView::Pending unpackPending (std::uint64_t word) noexcept
{
    const auto bits = (std::uint32_t) word;
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return { value, (std::uint32_t) (word >> 32) };
}

const std::uint64_t noPending = packPending (std::numeric_limits<float>::quiet_NaN(), 0);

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
      pending (noPending),
      minimum (low),
      maximum (high),
      last (source.load())
{
}

float AudioThreadView::Guarded::read() noexcept
{
    const auto audioThreadValue = unpackPending (pending.load()).value;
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
    // One writer at a time (the thread that processes), so a load and a store make the next
    // generation; a publisher only ever clears a value, and keeps the generation when it does.
    if (auto* guarded = byIndex (index))
        guarded->pending = packPending (value, unpackPending (guarded->pending.load()).generation + 1);
}

AudioThreadView::Pending AudioThreadView::pending (int index) noexcept
{
    if (auto* guarded = byIndex (index))
        return unpackPending (guarded->pending.load());
    return unpackPending (noPending);
}

void AudioThreadView::clearPending (int index, Pending seen) noexcept
{
    if (auto* guarded = byIndex (index))
    {
        auto expected = packPending (seen.value, seen.generation);
        guarded->pending.compare_exchange_strong (expected, packPending (std::numeric_limits<float>::quiet_NaN(), seen.generation));
    }
}
} // namespace Parameters
