#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own step of the message loop (not in its public headers); modal loops are off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace mirra::test
{
// Runs the message loop until the condition holds or the deadline passes; true when it held.
// Only a wait for asynchronous work (timers, posted messages), never a measurement.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int deadlineMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// Runs the message loop for the given time.
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpMessagesUntil ([end] { return juce::Time::getMillisecondCounter() > end; }, milliseconds + 1000);
}
} // namespace mirra::test
