#pragma once

#include "ParameterTable.h"

#include <array>
#include <cctype>
#include <string_view>

/** The factory presets, each stated once: every format's preset files and lists (LV2 pset
    presets, VST3 .vstpreset files, the CLAP preset-discovery factory, .aupreset files) and the
    renderer's --preset NAME are made from this table.

    Each preset's values were chosen by rendering it on the material its category names, at the
    levels tracks and buses arrive at (bench/preset-survey prints the table): Input for the gain
    reduction its purpose wants, Output so that the loudness comes out where it went in, or lower
    where the transients an All-mode attack lets through would otherwise pass full scale. The
    values are on the parameters' steps and inside their ranges (the tests check it). `key` names
    the preset in file names and URIs: never change a key once shipped.
*/
namespace Parameters
{
struct FactoryPreset
{
    const char* key;      // lower-case words joined by '-': file names, URIs, CLAP load keys
    const char* name;     // what a host's preset menu shows
    const char* purpose;  // one line for the user
    const char* category; // the material it is meant for: vocals, drums, bass, mix or any
    float input, attack, release;
    int ratio; // an index of ratioChoices
    float output;
};

// clang-format off
inline constexpr std::array<FactoryPreset, 12> factoryPresets { {
    { "default", "Default", "The parameters' defaults: a starting point with nothing done yet",
      "any", input.defaultValue, attack.defaultValue, release.defaultValue, ratio.defaultIndex, output.defaultValue },
    { "vocal-leveller", "Vocal Leveller", "Evens out a vocal's phrases without dulling the consonants",
      "vocals", 6.0f, 0.8f, 400.0f, 0, 1.0f },
    { "vocal-upfront", "Vocal Upfront", "Holds a lead vocal in front of a dense mix",
      "vocals", 12.0f, 0.25f, 120.0f, 1, 0.5f },
    { "drum-bus-punch", "Drum Bus Punch", "Lets the drums' transients through and lifts their body",
      "drums", 4.0f, 1.0f, 100.0f, 0, 2.0f },
    { "drum-room-smash", "Drum Room Smash", "The all-buttons room sound: crushed, pumping, huge",
      "drums", 24.0f, 0.2f, 60.0f, 4, 3.0f },
    { "snare-crack", "Snare Crack", "A hard snare or kick hit with its attack kept and its tail drawn up",
      "drums", 10.0f, 0.8f, 80.0f, 2, 1.5f },
    { "bass-control", "Bass Control", "Holds a bass line's notes to one level",
      "bass", 8.0f, 0.5f, 150.0f, 1, -1.0f },
    { "bass-growl", "Bass Growl", "Fast attack and release on a bass: the notes' edges bite",
      "bass", 16.0f, 0.05f, 40.0f, 2, -1.5f },
    { "mix-glue", "Mix Glue", "A touch of slow compression that binds a mix or a bus",
      "mix", 0.0f, 1.0f, 600.0f, 0, 3.5f },
    { "peak-limiter", "Peak Limiter", "20:1 with the fastest attack: catches peaks, leaves the rest",
      "mix", 0.0f, 0.02f, 50.0f, 3, 4.0f },
    { "parallel-crush", "Parallel Crush", "Everything flattened, to blend under the dry signal",
      "drums", 32.0f, 0.02f, 100.0f, 4, 8.0f },
    { "all-buttons", "All Buttons", "The classic all-buttons-in mode at a moderate drive",
      "any", 12.0f, 0.2f, 250.0f, 4, 3.5f },
} };
// clang-format on

/** The preset with this name or key, letter case and the spaces or dashes between words aside;
    nullptr when none has it. */
inline const FactoryPreset* findFactoryPreset (std::string_view text) noexcept
{
    // Letters and digits only, lower case: "Vocal Leveller", "vocal-leveller" and "VOCAL_LEVELLER" meet.
    const auto sameWords = [] (std::string_view a, std::string_view b) {
        std::size_t i = 0, j = 0;
        for (;;)
        {
            while (i < a.size() && ! std::isalnum ((unsigned char) a[i]))
                ++i;
            while (j < b.size() && ! std::isalnum ((unsigned char) b[j]))
                ++j;
            if (i == a.size() || j == b.size())
                return i == a.size() && j == b.size();
            if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[j]))
                return false;
            ++i;
            ++j;
        }
    };
    for (const auto& preset : factoryPresets)
        if (sameWords (text, preset.name) || sameWords (text, preset.key))
            return &preset;
    return nullptr;
}
} // namespace Parameters
