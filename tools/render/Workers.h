#pragma once

#include "FileRender.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

/** Each file rendered in a worker process of its own, so that a decoder that crashes or stops
    making progress on a damaged file fails that file alone: the others are written, the run
    names the failed one and its cause, and nothing of it is left on the disk.

    The renderer starts its workers by running itself again (with `workerFlag`); a worker takes
    one file at a time over a pipe and answers with its progress and its outcome. */
namespace Workers
{
/** The hidden option that makes the renderer a worker. */
constexpr const char* workerFlag = "--internal-worker";

struct Request
{
    FileRender::Job job;
    bool strict = false;
    juce::MemoryBlock state; // the processor's settings, as it saves them
};

struct Outcome
{
    int status = 0;          // 0 done, 1 a file problem (or --strict), 2 refused
    std::string message;     // why, when not done
    juce::var report;        // the file's entry in the report
    std::string summary;     // the summary of one file
    std::string line;        // the line of a folder run
    juce::MemoryBlock state; // the settings the file was rendered with (a target sets Output)
};

/** Overall progress, 0 to 1, and how many files are done. */
using Progress = std::function<void (double fraction, size_t filesDone)>;

/** Renders every request, at most `maxWorkers` at a time; the outcomes are in the requests'
    order. */
std::vector<Outcome> run (const std::vector<Request>&, int maxWorkers, const Progress&);

/** The worker's side: takes requests until the renderer closes the pipe. Returns the exit
    status (2 when not started by the renderer). */
int serve();
} // namespace Workers
