// vornik-render: runs Vornik over an audio file offline, block by block as a host does.
//
//   vornik-render IN OUT [--input dB] [--attack ms] [--release ms] [--ratio 4:1|8:1|12:1|20:1|All]
//                 [--output dB] [--block N] [--bits 16|24|32] [--plot FILE.png] [--preset FILE.aupreset]
//                 [--save-preset FILE.aupreset] [--force] [--quiet]
//   vornik-render --demo [DIR]
//
// Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.

#include "Demo.h"
#include "Plot.h"
#include "Render.h"
#include "ClassInfo.h"
#include "StateReader.h"
#include "ToolOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace
{
const std::string usage =
    "usage: vornik-render IN OUT [options]\n"
    "       vornik-render --demo [DIR]\n"
    "Runs the Vornik compressor over IN (WAV or AIFF, mono or stereo) and writes OUT (.wav, .aif or .aiff).\n"
    "options:\n"
    + ToolOptions::parameterUsage() +
    "  --block N         samples per block, 1 to 65536 (default 512)\n"
    "  --bits N          output bit depth 16, 24 or 32 (default: the input's)\n"
    "  --plot FILE.png   draw input level, output level and gain reduction over time\n"
    "  --preset FILE     start from the settings in an .aupreset file (options given override them)\n"
    "  --save-preset F   also save the settings used as an .aupreset file\n"
    "  --force           overwrite OUT if it exists\n"
    "  --quiet           no progress bar and no summary\n"
    "  --demo [DIR]      render a built-in drum loop into DIR (default demo-output):\n"
    "                    demo-in.wav, demo-out.wav and demo.png\n";

struct FileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

juce::File toFile (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    const std::filesystem::path pa (a.getFullPathName().toStdString()), pb (b.getFullPathName().toStdString());
    if (std::filesystem::exists (pa, error) && std::filesystem::exists (pb, error))
        return std::filesystem::equivalent (pa, pb, error);
    return std::filesystem::weakly_canonical (pa, error) == std::filesystem::weakly_canonical (pb, error);
}

std::unique_ptr<juce::AudioFormat> formatForOutput (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    return {};
}

/** Writes audio to a temporary file beside the destination and moves it into place only when
    everything succeeded, so a failure never leaves a half-written or clobbered OUT behind. */
class SafeAudioFileWriter
{
public:
    SafeAudioFileWriter (const juce::File& destination, double sampleRate, int numChannels, int bits)
        : target (destination),
          temp (destination.getSiblingFile ("." + destination.getFileName() + ".partial-"
                                            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())))
    {
        auto format = formatForOutput (destination);
        if (format == nullptr)
            throw ToolOptions::UsageError ("cannot tell the output format from '" + destination.getFileName().toStdString()
                                           + "': use .wav, .aif or .aiff");
        if (! format->getPossibleBitDepths().contains (bits))
            throw ToolOptions::UsageError ("--bits " + std::to_string (bits) + " is not possible for this output format");

        auto fileStream = std::make_unique<juce::FileOutputStream> (temp);
        if (! fileStream->openedOk())
            throw FileError ("cannot write to " + destination.getParentDirectory().getFullPathName().toStdString()
                             + ": " + fileStream->getStatus().getErrorMessage().toStdString());

        writer.reset (format->createWriterFor (fileStream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
        if (writer == nullptr)
        {
            fileStream.reset();
            temp.deleteFile();
            throw FileError ("cannot create a " + std::to_string (bits) + "-bit " + format->getFormatName().toStdString()
                             + " writer for " + std::to_string (numChannels) + " channels at " + std::to_string (sampleRate) + " Hz");
        }
        stream = fileStream.release(); // the writer owns it now
    }

    ~SafeAudioFileWriter()
    {
        writer.reset();
        if (! committed)
            temp.deleteFile();
    }

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    void commit()
    {
        // Closing the writer finishes the header; the stream's status then tells whether every
        // byte reached the disk.
        const auto ok = stream->getStatus().wasOk();
        writer.reset();
        if (! ok || temp.getSize() == 0)
            throw FileError ("writing " + target.getFullPathName().toStdString() + " failed (disk full?)");
        if (! temp.moveFileTo (target))
            throw FileError ("cannot move the finished file into place at " + target.getFullPathName().toStdString());
        committed = true;
    }

private:
    juce::File target, temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by writer
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (SafeAudioFileWriter)
};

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

struct Job
{
    int blockSize = 512;
    int bits = 0; // 0: the input's
    juce::File plot;
    juce::File savePreset;
    bool quiet = false;
};

void loadPreset (VornikAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        throw FileError ("cannot read the preset " + file.getFullPathName().toStdString());

    std::string error;
    const auto info = VornikPlistValue::fromXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), &error);
    if (! info)
        throw FileError (file.getFileName().toStdString() + " is not a property-list preset: " + error);

    const auto* state = info->find ("jucePluginState");
    if (state == nullptr || state->getType() != VornikPlistValue::Type::data
        || StateReader::readXml (state->getData().data(), (int) std::min<size_t> (state->getData().size(), (size_t) std::numeric_limits<int>::max())) == nullptr)
        throw FileError (file.getFileName().toStdString() + " holds no readable Vornik settings");

    std::string presetName;
    if (! ClassInfo::restore (processor, vornikComponentCodes(), *info, presetName))
        throw FileError (file.getFileName().toStdString() + " is a preset for another plug-in, not Vornik");
}

