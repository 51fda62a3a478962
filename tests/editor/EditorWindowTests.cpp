/*
 * Tests the editor window: how a requested scale fits a screen, how the window size is stored and
 * saved, keyboard shortcuts, how the top bar and panel follow processor state, and tooltip
 * windows. It also tests teardown while alerts, menus, posted calls or a second editor are still
 * about. Fixture tests open editors through open(), which replaces the previous one, and pump the
 * message loop so asynchronous updates have run before the checks. An editor is closed by
 * resetting the fixture's pointer and pumping, so anything it posted runs after it is gone.
 */
#include "editor/EditorFixture.h"

#include "core/SystemOpener.h"

using mirra::test::EditorFixture;
namespace gui = mirra::test::gui;

// With fit on, a request is stepped down until the design fits the area: 2.0 on 1920 x 1040 gives
// 1.5, and 1.3 on 1280 x 680 gives 1.0. A request already at or below 1.0 is kept (0.8 stays 0.8).
// Zero or negative requests give 1.0, 0.5 rises to 0.75 and 3.0 falls to 2.0, with fit on or off.
TEST (FitScale, StepsDownToWhatTheScreenHoldsButNeverBelowOne)
{
    struct Case { float requested; bool fit; juce::Rectangle<int> area; float expected; };
    const Case cases[] = {
        { 2.0f, true, { 0, 0, 1920, 1040 }, 1.5f },
        { 1.3f, true, { 0, 0, 1280, 680 }, 1.0f },
        { 2.0f, true, { 0, 0, 1024, 600 }, 1.0f },
        { 0.8f, true, { 0, 0, 640, 480 }, 0.8f },
        { 1.2f, true, { 0, 0, 1920, 1040 }, 1.2f },
        { 0.0f, true, { 0, 0, 1920, 1040 }, 1.0f },
        { -3.0f, false, {}, 1.0f },
        { 3.0f, false, {}, 2.0f },
        { 3.0f, true, { 0, 0, 2560, 1440 }, 2.0f },
        { 0.5f, false, {}, 0.75f },
        { 2.0f, true, {}, 1.5f }, // no display: 1920 x 1040 is assumed
        { 1.8f, false, { 0, 0, 800, 600 }, 1.8f },
    };
    // The streamed text names a failing case by its request and its area.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (tavrin::fitScale (c.requested, c.fit, c.area), c.expected)
            << c.requested << " on " << c.area.toString();
}

using EditorWindow = EditorFixture;

// A stored size of 0 opens at 1.0. The view keeps the 1000 x 340 design bounds and only its
// transform scales it. The constrainer holds the design's aspect ratio and limits the window to
// between 0.75 and 2.0 times the design (750 wide, 680 high).
TEST_F (EditorWindow, OpensAtTheStoredSizeWithTheDesignUnderOneTransform)
{
    struct Case { float stored; int width, height; };
    for (const auto c : { Case { 0.0f, 1000, 340 }, Case { 0.75f, 750, 255 }, Case { 1.0f, 1000, 340 } })
    {
        processor->platform.setUiSize (c.stored);
        auto& e = open();
        EXPECT_EQ (e.getWidth(), c.width) << c.stored;
        EXPECT_EQ (e.getHeight(), c.height) << c.stored;
        EXPECT_EQ (e.getView().getBounds(), juce::Rectangle<int> (0, 0, 1000, 340));
        EXPECT_EQ (e.getView().getTransform(), juce::AffineTransform::scale (e.getUiScale()));
        ASSERT_NE (e.getConstrainer(), nullptr);
        EXPECT_DOUBLE_EQ (e.getConstrainer()->getFixedAspectRatio(), 1000.0 / 340.0);
        EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 750);
        EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 680);
    }
}

// setScale, the editor's own rescale, leaves the stored size at 0. setSize from outside derives
// the stored size from the new width: 1200 / 1000 = 1.2. That value survives state save and load
// into a fresh processor, and setUiSize both stores and resizes (0.75 gives 255 high).
TEST_F (EditorWindow, ADraggedSizeIsStoredAndSavedButTheEditorsOwnResizeIsNot)
{
    auto& e = open();
    e.setScale (1.5f, false);
    EXPECT_FLOAT_EQ (processor->platform.getUiSize(), 0.0f);
    EXPECT_EQ (e.getWidth(), 1500);

    e.setSize (1200, 408); // what the host or the corner resizer does
    EXPECT_FLOAT_EQ (processor->platform.getUiSize(), 1.2f);
    EXPECT_EQ (e.getView().getTransform(), juce::AffineTransform::scale (1.2f));

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The editor goes first, since it belongs to the processor that is replaced on the next line.
    editor.reset();
    processor = std::make_unique<MirraProcessor>();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (processor->platform.getUiSize(), 1.2f);
    EXPECT_EQ (open().getWidth(), 1200);

    editor->setUiSize (0.75f);
    EXPECT_FLOAT_EQ (processor->platform.getUiSize(), 0.75f);
    EXPECT_EQ (editor->getHeight(), 255);
}

