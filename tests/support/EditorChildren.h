#pragma once

#include "PluginEditor.h"

#include <array>
#include <memory>
#include <stdexcept>

namespace test
{
/** The knobs' parameters, in the editor's left-to-right order. */
inline constexpr std::array<const char*, 4> knobParameters { Parameters::input.id, Parameters::attack.id,
                                                             Parameters::release.id, Parameters::output.id };

/** An editor's child by its component ID, as the type it must be. */
template <typename Type> Type& childWithID (juce::Component& editor, const juce::String& id)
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

namespace test
{
/** The editor's size at scale 1 and the centres of two controls a test clicks, from an editor of
    our own: where a user's mouse goes in a host's window. */
struct EditorGeometry
{
    EditorGeometry()
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto processor = std::make_unique<VornikAudioProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        width = editor->getWidth();
        height = editor->getHeight();
        allButton = ratioButton (*editor, 4).getBounds().getCentre();
        inputKnob = knobSlider (*editor, 0).getBounds().getCentre();
        processor->editorBeingDeleted (editor.get());
    }

    int width = 0, height = 0;
    juce::Point<int> allButton, inputKnob;
};
} // namespace test
