// Saving and loading presets from the editor, and the hand-over to the sibling product: what
// reaches the disk, what the user is asked and told. Alerts are desktop windows (Xvfb in CI).
#include "editor/EditorFixture.h"

#include "browser/PresetBrowser.h"
#include "core/PresetFiles.h"
#include "core/Snapshot.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <unistd.h>

namespace gui = mirra::test::gui;
using mirra::test::pumpMessagesFor;
using mirra::test::pumpMessagesUntil;

namespace
{
// The exact texts the user is shown, which expectMessage and plate->failure are compared against.
const juce::String notWritableText = "The preset could not be saved: the presets folder is not writable.";
const juce::String badNameText = "Please give the preset a name a file can have.";
const juce::String notAPresetText = "This is not a MIRRA-46 preset file.";
const juce::String fileNotWrittenText = "The preset file could not be written.";

// The superuser is not held back by file permissions, so cases that rely on a read-only folder are
// skipped when running as root.
bool permissionsHoldBack() { return geteuid() != 0; }

// The whole file's bytes, for before-and-after comparisons; a missing file leaves the block empty.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

struct PresetActions : mirra::test::EditorFixture
{
    // Each test starts with no presets folder. The read-only flags are cleared recursively first
    // so that the deletes can go through, and deleteFile also removes a plain file standing where
    // the folder belongs.
    PresetActions()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
        folder.deleteFile();
    }

    ~PresetActions() override
    {
        for (auto* alert : gui::openAlerts())
            alert->exitModalState (0);
        pumpMessagesFor (20);
    }

    float amount() const { return parameterValue (sarvik::ids::amount); }
    // Converts the parameter from its 0 to 1 value to its real range, so tests compare against
    // values such as 7.0.
    float parameterValue (const char* id) const
    {
        auto* p = processor->parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Returns -1 when the file does not read as a preset, a value that none of the amount checks
    // here expect.
    static float storedAmount (const juce::File& file)
    {
        const auto record = sarvik::readPresetFile (file);
        return record ? (float) record->values[sarvik::ids::amount] : -1.0f;
    }

    // gtest builds the streamed message only when the check fails, so getFirst is called only when
    // an alert is open.
    void expectNoAlert() { EXPECT_TRUE (gui::openAlerts().isEmpty()) << gui::alertMessage (*gui::openAlerts().getFirst()); }

    void closePlate()
    {
        if (auto* plate = openPlate())
            plate->close();
        pumpMessagesFor (20);
    }

    // Member initialisers run before the constructor body, so the deletes there act on this
    // folder.
    juce::File folder = sarvik::userPresetFolder();
};
} // namespace

TEST_F (PresetActions, ANewNameIsSavedAndBecomesTheCurrentUserPreset)
{
    auto& e = open();
    e.showPresetBrowser (true);
    setParameter (sarvik::ids::amount, 7.0f);

    // The trailing colon does not reach the file name: the preset is written as "Warm
    // Bus.mirra46".
    e.saveAsWith ("Warm Bus:", "Mix Bus", { "warm", "glue" }, "Wide and warm", false);
    expectNoAlert();
    const auto file = folder.getChildFile ("Warm Bus.mirra46");
    const auto record = sarvik::readPresetFile (file);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->meta.category, "Mix Bus");
    EXPECT_EQ (record->meta.tags, juce::StringArray ({ "warm", "glue" }));
    EXPECT_EQ (record->meta.description, "Wide and warm");
    EXPECT_FLOAT_EQ (storedAmount (file), 7.0f);

    // The top bar follows the save through the message loop, so it is polled for up to 2 s.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getTopBar().getBankBadge() == "USER"; }, 2000));
    EXPECT_EQ (e.getTopBar().getPresetName(), "Warm Bus");
    const auto& items = e.getBrowser()->getItems();
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const auto& i) { return i.isUser && i.name == "Warm Bus"; }))
        << "the open browser lists the new preset";
}

