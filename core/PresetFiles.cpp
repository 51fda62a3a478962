/*
 * Reads, writes, renames and deletes user preset files, and converts preset values to and from the
 * processor's parameters. A preset file is a single XML root element: four reserved attributes
 * hold its name, category, tags and description, and every other attribute is a parameter id
 * holding a plain (unnormalised) value. Reading goes through readPresetElement and then
 * presetFromElement into a PresetFile, and writing goes through setPresetAttributes and then
 * writeElement. On the value side, presetValueFor falls back and clamps, presetTargetNormalised
 * converts the result to 0..1, and applyPresetValues sets only the parameters that move. The
 * favourites, recent and hidden lists in the settings are kept in step with renames and deletes
 * through keys from presetKey.
 */
#include "core/PresetFiles.h"

#include "core/SafeFiles.h"
#include "core/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace sarvik
{
namespace
{
// Normalised values this close or closer count as unchanged: a target of 0.5000005 against a
// current 0.5 differs by 5e-7, so normalisedValueMoves reports no move.
constexpr double changeTolerance = 1e-6;

namespace attr
{
    // These four names are metadata, so presetFromElement never reads them as values and
    // setPresetAttributes never writes a value under them.
    constexpr const char* name = "presetName";
    constexpr const char* category = "presetCategory";
    constexpr const char* tags = "presetTags";
    constexpr const char* description = "presetDescription";
} // namespace attr

// Used both when the category attribute is missing and when it is blank after trimming.
const juce::String defaultCategory { "User" };

float plainValue (const juce::RangedAudioParameter& p, float normalised) { return p.convertFrom0to1 (normalised); }

// A loose filter: "on", "" and "-" are refused, while "-0.5" and "2e3" pass. The form of the
// number is not checked, and getDoubleValue reads whatever it can.
bool isNumberText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789");
}

std::unique_ptr<juce::XmlElement> readPresetElement (const juce::File& file)
{
    // The browser reads every preset file on each refresh: at most one byte past the cap is
    // read, and a file that long is refused before parsing.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return nullptr;
    juce::MemoryBlock data;
    // Asking for one byte more than the cap makes a result above the cap mean that the file is too
    // long, without reading the rest of it.
    if (in.readIntoMemoryBlock (data, maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes)
        return nullptr;

    // Parsed from its text, so that a document type naming other files cannot read them into
    // the preset. Only the root element is read: a preset is its attributes, and nested
    // elements would only feed the parser's recursion (a deeply nested file overflows the stack).
    juce::XmlDocument document (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
    auto xml = document.getDocumentElement (true);
    // The tag is compared ignoring letter case, and setPresetAttributes writes presetRootTag's
    // exact case back.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (presetRootTag))
        return nullptr;
    return xml;
}

PresetFile presetFromElement (const juce::XmlElement& xml, const juce::File& file)
{
    PresetFile preset;
    // The file name is used only when the attribute is absent; an attribute that is present but
    // empty gives an empty name.
    preset.name = xml.hasAttribute (attr::name) ? xml.getStringAttribute (attr::name) : file.getFileNameWithoutExtension();

    preset.meta.category = xml.getStringAttribute (attr::category, defaultCategory).trim();
    if (preset.meta.category.isEmpty())
        preset.meta.category = defaultCategory;
    preset.meta.tags = parsePresetTags (xml.getStringAttribute (attr::tags));
    preset.meta.description = xml.getStringAttribute (attr::description).trim();

    // Every numeric attribute that is not reserved becomes a value under its own name, even if no
    // parameter has that id. Lookups by parameter id later pass over the extra ones.
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const auto attributeName = xml.getAttributeName (i);
        if (isReservedPresetAttribute (attributeName))
            continue;
        const auto text = xml.getAttributeValue (i).trim();
        if (isNumberText (text))
            preset.values.set (attributeName, text.getDoubleValue());
    }
    return preset;
}

// Sets the attributes this program owns and leaves every other one where it was, so that a
// rewritten file keeps what a newer version or another tool put in it.
void setPresetAttributes (juce::XmlElement& xml, const PresetFile& preset, bool withValues)
{
    // Renames an element that was read with a different letter case, so the rewritten file carries
    // the exact root tag.
    xml.setTagName (presetRootTag);

    if (withValues)
        for (const auto& v : preset.values)
        {
            const auto id = v.name.toString();
            // Excluded ids and reserved names would clash with metadata or with settings kept out
            // of presets, and a name that is not a valid XML name could not be written as an
            // attribute.
            if (isExcludedFromPresets (id) || isReservedPresetAttribute (id) || ! juce::XmlElement::isValidXmlName (id))
                continue;
            xml.setAttribute (v.name, (double) v.value);
        }

    const auto category = preset.meta.category.trim();
    xml.setAttribute (attr::name, preset.name.trim());
    xml.setAttribute (attr::category, category.isEmpty() ? defaultCategory : category);
    // Joined with ", " so that parsePresetTags, which splits on commas and semicolons and trims
    // each piece, reads back the same list.
    xml.setAttribute (attr::tags, preset.meta.tags.joinIntoString (", "));
    xml.setAttribute (attr::description, preset.meta.description.trim());
}

bool writeElement (const juce::File& file, const juce::XmlElement& xml)
{
    // The same text as XmlElement::writeTo with the default format, written so that a short
    // write cannot replace a good file with a truncated one.
    return tavrin::files::replaceWithText (file, xml.toString());
}

// With withValues false only the name and metadata change, and the values already stored in the
// element stay as they are.
bool rewritePresetFile (const juce::File& file, juce::XmlElement& xml, const PresetFile& preset, bool withValues)
{
    setPresetAttributes (xml, preset, withValues);
    return writeElement (file, xml);
}
} // namespace

bool isExcludedFromPresets (const juce::String& parameterId)
{
    // Compared ignoring case, so "Bypass" or "OS" are left out of presets as well.
    static const juce::StringArray excluded { "bypass", "os", "unitSerial", "tolerance" };
    return excluded.contains (parameterId, false);
}

bool isReservedPresetAttribute (const juce::String& attributeName)
{
    return attributeName == attr::name || attributeName == attr::category || attributeName == attr::tags
           || attributeName == attr::description;
}

// A user preset "Warm" gives "U:Warm" and a factory one gives "F:Warm", so names shared between
// the two banks stay apart in the settings lists.
juce::String presetKey (bool isUser, const juce::String& name) { return (isUser ? "U:" : "F:") + name; }

// Values ------------------------------------------------------------------------------------

juce::Array<juce::RangedAudioParameter*> presetParameters (juce::AudioProcessorValueTreeState& state)
{
    // In processor order, ranged parameters only, minus the excluded ids.
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr)
            if (! isExcludedFromPresets (ranged->getParameterID()))
                result.add (ranged);
    return result;
}

