#pragma once

#include "FactoryPresets.h"
#include "PluginProcessor.h"

#include <string>

/** The presets the renderer starts from: the factory presets by name, and the Audio Unit's
    .aupreset files (an XML property list carrying the plug-in state), so a preset saved here opens
    in a Mac host and the other way round. */
namespace PresetFiles
{
/** What --preset names: a factory preset, or a file. */
struct Choice
{
    const Parameters::FactoryPreset* factory = nullptr;
    juce::File file;

    bool given() const noexcept { return factory != nullptr || file != juce::File(); }
};

/** --preset's value: a file when it names one that exists, has a path or the .aupreset
    extension; otherwise a factory preset by name, or a ToolOptions::UsageError that lists the
    names. */
Choice choose (const std::string& text);

/** Installs the choice's settings; a file that cannot be read, or is not a Vornik preset, throws
    ToolOptions::FileError and changes nothing. */
void load (VornikAudioProcessor&, const Choice&);

/** Saves the processor's settings, through a temporary file; throws ToolOptions::FileError. */
void save (VornikAudioProcessor&, const juce::File&);

/** What --list-presets prints: each factory preset's name, category, purpose and settings. */
std::string factoryListing();
} // namespace PresetFiles
