/*
 * Exercises preset handling on the Platform that the test host owns: stepping through the factory
 * and user cycle, changes that are muted while audio runs, undo and redo of loads, the A/B slots,
 * program changes from a host thread, and saving, renaming and deleting presets inside and outside
 * the user folder. Every test starts from SetUp, which empties the user preset folder and the
 * favourites, recent and hidden lists, so no result depends on an earlier test. A muted change is
 * visible as the timer running at pendingTimerMs. The test then calls completeMutedChange to apply
 * it. Amounts are compared as plain values, where a normalised 0.4 reads as 40.
 */
#include "PlatformHost.h"

#include "core/FactoryPresets.h"
#include "core/PresetFiles.h"
#include "core/Settings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using mirra::test::PlatformHost;
using sarvik::Platform;

// Indexed like host programs: factory()[n] is the preset that getCurrentProgram reports as n, as
// the checks on programs 3 and 4 show.
const auto& factory() { return sarvik::factoryPresets(); }

class PlatformPresets : public testing::Test
{
protected:
    void SetUp() override
    {
        // Removes every user preset file, so the step cycle and the recent list see only what the
        // running test writes.
        sarvik::userPresetFolder().deleteRecursively();
        // Each list is written empty rather than left alone, because the recent-preset checks
        // compare whole lists.
        for (auto* key : { "favourites", "recentPresets", "hiddenPresets" })
            sarvik::writeSettingsList (key, {});
        // While this is false, step skips hidden factory presets. The first test turns it on to
        // show that the hidden ones come back.
        sarvik::setShowHiddenPresets (false);
    }

    // Writes a user preset that holds only "amount". A failing ASSERT returns from this helper
    // only, so the calling test carries on and its later checks fail instead.
    static void writeUserPreset (const juce::String& name, float amount)
    {
        ASSERT_TRUE (sarvik::userPresetFolder().createDirectory());
        juce::NamedValueSet values;
        values.set ("amount", amount);
        // The file is the name plus ".mirra46". The record holds the name, empty metadata and the
        // values.
        ASSERT_TRUE (sarvik::writePresetFile (sarvik::userPresetFolder().getChildFile (name + ".mirra46"), { name, {}, values }));
    }

    // Reads "amount" straight from the file on disk. This shows which file a save actually wrote.
    static float storedAmount (const juce::String& name)
    {
        const auto preset = sarvik::readPresetFile (sarvik::userPresetFolder().getChildFile (name + ".mirra46"));
        // A missing or unreadable file gives -1, which no expected amount matches.
        return preset ? (float) (double) preset->values["amount"] : -1.0f;
    }

    // Delivers the queued change the way the timer does once the fade has run.
    void completeMutedChange()
    {
        // Runs one audio block before the timer, so the fade has had audio to act on.
        host.block();
        platform.timerCallback();
    }

    // Queued and idle states differ only in the timer interval. Idle is idleTimerMs, as the state
    // tests check.
    bool isQueued() const { return platform.getTimerInterval() == Platform::pendingTimerMs; }

    PlatformHost host;
    // Both references point into host, so they must be declared after it. Members are initialised
    // in declaration order.
    Platform& platform = host.platform;
    juce::UndoManager& undo = host.undoManager;
};

