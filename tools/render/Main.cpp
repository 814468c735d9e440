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
#include "Render.h"
#include "ToolOptions.h"

#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{
using ToolOptions::FileError;
using ToolOptions::UsageError;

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
    "  --plot FILE.png   draw input level, output level and gain reduction over time (one file only)\n"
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
    "  vornik-render stems/*.wav --out-dir compressed --input 9 --ratio 8:1 --format flac\n"
    "  vornik-render --demo\n";

juce::File toFile (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled) {}

    void update (double fraction)
    {
        if (! active)
            return;
        const auto percent = (int) (fraction * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 40;
        const auto filled = (int) (fraction * width);
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                  << std::setw (3) << percent << "%" << std::flush;
    }

    void finish()
    {
        if (active && lastPercent >= 0)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

private:
    bool active;
    int lastPercent = -1;
};

std::string dbText (double db)
{
    if (! std::isfinite (db))
        return "-inf";
    std::ostringstream out;
    out << std::fixed << std::setprecision (1) << db;
    return out.str();
}

void printSummary (const Render::Stats& stats, VornikAudioProcessor& processor, const juce::File& out)
{
    std::cout << "settings:  " << ToolOptions::describeParameters (processor) << "\n"
              << "input:     peak " << dbText (stats.inputPeakDb) << " dBFS, RMS " << dbText (stats.inputRmsDb) << " dBFS\n"
              << "output:    peak " << dbText (stats.outputPeakDb) << " dBFS, RMS " << dbText (stats.outputRmsDb) << " dBFS\n"
              << "reduction: max " << dbText (stats.maxGainReductionDb) << " dB, mean " << dbText (stats.meanGainReductionDb) << " dB\n"
              << "speed:     " << std::fixed << std::setprecision (0)
              << (stats.processingSeconds > 0.0 ? stats.seconds / stats.processingSeconds : 0.0) << "x realtime ("
              << std::setprecision (2) << stats.seconds << " s of audio)\n"
              << "wrote:     " << out.getFullPathName() << "\n";
}

struct Settings
{
    int blockSize = 512;
    int bits = 0; // 0: the input's
    juce::File plot;
    juce::File preset;
    juce::File savePreset;
    bool quiet = false;
    bool force = false;
};

/** The processor with the run's settings: the preset's, then the options'. Notes about clamped
    values go to stderr when `report` is set. */
std::unique_ptr<VornikAudioProcessor> makeProcessor (const Settings& settings, const std::map<std::string, std::string>& values,
                                                     bool report)
{
    auto processor = std::make_unique<VornikAudioProcessor>();
    if (settings.preset != juce::File())
        PresetFiles::load (*processor, settings.preset);
    for (const auto& note : ToolOptions::applyParameters (*processor, values))
        if (report)
            std::cerr << "vornik-render: " << note << "\n";
    return processor;
}

int runDemo (const ToolOptions::Parsed& args, VornikAudioProcessor& processor, const Settings& settings)
{
    if (args.positional.size() > 1)
        throw UsageError ("--demo takes at most one folder");
    const auto folder = toFile (args.positional.empty() ? "demo-output" : args.positional[0]);
    if (folder.existsAsFile() || ! folder.createDirectory())
        throw FileError ("cannot create the folder " + folder.getFullPathName().toStdString());

    // Settings that show the compressor working unless the command line says otherwise.
    std::map<std::string, std::string> values;
    if (settings.preset == juce::File())
        values = { { Parameters::input.id, "8" }, { Parameters::attack.id, "0.8" }, { Parameters::release.id, "150" },
                   { Parameters::ratio.id, Parameters::ratioChoices[1].name }, { Parameters::output.id, "-2" } };
    for (const auto& [id, value] : args.values)
        values[id] = value;
    ToolOptions::applyParameters (processor, values);

    const auto loop = Demo::makeLoop();
    const auto inFile = folder.getChildFile ("demo-in.wav");
    const auto outFile = folder.getChildFile ("demo-out.wav");
    const auto bits = settings.bits != 0 ? settings.bits : 24;
    {
        AudioFiles::SafeWriter writer (inFile, Demo::sampleRate, Demo::numChannels, bits);
        if (! writer.write (loop, loop.getNumSamples()))
            throw FileError ("writing " + inFile.getFullPathName().toStdString() + " failed");
        writer.commit();
    }

    const FileRender::Job job { inFile, outFile, settings.blockSize, bits, true, folder.getChildFile ("demo.png"),
                                "Vornik demo: " + juce::String (ToolOptions::describeParameters (processor)) };
    ProgressBar progress (! settings.quiet && isatty (STDERR_FILENO) != 0);
    const auto stats = FileRender::run (processor, job, { inFile }, [&progress] (double f) { progress.update (f); });
    progress.finish();
    if (! settings.quiet)
    {
        printSummary (stats, processor, outFile);
        std::cout << "demo:      input " << inFile.getFullPathName() << ", plot " << job.plot.getFullPathName() << "\n";
    }
    return 0;
}

int runFile (const ToolOptions::Parsed& args, VornikAudioProcessor& processor, const Settings& settings)
{
    if (args.positional.size() != 2)
        throw UsageError ("expected an input file and an output file");

    const FileRender::Job job { toFile (args.positional[0]), toFile (args.positional[1]), settings.blockSize, settings.bits,
                                settings.force, settings.plot,
                                toFile (args.positional[0]).getFileName() + ": "
                                    + juce::String (ToolOptions::describeParameters (processor)) };
    if (! job.input.existsAsFile())
        throw FileError ("cannot read " + job.input.getFullPathName().toStdString() + ": no such file");
    FileRender::checkOutput (job, { job.input });

    ProgressBar progress (! settings.quiet && isatty (STDERR_FILENO) != 0);
    const auto stats = FileRender::run (processor, job, { job.input }, [&progress] (double f) { progress.update (f); });
    progress.finish();
    if (! settings.quiet)
        printSummary (stats, processor, job.output);
    return 0;
}

int runBatch (const ToolOptions::Parsed& args, const Settings& settings, const std::map<std::string, std::string>& values)
{
    if (args.positional.empty())
        throw UsageError ("--out-dir needs at least one input file");
    if (settings.plot != juce::File())
        throw UsageError ("--plot draws one file's run; drop it with --out-dir");

    Batch::Options options;
    options.outputFolder = toFile (args.values.at ("out-dir"));
    if (auto it = args.values.find ("format"); it != args.values.end())
    {
        const auto extension = juce::String (it->second).trimCharactersAtStart (".").toLowerCase();
        if (AudioFiles::formatFor (juce::File ("/x." + extension)) == nullptr)
            throw UsageError ("--format expects one of " + std::string (AudioFiles::extensionList) + ", got '" + it->second + "'");
        options.outputExtension = extension;
    }
    if (options.outputFolder.existsAsFile() || ! options.outputFolder.createDirectory())
        throw FileError ("cannot create the folder " + options.outputFolder.getFullPathName().toStdString());
    options.blockSize = settings.blockSize;
    options.bits = settings.bits;
    options.force = settings.force;
    options.showProgress = ! settings.quiet && isatty (STDERR_FILENO) != 0;

    std::vector<juce::File> inputs;
    for (const auto& path : args.positional)
        inputs.push_back (toFile (path));

    makeProcessor (settings, values, ! settings.quiet); // reports clamped values once
    const auto threads = (int) std::max (1u, std::thread::hardware_concurrency());
    return Batch::run (inputs, options, [&] { return makeProcessor (settings, values, false); }, threads);
}

int run (int argc, const char* const* argv)
{
    auto valueOptions = ToolOptions::parameterIds();
    valueOptions.insert (valueOptions.end(), { "block", "bits", "plot", "preset", "save-preset", "out-dir", "format" });
    const auto args = ToolOptions::parse (argc, argv, valueOptions, { "demo", "force", "quiet", "help", "version" });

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
        if (n != std::floor (n) || n < 1 || n > 65536)
            throw UsageError ("--block must be a whole number from 1 to 65536, got '" + it->second + "'");
        settings.blockSize = (int) n;
    }
    if (auto it = args.values.find ("bits"); it != args.values.end())
    {
        if (it->second != "16" && it->second != "24" && it->second != "32")
            throw UsageError ("--bits must be 16, 24 or 32, got '" + it->second + "'");
        settings.bits = std::stoi (it->second);
    }
    if (auto it = args.values.find ("plot"); it != args.values.end())
    {
        settings.plot = toFile (it->second);
        if (! settings.plot.hasFileExtension ("png"))
            throw UsageError ("--plot must name a .png file");
        if (args.has ("demo"))
            throw UsageError ("--demo always writes demo.png; drop --plot");
    }
    if (auto it = args.values.find ("save-preset"); it != args.values.end())
    {
        settings.savePreset = toFile (it->second);
        if (! settings.savePreset.hasFileExtension ("aupreset"))
            throw UsageError ("--save-preset must name an .aupreset file");
        if (settings.savePreset.exists() && ! settings.force)
            throw UsageError ("'" + it->second + "' exists; pass --force to overwrite it");
    }
    if (args.values.count ("format") != 0 && args.values.count ("out-dir") == 0)
        throw UsageError ("--format goes with --out-dir; for one file the output's extension names the format");
    if (args.has ("demo") && args.values.count ("out-dir") != 0)
        throw UsageError ("--demo writes into its own folder; drop --out-dir");

    // Parameter values are checked before any file is touched.
    std::map<std::string, std::string> values;
    for (const auto& id : ToolOptions::parameterIds())
        if (auto it = args.values.find (id); it != args.values.end())
        {
            if (id != Parameters::ratio.id)
                ToolOptions::number (id, it->second);
            else
                ToolOptions::ratioIndex (it->second);
            values[id] = it->second;
        }
    if (auto it = args.values.find ("preset"); it != args.values.end())
        settings.preset = toFile (it->second);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    int status = 0;
    std::unique_ptr<VornikAudioProcessor> processor;
    if (args.values.count ("out-dir") != 0)
    {
        status = runBatch (args, settings, values);
        if (settings.savePreset != juce::File())
            processor = makeProcessor (settings, values, false);
    }
    else
    {
        processor = makeProcessor (settings, args.has ("demo") ? std::map<std::string, std::string> {} : values, ! args.has ("demo"));
        status = args.has ("demo") ? runDemo (args, *processor, settings) : runFile (args, *processor, settings);
    }

    if (status == 0 && settings.savePreset != juce::File())
    {
        PresetFiles::save (*processor, settings.savePreset);
        if (! settings.quiet)
            std::cout << "preset:    " << settings.savePreset.getFullPathName() << "\n";
    }
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const UsageError& e)
    {
        std::cerr << "vornik-render: " << e.what() << "\n" << usage;
        return 2;
    }
    catch (const FileError& e)
    {
        std::cerr << "vornik-render: " << e.what() << "\n";
        return 1;
    }
}
