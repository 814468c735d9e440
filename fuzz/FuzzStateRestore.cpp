// Fuzzes setStateInformation with arbitrary bytes. Besides the sanitizers' checks it asserts
// that every blob the reader refuses leaves the parameters and the whole tree untouched, and
// that no accepted blob leaves a parameter non-finite or out of range.

#include "Fixture.h"
#include "ParameterState.h"
#include "PluginProcessor.h"
#include "StateReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VornikAudioProcessor processor;
    juce::MemoryBlock baseline;

    Fixture()
    {
        // Every parameter away from its default, so a restore that resets one shows.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.7f : 0.3f);
        processor.getStateInformation (baseline);
    }
};

juce::String treeText (VornikAudioProcessor& p)
{
    return p.parameters.copyState().toXmlString (juce::XmlElement::TextFormat().singleLine());
}

[[noreturn]] void fail (const char* what)
{
    fuzzFailure ("fuzz_state_restore", what);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzFixture<Fixture>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    auto& fixture = fuzzFixture<Fixture>();
    auto& p = fixture.processor;
    p.setStateInformation (fixture.baseline.getData(), (int) fixture.baseline.getSize());
    const auto before = treeText (p);

    p.setStateInformation (data, (int) size);

    const auto xml = StateReader::readXml (data, (int) size);
    const auto accepted = xml != nullptr && xml->hasTagName (ParameterState::treeType.toString());
    if (! accepted && treeText (p) != before)
        fail ("a refused blob changed the state");

    for (auto* parameter : p.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("a parameter is non-finite or out of range after restore");
    }
    return 0;
}
