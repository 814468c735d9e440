#pragma once

#include "FileRender.h"

#include <optional>
#include <string>
#include <vector>

/** What the renderer tells a user about a rendered file: the summary of one file, a folder
    run's line per file, and whether --strict fails it. */
namespace Summary
{
/** Decibels to a tenth, "-inf" for silence. */
std::string dbText (double db);

/** What is short of what was asked: the input ended early or was damaged, samples were cut at
    full scale, the loudness target was missed. Empty when nothing is. */
std::vector<std::string> shortfalls (const FileRender::Result&);

/** The exit status of a rendered file (1 when --strict and anything fell short) and why. */
struct Verdict
{
    int status = 0;
    std::string message;
};
Verdict verdictOf (const FileRender::Result&, bool strict);

/** The lines that say how decoding ended short and what went beyond full scale, each with its
    label ("clipped:   666 samples ..."); none when there is nothing to say. */
std::vector<std::string> notes (const FileRender::Result&, const FileRender::Job&);

/** The summary of one file, line by line. */
std::string forFile (const FileRender::Result&, const FileRender::Job&, const std::string& settingsText);

/** A folder run's line for one file. */
std::string lineFor (const FileRender::Result&, const FileRender::Job&, const Verdict&);
} // namespace Summary
