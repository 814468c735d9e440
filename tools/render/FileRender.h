#pragma once

#include "Render.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One input file through the compressor into one output file, with every safety rule the
    renderer keeps: the output is never an input, an existing file is replaced only when forced,
    and nothing is written but through a temporary file moved into place at the end. */
namespace FileRender
{
struct Job
{
    juce::File input, output;
    int blockSize = 512;
    int bits = 0;           // 0: the input's, or the nearest the output format writes
    bool force = false;     // replace an existing output
    juce::File plot;        // none by default
    juce::String plotTitle;
};

/** Checks that hold before anything is read: throws ToolOptions::UsageError for an output that
    would replace one of `inputs` (or the plot would replace a file of the job), an existing output
    without force, or an output format we cannot tell. */
void checkOutput (const Job&, const std::vector<juce::File>& inputs);

/** Renders the job with the processor's current settings (checkOutput first); FileError or
    UsageError when it cannot, with nothing left behind. */
Render::Stats run (VornikAudioProcessor&, const Job&, const std::vector<juce::File>& inputs, const Render::Progress&);
} // namespace FileRender
