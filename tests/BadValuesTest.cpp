// Every path by which a value reaches a parameter, against every kind of bad value: the parameter
// stays finite and in range, and a bad value leaves no trace in the sound once a good one follows.

#include "MessageLoop.h"
#include "EditorChildren.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** What a bad value does: nothing (the parameter keeps its value), or it is clamped to an end. */
enum class Effect
{
    none,
    toMaximum,
    toMinimum
};

struct BadValue
{
    const char* name;
    const char* text; // as typed or saved
    float number;     // as a host hands it; NaN where the bad value is text only
    bool textOnly;
    Effect effect;
};

const BadValue badValues[] {
    { "nan", "nan", nan, false, Effect::none },
    { "inf", "inf", inf, false, Effect::none },
    { "-inf", "-inf", -inf, false, Effect::none },
    { "not a number", "loud", nan, true, Effect::none },
    { "hexadecimal", "0x1p3", nan, true, Effect::none },
    { "number then text", "12 apples", nan, true, Effect::none },
    { "far above the range", "1e9", 1.0e9f, false, Effect::toMaximum },
    { "far below the range", "-1e9", -1.0e9f, false, Effect::toMinimum },
};

struct Parameter
{
    const char* id;
    float start;   // a value other than the default, which the bad value must not move
    float good;    // the value set after the bad one
    int knobIndex; // the editor's knob for it, or -1
};

// clang-format off
const Parameter parameters[] {
    { "input", 6.0f, 12.0f, 0 }, { "attack", 0.5f, 0.05f, 1 }, { "release", 600.0f, 40.0f, 2 },
    { "ratio", 2.0f, 4.0f, -1 }, { "output", 3.0f, -2.5f, 3 },
};
// clang-format on

std::string stateWith (const char* id, const char* valueText)
{
    return std::string (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id=")") + id + R"(" value=")"
           + valueText + R"("/></PARAMETERS>)";
}

void restoreText (VornikAudioProcessor& p, const std::string& text)
{
    // Framed as JUCE frames a state, with the text exactly as a project holds it.
    juce::MemoryOutputStream framed;
    framed.writeInt (0x21324356);
    framed.writeInt ((int) text.size());
    framed.write (text.data(), text.size());
    framed.writeByte (0);
    p.setStateInformation (framed.getData(), (int) framed.getDataSize());
}

/** Types text into a knob's value box as a user does: open the box's editor, type, press return. */
void typeIntoValueBox (juce::Slider& slider, const juce::String& text)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->showEditor();
            ASSERT_NE (box->getCurrentTextEditor(), nullptr);
            box->getCurrentTextEditor()->setText (text, false);
            box->hideEditor (false);
            test::pumpMessages();
            return;
        }
    FAIL() << "the knob has no value box";
}

struct Path
{
    const char* name;
    bool takesText;
    bool restoresState; // unreadable values reset to the default instead of being ignored
    std::function<void (VornikAudioProcessor&, const Parameter&, const BadValue&)> apply;
};

const Path paths[] {
    { "host text entry", true, false,
      [] (VornikAudioProcessor& p, const Parameter& param, const BadValue& bad) {
          // What a VST3 host does with typed text: the plug-in's text-to-value, then set the answer.
          auto& q = test::param (p, param.id);
          q.beginChangeGesture();
          q.setValueNotifyingHost (q.getValueForText (bad.text));
          q.endChangeGesture();
      } },
    { "editor value box", true, false,
      [] (VornikAudioProcessor& p, const Parameter& param, const BadValue& bad) {
          std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
          typeIntoValueBox (test::knobSlider (*editor, param.knobIndex), bad.text);
      } },
    { "host automation, normalised", false, false,
      [] (VornikAudioProcessor& p, const Parameter& param, const BadValue& bad) {
          test::param (p, param.id).setValueNotifyingHost (bad.number);
      } },
    { "host automation, plain value (as LV2 sends)", false, false,
      [] (VornikAudioProcessor& p, const Parameter& param, const BadValue& bad) {
          auto& q = test::param (p, param.id);
          q.setValueNotifyingHost (q.convertTo0to1 (bad.number));
      } },
    { "restored state", true, true,
      [] (VornikAudioProcessor& p, const Parameter& param, const BadValue& bad) {
          restoreText (p, stateWith (param.id, bad.text));
      } },
};

/** The plain value a bad value must leave the parameter at. */
float expectedAfter (const Path& path, const Parameter& param, const BadValue& bad, VornikAudioProcessor& p)
{
    auto& q = test::param (p, param.id);
    const auto& range = q.getNormalisableRange();
    const auto isRatio = juce::String (param.id) == "ratio";

    // A ratio is chosen by name: typed or saved, a number is no name (a saved index is a number).
    auto effect = bad.effect;
    if (isRatio && path.takesText && ! path.restoresState)
        effect = Effect::none;

    switch (effect)
    {
        case Effect::toMaximum: return range.end;
        case Effect::toMinimum: return range.start;
        case Effect::none: break;
    }
    return path.restoresState ? q.convertFrom0to1 (q.getDefaultValue()) : param.start;
}

