#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace sarvik
{
struct FactoryPreset
{
    juce::String category;
    juce::String name;
    std::vector<std::pair<const char*, float>> settings; // parameter ID, plain value
    juce::String description;
    juce::StringArray tags;
};

struct QuickStart
{
    juce::String label;
    juce::String hint;
    juce::String presetName;
};

const std::vector<FactoryPreset>& factoryPresets();
int findFactoryPreset (const juce::String& name);
const juce::StringArray& presetCategories();
const std::vector<QuickStart>& quickStartPresets();
juce::StringArray factoryTags();

FactoryPreset makeFactoryPreset (const juce::String& category, const juce::String& name, int mode, float amount,
                                 int character, float toneLow, float toneHigh, float mix, float gain,
                                 const juce::String& description, const juce::String& tagText);

// Lower-cased, split at single spaces, empty pieces dropped.
juce::StringArray tagsFromText (const juce::String& tagText);

// The host's name for a program: "Default" for 0, else category + " - " + name; "" outside the table.
juce::String programName (int index);
} // namespace sarvik
