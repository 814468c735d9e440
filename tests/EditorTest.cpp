/*
 * Builds the plug-in's editor without putting it on screen and checks its layout, its painted
 * pixels, and the bindings between controls and parameters. The fixture makes a processor and its
 * editor for a test; the tests move a parameter or a control, pump the message loop where an
 * update is only posted, and read the other side. The tests of destruction hang listeners on child
 * components and act from inside the editor's destructor. The look-and-feel and the meter are also
 * drawn alone into cleared images and probed pixel by pixel against expected colours and geometry.
 * The last part repeats the size and drawing checks at twice the scale.
 */
#include "EditorChildren.h"
#include "MessageLoop.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct EditorFixture : ::testing::Test
{
    // Declared before the editor, so it is destroyed after it: the editor and its bindings refer
    // to the processor and must not outlive it.
    std::unique_ptr<VornikAudioProcessor> processor = test::makeProcessor();
    std::unique_ptr<VornikAudioProcessorEditor> editor;

    // The message loop is not pumped here, so what the editor's constructor posts is still waiting
    // when the test body begins. The test of the deferred reshow depends on that to attach its
    // listeners in time.
    void SetUp() override { editor.reset (dynamic_cast<VornikAudioProcessorEditor*> (processor->createEditor())); }
    void TearDown() override
    {
        // The editor goes first and the loop runs afterwards, so that messages it left in the
        // queue are delivered while the processor still exists and do not leak into the next test.
        editor.reset();
        test::pumpMessages();
    }

    juce::Slider& slider (int knob) { return test::knobSlider (*editor, knob); }
    juce::Label& caption (int knob) { return test::knobCaption (*editor, knob); }
    juce::TextButton& button (int index) { return test::ratioButton (*editor, index); }
    GainReductionMeter& meter() { return test::meter (*editor); }

    juce::Image render()
    {
        // The image starts fully transparent and the editor is painted into it synchronously, so
        // no window, display or repaint message is needed, and pixel (x, y) is the editor's
        // logical pixel (x, y).
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    int litButton()
    {
        // Gives the index of the one lit button, -1 when none is lit and -2 when several are. With
        // buttons 0 and 3 lit, lit becomes 0 and then -2, and a further lit button leaves it at
        // -2, so a comparison with an index also proves that the other four are dark.
        int lit = -1;
        for (int i = 0; i < 5; ++i)
            if (button (i).getToggleState())
                lit = lit == -1 ? i : -2;
        return lit;
    }
};

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& where)
{
    // The tolerance holds for each channel by itself and includes its end: with 2, an expected
    // 0x2a accepts 0x28 to 0x2c. The widening to int keeps the difference signed, so it doesn't
    // matter which of the two is larger.
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    EXPECT_TRUE (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
                 && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        << where << ": got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

//==============================================================================
TEST_F (EditorFixture, windowIsAFixedSevenTwentyByThreeEighty)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 380);
    EXPECT_FALSE (editor->isResizable());
    // Four knobs with a slider and a caption each, five ratio buttons and the meter: 8 + 5 + 1 =
    // 14. The next test indexes the children by this count, so a new child component changes both.
    EXPECT_EQ (editor->getNumChildComponents(), 14);
}

TEST_F (EditorFixture, childrenComeInOrderWithTheirBounds)
{
    // Bounds are in the editor's logical pixels. The knobs stand 114 px apart (34, 148, 262, 376)
    // and the buttons 90 px apart (33 to 393); a caption of height 16 at y = 90 ends at 106,
    // exactly where its slider begins.
    struct Expected
    {
        const char* what;
        juce::Rectangle<int> bounds;
    };
    // clang-format off
    const Expected expected[] {
        { "input slider", { 34, 106, 102, 162 } },   { "input caption", { 34, 90, 102, 16 } },
        { "attack slider", { 148, 106, 102, 162 } }, { "attack caption", { 148, 90, 102, 16 } },
        { "release slider", { 262, 106, 102, 162 } }, { "release caption", { 262, 90, 102, 16 } },
        { "output slider", { 376, 106, 102, 162 } }, { "output caption", { 376, 90, 102, 16 } },
        { "button 4", { 33, 318, 84, 42 } },         { "button 8", { 123, 318, 84, 42 } },
        { "button 12", { 213, 318, 84, 42 } },       { "button 20", { 303, 318, 84, 42 } },
        { "button ALL", { 393, 318, 84, 42 } },      { "meter", { 492, 56, 216, 312 } },
    };
    // clang-format on
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (editor->getChildComponent (i)->getBounds(), expected[i].bounds) << expected[i].what;

    // In that order: each knob's slider and caption, the buttons, the meter.
    for (int knob = 0; knob < 4; ++knob)
    {
        // Compares addresses, so it is the very component the helpers return and not one that
        // happens to have the same bounds. Knob k has its slider at 2k and its caption at 2k + 1,
        // which puts the first button at 8 and the meter at 13.
        EXPECT_EQ (editor->getChildComponent (knob * 2), &slider (knob));
        EXPECT_EQ (editor->getChildComponent (knob * 2 + 1), &caption (knob));
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (editor->getChildComponent (8 + i), &button (i));
    EXPECT_EQ (editor->getChildComponent (13), &meter());
}

TEST_F (EditorFixture, renderedWindowShowsPanelsTitleStripsAndTheLitButton)
{
    const auto image = render();
    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour colour;
        int tolerance;
    };
    // JUCE's stock button background multiplies the saturation by 0.9 for a button without
    // keyboard focus, so the expected fill goes through the same step. The tolerance of 2 on those
    // probes takes up the rounding; flat fills are compared with 0.
    const auto buttonFill = [] (juce::Colour c) { return c.withMultipliedSaturation (0.9f); };
    const Probe probes[] {
        { "background, top left", 3, 3, juce::Colour (0xff1f1f22), 0 },
        { "background between the left panels", 100, 280, juce::Colour (0xff1f1f22), 0 },
        { "background right of the meter", 714, 200, juce::Colour (0xff1f1f22), 0 },
        { "background below the panels", 300, 374, juce::Colour (0xff1f1f22), 0 },
        { "compressor panel fill", 30, 70, juce::Colour (0xff2a2a2e), 0 },
        { "compressor panel outline", 20, 150, juce::Colour (0xff3a3a40), 1 },
        { "compressor title separator", 100, 80, juce::Colour (0xff3a3a40), 0 },
        { "compressor title separator, right end", 479, 80, juce::Colour (0xff3a3a40), 0 },
        { "no separator past its inset", 483, 80, juce::Colour (0xff2a2a2e), 0 },
        { "ratio panel fill", 30, 290, juce::Colour (0xff2a2a2e), 0 },
        { "ratio title separator", 100, 308, juce::Colour (0xff3a3a40), 0 },
        { "lit ratio button 4", 40, 325, buttonFill (juce::Colour (0xff5aa0e0)), 2 },
        { "unlit ratio button 8", 130, 325, buttonFill (juce::Colour (0xff2a2a2e)), 2 },
        { "meter plate", 495, 200, juce::Colour (0xff1b1b1e), 0 },
        { "meter face", 512, 76, juce::Colour (0xffe9e2cf), 0 },
    };
    for (const auto& p : probes)
        expectColourNear (image.getPixelAt (p.x, p.y), p.colour, p.tolerance, p.what);

    // The title and subtitle are drawn in their colours somewhere in the heading band.
    bool titleInk = false, subtitleInk = false;
    for (int y = 0; y < 44; ++y)
        for (int x = 250; x < 470; ++x)
        {
            {
                // Text is antialiased, so one matching pixel anywhere in the band is enough. The
                // title must reach its exact colour in a fully covered pixel above row 27; the
                // subtitle, below row 28, only has to show a clear blue, given as limits on the
                // three channels.
                const auto c = image.getPixelAt (x, y);
                titleInk |= y < 27 && c == juce::Colour (0xffe0e0e0);
                subtitleInk |= y > 28 && c.getBlue() > 0xc0 && c.getRed() < 0x70 && c.getGreen() > 0x80;
            }
        }
    EXPECT_TRUE (titleInk);
    EXPECT_TRUE (subtitleInk);
}

