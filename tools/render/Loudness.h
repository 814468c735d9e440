#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>
#include <vector>

/** Loudness as EBU R 128 measures it (ITU-R BS.1770, with Debian's libebur128): integrated
    loudness, loudness range, true peak and sample peak of everything added, and the short-term
    loudness (the last 3 s) at any moment. */
namespace Loudness
{
constexpr double none = -std::numeric_limits<double>::infinity(); // silence, or too short to tell
constexpr double shortTermSeconds = 3.0;
constexpr double momentarySeconds = 0.4;

struct Measurement
{
    double integratedLufs = none;
    double rangeLu = 0.0;
    double truePeakDbtp = none;
    double samplePeakDbfs = none;
};

class Meter
{
public:
    /** For audio of this many channels (1 or 2) at this rate; throws ToolOptions::FileError when the
        library refuses them. */
    Meter (int numChannels, double sampleRate);
    ~Meter();

    Meter (const Meter&) = delete;
    Meter& operator= (const Meter&) = delete;

    /** Adds the first numSamples of each channel. */
    void add (const juce::AudioBuffer<float>&, int numSamples);

    /** The loudness of the last 3 s added, in LUFS (none in silence). */
    double shortTermLufs() const;

    /** The loudness of the last 0.4 s added, in LUFS (none in silence). */
    double momentaryLufs() const;

    /** What was measured over everything added. */
    Measurement result() const;

private:
    struct State; // the library's
    std::unique_ptr<State> state;
    int channels;
    std::vector<float> interleaved;
};
} // namespace Loudness
