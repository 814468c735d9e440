#pragma once

#include <array>

namespace test
{
/** One way a host may hand a stereo plug-in its buffers: the inputs are buffers 0 and 1 (A, B),
    and each output is one of A, B, C or D. */
struct BufferArrangement
{
    const char* name;
    std::array<int, 2> outputs;

    /** The channel whose result output `channel`'s buffer holds afterwards: its own, except
        where both outputs are one buffer, which holds the last channel's (as if each output were
        written in turn). */
    int heldIn (int channel) const noexcept { return outputs[0] == outputs[1] ? 1 : channel; }
};

/** Separate buffers, in place, in place for one channel, and the arrangements where writing one
    output would overwrite an input still to be read: an output on the other channel's input
    (crossed, or one channel only), both outputs on one buffer. */
inline constexpr BufferArrangement bufferArrangements[] {
    { "separate", { 2, 3 } },
    { "in place", { 0, 1 } },
    { "left in place", { 0, 3 } },
    { "crossed", { 1, 0 } },
    { "left onto right's input", { 1, 3 } },
    { "one output buffer", { 2, 2 } },
};
} // namespace test
