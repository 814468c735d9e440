// A state moves between the formats: what the built VST3 saves (loaded in JUCE's VST3 hosting,
// as a DAW holds it) restores the same values in the built CLAP, and the other way round.

#include "ClapTestHost.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>

namespace
{
constexpr auto pluginId = "audio.vornik.fetcompressor";

// Holds the same plug-in in both formats, with helpers that address parameters by name because the
// two formats number them differently.
class ClapVst3State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, VORNIK_VST3_PATH);
        // A fatal assertion leaves SetUp and skips the test body, but TearDown still runs. The
        // null and zero initialisers of the members below are what let it cope with a half-done
        // setup.
        ASSERT_EQ (found.size(), 1);
        juce::String error;
        vst3 = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (vst3, nullptr) << error;

        ASSERT_EQ (test_host_open (&host, VORNIK_CLAP_PATH), 0);
        clap = test_host_create (&host, pluginId);
        ASSERT_NE (clap, nullptr);
        params = static_cast<const ClapPluginParams*> (test_host_extension (clap, kClapExtParams));
        state = static_cast<const ClapPluginState*> (test_host_extension (clap, kClapExtState));
    }

    void TearDown() override
    {
        // Must precede the close, which unloads the module holding destroy.
        if (clap != nullptr)
            clap->destroy (clap);
        test_host_close (&host);
    }

    /** The hosted VST3's parameter of that name (the wrapper adds a bypass of its own). */
    juce::AudioProcessorParameter& vst3Parameter (const char* name)
    {
        for (auto* p : vst3->getParameters())
            if (p->getName (64) == name)
                return *p;
        // A reference can't stand for "not found", so an exception ends the test; GoogleTest
        // reports it as a failure.
        throw std::runtime_error (std::string ("the VST3 has no parameter ") + name);
    }

    /** The VST3's value of a parameter in its own unit, read back through its text. */
    double vst3Value (const char* name)
    {
        auto& p = vst3Parameter (name);
        // Ratio is a choice, compared by index instead of by text. Were there five choices, a
        // normalised 0.25 would give 0.25 * 4 = index 1.
        if (std::string (name) == Parameters::ratio.name)
            return juce::roundToInt (p.getValue() * (float) (Parameters::ratioChoices.size() - 1));
        // Precision is that of the displayed text, so a setting has to be one that the text shows
        // in full.
        return p.getText (p.getValue(), 64).getDoubleValue();
    }

    // Ids come from the plug-in's own parameter list. An unknown name yields CLAP_INVALID_ID
    // instead of a failure here.
    ClapId clapId (const char* name)
    {
        for (std::uint32_t i = 0; i < params->count (clap); ++i)
        {
            ClapParamInfo info {};
            if (params->get_info (clap, i, &info) && std::strcmp (info.name, name) == 0)
                return info.id;
        }
        return CLAP_INVALID_ID;
    }

    double clapValue (const char* name)
    {
        // Starts as NaN so that, if get_value fails without writing, the caller's comparison fails
        // too instead of passing on a leftover number.
        double value = std::numeric_limits<double>::quiet_NaN();
        EXPECT_TRUE (params->get_value (clap, clapId (name), &value));
        return value;
    }

    // Declared before the instance it creates, so it is destroyed after it.
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> vst3;
    TestHost host {};
    const ClapPlugin* clap = nullptr;
    const ClapPluginParams* params = nullptr;
    const ClapPluginState* state = nullptr;
};

// clang-format off
const std::map<const char*, double> settings {
    { "Input", 14.5 }, { "Attack", 0.05 }, { "Release", 400.0 }, { "Ratio", 1.0 }, { "Output", -4.5 }
};
// clang-format on

TEST_F (ClapVst3State, aStateTheVst3SavedRestoresTheSameValuesInTheClap)
{
    for (const auto& [name, value] : settings)
    {
        auto& p = vst3Parameter (name);
        // The setting for Ratio is a choice index, so it is divided by the highest index; the
        // others are normalised by the parameter's own text parsing.
        const auto normalised = std::string (name) == Parameters::ratio.name
                                    ? (float) value / (float) (Parameters::ratioChoices.size() - 1)
                                    : p.getValueForText (juce::String (value));
        p.setValueNotifyingHost (normalised);
    }
    // Checks that the values took hold before saving, so a mismatch later points at the state and
    // not at the setup.
    for (const auto& [name, value] : settings)
        ASSERT_NEAR (vst3Value (name), value, 1e-6) << name;

    // What the VST3's component wrote, out of the host's wrapping of it.
    juce::MemoryBlock hostState;
    vst3->getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock written;
    // MemoryBlock has its own base64 form with the size in front, so it must be decoded by the
    // same class that encoded it.
    ASSERT_TRUE (written.fromBase64Encoding (component->getAllSubText()));

    TestStream stream;
    test_stream_init (&stream);
    test_stream_set (&stream, written.getData(), written.getSize());
    ASSERT_TRUE (state->load (clap, &stream.in));
    test_stream_free (&stream);
    for (const auto& [name, value] : settings)
        EXPECT_NEAR (clapValue (name), value, 1e-6) << name;
}

TEST_F (ClapVst3State, aStateTheClapSavedRestoresTheSameValuesInTheVst3)
{
    TestEvents in, out;
    test_events_init (&in);
    test_events_init (&out);
    for (const auto& [name, value] : settings)
        test_events_add_value (&in, 0, clapId (name), value);
    // Hands the values over without a process call, so no audio buffers are needed before saving.
    params->flush (clap, &in.in, &out.out);

    TestStream stream;
    test_stream_init (&stream);
    ASSERT_TRUE (state->save (clap, &stream.out));
    // Copies the bytes, which lets the stream be freed on the next line.
    juce::MemoryBlock written (stream.data, stream.size);
    test_stream_free (&stream);

    // Handed to the VST3 as its host hands back what the component wrote.
    juce::XmlElement hostState ("VST3PluginState");
    // Builds the element that the first test takes apart, with the CLAP's bytes in place of the
    // VST3 component's.
    hostState.createNewChildElement ("IComponent")->addTextElement (written.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    vst3->setStateInformation (wrapped.getData(), (int) wrapped.getSize());

    for (const auto& [name, value] : settings)
        EXPECT_NEAR (vst3Value (name), value, 1e-6) << name;
}
} // namespace
