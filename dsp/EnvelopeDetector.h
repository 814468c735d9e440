#pragma once

/** The detector of the signal path, a chunk of samples at a time: the stereo-linked peak of the
    input-gained samples and the one-pole envelope that follows it.

    The envelope recursion is the one inherently serial step of the compressor, so it is kept to
    its bare float operations here; everything around it is vectorised by the caller.
*/
#include <algorithm>
#include <cmath>
#include <limits>

namespace EnvelopeDetector
{
/** One step of the recursion, envelope = (peak - envelope) * c + envelope, with the choice of c
    folded into the step. With d = peak - envelope, where d > 0 the attack step d * a must be
    taken, elsewhere d * r. Rounding is monotonic, so when a >= r the wanted product is always the
    larger of the two (for d <= 0 both are negative and d * r is nearer zero), and the smaller
    when a < r; where d is 0 both are 0. One max replaces a compare and a select on the critical
    path, and the floats are the very same. */
template <bool attackIsFaster>
inline float step (float peak, float envelope, float attackCoeff, float releaseCoeff) noexcept
{
    const auto d = peak - envelope;
    const auto attackStep = d * attackCoeff;
    const auto releaseStep = d * releaseCoeff;
    return envelope + (attackIsFaster ? std::max (attackStep, releaseStep) : std::min (attackStep, releaseStep));
}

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
              float* envelopes) noexcept;
} // namespace EnvelopeDetector