juce::NamedValueSet capturePresetValues (juce::AudioProcessorValueTreeState& state)
{
    juce::NamedValueSet values;
    for (auto* p : presetParameters (state))
        values.set (p->getParameterID(), (double) plainValue (*p, p->getValue()));
    return values;
}

float presetValueFor (const juce::RangedAudioParameter& parameter, const juce::NamedValueSet& source)
{
    // Starts from the default and accepts a stored number, bool or string; a string is read with
    // getDoubleValue, so "abc" gives 0. A non-finite result returns to the default, and the value
    // is then clamped: with a range of 20..20000 a stored 50000 gives 20000.
    const float fallback = plainValue (parameter, parameter.getDefaultValue());
    float v = fallback;
    if (const auto* stored = source.getVarPointer (parameter.getParameterID()); stored != nullptr)
        if (stored->isDouble() || stored->isInt() || stored->isInt64() || stored->isBool() || stored->isString())
            v = (float) (stored->isString() ? stored->toString().getDoubleValue() : (double) *stored);

    if (! std::isfinite (v))
        v = fallback;

    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (range.start, range.end, v);
}

float presetTargetNormalised (const juce::RangedAudioParameter& p, const juce::NamedValueSet& source)
{
    return p.convertTo0to1 (presetValueFor (p, source));
}

juce::NamedValueSet resolvePresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source)
{
    juce::NamedValueSet values;
    for (auto* p : presetParameters (state))
        values.set (p->getParameterID(), (double) presetValueFor (*p, source));
    return values;
}

