/*
 * Takes one input through the processor into one output file. run checks the paths, settles the
 * bit depth, opens the writer, renders once or, for a loudness target, twice, and commits last, so
 * an exception on the way comes before the destination is replaced. Each pass opens its own reader
 * and starts at the first sample. The passes share the processor, whose Output parameter is set
 * from what the first one measured.
 */
#include "FileRender.h"

#include "AudioFiles.h"
#include "Plot.h"
#include "ToolOptions.h"

#include <cmath>
#include <limits>

namespace FileRender
{
void checkOutput (const Job& job, const std::vector<juce::File>& inputs)
{
    using ToolOptions::UsageError;
    for (const auto& input : inputs)
    {
        // Checked whether or not force is set: force allows replacing an existing file, but not an
        // input.
        if (AudioFiles::sameFile (input, job.output))
            throw UsageError ("the output would overwrite the input " + input.getFullPathName().toStdString()
                              + "; choose another output");
        if (job.plot != juce::File() && AudioFiles::sameFile (job.plot, input))
            throw UsageError ("the plot would overwrite the input or the output; choose another plot file");
    }
    if (job.plot != juce::File() && AudioFiles::sameFile (job.plot, job.output))
        throw UsageError ("the plot would overwrite the input or the output; choose another plot file");
    if (job.output.exists() && ! job.force)
        throw UsageError ("'" + job.output.getFullPathName().toStdString() + "' exists; pass --force to overwrite it");
    // run dereferences the format it looks up later without a test, and relies on this check for
    // that.
    if (AudioFiles::formatFor (job.output) == nullptr)
        throw UsageError ("cannot tell the output format from '" + job.output.getFileName().toStdString() + "': use "
                          + AudioFiles::extensionList);
}

namespace
{
/** The input through the processor as it is set, into `sink`. */
Render::Stats renderOnce (VornikAudioProcessor& processor, const Job& job, const Render::Sink& sink,
                          const Render::Progress& progress, Render::Trace& trace)
{
    auto reader = AudioFiles::openForReading (job.input);
    juce::int64 position = 0;
    const auto source = [&reader, &position] (juce::AudioBuffer<float>& buffer, int wanted)
    {
        // The minimum is taken in 64 bits because a file's length may not fit an int; the result
        // is at most wanted, so it does. A 1000-sample file read in blocks of 512 gives 512, then
        // 488, then 0.
        const auto n = (int) std::min<juce::int64> (wanted, reader->lengthInSamples - position);
        if (n <= 0 || ! reader->read (&buffer, 0, n, position, true, true))
            return 0;
        position += n;
        return n;
    };

    Render::Stats stats;
    if (! Render::process (processor, reader->sampleRate, (int) reader->numChannels, job.blockSize, reader->lengthInSamples,
                           source, sink, progress, stats, trace))
        throw ToolOptions::FileError ("writing " + job.output.getFullPathName().toStdString() + " failed (disk full?)");
    return stats;
}

/** The Output setting that lands the loudness measured at Output 0 dB on the target, and what
    stops it short if anything does. */
TargetOutcome outputFor (const Target& target, const Loudness::Measurement& atUnity, const juce::NormalisableRange<float>& range)
{
    TargetOutcome outcome;
    // No gain brings silence to a target, so Output stays at 0 dB and the outcome counts as not
    // reached.
    if (! std::isfinite (atUnity.integratedLufs))
    {
        outcome.limitedBy = "the output is silent";
        return outcome;
    }

    // For a target of -14 LUFS, a measured -17.24 wants 3.24 dB. With a true peak of -6 and a
    // limit of -1 the ceiling is 5, so 3.24 rounds to 3.2 on 0.1 dB steps. With a peak of -3.54
    // the ceiling is 2.54, and the setting becomes 2.5.
    auto wanted = target.lufs - atUnity.integratedLufs;
    const auto ceiling = std::isfinite (atUnity.truePeakDbtp) ? target.truePeakMaxDbtp - atUnity.truePeakDbtp
                                                               : std::numeric_limits<double>::infinity();
    const auto step = (double) range.interval;
    if (ceiling < wanted)
    {
        // On the step at or below the ceiling: a rounded step could cross it.
        wanted = std::floor (ceiling / step + 1.0e-9) * step;
        outcome.limitedBy = "the true-peak ceiling";
    }
    else
    {
        wanted = std::round (wanted / step) * step;
    }
    // Tested before the clamp, which hides the excess. It takes the place of the ceiling as the
    // stated reason.
    if (wanted > range.end || wanted < range.start)
        outcome.limitedBy = "the Output range";
    outcome.outputDb = juce::jlimit ((double) range.start, (double) range.end, wanted);
    return outcome;
}
} // namespace

Result run (VornikAudioProcessor& processor, const Job& job, const std::vector<juce::File>& inputs, const Render::Progress& progress)
{
    checkOutput (job, inputs);
    // Read here for the rate, channels and depth only; renderOnce opens the file again for the
    // audio.
    const auto reader = AudioFiles::openForReading (job.input);
    const auto format = AudioFiles::formatFor (job.output);
    const auto bits = AudioFiles::bitDepthFor (*format, job.bits, (int) reader->bitsPerSample);
    // Made before any rendering, so an output that cannot be written fails before the long passes
    // begin.
    AudioFiles::SafeWriter writer (job.output, reader->sampleRate, (int) reader->numChannels, bits);

    Result result;
    result.bits = bits;
    auto written = progress;
    if (job.target.has_value())
    {
        // The measuring pass, then the written one: half the progress each.
        auto& output = *processor.parameters.getParameter (Parameters::output.id);
        // The parameter takes values from 0 to 1, hence the conversion. Measuring at 0 dB makes
        // the gain still needed the very setting to use.
        output.setValueNotifyingHost (output.convertTo0to1 (0.0f));
        Render::Trace unused;
        // This sink accepts each block and drops it, so the measuring pass writes no audio.
        const auto measured = renderOnce (processor, job, [] (const juce::AudioBuffer<float>&, int) { return true; },
                                          [&progress] (double f) { if (progress) progress (0.5 * f); }, unused);

        auto outcome = outputFor (*job.target, measured.outputLoudness, output.getNormalisableRange());
        output.setValueNotifyingHost (output.convertTo0to1 ((float) outcome.outputDb));
        // Read back from the parameter, so that the outcome states the value it holds rather than
        // the one asked for.
        outcome.outputDb = output.convertFrom0to1 (output.getValue());
        result.target = outcome;
        written = [&progress] (double f) { if (progress) progress (0.5 + 0.5 * f); };
    }

    Render::Trace trace;
    result.stats = renderOnce (processor, job, [&writer] (const juce::AudioBuffer<float>& b, int n) { return writer.write (b, n); },
                               written, trace);

    if (result.target.has_value())
    {
        auto& outcome = *result.target;
        // Measured on the written pass, not predicted. A target of -14 with -14.05 reached leaves
        // 0.05, within the tolerance of 0.1; with -14.3 it leaves 0.3 and counts as missed.
        outcome.missedByLu = std::isfinite (result.stats.outputLoudness.integratedLufs)
                                 ? job.target->lufs - result.stats.outputLoudness.integratedLufs
                                 : std::numeric_limits<double>::infinity();
        // Testing reached first keeps a reason found earlier, such as the ceiling, from being
        // overwritten.
        if (outcome.reached() && std::abs (outcome.missedByLu) > targetToleranceLu)
            outcome.limitedBy = "the measurement after rendering";
    }

    // Drawn before the commit, so that an exception from the plot leaves the output uncommitted.
    if (job.plot != juce::File())
        Plot::write (Plot::draw (trace, job.plotTitle), job.plot);

    writer.commit();
    return result;
}
} // namespace FileRender
