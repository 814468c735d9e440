#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class VornikAudioProcessor;

/** The parameter changes a host did not make itself (the user's, in the editor), as a host takes
    them: a gesture's begin, values in the parameter's own unit, its end; parameters by their
    index in the processor's order.

    A host's own changes reach the processor too (its automation, a state it loads, a value it
    shows the editor) and must not go back to it: they are made inside a HostOriginated scope,
    and changes on that thread are not passed on meanwhile.
*/
class EditorChanges final : private juce::AudioProcessorListener
{
public:
    /** Where the changes go; called on the thread that made the change. */
    struct Receiver
    {
        virtual ~Receiver() = default;
        virtual void beginGesture (int parameter) = 0;
        virtual void setValue (int parameter, float plainValue) = 0;
        virtual void endGesture (int parameter) = 0;
    };

    EditorChanges (VornikAudioProcessor&, Receiver&);
    ~EditorChanges() override;

    /** While it lives, changes made on this thread came from the host: they are not passed on. */
    class HostOriginated
    {
    public:
        explicit HostOriginated (EditorChanges&) noexcept;
        ~HostOriginated();

        HostOriginated (const HostOriginated&) = delete;
        HostOriginated& operator= (const HostOriginated&) = delete;

    private:
        EditorChanges& owner;
        juce::Thread::ThreadID previous;
    };

private:
    bool fromHost() const noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    VornikAudioProcessor& processor;
    Receiver& receiver;
    std::atomic<juce::Thread::ThreadID> hostOriginatedOn { nullptr };
};
