/*
 * Eases a needle towards a gain reduction value read from a shared atomic and draws it on a dial.
 * Each timer tick loads the value, moves displayedReduction part of the way there and asks for a
 * repaint, and paint turns that stored reading into an angle. Scale marks, labels and needle share
 * one angle mapping and one geometry, so they stay aligned at different component sizes.
 */
#include "GainReductionMeter.h"

#include "ParameterTable.h"

#include <cmath>

namespace
{
constexpr int refreshMs = 33;
constexpr float riseFactor = 0.5f, fallFactor = 0.15f; // of the distance to the target, per tick
constexpr float scaleHalfAngle = 0.8f, fullScaleDb = Parameters::gainReduction.fullScaleDb;

// The meter's own colours (ARGB): a cream face on a dark plate, red from 15 dB up.
const struct
{
    juce::Colour plate { 0xff1b1b1e }, plateBorder { 0xff3a3a40 }, face { 0xffe9e2cf }, arc { 0xff8a8478 };
    juce::Colour ink { 0xff3a3a32 }, red { 0xffb23a2a }, caption { 0xff707064 }, needle { 0xff202024 };
} colours;
} // namespace

GainReductionMeter::GainReductionMeter (const std::atomic<float>& publishedReduction)
    : published (publishedReduction)
{
    startTimer (refreshMs);
}

GainReductionMeter::~GainReductionMeter()
{
    // Ends the ticks before the members go, since the callback uses them.
    stopTimer();
}

void GainReductionMeter::timerCallback()
{
    const auto target = published.load();
    // From rest, a steady 10 dB shows as 5, 7.5, then 8.75; falling from 10 to 0 shows 8.5, then
    // about 7.2.
    const auto k = target > displayedReduction ? riseFactor : fallFactor;
    displayedReduction += (target - displayedReduction) * k;
    repaint();
}

// Linear, with zero at the right-hand end: 0 dB gives +0.8, half of full scale gives 0 and full
// scale gives -0.8. Nothing is limited here, so a caller that must stay on the scale clamps first.
float GainReductionMeter::angleForReduction (float reductionDb) noexcept
{
    return scaleHalfAngle - reductionDb * (2.0f * scaleHalfAngle) / fullScaleDb;
}

GainReductionMeter::Geometry GainReductionMeter::geometryFor (juce::Rectangle<int> bounds) noexcept
{
    const auto face = bounds.toFloat().withZeroOrigin().reduced (10.0f);
    const auto radius = std::min (0.58f * face.getWidth(), 0.62f * face.getHeight());
    // Centres the span from the arc's top to the pivot in the face, then lifts it by 6. Bounds of
    // 220 by 140 give a 200 by 120 face, radius 74.4 and a pivot y of 10 + 97.2 - 6 = 101.2.
    const juce::Point<float> pivot { face.getCentreX(), face.getY() + (face.getHeight() + radius) / 2.0f - 6.0f };
    return { face, radius, pivot };
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto [face, r, pivot] = geometryFor (getLocalBounds());

    // Screen y grows downwards, so the cosine is subtracted to make angle 0 point up, the same
    // convention addCentredArc uses.
    const auto pointAt = [p = pivot] (float distance, float angle) {
        return juce::Point<float> { p.x + distance * std::sin (angle), p.y - distance * std::cos (angle) };
    };

    g.setColour (colours.plate);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (colours.plateBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (colours.face);
    g.fillRoundedRectangle (face, 4.0f);

    g.setColour (colours.arc);
    juce::Path arc;
    arc.addCentredArc (pivot.x, pivot.y, r, r, 0.0f, -scaleHalfAngle, scaleHalfAngle, true);
    g.strokePath (arc, juce::PathStrokeType (1.0f));

    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::plain)));
    for (int db = 0; db <= (int) fullScaleDb; db += 5)
    {
        const auto major = db % 10 == 0;
        const auto angle = angleForReduction ((float) db);
        const auto inset = major ? 9.0f : 6.0f;
        g.setColour (db >= 15 ? colours.red : colours.ink);
        g.drawLine ({ pointAt (r - inset, angle), pointAt (r, angle) }, major ? 2.0f : 1.0f);

        if (major)
        {
            const auto labelCentre = pointAt (r - 22.0f, angle);
            g.setColour (colours.ink);
            g.drawText (juce::String (db), (int) labelCentre.x - 12, (int) labelCentre.y - 7, 24, 14,
                        juce::Justification::centred, true);
        }
    }

    g.setColour (colours.caption);
    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::bold)));
    g.drawText ("GAIN REDUCTION  (dB)", 10, (int) face.getBottom() - 18, (int) face.getWidth(), 14,
                juce::Justification::centred, true);

    g.setColour (colours.needle);
    const auto v = displayedReduction;
    // A reading beyond either end of the scale parks the needle on that end.
    const auto needleAngle = v < 0.0f ? scaleHalfAngle : angleForReduction (std::min (v, fullScaleDb));
    g.drawLine ({ pivot, pointAt (r, needleAngle) }, 2.2f);
    g.fillEllipse (pivot.x - 4.0f, pivot.y - 4.0f, 8.0f, 8.0f);
}
