// Fuzzes setStateInformation with arbitrary bytes. Besides the sanitizers' checks it asserts
// that every blob the reader refuses leaves the parameters and the whole tree untouched, and
// that no accepted blob leaves a parameter non-finite or out of range.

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
        const std::pair<const char*, float> settings[] {
            { "input", 12.5f }, { "attack", 0.5f }, { "release", 800.0f }, { "ratio", 3.0f }, { "output", -4.2f }
        };
        for (const auto& [id, value] : settings)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        processor.getStateInformation (baseline);
    }
};

Fixture* fixture = nullptr;

juce::String treeText (VornikAudioProcessor& p)
{
    return p.parameters.copyState().toXmlString (juce::XmlElement::TextFormat().singleLine());
}

void fail (const char* what)
{
    std::fprintf (stderr, "fuzz_state_restore: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static Fixture instance;
    fixture = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    auto& p = fixture->processor;
    p.setStateInformation (fixture->baseline.getData(), (int) fixture->baseline.getSize());
    const auto before = treeText (p);

    p.setStateInformation (data, (int) size);

    const auto xml = StateReader::readXml (data, (int) size);
    const auto accepted = xml != nullptr && xml->hasTagName ("PARAMETERS");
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
