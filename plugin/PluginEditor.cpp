#include "PluginEditor.h"

#include <cmath>
#include <cstddef>

namespace VornikResources
{
extern const unsigned char knobPng[];
extern const std::size_t knobPngSize;
} // namespace VornikResources

namespace
{
const juce::Colour bgColour { 0xff1f1f22 };
const juce::Colour panelColour { 0xff2a2a2e };
const juce::Colour borderColour { 0xff3a3a40 };
const juce::Colour textColour { 0xffe0e0e0 };
const juce::Colour mutedColour { 0xff9090a0 };
const juce::Colour accentColour { 0xff5aa0e0 };

// Editor layout, in pixels.
constexpr int headingHeight = 44;
constexpr int outerMargin = 12;
constexpr int meterWidth = 216;
constexpr int leftMargin = 8;
constexpr int ratioPanelHeight = 84;
constexpr int panelGap = 8;
constexpr int panelTitleSpace = 26;
constexpr int titleStripHeight = 24;
constexpr int captionHeight = 16;
constexpr int titleBandHeight = 36;
constexpr int subtitleOffset = 18;
constexpr float panelCornerSize = 6.0f;

// Knob look-and-feel.
constexpr int knobInset = 4;
constexpr float halfTurn = 3.1415927f;

// Meter.
constexpr int meterRefreshMs = 33;
constexpr float riseFactor = 0.5f;
constexpr float fallFactor = 0.15f;
constexpr float scaleHalfAngle = 0.8f;
constexpr float fullScaleDb = 20.0f;
const juce::Colour meterPlateColour { 0xff1b1b1e };
const juce::Colour meterPlateBorderColour { 0xff3a3a40 };
const juce::Colour meterFaceColour { 0xffe9e2cf };
const juce::Colour meterArcColour { 0xff8a8478 };
const juce::Colour meterInkColour { 0xff3a3a32 };
const juce::Colour meterRedColour { 0xffb23a2a };
const juce::Colour meterCaptionColour { 0xff707064 };
const juce::Colour needleColour { 0xff202024 };

const char* const ratioButtonTexts[] { "4", "8", "12", "20", "ALL" };
} // namespace

//==============================================================================
KnobLookAndFeel::KnobLookAndFeel()
    : KnobLookAndFeel (VornikResources::knobPng, VornikResources::knobPngSize)
{
}

KnobLookAndFeel::KnobLookAndFeel (const void* pngData, size_t numBytes)
{
    knobImage = juce::ImageCache::getFromMemory (pngData, (int) numBytes);
}

KnobLookAndFeel::~KnobLookAndFeel() = default;

juce::AffineTransform KnobLookAndFeel::getKnobTransform (juce::Rectangle<int> area, float angle) const noexcept
{
    const auto insetWidth = (float) std::max (area.getWidth() - 2 * knobInset, 0);
    const auto insetHeight = (float) std::max (area.getHeight() - 2 * knobInset, 0);
    const auto centreX = (float) (area.getX() + knobInset) + insetWidth / 2.0f;
    const auto centreY = (float) (area.getY() + knobInset) + insetHeight / 2.0f;
    const auto side = std::min (insetWidth, insetHeight);
    const auto imageWidth = (float) knobImage.getWidth();
    const auto imageHeight = (float) knobImage.getHeight();
    const auto scale = imageWidth > 0.0f ? side / imageWidth : 0.0f;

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
    g.drawImageTransformed (knobImage, getKnobTransform (area, angle), false);
}

//==============================================================================
GainReductionMeter::GainReductionMeter (VornikAudioProcessor& processor)
    : processorRef (processor)
{
    startTimer (meterRefreshMs);
}

GainReductionMeter::~GainReductionMeter()
{
    stopTimer();
}

void GainReductionMeter::timerCallback()
{
    const auto target = processorRef.publishedGainReduction.load();
    const auto k = target > displayedReduction ? riseFactor : fallFactor;
    displayedReduction += (target - displayedReduction) * k;
    repaint();
}

float GainReductionMeter::angleForReduction (float reductionDb) noexcept
{
    return scaleHalfAngle - reductionDb * (2.0f * scaleHalfAngle) / fullScaleDb;
}

