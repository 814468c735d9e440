#pragma once

#include "ComponentCodes.h"
#include "PlistValue.h"
#include "PluginProcessor.h"

#include <string>
#include <vector>

/** The parameters as an Audio Unit host sees them, and the class-info dictionary (the host's
    saved state, and the content of an .aupreset file) built from and restored into a processor. */
namespace ClassInfo
{
struct HostParameter
{
    std::uint32_t number; // the identifier's string hash with bit 31 cleared
    juce::RangedAudioParameter* parameter;
    float maximum; // host values are the normalised value times this
    bool discrete;
};

std::uint32_t parameterNumber (const juce::String& identifier) noexcept;

/** The processor's parameters in the host's order: by version hint, then by number. */
std::vector<HostParameter> hostParameters (VornikAudioProcessor&);

VornikPlistValue save (VornikAudioProcessor&, const ComponentCodes&, const std::string& presetName);

/** Restores as the Audio Unit SDK and JUCE's wrapper do; false, and nothing changed, for a
    class-info that is not ours (the SDK answers that with an invalid-property-value error). */
bool restore (VornikAudioProcessor&, const ComponentCodes&, const VornikPlistValue&, std::string& presetName);
} // namespace ClassInfo
