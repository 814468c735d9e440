// Files from anywhere: damaged and hand-made inputs, every output format, what goes beyond full
// scale, and a run stopped by a signal or by a decoder that crashes or hangs.

#include "RenderTestSupport.h"

#include <cstring>

namespace
{
using namespace rendertest;

//==============================================================================
// Files built byte by byte, as damaged files come.

using Bytes = std::string;

// Low byte first. Only the low 16 bits are kept, so 0x1234 becomes the bytes 34 12. The result is
// a std::string with its own length, so zero bytes inside it survive when these pieces are joined
// with +.
Bytes le16 (unsigned v)
{
    return { (char) (v & 0xff), (char) ((v >> 8) & 0xff) };
}
// Takes 64 bits so that container sizes and long long values pass without a cast, and drops
// whatever is above bit 31.
Bytes le32 (unsigned long long v)
{
    // The low half goes first: 44100 (0xAC44) comes out as 44 AC 00 00.
    return le16 ((unsigned) (v & 0xffff)) + le16 ((unsigned) ((v >> 16) & 0xffff));
}
// High byte first, as AIFF needs: the mirror of le16, so 18 becomes 00 12.
Bytes be16 (unsigned v)
{
    return { (char) ((v >> 8) & 0xff), (char) (v & 0xff) };
}
// The high half goes first here, and anything above bit 31 is dropped as in le32: 18 becomes 00 00
// 00 12.
Bytes be32 (unsigned long long v)
{
    return be16 ((unsigned) ((v >> 16) & 0xffff)) + be16 ((unsigned) (v & 0xffff));
}

/** A RIFF chunk; `declared` is the size its header states (default: the true one). */
Bytes chunk (const char* tag, const Bytes& data, long long declared = -1)
{
    // The tag must have at least four characters, which is why "fmt " carries its space. An
    // odd-sized body gets one zero byte that the stated size leaves out: 5 bytes of data state 5
    // and take up 6. The padding follows the real data, never `declared`, so a false size changes
    // nothing but the header.
    return Bytes (tag, 4) + le32 (declared < 0 ? data.size() : (unsigned long long) declared) + data
           + (data.size() % 2 ? Bytes (1, '\0') : Bytes());
}

// The caller gives `align`, the bytes of one frame over all channels; it isn't worked out from
// `bits`. That lets a test state a pair that disagrees, or put 12 bits in a 16-bit container with
// an align of 4.
Bytes fmt (unsigned tag, unsigned channels, unsigned rate, unsigned bits, unsigned align)
{
    // The bytes per second are an unsigned product that wraps: 2000000000 Hz at 4 bytes a frame is
    // stated as 3705032704. The body is 16 bytes long.
    return chunk ("fmt ",
                  le16 (tag) + le16 (channels) + le32 (rate) + le32 (rate * align) + le16 (align) + le16 (bits));
}

// Writes the chunks in the order given and checks none of them, so a test can put the data before
// its format.
Bytes wav (const Bytes& chunks, long long riffDeclared = -1)
{
    // The RIFF size counts what follows it, hence the 4 for "WAVE". For a 24-byte format chunk and
    // 4008 bytes of data chunk it states 4036.
    return "RIFF" + le32 (riffDeclared < 0 ? chunks.size() + 4 : (unsigned long long) riffDeclared) + "WAVE" + chunks;
}

/** 16-bit stereo PCM: `frames` of a sine. */
Bytes pcm16 (int frames)
{
    // Four bytes a frame, so 1000 frames give 4000 bytes. The cases below cut this string by bytes
    // and count on that.
    Bytes data;
    // A negative sample is sign-extended on its way to unsigned, and le16 keeps the low 16 bits,
    // its two's complement form: -1 becomes FF FF. The peak of 8000 stays well inside a short.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            data += le16 ((unsigned) (short) (8000.0 * std::sin (i * 0.05)));
    return data;
}

/** An AIFF's 80-bit extended sample rate. */
Bytes extended (double rate)
{
    // Expects a rate above zero, since only then does frexp give a mantissa whose top bit is set
    // after scaling.
    int exponent = 0;
    const auto mantissa = std::frexp (rate, &exponent); // rate = mantissa * 2^exponent, mantissa in [0.5, 1)
    // Scaling by 2^64 puts the leading one in bit 63, which this format stores instead of implying
    // it. 44100 is 0.6729 * 2^16, so the bits are 0xAC44 followed by zeros.
    const auto bits = (unsigned long long) std::ldexp (mantissa, 64);
    // The format counts its mantissa from 1 and not from 0.5, so the exponent is one lower than
    // frexp's, then biased by 16383. For 44100 that is 16 - 1 + 16383 = 16398, or 0x400E.
    return be16 ((unsigned) (exponent - 1 + 16383)) + be32 (bits >> 32) + be32 (bits & 0xffffffffULL);
}

// `frames` and `bits` go into the header alone. The sound is 1000 frames of 16-bit stereo whatever
// they say, so other values make a header at odds with its data. `extra` lands between the COMM
// and SSND chunks, where a reader meets it before the samples.
Bytes aiff (unsigned long long frames, unsigned bits, const Bytes& extra = {})
{
    Bytes samples;
    for (int i = 0; i < 1000; ++i)
        for (int c = 0; c < 2; ++c)
            samples += be16 ((unsigned) (short) (8000.0 * std::sin (i * 0.05)));
    // 18 is the size of the body: 2 bytes of channels, 4 of frame count, 2 of bits and 10 of
    // sample rate.
    const auto comm = Bytes ("COMM") + be32 (18) + be16 (2) + be32 (frames) + be16 (bits) + extended (44100.0);
    // The 8 extra bytes are the offset and block size, both zero, that stand before the samples
    // inside the chunk.
    const auto ssnd = Bytes ("SSND") + be32 (samples.size() + 8) + be32 (0) + be32 (0) + samples;
    // "AIFF" is part of the body here, so the FORM size below needs no 4 added, unlike the RIFF
    // size in wav(). The parts are joined without padding, so `extra` must have an even length.
    const auto body = "AIFF" + comm + extra + ssnd;
    return "FORM" + be32 (body.size()) + body;
}

// Passes the length along with the data, so the zero bytes that fill these headers don't end the
// write.
void writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
}

