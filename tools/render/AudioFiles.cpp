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
    if (! (reader->sampleRate > 0.0))
        throw FileError (file.getFileName().toStdString() + " has no valid sample rate");
    return reader;
}

int bitDepthFor (juce::AudioFormat& format, int requestedBits, int sourceBits)
{
    const auto possible = format.getPossibleBitDepths();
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
    if (std::filesystem::equivalent (pa, pb, error))
        return true;
    return std::filesystem::weakly_canonical (pa, error) == std::filesystem::weakly_canonical (pb, error);
}

//==============================================================================
SafeWriter::SafeWriter (const juce::File& destination, double sampleRate, int numChannels, int bits)
    : target (destination),
      temp (destination.getSiblingFile ("." + destination.getFileName() + ".partial-"
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())))
{
    using ToolOptions::FileError;
    auto format = formatFor (destination);
    if (format == nullptr)
        throw ToolOptions::UsageError ("cannot tell the output format from '" + destination.getFileName().toStdString()
                                       + "': use " + extensionList);
    if (! format->getPossibleBitDepths().contains (bits))
        throw ToolOptions::UsageError ("--bits " + std::to_string (bits) + " is not possible for this output format");

    auto fileStream = std::make_unique<juce::FileOutputStream> (temp);
    if (! fileStream->openedOk())
        throw FileError ("cannot write to " + destination.getParentDirectory().getFullPathName().toStdString() + ": "
                         + fileStream->getStatus().getErrorMessage().toStdString());

    // Lossy Ogg Vorbis at its highest quality; the other formats have none to choose.
    const auto quality = juce::jmax (0, format->getQualityOptions().size() - 1);
    writer.reset (format->createWriterFor (fileStream.get(), sampleRate, (unsigned int) numChannels, bits, {}, quality));
    if (writer == nullptr)
    {
        fileStream.reset();
        temp.deleteFile();
        throw FileError ("cannot create a " + std::to_string (bits) + "-bit " + format->getFormatName().toStdString()
                         + " writer for " + std::to_string (numChannels) + " channels at " + std::to_string (sampleRate) + " Hz");
    }
    stream = fileStream.release(); // the writer owns it now
}

SafeWriter::~SafeWriter()
{
    writer.reset();
    if (! committed)
        temp.deleteFile();
}

bool SafeWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

void SafeWriter::commit()
{
    // Closing the writer finishes the header; the stream's status then tells whether every byte
    // reached the disk.
    const auto ok = stream->getStatus().wasOk();
    writer.reset();
    if (! ok || temp.getSize() == 0)
        throw ToolOptions::FileError ("writing " + target.getFullPathName().toStdString() + " failed (disk full?)");
    if (! temp.moveFileTo (target))
        throw ToolOptions::FileError ("cannot move the finished file into place at " + target.getFullPathName().toStdString());
    committed = true;
}
} // namespace AudioFiles
