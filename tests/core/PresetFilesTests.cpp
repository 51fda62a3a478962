/*
 * Tests the user preset file layer. This covers name sanitising and path checks, the written XML
 * format, reading damaged or odd files, save result codes, quick re-save, rename, delete to the
 * trash, listing, and the recent, favourite and hidden lists kept in settings. The fixture's
 * writeUserFile places raw text in the presets folder, so each test starts from files it wrote
 * itself. Rename and delete are expected to keep the favourite and recent lists in step with the
 * files they move or remove.
 */
#include "UserFilesFixture.h"
#include "support/TestEnvironment.h"

namespace
{
using namespace sarvik;
using PresetFiles = mirra::test::UserFilesTest;

// Builds a preset with two values. amount can vary, so a test can tell which save won by reading
// the value back.
PresetFile makePreset (const juce::String& name, double amount = 25.0)
{
    PresetFile preset { name, {}, {} };
    preset.values.set ("mode", 1.0);
    preset.values.set ("amount", amount);
    return preset;
}

// Wraps attributes in a minimal document with the root tag MIRRAPRESET and LF line endings, unlike
// the CRLF output the writer produces in WrittenFormat.
juce::String presetText (const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<MIRRAPRESET " + attributes + "/>\n";
}

// Sanitising trims spaces, drops characters such as : ? # @ and slashes, and strips trailing dots
// and spaces. Reserved device names, with or without a trailing dot, become empty, while COM10 is
// not reserved and is kept. A 200-character name is cut to 128.
TEST (PresetNames, Sanitise)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "  My Preset  ", "My Preset" },
        { "Vocal: Lead?", "Vocal Lead" },
        { "Ends with a dot.", "Ends with a dot" },
        { "Dots . . .", "Dots" },
        { " . . ", "" },
        { "...", "" },
        { "lpt3", "" },
        { "COM1.", "" },
        { "nul", "" },
        { "COM10", "COM10" },
        { "a/b\\c", "abc" },
        { "Tag #1 @home", "Tag 1 home" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetName (c.in), c.out) << c.in;
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("x", 200)).length(), 128);
}

// Names that are empty, are . or .., or contain a separator or a control character are unusable,
// and they map to an empty File rather than any path.
TEST (PresetNames, UnusableFileNamesNeverBecomePaths)
{
    for (auto name : { "", "../escape", "..", "a/b", "a\\b", "line\nbreak", "tab\there", "bell\x07" })
    {
        EXPECT_FALSE (isUsablePresetFileName (name)) << name;
        EXPECT_EQ (userPresetFile (name), juce::File()) << name;
    }
    // Usable names become the name plus .mirra46, placed directly inside the presets folder, which
    // sits under the documents folder.
    EXPECT_EQ (userPresetFile ("Fine"), userPresetFolder().getChildFile ("Fine.mirra46"));
    EXPECT_EQ (userPresetFolder(), mirra::test::documentsFolder().getChildFile ("Tavrin DSP/MIRRA-46/Presets"));
}

// Tags split on commas and semicolons; leading # marks and surrounding spaces are removed, and
// tags are lower-cased and deduplicated in first-seen order. Text in double quotes stays one tag,
// keeping its quotes and its comma. Empty pieces are dropped, so input of only separators gives no
// tags.
TEST (PresetNames, Tags)
{
    EXPECT_EQ (parsePresetTags ("#Vocal, vocal;; WARM , ##bright,,"), juce::StringArray ({ "vocal", "warm", "bright" }));
    EXPECT_EQ (parsePresetTags ("\"a, b\", c"), juce::StringArray ({ "\"a, b\"", "c" }));
    EXPECT_TRUE (parsePresetTags (" , ; # ").isEmpty());
}

