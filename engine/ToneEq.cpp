/*
 * Applies the two tone shelves in place to one or two channels, smoothing parameter changes.
 * retarget freezes the current values as the start of a ramp. process then walks that ramp in
 * chunks of at most designInterval samples: it moves current toward target, and design rebuilds
 * channel 0's coefficients and copies them to channel 1. Each chunk is run through filter, which
 * uses the paired lanes when both channels are present. After the ramp the last design stays until
 * the next retarget.
 */
#include "engine/ToneEq.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void ToneEq::prepare (double fs)
{
    sampleRate = fs;
    // At 48 kHz the ramp is 960 samples; at least 1, so the division in process never divides by
    // 0.
    rampLength = std::max<int32_t> (1, (int32_t) std::lround (rampSeconds * fs));
    remaining = 0;
    // prepare lands on the targets directly, so a retarget made before prepare takes effect
    // without a ramp.
    std::copy (std::begin (target), std::end (target), std::begin (current));
    std::copy (std::begin (target), std::end (target), std::begin (start));
    design();
    for (auto& c : channel)
    {
        c.low.clear();
        c.high.clear();
        c.low.zeroCount = c.high.zeroCount = 0;
    }
}

void ToneEq::retarget (float newLowDb, float newHighDb, float newLowHz, float newHighHz)
{
    // start takes the values of the moment, so a retarget during a ramp bends from where it stands
    // and runs a full rampLength again.
    std::copy (std::begin (current), std::end (current), std::begin (start));
    target[lowDb] = newLowDb;
    target[highDb] = newHighDb;
    target[lowHz] = newLowHz;
    target[highHz] = newHighHz;
    remaining = rampLength;
}

void ToneEq::design()
{
    // A shelf at exactly 0 dB counts as off whatever its frequency.
    const bool lowOn = current[lowDb] != 0.0f;
    const bool highOn = current[highDb] != 0.0f;

    // Both channels share one design.
    Channel& first = channel[0];
    for (auto& c : channel)
    {
        // Only the on-to-off step clears; a shelf that stays on keeps its state while its
        // coefficients change during a ramp.
        if (c.lowOn && ! lowOn)
            c.low.clear();
        if (c.highOn && ! highOn)
            c.high.clear();
        c.lowOn = lowOn;
        c.highOn = highOn;
    }
    if (lowOn)
    {
        // Example: lowDb +6 designs a shelf cutting 6 dB above lowHz followed by a gain of about
        // 1.995, so lows rise 6 dB and highs stay near unity.
        designShelfOrIdentity (first.low, current[lowHz], -(double) current[lowDb], shelfQ, sampleRate);
        first.lowGain = std::pow (10.0, (double) current[lowDb] / 20.0);
    }
    if (highOn)
        designShelfOrIdentity (first.high, current[highHz], current[highDb], shelfQ, sampleRate);

    for (int32_t c = 1; c < maxChannels; ++c)
    {
        auto& other = channel[c];
        const auto copyCoefficients = [] (BiquadSection& to, const BiquadSection& from)
        {
            to.b0 = from.b0;
            to.b1 = from.b1;
            to.b2 = from.b2;
            to.a1 = from.a1;
            to.a2 = from.a2;
        };
        // Only coefficients are copied, never the states, so each channel keeps its own history.
        copyCoefficients (other.low, first.low);
        copyCoefficients (other.high, first.high);
        other.lowGain = first.lowGain;
    }
}

#if MIRRA_PAIRED_LANES
ToneEq::Lanes::Lanes (const ToneEq& eq) noexcept
    : low (eq.channel[0].low, eq.channel[1].low), high (eq.channel[0].high, eq.channel[1].high),
      lowGain (lanes::pair (eq.channel[0].lowGain, eq.channel[1].lowGain)), lowOn (eq.channel[0].lowOn),
      highOn (eq.channel[0].highOn)
{
}

void ToneEq::storeLanes (const Lanes& l) noexcept
{
    // Like filter, a shelf that is off keeps its state untouched.
    if (l.lowOn)
        l.low.storeTo (channel[0].low, channel[1].low);
    if (l.highOn)
        l.high.storeTo (channel[0].high, channel[1].high);
}
#endif

void ToneEq::filter (float* const* channels, int32_t numChannels, int32_t from, int32_t count)
{
#if MIRRA_PAIRED_LANES
    if (numChannels == 2 && channels[0] != nullptr && channels[1] != nullptr && fitsLanes())
    {
        Lanes both (*this);
        // With both shelves off nothing runs, and storeLanes then writes nothing back.
        if (both.lowOn || both.highOn)
            lanes::run (channels[0] + from, channels[1] + from, count, both);
        storeLanes (both);
        return;
    }
#endif
    for (int32_t c = 0; c < numChannels; ++c)
    {
        float* x = channels[c];
        if (x == nullptr)
            continue;
        x += from;
        // A local copy keeps the states in registers across the loop.
        auto ch = channel[c];
        if (ch.lowOn && ch.highOn)
            for (int32_t i = 0; i < count; ++i)
                x[i] = (float) ch.high.process (ch.low.process (x[i]) * ch.lowGain);
        else if (ch.lowOn)
            for (int32_t i = 0; i < count; ++i)
                x[i] = (float) (ch.low.process (x[i]) * ch.lowGain);
        else if (ch.highOn)
            for (int32_t i = 0; i < count; ++i)
                x[i] = (float) ch.high.process (x[i]);
        // The copy goes back so the next chunk continues from this chunk's states.
        channel[c] = ch;
    }
}

void ToneEq::process (float* const* channels, int32_t numChannels, int32_t len)
{
    // The frequencies do not matter here: while both gains are 0 no shelf runs.
    if (remaining == 0 && current[lowDb] == 0.0f && current[highDb] == 0.0f)
        return;
    if (channels == nullptr || len <= 0)
        return;
    numChannels = std::clamp<int32_t> (numChannels, 0, maxChannels);

    int32_t done = 0;
    while (done < len)
    {
        if (remaining <= 0)
        {
            filter (channels, numChannels, done, len - done);
            break;
        }
        // Example: rampLength 960 and a 100-sample block give chunks of 16 six times and then 4,
        // leaving 860 for the next call.
        const int32_t k = std::min ({ designInterval, remaining, len - done });
        // The ramp advances before the design, so each chunk is filtered with the values at its
        // end.
        remaining -= k;
        if (remaining == 0)
            std::copy (std::begin (target), std::end (target), std::begin (current));
        else
        {
            // First 16-sample chunk of a 960-sample ramp: t = 16/960, so 0 to 6 dB stands at 0.1
            // dB. Hz move by ratio: 100 to 400 Hz passes 200 Hz at t = 0.5, where a linear path
            // would give 250.
            const float t = 1.0f - (float) remaining / (float) rampLength;
            for (int v : { lowDb, highDb })
                current[v] = start[v] + (target[v] - start[v]) * t;
            for (int v : { lowHz, highHz })
                current[v] = start[v] * std::pow (target[v] / start[v], t);
        }
        design();
        filter (channels, numChannels, done, k);
        done += k;
    }
}
