#pragma once

#include "ClapABI.h"
#include "ClapEditor.h"
#include "ClapParameters.h"
#include "HostBuffers.h"
#include "ProcessorInstance.h"

#include <array>
#include <atomic>
#include <memory>

/** The host's optional interfaces, looked up once when the plug-in is initialised (the format
    allows no calls into the host before that). Each is null when the host lacks it or gives it
    with a function missing. */
struct ClapHostInterfaces
{
    static ClapHostInterfaces lookUp (const ClapHost&);

    const ClapHostParams* params = nullptr;
    const ClapHostGui* gui = nullptr;
    const ClapHostTimerSupport* timers = nullptr;
};

/** One instance of the CLAP plug-in: a VornikAudioProcessor behind the format's lifecycle,
    audio ports, parameters, state and editor. The C records the host calls are in
    ClapCallbacks; every call arrives here already checked for a null plug-in.

    Lifecycle as the format orders it: init, then activate / start processing / process / stop
    processing / deactivate, any number of times, then destroy. A call out of that order is
    refused (false, or an error from process) and changes nothing.
*/
class VornikClapPlugin final
{
public:
    VornikClapPlugin (const ClapHost&, const ClapPluginDescriptor&);
    ~VornikClapPlugin();

    /** The record the host holds; its plugin_data is this object. */
    const ClapPlugin* record() const noexcept { return &plugin; }

    bool init();
    bool isInitialised() const noexcept { return initialised; }
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    void reset() noexcept;
    ClapProcessStatus process (const ClapProcess&) noexcept;
    void onMainThread();

    // audio-ports and audio-ports-config
    std::uint32_t audioPortCount (bool isInput) const noexcept;
    bool audioPortInfo (std::uint32_t index, bool isInput, ClapAudioPortInfo&) const noexcept;
    std::uint32_t portsConfigCount() const noexcept;
    bool portsConfigInfo (std::uint32_t index, ClapAudioPortsConfig&) const noexcept;
    bool selectPortsConfig (ClapId);

    // params
    ClapParameters& params() noexcept { return *parameters; }
    void flushParameters (const ClapInputEvents*, const ClapOutputEvents*) noexcept;

    // state
    bool saveState (const ClapOutputStream&);
    bool loadState (const ClapInputStream&);

    // preset-load: a factory preset the preset-discovery factory declared (ClapPresets), by its key
    bool loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey);

    // render
    bool setRenderMode (std::int32_t mode) noexcept;

    // gui and timer-support
    bool isGuiApiSupported (const char* api, bool isFloating) const noexcept;
    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    ClapEditor* editor() noexcept { return gui.get(); }
    void onTimer (ClapId);

    /** The largest state loadState reads: ours are a few hundred bytes. */
    static constexpr std::size_t maximumStateSize = 1 << 20;

private:
    /** Applies the host's parameter events (time order) and runs the processor between them. */
    void processWithEvents (std::uint32_t numFrames, const ClapInputEvents*) noexcept;
    /** Processes frames start to end of the block's buffers; returns the largest gain reduction. */
    float processRange (std::uint32_t start, std::uint32_t end) noexcept;
    int channelCount() const noexcept;
    void publishHostChanges();
    /** Installs a state from the host (a project's, a preset's) and tells the host its values. */
    bool installState (const void* data, std::size_t size);
    bool readEvents (const ClapInputEvents*) noexcept;

    ClapPlugin plugin;
    const ClapHost& host;
    ClapHostInterfaces hostInterfaces;
    std::unique_ptr<ProcessorInstance> instance; // made by init
    VornikAudioProcessor* processor = nullptr;   // the instance's
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditor> gui;

    bool initialised = false;
    bool active = false;
    std::atomic<bool> processing { false };
    double sampleRate = 0.0;
    std::uint32_t maximumFrames = 0;

    // The host's buffers of the block in process. Only the audio thread.
    HostBuffers buffers;

    // Set on the audio thread when a host event changed a parameter, cleared on the main thread
    // once the rest of the plug-in has heard of it.
    std::atomic<bool> audioThreadChanges { false };

    JUCE_DECLARE_NON_COPYABLE (VornikClapPlugin)
};
