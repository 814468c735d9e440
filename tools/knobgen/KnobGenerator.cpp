// Paints Vornik's knob picture: a 512 x 512 RGBA PNG with a fully transparent surround, a knurled
// black skirt, a brushed-metal face and a cream pointer. The pointer is drawn pointing straight
// down, because the knob look-and-feel turns the picture by half a turn more than the value angle.
//
// Usage: vornik-knobgen OUTPUT.png

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Side of the square picture in pixels. The centre lies at 256, so the skirt's radius of 236
// leaves a 20-pixel margin for the shadow.
constexpr int size = 512;
constexpr float centre = size * 0.5f;
constexpr float skirtRadius = 236.0f;
constexpr float faceRadius = 188.0f;
constexpr float capRadius = 150.0f;
constexpr int numRidges = 48;

// Angles are in radians, zero pointing up and growing clockwise, since y runs downwards: polar
// (100, pi / 2) is (356, 256), and pi lies straight below the centre.
juce::Point<float> polar (float radius, float angle) noexcept
{
    return { centre + radius * std::sin (angle), centre - radius * std::cos (angle) };
}

void paintShadow (juce::Graphics& g)
{
    // The gradient's centre and the circle's share the same 6-pixel drop, so the colour reaches
    // full transparency just at the circle's edge and leaves no visible rim.
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.55f), centre, centre + 6.0f,
                                 juce::Colours::transparentBlack, centre, centre + 6.0f + 252.0f, true);
    // 0.88 of 252 is about 222 pixels, still under the skirt, so what shows around the knob is the
    // steep fall from this stop to nothing.
    shadow.addColour (0.88, juce::Colours::black.withAlpha (0.45f));
    g.setGradientFill (shadow);
    g.fillEllipse (centre - 252.0f, centre + 6.0f - 252.0f, 504.0f, 504.0f);
}

void paintSkirt (juce::Graphics& g)
{
    const auto skirt = juce::Rectangle<float> (skirtRadius * 2.0f, skirtRadius * 2.0f).withCentre ({ centre, centre });
    juce::ColourGradient body (juce::Colour (0xff3a3a3e), centre, centre - skirtRadius, juce::Colour (0xff0e0e10),
                               centre, centre + skirtRadius, false);
    g.setGradientFill (body);
    g.fillEllipse (skirt);

    // Knurling: alternating light and dark wedges around the rim.
    for (int i = 0; i < numRidges; ++i)
    {
        // The pitch is 360 / 48 = 7.5 degrees and a wedge fills the first half of it: ridge 1 runs
        // from 7.5 to 11.25 degrees. The bare half shows the skirt's dark body.
        const auto a0 = juce::MathConstants<float>::twoPi * (float) i / numRidges;
        const auto a1 = a0 + juce::MathConstants<float>::twoPi * 0.5f / numRidges;
        juce::Path ridge;
        ridge.startNewSubPath (polar (faceRadius + 4.0f, a0));
        ridge.lineTo (polar (skirtRadius - 2.0f, a0));
        ridge.lineTo (polar (skirtRadius - 2.0f, a1));
        ridge.lineTo (polar (faceRadius + 4.0f, a1));
        ridge.closeSubPath();
        // Opacity runs from 0.10 to 0.22 and peaks at an angle of -0.6 radians, about 34 degrees
        // left of the top, which agrees with the face's gradient, bright at the upper left.
        const auto light = 0.10f + 0.12f * (0.5f + 0.5f * std::cos (a0 + 0.6f));
        g.setColour (juce::Colours::white.withAlpha (light));
        g.fillPath (ridge);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    // Reducing by half the stroke's width keeps the outline's outer edge on the skirt's radius.
    g.drawEllipse (skirt.reduced (1.0f), 2.0f);
}

void paintFace (juce::Graphics& g)
{
    const auto face = juce::Rectangle<float> (faceRadius * 2.0f, faceRadius * 2.0f).withCentre ({ centre, centre });
    juce::ColourGradient metal (juce::Colour (0xffd8d8dc), centre - 90.0f, centre - 140.0f, juce::Colour (0xff6c6c72),
                                centre + 110.0f, centre + 170.0f, false);
    metal.addColour (0.45, juce::Colour (0xffa9a9af));
    g.setGradientFill (metal);
    g.fillEllipse (face);

    // Brushed-metal sheen: faint concentric rings.
    for (float r = 20.0f; r < faceRadius; r += 6.0f)
    {
        // The radii step 20, 26, 32 and divide to 3, 4, 5, so every other ring has zero opacity
        // and the visible ones sit 12 pixels apart.
        g.setColour (juce::Colours::white.withAlpha (((int) r / 6) % 2 == 0 ? 0.05f : 0.0f));
        g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre ({ centre, centre }), 2.0f);
    }

    g.setColour (juce::Colour (0xff202024));
    g.drawEllipse (face, 3.0f);

    // The cap is opaque and covers the rings inside radius 150, so it has to follow them.
    const auto cap = juce::Rectangle<float> (capRadius * 2.0f, capRadius * 2.0f).withCentre ({ centre, centre });
    juce::ColourGradient capFill (juce::Colour (0xff2c2c30), centre, centre - capRadius, juce::Colour (0xff141416),
                                  centre, centre + capRadius, false);
    g.setGradientFill (capFill);
    g.fillEllipse (cap);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (cap.reduced (2.0f), 2.0f);
}

void paintPointer (juce::Graphics& g)
{
    const auto down = juce::MathConstants<float>::pi;
    const juce::Line<float> pointer (polar (40.0f, down), polar (faceRadius - 14.0f, down));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A negative shortening lengthens the line by 2 pixels towards the centre. With 20 pixels
    // against 13, a dark border of 3.5 pixels remains on each side of the pointer.
    g.drawLine (pointer.withShortenedStart (-2.0f), 20.0f);
    g.setColour (juce::Colour (0xfff2ead2));
    g.drawLine (pointer, 13.0f);

    // Radius 214 puts the dot on the knurling, beyond the face, in the cream colour still set from
    // the pointer.
    const auto dot = polar (skirtRadius - 22.0f, down);
    g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (dot));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vornik-knobgen OUTPUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The last argument clears the image; without it the surround would hold undefined pixels.
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        // The layers go on from back to front, each covering part of the one before. The scope
        // ends the Graphics object before the image is encoded, so pending drawing is finished.
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        paintShadow (g);
        paintSkirt (g);
        paintFace (g);
        paintPointer (g);
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // FileOutputStream appends to an existing file, so an old picture left in place would stay in
    // front of the new data.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "vornik-knobgen: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << "\n";
    return 0;
}