// Runs CANCEL first, then REPLACE. The first save passes true and is never followed by a question,
// even on the second pass, when the file already exists.
TEST_F (PresetActions, AnExistingNameIsReplacedOnlyWhenTheUserSaysSo)
{
    auto& e = open();
    for (const juce::String answer : { "CANCEL", "REPLACE" })
    {
        SCOPED_TRACE (answer);
        setParameter (sarvik::ids::amount, 3.0f);
        e.saveAsWith ("Warm Bus", "Mix Bus", {}, {}, true);
        const auto file = folder.getChildFile ("Warm Bus.mirra46");
        const auto before = bytesOf (file);

        setParameter (sarvik::ids::amount, 8.0f);
        // Another spelling of the same file name: the question names the file's own.
        e.saveAsWith (" Warm Bus? ", "Drums", { "punch" }, "Hit", false);
        // Checks the only open alert's title, message and buttons, then presses the given answer.
        answerOnlyAlert ("Save preset", "A preset named \"Warm Bus\" exists. Replace it?", { "REPLACE", "CANCEL" }, answer);
        expectNoAlert();

        if (answer == "CANCEL")
        {
            EXPECT_EQ (bytesOf (file), before);
        }
        else
        {
            EXPECT_FLOAT_EQ (storedAmount (file), 8.0f);
            EXPECT_EQ (sarvik::readPresetFile (file)->meta.category, "Drums");
            EXPECT_EQ (sarvik::readPresetFile (file)->meta.tags, juce::StringArray ({ "punch" }));
        }
        // Either way there is still one file: replacing writes over the same file instead of
        // adding a second one.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST_F (PresetActions, ANameNoFileCanHaveIsRefused)
{
    auto& e = open();
    for (const juce::String name : { "CON", "nul", "...", "  ", "//", "" })
    {
        SCOPED_TRACE ("\"" + name + "\"");
        e.saveAsWith (name, "User", {}, {}, false);
        expectMessage (badNameText);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
        // A refused name leaves the factory bank current, so nothing was saved or made current.
        EXPECT_EQ (processor->platform.currentBank(), sarvik::Platform::factory);
    }
}

// Every way the presets folder can refuse a write: each action reports it and leaves the
// files as they were.
TEST_F (PresetActions, AnUnwritablePresetsFolderIsReportedAndNothingChanges)
{
    struct Refusal
    {
        const char* what;
        bool presetsReadable; // the stored presets can still be read
        bool byPermissions;   // the superuser is not held back
        std::function<std::function<void()>()> apply; // returns the undo
    };

    // Each refusal's apply sets up the condition and returns a function that removes it; the tests
    // run between the two.
    const Refusal refusals[] = {
        { "a read-only folder", true, true,
          [this]
          {
              // Not recursive: only the folder itself becomes read-only, so Kept.mirra46 keeps its
              // own flags.
              folder.setReadOnly (true, false);
              return std::function<void()> ([this] { folder.setReadOnly (false, false); });
          } },
        { "a full disk", true, false,
          []
          {
              // The limit lives in a shared_ptr that the undo lambda captures. Once apply returns,
              // that copy is the only owner, so its reset destroys the FileSizeLimit.
              auto disk = std::make_shared<mirra::test::FileSizeLimit> (0);
              return std::function<void()> ([disk]() mutable { disk.reset(); });
          } },
        { "a file where the folder belongs", false, false,
          [this]
          {
              // A plain file at the folder's path: nothing can be written, and the stored presets
              // cannot be read either.
              folder.deleteRecursively();
              folder.replaceWithText ("not a folder");
              return std::function<void()> ([this] { folder.deleteFile(); });
          } },
    };

    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.what);
        if (refusal.byPermissions && ! permissionsHoldBack())
            continue;

        auto& e = open();
        // The save plate's keys need a window (see the comment on this line).
        e.addToDesktop (0); // the plate's keys need a window
        setParameter (sarvik::ids::amount, 4.0f);
        // Kept is saved before the refusal is applied, so there is a current user preset and a
        // file whose bytes can be compared afterwards.
        e.saveAsWith ("Kept", "Mix Bus", { "warm" }, "Before", false);
        const auto kept = folder.getChildFile ("Kept.mirra46");
        const auto keptBytes = bytesOf (kept);
        setParameter (sarvik::ids::amount, 9.0f);

        const auto undo = refusal.apply();

        e.saveAsWith ("Fresh", "Mix Bus", {}, {}, false);
        expectMessage (notWritableText);
        // The failed save leaves Kept as the current preset.
        EXPECT_EQ (processor->platform.currentPresetName(), "Kept");

        if (refusal.presetsReadable)
        {
            // For a current user preset, quickSave rewrites the file in place instead of opening a
            // plate; here it reports the refusal.
            e.quickSave();
            expectMessage (notWritableText);
            EXPECT_EQ (openPlate(), nullptr);

            e.showEditMeta ("Kept");
            auto* plate = openPlate();
            ASSERT_NE (plate, nullptr);
            plate->descriptionBox.setText ("After", false);
            plate->commit();
            // The plate stays with the reason, so the edit is not lost.
            EXPECT_EQ (openPlate(), plate);
            EXPECT_EQ (plate->failure, notWritableText);
            EXPECT_EQ (plate->currentValues().description, "After");
            expectNoAlert();
            closePlate();
        }

        // Lifts the refusal; the failed Fresh save must not have left its file behind.
        undo();
        EXPECT_FALSE (folder.getChildFile ("Fresh.mirra46").exists());

        // Once the folder takes writes again, the same edit goes through.
        if (refusal.presetsReadable)
        {
            EXPECT_EQ (bytesOf (kept), keptBytes);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";

            e.showEditMeta ("Kept");
            auto* plate = openPlate();
            ASSERT_NE (plate, nullptr);
            plate->descriptionBox.setText ("After", false);
            plate->commit();
            pumpMessagesFor (20);
            EXPECT_EQ (openPlate(), nullptr);
            EXPECT_EQ (sarvik::readPresetFile (kept)->meta.description, "After");
        }
        // Each refusal gets a fresh editor and an emptied folder, so the next one starts from the
        // same state.
        editor.reset();
        folder.deleteRecursively();
    }
}

