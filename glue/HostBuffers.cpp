/*
 * Sorts out, once per block, whether the host's channels can be processed where they lie or must
 * be staged, and moves the samples either way. begin comes first for each block, since the stage
 * copies read the pointers and channel count it keeps.
 */
#include "HostBuffers.h"

#include <cstring>

void HostBuffers::begin (const float* const* inputs, float* const* outputs, int channels, int numFrames) noexcept
{
    numChannels = std::clamp (channels, 0, 2);
    in = {};
    out = {};
    direct = {};
    for (int c = 0; c < numChannels; ++c)
    {
        in[(std::size_t) c] = inputs != nullptr ? inputs[c] : nullptr;
        out[(std::size_t) c] = outputs != nullptr ? outputs[c] : nullptr;
    }

    const auto missingOutput =
        std::any_of (out.begin(), out.begin() + numChannels, [] (const float* o) { return o == nullptr; });
    const auto buffersCross = numChannels == 2 && (out[0] == out[1] || out[0] == in[1] || out[1] == in[0]);
    throughStage = missingOutput || buffersCross;
    // Leaves before any output is written, so crossed inputs are still whole when fillStage reads
    // them.
    if (throughStage)
        return;

    for (std::size_t c = 0; c < (std::size_t) numChannels; ++c)
    {
        direct[c] = out[c];
        if (in[c] == nullptr)
            std::fill_n (out[c], numFrames, 0.0f);
        else if (in[c] != out[c])
            std::memmove (out[c], in[c], (std::size_t) numFrames * sizeof (float));
    }
}

void HostBuffers::fillStage (int at, int n) noexcept
{
    for (std::size_t c = 0; c < (std::size_t) numChannels; ++c)
    {
        if (in[c] == nullptr)
            std::fill_n (stage[c].data(), n, 0.0f);
        else
            std::copy_n (in[c] + at, n, stage[c].data());
    }
}

// A channel without an output is still processed; only its samples are dropped here.
void HostBuffers::emptyStage (int at, int n) noexcept
{
    for (std::size_t c = 0; c < (std::size_t) numChannels; ++c)
        if (out[c] != nullptr)
            std::copy_n (stage[c].data(), n, out[c] + at);
}
