/*
 * Runs the audio-thread side of a click-free muted switch. Each block reads a request/release
 * pair, ramps a gain toward zero while a request is pending, and ramps it back to one after
 * release, shaped by a raised cosine. takeSnapshot fixes the pair for the next process or
 * settleBypassed call; without a snapshot, process reads the atomics itself. Reaching zero gain
 * publishes the request in mutedAckNumber. Staying silent longer than forcedReleaseSeconds
 * publishes it in forcedNumber, which isPending then treats as released.
 */
#include "core/SwitchTransition.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void SwitchTransition::takeSnapshot()
{
    // Read once here so the block sees the pair as it stood at its start, even if the message
    // thread changes one of them meanwhile.
    snapshotRequest = requestNumber.load();
    snapshotRelease = releaseNumber.load();
    // Consumed by the next process, which clears it; a later process with no new snapshot reads
    // the atomics live.
    snapshotValid = true;
}

void SwitchTransition::settleBypassed()
{
    // A snapshot taken for this block is dropped here so it cannot carry into a later process
    // call.
    snapshotValid = false;
    const int request = requestNumber.load();
    if (isPending (request, releaseNumber.load()))
    {
        // Jumps straight to zero rather than ramping, since a bypassed block runs no fade; the
        // next process then starts from silence.
        gain = 0.0f;
        mutedAckNumber.store (request);
    }
    else
    {
        gain = 1.0f;
    }
    // Bypassed time never counts toward the forced release.
    mutedSamples = 0;
}

void SwitchTransition::process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                                int extraHoldSamples, double holdMs)
{
    int request = snapshotRequest;
    int release = snapshotRelease;
    if (! snapshotValid)
    {
        request = requestNumber.load();
        release = releaseNumber.load();
    }
    // The snapshot serves one block only.
    snapshotValid = false;

    const bool fadingOut = isPending (request, release);
    // Fully open with nothing pending: the audio passes through untouched.
    if (! fadingOut && gain >= 1.0f)
    {
        mutedSamples = 0;
        return;
    }

    if (! (sampleRate > 0.0))
        sampleRate = fallbackSampleRate;

    numChannels = std::max (numChannels, 0);
    numSamples = std::max (numSamples, 0);

    bool silentBlock = false;
    if (fadingOut)
    {
        // Rewound on every fading-out block, so the hold counts from the last block in which the
        // request was pending. For example, holdMs 20 at 48000 Hz gives ceil(960) = 960 samples,
        // plus extraHoldSamples.
        holdRemaining = (int) std::ceil (std::max (holdMs, 0.0) * 0.001 * sampleRate) + std::max (extraHoldSamples, 0);
        if (gain <= 0.0f)
        {
            for (int c = 0; c < numChannels; ++c)
                std::fill (channels[c], channels[c] + numSamples, 0.0f);
            silentBlock = true;
        }
    }

    if (! silentBlock)
    {
        // Per-sample steps: at 48000 Hz, stepOut = 1000 / 240000, so a full fade-out takes 240
        // samples and a full fade-in 480.
        const auto stepOut = (float) (1000.0 / (sampleRate * fadeOutMs));
        const auto stepIn = (float) (1000.0 / (sampleRate * fadeInMs));

        for (int i = 0; i < numSamples; ++i)
        {
            // After release, gain sits at zero until holdRemaining runs out, then ramps up. A
            // release that arrives mid-fade ramps up at once, because gain is still above zero.
            if (fadingOut)
                gain = std::max (gain - stepOut, 0.0f);
            else if (gain <= 0.0f && holdRemaining > 0)
                --holdRemaining;
            else
                gain = std::min (gain + stepIn, 1.0f);

            // Raised cosine with zero slope at both ends: gain 0.25 gives about 0.146, and gain
            // 0.5 gives 0.5.
            const auto t = (float) (0.5 - 0.5 * std::cos (pi * gain));
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= t;
        }
    }

    if (fadingOut && gain <= 0.0f)
    {
        mutedAckNumber.store (request);
        mutedSamples += numSamples;
        // At 48000 Hz the limit is 12000 muted samples. Past it, the request counts as released
        // even though releaseNumber never matched it.
        if ((double) mutedSamples > forcedReleaseSeconds * sampleRate)
        {
            forcedNumber.store (request);
            mutedSamples = 0;
        }
    }
    else
    {
        mutedSamples = 0;
    }
}
