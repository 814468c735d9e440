// Fuzzes the renderer's reading path: the bytes of a file, whatever they are, decoded (libsndfile,
// through the renderer's own reader and its account of how decoding ended) and rendered through
// the processor and both loudness meters into an integer output that clips. Besides the
// sanitizers' checks it asserts that a file either is refused with a message or renders exactly
// the frames it says it decoded, every output sample finite and within full scale.

#include "Fixture.h"
#include "FileRender.h"
#include "Render.h"
#include "SoundFiles.h"
#include "ToolOptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    VornikAudioProcessor processor;
};

[[noreturn]] void fail (const char* what)
{
    fuzzFailure ("fuzz_audio_file_read", what);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzFixture<Fixture>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = fuzzFixture<Fixture>().processor;
    try
    {
        SoundFiles::Reader reader (SoundFiles::fromMemory (data, size), "input");
        if (! Compressor::supports (reader.sampleRate()))
            return 0;

        juce::int64 given = 0, passed = 0;
        const auto source = [&] (juce::AudioBuffer<float>& buffer, int wanted) {
            const auto got = reader.read (buffer, wanted);
            if (got < 0 || got > wanted)
                fail ("the reader gave more frames than asked for");
            given += got;
            // A few seconds are enough to reach any decoder state; a file claiming hours is cut here.
            return given > 10 * 48000 ? 0 : got;
        };
        const auto sink = [&] (const juce::AudioBuffer<float>& buffer, int n) {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (buffer.getSample (c, i)) <= 1.0f))
                        fail ("a sample beyond full scale or not finite reached an integer output");
            passed += n;
            return true;
        };
        Render::Stats stats;
        Render::Trace trace;
        Render::process (processor, reader.sampleRate(), reader.numChannels(), 512, true, source, sink, stats, trace);
        if (passed != stats.frames || (given <= 10 * 48000 && reader.ending().decodedFrames != passed))
            fail ("the frames rendered are not the frames decoded");
        (void) reader.ending().note();
    }
    catch (const ToolOptions::FileError&)
    {}
    return 0;
}
