#pragma once

/** The detector of the signal path, a chunk of samples at a time: the stereo-linked peak of the
    input-gained samples and the one-pole envelope that follows it.

    The envelope recursion is the one inherently serial step of the compressor, so it is kept to
    its bare float operations here; everything around it is vectorised by the caller.
*/
namespace EnvelopeDetector
{
/** peaks[i] = the larger magnitude of left[i] and right[i]; a non-finite sample counts as silence,
    so one bad sample cannot leave the envelope NaN for good. Pass left twice for one channel.
    Returns the largest peak. */
float linkedPeaks (const float* left, const float* right, int n, float* peaks) noexcept;

/** Runs envelope = (peak - envelope) * c + envelope over peaks[0..n), with c the attack
    coefficient where the peak is above the envelope and the release coefficient otherwise.
    maxPeak is the largest of the peaks (from linkedPeaks). Writes each sample's envelope to
    envelopes[] and returns the largest. */
float follow (const float* peaks, int n, float maxPeak, float& envelope, float attackCoeff, float releaseCoeff,
              float* envelopes) noexcept;
} // namespace EnvelopeDetector
