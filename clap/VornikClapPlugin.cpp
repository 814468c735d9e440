#include "VornikClapPlugin.h"

#include "ClapCallbacks.h"
#include "FactoryPresetState.h"
#include "FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
template <typename Extension> const Extension* hostExtension (const ClapHost& host, const char* id) noexcept
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}

// The port configurations a host may pick, in the order offered; the first is the default.
const std::array<juce::AudioChannelSet, 2> portLayouts { juce::AudioChannelSet::stereo(),
                                                         juce::AudioChannelSet::mono() };

constexpr ClapId inputPortId = 0;
constexpr ClapId outputPortId = 1;
} // namespace

ClapHostInterfaces ClapHostInterfaces::lookUp (const ClapHost& host)
{
    ClapHostInterfaces found;

    if (const auto* params = hostExtension<ClapHostParams> (host, kClapExtParams);
        params != nullptr && params->rescan != nullptr && params->request_flush != nullptr)
        found.params = params;

    found.gui = hostExtension<ClapHostGui> (host, kClapExtGui);

    if (const auto* timers = hostExtension<ClapHostTimerSupport> (host, kClapExtTimerSupport);
        timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr)
        found.timers = timers;

    return found;
}

//==============================================================================
VornikClapPlugin::VornikClapPlugin (const ClapHost& h, const ClapPluginDescriptor& descriptor)
    : plugin (ClapCallbacks::pluginRecord (descriptor, this)),
      host (h)
{}

VornikClapPlugin::~VornikClapPlugin()
{
    // A host should have closed the editor and deactivated first; if not, do it in that order.
    destroyGui();
    deactivate();
    parameters.reset();
    instance.reset();
}

bool VornikClapPlugin::init()
{
    if (initialised)
        return false;

    hostInterfaces = ClapHostInterfaces::lookUp (host);
    instance = std::make_unique<ProcessorInstance>();
    processor = &instance->processor();
    parameters = std::make_unique<ClapParameters> (*processor);
    parameters->onEditorChange = [this] {
        if (hostInterfaces.params != nullptr)
            hostInterfaces.params->request_flush (&host);
    };
    initialised = true;
    return true;
}

//==============================================================================
bool VornikClapPlugin::activate (double newSampleRate, std::uint32_t, std::uint32_t maxFrames)
{
    if (! initialised || active || ! Compressor::supports (newSampleRate) || maxFrames == 0
        || maxFrames > (std::uint32_t) std::numeric_limits<int>::max())
        return false;

    publishHostChanges();
    sampleRate = newSampleRate;
    maximumFrames = maxFrames;
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maximumFrames);
    processor->prepareToPlay (sampleRate, (int) maximumFrames);
    active = true;
    return true;
}

void VornikClapPlugin::deactivate()
{
    if (! active)
        return;

    processing = false;
    active = false;
    processor->releaseResources();
    publishHostChanges();
}

bool VornikClapPlugin::startProcessing() noexcept
{
    if (! active)
        return false;
    processing = true;
    return true;
}

void VornikClapPlugin::stopProcessing() noexcept
{
    processing = false;
}

void VornikClapPlugin::reset() noexcept
{
    // A fresh start at the same rate: no envelope, gains settled. Allocates nothing.
    if (active)
        processor->prepareToPlay (sampleRate, (int) maximumFrames);
}

int VornikClapPlugin::channelCount() const noexcept
{
    return processor->getMainBusNumOutputChannels();
}