void savePreset (VornikAudioProcessor& processor, const juce::File& file)
{
    const auto xml = ClassInfo::save (processor, vornikComponentCodes(), file.getFileNameWithoutExtension().toStdString()).toXml();
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".partial");
    if (! temp.replaceWithData (xml.data(), xml.size()) || ! temp.moveFileTo (file))
    {
        temp.deleteFile();
        throw FileError ("cannot write the preset " + file.getFullPathName().toStdString());
    }
}

/** Runs the processor over `source`, writing `out`; returns the run's statistics. */
Render::Stats renderToFile (VornikAudioProcessor& processor, double sampleRate, int numChannels, juce::int64 length,
                            const Render::Source& source, const juce::File& out, int bits, const Job& job,
                            const juce::String& plotTitle)
{
    SafeAudioFileWriter writer (out, sampleRate, numChannels, bits);
    ProgressBar progress (! job.quiet && isatty (STDERR_FILENO) != 0);

    Render::Stats stats;
    Render::Trace trace;
    const auto ok = Render::process (processor, sampleRate, numChannels, job.blockSize, length, source,
                                     [&writer] (const juce::AudioBuffer<float>& b, int n) { return writer.write (b, n); },
                                     [&progress] (double f) { progress.update (f); }, stats, trace);
    progress.finish();
    if (! ok)
        throw FileError ("writing " + out.getFullPathName().toStdString() + " failed (disk full?)");

    if (job.plot != juce::File())
        if (! Plot::write (Plot::draw (trace, plotTitle), job.plot))
            throw FileError ("cannot write the plot " + job.plot.getFullPathName().toStdString());

    writer.commit();
    return stats;
}

int runDemo (const ToolOptions::Parsed& args, VornikAudioProcessor& processor, Job job)
{
    if (args.positional.size() > 1)
        throw ToolOptions::UsageError ("--demo takes at most one folder");
    const auto folder = toFile (args.positional.empty() ? "demo-output" : args.positional[0]);
    if (folder.existsAsFile() || ! folder.createDirectory())
        throw FileError ("cannot create the folder " + folder.getFullPathName().toStdString());

    // Settings that show the compressor working unless the command line says otherwise.
    std::map<std::string, std::string> settings;
    if (! args.values.count ("preset"))
        settings = { { Parameters::input.id, "8" }, { Parameters::attack.id, "0.8" }, { Parameters::release.id, "150" },
                     { Parameters::ratio.id, Parameters::ratioChoices[1].name }, { Parameters::output.id, "-2" } };
    for (const auto& [id, value] : args.values)
        settings[id] = value;
    ToolOptions::applyParameters (processor, settings);

    const auto loop = Demo::makeLoop();
    const auto inFile = folder.getChildFile ("demo-in.wav");
    const auto outFile = folder.getChildFile ("demo-out.wav");
    job.plot = folder.getChildFile ("demo.png");
    const auto bits = job.bits != 0 ? job.bits : 24;

    {
        SafeAudioFileWriter writer (inFile, Demo::sampleRate, Demo::numChannels, bits);
        if (! writer.write (loop, loop.getNumSamples()))
            throw FileError ("writing " + inFile.getFullPathName().toStdString() + " failed");
        writer.commit();
    }

    int position = 0;
    const auto source = [&loop, &position] (juce::AudioBuffer<float>& buffer, int wanted)
    {
        const auto n = std::min (wanted, loop.getNumSamples() - position);
        for (int ch = 0; ch < loop.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, loop, ch, position, std::max (n, 0));
        position += std::max (n, 0);
        return n;
    };
    const auto stats = renderToFile (processor, Demo::sampleRate, Demo::numChannels, loop.getNumSamples(), source, outFile,
                                     bits, job, "Vornik demo: " + juce::String (ToolOptions::describeParameters (processor)));
    if (! job.quiet)
    {
        printSummary (stats, processor, outFile);
        std::cout << "demo:      input " << inFile.getFullPathName() << ", plot " << job.plot.getFullPathName() << "\n";
    }
    return 0;
}

