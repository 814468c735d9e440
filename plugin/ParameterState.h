#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameter tree as a saved state holds it, and how a restored one is installed. */
namespace ParameterState
{
/** The tree's type, and the type of its child for one parameter. */
inline const juce::Identifier treeType { "PARAMETERS" };
inline const juce::Identifier childType { "PARAM" };
/** A child's attributes: the parameter's identifier and its value, as JUCE's tree names them. */
inline const juce::Identifier idAttribute { "id" };
inline const juce::Identifier valueAttribute { "value" };

/** Installs a state's XML (its root already checked to be a parameter tree) in place of the
    tree: every parameter a child names takes the child's value (its default when the value is
    absent or not a plain decimal number), and a parameter no child names keeps its value, even
    when automation changes it meanwhile. Children and attributes we do not know survive.

    Restores of one tree must not run at the same time: the caller serialises them. */
void restore (juce::AudioProcessorValueTreeState&, juce::XmlElement root);
} // namespace ParameterState
