// vornik-jack-check: sends a tone through a running Vornik Standalone on a JACK server and records
// what comes back, as a user patching it into a JACK session would. Passes when the Standalone
// shows its two inputs and outputs, and its output has the level the processor computes for the
// same tone in-process (the JACK graph may delay the signal, so levels are compared, over the last
// second, not samples).
//
//   vornik-jack-check [--client NAME] [--seconds N] [--tone-db DB] [--frequency HZ]
//
// Exit status: 0 passed, 1 a check failed, 2 a usage error or no JACK server.

#include "PluginProcessor.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// State shared by main and the JACK process thread. main fills everything in before jack_activate;
// from then until jack_deactivate, process alone writes phase, the samples in recorded, and
// frames.
struct Session
{
    jack_client_t* client = nullptr;
    jack_port_t* tone[2] {};
    jack_port_t* capture[2] {};
    double phaseStep = 0.0;
    float amplitude = 0.0f;
    // Sized before activation and not resized afterwards, so process can write into it without
    // allocating.
    std::vector<float> recorded[2];
    // Frames recorded so far in both channels; it also tells main how much of recorded is filled.
    std::atomic<size_t> frames { 0 };
    double phase = 0.0;
};

// Runs on JACK's thread once per cycle, so it takes no lock, allocates nothing and does not print.
// It plays the same tone on both outputs and appends what arrives at the inputs.
int process (jack_nframes_t n, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    auto* left = static_cast<float*> (jack_port_get_buffer (s.tone[0], n));
    auto* right = static_cast<float*> (jack_port_get_buffer (s.tone[1], n));
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        left[i] = right[i] = s.amplitude * (float) std::sin (s.phase);
        // Wrapping keeps the phase small, so the sine stays precise however long the tone runs.
        s.phase = std::fmod (s.phase + s.phaseStep, twoPi);
    }

    const auto done = s.frames.load (std::memory_order_relaxed);
    // Clips the last block to the space left. At 48 kHz, 3 s is 144000 frames: after 140 blocks of
    // 1024 there is room for 640, and later cycles copy nothing while the tone plays on.
    const auto room = std::min<size_t> (n, s.recorded[0].size() - done);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (s.capture[ch], n));
        std::memcpy (s.recorded[ch].data() + done, in, room * sizeof (float));
    }
    // Release makes the copied samples visible to a thread that loads this count with acquire.
    s.frames.store (done + room, std::memory_order_release);
    return 0;
}

// Ten times the log of the mean square is the RMS level in dB: a sine of peak 0.5 has mean square
// 0.125, about -9.03 dB. The floor makes silence, or n of 0, read -300 dB instead of minus
// infinity.
float rmsDb (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return (float) (10.0 * std::log10 (std::max (sum / (double) std::max<size_t> (n, 1), 1.0e-30)));
}

// Returns 1 so that a caller can add it to its failure count or return it as the exit status.
int fail (const std::string& what)
{
    std::printf ("FAILED: %s\n", what.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    std::string target = "Vornik";
    double seconds = 3.0, toneDb = -6.0, frequency = 1000.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--client")
            target = value;
        else if (option == "--seconds")
            seconds = std::stod (value);
        else if (option == "--tone-db")
            toneDb = std::stod (value);
        else if (option == "--frequency")
            frequency = std::stod (value);
        else
        {
            std::fprintf (stderr,
                          "usage: vornik-jack-check [--client NAME] [--seconds N] [--tone-db DB] [--frequency HZ]\n");
            return 2;
        }
    }

    Session s;
    // With JackNoStartServer a missing server gives a null client rather than launching one.
    s.client = jack_client_open ("vornik-jack-check", JackNoStartServer, nullptr);
    if (s.client == nullptr)
    {
        std::fprintf (stderr, "vornik-jack-check: no JACK server\n");
        return 2;
    }
    const auto rate = (double) jack_get_sample_rate (s.client);
    const auto total = (size_t) (seconds * rate);
    s.phaseStep = twoPi * frequency / rate;
    s.amplitude = (float) std::pow (10.0, toneDb / 20.0);
    int failures = 0;

    // The Standalone's ports, as a patchbay lists them.
    for (const auto* name : { "in_1", "in_2", "out_1", "out_2" })
        if (jack_port_by_name (s.client, (target + ":" + name).c_str()) == nullptr)
            failures += fail (target + ":" + name + " is not on the JACK server");
        else
            std::printf ("ok: %s:%s is on the JACK server\n", target.c_str(), name);
    // Stops only after each port has been looked up, so one run reports all the missing ones.
    if (failures > 0)
        return 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        s.recorded[ch].assign (total, 0.0f);
        s.tone[ch] = jack_port_register (s.client, ("tone_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsOutput, 0);
        s.capture[ch] = jack_port_register (s.client, ("capture_" + std::to_string (ch + 1)).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (s.client, process, &s);
    // Recording starts here, before the ports are connected, because JACK connects only ports of
    // active clients. The first frames are therefore silent, which the last-second comparison
    // leaves out.
    if (jack_activate (s.client) != 0)
        return fail ("cannot activate the JACK client");

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        // jack_port_name gives the full name, including whatever client name the server actually
        // assigned.
        if (jack_connect (s.client, jack_port_name (s.tone[ch]), (target + ":in_" + n).c_str()) != 0
            || jack_connect (s.client, (target + ":out_" + n).c_str(), jack_port_name (s.capture[ch])) != 0)
            return fail ("cannot connect to " + target + "'s channel " + n);
    }

    // Bounds the wait if the server stalls: 3 s of recording may take up to 17 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds * 4.0 + 5.0);
    while (s.frames.load (std::memory_order_acquire) < total && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    // No process call runs after this, so recorded can be read freely below.
    jack_deactivate (s.client);
    jack_client_close (s.client);
    if (s.frames.load() < total)
        return fail ("the JACK server did not run the recording to its end");

    // The same tone through the processor in-process, with its default settings.
    juce::ScopedJuceInitialiser_GUI juce;
    VornikAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> expected (2, (int) total);
    for (size_t i = 0; i < total; ++i)
        expected.setSample (0, (int) i, s.amplitude * (float) std::sin (std::fmod ((double) i * s.phaseStep, twoPi)));
    expected.copyFrom (1, 0, expected, 0, 0, (int) total);
    juce::MidiBuffer midi;
    // Each block refers to expected's own memory, so the tone is replaced by the processor's
    // output in place. The last block may be short: 144000 frames end with one of 128.
    for (int start = 0; start < (int) total; start += 512)
    {
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start,
                                        std::min (512, (int) total - start));
        processor.processBlock (block, midi);
    }

    const auto lastSecond = (size_t) rate;
    // A sine's RMS is its peak over the square root of 2, so a -6 dB peak is about -9.01 dB RMS.
    const auto inDb = 20.0 * std::log10 (s.amplitude / std::sqrt (2.0));
    const auto wantedDb = rmsDb (expected.getReadPointer (0) + total - lastSecond, lastSecond);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto gotDb = rmsDb (s.recorded[ch].data() + total - lastSecond, lastSecond);
        char line[200];
        std::snprintf (line, sizeof line,
                       "channel %d: tone %.2f dB RMS in, %.2f dB out through JACK, %.2f dB in-process", ch + 1, inDb,
                       gotDb, wantedDb);
        // The second condition demands more than 3 dB of level drop in-process; without it, a
        // connection that merely passed the tone through could match.
        if (std::abs (gotDb - wantedDb) < 0.1 && wantedDb < inDb - 3.0)
            std::printf ("ok: %s\n", line);
        else
            failures += fail (line);
    }
    return failures == 0 ? 0 : 1;
}
