#include "FileRender.h"

#include "AudioFiles.h"
#include "Plot.h"
#include "ToolOptions.h"

namespace FileRender
{
void checkOutput (const Job& job, const std::vector<juce::File>& inputs)
{
    using ToolOptions::UsageError;
    for (const auto& input : inputs)
    {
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
    if (AudioFiles::formatFor (job.output) == nullptr)
        throw UsageError ("cannot tell the output format from '" + job.output.getFileName().toStdString() + "': use "
                          + AudioFiles::extensionList);
}

Render::Stats run (VornikAudioProcessor& processor, const Job& job, const std::vector<juce::File>& inputs,
                   const Render::Progress& progress)
{
    checkOutput (job, inputs);
    auto reader = AudioFiles::openForReading (job.input);
    const auto format = AudioFiles::formatFor (job.output);
    const auto bits = AudioFiles::bitDepthFor (*format, job.bits, (int) reader->bitsPerSample);

    AudioFiles::SafeWriter writer (job.output, reader->sampleRate, (int) reader->numChannels, bits);
    juce::int64 position = 0;
    const auto source = [&reader, &position] (juce::AudioBuffer<float>& buffer, int wanted)
    {
        const auto n = (int) std::min<juce::int64> (wanted, reader->lengthInSamples - position);
        if (n <= 0 || ! reader->read (&buffer, 0, n, position, true, true))
            return 0;
        position += n;
        return n;
    };

    Render::Stats stats;
    Render::Trace trace;
    const auto ok = Render::process (processor, reader->sampleRate, (int) reader->numChannels, job.blockSize,
                                     reader->lengthInSamples, source,
                                     [&writer] (const juce::AudioBuffer<float>& b, int n) { return writer.write (b, n); },
                                     progress, stats, trace);
    if (! ok)
        throw ToolOptions::FileError ("writing " + job.output.getFullPathName().toStdString() + " failed (disk full?)");

    if (job.plot != juce::File())
        Plot::write (Plot::draw (trace, job.plotTitle), job.plot);

    writer.commit();
    return stats;
}
} // namespace FileRender
