// vornik-peer-bench: Vornik in each built format (LV2, CLAP, VST3) against the LV2 compressors a
// Linux user would otherwise pick, each in the smallest host that runs it (lilv for the LV2s, the
// formats' own interfaces for CLAP and VST3), fed the same full-scale stereo noise at 48 kHz,
// at block sizes from 32 to 512, and Vornik also under automation. Prints ns per frame for each,
// and the ratios the targets are stated in, from one run (best of interleaved rounds).
//
//   vornik-peer-bench ARTEFACTS_DIR [--only TEXT] [--rounds N] [PEER_URI ...]
//
// --only keeps the entries whose label contains TEXT (to profile one of them under callgrind);
// --rounds sets how many interleaved rounds are timed (5).

#include "peers/Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int blockSizes[] { 32, 64, 128, 512 };
constexpr int framesPerRound = 48000 * 2;
constexpr int defaultRounds = 5;
constexpr int warmUpFrames = 48000;

const char* const defaultPeers[] {
    "urn:zamaudio:ZamCompX2",
    "http://lsp-plug.in/plugins/lv2/compressor_stereo",
    "http://calf.sourceforge.net/plugins/Compressor",
    "http://gareus.org/oss/lv2/darc#stereo",
    "http://plugin.org.uk/swh-plugins/sc4",
};

struct Entry
{
    std::string label;
    std::unique_ptr<Runner> runner;
    bool vornik;
    bool automated;
    std::map<int, double> best; // block size -> ns per frame
};
} // namespace

