#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace test
{
/** Runs the message loop on this (the message) thread until nothing is pending, or for at least
    `milliseconds` when given, so posted calls, async updates and timers get delivered. */
inline void pumpMessages (int milliseconds = 0)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {}
        if (milliseconds > 0)
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace test