TEST_F (EditorFixture, knobsAreStyledBoundAndShowTheirDefaults)
{
    const char* captions[] { "Input", "Attack", "Release", "Output" };
    const char* defaults[] { "0.0", "0.200", "250", "0.0" };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (captions[k]);
        auto& s = slider (k);
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (s.isTextBoxEditable() == false);
        EXPECT_EQ (s.getTextBoxWidth(), 64);
        EXPECT_EQ (s.getTextBoxHeight(), 16);
        EXPECT_EQ (s.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffe0e0e0));
        EXPECT_EQ (s.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
        EXPECT_NE (dynamic_cast<KnobLookAndFeel*> (&s.getLookAndFeel()), nullptr);
        // The text comes from the slider's own conversion, so this checks both the default value
        // and the number of decimals: one for the levels, three for the attack, none for the
        // release.
        EXPECT_EQ (s.getTextFromValue (s.getValue()), defaults[k]);
        const auto rotary = s.getRotaryParameters();
        // JUCE counts rotary angles clockwise from the top, where 2 pi is straight up again. From
        // 1.2 pi to 2.8 pi is a travel of 1.6 pi, or 288 degrees, symmetric about the top. The
        // drawing tests further down pass the same two angles.
        EXPECT_NEAR (rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi, 1.0e-5f);
        EXPECT_NEAR (rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi, 1.0e-5f);

        auto& c = caption (k);
        EXPECT_EQ (c.getText(), captions[k]);
        EXPECT_EQ (c.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (c.getFont().getHeight(), 12.0f);
        EXPECT_FALSE (c.getFont().isBold());
        EXPECT_EQ (c.findColour (juce::Label::textColourId), juce::Colour (0xff9090a0));
        // A component without a look-and-feel of its own takes its parent's. This therefore shows
        // that the knob look-and-feel is set on the sliders alone and not on the editor, from
        // where the captions would inherit it.
        EXPECT_EQ (dynamic_cast<KnobLookAndFeel*> (&c.getLookAndFeel()), nullptr);
    }
}

