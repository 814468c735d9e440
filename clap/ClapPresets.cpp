/*
 * Describes the factory presets to a host through CLAP's preset discovery. The host reads the
 * provider's descriptor from the factory and has create make a provider, which keeps the indexer
 * in provider_data. Its init then declares one location inside the plug-in, and getMetadata
 * reports the preset table for that location. The host ends by calling destroy.
 */
#include "ClapPresets.h"

#include "FactoryPresets.h"

#include <cstring>
#include <new>

namespace
{
const ClapPresetDiscoveryProviderDescriptor providerDescriptor {
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION },
    VORNIK_CLAP_ID ".factory-presets",
    JucePlugin_Name " factory presets",
    JucePlugin_Manufacturer,
};

const ClapPresetDiscoveryIndexer* indexerOf (const ClapPresetDiscoveryProvider* provider) noexcept
{
    return static_cast<const ClapPresetDiscoveryIndexer*> (provider->provider_data);
}

bool init (const ClapPresetDiscoveryProvider* provider)
{
    const auto* indexer = indexerOf (provider);
    if (indexer == nullptr || indexer->declare_location == nullptr)
        return false;
    // A location inside the plug-in has no path, hence the null; getMetadata and
    // VornikClapPlugin::loadPreset accept only this same kind and null pair.
    const ClapPresetDiscoveryLocation inside { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, providerDescriptor.name,
                                               CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
    return indexer->declare_location (indexer, &inside);
}

void destroy (const ClapPresetDiscoveryProvider* provider)
{
    // Matches the new in create, so the provider must not be used after this call.
    delete provider;
}

bool getMetadata (const ClapPresetDiscoveryProvider*, std::uint32_t kind, const char* location,
                  const ClapPresetDiscoveryMetadataReceiver* receiver)
{
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || receiver == nullptr
        || receiver->begin_preset == nullptr)
        return false;

    const ClapUniversalPluginId plugin { "clap", VORNIK_CLAP_ID };
    for (const auto& preset : Parameters::factoryPresets)
    {
        // The key given here is what loadPreset later compares. A receiver that answers false ends
        // the list early, and the call still returns true.
        if (! receiver->begin_preset (receiver, preset.name, preset.key))
            break;
        // Everything after begin_preset is optional for a receiver to offer.
        if (receiver->add_plugin_id != nullptr)
            receiver->add_plugin_id (receiver, &plugin);
        if (receiver->set_flags != nullptr)
            receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        if (receiver->add_creator != nullptr)
            receiver->add_creator (receiver, JucePlugin_Manufacturer);
        if (receiver->set_description != nullptr)
            receiver->set_description (receiver, preset.purpose);
        if (receiver->add_feature != nullptr)
        {
            receiver->add_feature (receiver, "compressor");
            // A preset in category "any" gets only the "compressor" feature; one in another
            // category gets that category as a second feature.
            if (std::strcmp (preset.category, "any") != 0)
                receiver->add_feature (receiver, preset.category);
        }
    }
    return true;
}

const void* getExtension (const ClapPresetDiscoveryProvider*, const char*)
{
    return nullptr;
}

std::uint32_t count (const ClapPresetDiscoveryFactory*)
{
    return 1;
}

const ClapPresetDiscoveryProviderDescriptor* getDescriptor (const ClapPresetDiscoveryFactory*, std::uint32_t index)
{
    // Must agree with count: index 0 is the one provider, and higher indexes get null.
    return index == 0 ? &providerDescriptor : nullptr;
}

// Each indexer gets a provider of its own; destroy frees it.
const ClapPresetDiscoveryProvider* create (const ClapPresetDiscoveryFactory*, const ClapPresetDiscoveryIndexer* indexer,
                                           const char* providerId)
{
    if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, providerDescriptor.id) != 0)
        return nullptr;
    // Running out of memory gives null, because an exception must not cross into the host's C
    // code. The const_cast is only for storage in provider_data; indexerOf makes the pointer const
    // again.
    return new (std::nothrow) ClapPresetDiscoveryProvider {
        &providerDescriptor, const_cast<ClapPresetDiscoveryIndexer*> (indexer), init, destroy, getMetadata,
        getExtension,
    };
}

const ClapPresetDiscoveryFactory presetDiscoveryFactory { count, getDescriptor, create };
} // namespace

namespace ClapPresets
{
const ClapPresetDiscoveryFactory* factory() noexcept
{
    // The factory is a static object, so the host may keep this pointer while the module stays
    // loaded.
    return &presetDiscoveryFactory;
}
} // namespace ClapPresets
