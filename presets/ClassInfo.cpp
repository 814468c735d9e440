/*
 * Turns a processor's parameters and saved state into a class-info dictionary and loads such a
 * dictionary back. hostParameters gives the numbers and order that save uses for its record of
 * values, and save also stores the processor's own state as bytes. restore checks the identity
 * fields first and then loads only those state bytes, so the record of values has no effect on
 * loading.
 */
#include "ClassInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr std::int32_t classInfoVersion = 0;

// Bytes go out from the top down whatever the machine's own order: 0x61756678 is appended as 61 75
// 66 78.
void appendBigEndian (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) (v >> shift));
}
} // namespace

ComponentCodes vornikComponentCodes() noexcept
{
    return { fourCharCode ("aufx"), fourCharCode (VORNIK_AU_SUBTYPE), fourCharCode (VORNIK_AU_MANUFACTURER) };
}

namespace ClassInfo
{
// Clearing the top bit keeps the number non-negative as a signed 32-bit integer: a hash of -1
// becomes 0x7fffffff.
std::uint32_t parameterNumber (const juce::String& identifier) noexcept
{
    return (std::uint32_t) identifier.hashCode() & 0x7fffffffu;
}

std::vector<HostParameter> hostParameters (VornikAudioProcessor& processor)
{
    std::vector<HostParameter> result;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto discrete = ranged->isDiscrete();
        // A discrete parameter counts in steps from 0: with 5 steps its maximum is 4, so a
        // normalised 0.5 reads as 2.
        result.push_back ({ parameterNumber (ranged->getParameterID()), ranged,
                            discrete ? (float) (ranged->getNumSteps() - 1) : 1.0f, discrete });
    }
    // Parameters given a higher hint sort after the existing ones, whose positions then stay as
    // they were; the number settles equal hints.
    std::sort (result.begin(), result.end(), [] (const HostParameter& a, const HostParameter& b) {
        const auto ha = a.parameter->getVersionHint(), hb = b.parameter->getVersionHint();
        return ha != hb ? ha < hb : a.number < b.number;
    });
    return result;
}

VornikPlistValue save (VornikAudioProcessor& processor, const ComponentCodes& codes, const std::string& presetName)
{
    auto info = VornikPlistValue::makeDictionary();
    info.set ("version", VornikPlistValue::makeInteger (classInfoVersion));
    info.set ("type", VornikPlistValue::makeInteger (codes.type));
    info.set ("subtype", VornikPlistValue::makeInteger (codes.subtype));
    info.set ("manufacturer", VornikPlistValue::makeInteger (codes.manufacturer));
    info.set ("name", VornikPlistValue::makeString (presetName));

    // Our record of the parameter values, in the host's order: number and value, big-endian.
    std::vector<std::uint8_t> record;
    for (const auto& p : hostParameters (processor))
    {
        std::uint32_t bits = 0;
        const auto v = p.parameter->getValue() * p.maximum;
        std::memcpy (&bits, &v, sizeof (bits));
        appendBigEndian (record, p.number);
        appendBigEndian (record, bits);
    }
    info.set ("data", VornikPlistValue::makeData (std::move (record)));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (state.getSize() > 0)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (state.getData());
        info.set ("jucePluginState", VornikPlistValue::makeData ({ bytes, bytes + state.getSize() }));
    }
    return info;
}

// The checks run before presetName or the processor is written, so a false return leaves both as
// they were. The type code is not compared.
bool restore (VornikAudioProcessor& processor, const ComponentCodes& codes, const VornikPlistValue& received,
              std::string& presetName)
{
    if (! received.isDictionary())
        return false;

    // The SDK restores a copy without "data" (parameter values come from the plug-in's own state)
    // and with a version of 1 read as 0.
    auto copy = received;
    copy.erase ("data");
    if (const auto* version = copy.find ("version");
        version != nullptr && version->getType() == VornikPlistValue::Type::integer && version->getInteger() == 1)
        copy.set ("version", VornikPlistValue::makeInteger (0));

    // The type is tested too because getInteger() on a string gives 0, which would pass as the
    // version.
    const auto integerEquals = [&copy] (const char* key, std::int64_t expected) {
        const auto* v = copy.find (key);
        return v != nullptr && v->getType() == VornikPlistValue::Type::integer && v->getInteger() == expected;
    };
    if (copy.find ("part") != nullptr || ! integerEquals ("version", classInfoVersion)
        || ! integerEquals ("subtype", codes.subtype) || ! integerEquals ("manufacturer", codes.manufacturer))
        return false;

    const auto* name = copy.find ("name");
    presetName = name != nullptr && name->getType() == VornikPlistValue::Type::string ? name->getString() : "Untitled";

    // A dictionary without usable state still succeeds, changing only the name. The size limit
    // keeps the cast to int from overflowing.
    if (const auto* state = received.find ("jucePluginState");
        state != nullptr && state->getType() == VornikPlistValue::Type::data && ! state->getData().empty()
        && state->getData().size() <= (std::size_t) std::numeric_limits<int>::max())
        processor.setStateInformation (state->getData().data(), (int) state->getData().size());

    return true;
}
} // namespace ClassInfo
