#pragma once

#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <memory>

namespace tavrin::clap
{
// Runs JUCE's message-thread work (timers, async updates, window events) on the host's main
// thread, which is JUCE's message thread in a CLAP host.
//
// With the host's timer-support it dispatches JUCE's queue from a periodic host timer. A host
// without it gets a watcher thread that sleeps in poll() on JUCE's event file descriptors
// and, when one is ready, asks for a main-thread callback (request_callback), where the queue
// is dispatched; the watcher then waits until that callback has run, so it never floods.
class MessagePump
{
public:
    MessagePump();
    ~MessagePump();

    // [main-thread]
    void start (const clap_host_t& host);
    void stop();
    bool isOurTimer (clap_id timerId) const;
    bool hasHostTimer() const { return timerId != CLAP_INVALID_ID; }

    // [main-thread]: runs what waits in JUCE's queue, a bounded number of rounds.
    void dispatch();
    // [main-thread]: the host ran on_main_thread.
    void callbackArrived();

    static constexpr uint32_t timerPeriodMs = 10;

private:
    class Watcher;

    const clap_host_t* host = nullptr;
    const clap_host_timer_support_t* timers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<Watcher> watcher;
};
} // namespace tavrin::clap
