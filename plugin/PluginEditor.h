#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

//==============================================================================
/** Draws a rotary slider as the knob picture, scaled to the slider's knob area and turned with
    its value. Everything else is LookAndFeel_V4's.
*/
class KnobLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** Uses the embedded knob picture. */
    KnobLookAndFeel();

    /** Decodes the picture from the given PNG bytes (through the image cache). A picture that does
        not decode leaves the look-and-feel drawing every knob as a red ellipse. */
    KnobLookAndFeel (const void* pngData, size_t numBytes);

    ~KnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The transform drawRotarySlider applies to the picture for a knob area and angle. */
    juce::AffineTransform getKnobTransform (juce::Rectangle<int> area, float angle) const noexcept;

    juce::Image knobImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};

//==============================================================================
/** Needle meter of the compressor's gain reduction: polls the processor's published value every
    33 ms, eases the needle towards it (fast rise, slow fall) and repaints.
*/
class GainReductionMeter final : public juce::Component,
                                 public juce::Timer
{
public:
    explicit GainReductionMeter (VornikAudioProcessor&);
    ~GainReductionMeter() override;

    void paint (juce::Graphics&) override;

    /** One ballistics step and a repaint; the timer calls it every 33 ms. */
    void timerCallback() override;

    float getDisplayedReduction() const noexcept { return displayedReduction; }

    /** The needle's angle in radians, clockwise from straight up, for a reduction in dB. */
    static float angleForReduction (float reductionDb) noexcept;

    struct Geometry
    {
        juce::Rectangle<float> face;
        float radius;
        juce::Point<float> pivot;
    };
    static Geometry geometryFor (juce::Rectangle<int> bounds) noexcept;

private:
    float displayedReduction = 0.0f;
    VornikAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};

//==============================================================================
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

private:
    /** A rotary slider with its value box, a caption above it and the binding to its parameter.
        The attachment is declared last so the binding ends before the slider is destroyed. */
    struct LabeledKnob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void setupKnob (LabeledKnob&, const juce::String& parameterId, const juce::String& caption);
    void setupRatioButtons();
    void paintSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);

    VornikAudioProcessor& processorRef;

    LabeledKnob inputKnob;
    LabeledKnob attackKnob;
    LabeledKnob releaseKnob;
    LabeledKnob outputKnob;

    std::array<juce::TextButton, 5> ratioButtons;
    std::unique_ptr<juce::ParameterAttachment> ratioAttachment;

    KnobLookAndFeel knobLookAndFeel;
    GainReductionMeter gainReductionMeter;

    juce::Rectangle<int> compressorArea;
    juce::Rectangle<int> ratioArea;
    juce::Rectangle<int> meterArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornikAudioProcessorEditor)
};
