// vornik-render: runs Vornik over audio files offline, block by block as a host does.
//
//   vornik-render IN OUT [options]                one file
//   vornik-render IN... --out-dir DIR [options]   several, in parallel, into a folder
//   vornik-render --demo [DIR]
//
// Exit status: 0 done, 1 a file could not be read or written (or fell short under --strict), 2 a
// usage error (or, for several files, an output refused).

#include "Batch.h"
#include "Demo.h"
#include "FileRender.h"
#include "PresetFiles.h"
#include "Report.h"
#include "SignalCleanup.h"
#include "SoundFiles.h"
#include "ToolOptions.h"
#include "Workers.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace
{
using ToolOptions::FileError;
using ToolOptions::UsageError;

// clang-format off
const std::string usage =
    "Usage: vornik-render IN OUT [options]\n"
    "  or:  vornik-render IN... --out-dir DIR [options]\n"
    "  or:  vornik-render --demo [DIR]\n"
    "Runs the Vornik compressor over IN (mono or stereo, in any format libsndfile reads: WAV, RF64,\n"
    "W64, AIFF, CAF, FLAC, Ogg Vorbis, Opus, MP3 and more) and writes OUT (.wav, .aif, .aiff, .flac,\n"
    ".ogg, .opus or .mp3). With --out-dir, each IN goes into DIR under its own name, several at once.\n"
    "\n"
    "An output is written under a temporary name beside it and put in place only when every byte\n"
    "of it is on the disk; the input is never overwritten. A file is read to its real end: one that\n"
    "ends early or is damaged gives what could be decoded, and the summary says so.\n"
    "\n"
    "Exit status:\n"
    "  0 done, 1 a file could not be read or written (or fell short with --strict), 2 a usage error\n"
    "  (or, for several files, an output refused).\n"
    "\n"
    "Options:\n"
    + ToolOptions::parameterUsage() +
    "  --block N         samples per block, 1 to 65536 (default 512)\n"
    "  --bits N          output bit depth 16, 24 or 32 (32: float; default: the input's, as near as\n"
    "                    the format allows; none for .ogg, .opus and .mp3)\n"
    "  --out-dir DIR     render every IN into DIR\n"
    "  --format EXT      with --out-dir: write every output as EXT (wav, aiff, flac, ogg, opus or\n"
    "                    mp3; default: each input's own format where it is one of those)\n"
    "  --target-lufs L   set Output so the output's integrated loudness lands at L LUFS\n"
    "  --true-peak-max T\n"
    "                    with --target-lufs: keep the output's true peak at or below T dBTP (default -1)\n"
    "  --strict          exit with 1 when the output falls short: the input ended early or is\n"
    "                    damaged, samples were clipped, or the target was missed (it is written\n"
    "                    either way)\n"
    "  --report FILE     write every setting, measurement and outcome as JSON (schema: render-report, v2)\n"
    "  --plot FILE.png   draw input and output level and loudness and the gain reduction over time\n"
    "                    (one file only)\n"
    "  --preset P        start from preset P: a factory preset's name (see --list-presets) or an\n"
    "                    .aupreset file; options given override it\n"
    "  --list-presets    the factory presets: name, what it is for, and its settings\n"
    "  --save-preset F   also save the settings used as an .aupreset file\n"
    "  --force           overwrite outputs that exist\n"
    "  --quiet           no progress bar and no summary\n"
    "  --demo [DIR]      render a built-in drum loop into DIR (default demo-output):\n"
    "                    demo-in.wav, demo-out.wav and demo.png\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "\n"
    "Examples:\n"
    "  vornik-render vocal.wav vocal-compressed.wav --input 12 --attack 0.1 --ratio 8\n"
    "  vornik-render mix.wav mix-14.wav --input 6 --ratio 4 --target-lufs -14 --report mix.json\n"
    "  vornik-render stems/*.wav --out-dir compressed --input 9 --ratio 8:1 --format flac\n"
    "  vornik-render vocal.wav vocal-level.wav --preset \"Vocal Leveller\"\n"
    "  vornik-render --demo\n";
// clang-format on

juce::File toFile (const std::string& path)
{
    // getChildFile takes an absolute path as it stands, so relative and absolute arguments both
    // work.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// Draws one line on stderr and returns to its start with "\r" for the next drawing. A disabled bar
// ignores both calls, so callers need not ask whether it is on.
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled)
        : active (enabled)
    {}

    void update (double fraction, size_t filesDone, size_t files)
    {
        if (! active)
            return;
        const auto percent = (int) (fraction * 100.0);
        // Redraws only when the whole percentage or the number of finished files has changed, so
        // frequent progress calls don't flood the terminal.
        if (percent == lastPercent && filesDone == lastDone)
            return;
        lastPercent = percent;
        lastDone = filesDone;
        constexpr int width = 40;
        // At a fraction of 0.256 this gives 10 of 40 cells, beside "25%". The clamp keeps `width -
        // filled` from going negative, which as a size_t would ask for an enormous string.
        const auto filled = std::clamp ((int) (fraction * width), 0, width);
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                  << std::setw (3) << percent << "%";
        if (files > 1)
            std::cerr << "  " << filesDone << " of " << files << " files";
        std::cerr << std::flush;
    }

    void finish()
    {
        // The bar itself takes 47 columns, and the blanks leave room for the file count after it.
        // lastPercent is still -1 when nothing was drawn, and then there is nothing to wipe.
        if (active && lastPercent >= 0)
            std::cerr << "\r" << std::string (70, ' ') << "\r" << std::flush;
    }

private:
    bool active;
    int lastPercent = -1;
    size_t lastDone = 0;
};