TEST_F (EditorFixture, knobAndParameterFollowEachOther)
{
    // Typing into the value box goes through the parameter's own text conversion.
    auto& input = slider (0);
    // The synchronous notification makes the slider tell its listeners before setValue returns.
    // With an asynchronous one the parameter would still hold its old value at the next line, as
    // nothing pumps the loop in between.
    input.setValue (input.getValueFromText ("12.5"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (test::rawParam (*processor, "input"), 12.5f);

    // A host change moves the knob at once on the message thread.
    test::setParam (*processor, "attack", 0.75f);
    EXPECT_NEAR (slider (1).getValue(), 0.75, 1.0e-6);
    EXPECT_EQ (slider (1).getTextFromValue (slider (1).getValue()), "0.750");

    // ... and through a posted update from any other thread.
    std::thread ([this] { test::setParam (*processor, "release", 600.0f); }).join();
    // The thread has been joined, so the change is already made and its update posted; pumping
    // then delivers it here. Read without the pump, the knob could still stand at its old
    // position.
    test::pumpMessages();
    EXPECT_NEAR (slider (2).getValue(), 600.0, 1.0e-6);

    // Double-click resets to the parameter's default.
    EXPECT_TRUE (slider (2).isDoubleClickReturnEnabled());
    EXPECT_NEAR (slider (2).getDoubleClickReturnValue(), 250.0, 1.0e-6);
    EXPECT_NEAR (slider (0).getDoubleClickReturnValue(), 0.0, 1.0e-6);

    // The knob's travel is the parameter's normalised position (skewed for the times).
    EXPECT_NEAR (slider (2).valueToProportionOfLength (600.0),
                 test::param (*processor, "release").convertTo0to1 (600.0f), 1.0e-5);
}

// Writes what the processor tells its listeners into one list of strings, so that a single
// comparison checks the kind, the order and the number of the events as well as their values.
// Values are normalised, as JUCE hands them to this listener, and the index is the parameter's
// position in the processor.
struct GestureLog final : juce::AudioProcessorListener
{
    std::vector<std::string> events;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ("value " + std::to_string (index) + " " + std::to_string (value));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }
};

TEST_F (EditorFixture, ratioButtonsShowTheParameterAndClickAsOneGesture)
{
    const char* texts[] { "4", "8", "12", "20", "ALL" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (button (i).getButtonText(), texts[i]);
        // The buttons neither toggle themselves nor switch each other off as a radio group. A
        // click only changes the parameter, and the parameter's change lights the button, so the
        // lit one shows the parameter's value wherever a change came from.
        EXPECT_FALSE (button (i).getClickingTogglesState());
        EXPECT_EQ (button (i).getRadioGroupId(), 0);
        EXPECT_EQ (button (i).findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff5aa0e0));
        EXPECT_EQ (button (i).findColour (juce::TextButton::buttonColourId), juce::Colour (0xff2a2a2e));
        EXPECT_EQ (button (i).findColour (juce::TextButton::textColourOffId), juce::Colour (0xff9090a0));
        EXPECT_EQ (button (i).findColour (juce::TextButton::textColourOnId), juce::Colours::white);
    }
    EXPECT_EQ (litButton(), 0);

    GestureLog log;
    processor->addListener (&log);

    // triggerClick only posts the click, so nothing has happened until the loop is pumped.
    button (3).triggerClick();
    test::pumpMessages();
    EXPECT_EQ (test::rawParam (*processor, "ratio"), 3.0f);
    EXPECT_EQ (litButton(), 3);
    // The third index of a choice of five is 3 / (5 - 1) = 0.75 when normalised. Begin and end
    // enclose the value because a host records a change as one gesture. The expected text goes
    // through to_string like the logged one, so both have the same decimals.
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin 3", "value 3 " + std::to_string (0.75f), "end 3" }));

    log.events.clear();
    button (3).triggerClick();
    test::pumpMessages();
    EXPECT_TRUE (log.events.empty()) << "clicking the lit button must send nothing";
    EXPECT_EQ (litButton(), 3);

    // The log is a local object and the processor outlives it, so it must be taken off before the
    // test returns. The checks above are EXPECTs, which carry on after a failure, so this line is
    // still reached.
    processor->removeListener (&log);
}

TEST_F (EditorFixture, ratioButtonsFollowAutomationFromAnotherThread)
{
    std::thread ([this] {
        // All six changes are made before the message thread gets to run. How many updates arrive
        // for them is left open; what counts is that the buttons end on the last one, index 1.
        for (const float index : { 1.0f, 4.0f, 2.0f, 0.0f, 4.0f, 1.0f })
            test::setParam (*processor, "ratio", index);
    }).join();
    test::pumpMessages();
    EXPECT_EQ (litButton(), 1);

    // A restored state moves the lit button too.
    VornikAudioProcessor other;
    // The ratio is set in a second processor and carried over as a state blob, so the first one
    // learns of it only through setStateInformation, as when a host loads a project.
    test::setParam (other, "ratio", 4.0f);
    juce::MemoryBlock blob;
    other.getStateInformation (blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    test::pumpMessages();
    EXPECT_EQ (litButton(), 4);
}

// Stores the visibility as it is at the moment of the callback, so hiding and showing a component
// again gives two entries, false and then true, even though it ends as it began.
struct VisibilityLog final : juce::ComponentListener
{
    std::vector<std::pair<juce::Component*, bool>> changes;
    void componentVisibilityChanged (juce::Component& c) override { changes.emplace_back (&c, c.isVisible()); }
};

TEST_F (EditorFixture, deferredReshowRunsOnceAfterConstructionInKnobOrder)
{
    VisibilityLog log;
    for (int k = 0; k < 4; ++k)
        slider (k).addComponentListener (&log);

    EXPECT_TRUE (log.changes.empty());
    test::pumpMessages();
    // Four knobs, each hidden and shown again, give eight entries: knob k has false at 2k and true
    // at 2k + 1. This has to be an ASSERT, since the loop below indexes up to entry 7 and would
    // read past a shorter list.
    ASSERT_EQ (log.changes.size(), 8u);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (log.changes[(size_t) k * 2], std::make_pair (static_cast<juce::Component*> (&slider (k)), false));
        EXPECT_EQ (log.changes[(size_t) k * 2 + 1], std::make_pair (static_cast<juce::Component*> (&slider (k)), true));
    }

    test::pumpMessages (50);
    EXPECT_EQ (log.changes.size(), 8u) << "runs once";
    for (int k = 0; k < 4; ++k)
        slider (k).removeComponentListener (&log);
}

TEST (Editor, deletingTheEditorBeforeTheDeferredReshowIsSafe)
{
    auto processor = test::makeProcessor();
    // Nothing pumps the loop in here, so each of the twenty editors dies while the call it
    // deferred is still queued.
    for (int i = 0; i < 20; ++i)
        std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor()).reset();
    test::pumpMessages (50); // the pending calls find their editors gone
    SUCCEED();
}

/** Calls back when a component is deleted, while its owner is being destroyed. */
struct DeletionWatcher final : juce::ComponentListener
{
    std::function<void()> onDeletion;
    void componentBeingDeleted (juce::Component& c) override
    {
        // Taken off before the callback runs, so the dying component keeps no pointer to the
        // watcher. JUCE calls this from Component's own destructor, when the derived part, such as
        // the Label, is already gone; callbacks should look at other components and not at this
        // one.
        c.removeComponentListener (this);
        onDeletion();
    }
};

