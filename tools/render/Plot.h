#pragma once

#include "Render.h"

/** Draws a run's input level, output level and gain reduction over time. */
namespace Plot
{
constexpr int width = 1200;
constexpr int height = 600;

juce::Image draw (const Render::Trace&, const juce::String& title);

/** Writes the picture as PNG, replacing the file only once it is whole; FileError on failure. */
void write (const juce::Image&, const juce::File&);
} // namespace Plot
