// The LV2 module's entry points: the plug-in descriptors (stereo and mono) and the UI's. Each C
// callback forwards to its instance; no exception unwinds into the host.

#include "VornikLv2Plugin.h"
#include "VornikLv2Ui.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>

namespace
{
// Matches by content, as the host may pass a string of its own. The result points at a constant
// with static lifetime, so the caller frees nothing. A null or unknown URI gives null, which both
// instantiate functions turn into a refusal.
const Lv2Ports::Layout* layoutFor (const char* pluginUri) noexcept
{
    if (pluginUri == nullptr)
        return nullptr;
    if (std::strcmp (pluginUri, VORNIK_LV2_URI) == 0)
        return &Lv2Ports::stereo;
    if (std::strcmp (pluginUri, VORNIK_LV2_MONO_URI) == 0)
        return &Lv2Ports::mono;
    return nullptr;
}

// Runs f on the instance behind the handle. A null handle skips f and an exception is swallowed,
// so a caller that wants a result sets its fallback beforehand and lets f overwrite it. Instance
// must be the type the handle was created as, since the cast is unchecked.
template <typename Instance, typename Function> void call (void* handle, Function&& f) noexcept
{
    if (handle == nullptr)
        return;
    try
    {
        f (*static_cast<Instance*> (handle));
    }
    catch (...)
    {}
}

//==============================================================================
LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char*, const LV2_Feature* const*)
{
    const auto* layout = descriptor != nullptr ? layoutFor (descriptor->URI) : nullptr;
    // The rate is tested before anything is built, so an unsupported one fails without a
    // constructor running.
    if (layout == nullptr || ! Compressor::supports (sampleRate))
        return nullptr;
    try
    {
        return new VornikLv2Plugin (*layout, sampleRate);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Goes to the instance without call, so there is no catch here: connect itself must not throw.
void connectPort (LV2_Handle h, std::uint32_t port, void* data)
{
    if (h != nullptr)
        static_cast<VornikLv2Plugin*> (h)->connect (port, data);
}

void activate (LV2_Handle h)
{
    call<VornikLv2Plugin> (h, [] (VornikLv2Plugin& p) { p.activate(); });
}
void deactivate (LV2_Handle h)
{
    call<VornikLv2Plugin> (h, [] (VornikLv2Plugin& p) { p.deactivate(); });
}

// Bypasses call as connectPort does, and the same rule holds for the instance's run.
void run (LV2_Handle h, std::uint32_t numFrames)
{
    if (h != nullptr)
        static_cast<VornikLv2Plugin*> (h)->run (numFrames);
}

// Ends the life of what instantiate made with new; the handle must not be used afterwards.
void cleanup (LV2_Handle h)
{
    call<VornikLv2Plugin> (h, [] (VornikLv2Plugin& p) { delete &p; });
}

const void* extensionData (const char*)
{
    return nullptr;
}

const LV2_Descriptor descriptors[] {
    { VORNIK_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData },
    { VORNIK_LV2_MONO_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData },
};

//==============================================================================
LV2UI_Handle uiInstantiate (const LV2UI_Descriptor* descriptor, const char* pluginUri, const char*,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    const auto* layout = layoutFor (pluginUri);
    if (layout == nullptr || widget == nullptr || descriptor == nullptr || descriptor->URI == nullptr)
        return nullptr;
    // Any URI other than the GTK 3 one counts as X11; in uiDescriptors that is just
    // VORNIK_LV2_UI_URI.
    const auto kind =
        std::strcmp (descriptor->URI, VORNIK_LV2_GTK3_UI_URI) == 0 ? VornikLv2Ui::Kind::gtk3 : VornikLv2Ui::Kind::x11;
    try
    {
        // The widget is handed over only after construction succeeds, so a throwing constructor
        // leaves the host's pointer untouched.
        auto* ui = new VornikLv2Ui (kind, *layout, write, controller, features);
        *widget = ui->widget();
        return ui;
    }
    catch (...)
    {
        return nullptr;
    }
}

void uiCleanup (LV2UI_Handle h)
{
    call<VornikLv2Ui> (h, [] (VornikLv2Ui& ui) { delete &ui; });
}

void uiPortEvent (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    call<VornikLv2Ui> (h, [&] (VornikLv2Ui& ui) { ui.portEvent (port, size, format, buffer); });
}

int uiIdle (LV2UI_Handle h)
{
    int result = 1; // gone: the host may close it
    call<VornikLv2Ui> (h, [&] (VornikLv2Ui& ui) { result = ui.idle(); });
    return result;
}

// The options interface declares its handle as LV2_Handle, but the one passed here is the UI's,
// hence the cast to VornikLv2Ui.
std::uint32_t uiGetOptions (LV2_Handle h, LV2_Options_Option* options)
{
    // Stays the answer when the handle is null or getOptions throws.
    std::uint32_t result = LV2_OPTIONS_ERR_UNKNOWN;
    call<VornikLv2Ui> (h, [&] (VornikLv2Ui& ui) { result = ui.getOptions (options); });
    return result;
}

std::uint32_t uiSetOptions (LV2_Handle h, const LV2_Options_Option* options)
{
    std::uint32_t result = LV2_OPTIONS_ERR_UNKNOWN;
    call<VornikLv2Ui> (h, [&] (VornikLv2Ui& ui) { result = ui.setOptions (options); });
    return result;
}

const LV2UI_Idle_Interface idleInterface { uiIdle };
const LV2_Options_Interface optionsInterface { uiGetOptions, uiSetOptions };

const void* uiExtensionData (const char* uri)
{
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;
    return nullptr;
}

// Both entries share one set of callbacks; uiInstantiate tells them apart by the descriptor's URI.
const LV2UI_Descriptor uiDescriptors[] {
    { VORNIK_LV2_UI_URI, uiInstantiate, uiCleanup, uiPortEvent, uiExtensionData },
    { VORNIK_LV2_GTK3_UI_URI, uiInstantiate, uiCleanup, uiPortEvent, uiExtensionData },
};
} // namespace

// The host counts up from 0 until it gets null: 0 is stereo, 1 is mono, 2 ends the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index < std::size (descriptors) ? &descriptors[index] : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index < std::size (uiDescriptors) ? &uiDescriptors[index] : nullptr;
}
