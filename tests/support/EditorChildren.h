#pragma once

#include "PluginEditor.h"

#include <array>
#include <stdexcept>

namespace test
{
/** The knobs' parameters, in the editor's left-to-right order. */
inline constexpr std::array<const char*, 4> knobParameters { Parameters::input.id, Parameters::attack.id,
                                                             Parameters::release.id, Parameters::output.id };

/** An editor's child by its component ID, as the type it must be. */
template <typename Type>
Type& childWithID (juce::Component& editor, const juce::String& id)
{
    if (auto* found = dynamic_cast<Type*> (editor.findChildWithID (id)))
        return *found;
    throw std::runtime_error ("the editor has no child '" + id.toStdString() + "' of that type");
}

inline juce::Slider& knobSlider (juce::Component& editor, int knob)
{
    return childWithID<juce::Slider> (editor, VornikAudioProcessorEditor::knobID (knobParameters[(size_t) knob]));
}

inline juce::Label& knobCaption (juce::Component& editor, int knob)
{
    return childWithID<juce::Label> (editor, VornikAudioProcessorEditor::captionID (knobParameters[(size_t) knob]));
}

inline juce::TextButton& ratioButton (juce::Component& editor, int index)
{
    return childWithID<juce::TextButton> (editor, VornikAudioProcessorEditor::ratioButtonID (index));
}

inline GainReductionMeter& meter (juce::Component& editor)
{
    return childWithID<GainReductionMeter> (editor, VornikAudioProcessorEditor::meterID);
}
} // namespace test
