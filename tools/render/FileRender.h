#pragma once

#include "Render.h"
#include "SoundFiles.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** One input file through the compressor into one output file, with every safety rule the
    renderer keeps: the output is never an input, an existing file is replaced only when forced,
    and nothing is written but through a temporary file moved into place at the end. */
namespace FileRender
{
/** A loudness to land the output at, by the Output setting alone: the compressor's other
    settings are the user's. */
struct Target
{
    double lufs;
    double truePeakMaxDbtp = -1.0; // never go above it, even short of the target
};

struct Job
{
    juce::File input, output;
    int blockSize = 512;
    int bits = 0;       // 0: the input's, or the nearest the output format writes
    bool force = false; // replace an existing output
    juce::File plot;    // none by default
    juce::String plotTitle;
    std::optional<Target> target;
};

/** What held a target back; each has a fixed keyword in the report. */
enum class Limit
{
    none,
    silence,         // the output is silent: no Output setting gives it a loudness
    truePeakCeiling, // more Output would take the true peak above --true-peak-max
    fullScale,       // more Output would clip the integer file
    outputRange,     // the Output needed is beyond the parameter's range
    measurement      // the file as rendered measured off the target
};

/** The report's keyword for a limit ("true-peak-ceiling"), nullptr for none. */
const char* keywordOf (Limit) noexcept;

/** The summary's words for a limit ("the true-peak ceiling"). */
const char* wordsFor (Limit) noexcept;

/** How a target came out. */
struct TargetOutcome
{
    double outputDb = 0.0;   // the Output setting used
    double missedByLu = 0.0; // the target less the loudness reached: positive short of it, negative over
    Limit limitedBy = Limit::none;
    bool reached() const noexcept { return limitedBy == Limit::none; }
};

struct Result
{
    Render::Stats stats;
    int bits = 0;                  // of the output written; 0 for a lossy format, which has none
    bool clipsAtFullScale = false; // the output cuts what is beyond full scale (integer PCM)
    SoundFiles::Ending decoding;
    std::optional<TargetOutcome> target;
    double wallSeconds = 0.0; // the whole job: reading, processing, measuring and writing
};

/** How far from a target still counts as on it. */
constexpr double targetToleranceLu = 0.1;

/** Checks that hold before anything is read: throws ToolOptions::UsageError for an output that
    would replace one of `inputs` (or the plot would replace a file of the job), an existing output
    without force, or an output format we cannot tell. */
void checkOutput (const Job&, const std::vector<juce::File>& inputs);

/** Renders the job with the processor's current settings (checkOutput first); FileError or
    UsageError when it cannot, with nothing left behind.

    With a target, the input goes through twice: once with Output at 0 dB, measured (the Output
    gain comes after the compressor, so it moves loudness and peaks by exactly its own
    decibels), then with Output set to land the loudness on the target, within the parameter's
    range, under the true-peak ceiling and (for an integer file) without clipping, on the
    parameter's 0.1 dB steps. The processor keeps that Output setting. */
Result run (VornikAudioProcessor&, const Job&, const Render::Progress&);
} // namespace FileRender
