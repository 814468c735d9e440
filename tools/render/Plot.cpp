/*
 * Turns a finished render trace into a two-panel picture and saves it as PNG. draw() paints from
 * back to front: background, title, grid with tick labels, axis names, panel borders, then the
 * data lines and the legend. The tick loops and drawSeries() each map decibels to pixels with the
 * same range constants, which is what keeps the lines aligned with the grid. write() is separate
 * and takes whatever image it is given.
 */
#include "Plot.h"

#include "Palette.h"
#include "ReplacingFile.h"
#include "ToolOptions.h"

#include <cmath>

namespace
{
// These limits set both the grid labels and the scaling of the lines. With -60 to 6 in the upper
// panel, a level of -27 dB lies exactly halfway up.
constexpr float levelFloorDb = -60.0f;
constexpr float levelCeilingDb = 6.0f;
constexpr float reductionRangeDb = 30.0f;

// The editor's palette, and colours of the plot's own for the input, the loudness lines and the
// reduction.
const juce::Colour& backgroundColour = Palette::bgColour;
const juce::Colour& gridColour = Palette::borderColour;
const juce::Colour& textColour = Palette::textColour;
const juce::Colour& outputColour = Palette::accentColour;
const juce::Colour inputColour { 0xff7f8a9a };
const juce::Colour reductionColour { 0xffe0804a };
const juce::Colour inputLoudnessColour { 0xffc8ced8 };
const juce::Colour outputLoudnessColour { 0xff9fe0b0 };

// Evenly spaced tick values covering [lo, hi] with a "nice" step.
std::vector<double> ticks (double lo, double hi, int wanted)
{
    // Needs hi above lo, because the logarithm of a zero span has no finite value; draw() puts a
    // floor under the time span for this reason.
    const auto raw = (hi - lo) / std::max (1, wanted);
    const auto magnitude = std::pow (10.0, std::floor (std::log10 (raw)));
    double step = magnitude;
    // Takes the first of 1, 2, 5 or 10 times the power of ten that is at least the raw step, so
    // there are about as many ticks as wanted, or fewer. For -60 to 6 with 6 wanted, raw is 11 and
    // magnitude 10; 10 is too small, so the step is 20 and the ticks are -60, -40, -20 and 0.
    for (const auto m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * magnitude >= raw)
        {
            step = m * magnitude;
            break;
        }
    std::vector<double> values;
    // Starts at the first multiple of the step inside the range. The small tolerance keeps a last
    // tick that repeated addition has pushed just past hi, and values within it of zero become a
    // plain 0, so no label shows a negative zero.
    for (auto v = std::ceil (lo / step) * step; v <= hi + 1.0e-9; v += step)
        values.push_back (std::abs (v) < 1.0e-9 ? 0.0 : v);
    return values;
}

juce::String tickText (double v)
{
    // Whole numbers lose their decimals, others get two: 20 reads "20" and 0.5 reads "0.50". The
    // tolerance absorbs the rounding left by adding up steps.
    return std::abs (v - std::round (v)) < 1.0e-6 ? juce::String ((int) std::round (v)) : juce::String (v, 2);
}

/** A line through the values; what is below the scale (silence, which reads -inf, or as good as
    silence) or not yet known (NaN) is a gap in it, the same for every line, and a value above the
    scale is drawn at its edge. */
void drawSeries (juce::Graphics& g, const std::vector<float>& values, juce::Rectangle<float> area, float lo, float hi,
                 juce::Colour colour, float thickness)
{
    juce::Path path;
    // Point i lies at i / n of the width, so the last one touches the right edge. A single value
    // would make this zero, hence the minimum of 1; with no values the loop below doesn't run and
    // n is not used.
    const auto n = (float) std::max<size_t> (1, values.size() - 1);
    auto drawing = false;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Written as a negated comparison because NaN fails every comparison: this way NaN is
        // skipped together with -inf and low values, whereas `values[i] < lo` would let it into
        // the path.
        if (! (values[i] >= lo))
        {
            drawing = false;
            continue;
        }
        const auto v = juce::jlimit (lo, hi, values[i]);
        const auto x = area.getX() + area.getWidth() * (float) i / n;
        const auto y = area.getBottom() - area.getHeight() * (v - lo) / (hi - lo);
        // The first point after a gap opens a new sub-path; a lineTo there would draw a straight
        // line across the gap.
        if (drawing)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);
        drawing = true;
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
}
} // namespace

