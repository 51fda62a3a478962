#include "clap/MessagePump.h"

#include <juce_events/juce_events.h>

#include <vector>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace juce
{
// JUCE's Linux run loop: runs the callbacks of every ready file descriptor (its message queue
// among them); false when nothing was ready. Defined in juce_events, declared in no public header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tavrin::clap
{
class MessagePump::Watcher
{
public:
    explicit Watcher (const clap_host_t& h) : host (h)
    {
        wake = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread = std::thread ([this] { run(); });
    }

    ~Watcher()
    {
        stopping = true;
        signal();
        thread.join();
        if (wake >= 0)
            close (wake);
    }

    void serviced()
    {
        awaitingCallback = false;
        signal();
    }

private:
    void signal()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write (wake, &one, sizeof (one));
    }

    void clearSignal()
    {
        uint64_t value = 0;
        [[maybe_unused]] const auto got = read (wake, &value, sizeof (value));
    }

    void askForCallback()
    {
        awaitingCallback = true;
        host.request_callback (&host);
    }

    void run()
    {
        std::vector<pollfd> fds;
        while (! stopping)
        {
            if (awaitingCallback)
            {
                pollfd self { wake, POLLIN, 0 };
                if (poll (&self, 1, retryMs) > 0)
                    clearSignal();
                else if (! stopping && awaitingCallback)
                    askForCallback(); // the host may have folded or dropped the request
                continue;
            }

            fds.assign (1, pollfd { wake, POLLIN, 0 });
            for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                fds.push_back (pollfd { fd, POLLIN, 0 });

            // The time-out only refreshes the descriptor list (a window adds its display's).
            if (poll (fds.data(), (nfds_t) fds.size(), refreshMs) <= 0)
                continue;
            if (fds[0].revents != 0)
                clearSignal();

            bool ready = false;
            for (size_t i = 1; i < fds.size(); ++i)
                ready = ready || fds[i].revents != 0;
            if (ready && ! stopping)
                askForCallback();
        }
    }

    static constexpr int retryMs = 100;
    static constexpr int refreshMs = 500;

    const clap_host_t& host;
    int wake = -1;
    std::atomic<bool> stopping { false };
    std::atomic<bool> awaitingCallback { false };
    std::thread thread;
};

MessagePump::MessagePump() = default;
MessagePump::~MessagePump() { stop(); }

void MessagePump::start (const clap_host_t& h)
{
    host = &h;
    if (h.get_extension != nullptr)
        timers = static_cast<const clap_host_timer_support_t*> (h.get_extension (&h, CLAP_EXT_TIMER_SUPPORT));

    if (timers != nullptr && timers->register_timer != nullptr
        && timers->register_timer (&h, timerPeriodMs, &timerId) && timerId != CLAP_INVALID_ID)
        return;

    timerId = CLAP_INVALID_ID;
    if (h.request_callback != nullptr)
        watcher = std::make_unique<Watcher> (h);
}

void MessagePump::stop()
{
    watcher.reset();
    if (timerId != CLAP_INVALID_ID && timers != nullptr && timers->unregister_timer != nullptr)
        timers->unregister_timer (host, timerId);
    timerId = CLAP_INVALID_ID;
}

bool MessagePump::isOurTimer (clap_id id) const { return id != CLAP_INVALID_ID && id == timerId; }

void MessagePump::dispatch()
{
    // JUCE's dispatch loops for ever when its run loop is gone, so never call it without one.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    // Bounded: a callback that posts again must not keep the host's main thread here.
    for (int round = 0; round < 32; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void MessagePump::callbackArrived()
{
    if (watcher != nullptr)
        watcher->serviced();
}
} // namespace tavrin::clap
