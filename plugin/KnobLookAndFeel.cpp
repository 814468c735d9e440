/*
 * Turns a slider's position into a rotation of one square-scaled knob picture. The constructor
 * fetches the picture once, and each draw builds a fresh transform from the slider's area and
 * angle, so the only state kept between draws is the image.
 */
#include "KnobLookAndFeel.h"

#include <cstddef>

namespace VornikResources
{
// A const object at namespace scope has internal linkage by default, so extern is needed to reach
// the definitions elsewhere.
extern const unsigned char knobPng[];
extern const std::size_t knobPngSize;
} // namespace VornikResources

namespace
{
constexpr int knobInset = 4;
constexpr float halfTurn = 3.1415927f;
} // namespace

KnobLookAndFeel::KnobLookAndFeel()
    : KnobLookAndFeel (VornikResources::knobPng, VornikResources::knobPngSize)
{}

KnobLookAndFeel::KnobLookAndFeel (const void* pngData, size_t numBytes)
{
    knobImage = juce::ImageCache::getFromMemory (pngData, (int) numBytes);
}

KnobLookAndFeel::~KnobLookAndFeel() = default;

juce::AffineTransform KnobLookAndFeel::getKnobTransform (juce::Rectangle<int> area, float angle) const noexcept
{
    // An area narrower than both insets together counts as empty instead of giving a negative
    // size.
    const auto insetWidth = (float) std::max (area.getWidth() - 2 * knobInset, 0);
    const auto insetHeight = (float) std::max (area.getHeight() - 2 * knobInset, 0);
    const auto centreX = (float) (area.getX() + knobInset) + insetWidth / 2.0f;
    const auto centreY = (float) (area.getY() + knobInset) + insetHeight / 2.0f;
    const auto side = std::min (insetWidth, insetHeight);
    const auto imageWidth = (float) knobImage.getWidth();
    const auto imageHeight = (float) knobImage.getHeight();
    // Without a picture the width is 0, and the test avoids dividing by it.
    const auto scale = imageWidth > 0.0f ? side / imageWidth : 0.0f;

    // The order matters: the picture's centre goes to the origin first, so that scaling and
    // turning happen about it. A 60 by 80 area at the origin leaves 52 by 72, so a picture 104
    // wide is scaled by 0.5 and centred on (30, 40).
    return juce::AffineTransform::translation (-imageWidth / 2.0f, -imageHeight / 2.0f)
        .scaled (scale)
        .rotated (angle)
        .translated (centreX, centreY);
}

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const juce::Rectangle<int> area (x, y, width, height);

    if (! knobImage.isValid())
    {
        g.setColour (juce::Colours::red);
        g.fillEllipse (area.toFloat());
        return;
    }

    // The picture's pointer is drawn pointing down, so half a turn puts it on the value angle.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle) + halfTurn;
    // The false keeps the picture's own colours; true would fill its alpha shape with the current
    // brush.
    g.drawImageTransformed (knobImage, getKnobTransform (area, angle), false);
}
