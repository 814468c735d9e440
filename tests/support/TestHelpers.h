#pragma once

#include "FloatBits.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace test
{
inline juce::RangedAudioParameter& param (VornikAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

/** Sets a parameter the way a host does: through its normalised value. */
inline void setParam (VornikAudioProcessor& p, const char* id, float value)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline float rawParam (VornikAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Runs one block in place through the processor. */
inline void process (VornikAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** A processor whose buses are set to mono in/out or stereo in/out. */
inline std::unique_ptr<VornikAudioProcessor> makeProcessor (int numChannels = 2)
{
    auto p = std::make_unique<VornikAudioProcessor>();
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    return p;
}

inline std::vector<float> noise (int n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

/** Calls `run` with the thread's floating-point mode set as a host may leave it (its default,
    flushing denormal results, reading denormal operands as zero, both) and expects every call to
    give the mode back as it found it: the host's own arithmetic depends on it. (x86; elsewhere
    nothing is checked.) */
template <typename Run> void expectTheFloatingPointModeKept (Run&& run)
{
#if defined(__SSE2__)
    constexpr unsigned flushToZero = 0x8000u, denormalsAreZero = 0x0040u;
    constexpr unsigned exceptionFlags = 0x3fu; // sticky status bits, raised by any arithmetic
    const auto original = _mm_getcsr();
    for (const auto bits : { 0u, flushToZero, denormalsAreZero, flushToZero | denormalsAreZero })
    {
        const auto mode = (original & ~(flushToZero | denormalsAreZero)) | bits;
        _mm_setcsr (mode);
        run();
        const auto after = _mm_getcsr();
        _mm_setcsr (original);
        EXPECT_EQ (after & ~exceptionFlags, mode & ~exceptionFlags) << "called with MXCSR 0x" << std::hex << mode;
    }
#else
    run();
#endif
}
} // namespace test