// Each binding ends before its control goes: while a control still exists during the editor's
// destruction, a parameter change must no longer reach it. A binding declared before its control
// (so destroyed after it) would still move it here, and would touch it once it is gone.
TEST (Editor, destroyingTheEditorEndsEachBindingBeforeItsControl)
{
    auto processor = test::makeProcessor();
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());
    test::pumpMessages();

    std::vector<std::unique_ptr<DeletionWatcher>> watchers;
    // The second counter shows that the callbacks ran at all: without it, a watcher that never
    // fired would leave knobsStillFollowing at 0 and the test would pass having checked nothing.
    int knobsStillFollowing = 0, checkedKnobs = 0;
    for (int knob = 0; knob < 4; ++knob)
    {
        // A knob's caption goes after its binding and before its slider.
        auto* slider = &test::knobSlider (*editor, knob);
        auto* caption = &test::knobCaption (*editor, knob);
        auto& parameter = test::param (*processor, test::knobParameters[(size_t) knob]);
        auto watcher = std::make_unique<DeletionWatcher>();
        // Runs long after this pass of the loop has ended, so the slider's pointer is copied and
        // the parameter is bound to the processor's own object. The counters are taken by
        // reference; they live until the end of the test.
        watcher->onDeletion = [&, slider, &parameter = parameter] {
            const auto before = slider->getValue();
            // Jumps to the far side of the middle, so the value is sure to change: 0.3 goes to
            // 0.9, and 0.7 to 0.1. On the message thread a live binding moves its slider before
            // this call returns, so the comparison on the next line needs no pumping.
            parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.9f : 0.1f);
            knobsStillFollowing += slider->getValue() != before ? 1 : 0;
            ++checkedKnobs;
        };
        caption->addComponentListener (watcher.get());
        // The caption holds a plain pointer to the watcher. The watcher itself stays where it is
        // on the heap when the vector grows, and the vector keeps it alive past the editor's
        // destruction.
        watchers.push_back (std::move (watcher));
    }

    // The buttons go after the ratio binding, the last one first: while it goes, the first is
    // still there to show a change of ratio.
    auto* firstButton = &test::ratioButton (*editor, 0);
    ASSERT_TRUE (firstButton->getToggleState());
    // Starts as true, the failing value, so the test can't pass by the callback never running.
    bool buttonsStillFollowing = true, checkedButtons = false;
    auto buttonWatcher = std::make_unique<DeletionWatcher>();
    buttonWatcher->onDeletion = [&] {
        test::setParam (*processor, "ratio", 3.0f);
        // The ratio was at index 0, so a live binding would have unlit the first button on the
        // change to 3. If it is still lit, the binding had already ended.
        buttonsStillFollowing = firstButton->getToggleState() == false;
        checkedButtons = true;
    };
    test::ratioButton (*editor, 4).addComponentListener (buttonWatcher.get());

    // The editor's destruction runs all five callbacks before reset returns, so the results can be
    // read at once.
    editor.reset();
    EXPECT_EQ (checkedKnobs, 4);
    EXPECT_EQ (knobsStillFollowing, 0);
    EXPECT_TRUE (checkedButtons);
    EXPECT_FALSE (buttonsStillFollowing);

    // Nothing is left listening: changes from here on, from any thread, reach no dead component.
    std::thread automation ([&] { test::setParam (*processor, "input", 9.0f); });
    // The change from the other thread is made before the join returns; the pump at the end then
    // delivers whatever it posted, when no editor is left to receive it.
    automation.join();
    test::setParam (*processor, "ratio", 2.0f);
    test::pumpMessages (40);
}

// The knobs' look-and-feel dies before the knobs: by then no slider may still draw with it.
TEST (Editor, destroyingTheEditorDetachesTheKnobLookAndFeelBeforeItGoes)
{
    auto processor = test::makeProcessor();
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());

    std::vector<juce::Slider*> sliders;
    for (int knob = 0; knob < 4; ++knob)
    {
        sliders.push_back (&test::knobSlider (*editor, knob));
        ASSERT_NE (dynamic_cast<KnobLookAndFeel*> (&sliders.back()->getLookAndFeel()), nullptr) << knob;
    }

    // The meter is destroyed just before the look-and-feel.
    int stillAttached = -1;
    // Stays at -1 if the meter's deletion is never reported, which keeps that apart from 0, the
    // count wanted when no slider is attached any more.
    DeletionWatcher watcher;
    watcher.onDeletion = [&] {
        stillAttached = 0;
        for (auto* slider : sliders)
            stillAttached += dynamic_cast<KnobLookAndFeel*> (&slider->getLookAndFeel()) != nullptr ? 1 : 0;
    };
    test::meter (*editor).addComponentListener (&watcher);
    editor.reset();
    EXPECT_EQ (stillAttached, 0);
}

//==============================================================================
// Knob look-and-feel, drawn with a test picture: the top half red, the bottom half blue.
juce::MemoryBlock twoTonePicture()
{
    juce::Image picture (juce::Image::ARGB, 64, 64, true);
    {
        // The inner scope ends the drawing context before the picture is encoded.
        juce::Graphics g (picture);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 64, 32);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 32, 64, 32);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// Draws the knob alone into a transparent image, so pixels it leaves untouched have alpha 0 and
// isClear can find them. The two angles are those the editor's sliders use; position is the share
// of the travel between them, from 0 to 1.
juce::Image drawKnob (KnobLookAndFeel& lookAndFeel, int width, int height, float position)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    juce::Slider slider;
    const auto pi = juce::MathConstants<float>::pi;
    lookAndFeel.drawRotarySlider (g, 0, 0, width, height, position, 1.2f * pi, 2.8f * pi, slider);
    return image;
}

bool isRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getBlue() < 50 && c.getAlpha() > 200;
}
bool isBlue (juce::Colour c)
{
    return c.getBlue() > 200 && c.getRed() < 50 && c.getAlpha() > 200;
}
bool isClear (juce::Colour c)
{
    return c.getAlpha() == 0;
}