int main (int argc, char** argv)
{
    const auto usage = [] {
        std::cerr << "usage: vornik-peer-bench ARTEFACTS_DIR [--only TEXT] [--rounds N] [PEER_URI ...]\n";
        return 2;
    };
    if (argc < 2)
        return usage();
    const std::string artefacts =
        std::filesystem::absolute (argv[1]).lexically_normal().string(); // lilv needs it whole
    const auto lv2Path = artefacts + "/LV2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2";
    setenv ("LV2_PATH", lv2Path.c_str(), 1);

    std::vector<std::string> peerUris;
    std::string only;
    int rounds = defaultRounds;
    for (int i = 2; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if ((argument == "--only" || argument == "--rounds") && i + 1 == argc)
            return usage();
        if (argument == "--only")
            only = argv[++i];
        else if (argument == "--rounds")
        {
            rounds = std::atoi (argv[++i]);
            if (rounds < 1)
                return usage();
        }
        else
            peerUris.push_back (argument);
    }
    if (peerUris.empty())
        peerUris.assign (std::begin (defaultPeers), std::end (defaultPeers));

    std::vector<Entry> entries;
    const auto add = [&] (std::string label, std::unique_ptr<Runner> runner, const std::string& why, bool vornik,
                          bool automated) {
        if (label.find (only) == std::string::npos)
            return;
        if (runner == nullptr)
        {
            std::cout << "skipped " << label << ": " << why << "\n";
            return;
        }
        if (automated && ! runner->automate (32))
        {
            std::cout << "skipped " << label << ": cannot automate\n";
            return;
        }
        entries.push_back ({ std::move (label), std::move (runner), vornik, automated, {} });
    };
    for (const auto automated : { false, true })
    {
        const auto suffix = std::string (automated ? ", automated" : "");
        std::string why;
        add ("Vornik LV2" + suffix, makeLv2Runner (VORNIK_LV2_URI, why), why, true, automated);
        why.clear();
        add ("Vornik CLAP" + suffix, makeClapRunner (artefacts + "/CLAP/Vornik.clap", VORNIK_CLAP_ID, why), why, true,
             automated);
        why.clear();
        add ("Vornik VST3" + suffix, makeVst3Runner (artefacts + "/VST3/Vornik.vst3", why), why, true, automated);
    }
    for (const auto& uri : peerUris)
    {
        std::string why;
        auto runner = makeLv2Runner (uri, why);
        auto label = runner != nullptr ? runner->name() + " (LV2)" : uri;
        add (std::move (label), std::move (runner), why, false, false);
    }

    // Full-scale stereo noise: deep into compression at every plug-in's default settings.
    std::mt19937 rng (48000);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> source[2];
    for (auto& channel : source)
    {
        channel.resize (framesPerRound);
        for (auto& x : channel)
            x = unit (rng);
    }
    // The outputs on 64-byte boundaries, as a host that aligns its buffers for vector code hands
    // them: where the heap put them, a plug-in that writes its output and reads it back (ours
    // copies the input there first) cost a few percent more or less from one run to the next.
    std::vector<float> outputs (2 * largestBlock + 16);
    const auto boundary = ((std::uintptr_t) outputs.data() + 63) & ~(std::uintptr_t) 63;
    float* out[] { reinterpret_cast<float*> (boundary), reinterpret_cast<float*> (boundary) + largestBlock };

    const auto run = [&] (Runner& runner, int block, int frames) {
        for (int start = 0; start + block <= frames; start += block)
        {
            const float* in[] { source[0].data() + start % (framesPerRound - block),
                                source[1].data() + start % (framesPerRound - block) };
            runner.process (in, out, block);
        }
    };

    for (auto& entry : entries)
        run (*entry.runner, 512, warmUpFrames);

    // Interleaved rounds, the best of each: a busy moment of the machine hits all alike.
    for (int round = 0; round < rounds; ++round)
        for (const auto block : blockSizes)
            for (auto& entry : entries)
            {
                const auto start = std::chrono::steady_clock::now();
                run (*entry.runner, block, framesPerRound);
                const auto ns =
                    std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
                const auto perFrame = ns / (double) (framesPerRound / block * block);
                auto& best = entry.best[block];
                best = best == 0.0 ? perFrame : std::min (best, perFrame);
            }

    double fastestPeer[std::size (blockSizes)] {};
    for (std::size_t b = 0; b < std::size (blockSizes); ++b)
        for (const auto& entry : entries)
            if (! entry.vornik)
                fastestPeer[b] = fastestPeer[b] == 0.0 ? entry.best.at (blockSizes[b])
                                                       : std::min (fastestPeer[b], entry.best.at (blockSizes[b]));

    // A table's title and its columns' block sizes.
    const auto printHeader = [] (const char* title, const char* moreColumns) {
        std::printf ("\n%-44s", title);
        for (const auto block : blockSizes)
            std::printf (" %8d", block);
        std::printf ("%s\n", moreColumns);
    };

    printHeader ("ns per frame (stereo, 48 kHz), block:", "   64/512  32/512");
    for (const auto& entry : entries)
    {
        std::printf ("%-44s", entry.label.substr (0, 44).c_str());
        for (const auto block : blockSizes)
            std::printf (" %8.2f", entry.best.at (block));
        std::printf ("   %5.2fx  %5.2fx\n", entry.best.at (64) / entry.best.at (512),
                     entry.best.at (32) / entry.best.at (512));
    }

    if (fastestPeer[0] > 0.0)
    {
        printHeader ("fastest peer / Vornik, block:", "");
        for (const auto& entry : entries)
            if (entry.vornik)
            {
                std::printf ("%-44s", entry.label.substr (0, 44).c_str());
                for (std::size_t b = 0; b < std::size (blockSizes); ++b)
                    std::printf (" %7.2fx", fastestPeer[b] / entry.best.at (blockSizes[b]));
                std::printf ("\n");
            }
    }

    // Automation against the same format's plain run, per block size.
    printHeader ("automated / steady, block:", "");
    for (const auto& automated : entries)
        if (automated.automated)
            for (const auto& steady : entries)
                if (steady.vornik && ! steady.automated && automated.label.rfind (steady.label, 0) == 0)
                {
                    std::printf ("%-44s", steady.label.c_str());
                    for (const auto block : blockSizes)
                        std::printf (" %7.2fx", automated.best.at (block) / steady.best.at (block));
                    std::printf ("\n");
                }
    return 0;
}
