#pragma once

// What the renderer's tests share: running it as a user does (optionally with a file-size limit,
// an environment, or a signal mid-run), files in a private folder, and audio written and read
// back by libraries other than the renderer's own reading path.

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace rendertest
{
struct Result
{
    int exitCode; // 128 + n when signal n ended it
    std::string output;
};

struct Launch
{
    const char* program = VORNIK_RENDER_PATH;
    std::vector<std::pair<std::string, std::string>> environment;
    rlim_t fileSizeLimit = RLIM_INFINITY; // RLIMIT_FSIZE, SIGXFSZ ignored: a write past it fails as on a full disk
    /** Called with the renderer's pid while it runs; returns once it has done what it does. */
    std::function<void (pid_t)> whileRunning;
    std::vector<std::string> prefix; // a command to run the renderer under (setpriv ...)
};

inline Result runWith (const Launch& launch, const std::vector<std::string>& args)
{
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
        return { -1, "no pipe" };
    const auto child = ::fork();
    if (child == 0)
    {
        ::dup2 (pipeEnds[1], STDOUT_FILENO);
        ::dup2 (pipeEnds[1], STDERR_FILENO);
        ::close (pipeEnds[0]);
        ::close (pipeEnds[1]);
        ::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { launch.fileSizeLimit, launch.fileSizeLimit };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        for (const auto& [name, value] : launch.environment)
            ::setenv (name.c_str(), value.c_str(), 1);
        std::vector<std::string> command (launch.prefix);
        command.push_back (launch.program);
        command.insert (command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : command)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (pipeEnds[1]);
    std::thread watcher;
    if (launch.whileRunning)
        watcher = std::thread ([&] { launch.whileRunning (child); });
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = ::read (pipeEnds[0], chunk, sizeof (chunk))) > 0;)
        output.append (chunk, (size_t) n);
    ::close (pipeEnds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    if (watcher.joinable())
        watcher.join();
    return { WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status), output };
}

inline Launch withFileSizeLimit (rlim_t bytes)
{
    Launch launch;
    launch.fileSizeLimit = bytes;
    return launch;
}

inline Result runRender (const juce::StringArray& args)
{
    std::vector<std::string> list;
    for (const auto& a : args)
        list.push_back (a.toStdString());
    return runWith ({}, list);
}

struct TempDir
{
    juce::File dir = juce::File::createTempFile ("vornik-render-test");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File operator[] (const char* name) const { return dir.getChildFile (name); }
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    /** The renderer's temporary files left anywhere below the folder. */
    int partialFiles() const { return dir.findChildFiles (juce::File::findFiles, true, "*partial*").size(); }
};

/** A WAV written by JUCE's writer, which the renderer no longer uses: an independent one. */
inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

struct Decoded
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int bits = 0;
};

Decoded readAudio (const juce::File&);

/** Any file libsndfile reads (Opus and MP3 among them), with its format. */
struct Sound
{
    juce::AudioBuffer<float> audio;
    int rate = 0;
    int format = 0;
};

inline Sound readSound (const juce::File& file)
{
    Sound s;
    SF_INFO info {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return s;
    std::vector<float> interleaved;
    std::vector<float> chunk (4096 * (size_t) info.channels);
    for (sf_count_t n; (n = sf_readf_float (f, chunk.data(), 4096)) > 0;)
        interleaved.insert (interleaved.end(), chunk.begin(), chunk.begin() + n * info.channels);
    sf_close (f);
    const auto frames = (int) (interleaved.size() / (size_t) info.channels);
    s.audio.setSize (info.channels, frames);
    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < frames; ++i)
            s.audio.setSample (c, i, interleaved[(size_t) (i * info.channels + c)]);
    s.rate = info.samplerate;
    s.format = info.format;
    return s;
}

/** A WAV or AIFF file read back by JUCE's readers (independent of the renderer's), any other
    format by libsndfile; with its depth (32 for float, 0 for a lossy format). */
inline Decoded readAudio (const juce::File& file)
{
    Decoded d;
    if (file.hasFileExtension ("wav;aif;aiff"))
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return d;
        d.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&d.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        d.rate = reader->sampleRate;
        d.bits = (int) reader->bitsPerSample;
        return d;
    }
    auto sound = readSound (file);
    d.audio = std::move (sound.audio);
    d.rate = sound.rate;
    switch (sound.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_16: d.bits = 16; break;
        case SF_FORMAT_PCM_24: d.bits = 24; break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: d.bits = 32; break;
        default: d.bits = 0; break;
    }
    return d;
}

/** Writes a file of any format libsndfile writes (format: major | subtype). */
inline void writeSound (const juce::File& file, const juce::AudioBuffer<float>& audio, int rate, int format)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = audio.getNumChannels();
    info.format = format;
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
    const auto major = format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG)
    {
        double quality = 1.0; // a lossy format at its best: what a user would give the renderer
        sf_command (f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof (quality));
    }
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * audio.getNumChannels()));
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            interleaved[(size_t) (i * audio.getNumChannels() + c)] = audio.getSample (c, i);
    EXPECT_EQ (sf_writef_float (f, interleaved.data(), audio.getNumSamples()), audio.getNumSamples());
    sf_close (f);
}

inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed, float amplitude = 0.7f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto n = test::noise (samples, amplitude, seed + (unsigned) ch);
        b.copyFrom (ch, 0, n.data(), samples);
    }
    return b;
}

/** Stereo 1 kHz sine at `dbfs`, the same in both channels. */
inline juce::AudioBuffer<float> sine (double dbfs, double seconds, double rate = 48000.0)
{
    const auto n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    const auto amplitude = (float) std::pow (10.0, dbfs / 20.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i,
                         amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    return b;
}

/** The processor's own output for `input` at these settings (by identifier), in blocks. */
inline juce::AudioBuffer<float> processed (const juce::AudioBuffer<float>& input, double rate,
                                           std::initializer_list<std::pair<const char*, float>> settings,
                                           int block = 512)
{
    auto p = test::makeProcessor (input.getNumChannels());
    for (const auto& [id, value] : settings)
        test::setParam (*p, id, value);
    p->prepareToPlay (rate, block);
    auto out = input;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), out.getNumChannels(), start,
                                        std::min (block, out.getNumSamples() - start));
        test::process (*p, piece);
    }
    return out;
}

inline juce::var readReport (const juce::File& file)
{
    return juce::JSON::parse (file);
}

/** The schema check as a script would make it (Python's json and jsonschema). */
inline Result checkReport (const juce::File& report)
{
    Launch launch;
    launch.program = "python3";
    return runWith (launch, { VORNIK_REPORT_CHECK, VORNIK_REPORT_SCHEMA, report.getFullPathName().toStdString() });
}

inline bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}
} // namespace rendertest
