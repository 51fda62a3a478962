/*
 * Keeps the current block's CLAP transport and turns it into JUCE's position info, converting the
 * fixed-point beat and second counts and moving time forward by the sub-block offset.
 */
#include "clap/TransportPlayHead.h"

#include <clap/fixedpoint.h>

namespace tavrin::clap
{
void TransportPlayHead::update (const clap_event_transport_t* transport, double rate)
{
    // With no transport the old copy stays in current but is ignored.
    hasTransport = transport != nullptr;
    if (hasTransport)
        current = *transport;
    sampleRate = rate;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    // Sample time needs only the steady time, so it is reported even without a transport.
    if (steadyTime >= 0)
        info.setTimeInSamples (steadyTime + blockOffset);
    if (! hasTransport)
        return info;

    const auto flags = current.flags;
    // Beat and second positions arrive as fixed-point integers scaled by CLAP's factors.
    const double beats = (double) current.song_pos_beats / (double) CLAP_BEATTIME_FACTOR;
    const double seconds = (double) current.song_pos_seconds / (double) CLAP_SECTIME_FACTOR;
    // E.g. an offset of 480 samples at 48000 Hz is 0.01 s.
    const double offsetSeconds = sampleRate > 0.0 ? blockOffset / sampleRate : 0.0;

    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (current.tempo);
    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature { current.tsig_num, current.tsig_denom });
    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        info.setTimeInSeconds (seconds + offsetSeconds);
    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        const double tempo = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 ? current.tempo : 0.0;
        // Beats advance by seconds times beats per second; 0.01 s at 120 bpm adds 0.02 beats, and
        // without a tempo nothing is added.
        info.setPpqPosition (beats + offsetSeconds * tempo / 60.0);
        info.setPpqPositionOfLastBarStart ((double) current.bar_start / (double) CLAP_BEATTIME_FACTOR);
        info.setBarCount (current.bar_number);
        info.setLoopPoints (LoopPoints { (double) current.loop_start_beats / (double) CLAP_BEATTIME_FACTOR,
                                         (double) current.loop_end_beats / (double) CLAP_BEATTIME_FACTOR });
    }
    info.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    return info;
}
} // namespace tavrin::clap
