#pragma once

#include "ReplacingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

/** The audio files the renderer reads and writes: WAV, AIFF, FLAC and Ogg Vorbis. */
namespace AudioFiles
{
/** "wav, aif, aiff, flac or ogg", for messages. */
extern const char* const extensionList;

/** The format a file's extension names, or nullptr. */
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File&);

/** A reader for a mono or stereo file with a valid rate; FileError naming the problem otherwise. */
std::unique_ptr<juce::AudioFormatReader> openForReading (const juce::File&);

/** The bit depth to write: the one asked for (UsageError when the format cannot write it), else
    the source's, else the nearest the format can write. */
int bitDepthFor (juce::AudioFormat&, int requestedBits, int sourceBits);

/** Same file, also when one path does not exist yet or the two are spelt differently. */
bool sameFile (const juce::File&, const juce::File&);

/** Writes audio to a temporary file beside the destination and moves it into place only when
    everything succeeded (see ReplacingFile), so a failure never leaves a half-written or
    clobbered file behind. */
class SafeWriter
{
public:
    /** Throws UsageError for a format or bit depth that cannot be written, FileError when the
        temporary file cannot be made. */
    SafeWriter (const juce::File& destination, double sampleRate, int numChannels, int bits);
    ~SafeWriter();

    bool write (const juce::AudioBuffer<float>&, int numSamples);

    /** Finishes the file (the writer's last audio and its header) and moves it into place;
        FileError if any byte did not make it. */
    void commit();

private:
    ReplacingFile file;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (SafeWriter)
};
} // namespace AudioFiles
