#pragma once

#include "GainReductionMeter.h"
#include "KnobLookAndFeel.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

/** Vornik's editor: a fixed 720 x 380 window with the four knobs, the ratio buttons and the gain
    reduction meter.
*/
class VornikAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit VornikAudioProcessorEditor (VornikAudioProcessor&);
    ~VornikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int editorWidth = 720;
    static constexpr int editorHeight = 380;

    /** The children's component IDs, by which tests and tools find them. */
    static juce::String knobID (const char* parameterId);
    static juce::String captionID (const char* parameterId);
    static juce::String ratioButtonID (int index);
    static constexpr const char* meterID = "meter";

private:
    /** A rotary slider with its value box, a caption above it and the binding to its parameter.
        The attachment is declared last so the binding ends before the slider is destroyed. */
    struct LabeledKnob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void setupKnob (LabeledKnob&, const Parameters::Float&);
    void setupRatioButtons();
    void paintSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);

    VornikAudioProcessor& processorRef;

    LabeledKnob inputKnob;
    LabeledKnob attackKnob;
    LabeledKnob releaseKnob;
    LabeledKnob outputKnob;

    std::array<juce::TextButton, Parameters::ratioChoices.size()> ratioButtons;
    std::unique_ptr<juce::ParameterAttachment> ratioAttachment;

    KnobLookAndFeel knobLookAndFeel;
    GainReductionMeter gainReductionMeter;

    juce::Rectangle<int> compressorArea;
    juce::Rectangle<int> ratioArea;
    juce::Rectangle<int> meterArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornikAudioProcessorEditor)
};