std::vector<float> run (VornikAudioProcessor& p, const Parameter& param)
{
    // A block of silence with the value in force (a NaN coefficient leaves the envelope NaN even
    // then), then the good value and some loud noise.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    test::process (p, silence);

    test::setParam (p, param.id, param.good);
    std::vector<float> out;
    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        const auto signal = test::noise (512, 1.0f, (unsigned) block + 1);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal.data(), 512);
        test::process (p, buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    return out;
}

TEST (BadValues, everyPathKeepsParametersFiniteInRangeAndLeavesNoTrace)
{
    for (const auto& path : paths)
        for (const auto& param : parameters)
            for (const auto& bad : badValues)
            {
                if ((bad.textOnly && ! path.takesText)
                    || (param.knobIndex < 0 && juce::String (path.name) == "editor value box"))
                    continue;
                SCOPED_TRACE (std::string (path.name) + ", " + param.id + ", " + bad.name);

                auto withBad = test::makeProcessor();
                test::setParam (*withBad, param.id, param.start);
                withBad->prepareToPlay (48000.0, 512);
                path.apply (*withBad, param, bad);

                const auto value = test::rawParam (*withBad, param.id);
                const auto& range = test::param (*withBad, param.id).getNormalisableRange();
                ASSERT_TRUE (std::isfinite (value));
                EXPECT_GE (value, range.start);
                EXPECT_LE (value, range.end);
                const auto expected = expectedAfter (path, param, bad, *withBad);
                EXPECT_NEAR (value, expected, 1.0e-4f * std::max (1.0f, std::abs (expected)));
                EXPECT_TRUE (std::isfinite (test::param (*withBad, param.id).getValue()));

                // The same run where only the good value ever arrived.
                auto withoutBad = test::makeProcessor();
                test::setParam (*withoutBad, param.id, param.start);
                withoutBad->prepareToPlay (48000.0, 512);
                test::setParam (*withoutBad, param.id, expected);

                EXPECT_EQ (run (*withBad, param), run (*withoutBad, param));
                EXPECT_GT (withBad->publishedGainReduction.load(), 0.0f);
            }
}

// A good value typed or sent by any path still arrives, in the forms a user types.
TEST (BadValues, goodTextsStillArriveInTheFormsUsersType)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // clang-format off
    const Case cases[] {
        { "output", "-3.5", -3.5f },     { "output", " -3.5 dB ", -3.5f }, { "output", "-3.5dB", -3.5f },
        { "input", "+12", 12.0f },       { "input", "12.", 12.0f },       { "attack", ".5", 0.5f },
        { "attack", "0.5 MS", 0.5f },    { "release", "1.2e2", 120.0f },  { "release", "5000", 1200.0f },
        { "ratio", "20:1", 3.0f },       { "ratio", " all ", 4.0f },      { "ratio", "All", 4.0f },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        VornikAudioProcessor p;
        auto& q = test::param (p, c.id);
        q.setValueNotifyingHost (q.getValueForText (c.text));
        EXPECT_NEAR (test::rawParam (p, c.id), c.expected, 1.0e-4f) << c.id << " '" << c.text << "'";
    }
}

// Whatever the parameter objects hold, the signal path never sees a value that is not finite: a
// host (or a bug) writing NaN straight into the atomic the audio thread reads.
TEST (BadValues, audioThreadIgnoresNonFiniteValuesWrittenStraightIntoTheParameters)
{
    const char* ids[] { "input", "attack", "release", "ratio", "output" };
    for (const auto* id : ids)
        for (const auto bad : { nan, inf, -inf })
        {
            SCOPED_TRACE (std::string (id) + " " + std::to_string (bad));
            auto p = test::makeProcessor();
            auto reference = test::makeProcessor();
            for (auto* processor : { p.get(), reference.get() })
            {
                test::setParam (*processor, "input", 20.0f);
                processor->prepareToPlay (44100.0, 256);
            }

            p->parameters.getRawParameterValue (id)->store (bad);
            juce::AudioBuffer<float> silence (2, 256);
            silence.clear();
            test::process (*p, silence);
            ASSERT_TRUE (std::isfinite (silence.getMagnitude (0, 256)));
            test::process (*reference, silence);

            // The atomic is put right again (as the parameter's next write would do).
            p->parameters.getRawParameterValue (id)->store (
                test::param (*p, id).convertFrom0to1 (test::param (*p, id).getValue()));
            for (int block = 0; block < 8; ++block)
            {
                juce::AudioBuffer<float> a (2, 256), b (2, 256);
                const auto signal = test::noise (256, 1.0f, (unsigned) block + 5);
                for (int ch = 0; ch < 2; ++ch)
                {
                    a.copyFrom (ch, 0, signal.data(), 256);
                    b.copyFrom (ch, 0, signal.data(), 256);
                }
                test::process (*p, a);
                test::process (*reference, b);
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "block " << block << " sample " << i;
            }
            EXPECT_GT (p->publishedGainReduction.load(), 1.0f);
        }
}
} // namespace
