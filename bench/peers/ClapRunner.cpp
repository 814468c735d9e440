// A CLAP plug-in in the smallest host that runs it: no host extensions, one stereo port pair,
// parameter events in the input list when automating.

#include "Runner.h"

#include "ClapABI.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace
{
// The constructor does the work that can fail, in order: load the module, initialise its entry,
// create the plug-in, activate it and start processing. A failure fills `why` and returns early
// with `ready` still false, and makeClapRunner then drops the object. After that, process builds
// the block's parameter events and hands them to the plug-in with the caller's buffers. The
// plug-in is given the address of `host`, and both event lists hold `this`, so the object must
// stay where it was constructed.
class ClapRunner final : public Runner
{
public:
    ClapRunner (const std::string& path, const std::string& id, std::string& why)
    {
        module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        entry = module != nullptr ? static_cast<const ClapPluginEntry*> (dlsym (module, "clap_entry")) : nullptr;
        if (entry == nullptr || ! entry->init (path.c_str()))
        {
            why = "the module does not load";
            return;
        }
        const auto* factory = static_cast<const ClapPluginFactory*> (entry->get_factory (kClapPluginFactoryId));
        host.clap_version = { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION };
        host.name = host.vendor = host.url = host.version = "vornik-peer-bench";
        host.get_extension = [] (const ClapHost*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [] (const ClapHost*) {};
        plugin = factory != nullptr ? factory->create_plugin (factory, &host, id.c_str()) : nullptr;
        // The checks short-circuit, so each call runs only if the one before it succeeded.
        // Activation promises blocks of 1 to largestBlock (512) frames, and process does not check
        // its frame count against that.
        if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, benchRate, 1, largestBlock)
            || ! plugin->start_processing (plugin))
        {
            why = "the plug-in does not start";
            return;
        }
        // Extensions may be queried only after init, hence the place of this block. Without the
        // extension, or without a parameter named exactly "Input", automatedId stays
        // CLAP_INVALID_ID and automate refuses.
        if (const auto* params = static_cast<const ClapPluginParams*> (plugin->get_extension (plugin, kClapExtParams)))
            for (std::uint32_t i = 0; i < params->count (plugin); ++i)
            {
                ClapParamInfo info {};
                if (params->get_info (plugin, i, &info) && std::strcmp (info.name, "Input") == 0)
                    automatedId = info.id;
            }

        inEvents.ctx = this;
        // Only a lambda without captures converts to the C function pointer the list needs, so the
        // runner is found again through ctx.
        inEvents.size = [] (const ClapInputEvents* list) {
            return (std::uint32_t) static_cast<ClapRunner*> (list->ctx)->events.size();
        };
        // The header is the first member of the event, so the plug-in can cast this pointer back
        // to the full event. It points into the vector, which must not change while the plug-in
        // processes.
        inEvents.get = [] (const ClapInputEvents* list, std::uint32_t i) -> const ClapEventHeader* {
            return &static_cast<ClapRunner*> (list->ctx)->events[i].header;
        };
        outEvents.ctx = this;
        outEvents.try_push = [] (const ClapOutputEvents*, const ClapEventHeader*) { return true; };
        // Events are at least one frame apart, so a block of up to 512 frames needs at most 512 of
        // them and process never reallocates within the timed work.
        events.reserve (largestBlock);
        ready = true;
    }

    // The plug-in's and the entry's code live in the module, so the plug-in is destroyed first,
    // then the entry is closed, and the library is unloaded last.
    ~ClapRunner() override
    {
        if (plugin != nullptr)
        {
            if (ready)
            {
                plugin->stop_processing (plugin);
                plugin->deactivate (plugin);
            }
            plugin->destroy (plugin);
        }
        if (entry != nullptr)
            entry->deinit();
        if (module != nullptr)
            dlclose (module);
    }

    bool usable() const { return ready; }

    std::string name() const override { return plugin->desc->name + std::string (" (CLAP)"); }

    void process (const float* const* in, float* const* out, int frames) override
    {
        // Cleared even when not automating, so that the plug-in then sees an empty list.
        events.clear();
        // The test also keeps the loop from running forever on a step of zero. With 512 frames and
        // a step of 128, events fall at 0, 128, 256 and 384, in the ascending order CLAP requires.
        if (framesPerChange > 0)
            for (int time = 0; time < frames; time += framesPerChange)
            {
                ClapEventParamValue event {};
                event.header = { sizeof (event), (std::uint32_t) time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                                 0 };
                event.param_id = automatedId;
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                // The counter runs on across blocks, so neighbouring events always differ, even
                // with one event per block: 6.1 first, then 6.0, then 6.1 again.
                event.value = (++changes % 2) == 0 ? 6.0 : 6.1;
                events.push_back (event);
            }

        ClapAudioBuffer input {}, output {};
        input.data32 = const_cast<float**> (in);
        input.channel_count = 2;
        output.data32 = const_cast<float**> (out);
        output.channel_count = 2;
        ClapProcess context {};
        // Minus one tells the plug-in that no steady clock is available.
        context.steady_time = -1;
        context.frames_count = (std::uint32_t) frames;
        context.audio_inputs = &input;
        context.audio_outputs = &output;
        context.audio_inputs_count = context.audio_outputs_count = 1;
        context.in_events = &inEvents;
        context.out_events = &outEvents;
        plugin->process (plugin, &context);
    }

    bool automate (int frames) override
    {
        if (automatedId == CLAP_INVALID_ID)
            return false;
        framesPerChange = frames;
        return true;
    }

private:
    void* module = nullptr;
    const ClapPluginEntry* entry = nullptr;
    ClapHost host {};
    const ClapPlugin* plugin = nullptr;
    bool ready = false;
    ClapId automatedId = CLAP_INVALID_ID;
    int framesPerChange = 0;
    unsigned changes = 0;
    std::vector<ClapEventParamValue> events;
    ClapInputEvents inEvents {};
    ClapOutputEvents outEvents {};
};
} // namespace

std::unique_ptr<Runner> makeClapRunner (const std::string& path, const std::string& id, std::string& why)
{
    // A runner that failed to start is destroyed on return, which releases whatever the
    // constructor had acquired.
    auto runner = std::make_unique<ClapRunner> (path, id, why);
    return runner->usable() ? std::move (runner) : nullptr;
}
