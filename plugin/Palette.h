#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours (ARGB), shared with the renderer's plot so both look alike. The meter and
    the knob picture have colours of their own. */
namespace Palette
{
inline const juce::Colour bgColour { 0xff1f1f22 };     // window background
inline const juce::Colour panelColour { 0xff2a2a2e };  // panel fill; a ratio button while off
inline const juce::Colour borderColour { 0xff3a3a40 }; // panel outline and the line under a panel title
inline const juce::Colour textColour { 0xffe0e0e0 };   // product title; knob value text
inline const juce::Colour mutedColour { 0xff9090a0 };  // knob captions; a ratio button's text while off
inline const juce::Colour accentColour { 0xff5aa0e0 }; // subtitle and panel titles; a ratio button while on
} // namespace Palette
