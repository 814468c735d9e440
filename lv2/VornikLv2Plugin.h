#pragma once

#include "FiniteParameters.h"
#include "HostBuffers.h"
#include "Lv2Ports.h"
#include "ProcessorInstance.h"

#include <array>
#include <cstdint>

/** One instance of the LV2 plug-in: the processor behind LV2's ports. A host that drives the
    ports is all it needs: it asks for no host feature, and any port may be left unconnected or
    reconnected between runs (an unconnected input is silence, an unconnected control keeps its
    last value, an unconnected output is not written).

    Control values are read once per run and reach the signal path through the processor's
    audio-thread path, which neither locks nor allocates; a value that is not finite is dropped,
    one out of range is clamped, as every other path into a parameter does.
*/
class VornikLv2Plugin final
{
public:
    VornikLv2Plugin (const Lv2Ports::Layout&, double sampleRate);

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numFrames) noexcept;
    void deactivate();

    /** The block size the processor is told of: nothing in the signal path depends on it, and
        LV2 hosts need not say theirs, so blocks of any length are taken whole. */
    static constexpr std::uint32_t nominalBlockFrames = 4096;

private:
    void readControls() noexcept;

    const Lv2Ports::Layout layout;
    const double sampleRate;
    ProcessorInstance instance;
    VornikAudioProcessor& processor;
    std::array<FiniteParameter*, Lv2Ports::numParameters> parameters {};

    std::array<const float*, 2> audioIn {};
    std::array<float*, 2> audioOut {};
    std::array<const float*, Lv2Ports::numParameters> controls {};
    float* gainReductionOut = nullptr;

    std::array<float, Lv2Ports::numParameters> lastControlValues {};
    HostBuffers buffers; // only the audio thread, during run
    bool prepared = false;
};
