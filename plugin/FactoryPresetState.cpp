/*
 * Turns a preset into an XML tree with one id-and-value child per parameter, then packs it into
 * JUCE's binary form.
 */
#include "FactoryPresetState.h"

#include "ParameterState.h"

namespace FactoryPresetState
{
juce::MemoryBlock stateOf (const Parameters::FactoryPreset& preset)
{
    // Plain values, not normalised ones; the ratio is its choice index, so "all-buttons" stores 4,
    // not 20.
    const std::pair<const char*, float> values[] {
        { Parameters::input.id, preset.input },     { Parameters::attack.id, preset.attack },
        { Parameters::release.id, preset.release }, { Parameters::ratio.id, (float) preset.ratio },
        { Parameters::output.id, preset.output },
    };
    juce::XmlElement tree (ParameterState::treeType);
    for (const auto& [id, value] : values)
    {
        // The tree owns the child and deletes it.
        auto* child = tree.createNewChildElement (ParameterState::childType);
        child->setAttribute (ParameterState::idAttribute, id);
        child->setAttribute (ParameterState::valueAttribute, juce::String (value));
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (tree, state);
    return state;
}
} // namespace FactoryPresetState