TEST (KnobLookAndFeel, pictureIsCentredScaledToTheInsetAreaAndTurnedWithTheValue)
{
    const auto png = twoTonePicture();
    KnobLookAndFeel lookAndFeel (png.getData(), png.getSize());
    ASSERT_TRUE (lookAndFeel.knobImage.isValid());

    // Mid-travel turns the picture upside down (3 pi): the red half is below the centre (51, 73).
    auto image = drawKnob (lookAndFeel, 102, 146, 0.5f);
    EXPECT_TRUE (isRed (image.getPixelAt (51, 73 + 30)));
    EXPECT_TRUE (isBlue (image.getPixelAt (51, 73 - 30)));
    // The picture is 94 px wide: nothing is drawn beyond the inset square.
    EXPECT_TRUE (isClear (image.getPixelAt (51, 73 - 50)));
    // The picture's side is the shorter edge less 8: min (102, 146) - 8 = 94. Centred on y = 73 it
    // covers rows 26 to 120, so 50 px from the centre (23 and 123) is outside it and 45 px (118)
    // is still inside.
    EXPECT_TRUE (isClear (image.getPixelAt (51, 73 + 50)));
    EXPECT_TRUE (isRed (image.getPixelAt (51, 73 + 45)));

    // At the minimum the picture is turned by 2.2 pi: its bottom (blue) half, where the real
    // picture has its pointer, points at the minimum angle 1.2 pi, down and to the left.
    const auto check = [] (const juce::Image& img, float angle, bool redExpected) {
        // Turns a dial angle, clockwise from the top, into a pixel 30 px from the centre. For 1.2
        // pi the sine is -0.588 and the cosine -0.809, which gives (33, 97): down and to the left,
        // as y grows downwards.
        const auto x = (int) std::lround (51.0f + 30.0f * std::sin (angle));
        const auto y = (int) std::lround (73.0f - 30.0f * std::cos (angle));
        return redExpected ? isRed (img.getPixelAt (x, y)) : isBlue (img.getPixelAt (x, y));
    };
    const auto pi = juce::MathConstants<float>::pi;
    image = drawKnob (lookAndFeel, 102, 146, 0.0f);
    EXPECT_TRUE (check (image, 1.2f * pi, false));
    // The point opposite the one above, pi further round. Checking both halves rules out a picture
    // that is blue all over at this position.
    EXPECT_TRUE (check (image, 0.2f * pi, true));
    image = drawKnob (lookAndFeel, 102, 146, 1.0f);
    EXPECT_TRUE (check (image, 2.8f * pi, false));
    EXPECT_TRUE (check (image, 1.8f * pi, true));
}

TEST (KnobLookAndFeel, transformMapsThePictureOntoTheInsetSquare)
{
    // Expected from side = shorter edge - 8 and left, top = centre - side / 2. For 200 x 100 the
    // side is 92, so left is 100 - 46 = 54 and top 50 - 46 = 4. The 8 x 8 area leaves a side of 0,
    // and the whole picture falls on its centre.
    struct Case
    {
        juce::Rectangle<int> area;
        juce::Point<float> centre;
        float left, top, side;
    };
    // clang-format off
    const Case cases[] {
        { { 0, 0, 102, 146 }, { 51.0f, 73.0f }, 4.0f, 26.0f, 94.0f },
        { { 0, 0, 200, 100 }, { 100.0f, 50.0f }, 54.0f, 4.0f, 92.0f },
        { { 10, 20, 8, 8 }, { 14.0f, 24.0f }, 14.0f, 24.0f, 0.0f },
    };
    // clang-format on
    KnobLookAndFeel lookAndFeel;
    // The points transformed below, 512 and 256, are the corner and the centre of a picture of
    // this size, so with another size the test must stop here.
    ASSERT_EQ (lookAndFeel.knobImage.getWidth(), 512);
    ASSERT_EQ (lookAndFeel.knobImage.getHeight(), 512);
    for (const auto& c : cases)
    {
        // With no rotation the picture's corners land on the inset square's corners.
        const auto t = lookAndFeel.getKnobTransform (c.area, 0.0f);
        auto x = 0.0f, y = 0.0f;
        t.transformPoint (x, y);
        EXPECT_NEAR (x, c.left, 1.0e-4f);
        EXPECT_NEAR (y, c.top, 1.0e-4f);
        x = 512.0f, y = 512.0f;
        t.transformPoint (x, y);
        EXPECT_NEAR (x, c.left + c.side, 1.0e-4f);
        EXPECT_NEAR (y, c.top + c.side, 1.0e-4f);
        // The centre is the pivot of the turn, so it has to stay put at any angle; 2 radians is an
        // arbitrary one.
        x = 256.0f, y = 256.0f;
        lookAndFeel.getKnobTransform (c.area, 2.0f).transformPoint (x, y);
        EXPECT_NEAR (x, c.centre.x, 1.0e-4f);
        EXPECT_NEAR (y, c.centre.y, 1.0e-4f);
    }
}

TEST (KnobLookAndFeel, undecodablePictureDrawsARedEllipseFillingTheArea)
{
    const char garbage[] = "not a png";
    KnobLookAndFeel lookAndFeel (garbage, sizeof (garbage));
    EXPECT_FALSE (lookAndFeel.knobImage.isValid());

    // The fallback fills the whole area and not the inset square: the red expected at row 3 lies
    // well above row 26, where a picture in a 102 x 146 area would begin. The clear corners show
    // that it is no rectangle.
    const auto image = drawKnob (lookAndFeel, 102, 146, 0.3f);
    EXPECT_TRUE (isRed (image.getPixelAt (51, 73)));
    EXPECT_TRUE (isRed (image.getPixelAt (51, 3))); // reaches the top edge: an ellipse, not a circle
    EXPECT_TRUE (isRed (image.getPixelAt (51, 142)));
    EXPECT_TRUE (isRed (image.getPixelAt (2, 73)));
    EXPECT_TRUE (isClear (image.getPixelAt (2, 2)));
    EXPECT_TRUE (isClear (image.getPixelAt (99, 143)));
}

