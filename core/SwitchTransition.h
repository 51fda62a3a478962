#pragma once

#include <atomic>
#include <cstdint>

// The click-free output switch of muted changes. The message thread raises requestNumber and
// later publishes releaseNumber; the audio thread fades out, acknowledges silence through
// mutedAckNumber, holds, and fades back in once the request is released (by the platform, or
// by itself after too long a silence).
class SwitchTransition
{
public:
    static constexpr double fadeOutMs = 5.0;
    static constexpr double fadeInMs = 10.0;
    static constexpr double forcedReleaseSeconds = 0.25;
    static constexpr double fallbackSampleRate = 44100.0;

    void process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                  int extraHoldSamples, double holdMs);

    // Start of a block on the audio thread: one consistent (request, release) pair per block.
    void takeSnapshot();
    // A bypassed block: no fade runs, a waiting request is acknowledged at once.
    void settleBypassed();

    bool isPending (int request, int release) const { return request != release && request != forcedNumber.load(); }

    std::atomic<int> requestNumber { 0 };
    std::atomic<int> releaseNumber { 0 };
    std::atomic<int> mutedAckNumber { 0 };
    float gain = 1.0f;
    std::atomic<int> forcedNumber { 0 };
    int64_t mutedSamples = 0;
    int holdRemaining = 0;
    int snapshotRequest = 0;
    int snapshotRelease = 0;
    bool snapshotValid = false;
};
