#pragma once

#include <clap/id.h>

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace tavrin::clap
{
// A parameter change made inside the plug-in, on its way to the host.
struct OutgoingEvent
{
    uint16_t type = 0; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    clap_id paramId = 0;
    double value = 0.0; // plain value, for CLAP_EVENT_PARAM_VALUE
};

// Carries those changes from the threads that make them to the one that hands them to the
// host (the audio thread in process, or whoever calls flush). Producers never run on the
// audio thread, so they may share a mutex; the one consumer takes no lock.
class OutgoingEvents
{
public:
    static constexpr int capacity = 4096;

    // False when the queue is full and the event was dropped.
    bool push (const OutgoingEvent& event)
    {
        const std::lock_guard<std::mutex> producers (producerLock);
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;
        slots[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    template <typename Consumer>
    void drain (Consumer&& consume)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            consume (slots[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            consume (slots[(size_t) (scope.startIndex2 + i)]);
    }

private:
    std::mutex producerLock;
    juce::AbstractFifo fifo { capacity };
    std::array<OutgoingEvent, capacity> slots {};
};
} // namespace tavrin::clap
