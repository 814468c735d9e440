// Runs the gain computer's single-precision kernel and the detector over fixed inputs and prints
// a digest of every float they produce, so that builds for different instruction sets can be
// compared bit for bit (scripts/cross-check runs it natively and for 64-bit ARM under qemu).
// Also checks the results against the plain formulas, and the recursion with the gain computer in
// one loop against the two apart; exits 1 when they are out of tolerance or differ.
//
// Usage: vornik-kernel-cross-check [avx2]   (avx2: force the AVX2 kernel and detector on x86-64)

#include "EnvelopeDetector.h"
#include "GainComputer.h"
#include "GainComputerCases.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Digest
{
    std::uint64_t value = 1469598103934665603ull; // FNV-1a

    void add (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        for (int i = 0; i < 4; ++i)
        {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    const auto narrower = argc > 1 && std::strcmp (argv[1], "avx2") == 0;
    const auto kernel = narrower ? GainComputer::Kernel::avx2 : GainComputer::Kernel::widest;
    const auto detector = narrower ? std::min (EnvelopeDetector::Isa::avx2, EnvelopeDetector::widestIsa())
                                   : EnvelopeDetector::widestIsa();
    const auto envelopes = gainCases::envelopeSweep();
    std::vector<float> gain (envelopes.size()), reduction (envelopes.size());
    Digest gainDigest;
    int failures = 0;

    for (const auto& mode : gainCases::modes)
    {
        // In chunks of varying length, so that partial vectors are covered too.
        const size_t lengths[] { 64, 13, 1, 7, 333, 16, 5 };
        for (size_t start = 0, k = 0; start < envelopes.size(); start += lengths[k++ % std::size (lengths)])
        {
            const auto count = std::min (lengths[k % std::size (lengths)], envelopes.size() - start);
            gainDigest.add (GainComputer::compute (envelopes.data() + start, count, mode, gain.data() + start,
                                                   reduction.data() + start, kernel));
        }
        for (size_t i = 0; i < envelopes.size(); ++i)
        {
            gainDigest.add (gain[i]);
            gainDigest.add (reduction[i]);
            const auto expected = GainComputer::exp10Float (GainComputer::reductionFor (envelopes[i], mode) * -0.05f);
            if (std::abs (gain[i] - expected) > std::max (1.0e-9f, 1.0e-6f * expected) && failures++ < 5)
                std::printf ("gain %.9g for envelope %.9g, expected %.9g\n", gain[i], envelopes[i], expected);
        }
    }

    // The detector over bursts and silence, against the plain recursion.
    Digest envelopeDigest;
    std::vector<float> left (4096), right (4096), peaks (4096), followed (4096);
    std::uint32_t seed = 1;
    for (size_t i = 0; i < left.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto level = (i / 512) % 3 == 0 ? 0.0f : ((i / 512) % 3 == 1 ? 0.01f : 2.0f);
        left[i] = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        right[i] = -0.5f * left[i];
    }
    left[100] = NAN;
    right[200] = -INFINITY;
    const auto maxPeak =
        EnvelopeDetector::gainAndLinkedPeaks (left.data(), right.data(), (int) left.size(), 1.0f, peaks.data());
    auto envelope = 0.0f, plain = 0.0f;
    EnvelopeDetector::follow (peaks.data(), (int) peaks.size(), maxPeak, envelope, 0.098925f, 8.333e-5f,
                              followed.data(), detector);
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto c = peaks[i] > plain ? 0.098925f : 8.333e-5f;
        plain = (peaks[i] - plain) * c + plain;
        if (followed[i] != plain && failures++ < 5)
            std::printf ("envelope %.9g at %zu, plain recursion %.9g\n", followed[i], i, plain);
        envelopeDigest.add (peaks[i]);
        envelopeDigest.add (followed[i]);
    }

    // The whole signal path in one loop, over channels whose peaks cross the knee both ways, in
    // pieces of several lengths, stereo and mono, with the gains held and ramping (and given new
    // targets inside the pieces), must give the floats of its steps apart; the kernels with such
    // a loop must take it.
    std::size_t loopSamples = 0;
    const auto crossing = gainCases::kneeCrossingChannels();
    for (const auto& mode : gainCases::modes)
        for (const auto stereo : { true, false })
            for (const auto moves : { gainCases::GainMoves::held, gainCases::GainMoves::shortRamps,
                                      gainCases::GainMoves::longRamps, gainCases::GainMoves::targetsInside })
            {
                const auto whole = gainCases::runWholePath (
                    GainComputer::Prepared (mode, kernel), mode, crossing, stereo, { 256, 64, 13, 100, 8 }, 0.022418f,
                    2.2418e-3f, moves,
                    [] (std::size_t i, const char* what) { std::printf ("one loop: %s differs at %zu\n", what, i); });
                failures += (int) whole.mismatches;
                loopSamples += whole.loopSamples;
            }
    const auto name = std::string (GainComputer::kernelName (kernel));
    if (loopSamples == 0 && name != "SSE2" && name != "scalar")
    {
        std::printf ("one loop: not taken by %s\n", name.c_str());
        ++failures;
    }

    std::printf ("kernel %s gains %016llx envelopes %016llx\n", GainComputer::kernelName (kernel),
                 (unsigned long long) gainDigest.value, (unsigned long long) envelopeDigest.value);
    return failures == 0 ? 0 : 1;
}
