#pragma once

#include "core/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

// The preset store: which parameters a preset carries, the user preset files and the preset
// lists of the settings file. Message thread; the files and the settings file are the state.
namespace sarvik
{
struct PresetMeta
{
    juce::String category { "User" };
    juce::StringArray tags;
    juce::String description;
};

struct PresetFile
{
    juce::String name;
    PresetMeta meta;
    juce::NamedValueSet values; // parameter ID -> plain value
};

// Save codes of saveUserPresetFile.
enum SaveResult
{
    saveOk = 0,
    saveExists = 1,
    saveBadName = 2,
    saveFailed = 3
};

inline constexpr const char* presetFileExtension = ".mirra46";
inline constexpr const char* presetRootTag = "MIRRAPRESET";
// Larger files are never read as presets.
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;

bool isExcludedFromPresets (const juce::String& parameterId);
bool isReservedPresetAttribute (const juce::String& attributeName);
juce::String presetKey (bool isUser, const juce::String& name);

// Values --------------------------------------------------------------------------------
juce::Array<juce::RangedAudioParameter*> presetParameters (juce::AudioProcessorValueTreeState& state);
juce::NamedValueSet capturePresetValues (juce::AudioProcessorValueTreeState& state);
float presetValueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& source);
// The normalised value a preset load sets the parameter to.
float presetTargetNormalised (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& source);
juce::NamedValueSet resolvePresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source);
// Whether a normalised value differs from the current one by more than rounding; NaN differs.
bool normalisedValueMoves (float target, float current);
int countPresetChanges (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source);
// Sets each preset parameter that differs as one host gesture; stops before a change once
// carryOn, when given, says no. Returns how many it set.
int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source,
                       const std::function<bool()>& carryOn = {});
juce::NamedValueSet factoryPresetValues (const FactoryPreset& preset);

// Files ---------------------------------------------------------------------------------
juce::File userPresetFolder();

// True when the name can be a file name in the presets folder: not empty, not "." or "..", no
// path separator, no control character. Every name that reaches a path passes this first.
bool isUsablePresetFileName (const juce::String& name);

// The file of that name in the presets folder; an invalid File for an unusable name.
juce::File userPresetFile (const juce::String& name);
// The same for a presets folder already looked up (finding it reads the desktop's folder list).
juce::File userPresetFile (const juce::File& folder, const juce::String& name);
bool isUserPresetFile (const juce::File& file);

juce::String sanitisePresetName (const juce::String& name);
juce::StringArray parsePresetTags (const juce::String& text);

bool writePresetFile (const juce::File& file, const PresetFile& preset);
std::optional<PresetFile> readPresetFile (const juce::File& file);

int saveUserPresetFile (const PresetFile& preset, bool overwrite, juce::String& savedName);

// Quick save: rewrites the user preset file of exactly preset.name (as it was read, without
// sanitising it into another file's name) with the record's values and meta, keeping the
// attributes it does not know. 0 saved, 2 unusable name, 3 write failed.
int resaveUserPresetFile (const PresetFile& preset);

juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName);
bool deleteUserPresetFile (const juce::String& name);
bool editUserPresetFileMeta (const juce::String& name, const PresetMeta& meta);
juce::Array<juce::File> userPresetPaths();

// Lists ---------------------------------------------------------------------------------
juce::StringArray favourites();
void setFavourites (const juce::StringArray& keys);
juce::StringArray recentPresets();
void addRecentPreset (bool isUser, const juce::String& name);
juce::StringArray hiddenPresets();
void setFactoryPresetHidden (const juce::String& name, bool hidden);
bool showHiddenPresets();
void setShowHiddenPresets (bool show);
void replaceInSettingsList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry);
} // namespace sarvik