// The writer trims the name and the description, writes a blank category as User, and joins tags
// with ", ". It leaves out bypass and the reserved presetName value, since that attribute carries
// the preset's name instead. Output uses CRLF line endings and wraps the attributes, and 0.3f is
// written as the double 0.300000011920929.
TEST_F (PresetFiles, WrittenFormat)
{
    // The meta fields here are category, tags and description in that order; the blank category is
    // the one that becomes User in the file.
    PresetFile preset { "  Lead Vocal ", { "  ", { "vocal", "warm" }, " Smooth. " }, {} };
    preset.values.set ("mode", 1.0);
    preset.values.set ("amount", (double) 0.3f);
    preset.values.set ("bypass", 1.0);       // excluded
    preset.values.set ("presetName", 5.0);   // reserved
    const auto file = userPresetFolder().getChildFile ("x.mirra46");
    ASSERT_TRUE (userPresetFolder().createDirectory());
    ASSERT_TRUE (writePresetFile (file, preset));

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<MIRRAPRESET mode=\"1.0\" amount=\"0.300000011920929\" presetName=\"Lead Vocal\"\r\n"
               "             presetCategory=\"User\" presetTags=\"vocal, warm\" presetDescription=\"Smooth.\"/>\r\n");
    EXPECT_TRUE (userPresetFolder().findChildFiles (juce::File::findFiles, false, "*").size() == 1); // no temporary left
}

// Reading fails for a wrong root element, non-XML text, an empty file, a missing file and a
// folder. The root tag matches ignoring case. Numbers may use an exponent or surrounding spaces,
// and unparsable ones are dropped. Unknown attributes such as author stay out of values, and a
// blank category reads as User.
TEST_F (PresetFiles, ReadingDamagedAndOddFiles)
{
    EXPECT_FALSE (readPresetFile (writeUserFile ("foreign.mirra46", "<OTHER amount=\"1.0\"/>")).has_value());
    EXPECT_FALSE (readPresetFile (writeUserFile ("text.mirra46", "not xml at all")).has_value());
    EXPECT_FALSE (readPresetFile (writeUserFile ("empty.mirra46", "")).has_value());
    EXPECT_FALSE (readPresetFile (userPresetFolder().getChildFile ("missing.mirra46")).has_value());
    EXPECT_FALSE (readPresetFile (userPresetFolder()).has_value());

    const auto odd = readPresetFile (writeUserFile ("odd.mirra46", "<mirrapreset presetName=\"\" presetCategory=\"   \" "
                                                                   "mix=\"1e2\" amount=\"abc\" gain=\"--\" "
                                                                   "toneLow=\" -2.5 \" author=\"Kim\"/>"));
    ASSERT_TRUE (odd.has_value());
    EXPECT_EQ (odd->name, "");
    EXPECT_EQ (odd->meta.category, "User");
    EXPECT_EQ ((double) odd->values["mix"], 100.0);
    EXPECT_EQ ((double) odd->values["toneLow"], -2.5);
    EXPECT_EQ (odd->values.size(), 2);

    // An empty presetName stays empty, as checked above, but a missing one falls back to the file
    // name without its extension.
    const auto unnamed = readPresetFile (writeUserFile ("From File.mirra46", presetText ("mode=\"2.0\"")));
    ASSERT_TRUE (unnamed.has_value());
    EXPECT_EQ (unnamed->name, "From File");
    EXPECT_EQ (unnamed->meta.category, "User");
}

