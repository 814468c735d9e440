#pragma once

#include "ClapABI.h"
#include "EditorChanges.h"
#include "GestureQueue.h"
#include "PluginProcessor.h"

#include <atomic>
#include <functional>
#include <vector>

/** The processor's parameters as a CLAP host sees them: stable ids, plain-unit ranges, the
    processor's own texts, host value events applied on the audio thread, and the editor's moves
    sent back to the host as gesture and value events.

    Ids are the ones JUCE's VST3 wrapper gives the same parameters (the identifier's hash), so a
    host can match a project's automation between the two formats. They are part of saved
    projects: never change them.
*/
class ClapParameters final : private EditorChanges::Receiver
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

    /** Hands the host the editor's gestures and values since the last call, coalesced per
        parameter [audio, or main while inactive]: whatever the host missed, it gets the last
        value and every gesture's end. Never locks or allocates. */
    void sendEditorEvents (const ClapOutputEvents*) noexcept;

    /** While it lives, parameter changes on this thread are not sent to the host: they came from
        it (host events being published), or the host asked for them (a state load). */
    class HostOriginated : private EditorChanges::HostOriginated
    {
    public:
        explicit HostOriginated (ClapParameters& p) noexcept
            : EditorChanges::HostOriginated (p.changes)
        {}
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
    static float inRange (const Entry&, double plainValue) noexcept; // as the parameter takes it
    float normalised (const Entry&, double plainValue) const noexcept;

    // The editor's changes, on their way to the host's next process or flush call.
    void beginGesture (int parameter) override;
    void setValue (int parameter, float plainValue) override;
    void endGesture (int parameter) override;

    VornikAudioProcessor& processor;
    std::vector<Entry> entries;

    GestureQueue toHost;
    EditorChanges changes;
};
