#pragma once

#include <cmath>
#include <random>
#include <vector>

/** Test signals for the benchmarks, all deterministic. */
namespace material
{
enum class Kind
{
    quiet,   // noise far below the knee
    knee,    // noise whose envelope sits inside the soft knee
    loud,    // noise driven deep into compression
    drums,   // decaying bursts every 90 ms: transients, attack and release
    denormal // noise made of denormal numbers: the same work as quiet, if denormals cost nothing
};

inline const char* name (Kind k)
{
    switch (k)
    {
        case Kind::quiet: return "quiet";
        case Kind::knee: return "knee";
        case Kind::loud: return "loud";
        case Kind::drums: return "drums";
        case Kind::denormal: return "denormal";
    }
    return "?";
}

/** Interleaving-free channel data: `channels` vectors of `frames` samples. */
inline std::vector<std::vector<float>> make (Kind kind, int channels, int frames, double sampleRate = 48000.0)
{
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) frames));

    const auto period = (int) (0.09 * sampleRate);
    for (int i = 0; i < frames; ++i)
    {
        float amplitude = 1.0f;
        switch (kind)
        {
            case Kind::quiet: amplitude = 0.01f; break; // -40 dBFS
            case Kind::knee: amplitude = 0.1f; break;   // peaks at -20 dBFS
            case Kind::loud: amplitude = 1.0f; break;
            case Kind::drums: amplitude = std::exp (-(float) (i % period) / (float) (0.015 * sampleRate)); break;
            case Kind::denormal: amplitude = 1.0e-39f; break;
        }
        for (auto& channel : out)
            channel[(size_t) i] = unit (rng) * amplitude;
    }
    return out;
}
} // namespace material
