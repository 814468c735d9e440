/*
 * Checks the table of factory presets against the live parameters, the lookup by text, and the
 * state built from a preset. Values are first compared with the processor's own ranges, then a
 * preset's state is restored into a processor and the raw parameter values are read back. The
 * first preset has to match the parameter defaults.
 */
#include "FactoryPresetState.h"
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Every preset's values are ones the parameters hold as they are: inside the range and on the
// step. A value off its step would load as a neighbour, and a host showing the preset's values
// would then disagree with what the plug-in runs.
TEST (FactoryPresets, valuesAreOnTheParametersStepsAndNamesAreUnique)
{
    // Declared before the processor so that it is destroyed after it; JUCE must stay initialised
    // for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    VornikAudioProcessor p;
    std::set<std::string> keys, names;
    for (const auto& preset : Parameters::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        // insert reports false in second when the key is already in the set, which is how a
        // duplicate is caught.
        EXPECT_TRUE (keys.insert (preset.key).second);
        EXPECT_TRUE (names.insert (preset.name).second);
        for (const char* c = preset.key; *c != 0; ++c)
            EXPECT_TRUE ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-') << preset.key;
        EXPECT_NE (std::string (preset.purpose), "");
        // A closed list: a preset in a new category fails here until the category is added.
        EXPECT_TRUE (std::set<std::string> ({ "vocals", "drums", "bass", "mix", "any" }).count (preset.category));

        const std::pair<const char*, float> values[] { { "input", preset.input },
                                                       { "attack", preset.attack },
                                                       { "release", preset.release },
                                                       { "output", preset.output } };
        for (const auto& [id, value] : values)
        {
            const auto& range = test::param (p, id).getNormalisableRange();
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
            // Snapping must give the value back. The comparison allows a few units in the last
            // place, because snapping recomputes the value from the step.
            EXPECT_FLOAT_EQ (range.snapToLegalValue (value), value) << id;
        }
        // The ratio is an index into ratioChoices rather than a value on a range, so it is checked
        // against the number of choices.
        EXPECT_GE (preset.ratio, 0);
        EXPECT_LT (preset.ratio, (int) Parameters::ratioChoices.size());
    }

    const auto& first = Parameters::factoryPresets.front();
    EXPECT_STREQ (first.name, "Default");
    EXPECT_EQ (first.input, Parameters::input.defaultValue);
    EXPECT_EQ (first.attack, Parameters::attack.defaultValue);
    EXPECT_EQ (first.release, Parameters::release.defaultValue);
    EXPECT_EQ (first.ratio, Parameters::ratio.defaultIndex);
    EXPECT_EQ (first.output, Parameters::output.defaultValue);
}

TEST (FactoryPresets, foundByNameOrKeyWhateverTheCaseAndSeparators)
{
    // Matching ignores case, separators and surrounding spaces but is not fuzzy: a misspelling
    // finds nothing, nor does a full name with something added after it.
    struct Case
    {
        const char* text;
        const char* found; // key, or nullptr
    };
    const Case cases[] {
        { "Vocal Leveller", "vocal-leveller" },
        { "vocal-leveller", "vocal-leveller" },
        { "VOCAL_LEVELLER", "vocal-leveller" },
        { "  mix glue ", "mix-glue" },
        { "Vocal Levler", nullptr },
        { "", nullptr },
        { "-", nullptr },
        { "Vocal Leveller 2", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto* preset = Parameters::findFactoryPreset (c.text);
        if (c.found == nullptr)
        {
            EXPECT_EQ (preset, nullptr) << c.text;
            // There is no preset to look into, so the checks below must be skipped.
            continue;
        }
        ASSERT_NE (preset, nullptr) << c.text;
        EXPECT_STREQ (preset->key, c.found) << c.text;
    }
}

// A preset's state restores every parameter to the preset's value, from any values before.
TEST (FactoryPresets, aPresetsStateSetsEveryParameterToItsValue)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& preset : Parameters::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        // A new processor for each preset, so that nothing restored from the previous one can hide
        // a parameter the state fails to set.
        VornikAudioProcessor p;
        // Moves these parameters off their defaults first; otherwise a preset holding default
        // values would pass even if restoring did nothing.
        test::setParam (p, "input", 33.0f);
        test::setParam (p, "ratio", 1.0f);
        test::setParam (p, "output", -17.0f);
        const auto state = FactoryPresetState::stateOf (preset);
        ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
        EXPECT_FLOAT_EQ (test::rawParam (p, "input"), preset.input);
        EXPECT_FLOAT_EQ (test::rawParam (p, "attack"), preset.attack);
        EXPECT_FLOAT_EQ (test::rawParam (p, "release"), preset.release);
        // The raw value of the ratio is its choice index, a small whole number that a float holds
        // exactly.
        EXPECT_EQ (test::rawParam (p, "ratio"), (float) preset.ratio);
        EXPECT_FLOAT_EQ (test::rawParam (p, "output"), preset.output);
    }
}
} // namespace