GainReductionMeter::Geometry GainReductionMeter::geometryFor (juce::Rectangle<int> bounds) noexcept
{
    const auto face = bounds.toFloat().withZeroOrigin().reduced (10.0f);
    const auto radius = std::min (0.58f * face.getWidth(), 0.62f * face.getHeight());
    const juce::Point<float> pivot { face.getCentreX(), face.getY() + (face.getHeight() + radius) / 2.0f - 6.0f };
    return { face, radius, pivot };
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto [face, r, pivot] = geometryFor (getLocalBounds());

    const auto pointAt = [p = pivot] (float distance, float angle)
    {
        return juce::Point<float> { p.x + distance * std::sin (angle), p.y - distance * std::cos (angle) };
    };

    g.setColour (meterPlateColour);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (meterPlateBorderColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (meterFaceColour);
    g.fillRoundedRectangle (face, 4.0f);

    g.setColour (meterArcColour);
    juce::Path arc;
    arc.addCentredArc (pivot.x, pivot.y, r, r, 0.0f, -scaleHalfAngle, scaleHalfAngle, true);
    g.strokePath (arc, juce::PathStrokeType (1.0f));

    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::plain)));
    for (int db = 0; db <= 20; db += 5)
    {
        const auto major = db % 10 == 0;
        const auto angle = angleForReduction ((float) db);
        const auto inset = major ? 9.0f : 6.0f;
        g.setColour (db >= 15 ? meterRedColour : meterInkColour);
        g.drawLine ({ pointAt (r - inset, angle), pointAt (r, angle) }, major ? 2.0f : 1.0f);

        if (major)
        {
            const auto labelCentre = pointAt (r - 22.0f, angle);
            g.setColour (meterInkColour);
            g.drawText (juce::String (db), (int) labelCentre.x - 12, (int) labelCentre.y - 7, 24, 14,
                        juce::Justification::centred, true);
        }
    }

    g.setColour (meterCaptionColour);
    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::bold)));
    g.drawText ("GAIN REDUCTION  (dB)", 10, (int) face.getBottom() - 18, (int) face.getWidth(), 14,
                juce::Justification::centred, true);

    g.setColour (needleColour);
    const auto v = displayedReduction;
    const auto needleAngle = v < 0.0f ? scaleHalfAngle : angleForReduction (std::min (v, fullScaleDb));
    g.drawLine ({ pivot, pointAt (r, needleAngle) }, 2.2f);
    g.fillEllipse (pivot.x - 4.0f, pivot.y - 4.0f, 8.0f, 8.0f);
}

//==============================================================================
VornikAudioProcessorEditor::VornikAudioProcessorEditor (VornikAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      gainReductionMeter (p)
{
    setupKnob (inputKnob, "input", "Input");
    setupKnob (attackKnob, "attack", "Attack");
    setupKnob (releaseKnob, "release", "Release");
    setupKnob (outputKnob, "output", "Output");

    setupRatioButtons();

    addAndMakeVisible (gainReductionMeter);

    setSize (editorWidth, editorHeight);

    // Some hosts show the editor before the sliders have laid out their value boxes; hiding and
    // showing each knob once the window exists makes them lay out again. The editor may be gone
    // by the time this runs.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<VornikAudioProcessorEditor> (this)]
    {
        if (safeThis == nullptr)
            return;

        for (auto* knob : { &safeThis->inputKnob, &safeThis->attackKnob, &safeThis->releaseKnob, &safeThis->outputKnob })
        {
            knob->slider.setVisible (false);
            knob->slider.setVisible (true);
        }
    });
}

VornikAudioProcessorEditor::~VornikAudioProcessorEditor()
{
    // knobLookAndFeel dies before the knobs: no slider may still point at it.
    inputKnob.slider.setLookAndFeel (nullptr);
    attackKnob.slider.setLookAndFeel (nullptr);
    releaseKnob.slider.setLookAndFeel (nullptr);
    outputKnob.slider.setLookAndFeel (nullptr);
}

