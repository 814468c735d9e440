#pragma once

#include "ClapABI.h"

/** The preset-discovery factory: one provider, whose one location is inside the plug-in and holds
    the factory presets (the preset table), each with its name, purpose, category and the plug-in
    it applies to. A host loads one through the plug-in's preset-load extension, by the key the
    provider gives it (VornikClapPlugin::loadPreset). */
namespace ClapPresets
{
/** For the entry's get_factory. */
const ClapPresetDiscoveryFactory* factory() noexcept;
} // namespace ClapPresets
