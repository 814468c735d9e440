#pragma once

#include "ClapABI.h"
#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

/** The processor's parameters as a CLAP host sees them: stable ids, plain-unit ranges, the
    processor's own texts, host value events applied on the audio thread, and the editor's moves
    sent back to the host as gesture and value events.

    Ids are the ones JUCE's VST3 wrapper gives the same parameters (the identifier's hash), so a
    host can match a project's automation between the two formats. They are part of saved
    projects: never change them.
*/
class ClapParameters final : private juce::AudioProcessorListener
{
public:
    explicit ClapParameters (VornikAudioProcessor&);
    ~ClapParameters() override;

    /** The id a host sees for a parameter identifier. */
    static ClapId idFor (const juce::String& parameterId) noexcept;

    //==============================================================================
    // The params extension [main]
    std::uint32_t count() const noexcept;
    bool getInfo (std::uint32_t index, ClapParamInfo&) const;
    bool getValue (ClapId, double& value) const;
    bool valueToText (ClapId, double value, char* buffer, std::uint32_t capacity) const;
    bool textToValue (ClapId, const char* text, double& value) const;

    //==============================================================================
    /** Applies one event from the host if it is a value for one of ours [audio, or main while
        inactive]: a finite value, clamped to the range. Anything else is ignored. Returns whether
        a parameter took a value. Never locks or allocates. */
    bool applyHostEvent (const ClapEventHeader&) noexcept;

    /** Hands the host the editor's gestures and values queued since the last call, oldest first
        [audio, or main while inactive]. Never locks or allocates. */
    void sendEditorEvents (const ClapOutputEvents*) noexcept;

    /** While it lives, parameter changes on this thread are not sent to the host: they came from
        it (host events being published), or the host asked for them (a state load). */
    class HostOriginated
    {
    public:
        explicit HostOriginated (ClapParameters&) noexcept;
        ~HostOriginated();

    private:
        ClapParameters& owner;
    };

    /** Called with each change the editor makes, after it is queued for the host [main]. */
    std::function<void()> onEditorChange;

private:
    struct Entry
    {
        ClapId id;
        int index; // in the processor's parameter order
        FiniteParameter* parameter;
    };

    const Entry* find (ClapId) const noexcept;
    float normalised (const Entry&, double plainValue) const noexcept;

    // What the editor did, in the order it did it.
    struct EditorEvent
    {
        std::uint16_t type; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
        ClapId id;
        double value;
    };
    void queue (const EditorEvent&);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    VornikAudioProcessor& processor;
    std::vector<Entry> entries;

    static constexpr int queueSize = 1024;
    juce::AbstractFifo fifo { queueSize };
    std::array<EditorEvent, queueSize> editorEvents {};
    std::mutex producers; // the editor's thread and any other that moves a parameter; never the audio thread
    std::atomic<juce::Thread::ThreadID> hostOriginatedOn { nullptr };
};
