#pragma once

#include "AudioUnitABI.h"
#include "PlistValue.h"
#include "PluginProcessor.h"

#include <string>
#include <vector>

/** The parameters as an Audio Unit host sees them, and the class-info dictionary (the host's
    saved state, and the content of an .aupreset file) built from and restored into a processor. */
namespace ClassInfo
{
/** Our own component codes, as the bundle registers them. */
VornikComponentDescription ownDescription() noexcept;

struct HostParameter
{
    std::uint32_t number;                  // the identifier's string hash with bit 31 cleared
    juce::RangedAudioParameter* parameter;
    float maximum;                         // host values are the normalised value times this
    bool discrete;
};

std::uint32_t parameterNumber (const juce::String& identifier) noexcept;

/** The processor's parameters in the host's order: by version hint, then by number. */
std::vector<HostParameter> hostParameters (VornikAudioProcessor&);

VornikPlistValue save (VornikAudioProcessor&, const VornikComponentDescription&, const std::string& presetName);

/** Restores as the Audio Unit SDK and JUCE's wrapper do; kVornikErrInvalidPropertyValue, and
    nothing changed, for a class-info that is not ours. */
VornikOSStatus restore (VornikAudioProcessor&, const VornikComponentDescription&, const VornikPlistValue&, std::string& presetName);
} // namespace ClassInfo
