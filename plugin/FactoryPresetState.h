#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A factory preset as a state the processor restores (VornikAudioProcessor::restoreState): the
    five values in the saved form, so that loading a preset takes the path every saved state
    takes (its checks, its locks, the host and editor told). */
namespace FactoryPresetState
{
juce::MemoryBlock stateOf (const Parameters::FactoryPreset&);
}
