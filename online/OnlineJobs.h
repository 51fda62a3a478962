#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

// Background jobs of the online services: a few process-wide slots, each running at most one
// thread, all stopped when the last processor goes away.
namespace tavrin::online
{
// A thread ("MIRRA-46 online") that runs its work once.
class Job : public juce::Thread
{
public:
    explicit Job (std::function<void()> work);
    ~Job() override;

    void run() override;

private:
    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE (Job)
};

inline constexpr int jobSlotCount = 3;
inline constexpr int stopWaitMs = 6000;

std::array<std::unique_ptr<Job>, jobSlotCount>& jobSlots();
std::mutex& jobsLock();

// Starts the work on the slot unless the slot's previous job still runs; then the work is
// dropped unrun and false comes back.
bool startJob (std::unique_ptr<Job>& slot, std::function<void()> work);

// Asks the slot's job to stop (its request is cancelled at once) and waits up to waitMs for
// it. A job that has not ended by then is let go, never killed: killing a thread blocked in
// the network takes the whole host down. True when the slot's job has ended.
bool stopJob (std::unique_ptr<Job>& slot, int waitMs);

// Stops the jobs of every slot, each with the full wait.
void stopAllJobs();

// Counts the live processors; the last one to go stops every job.
class ProcessorLink
{
public:
    ProcessorLink();
    ~ProcessorLink();

    static int liveInstances();

    JUCE_DECLARE_NON_COPYABLE (ProcessorLink)
};
} // namespace tavrin::online
