/*
 * Feeds float audio to libebur128 and turns its answers into LUFS, LU and decibels. Samples are
 * interleaved on the way in and pile up in the library's state, so the short-term and momentary
 * readings can be taken between blocks and the overall result at the end. A loudness the library
 * cannot give, or gives as a non-finite number, becomes `none`, and a range becomes 0.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <cmath>
#include "ToolOptions.h"

namespace Loudness
{
namespace
{
double decibels (double linear)
{
    // The logarithm needs a positive value. A linear peak of 0.5 gives about -6.02 dB, and a peak
    // of 0 gives `none`.
    return linear > 0.0 ? 20.0 * std::log10 (linear) : none;
}

// The library answers -HUGE_VAL for silence (and for audio too short to gate); so do we.
double orNone (double lufs)
{
    return std::isfinite (lufs) ? lufs : none;
}
} // namespace

struct Meter::State
{
    State (int numChannels, double sampleRate)
        : library (ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (sampleRate),
                                 EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK
                                     | EBUR128_MODE_SAMPLE_PEAK))
    {
        // Throwing here skips the destructor, which is right: there is no library state to free.
        if (library == nullptr)
            throw ToolOptions::FileError ("cannot measure the loudness of " + std::to_string (numChannels)
                                          + " channels at " + std::to_string (sampleRate) + " Hz");
    }
    ~State() { ebur128_destroy (&library); }
    State (const State&) = delete;
    State& operator= (const State&) = delete;

    ebur128_state* library;
};

Meter::Meter (int numChannels, double sampleRate)
    : state (std::make_unique<State> (numChannels, sampleRate)),
      channels (numChannels)
{}

Meter::~Meter() = default;

void Meter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (numSamples <= 0)
        return;
    // Shrinking a vector keeps its memory, so later blocks no longer than the longest so far need
    // no allocation.
    interleaved.resize ((std::size_t) (numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        // A buffer with fewer channels than the meter has its last channel repeated. It must have
        // at least one, or the index would be -1.
        const auto* samples = buffer.getReadPointer (std::min (c, buffer.getNumChannels() - 1));
        for (int i = 0; i < numSamples; ++i)
            interleaved[(std::size_t) (i * channels + c)] = samples[i];
    }
    ebur128_add_frames_float (state->library, interleaved.data(), (std::size_t) numSamples);
}

double Meter::shortTermLufs() const
{
    double lufs = none;
    return ebur128_loudness_shortterm (state->library, &lufs) == EBUR128_SUCCESS ? orNone (lufs) : none;
}

double Meter::momentaryLufs() const
{
    double lufs = none;
    return ebur128_loudness_momentary (state->library, &lufs) == EBUR128_SUCCESS ? orNone (lufs) : none;
}

Measurement Meter::result() const
{
    Measurement m;
    double value = 0.0;
    if (ebur128_loudness_global (state->library, &value) == EBUR128_SUCCESS)
        m.integratedLufs = orNone (value);
    if (ebur128_loudness_range (state->library, &value) == EBUR128_SUCCESS && std::isfinite (value))
        m.rangeLu = value;

    // The library's peaks are linear, so the loudest channel is picked first and converted once.
    double truePeak = 0.0, samplePeak = 0.0;
    for (unsigned int c = 0; c < (unsigned int) channels; ++c)
    {
        if (ebur128_true_peak (state->library, c, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (state->library, c, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }
    m.truePeakDbtp = decibels (truePeak);
    m.samplePeakDbfs = decibels (samplePeak);
    return m;
}
} // namespace Loudness
