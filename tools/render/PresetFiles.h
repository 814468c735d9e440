#pragma once

#include "PluginProcessor.h"

/** The Audio Unit's .aupreset files (an XML property list carrying the plug-in state), so a preset
    saved here opens in a Mac host and the other way round. Both throw ToolOptions::FileError. */
namespace PresetFiles
{
/** Restores the settings of a preset file; refuses one for another plug-in or with no state. */
void load (VornikAudioProcessor&, const juce::File&);

/** Saves the processor's settings, through a temporary file. */
void save (VornikAudioProcessor&, const juce::File&);
} // namespace PresetFiles
