#pragma once

#include "GainComputer.h"

#include <array>
#include <cstddef>

/** Vornik's five parameters, each fact stated once: identifiers, names, ranges, steps, skews,
    defaults, labels, and the ratio's choices with their button labels and compression modes.
    The processor, the editor, the host boundaries, the tools and the tests all read them here.

    Plain data, free of JUCE, so the DSP core's checks can read the mode table too. Identifiers
    and the ranges are part of saved projects and hosts' automation: never change them.
*/
namespace Parameters
{
/** Every parameter is created with this version hint. */
constexpr int versionHint = 1;

struct Float
{
    const char* id;
    const char* name;
    float start, end, step, skew;
    float defaultValue;
    const char* label;
};

inline constexpr Float input { "input", "Input", 0.0f, 40.0f, 0.1f, 1.0f, 0.0f, "dB" };
inline constexpr Float attack { "attack", "Attack", 0.02f, 1.0f, 0.001f, 0.4f, 0.2f, "ms" };
inline constexpr Float release { "release", "Release", 10.0f, 1200.0f, 1.0f, 0.3f, 250.0f, "ms" };
inline constexpr Float output { "output", "Output", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f, "dB" };

/** One ratio mode: its choice text, the label of its button, and the compression it selects. */
struct RatioChoice
{
    const char* name;
    const char* buttonLabel;
    GainComputer::Mode mode;
};

/** Indexed by the "ratio" choice. "All" is the 20:1 slope with a lower threshold and a narrow knee. */
inline constexpr std::array<RatioChoice, 5> ratioChoices { {
    { "4:1", "4", { 4.0f, -18.0f, 6.0f } },
    { "8:1", "8", { 8.0f, -18.0f, 6.0f } },
    { "12:1", "12", { 12.0f, -18.0f, 6.0f } },
    { "20:1", "20", { 20.0f, -18.0f, 6.0f } },
    { "All", "ALL", { 20.0f, -24.0f, 1.5f } },
} };

struct Choice
{
    const char* id;
    const char* name;
    int defaultIndex;
};

inline constexpr Choice ratio { "ratio", "Ratio", 0 };

/** The mode a ratio value selects; a value outside the table (which only a direct write of the
    raw value can make) selects the first. */
inline const GainComputer::Mode& modeForRatio (float ratioValue) noexcept
{
    const auto inTable = ratioValue >= 0.0f && ratioValue < (float) ratioChoices.size();
    return ratioChoices[inTable ? (std::size_t) ratioValue : 0].mode;
}

/** The gain reduction the processor publishes (never negative): what the editor's meter shows,
    over its full scale, and what the LV2 plug-in's control output carries. */
struct Reading
{
    const char* name;
    const char* label;
    float fullScaleDb;
};

inline constexpr Reading gainReduction { "Gain Reduction", "dB", 20.0f };

/** The identifiers in creation order, which is the processor's parameter index order. */
inline constexpr std::array<const char*, 5> creationOrder { input.id, attack.id, release.id, ratio.id, output.id };
} // namespace Parameters
