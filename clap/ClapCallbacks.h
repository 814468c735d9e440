#pragma once

#include "ClapABI.h"

class VornikClapPlugin;

/** The C side of the plug-in: the function records a host calls, each forwarding to the
    VornikClapPlugin its plug-in record carries, and the extensions get_extension answers. */
namespace ClapCallbacks
{
/** The plug-in record for `instance`, with the descriptor a host sees. */
ClapPlugin pluginRecord (const ClapPluginDescriptor&, VornikClapPlugin* instance) noexcept;

/** The extension of that identifier, or null when we offer none. */
const void* extension (const char* id) noexcept;
} // namespace ClapCallbacks