Bytes readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // Built from pointer and length, since a string made from the pointer alone would end at the
    // first zero byte.
    return Bytes (static_cast<const char*> (block.getData()), block.getSize());
}

/** Ogg's page checksum (CRC-32, polynomial 0x04c11db7, no reflection), so an edited page still
    reads as whole. */
unsigned oggCrc (const char* data, size_t size)
{
    // Starts at zero and has no final inversion, unlike the CRC-32 of zip files. The caller must
    // have cleared the page's own checksum field first.
    unsigned crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // Each byte enters at the top of the register and is shifted out bit by bit, highest
        // first. A single byte 01 moves up for seven steps, and the eighth pushes it out and
        // leaves 0x04c11db7.
        crc ^= (unsigned) (unsigned char) data[i] << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/** Sets the granule position (the length, on the last page) of every page that has one, and
    fixes the checksums. */
Bytes withOggLength (Bytes ogg, unsigned long long frames)
{
    // Walks page by page over its own copy of the file. It needs 27 bytes for a page's fixed
    // header and stops at the first place without the "OggS" marker. The pages themselves must be
    // whole: it is given the file as libsndfile wrote it, never the cut one.
    for (size_t at = 0; at + 27 <= ogg.size() && ogg.compare (at, 4, "OggS") == 0;)
    {
        // Byte 26 holds the number of segments, and that many length bytes follow the header. The
        // cast keeps a count or length of 128 or more from turning negative where char is signed.
        const auto segments = (size_t) (unsigned char) ogg[at + 26];
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s)
            body += (unsigned char) ogg[at + 27 + s];
        // Header, segment table and body together: three segments of 255, 255 and 10 bytes make a
        // page of 27 + 3 + 520 = 550.
        const auto size = 27 + segments + body;
        // Only a page with the end-of-stream flag gets the new position, as eight bytes with the
        // low one first. The other pages keep theirs, and recomputing their checksums gives the
        // same values again.
        if ((ogg[at + 5] & 0x04) != 0) // the last page
            for (int b = 0; b < 8; ++b)
                ogg[at + 6 + (size_t) b] = (char) ((frames >> (8 * b)) & 0xff);
        // Ogg computes the checksum with its own field set to zero, so this must come before
        // oggCrc, and after the position is written, which the checksum covers.
        std::memset (&ogg[at + 22], 0, 4);
        const auto crc = oggCrc (&ogg[at], size);
        for (int b = 0; b < 4; ++b)
            ogg[at + 22 + (size_t) b] = (char) ((crc >> (8 * b)) & 0xff);
        // The next page starts right after this one's body.
        at += size;
    }
    return ogg;
}

/** A FLAC whose STREAMINFO states another length (36 bits, after the 4-byte marker, the block
    header and 13.5 bytes of the block). */
Bytes withFlacLength (Bytes flac, unsigned long long frames)
{
    // Fixed offset 21, which holds when the file begins with its marker and STREAMINFO is the
    // first block.
    constexpr size_t at = 4 + 4 + 13; // the byte whose low nibble holds the count's top four bits
    // The high nibble belongs to the bits per sample and must stay as it is, or the file would
    // claim another depth as well as another length.
    flac[at] = (char) (((unsigned char) flac[at] & 0xf0) | ((frames >> 32) & 0x0f));
    // The other 32 bits follow with the high byte first. For 0x100000064 the nibble above is 1 and
    // these bytes are 00 00 00 64.
    for (int b = 0; b < 4; ++b)
        flac[at + 1 + (size_t) b] = (char) ((frames >> (8 * (3 - b))) & 0xff);
    return flac;
}