// Hiding factory presets 1 and 2 leaves the cycle as Default, 3, 4, … and then "Beta 9" and "Beta
// 10". "Beta 9" sorts before "Beta 10", so stepping back from Default wraps to "Beta 10".
TEST_F (PlatformPresets, StepCycleSkipsHiddenFactoryPresetsAndWrapsThroughUserPresets)
{
    sarvik::setFactoryPresetHidden (factory()[1].name, true);
    sarvik::setFactoryPresetHidden (factory()[2].name, true);
    writeUserPreset ("Beta 10", 30.0f);
    writeUserPreset ("Beta 9", 20.0f);

    platform.step (-1); // from "Default", the first entry, back to the last user preset
    EXPECT_EQ (platform.currentPresetName(), "Beta 10");
    EXPECT_EQ (platform.currentBank(), Platform::user);
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 30.0f);
    platform.step (-1);
    EXPECT_EQ (platform.currentPresetName(), "Beta 9");
    // From "Beta 9", two steps pass "Beta 10" and wrap to Default, the first entry.
    platform.step (2);
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 50.0f);
    platform.step (1);
    // Presets 1 and 2 are hidden, so one step from Default lands on preset 3.
    EXPECT_EQ (platform.currentPresetName(), factory()[3].name);
    EXPECT_EQ (platform.getCurrentProgram(), 3);
    // Newest first, each entry prefixed F: or U: by bank. Default does not appear although it was
    // loaded along the way.
    EXPECT_EQ (sarvik::recentPresets(), juce::StringArray ("F:" + factory()[3].name, "U:Beta 9", "U:Beta 10"));

    sarvik::setShowHiddenPresets (true);
    // With hidden presets shown, preset 2 is back in the cycle, just before 3.
    platform.step (-1);
    EXPECT_EQ (platform.currentPresetName(), factory()[2].name);

    // A preset from outside the cycle starts at its ends.
    platform.setIdentity ({ "Elsewhere", Platform::file, 0 }, false);
    // A file-bank identity is not in the cycle. Stepping forward starts at Default, and stepping
    // back starts at the last user preset.
    platform.step (1);
    EXPECT_EQ (platform.currentPresetName(), "Default");
    platform.setIdentity ({ "Elsewhere", Platform::file, 0 }, false);
    platform.step (-1);
    EXPECT_EQ (platform.currentPresetName(), "Beta 10");
}

TEST_F (PlatformPresets, StepsAreMutedWhileAudioRunsAndShareOneFade)
{
    // Running a block first means audio is running, so each step is queued instead of applied.
    host.block();
    platform.step (1);
    platform.step (1);
    EXPECT_TRUE (isQueued());
    // The name does not change until the queued change is delivered.
    EXPECT_EQ (platform.currentPresetName(), "Default");
    completeMutedChange();
    // The two steps added up to one move of two, from Default to preset 2, and requestNumber 1
    // shows that they asked for a single fade.
    EXPECT_EQ (platform.currentPresetName(), factory()[2].name);
    EXPECT_EQ (platform.getTransition().requestNumber.load(), 1);
}

TEST_F (PlatformPresets, LoadsAreMutedOnlyWhenAParameterMoves)
{
    host.block();
    // The fixture is already at Default, so loading preset 0 moves no parameter and adds no undo
    // step.
    ASSERT_TRUE (platform.loadFactoryPreset (0, false)); // nothing moves, nothing changes
    EXPECT_FALSE (isQueued());
    EXPECT_FALSE (undo.canUndo());

    writeUserPreset ("Same", 50.0f); // every other value missing, so at its default
    // The preset's only value equals its default, so no parameter moves and nothing is muted. Only
    // the identity changes, and that still counts as an undo step.
    ASSERT_TRUE (platform.loadUserPreset ("Same"));
    EXPECT_FALSE (isQueued()); // at once: only the name changes
    EXPECT_EQ (platform.currentPresetName(), "Same");
    EXPECT_EQ (undo.getUndoDescription(), "Preset: Same");

    ASSERT_TRUE (platform.loadFactoryPresetByName (factory()[4].name));
    // Preset 4 moves parameters, so its load waits for the fade.
    EXPECT_TRUE (isQueued());
    completeMutedChange();
    EXPECT_EQ (platform.getCurrentProgram(), 4);
    EXPECT_EQ (sarvik::recentPresets()[0], "F:" + factory()[4].name);

    // An unknown name, an empty name and a missing file each return false and leave program 4
    // current.
    EXPECT_FALSE (platform.loadFactoryPresetByName ("No such preset"));
    EXPECT_FALSE (platform.loadUserPreset (""));
    EXPECT_FALSE (platform.loadUserPreset ("Missing"));
    EXPECT_EQ (platform.getCurrentProgram(), 4);
}

