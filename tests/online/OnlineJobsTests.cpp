/*
 * Tests the one-job slots that run online work on a background thread, and how an update check
 * reports a fetch that throws. Each job test offers work with startJob and pumps the message loop
 * with pumpMessagesUntil until the work's counter moves. It then ends the work with stopJob or by
 * destroying processors. The slots reached through jobSlots keep running while any processor
 * lives, so the order in which processors go matters. The checker test uses a TestChecker whose
 * request function returns a good feed once and then throws.
 */
#include "OnlineTestSupport.h"

#include "core/MirraProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using namespace tavrin::online;
using namespace mirra::online::test;

// Work that runs until its thread is asked to exit, and notes that it ran.
std::function<void()> blockingWork (std::atomic<int>& runs)
{
    // The counter is captured by reference, so it must outlive the thread; each test here stops
    // the job before its counter leaves scope.
    return [&runs]
    {
        ++runs;
        // Polls the exit flag every 5 ms, so the work ends only when asked and answers a stop
        // within about that long.
        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (5);
    };
}

// Work that counts when it is destroyed, run or not.
struct DestructionProbe
{
    // A pointer rather than a reference, so every copy made when a lambda captures the probe by
    // value counts into the same atomic.
    explicit DestructionProbe (std::atomic<int>& d) : destroyed (&d) {}
    DestructionProbe (const DestructionProbe& other) : destroyed (other.destroyed) {}
    // Each copy's destruction adds one, so the count tracks copies destroyed, not probes made.
    ~DestructionProbe() { ++*destroyed; }
    std::atomic<int>* destroyed;
};

TEST (OnlineJobs, ASlotRunsOneJobAtATimeAndDropsWorkOfferedMeanwhile)
{
    std::unique_ptr<Job> slot;
    std::atomic<int> first { 0 }, second { 0 }, destroyed { 0 };

    ASSERT_TRUE (startJob (slot, blockingWork (first)));
    // Waits until the work has really started, so the slot is known to be busy before the second
    // offer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first == 1; }, 2000));
    EXPECT_EQ (slot->getThreadName(), "MIRRA-46 online");

    {
        DestructionProbe probe (destroyed);
        const auto before = destroyed.load();
        // The slot is still busy, so startJob refuses, and the lambda holding its probe copy is
        // destroyed inside the call, raising the count before the block ends.
        EXPECT_FALSE (startJob (slot, [&second, probe] { ++second; }));
        EXPECT_GT (destroyed.load(), before) << "dropped work is destroyed at once";
    }

    EXPECT_TRUE (stopJob (slot, 2000));
    EXPECT_EQ (slot, nullptr);

    // A finished job is replaced.
    ASSERT_TRUE (startJob (slot, [&second] { ++second; }));
    // Waits for the thread to finish as well as for the count, so the next startJob finds a
    // finished job rather than a busy one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second == 1 && ! slot->isThreadRunning(); }, 2000));
    ASSERT_TRUE (startJob (slot, [&second] { ++second; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second == 2; }, 2000));
    // The blocking work ran exactly once; no later offer restarted it.
    EXPECT_EQ (first, 1);
    EXPECT_TRUE (stopJob (slot, 2000));
}

TEST (OnlineJobs, OnlyTheLastProcessorToGoStopsTheJobs)
{
    // Counts relative to the number at the start, so instances already alive do not matter.
    const auto before = ProcessorLink::liveInstances();
    auto a = std::make_unique<MirraProcessor>();
    auto b = std::make_unique<MirraProcessor>();
    EXPECT_EQ (ProcessorLink::liveInstances(), before + 2);

    std::atomic<int> runs { 0 };
    ASSERT_TRUE (startJob (jobSlots()[1], blockingWork (runs)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return runs == 1; }, 2000));

    a.reset();
    EXPECT_EQ (ProcessorLink::liveInstances(), before + 1);
    ASSERT_NE (jobSlots()[1], nullptr);
    EXPECT_TRUE (jobSlots()[1]->isThreadRunning());

    // b.reset() must stop the blocking work; ending within a second shows the thread was asked to
    // exit.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    b.reset();
    EXPECT_EQ (ProcessorLink::liveInstances(), before);
    EXPECT_EQ (jobSlots()[1], nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST (OnlineJobs, ACheckThatThrowsEndsAsFailedAndIsStillAnnounced)
{
    const auto& made = feeds();
    TestChecker good ([&made] (const juce::URL&, const juce::String&, int) { return made.text ("good.json"); });
    ChangeCounter goodChanges (good.checker);
    good.checker.checkNow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return goodChanges.changes > 0; }, 5000));
    ASSERT_EQ (good.checker.state.load(), UpdateChecker::updateAvailable);

    // An update found earlier stays known when a later check fails.
    bool first = true;
    TestChecker throwing ([&] (const juce::URL&, const juce::String&, int) -> juce::String
                          {
                              // std::exchange yields true only on the first call, so the first
                              // check gets the good feed and every later one throws.
                              if (std::exchange (first, false))
                                  return made.text ("good.json");
                              throw std::bad_alloc();
                          });
    ChangeCounter changes (throwing.checker);
    throwing.checker.checkNow();
    // Each check announces one change whether it succeeds or throws, so reaching 2 marks the end
    // of the second check.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.changes == 1; }, 5000));
    throwing.checker.checkNow();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.changes == 2; }, 5000));
    EXPECT_EQ (throwing.checker.state.load(), UpdateChecker::failed);
    EXPECT_TRUE (throwing.checker.isUpdateAvailable());
    EXPECT_EQ (throwing.checker.getInfo().latest, "1.0.2");
}
} // namespace