//==============================================================================
ClapProcessStatus VornikClapPlugin::process (const ClapProcess& context) noexcept
{
    if (! processing || context.frames_count > maximumFrames)
        return CLAP_PROCESS_ERROR;

    // Denormals flushed once for the whole call, not once for each part between events.
    const ScopedFlushDenormals flushingDenormals; // written only if the host has not set it

    const auto numFrames = context.frames_count;
    const auto numChannels = channelCount();

    // Buffers are checked in full before any sample is touched: a host that hands us the wrong
    // ones gets an error and its buffers back as they were.
    if (numFrames > 0)
    {
        if (context.audio_inputs_count != 1 || context.audio_outputs_count != 1 || context.audio_inputs == nullptr
            || context.audio_outputs == nullptr)
            return CLAP_PROCESS_ERROR;

        const auto& input = context.audio_inputs[0];
        auto& output = context.audio_outputs[0];
        if ((int) input.channel_count != numChannels || (int) output.channel_count != numChannels
            || input.data32 == nullptr || output.data32 == nullptr)
            return CLAP_PROCESS_ERROR;

        for (int channel = 0; channel < numChannels; ++channel)
            if (input.data32[channel] == nullptr || output.data32[channel] == nullptr)
                return CLAP_PROCESS_ERROR;

        buffers.begin (input.data32, output.data32, numChannels, (int) numFrames);
        output.constant_mask = 0;
    }
    else
    {
        buffers.begin (nullptr, nullptr, 0, 0); // no channels: only the moves at the block's end
    }

    processWithEvents (numFrames, context.in_events);
    parameters->sendEditorEvents (context.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void VornikClapPlugin::processWithEvents (std::uint32_t numFrames, const ClapInputEvents* events) noexcept
{
    // Every parameter event takes effect on the sample it names, as it would in a block that
    // started there (the gains ramp from there). The processor takes the moves at their samples
    // and ends a piece only where attack, release or the ratio moves: automated gains cost little
    // more than ramping ones. Through the stage, where a block goes in pieces anyway, the block is
    // split at every event.
    const auto numEvents =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;
    const auto movesInPiece = ! buffers.staged();
    std::uint32_t position = 0;
    auto largestReduction = 0.0f;
    auto changed = false;

    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events->get (events, i);
        if (header == nullptr)
            continue;

        // Events out of order or past the end act where the block is now, or at its end.
        const auto time = std::clamp (header->time, position, numFrames);
        if (movesInPiece)
        {
            const auto moved = parameters->applyHostEvent (*header);
            changed = moved || changed;
            if (moved && ! processor->takeMovesAt ((int) (time - position)))
            {
                // As many moves as a piece takes: this one starts the next piece.
                largestReduction = std::max (largestReduction, processRange (position, time));
                position = time;
                processor->takeMovesAt (0);
            }
            continue;
        }

        if (time > position)
        {
            largestReduction = std::max (largestReduction, processRange (position, time));
            position = time;
        }
        changed = parameters->applyHostEvent (*header) || changed;
    }

    // The rest of the block (or, with none left, only the moves at its end).
    if (position < numFrames || movesInPiece)
        largestReduction = std::max (largestReduction, processRange (position, numFrames));
    if (numFrames > 0)
        processor->publishedGainReduction.store (largestReduction,
                                                 std::memory_order_relaxed); // the meter reads the value alone

    if (changed && ! audioThreadChanges.exchange (true) && host.request_callback != nullptr)
        host.request_callback (&host);
}

float VornikClapPlugin::processRange (std::uint32_t start, std::uint32_t end) noexcept
{
    return buffers.process ((int) start, (int) end, [this] (float* left, float* right, int n) {
        return processor->processFlushedChannels (left, right, n);
    });
}

void VornikClapPlugin::onMainThread()
{
    if (audioThreadChanges.exchange (false))
        publishHostChanges();
}

void VornikClapPlugin::publishHostChanges()
{
    if (processor == nullptr)
        return;
    const ClapParameters::HostOriginated fromHost (*parameters);
    processor->publishAudioThreadChanges();
}

//==============================================================================
void VornikClapPlugin::flushParameters (const ClapInputEvents* in, const ClapOutputEvents* out) noexcept
{
    auto changed = false;
    const auto numEvents = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;
    for (std::uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in->get (in, i))
            changed = parameters->applyHostEvent (*header) || changed;

    if (changed)
    {
        // Active, this is the audio thread: the main thread tells the rest later. Inactive, this
        // is the main thread itself.
        if (active)
        {
            if (! audioThreadChanges.exchange (true) && host.request_callback != nullptr)
                host.request_callback (&host);
        }
        else
        {
            try
            {
                publishHostChanges();
            }
            catch (...) // the values are in place; only the editor's update is lost
            {}
        }
    }

    parameters->sendEditorEvents (out);
}

//==============================================================================
std::uint32_t VornikClapPlugin::audioPortCount (bool) const noexcept
{
    return 1;
}

bool VornikClapPlugin::audioPortInfo (std::uint32_t index, bool isInput, ClapAudioPortInfo& info) const noexcept
{
    if (index != 0)
        return false;

    const auto* bus = processor->getBus (isInput, 0);
    const auto mono = channelCount() == 1;
    info = {};
    info.id = isInput ? inputPortId : outputPortId;
    std::strncpy (info.name, bus->getName().toRawUTF8(), sizeof (info.name) - 1);
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = mono ? 1 : 2;
    info.port_type = mono ? kClapPortMono : kClapPortStereo;
    info.in_place_pair = isInput ? outputPortId : inputPortId;
    return true;
}

std::uint32_t VornikClapPlugin::portsConfigCount() const noexcept
{
    return (std::uint32_t) portLayouts.size();
}

bool VornikClapPlugin::portsConfigInfo (std::uint32_t index, ClapAudioPortsConfig& config) const noexcept
{
    if (index >= portLayouts.size())
        return false;

    const auto& layout = portLayouts[index];
    const auto* type = layout == juce::AudioChannelSet::mono() ? kClapPortMono : kClapPortStereo;
    config = {};
    config.id = index;
    std::strncpy (config.name, layout.getDescription().toRawUTF8(), sizeof (config.name) - 1);
    config.input_port_count = config.output_port_count = 1;
    config.has_main_input = config.has_main_output = true;
    config.main_input_channel_count = config.main_output_channel_count = (std::uint32_t) layout.size();
    config.main_input_port_type = config.main_output_port_type = type;
    return true;
}

bool VornikClapPlugin::selectPortsConfig (ClapId id)
{
    if (active || id >= portLayouts.size())
        return false;

    const auto& layout = portLayouts[id];
    return processor->setBusesLayout ({ { layout }, { layout } });
}

//==============================================================================
bool VornikClapPlugin::saveState (const ClapOutputStream& stream)
{
    if (stream.write == nullptr)
        return false;

    publishHostChanges(); // the tree must hold what the audio thread was last told
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = state.getSize();
    for (std::size_t written = 0; written < size;)
    {
        const auto result = stream.write (&stream, bytes + written, size - written);
        if (result <= 0 || (std::uint64_t) result > size - written)
            return false;
        written += (std::size_t) result;
    }
    return true;
}

bool VornikClapPlugin::loadState (const ClapInputStream& stream)
{
    if (stream.read == nullptr)
        return false;

    std::vector<char> state;
    std::array<char, 4096> chunk;
    for (;;)
    {
        const auto result = stream.read (&stream, chunk.data(), chunk.size());
        if (result == 0)
            break;
        if (result < 0 || (std::uint64_t) result > chunk.size()
            || state.size() + (std::size_t) result > maximumStateSize)
            return false;
        state.insert (state.end(), chunk.begin(), chunk.begin() + result);
    }

    return installState (state.data(), state.size());
}

bool VornikClapPlugin::installState (const void* data, std::size_t size)
{
    {
        const ClapParameters::HostOriginated fromHost (*parameters);
        if (size == 0 || size > maximumStateSize || ! processor->restoreState (data, (int) size))
            return false;

        // Values the audio thread set before the load must not outlive it.
        processor->publishAudioThreadChanges();
    }

    if (hostInterfaces.params != nullptr)
        hostInterfaces.params->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool VornikClapPlugin::loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey)
{
    // Our presets are inside the plug-in: no location, the key naming one of the table's.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || loadKey == nullptr)
        return false;
    for (const auto& preset : Parameters::factoryPresets)
        if (std::strcmp (preset.key, loadKey) == 0)
        {
            const auto state = FactoryPresetState::stateOf (preset);
            return installState (state.getData(), state.getSize());
        }
    return false;
}

//==============================================================================
bool VornikClapPlugin::setRenderMode (std::int32_t mode) noexcept
{
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;
    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

//==============================================================================
bool VornikClapPlugin::isGuiApiSupported (const char* api, bool isFloating) const noexcept
{
    return ClapEditor::isApiSupported (api, isFloating);
}

bool VornikClapPlugin::createGui (const char* api, bool isFloating)
{
    if (gui != nullptr || ! isGuiApiSupported (api, isFloating))
        return false;

    gui = std::make_unique<ClapEditor> (*processor, host, hostInterfaces.gui, hostInterfaces.timers);
    if (! gui->isValid())
    {
        gui.reset();
        return false;
    }
    return true;
}

void VornikClapPlugin::destroyGui()
{
    gui.reset();
}

void VornikClapPlugin::onTimer (ClapId id)
{
    if (gui != nullptr)
        gui->onTimer (id);
}
