#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <string>

/** A few bars of drum-and-bass made in code (kick, snare, hats and a sub bass at 174 BPM), for a
    demo run that needs no input file. Deterministic: the same samples every time. */
namespace Demo
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

juce::AudioBuffer<float> makeLoop();

/** The settings the demo runs with unless the command line says otherwise, as option values by
    parameter identifier. */
std::map<std::string, std::string> settings();

/** One line on what the run did to the loop, from its report entry: how much flatter its hits
    came out (peak to loudness), at what loudness. */
std::string whatItShows (const juce::var& reportEntry);
} // namespace Demo
