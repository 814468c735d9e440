// Fuzzes the host-boundary restore: arbitrary bytes as an .aupreset / class-info property list,
// read by our property-list reader and handed to the Audio Unit stand-in. A refused class-info
// must leave every parameter as it was; no input may crash, hang or leak.

#include "ClassInfo.h"
#include "Fixture.h"
#include "VornikAudioUnit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
VornikComponentDescription ownDescription()
{
    const auto codes = vornikComponentCodes();
    return { codes.type, codes.subtype, codes.manufacturer, 0, 0 };
}

struct Fixture
{
    VornikAudioUnit unit { ownDescription() };
    VornikPlistValue baseline;

    Fixture()
    {
        // Every parameter away from its default, so a refused restore that resets one shows.
        for (const auto* id : Parameters::creationOrder)
            unit.setParameter (ClassInfo::parameterNumber (id), kVornikScopeGlobal, 0, 0.7f);
        baseline = unit.saveClassInfo();
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (const auto* id : Parameters::creationOrder)
        {
            const auto number = ClassInfo::parameterNumber (id);
            float value = 0.0f;
            unit.getParameter (number, kVornikScopeGlobal, 0, &value);
            v.push_back (value);
        }
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzFixture<Fixture>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto parsed = VornikPlistValue::fromXml (reinterpret_cast<const char*> (data), size);
    if (! parsed)
        return 0;

    auto& fixture = fuzzFixture<Fixture>();
    fixture.unit.restoreClassInfo (fixture.baseline);
    const auto before = fixture.values();
    if (fixture.unit.restoreClassInfo (*parsed) != kVornikNoErr && fixture.values() != before)
    {
        std::fprintf (stderr, "fuzz_classinfo_restore: a refused class-info changed the parameters\n");
        std::abort();
    }

    // Whatever was accepted must write out and read back as the same value.
    const auto xml = parsed->toXml();
    const auto again = VornikPlistValue::fromXml (xml.data(), xml.size());
    if (! again || *again != *parsed)
    {
        std::fprintf (stderr, "fuzz_classinfo_restore: a value did not survive writing and reading\n");
        std::abort();
    }
    return 0;
}