TEST_F (PresetFiles, ReadingNeverPullsInOtherFiles)
{
    // A shared preset whose document type names a file beside it must not copy that file's
    // text into the preset (where a rewrite would keep it).
    writeUserFile ("secret.txt", "TOKEN123 more");
    // The document type declares an external parameter entity naming the neighbouring file. Both
    // the read meta and a rewrite through editUserPresetFileMeta are checked, because the meta is
    // written back out.
    const auto preset = readPresetFile (writeUserFile ("Crafted.mirra46",
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE MIRRAPRESET [ <!ENTITY % s SYSTEM \"secret.txt\"> <!ENTITY leak %s; > ]>\n"
        "<MIRRAPRESET presetName=\"Crafted\" presetDescription=\"&leak;\" author=\"&leak;\"/>\n"));
    ASSERT_TRUE (preset.has_value());
    EXPECT_FALSE (preset->meta.description.contains ("TOKEN123")) << preset->meta.description;
    ASSERT_TRUE (editUserPresetFileMeta ("Crafted", preset->meta));
    EXPECT_FALSE (userPresetFile ("Crafted").loadFileAsString().contains ("TOKEN123"));
}

// A name that sanitises to nothing usable, or one with a tab, gives saveBadName and leaves saved
// empty. A good name gives saveOk and returns the sanitised name in saved, so "Lead: Vox?."
// becomes "Lead Vox".
TEST_F (PresetFiles, SaveCodes)
{
    juce::String saved;
    for (auto bad : { " . . ", "lpt3", "COM1.", "a\tb" })
        EXPECT_EQ (saveUserPresetFile (makePreset (bad), false, saved), saveBadName) << bad;
    EXPECT_TRUE (saved.isEmpty());

    EXPECT_EQ (saveUserPresetFile (makePreset ("Lead: Vox?."), false, saved), saveOk);
    EXPECT_EQ (saved, "Lead Vox");
    const auto file = userPresetFile ("Lead Vox");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readPresetFile (file)->name, "Lead Vox");

    juce::MemoryBlock before, after;
    file.loadFileAsData (before);
    saved = {};
    // Without overwrite, an existing name gives saveExists, leaves the file byte-for-byte
    // unchanged and leaves saved empty. With overwrite true the same call succeeds and replaces
    // the values.
    EXPECT_EQ (saveUserPresetFile (makePreset ("Lead Vox", 80.0), false, saved), saveExists);
    EXPECT_TRUE (saved.isEmpty());
    file.loadFileAsData (after);
    EXPECT_EQ (before, after);

    EXPECT_EQ (saveUserPresetFile (makePreset ("Lead Vox", 80.0), true, saved), saveOk);
    EXPECT_EQ ((double) readPresetFile (file)->values["amount"], 80.0);
}

// With a plain file where the presets folder should be, saving reports saveFailed and leaves that
// file's text as it was.
TEST_F (PresetFiles, SaveFailsWhenThePresetsPathIsAFile)
{
    userPresetFolder().getParentDirectory().createDirectory();
    ASSERT_TRUE (userPresetFolder().replaceWithText ("in the way"));
    juce::String saved;
    EXPECT_EQ (saveUserPresetFile (makePreset ("Any"), false, saved), saveFailed);
    EXPECT_EQ (userPresetFolder().loadFileAsString(), "in the way");
}

// Re-saving targets the file for the name as given, not its sanitised form. So "Mix #2" keeps its
// unknown author attribute and gets the new amount, while "Mix 2", which the sanitised name would
// hit, stays unchanged. A name with a separator gives saveBadName.
TEST_F (PresetFiles, QuickSaveWritesTheFileThatWasRead)
{
    // A file copied in by hand whose name sanitises to another preset's name.
    writeUserFile ("Mix #2.mirra46", presetText ("amount=\"10.0\" author=\"Kim\" presetName=\"Mix #2\""));
    const auto other = writeUserFile ("Mix 2.mirra46", presetText ("amount=\"90.0\""));
    const auto otherText = other.loadFileAsString();

    EXPECT_EQ (resaveUserPresetFile (makePreset ("Mix #2", 55.0)), saveOk);
    const auto text = userPresetFile ("Mix #2").loadFileAsString();
    EXPECT_TRUE (text.contains ("amount=\"55.0\"")) << text;
    EXPECT_TRUE (text.contains ("author=\"Kim\"")) << text;
    EXPECT_EQ (other.loadFileAsString(), otherText);

    EXPECT_EQ (resaveUserPresetFile (makePreset ("../Escape")), saveBadName);
}

