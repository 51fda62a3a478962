// The audio side of the instance: process and flush. Nothing here allocates or locks; the
// buffers and the MIDI buffer are sized in activate.
#include "clap/ClapPlugin.h"

#include "core/MirraProcessor.h"

#include <algorithm>
#include <cstring>

namespace tavrin::clap
{
// While an AudioContext lives, sendToHost on this thread pushes straight into the host's output
// list. The constructor records the list and thread and resets the time to the block start; the
// destructor clears both, so later changes go through the queue.
struct ClapPlugin::AudioContext
{
    AudioContext (ClapPlugin& p, const clap_output_events_t* out) : plugin (p)
    {
        plugin.audioContextOut = out;
        plugin.audioContextTime = 0;
        plugin.audioContextThread = std::this_thread::get_id();
    }

    ~AudioContext()
    {
        plugin.audioContextThread = std::thread::id {};
        plugin.audioContextOut = nullptr;
    }

    ClapPlugin& plugin;
};

namespace
{
    // The header is reinterpreted as the whole event; callers check header.size first.
    template <typename Event>
    const Event& as (const clap_event_header_t& header)
    {
        return *reinterpret_cast<const Event*> (&header);
    }

    bool isParameterValue (const clap_event_header_t& header)
    {
        return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == CLAP_EVENT_PARAM_VALUE
               && header.size >= sizeof (clap_event_param_value_t);
    }

    // Returns false when the host gave no output list. Each value event carries -1 for note, port,
    // channel and key, which addresses the parameter as a whole.
    bool pushEvent (const clap_output_events_t* out, const OutgoingEvent& event, uint32_t time)
    {
        if (out == nullptr || out->try_push == nullptr)
            return false;

        if (event.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t e {};
            e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            e.param_id = event.paramId;
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = event.value;
            return out->try_push (out, &e.header);
        }

        // Every other type is written as a gesture event; callers pass only gesture begin and end.
        clap_event_param_gesture_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, event.type, 0 };
        e.param_id = event.paramId;
        return out->try_push (out, &e.header);
    }
} // namespace