TEST_F (PlatformPresets, UndoOfAPresetLoadIsMutedAndRestoresIdentity)
{
    host.block();
    platform.loadFactoryPreset (5, false);
    completeMutedChange();
    // The amount is recorded after the load so that redo can be checked against it.
    const float loadedAmount = host.plainValue ("amount");

    auto& gain = host.parameter ("gain");
    // The gesture makes the knob turn an undo step of its own, above the preset load.
    gain.beginChangeGesture();
    gain.setValueNotifyingHost (0.9f);
    gain.endChangeGesture();

    platform.undo(); // a knob turn: at once
    EXPECT_FALSE (isQueued());
    // Undo brings gain back to preset 5's value, which is the sixth pair in its settings.
    EXPECT_FLOAT_EQ (host.plainValue ("gain"), factory()[5].settings[5].second);

    // Undoing the load moves parameters back, so it is muted like the load was.
    platform.undo(); // the load: muted
    EXPECT_TRUE (isQueued());
    completeMutedChange();
    EXPECT_EQ (platform.currentPresetName(), "Default");
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 50.0f);

    // Redo of a load is muted as well.
    platform.redo();
    EXPECT_TRUE (isQueued());
    completeMutedChange();
    EXPECT_EQ (platform.currentPresetName(), factory()[5].name);
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), loadedAmount);
    // The knob turn is still above the load in the history, so there is something left to redo.
    EXPECT_TRUE (platform.canRedo());
}

TEST_F (PlatformPresets, SlotsSwitchAndCopy)
{
    host.block();
    auto& amount = host.parameter ("amount");
    const float original = amount.getValue();

    // Slot B is empty, so it is filled with A's values. The sound does not change and nothing is
    // queued, but the switch is still an undo step.
    platform.selectSlot (1); // B is empty: filled from A, nothing heard
    EXPECT_FALSE (isQueued());
    EXPECT_EQ (platform.currentSlot(), 1);
    EXPECT_TRUE (platform.getSlot (1).filled);
    EXPECT_EQ (amount.getValue(), original);
    EXPECT_EQ (undo.getUndoDescription(), "A/B: B");

    amount.setValueNotifyingHost (0.8f);
    // Slot A still holds the original amount while the parameter now reads 0.8, so switching moves
    // a value and is muted. The index -2 selects slot A.
    platform.selectSlot (-2); // slot A, filled and different: muted
    EXPECT_TRUE (isQueued());
    completeMutedChange();
    EXPECT_EQ (platform.currentSlot(), 0);
    EXPECT_EQ (amount.getValue(), original);
    EXPECT_EQ (undo.getUndoDescription(), "A/B: A");

    // The index 5 selects slot B, which kept the 0.8 set before leaving it.
    platform.selectSlot (5);
    completeMutedChange();
    EXPECT_FLOAT_EQ (amount.getValue(), 0.8f);
    EXPECT_EQ (platform.slotCopyLabel(), juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));

    amount.setValueNotifyingHost (0.1f);
    // Opening a fresh transaction lets the count show whether the copy adds an action.
    undo.beginNewTransaction();
    const int transactions = undo.getNumActionsInCurrentTransaction();
    platform.copySlotToOther(); // never muted, never an undo step
    EXPECT_FALSE (isQueued());
    // The normalised 0.1 stored in slot 0 reads as a plain 10.
    EXPECT_FLOAT_EQ ((float) (double) platform.getSlot (0).values["amount"], 10.0f);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), transactions);
}

