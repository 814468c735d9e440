#pragma once

#include "Workers.h"

#include <optional>
#include <string>
#include <vector>

/** Several input files into one output folder: which output each input gets, and which of them
    are refused before any work (the renderer's safety rules, per file). */
namespace Batch
{
struct Options
{
    juce::File outputFolder;
    juce::String outputExtension; // empty: each output keeps its input's format
    int blockSize = 512;
    int bits = 0;
    bool force = false;
    std::optional<FileRender::Target> target;
};

/** One input's place in the run: its job, or why its output is refused (exit status 2). */
struct Planned
{
    FileRender::Job job;
    std::string refusal;
};

/** Throws UsageError when an input is given twice. Two inputs of one name would write one output:
    the first keeps it; where the folder's file system ignores case, names that differ only in
    case are one name too. */
std::vector<Planned> plan (const std::vector<juce::File>& inputs, const Options&);
} // namespace Batch
