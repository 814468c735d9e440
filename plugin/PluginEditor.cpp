/*
 * Builds the plug-in window, ties its controls to the processor's parameters and draws the panels
 * behind them. The constructor sets up the knobs and ratio buttons, each bound through an
 * attachment that carries changes both ways, and then sets the size. That calls resized(), which
 * places the children and stores the panel rectangles that paint() later draws. Values set on the
 * audio thread show up here only after the processor's publishAudioThreadChanges has run.
 */
#include "PluginEditor.h"

#include "Palette.h"

namespace
{
// The window's layout, in pixels.
constexpr struct
{
    // The heading must hold the subtitle: its band is the title band moved down by 18, so the text
    // centres at y = 36, above the 44 where the heading ends.
    int headingHeight = 44, outerMargin = 12, meterWidth = 216, leftMargin = 8;
    // panelTitleSpace exceeds titleStripHeight by 2, which leaves room for the divider line
    // between title and controls.
    int ratioPanelHeight = 84, panelGap = 8, panelTitleSpace = 26, titleStripHeight = 24;
    int captionHeight = 16, titleBandHeight = 36, subtitleOffset = 18;
    float panelCornerSize = 6.0f;
} layout {};
} // namespace

juce::String VornikAudioProcessorEditor::knobID (const char* parameterId)
{
    return parameterId;
}
// The suffix keeps the caption's ID distinct from the slider's, which is the bare parameter ID.
juce::String VornikAudioProcessorEditor::captionID (const char* parameterId)
{
    return juce::String (parameterId) + ".caption";
}
juce::String VornikAudioProcessorEditor::ratioButtonID (int index)
{
    return "ratio." + juce::String (index);
}

VornikAudioProcessorEditor::VornikAudioProcessorEditor (VornikAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      gainReductionMeter (p.publishedGainReduction)
{
    setupKnob (inputKnob, Parameters::input);
    setupKnob (attackKnob, Parameters::attack);
    setupKnob (releaseKnob, Parameters::release);
    setupKnob (outputKnob, Parameters::output);

    setupRatioButtons();

    gainReductionMeter.setComponentID (meterID);
    addAndMakeVisible (gainReductionMeter);

    // The size changes from zero here, so resized() runs at once.
    setSize (editorWidth, editorHeight);

    // Some hosts show the editor before the sliders have laid out their value boxes; hiding and
    // showing each knob once the window exists makes them lay out again. The editor may be gone
    // by the time this runs.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<VornikAudioProcessorEditor> (this)] {
        if (safeThis == nullptr)
            return;

        for (auto* knob :
             { &safeThis->inputKnob, &safeThis->attackKnob, &safeThis->releaseKnob, &safeThis->outputKnob })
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

// The slider doesn't own the look-and-feel it is given, which is why the destructor has to detach
// it from every knob set up here.
void VornikAudioProcessorEditor::setupKnob (LabeledKnob& knob, const Parameters::Float& parameter)
{
    knob.slider.setComponentID (knobID (parameter.id));
    knob.label.setComponentID (captionID (parameter.id));
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
    knob.slider.setColour (juce::Slider::textBoxTextColourId, Palette::textColour);
    knob.slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.slider.setLookAndFeel (&knobLookAndFeel);
    addAndMakeVisible (knob.slider);

    knob.label.setText (parameter.name, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (juce::Font (juce::FontOptions (12.0f, juce::Font::plain)));
    knob.label.setColour (juce::Label::textColourId, Palette::mutedColour);
    addAndMakeVisible (knob.label);

    // The attachment gives the slider its range, text conversion and current value from the
    // parameter, so none of them is set by hand above.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.parameters, parameter.id, knob.slider);
}

void VornikAudioProcessorEditor::setupRatioButtons()
{
    for (int i = 0; i < (int) ratioButtons.size(); ++i)
    {
        auto& button = ratioButtons[(size_t) i];
        button.setComponentID (ratioButtonID (i));
        button.setButtonText (Parameters::ratioChoices[(size_t) i].buttonLabel);
        // If a click toggled the button itself, clicking the lit one would turn it off, and the
        // unchanged parameter would send no callback to light it again.
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::textColourOffId, Palette::mutedColour);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setColour (juce::TextButton::buttonColourId, Palette::panelColour);
        button.setColour (juce::TextButton::buttonOnColourId, Palette::accentColour);
        // The click only asks for the value: the lit state always follows the parameter.
        button.onClick = [this, i] { ratioAttachment->setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (button);
    }

    // The click handlers use ratioAttachment only when clicked, so it can be made after them. The
    // parameter is dereferenced unchecked: the processor's layout must contain the ratio's ID.
    ratioAttachment = std::make_unique<juce::ParameterAttachment> (
        *processorRef.parameters.getParameter (Parameters::ratio.id),
        [this] (float value) {
            // Rounding keeps a value such as 1.9999 on button 2, where a plain cast would give 1.
            // An index that matches no button leaves them all unlit.
            const auto index = (int) std::round (value);
            for (int i = 0; i < (int) ratioButtons.size(); ++i)
                ratioButtons[(size_t) i].setToggleState (index == i, juce::dontSendNotification);
        },
        nullptr);
    // Creating the attachment doesn't call the callback; without this, no button would be lit
    // until the ratio next changed.
    ratioAttachment->sendInitialUpdate();
}

void VornikAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::bgColour);

    const juce::Rectangle<int> titleBand (0, 0, getWidth(), std::min (layout.titleBandHeight, getHeight()));

    g.setColour (Palette::textColour);
    g.setFont (juce::Font (juce::FontOptions (18.0f, juce::Font::bold)));
    g.drawText ("Vornik", titleBand, juce::Justification::centred, true);

    g.setColour (Palette::accentColour);
    g.setFont (juce::Font (juce::FontOptions (10.0f, juce::Font::plain)));
    g.drawText ("FET COMPRESSOR / LIMITING AMPLIFIER", titleBand.translated (0, layout.subtitleOffset),
                juce::Justification::centred, true);

    paintSection (g, compressorArea, "COMPRESSOR");
    paintSection (g, ratioArea, "RATIO");
    paintSection (g, meterArea, {});
}

// `area` is a copy, so cutting the title strip off it leaves the caller's stored rectangle intact.
void VornikAudioProcessorEditor::paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    g.setColour (Palette::panelColour);
    g.fillRoundedRectangle (area.toFloat(), layout.panelCornerSize);
    g.setColour (Palette::borderColour);
    // Moving the outline in by half a pixel keeps the whole 1-pixel stroke inside the panel.
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), layout.panelCornerSize, 1.0f);

    if (title.isEmpty())
        return;

    const auto strip = area.removeFromTop (layout.titleStripHeight);
    g.setColour (Palette::accentColour);
    g.setFont (juce::Font (juce::FontOptions (11.0f, juce::Font::bold)));
    g.drawText (title, strip.toFloat(), juce::Justification::centred, true);

    g.setColour (Palette::borderColour);
    // removeFromTop has moved the top of `area` to the strip's lower edge, so the line falls
    // directly under the title.
    g.fillRect (area.getX() + 12, area.getY(), area.getWidth() - 24, 1);
}

