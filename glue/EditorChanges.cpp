/*
 * Listens to the processor for as long as the object lives and forwards parameter changes and
 * gestures to the receiver on the calling thread. A HostOriginated scope records its thread's ID,
 * and callbacks arriving on that thread are dropped while it is recorded.
 */
#include "EditorChanges.h"

#include "PluginProcessor.h"

#include <cmath>

EditorChanges::EditorChanges (VornikAudioProcessor& p, Receiver& r)
    : processor (p),
      receiver (r)
{
    processor.addListener (this);
}

EditorChanges::~EditorChanges()
{
    processor.removeListener (this);
}

EditorChanges::HostOriginated::HostOriginated (EditorChanges& changes) noexcept
    : owner (changes),
      previous (owner.hostOriginatedOn.exchange (juce::Thread::getCurrentThreadId()))
{}

EditorChanges::HostOriginated::~HostOriginated()
{
    // Restoring the earlier ID, not null, keeps an outer scope on the same thread in force after
    // an inner one ends.
    owner.hostOriginatedOn = previous;
}

bool EditorChanges::fromHost() const noexcept
{
    return hostOriginatedOn.load() == juce::Thread::getCurrentThreadId();
}

void EditorChanges::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    const auto& all = processor.getParameters();
    if (fromHost() || index < 0 || index >= all.size() || ! std::isfinite (newValue))
        return;
    // Listeners get normalised values: 0.5 on a linear range of 0 to 10 is passed on as 5.
    receiver.setValue (index, dynamic_cast<juce::RangedAudioParameter&> (*all[index]).convertFrom0to1 (newValue));
}

void EditorChanges::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (! fromHost() && index >= 0 && index < processor.getParameters().size())
        receiver.beginGesture (index);
}

void EditorChanges::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (! fromHost() && index >= 0 && index < processor.getParameters().size())
        receiver.endGesture (index);
}