TEST_F (PlatformPresets, HostProgramFromAnotherThreadLoadsOnlyTheNewest)
{
    // Calls from a thread other than the message thread only record the request. Nothing loads
    // until the message thread handles the update.
    std::thread hostThread ([this] {
        platform.setCurrentProgram (3);
        platform.setCurrentProgram (7);
    });
    hostThread.join();
    EXPECT_EQ (platform.currentPresetName(), "Default");

    // Only the newest request, program 7, is loaded, so the history holds one step.
    platform.handleUpdateNowIfNeeded();
    EXPECT_EQ (platform.currentPresetName(), factory()[7].name);
    EXPECT_EQ (undo.getUndoDescription(), "Preset: " + factory()[7].name);
    ASSERT_TRUE (undo.undo());
    // Undo empties the history, which shows that preset 3 never became a step.
    EXPECT_FALSE (undo.canUndo()); // preset 3 was never loaded
    ASSERT_TRUE (undo.redo());
    // Program changes from the host are not added to the recent list.
    EXPECT_TRUE (sarvik::recentPresets().isEmpty());

    // Both of these numbers are ignored, and program 7 stays current.
    for (int ignored : { -1, 44 })
        platform.setCurrentProgram (ignored);
    EXPECT_EQ (platform.getCurrentProgram(), 7);

    // Called on the message thread, the change applies straight away.
    platform.setCurrentProgram (0); // on the message thread: at once
    EXPECT_EQ (platform.currentPresetName(), "Default");

    writeUserPreset ("Mine", 70.0f);
    platform.loadUserPreset ("Mine");
    EXPECT_EQ (platform.getCurrentProgram(), 0);
    // A user preset reports program 0, so asking for 0 again matches it and loads nothing.
    platform.setCurrentProgram (0); // already program 0: nothing loads
    EXPECT_EQ (platform.currentPresetName(), "Mine");
}

TEST_F (PlatformPresets, SaveCodesAndIdentity)
{
    const sarvik::PresetMeta meta { "Vocals", { "warm" }, "A test." };
    EXPECT_EQ (platform.saveUserPreset ("My Vox", meta, false), sarvik::saveOk);
    EXPECT_EQ (platform.currentPresetName(), "My Vox");
    EXPECT_EQ (platform.currentBank(), Platform::user);
    // Saving under an existing name without the overwrite flag is refused, and with the flag it
    // succeeds.
    EXPECT_EQ (platform.saveUserPreset ("My Vox", meta, false), sarvik::saveExists);
    EXPECT_EQ (platform.saveUserPreset ("My Vox", meta, true), sarvik::saveOk);
    // This name has no usable characters, so it is rejected.
    EXPECT_EQ (platform.saveUserPreset (" . . ", meta, false), sarvik::saveBadName);

    const auto record = platform.makePresetFile();
    EXPECT_EQ (record.name, "My Vox");
    EXPECT_EQ (record.meta.category, "Vocals");
    // The record holds one value per parameter it stores, here nine.
    EXPECT_EQ (record.values.size(), 9);

    platform.setIdentity ({ "Default", Platform::factory, 0 }, false);
    // A factory identity is not offered as the save name, so the record falls back to "My preset".
    EXPECT_EQ (platform.makePresetFile().name, "My preset");
    EXPECT_EQ (platform.saveCurrentUserPreset(), sarvik::saveBadName); // not a user preset
    platform.loadFactoryPreset (6, false);
    // After a factory load, the record takes its category from that factory preset.
    EXPECT_EQ (platform.makePresetFile().meta.category, factory()[6].category);
}

TEST_F (PlatformPresets, QuickSaveWritesTheFileThatWasRead)
{
    // These two names differ only by a comma, so the quick save must reach the exact file that was
    // loaded, not one with a similar-looking name.
    writeUserPreset ("Vox, bright", 10.0f);
    writeUserPreset ("Vox bright", 20.0f);
    ASSERT_TRUE (platform.loadUserPreset ("Vox, bright"));
    EXPECT_EQ (platform.currentPresetName(), "Vox, bright");

    host.parameter ("amount").setValueNotifyingHost (0.77f);
    EXPECT_EQ (platform.saveCurrentUserPreset(), sarvik::saveOk);
    // Normalised 0.77 is stored as a plain 77. The untouched neighbour file keeps its 20.
    EXPECT_NEAR (storedAmount ("Vox, bright"), 77.0f, 1e-4f);
    EXPECT_FLOAT_EQ (storedAmount ("Vox bright"), 20.0f);
    EXPECT_EQ (platform.currentPresetName(), "Vox, bright");
}

