// JUCE's X11 declarations and its plug-in message thread.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include "ProcessorInstance.h"

ProcessorInstance::ProcessorInstance()
{
    // Held until the constructor returns, so the processor is built under the message lock.
    const juce::MessageManagerLock messageLock;
    instance = std::make_unique<VornikAudioProcessor>();
}

ProcessorInstance::~ProcessorInstance()
{
    const juce::MessageManagerLock messageLock;
    // Destroyed here explicitly, while the lock is still held.
    instance.reset();
}