TEST (KnobLookAndFeel, slidersOwnColoursDoNotChangeTheKnob)
{
    KnobLookAndFeel lookAndFeel;
    // Sets the colours JUCE's stock rotary knob draws with. Two drawings that agree on the sampled
    // grid, every third pixel each way, show that the look-and-feel takes none of them into
    // account.
    const auto drawWith = [&] (juce::Colour colour) {
        juce::Slider slider;
        slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, colour);
        slider.setColour (juce::Slider::thumbColourId, colour);
        juce::Image image (juce::Image::ARGB, 102, 146, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 102, 146, 0.4f, 1.2f * juce::MathConstants<float>::pi,
                                      2.8f * juce::MathConstants<float>::pi, slider);
        return image;
    };
    const auto a = drawWith (juce::Colours::green), b = drawWith (juce::Colours::yellow);
    for (int y = 0; y < 146; y += 3)
        for (int x = 0; x < 102; x += 3)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;
}

//==============================================================================
TEST (GainReductionMeter, ballisticsRiseByHalfAndFallByFifteenPercent)
{
    VornikAudioProcessor processor;
    GainReductionMeter meter (processor.publishedGainReduction);
    EXPECT_EQ (meter.getDisplayedReduction(), 0.0f);

    processor.publishedGainReduction = 10.0f;
    // A rising needle covers half of the remaining gap with each tick: 0 to 5, then 7.5, 8.75 and
    // 9.375. A falling one covers 15 percent of it: 10 to 8.5, then 8.5 x 0.85 = 7.225.
    const float rising[] { 5.0f, 7.5f, 8.75f, 9.375f };
    for (const auto expected : rising)
    {
        // Called by hand, and the loop is not pumped in this test, so the meter's own timer adds
        // no ticks and each step can be counted.
        meter.timerCallback();
        EXPECT_FLOAT_EQ (meter.getDisplayedReduction(), expected);
    }
    for (int i = 0; i < 60; ++i)
        meter.timerCallback();
    ASSERT_NEAR (meter.getDisplayedReduction(), 10.0f, 1.0e-5f);

    processor.publishedGainReduction = 0.0f;
    meter.timerCallback();
    EXPECT_NEAR (meter.getDisplayedReduction(), 8.5f, 1.0e-5f);
    meter.timerCallback();
    EXPECT_NEAR (meter.getDisplayedReduction(), 7.225f, 1.0e-5f);

    // Held where the needle is, it stays exactly there, tick after tick: no drift from rounding.
    for (const auto held : { 7.225f, 0.1f, 19.99f })
    {
        while (meter.getDisplayedReduction() != held)
        {
            processor.publishedGainReduction = held;
            meter.timerCallback();
            // Halving or shrinking the gap in floats need not land exactly on the held value, so
            // close is enough to leave the loop; waiting for equality alone might never end.
            if (std::abs (meter.getDisplayedReduction() - held) < 1.0e-3f)
                break;
        }
        // Publishes exactly what the needle shows, which makes the gap zero. From there on a tick
        // must not change a single bit, hence EXPECT_EQ and no tolerance.
        processor.publishedGainReduction = meter.getDisplayedReduction();
        const auto settled = meter.getDisplayedReduction();
        for (int i = 0; i < 50; ++i)
            meter.timerCallback();
        EXPECT_EQ (meter.getDisplayedReduction(), settled) << held;
    }

    // No clamping above 20 dB.
    processor.publishedGainReduction = 30.0f;
    for (int i = 0; i < 80; ++i)
        meter.timerCallback();
    EXPECT_NEAR (meter.getDisplayedReduction(), 30.0f, 1.0e-4f);
}

// The meter's timer runs from its construction, before it has bounds or is shown, at 33 ms, and
// moves the needle on its own.
TEST (GainReductionMeter, repaintTimerStartsWithTheMeter)
{
    VornikAudioProcessor processor;
    auto meter = std::make_unique<GainReductionMeter> (processor.publishedGainReduction);
    EXPECT_TRUE (meter->isTimerRunning());
    EXPECT_EQ (meter->getTimerInterval(), 33);
    EXPECT_TRUE (meter->getBounds().isEmpty());

    processor.publishedGainReduction = 12.0f;
    test::pumpMessages (200);
    // The first tick takes the needle to exactly 6, half of 12, so more than 6 needs at least two
    // ticks.
    EXPECT_GT (meter->getDisplayedReduction(), 6.0f) << "the timer did not tick";

    // Gone with the meter: ticks due after it is destroyed find nothing.
    meter.reset();
    test::pumpMessages (80);
}

