/*
 * Synthesises a short stereo drum-and-bass loop, supplies the settings to run it with, and puts
 * the measured result into a sentence. makeLoop walks a grid of sixteenth steps and calls the
 * voice functions, which add their samples to one shared buffer, so overlapping sounds mix, and
 * stop at its end. The snare and the hats draw noise from the same seeded generator, so changing
 * the order or length of those calls changes the noise of later hits. whatItShows works
 * separately, on a finished report entry.
 */
#include "Demo.h"

#include "ParameterTable.h"

#include <cmath>
#include <random>

namespace
{
constexpr double bpm = 174.0;
constexpr int bars = 4;
constexpr int stepsPerBar = 16;
constexpr double twoPi = 6.283185307179586;

struct Voice
{
    double startSeconds;
    double pan; // -1 left .. 1 right
};

void addKick (juce::AudioBuffer<float>& out, int start)
{
    double phase = 0.0;
    for (int i = 0; i < (int) (0.35 * Demo::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = i / Demo::sampleRate;
        // The pitch falls from 158 Hz towards 48 Hz; after 50 ms it is about 75 Hz.
        const auto frequency = 48.0 + 110.0 * std::exp (-t * 28.0);
        // Summing the phase keeps the wave continuous while the frequency moves; sin (twoPi *
        // frequency * t) would bend the pitch wrongly.
        phase += twoPi * frequency / Demo::sampleRate;
        // A linear fade over the first 4 ms, 192 samples, gives the kick its attack.
        const auto click = t < 0.004 ? (1.0 - t / 0.004) * 0.35 : 0.0;
        const auto s = (float) ((std::sin (phase) * std::exp (-t * 9.0) + click) * 0.55);
        out.addSample (0, start + i, s);
        out.addSample (1, start + i, s);
    }
}

void addSnare (juce::AudioBuffer<float>& out, int start, std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    double lowpassed = 0.0;
    for (int i = 0; i < (int) (0.25 * Demo::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = i / Demo::sampleRate;
        const auto n = noise (rng);
        // One-pole low-pass: each sample moves 45 % of the way to the new noise value, which dulls
        // the noise.
        lowpassed += (n - lowpassed) * 0.45;
        const auto body = std::sin (twoPi * 190.0 * t) * std::exp (-t * 30.0);
        const auto s = (float) ((lowpassed * std::exp (-t * 16.0) * 0.8 + body * 0.5) * 0.5);
        // The quieter left channel leans the snare to the right; the hat leans left by the same
        // means.
        out.addSample (0, start + i, s * 0.9f);
        out.addSample (1, start + i, s);
    }
}

void addHat (juce::AudioBuffer<float>& out, int start, float level, std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    double previous = 0.0;
    for (int i = 0; i < (int) (0.05 * Demo::sampleRate) && start + i < out.getNumSamples(); ++i)
    {
        const auto t = i / Demo::sampleRate;
        const auto n = noise (rng);
        const auto highpassed = n - previous; // a crude first difference keeps the sizzle
        previous = n;
        const auto s = (float) (highpassed * std::exp (-t * 70.0) * 0.12 * level);
        out.addSample (0, start + i, s);
        out.addSample (1, start + i, s * 0.7f);
    }
}

void addBass (juce::AudioBuffer<float>& out, int start, int length, double frequency)
{
    double phase = 0.0;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const auto t = i / Demo::sampleRate;
        phase += twoPi * frequency / Demo::sampleRate;
        // The 10 ms ramp avoids a click at the note's start; the slow decay then runs for the rest
        // of the note.
        const auto envelope = std::min (1.0, t / 0.01) * std::exp (-t * 1.5);
        const auto s = (float) ((std::sin (phase) + 0.25 * std::sin (2.0 * phase)) * envelope * 0.3);
        out.addSample (0, start + i, s);
        out.addSample (1, start + i, s);
    }
}
} // namespace

namespace Demo
{
juce::AudioBuffer<float> makeLoop()
{
    const auto secondsPerStep = 60.0 / bpm / 4.0;
    // 60 / 174 / 4 s is about 0.0862 s, or 4137.93 samples. It stays fractional here and is
    // rounded only where a position is needed.
    const auto samplesPerStep = secondsPerStep * sampleRate;
    const auto totalSteps = bars * stepsPerBar;
    const auto tail = (int) (0.5 * sampleRate);

    // 64 steps round up to 264828 samples; the half second of tail adds 24000, so the last hits
    // can ring out.
    juce::AudioBuffer<float> out (numChannels, (int) std::ceil (totalSteps * samplesPerStep) + tail);
    out.clear();
    std::mt19937 rng (174);

    const double bassNotes[] { 41.2, 41.2, 49.0, 55.0 }; // E1, E1, G1, A1
    for (int step = 0; step < totalSteps; ++step)
    {
        // Rounding the product keeps each start within half a sample of the beat. Step 63 lands on
        // 260690, while adding a rounded 4138 each time would drift to 260694.
        const auto start = (int) std::lround (step * samplesPerStep);
        const auto inBar = step % stepsPerBar;
        const auto bar = step / stepsPerBar;

        if (inBar == 0 || inBar == 10)
        {
            addKick (out, start);
            // The two notes last 10 and 6 steps, so together they fill the bar and each ends where
            // the next kick falls.
            addBass (out, start, (int) (samplesPerStep * (inBar == 0 ? 10 : 6)), bassNotes[bar % 4]);
        }
        if (inBar == 4 || inBar == 12)
            addSnare (out, start, rng);
        // Hats play on even steps, louder on the off-beats 2, 6, 10 and 14.
        if (inBar % 2 == 0)
            addHat (out, start, inBar % 4 == 2 ? 1.0f : 0.6f, rng);
    }
    return out;
}
} // namespace Demo

namespace Demo
{
std::map<std::string, std::string> settings()
{
    // Chosen by measurement on the loop: the fastest attack catches every hit (peak to loudness
    // 15.0 dB in, 9.8 out), a short release lets the body through, and Output makes up the
    // gain the compressor takes, to the input's loudness within 0.1 LU.
    // clang-format off
    return { { Parameters::input.id, "4" }, { Parameters::attack.id, "0.02" }, { Parameters::release.id, "60" },
             { Parameters::ratio.id, Parameters::ratioChoices[0].name }, { Parameters::output.id, "6.3" } };
}
// clang-format on

std::string whatItShows (const juce::var& entry)
{
    const auto& in = entry["measurements"]["input"];
    const auto& out = entry["measurements"]["output"];
    // A missing property reads as void, so an entry without measurements, or without a loudness,
    // gives an empty text.
    if (! in.isObject() || ! out.isObject() || in["integratedLufs"].isVoid() || out["integratedLufs"].isVoid())
        return {};
    // Peak minus loudness does not change with plain gain, so the difference between the two
    // ratios shows the compression alone: 15.0 in and 9.8 out reads as 5.2 dB flatter.
    const auto ratioIn = (double) in["truePeakDbtp"] - (double) in["integratedLufs"];
    const auto ratioOut = (double) out["truePeakDbtp"] - (double) out["integratedLufs"];
    const auto text = [] (double v) { return juce::String (v, 1).toStdString(); };
    const auto louder = (double) out["integratedLufs"] - (double) in["integratedLufs"];
    return "the hits come out " + text (ratioIn - ratioOut) + " dB flatter (peak to loudness " + text (ratioIn)
           + " dB in, " + text (ratioOut) + " out), "
           + (std::abs (louder) < 0.5 ? std::string ("as loud as they went in") : text (louder) + " LU louder")
           + ": Output makes up what the compressor takes";
}
} // namespace Demo
