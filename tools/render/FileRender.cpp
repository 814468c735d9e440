/*
 * Renders one audio file through the processor into another, optionally setting Output so that the
 * result meets a loudness target. run checks the paths, opens the input and the writer, and sends
 * the audio through renderOnce. With a target, renderOnce runs twice: a first pass at Output 0 dB
 * only measures, outputFor turns its figures into an Output value, and a second pass writes. The
 * processor is the caller's and keeps the Output value set here. Problems leave as UsageError or
 * FileError, before the commit that ends a successful run.
 */
#include "FileRender.h"

#include "Plot.h"
#include "TestFaults.h"
#include "ToolOptions.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace FileRender
{
// Gives nullptr for Limit::none, so callers must test the result before using it as text. With no
// default case, compilers can warn when a new limit is left out.
const char* keywordOf (Limit limit) noexcept
{
    switch (limit)
    {
        case Limit::none: return nullptr;
        case Limit::silence: return "silence";
        case Limit::truePeakCeiling: return "true-peak-ceiling";
        case Limit::fullScale: return "full-scale";
        case Limit::outputRange: return "output-range";
        case Limit::measurement: return "measurement";
    }
    return nullptr;
}

const char* wordsFor (Limit limit) noexcept
{
    switch (limit)
    {
        case Limit::none: return "nothing";
        case Limit::silence: return "silence";
        case Limit::truePeakCeiling: return "the true-peak ceiling";
        case Limit::fullScale: return "the integer file's full scale";
        case Limit::outputRange: return "the Output range";
        case Limit::measurement: return "the measurement after rendering";
    }
    return "nothing";
}

// Throws at the first rule broken. The tests against the inputs stand before the one for an
// existing file and ignore force, so --force cannot turn an input into the output.
void checkOutput (const Job& job, const std::vector<juce::File>& inputs)
{
    using ToolOptions::UsageError;
    for (const auto& input : inputs)
    {
        if (SoundFiles::sameFile (input, job.output))
            throw UsageError ("the output would overwrite the input " + input.getFullPathName().toStdString()
                              + "; choose another output");
        // A default-constructed File stands for no plot.
        if (job.plot != juce::File() && SoundFiles::sameFile (job.plot, input))
            throw UsageError ("the plot would overwrite the input or the output; choose another plot file");
    }
    if (job.plot != juce::File() && SoundFiles::sameFile (job.plot, job.output))
        throw UsageError ("the plot would overwrite the input or the output; choose another plot file");
    // A folder also exists, so testing for it later would advise --force where that cannot help.
    if (job.output.isDirectory())
        throw UsageError ("'" + job.output.getFullPathName().toStdString()
                          + "' is a folder; name an output file (or use --out-dir)");
    if (job.output.exists() && ! job.force)
        throw UsageError ("'" + job.output.getFullPathName().toStdString() + "' exists; pass --force to overwrite it");
    if (SoundFiles::outputFormatFor (job.output) == nullptr)
        throw UsageError ("cannot tell the output format from '" + job.output.getFileName().toStdString() + "': use "
                          + SoundFiles::outputExtensions());
}

namespace
{
std::unique_ptr<SoundFiles::Reader> openInput (const juce::File& input)
{
    auto reader =
        std::make_unique<SoundFiles::Reader> (SoundFiles::openFile (input), input.getFullPathName().toStdString());
    // Refuses an unsupported rate before any audio is read, naming the rate and the accepted
    // range.
    if (! Compressor::supports (reader->sampleRate()))
        throw ToolOptions::FileError (
            input.getFullPathName().toStdString() + " is at " + std::to_string ((long long) reader->sampleRate())
            + " Hz; Vornik processes audio at " + std::to_string ((long) Compressor::minSampleRate) + " to "
            + std::to_string ((long) Compressor::maxSampleRate) + " Hz");
    return reader;
}

/** The input through the processor as it is set, into `sink`. */
Render::Stats renderOnce (VornikAudioProcessor& processor, const Job& job, SoundFiles::Reader& reader, bool clip,
                          const Render::Sink& sink, const Render::Progress& progress, Render::Trace& trace)
{
    juce::int64 blocks = 0;
    // The processor pulls its audio through this callback. It captures the block counter by
    // reference, so the count runs on from call to call, and it reports progress after each read.
    const auto source = [&] (juce::AudioBuffer<float>& buffer, int wanted) {
        TestFaults::beforeBlock (job.input, blocks++);
        const auto got = reader.read (buffer, wanted);
        if (progress)
            progress (reader.progress());
        return got;
    };

    Render::Stats stats;
    // A false result is reported as a failed write. The measuring pass passes a sink that returns
    // true each time, so its sink cannot cause this.
    if (! Render::process (processor, reader.sampleRate(), reader.numChannels(), job.blockSize, clip, source, sink,
                           stats, trace))
        throw ToolOptions::FileError ("writing " + job.output.getFullPathName().toStdString() + " failed (disk full?)");
    return stats;
}

/** The Output setting that lands the loudness measured at Output 0 dB on the target, and what
    stops it short if anything does. */
TargetOutcome outputFor (const Target& target, const Render::Stats& atUnity, bool clips,
                         const juce::NormalisableRange<float>& range)
{
    TargetOutcome outcome;
    // Silence has no finite loudness and no gain could bring it to the target, so the outcome
    // returns with its initial Output value.
    if (! std::isfinite (atUnity.outputLoudness.integratedLufs))
    {
        outcome.limitedBy = Limit::silence;
        return outcome;
    }

    // The gain must keep the true peak under the ceiling and, for an integer file, every sample
    // within full scale (by a hair more than the float rounding of the gain's product).
    constexpr double noCeiling = std::numeric_limits<double>::infinity();
    constexpr double roundingMarginDb = 1.0e-4;
    const auto& m = atUnity.outputLoudness;
    // Room is the gain left before the ceiling: a maximum of -1 dBTP and a measured -6 allow 5 dB.
    // Without a finite peak there is nothing to limit, so the room is infinite.
    const auto truePeakRoom = std::isfinite (m.truePeakDbtp) ? target.truePeakMaxDbtp - m.truePeakDbtp : noCeiling;
    // Applies only to output that clips. A peak of -3 dB leaves 2.9999 dB.
    const auto fullScaleRoom =
        clips && std::isfinite (atUnity.unclippedPeakDb) ? -atUnity.unclippedPeakDb - roundingMarginDb : noCeiling;

    // Output is treated as plain gain, so decibels add directly: a target of -14 LUFS and a
    // measured -20 ask for +6 dB.
    auto wanted = target.lufs - m.integratedLufs;
    // The interval divides below, so the Output parameter needs one above zero.
    const auto step = (double) range.interval;
    const auto ceiling = std::min (truePeakRoom, fullScaleRoom);
    // With a step of 0.1, a ceiling of 5.27 and a wish for 6, the result is 5.2; rounding would
    // give 5.3. The added 1.0e-9 keeps a ceiling that is already a whole step from dropping to the
    // one below through floating-point error.
    if (ceiling < wanted)
    {
        // On the step at or below the ceiling: a rounded step could cross it.
        wanted = std::floor (ceiling / step + 1.0e-9) * step;
        // The smaller room names the limit; a tie counts as the true-peak ceiling.
        outcome.limitedBy = fullScaleRoom < truePeakRoom ? Limit::fullScale : Limit::truePeakCeiling;
    }
    else
    {
        wanted = std::round (wanted / step) * step;
    }
    // Comes last because the range has the final word: it replaces a limit named above, and the
    // value is then clamped to the nearer end.
    if (wanted > range.end || wanted < range.start)
        outcome.limitedBy = Limit::outputRange;
    outcome.outputDb = juce::jlimit ((double) range.start, (double) range.end, wanted);
    return outcome;
}
} // namespace

Result run (VornikAudioProcessor& processor, const Job& job, const Render::Progress& progress)
{
    const auto started = std::chrono::steady_clock::now();
    // Batch::plan makes this check too; repeating it catches an output that has appeared since the
    // planning.
    checkOutput (job, { job.input });
    auto reader = openInput (job.input);
    // The pointer can be dereferenced because checkOutput has already refused a name without a
    // format.
    const auto& format = *SoundFiles::outputFormatFor (job.output);

    Result result;
    result.bits = SoundFiles::bitDepthFor (format, job.bits, reader->bitsPerSample());
    result.clipsAtFullScale = SoundFiles::clipsAtFullScale (format, result.bits);
    SoundFiles::Writer writer (job.output, format, reader->sampleRate(), reader->numChannels(), result.bits,
                               reader->declaredFrames());

    // Starts as the caller's callback; with a target it is replaced by one that covers only the
    // second half.
    auto written = progress;
    if (job.target.has_value())
    {
        // The measuring pass, then the written one: half the progress each.
        auto& output = *processor.parameters.getParameter (Parameters::output.id);
        // Replaces whatever Output was set to, because outputFor expects figures taken at 0 dB.
        // Parameters take normalised values, hence the conversion.
        output.setValueNotifyingHost (output.convertTo0to1 (0.0f));
        Render::Trace unused;
        // Clipping is off so that peaks above full scale are measured at their real height, and
        // the sink discards the audio.
        const auto measured = renderOnce (
            processor, job, *reader, false, [] (const juce::AudioBuffer<float>&, int) { return true; },
            [&progress] (double f) {
                if (progress)
                    progress (0.5 * f);
            },
            unused);

        auto outcome = outputFor (*job.target, measured, result.clipsAtFullScale, output.getNormalisableRange());
        output.setValueNotifyingHost (output.convertTo0to1 ((float) outcome.outputDb));
        // Reads the value back from the parameter, so the result reports the setting in effect and
        // not the one requested.
        outcome.outputDb = output.convertFrom0to1 (output.getValue());
        result.target = outcome;
        // Maps the second pass to the upper half: halfway through it, the caller sees 0.75.
        written = [&progress] (double f) {
            if (progress)
                progress (0.5 + 0.5 * f);
        };
        // The measuring pass has read the first reader to its end, so the written pass needs a new
        // one at the start.
        reader = openInput (job.input);
    }

    // Short-term loudness needs a few of its 3 s windows to say much; a shorter file gets the
    // momentary line instead.
    Render::Trace trace;
    // An unknown length counts as the largest possible, so such a file keeps the short-term line.
    const auto frames = reader->declaredFrames().value_or (std::numeric_limits<juce::int64>::max());
    if ((double) frames < 4.0 * Loudness::shortTermSeconds * reader->sampleRate())
        trace.loudnessWindowSeconds = Loudness::momentarySeconds;
    result.stats = renderOnce (
        processor, job, *reader, result.clipsAtFullScale,
        [&writer] (const juce::AudioBuffer<float>& b, int n) { return writer.write (b, n); }, written, trace);
    // Taken after the render, since how the decoding ended is known only once the input has been
    // read.
    result.decoding = reader->ending();

    if (result.target.has_value())
    {
        auto& outcome = *result.target;
        // Positive means too quiet: a target of -14 LUFS and a result of -14.3 miss by 0.3 LU. A
        // silent result misses by infinity.
        outcome.missedByLu = std::isfinite (result.stats.outputLoudness.integratedLufs)
                                 ? job.target->lufs - result.stats.outputLoudness.integratedLufs
                                 : std::numeric_limits<double>::infinity();
        // Only an outcome that still counts as reached is relabelled, so a limit found before the
        // render keeps its name.
        if (outcome.reached() && std::abs (outcome.missedByLu) > targetToleranceLu)
            outcome.limitedBy = Limit::measurement;
    }

    // Stands before the commit, so an exception from the plot leaves the audio file uncommitted.
    if (job.plot != juce::File())
        Plot::write (Plot::draw (trace, job.plotTitle), job.plot);

    writer.commit();
    // Covers the whole job, with both passes, the plot and the commit.
    result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return result;
}
} // namespace FileRender