// Rename returns the sanitised new name, moves the file and rewrites presetName inside it. It
// updates the matching U: entries in favourites and recents in place and leaves F: entries alone.
// Renaming to the same name succeeds and keeps the entry.
TEST_F (PresetFiles, RenameMovesTheFileAndKeepsListsConsistent)
{
    juce::String saved;
    ASSERT_EQ (saveUserPresetFile (makePreset ("Old"), false, saved), saveOk);
    setFavourites ({ "F:Bass - Steady", "U:Old" });
    addRecentPreset (true, "Old");
    addRecentPreset (false, "Default");

    EXPECT_EQ (renameUserPresetFile ("Old", "New: One"), "New One");
    EXPECT_FALSE (userPresetFile ("Old").exists());
    ASSERT_TRUE (userPresetFile ("New One").existsAsFile());
    EXPECT_EQ (readPresetFile (userPresetFile ("New One"))->name, "New One");
    EXPECT_EQ (favourites(), juce::StringArray ({ "F:Bass - Steady", "U:New One" }));
    EXPECT_EQ (recentPresets(), juce::StringArray ({ "F:Default", "U:New One" }));

    // Renaming to its own name keeps it listed.
    EXPECT_EQ (renameUserPresetFile ("New One", "New One"), "New One");
    EXPECT_EQ (favourites(), juce::StringArray ({ "F:Bass - Steady", "U:New One" }));
}

// Rename returns an empty string and touches no file when the target exists, including a name that
// differs only in case. Once the other-cased file is deleted, a case-only rename moves the file
// and keeps its values.
TEST_F (PresetFiles, RenameNeverOverwritesAnotherPreset)
{
    const auto lower = writeUserFile ("abc.mirra46", presetText ("amount=\"1.0\""));
    const auto upper = writeUserFile ("ABC.mirra46", presetText ("amount=\"2.0\""));
    const auto other = writeUserFile ("Other.mirra46", presetText ("amount=\"3.0\""));

    EXPECT_EQ (renameUserPresetFile ("abc", "ABC"), "");
    EXPECT_EQ (renameUserPresetFile ("abc", "Other"), "");
    EXPECT_EQ ((double) readPresetFile (upper)->values["amount"], 2.0);
    EXPECT_EQ ((double) readPresetFile (lower)->values["amount"], 1.0);
    EXPECT_EQ ((double) readPresetFile (other)->values["amount"], 3.0);

    // A change of letter case alone is a real move when no other file has that name.
    ASSERT_TRUE (upper.deleteFile());
    EXPECT_EQ (renameUserPresetFile ("abc", "ABC"), "ABC");
    EXPECT_FALSE (lower.exists());
    EXPECT_EQ ((double) readPresetFile (upper)->values["amount"], 1.0);
}

// An old name containing a separator is refused, and a new name has its separators stripped, so
// ../Outside becomes ..Outside inside the folder. Delete and meta edit refuse such names, so the
// file beside the folder keeps its text. List entries with a line feed or carriage return are
// dropped.
TEST_F (PresetFiles, NamesThatLeaveTheFolderAreRefused)
{
    const auto outside = userPresetFolder().getParentDirectory().getChildFile ("Outside.mirra46");
    writeUserFile ("Inside.mirra46", presetText ("amount=\"1.0\""));
    outside.replaceWithText (presetText ("amount=\"9.0\""));
    const auto outsideText = outside.loadFileAsString();

    EXPECT_EQ (renameUserPresetFile ("../Outside", "Taken"), "");
    // Separators in a new name are removed, never followed.
    EXPECT_EQ (renameUserPresetFile ("Inside", "../Outside"), "..Outside");
    EXPECT_EQ (userPresetFile ("..Outside").getParentDirectory(), userPresetFolder());
    EXPECT_EQ (renameUserPresetFile ("..Outside", "In/side"), "Inside");
    EXPECT_FALSE (deleteUserPresetFile ("../Outside"));
    EXPECT_FALSE (editUserPresetFileMeta ("../Outside", {}));
    EXPECT_EQ (outside.loadFileAsString(), outsideText);

    addRecentPreset (true, "two\nlines");
    setFavourites ({ "U:bad\rname", "U:good" });
    EXPECT_TRUE (recentPresets().isEmpty());
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:good" }));
}

