// Vornik against the LV2 compressors a Linux user would otherwise pick, all loaded through the
// same host harness (JUCE's LV2 hosting), fed the same stereo noise at 48 kHz in blocks of 512,
// with a warm-up. Prints ns per frame and each peer's cost relative to Vornik, from one run.
//
//   vornik-peer-bench VORNIK_LV2_DIR [URI ...]

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 200;
constexpr int measuredBlocks = 1500;
constexpr int rounds = 3;

const char* const defaultPeers[] {
    VORNIK_LV2_URI,
    "urn:zamaudio:ZamCompX2",
    "http://lsp-plug.in/plugins/lv2/compressor_stereo",
    "http://calf.sourceforge.net/plugins/Compressor",
    "http://gareus.org/oss/lv2/darc#stereo",
    "http://plugin.org.uk/swh-plugins/sc4",
};

struct Peer
{
    juce::String uri, name;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double bestNsPerFrame = 1.0e300;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vornik-peer-bench VORNIK_LV2_DIR [URI ...]\n";
        return 2;
    }
    const auto ours = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    setenv ("LV2_PATH", (ours + ":/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2").toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (ours + ";/usr/lib/x86_64-linux-gnu/lv2;/usr/lib/lv2"), true);

    juce::StringArray uris;
    for (int i = 2; i < argc; ++i)
        uris.add (argv[i]);
    if (uris.isEmpty())
        for (const auto* u : defaultPeers)
            uris.add (u);

    std::vector<Peer> peers;
    for (const auto& uri : uris)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, uri);
        if (found.isEmpty())
        {
            std::cout << "skipped " << uri << ": not installed\n";
            continue;
        }
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            std::cout << "skipped " << uri << ": " << error << "\n";
            continue;
        }
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        peers.push_back ({ uri, found[0]->name, std::move (instance) });
    }
    if (peers.empty() || peers.front().uri != VORNIK_LV2_URI)
    {
        std::cerr << "vornik-peer-bench: Vornik's LV2 was not found in " << ours << "\n";
        return 1;
    }

    // Full-scale stereo noise: deep into compression at every plug-in's default settings.
    std::mt19937 rng (48000);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    juce::AudioBuffer<float> source (2, blockSize * 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, unit (rng));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto runBlocks = [&] (juce::AudioPluginInstance& p, int count)
    {
        for (int b = 0; b < count; ++b)
        {
            const auto offset = (b % 64) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, offset, blockSize);
            p.processBlock (buffer, midi);
        }
    };

    for (auto& peer : peers)
        runBlocks (*peer.instance, warmUpBlocks);

    // Interleaved rounds, best of each, so a busy moment of the machine hits all alike.
    for (int round = 0; round < rounds; ++round)
        for (auto& peer : peers)
        {
            const auto start = std::chrono::steady_clock::now();
            runBlocks (*peer.instance, measuredBlocks);
            const auto ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
            peer.bestNsPerFrame = std::min (peer.bestNsPerFrame, ns / (double) (measuredBlocks * blockSize));
        }

    const auto vornik = peers.front().bestNsPerFrame;
    std::printf ("\n%-52s %12s %14s\n", "plug-in (LV2, stereo, 48 kHz, block 512)", "ns/frame", "x Vornik's cost");
    for (const auto& peer : peers)
        std::printf ("%-52s %12.2f %14.2f\n", (peer.name + "  " + peer.uri).substring (0, 52).toRawUTF8(), peer.bestNsPerFrame,
                     peer.bestNsPerFrame / vornik);
    return 0;
}