TEST_F (PresetActions, SaveRewritesAUserPresetInPlaceAndOtherwiseAsksForAName)
{
    struct Case
    {
        const char* what;
        std::function<void()> makeCurrent;
        juce::String plateName; // empty: no plate, the user preset is rewritten
    };

    const auto& factory = sarvik::factoryPresets();
    const Case cases[] = {
        { "the default preset", [this] { processor->platform.loadFactoryPreset (0, false); }, "My preset" },
        { "a factory preset", [&] { processor->platform.loadFactoryPreset (1, false); }, factory[1].name },
        { "a user preset whose file was deleted",
          [this]
          {
              // The current preset stays in the user bank while its file no longer exists.
              processor->platform.saveUserPreset ("Gone", {}, false);
              folder.getChildFile ("Gone.mirra46").deleteFile();
          },
          "Gone" },
        { "a preset loaded from a file elsewhere",
          [this]
          {
              const auto elsewhere = mirra::test::documentsFolder().getChildFile ("Elsewhere.mirra46");
              processor->platform.savePresetFile (elsewhere);
              processor->platform.loadPresetFile (elsewhere);
          },
          "Elsewhere" },
        { "a user preset",
          [this] { processor->platform.saveUserPreset ("Kept", { "Mix Bus", { "warm", "glue" }, "Wide" }, false); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = open();
        e.addToDesktop (0);
        setParameter (sarvik::ids::amount, 2.0f);
        c.makeCurrent();
        // Identity taken after the preset was made current. A rewrite in place must leave it
        // unchanged, as the user-preset branch checks.
        const auto before = processor->platform.getIdentity();
        setParameter (sarvik::ids::amount, 6.0f);

        e.quickSave();
        expectNoAlert();
        auto* plate = openPlate();
        if (c.plateName.isNotEmpty())
        {
            ASSERT_NE (plate, nullptr);
            EXPECT_EQ (plate->title, "Save preset");
            EXPECT_TRUE (plate->saveMode);
            EXPECT_EQ (plate->currentValues().name, c.plateName);
            // The plate is offered with the suggested name, but nothing is written before the user
            // commits.
            EXPECT_FALSE (folder.getChildFile (c.plateName + ".mirra46").exists());
            closePlate();
        }
        else
        {
            EXPECT_EQ (plate, nullptr);
            const auto file = folder.getChildFile ("Kept.mirra46");
            const auto record = sarvik::readPresetFile (file);
            ASSERT_TRUE (record.has_value());
            EXPECT_FLOAT_EQ (storedAmount (file), 6.0f);
            EXPECT_EQ (record->meta.category, "Mix Bus");
            EXPECT_EQ (record->meta.tags, juce::StringArray ({ "warm", "glue" }));
            EXPECT_EQ (record->meta.description, "Wide");
            EXPECT_EQ (processor->platform.getIdentity(), before);
        }
        editor.reset();
        folder.deleteRecursively();
    }
}

TEST_F (PresetActions, EditingDetailsRewritesThemButNeverTheName)
{
    auto& e = open();
    e.addToDesktop (0);
    processor->platform.saveUserPreset ("Kept", { "Mix Bus", { "warm" }, "Wide" }, false);
    const auto file = folder.getChildFile ("Kept.mirra46");

    // Editing the details of a preset that does not exist opens no plate and shows no alert.
    e.showEditMeta ("Missing");
    EXPECT_EQ (openPlate(), nullptr);
    expectNoAlert();

    e.showEditMeta ("Kept");
    auto* plate = openPlate();
    ASSERT_NE (plate, nullptr);
    EXPECT_EQ (plate->title, "Edit preset");
    EXPECT_FALSE (plate->saveMode);
    EXPECT_EQ (plate->currentValues().category, "Mix Bus");
    // The plate's category list is the preset categories with "User" put first.
    auto categories = sarvik::presetCategories();
    categories.insert (0, "User");
    EXPECT_EQ (plate->options.categories, categories);
    EXPECT_EQ (plate->options.knownTags, sarvik::factoryTags());
    // The name box is changed too, but only the description reaches the file, and no Renamed file
    // appears.
    plate->nameBox.setText ("Renamed", false);
    plate->descriptionBox.setText ("Narrow", false);
    plate->commit();
    pumpMessagesFor (20);

    EXPECT_EQ (openPlate(), nullptr);
    expectNoAlert();
    const auto record = sarvik::readPresetFile (file);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->meta.description, "Narrow");
    EXPECT_EQ (record->meta.category, "Mix Bus");
    EXPECT_FALSE (folder.getChildFile ("Renamed.mirra46").exists());
}

// The file choosers' answers, handed to the editor as the dialog would hand them.
TEST_F (PresetActions, AChosenFileLoadsOnlyWhenItIsAPreset)
{
    auto& e = open();
    const auto elsewhere = mirra::test::documentsFolder().getChildFile ("Chosen");
    elsewhere.deleteRecursively();
    ASSERT_TRUE (elsewhere.createDirectory());

    setParameter (sarvik::ids::amount, 7.5f);
    const auto preset = elsewhere.getChildFile ("Bright.mirra46");
    ASSERT_TRUE (processor->platform.savePresetFile (preset));
    // The same preset past the size limit: only its length is wrong.
    const auto padded = elsewhere.getChildFile ("Padded.mirra46");
    // The padded file is the preset's text plus maxPresetFileBytes spaces, so its length is over
    // the limit whatever the preset's own length.
    ASSERT_TRUE (padded.replaceWithText (preset.loadFileAsString() + juce::String::repeatedString (" ", (int) sarvik::maxPresetFileBytes)));
    const auto text = elsewhere.getChildFile ("Notes.mirra46");
    ASSERT_TRUE (text.replaceWithText ("Not a preset at all"));

    struct Case
    {
        const char* what;
        juce::File file;
        bool loads;
        const char* message;
    };
    // A null message means no alert is expected. Every case except the last leaves the Default
    // factory preset current.
    const Case cases[] = {
        { "no file (cancelled)", juce::File(), false, nullptr },
        { "a text file", text, false, notAPresetText.toRawUTF8() },
        { "a preset over the size limit", padded, false, notAPresetText.toRawUTF8() },
        { "a folder", elsewhere, false, notAPresetText.toRawUTF8() },
        { "a missing file", elsewhere.getChildFile ("Missing.mirra46"), false, notAPresetText.toRawUTF8() },
        { "a preset", preset, true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from factory preset 0, "Default", so the name and bank after the load
        // show whether anything loaded.
        processor->platform.loadFactoryPreset (0, false);
        e.loadChosenFile (c.file);
        if (c.message != nullptr)
        {
            expectMessage (juce::CharPointer_UTF8 (c.message));
        }
        else
        {
            expectNoAlert();
        }
        EXPECT_EQ (processor->platform.currentPresetName(), c.loads ? "Bright" : "Default");
        EXPECT_EQ (processor->platform.currentBank(), c.loads ? sarvik::Platform::file : sarvik::Platform::factory);
        if (c.loads)
        {
            EXPECT_FLOAT_EQ (amount(), 7.5f);
        }
    }
}

TEST_F (PresetActions, AChosenSaveNameKeepsEveryCharacterAndGainsTheExtension)
{
    auto& e = open();
    const auto exports = mirra::test::documentsFolder().getChildFile ("Exports");
    exports.deleteRecursively();
    ASSERT_TRUE (exports.createDirectory());

    struct Case
    {
        const char* typed;
        const char* written;
    };
    // The extension is added unless the name already ends in it: "notes.txt" becomes
    // "notes.txt.mirra46".
    for (const auto c : { Case { "Vocal v1.2", "Vocal v1.2.mirra46" }, Case { "Bus", "Bus.mirra46" },
                          Case { "Keys.mirra46", "Keys.mirra46" }, Case { "notes.txt", "notes.txt.mirra46" },
                          Case { "~root", "~root.mirra46" } })
    {
        SCOPED_TRACE (c.typed);
        // Spelled out: File::getChildFile takes a name beginning with "~" for a home folder.
        e.saveChosenFile (juce::File (exports.getFullPathName() + "/" + c.typed));
        expectNoAlert();
        const juce::File written (exports.getFullPathName() + "/" + c.written);
        EXPECT_TRUE (written.existsAsFile()) << written.getFullPathName();
    }
    // Five cases, five files, so no case wrote anything besides its own file.
    EXPECT_EQ (exports.getNumberOfChildFiles (juce::File::findFiles), 5) << "nothing else was written";
    EXPECT_EQ (processor->platform.currentBank(), sarvik::Platform::factory) << "a file outside the presets folder is no user preset";

    // An empty File stands for a cancelled dialog: nothing is written and no alert is shown.
    e.saveChosenFile (juce::File());
    expectNoAlert();

    // A path inside a folder that does not exist cannot be written, and the user is told so.
    e.saveChosenFile (exports.getChildFile ("Missing folder/Bus"));
    expectMessage (fileNotWrittenText);
}

TEST_F (PresetActions, ATypedNameThatMeetsAnotherFileAsksFirst)
{
    auto& e = open();
    const auto exports = mirra::test::documentsFolder().getChildFile ("Exports");
    exports.deleteRecursively();
    ASSERT_TRUE (exports.createDirectory());
    const auto existing = exports.getChildFile ("Bus.mirra46");

    for (const juce::String answer : { "CANCEL", "REPLACE" })
    {
        SCOPED_TRACE (answer);
        setParameter (sarvik::ids::amount, 1.0f);
        // The existing file is rewritten with amount 1 on each pass, so the CANCEL pass has known
        // bytes to compare against.
        ASSERT_TRUE (processor->platform.savePresetFile (existing));
        const auto before = bytesOf (existing);
        setParameter (sarvik::ids::amount, 5.0f);

        // The dialog asked only about "Bus"; "Bus.mirra46" is what would be replaced.
        e.saveChosenFile (exports.getChildFile ("Bus"));
        answerOnlyAlert ("Save preset file", "A file named \"Bus.mirra46\" exists. Replace it?", { "REPLACE", "CANCEL" }, answer);
        expectNoAlert();
        if (answer == "CANCEL")
        {
            EXPECT_EQ (bytesOf (existing), before);
        }
        else
        {
            EXPECT_FLOAT_EQ (storedAmount (existing), 5.0f);
        }
        EXPECT_EQ (exports.getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST_F (PresetActions, TheSuggestedFileStaysInTheStartFolder)
{
    const auto start = mirra::test::documentsFolder().getChildFile ("Start");
    struct Case
    {
        const char* presetName;
        const char* fileName;
    };
    // Slashes are dropped and dots and tildes are kept. Names that leave no usable file name fall
    // back to "My preset".
    const Case cases[] = {
        { "Warm Bus", "Warm Bus.mirra46" },
        { "Vocal v1.2", "Vocal v1.2.mirra46" },
        { "../../x", "....x.mirra46" },
        { "a/b", "ab.mirra46" },
        { "/etc/passwd", "etcpasswd.mirra46" },
        { "~root", "~root.mirra46" },
        { "~", "~.mirra46" },
        { "", "My preset.mirra46" },
        { "...", "My preset.mirra46" },
        { "..", "My preset.mirra46" },
        { "CON", "My preset.mirra46" },
    };
    for (const auto& c : cases)
    {
        const auto file = MirraEditor::suggestedPresetFile (start, c.presetName);
        EXPECT_EQ (file.getParentDirectory(), start) << c.presetName << " -> " << file.getFullPathName();
        EXPECT_EQ (file.getFileName(), c.fileName) << c.presetName;
    }

    // The chooser starts in the presets folder once it exists.
    EXPECT_EQ (MirraEditor::presetChooserStart(), mirra::test::documentsFolder());
    // Once the presets folder exists, the chooser starts in it instead of the documents folder.
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (MirraEditor::presetChooserStart(), folder);
}

TEST_F (PresetActions, TheSaveDialogOffersTheSanitisedNameAndWritesWhereItPoints)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto outside = mirra::test::documentsFolder().getChildFile ("Hostile.mirra46");
    // A preset file names itself; this one tries to climb out of the folder it is saved in.
    ASSERT_TRUE (outside.replaceWithText ("<?xml version=\"1.0\"?><MIRRAPRESET presetName=\"../../evil\" amount=\"3\"/>"));
    ASSERT_TRUE (processor->platform.loadPresetFile (outside));
    ASSERT_EQ (processor->platform.currentPresetName(), "../../evil");

    auto& e = open();
    e.savePresetFile();
    ASSERT_NE (e.getFileChooser(), nullptr);
    juce::Component::SafePointer<juce::FileChooserDialogBox> dialog;
    // Polls until the chooser's dialog appears as a desktop window, keeping the pointer in dialog.
    pumpMessagesUntil ([&] { return (dialog = gui::findDesktopWindow<juce::FileChooserDialogBox>()) != nullptr; }, 2000);
    ASSERT_NE (dialog, nullptr);
    auto* browser = gui::findDescendant<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // The dialog opens in the presets folder, which was created at the top of the test, with the
    // name cleaned up as in the test above.
    EXPECT_EQ (browser->getSelectedFile (0), folder.getChildFile ("....evil.mirra46"));

    dialog->exitModalState (1); // as the SAVE key does
    pumpMessagesUntil ([&] { return folder.getChildFile ("....evil.mirra46").existsAsFile(); }, 2000);
    EXPECT_TRUE (folder.getChildFile ("....evil.mirra46").existsAsFile());
    // A file written into the presets folder becomes a user preset, unlike a file saved elsewhere.
    EXPECT_EQ (processor->platform.currentBank(), sarvik::Platform::user);
    expectNoAlert();
}

TEST_F (PresetActions, AChooserAnsweringAfterItsEditorWentDoesNothing)
{
    for (const bool load : { true, false })
    {
        SCOPED_TRACE (load ? "load" : "save");
        auto& e = open();
        load ? e.loadPresetFile() : e.savePresetFile();
        ASSERT_NE (e.getFileChooser(), nullptr);
        const auto dialogOpen = [] { return gui::findDesktopWindow<juce::FileChooserDialogBox>() != nullptr; };
        EXPECT_TRUE (pumpMessagesUntil (dialogOpen, 2000));
        // The preset identity before the editor goes; neither the load nor the save path may
        // change it afterwards.
        const auto identity = processor->platform.getIdentity();

        // Destroying the editor takes its chooser dialog with it. No alert follows, the preset is
        // unchanged, and no modal component is left.
        editor.reset();
        pumpMessagesFor (100);
        EXPECT_FALSE (dialogOpen());
        EXPECT_TRUE (gui::openAlerts().isEmpty());
        EXPECT_EQ (processor->platform.getIdentity(), identity);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}
