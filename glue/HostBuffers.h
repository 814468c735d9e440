#pragma once

#include <algorithm>
#include <array>

/** A host's input and output channels (one or two) as the signal path takes them, for the layers
    that receive the host's own pointers (CLAP, LV2).

    Usually each channel is processed in its output, after its input is copied there (not at all
    when the host processes in place). Where that would overwrite samples still to be read (an
    output that is the other channel's input, both outputs one buffer), or where an output is
    missing (LV2 lets a host leave one unconnected), the block goes through a stage of our own
    instead, a piece at a time, each piece read whole before any of it is written. A missing
    input is silence. Nothing in the signal path depends on where a block is split, so either way
    gives the same samples. Audio thread only; allocates nothing.
*/
class HostBuffers
{
public:
    static constexpr int stageFrames = 256;

    /** A block of numFrames: the host's channel pointers as it gave them (any may be null). The
        direct way copies each input into its output here. */
    void begin (const float* const* inputs, float* const* outputs, int numChannels, int numFrames) noexcept;

    /** The block goes through the stage: `process` below then calls the signal path once for each
        piece of at most stageFrames. */
    bool staged() const noexcept { return throughStage; }

    /** Processes frames [start, end) of the block: process (left, right, n) works in place (right
        null for mono) and returns the largest gain reduction of its samples; the largest of the
        calls is returned. */
    template <typename Process> float process (int start, int end, Process&& process) noexcept
    {
        if (! throughStage)
            return process (direct[0] + start, numChannels == 2 ? direct[1] + start : nullptr, end - start);

        auto largest = 0.0f;
        for (auto piece = start; piece < end; piece += stageFrames)
        {
            const auto n = std::min (end - piece, stageFrames);
            fillStage (piece, n);
            largest = std::max (largest, process (stage[0].data(), numChannels == 2 ? stage[1].data() : nullptr, n));
            emptyStage (piece, n);
        }
        return largest;
    }

private:
    void fillStage (int at, int n) noexcept;
    void emptyStage (int at, int n) noexcept;

    int numChannels = 0;
    bool throughStage = false;
    std::array<const float*, 2> in {};
    std::array<float*, 2> out {};
    std::array<float*, 2> direct {};
    std::array<std::array<float, stageFrames>, 2> stage {};
};
