#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The user-wide settings file, shared by every instance in the process and by both plug-in
// formats (they all write the same file).
namespace tavrin::settings
{
// Every key the program reads or writes, with its default when absent.
namespace keys
{
    inline constexpr const char* favourites = "favourites";               // list of preset keys
    inline constexpr const char* recentPresets = "recentPresets";         // list of preset keys, newest first
    inline constexpr const char* hiddenPresets = "hiddenPresets";         // list of factory preset names
    inline constexpr const char* showHiddenPresets = "showHiddenPresets"; // bool, false
    inline constexpr const char* presetKeepOpen = "presetKeepOpen";       // bool, false
    inline constexpr const char* tooltips = "tooltips";                   // bool, true
    inline constexpr const char* checkForUpdates = "checkForUpdates";     // bool, true
    inline constexpr const char* lastUpdateCheck = "lastUpdateCheck";     // ms since 1970 as text, "0"
    inline constexpr const char* updateUrl = "updateUrl";                 // feed address, built-in default
    inline constexpr const char* criticalShownPrefix = "criticalShown_";  // + version: bool, false
} // namespace keys

namespace defaults
{
    inline constexpr bool showHiddenPresets = false;
    inline constexpr bool presetKeepOpen = false;
    inline constexpr bool tooltips = true;
    inline constexpr bool checkForUpdates = true;
    inline constexpr const char* lastUpdateCheck = "0";
    inline constexpr bool criticalShown = false;
} // namespace defaults

inline constexpr int recentPresetLimit = 10;

juce::String criticalShownKey (const juce::String& version);

// The options the file is made with. On Linux JUCE's default location for these options is a
// folder in the home directory, so the file itself comes from location().
juce::PropertiesFile::Options options();

// <user configuration folder>/Tavrin DSP/MIRRA-46/settings.xml. The log folder sits beside it.
juce::File location();

// The process's one settings object, created on first use. Any thread may call it. The
// object is shared, not borrowed: JUCE's shutdown drops the process's reference, and a
// caller still holding one (an online job finishing late) keeps it alive until it lets go.
// Every change is written to disk at once.
std::shared_ptr<juce::PropertiesFile> file();

// A yes/no setting, and its change written to disk at once.
bool flag (const char* key, bool fallback);
void setFlag (const char* key, bool value);

// Drops the process's reference (what JUCE's shutdown does); the next file() call reads the
// file from disk again.
void release();
} // namespace tavrin::settings

namespace sarvik
{
// A list is one text value, its entries joined by "\n"; blank entries are skipped on reading.
juce::StringArray readSettingsList (const juce::String& key);

// Entries holding a control character are never stored: they would split or corrupt the list.
void writeSettingsList (const juce::String& key, const juce::StringArray& entries);

// C0 controls, DEL and C1 controls.
bool isControlCharacter (juce::juce_wchar c);
bool hasControlCharacter (const juce::String& text);
} // namespace sarvik