TEST_F (PresetFiles, NamesWithDotsOrATildeAreOrdinaryPresets)
{
    // Nothing in these separates folders, so they stay inside the presets folder; a leading "~"
    // is no home folder here.
    const juce::StringArray names { "~Warm Lead", "~", "Wait... what", "v1..2", "..Intro" };
    for (const auto& name : names)
    {
        juce::String saved;
        ASSERT_EQ (saveUserPresetFile (makePreset (name), false, saved), saveOk) << name;
        EXPECT_EQ (saved, name);
        EXPECT_EQ (userPresetFile (name).getParentDirectory(), userPresetFolder()) << name;
        EXPECT_EQ (userPresetFile (name).getFileName(), name + ".mirra46") << name;
        ASSERT_TRUE (userPresetFile (name).existsAsFile()) << name;
        EXPECT_EQ (readPresetFile (userPresetFile (name))->name, name);
    }
    EXPECT_EQ (userPresetPaths().size(), names.size());

    // Rename, meta edit and delete work on these names too. Delete puts exactly one file in the
    // trash's files folder and creates nothing relative to the working directory.
    EXPECT_EQ (renameUserPresetFile ("~Warm Lead", "~Cold Lead"), "~Cold Lead");
    EXPECT_TRUE (userPresetFile ("~Cold Lead").existsAsFile());
    EXPECT_TRUE (editUserPresetFileMeta ("~Cold Lead", { "Vocals", {}, {} }));
    ASSERT_TRUE (deleteUserPresetFile ("~Cold Lead"));
    EXPECT_TRUE (tavrin::files::trashFolder().getChildFile ("files").getNumberOfChildFiles (juce::File::findFiles) == 1);
    EXPECT_FALSE (tavrin::files::childFile (juce::File::getCurrentWorkingDirectory(), "~Cold Lead.mirra46").exists());
    // childFile appends the name literally, so ~x sits directly under the presets folder with no
    // home-folder expansion.
    EXPECT_EQ (tavrin::files::childFile (userPresetFolder(), "~x").getFullPathName(), userPresetFolder().getFullPathName() + "/~x");

    // . and .. and names containing a slash still map to no file; ~/x is refused for its slash,
    // not for its tilde.
    for (auto name : { ".", "..", "a/b", "~/x" })
        EXPECT_EQ (userPresetFile (name), juce::File()) << name;
}

// Meta edits and renames rewrite only their own attributes: unknown attributes and raw values such
// as mix="1e2" keep their exact text. Category and description are trimmed, and tags are
// lower-cased, stripped of # and deduplicated, so #Punch and punch merge. Editing a missing preset
// fails.
TEST_F (PresetFiles, RewritesKeepAttributesTheyDoNotKnow)
{
    writeUserFile ("Kept.mirra46", presetText ("author=\"Kim\" mix=\"1e2\" futureFlag=\"on\" presetName=\"Kept\" "
                                               "presetCategory=\"Vocals\" presetTags=\"a\" presetDescription=\"d\""));
    PresetMeta meta { " Drums ", { "#Punch", "punch", "Room" }, "  Big.  " };
    ASSERT_TRUE (editUserPresetFileMeta ("Kept", meta));

    const auto edited = userPresetFile ("Kept").loadFileAsString();
    for (auto part : { "author=\"Kim\"", "mix=\"1e2\"", "futureFlag=\"on\"", "presetCategory=\"Drums\"",
                       "presetTags=\"punch, room\"", "presetDescription=\"Big.\"" })
        EXPECT_TRUE (edited.contains (part)) << part << "\n" << edited;

    ASSERT_EQ (renameUserPresetFile ("Kept", "Renamed"), "Renamed");
    const auto renamed = userPresetFile ("Renamed").loadFileAsString();
    for (auto part : { "author=\"Kim\"", "futureFlag=\"on\"", "presetName=\"Renamed\"" })
        EXPECT_TRUE (renamed.contains (part)) << part << "\n" << renamed;

    EXPECT_FALSE (editUserPresetFileMeta ("Missing", meta));
}