TEST (GainReductionMeter, scaleArcTicksLabelsAndCaption)
{
    VornikAudioProcessor processor;
    GainReductionMeter meter (processor.publishedGainReduction);
    meter.setSize (216, 312);
    juce::Image image (juce::Image::ARGB, 216, 312, true);
    {
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
    }
    const auto geometry = GainReductionMeter::geometryFor ({ 0, 0, 216, 312 });
    const auto distanceBetween = [] (juce::Colour a, juce::Colour b) {
        // The distance between two colours is that of their worst channel; alpha is left out.
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()) });
    };
    const auto near = [&] (juce::Colour a, juce::Colour b, int tolerance) {
        return distanceBetween (a, b) <= tolerance;
    };
    // Thin lines are antialiased over two pixels: of the 3 x 3 around a point, the one nearest
    // the colour looked for.
    const auto at = [&] (float distance, float angle, juce::Colour wanted) {
        // Angle 0 points straight up from the pivot and positive angles lean right. The scale
        // therefore has 0 dB at its right end, +0.8 rad, and 20 dB at its left.
        const auto x = (int) std::lround (geometry.pivot.x + distance * std::sin (angle));
        const auto y = (int) std::lround (geometry.pivot.y - distance * std::cos (angle));
        auto best = image.getPixelAt (x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (distanceBetween (image.getPixelAt (x + dx, y + dy), wanted) < distanceBetween (best, wanted))
                    best = image.getPixelAt (x + dx, y + dy);
        return best;
    };
    const juce::Colour face (0xffe9e2cf), arc (0xff8a8478), ink (0xff3a3a32), red (0xffb23a2a), caption (0xff707064);

    // The arc spans the scale from +0.8 to -0.8 rad at the scale radius, and no further.
    for (const auto angle : { -0.7f, -0.3f, 0.1f, 0.5f, 0.7f })
        EXPECT_TRUE (near (at (geometry.radius, angle, arc), arc, 40)) << "arc at " << angle;
    // at returns the pixel nearest to the arc's colour of the nine around the point. If even that
    // one is the face's colour, there is no trace of the arc here, which makes this stricter than
    // probing a single pixel. The check on the minor tick below works in the same way.
    EXPECT_TRUE (near (at (geometry.radius, 1.0f, arc), face, 8)) << "no arc past the scale";

    // Ticks inside the arc: dark ink for 0, 5 and 10 dB, red for 15 and 20 dB.
    struct Tick
    {
        float db;
        juce::Colour colour;
    };
    for (const auto& tick :
         { Tick { 0.0f, ink }, Tick { 5.0f, ink }, Tick { 10.0f, ink }, Tick { 15.0f, red }, Tick { 20.0f, red } })
    {
        const auto angle = GainReductionMeter::angleForReduction (tick.db);
        EXPECT_TRUE (near (at (geometry.radius - 3.0f, angle, tick.colour), tick.colour, 40)) << tick.db << " dB tick";
    }
    // Major ticks reach further in than minor ones.
    EXPECT_TRUE (near (at (geometry.radius - 7.5f, GainReductionMeter::angleForReduction (10.0f), ink), ink, 60));
    EXPECT_TRUE (near (at (geometry.radius - 7.5f, GainReductionMeter::angleForReduction (5.0f), ink), face, 8));

    // Labels 0, 10 and 20 in ink, centred 22 px inside the arc; none for the minor ticks.
    const auto inkIn = [&] (float db, juce::Colour colour) {
        // Counts the pixels close to the given colour in a box 24 px wide and 14 px high about the
        // place for a label. The exact shape of the digits doesn't matter, only whether some ink
        // is there.
        const auto angle = GainReductionMeter::angleForReduction (db);
        const auto cx = (int) (geometry.pivot.x + (geometry.radius - 22.0f) * std::sin (angle));
        const auto cy = (int) (geometry.pivot.y - (geometry.radius - 22.0f) * std::cos (angle));
        int count = 0;
        for (int y = cy - 7; y < cy + 7; ++y)
            for (int x = cx - 12; x < cx + 12; ++x)
                count += near (image.getPixelAt (x, y), colour, 50) ? 1 : 0;
        return count;
    };
    for (const auto db : { 0.0f, 10.0f, 20.0f })
        EXPECT_GT (inkIn (db, ink), 5) << db << " dB label";
    for (const auto db : { 5.0f, 15.0f })
        EXPECT_EQ (inkIn (db, ink), 0) << "no label at " << db << " dB";

    // The caption in its own grey, in the strip 28 px above the bottom, and nowhere above it.
    int captionInk = 0, captionColourAbove = 0;
    for (int y = 0; y < 312; ++y)
        for (int x = 10; x < 206; ++x)
            if (near (image.getPixelAt (x, y), caption, 6))
                (y >= 284 && y < 298 ? captionInk : captionColourAbove) += 1;
    EXPECT_GT (captionInk, 40);
    EXPECT_LT (captionColourAbove, captionInk / 4);
}

TEST (GainReductionMeter, geometryAndScale)
{
    const auto g = GainReductionMeter::geometryFor ({ 0, 0, 216, 312 });
    // The face is the meter's area inset by 10 px on each side: 216 - 20 = 196 wide and 312 - 20 =
    // 292 high. The pivot lies on its vertical middle line, 10 + 98 = 108.
    EXPECT_EQ (g.face, juce::Rectangle<float> (10.0f, 10.0f, 196.0f, 292.0f));
    EXPECT_NEAR (g.radius, 113.68f, 1.0e-4f);
    EXPECT_NEAR (g.pivot.x, 108.0f, 1.0e-4f);
    EXPECT_NEAR (g.pivot.y, 206.84f, 1.0e-3f);

    // A width of 15 less the two insets of 10 would be -5. It has to come out as 0, and the radius
    // with it, so that a tiny meter never gets a negative size.
    const auto small = GainReductionMeter::geometryFor ({ 0, 0, 15, 300 });
    EXPECT_EQ (small.face.getWidth(), 0.0f);
    EXPECT_EQ (small.radius, 0.0f);

    // The scale is linear, 0.8 - 0.08 x dB, so 5 dB lies at 0.4 rad and 10 dB straight up.
    EXPECT_FLOAT_EQ (GainReductionMeter::angleForReduction (0.0f), 0.8f);
    EXPECT_FLOAT_EQ (GainReductionMeter::angleForReduction (10.0f), 0.0f);
    EXPECT_FLOAT_EQ (GainReductionMeter::angleForReduction (20.0f), -0.8f);
}

// The needle's colour found along a ray from the pivot, in a rendered 216 x 312 meter.
bool needleAlong (const juce::Image& image, float angle)
{
    const auto g = GainReductionMeter::geometryFor ({ 0, 0, 216, 312 });
    int hits = 0;
    // Steps 4 px at a time from 20 to 88, as the radius of 113.68 less 25 is 88.68: 18 points, of
    // which 15 must be dark. That leaves room for a few missed by rounding, yet a label or tick
    // crossing the ray is not enough.
    for (float d = 20.0f; d < g.radius - 25.0f; d += 4.0f)
    {
        const auto x = (int) std::lround (g.pivot.x + d * std::sin (angle));
        const auto y = (int) std::lround (g.pivot.y - d * std::cos (angle));
        auto darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                darkest = std::min (darkest, (int) (image.getPixelAt (x + dx, y + dy).getBrightness() * 255.0f));
        hits += darkest < 0x40 ? 1 : 0;
    }
    return hits >= 15;
}