namespace Plot
{
juce::Image draw (const Render::Trace& trace, const juce::String& title)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    // Each point stands for secondsPerPoint of audio, so 500 points of 0.01 s give a 5 s axis.
    const auto seconds = (double) trace.inputPeakDb.size() * trace.secondsPerPoint;
    const juce::Rectangle<float> frame (70.0f, 50.0f, (float) width - 140.0f, (float) height - 110.0f);
    // The upper panel keeps the top 62% of the frame and the lower one starts at 66%, leaving a 4%
    // gap. Changing one fraction without the other alters that gap or makes the panels overlap.
    const auto levelArea = frame.withTrimmedBottom (frame.getHeight() * 0.38f);
    const auto reductionArea = frame.withTrimmedTop (frame.getHeight() * 0.66f);

    g.setColour (textColour);
    g.setFont (juce::Font (juce::FontOptions (16.0f, juce::Font::bold)));
    g.drawText (title, 0, 10, width, 24, juce::Justification::centred, true);

    g.setFont (juce::Font (juce::FontOptions (12.0f, juce::Font::plain)));
    for (const auto db : ticks (levelFloorDb, levelCeilingDb, 6))
    {
        const auto y = levelArea.getBottom()
                       - levelArea.getHeight() * (float) ((db - levelFloorDb) / (levelCeilingDb - levelFloorDb));
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) y, levelArea.getX(), levelArea.getRight());
        g.setColour (textColour);
        g.drawText (tickText (db), 10, (int) y - 8, 54, 16, juce::Justification::centredRight, true);
    }
    for (const auto db : ticks (0.0, reductionRangeDb, 3))
    {
        // Reduction grows downwards from 0 at the panel's top, the reverse of the level axis.
        const auto y = reductionArea.getY() + reductionArea.getHeight() * (float) (db / reductionRangeDb);
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) y, reductionArea.getX(), reductionArea.getRight());
        g.setColour (textColour);
        g.drawText (tickText (db), (int) reductionArea.getRight() + 6, (int) y - 8, 54, 16,
                    juce::Justification::centredLeft, true);
    }
    // An empty trace has zero seconds; the 1 ms floor keeps both the tick step and the division
    // for x defined. The same floor has to be used in both places, or the ticks would not span the
    // frame.
    for (const auto t : ticks (0.0, std::max (seconds, 1.0e-3), 10))
    {
        const auto x = frame.getX() + frame.getWidth() * (float) (t / std::max (seconds, 1.0e-3));
        g.setColour (gridColour);
        g.drawVerticalLine ((int) x, frame.getY(), frame.getBottom());
        g.setColour (textColour);
        g.drawText (tickText (t), (int) x - 30, (int) frame.getBottom() + 6, 60, 16, juce::Justification::centred,
                    true);
    }

    g.setColour (textColour);
    g.drawText ("time (s)", frame.toNearestInt().withY ((int) frame.getBottom() + 24).withHeight (16),
                juce::Justification::centred, true);
    // The text box is laid out horizontally around the pivot, then turned a quarter so that it
    // reads upwards.
    g.addTransform (
        juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 20.0f, levelArea.getCentreY()));
    g.drawText ("level (dBFS), loudness (LUFS)", (int) (20.0f - 110.0f), (int) levelArea.getCentreY() - 8, 220, 16,
                juce::Justification::centred, true);
    // Transforms accumulate on the graphics context, so the opposite turn about the same pivot
    // restores normal coordinates. Without it, everything drawn later would be rotated too.
    g.addTransform (
        juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 20.0f, levelArea.getCentreY()));
    const auto rx = (float) width - 14.0f;
    g.addTransform (
        juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, rx, reductionArea.getCentreY()));
    g.drawText ("gain reduction (dB)", (int) (rx - 80.0f), (int) reductionArea.getCentreY() - 8, 160, 16,
                juce::Justification::centred, true);
    g.addTransform (
        juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, rx, reductionArea.getCentreY()));

    // Borders come after the grid and before the data, so the lines stay on top of both.
    g.setColour (gridColour);
    g.drawRect (levelArea, 1.0f);
    g.drawRect (reductionArea, 1.0f);

    // Later lines cover earlier ones: output is drawn over input, and the thicker loudness lines
    // over the peaks.
    drawSeries (g, trace.inputPeakDb, levelArea, levelFloorDb, levelCeilingDb, inputColour, 1.2f);
    drawSeries (g, trace.outputPeakDb, levelArea, levelFloorDb, levelCeilingDb, outputColour, 1.2f);
    drawSeries (g, trace.inputLoudnessLufs, levelArea, levelFloorDb, levelCeilingDb, inputLoudnessColour, 2.0f);
    drawSeries (g, trace.outputLoudnessLufs, levelArea, levelFloorDb, levelCeilingDb, outputLoudnessColour, 2.0f);
    // Where the input is silent there is nothing to reduce: a gap, as in the other lines.
    std::vector<float> negatedReduction (trace.gainReductionDb.size());
    // drawSeries() puts larger values higher up, so the sign is flipped to make reduction hang
    // from the top: 10 dB becomes -10, a third of the way down the -30 to 0 scale, level with its
    // tick. NaN marks the points whose input is below the level floor, which become gaps.
    for (size_t i = 0; i < negatedReduction.size(); ++i)
        negatedReduction[i] = i < trace.inputPeakDb.size() && trace.inputPeakDb[i] >= levelFloorDb
                                  ? -trace.gainReductionDb[i]
                                  : std::nanf ("");
    drawSeries (g, negatedReduction, reductionArea, -reductionRangeDb, 0.0f, reductionColour, 1.5f);

    // Legend.
    const auto window =
        trace.loudnessWindowSeconds < Loudness::shortTermSeconds ? juce::String ("(400 ms)") : juce::String ("(3 s)");
    // clang-format off
    const std::pair<juce::String, juce::Colour> legend[] {
        { "input peak", inputColour }, { "output peak", outputColour }, { "input loudness " + window, inputLoudnessColour },
        { "output loudness " + window, outputLoudnessColour }, { "gain reduction", reductionColour }
    };
    // clang-format on
    auto x = (int) frame.getX() + 10;
    // Entries are laid out from left to right by measured text width, in the 12 point font still
    // set from the tick labels. A name 60 pixels wide moves the next entry 108 pixels along: 24
    // for the swatch, 60 for the text, 24 of space.
    for (const auto& [name, colour] : legend)
    {
        g.setColour (colour);
        g.fillRect (x, (int) frame.getY() + 10, 18, 4);
        g.setColour (textColour);
        const auto textWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (g.getCurrentFont(), name));
        g.drawText (name, x + 24, (int) frame.getY() + 4, textWidth + 4, 16, juce::Justification::centredLeft, true);
        x += 24 + textWidth + 24;
    }
    return image;
}

void write (const juce::Image& image, const juce::File& file)
{
    // The stream's scope ends with the if statement, before commit() runs. When encoding fails,
    // the throw skips commit(), so the existing file is not replaced by a partial picture.
    ReplacingFile png (file);
    if (auto stream = png.takeStream(); ! juce::PNGImageFormat().writeImageToStream (image, *stream))
        throw ToolOptions::FileError ("cannot write the plot " + file.getFullPathName().toStdString());
    png.commit();
}
} // namespace Plot