// Delete moves the file into a freedesktop-style trash under the home folder: its content goes to
// files/, and a record goes to info/. The record has a Path line with spaces encoded as %20 and a
// DeletionDate line. The preset also leaves the favourites and recents lists.
TEST_F (PresetFiles, DeleteGoesToTheTrashWithItsRecord)
{
    juce::String saved;
    ASSERT_EQ (saveUserPresetFile (makePreset ("Gone"), false, saved), saveOk);
    ASSERT_EQ (saveUserPresetFile (makePreset ("Kept"), false, saved), saveOk);
    const auto original = userPresetFile ("Gone");
    const auto content = original.loadFileAsString();
    setFavourites ({ "U:Gone", "U:Kept" });
    addRecentPreset (true, "Gone");
    addRecentPreset (true, "Kept");

    ASSERT_TRUE (deleteUserPresetFile ("Gone"));
    EXPECT_FALSE (original.exists());
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:Kept" }));
    EXPECT_EQ (recentPresets(), juce::StringArray ({ "U:Kept" }));

    const auto trash = tavrin::files::trashFolder();
    EXPECT_EQ (trash, mirra::test::homeFolder().getChildFile (".local/share/Trash"));
    EXPECT_EQ (trash.getChildFile ("files/Gone.mirra46").loadFileAsString(), content);
    const auto info = trash.getChildFile ("info/Gone.mirra46.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=")) << info;
    EXPECT_TRUE (info.contains ("Path=" + original.getFullPathName().replace (" ", "%20") + "\n")) << info;
    EXPECT_TRUE (info.contains ("\nDeletionDate=")) << info;

    // A second preset of the same name gets its own trash entry.
    ASSERT_EQ (saveUserPresetFile (makePreset ("Gone"), false, saved), saveOk);
    ASSERT_TRUE (deleteUserPresetFile ("Gone"));
    EXPECT_TRUE (trash.getChildFile ("files/Gone 2.mirra46").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Gone 2.mirra46.trashinfo").existsAsFile());

    // Deleting a preset that no longer exists, or an empty name, returns false.
    EXPECT_FALSE (deleteUserPresetFile ("Gone"));
    EXPECT_FALSE (deleteUserPresetFile (""));
}

// When the trash path is a plain file, delete returns false and leaves both the preset file and
// its favourite entry in place.
TEST_F (PresetFiles, DeleteWithoutAUsableTrashKeepsThePreset)
{
    juce::String saved;
    ASSERT_EQ (saveUserPresetFile (makePreset ("Stays"), false, saved), saveOk);
    setFavourites ({ "U:Stays" });
    const auto trash = tavrin::files::trashFolder();
    trash.getParentDirectory().createDirectory();
    ASSERT_TRUE (trash.replaceWithText ("not a folder"));

    EXPECT_FALSE (deleteUserPresetFile ("Stays"));
    EXPECT_TRUE (userPresetFile ("Stays").existsAsFile());
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:Stays" }));
}