TEST_F (EditorWindow, ShortcutsUndoRedoAndCopyWithTheCommandKeyOnly)
{
    auto& e = open();
    auto& amount = parameter (sarvik::ids::amount);
    const auto before = amount.getValue();
    // The transaction boundaries make the change to 0.9 one undo step, so each undo returns
    // exactly to before and each redo to 0.9.
    processor->undoManager.beginNewTransaction();
    amount.setValueNotifyingHost (0.9f);
    processor->undoManager.beginNewTransaction();

    const auto cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;
    struct Case { int key; int mods; bool consumed; float amountAfter; };
    // The cases run in order on shared state: a plain z is not taken, cmd+z and cmd+alt+z undo,
    // cmd+shift+Z and cmd+y redo, and cmd+shift+y, cmd+c and cmd+q are passed on.
    const Case cases[] = {
        { 'z', 0, false, 0.9f },
        { 'z', cmd, true, before },
        { 'Z', cmd | shift, true, 0.9f },
        { 'z', cmd | alt, true, before },
        { 'y', cmd, true, 0.9f },
        { 'y', cmd | shift, false, 0.9f },
        { 'c', cmd, false, 0.9f },
        { 'q', cmd, false, 0.9f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (e.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.consumed)
            << (char) c.key << " mods " << c.mods;
        EXPECT_NEAR (amount.getValue(), c.amountAfter, 1.0e-4f) << (char) c.key << " mods " << c.mods;
    }

    auto* copy = gui::findChild<juce::Button> (e.getTopBar(), "A > B");
    ASSERT_NE (copy, nullptr);
    // Command+shift+c is taken as the copy shortcut, and the copy button shows COPIED as its
    // feedback.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('c', juce::ModifierKeys (cmd | shift), 0)));
    EXPECT_EQ (copy->getButtonText(), "COPIED");
    // The bar's own timer puts the copy text back; it must not outlive the test process.
    EXPECT_TRUE (mirra::test::pumpMessagesUntil ([copy] { return copy->getButtonText() != "COPIED"; }, 5000));
}

TEST_F (EditorWindow, TheTopBarAndThePanelFollowTheirSources)
{
    auto& e = open();
    auto* undo = gui::findChild<juce::Button> (e.getTopBar(), "undo");
    auto* slotB = gui::findChild<juce::Button> (e.getTopBar(), "B");
    auto* copy = gui::findChild<juce::Button> (e.getTopBar(), "A > B");
    ASSERT_TRUE (undo != nullptr && slotB != nullptr && copy != nullptr);
    EXPECT_FALSE (undo->isEnabled());

    processor->undoManager.beginNewTransaction();
    parameter (sarvik::ids::amount).setValueNotifyingHost (0.2f);
    processor->undoManager.beginNewTransaction();
    // The undo button updates asynchronously, so the loop is pumped until it becomes enabled.
    mirra::test::pumpMessagesUntil ([&] { return undo->isEnabled(); }, 2000);
    EXPECT_TRUE (undo->isEnabled());

    // Selecting slot 1 turns the copy direction around, so the button text then starts with B.
    processor->platform.selectSlot (1);
    mirra::test::pumpMessagesUntil ([&] { return copy->getButtonText().startsWith ("B"); }, 2000);
    EXPECT_EQ (copy->getButtonText(), juce::String (juce::CharPointer_UTF8 ("B \xe2\x86\x92 A")));

    // The map announces a learn and its completion; the panel draws what the editor hands it.
    juce::Array<juce::Rectangle<int>> repaints;
    // The observer records each repaint area of the panel, which shows the learn start reached it.
    // It is cleared before the captured array goes out of scope.
    e.getPanel().setRepaintObserver ([&] (juce::Rectangle<int> area) { repaints.add (area); });
    auto& learn = processor->platform.getMidiLearn();
    learn.startLearn (sarvik::ids::amount);
    EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&] { return ! repaints.isEmpty(); }, 2000));
    e.getPanel().setRepaintObserver ({});
    EXPECT_EQ (e.getPanel().getLearningParamId(), sarvik::ids::amount);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    learn.processMidi (midi);
    // applyPending commits the learned controller; the panel must then list exactly one binding,
    // CC 21 on amount, and no longer show a learn.
    learn.applyPending();
    const auto bound = [&]
    {
        const auto& b = e.getPanel().getBindings();
        return b.size() == 1 && b.front().cc == 21 && b.front().paramId == sarvik::ids::amount;
    };
    EXPECT_TRUE (mirra::test::pumpMessagesUntil (bound, 2000)) << "the panel shows CC 21 under amount";
    EXPECT_TRUE (e.getPanel().getLearningParamId().isEmpty());

    // A saved user preset becomes current: its name with the USER badge.
    EXPECT_EQ (e.getTopBar().getBankBadge(), "FACTORY");
    // A return value of 0 is taken as success here.
    ASSERT_EQ (processor->platform.saveUserPreset ("Vocal Sheen", {}, false), 0);
    EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&] { return e.getTopBar().getBankBadge() == "USER"; }, 2000));
    EXPECT_EQ (e.getTopBar().getPresetName(), "Vocal Sheen");
}