// The command line after checking, as settingsFrom builds it and the demo, one-file and folder
// runs share it. A default juce::File in plot, savePreset or report means that the file was not
// asked for.
struct Settings
{
    int blockSize = 512;
    int bits = 0; // 0: the input's
    juce::File plot;
    PresetFiles::Choice preset;
    juce::File savePreset;
    juce::File report;
    std::optional<FileRender::Target> target;
    bool strict = false;
    bool quiet = false;
    bool force = false;
};

/** The processor with the run's settings: the preset's, then the options'. Notes about clamped
    values go to stderr when `tell` is set. */
std::unique_ptr<VornikAudioProcessor> makeProcessor (const Settings& settings,
                                                     const std::map<std::string, std::string>& values, bool tell)
{
    auto processor = std::make_unique<VornikAudioProcessor>();
    // The order gives the options their precedence: loading the preset second would overwrite
    // them.
    PresetFiles::load (*processor, settings.preset);
    for (const auto& note : ToolOptions::applyParameters (*processor, values))
        if (tell)
            std::cerr << "vornik-render: " << note << "\n";
    return processor;
}

// A copy of the settings as bytes, which a request can carry to a worker without sharing the
// processor object.
juce::MemoryBlock stateOf (VornikAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A file the run will write: its folder must be there and take files, and it must not be a
    folder itself. Checked before any work, so that no rendering is lost to a bad path. */
void checkWritable (const juce::File& file, const std::string& what)
{
    const auto path = file.getFullPathName().toStdString();
    // Tested first because a folder's own parent may well exist and be writable, so the checks
    // below would let it pass.
    if (file.isDirectory())
        throw UsageError ("the " + what + " '" + path + "' is a folder; name a file");
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        throw UsageError ("cannot write the " + what + " '" + path + "': the folder "
                          + folder.getFullPathName().toStdString() + " does not exist");
    // The folder's permission is what counts, not the file's: an output is made under a temporary
    // name in that folder and then moved into place.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        throw UsageError ("cannot write the " + what + " '" + path + "': " + std::strerror (errno));
}

/** The first positional argument beyond `expected` that is neither a file nor named like an audio
    file, for "unexpected argument" (a word left over from an option, say). */
std::optional<std::string> strayArgument (const std::vector<std::string>& positional, size_t expected)
{
    // With two expected, "a.wav b.wav c.wav" has no stray even if c.wav is missing, because its
    // extension is an audio one. In "a.wav b.wav loud" the word "loud" is returned, unless
    // something of that name exists.
    for (size_t i = expected; i < positional.size(); ++i)
        if (const auto file = toFile (positional[i]); ! file.exists() && SoundFiles::outputFormatFor (file) == nullptr)
            return positional[i];
    return {};
}

/** The cores this process may run on (fewer than the machine's under taskset or a container's
    limit). */
int usableCores()
{
    cpu_set_t set;
    // The call fails where the kernel's CPU mask is larger than cpu_set_t. The fallback below may
    // answer 0 for "unknown", hence its lower bound of 1.
    if (::sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
    return (int) std::max (1u, std::thread::hardware_concurrency());
}

/** Renders the requests in workers, with one progress bar. */
std::vector<Workers::Outcome> renderAll (const std::vector<Workers::Request>& requests, const Settings& settings,
                                         int workers)
{
    // Drawn only on a terminal, so that a redirected stderr isn't filled with carriage returns and
    // half-drawn bars.
    ProgressBar bar (! settings.quiet && isatty (STDERR_FILENO) != 0);
    auto outcomes = Workers::run (requests, workers,
                                  [&] (double fraction, size_t done) { bar.update (fraction, done, requests.size()); });
    bar.finish();
    return outcomes;
}

// What a run has produced so far. main owns it and the run functions fill it by reference, so
// entries added before an exception still reach the report.
struct Run
{
    std::vector<juce::var> entries; // the report's
    int status = 0;
    juce::MemoryBlock lastState; // for --save-preset
};

// Takes the processor's state at the moment of the call, so the preset and options must be applied
// before it.
Workers::Request requestFor (const FileRender::Job& job, const Settings& settings, VornikAudioProcessor& processor)
{
    return { job, settings.strict, stateOf (processor) };
}

/** One file, with its summary. */
void runOne (const FileRender::Job& job, const Settings& settings, VornikAudioProcessor& processor, Run& run)
{
    // A single file takes the same road through the workers as a folder's files do, with one
    // request and one worker. One outcome per request is relied on by front() below.
    const auto outcomes = renderAll ({ requestFor (job, settings, processor) }, settings, 1);
    const auto& outcome = outcomes.front();
    if (! settings.quiet)
        std::cout << outcome.summary;
    // Status 2 is a usage error, so only that one gets the pointer to the help text.
    if (outcome.status != 0)
        std::cerr << "vornik-render: " << outcome.message << "\n"
                  << (outcome.status == 2 ? "Try 'vornik-render --help'.\n" : "");
    // Added for a failed file too, so that the report tells what became of it.
    run.entries.push_back (outcome.report);
    run.status = outcome.status;
    run.lastState = outcome.state;
}

// Writes the built-in loop to demo-in.wav, then renders that file like a user's own, with a plot.
// Path checks come first, then the settings, then the writing, so a refused demo replaces no file.
void runDemo (const ToolOptions::Parsed& args, const Settings& settings, Run& run)
{
    if (args.positional.size() > 1)
        throw UsageError ("--demo takes at most one folder, got " + std::to_string (args.positional.size()));
    const auto folder = toFile (args.positional.empty() ? "demo-output" : args.positional[0]);
    const auto inFile = folder.getChildFile ("demo-in.wav");
    // The depth is settled here as 24 bits unless --bits was given. The usual 0 means "the
    // input's", but the input is yet to be written, with this same depth.
    const FileRender::Job job { inFile,
                                folder.getChildFile ("demo-out.wav"),
                                settings.blockSize,
                                settings.bits != 0 ? settings.bits : 24,
                                settings.force,
                                folder.getChildFile ("demo.png"),
                                {},
                                {} };
    // All three files are looked at before any is written, so an earlier demo is either kept whole
    // or replaced with --force.
    for (const auto& file : { inFile, job.output, job.plot })
        if (file.exists() && ! settings.force)
            throw UsageError ("'" + file.getFullPathName().toStdString()
                              + "' exists from an earlier demo; pass --force to overwrite it");
    // createDirectory also succeeds when the folder is already there, so a repeated demo passes.
    if (folder.existsAsFile() || ! folder.createDirectory())
        throw FileError ("cannot create the folder " + folder.getFullPathName().toStdString());

    // Settings that show the compressor at work unless the command line says otherwise.
    std::map<std::string, std::string> values;
    // Left out when a preset is given: these values are applied after the preset and would
    // override it.
    if (! settings.preset.given())
        values = Demo::settings();
    // Assignment replaces a demo value of the same name, so the command line wins.
    for (const auto& [id, value] : args.values)
        values[id] = value;
    auto processor = makeProcessor (settings, values, true);

    // The inner scope ends the writer's life before the render opens the file for reading. Leaving
    // by the throw skips commit.
    const auto loop = Demo::makeLoop();
    {
        SoundFiles::Writer writer (inFile, *SoundFiles::outputFormatFor (inFile), Demo::sampleRate, Demo::numChannels,
                                   job.bits, loop.getNumSamples());
        if (! writer.write (loop, loop.getNumSamples()))
            throw FileError ("writing " + inFile.getFullPathName().toStdString() + " failed");
        writer.commit();
    }

    // The title lists the values the processor really holds, known only after the preset and
    // options were applied, so it goes into a copy of the const job.
    auto demoJob = job;
    demoJob.plotTitle = "Vornik demo: " + juce::String (ToolOptions::describeParameters (*processor));
    runOne (demoJob, settings, *processor, run);
    // entries.back() is the entry runOne has just added, so this line must stay after that call.
    if (! settings.quiet && run.status == 0)
        std::cout << "demo:      " << Demo::whatItShows (run.entries.back()) << "\n"
                  << "           input " << inFile.getFullPathName() << ", plot " << job.plot.getFullPathName() << "\n";
}

// Checks the two paths and the plot, makes the processor and renders. Refusals come before the
// processor exists, so a bad path costs no work.
void runFile (const ToolOptions::Parsed& args, const Settings& settings,
              const std::map<std::string, std::string>& values, Run& run)
{
    if (args.positional.size() < 2)
        throw UsageError (args.positional.empty() ? "expected an input file and an output file"
                                                  : "expected an output file after " + args.positional[0]);
    // A third argument has two likely causes, and the message depends on which: a word left over
    // from an option is named, while several real inputs lead to the hint about --out-dir.
    if (args.positional.size() > 2)
    {
        if (const auto stray = strayArgument (args.positional, 2))
            throw UsageError ("unexpected argument '" + *stray + "'");
        throw UsageError ("several inputs go into a folder: add --out-dir DIR");
    }

    const auto input = toFile (args.positional[0]);
    const FileRender::Job job { input,
                                toFile (args.positional[1]),
                                settings.blockSize,
                                settings.bits,
                                settings.force,
                                settings.plot,
                                {},
                                settings.target };
    try
    {
        // checkOutput compares the output with the job's files and looks at overwriting and
        // format. checkWritable then looks at the folder, which matters because the one-file run
        // doesn't create it.
        FileRender::checkOutput (job, { job.input });
        checkWritable (job.output, "output");
        if (job.plot != juce::File())
            checkWritable (job.plot, "plot");
    }
    catch (const UsageError& e)
    {
        // The report says why the file was not rendered, as a folder run's does.
        run.entries.push_back (
            Report::entry ({ job.input, job.output, 2, e.what(), {}, job.blockSize, job.target, {} }));
        // The exception goes on to main, which prints the message and writes the report with the
        // entry just added and status 2.
        throw;
    }

    // Clamping notes are shown here even with --quiet, unlike in a folder run.
    auto processor = makeProcessor (settings, values, true);
    auto titled = job;
    titled.plotTitle = input.getFileName() + ": " + juce::String (ToolOptions::describeParameters (*processor));
    runOne (titled, settings, *processor, run);
}

// Plans every input, renders those not refused and then walks the plan again to report in its
// order. A refused file doesn't stop the others; it only raises the exit status.
void runBatch (const ToolOptions::Parsed& args, const Settings& settings,
               const std::map<std::string, std::string>& values, Run& run)
{
    if (args.positional.empty())
        throw UsageError ("--out-dir needs at least one input file");
    // A plot path names one picture, and several files would have to share it.
    if (settings.plot != juce::File())
        throw UsageError ("--plot draws one file's run; drop it with --out-dir");

    Batch::Options options;
    options.outputFolder = toFile (args.values.at ("out-dir"));
    if (auto it = args.values.find ("format"); it != args.values.end())
    {
        if (SoundFiles::outputFormatFor (juce::String (it->second)) == nullptr)
            throw UsageError ("--format expects one of " + SoundFiles::outputExtensions() + ", got '" + it->second
                              + "'");
        // Brings the spellings to one form: ".FLAC" becomes "flac".
        options.outputExtension = juce::String (it->second).trimCharactersAtStart (".").toLowerCase();
    }
    // Caught here as a usage error with status 2. Left to createDirectory below, it would be
    // reported as a file error with status 1.
    if (options.outputFolder.existsAsFile())
        throw UsageError ("--out-dir " + options.outputFolder.getFullPathName().toStdString()
                          + " is a file, not a folder");
    options.blockSize = settings.blockSize;
    options.bits = settings.bits;
    options.force = settings.force;
    options.target = settings.target;

    std::vector<juce::File> inputs;
    for (const auto& path : args.positional)
        inputs.push_back (toFile (path));
    auto processor = makeProcessor (settings, values, ! settings.quiet);

    // Created only after the options, preset and parameter values were accepted, so a mistake in
    // those leaves no empty folder behind.
    if (! options.outputFolder.isDirectory() && ! options.outputFolder.createDirectory())
        throw FileError ("cannot create the folder " + options.outputFolder.getFullPathName().toStdString());
    const auto planned = Batch::plan (inputs, options);

    // Holds the accepted files only, so it can be shorter than the plan. The loop that reports the
    // outcomes has to allow for that.
    std::vector<Workers::Request> requests;
    for (const auto& p : planned)
        if (p.refusal.empty())
            requests.push_back (requestFor (p.job, settings, *processor));
    // With every file refused there is nothing to start workers for, and the empty list goes
    // through the same reporting.
    const auto outcomes =
        requests.empty() ? std::vector<Workers::Outcome> {} : renderAll (requests, settings, usableCores());

    // `next` counts outcomes, not planned files, and moves on for accepted files only. With A
    // accepted, B refused and C accepted, A takes outcome 0 and C outcome 1. This relies on
    // outcomes coming back in the order of the requests.
    size_t next = 0, done = 0;
    for (const auto& p : planned)
    {
        if (! p.refusal.empty())
        {
            std::cerr << "refused " << p.job.input.getFileName() << ": " << p.refusal << "\n";
            const Report::File entry { p.job.input, p.job.output, 2, p.refusal, {}, p.job.blockSize, p.job.target, {} };
            run.entries.push_back (Report::entry (entry));
            // The worst status wins: files ending with 0, 1 and 0 give 1, and a single refusal
            // makes it 2.
            run.status = std::max (run.status, 2);
            continue;
        }
        const auto& outcome = outcomes[next++];
        (outcome.status == 0 ? std::cout : std::cerr) << outcome.line << "\n";
        run.entries.push_back (outcome.report);
        run.status = std::max (run.status, outcome.status);
        done += outcome.status == 0 ? 1 : 0;
    }
    std::cout << done << " of " << planned.size() << " files done\n";
    // The settings all files started from. An Output found for a loudness target belongs to one
    // file, so it isn't part of this state.
    run.lastState = stateOf (*processor);
}

/** A number option that must be finite, or nothing when it is absent. */
std::optional<double> numberOption (const ToolOptions::Parsed& args, const char* name)
{
    if (auto it = args.values.find (name); it != args.values.end())
        return ToolOptions::number (name, it->second);
    return {};
}

// Turns the parsed options into Settings and throws UsageError at the first one that is malformed
// or contradicts another. It writes nothing, so a refusal here leaves the disk as it was.
Settings settingsFrom (const ToolOptions::Parsed& args)
{
    Settings settings;
    settings.quiet = args.has ("quiet");
    settings.force = args.has ("force");
    settings.strict = args.has ("strict");
    if (auto it = args.values.find ("block"); it != args.values.end())
    {
        const auto n = ToolOptions::number ("block", it->second);
        // Comparing with the floor refuses 12.5, and the range is checked before the cast because
        // converting a double that doesn't fit an int is undefined.
        if (n != std::floor (n) || n < 1 || n > 65536)
            throw UsageError ("--block must be a whole number from 1 to 65536, got '" + it->second + "'");
        settings.blockSize = (int) n;
    }
    if (auto it = args.values.find ("bits"); it != args.values.end())
    {
        // Compared as text, so "24.0" and "+24" are refused and stoi below cannot fail.
        if (it->second != "16" && it->second != "24" && it->second != "32")
            throw UsageError ("--bits must be 16, 24 or 32, got '" + it->second + "'");
        settings.bits = std::stoi (it->second);
    }
    if (auto it = args.values.find ("plot"); it != args.values.end())
    {
        settings.plot = toFile (it->second);
        // hasFileExtension ignores case, so "level.PNG" passes.
        if (! settings.plot.hasFileExtension ("png"))
            throw UsageError ("--plot must name a .png file");
        if (args.has ("demo"))
            throw UsageError ("--demo always writes demo.png; drop --plot");
        if (settings.plot.exists() && ! settings.force)
            throw UsageError ("'" + it->second + "' exists; pass --force to overwrite it");
    }
    // A file the run writes besides its audio: its extension, its folder, and no overwriting
    // unless forced.
    const auto sideFile = [&] (const std::string& option, const char* extension, const char* kind) {
        // at() throws when the option is absent, so each caller checks that it was given first.
        const auto& path = args.values.at (option);
        const auto file = toFile (path);
        if (! file.hasFileExtension (extension))
            throw UsageError ("--" + option + " must name " + kind + " file");
        checkWritable (file, option == "report" ? "report" : "preset");
        if (file.exists() && ! settings.force)
            throw UsageError ("'" + path + "' exists; pass --force to overwrite it");
        return file;
    };
    if (args.values.count ("save-preset") != 0)
        settings.savePreset = sideFile ("save-preset", "aupreset", "an .aupreset");
    if (args.values.count ("report") != 0)
        settings.report = sideFile ("report", "json", "a .json");
    if (const auto lufs = numberOption (args, "target-lufs"))
    {
        if (*lufs > 0.0 || *lufs < -70.0)
            throw UsageError ("--target-lufs must be a loudness from -70 to 0 LUFS");
        // Both would set the same parameter, and the target's search for the right Output would
        // discard the user's value.
        if (args.values.count (Parameters::output.id) != 0)
            throw UsageError ("--target-lufs sets Output itself; drop --output");
        // Only the loudness is given here. The ceiling keeps the default of -1 dBTP unless
        // --true-peak-max replaces it below.
        settings.target = FileRender::Target { *lufs };
        if (const auto ceiling = numberOption (args, "true-peak-max"))
        {
            if (*ceiling > 0.0 || *ceiling < -20.0)
                throw UsageError ("--true-peak-max must be from -20 to 0 dBTP");
            settings.target->truePeakMaxDbtp = *ceiling;
        }
    }
    else if (args.values.count ("true-peak-max") != 0)
    {
        // A ceiling alone would have no effect, so it is refused rather than silently ignored.
        throw UsageError ("--true-peak-max goes with --target-lufs");
    }
    if (args.values.count ("format") != 0 && args.values.count ("out-dir") == 0)
        throw UsageError ("--format goes with --out-dir; for one file the output's extension names the format");
    if (args.has ("demo") && args.values.count ("out-dir") != 0)
        throw UsageError ("--demo writes into its own folder; drop --out-dir");
    if (auto it = args.values.find ("preset"); it != args.values.end())
        settings.preset = PresetFiles::choose (it->second);
    return settings;
}

// Parses the command line and hands it to one of the three kinds of run. `outcome` and
// `reportFile` are references to main's variables, so what they hold by the time of an exception
// is still there for the report.
int run (int argc, const char* const* argv, Run& outcome, juce::File& reportFile)
{
    // The parser has to be told which options take a value. An option added to the tool must go
    // into this list, or into the list of flags below, as well as being read in settingsFrom.
    auto valueOptions = ToolOptions::parameterIds();
    valueOptions.insert (valueOptions.end(), { "block", "bits", "plot", "preset", "save-preset", "out-dir", "format",
                                               "target-lufs", "true-peak-max", "report" });
    const auto args = ToolOptions::parse (argc, argv, valueOptions,
                                          { "demo", "force", "quiet", "strict", "help", "version", "list-presets" });

    // The three options that only print text are answered before settingsFrom, so "--help --block
    // 0" still shows the help.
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
    if (args.has ("list-presets"))
    {
        std::cout << PresetFiles::factoryListing();
        return 0;
    }

    const auto settings = settingsFrom (args);

    // Parameter values are checked before any file is touched.
    std::map<std::string, std::string> values;
    for (const auto& id : ToolOptions::parameterIds())
        if (auto it = args.values.find (id); it != args.values.end())
        {
            // The results are dropped: these calls are here to throw on a malformed value. The
            // ratio has its own reader because it takes forms such as "8:1" that are not plain
            // numbers.
            if (id != Parameters::ratio.id)
                ToolOptions::number (id, it->second);
            else
                ToolOptions::ratioIndex (it->second);
            // Only parameters are copied, so tool options such as "block" don't reach the
            // processor along with them.
            values[id] = it->second;
        }

    // JUCE must be up before a processor is made and must outlast it. As a local of this function
    // it is destroyed after the processors of the runs below.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    reportFile = settings.report; // from here on, what happens goes into the report
    if (args.has ("demo"))
        runDemo (args, settings, outcome);
    else if (args.values.count ("out-dir") != 0)
        runBatch (args, settings, values, outcome);
    else
        runFile (args, settings, values, outcome);

    // Saved only after full success. The state returned by the run is loaded into a fresh
    // processor, since the one used for rendering is gone by now.
    if (outcome.status == 0 && settings.savePreset != juce::File())
    {
        VornikAudioProcessor processor;
        processor.setStateInformation (outcome.lastState.getData(), (int) outcome.lastState.getSize());
        PresetFiles::save (processor, settings.savePreset);
        if (! settings.quiet)
            std::cout << "preset:    " << settings.savePreset.getFullPathName() << "\n";
    }
    return outcome.status;
}

/** Writes the report, if one was asked for, whatever the run came to. */
void writeReport (const std::vector<juce::var>& entries, int status, const juce::File& file, bool quiet)
{
    if (file == juce::File())
        return;
    Report::write (Report::build (entries, status), file);
    if (! quiet)
        std::cout << "report:    " << file.getFullPathName() << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    // Workers are this same program started with one special argument. The test comes before
    // anything else, so a worker neither parses options nor installs the signal handling below.
    if (argc == 2 && std::string (argv[1]) == Workers::workerFlag)
        return Workers::serve();

    SignalCleanup::install();
    // Declared outside the try block so that the handlers can still report what was gathered
    // before an exception.
    Run outcome;
    juce::File reportFile;
    auto quiet = false;
    // Read straight from the arguments because parsing may itself throw, and the report's closing
    // message needs the answer even then.
    for (int i = 1; i < argc; ++i)
        quiet = quiet || std::string (argv[i]) == "--quiet";

    // Every path to the exit from here on goes through this. A report that can't be written turns
    // status 0 into 1 but leaves 2 alone. Its exceptions are caught inside because it is also
    // called from the handlers below, where nothing would catch them and the program would
    // terminate.
    const auto finish = [&] (int status) {
        try
        {
            writeReport (outcome.entries, status, reportFile, quiet);
        }
        catch (const std::exception& e)
        {
            std::cerr << "vornik-render: " << e.what() << "\n";
            return std::max (status, 1);
        }
        return status;
    };

    // Usage errors end with 2 and all other failures with 1. std::bad_alloc is itself a
    // std::exception, so its handler has to stand before the general one to be reached.
    try
    {
        return finish (run (argc, argv, outcome, reportFile));
    }
    catch (const UsageError& e)
    {
        std::cerr << "vornik-render: " << e.what() << "\nTry 'vornik-render --help'.\n";
        return finish (2);
    }
    catch (const FileError& e)
    {
        std::cerr << "vornik-render: " << e.what() << "\n";
        return finish (1);
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "vornik-render: out of memory\n";
        return finish (1);
    }
    catch (const std::exception& e)
    {
        std::cerr << "vornik-render: " << e.what() << "\n";
        return finish (1);
    }
}
