#pragma once

#include "PluginProcessor.h"

#include <memory>

#if JUCE_LINUX || JUCE_BSD
namespace juce::detail
{
class MessageThread;
}
#endif

/** A VornikAudioProcessor as a format layer of our own holds it: JUCE initialised for as long as
    it lives, JUCE's message loop running (on a thread of its own, until an editor with a host
    that drives it moves the loop to the host's thread), and the processor made and destroyed
    under JUCE's message lock.

    The lock matters: the parameter tree runs a timer on the message thread, and JUCE lets go of
    its own timer lock while a callback runs, so only the message lock keeps a tree from being
    destroyed in the middle of its callback. (JUCE's own wrappers release processors that way.)
*/
class ProcessorInstance final
{
public:
    ProcessorInstance();
    ~ProcessorInstance();

    VornikAudioProcessor& processor() noexcept { return *instance; }

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::detail::MessageThread> messageThread;
#endif
    std::unique_ptr<VornikAudioProcessor> instance;

    JUCE_DECLARE_NON_COPYABLE (ProcessorInstance)
};