// The setting is read when the editor opens. A tooltip window exists only while tooltips are on
// and is a child of the editor, and setTooltipsEnabled(false) removes it from an open editor.
TEST_F (EditorWindow, TooltipsFollowTheSetting)
{
    tavrin::settings::file()->setValue (tavrin::settings::keys::tooltips, false);
    EXPECT_EQ (open().getTooltipWindow(), nullptr);
    tavrin::settings::file()->setValue (tavrin::settings::keys::tooltips, true);
    auto& e = open();
    ASSERT_NE (e.getTooltipWindow(), nullptr);
    EXPECT_EQ (e.getTooltipWindow()->getParentComponent(), &e);
    e.setTooltipsEnabled (false);
    EXPECT_EQ (e.getTooltipWindow(), nullptr);
}

// Opens two alerts, a control menu and a tooltip, then closes the editor. After that the alert
// window must be gone, no menu may be left to dismiss, and a default look-and-feel must still be
// set.
TEST_F (EditorWindow, ClosingWithAlertsMenusTooltipsAndARescalePendingLeavesNothingBehind)
{
    tavrin::settings::file()->setValue (tavrin::settings::keys::tooltips, true);
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    e.showMessage ("One");
    e.getLink().onUpdateStatus ("Two");
    EXPECT_EQ (e.numOpenAlerts(), 2);
    e.showControlMenu (sarvik::ids::amount);
    // Menus are windows of their own: only a tooltip window without a parent serves their rows.
    ASSERT_NE (e.getMenuTooltipWindow(), nullptr);
    EXPECT_EQ (e.getMenuTooltipWindow()->getParentComponent(), nullptr);
    e.getTooltipWindow()->displayTip ({ 100, 100 }, "tip");
    mirra::test::pumpMessagesFor (30);

    juce::Component::SafePointer<juce::Component> alert;
    // Walks the desktop's top-level components from the last down, keeping an alert window; the
    // SafePointer becomes null when that window is deleted.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alert = window;
    ASSERT_NE (alert.getComponent(), nullptr);

    editor.reset();
    mirra::test::pumpMessagesFor (50);
    EXPECT_EQ (alert.getComponent(), nullptr);
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), nullptr);
}

TEST_F (EditorWindow, AnUpdateAlertClosedWithItsEditorOpensNothing)
{
    juce::StringArray opened;
    // The recorder captures each target the opener is asked to open, so nothing leaves the test.
    // Closing the editor with the update alert unanswered must open nothing.
    const tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });
    auto& e = open();
    tavrin::online::UpdateInfo info;
    info.latest = "9.9.9";
    info.download = "https://example.com/mirra-46";
    e.getLink().onUpdateAvailable (info);
    EXPECT_EQ (e.numOpenAlerts(), 1);
    editor.reset();
    mirra::test::pumpMessagesFor (50);
    EXPECT_TRUE (opened.isEmpty()) << opened.joinIntoString (" ");
}

TEST_F (EditorWindow, AnEditorClosedBeforeItsPostedRescaleRunsLeavesTheCallHarmless)
{
    // Passes by not crashing: the rescale posted when the peer appears runs after the editor has
    // been deleted.
    auto& e = open();
    e.addToDesktop (0); // the first peer posts the one rescale
    editor.reset();
    mirra::test::pumpMessagesFor (50);
    SUCCEED(); // ASan and UBSan builds turn a stale call into a failure
}

