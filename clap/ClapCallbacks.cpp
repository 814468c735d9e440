/*
 * Turns the C function pointers a CLAP host calls into method calls on a VornikClapPlugin.
 * pluginRecord stores the instance in plugin_data, and the callbacks that need it get it back
 * through instanceOf, mostly by way of call or withEditor, which also turn exceptions into a
 * failure answer. The extension tables are constants shared by all instances; extension finds them
 * by id without looking at any plug-in. Only init and destroy bypass the isInitialised test in
 * call, since they must work on an instance that does not pass it.
 */
#include "ClapCallbacks.h"

#include "VornikClapPlugin.h"

#include <cstring>

namespace ClapCallbacks
{
namespace
{
VornikClapPlugin* instanceOf (const ClapPlugin* plugin) noexcept
{
    // The cast back from void* is valid because pluginRecord stored exactly a VornikClapPlugin*
    // there; storing another type, even a base class, would break it. A null plugin_data also
    // comes out as null.
    return plugin != nullptr ? static_cast<VornikClapPlugin*> (plugin->plugin_data) : nullptr;
}

/** Calls `f` on the initialised instance behind `plugin`; a null plug-in, one not initialised,
    or an exception (none may unwind into the host) answers `failed`. */
template <typename Result, typename Function>
Result call (const ClapPlugin* plugin, Result failed, Function&& f) noexcept
{
    auto* instance = instanceOf (plugin);
    if (instance == nullptr || ! instance->isInitialised())
        return failed;
    // The function is noexcept, so an exception leaving it would end the whole process through
    // std::terminate. Work that f did before throwing is not undone.
    try
    {
        // Result is deduced from `failed` alone, so that argument fixes the return type and the
        // answer of f is converted to it: false gives bool, 0u gives an unsigned count.
        return f (*instance);
    }
    catch (...)
    {
        return failed;
    }
}

template <typename Function> void call (const ClapPlugin* plugin, Function&& f) noexcept
{
    // Three arguments select the overload above, so this does not call itself. The 0 is a dummy
    // result; a failure is dropped silently because the host's void functions have no way to
    // report it.
    call (plugin, 0, [&] (VornikClapPlugin& instance) {
        f (instance);
        return 0;
    });
}

//==============================================================================
// The plug-in itself.
bool init (const ClapPlugin* p)
{
    // call would refuse an instance that is not yet initialised, so the null test and the catch
    // are repeated here.
    auto* instance = instanceOf (p);
    try
    {
        return instance != nullptr && instance->init();
    }
    catch (...)
    {
        return false;
    }
}

void destroy (const ClapPlugin* p)
{
    // Taken through instanceOf, not call, so an uninitialised instance is freed too; deleting null
    // does nothing. The record goes with the instance, so p must not be read after this.
    delete instanceOf (p); // the host is done with the record, which the instance holds
}

bool activate (const ClapPlugin* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    return call (p, false, [&] (auto& i) { return i.activate (rate, minFrames, maxFrames); });
}

void deactivate (const ClapPlugin* p)
{
    call (p, [] (auto& i) { i.deactivate(); });
}
bool startProcessing (const ClapPlugin* p)
{
    return call (p, false, [] (auto& i) { return i.startProcessing(); });
}
void stopProcessing (const ClapPlugin* p)
{
    call (p, [] (auto& i) { i.stopProcessing(); });
}
void reset (const ClapPlugin* p)
{
    call (p, [] (auto& i) { i.reset(); });
}

ClapProcessStatus process (const ClapPlugin* p, const ClapProcess* context)
{
    if (context == nullptr)
        return CLAP_PROCESS_ERROR;
    // The cast makes Result the integer status type. The bare enumerator would make it the unnamed
    // enum, to which an integer status does not convert.
    return call (p, (ClapProcessStatus) CLAP_PROCESS_ERROR, [&] (auto& i) { return i.process (*context); });
}

const void* getExtension (const ClapPlugin*, const char* id)
{
    // The plug-in is ignored, so the answer is the same before init; calls made through the tables
    // still meet the test in call.
    return extension (id);
}
void onMainThread (const ClapPlugin* p)
{
    call (p, [] (auto& i) { i.onMainThread(); });
}

//==============================================================================
// audio-ports, audio-ports-config
std::uint32_t audioPortsCount (const ClapPlugin* p, bool isInput)
{
    return call (p, 0u, [&] (auto& i) { return i.audioPortCount (isInput); });
}

bool audioPortsGet (const ClapPlugin* p, std::uint32_t index, bool isInput, ClapAudioPortInfo* info)
{
    // The pointer is tested first because the lambda dereferences it; the other callbacks with
    // out-pointers or streams follow the same order.
    return info != nullptr && call (p, false, [&] (auto& i) { return i.audioPortInfo (index, isInput, *info); });
}

// Filled by position, so the order must follow the struct in ClapABI.h.
const ClapPluginAudioPorts audioPorts { audioPortsCount, audioPortsGet };

std::uint32_t portsConfigCount (const ClapPlugin* p)
{
    return call (p, 0u, [] (auto& i) { return i.portsConfigCount(); });
}

bool portsConfigGet (const ClapPlugin* p, std::uint32_t index, ClapAudioPortsConfig* config)
{
    return config != nullptr && call (p, false, [&] (auto& i) { return i.portsConfigInfo (index, *config); });
}

bool portsConfigSelect (const ClapPlugin* p, ClapId id)
{
    return call (p, false, [&] (auto& i) { return i.selectPortsConfig (id); });
}

const ClapPluginAudioPortsConfig audioPortsConfig { portsConfigCount, portsConfigGet, portsConfigSelect };

//==============================================================================
// params
std::uint32_t paramsCount (const ClapPlugin* p)
{
    return call (p, 0u, [] (auto& i) { return i.params().count(); });
}

bool paramsGetInfo (const ClapPlugin* p, std::uint32_t index, ClapParamInfo* info)
{
    return info != nullptr && call (p, false, [&] (auto& i) { return i.params().getInfo (index, *info); });
}

bool paramsGetValue (const ClapPlugin* p, ClapId id, double* value)
{
    return value != nullptr && call (p, false, [&] (auto& i) { return i.params().getValue (id, *value); });
}

bool paramsValueToText (const ClapPlugin* p, ClapId id, double value, char* buffer, std::uint32_t capacity)
{
    // buffer and capacity go on as given, so a null buffer or a capacity of 0 reaches valueToText.
    return call (p, false, [&] (auto& i) { return i.params().valueToText (id, value, buffer, capacity); });
}

bool paramsTextToValue (const ClapPlugin* p, ClapId id, const char* text, double* value)
{
    return value != nullptr && call (p, false, [&] (auto& i) { return i.params().textToValue (id, text, *value); });
}

void paramsFlush (const ClapPlugin* p, const ClapInputEvents* in, const ClapOutputEvents* out)
{
    call (p, [&] (auto& i) { i.flushParameters (in, out); });
}

const ClapPluginParams params { paramsCount,       paramsGetInfo,     paramsGetValue,
                                paramsValueToText, paramsTextToValue, paramsFlush };

//==============================================================================
// state, latency, tail, render
bool stateSave (const ClapPlugin* p, const ClapOutputStream* stream)
{
    return stream != nullptr && call (p, false, [&] (auto& i) { return i.saveState (*stream); });
}

bool presetLoadFromLocation (const ClapPlugin* p, std::uint32_t kind, const char* location, const char* key)
{
    // location is not tested for null here, because null is its proper value for a preset inside
    // the plug-in.
    return call (p, false, [&] (auto& i) { return i.loadPreset (kind, location, key); });
}

const ClapPluginPresetLoad presetLoad { presetLoadFromLocation };

bool stateLoad (const ClapPlugin* p, const ClapInputStream* stream)
{
    return stream != nullptr && call (p, false, [&] (auto& i) { return i.loadState (*stream); });
}

const ClapPluginState state { stateSave, stateLoad };

// No look-ahead and nothing rings on after the input stops.
const ClapPluginLatency latency { [] (const ClapPlugin*) { return 0u; } };
// The u matters: a lambda converts only to a function pointer with its own return type, and a
// plain 0 would make that int.
const ClapPluginTail tail { [] (const ClapPlugin*) { return 0u; } };

// False means no hard realtime requirement, so the host may render offline.
const ClapPluginRender render { [] (const ClapPlugin*) { return false; },
                                [] (const ClapPlugin* p, std::int32_t mode) {
                                    return call (p, false, [&] (auto& i) { return i.setRenderMode (mode); });
                                } };

//==============================================================================
// gui, timer-support
bool guiIsApiSupported (const ClapPlugin* p, const char* api, bool isFloating)
{
    return call (p, false, [&] (auto& i) { return i.isGuiApiSupported (api, isFloating); });
}

bool guiGetPreferredApi (const ClapPlugin*, const char** api, bool* isFloating)
{
    // Both outputs are written below, so both must be present. No instance is needed for the
    // answer.
    if (api == nullptr || isFloating == nullptr)
        return false;
    *api = ClapEditor::windowApi;
    *isFloating = false;
    return true;
}

bool guiCreate (const ClapPlugin* p, const char* api, bool isFloating)
{
    return call (p, false, [&] (auto& i) { return i.createGui (api, isFloating); });
}

void guiDestroy (const ClapPlugin* p)
{
    call (p, [] (auto& i) { i.destroyGui(); });
}

/** Calls `f` on the open editor; no editor answers false. */
template <typename Function> bool withEditor (const ClapPlugin* p, Function&& f) noexcept
{
    return call (p, false, [&] (VornikClapPlugin& i) {
        auto* e = i.editor();
        // The editor's own answer is passed on, so false can also mean that it refused.
        return e != nullptr && f (*e);
    });
}

bool guiSetScale (const ClapPlugin* p, double scale)
{
    return withEditor (p, [&] (auto& e) { return e.setScale (scale); });
}

bool guiGetSize (const ClapPlugin* p, std::uint32_t* width, std::uint32_t* height)
{
    return width != nullptr && height != nullptr && withEditor (p, [&] (auto& e) {
               e.getSize (*width, *height);
               return true;
           });
}

// A fixed size: the host may only ask for the size the editor has.
bool guiCanResize (const ClapPlugin*)
{
    return false;
}
bool guiGetResizeHints (const ClapPlugin*, ClapGuiResizeHints*)
{
    return false;
}

bool guiAdjustSize (const ClapPlugin* p, std::uint32_t* width, std::uint32_t* height)
{
    // The host's proposal is overwritten, not adjusted: with a 640 by 480 editor, 800 by 600 comes
    // back as 640 by 480.
    return guiGetSize (p, width, height);
}

bool guiSetSize (const ClapPlugin* p, std::uint32_t width, std::uint32_t height)
{
    std::uint32_t w = 0, h = 0;
    // Nothing is resized; only an exact match is accepted. guiGetSize must come first: without an
    // editor it answers false, so a request for 0 by 0 cannot match the initial zeros.
    return guiGetSize (p, &w, &h) && w == width && h == height;
}

bool guiSetParent (const ClapPlugin* p, const ClapWindow* window)
{
    return window != nullptr && withEditor (p, [&] (auto& e) { return e.setParent (*window); });
}

bool guiSetTransient (const ClapPlugin*, const ClapWindow*)
{
    return false;
} // embedded only
void guiSuggestTitle (const ClapPlugin*, const char*) {}
bool guiShow (const ClapPlugin* p)
{
    return withEditor (p, [] (auto& e) { return e.show(); });
}
bool guiHide (const ClapPlugin* p)
{
    return withEditor (p, [] (auto& e) { return e.hide(); });
}

// Several entries share a type, such as guiShow and guiHide or guiGetSize and guiAdjustSize, so
// swapping them would still compile.
const ClapPluginGui gui { guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
                          guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
                          guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide };

const ClapPluginTimerSupport timerSupport { [] (const ClapPlugin* p, ClapId id) {
    call (p, [&] (auto& i) { i.onTimer (id); });
} };
} // namespace

//==============================================================================
ClapPlugin pluginRecord (const ClapPluginDescriptor& descriptor, VornikClapPlugin* instance) noexcept
{
    // The descriptor is kept by address and must outlive the record. deactivate, stopProcessing,
    // reset, destroy and onMainThread have one type, so the compiler would not notice them in the
    // wrong order.
    return { &descriptor,     instance,       init,  destroy, activate,     deactivate,
             startProcessing, stopProcessing, reset, process, getExtension, onMainThread };
}

const void* extension (const char* id) noexcept
{
    // strcmp below must not be given null.
    if (id == nullptr)
        return nullptr;

    // The pointers handed out lead to constants at namespace scope, so they stay valid after a
    // plug-in instance is destroyed.
    static const struct
    {
        const char* id;
        const void* extension;
    } offered[] {
        { kClapExtAudioPorts, &audioPorts },
        { kClapExtAudioPortsConfig, &audioPortsConfig },
        { kClapExtParams, &params },
        { kClapExtState, &state },
        { kClapExtLatency, &latency },
        { kClapExtTail, &tail },
        { kClapExtRender, &render },
        { kClapExtGui, &gui },
        { kClapExtTimerSupport, &timerSupport },
        { kClapExtPresetLoad, &presetLoad },
        { kClapExtPresetLoadCompat, &presetLoad },
    };

    // Compares text, not addresses, since the host passes its own copy of the id.
    // "clap.preset-load.draft/2" matches the last row and gets the same table as
    // "clap.preset-load/2"; "clap.log" matches none and falls through to null.
    for (const auto& entry : offered)
        if (std::strcmp (entry.id, id) == 0)
            return entry.extension;
    return nullptr;
}
} // namespace ClapCallbacks