void ClapPlugin::sendToHost (const OutgoingEvent& event)
{
    // On the audio thread the event is stamped with the current sub-block's start; a failed
    // try_push is dropped.
    if (inAudioContext())
    {
        pushEvent (audioContextOut, event, audioContextTime);
        return;
    }

    // Off the audio context, events wait in the queue until the next process or flush.
    outgoing.push (event);
    // One request per batch: the host then calls process or flush, which drains the queue.
    if (! flushRequested.exchange (true) && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapPlugin::drainOutgoing (const clap_output_events_t* out)
{
    // Cleared before draining, so an event queued during the drain asks for a new flush.
    flushRequested = false;
    outgoing.drain ([out] (const OutgoingEvent& event) { pushEvent (out, event, 0); });
}

void ClapPlugin::handleInputEvent (const clap_event_header_t& header, int blockStart)
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (header.type)
    {
        case CLAP_EVENT_PARAM_VALUE:
            if (header.size >= sizeof (clap_event_param_value_t))
                applyParameterEvent (as<clap_event_param_value_t> (header));
            break;

        case CLAP_EVENT_MIDI:
        {
            // MIDI past 2048 events in one sub-block is dropped, which keeps additions within the
            // space reserved in activate.
            if (header.size < sizeof (clap_event_midi_t) || midiEventsInBlock >= maxMidiEventsPerBlock)
                break;
            const auto& e = as<clap_event_midi_t> (header);
            // Only channel messages: the channel is the low nibble of the status byte as it came.
            if (e.port_index != 0 || e.data[0] < 0x80 || e.data[0] >= 0xf0)
                break;
            // Length comes from the status byte: 0x90 gives 3 bytes, 0xC0 gives 2.
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte (e.data[0]);
            // Times become relative to the sub-block: an event at 300 in a sub-block starting at
            // 256 lands at 44, and earlier times clamp to 0.
            midi.addEvent (e.data, length, std::max (0, (int) header.time - blockStart));
            ++midiEventsInBlock;
            break;
        }

        case CLAP_EVENT_TRANSPORT:
            if (header.size >= sizeof (clap_event_transport_t))
                playHead.update (&as<clap_event_transport_t> (header), processor->getSampleRate());
            break;

        default:
            break;
    }
}

void ClapPlugin::runBlock (int start, int length)
{
    // Four channels: the main pair offset to this sub-block, then the two sidechain scratch
    // channels. These hold maxBlock samples, and length never exceeds maxBlock.
    float* channels[4] = { mainChannels[0] + start, mainChannels[1] + start, sidechainScratch.getWritePointer (0),
                           sidechainScratch.getWritePointer (1) };
    for (int c = 0; c < 2; ++c)
    {
        if (sidechainInput[c] != nullptr)
            std::memcpy (channels[2 + c], sidechainInput[c] + start, sizeof (float) * (size_t) length);
        else
            std::memset (channels[2 + c], 0, sizeof (float) * (size_t) length);
    }

    audioContextTime = (uint32_t) start;
    playHead.setBlockOffset (start);
    blockView.setDataToReferTo (channels, 4, length);
    processor->processBlock (blockView, midi);
    // Cleared after each sub-block, so MIDI is never replayed in the next one.
    midi.clear();
    midiEventsInBlock = 0;
}

clap_process_status ClapPlugin::process (const clap_process_t& p)
{
    if (! active || processor == nullptr)
        return CLAP_PROCESS_ERROR;

    const AudioContext context (*this, p.out_events);
    drainOutgoing (p.out_events);
    playHead.update (p.transport, processor->getSampleRate());
    playHead.setSteadyTime (p.steady_time);

    // Frame counts above int's range are clamped.
    const int frames = (int) std::min<uint32_t> (p.frames_count, (uint32_t) std::numeric_limits<int>::max());

    // The main output carries the processing in place; a missing host channel is replaced by
    // a spare one so the processor always sees two.
    const clap_audio_buffer_t* in = p.audio_inputs_count > 0 ? &p.audio_inputs[0] : nullptr;
    const clap_audio_buffer_t* sc = p.audio_inputs_count > 1 ? &p.audio_inputs[1] : nullptr;
    clap_audio_buffer_t* out = p.audio_outputs_count > 0 ? &p.audio_outputs[0] : nullptr;
    // The spare buffer holds only maxBlock samples, so a longer block with a missing output
    // channel leaves it null and fails below.
    const bool spare = frames > maxBlock;
    for (int c = 0; c < 2; ++c)
    {
        float* target = out != nullptr && out->data32 != nullptr && (uint32_t) c < out->channel_count ? out->data32[c] : nullptr;
        const float* source = in != nullptr && in->data32 != nullptr && (uint32_t) c < in->channel_count ? in->data32[c] : nullptr;
        if (target == nullptr)
            target = spare ? nullptr : spareOutput.getWritePointer (c);
        mainChannels[c] = target;
        sidechainInput[c] = sc != nullptr && sc->data32 != nullptr && (uint32_t) c < sc->channel_count ? sc->data32[c] : nullptr;
        if (target == nullptr)
            continue;
        // Input is copied into the output (memmove allows overlap), and the copy is skipped when
        // the host processes in place.
        if (source == nullptr)
            std::memset (target, 0, sizeof (float) * (size_t) frames);
        else if (source != target)
            std::memmove (target, source, sizeof (float) * (size_t) frames);
    }
    if (mainChannels[0] == nullptr || mainChannels[1] == nullptr)
        return CLAP_PROCESS_ERROR;

    // Split the block at every parameter change, so each takes effect from its own sample.
    const clap_input_events_t* events = p.in_events;
    const uint32_t eventCount = events != nullptr && events->size != nullptr ? events->size (events) : 0;
    uint32_t next = 0;
    int position = 0;
    while (position < frames)
    {
        // With frames 1000, maxBlock 512 and a value change at 300, the sub-blocks are 0 to 300,
        // 300 to 812, and 812 to 1000.
        int end = std::min (frames, position + maxBlock);
        for (uint32_t i = next; i < eventCount; ++i)
        {
            const auto* header = events->get (events, i);
            // Only a parameter change later than position can end a sub-block; this relies on the
            // host sending events in time order.
            if (header != nullptr && isParameterValue (*header) && (int) header->time > position)
            {
                end = std::min (end, (int) header->time);
                break;
            }
        }

        for (; next < eventCount; ++next)
        {
            const auto* header = events->get (events, next);
            if (header == nullptr)
                continue;
            // next persists across sub-blocks, so each event is handled once, in the sub-block
            // containing its time.
            if ((int) header->time >= end)
                break;
            handleInputEvent (*header, position);
        }

        runBlock (position, end - position);
        position = end;
    }

    // Events stamped beyond the block (a host fault) still set their values.
    for (; next < eventCount; ++next)
        if (const auto* header = events->get (events, next); header != nullptr && isParameterValue (*header))
            handleInputEvent (*header, frames);
    // Drops any MIDI gathered from late events so it is not left for the next call.
    midi.clear();
    midiEventsInBlock = 0;

    if (out != nullptr)
        out->constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

// Outside process, only parameter values are applied; MIDI and transport events are ignored. This
// works whether or not the instance is active.
void ClapPlugin::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (processor == nullptr)
        return;

    const AudioContext context (*this, out);
    // Queued events go first because they are older than anything the host's values may set off.
    drainOutgoing (out); // older than anything the host's values may set off
    const uint32_t count = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const auto* header = in->get (in, i); header != nullptr && isParameterValue (*header))
            handleInputEvent (*header, 0);
}
} // namespace tavrin::clap
