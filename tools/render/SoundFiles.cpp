/*
 * Decodes audio into floats and encodes floats into audio files through libsndfile's virtual I/O,
 * so the bytes pass through callbacks and not through files the library opens itself. On input,
 * openFile or fromMemory gives a ByteSource, a Reader takes it over, and read is called until it
 * gives 0; only then does the Ending say whether the input was damaged, chained or shorter than
 * declared. On output, outputFormatFor and bitDepthFor settle what to write, a Writer encodes into
 * a replacing file, and commit closes the encoder before the result is moved into place. Problems
 * with a file are thrown as FileError, impossible requests as UsageError.
 */
#include "SoundFiles.h"

#include "ToolOptions.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace SoundFiles
{
using ToolOptions::FileError;
using ToolOptions::UsageError;

namespace
{
// clang-format off
const OutputFormat outputFormats[] {
    { "wav", "WAV", SF_FORMAT_WAV, 0, { 8, 16, 24, 32 }, {} },
    { "aif", "AIFF", SF_FORMAT_AIFF, 0, { 8, 16, 24, 32 }, {} },
    { "aiff", "AIFF", SF_FORMAT_AIFF, 0, { 8, 16, 24, 32 }, {} },
    { "flac", "FLAC", SF_FORMAT_FLAC, 0, { 16, 24 }, {} },
    { "ogg", "Ogg Vorbis", SF_FORMAT_OGG, SF_FORMAT_VORBIS, {}, {} },
    { "opus", "Opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, {}, { 8000, 12000, 16000, 24000, 48000 } },
    { "mp3", "MP3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, {}, { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 } },
};
// clang-format on

/** WAV headers count bytes in 32 bits: past this an output must be RF64. A margin covers the
    header and an estimate of the length that falls short. */
constexpr juce::int64 wavLimitBytes = 0xFFFFFFFFLL - (64LL << 20);

std::string systemError (int error)
{
    return std::strerror (error);
}

//==============================================================================
class FileSource final : public ByteSource
{
public:
    // Takes ownership of the descriptor, which the destructor closes.
    explicit FileSource (int descriptor)
        : fd (descriptor)
    {}
    ~FileSource() override { ::close (fd); }

    // Asks the system at each call and gives -1 on failure; callers such as oggTail and
    // Reader::progress compare against a minimum, so -1 counts there as no usable length.
    juce::int64 length() override
    {
        struct stat info = {};
        return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
    }
    juce::int64 seek (juce::int64 offset, int whence) override
    {
        return (juce::int64)::lseek (fd, (off_t) offset, whence);
    }
    juce::int64 tell() override { return (juce::int64)::lseek (fd, 0, SEEK_CUR); }
    // One system read may return less than was asked for, so this loops until the request is
    // filled. It gives a short count only at the end of the file or when a read fails, and 0 when
    // nothing was left.
    juce::int64 read (void* data, juce::int64 numBytes) override
    {
        juce::int64 done = 0;
        while (done < numBytes)
        {
            const auto got = ::read (fd, static_cast<char*> (data) + done, (size_t) (numBytes - done));
            // A signal that interrupts the call is not an end of file: the same range is asked for
            // again. Without this a file could seem to end early.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

private:
    const int fd;
};

// Borrows the bytes without copying or freeing them. The position stays between 0 and size, which
// is what keeps read inside the block.
class MemorySource final : public ByteSource
{
public:
    MemorySource (const void* d, size_t s)
        : data (static_cast<const char*> (d)),
          size ((juce::int64) s)
    {}

    juce::int64 length() override { return size; }
    juce::int64 seek (juce::int64 offset, int whence) override
    {
        // A refused seek leaves the position as it was. With 100 bytes and the position at 40, an
        // offset of -50 from SEEK_CUR is below -40 and gives -1, while a seek to 100 itself is
        // allowed and the next read gives 0.
        const auto base = whence == SEEK_CUR ? position : whence == SEEK_END ? size : 0;
        if (offset < -base || base + offset > size)
            return -1;
        return position = base + offset;
    }
    juce::int64 tell() override { return position; }
    juce::int64 read (void* to, juce::int64 numBytes) override
    {
        // With 100 bytes and the position at 90, a request for 16 gives 10. A negative request
        // becomes 0 first, because std::clamp needs an upper bound that is not below the lower
        // one.
        const auto n = std::clamp<juce::int64> (size - position, 0, std::max<juce::int64> (numBytes, 0));
        std::memcpy (to, data + position, (size_t) n);
        position += n;
        return n;
    }

private:
    const char* data;
    juce::int64 size, position = 0;
};

//==============================================================================
// libsndfile's virtual I/O over a ByteSource.
sf_count_t sourceLength (void* user)
{
    // The user pointer was handed to the library as a ByteSource*, so it must be cast back to
    // exactly that type: passing a derived class's pointer through void* would not be equivalent.
    return static_cast<ByteSource*> (user)->length();
}
sf_count_t sourceSeek (sf_count_t offset, int whence, void* user)
{
    return static_cast<ByteSource*> (user)->seek (offset, whence);
}
sf_count_t sourceRead (void* data, sf_count_t count, void* user)
{
    return static_cast<ByteSource*> (user)->read (data, count);
}
sf_count_t sourceTell (void* user)
{
    return static_cast<ByteSource*> (user)->tell();
}
// Fills the write slot of the callback table for a handle opened with SFM_READ; it accepts no
// bytes.
sf_count_t noWrite (const void*, sf_count_t, void*)
{
    return 0;
}

/** The container the first bytes name (with its article: "a WAV", "an AIFF"), whether or not the
    library decodes what is inside. */
std::string containerOf (ByteSource& source)
{
    // The magics compared below lie within the first 12 bytes, hence the minimum; a shorter source
    // has no named container. This moves the source's position, so the caller must rewind before
    // decoding.
    unsigned char head[16] {};
    if (source.seek (0, SEEK_SET) != 0 || source.read (head, sizeof (head)) < 12)
        return {};
    const auto is = [&head] (int at, const char* magic) {
        return std::memcmp (head + at, magic, std::strlen (magic)) == 0;
    };
    if (is (0, "RIFF") || is (0, "RIFX"))
        return is (8, "WAVE") ? "a WAV" : "a RIFF";
    if (is (0, "RF64") || is (0, "BW64"))
        return "an RF64";
    if (is (0, "riff"))
        return "a W64";
    if (is (0, "FORM"))
        return is (8, "AIFF") || is (8, "AIFC") ? "an AIFF" : "an IFF";
    if (is (0, "caff"))
        return "a CAF";
    if (is (0, "fLaC"))
        return "a FLAC";
    if (is (0, "OggS"))
        return "an Ogg";
    // An MP3 without an ID3 tag starts directly with a frame, whose first eleven bits are set:
    // 0xFF, then a byte such as 0xFB, where 0xFB & 0xE0 is 0xE0.
    if (is (0, "ID3") || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return "an MP3";
    if (is (0, ".snd"))
        return "an AU";
    return {};
}

/** "WAVE_FORMAT_MPEGLAYER3 (0x55)", "format 0x161", "PCM at 33 bits": the encoding that libsndfile's
    record of the header names, for a file it does not decode. */
std::string encodingFromLog (const std::string& log)
{
    // Works on the text of the library's log, whose line "Format : 0x55 => WAVE_FORMAT_MPEGLAYER3"
    // gives the number as the first group and the name as the second. The "Encoding" line is tried
    // only when there is no such line. The patterns are static so that they are compiled once.
    std::smatch match;
    std::string encoding, bits;
    static const std::regex tag (R"(Format\s*:\s*(0x[0-9A-Fa-f]+)\s*=>\s*([^\n]+))");
    static const std::regex aifc (R"(Encoding\s*:\s*([^\n]+))");
    static const std::regex width (R"((?:Bit Width|Sample Size)\s*:\s*(\d+))");
    if (std::regex_search (log, match, tag))
        encoding = match[2].str() == "Unknown format" ? "format " + match[1].str()
                                                      : match[2].str() + " (" + match[1].str() + ")";
    else if (std::regex_search (log, match, aifc))
        encoding = match[1].str() == "NONE" ? "PCM" : match[1].str();
    if (std::regex_search (log, match, width))
        bits = match[1].str();
    // A bit width alone names no encoding, so it is dropped; the Reader then words its message
    // without one.
    if (encoding.empty())
        return {};
    return bits.empty() ? encoding : encoding + " at " + bits + " bits";
}

/** The frame count a header states where the library took what the file holds instead: its
    record gives the sound data's size as the header states it ("data : 4000 (should be 2000)" in
    a WAV, "data : 4000" in a W64, "SSND : ..." in an AIFF), or says that the frame count of an
    AIFF's COMM chunk disagrees with its sound data. */
std::optional<juce::int64> declaredInLog (const std::string& log, int container, int channels)
{
    // Two sources may state a count, and the larger one wins. No value means that the log states
    // no usable length.
    std::smatch match;
    std::optional<juce::int64> declared;
    static const std::regex comm (R"(Frame count read from 'COMM' chunk \((\d+)\) not equal)");
    if (std::regex_search (log, match, comm))
        declared = std::stoll (match[1].str());

    // Anchored to the start of a line, so that the word "data" further along another line is not
    // taken for the chunk.
    static const std::regex data (R"((?:^|\n)\s*(data|SSND)\s*:\s*(\d+))");
    static const std::regex align (R"(Block Align\s*:\s*(\d+))");
    static const std::regex sampleSize (R"(Sample Size\s*:\s*(\d+))");
    if (std::regex_search (log, match, data))
    {
        const auto bytes = std::stoll (match[2].str());
        const auto aiff = match[1].str() == "SSND";
        // All ones, or nothing, is how a writer that streams says it does not know the length.
        if (bytes == 0 || bytes == 0xFFFFFFFFLL)
            return declared;
        std::smatch frameSize;
        // In a WAV or W64 the block align is the frame's size: "data : 4000" with a block align of
        // 4 is 1000 frames. An AIFF states only the sample size, rounded up to whole bytes: stereo
        // at 24 bits is 2 * ((24 + 7) / 8) = 6 bytes, so an SSND of 6008 is (6008 - 8) / 6 = 1000
        // frames.
        juce::int64 bytesPerFrame = 0;
        if (! aiff && std::regex_search (log, frameSize, align))
            bytesPerFrame = std::stoll (frameSize[1].str());
        else if (aiff && std::regex_search (log, frameSize, sampleSize))
            bytesPerFrame = channels * ((std::stoll (frameSize[1].str()) + 7) / 8);
        // What the size counts besides the samples: an AIFF's offset and block size, a W64's
        // chunk header.
        const auto overhead = aiff ? 8 : container == SF_FORMAT_W64 ? 24 : 0;
        // Stays 0 when the log names no frame size; the test also keeps the division from dividing
        // by zero. The division drops an incomplete last frame.
        if (bytesPerFrame > 0)
            declared = std::max (declared.value_or (0), (bytes - overhead) / bytesPerFrame);
    }
    return declared;
}

/** The bit depth of a subtype, for choosing the output's: what its samples hold. */
int bitsOf (int subtype)
{
    // The result is only a hint for bitDepthFor, which picks the nearest depth the output can
    // write: 20-bit ALAC counts as 24 so that nothing is lost, and the 64 of a double file leads
    // to 32 for a WAV.
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_ALAC_20: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 16; // 16-bit PCM, and what decodes from a lossy or compressed encoding
    }
}

// The format word packs container and encoding together, so each part is masked out and looked up
// on its own. These queries need no open file, hence the null handle. A part the library cannot
// name is left out.
std::string describe (int format)
{
    SF_FORMAT_INFO major { format & SF_FORMAT_TYPEMASK, nullptr, nullptr };
    SF_FORMAT_INFO sub { format & SF_FORMAT_SUBMASK, nullptr, nullptr };
    std::string text;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &major, sizeof (major)) == 0 && major.name != nullptr)
        text = major.name;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof (sub)) == 0 && sub.name != nullptr)
        text += (text.empty() ? "" : ", ") + std::string (sub.name);
    return text;
}

/** What the last Ogg page says: whether it ends the stream, and whether it belongs to the stream
    the file starts with (a chain of streams ends with another). */
struct OggTail
{
    // The defaults describe a stream that was cut: oggTail returns them unchanged when no page
    // reaches the end of the file, and Reader::read reports that as damage.
    bool endOfStream = false;
    bool sameStream = true;
};

// Finds the last page by searching backwards from the end of the file. An empty result means that
// the question could not be answered (too short, or a seek or read failed), and the Reader then
// draws no conclusion. It moves the source's position, so it must run only after decoding has
// finished.
std::optional<OggTail> oggTail (ByteSource& source)
{
    constexpr int headerSize = 27; // "OggS", version, type, granule (8), serial (4), sequence, CRC, segments
    unsigned char first[headerSize] {};
    const auto size = source.length();
    if (size < headerSize || source.seek (0, SEEK_SET) != 0 || source.read (first, headerSize) != headerSize)
        return {};

    // 128 KiB is enough to hold a whole last page: the largest Ogg page is 27 + 255 + 255 * 255 =
    // 65307 bytes.
    std::vector<unsigned char> tail ((size_t) std::min<juce::int64> (size, 1 << 17));
    if (source.seek (size - (juce::int64) tail.size(), SEEK_SET) < 0
        || source.read (tail.data(), (juce::int64) tail.size()) != (juce::int64) tail.size())
        return {};
    // Starts at the last place where a full header still fits; the size check above keeps that
    // from being negative.
    for (auto at = (juce::int64) tail.size() - headerSize; at >= 0; --at)
    {
        const auto* page = tail.data() + at;
        // "OggS" can also occur by chance inside compressed audio, so the version byte must be 0
        // and the page's length must fit as well.
        if (std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
            continue;
        // The page must reach exactly to the end of the file to be the last one.
        const auto segments = page[26];
        // The segment table must lie inside the buffer before its entries are added up, or the
        // loop below would read past the end.
        if (at + headerSize + segments > (juce::int64) tail.size())
            continue;
        // The table's entries are the sizes of the body's segments. Two entries of 255 and 10 make
        // a page of 27 + 2 + 265 = 294 bytes, which is the last one only if it starts 294 bytes
        // before the end.
        juce::int64 body = 0;
        for (int s = 0; s < segments; ++s)
            body += page[headerSize + s];
        if (at + headerSize + segments + body != (juce::int64) tail.size())
            continue;
        // Bit 0x04 of the type byte marks a stream's last page. Bytes 14 to 17 are the serial
        // number, compared with that of the file's first page to tell a chained stream from the
        // first one.
        return OggTail { (page[5] & 0x04) != 0, std::memcmp (page + 14, first + 14, 4) == 0 };
    }
    return OggTail {}; // no page ends the file: it was cut inside one
}
} // namespace

//==============================================================================
const OutputFormat* outputFormatFor (const juce::String& extension)
{
    // Accepts "wav", ".wav" and ".WAV" alike. The pointer returned leads into the constant table,
    // so callers may keep it and must not free it.
    const auto wanted = extension.trimCharactersAtStart (".").toLowerCase();
    for (const auto& format : outputFormats)
        if (wanted == format.extension)
            return &format;
    return nullptr;
}

const OutputFormat* outputFormatFor (const juce::File& file)
{
    return outputFormatFor (file.getFileExtension());
}

std::string outputExtensions()
{
    std::string text;
    const auto count = std::size (outputFormats);
    for (size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string (outputFormats[i].extension);
    return text;
}

// A requestedBits of 0 means that no depth was asked for.
int bitDepthFor (const OutputFormat& format, int requestedBits, int sourceBits)
{
    // Must come first: the lossy formats have an empty list of depths, and front() below needs at
    // least one entry.
    if (format.lossy())
    {
        if (requestedBits != 0)
            throw UsageError (std::string ("--bits does not apply to ") + format.name
                              + ", which has no bit depth; drop it");
        return 0;
    }
    const auto& possible = format.bits;
    if (requestedBits != 0)
    {
        if (std::find (possible.begin(), possible.end(), requestedBits) == possible.end())
            throw UsageError ("--bits " + std::to_string (requestedBits) + " is not possible for " + format.name
                              + " (it writes " + std::to_string (possible.front()) + " to "
                              + std::to_string (possible.back()) + " bits)");
        return requestedBits;
    }
    // For FLAC, which has 16 and 24, a 32-bit source gives 24 (8 away against 16) and an 8-bit
    // source gives 16. A source of 20 would be 4 away from both, and the second condition then
    // picks 24.
    auto best = possible.front();
    for (const auto bits : possible)
        if (std::abs (bits - sourceBits) < std::abs (best - sourceBits)
            || (std::abs (bits - sourceBits) == std::abs (best - sourceBits) && bits > best))
            best = bits;
    return best;
}

bool clipsAtFullScale (const OutputFormat& format, int bits) noexcept
{
    // 32 stands for float here because subtypeFor writes that depth as SF_FORMAT_FLOAT; the two
    // must change together.
    return ! format.lossy() && bits != 32;
}

std::string fileKey (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info = {};
    // stat follows symbolic links, so a link and its target share a key, as do two hard links to
    // one file.
    if (::stat (path.c_str(), &info) == 0)
        return std::to_string (info.st_dev) + ":" + std::to_string (info.st_ino);
    // Reached for a file that cannot be looked up, such as an output not yet written: the part of
    // the path that exists is resolved and the rest only normalised. The error_code overload
    // reports failure without throwing.
    std::error_code error;
    return std::filesystem::weakly_canonical (path, error).string();
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // Equal paths settle it without asking the file system.
    return a == b || fileKey (a) == fileKey (b);
}

std::unique_ptr<ByteSource> openFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError ("cannot read " + path + ": " + systemError (errno));
    // Owns the descriptor from here on, so the throws below close it too.
    auto source = std::make_unique<FileSource> (fd);
    struct stat info = {};
    // Examines the open descriptor and not the path, so the checks apply to the very file that
    // will be read. Opening a folder read-only can succeed, which is why it is ruled out here.
    if (::fstat (fd, &info) != 0)
        throw FileError ("cannot read " + path + ": " + systemError (errno));
    if (S_ISDIR (info.st_mode))
        throw FileError ("cannot read " + path + ": " + systemError (EISDIR) + " (give the audio files in it)");
    // Decoding needs a length and free seeking, which a pipe or a device does not offer.
    if (! S_ISREG (info.st_mode))
        throw FileError ("cannot read " + path + ": not a regular file");
    return source;
}

std::unique_ptr<ByteSource> fromMemory (const void* data, size_t size)
{
    return std::make_unique<MemorySource> (data, size);
}

//==============================================================================
bool Ending::complete() const noexcept
{
    // Only a shortfall counts against the file: 900 frames decoded of 1000 declared is incomplete,
    // 1200 of 1000 is not. Samples read as silence also make it incomplete.
    return damage.empty() && chained.empty() && nonFiniteSamples == 0
           && ! (declaredFrames.has_value() && *declaredFrames > decodedFrames);
}

// Gives the first cause that applies, so a file damaged after 900 of 1000 frames reports the
// damage and not the shortfall. The conditions are those of complete(), which keeps the note empty
// exactly when that is true; a new cause belongs in both.
std::string Ending::note() const
{
    const auto frames = std::to_string (decodedFrames);
    if (! damage.empty())
        return "the file is damaged after " + frames + " frames (" + damage + "); the output holds those " + frames;
    if (! chained.empty())
        return "the file chains further Ogg streams after the first; only the first (" + frames + " frames) was read";
    if (declaredFrames.has_value() && *declaredFrames > decodedFrames)
        return "the file ends after " + frames + " of the " + std::to_string (*declaredFrames)
               + " frames its header declares";
    if (nonFiniteSamples > 0)
        return "the file holds " + std::to_string (nonFiniteSamples)
               + " samples that are not numbers (NaN or infinity); they were read as silence";
    return {};
}

// The handle reads through the Reader's ByteSource. The Reader declares source before library, so
// the library is destroyed first and sf_close still finds its source alive; keep that order.
struct Reader::Library
{
    SF_VIRTUAL_IO io { sourceLength, sourceSeek, sourceRead, noWrite, sourceTell };
    SF_INFO info {};
    SNDFILE* file = nullptr;

    ~Library()
    {
        // Null when opening failed, and sf_close must not be given that.
        if (file != nullptr)
            sf_close (file);
    }
};

Reader::Reader (std::unique_ptr<ByteSource> bytes, const std::string& name)
    : source (std::move (bytes)),
      library (std::make_unique<Library>()),
      fileName (name)
{
    // Looked up before opening, so that a failure can be explained by container even when the
    // library rejects the file.
    const auto containerName = containerOf (*source);
    // containerOf has read the first bytes; the library must start at the beginning.
    source->seek (0, SEEK_SET);
    library->file = sf_open_virtual (&library->io, SFM_READ, &library->info, source.get());
    char log[16384] {};
    if (library->file == nullptr)
    {
        // There is no handle after a failed open, so reason and log are fetched with a null one,
        // which refers to the last failed open. The reason is copied before the next call into the
        // library.
        const std::string reason = sf_strerror (nullptr);
        sf_command (nullptr, SFC_GET_LOG_INFO, log, sizeof (log));
        const auto prefix = "cannot read " + fileName + ": ";
        if (containerName.empty())
            throw FileError (prefix
                             + "not an audio file (libsndfile, which reads WAV, AIFF, FLAC, Ogg, MP3, CAF and more, "
                               "does not recognise it)");
        const auto encoding = encodingFromLog (log);
        // The library's wording is what separates an encoding it lacks from a broken file. Wording
        // that matches none of these falls through to the general message below, which quotes the
        // reason.
        const auto unsupported = reason.find ("unimplemented") != std::string::npos
                                 || reason.find ("unknown format") != std::string::npos
                                 || reason.find ("not supported") != std::string::npos;
        if (unsupported && ! encoding.empty())
            throw FileError (prefix + containerName + " file in an encoding Vornik cannot decode (" + encoding + ")");
        throw FileError (prefix + containerName + " file that is damaged or that Vornik cannot decode ("
                         + (encoding.empty() ? "" : encoding + "; ") + "libsndfile: " + reason + ")");
    }

    const auto& info = library->info;
    container = info.format & SF_FORMAT_TYPEMASK;
    channels = info.channels;
    rate = (double) info.samplerate;
    bits = bitsOf (info.format & SF_FORMAT_SUBMASK);
    formatText = describe (info.format);
    if (channels < 1 || channels > 2)
        throw FileError (fileName + " has " + std::to_string (channels)
                         + " channels; Vornik processes mono or stereo files only");
    if (! (rate > 0.0))
        throw FileError (fileName + " has no valid sample rate");

    // A length the library knows: from the header, or (for PCM) what the file holds of it.
    if (info.frames > 0 && info.frames != SF_COUNT_MAX)
        declared = info.frames;
    // Fetched again, now from the open handle: the library may have corrected the length silently,
    // and the log still holds what the header said.
    sf_command (library->file, SFC_GET_LOG_INFO, log, sizeof (log));
    // Keeps the larger count. If a header declares 4000 bytes at 4 bytes a frame and the library
    // finds only 500 frames, declared becomes 1000, and the Ending can later say that 500 of 1000
    // were read.
    if (const auto stated = declaredInLog (log, container, channels);
        stated.has_value() && *stated > declared.value_or (0))
        declared = stated;
}

Reader::~Reader() = default;

// The buffer must have at least as many channels as the file and room for `wanted` samples in
// each. Call it until it returns 0: that call fills in the rest of the Ending, and later ones
// return 0 without touching the library.
int Reader::read (juce::AudioBuffer<float>& buffer, int wanted)
{
    if (finished || wanted <= 0)
        return 0;
    interleaved.resize ((size_t) (wanted * channels));
    // Counts frames, not samples, so the result may be compared with `wanted` directly.
    const auto got = (int) sf_readf_float (library->file, interleaved.data(), wanted);
    for (int c = 0; c < channels; ++c)
    {
        auto* to = buffer.getWritePointer (c);
        for (int i = 0; i < got; ++i)
        {
            // Samples lie frame by frame: in a stereo file, frame 3 of channel 1 is at 3 * 2 + 1 =
            // 7.
            const auto x = interleaved[(size_t) (i * channels + c)];
            const auto finite = std::isfinite (x);
            // Counts samples, not frames: a stereo frame with NaN in both channels adds 2.
            end.nonFiniteSamples += finite ? 0 : 1;
            to[i] = finite ? x : 0.0f;
        }
    }
    end.decodedFrames += std::max (got, 0);
    if (got > 0)
        return got;

    // A short read does not end decoding; only one that yields nothing does. Until then
    // declaredFrames, damage and chained stay empty, so ending() is not meaningful earlier.
    finished = true;
    // The MP3 rule below may replace this with the decoded count: 985 frames of 1000 declared pass
    // the limit of 980 and count as complete, while 970 stay a shortfall.
    end.declaredFrames = declared;
    // The prefix keeps damage from being empty whatever the error's text, and complete() relies on
    // that.
    if (sf_error (library->file) != SF_ERR_NO_ERROR)
        end.damage =
            "libsndfile: "
            + juce::String (sf_strerror (library->file)).fromFirstOccurrenceOf ("Error : ", false, false).toStdString();

    // An MP3's length is often the decoder's estimate from the file's size: a shortfall within a
    // few per cent is the estimate's, not damage.
    if (container == SF_FORMAT_MPEG && declared.has_value() && (double) end.decodedFrames >= 0.98 * (double) *declared)
        end.declaredFrames = end.decodedFrames;

    // Looked at only when the library reported no error, so its own reason is not overwritten.
    if (container == SF_FORMAT_OGG && end.damage.empty())
        if (const auto tail = oggTail (*source))
        {
            // Tested before the end flag: the last page of a chain may properly end its own
            // stream, yet the audio after the first stream was not read.
            if (! tail->sameStream)
                end.chained = "further streams";
            else if (! tail->endOfStream)
                end.damage = "the Ogg stream has no last page: the file was cut short";
        }
    return 0;
}

double Reader::progress() const
{
    // The count may pass the declared one when the header states too little, hence the limit of 1.
    if (declared.has_value() && *declared > 0)
        return std::min (1.0, (double) end.decodedFrames / (double) *declared);
    // Without a declared length, the position in the source stands in for progress. An empty or
    // unmeasurable source gives 0.
    const auto length = source->length();
    return length > 0 ? std::clamp ((double) source->tell() / (double) length, 0.0, 1.0) : 0.0;
}

//==============================================================================
namespace
{
sf_count_t fileLength (void* user)
{
    return static_cast<CheckedFile*> (user)->length();
}
sf_count_t fileSeek (sf_count_t offset, int whence, void* user)
{
    auto& file = *static_cast<CheckedFile*> (user);
    // The file's seek takes a position from the start, so the library's three kinds of offset are
    // converted first: at position 100, -20 from SEEK_CUR becomes 80.
    const auto base = whence == SEEK_CUR ? file.position() : whence == SEEK_END ? file.length() : 0;
    return file.seek (base + offset) ? file.position() : -1;
}
sf_count_t fileRead (void* data, sf_count_t count, void* user)
{
    return static_cast<CheckedFile*> (user)->read (data, count);
}
sf_count_t fileWrite (const void* data, sf_count_t count, void* user)
{
    // The file's write only tells success from failure, so the library is told that either the
    // full count or nothing was written.
    return static_cast<CheckedFile*> (user)->write (data, (size_t) count) ? count : 0;
}
sf_count_t fileTell (void* user)
{
    return static_cast<CheckedFile*> (user)->position();
}

int subtypeFor (const OutputFormat& format, int bits)
{
    if (format.lossy())
        return format.lossyEncoding;
    switch (bits)
    {
        // WAV stores 8-bit samples unsigned, while AIFF stores them signed.
        case 8: return format.container == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16: return SF_FORMAT_PCM_16;
        case 24: return SF_FORMAT_PCM_24;
        // Takes the 32 of the format table, which means float here and not 32-bit integers.
        default: return SF_FORMAT_FLOAT;
    }
}
} // namespace

// The Writer declares file before library, so the handle closes while the file its callbacks write
// to still exists. That matters when a Writer is dropped without commit: sf_close may still write
// then.
struct Writer::Library
{
    SF_VIRTUAL_IO io { fileLength, fileSeek, fileRead, fileWrite, fileTell };
    SF_INFO info {};
    SNDFILE* file = nullptr;

    ~Library()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

// `bits` is expected as bitDepthFor gives it, 0 for a lossy format. The request is checked in full
// before the library is asked to write, so a refusal arrives as a UsageError that names the limit.
Writer::Writer (const juce::File& destination, const OutputFormat& format, double sampleRate, int numChannels, int bits,
                std::optional<juce::int64> expectedFrames)
    : file (destination),
      library (std::make_unique<Library>()),
      channels (numChannels)
{
    // The library takes whole rates only, and the list of allowed rates is compared with the
    // rounded value.
    const auto rate = (int) std::lround (sampleRate);
    if (! format.rates.empty() && std::find (format.rates.begin(), format.rates.end(), rate) == format.rates.end())
    {
        std::string rates;
        for (size_t i = 0; i < format.rates.size(); ++i)
            rates += (i == 0 ? "" : i + 1 == format.rates.size() ? " or " : ", ") + std::to_string (format.rates[i]);
        throw UsageError (std::string (format.name) + " stores audio at " + rates + " Hz, not " + std::to_string (rate)
                          + " Hz; write another format");
    }

    auto container = format.container;
    const auto bytesPerFrame = (juce::int64) numChannels * std::max (1, bits / 8);
    // An unknown length also starts as RF64, since the choice cannot be made later. Stereo at 24
    // bits takes 6 bytes a frame, so the limit of 4227858431 bytes is passed from 704643072 frames
    // on.
    if (container == SF_FORMAT_WAV && (! expectedFrames.has_value() || *expectedFrames * bytesPerFrame > wavLimitBytes))
        container = SF_FORMAT_RF64; // becomes a plain WAV at the end if it turns out small enough

    auto& info = library->info;
    info.samplerate = rate;
    info.channels = numChannels;
    info.format = container | subtypeFor (format, bits);
    // Asked beforehand, so that a combination the format cannot hold is told apart from a file
    // that cannot be written.
    if (sf_format_check (&info) == 0)
        throw UsageError (std::string (format.name) + " cannot store " + std::to_string (numChannels) + " channels at "
                          + std::to_string (rate) + " Hz"
                          + (bits != 0 ? " in " + std::to_string (bits) + " bits" : ""));

    library->file = sf_open_virtual (&library->io, SFM_WRITE, &info, &file.file());
    if (library->file == nullptr)
        throw FileError ("cannot write " + destination.getFullPathName().toStdString() + ": " + sf_strerror (nullptr));

    // Has to be set before any audio is written, as do the encoder settings below.
    if (container == SF_FORMAT_RF64)
        sf_command (library->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Integer samples beyond full scale are held at it, never wrapped around (the library's
    // default); the renderer has counted them by then.
    sf_command (library->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format.lossy())
    {
        // The highest quality each encoder offers.
        double quality = 1.0, level = 0.0;
        // The two settings run in opposite directions: for quality 1.0 is the best, while for the
        // compression level 0.0 compresses least and so keeps the most.
        if (format.lossyEncoding == SF_FORMAT_VORBIS)
            sf_command (library->file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof (quality));
        else
            sf_command (library->file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }
}

Writer::~Writer() = default;

// Returns false when the library took fewer frames than it was given, and leaves it to the caller
// to stop. The buffer must hold the number of channels the Writer was made with.
bool Writer::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (numSamples <= 0)
        return true;
    interleaved.resize ((size_t) (numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const auto* from = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) (i * channels + c)] = from[i];
    }
    return sf_writef_float (library->file, interleaved.data(), numSamples) == numSamples;
}

void Writer::commit()
{
    // Closing writes the encoder's last audio and the header; only then can the file tell
    // whether every byte made it.
    const auto closed = sf_close (library->file);
    // Cleared before the check below can throw, or the Library's destructor would close the handle
    // a second time. After this the Writer can take no more audio.
    library->file = nullptr;
    // The handle is gone, so the message is looked up by the error number sf_close returned.
    if (closed != 0)
        throw FileError ("writing " + file.destination().getFullPathName().toStdString()
                         + " failed: " + sf_error_number (closed));
    // Reached only after a clean close, so a failed encode never replaces the destination.
    file.commit();
}
} // namespace SoundFiles
