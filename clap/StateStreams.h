#pragma once

#include <clap/stream.h>

#include <juce_core/juce_core.h>

namespace tavrin::clap
{
// A host stream may move fewer bytes than asked in any call; these loops carry on until the
// whole block is through, and fail on an error or on a stream that stops moving.
bool writeWhole (const clap_ostream_t& stream, const juce::MemoryBlock& data);

// Reads until the end of the stream. False on a read error or when the stream holds more
// than maxBytes (a state never comes near; a runaway stream must not eat the memory).
bool readWhole (const clap_istream_t& stream, juce::MemoryBlock& data, size_t maxBytes = 64u << 20);
} // namespace tavrin::clap
