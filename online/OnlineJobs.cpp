#include "online/OnlineJobs.h"

#include "online/ProductInfo.h"

#include <atomic>

namespace tavrin::online
{
namespace
{
std::atomic<int> instanceCount { 0 };

// The slots stop their jobs when the library is unloaded, with a bounded wait.
struct JobSlots
{
    std::array<std::unique_ptr<Job>, jobSlotCount> slots;

    ~JobSlots()
    {
        std::lock_guard<std::mutex> guard (jobsLock());
        for (auto& slot : slots)
            stopJob (slot, 2000);
    }
};

JobSlots& slotsObject()
{
    static JobSlots slots;
    return slots;
}
} // namespace

Job::Job (std::function<void()> w)
    : juce::Thread (juce::String (productName) + " online"), work (std::move (w))
{
}

Job::~Job()
{
    work = nullptr;
}

void Job::run()
{
    if (work)
        work();
}

std::mutex& jobsLock()
{
    static std::mutex lock;
    return lock;
}

std::array<std::unique_ptr<Job>, jobSlotCount>& jobSlots()
{
    return slotsObject().slots;
}

bool startJob (std::unique_ptr<Job>& slot, std::function<void()> work)
{
    std::lock_guard<std::mutex> guard (jobsLock());
    if (slot != nullptr && slot->isThreadRunning())
        return false;

    slot.reset();
    slot = std::make_unique<Job> (std::move (work));
    if (slot->startThread())
        return true;
    slot.reset();
    return false;
}

bool stopJob (std::unique_ptr<Job>& slot, int waitMs)
{
    if (slot == nullptr)
        return true;

    slot->signalThreadShouldExit();
    if (slot->waitForThreadToExit (waitMs))
    {
        slot.reset();
        return true;
    }

    // Still blocked: leave the thread running on its own rather than kill it.
    slot.release();
    return false;
}

void stopAllJobs()
{
    std::lock_guard<std::mutex> guard (jobsLock());
    auto& slots = jobSlots();
    // Every job hears the signal at once, so the waits overlap instead of adding up.
    for (auto& slot : slots)
        if (slot != nullptr)
            slot->signalThreadShouldExit();
    for (auto& slot : slots)
        stopJob (slot, stopWaitMs);
}

ProcessorLink::ProcessorLink()
{
    jobSlots(); // built before anything that starts a job, so it is destroyed after them
    instanceCount.fetch_add (1);
}

ProcessorLink::~ProcessorLink()
{
    if (instanceCount.fetch_sub (1) == 1)
        stopAllJobs();
}

int ProcessorLink::liveInstances()
{
    return instanceCount.load();
}
} // namespace tavrin::online
