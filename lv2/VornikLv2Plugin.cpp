#include "VornikLv2Plugin.h"

#include "FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

VornikLv2Plugin::VornikLv2Plugin (const Lv2Ports::Layout& ports, double rate)
    : layout (ports),
      sampleRate (rate),
      processor (instance.processor())
{
    const auto set = layout.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { set }, { set } });
    processor.setRateAndBufferSizeDetails (sampleRate, (int) nominalBlockFrames);

    const auto& all = processor.getParameters();
    for (std::uint32_t i = 0; i < Lv2Ports::numParameters; ++i)
        parameters[i] = &dynamic_cast<FiniteParameter&> (*all[(int) i]);

    lastControlValues.fill (std::numeric_limits<float>::quiet_NaN());
}

void VornikLv2Plugin::connect (std::uint32_t port, void* data) noexcept
{
    for (std::uint32_t c = 0; c < layout.channels; ++c)
    {
        if (port == layout.audioIn (c))
            audioIn[c] = static_cast<const float*> (data);
        else if (port == layout.audioOut (c))
            audioOut[c] = static_cast<float*> (data);
    }
    if (const auto parameter = layout.parameterOf (port); parameter >= 0)
        controls[(std::size_t) parameter] = static_cast<const float*> (data);
    else if (port == layout.gainReduction())
        gainReductionOut = static_cast<float*> (data);
}

void VornikLv2Plugin::activate()
{
    // Prepared at the first run, once the host's control values are read: the gains start
    // settled at them, as in any other host that sets values before it starts.
    prepared = false;
}

void VornikLv2Plugin::deactivate()
{
    processor.releaseResources();
}

void VornikLv2Plugin::readControls() noexcept
{
    for (std::uint32_t i = 0; i < Lv2Ports::numParameters; ++i)
    {
        if (controls[i] == nullptr)
            continue; // unconnected: the last value stays

        const auto value = *controls[i];
        if (value == lastControlValues[i] || ! std::isfinite (value))
            continue; // unchanged, or no value at all (the last good one stays)
        lastControlValues[i] = value;

        // Clamped in the parameter's own range; the parameter snaps it to its step.
        auto& parameter = *parameters[i];
        const auto& range = parameter.getNormalisableRange();
        processor.setPlainValueOnAudioThread ((int) i, juce::jlimit (range.start, range.end, value));
    }
}

void VornikLv2Plugin::run (std::uint32_t numFrames) noexcept
{
    // Denormals flushed once for the whole call, not once for each piece of a long block.
    const ScopedFlushDenormals flushingDenormals; // written only if the host has not set it
    readControls();
    if (! prepared)
    {
        processor.prepareToPlay (sampleRate, (int) nominalBlockFrames); // allocates nothing
        prepared = true;
    }

    // The bus has this layout's channels (set at instantiation): no buffer object is needed.
    buffers.begin (audioIn.data(), audioOut.data(), (int) layout.channels, (int) numFrames);
    const auto largestReduction = buffers.process (0, (int) numFrames, [this] (float* left, float* right, int n) {
        return processor.processFlushedChannels (left, right, n);
    });

    processor.publishedGainReduction.store (largestReduction,
                                            std::memory_order_relaxed); // the meter reads the value alone
    // Within the range the port declares, where the meter's scale ends too: deeper reduction
    // reads as full scale, as the needle shows it.
    if (gainReductionOut != nullptr)
        *gainReductionOut = std::min (largestReduction, Parameters::gainReduction.fullScaleDb);
}
