#pragma once

#include "LinearRamp.h"
#include "native/Kernels.h"
#include "native/Knee.h"

#include <cstddef>

/** The soft-knee gain computer, evaluated a chunk of envelope values at a time.

    For each envelope value it gives the gain reduction in dB and the linear gain, computing the
    same float formulas as the per-sample signal path: level = 20 log10 (envelope) (-120 dB at or
    below 1e-6), the soft knee, and gain = 10^(-reduction / 20). The logarithm and the power are
    evaluated several values at once instead of one libm call each: in double precision on the
    x86-64 baseline, in single precision with carefully reduced arguments where AVX2 and FMA or
    AVX-512 are present and on 64-bit ARM (NEON). Either way the results are within about half a
    unit in the last place of the exact values, as close as the float library functions come.
*/
namespace GainComputer
{
struct Mode
{
    float ratio;
    float thresholdDb;
    float kneeDb;
};

/** Largest envelope whose reduction is exactly 0 in this mode: at or below it the gain is 1 and
    neither logarithm nor power needs computing. */
float kneeFloorEnvelope (const Mode&) noexcept;

/** What the signal path holds over a stretch of samples: both gains (where they do not ramp),
    the recursion's coefficients, and the largest envelope with no reduction in the mode
    (kneeFloorEnvelope). */
struct Held
{
    float inputGain;
    float outputGain;
    float attackCoeff;
    float releaseCoeff;
    float kneeFloor;
};

/** New targets for the input and output gains, taken before sample `at` of a stretch as
    LinearRamp::setTargetValue takes them (retargetOf); a gain that does not move keeps its own. */
struct Retarget
{
    std::size_t at;
    float input, output;
    bool inputMoves, outputMoves;
};

/** Where the input and output gains' ramps are (LinearRamp), how long a ramp of each lasts, and
    the new targets due inside the stretch, in order of `at`. */
struct Ramps
{
    LinearRamp::Position& input;
    LinearRamp::Position& output;
    int inputRampLength, outputRampLength;
    const Retarget* retargets;
    std::size_t numRetargets;
};

/** Which evaluation to use: the quickest in the signal path on this processor, the widest it
    offers, AVX2 (where present) even when a wider one is, or the baseline (SSE2 on x86-64, the
    library functions elsewhere). The quickest is the widest but for 512-bit vectors, which it
    takes only where the processor runs them at full speed (CpuFeatures::fullSpeed512). */
enum class Kernel
{
    quickest,
    widest,
    avx2,
    baseline
};

/** The instruction set a kernel runs on this processor: "AVX-512", "AVX2+FMA", "SSE2", "NEON"
    or "scalar". */
const char* kernelName (Kernel) noexcept;

/** Fills gain[i] and reductionDb[i] for envelope[0..n) and returns the largest reduction (0 for
    no values). */
float compute (const float* envelope, std::size_t n, const Mode&, float* gain, float* reductionDb,
               Kernel = Kernel::quickest) noexcept;

/** A mode made ready once for many calls of compute (the signal path calls it for every few
    dozen samples): its knee constants worked out and the instruction sets chosen. */
class Prepared
{
public:
    explicit Prepared (const Mode&, Kernel = Kernel::quickest) noexcept;

    /** The instruction set it evaluates with, named as kernelName names them. */
    const char* instructionSet() const noexcept;

    /** As GainComputer::compute in the prepared mode, the very same floats. */
    float compute (const float* envelope, std::size_t n, float* gain, float* reductionDb) const noexcept;

    /** The compressor's whole signal path in one loop while neither gain ramps, where the
        instruction set has one (not on the x86-64 baseline): from the start of left[0..n) and
        right[0..n) (null for one channel), in place, as many samples as fill its vectors, each
        gained by held.inputGain, the stereo-linked peak (EnvelopeDetector::gainAndLinkedPeaks),
        the envelope (EnvelopeDetector::follow, carried on in `envelope`), and the gain of this
        computation (1 for a vector whose envelopes are all at or below held.kneeFloor) and
        held.outputGain applied as x = (x * gain) * output gain. The same floats as those steps
        one after the other. Raises maxReduction to the largest reduction and returns how many
        samples it did: 0 without such a loop, or for fewer samples than a vector. */
    std::size_t compressSteady (float* left, float* right, std::size_t n, const Held& held, float& envelope,
                                float& maxReduction) const noexcept
    {
        return loops != nullptr ? loops->steady (left, right, n, held, knee, envelope, maxReduction) : 0;
    }

    /** The same loop while the gains ramp: each sample gained by the next values of input and
        output (LinearRamp::getNextValue, as EnvelopeDetector::followWhileGainsRamp takes them;
        the same floats as that detector, the gain computer and the gain stage) in place of
        held's gains, the ramps stepped once for each sample it did. Each of the retargets (in
        order of `at`) whose sample it reaches is taken there, before that sample's values, as
        setTargetValue would take it; the others are left to the caller. */
    std::size_t compressRamping (float* left, float* right, std::size_t n, LinearRamp& input, LinearRamp& output,
                                 const Held&, float& envelope, float& maxReduction, const Retarget* retargets = nullptr,
                                 std::size_t numRetargets = 0) const noexcept;

private:
    const native::WholeLoops* wholeLoops() const noexcept;

    native::Knee knee;
    // Each is read only where its instruction set can be built.
    [[maybe_unused]] bool avx512 = false;
    [[maybe_unused]] bool avx2 = false;
    [[maybe_unused]] bool avx512Lanes = false; // the recursion's choice in AVX-512VL beside the AVX2 kernel
    [[maybe_unused]] bool neon = false;
    // The loops of the whole signal path for the instruction set chosen (wholeLoops), found once:
    // a short block calls one every time.
    const native::WholeLoops* loops = nullptr;
};

/** 10 to the power x in single precision (the C library's exp10f, under its name on each platform). */
float exp10Float (float x) noexcept;

/** The same for one value, with the float library functions; the plain form the chunked one must match. */
float reductionFor (float envelope, const Mode&) noexcept;
} // namespace GainComputer
