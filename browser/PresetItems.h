#pragma once

#include "browser/PresetBrowser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The plug-in's presets as the browser's rows: every factory preset, then every readable user
// preset file, each with its settings summary and character chip. Message thread only.
namespace sarvik::ui
{
struct PresetEntry
{
    bool isUser = false;
    int index = 0; // factory table index, or position among the user preset files
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    bool hidden = false;
    int quickStartIndex = -1;
    juce::NamedValueSet values; // parameter ID -> plain value

    // The stored value, or the fallback for a null, empty or missing ID.
    float value (const char* paramId, float fallback) const;
};

std::vector<PresetEntry> listPresetEntries (juce::AudioProcessorValueTreeState& state);
std::vector<tavrin::PresetBrowser::Item> toBrowserItems (const std::vector<PresetEntry>& entries);
tavrin::PresetBrowser::Item toBrowserItem (const PresetEntry& entry);
juce::String settingsSummary (const PresetEntry& entry);
} // namespace sarvik::ui