TEST_F (PlatformPresets, NamesFromProjectsNeverReachOutsideTheFolder)
{
    // This file sits next to the user folder, which is where "../escape" would point if the name
    // were used as a path.
    const auto outside = sarvik::userPresetFolder().getParentDirectory().getChildFile ("escape.mirra46");
    writeUserPreset ("inside", 10.0f);
    ASSERT_TRUE (sarvik::writePresetFile (outside, { "escape", {}, {} }));
    const auto before = outside.loadFileAsString();

    platform.setIdentity ({ "../escape", Platform::user, 0 }, false);
    // The unusable name is not treated as a user preset, so the record falls back to the "User"
    // category.
    EXPECT_EQ (platform.makePresetFile().meta.category, "User");
    EXPECT_EQ (platform.saveCurrentUserPreset(), sarvik::saveBadName);
    EXPECT_FALSE (platform.loadUserPreset ("../escape"));
    EXPECT_FALSE (platform.deleteUserPreset ("../escape"));
    // Rename strips the separator, so the file is created as "..escape" inside the folder and the
    // outside file keeps its contents.
    EXPECT_EQ (platform.renameUserPreset ("inside", "../escape"), "..escape"); // the separator is removed
    EXPECT_EQ (outside.loadFileAsString(), before);
    EXPECT_TRUE (sarvik::userPresetFolder().getChildFile ("..escape.mirra46").existsAsFile());
}

TEST_F (PlatformPresets, RenameAndDeleteKeepTheCurrentPresetSensible)
{
    ASSERT_EQ (platform.saveUserPreset ("One", {}, false), sarvik::saveOk);
    // Selecting the empty slot B copies A into it, identity included.
    platform.selectSlot (1); // both slots now hold "One"
    // Rename follows the current preset and updates the names held in both slots.
    ASSERT_EQ (platform.renameUserPreset ("One", "Two"), "Two");
    EXPECT_EQ (platform.currentPresetName(), "Two");
    EXPECT_EQ (platform.currentBank(), Platform::user);
    EXPECT_EQ (platform.getSlot (0).presetName, "Two");
    EXPECT_EQ (platform.getSlot (1).presetName, "Two");

    host.parameter ("amount").setValueNotifyingHost (0.25f);
    // Deleting the current preset keeps its name and values but moves it to the file bank, so a
    // quick save cannot recreate it silently.
    ASSERT_TRUE (platform.deleteUserPreset ("Two"));
    EXPECT_EQ (platform.currentPresetName(), "Two");
    EXPECT_EQ (platform.currentBank(), Platform::file);
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 25.0f);
    // The file is already gone, so a second delete fails.
    EXPECT_FALSE (platform.deleteUserPreset ("Two"));
}

TEST_F (PlatformPresets, PresetFilesOutsideTheFolder)
{
    const auto folder = mirra::test::homeFolder().getChildFile ("exchange");
    ASSERT_TRUE (folder.createDirectory());

    host.parameter ("amount").setValueNotifyingHost (0.4f);
    // The ".xml" extension is replaced, and the file is written as "Shared.mirra46".
    ASSERT_TRUE (platform.savePresetFile (folder.getChildFile ("Shared.xml")));
    const auto written = folder.getChildFile ("Shared.mirra46");
    ASSERT_TRUE (written.existsAsFile());
    // Saving outside the user folder leaves the identity as it was.
    EXPECT_EQ (platform.currentPresetName(), "Default"); // not a user preset

    platform.loadDefaultPreset();
    // Loading a file from outside the folder gives it the file bank, and the recent list ignores
    // it.
    ASSERT_TRUE (platform.loadPresetFile (written));
    EXPECT_EQ (platform.currentPresetName(), "Shared");
    EXPECT_EQ (platform.currentBank(), Platform::file);
    EXPECT_FLOAT_EQ (host.plainValue ("amount"), 40.0f);
    EXPECT_TRUE (sarvik::recentPresets().isEmpty());

    ASSERT_TRUE (sarvik::userPresetFolder().createDirectory());
    // A path inside the user folder without an extension becomes the current user preset "Kept".
    ASSERT_TRUE (platform.savePresetFile (sarvik::userPresetFolder().getChildFile ("Kept")));
    EXPECT_EQ (platform.currentPresetName(), "Kept");
    EXPECT_EQ (platform.currentBank(), Platform::user);
    EXPECT_FALSE (platform.loadPresetFile (folder.getChildFile ("missing.mirra46")));
}
} // namespace