// Listing takes .mirra46 files in any letter case, including hidden ones, and skips other
// extensions and folders. It sorts in natural order ignoring case, so P 1, p 9, P 10.
// isUserPresetFile also rejects a matching file outside the presets folder.
TEST_F (PresetFiles, ListingInNaturalOrder)
{
    for (auto name : { "P 10.mirra46", "p 9.mirra46", "P 1.mirra46", "Alpha.MIRRA46", ".hidden.mirra46", "notes.txt" })
        writeUserFile (name, presetText ("mode=\"1.0\""));
    userPresetFolder().getChildFile ("Folder.mirra46").createDirectory();

    juce::StringArray names;
    for (const auto& f : userPresetPaths())
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray ({ ".hidden.mirra46", "Alpha.MIRRA46", "P 1.mirra46", "p 9.mirra46", "P 10.mirra46" }));

    EXPECT_TRUE (isUserPresetFile (userPresetFolder().getChildFile ("Alpha.MIRRA46")));
    EXPECT_FALSE (isUserPresetFile (userPresetFolder().getChildFile ("notes.txt")));
    EXPECT_FALSE (isUserPresetFile (userPresetFolder().getParentDirectory().getChildFile ("x.mirra46")));
}

// The recent list keeps ten entries, newest first: after P1 to P11, P11 leads, P2 is last and P1
// is gone. Re-adding P5 moves it to the front with no duplicate, and adding it with the factory
// flag puts F:P5 first.
TEST_F (PresetFiles, RecentListHoldsTenNewestFirst)
{
    for (int i = 1; i <= 11; ++i)
        addRecentPreset (true, "P" + juce::String (i));
    auto recent = recentPresets();
    ASSERT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "U:P11");
    EXPECT_EQ (recent[9], "U:P2");

    addRecentPreset (true, "P5");
    recent = recentPresets();
    EXPECT_EQ (recent.size(), 10);
    EXPECT_EQ (recent[0], "U:P5");
    EXPECT_EQ (recent.indexOf ("U:P5", false, 1), -1);
    addRecentPreset (false, "P5");
    EXPECT_EQ (recentPresets()[0], "F:P5");
}

// setFavourites drops empty and repeated entries, comparing case-sensitively, so U:A stays beside
// U:a. Hiding Default or an unknown name writes nothing to the settings file. Hidden names are
// kept once each, in the order they were hidden, and unhiding removes one.
TEST_F (PresetFiles, FavouritesAndHiddenLists)
{
    setFavourites ({ "U:a", "", "F:Default", "U:a", "U:A" });
    EXPECT_EQ (favourites(), juce::StringArray ({ "U:a", "F:Default", "U:A" }));

    setFactoryPresetHidden ("Default", true);
    setFactoryPresetHidden ("No Such Preset", true);
    EXPECT_FALSE (tavrin::settings::file()->containsKey (tavrin::settings::keys::hiddenPresets));

    setFactoryPresetHidden ("Bass - Steady", true);
    setFactoryPresetHidden ("Bass - Steady", true);
    setFactoryPresetHidden ("Drums - Punch", true);
    EXPECT_EQ (hiddenPresets(), juce::StringArray ({ "Bass - Steady", "Drums - Punch" }));
    setFactoryPresetHidden ("Bass - Steady", false);
    EXPECT_EQ (hiddenPresets(), juce::StringArray ({ "Drums - Punch" }));

    setShowHiddenPresets (true);
    EXPECT_TRUE (showHiddenPresets());
}

// replaceInSettingsList swaps an entry in place and removes the old entry when the new one is
// already listed. It matches case-sensitively, so U:A finds nothing, and an empty replacement
// removes the entry.
TEST_F (PresetFiles, ReplaceInList)
{
    using tavrin::settings::keys::favourites;
    writeSettingsList (favourites, { "U:a", "U:b", "U:c" });
    replaceInSettingsList (favourites, "U:b", "U:x");
    EXPECT_EQ (readSettingsList (favourites), juce::StringArray ({ "U:a", "U:x", "U:c" }));
    replaceInSettingsList (favourites, "U:x", "U:c"); // already listed: the old entry goes
    EXPECT_EQ (readSettingsList (favourites), juce::StringArray ({ "U:a", "U:c" }));
    replaceInSettingsList (favourites, "U:A", "U:z"); // case-sensitive: no match
    replaceInSettingsList (favourites, "U:a", "");
    EXPECT_EQ (readSettingsList (favourites), juce::StringArray ({ "U:c" }));
}
} // namespace
