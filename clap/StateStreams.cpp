/*
 * Loops over the host's read and write callbacks until a whole state block has passed or the
 * stream fails.
 */
#include "clap/StateStreams.h"

namespace tavrin::clap
{
bool writeWhole (const clap_ostream_t& stream, const juce::MemoryBlock& data)
{
    if (stream.write == nullptr)
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());
    uint64_t remaining = data.getSize();
    while (remaining > 0)
    {
        // Each call asks for everything still left; the loop advances by what the stream reports.
        const int64_t written = stream.write (&stream, bytes, remaining);
        // 0 would loop for ever; more than asked means the stream is broken.
        if (written <= 0 || (uint64_t) written > remaining)
            return false;
        bytes += written;
        remaining -= (uint64_t) written;
    }
    return true;
}

bool readWhole (const clap_istream_t& stream, juce::MemoryBlock& data, size_t maxBytes)
{
    // Cleared at once, so every failing return leaves data empty.
    data.reset();
    if (stream.read == nullptr)
        return false;

    juce::MemoryOutputStream collected; // grows geometrically, whatever the host's chunk size
    char chunk[4096];
    for (;;)
    {
        const int64_t got = stream.read (&stream, chunk, sizeof (chunk));
        if (got == 0)
            break;
        // The limit is checked before appending, so collected never grows past maxBytes.
        if (got < 0 || (uint64_t) got > sizeof (chunk) || collected.getDataSize() + (size_t) got > maxBytes)
            return false;
        collected.write (chunk, (size_t) got);
    }
    // Data is replaced only once the stream reached its end cleanly.
    data = collected.getMemoryBlock();
    return true;
}
} // namespace tavrin::clap