int runFile (const ToolOptions::Parsed& args, VornikAudioProcessor& processor, const Job& job, bool force)
{
    if (args.positional.size() != 2)
        throw ToolOptions::UsageError ("expected an input file and an output file");

    const auto inFile = toFile (args.positional[0]);
    const auto outFile = toFile (args.positional[1]);
    if (! inFile.existsAsFile())
        throw FileError ("cannot read " + inFile.getFullPathName().toStdString() + ": no such file");
    if (sameFile (inFile, outFile))
        throw ToolOptions::UsageError ("the output would overwrite the input; choose another output file");
    if (job.plot != juce::File() && (sameFile (job.plot, inFile) || sameFile (job.plot, outFile)))
        throw ToolOptions::UsageError ("the plot would overwrite the input or the output; choose another plot file");
    if (outFile.exists() && ! force)
        throw ToolOptions::UsageError ("'" + args.positional[1] + "' exists; pass --force to overwrite it");
    if (formatForOutput (outFile) == nullptr)
        throw ToolOptions::UsageError ("cannot tell the output format from '" + args.positional[1] + "': use .wav, .aif or .aiff");

    for (const auto& note : ToolOptions::applyParameters (processor, args.values))
        std::cerr << "vornik-render: " << note << "\n";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
        throw FileError ("cannot read " + inFile.getFullPathName().toStdString() + ": not a WAV or AIFF file we can decode");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw FileError (inFile.getFileName().toStdString() + " has " + std::to_string (reader->numChannels)
                         + " channels; Vornik processes mono or stereo files only");
    if (reader->sampleRate <= 0.0)
        throw FileError (inFile.getFileName().toStdString() + " has no valid sample rate");

    const auto bits = job.bits != 0 ? job.bits : (int) reader->bitsPerSample;
    juce::int64 position = 0;
    const auto source = [&reader, &position] (juce::AudioBuffer<float>& buffer, int wanted)
    {
        const auto n = (int) std::min<juce::int64> (wanted, reader->lengthInSamples - position);
        if (n <= 0 || ! reader->read (&buffer, 0, n, position, true, true))
            return 0;
        position += n;
        return n;
    };

    const auto stats = renderToFile (processor, reader->sampleRate, (int) reader->numChannels, reader->lengthInSamples,
                                     source, outFile, bits, job, inFile.getFileName() + ": " + juce::String (ToolOptions::describeParameters (processor)));
    if (! job.quiet)
        printSummary (stats, processor, outFile);
    return 0;
}

int run (int argc, const char* const* argv)
{
    auto valueOptions = ToolOptions::parameterIds();
    valueOptions.insert (valueOptions.end(), { "block", "bits", "plot", "preset", "save-preset" });
    const auto args = ToolOptions::parse (argc, argv, valueOptions, { "demo", "force", "quiet", "help" });

    if (args.has ("help"))
    {
        std::cout << usage;
        return 0;
    }

    Job job;
    job.quiet = args.has ("quiet");
    if (auto it = args.values.find ("block"); it != args.values.end())
    {
        const auto n = ToolOptions::number ("block", it->second);
        if (n != std::floor (n) || n < 1 || n > 65536)
            throw ToolOptions::UsageError ("--block must be a whole number from 1 to 65536, got '" + it->second + "'");
        job.blockSize = (int) n;
    }
    if (auto it = args.values.find ("bits"); it != args.values.end())
    {
        if (it->second != "16" && it->second != "24" && it->second != "32")
            throw ToolOptions::UsageError ("--bits must be 16, 24 or 32, got '" + it->second + "'");
        job.bits = std::stoi (it->second);
    }
    if (auto it = args.values.find ("plot"); it != args.values.end())
    {
        job.plot = toFile (it->second);
        if (! job.plot.hasFileExtension ("png"))
            throw ToolOptions::UsageError ("--plot must name a .png file");
        if (args.has ("demo"))
            throw ToolOptions::UsageError ("--demo always writes demo.png; drop --plot");
    }
    if (auto it = args.values.find ("save-preset"); it != args.values.end())
    {
        job.savePreset = toFile (it->second);
        if (! job.savePreset.hasFileExtension ("aupreset"))
            throw ToolOptions::UsageError ("--save-preset must name an .aupreset file");
        if (job.savePreset.exists() && ! args.has ("force"))
            throw ToolOptions::UsageError ("'" + it->second + "' exists; pass --force to overwrite it");
    }
    // Validate parameter values before touching any file.
    for (const auto& id : ToolOptions::parameterIds())
        if (auto it = args.values.find (id); it != args.values.end() && id != Parameters::ratio.id)
            ToolOptions::number (id, it->second);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VornikAudioProcessor processor;
    if (auto it = args.values.find ("preset"); it != args.values.end())
        loadPreset (processor, toFile (it->second));

    const auto status = args.has ("demo") ? runDemo (args, processor, job) : runFile (args, processor, job, args.has ("force"));
    if (status == 0 && job.savePreset != juce::File())
    {
        savePreset (processor, job.savePreset);
        if (! job.quiet)
            std::cout << "preset:    " << job.savePreset.getFullPathName() << "\n";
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
    catch (const ToolOptions::UsageError& e)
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