// The order of the cuts decides the layout: the meter goes first and gets the full height, so the
// ratio panel spans only the knobs' width. At 720 x 380, 696 x 312 remains after heading and
// margins; the meter takes 216 x 312, the ratio panel 472 x 84 and the compressor panel 472 x 220.
void VornikAudioProcessorEditor::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromTop (layout.headingHeight);
    bounds = bounds.reduced (layout.outerMargin);

    meterArea = bounds.removeFromRight (layout.meterWidth);
    bounds.removeFromLeft (layout.leftMargin);
    ratioArea = bounds.removeFromBottom (layout.ratioPanelHeight);
    bounds.removeFromBottom (layout.panelGap);
    compressorArea = bounds;

    auto knobRow = compressorArea.withTrimmedTop (layout.panelTitleSpace).reduced (8);
    // With a 472-pixel panel the row is 456 wide, so each knob gets 114, or 102 after its side
    // gaps.
    const auto knobWidth = knobRow.getWidth() / 4;
    for (auto* knob : { &inputKnob, &attackKnob, &releaseKnob, &outputKnob })
    {
        auto column = knobRow.removeFromLeft (knobWidth).reduced (6, 0);
        knob->label.setBounds (column.removeFromTop (layout.captionHeight));
        knob->slider.setBounds (column);
    }

    auto buttonRow = ratioArea.withTrimmedTop (layout.panelTitleSpace).reduced (10, 8);
    // Integer division: pixels left over stay empty at the right end of the row.
    const auto buttonWidth = buttonRow.getWidth() / (int) ratioButtons.size();
    for (auto& button : ratioButtons)
        button.setBounds (buttonRow.removeFromLeft (buttonWidth).reduced (3, 0));

    gainReductionMeter.setBounds (meterArea);
}
