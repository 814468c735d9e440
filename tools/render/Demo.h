#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few bars of drum-and-bass made in code (kick, snare, hats and a sub bass at 174 BPM), for a
    demo run that needs no input file. Deterministic: the same samples every time. */
namespace Demo
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

juce::AudioBuffer<float> makeLoop();
} // namespace Demo