void VornikAudioProcessorEditor::setupKnob (LabeledKnob& knob, const juce::String& parameterId, const juce::String& caption)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
    knob.slider.setColour (juce::Slider::textBoxTextColourId, textColour);
    knob.slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.slider.setLookAndFeel (&knobLookAndFeel);
    addAndMakeVisible (knob.slider);

    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (juce::Font (juce::FontOptions (12.0f, juce::Font::plain)));
    knob.label.setColour (juce::Label::textColourId, mutedColour);
    addAndMakeVisible (knob.label);

    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.parameters, parameterId, knob.slider);
}

void VornikAudioProcessorEditor::setupRatioButtons()
{
    for (int i = 0; i < (int) ratioButtons.size(); ++i)
    {
        auto& button = ratioButtons[(size_t) i];
        button.setButtonText (ratioButtonTexts[i]);
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::textColourOffId, mutedColour);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setColour (juce::TextButton::buttonColourId, panelColour);
        button.setColour (juce::TextButton::buttonOnColourId, accentColour);
        // The click only asks for the value: the lit state always follows the parameter.
        button.onClick = [this, i] { ratioAttachment->setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (button);
    }

    ratioAttachment = std::make_unique<juce::ParameterAttachment> (
        *processorRef.parameters.getParameter ("ratio"),
        [this] (float value)
        {
            const auto index = (int) std::round (value);
            for (int i = 0; i < (int) ratioButtons.size(); ++i)
                ratioButtons[(size_t) i].setToggleState (index == i, juce::dontSendNotification);
        },
        nullptr);
    ratioAttachment->sendInitialUpdate();
}

void VornikAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (bgColour);

    const juce::Rectangle<int> titleBand (0, 0, getWidth(), std::min (titleBandHeight, getHeight()));

    g.setColour (textColour);
    g.setFont (juce::Font (juce::FontOptions (18.0f, juce::Font::bold)));
    g.drawText ("Vornik", titleBand, juce::Justification::centred, true);

    g.setColour (accentColour);
    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::plain)));
    g.drawText ("FET COMPRESSOR / LIMITING AMPLIFIER", titleBand.translated (0, subtitleOffset),
                juce::Justification::centred, true);

    paintSection (g, compressorArea, "COMPRESSOR");
    paintSection (g, ratioArea, "RATIO");
    paintSection (g, meterArea, {});
}

void VornikAudioProcessorEditor::paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (area.toFloat(), panelCornerSize);
    g.setColour (borderColour);
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), panelCornerSize, 1.0f);

    if (title.isEmpty())
        return;

    const auto strip = area.removeFromTop (titleStripHeight);
    g.setColour (accentColour);
    g.setFont (juce::Font (juce::FontOptions (11.0f, juce::Font::bold)));
    g.drawText (title, strip.toFloat(), juce::Justification::centred, true);

    g.setColour (borderColour);
    g.fillRect (area.getX() + 12, area.getY(), area.getWidth() - 24, 1);
}

void VornikAudioProcessorEditor::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromTop (headingHeight);
    bounds = bounds.reduced (outerMargin);

    meterArea = bounds.removeFromRight (meterWidth);
    bounds.removeFromLeft (leftMargin);
    ratioArea = bounds.removeFromBottom (ratioPanelHeight);
    bounds.removeFromBottom (panelGap);
    compressorArea = bounds;

    auto knobRow = compressorArea.withTrimmedTop (panelTitleSpace).reduced (8);
    const auto knobWidth = knobRow.getWidth() / 4;
    for (auto* knob : { &inputKnob, &attackKnob, &releaseKnob, &outputKnob })
    {
        auto column = knobRow.removeFromLeft (knobWidth).reduced (6, 0);
        knob->label.setBounds (column.removeFromTop (captionHeight));
        knob->slider.setBounds (column);
    }

    auto buttonRow = ratioArea.withTrimmedTop (panelTitleSpace).reduced (10, 8);
    const auto buttonWidth = buttonRow.getWidth() / (int) ratioButtons.size();
    for (auto& button : ratioButtons)
        button.setBounds (buttonRow.removeFromLeft (buttonWidth).reduced (3, 0));

    gainReductionMeter.setBounds (meterArea);
}
