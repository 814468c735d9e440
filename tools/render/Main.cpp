// vornik-render: runs Vornik over audio files offline, block by block as a host does.
//
//   vornik-render IN OUT [options]            one file
//   vornik-render IN... --out-dir DIR [options]   several, in parallel, into a folder
//   vornik-render --demo [DIR]
//
// Exit status: 0 done, 1 a file could not be read or written, 2 a usage error (or, for several
// files, an output refused).

#include "AudioFiles.h"
#include "Batch.h"
#include "Demo.h"
#include "FileRender.h"
#include "PresetFiles.h"
#include "Report.h"
#include "Render.h"
#include "ToolOptions.h"

#include <cmath>
#include <iomanip>
#include <optional>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{
using ToolOptions::FileError;
using ToolOptions::UsageError;

// The string literals are joined around the text from ToolOptions::parameterUsage(), so the
// compressor's own options are listed from there. The remaining defaults and limits are typed by
// hand: the block size of 512 is repeated in Settings and the range 1 to 65536 in run(), so a
// change to one needs the other. --help prints this to stdout, a usage error to stderr after its
// message.
const std::string usage =
    "Usage: vornik-render IN OUT [options]\n"
    "  or:  vornik-render IN... --out-dir DIR [options]\n"
    "  or:  vornik-render --demo [DIR]\n"
    "Runs the Vornik compressor over IN (WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo) and writes OUT\n"
    "(.wav, .aif, .aiff, .flac or .ogg). With --out-dir, each IN goes into DIR under its own name, all\n"
    "of them at once on every core.\n"
    "\n"
    "An output is written under a temporary name beside it and put in place only when every byte\n"
    "of it is on the disk; the input is never overwritten.\n"
    "\n"
    "Exit status:\n"
    "  0 done, 1 a file could not be read or written, 2 a usage error (or, for several files, an\n"
    "  output refused).\n"
    "\n"
    "Options:\n"
    + ToolOptions::parameterUsage() +
    "  --block N         samples per block, 1 to 65536 (default 512)\n"
    "  --bits N          output bit depth 16, 24 or 32 (default: the input's, as near as the format allows)\n"
    "  --out-dir DIR     render every IN into DIR\n"
    "  --format EXT      with --out-dir: write wav, aiff, flac or ogg files (default: each input's format)\n"
    "  --target-lufs L   set Output so the output's integrated loudness lands at L LUFS\n"
    "  --true-peak-max T with --target-lufs: keep the output's true peak at or below T dBTP (default -1)\n"
    "  --strict          with --target-lufs: exit with 1 when the target cannot be reached\n"
    "  --report FILE     write every setting, measurement and outcome as JSON (schema: render-report, v1)\n"
    "  --plot FILE.png   draw input and output level and loudness and the gain reduction over time\n"
    "                    (one file only)\n"
    "  --preset FILE     start from the settings in an .aupreset file (options given override them)\n"
    "  --save-preset F   also save the settings used as an .aupreset file\n"
    "  --force           overwrite outputs that exist\n"
    "  --quiet           no progress bar and no summary\n"
    "  --demo [DIR]      render a built-in drum loop into DIR (default demo-output):\n"
    "                    demo-in.wav, demo-out.wav and demo.png\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Examples:\n"
    "  vornik-render vocal.wav vocal-compressed.wav --input 12 --attack 0.1 --ratio 8\n"
    "  vornik-render mix.wav mix-14.wav --input 6 --ratio 4 --target-lufs -14 --report mix.json\n"
    "  vornik-render stems/*.wav --out-dir compressed --input 9 --ratio 8:1 --format flac\n"
    "  vornik-render --demo\n";