TEST_F (EditorWindow, TwoEditorsCloseInEitherOrder)
{
    // Covers both close orders: a then b, or b then a (the second a.reset is then a no-op). After
    // both, the default look-and-feel must no longer be a MenuLook.
    for (const bool firstGoesFirst : { true, false })
    {
        auto second = std::make_unique<MirraProcessor>();
        // Both editors are owned here, outside the fixture's editor pointer.
        std::unique_ptr<juce::AudioProcessorEditor> a (processor->createEditor()), b (second->createEditor());
        // The default look-and-feel is the newest editor's until that editor goes.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &b->getLookAndFeel());
        if (firstGoesFirst)
            a.reset();
        b.reset();
        a.reset();
        mirra::test::pumpMessagesFor (10);
        EXPECT_EQ (dynamic_cast<tavrin::MenuLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
}

// A host may make an editor and drop it at once, before it opens the one the user sees; the
// check's result may come at any point. A critical notice opens in an editor that stays, one at a
// time, and counts as shown once its user answers it in any way.
TEST_F (EditorWindow, ACriticalNoticeOpensInTheEditorThatStaysAndCountsOnceAnswered)
{
    auto& checker = tavrin::online::UpdateChecker::instance();
    const auto settings = tavrin::settings::file();
    // This settings key records the notice for version 1.0.2 as shown; each case starts with it
    // removed.
    const juce::String key ("criticalShown_1.0.2");
    tavrin::online::UpdateInfo critical;
    critical.latest = "1.0.2";
    critical.critical = true;
    critical.notes = { "Fixes a crash on load" };

    const auto dialogs = [] { return gui::openAlerts().size(); };
    // adopt hands the checker a result and sendChangeMessage notifies its listeners, which stands
    // for a check that has finished.
    const auto announce = [&] { checker.adopt (critical); checker.sendChangeMessage(); };
    using Answer = std::function<void (juce::AlertWindow&)>;
    // Three different answers, a button, Escape and the close box, each of which must count as
    // answered.
    const Answer later = [] (juce::AlertWindow& a) { gui::pressAlertButton (a, "LATER"); };
    const Answer escape = [] (juce::AlertWindow& a) { static_cast<juce::Component&> (a).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };
    const Answer closeBox = [] (juce::AlertWindow& a) { static_cast<juce::Component&> (a).userTriedToCloseWindow(); };

    // beforeTheFirstGoes resets the editor before the posted notice is delivered. toTheFirst lets
    // the first editor show it and close unanswered. toTwoOpen keeps the fixture's editor beside a
    // second one. shownByAnotherProcess marks it shown in settings beforehand.
    enum class Result { beforeTheFirstGoes, toTheFirst, toTwoOpen, shownByAnotherProcess };
    struct Case
    {
        const char* name;
        Result result;
        Answer answer;
    };
    const Case cases[] = {
        { "posted, then the first editor goes before it arrives", Result::beforeTheFirstGoes, later },
        { "shown by the first editor, which goes unanswered", Result::toTheFirst, escape },
        { "two editors open", Result::toTwoOpen, closeBox },
        { "the settings say it was shown", Result::shownByAnotherProcess, nullptr },
    };
    for (const auto& c : cases)
    {
        settings->removeValue (key);
        auto otherProcessor = std::make_unique<MirraProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> other;

        open();
        if (c.result == Result::toTwoOpen)
            other.reset (otherProcessor->createEditor());
        if (c.result == Result::shownByAnotherProcess)
            settings->setValue (key, true);
        announce();
        // In these two cases the notice must be on screen before any editor closes.
        if (c.result == Result::toTheFirst || c.result == Result::toTwoOpen)
            EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&] { return dialogs() > 0; }, 2000)) << c.name;
        if (c.result != Result::toTwoOpen)
            editor.reset();
        mirra::test::pumpMessagesFor (30);
        // Closing an editor or leaving the notice unanswered must not set the key; only the case
        // that set it beforehand has it.
        EXPECT_EQ (settings->getBoolValue (key), c.result == Result::shownByAnotherProcess) << c.name << ": nothing answered";

        // A fresh editor for the cases whose first editor went; it must pick up the pending notice
        // exactly once.
        if (editor == nullptr)
            open();
        mirra::test::pumpMessagesFor (30);
        const auto alerts = gui::openAlerts();
        // Exactly one notice while it is unanswered, and none once settings mark it shown.
        ASSERT_EQ (alerts.size(), c.answer != nullptr ? 1 : 0) << c.name;
        if (c.answer != nullptr)
        {
            juce::Component::SafePointer<juce::AlertWindow> alert (alerts.getFirst());
            EXPECT_EQ (alert->getName(), "Update available") << c.name;
            c.answer (*alert);
            EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&] { return alert == nullptr; }, 2000)) << c.name;
            // Whichever of the three answers was used, the key must now be set.
            EXPECT_TRUE (settings->getBoolValue (key)) << c.name << ": answered";
        }

        // Answered once: no editor of this process shows it again.
        other.reset();
        open();
        mirra::test::pumpMessagesFor (30);
        EXPECT_EQ (dialogs(), 0) << c.name;
        editor.reset();
        // Hands the checker a default-constructed result before the next case.
        checker.adopt ({});
    }
}
