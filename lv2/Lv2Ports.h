#pragma once

#include "ParameterTable.h"

#include <cstdint>

/** The LV2 plug-ins' ports, one layout for the stereo and the mono plug-in: the audio inputs,
    the audio outputs, one control input per parameter (in the processor's parameter order, the
    parameter's identifier as its symbol), then the gain reduction as a control output. The
    plug-ins, their UI and the description a host reads are all made from this. Port indices are
    part of saved sessions: never reorder them. */
namespace Lv2Ports
{
constexpr std::uint32_t numParameters = (std::uint32_t) Parameters::creationOrder.size();

struct Layout
{
    std::uint32_t channels;

    constexpr std::uint32_t audioIn (std::uint32_t channel) const noexcept { return channel; }
    constexpr std::uint32_t audioOut (std::uint32_t channel) const noexcept { return channels + channel; }
    constexpr std::uint32_t control (std::uint32_t parameterIndex) const noexcept
    {
        return 2 * channels + parameterIndex;
    }
    constexpr std::uint32_t gainReduction() const noexcept { return 2 * channels + numParameters; }
    constexpr std::uint32_t count() const noexcept { return gainReduction() + 1; }

    /** The parameter a port controls, or -1 when it is no control input. */
    constexpr int parameterOf (std::uint32_t port) const noexcept
    {
        return port >= control (0) && port < control (numParameters) ? (int) (port - control (0)) : -1;
    }
};

constexpr Layout stereo { 2 };
constexpr Layout mono { 1 };

/** The symbol of the gain reduction output. */
inline constexpr const char* gainReductionSymbol = "gain_reduction";
} // namespace Lv2Ports
