#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
