/*
 * Chooses audio formats by file extension, opens inputs for decoding, settles an output's bit
 * depth and writes that output through a replacing file. A caller takes the format from formatFor,
 * passes it to bitDepthFor and hands the depth to a SafeWriter, whose constructor checks format
 * and depth again before it opens anything. Blocks then go through write, and commit must come
 * last. A request that cannot be met throws UsageError; a file that cannot be read or written
 * throws FileError.
 */
#include "AudioFiles.h"

#include "ToolOptions.h"

#include <filesystem>

namespace AudioFiles
{
const char* const extensionList = "wav, aif, aiff, flac or ogg";

std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    if (file.hasFileExtension ("ogg"))
        return std::make_unique<juce::OggVorbisAudioFormat>();
    // An unknown extension gives null rather than an exception, so a caller must test the result
    // before using it.
    return {};
}

std::unique_ptr<juce::AudioFormatReader> openForReading (const juce::File& file)
{
    using ToolOptions::FileError;
    if (! file.existsAsFile())
        throw FileError ("cannot read " + file.getFullPathName().toStdString() + ": no such file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw FileError ("cannot read " + file.getFullPathName().toStdString()
                         + ": not a WAV, AIFF, FLAC or Ogg Vorbis file we can decode");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw FileError (file.getFileName().toStdString() + " has " + std::to_string (reader->numChannels)
                         + " channels; Vornik processes mono or stereo files only");
    // Put as a negation so that a NaN rate is refused along with zero and negative ones: every
    // comparison with NaN is false.
    if (! (reader->sampleRate > 0.0))
        throw FileError (file.getFileName().toStdString() + " has no valid sample rate");
    return reader;
}

int bitDepthFor (juce::AudioFormat& format, int requestedBits, int sourceBits)
{
    const auto possible = format.getPossibleBitDepths();
    // Zero stands for no request. An explicit depth is met exactly or refused, never replaced by a
    // near one.
    if (requestedBits != 0)
    {
        if (! possible.contains (requestedBits))
            throw ToolOptions::UsageError ("--bits " + std::to_string (requestedBits) + " is not possible for "
                                           + format.getFormatName().toStdString());
        return requestedBits;
    }
    if (possible.contains (sourceBits))
        return sourceBits;

    // The nearest depth the format writes, the deeper one on a tie.
    auto best = possible.isEmpty() ? sourceBits : possible[0];
    // For a 32-bit source and depths 16 and 24, best starts at 16 (16 away) and moves to 24 (8
    // away). For a 20-bit source both are 4 away and 24 wins. An empty list skips the loop and
    // returns the source's depth.
    for (const auto bits : possible)
        if (std::abs (bits - sourceBits) < std::abs (best - sourceBits)
            || (std::abs (bits - sourceBits) == std::abs (best - sourceBits) && bits > best))
            best = bits;
    return best;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code error;
    const std::filesystem::path pa (a.getFullPathName().toStdString()), pb (b.getFullPathName().toStdString());
    // Finds one existing file behind two paths, such as a link and its target. With the error
    // argument, a path that does not exist gives false here instead of throwing.
    if (std::filesystem::equivalent (pa, pb, error))
        return true;
    // Resolves the part of each path that exists and keeps the rest as text, so new.wav in a
    // folder and new.wav in a link to that folder match before either file is made.
    return std::filesystem::weakly_canonical (pa, error) == std::filesystem::weakly_canonical (pb, error);
}

//==============================================================================
namespace
{
/** The destination, once it is known that its format can be written at that depth. */
const juce::File& writable (const juce::File& destination, int bits)
{
    // Called from SafeWriter's initialiser list, so a refusal is thrown before the replacing file
    // is constructed.
    const auto format = formatFor (destination);
    if (format == nullptr)
        throw ToolOptions::UsageError ("cannot tell the output format from '" + destination.getFileName().toStdString()
                                       + "': use " + extensionList);
    if (! format->getPossibleBitDepths().contains (bits))
        throw ToolOptions::UsageError ("--bits " + std::to_string (bits) + " is not possible for this output format");
    return destination;
}
} // namespace

SafeWriter::SafeWriter (const juce::File& destination, double sampleRate, int numChannels, int bits)
    : file (writable (destination, bits))
{
    const auto format = formatFor (destination);

    // Lossy Ogg Vorbis at its highest quality; the other formats have none to choose.
    const auto quality = juce::jmax (0, format->getQualityOptions().size() - 1);
    // Stays in the smart pointer until a writer exists: when createWriterFor returns null it has
    // not taken the stream, and the throw below still frees it.
    auto stream = file.takeStream();
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, quality));
    if (writer == nullptr)
        throw ToolOptions::FileError ("cannot create a " + std::to_string (bits) + "-bit " + format->getFormatName().toStdString()
                                      + " writer for " + std::to_string (numChannels) + " channels at "
                                      + std::to_string (sampleRate) + " Hz");
    stream.release(); // the writer owns it now
}

// Members are destroyed in reverse order of declaration, so the writer lets go of its stream
// before the replacing file is destroyed. Keep that order in the class.
SafeWriter::~SafeWriter() = default;

bool SafeWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

void SafeWriter::commit()
{
    // Closing the writer writes its last audio and the header, and closes the file: only then
    // can the file tell whether every byte made it.
    writer.reset();
    file.commit();
}
} // namespace AudioFiles