// NaN in a parameter (the parameter classes let it through) counts as a change.
bool normalisedValueMoves (float target, float current)
{
    // Written as a negated <= so that any comparison involving NaN, which is false, counts as a
    // move.
    return ! (std::abs ((double) target - (double) current) <= changeTolerance);
}

int countPresetChanges (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source)
{
    int count = 0;
    for (auto* p : presetParameters (state))
        if (normalisedValueMoves (presetTargetNormalised (*p, source), p->getValue()))
            ++count;
    return count;
}

// carryOn is asked before each parameter. When it returns false the loop stops, and the parameters
// already set stay set. The count covers only the parameters that were actually changed, and each
// change sits in its own gesture so the host sees a complete edit.
int applyPresetValues (juce::AudioProcessorValueTreeState& state, const juce::NamedValueSet& source,
                       const std::function<bool()>& carryOn)
{
    int count = 0;
    for (auto* p : presetParameters (state))
    {
        // An empty carryOn never stops the loop.
        if (carryOn && ! carryOn())
            break;
        const float target = presetTargetNormalised (*p, source);
        if (! normalisedValueMoves (target, p->getValue()))
            continue;
        p->beginChangeGesture();
        p->setValueNotifyingHost (target);
        p->endChangeGesture();
        ++count;
    }
    return count;
}

juce::NamedValueSet factoryPresetValues (const FactoryPreset& preset)
{
    juce::NamedValueSet values;
    for (const auto& [id, value] : preset.settings)
        values.set (id, (double) value);
    return values;
}

// Files -------------------------------------------------------------------------------------

juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Tavrin DSP")
        .getChildFile ("MIRRA-46")
        .getChildFile ("Presets");
}

bool isUsablePresetFileName (const juce::String& name)
{
    // Dots inside a name ("Wait... what") are harmless: with the extension added and no
    // separator allowed, the file can only lie directly in the presets folder.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
           && ! hasControlCharacter (name);
}

juce::File userPresetFile (const juce::String& name) { return userPresetFile (userPresetFolder(), name); }

juce::File userPresetFile (const juce::File& folder, const juce::String& name)
{
    // An unusable name gives a default File, which callers then find does not exist.
    if (! isUsablePresetFileName (name))
        return {};
    return tavrin::files::childFile (folder, name + presetFileExtension);
}

bool isUserPresetFile (const juce::File& file)
{
    if (! file.hasFileExtension (presetFileExtension))
        return false;
    const auto parent = file.getParentDirectory();
    const auto folder = userPresetFolder();
    // A plain path comparison first, then isSameFile for a parent reached by a different path to
    // the same folder.
    return parent == folder || tavrin::files::isSameFile (parent, folder);
}

