// Fuzzes the host-boundary restore: arbitrary bytes as an .aupreset / class-info property list,
// read by our property-list reader and handed to the Audio Unit stand-in. A refused class-info
// must leave every parameter as it was; no input may crash, hang or leak.

#include "VornikAudioUnit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr VornikComponentDescription ownDescription { vornikFourCC ("aufx"), vornikFourCC ("Vfet"), vornikFourCC ("Vrnk"), 0, 0 };

struct Fixture
{
    VornikAudioUnit unit { ownDescription };
    VornikPlistValue baseline;

    Fixture()
    {
        for (const auto& [number, value] : { std::pair { 100358090u, 0.5f }, std::pair { 108285963u, 3.0f }, std::pair { 1141971201u, 0.2f } })
            unit.setParameter (number, kVornikScopeGlobal, 0, value);
        baseline = unit.saveClassInfo();
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (const auto number : { 100358090u, 108285963u, 740224584u, 1090594823u, 1141971201u })
        {
            float value = 0.0f;
            unit.getParameter (number, kVornikScopeGlobal, 0, &value);
            v.push_back (value);
        }
        return v;
    }
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static Fixture instance;
    fixture = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto parsed = VornikPlistValue::fromXml (reinterpret_cast<const char*> (data), size);
    if (! parsed)
        return 0;

    fixture->unit.restoreClassInfo (fixture->baseline);
    const auto before = fixture->values();
    if (fixture->unit.restoreClassInfo (*parsed) != kVornikNoErr && fixture->values() != before)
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
