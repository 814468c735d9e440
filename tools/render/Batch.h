#pragma once

#include "FileRender.h"
#include "PluginProcessor.h"
#include "Report.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** Several input files into one output folder, on every core at once. */
namespace Batch
{
struct Options
{
    juce::File outputFolder;
    juce::String outputExtension; // empty: each output keeps its input's format
    int blockSize = 512;
    int bits = 0;
    bool force = false;
    bool showProgress = false;
    std::optional<FileRender::Target> target;
    bool strict = false; // a missed target fails the file (1)
};

/** Makes a processor with the run's settings, one per worker thread. */
using ProcessorFactory = std::function<std::unique_ptr<VornikAudioProcessor>()>;

/** Renders every input into the folder (under its own name, with `outputExtension` if given),
    each file under the renderer's safety rules: a file that cannot be done does not stop the
    others. Prints one line per file, in the inputs' order, and returns the exit status: 0 when
    every file was done, else the worst of 1 (a file could not be read or written) and 2 (a
    file's output was refused, e.g. it exists and --force was not given). */
int run (const std::vector<juce::File>& inputs, const Options&, const ProcessorFactory&, int numThreads,
         std::vector<Report::File>& report);
} // namespace Batch
