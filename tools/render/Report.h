#pragma once

#include "FileRender.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** The machine-readable account of a run (--report FILE.json) for scripts, CI pipelines and
    notebooks: per file, every setting used, the loudness and peaks in and out, the gain
    reduction, how decoding ended, what went beyond full scale, the target's outcome, the output
    and the exit status. Its schema, versioned, is docs/render-report.schema.json. */
namespace Report
{
constexpr int version = 2;

struct File
{
    juce::File input, output;
    int status = 0;      // 0 done, 1 a file problem, 2 refused (as the exit status)
    std::string message; // why, when not done
    juce::var settings;  // as the processor had them for this file
    int blockSize = 0;
    std::optional<FileRender::Target> target;
    std::optional<FileRender::Result> result;
};

/** The settings of the processor, for File::settings: each parameter's value and text. */
juce::var settingsOf (VornikAudioProcessor&);

/** One file's entry. */
juce::var entry (const File&);

/** The report of these files' entries and the run's exit status. */
juce::var build (const std::vector<juce::var>& entries, int status);

/** Writes it (replacing the file only once it is whole); ToolOptions::FileError on failure. */
void write (const juce::var& report, const juce::File&);
} // namespace Report
