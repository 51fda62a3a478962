#pragma once

#include "core/EngineSettings.h"

#include <juce_core/juce_core.h>

// The settings hand-over to the sibling product: written as JSON to the clipboard and to a
// shared file that the sibling reads. This program never reads it back.
namespace tavrin
{
struct Snapshot
{
    juce::String product, version, target;
    juce::String preset, category;
    juce::StringArray tags;
    juce::NamedValueSet params;
    juce::NamedValueSet extra; // further top-level members, each an object
};

juce::String snapshotToJson (const Snapshot& snapshot);

// Clipboard first, always; then the file, through a temporary file beside it. False when the
// file was not written, in which case an existing one is left as it was.
bool writeSnapshot (const Snapshot& snapshot, const juce::File& file);

// <Documents>/Tavrin DSP/Shared/clipboard.json; in the home folder when the system reports
// no documents folder.
juce::File sharedClipboardFile();
} // namespace tavrin

namespace sarvik
{
tavrin::Snapshot siblingSnapshotFromSettings (const EngineSettings& settings, const juce::String& modeName, float amount);

// Names the preset; category and tags come from the factory preset of exactly that name,
// whichever bank the current preset belongs to.
void setSnapshotPreset (tavrin::Snapshot& snapshot, const juce::String& presetName);

// Both shelves below 0.05 dB in magnitude, as 32-bit values.
bool isToneFlat (const tavrin::Snapshot& snapshot);
} // namespace sarvik
