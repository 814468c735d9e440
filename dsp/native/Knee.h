#pragma once

/** What every evaluation of the gain computer shares: the level floor and a mode's knee
    constants, each worked out once in the signal path's float steps.

    Knee is a plain aggregate on purpose: the kernels compiled for wider instruction sets include
    this header, and an inline function here could be emitted with their instructions and then
    chosen by the linker for code that runs on any processor.
*/
namespace GainComputer::native
{
constexpr float envelopeFloor = 1.0e-6f; // 20 log10 of it is the level floor: no step in the curve
constexpr float levelFloorDb = -120.0f;

struct Knee
{
    float thresholdDb; // threshold of the mode
    float half;        // half the knee's width
    float slope;       // 1 - 1 / ratio
    float twiceKnee;   // the knee's width added to itself
};
} // namespace GainComputer::native
