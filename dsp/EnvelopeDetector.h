#pragma once

/** The detector of the signal path, a chunk of samples at a time: the stereo-linked peak of the
    input-gained samples and the one-pole envelope that follows it.

    The envelope recursion is the one inherently serial step of the compressor, so it is kept to
    its bare float operations here, built for each instruction set; the peaks are taken in a
    vector pass before it, except while a gain ramps, when they are taken in the recursion's own
    loop (followWhileGainsRamp). Everything after it is vectorised by the caller.
*/
#include "LinearRamp.h"

#include <cmath>
#include <limits>

namespace EnvelopeDetector
{
/** The instruction sets the recursion is built for: the architecture's baseline, and on x86-64
    AVX2 and AVX-512 (F and VL), each choosing between the attack and the release step its own
    quickest way. All give the very same floats. */
enum class Isa
{
    baseline,
    avx2,
    avx512
};

/** The widest of them this processor runs; passing a wider one to the functions below is an error. */
Isa widestIsa() noexcept;

/** "baseline", "AVX2" or "AVX-512". */
const char* nameOf (Isa) noexcept;

/** The magnitude the detector sees: a non-finite sample counts as silence. */
inline float magnitude (float x) noexcept
{
    const auto m = std::abs (x);
    return m <= std::numeric_limits<float>::max() ? m : 0.0f;
}

/** Applies `gain` to the samples in place (left[i] *= gain, right[i] *= gain), and sets peaks[i]
    to the larger magnitude of the two; a non-finite sample counts as silence, so one bad sample
    cannot leave the envelope NaN for good. One pass over the samples. Right may be null for one
    channel. Returns the largest peak. */
float gainAndLinkedPeaks (float* left, float* right, int n, float gain, float* peaks) noexcept;

/** Runs envelope = (peak - envelope) * c + envelope over peaks[0..n), with c the attack
    coefficient where the peak is above the envelope and the release coefficient otherwise.
    maxPeak is the largest of the peaks (from gainAndLinkedPeaks). Writes each sample's envelope to
    envelopes[] and returns the largest. */
float follow (const float* peaks, int n, float maxPeak, float& envelope, float attackCoeff, float releaseCoeff,
              float* envelopes, Isa) noexcept;

/** gainAndLinkedPeaks and follow in one pass, sample by sample, while a gain ramps: each sample
    gets the input ramp's next value, and the output ramp advances alongside, leaving each sample's
    value in outputGains[]. A ramp's next value is a serial float sum; in the recursion's loop its
    latency is hidden. Left and right may be null (no channels: the ramps still advance). */
float followWhileGainsRamp (LinearRamp& inputGain, LinearRamp& outputGain, float* left, float* right, int n,
                            float& envelope, float attackCoeff, float releaseCoeff, float* envelopes,
                            float* outputGains, Isa) noexcept;
} // namespace EnvelopeDetector