juce::String sanitisePresetName (const juce::String& name)
{
    // Characters not allowed in file names are removed, and trailing dots are dropped along with
    // the spaces before them: "Well..." becomes "Well".
    auto s = juce::File::createLegalFileName (name.trim()).trim();
    while (s.endsWithChar ('.'))
        s = s.dropLastCharacters (1).trimEnd();

    static const juce::StringArray deviceNames { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",
                                                 "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1",
                                                 "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // Compared ignoring case, so "con" also gives an empty name, which isUsablePresetFileName then
    // refuses.
    if (deviceNames.contains (s, true))
        return {};
    return s;
}

juce::StringArray parsePresetTags (const juce::String& text)
{
    juce::StringArray pieces;
    // Splits on commas and semicolons, but not inside double quotes.
    pieces.addTokens (text, ",;", "\"");

    juce::StringArray tags;
    for (auto piece : pieces)
    {
        piece = piece.trim();
        // Leading '#' marks are stripped and the result is lowercased, so "#Bass, bass; Lead"
        // gives "bass" and "lead", with the duplicate dropped.
        while (piece.startsWithChar ('#'))
            piece = piece.substring (1);
        piece = piece.trim().toLowerCase();
        if (piece.isNotEmpty())
            tags.addIfNotAlreadyThere (piece);
    }
    return tags;
}

bool writePresetFile (const juce::File& file, const PresetFile& preset)
{
    juce::XmlElement xml (presetRootTag);
    setPresetAttributes (xml, preset, true);
    return writeElement (file, xml);
}

std::optional<PresetFile> readPresetFile (const juce::File& file)
{
    if (auto xml = readPresetElement (file))
        return presetFromElement (*xml, file);
    return std::nullopt;
}

// Returns a save status code; savedName is set only on saveOk, and it is the sanitised name that
// was actually used.
int saveUserPresetFile (const PresetFile& preset, bool overwrite, juce::String& savedName)
{
    const auto name = sanitisePresetName (preset.name);
    if (! isUsablePresetFileName (name))
        return saveBadName;

    if (! userPresetFolder().createDirectory())
        return saveFailed;

    const auto file = userPresetFile (name);
    if (file.exists() && ! overwrite)
        return saveExists;

    auto record = preset;
    record.name = name;
    if (! writePresetFile (file, record))
        return saveFailed;

    savedName = name;
    return saveOk;
}

int resaveUserPresetFile (const PresetFile& preset)
{
    // The name is used as given, without sanitising. A readable existing file is rewritten in
    // place so that its foreign attributes survive; otherwise a fresh file is written.
    if (! isUsablePresetFileName (preset.name))
        return saveBadName;
    if (! userPresetFolder().createDirectory())
        return saveFailed;

    const auto file = userPresetFile (preset.name);
    bool written = false;
    if (auto xml = readPresetElement (file))
        written = rewritePresetFile (file, *xml, preset, true);
    else
        written = writePresetFile (file, preset);
    return written ? saveOk : saveFailed;
}

juce::String renameUserPresetFile (const juce::String& oldName, const juce::String& newName)
{
    const auto name = sanitisePresetName (newName);
    // Only the new name is sanitised; the old name must already be usable as a file name.
    if (! isUsablePresetFileName (name) || ! isUsablePresetFileName (oldName))
        return {};

    const auto oldFile = userPresetFile (oldName);
    const auto newFile = userPresetFile (name);
    if (! oldFile.existsAsFile())
        return {};

    // Another preset already lies there: nothing is overwritten. On a case-insensitive file
    // system a change of letter case alone finds the preset itself, which is fine.
    const bool targetIsItself = newFile.exists() && tavrin::files::isSameFile (newFile, oldFile);
    if (newFile.exists() && ! targetIsItself)
        return {};

    auto xml = readPresetElement (oldFile);
    if (xml == nullptr)
        return {};
    auto preset = presetFromElement (*xml, oldFile);
    preset.name = name;
    // The name attribute is rewritten before the move, with values untouched (withValues false).
    if (! rewritePresetFile (oldFile, *xml, preset, false))
        return {};

    // Identical paths mean the same name, so there is nothing to move.
    if (oldFile.getFullPathName() != newFile.getFullPathName())
    {
        // JUCE's moveFileTo deletes an existing target first, which here would be the preset
        // itself (or, on a case-sensitive system, another one).
        const auto from = oldFile.getFullPathName();
        const auto to = newFile.getFullPathName();
        // A change of letter case alone uses std::rename, because moveWithoutReplacing would
        // refuse a target that already exists, and here that target is the preset itself.
        const bool moved = targetIsItself ? std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0
                                          : tavrin::files::moveWithoutReplacing (oldFile, newFile);
        if (! moved)
            return {};
    }

    // The settings lists change only after the file has been rewritten and moved.
    replaceInSettingsList (tavrin::settings::keys::favourites, presetKey (true, oldName), presetKey (true, name));
    replaceInSettingsList (tavrin::settings::keys::recentPresets, presetKey (true, oldName), presetKey (true, name));
    return name;
}

bool deleteUserPresetFile (const juce::String& name)
{
    if (! isUsablePresetFileName (name))
        return false;
    const auto file = userPresetFile (name);
    if (! file.existsAsFile())
        return false;

    // Only ever into the trash: a preset the user can no longer restore is not a deletion
    // to do behind their back.
    if (! tavrin::files::moveToTrash (file))
        return false;

    // An empty new entry removes the key from both lists.
    replaceInSettingsList (tavrin::settings::keys::favourites, presetKey (true, name), {});
    replaceInSettingsList (tavrin::settings::keys::recentPresets, presetKey (true, name), {});
    return true;
}

bool editUserPresetFileMeta (const juce::String& name, const PresetMeta& meta)
{
    const auto file = userPresetFile (name);
    auto xml = readPresetElement (file);
    if (xml == nullptr)
        return false;

    auto preset = presetFromElement (*xml, file);
    preset.meta = meta;
    // Joining the tags and parsing them again normalises edited tags in the same way as tags read
    // from a file.
    preset.meta.tags = parsePresetTags (meta.tags.joinIntoString (","));
    return rewritePresetFile (file, *xml, preset, false);
}

juce::Array<juce::File> userPresetPaths()
{
    // Read straight from the directory entries: JUCE's iterator asks the file system about
    // every file's size, dates and permissions, which the browser's refresh pays for each time.
    juce::Array<juce::File> files;
    const auto folder = userPresetFolder();
    // An error stops the loop, so a missing folder gives an empty list instead of a failure.
    std::error_code error;
    // UTF-8 both ways: a narrow path on Windows would be read in the ANSI code page.
    for (std::filesystem::directory_iterator it (std::filesystem::u8path (folder.getFullPathName().toStdString()), error), end;
         ! error && it != end; it.increment (error))
    {
        std::error_code typeError;
        // An entry whose type cannot be read is skipped, as is anything that is not a regular
        // file.
        if (! it->is_regular_file (typeError))
            continue;
        const auto file = tavrin::files::childFile (folder, juce::String::fromUTF8 (it->path().filename().u8string().c_str()));
        if (file.hasFileExtension (presetFileExtension))
            files.add (file);
    }

    // Natural order ignoring case puts "Pad 2" before "Pad 10". The plain comparison breaks ties
    // such as "pad" against "Pad", so the order does not depend on the directory.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        const auto order = a.getFileName().compareNatural (b.getFileName(), false);
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
    return files;
}

// Lists -------------------------------------------------------------------------------------

juce::StringArray favourites() { return readSettingsList (tavrin::settings::keys::favourites); }

void setFavourites (const juce::StringArray& keys)
{
    // Empty keys are dropped, and of keys equal apart from letter case only the first is kept.
    juce::StringArray kept;
    for (const auto& key : keys)
        if (key.isNotEmpty() && ! kept.contains (key, false))
            kept.add (key);
    writeSettingsList (tavrin::settings::keys::favourites, kept);
}

juce::StringArray recentPresets() { return readSettingsList (tavrin::settings::keys::recentPresets); }

void addRecentPreset (bool isUser, const juce::String& name)
{
    if (name.isEmpty() || hasControlCharacter (name))
        return;

    const auto key = presetKey (isUser, name);
    auto list = recentPresets();
    // A repeated preset moves to the front, and the oldest entries past recentPresetLimit fall off
    // the end.
    list.removeString (key, false);
    list.insert (0, key);
    while (list.size() > tavrin::settings::recentPresetLimit)
        list.remove (list.size() - 1);
    writeSettingsList (tavrin::settings::keys::recentPresets, list);
}

juce::StringArray hiddenPresets() { return readSettingsList (tavrin::settings::keys::hiddenPresets); }

void setFactoryPresetHidden (const juce::String& name, bool hidden)
{
    const int index = findFactoryPreset (name);
    // Names that are not factory presets, and "Default", are never hidden.
    if (index < 0 || name == "Default")
        return;

    auto list = hiddenPresets();
    if (hidden)
    {
        if (! list.contains (name, false))
            list.add (name);
    }
    else
    {
        list.removeString (name, false);
    }
    writeSettingsList (tavrin::settings::keys::hiddenPresets, list);
}

bool showHiddenPresets()
{
    return tavrin::settings::flag (tavrin::settings::keys::showHiddenPresets, tavrin::settings::defaults::showHiddenPresets);
}

void setShowHiddenPresets (bool show)
{
    tavrin::settings::setFlag (tavrin::settings::keys::showHiddenPresets, show);
}

void replaceInSettingsList (const juce::String& key, const juce::String& oldEntry, const juce::String& newEntry)
{
    auto list = readSettingsList (key);
    const int index = list.indexOf (oldEntry, false);
    // Replacing an entry by itself must not drop it (a rename to the same name).
    if (index < 0 || newEntry == oldEntry)
        return;

    // If the new entry is already in the list, the old one is removed instead, so that the list
    // never holds the same entry twice.
    if (newEntry.isNotEmpty() && ! list.contains (newEntry, false))
        list.set (index, newEntry);
    else
        list.remove (index);
    writeSettingsList (key, list);
}
} // namespace sarvik