TEST (GainReductionMeter, needleShowsTheReductionAndPinsAtTwentyDecibels)
{
    struct Case
    {
        float published;
        float expectedAngle;
    };
    // Angles follow from 0.8 - 0.08 x dB; 35 dB would give -2.0 rad, but the needle has to stop at
    // the end of the scale, -0.8. The displayed value itself is not limited, as the ballistics
    // test shows, so the limit belongs to the drawing.
    const Case cases[] { { 0.0f, 0.8f }, { 10.0f, 0.0f }, { 5.0f, 0.4f }, { 35.0f, -0.8f } };
    for (const auto& c : cases)
    {
        VornikAudioProcessor processor;
        GainReductionMeter meter (processor.publishedGainReduction);
        meter.setSize (216, 312);
        processor.publishedGainReduction = c.published;
        // The gap halves with each tick, so after 80 of them the needle has in effect arrived and
        // the expected angle can be taken straight from the published value.
        for (int i = 0; i < 80; ++i)
            meter.timerCallback();

        juce::Image image (juce::Image::ARGB, 216, 312, true);
        {
            juce::Graphics g (image);
            meter.paintEntireComponent (g, true);
        }
        EXPECT_TRUE (needleAlong (image, c.expectedAngle)) << c.published << " dB";
        // The same search 0.3 rad to the side must find nothing; otherwise a meter that was dark
        // all over would pass the check above.
        EXPECT_FALSE (needleAlong (image, c.expectedAngle + 0.3f)) << c.published << " dB";
        expectColourNear (image.getPixelAt (3, 150), juce::Colour (0xff1b1b1e), 0, "plate");
        expectColourNear (image.getPixelAt (20, 20), juce::Colour (0xffe9e2cf), 0, "face");
        const auto g = GainReductionMeter::geometryFor ({ 0, 0, 216, 312 });
        expectColourNear (image.getPixelAt ((int) g.pivot.x, (int) g.pivot.y), juce::Colour (0xff202024), 2,
                          "pivot cap");
    }
}
} // namespace

namespace
{
//==============================================================================
// The host's scale: VST3 content scale and LV2's ui:scaleFactor reach the editor as
// setScaleFactor, the Standalone's desktop scale as the window's own; at 2x the window is
// 1440 x 760 physical pixels, drawn at that resolution (not a 720 x 380 picture stretched).

/** Sum of the squared differences between neighbouring pixels' brightness over an area: an edge
    spread over more pixels (blurred) gives less, for the same step in brightness. */
double detail (const juce::Image& image, juce::Rectangle<int> area)
{
    // An edge of brightness 1 within one pixel adds 1; spread over two pixels it adds 0.25 + 0.25
    // = 0.5. Both loops stop one short of the far edges because each pixel is compared with its
    // right and lower neighbours.
    double sum = 0.0;
    for (int y = area.getY(); y + 1 < area.getBottom(); ++y)
        for (int x = area.getX(); x + 1 < area.getRight(); ++x)
        {
            const auto here = image.getPixelAt (x, y).getBrightness();
            const auto right = image.getPixelAt (x + 1, y).getBrightness() - here;
            const auto below = image.getPixelAt (x, y + 1).getBrightness() - here;
            sum += right * right + below * below;
        }
    return sum;
}

juce::Image renderAt (juce::Component& editor, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                       juce::roundToInt ((float) editor.getHeight() * scale), true);
    juce::Graphics g (image);
    // The scale goes into the context before painting, so shapes and text are rasterised at the
    // final resolution and not enlarged afterwards.
    g.addTransform (juce::AffineTransform::scale (scale));
    editor.paintEntireComponent (g, true);
    return image;
}

TEST (EditorScale, hostScaleFactorMakesTheWindowTwiceAsLargeInPhysicalPixels)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        auto processor = test::makeProcessor();
        // Stands in for the host's window. It is declared before the editor, so the editor is
        // destroyed first and leaves its parent while that still exists.
        juce::Component host;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        host.addAndMakeVisible (*editor);
        editor->setScaleFactor (scale);
        // Measured in the parent's coordinates, which include the editor's scale: 720 x 380
        // becomes 1440 x 760 at 2. The editor's own bounds, checked next, must not change.
        EXPECT_EQ (host.getLocalArea (editor.get(), editor->getLocalBounds()),
                   juce::Rectangle<int> (0, 0, juce::roundToInt (720 * scale), juce::roundToInt (380 * scale)))
            << scale;
        // The layout itself stays in logical pixels.
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 720, 380)) << scale;
        EXPECT_EQ (test::knobSlider (*editor, 0).getBounds(), juce::Rectangle<int> (34, 106, 102, 162)) << scale;
    }
}

TEST (EditorScale, twiceTheScaleDrawsTheKnobsAndTextWithTwiceTheDetail)
{
    auto processor = test::makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    const auto single = renderAt (*editor, 1.0f);
    const auto twice = renderAt (*editor, 2.0f);
    ASSERT_EQ (twice.getWidth(), 1440);
    ASSERT_EQ (twice.getHeight(), 760);

    // The 1x picture stretched to 2x: what a window drawn at 1x and scaled by the system shows.
    const auto stretched = single.rescaled (1440, 760, juce::Graphics::highResamplingQuality);

    struct Area
    {
        const char* what;
        juce::Rectangle<int> logical;
    };
    // Areas in logical pixels. The slider's height is cut from 162 to 120 to leave out the value
    // box below the knob, and the meter's from 312 to 200 to keep to its upper part.
    const Area areas[] {
        { "input knob", test::knobSlider (*editor, 0).getBounds().withHeight (120) },
        { "title", { 300, 0, 120, 30 } },
        { "meter scale", test::meter (*editor).getBounds().withHeight (200) },
    };
    for (const auto& area : areas)
    {
        // Doubles both position and size, so the title's { 300, 0, 120, 30 } becomes { 600, 0,
        // 240, 60 } in the two pictures of 1440 x 760.
        const auto physical = area.logical * 2;
        const auto sharp = detail (twice, physical), blurred = detail (stretched, physical);
        // If the editor merely enlarged a 1x drawing, the two sums would be about equal; the
        // factor of 2 demands far more than a difference in resampling could give.
        EXPECT_GT (sharp, blurred * 2.0) << area.what << ": " << sharp << " vs " << blurred;
    }
}
} // namespace
