#pragma once

#include "ReplacingFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

/** The audio files the renderer reads and writes, through libsndfile: it reads every format the
    library decodes (WAV in all its forms, RF64, W64, AIFF and AIFF-C, CAF, FLAC, Ogg Vorbis, Opus,
    MP3, ...) and writes WAV (RF64 when it would pass 4 GiB), AIFF, FLAC, Ogg Vorbis, Opus and MP3.

    A file is read to the decoder's real end, never to the length its header declares: a file
    that ends early or is damaged gives what was decoded, and says so (Reader::ending). */
namespace SoundFiles
{
/** A format the renderer writes, named by the output's extension. */
struct OutputFormat
{
    const char* extension;  // "wav"
    const char* name;       // "WAV", for messages
    int container;          // libsndfile's major format
    int lossyEncoding;      // libsndfile's subtype of a lossy format; 0 for PCM formats
    std::vector<int> bits;  // the depths it writes (32: float); none for a lossy format
    std::vector<int> rates; // the sample rates it stores; empty: any

    bool lossy() const noexcept { return lossyEncoding != 0; }
};

/** The format an output's extension names (case ignored), or nullptr. */
const OutputFormat* outputFormatFor (const juce::String& extension);
const OutputFormat* outputFormatFor (const juce::File&);

/** "wav, aif, aiff, flac, ogg, opus or mp3", for messages. */
std::string outputExtensions();

/** The bit depth to write: the one asked for (UsageError when the format cannot write it), else
    the source's, else the nearest the format writes (the deeper on a tie); 0 for a lossy format,
    which has none (asking for one is a UsageError). */
int bitDepthFor (const OutputFormat&, int requestedBits, int sourceBits);

/** Whether samples beyond full scale are cut when written at this depth: integer PCM cuts them,
    float and the lossy formats (decoded to float) keep them. */
bool clipsAtFullScale (const OutputFormat&, int bits) noexcept;

/** What names a file whatever the path's spelling: its device and inode where it exists, else
    its canonical path. Two paths are one file when their keys are equal. */
std::string fileKey (const juce::File&);

/** Same file, also when one path does not exist yet or the two are spelt differently. */
bool sameFile (const juce::File&, const juce::File&);

//==============================================================================
/** The bytes a reader decodes: a file, or memory (the fuzzer's). */
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual juce::int64 length() = 0;
    virtual juce::int64 seek (juce::int64 offset, int whence) = 0; // the new position, or -1
    virtual juce::int64 read (void* data, juce::int64 numBytes) = 0;
    virtual juce::int64 tell() = 0;
};

/** A file to read; FileError naming the cause in the system's words (no such file, a folder,
    permission denied). */
std::unique_ptr<ByteSource> openFile (const juce::File&);

/** Bytes in memory, which must outlive the source. */
std::unique_ptr<ByteSource> fromMemory (const void* data, size_t size);

/** How the decoding of a file ended. */
struct Ending
{
    juce::int64 decodedFrames = 0;
    std::optional<juce::int64> declaredFrames; // what the header states, where it states a length
    std::string damage;                        // the decoder's reason, when it stopped at damage
    std::string chained;                       // what was left out of a chain of Ogg streams
    juce::int64 nonFiniteSamples = 0;          // NaN or infinite samples of a float file, read as silence

    /** Whether the file gave everything it declares, undamaged. */
    bool complete() const noexcept;

    /** One sentence saying how it ended short, empty when complete. */
    std::string note() const;
};

/** A mono or stereo file, decoded to floats. */
class Reader
{
public:
    /** Throws FileError naming the problem in the user's words: not audio, an encoding of a known
        container that is not decoded (named), damage the library found, more than two channels
        or no valid rate. `name` is the file's name, for messages. */
    Reader (std::unique_ptr<ByteSource>, const std::string& name);
    ~Reader();

    int numChannels() const noexcept { return channels; }
    double sampleRate() const noexcept { return rate; }

    /** The source's depth, for choosing the output's: the integer depth of PCM, 32 for float, 64
        for double, 16 for what decodes from a lossy or compressed encoding. */
    int bitsPerSample() const noexcept { return bits; }

    /** Frames the header states, where it does. */
    std::optional<juce::int64> declaredFrames() const noexcept { return declared; }

    /** "WAV, 24-bit PCM", for messages. */
    const std::string& description() const noexcept { return formatText; }

    /** Up to `wanted` frames into the buffer's first channels; 0 once decoding has ended. A sample
        that is not a number (a float file's NaN or infinity) is read as silence, and counted. */
    int read (juce::AudioBuffer<float>&, int wanted);

    /** How far decoding has come, 0 to 1: by frames where the length is stated, else by bytes. */
    double progress() const;

    /** How decoding ended, once read has given 0. */
    const Ending& ending() const noexcept { return end; }

private:
    struct Library; // libsndfile's handle and callbacks
    std::unique_ptr<ByteSource> source;
    std::unique_ptr<Library> library;
    std::string fileName, formatText;
    int channels = 0, bits = 16;
    double rate = 0.0;
    int container = 0;
    std::optional<juce::int64> declared;
    Ending end;
    bool finished = false;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (Reader)
};

//==============================================================================
/** Writes audio to a temporary file beside the destination and moves it into place only when
    everything succeeded (ReplacingFile), so a failure never leaves a half-written or clobbered
    file behind. */
class Writer
{
public:
    /** `expectedFrames` (where known) decides between WAV and RF64 for a .wav output. Throws
        UsageError for a depth, rate or channel count the format cannot store, FileError when
        the temporary file cannot be made. */
    Writer (const juce::File& destination, const OutputFormat&, double sampleRate, int numChannels, int bits,
            std::optional<juce::int64> expectedFrames);
    ~Writer();

    bool write (const juce::AudioBuffer<float>&, int numSamples);

    /** Finishes the file (the encoder's last audio and the header) and moves it into place;
        FileError if any byte did not make it. */
    void commit();

private:
    struct Library;
    ReplacingFile file;
    std::unique_ptr<Library> library;
    int channels;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (Writer)
};
} // namespace SoundFiles