// A relative path is resolved against the working directory, since juce::File wants absolute
// paths; getChildFile returns an absolute path unchanged.
juce::File toFile (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// A one-line bar on stderr that redraws itself in place with a carriage return. It writes only
// when the whole percentage changes, so frequent updates from the renderer cost little output.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled) {}

    // The fraction must lie from 0 to 1, because the filled and empty parts are built as strings
    // of that length and neither may be negative. For 0.5 the bar shows 20 hashes, 20 dots and
    // 50%.
    void update (double fraction)
    {
        if (! active)
            return;
        // Truncated, so 0.999 still shows 99% and 100% appears only at the very end.
        const auto percent = (int) (fraction * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 40;
        const auto filled = (int) (fraction * width);
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                  << std::setw (3) << percent << "%" << std::flush;
    }

    // Wipes the bar so that the summary starts on an empty line. The 50 spaces cover its 47
    // characters: two brackets, 40 cells, a space, three digits and the percent sign. Nothing is
    // written when no bar was drawn.
    void finish()
    {
        if (active && lastPercent >= 0)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

private:
    bool active;
    // -1 matches no percentage, so the first update draws even at 0%, and finish() can tell
    // whether there is a bar to wipe.
    int lastPercent = -1;
};

// One decimal, without padding: -3.14 becomes "-3.1". A value that is not finite, as silence is,
// reads "-inf".
std::string dbText (double db)
{
    if (! std::isfinite (db))
        return "-inf";
    std::ostringstream out;
    out << std::fixed << std::setprecision (1) << db;
    return out.str();
}

// The number is turned into text first and padded afterwards, so "-inf" lines up in the same
// column as the figures. The width is a minimum: fixed (-14.26, 1, 7) gives two spaces and
// "-14.3", and a width of 0 adds no padding.
std::string fixed (double value, int decimals, int width)
{
    std::ostringstream out;
    out << std::setw (width) << (std::isfinite (value) ? [&] { std::ostringstream v; v << std::fixed << std::setprecision (decimals) << value; return v.str(); }()
                                                         : std::string ("-inf"));
    return out.str();
}

void printLoudness (const Render::Stats& stats)
{
    std::cout << "loudness:         integrated       range     true peak   sample peak\n";
    // The pairs hold pointers, so the measurements are not copied, and both names are six
    // characters long to keep the columns aligned.
    for (const auto& [name, m] : { std::pair { "input ", &stats.inputLoudness }, std::pair { "output", &stats.outputLoudness } })
        std::cout << "  " << name << "      " << fixed (m->integratedLufs, 1, 7) << " LUFS " << fixed (m->rangeLu, 1, 6) << " LU "
                  << fixed (m->truePeakDbtp, 1, 7) << " dBTP " << fixed (m->samplePeakDbfs, 1, 7) << " dBFS\n";
}

// Prints how the loudness target came out: the Output setting that was used, and on a miss the
// distance in LU and what limited it. The true peak ceiling shown is the one asked for, not the
// peak measured.
void printTarget (const FileRender::Target& target, const FileRender::TargetOutcome& outcome)
{
    std::cout << "target:    " << fixed (target.lufs, 1, 0) << " LUFS ";
    if (outcome.reached())
        std::cout << "reached with Output " << fixed (outcome.outputDb, 1, 0) << " dB (true peak at most "
                  << fixed (target.truePeakMaxDbtp, 1, 0) << " dBTP)\n";
    else
        std::cout << "missed by " << fixed (outcome.missedByLu, 1, 0) << " LU with Output " << fixed (outcome.outputDb, 1, 0)
                  << " dB: held back by " << outcome.limitedBy << "\n";
}

// Prints the run's figures to stdout. The processor is described as it stands now, after the
// render, so a setting changed during the run shows its final value.
void printSummary (const FileRender::Result& result, const std::optional<FileRender::Target>& target,
                   VornikAudioProcessor& processor, const juce::File& out)
{
    const auto& stats = result.stats;
    std::cout << "settings:  " << ToolOptions::describeParameters (processor) << "\n"
              << "input:     peak " << dbText (stats.inputPeakDb) << " dBFS, RMS " << dbText (stats.inputRmsDb) << " dBFS\n"
              << "output:    peak " << dbText (stats.outputPeakDb) << " dBFS, RMS " << dbText (stats.outputRmsDb) << " dBFS\n"
              << "reduction: max " << dbText (stats.maxGainReductionDb) << " dB, mean " << dbText (stats.meanGainReductionDb) << " dB\n";
    printLoudness (stats);
    // The first is the target asked for, the second what the render made of it; the line needs
    // both.
    if (target.has_value() && result.target.has_value())
        printTarget (*target, *result.target);
    // Seconds of audio per second of processing: 60 s rendered in 0.5 s prints 120x. A processing
    // time of 0 prints 0x instead of dividing by it.
    std::cout << "speed:     " << std::fixed << std::setprecision (0)
              << (stats.processingSeconds > 0.0 ? stats.seconds / stats.processingSeconds : 0.0) << "x realtime ("
              << std::setprecision (2) << stats.seconds << " s of audio)\n"
              << "wrote:     " << out.getFullPathName() << "\n";
}

// The command line's options after checking, apart from the compressor's parameters, which travel
// separately as a map of id to text. A default-constructed juce::File means that the option was
// not given.
struct Settings
{
    int blockSize = 512;
    int bits = 0; // 0: the input's
    juce::File plot;
    juce::File preset;
    juce::File savePreset;
    juce::File report;
    // Empty without --target-lufs. run() sets strict only together with this.
    std::optional<FileRender::Target> target;
    bool strict = false;
    bool quiet = false;
    bool force = false;
};

/** The exit status for a rendered file: 1 when --strict and its target was missed. */
int statusOf (const FileRender::Result& result, const Settings& settings)
{
    // A run without a target outcome counts as done, so --strict alone cannot turn it into a
    // failure.
    return settings.strict && result.target.has_value() && ! result.target->reached() ? 1 : 0;
}

/** The processor with the run's settings: the preset's, then the options'. Notes about clamped
    values go to stderr when `report` is set. */
std::unique_ptr<VornikAudioProcessor> makeProcessor (const Settings& settings, const std::map<std::string, std::string>& values,
                                                     bool report)
{
    auto processor = std::make_unique<VornikAudioProcessor>();
    // The preset goes in first so that applyParameters can override it value by value; the other
    // way round, the preset would undo the options.
    if (settings.preset != juce::File())
        PresetFiles::load (*processor, settings.preset);
    // The values are applied in either case; `report` only decides whether the notes are printed.
    for (const auto& note : ToolOptions::applyParameters (*processor, values))
        if (report)
            std::cerr << "vornik-render: " << note << "\n";
    return processor;
}

/** Renders one job with the progress bar and the summary, and records it for the report. */
int renderOne (VornikAudioProcessor& processor, FileRender::Job job, const Settings& settings, const std::vector<juce::File>& inputs,
               std::vector<Report::File>& report)
{
    // The job is this function's own copy, so the callers may leave the target empty and it is
    // filled in here for all of them.
    job.target = settings.target;
    // The entry is added before rendering starts, so a file that fails still appears in the
    // report, with the status and message set by the handlers below.
    report.push_back ({ job.input, job.output, 0, {}, {}, job.blockSize, job.bits, job.target, {} });
    // The reference holds only as long as nothing else is appended to the vector, because growth
    // would move its elements.
    auto& entry = report.back();
    try
    {
        // The bar needs a terminal: with stderr sent to a file, the carriage returns would only
        // clutter it.
        ProgressBar progress (! settings.quiet && isatty (STDERR_FILENO) != 0);
        const auto result = FileRender::run (processor, job, inputs, [&progress] (double f) { progress.update (f); });
        // Wiped before printSummary writes, since both usually share one terminal.
        progress.finish();
        entry.result = result;
        // Read after the run, so the report holds the settings the processor ended with.
        entry.settings = Report::settingsOf (processor);
        entry.status = statusOf (result, settings);
        if (entry.status != 0)
            entry.message = "the target was missed and --strict was given";
        if (! settings.quiet)
            printSummary (result, settings.target, processor, job.output);
        return entry.status;
    }
    catch (const UsageError& e)
    {
        // The outcome is noted for the report and the exception passed on; main() prints the
        // message and picks the exit status, so nothing is printed here. The handler for FileError
        // does the same with status 1.
        entry.status = 2;
        entry.message = e.what();
        throw;
    }
    catch (const FileError& e)
    {
        entry.status = 1;
        entry.message = e.what();
        throw;
    }
}

// Writes a generated loop to a file and then renders that file like any other, so the demo goes
// through the same path as a real run. The processor must come in with only the preset applied,
// because the option values are added here.
int runDemo (const ToolOptions::Parsed& args, VornikAudioProcessor& processor, const Settings& settings, std::vector<Report::File>& report)
{
    if (args.positional.size() > 1)
        throw UsageError ("--demo takes at most one folder");
    const auto folder = toFile (args.positional.empty() ? "demo-output" : args.positional[0]);
    // A folder that already exists is fine and is used again; a plain file of that name is not.
    if (folder.existsAsFile() || ! folder.createDirectory())
        throw FileError ("cannot create the folder " + folder.getFullPathName().toStdString());

    // Settings that show the compressor working unless the command line says otherwise.
    std::map<std::string, std::string> values;
    // A preset replaces these defaults as a whole: with one given, the map starts empty and only
    // the command line's options are laid over it.
    if (settings.preset == juce::File())
        values = { { Parameters::input.id, "8" }, { Parameters::attack.id, "0.8" }, { Parameters::release.id, "150" },
                   { Parameters::ratio.id, Parameters::ratioChoices[1].name }, { Parameters::output.id, "-2" } };
    // Options win over the demo's defaults one by one, so --input 12 replaces the 8 and leaves the
    // attack at 0.8.
    for (const auto& [id, value] : args.values)
        values[id] = value;
    ToolOptions::applyParameters (processor, values);

    const auto loop = Demo::makeLoop();
    const auto inFile = folder.getChildFile ("demo-in.wav");
    const auto outFile = folder.getChildFile ("demo-out.wav");
    // 0 normally means the input's depth, but this input is yet to be written, so the demo has to
    // choose one: 24 bits.
    const auto bits = settings.bits != 0 ? settings.bits : 24;
    {
        // The braces end the writer's life before the render below opens the same file for
        // reading. commit() is reached only when the whole loop was written.
        AudioFiles::SafeWriter writer (inFile, Demo::sampleRate, Demo::numChannels, bits);
        if (! writer.write (loop, loop.getNumSamples()))
            throw FileError ("writing " + inFile.getFullPathName().toStdString() + " failed");
        writer.commit();
    }

    // The `true` is the job's force flag, so the demo replaces its earlier output without --force.
    // The last, empty member is the target, which renderOne fills in.
    const FileRender::Job job { inFile, outFile, settings.blockSize, bits, true, folder.getChildFile ("demo.png"),
                                "Vornik demo: " + juce::String (ToolOptions::describeParameters (processor)), {} };
    const auto status = renderOne (processor, job, settings, { inFile }, report);
    if (! settings.quiet)
        std::cout << "demo:      input " << inFile.getFullPathName() << ", plot " << job.plot.getFullPathName() << "\n";
    return status;
}

// Renders one input to one output. The processor already carries the preset and the options. Both
// checks come before renderOne, so a missing input or a refused output ends the run without an
// entry for the file in the report.
int runFile (const ToolOptions::Parsed& args, VornikAudioProcessor& processor, const Settings& settings, std::vector<Report::File>& report)
{
    if (args.positional.size() != 2)
        throw UsageError ("expected an input file and an output file");

    // The plot's title takes the settings as they are before the render starts.
    const FileRender::Job job { toFile (args.positional[0]), toFile (args.positional[1]), settings.blockSize, settings.bits,
                                settings.force, settings.plot,
                                toFile (args.positional[0]).getFileName() + ": "
                                    + juce::String (ToolOptions::describeParameters (processor)), {} };
    if (! job.input.existsAsFile())
        throw FileError ("cannot read " + job.input.getFullPathName().toStdString() + ": no such file");
    FileRender::checkOutput (job, { job.input });
    return renderOne (processor, job, settings, { job.input }, report);
}

// Checks the options that concern a whole batch, turns the settings into Batch::Options and hands
// the files to Batch::run. It gets the parameter values instead of a processor because the batch
// makes its own through the factory below.
int runBatch (const ToolOptions::Parsed& args, const Settings& settings, const std::map<std::string, std::string>& values,
              std::vector<Report::File>& report)
{
    if (args.positional.empty())
        throw UsageError ("--out-dir needs at least one input file");
    // Every input would draw to the same file.
    if (settings.plot != juce::File())
        throw UsageError ("--plot draws one file's run; drop it with --out-dir");

    Batch::Options options;
    options.outputFolder = toFile (args.values.at ("out-dir"));
    if (auto it = args.values.find ("format"); it != args.values.end())
    {
        // Both ".FLAC" and "flac" become "flac".
        const auto extension = juce::String (it->second).trimCharactersAtStart (".").toLowerCase();
        // formatFor judges a file by its name, so the extension is tried on a made-up path;
        // nothing is opened.
        if (AudioFiles::formatFor (juce::File ("/x." + extension)) == nullptr)
            throw UsageError ("--format expects one of " + std::string (AudioFiles::extensionList) + ", got '" + it->second + "'");
        options.outputExtension = extension;
    }
    if (options.outputFolder.existsAsFile() || ! options.outputFolder.createDirectory())
        throw FileError ("cannot create the folder " + options.outputFolder.getFullPathName().toStdString());
    options.blockSize = settings.blockSize;
    options.bits = settings.bits;
    options.force = settings.force;
    // The same rule as in renderOne: no bar when quiet or when stderr is not a terminal.
    options.showProgress = ! settings.quiet && isatty (STDERR_FILENO) != 0;
    options.target = settings.target;
    options.strict = settings.strict;

    std::vector<juce::File> inputs;
    for (const auto& path : args.positional)
        inputs.push_back (toFile (path));

    // This processor is thrown away at once. The factory passes false, so without this call the
    // notes would not be seen, and with true they would be repeated for each processor made.
    makeProcessor (settings, values, ! settings.quiet); // reports clamped values once
    // hardware_concurrency() may answer 0 when the number is unknown; the batch then gets one
    // thread.
    const auto threads = (int) std::max (1u, std::thread::hardware_concurrency());
    // The factory holds settings and values by reference, so it may only be called while this call
    // is running.
    return Batch::run (inputs, options, [&] { return makeProcessor (settings, values, false); }, threads, report);
}

/** A number option that must be finite, or nothing when it is absent. */
std::optional<double> numberOption (const ToolOptions::Parsed& args, const char* name)
{
    if (auto it = args.values.find (name); it != args.values.end())
        return ToolOptions::number (name, it->second);
    return {};
}

// Parses and checks the whole command line, then does the one job it asks for and returns the exit
// status. `report` and `reportFile` belong to main(), so what was recorded survives an exception
// thrown from here. reportFile is set only after all options have passed, so a usage error among
// them writes no report.
int run (int argc, const char* const* argv, std::vector<Report::File>& report, juce::File& reportFile)
{
    // Options in this list take a value; the names given to parse() below are plain flags. A new
    // option must be added to one of the two.
    auto valueOptions = ToolOptions::parameterIds();
    valueOptions.insert (valueOptions.end(), { "block", "bits", "plot", "preset", "save-preset", "out-dir", "format",
                                               "target-lufs", "true-peak-max", "report" });
    const auto args = ToolOptions::parse (argc, argv, valueOptions, { "demo", "force", "quiet", "strict", "help", "version" });

    // Help and version come before all other checks, so they answer even when the remaining
    // options would be refused.
    if (args.has ("help"))
    {
        std::cout << usage;
        return 0;
    }
    if (args.has ("version"))
    {
        std::cout << ToolOptions::versionText ("vornik-render");
        return 0;
    }

    Settings settings;
    settings.quiet = args.has ("quiet");
    settings.force = args.has ("force");
    if (auto it = args.values.find ("block"); it != args.values.end())
    {
        const auto n = ToolOptions::number ("block", it->second);
        // Checked while still a double: 0.5 fails the floor test, and a number too large for an
        // int is refused before the cast.
        if (n != std::floor (n) || n < 1 || n > 65536)
            throw UsageError ("--block must be a whole number from 1 to 65536, got '" + it->second + "'");
        settings.blockSize = (int) n;
    }
    if (auto it = args.values.find ("bits"); it != args.values.end())
    {
        // Compared as text, so "16.0" and "024" are refused, and stoi below only ever sees one of
        // three plain numbers.
        if (it->second != "16" && it->second != "24" && it->second != "32")
            throw UsageError ("--bits must be 16, 24 or 32, got '" + it->second + "'");
        settings.bits = std::stoi (it->second);
    }
    if (auto it = args.values.find ("plot"); it != args.values.end())
    {
        // The extension test ignores case, so .PNG is accepted too.
        settings.plot = toFile (it->second);
        if (! settings.plot.hasFileExtension ("png"))
            throw UsageError ("--plot must name a .png file");
        if (args.has ("demo"))
            throw UsageError ("--demo always writes demo.png; drop --plot");
    }
    // A file the run writes besides its audio: its extension, and no overwriting unless forced.
    const auto sideFile = [&] (const std::string& option, const char* extension, const char* kind)
    {
        // The option must be present, as at() throws otherwise; both callers look it up with
        // count() first.
        const auto& path = args.values.at (option);
        const auto file = toFile (path);
        if (! file.hasFileExtension (extension))
            throw UsageError ("--" + option + " must name " + kind + " file");
        // Looked at before any rendering, so a run does not do its work and then stop at an
        // existing report or preset.
        if (file.exists() && ! settings.force)
            throw UsageError ("'" + path + "' exists; pass --force to overwrite it");
        return file;
    };
    if (args.values.count ("save-preset") != 0)
        settings.savePreset = sideFile ("save-preset", "aupreset", "an .aupreset");
    if (args.values.count ("report") != 0)
        settings.report = sideFile ("report", "json", "a .json");
    // Tests whether the option was given, not whether it is non-zero.
    if (const auto lufs = numberOption (args, "target-lufs"))
    {
        if (*lufs > 0.0 || *lufs < -70.0)
            throw UsageError ("--target-lufs must be a loudness from -70 to 0 LUFS");
        // Two sources for one parameter would contradict each other.
        if (args.values.count (Parameters::output.id) != 0)
            throw UsageError ("--target-lufs sets Output itself; drop --output");
        // Only the loudness is given here; the true peak limit keeps the default of its type
        // unless --true-peak-max follows.
        settings.target = FileRender::Target { *lufs };
        if (const auto ceiling = numberOption (args, "true-peak-max"))
        {
            if (*ceiling > 0.0 || *ceiling < -20.0)
                throw UsageError ("--true-peak-max must be from -20 to 0 dBTP");
            settings.target->truePeakMaxDbtp = *ceiling;
        }
        // Read only inside this branch; given without a target, the flag is refused below instead
        // of being ignored.
        settings.strict = args.has ("strict");
    }
    else if (args.values.count ("true-peak-max") != 0 || args.has ("strict"))
    {
        throw UsageError ("--true-peak-max and --strict go with --target-lufs");
    }
    if (args.values.count ("format") != 0 && args.values.count ("out-dir") == 0)
        throw UsageError ("--format goes with --out-dir; for one file the output's extension names the format");
    // Together with the check above this also settles --demo with --format: without --out-dir the
    // first refuses it, with --out-dir this one does.
    if (args.has ("demo") && args.values.count ("out-dir") != 0)
        throw UsageError ("--demo writes into its own folder; drop --out-dir");

    // Parameter values are checked before any file is touched.
    std::map<std::string, std::string> values;
    // Picks the compressor's parameters out of all options, so block, bits and the like never
    // reach makeProcessor. The text is kept as typed, to be applied later.
    for (const auto& id : ToolOptions::parameterIds())
        if (auto it = args.values.find (id); it != args.values.end())
        {
            // Called only for the exception thrown on a bad value; the results are dropped. The
            // ratio has its own check because it is a choice and may be written as 8:1.
            if (id != Parameters::ratio.id)
                ToolOptions::number (id, it->second);
            else
                ToolOptions::ratioIndex (it->second);
            values[id] = it->second;
        }
    if (auto it = args.values.find ("preset"); it != args.values.end())
        settings.preset = toFile (it->second);

    reportFile = settings.report; // from here on, what happens goes into the report
    // Declared before the processor and so destroyed after it: JUCE must stay up for as long as a
    // processor lives.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int status = 0;
    std::unique_ptr<VornikAudioProcessor> processor;
    if (args.values.count ("out-dir") != 0)
    {
        status = runBatch (args, settings, values, report);
        // A batch leaves no processor behind, so one is made just for the preset. It holds the
        // command line's settings, not those any single file ended with.
        if (settings.savePreset != juce::File())
            processor = makeProcessor (settings, values, false);
    }
    else
    {
        // The demo's processor starts without the option values and without notes, because runDemo
        // lays the options over its own defaults. Applied here, they would be overwritten by those
        // defaults.
        processor = makeProcessor (settings, args.has ("demo") ? std::map<std::string, std::string> {} : values, ! args.has ("demo"));
        status = args.has ("demo") ? runDemo (args, *processor, settings, report) : runFile (args, *processor, settings, report);
    }

    // Nothing is saved after a failed run or a target missed under --strict. Whenever savePreset
    // is set, both branches above have made a processor, so the pointer is not null here.
    if (status == 0 && settings.savePreset != juce::File())
    {
        PresetFiles::save (*processor, settings.savePreset);
        if (! settings.quiet)
            std::cout << "preset:    " << settings.savePreset.getFullPathName() << "\n";
    }
    return status;
}

/** Writes the report, if one was asked for, whatever the run came to. */
void writeReport (const std::vector<Report::File>& report, int status, const juce::File& file, bool quiet)
{
    // No file means that --report was not given, or that the run ended before run() had accepted
    // all options.
    if (file == juce::File())
        return;
    Report::write (Report::build (report, status), file);
    if (! quiet)
        std::cout << "report:    " << file.getFullPathName() << "\n";
}
} // namespace

// Turns the outcome of run() into an exit status: its own result, 2 for a usage error or 1 for a
// file error. Each of these ways out passes through finish, which writes the report.
int main (int argc, char** argv)
{
    // Both live outside the try block so that the handlers can still report what was recorded
    // before an exception.
    std::vector<Report::File> report;
    juce::File reportFile;
    auto quiet = false;
    // Searched for directly because run() may throw before its settings exist, and finish needs to
    // know in that case too.
    for (int i = 1; i < argc; ++i)
        quiet = quiet || std::string (argv[i]) == "--quiet";

    const auto finish = [&] (int status)
    {
        // A report that cannot be written is caught here, so it does not reach the handlers below,
        // which would try to write it again.
        try
        {
            writeReport (report, status, reportFile, quiet);
        }
        catch (const FileError& e)
        {
            std::cerr << "vornik-render: " << e.what() << "\n";
            // A failed report makes a success a 1 but does not hide a worse status: 0 becomes 1
            // and 2 stays 2.
            return std::max (status, 1);
        }
        return status;
    };

    try
    {
        return finish (run (argc, argv, report, reportFile));
    }
    catch (const UsageError& e)
    {
        // A usage error prints the help after its message; a file error prints the message alone,
        // since the command itself was well formed.
        std::cerr << "vornik-render: " << e.what() << "\n" << usage;
        return finish (2);
    }
    catch (const FileError& e)
    {
        std::cerr << "vornik-render: " << e.what() << "\n";
        return finish (1);
    }
}
