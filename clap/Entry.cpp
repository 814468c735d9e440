// The module's one exported symbol, clap_entry: the entry a host finds by name, the factory that
// describes and creates the plug-in, and the one that lists its factory presets (ClapPresets).

#include "ClapPresets.h"
#include "VornikClapPlugin.h"

#include <atomic>
#include <cstring>

namespace
{
const char* const features[] { "audio-effect", "compressor", "limiter", "mono", "stereo", nullptr };

// Names and texts are the plug-in's own, set once in the build (juce_add_plugin).
const ClapPluginDescriptor descriptor {
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION },
    VORNIK_CLAP_ID,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

// How many times the host has initialised the entry without deinitialising it.
std::atomic<int> entryUsers { 0 };

std::uint32_t pluginCount (const ClapPluginFactory*)
{
    return 1;
}

const ClapPluginDescriptor* pluginDescriptor (const ClapPluginFactory*, std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const ClapPlugin* createPlugin (const ClapPluginFactory*, const ClapHost* host, const char* pluginId)
{
    if (entryUsers.load() <= 0 || host == nullptr || host->clap_version.major < 1 || pluginId == nullptr
        || std::strcmp (pluginId, descriptor.id) != 0)
        return nullptr;

    try
    {
        return (new VornikClapPlugin (*host, descriptor))->record(); // deleted by the record's destroy
    }
    catch (...)
    {
        return nullptr;
    }
}

const ClapPluginFactory factory { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*)
{
    ++entryUsers;
    return true;
}

void entryDeinit()
{
    if (entryUsers.load() > 0)
        --entryUsers;
}

const void* entryFactory (const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp (id, kClapPluginFactoryId) == 0)
        return &factory;
    if (std::strcmp (id, kClapPresetDiscoveryFactoryId) == 0
        || std::strcmp (id, kClapPresetDiscoveryFactoryIdCompat) == 0)
        return ClapPresets::factory();
    return nullptr;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const ClapPluginEntry clap_entry {
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION },
    entryInit,
    entryDeinit,
    entryFactory,
};