// One row of the table below: an input file and what rendering it must lead to.
struct Damaged
{
    // Shown in the trace of a failing check, so a failure names its row.
    const char* name;
    const char* file; // its name in the folder
    // 1 for an input that is refused. An input that is only shorter than its header says still
    // gives 0 unless --strict is given.
    int exitCode;
    // Matched as a part of the text. With exit code 0, an empty message also means that the report
    // must call the decoding complete.
    const char* message; // in the output (a refusal's cause, or the note on a short file)
    // -1 where the count isn't fixed in advance; the file and the report must then still agree
    // with each other. Rows that are refused hold 0, which isn't read.
    long long frames;    // rendered, when it succeeds
};

// Each damaged or hand-made input gives a clear error, or exactly the audio that is there with a
// word when that is less than the header declares: never a crash, a hang, garbage, padding to a
// length that is not there, or a temporary file left behind.
TEST (RenderFiles, damagedAndHandMadeInputsGiveAClearErrorOrExactlyWhatIsThere)
{
    TempDir tmp;
    // 4000 bytes: 1000 frames of 16-bit stereo. Each case that states another frame size must
    // adapt the amount, as the 64-bit and three-channel ones do.
    const auto sines = pcm16 (1000);
    const auto fmt16 = fmt (1, 2, 44100, 16, 4);
    // A chunk that declares 4294967280 bytes, 16 short of 4 GiB, while only 16 follow. A reader
    // that believes the size would allocate or skip far past the end.
    const auto huge = [] (const char* tag) { return Bytes (tag, 4) + le32 (0xfffffff0u) + Bytes (16, '\0'); };
    writeBytes (tmp["ok.wav"], wav (fmt16 + chunk ("data", sines)));
    // All ones in both sizes is what a writer leaves when it can't go back to fill them in, such
    // as into a pipe. The samples are all there, so no note is expected.
    writeBytes (tmp["streamed.wav"], wav (fmt16 + chunk ("data", sines, 0xffffffff), 0xffffffff));
    // 2000 of the 4000 declared bytes: 500 frames of 1000.
    writeBytes (tmp["truncated.wav"], wav (fmt16 + chunk ("data", sines.substr (0, 2000), (long long) sines.size())));
    writeBytes (tmp["empty-chunk-first.wav"], wav (fmt16 + chunk ("JUNK", "") + chunk ("data", sines)));
    writeBytes (tmp["data-first.wav"], wav (chunk ("data", sines) + fmt16));
    // "cue " needs its space as a tag but is trimmed for the file's name, which gives
    // huge-cue.wav.
    for (const auto* tag : { "bext", "cue ", "smpl", "inst" })
        writeBytes (tmp[(juce::String ("huge-") + juce::String (tag).trim() + ".wav").toRawUTF8()],
                    wav (fmt16 + huge (tag) + chunk ("data", sines)));
    writeBytes (tmp["12-bit.wav"], wav (fmt (1, 2, 44100, 12, 4) + chunk ("data", sines)));
    writeBytes (tmp["33-bit.wav"], wav (fmt (1, 2, 44100, 33, 10) + chunk ("data", sines)));
    // Four copies, because a frame is 16 bytes here: 16000 / 16 is again 1000 frames.
    writeBytes (tmp["64-bit-int.wav"], wav (fmt (1, 2, 44100, 64, 16) + chunk ("data", sines + sines + sines + sines)));
    // Format tag 3 is IEEE float, which has no 16-bit form in WAV, so the header contradicts
    // itself.
    writeBytes (tmp["float-says-16.wav"], wav (fmt (3, 2, 44100, 16, 4) + chunk ("data", sines)));
    writeBytes (tmp["no-rate.wav"], wav (fmt (1, 2, 0, 16, 4) + chunk ("data", sines)));
    writeBytes (tmp["500-hz.wav"], wav (fmt (1, 2, 500, 16, 4) + chunk ("data", sines)));
    // Still fits a signed 32-bit integer, so the limit on rates has to refuse it, not an overflow.
    writeBytes (tmp["2-ghz.wav"], wav (fmt (1, 2, 2000000000, 16, 4) + chunk ("data", sines)));
    writeBytes (tmp["0-bit.aiff"], aiff (1000, 0));
    writeBytes (tmp["7-bit.aiff"], aiff (1000, 7));
    // Read as a signed 32-bit number this count is -5. The expected message gives it unsigned, as
    // 4294967291.
    writeBytes (tmp["negative-count.aiff"], aiff (0xfffffffbULL, 16));
    writeBytes (tmp["huge-INST.aiff"], aiff (1000, 16, Bytes ("INST") + be32 (0xfffffff0u) + Bytes (20, '\0')));
    // 3996 bytes are 666 whole frames of 6 bytes, which the full 4000 would not divide into. The
    // channel count is then the only thing to object to.
    writeBytes (tmp["three.wav"], wav (fmt (1, 3, 44100, 16, 6) + chunk ("data", sines.substr (0, 3996))));
    tmp["text.wav"].replaceWithText ("words, not sound");

    // Made by libsndfile, then damaged.
    const auto music = noiseBuffer (2, 44100, 7, 0.5f);
    writeSound (tmp["stereo.ogg"], music, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    writeSound (tmp["mono.ogg"], noiseBuffer (1, 22050, 8, 0.5f), 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // Ogg allows whole streams one after another. The second differs in channels and length, so
    // running the two together would show in the frame count.
    writeBytes (tmp["chained.ogg"], readBytes (tmp["stereo.ogg"]) + readBytes (tmp["mono.ogg"]));
    const auto ogg = readBytes (tmp["stereo.ogg"]);
    // The cut is made by bytes and heeds no page, so how many frames survive depends on the
    // encoder, and the row says -1.
    writeBytes (tmp["cut.ogg"], ogg.substr (0, ogg.size() * 3 / 4));
    writeBytes (tmp["ogg-says-2^32-1.ogg"], withOggLength (ogg, 0xffffffffULL));
    writeSound (tmp["music.flac"], music, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto flac = readBytes (tmp["music.flac"]);
    writeBytes (tmp["flac-says-2^32-1.flac"], withFlacLength (flac, 0xffffffffULL));
    // Needs the 33rd bit of the count: a reader that kept only 32 bits would take the length for
    // 100 frames.
    writeBytes (tmp["flac-says-2^32+100.flac"], withFlacLength (flac, 0x100000064ULL));
    auto badCrc = flac;
    // Flips one bit halfway through the file, among the audio frames, so that a frame no longer
    // matches its checksum while the header stays intact.
    badCrc[flac.size() / 2] ^= 0x10;
    writeBytes (tmp["bad-crc.flac"], badCrc);
    writeSound (tmp["double.wav"], music, 44100, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    auto notNumbers = music;
    // One bad sample in each channel, which makes the 2 that the expected message counts. They
    // have to be written as float, as integer samples can't hold them.
    notNumbers.setSample (0, 100, std::nanf (""));
    notNumbers.setSample (1, 200, INFINITY);
    writeSound (tmp["not-numbers.wav"], notNumbers, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeSound (tmp["ulaw.wav"], music, 44100, SF_FORMAT_WAV | SF_FORMAT_ULAW);
    writeSound (tmp["music.w64"], music, 44100, SF_FORMAT_W64 | SF_FORMAT_PCM_24);
    writeSound (tmp["music.caf"], music, 44100, SF_FORMAT_CAF | SF_FORMAT_PCM_16);

    // The messages quote the renderer's own wording, with figures from the files built above, so
    // changing either means changing the row.
    const Damaged cases[] {
        { "a well-made WAV", "ok.wav", 0, "", 1000 },
        { "a WAV streamed with its sizes all ones", "streamed.wav", 0, "", 1000 },
        { "a WAV cut short", "truncated.wav", 0, "the file ends after 500 of the 1000 frames its header declares",
          500 },
        { "an empty chunk before the data", "empty-chunk-first.wav", 0, "", 1000 },
        { "the data before its format", "data-first.wav", 1, "data-first.wav: a WAV file that is damaged", 0 },
        { "a bext chunk of 4 GiB", "huge-bext.wav", 1, "a WAV file that is damaged", 0 },
        { "a cue chunk of 4 GiB", "huge-cue.wav", 1, "a WAV file that is damaged", 0 },
        { "a smpl chunk of 4 GiB", "huge-smpl.wav", 1, "a WAV file that is damaged", 0 },
        { "an inst chunk of 4 GiB", "huge-inst.wav", 1, "a WAV file that is damaged", 0 },
        { "12 bits in 16", "12-bit.wav", 0, "", 1000 },
        { "33 bits", "33-bit.wav", 1,
          "a WAV file in an encoding Vornik cannot decode (WAVE_FORMAT_PCM (0x1) at 33 bits)", 0 },
        { "64-bit integers", "64-bit-int.wav", 1,
          "in an encoding Vornik cannot decode (WAVE_FORMAT_PCM (0x1) at 64 bits)", 0 },
        { "float samples said to be 16 bits", "float-says-16.wav", 1,
          "(WAVE_FORMAT_IEEE_FLOAT (0x3) at 16 bits; libsndfile:", 0 },
        { "no sample rate", "no-rate.wav", 1, "no-rate.wav: a WAV file that is damaged", 0 },
        { "a rate below what Vornik processes", "500-hz.wav", 1,
          "is at 500 Hz; Vornik processes audio at 1000 to 768000 Hz", 0 },
        { "a rate above it", "2-ghz.wav", 1, "is at 2000000000 Hz; Vornik processes audio at 1000 to 768000 Hz", 0 },
        { "an AIFF of 0 bits", "0-bit.aiff", 1, "an AIFF file in an encoding Vornik cannot decode (PCM at 0 bits)", 0 },
        { "an AIFF of 7 bits", "7-bit.aiff", 1, "an AIFF file in an encoding Vornik cannot decode (PCM at 7 bits)", 0 },
        { "an AIFF's count past its samples", "negative-count.aiff", 0,
          "ends after 1000 of the 4294967291 frames its header declares", 1000 },
        { "an AIFF INST chunk of 4 GiB", "huge-INST.aiff", 1, "an AIFF file that is damaged", 0 },
        { "three channels", "three.wav", 1, "has 3 channels; Vornik processes mono or stereo files only", 0 },
        { "not audio at all", "text.wav", 1, "text.wav: not an audio file", 0 },
        { "two chained Ogg streams, stereo then mono", "chained.ogg", 0,
          "chains further Ogg streams after the first; only the first (44100 frames)", 44100 },
        { "an Ogg cut short", "cut.ogg", 0, "the file is damaged after", -1 },
        { "an Ogg saying 2^32 - 1 frames", "ogg-says-2^32-1.ogg", 0, "of the 4294967295 frames its header declares",
          -1 },
        { "a FLAC saying 2^32 - 1 frames", "flac-says-2^32-1.flac", 0, "ends after 44100 of the 4294967295 frames",
          44100 },
        { "a FLAC saying 2^32 + 100 frames", "flac-says-2^32+100.flac", 0, "ends after 44100 of the 4294967396 frames",
          44100 },
        { "a FLAC frame with a bad checksum", "bad-crc.flac", 0, "the file is damaged after", -1 },
        { "64-bit float", "double.wav", 0, "", 44100 },
        { "float samples that are not numbers", "not-numbers.wav", 0,
          "holds 2 samples that are not numbers (NaN or infinity)", 44100 },
        { "u-law", "ulaw.wav", 0, "", 44100 },
        { "W64", "music.w64", 0, "", 44100 },
        { "CAF", "music.caf", 0, "", 44100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = tmp["out.wav"];
        // The cases share one output name. Without this, a file left by the case before would fail
        // the check that a refused input writes nothing.
        out.deleteFile();
        const auto r = runRender (
            { tmp.path (c.file), out.getFullPathName(), "--bits", "32", "--report", tmp.path ("r.json"), "--force" });
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (contains (r.output, c.message)) << r.output;
        EXPECT_EQ (tmp.partialFiles(), 0);
        const auto report = readReport (tmp["r.json"]);
        // An assertion and not an expectation: the lines below index the first entry. It ends the
        // whole test, so the later rows don't run.
        ASSERT_EQ (report["files"].size(), 1);
        if (c.exitCode != 0)
        {
            // A refusal must leave no output, and must give the same cause in the report as on the
            // console.
            EXPECT_FALSE (out.exists());
            EXPECT_TRUE (report["files"][0]["message"].toString().contains (c.message))
                << report["files"][0]["message"].toString();
            continue;
        }
        const auto written = readSound (out);
        const auto& decoding = report["files"][0]["decoding"];
        // For the -1 rows only the check below applies: the report states as many frames as the
        // file holds.
        if (c.frames >= 0)
        {
            EXPECT_EQ (written.audio.getNumSamples(), c.frames);
        }
        EXPECT_EQ ((long long) (juce::int64) decoding["frames"], written.audio.getNumSamples());
        // Ties the two together: a row with a message must be reported as incomplete, and a row
        // without one as complete.
        EXPECT_EQ ((bool) decoding["complete"], *c.message == '\0');
        if (*c.message != '\0')
        {
            EXPECT_TRUE (decoding["note"].toString().contains (c.message)) << decoding["note"].toString();
            // Short of its header's word is short of what was asked.
            const auto strict =
                runRender ({ tmp.path (c.file), out.getFullPathName(), "--strict", "--force", "--quiet" });
            EXPECT_EQ (strict.exitCode, 1) << strict.output;
            EXPECT_TRUE (contains (strict.output, "--strict was given")) << strict.output;
            // --strict changes the exit code but doesn't take the rendered file away.
            EXPECT_TRUE (out.existsAsFile());
        }
    }
}

// What is decoded is what the processor gets: the samples of a file whose header claims more
// are its own, unpadded, and through the compressor exactly as the processor computes them.
TEST (RenderFiles, aShortFileRendersTheSamplesItHolds)
{
    TempDir tmp;
    const auto sines = pcm16 (1000);
    // 2400 bytes are 600 frames, while the header still declares all 1000.
    writeBytes (tmp["truncated.wav"],
                wav (fmt (1, 2, 44100, 16, 4) + chunk ("data", sines.substr (0, 2400), (long long) sines.size())));
    const auto r =
        runRender ({ tmp.path ("truncated.wav"), tmp.path ("out.wav"), "--bits", "32", "--input", "12", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    juce::AudioBuffer<float> held (2, 600);
    // Must repeat the formula of pcm16, including the cut to a whole number by the cast to short,
    // then scale as 16-bit samples are read. Otherwise the exact comparison below fails.
    for (int i = 0; i < 600; ++i)
        for (int c = 0; c < 2; ++c)
            held.setSample (c, i, (float) (short) (8000.0 * std::sin (i * 0.05)) / 32768.0f);
    // The same rate and the same input gain as the command line above; a difference in either
    // would change the samples.
    const auto expected = processed (held, 44100.0, { { "input", 12.0f } });
    const auto out = readAudio (tmp["out.wav"]);
    ASSERT_EQ (out.audio.getNumSamples(), 600);
    // Equal to the last bit, which is possible because the output is 32-bit float and nothing is
    // rounded on writing.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ (out.audio.getSample (c, i), expected.getSample (c, i)) << i;
}

//==============================================================================
// Every format out, at every depth it writes.

struct OutputCase
{
    // The extension chooses the container, as no other argument names it.
    const char* file;
    const char* bits; // "" for the input's
    int format;       // what libsndfile reads back
    // A negative value marks a lossy format, for which length and loudness are compared instead of
    // samples.
    float tolerance;  // against the processor's floats: 0 exact, else a step of the depth (or lossy)
};

TEST (RenderFiles, everyOutputFormatHoldsTheProcessorsOutput)
{
    TempDir tmp;
    const auto input = noiseBuffer (2, 48000, 61, 0.3f);
    writeSound (tmp["in.wav"], input, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The ratio is 1 here but 8 on the command line below. Both have to mean the same setting, or
    // even the formats with zero tolerance would differ.
    const auto expected = processed (input, 48000.0, { { "input", 9.0f }, { "ratio", 1.0f } });

    // The tolerances are one step of each depth: 2^-23 for 24 bits and 2^-15 for 16. With no depth
    // given the float input stays float in WAV and AIFF, while FLAC, which is read back as
    // integers, gets 24 bits.
    const OutputCase cases[] {
        { "float.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f },
        { "24.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0f / 8388608.0f },
        { "16.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32768.0f },
        { "float.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0f },
        { "24.aif", "24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0f / 8388608.0f },
        { "16.aiff", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.0f / 32768.0f },
        { "nearest.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0f / 8388608.0f },
        { "16.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0f / 32768.0f },
        { "lossy.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1.0f },
        { "lossy.opus", "", SF_FORMAT_OGG | SF_FORMAT_OPUS, -1.0f },
        { "lossy.mp3", "", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, -1.0f },
    };
    // Measures the first channel only, in decibels.
    const auto rms = [] (const juce::AudioBuffer<float>& b) {
        return juce::Decibels::gainToDecibels (b.getRMSLevel (0, 0, b.getNumSamples()));
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        juce::StringArray args { tmp.path ("in.wav"), tmp.path (c.file), "--input", "9", "--ratio", "8", "--quiet" };
        // Left out for rows without a depth, so that the renderer's own choice is what gets
        // tested.
        if (*c.bits != '\0')
            args.addArray ({ "--bits", c.bits });
        const auto r = runRender (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto out = readSound (tmp[c.file]);
        EXPECT_EQ (out.format, c.format);
        EXPECT_EQ (out.rate, 48000);
        ASSERT_EQ (out.audio.getNumChannels(), 2);
        // Coded audio can't match sample by sample. The length may differ by 1200 frames, 25 ms at
        // this rate.
        if (c.tolerance < 0.0f)
        {
            // Lossy: the same length (the encoders' delay taken off on decoding) and loudness.
            EXPECT_NEAR (out.audio.getNumSamples(), 48000, 1200);
            EXPECT_NEAR (rms (out.audio), rms (expected), 1.0f); // Opus keeps nothing above 20 kHz of the noise
            continue;
        }
        // Must hold before the loop, which indexes both buffers up to 48000.
        ASSERT_EQ (out.audio.getNumSamples(), 48000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                ASSERT_LE (std::abs (out.audio.getSample (ch, i) - expected.getSample (ch, i)), c.tolerance) << i;
    }
}

//==============================================================================
// Beyond full scale.

TEST (RenderFiles, clippingIsMeasuredAsWrittenSaidAndUnderStrictAFailure)
{
    TempDir tmp;
    writeWav (tmp["sine.wav"], sine (-1.0, 2.0), 48000.0, 24);
    // Has no output file yet: each run below inserts its own at index 1, right after the input.
    const auto common =
        juce::StringArray { tmp.path ("sine.wav"), "--output", "20", "--force", "--report", tmp.path ("r.json") };

    // Into 24 bits: cut at full scale, counted, and the peak as written.
    auto args = common;
    args.insert (1, tmp.path ("clipped.wav"));
    const auto r = runRender (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (contains (r.output, "clipped:   ")) << r.output;
    EXPECT_TRUE (contains (r.output, "dBFS before the 24-bit file: lower Output by ")) << r.output;
    EXPECT_TRUE (contains (r.output, "or write 32-bit float with --bits 32")) << r.output;
    const auto written = readSound (tmp["clipped.wav"]);
    // Counts the samples in the written file that stand at full scale. The threshold is the
    // largest positive 24-bit value, 8388607 / 8388608; negative ones reach -1.
    int atFullScale = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < written.audio.getNumSamples(); ++i)
            atFullScale += std::abs (written.audio.getSample (c, i)) >= 1.0f - 1.0f / 8388608.0f ? 1 : 0;
    auto report = readReport (tmp["r.json"]);
    const auto& file = report["files"][0];
    EXPECT_TRUE ((bool) file["fullScale"]["clipped"]);
    EXPECT_GT ((int) file["fullScale"]["samplesOver"], 1000);
    // The two counts may differ by 16, since a sample that lands on full scale without passing it
    // looks the same in the file as a clipped one.
    EXPECT_NEAR ((int) file["fullScale"]["samplesOver"], atFullScale, 2 * 8);
    // The peak before clipping is above full scale, while the measured output below describes the
    // file as written and can't be.
    EXPECT_GT ((double) file["fullScale"]["unclippedPeakDbfs"], 0.5);
    EXPECT_LE ((double) file["measurements"]["output"]["samplePeakDbfs"], 0.0);
    EXPECT_EQ (checkReport (tmp["r.json"]).exitCode, 0);

    // The hint holds: lowering Output by what it says leaves nothing to clip.
    const auto hint = juce::String (r.output)
                          .fromFirstOccurrenceOf ("lower Output by ", false, false)
                          .upToFirstOccurrenceOf (" dB", false, false);
    // If the hint reads 3.4, this run uses 16.6. If the wording weren't found, the hint would
    // count as 0 and Output would stay at 20, so the next check would fail on the clipping.
    const auto lowered = juce::String (20.0 - hint.getDoubleValue(), 1);
    const auto fixed = runRender ({ tmp.path ("sine.wav"), tmp.path ("fixed.wav"), "--output", lowered, "--force" });
    EXPECT_EQ (fixed.exitCode, 0) << fixed.output;
    EXPECT_FALSE (contains (fixed.output, "clipped:")) << fixed.output;

    // Reuses the arguments of the first run, so the strict run writes to clipped.wav again.
    args.add ("--strict");
    const auto strict = runRender (args);
    EXPECT_EQ (strict.exitCode, 1) << strict.output;
    EXPECT_TRUE (contains (strict.output, "samples were clipped, and --strict was given")) << strict.output;
    EXPECT_TRUE (tmp["clipped.wav"].existsAsFile());

    // Into float: the overs are kept, in one line.
    args = common;
    args.insert (1, tmp.path ("float.wav"));
    args.addArray ({ "--bits", "32" });
    const auto kept = runRender (args);
    ASSERT_EQ (kept.exitCode, 0) << kept.output;
    EXPECT_TRUE (contains (kept.output, "overs:     ")) << kept.output;
    EXPECT_TRUE (contains (kept.output, "kept in the 32-bit float file")) << kept.output;
    EXPECT_FALSE (contains (kept.output, "clipped:")) << kept.output;
    // 96000 frames are the two seconds of the sine at 48 kHz. A magnitude of 1.5 is about 3.5 dB
    // over full scale, in line with the report's 3 dB below.
    EXPECT_GT (readSound (tmp["float.wav"]).audio.getMagnitude (0, 0, 96000), 1.5f);
    report = readReport (tmp["r.json"]);
    EXPECT_FALSE ((bool) report["files"][0]["fullScale"]["clipped"]);
    EXPECT_GT ((double) report["files"][0]["measurements"]["output"]["samplePeakDbfs"], 3.0);
}

// A target never buys its loudness with clipping: for an integer file, Output stops where the
// peak meets full scale, and says what held it back.
TEST (RenderFiles, aLoudnessTargetNeverClipsAnIntegerFile)
{
    TempDir tmp;
    writeWav (tmp["sine.wav"], sine (-12.0, 4.0), 48000.0, 16);
    // A true-peak ceiling of 0 sits at full scale, so the two limits all but coincide.
    const auto r = runRender ({ tmp.path ("sine.wav"), tmp.path ("out.wav"), "--target-lufs", "-2", "--true-peak-max",
                                "0", "--report", tmp.path ("r.json") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto report = readReport (tmp["r.json"]);
    const auto& file = report["files"][0];
    EXPECT_EQ ((int) file["fullScale"]["samplesOver"], 0) << r.output;
    EXPECT_FALSE ((bool) file["target"]["reached"]);
    const auto limit = file["target"]["limitedBy"].toString();
    // Either limit may be the one that stops the gain, so the test accepts both names.
    EXPECT_TRUE (limit == "full-scale" || limit == "true-peak-ceiling") << limit;
    EXPECT_TRUE (contains (r.output, "short by ")) << r.output;
}

//==============================================================================
// Stopped mid-run.

/** Waits until the renderer has made its temporary output, then sends it `signal`. */
std::function<void (pid_t)> signalOnceWriting (const TempDir& tmp, int signal)
{
    // Holds `tmp` by reference, so the folder must outlive the returned function. The signal
    // number is copied.
    return [&tmp, signal] (pid_t pid) {
        // The wait ends after 20 seconds even if no temporary file appears, and the signal is sent
        // all the same, so a renderer that never starts writing is still stopped. The steady clock
        // keeps changes of the system time out of it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (tmp.partialFiles() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ::kill (pid, signal);
    };
}

TEST (RenderFiles, aSignalMidRenderLeavesNothingBehind)
{
    TempDir tmp;
    // Thirty seconds of noise, so that the render is still under way when the 5 ms polling sees
    // its temporary file.
    writeSound (tmp["long.wav"], noiseBuffer (2, 48000 * 30, 3, 0.3f), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The expected codes are 128 plus the signal's number, as shells report it: 2 gives 130, 15
    // gives 143 and 1 gives 129.
    for (const auto& [signal, status] :
         { std::pair { SIGINT, 130 }, std::pair { SIGTERM, 143 }, std::pair { SIGHUP, 129 } })
        for (const auto stalled : { false, true })
        {
            SCOPED_TRACE (std::string (::strsignal (signal)) + (stalled ? ", its decoder stuck" : ""));
            Launch launch;
            launch.whileRunning = signalOnceWriting (tmp, signal);
            if (stalled)
            {
                // Another build of the renderer, told through its environment which file to hang
                // on. It shows that a signal also ends a run whose decoder never returns.
                launch.program = VORNIK_RENDER_FAULTS_PATH;
                launch.environment = { { "VORNIK_TEST_FAULT", "hang:long.wav" } };
            }
            const auto r = runWith (
                launch, { tmp.path ("long.wav").toStdString(), tmp.path ("out.flac").toStdString(), "--force" });
            EXPECT_EQ (r.exitCode, status) << r.output;
            // Neither the finished name nor a temporary file may remain. A leftover temporary
            // would also make the next round send its signal too early.
            EXPECT_FALSE (tmp["out.flac"].exists());
            EXPECT_EQ (tmp.partialFiles(), 0);
        }
}

//==============================================================================
// A decoder that crashes or stops making progress fails its file alone.

TEST (RenderFiles, aFileWhoseDecodingCrashesOrHangsFailsAlone)
{
    TempDir tmp;
    for (int i = 0; i < 5; ++i)
        writeWav (tmp[(juce::String ("good-") + juce::String (i) + ".wav").toRawUTF8()],
                  noiseBuffer (2, 24000, (unsigned) i), 48000.0, 16);
    writeWav (tmp["bad.wav"], noiseBuffer (2, 24000, 9), 48000.0, 16);

    for (const auto* fault : { "crash", "hang" })
    {
        SCOPED_TRACE (fault);
        // Clears the first round's files, so that the second can't pass on output it didn't write.
        tmp["out"].deleteRecursively();
        Launch launch;
        launch.program = VORNIK_RENDER_FAULTS_PATH;
        launch.environment = { { "VORNIK_TEST_FAULT", std::string (fault) + ":bad.wav" },
                               { "VORNIK_TEST_STALL_SECONDS", "1" } };
        std::vector<std::string> args;
        // Three good files come before the bad one and two after it, which shows that the run goes
        // on past the failure. The bad file is therefore entry 3 in the report.
        for (int i = 0; i < 3; ++i)
            args.push_back (tmp.path ((juce::String ("good-") + juce::String (i) + ".wav").toRawUTF8()).toStdString());
        args.push_back (tmp.path ("bad.wav").toStdString());
        for (int i = 3; i < 5; ++i)
            args.push_back (tmp.path ((juce::String ("good-") + juce::String (i) + ".wav").toRawUTF8()).toStdString());
        args.insert (args.end(), { "--out-dir", tmp.path ("out").toStdString(), "--report",
                                   tmp.path ("r.json").toStdString(), "--force" });

        const auto r = runWith (launch, args);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        // The fault's first letter picks the wording: "crash" must be reported as crashed, "hang"
        // as having made no progress.
        EXPECT_TRUE (contains (r.output, "failed  bad.wav: rendering it "
                                             + std::string (*fault == 'c' ? "crashed" : "made no progress")))
            << r.output;
        EXPECT_TRUE (contains (r.output, "5 of 6 files done")) << r.output;
        // The good files must be whole, at all 24000 frames, and not merely present.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (readAudio (tmp["out"].getChildFile ("good-" + juce::String (i) + ".wav")).audio.getNumSamples(),
                       24000)
                << i;
        EXPECT_FALSE (tmp["out"].getChildFile ("bad.wav").exists());
        EXPECT_EQ (tmp.partialFiles(), 0);

        const auto report = readReport (tmp["r.json"]);
        ASSERT_EQ (report["files"].size(), 6);
        // The report follows the order of the command line: entry 3 is bad.wav, and entry 4 is
        // good-3.wav, the first file after the failure.
        EXPECT_EQ ((int) report["files"][3]["status"], 1);
        EXPECT_TRUE (report["files"][3]["input"].toString().endsWith ("bad.wav"));
        EXPECT_EQ ((int) report["files"][4]["status"], 0);
        EXPECT_EQ (checkReport (tmp["r.json"]).exitCode, 0);

        // Alone, the same: a message and a report, nothing written.
        const auto single =
            runWith (launch, { tmp.path ("bad.wav").toStdString(), tmp.path ("single.wav").toStdString(), "--report",
                               tmp.path ("one.json").toStdString(), "--force" });
        EXPECT_EQ (single.exitCode, 1) << single.output;
        // With a single input the message starts with the program's name and not with "failed" and
        // the file's.
        EXPECT_TRUE (contains (single.output, "vornik-render: rendering it ")) << single.output;
        EXPECT_FALSE (tmp["single.wav"].exists());
        EXPECT_EQ (tmp.partialFiles(), 0);
        EXPECT_EQ ((int) readReport (tmp["one.json"])["files"][0]["status"], 1);
    }
}
} // namespace
